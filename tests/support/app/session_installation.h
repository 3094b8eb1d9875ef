// A session installation: one synthetic installation a whole play session
// runs on, on disk and in memory. Both archives hold the new game (the
// default maps 1, 100 and 53, the second side's map 23 and the journey
// region's Hollin maps 23, 28 and 29, each with its objects, events and head
// indicators), the region's roster and party as the new game's, the monster
// catalogues of both sides ("vorn.mon", "umbr.mon"), the spell names
// ("spells.vrn"), the material names ("mae.vrn"), every map's event texts in
// its own side's archive with both mirror tables, and every sprite and
// picture the first-person view, the border, the dialogs and the control
// panel name: the frame art ("kv4.pal", "back.raw", interface blocks, "fnt"),
// the scene blocks of the installed maps, the monster sprites, the marked
// dialog sprites, the title and panel sprites ("PANEL_SPRITES" with 2
// frames), "create.raw", "box.vga", the rest dream, the town service
// pictures, "special.bin", the spell descriptions,
// journal texts and the digital samples the flows ask for, as VOC files laid
// out for the "prosnd" device. WORLD holds the DOS module (the audio
// engine's song tables and the title keys' member names), VORN.CFG choosing
// the FM music device and VORN.EXE; INTRO.CC holds the music and digital
// drivers, and every song of the module's tables sits in both archives, so
// `VornAudio::installed` builds an engine for FM music.
//
// A test changes the field it is about or leaves single members out by name
// (`leftOut`), then writes the folder (`write`) or opens an asset source over
// it (`SessionSource`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/game_installation.h"
#include "formats/asset_source.h"
#include "support/data/scene_installation.h"
#include "support/formats/dos_module_writer.h"
#include "support/formats/new_game_data.h"
#include "support/host/scoped_env.h"
#include "support/rules/monster_file.h"
#include "support/rules/synthetic_region.h"

namespace kestrin::test {

struct SessionInstallation {
    // Texts of "special.bin": "Caption 0" to "Caption <n - 1>".
    static constexpr std::size_t kCaptions = 64;
    // An outdoor map of the second side with the region's map number.
    static constexpr VornMapIdentity kUmbraneMap23{VornSide::Umbrane, 23};
    // Event texts of every map: "<Hollin|Umbrane> <number> text <i>", in
    // the map's own archive ("aaze0001.txt" in vorn.cc, "aaze0053.txt" in
    // umbr.cc); umbr.cc holds both sides' mirror tables.
    static constexpr std::size_t kEventTexts = 64;
    static std::string eventText(VornMapIdentity identity, std::size_t index);
    // Event texts written in place of those defaults, by map and index.
    std::map<VornMapIdentity, std::map<std::size_t, std::string>> eventTextOverrides;
    // The event text the installation holds: the override, else the default.
    std::string installedEventText(VornMapIdentity identity, std::size_t index) const;
    // The digital samples installed in both archives.
    static const std::vector<std::string>& sampleNames();

    SessionInstallation();

    // The journey region the maps 23, 28 and 29, the roster, the party and
    // the Hollin catalogue come from. Read by `game()`; change it first.
    fixtures::SyntheticRegion region;
    // The new game as written: `game()` starts from `baseGame` and adds the
    // region's maps, roster and party.
    fixtures::NewGameData baseGame;
    std::vector<fixtures::MonRecord> umbraneMonsters;  // "umbr.mon"
    // The normal and attack sprites of every species' image of both
    // catalogues are installed ("<image>.mon" with 8 frames, ".att" with 4).
    fixtures::EnglishDosModuleWriter module;           // WORLD/VORN.DAT
    std::vector<std::uint8_t> cfg;                     // WORLD/VORN.CFG: digital 7, music 3 (FM)
    bool writeUmbr = true;
    std::set<std::string> leftOut;    // member names left out of every archive
    std::vector<CcMember> extraVorn;  // further members, replacing equal names
    std::vector<CcMember> extraUmbr;
    std::vector<CcMember> extraIntro;

    // The region's maps added to `baseGame`, with the region's roster and
    // party (the Umbrane party file at its 1530 bytes).
    fixtures::NewGameData game() const;
    std::vector<CcMember> vornMembers() const;
    // The bytes of one member of the first archive; throws when it has none.
    std::vector<std::uint8_t> vornMember(const std::string& name) const;
    std::vector<CcMember> umbrMembers() const;
    std::vector<CcMember> introMembers() const;
    SceneInstallation scene() const;
    // The normal and attack sprites of both catalogues' images.
    std::vector<CcMember> monsterSprites() const;

    // Writes GAME/ and WORLD/ (VORN.DAT, VORN.CFG, VORN.EXE) into `folder`,
    // replacing any earlier ones; the record is what detection finds there.
    GameInstallation write(const std::filesystem::path& folder) const;

private:
    void addArt(std::vector<CcMember>& members) const;
};

// Writes a session installation into a per-test folder and opens an asset
// source with a 320 × 200 scene surface over it, valid until the next call.
class SessionSource {
public:
    VornAssetSource& open(const SessionInstallation& data);
    const GameInstallation& installation() const { return record_; }
    const std::filesystem::path& folder() const { return temp_.path(); }

private:
    TempFolder temp_;
    GameInstallation record_;
    std::unique_ptr<VornAssetSource> source_;
};

// Adds `more` to `members`, each in place of a member of the same name.
void addReplacingMembers(std::vector<CcMember>& members, const std::vector<CcMember>& more);

}  // namespace kestrin::test
