// The nested records of the save payload: character records, the journey
// block, map states and the head cache, read back field for field and
// refused with their exact messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "saves/save_format.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Offsets in a save whose roster names are "Ann" and otherwise empty.
constexpr std::size_t kRecordsFirstCharacter = 55;
// Fixed positions hold only while everything before them keeps its size. A longer roster name
// moves all later bytes, so tests that use these offsets leave the names of saveSnapshot()
// unchanged.
constexpr std::size_t kRecordsJourney = 9105;
// Offsets inside the journey block, from its first byte.
constexpr std::size_t kJourneyContext = 5;
constexpr std::size_t kJourneySupplements = 41;  // the count, then 30 x 41 bytes
// Each block starts where the one before it ends: 41 + 1 + 1230 = 1272. A changed record size in
// one line therefore moves all the later offsets with it.
constexpr std::size_t kJourneyRandom = kJourneySupplements + 1 + 30 * 41;
constexpr std::size_t kJourneyResistances = kJourneyRandom + 13;
// The resistance block is a count and thirty records of 11 bytes. Twelve bytes after them come the
// three party flags, then 128 more bytes, which puts the learned spells at 1759.
constexpr std::size_t kJourneyLearned = kJourneyResistances + 1 + 330 + 8 + 4 + 3 + 128;
// Thirty records of 40 bytes, each opening with its owner's number.
constexpr std::size_t kJourneyPoison = kJourneyLearned + 1 + 30 * 40;
constexpr std::size_t kJourneyStock = kJourneyPoison + 1 + 30 * 3;
// Four shape bytes come before the 1152 bytes of stock.
constexpr std::size_t kJourneyAwards = kJourneyStock + 4 + 1152 + 8;
// Each of the thirty award records is an owner byte and 128 counts, so the block ends at 8086.
constexpr std::size_t kJourneyMapStates = kJourneyAwards + 1 + 30 * 129;
// 9105 + 8086 = 17191, the position of the 16-bit map-state count.
constexpr std::size_t kRecordsMapStates = kRecordsJourney + kJourneyMapStates;

// One map state with a monster table of two MOB monsters and one of each
// override; no explored tiles, no tavern tip.
VornSaveSnapshot recordsWithMapState() {
    VornSaveSnapshot snapshot = test::saveSnapshot();
    VornSaveMapState& state = snapshot.mapStates.emplace_back();
    state.map = VornMapIdentity(VornSide::Hollin, 4);
    state.monsters.emplace();
    state.monsters->originalCount = 2;
    // The negative coordinates, down to the lowest signed byte -128, show whether signs survive
    // being stored in single bytes.
    state.monsters->entries = {{1, 2, 0, false, false, -1}, {-1, -128, 1, true, false, -1}};
    state.objectOverrides = {{7, -128, -128, true, 15}};
    state.wallItemOverrides = {{3, -5, 6}};
    state.cellOverrides = {{200, 0x1000, 1, 0x0000, 1}};
    state.eventOverrides = {{65535, 0}};
    return snapshot;
}

TEST(SaveRecords, mapStateRecordHasItsLiteralBytes) {
    const Bytes bytes = VornSaveFormat::encode(recordsWithMapState());
    // Numbers wider than a byte are stored low byte first: 0x1000 appears as 0x00, 0x10. Written
    // out by hand, these bytes catch a layout change that encoder and decoder share and a round
    // trip would miss.
    const Bytes expected{
        1, 0,                          // one map state
        0, 4, 0,                       // Hollin map 4
        1, 2, 0, 2, 0,                 // monster table: original 2, two monsters
        1, 2, 0, 0, 0, 0xFF, 0xFF,     // live at (1, 2), no type
        0xFF, 0x80, 1, 1, 0, 0xFF, 0xFF,  // disabled at (-1, -128), status set
        1, 0, 7, 0, 0x80, 0x80, 1, 15,  // object 7 removed, flipped, slot 15
        1, 0, 3, 0, 0xFB, 6,            // wall item 3 at (-5, 6)
        1, 0, 200, 0x00, 0x10, 1, 0x00, 0x00, 1,  // cell 200: walls 0x1000 over 0
        1, 0, 0xFF, 0xFF, 0,            // event 65535 disabled
        0, 0,                           // no explored tiles, no tavern tip
        0, 4, 'S', 'l', 'o', 't'};      // no head cache; the name
    // Must stop the test on a mismatch, because the next line steps to this offset and would run
    // past the end of a shorter result.
    ASSERT_EQ(bytes.size(), kRecordsMapStates + expected.size());
    EXPECT_EQ(Bytes(bytes.begin() + kRecordsMapStates, bytes.end()), expected);
    const VornSaveSnapshot decoded = VornSaveFormat::decode(bytes);
    EXPECT_EQ(decoded, recordsWithMapState());
    // Stored as 0xFF and 0x80, these would come back as 255 and 128 if read as unsigned.
    EXPECT_EQ(decoded.mapStates[0].monsters->entries[1].x, -1);
    EXPECT_EQ(decoded.mapStates[0].monsters->entries[1].y, -128);
}

