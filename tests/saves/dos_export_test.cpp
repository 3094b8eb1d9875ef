// The DOS export writers: a saved game patched back into the original roster,
// party, geometry, object and event files. Every refusal leaves the image as
// it was.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "events/event_format.h"
#include "formats/character_format.h"
#include "formats/map_format.h"
#include "saves/save_snapshot.h"
#include "support/events/event_file.h"
#include "support/formats/map_files.h"
#include "support/formats/party_files.h"
#include "support/host/thrown_message.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A roster file with distinct values in every field the writer touches.
fixtures::ChrFile dosVariedRoster() {
    fixtures::ChrFile file;
    for (std::size_t i = 0; i < file.records.size(); ++i) {
        fixtures::ChrRecord& r = file.records[i];
        // Runs from 1 in record 0 to 204 in record 29, so the sums up to v + 9 still fit a byte.
        // The different offsets make two swapped fields show.
        const auto v = static_cast<std::uint8_t>(i * 7 + 1);
        // Record 4 has a name of exactly 16 bytes, the longest the writer accepts; 17 are refused
        // below. The others are shorter and end in a NUL.
        r.name = i == 4 ? "Sixteen-byte-nam" : "Hero " + std::to_string(i);
        r.sex = v & 1;
        r.race = v % 5;
        r.lodgingSide = v % 3;
        r.characterClass = v % 10;
        r.mightPermanent = v;
        r.mightTemporary = static_cast<std::uint8_t>(v + 1);
        r.intellectPermanent = static_cast<std::uint8_t>(v + 2);
        r.personalityTemporary = static_cast<std::uint8_t>(v + 3);
        // The largest value a byte can hold, which must pass the writer's range check.
        r.enduranceTemporary = 255;
        r.speedPermanent = static_cast<std::uint8_t>(v + 4);
        r.accuracyTemporary = static_cast<std::uint8_t>(v + 5);
        r.luckPermanent = static_cast<std::uint8_t>(v + 6);
        r.luckTemporary = static_cast<std::uint8_t>(v + 7);
        r.armorClassTemporary = static_cast<std::uint8_t>(v + 8);
        r.levelPermanent = static_cast<std::uint8_t>(v + 9);
        r.ageTemporary = 3;
        r.skills[5] = 1;
        // Awards 0 and 64 share one byte, the lower number in the low half: 5 and 10 make 0xA5.
        r.awards[0] = 5;
        r.awards[64] = 10;
        // Award 9 owns a whole byte, so it may exceed 15. That byte's upper half is where award 73
        // would go, which is why 73 has no slot of its own.
        r.awards[9] = 165;
        // 15 is the most that half a byte can hold; 16 in such an award is refused below.
        r.awards[127] = 15;
        r.spells[38] = 1;
        r.beaconMap = 12;
        r.hasSpells = i % 2;
        r.selectedSpell = 7;
        r.packs[2][8] = {1, 2, 3, 4};
        r.beaconSide = 1;
        for (std::size_t k = 0; k < r.resistances.size(); ++k) {
            r.resistances[k] = static_cast<std::uint8_t>(v + 10 + k);
        }
        r.conditions[13] = 2;
        // This value and those of bytes 352 and 353 repeat the last digits of their offsets, so a
        // misplaced byte is easy to recognise.
        r.byte339 = 0x39;
        // The two bytes differ, here as in the hit points and experience, so that a wrong byte
        // order shows.
        r.lodgingMap = 0x1234;
        r.currentHp = 0xBEEF;
        r.birthYear = 1000;
        r.experience = 0x01020304u + static_cast<std::uint32_t>(i);
        r.byte352 = 0x52;
        r.byte353 = 0x53;
    }
    return file;
}

