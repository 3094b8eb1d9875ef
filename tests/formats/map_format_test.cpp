// Map file readers: geometry fields at their offsets, wall nibbles indoors and
// outdoors, the cell bit sets, object lists with their terminators and sprite
// tables, every refusal with its offset, and random input.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/map_format.h"
#include "support/events/event_file.h"
#include "support/formats/map_files.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"

namespace kestrin {
namespace {

using fixtures::Bytes;
using fixtures::DatFile;
using fixtures::mapCell;
using fixtures::MobFile;
using fixtures::MobPlacement;

// Feeds map files to VornMapFormat::parseDat, parseMob and parseEvt and checks the decoded fields
// or the exact refusal text, which names the file and an offset. A maze.dat has one legal size and
// is read at fixed offsets; a maze.mob is walked record by record, so its refusals depend on where
// the reader stands. Some tests poke literal bytes to pin the formats, others use the DatFile and
// MobFile writers, and random input checks relations between input and result.
std::string datRefusal(const Bytes& bytes) {
    return test::thrownBy([&] { VornMapFormat::parseDat(bytes); });
}
std::string mobRefusal(const Bytes& bytes) {
    return test::thrownBy([&] { VornMapFormat::parseMob(bytes); });
}

TEST(MapDat, refusesEveryOtherSizeAtOffsetZero) {
    const Bytes valid = DatFile{}.bytes();
    ASSERT_EQ(valid.size(), 892u);
    // 892 is 512 bytes of wall words, 256 cell flags, 60 bytes of header fields and two bit sets
    // of 32. Twice that size is refused as well, so extra data is not tolerated.
    for (std::size_t size : {0u, 1u, 891u, 893u, 1784u}) {
        Bytes bytes = valid;
        bytes.resize(size);
        EXPECT_EQ(datRefusal(bytes), "maze.dat at offset 0: expected size: 892 bytes") << size;
    }
}

// Raw bytes poked at their offsets, without the writer: pins the layout,
// including the arrival bytes on either side of the difficulty values.
TEST(MapDat, headerFieldsAtTheirOffsets) {
    Bytes bytes(892, 0);
    bytes[0] = 0x34;  // cell 0 wall word 0x1234
    bytes[1] = 0x12;
    bytes[512 + 17] = 0x97;  // cell 17 flag byte
    const std::pair<std::size_t, std::uint8_t> pokes[] = {
        {768, 0x07}, {769, 0x01},  // map 0x0107
        {770, 2},    {772, 3},    {774, 4}, {776, 5}, {777, 1},  // west neighbour 0x0105
        {778, 0xCD}, {779, 0xAB},  // flags 0xABCD
        {780, 0x00}, {781, 0x40},  // flags2 0x4000: unlit, indoor
        {782, 11},   {797, 12},   {798, 13}, {813, 14},
        {814, 21},   {815, 22},   {816, 30}, {820, 34}, {821, 0x80}, {822, 0x7F}, {823, 0xFF},
        {824, 23},   {825, 24},   {826, 5},  {827, 26},
    };
    for (auto [offset, value] : pokes) {
        bytes[offset] = value;
    }
    const VornMapGeometry g = VornMapFormat::parseDat(bytes);
    EXPECT_EQ(g.mapId, 0x0107);
    EXPECT_EQ(g.neighbours, (std::array<std::uint16_t, 4>{2, 3, 4, 0x0105}));
    EXPECT_EQ(g.flags, 0xABCD);
    EXPECT_EQ(g.flags2, 0x4000);
    EXPECT_FALSE(g.outdoor());
    EXPECT_EQ(g.wallTypes[0], 11);
    EXPECT_EQ(g.wallTypes[15], 12);
    EXPECT_EQ(g.surfaceTypes[0], 13);
    EXPECT_EQ(g.surfaceTypes[15], 14);
    EXPECT_EQ(g.floorType, 21);
    EXPECT_EQ(g.arrivalX, 22);
    EXPECT_EQ(g.arrivalY, 23);
    // The difficulty bytes are not all widened alike: 0x80 at 821 reads as -128, but 0xFF at 823
    // reads as 255. A uniform signed or unsigned read would break one of the two.
    EXPECT_EQ(g.difficulties, (std::array<std::int32_t, 8>{30, 0, 0, 0, 34, -128, 127, 255}));
    EXPECT_EQ(g.trapDamage, 24);
    EXPECT_EQ(g.wallKind, 5);
    EXPECT_EQ(g.tavernTipIndex, 26);
    EXPECT_EQ(g.cells[0].rawWalls, 0x1234);
    EXPECT_EQ(g.cells[17].rawFlags, 0x97);
}

TEST(MapDat, wallWordDecodesByTheMapsOutdoorBit) {
    DatFile dat;
    dat.walls[mapCell(2, 1)] = 0x1234;
    // 0x97 is 1001 0111: the top five bits are flags, 0x90, and the low three are the indoor
    // surface, 7.
    dat.cellFlags[mapCell(2, 1)] = 0x97;

    const VornMapCell indoor = VornMapFormat::parseDat(dat.bytes()).cells[mapCell(2, 1)];
    ASSERT_TRUE(std::holds_alternative<VornIndoorWalls>(indoor.walls));
    const auto& walls = std::get<VornIndoorWalls>(indoor.walls);
    EXPECT_EQ(walls.walls, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(walls[VornDirection::North], 1);
    EXPECT_EQ(walls[VornDirection::West], 4);
    EXPECT_EQ(indoor.rawFlags, 0x97);
    EXPECT_EQ(indoor.flags, 0x90);
    EXPECT_EQ(indoor.surface, 7);

    // The same bytes now read differently. Indoors the highest nibble comes first, so 0x1234 gives
    // 1 for North and 4 for West; outdoors the lowest comes first, giving layers 4, 3, 2, 1, and
    // the surface is the lowest nibble instead of the flag byte's low bits.
    dat.flags2 = DatFile::kOutdoor;
    const VornMapGeometry g = VornMapFormat::parseDat(dat.bytes());
    EXPECT_TRUE(g.outdoor());
    const VornMapCell outdoor = g.cells[mapCell(2, 1)];
    ASSERT_TRUE(std::holds_alternative<VornOutdoorLayers>(outdoor.walls));
    EXPECT_EQ(std::get<VornOutdoorLayers>(outdoor.walls).layers, (std::array<std::uint8_t, 4>{4, 3, 2, 1}));
    EXPECT_EQ(outdoor.surface, 4);
    EXPECT_EQ(outdoor.flags, 0x90);
    // Every cell of the map takes the map's alternative, not only the walled one.
    EXPECT_TRUE(std::holds_alternative<VornOutdoorLayers>(g.cells[255].walls));
}

TEST(MapDat, cellBitSetsAreMostSignificantBitFirst) {
    Bytes bytes = DatFile{}.bytes();
    bytes[828] = 0x80;       // cell 0 in the first set
    bytes[860] = 0x01;       // cell 7 explored
    // Byte 31 covers cells 248 to 255; 0x81 sets its highest and lowest bits, which are the first
    // and last of them.
    bytes[860 + 31] = 0x81;  // cells 248 and 255 explored
    const VornMapGeometry g = VornMapFormat::parseDat(bytes);
    for (std::size_t c = 0; c < 256; ++c) {
        EXPECT_EQ(g.cells[c].firstTileBit, c == 0 ? 1 : 0) << c;
        EXPECT_EQ(g.cells[c].exploredBit, (c == 7 || c == 248 || c == 255) ? 1 : 0) << c;
    }

    DatFile dat;
    dat.setFirstTileBit(mapCell(5, 3));
    dat.setExplored(mapCell(15, 15));
    const VornMapGeometry h = VornMapFormat::parseDat(dat.bytes());
    EXPECT_EQ(h.cells[mapCell(5, 3)].firstTileBit, 1);
    EXPECT_EQ(h.cells[mapCell(15, 15)].exploredBit, 1);
    EXPECT_EQ(h.cells[mapCell(15, 15)].firstTileBit, 0);
}

TEST(MapDat, randomImagesParseWithConsistentCells) {
    std::mt19937 random(7);  // fixed seed: a failure replays
    for (int round = 0; round < 50; ++round) {
        Bytes bytes(892);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        const VornMapGeometry g = VornMapFormat::parseDat(bytes);
        for (std::size_t c = 0; c < 256; ++c) {
            const VornMapCell& cell = g.cells[c];
            EXPECT_EQ(cell.rawWalls, bytes[2 * c] | (bytes[2 * c + 1] << 8));
            EXPECT_EQ(cell.flags, cell.rawFlags & 0xF8);
            EXPECT_EQ(std::holds_alternative<VornOutdoorLayers>(cell.walls), g.outdoor());
            EXPECT_EQ(cell.surface, g.outdoor() ? (cell.rawWalls & 15) : (cell.rawFlags & 7));
        }
    }
}

TEST(MapMob, smallestFileFromLiteralBytes) {
    Bytes bytes(48, 0xFF);  // three empty sprite tables
    const std::uint8_t terminator[] = {0xFF, 0x00, 0xFF, 0x00};
    // A terminator has 0xFF in both x and slot. An empty object or monster list needs two of them,
    // an empty wall-item list one, so the file is 48 + 5 * 4 = 68 bytes.
    for (int i = 0; i < 5; ++i) {  // two, two and one terminators
        bytes.insert(bytes.end(), std::begin(terminator), std::end(terminator));
    }
    ASSERT_EQ(bytes.size(), 68u);
    EXPECT_EQ(MobFile{}.bytes(), bytes);

    const VornMapEntities e = VornMapFormat::parseMob(bytes);
    EXPECT_TRUE(e.objects.empty());
    EXPECT_TRUE(e.monsters.empty());
    EXPECT_TRUE(e.wallItems.empty());
    EXPECT_EQ(e.objectSprites, MobFile::emptyTable());

    bytes.push_back(0);
    EXPECT_EQ(mobRefusal(bytes), "maze.mob at offset 68: trailing bytes");
}

TEST(MapMob, placementsResolveAgainstTheirSpriteTables) {
    MobFile mob;
    mob.objectSprites[0] = 40;
    mob.objectSprites[2] = 42;  // slot 1 stays empty
    // Monster slots count the entries in use, not table positions: slot 0 is the 7 at position 4,
    // slot 1 the 8 at position 9, and slot 3 has no entry and gets -1. Objects and wall items
    // index their tables directly, so object slot 1 finds an empty entry and also gets -1.
    mob.monsterSprites[4] = 7;  // compact: the only two entries in use
    mob.monsterSprites[9] = 8;
    mob.wallItemSprites[15] = 99;
    mob.objects = {{1, 2, 0, 3}, {-1, 5, 1, 0}, {-128, 127, 2, 1}};  // x = -1 with slot 1 is no terminator
    mob.monsters = {{3, 3, 0, 0}, {4, 4, 1, 2}, {5, 5, 3, 0}};
    mob.wallItems = {{6, 7, 0, 2}};

    const VornMapEntities e = VornMapFormat::parseMob(mob.bytes());
    EXPECT_EQ(e.objects, (std::vector<VornMapEntity>{{1, 2, 0, 3, 40}, {-1, 5, 1, 0, -1}, {-128, 127, 2, 1, 42}}));
    EXPECT_EQ(e.monsters, (std::vector<VornMapEntity>{{3, 3, 0, 0, 7}, {4, 4, 1, 2, 8}, {5, 5, 3, 0, -1}}));
    EXPECT_EQ(e.wallItems, (std::vector<VornMapEntity>{{6, 7, 0, 2, 99}}));
    EXPECT_EQ(e.monsterSprites, mob.monsterSprites);
}

TEST(MapMob, terminatorsCloseListsWhateverTheirOtherBytes) {
    Bytes bytes = MobFile{}.bytes();
    bytes[48 + 1] = 0x12;  // y and direction of a terminator are ignored
    bytes[48 + 3] = 0x34;
    EXPECT_NO_THROW(VornMapFormat::parseMob(bytes));

    // One terminator for empty objects is read whole when the monster list is
    // empty too: the first monster terminator stands in for the second one.
    MobFile shifted;
    // The writer now gives four terminators, 16 bytes after the tables, and the trailing four
    // bytes supply the fifth. The reader takes those at 48 and 52 for objects, 56 and 60 for
    // monsters and 64 for wall items, so the image equals the smallest file.
    shifted.singleTerminatorForEmptyObjects = true;
    shifted.trailing = {0xFF, 0x00, 0xFF, 0x00};
    EXPECT_NO_THROW(VornMapFormat::parseMob(shifted.bytes()));
}

// Offsets of refused records point just past the record, while a truncation reports the end of the
// file. In slot16 the bad record lies at 52 to 55 and is reported at 56; slot 15 before it passes.
TEST(MapMob, refusalsNameTheOffset) {
    MobFile oneTerminator;
    oneTerminator.singleTerminatorForEmptyObjects = true;
    // The monster record takes the place of the second terminator at 52; the reader consumes its
    // four bytes before refusing, hence offset 56.
    oneTerminator.monsters = {{1, 1, 0, 0}};
    MobFile oneMonsterTerminator;
    oneMonsterTerminator.singleTerminatorForEmptyMonsters = true;
    oneMonsterTerminator.wallItems = {{2, 2, 0, 0}};
    MobFile slot16;
    slot16.objects = {{0, 0, 15, 0}, {0, 0, 16, 0}};
    MobFile slot200;
    slot200.wallItems = {{0, 0, 200, 0}};
    MobFile withTrailing;
    withTrailing.monsters = {{1, 1, 0, 0}};
    withTrailing.trailing = {1, 2, 3};
    Bytes cutInList = withTrailing.bytes();
    cutInList.resize(48 + 8 + 6);  // inside the monster's terminator
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {Bytes(47, 0xFF), "maze.mob at offset 47: truncated file"},
        {Bytes(48, 0xFF), "maze.mob at offset 48: truncated file"},
        {Bytes(50, 0xFF), "maze.mob at offset 50: truncated file"},
        {cutInList, "maze.mob at offset 62: truncated file"},
        {oneTerminator.bytes(), "maze.mob at offset 56: empty list without a second terminator"},
        {oneMonsterTerminator.bytes(), "maze.mob at offset 64: empty list without a second terminator"},
        {slot16.bytes(), "maze.mob at offset 56: entity index outside the 16 slots"},
        {slot200.bytes(), "maze.mob at offset 68: entity index outside the 16 slots"},
        {withTrailing.bytes(), "maze.mob at offset 68: trailing bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mobRefusal(c.bytes), c.message);
    }
}

TEST(MapMob, randomInputParsesOrIsRefused) {
    std::mt19937 random(99);  // fixed seed: a failure replays
    const MobFile base{.monsters = {{1, 1, 0, 0}}};
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = base.bytes();
        // The base file is 68 bytes; sizes from 0 to 95 cut it or extend it with 0xFF, so both
        // truncation and trailing data can occur.
        bytes.resize(random() % 96, 0xFF);
        for (int pokes = random() % 6; pokes > 0; --pokes) {
            if (!bytes.empty()) {
                // Values up to 19 reach just past slot 15, so legal and illegal slots can both
                // turn up, and 0xFF favours terminators.
                bytes[random() % bytes.size()] = (random() % 2) ? 0xFF : static_cast<std::uint8_t>(random() % 20);
            }
        }
        try {
            const VornMapEntities e = VornMapFormat::parseMob(bytes);
            const std::size_t placements = e.objects.size() + e.monsters.size() + e.wallItems.size();
            // A placement costs four bytes after the 48 bytes of tables, so more placements than
            // that allows would mean the reader ran past the end.
            EXPECT_LE(48 + 4 * placements, bytes.size());
        } catch (const std::runtime_error& error) {
            // rfind with position 0 tests for a prefix. An exception not derived from
            // std::runtime_error is not caught here and fails the test.
            EXPECT_EQ(std::string(error.what()).rfind("maze.mob at offset ", 0), 0u) << error.what();
        }
    }
}

TEST(MapEvt, recordsBecomeInstructionsAndFailuresPassThrough) {
    const Bytes file = fixtures::evtFile({
        {.x = 1, .y = 2, .direction = 3, .line = 0, .opcode = 0x14, .parameters = {9, 8}},
        {.x = 1, .y = 2, .direction = 3, .line = 1, .opcode = 0x00},
    });
    EXPECT_EQ(VornMapFormat::parseEvt(file),
              (std::vector<VornEventInstruction>{{1, 2, 3, 0, 0x14, {9, 8}}, {1, 2, 3, 1, 0x00, {}}}));
    // A record's length counts x, y, direction, line and opcode, five bytes before the parameters,
    // so 4 is refused even though four bytes follow it.
    EXPECT_EQ(test::thrownBy([] { VornMapFormat::parseEvt(Bytes{4, 0, 0, 0, 0}); }),
              "maze.evt at offset 0: length below 5");
}

// The results end up inside watched state: each reader announces its stores.
TEST(MapFormats, announceTheirStores) {
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"dat", [] { VornMapFormat::parseDat(DatFile{}.bytes()); }},
        {"mob", [] { VornMapFormat::parseMob(MobFile{}.bytes()); }},
        {"evt", [] { VornMapFormat::parseEvt(fixtures::evtFile({{}})); }},
    };
    for (const auto& [name, read] : reads) {
        // The addresses of the results are not known beforehand, so the probe watches everything.
        // It is new in each round, so that stores announced by an earlier reader cannot count for
        // the next one.
        test::WatchProbe everything;
        everything.coverAllMemory();
        read();
        EXPECT_TRUE(everything.dirty()) << name;
    }
}

}  // namespace
}  // namespace kestrin