TEST(SaveRecords, characterAndJourneyFieldsRoundTrip) {
    VornSaveSnapshot snapshot = test::saveSnapshot();
    VornCharacter& c = snapshot.roster[7];
    // Sixteen characters is the longest name that passes; a length of 17 is among the refusals
    // further down.
    c.name = std::string(16, 'z');
    c.sex = 1;
    c.race = 4;
    c.characterClass = 9;
    c.intellectPermanent = -1;
    // The largest signed 32-bit value; the -1 before it covers the sign.
    c.levelTemporary = 0x7FFFFFFF;
    c.ageTemporary = 44;
    c.skills[17] = 3;
    c.hasSpells = 1;
    c.miscellaneous[8] = VornItem{1, 2, 3, 4};
    c.currentHp = 65535;
    c.conditions[15] = 9;
    c.birthYear = 590;
    c.quickFightOption = 3;
    c.selectedSpell = 38;
    c.beaconMap = 4;
    c.beaconX = 31;
    c.beaconY = 0;
    c.beaconSide = 1;
    c.birthDay = 99;
    c.lodgingSide = 7;
    c.chrByte339 = 5;
    c.lodgingMap = 0xBEEF;
    c.chrByte352 = 6;
    c.chrByte353 = 8;
    c.awards[9] = 255;
    c.characterFlags[0] = 1;
    (*c.learnedSpells)[38] = 1;
    // The journey and its parts are optional, and the arrows below require that saveSnapshot() has
    // filled them.
    VornSaveJourney& journey = *snapshot.journey;
    journey.context->difficulty = VornDifficulty::Warrior;
    journey.context->ctr24 = 23;
    journey.context->effects[8] = 200;
    journey.context->lightResistances[5] = 65535;
    journey.context->rested = true;
    // The last of the thirty supplements; together with number 0 below it covers both ends of the
    // list.
    journey.supplements[29].inputs.experience = 0xFFFFFFFF;
    journey.supplements[29].inputs.poisonResistance->poisonTemporary = 255;
    journey.supplements[0].inputs.resistances->magicPermanent = 77;
    // All eight bytes differ, so a dropped or misplaced half cannot go unnoticed.
    journey.random->draws = 0x0123456789ABCDEFull;
    journey.purse->gems = 0xFFFFFFFF;
    journey.playTime = 123456;
    journey.partySwitches = {false, true, true};
    journey.worldFlags->flags[127] = true;
    journey.economy->bank.gold = 999;
    snapshot.food = 321;
    snapshot.soundOptions = VornSoundOptions{0, 1, 1, 0};
    snapshot.questItems[0] = 0xFFFFFFFF;
    snapshot.questFlags[30] = true;
    snapshot.gameFlags[256] = true;
    snapshot.signature.umbrPresent = true;
    // Forty bits, so a size cut down to 32 bits would not compare equal.
    snapshot.signature.umbrSize = 0xFFFFFFFFFFull;
    snapshot.signature.umbrCrc = 1;
    // Compares whole snapshots, so a field that is forgotten on either side shows as long as its
    // value here differs from the default.
    EXPECT_EQ(VornSaveFormat::decode(VornSaveFormat::encode(snapshot)), snapshot);
}

