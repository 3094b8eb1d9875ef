// The new-game data writer.
#include "support/formats/new_game_data.h"

#include <cstdio>
#include <stdexcept>

#include "support/events/event_file.h"
#include "support/formats/dos_module_writer.h"

namespace kestrin::fixtures {
namespace {

// Assembles a consistent default set of game data in the constructor, then turns it into member
// lists and archive images on request. The map builders fill the list of maps, and a caller may
// edit any field before asking for output. Both sides follow one path: the container members are
// collected, cut into pieces, then joined by the tavern text and the files kept beside the
// container. Nothing is cached between calls except the UI module, so an edit shows up in the next
// list or archive built.
NewGameMap outdoorMap(int side, std::uint16_t number, const char* name) {
    NewGameMap map;
    map.side = side;
    map.number = number;
    map.dat.mapId = number;
    map.dat.flags2 = DatFile::kOutdoor;
    map.dat.arrivalX = 7;
    map.dat.arrivalY = 8;
    map.dat.walls[mapCell(1, 1)] = 0x1234;
    map.mob = MobFile{};
    map.mob->objectSprites[0] = 7;
    map.mob->monsterSprites[0] = 42;
    map.mob->wallItemSprites[0] = 3;
    map.mob->objects = {{4, 5, 0, 2}};
    map.mob->monsters = {{9, 9, 0, 0}, {10, 2, 0, 1}};
    map.mob->wallItems = {{1, 1, 0, 0}};
    map.hed = HedFile{};
    map.hed->cells[mapCell(5, 6)] = {1, 2};
    map.name = name;
    return map;
}

NewGameMap indoorMap(int side, std::uint16_t number, const char* name) {
    NewGameMap map;
    map.side = side;
    map.number = number;
    map.dat.mapId = number;
    map.dat.walls[mapCell(0, 0)] = 0x1111;
    map.mob = MobFile{};
    map.hed = HedFile{};
    map.name = name;
    return map;
}

// Looks the member up in the replacements by side and name, with three outcomes: no entry writes
// the given bytes, an entry with bytes writes those instead, and an entry holding nullopt adds no
// member at all.
void addMember(std::vector<test::CcMember>& members, const std::map<std::pair<int, std::string>, std::optional<Bytes>>& replaced,
               int side, const std::string& name, const Bytes& bytes) {
    const auto found = replaced.find({side, name});
    if (found == replaced.end()) {
        members.emplace_back(name, bytes);
    } else if (found->second) {
        members.emplace_back(name, *found->second);
    }
}

}  // namespace

NewGameData::NewGameData() {
    for (std::uint8_t k = 0; k < 4; ++k) {
        // Heroes 1 and 3 get the spell flag and heroes 0 and 2 do not; hit points run from 20 to
        // 23, so the four records can be told apart.
        roster.records[k].hasSpells = k % 2;
        roster.records[k].currentHp = static_cast<std::uint16_t>(20 + k);
    }
    hollinParty.memberCount = 4;
    hollinParty.memberCountMirror = 4;
    hollinParty.members = {0, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF};
    hollinParty.map = 1;
    hollinParty.food = 40;
    hollinParty.gold = 200;
    hollinParty.questItems[0] = 1;
    hollinParty.gameFlags[3] = true;
    // The copy must come after the shared party values are set and before the lines below, which
    // give the second side its larger layout and extra flags without touching the first.
    umbrParty = hollinParty;
    umbrParty.size = PtyFile::kUmbrSize;
    // The flags of both sides share one array with 30 per side, so this is index 1 of side 1; the
    // game flags below use 256 per side in the same way.
    umbrParty.questFlags[30 + 1] = true;
    umbrParty.questItems[40] = 2;
    umbrParty.gameFlags[256 + 5] = true;
    umbrParty.characterFlags[0][4] = true;

    NewGameMap shore = outdoorMap(0, 1, "Hollin Shore");
    shore.evt = evtFile({{5, 6, 1, 0, 1, {2, 3}}});
    maps.push_back(shore);
    maps.push_back(indoorMap(0, 100, "Deep Cellar"));
    maps.push_back(outdoorMap(1, 53, "Umbrane Coast"));
}

// Returns the first match by reference into the vector, so adding a map afterwards can leave that
// reference dangling.
NewGameMap& NewGameData::map(int side, std::uint16_t number) {
    for (NewGameMap& m : maps) {
        if (m.side == side && m.number == number) {
            return m;
        }
    }
    throw std::out_of_range("no such map in the new game data");
}

std::string NewGameData::mapFile(const char* kind, unsigned number, const char* extension) {
    char name[32];
    // Number 53 gives four digits, as in "maze0053.dat", while 100 and above take an x and at
    // least three digits. A result longer than 31 characters would be cut by snprintf.
    std::snprintf(name, sizeof name, number >= 100 ? "%sx%03u%s" : "%s%04u%s", kind, number, extension);
    return name;
}

std::vector<test::CcMember> NewGameData::container(int side) const {
    std::vector<test::CcMember> members;
    // The roster exists once and goes with side 0 only, so a replacement for "maze.chr" under side
    // 1 has no effect.
    if (side == 0) {
        addMember(members, replaced, 0, "maze.chr", roster.bytes());
    }
    addMember(members, replaced, side, "maze.pty", side == 0 ? hollinParty.bytes() : umbrParty.bytes());
    for (const NewGameMap& m : maps) {
        if (m.side != side) {
            continue;
        }
        addMember(members, replaced, side, mapFile("maze", m.number, ".dat"), m.dat.bytes());
        if (m.mob) {
            addMember(members, replaced, side, mapFile("maze", m.number, ".mob"), m.mob->bytes());
        }
        if (m.evt) {
            addMember(members, replaced, side, mapFile("maze", m.number, ".evt"), *m.evt);
        }
    }
    return members;
}

std::vector<test::CcMember> NewGameData::vornMembers() const {
    // Replacements act inside container(), before the cutting; the tavern and head-indicator
    // members added below do not consult them.
    std::vector<test::CcMember> members = test::newGamePieces(test::newGameImage(container(0)));
    members.emplace_back("tavern.bin", hollinTavern.bytes());
    for (const NewGameMap& m : maps) {
        if (m.side == 0 && m.hed) {
            members.emplace_back(mapFile("aaze", m.number, ".hed"), m.hed->bytes(m.hedSize));
        }
    }
    return members;
}

std::vector<test::CcMember> NewGameData::umbrMembers() const {
    std::vector<test::CcMember> members = test::newGamePieces(test::newGameImage(container(1)));
    members.emplace_back("tavern.bin", umbrTavern.bytes());
    for (const NewGameMap& m : maps) {
        if (m.side == 1 && m.hed) {
            members.emplace_back(mapFile("aaze", m.number, ".hed"), m.hed->bytes(m.hedSize));
        }
        // Names are written for the maps of both sides here, which is why this test stands outside
        // the side check above.
        if (m.name) {
            members.emplace_back(mapNameResource(m.side, m.number), MapNameText{*m.name}.bytes());
        }
    }
    return members;
}

Bytes NewGameData::vornArchive() const {
    return test::ccArchive(vornMembers());
}

Bytes NewGameData::umbrArchive() const {
    return test::ccArchive(umbrMembers());
}

test::SceneInstallation NewGameData::installation() const {
    test::SceneInstallation scene;
    scene.vorn = vornMembers();
    scene.umbr = umbrMembers();
    scene.ui = uiModule();
    return scene;
}

const Bytes& NewGameData::uiModule() {
    // The local static is built on the first call and lives until the program ends, so the
    // returned reference stays valid.
    static const Bytes module = EnglishDosModuleWriter().build();
    return module;
}

}  // namespace kestrin::fixtures