// A snapshot whose roster and supplements are read back from a roster file.
VornSaveSnapshot dosRosterSnapshot(const Bytes& chr) {
    // Starts from the shared snapshot for the journey and replaces only the roster and the
    // supplements' inputs.
    VornSaveSnapshot snapshot = test::saveSnapshot();
    const VornRoster roster = VornCharacterFormat::parseRoster(chr);
    for (std::size_t i = 0; i < 30; ++i) {
        snapshot.roster[i] = roster.characters[i];
        const auto spells = VornCharacterFormat::parseLearnedSpells(chr, i);
        // The spell book is optional in a character and the writer refuses a record without one,
        // so it is created before the spells are copied in.
        snapshot.roster[i].learnedSpells.emplace();
        for (std::size_t s = 0; s < spells.size(); ++s) {
            (*snapshot.roster[i].learnedSpells)[s] = spells[s];
        }
        // The writer also needs luck, resistances and poison resistance present in these inputs; a
        // missing one counts as incomplete state.
        snapshot.journey->supplements[i].inputs = VornCharacterFormat::parseCombatInputs(chr, i, true, true, true);
    }
    return snapshot;
}

TEST(DosRosterWriter, aRosterReadFromAFileWritesBackUnchanged) {
    const Bytes chr = dosVariedRoster().bytes();
    // The writer patches an existing file rather than building one, so the target starts as the
    // original bytes.
    Bytes copy = chr;
    VornCharacterFormat::writeDosRoster(copy, dosRosterSnapshot(chr));
    EXPECT_EQ(copy, chr);
}