TEST(SaveRecords, headCacheWritesPresentEntriesInOrder) {
    VornSaveSnapshot snapshot = test::saveSnapshot();
    VornHeadCache& heads = snapshot.headOverrides.emplace();
    // The cache has to name the camera's map; the decoder refuses one that belongs to another map.
    heads.map = snapshot.camera.map;
    // Set before entry 0 on purpose: the bytes must come out by index, not in the order of
    // assignment.
    heads.entries[255] = VornHeadIndicators{1, 2};
    heads.entries[0] = VornHeadIndicators{3, 4};
    const Bytes bytes = VornSaveFormat::encode(snapshot);
    // No map states, cache present, its map in three bytes, a count of 2, then three bytes per
    // entry led by its index, and last the save's name after its length.
    const Bytes tail{0, 0, 1, 0, 23, 0, 2, 0, 0, 3, 4, 255, 1, 2, 4, 'S', 'l', 'o', 't'};
    EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(tail.size()), bytes.end()), tail);
    EXPECT_EQ(VornSaveFormat::decode(bytes), snapshot);
}

struct RecordsPatch {
    const char* name;
    // Changes an encoded save in place. The checksum is stale afterwards, so the test loops reseal
    // the bytes before decoding them.
    std::function<void(Bytes&)> patch;
    std::string expected;
};

// Writes the low byte first, as the format does: 1 becomes 1, 0. Both positions must already
// exist.
void recordsSet16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Replaces the bytes from the map-state count to the end with `tail`.
void recordsReplaceTail(Bytes& bytes, const Bytes& tail) {
    // This cuts off the map states, the head cache and the save's name, so the tail has to supply
    // all three.
    bytes.resize(kRecordsMapStates);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
}

TEST(SaveRecords, journeyBlockRefusals) {
    const std::string p = "Kestrin save: ";
    constexpr std::size_t j = kRecordsJourney;
    // The offsets pick single bytes. For owners 0, 1, 3 the step 1 + 2 * 41 skips the count and
    // two supplements and lands on the third owner. Schema bytes 13 and 15 lie on either side of
    // the accepted 14. The cut at 8089 is one byte short of the 8086-byte block plus the four
    // bytes of an empty tail: map count, cache flag and name length.
    const std::vector<RecordsPatch> cases = {
        {"name length 17", [](Bytes& b) { b[kRecordsFirstCharacter + 1] = 17; }, p + "invalid character name length"},
        {"spell-book flag 2", [](Bytes& b) { b[kRecordsFirstCharacter + 2 + 3 + 3 + 36 + 18] = 2; },
         p + "invalid boolean byte"},
        {"domain 4", [](Bytes& b) { b[j] = 4; }, p + "invalid v4 domain"},
        {"schema 9.13", [](Bytes& b) { b[j + 3] = 13; }, std::string("unsupported: ") + VornUnsupportedSave::kOlderText},
        {"schema 9.15", [](Bytes& b) { b[j + 3] = 15; }, std::string("unsupported: ") + VornUnsupportedSave::kNewerText},
        {"journey cut short", [](Bytes& b) { b.resize(j + 8089); }, p + "Journey schema-9 size mismatch"},
        {"context absent", [](Bytes& b) { b[j + kJourneyContext] = 0; }, p + "missing Journey context"},
        {"profile 1", [](Bytes& b) { b[j + kJourneyContext + 1] = 1; }, p + "invalid Journey profile"},
        {"difficulty 2", [](Bytes& b) { b[j + kJourneyContext + 2] = 2; }, p + "invalid Journey difficulty"},
        {"supplement count 29", [](Bytes& b) { b[j + kJourneySupplements] = 29; },
         p + "invalid Journey supplement count"},
        {"supplement owners 0, 1, 3", [](Bytes& b) { b[j + kJourneySupplements + 1 + 2 * 41] = 3; },
         p + "invalid Journey supplemental owner sequence"},
        {"random valid byte 2", [](Bytes& b) { b[j + kJourneyRandom] = 2; },
         p + "invalid Journey random representation"},
        {"resistance count", [](Bytes& b) { b[j + kJourneyResistances] = 31; }, p + "Invalid resistance count"},
        {"resistance owner", [](Bytes& b) { b[j + kJourneyResistances + 1 + 11] = 0; },
         p + "Invalid resistance owner order"},
        {"party flag 2", [](Bytes& b) { b[j + kJourneyResistances + 1 + 330 + 12] = 2; }, p + "invalid boolean byte"},
        {"learned count", [](Bytes& b) { b[j + kJourneyLearned] = 0; }, p + "Invalid learned-spell owner count"},
        {"learned owner", [](Bytes& b) { b[j + kJourneyLearned + 1 + 29 * 40] = 30; },
         p + "Invalid learned-spell owner order"},
        {"poison count", [](Bytes& b) { b[j + kJourneyPoison] = 29; }, p + "Invalid poison owner count"},
        {"poison owner", [](Bytes& b) { b[j + kJourneyPoison + 1] = 1; }, p + "Invalid poison owner order"},
        {"stock shape 2, 4, 4, 8", [](Bytes& b) { b[j + kJourneyStock + 3] = 8; }, p + "Invalid merchant stock shape"},
        {"award count", [](Bytes& b) { b[j + kJourneyAwards] = 29; }, p + "invalid award owner count"},
        {"award owner", [](Bytes& b) { b[j + kJourneyAwards + 1 + 129] = 2; }, p + "invalid award owner sequence"},
        {"award above 15", [](Bytes& b) { b[j + kJourneyAwards + 1 + 1 + 10] = 16; },
         p + "award count exceeds CHR representation"},
    };
    for (const RecordsPatch& c : cases) {
        // Each case starts from a new encoding, so patches do not add up. Without the reseal every
        // case would end at the checksum and never reach the check it is meant for.
        Bytes bytes = VornSaveFormat::encode(test::saveSnapshot());
        c.patch(bytes);
        test::reseal(bytes);
        EXPECT_EQ(test::saveDecodeOutcome(bytes), c.expected) << c.name;
    }
}

