// Writer of a whole new game's data as the installed game keeps it: both
// sides' New Game containers (the roster, the two party files and every map's
// geometry, object and event files), cut into the container pieces of
// vorn.cc and umbr.cc; the head-indicator files beside them (vorn.cc for the
// first side's maps, umbr.cc for the second's); the map display names in
// umbr.cc; and tavern.bin in both archives. In memory (member lists and
// archive images) or on disk as a scene installation with a valid English
// DOS UI module (support/app/game_folder.h writes one as a whole game
// folder).
//
// The defaults are one consistent new game: four named heroes (roster 0 to 3)
// on outdoor map 1 of the first side, which has objects, monsters, a wall
// item, an event and head indicators; the first side's indoor map 100 and the
// second side's outdoor map 53, each with its objects, heads and name. A test
// changes the field it is about, or replaces or leaves out a member.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/data/scene_installation.h"
#include "support/formats/map_files.h"
#include "support/formats/party_files.h"
#include "support/formats/text_resources.h"

namespace kestrin::fixtures {

struct NewGameMap {
    int side = 0;
    std::uint16_t number = 1;
    DatFile dat;                          // its mapId follows `number` unless a test changes it
    std::optional<MobFile> mob;           // "maze…mob" in the side's container
    std::optional<Bytes> evt;             // "maze…evt" in the side's container
    std::optional<HedFile> hed;           // "aaze…hed" in the side's archive
    std::size_t hedSize = 512;            // its bytes cut or padded to this size
    std::optional<std::string> name;      // "vorn…txt" or "umbr…txt" in umbr.cc
};

struct NewGameData {
    NewGameData();

    ChrFile roster;    // maze.chr of the first side
    PtyFile hollinParty;  // maze.pty of the first side, 812 bytes
    PtyFile umbrParty;    // maze.pty of the second side, 1530 bytes
    std::vector<NewGameMap> maps;
    TavernFile hollinTavern;  // tavern.bin of vorn.cc
    TavernFile umbrTavern;    // tavern.bin of umbr.cc

    // By side and member name of a New Game container ("maze.chr",
    // "maze0001.dat", ...): raw bytes in place of what the fields give, or
    // nullopt to leave the member out.
    std::map<std::pair<int, std::string>, std::optional<Bytes>> replaced;

    NewGameMap& map(int side, std::uint16_t number);  // throws std::out_of_range when absent

    // The members of a side's New Game container, before cutting.
    std::vector<test::CcMember> container(int side) const;
    // The members of vorn.cc and umbr.cc, and their archive images.
    std::vector<test::CcMember> vornMembers() const;
    std::vector<test::CcMember> umbrMembers() const;
    Bytes vornArchive() const;
    Bytes umbrArchive() const;

    // vorn.cc and umbr.cc as above, an intro.cc of its own and a valid English
    // DOS UI module.
    test::SceneInstallation installation() const;

    // A valid English DOS UI module (built once).
    static const Bytes& uiModule();
    // "maze0001.dat", "mazex100.mob", "aaze0001.hed": all digits kept.
    static std::string mapFile(const char* kind, unsigned number, const char* extension);
};

}  // namespace kestrin::fixtures