TEST(DosRosterWriter, writesTheFieldsAtTheirBytes) {
    const Bytes chr = fixtures::ChrFile().bytes();
    VornSaveSnapshot snapshot = dosRosterSnapshot(chr);
    // Record 2 has neighbours on both sides, so a write that strays either way can be noticed.
    VornCharacter& c = snapshot.roster[2];
    c.name = "Al";
    c.awards[1] = 3;
    c.awards[65] = 12;
    c.awards[9] = 200;
    c.lodgingMap = 0x0102;
    snapshot.journey->supplements[2].inputs.experience = 0xA1B2C3D4u;
    snapshot.journey->supplements[2].inputs.poisonResistance->poisonTemporary = 77;
    Bytes out = chr;
    VornCharacterFormat::writeDosRoster(out, snapshot);
    // Records are 354 bytes long, so record 2 starts at 708.
    const std::size_t r = 2 * 354;
    // The name ends in one NUL; the old bytes after it stay ("Hero 2" had 6).
    EXPECT_EQ(out[r], 'A');
    EXPECT_EQ(out[r + 1], 'l');
    EXPECT_EQ(out[r + 2], 0);
    EXPECT_EQ(out[r + 3], 'o');
    EXPECT_EQ(out[r + 58], 0xC3);  // award 65 high, award 1 low
    // Award bytes start at 57 within the record: award 1 is at 58 and award 9 at 66, where 200
    // uses the full byte.
    EXPECT_EQ(out[r + 66], 200);
    EXPECT_EQ(out[r + 318], 77);
    // Words are stored low byte first: 0x0102 becomes 02 01, and the experience below is reversed
    // in the same way.
    EXPECT_EQ((Bytes{out.begin() + r + 340, out.begin() + r + 342}), (Bytes{0x02, 0x01}));
    EXPECT_EQ((Bytes{out.begin() + r + 348, out.begin() + r + 352}), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
    // Other records are untouched.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + r, chr.begin()));
    EXPECT_TRUE(std::equal(out.begin() + r + 354, out.end(), chr.begin() + r + 354));
}

TEST(DosRosterWriter, refusesBeforeAnyRecordChanges) {
    const Bytes chr = dosVariedRoster().bytes();
    const std::string incomplete = "Incomplete DOS CHR state";
    const struct {
        const char* what;
        std::function<void(VornSaveSnapshot&)> change;
        std::string message;
    } cases[] = {
        {"no journey", [](VornSaveSnapshot& s) { s.journey.reset(); },
         "DOS CHR writer requires thirty records and a Journey"},
        {"long name", [](VornSaveSnapshot& s) { s.roster[7].name = std::string(17, 'x'); }, incomplete},
        {"no luck", [](VornSaveSnapshot& s) { s.journey->supplements[7].inputs.luck.reset(); }, incomplete},
        {"no resistances", [](VornSaveSnapshot& s) { s.journey->supplements[7].inputs.resistances.reset(); },
         incomplete},
        {"no poison", [](VornSaveSnapshot& s) { s.journey->supplements[7].inputs.poisonResistance.reset(); },
         incomplete},
        {"no spell book", [](VornSaveSnapshot& s) { s.roster[7].learnedSpells.reset(); }, incomplete},
        {"level", [](VornSaveSnapshot& s) { s.roster[3].levelPermanent = 256; }, "DOS CHR byte overflow at roster 3"},
        {"negative age", [](VornSaveSnapshot& s) { s.roster[29].ageTemporary = -1; },
         "DOS CHR byte overflow at roster 29"},
        {"might", [](VornSaveSnapshot& s) { s.journey->supplements[5].inputs.mightPermanent = 256; },
         "DOS CHR byte overflow at roster 5"},
        {"armor class", [](VornSaveSnapshot& s) { s.journey->supplements[5].inputs.armorClassTemporary = 300; },
         "DOS CHR byte overflow at roster 5"},
        {"luck", [](VornSaveSnapshot& s) { s.journey->supplements[6].inputs.luck->luckTemporary = 256; },
         "DOS CHR byte overflow at roster 6"},
        {"poison", [](VornSaveSnapshot& s) { s.journey->supplements[6].inputs.poisonResistance->poisonPermanent = 999; },
         "DOS CHR byte overflow at roster 6"},
        {"nibble award", [](VornSaveSnapshot& s) { s.roster[8].awards[100] = 16; },
         "DOS CHR byte overflow at roster 8"},
        {"award 73", [](VornSaveSnapshot& s) { s.roster[8].awards[73] = 1; },
         "DOS CHR has no independent award slot 73"},
    };
    // Most faults sit in record 3 or later, the last in record 29, so the writer has to check the
    // whole roster before it writes the first record.
    for (const auto& c : cases) {
        VornSaveSnapshot snapshot = dosRosterSnapshot(chr);
        snapshot.roster[0].name = "Changed";  // would be written first
        c.change(snapshot);
        Bytes out = chr;
        // An overflow message names the roster index, so the expected text also pins down which
        // record was blamed.
        EXPECT_EQ(test::thrownBy([&] { VornCharacterFormat::writeDosRoster(out, snapshot); }), c.message) << c.what;
        EXPECT_EQ(out, chr) << c.what;
    }
    // One byte short of a full roster file; here only the exception type is checked, not its text.
    Bytes shorter(chr.begin(), chr.end() - 1);
    EXPECT_THROW(VornCharacterFormat::writeDosRoster(shorter, dosRosterSnapshot(chr)), std::invalid_argument);
}

// A party file with every byte set, so that untouched bytes show.
Bytes dosPartyFile() {
    Bytes bytes(VornCharacterFormat::kUmbrPartySize);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // As 13 is odd, the pattern repeats only after 256 bytes, so neighbouring bytes differ and
        // a shifted write shows.
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    return bytes;
}

TEST(DosPartyWriter, writesThePartyFieldsAndLeavesTheRest) {
    VornSaveSnapshot snapshot = test::saveSnapshot();
    // The order 4, 9, 2 is deliberately unsorted: members must be written in party order.
    snapshot.party.members = std::vector<std::uint8_t>{4, 9, 2};
    snapshot.camera = VornCamera(VornMapIdentity(VornSide::Umbrane, 200), 31, 7, VornDirection::South);
    snapshot.soundOptions = VornSoundOptions{1, 0, 0, 1};
    snapshot.food = 0x0203;
    // 255 is the most a quest item count can hold in the file; 256 is refused in the next test.
    snapshot.questItems[84] = 255;
    snapshot.gameFlags[0] = true;
    // Flags 0 and 511 are the two ends of the game flags and so check the first and the last byte
    // of their bit field.
    snapshot.gameFlags[511] = true;
    snapshot.questFlags[59] = true;
    snapshot.roster[29].characterFlags[31] = 1;
    snapshot.journey->partySwitches = {1, 0, 1};
    snapshot.journey->playTime = 0x11223344;
    snapshot.journey->purse->gold = 10000;
    snapshot.journey->economy->bank.gems = 7;
    snapshot.journey->economy->wares[1][2][1][3] = VornItem{9, 8, 7, 6};  // category 2, item 12
    const Bytes before = dosPartyFile();
    Bytes out = before;
    VornCharacterFormat::writeDosParty(out, snapshot);

    // The member count 3 fills both bytes 0 and 1, and the members follow at 2 to 4. Bytes 5 to 9
    // keep their old content, and camera x, y and map number are at 11 to 13.
    EXPECT_EQ((Bytes{out.begin(), out.begin() + 16}),
              (Bytes{3, 3, 4, 9, 2, before[5], before[6], before[7], before[8], before[9], 2, 31, 7, 200, 1, 0}));
    EXPECT_EQ(out[16], before[16]);
    EXPECT_EQ(out[17], before[17]);
    // The three party switches 1, 0, 1 take two bytes each, low byte first.
    EXPECT_EQ((Bytes{out.begin() + 604, out.begin() + 610}), (Bytes{1, 0, 0, 0, 1, 0}));
    EXPECT_EQ((Bytes{out.begin() + 618, out.begin() + 620}), (Bytes{0x03, 0x02}));
    // 10000 is 0x2710, stored low byte first in four bytes.
    EXPECT_EQ((Bytes{out.begin() + 638, out.begin() + 642}), (Bytes{0x10, 0x27, 0, 0}));
    EXPECT_EQ((Bytes{out.begin() + 650, out.begin() + 654}), (Bytes{7, 0, 0, 0}));
    EXPECT_EQ((Bytes{out.begin() + 654, out.begin() + 658}), (Bytes{0x44, 0x33, 0x22, 0x11}));
    // The six bytes just before the purse gold belong to no field the writer sets and must stay.
    for (std::size_t i : {632u, 633u, 634u, 635u, 636u, 637u}) {
        EXPECT_EQ(out[i], before[i]) << i;
    }
    // Each item number has 16 bytes, four for each category. Item 12 of category 2 is therefore at
    // 832 + 192 + 8 = 1032.
    const std::size_t item = 28 + 804 + 16 * 12 + 4 * 2;
    EXPECT_EQ((Bytes{out.begin() + item, out.begin() + item + 4}), (Bytes{9, 8, 7, 6}));
    // Flags fill each byte from the high bit down. Flag 0 is 0x80 of byte 659; flag 511 is 63
    // bytes further, at 722, in the lowest bit.
    EXPECT_EQ(out[659] & 0x80, 0x80);
    EXPECT_EQ(out[722] & 0x01, 0x01);
    // Quest flag 59 is bit 4 of byte 746; bits 0 to 3 belong to no flag.
    EXPECT_EQ(out[746] & 0x10, 0x10);
    EXPECT_EQ(out[746] & 0x0F, before[746] & 0x0F);
    EXPECT_EQ(out[747 + 84], 255);
    // Each character has four bytes of flags, so flag 31 of roster 29 is the lowest bit of byte
    // 1408 + 116 + 3 = 1527, right before the option bytes.
    EXPECT_EQ(out[1408 + 4 * 29 + 3] & 0x01, 0x01);
    EXPECT_EQ(out[1528], 1);  // captions off, stored inverted
    EXPECT_EQ(out[1529], 1);
}

TEST(DosPartyWriter, refusesBeforeAnyByteChanges) {
    const std::string incomplete = "DOS PTY writer requires the live UMBR layout and a complete Journey";
    const std::string camera = "DOS PTY camera exceeds one byte";
    const struct {
        const char* what;
        std::function<void(VornSaveSnapshot&)> change;
        std::string message;
    } cases[] = {
        {"no journey", [](VornSaveSnapshot& s) { s.journey.reset(); }, incomplete},
        {"no context", [](VornSaveSnapshot& s) { s.journey->context.reset(); }, incomplete},
        {"no purse", [](VornSaveSnapshot& s) { s.journey->purse.reset(); }, incomplete},
        {"no economy", [](VornSaveSnapshot& s) { s.journey->economy.reset(); }, incomplete},
        {"no world flags", [](VornSaveSnapshot& s) { s.journey->worldFlags.reset(); }, incomplete},
        {"quest item", [](VornSaveSnapshot& s) { s.questItems[40] = 256; }, "DOS quest item count exceeds one byte"},
        {"camera x", [](VornSaveSnapshot& s) { s.camera.x = 256; }, camera},
        {"camera y", [](VornSaveSnapshot& s) { s.camera.y = -1; }, camera},
        {"map", [](VornSaveSnapshot& s) { s.camera.map.number = 256; }, camera},
    };
    // The camera cases try both ends of the byte range, 256 and -1. Every case starts from a
    // complete snapshot, so a single fault explains the refusal.
    for (const auto& c : cases) {
        VornSaveSnapshot snapshot = test::saveSnapshot();
        c.change(snapshot);
        const Bytes before = dosPartyFile();
        Bytes out = before;
        EXPECT_EQ(test::thrownBy([&] { VornCharacterFormat::writeDosParty(out, snapshot); }), c.message) << c.what;
        EXPECT_EQ(out, before) << c.what;
    }
    // The snapshot is complete here; the size of the Hollin file alone brings the refusal, with
    // the same message as missing state.
    Bytes hollin(VornCharacterFormat::kHollinPartySize);
    EXPECT_EQ(test::thrownBy([&] { VornCharacterFormat::writeDosParty(hollin, test::saveSnapshot()); }),
              incomplete);
}

// A state without overrides; each test adds only what it wants written. The map number matters to
// the DAT writer, which compares it with the ID in the file.
VornSaveMapState dosMapState(std::uint16_t map) {
    VornSaveMapState state;
    state.map = VornMapIdentity(VornSide::Hollin, map);
    return state;
}

TEST(DosDatWriter, patchesCellsTipAndExploredBitsOnly) {
    fixtures::DatFile file;
    file.mapId = 12;
    file.tavernTip = 3;
    file.walls[17] = 0x0F0F;
    // Set so that a writer that touched these bits along with the explored ones would differ from
    // the expected bytes.
    file.firstTileBits[0] = 0x55;
    const Bytes before = file.bytes();
    VornSaveMapState state = dosMapState(12);
    VornSaveCellOverride cell;
    cell.cell = 17;
    cell.walls = 0x1234;
    cell.flags = 0x97;
    cell.originalWalls = 0x0F0F;
    state.cellOverrides.push_back(cell);
    state.tavernTip = 9;
    std::array<std::uint8_t, 32> explored{};
    // The first and the last explored byte are used, so both ends of the 32-byte field are
    // checked.
    explored[0] = 0x01;
    explored[31] = 0x06;
    state.exploredTiles = explored;
    Bytes out = before;
    VornMapFormat::writeDosDat(out, state);
    Bytes expected = before;
    // Wall words come first, two bytes per cell: cell 17 is at 34, low byte first.
    expected[34] = 0x34;
    expected[35] = 0x12;
    // The walls of 256 cells fill 512 bytes and the flags follow, one byte per cell.
    expected[512 + 17] = 0x97;
    expected[827] = 9;
    std::fill(expected.begin() + 860, expected.end(), 0);
    // The bit order within each byte is reversed: 0x01 becomes 0x80, and 0x06 in the last byte
    // becomes 0x60.
    expected[860] = 0x80;
    expected[891] = 0x60;
    EXPECT_EQ(out, expected);

    // The file holds map 12, so a state for map 13 is refused even though it has no overrides to
    // write.
    Bytes other = before;
    EXPECT_EQ(test::thrownBy([&] { VornMapFormat::writeDosDat(other, dosMapState(13)); }),
              "DOS DAT embedded map ID mismatch");
    EXPECT_EQ(other, before);
    // One byte short of 892. The zeroed file does not hold map ID 12 either, so the message shows
    // that the size is checked first.
    Bytes shortFile(891);
    EXPECT_EQ(test::thrownBy([&] { VornMapFormat::writeDosDat(shortFile, state); }),
              "maze.dat at offset 0: expected size: 892 bytes");
}

// Objects at 48, monsters after them, wall items last.
fixtures::MobFile dosMobFile(std::size_t monsters) {
    fixtures::MobFile file;
    file.objectSprites[0] = 10;
    // Two objects make index 1 the last valid one; the wall items have the same number for the
    // same reason.
    file.objects = {{1, 2, 0, 3}, {4, 5, 0, 6}};
    for (std::size_t i = 0; i < monsters; ++i) {
        // The x coordinate is the monster's index, which tells the entries apart in the file.
        file.monsters.push_back({static_cast<std::int8_t>(i), 1, 0, 0});
    }
    file.wallItems = {{7, 7, 0, 1}, {8, 8, 0, 2}};
    return file;
}

VornSaveMonster dosMonster(std::int32_t x, std::int32_t y, std::uint32_t lifecycle) {
    VornSaveMonster monster;
    monster.x = x;
    monster.y = y;
    monster.lifecycle = lifecycle;
    // Only lifecycle 3 is marked accounted, so callers cannot build a monster in which the two
    // disagree.
    monster.accounted = lifecycle == 3;
    monster.scriptSlot = -1;
    return monster;
}

TEST(DosMobWriter, patchesObjectsWallItemsAndMonsters) {
    // The count of 0 is tested separately because an empty monster section has a different length,
    // which moves the wall items.
    for (const std::size_t monsters : {std::size_t{0}, std::size_t{2}}) {
        const Bytes before = dosMobFile(monsters).bytes();
        VornSaveMapState state = dosMapState(1);
        VornSaveObjectOverride object;
        object.index = 1;
        object.x = -3;
        object.y = 4;
        object.spriteSlot = 15;
        state.objectOverrides.push_back(object);
        VornSaveWallItemOverride wall;
        wall.index = 1;
        // -128 and 127 are the ends of a signed byte and must both be accepted.
        wall.x = -128;
        wall.y = 127;
        state.wallItemOverrides.push_back(wall);
        auto& table = state.monsters.emplace();
        // The count has to match the monsters in the file, even when that is 0 and there are no
        // entries.
        table.originalCount = static_cast<std::uint16_t>(monsters);
        if (monsters == 2) {
            // The third entry lies beyond the original count of 2. The file has no place for it,
            // so it is accepted but leaves no trace in the expected bytes.
            table.entries = {dosMonster(-128, -128, 3), dosMonster(9, 10, 0), dosMonster(0, 0, 2)};
        }
        Bytes out = before;
        VornMapFormat::writeDosMob(out, state);
        Bytes expected = before;
        // -3 is stored as a signed byte, 0xFD.
        expected[48 + 4] = 0xFD;
        expected[48 + 5] = 4;
        expected[48 + 6] = 15;  // the direction byte stays
        // Two objects of four bytes and a four-byte end follow offset 48, so monsters start at 60.
        const std::size_t monsterAt = 48 + 4 * 2 + 4;
        // The section is 8 bytes long without monsters and 12 with two, putting the wall items at
        // 68 or 72. The 4 added below selects wall item 1.
        const std::size_t wallAt = monsterAt + (monsters == 0 ? 8 : 4 * monsters + 4);
        expected[wallAt + 4] = 0x80;
        expected[wallAt + 5] = 127;
        if (monsters == 2) {
            // A monster with lifecycle 3 is still written, at the corner coordinates -128, -128.
            expected[monsterAt] = 0x80;
            expected[monsterAt + 1] = 0x80;
            expected[monsterAt + 4] = 9;
            expected[monsterAt + 5] = 10;
        }
        EXPECT_EQ(out, expected) << monsters;
        // Parsing the patched file again shows that the section boundaries are still intact.
        EXPECT_NO_THROW(VornMapFormat::parseMob(out));
    }
}

TEST(DosMobWriter, refusesBeforeAnyPlacementChanges) {
    const std::string range = "DOS MOB override outside original table or coordinate range";
    // Leaves y at its default, so that a case can be wrong only in the index, x or sprite slot.
    const auto object = [](std::uint16_t index, std::int32_t x, std::uint8_t slot) {
        VornSaveObjectOverride o;
        o.index = index;
        o.x = x;
        o.spriteSlot = slot;
        return o;
    };
    // The bad values lie just past the limits: index 2 in a table of two, x 128 for a signed byte,
    // and slot 16 where 15 was accepted above.
    const struct {
        const char* what;
        std::function<void(VornSaveMapState&)> change;
        std::string message;
    } cases[] = {
        {"object index", [&](VornSaveMapState& s) { s.objectOverrides.push_back(object(2, 0, 0)); }, range},
        {"object x", [&](VornSaveMapState& s) { s.objectOverrides.push_back(object(1, 128, 0)); }, range},
        {"sprite slot", [&](VornSaveMapState& s) { s.objectOverrides.push_back(object(1, 0, 16)); }, range},
        {"wall index",
         [](VornSaveMapState& s) {
             VornSaveWallItemOverride w;
             w.index = 2;
             s.wallItemOverrides.push_back(w);
         },
         range},
        {"monster count", [](VornSaveMapState& s) { s.monsters->originalCount = 1; },
         "DOS MOB monster count differs from original"},
        {"too few monsters", [](VornSaveMapState& s) { s.monsters->entries.pop_back(); },
         "DOS MOB monster count differs from original"},
        {"monster x", [](VornSaveMapState& s) { s.monsters->entries[1].x = 200; }, range},
    };
    const Bytes before = dosMobFile(2).bytes();
    for (const auto& c : cases) {
        VornSaveMapState state = dosMapState(1);
        state.objectOverrides.push_back(object(0, 5, 1));  // valid, and would be written first
        auto& table = state.monsters.emplace();
        table.originalCount = 2;
        // As many entries as the original count, so removing one leaves too few; the test above
        // shows that one too many is allowed.
        table.entries = {dosMonster(1, 1, 0), dosMonster(2, 2, 1)};
        // The fault goes in after the valid state is complete, so the monster cases can rely on
        // the table being there.
        c.change(state);
        Bytes out = before;
        EXPECT_EQ(test::thrownBy([&] { VornMapFormat::writeDosMob(out, state); }), c.message) << c.what;
        // The valid object override comes first in the list, so unchanged bytes prove that the
        // monsters and wall items were checked before it was written.
        EXPECT_EQ(out, before) << c.what;
    }
}

TEST(DosEventWriter, replacesOpcodesOfKnownRecordsOnly) {
    // The records take 6, 8 and 7 bytes: a length byte, five fixed bytes less that length byte's
    // own place in the count, and the parameters.
    const Bytes before =
        fixtures::evtFile({{1, 1, 0, 0, 0x10, {}}, {2, 2, 4, 0, 0x11, {1, 2}}, {3, 3, 1, 1, 0x12, {9}}});
    Bytes out = before;
    // Without overrides the writer leaves the file as it is.
    VornEventFormat::writeDos(out, dosMapState(1));
    EXPECT_EQ(out, before);

    VornSaveMapState state = dosMapState(1);
    // Overrides name a record by its position from 0, so 2 is the last of the three.
    state.eventOverrides.push_back(VornSaveEventOverride{2, 0});
    VornMapFormat::parseEvt(out);
    VornEventFormat::writeDos(out, state);
    Bytes expected = before;
    // The opcode is the sixth byte of a record, at offset 5, which gives 19 here. Parameters and
    // length stay, so later records do not move.
    expected[6 + 8 + 5] = 0;  // record 2 starts after records of 6 and 8 bytes
    EXPECT_EQ(out, expected);

    // The override of record 0 is valid, but 3 lies past the last record. Both must be checked
    // before the first is written.
    state.eventOverrides = {VornSaveEventOverride{0, 0x3C}, VornSaveEventOverride{3, 0}};
    Bytes refused = before;
    EXPECT_EQ(test::thrownBy([&] { VornEventFormat::writeDos(refused, state); }),
              "DOS EVT override outside original records");
    EXPECT_EQ(refused, before);
    // The length of 4 matches the four bytes that follow, so the refusal is about the minimum of 5
    // and not about a truncated file.
    Bytes broken{4, 0, 0, 0, 0};
    EXPECT_EQ(test::thrownBy([&] { VornEventFormat::writeDos(broken, dosMapState(1)); }),
              "maze.evt at offset 0: length below 5");
}

}  // namespace
}  // namespace kestrin