TEST(SaveRecords, mapStateAndHeadCacheRefusals) {
    const std::string p = "Kestrin save: ";
    // A map state: Hollin map 4, no monsters, the four counts, no tiles, a tip.
    const Bytes tipOnly{0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 5};
    // Puts the count in front, low byte first, and closes with the two bytes a tail still needs.
    // The count is given separately so that it can disagree with the records.
    const auto mapStates = [](std::uint16_t count, const Bytes& records) {
        Bytes tail{static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
        tail.insert(tail.end(), records.begin(), records.end());
        tail.insert(tail.end(), {0, 0});  // no head cache, no name
        return tail;
    };
    Bytes twoStatesShort = tipOnly;
    // The smallest record is 14 bytes, so two need 28. These 25 bytes and the two closing ones
    // make 27, one too few.
    twoStatesShort.resize(27 - 2);
    Bytes monsters108{0, 4, 0, 1, 0, 0, 108, 0};
    // Supplies all 108 records of 7 bytes and the 10 bytes that end a state: four 16-bit counts,
    // the tile byte and the tip byte. Missing data thus cannot be the cause of the refusal.
    monsters108.resize(monsters108.size() + 108 * 7 + 10, 0);
    // The monster's record starts at index 8, which puts lifecycle at 10, status at 11 and the
    // defeated flag at 12.
    Bytes lifecycle4{0, 4, 0, 1, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes status2 = lifecycle4;
    // Restores a valid lifecycle, so that the status alone is wrong; the next variant does
    // likewise for the flag.
    status2[10] = 0;
    status2[11] = 2;
    Bytes defeatedFlag2 = lifecycle4;
    defeatedFlag2[10] = 0;
    defeatedFlag2[12] = 2;
    // The closing 1, 1 is the cell count, 256 + 1 = 257, after empty object and wall-item lists.
    Bytes cells257{0, 4, 0, 0, 0, 0, 0, 0, 1, 1};
    cells257.resize(cells257.size() + 257 * 7 + 8, 0);
    // Announces three objects of 6 bytes, 18 in all, while just 8 bytes follow once the closing
    // two are added.
    Bytes objectsPastEnd{0, 4, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0};
    // Builds a tail without map states whose cache names map 23, with an empty save name at the
    // end.
    const auto heads = [](std::uint16_t count, const Bytes& entries) {
        Bytes tail{0, 0, 1, 0, 23, 0, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
        tail.insert(tail.end(), entries.begin(), entries.end());
        tail.push_back(0);
        return tail;
    };
    // Three bytes for each of the 257 entries, so the count is refused and not a lack of data.
    Bytes manyHeads(257 * 3, 0);
    const std::vector<RecordsPatch> cases = {
        {"513 map states", [&](Bytes& b) { recordsReplaceTail(b, mapStates(513, Bytes(513 * 14, 0))); },
         p + "invalid map state count"},
        {"two states, 27 bytes left", [&](Bytes& b) { recordsReplaceTail(b, mapStates(2, twoStatesShort)); },
         p + "invalid map state count"},
        {"108 monsters", [&](Bytes& b) { recordsReplaceTail(b, mapStates(1, monsters108)); },
         p + "invalid monster count"},
        {"lifecycle 4", [&](Bytes& b) { recordsReplaceTail(b, mapStates(1, lifecycle4)); },
         p + "invalid monster lifecycle/status"},
        {"status 2", [&](Bytes& b) { recordsReplaceTail(b, mapStates(1, status2)); },
         p + "invalid monster lifecycle/status"},
        {"defeated flag 2", [&](Bytes& b) { recordsReplaceTail(b, mapStates(1, defeatedFlag2)); },
         p + "invalid boolean byte"},
        {"257 cell overrides", [&](Bytes& b) { recordsReplaceTail(b, mapStates(1, cells257)); },
         p + "invalid cell override count"},
        {"object overrides past the end", [&](Bytes& b) { recordsReplaceTail(b, mapStates(1, objectsPastEnd)); },
         p + "invalid object override count"},
        {"empty map state", [&](Bytes& b) {
             Bytes empty = tipOnly;
             // Index 13 says whether a tip follows. Clearing it and dropping the tip leaves a
             // state that records nothing, which the decoder does not accept.
             empty[13] = 0;
             empty.pop_back();
             recordsReplaceTail(b, mapStates(1, empty));
         },
         p + "noncanonical empty map state"},
        {"257 head entries", [&](Bytes& b) { recordsReplaceTail(b, heads(257, manyHeads)); },
         p + "invalid head override count"},
        {"head entries 5, 5", [&](Bytes& b) { recordsReplaceTail(b, heads(2, {5, 1, 1, 5, 2, 2})); },
         p + "unordered head overrides"},
        {"head entries 5, 4", [&](Bytes& b) { recordsReplaceTail(b, heads(2, {5, 1, 1, 4, 2, 2})); },
         p + "unordered head overrides"},
        {"head cache of another map", [&](Bytes& b) {
             Bytes tail = heads(1, {0, 1, 1});
             tail[3] = 24;
             recordsReplaceTail(b, tail);
         },
         p + "head cache must belong to the primary map"},
        {"truncated map state", [&](Bytes& b) {
             Bytes cut = tipOnly;
             cut.pop_back();
             // Built by hand because mapStates() would append two zero bytes, and the first would
             // be read as the missing tip. The 14 bytes left still meet the minimum for one state,
             // so the count passes and the reading of the tip runs out of input.
             Bytes tail{1, 0};
             tail.insert(tail.end(), cut.begin(), cut.end());
             recordsReplaceTail(b, tail);
         },
         p + "truncated input"},
    };
    for (const RecordsPatch& c : cases) {
        Bytes bytes = VornSaveFormat::encode(test::saveSnapshot());
        c.patch(bytes);
        test::reseal(bytes);
        EXPECT_EQ(test::saveDecodeOutcome(bytes), c.expected) << c.name;
    }

    Bytes accepted = VornSaveFormat::encode(test::saveSnapshot());
    // A well-formed tail from the same helper is accepted, which shows that the refusals above
    // come from the altered values and not from the way the tail is built.
    recordsReplaceTail(accepted, heads(1, {0, 7, 8}));
    test::reseal(accepted);
    const VornSaveSnapshot decoded = VornSaveFormat::decode(accepted);
    // Ends the test if the cache is absent, before the lines below reach into it.
    ASSERT_TRUE(decoded.headOverrides.has_value());
    // An entry is its index and two values; the third byte, 8, is the right one.
    EXPECT_EQ(decoded.headOverrides->entries[0]->right, 8);
    EXPECT_FALSE(decoded.headOverrides->entries[1].has_value());
    // Patched without a reseal, the same bytes fail on their checksum.
    recordsSet16(accepted, kRecordsMapStates, 1);
    // The count now announces a map state that is not there, yet the checksum is what gets
    // reported, so it is verified before the records are read.
    EXPECT_EQ(test::saveDecodeOutcome(accepted), "Kestrin save: payload checksum mismatch");
}

}  // namespace
}  // namespace kestrin
