// Cell sampling across map edges with the barrier overrides, the first
// half's surface rule and recorded exploration, and the effective objects,
// wall items and event records.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "events/event_script.h"
#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::CountingLoaders;
using fixtures::MapValue;

// Builds small in-memory maps with value builders, hands them to a world through loaders that
// count their calls, and checks what the world reports after session state is changed. Sampling
// tests follow a coordinate across neighbour links and then through barrier, surface-rule and
// exploration edits, which yield an owned copy of the cell instead of altering the cached map.
// Object, wall-item and event tests do the same for records: the loaded record is the base, and
// rule bits, override lists or disabled sets decide the effective one. Helpers fill the loaders
// before the world is made; state edits follow, since they are read at query time.
constexpr VornMapIdentity kSampleHome{VornSide::Umbrane, 20};
constexpr VornMapIdentity kSampleNorth{VornSide::Umbrane, 21};
constexpr VornMapIdentity kSampleNorthEast{VornSide::Umbrane, 22};
constexpr VornMapIdentity kSampleEast{VornSide::Umbrane, 23};

// Home links north (21) and east (23); 21 links east to 22. Each map marks
// cell (15, 15) with a flag byte equal to its own number, so a sample tells
// which map it came from.
CountingLoaders samplingQuad(bool withNorth = true) {
    CountingLoaders loaders;
    // The map number doubles as the flag byte, so 20 to 23 are both identities and recognisable
    // cell contents.
    auto marked = [](VornMapIdentity id) { return MapValue::indoor(id).cellFlags(15, 15, id.number); };
    MapValue home = marked(kSampleHome).neighbour(VornDirection::East, kSampleEast.number);
    // Only the link from home is dropped. Map 21 stays loadable, so an empty diagonal comes from
    // the missing link and not from a missing map.
    if (withNorth) {
        home.neighbour(VornDirection::North, kSampleNorth.number);
    }
    loaders.maps[kSampleHome] = home.build();
    loaders.maps[kSampleNorth] = marked(kSampleNorth).neighbour(VornDirection::East, kSampleNorthEast.number).build();
    loaders.maps[kSampleNorthEast] = marked(kSampleNorthEast).build();
    loaders.maps[kSampleEast] = marked(kSampleEast).build();
    return loaders;
}

// North is the growing y direction. From home, (31, 31) steps north to (31, 15) on map 21, then
// east to (15, 15) on map 22, each step taking 16 off one coordinate.
TEST(VornWorldSampling, aDiagonalCellIsReachedThroughTheNorthNeighbourFirst) {
    CountingLoaders loaders = samplingQuad();
    const auto world = loaders.world();
    const auto sample = world->sampleCell(kSampleHome, 31, 31);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->identity, kSampleNorthEast);
    EXPECT_EQ(sample->x, 15);
    EXPECT_EQ(sample->y, 15);
    EXPECT_EQ(sample->cell->rawFlags, kSampleNorthEast.number);
    // Cells are stored row by row, so (15, 15) is 15 + 16 * 15 = 255. Comparing addresses proves
    // that an unmodified sample points into the cached map and that no copy was made.
    EXPECT_EQ(sample->cell, &world->maps().at(kSampleNorthEast).geometry.cells[255]);
    EXPECT_EQ(sample->geometry, &world->maps().at(kSampleNorthEast).geometry);
    EXPECT_EQ(sample->ownedCell, nullptr);

    const auto east = world->sampleCell(kSampleHome, 16, 3);
    ASSERT_TRUE(east.has_value());
    EXPECT_EQ(east->identity, kSampleEast);
    EXPECT_EQ(east->x, 0);
    EXPECT_EQ(east->y, 3);
}

// Home to east still works, but the diagonal does not fall back to going east first: the vertical
// step is resolved before the horizontal one, and a missing link there ends the lookup. Row 15
// needs no vertical step, so (31, 15) reaches the east map.
TEST(VornWorldSampling, withoutTheNorthNeighbourTheDiagonalIsEmptyEvenWithAnEastOne) {
    CountingLoaders loaders = samplingQuad(false);
    const auto world = loaders.world();
    EXPECT_FALSE(world->sampleCell(kSampleHome, 31, 31).has_value());
    EXPECT_TRUE(world->sampleCell(kSampleHome, 31, 15).has_value());
}

TEST(VornWorldSampling, coordinatesOutsideTheRangeLoadNothingAndMissingNeighboursAreEmpty) {
    CountingLoaders loaders = samplingQuad();
    const auto world = loaders.world();
    // Each pair lies one step beyond what a single neighbour can cover on one axis: 31 - 16 = 15
    // is the last cell above, -16 + 16 = 0 the first below.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 32}, {-17, 0}, {32, 0}, {0, -17}}) {
        EXPECT_FALSE(world->sampleCell(kSampleHome, x, y).has_value()) << x << "," << y;
    }
    // The range check has to come before home is loaded; a load made first would already show up
    // in this count.
    EXPECT_EQ(loaders.totalMapCalls(), 0);
    // Home has no west or south neighbour.
    EXPECT_FALSE(world->sampleCell(kSampleHome, -1, 0).has_value());
    // -16 is one map to the south at row 0, so this lookup is empty because of the missing link.
    EXPECT_FALSE(world->sampleCell(kSampleHome, 0, -16).has_value());
    EXPECT_TRUE(world->sampleCell(kSampleHome, 0, 0).has_value());
    // The three samples since the last count share one load of home, and a missing neighbour
    // triggers no load of its own.
    EXPECT_EQ(loaders.totalMapCalls(), 1);
}

constexpr VornMapIdentity kSampleIndoor{VornSide::Hollin, 30};
constexpr VornMapIdentity kSampleOutdoor{VornSide::Hollin, 31};

// Both maps carry the values 1 to 4 at cell (2, 1), index 18, but pack them in opposite order: the
// indoor walls read 0x1234 with north in the top nibble, the outdoor layers 0x4321 with layer 0 in
// the bottom one.
CountingLoaders samplingBarrierMaps() {
    CountingLoaders loaders;
    loaders.maps[kSampleIndoor] =
        MapValue::indoor(kSampleIndoor).indoorWalls(2, 1, {1, 2, 3, 4}).cellFlags(2, 1, 0x83).build();
    loaders.maps[kSampleOutdoor] = MapValue::outdoor(kSampleOutdoor).outdoorLayers(2, 1, {1, 2, 3, 4}).build();
    return loaders;
}

// Snapshots the loaded raw walls and flags along with the target cell, because sampling compares
// them with the map before applying the override. Pass the map as loaded; a test then sets only
// the masks and values it wants changed.
VornBarrierOverride samplingBarrier(const VornMap& map, std::uint8_t cell) {
    VornBarrierOverride barrier;
    barrier.map = {map.side, map.geometry.mapId};
    barrier.cell = cell;
    barrier.loadedWalls = map.geometry.cells[cell].rawWalls;
    barrier.loadedFlags = map.geometry.cells[cell].rawFlags;
    return barrier;
}

// Walls start as 0x1234. The wall mask puts 9 in north and 7 in south, then the visit mask
// replaces south with 11, giving 0x92B4. Surface 5 replaces the low bits of 0x83, giving 0x85.
TEST(VornWorldSampling, theFirstBarrierOfACellRewritesWallsFlagsAndSurface) {
    CountingLoaders loaders = samplingBarrierMaps();
    const auto world = loaders.world();
    const VornMap& map = world->map(kSampleIndoor);
    VornBarrierOverride first = samplingBarrier(map, 18);
    first.wallMask = 0b0101;  // north and south
    first.walls = {9, 9, 7, 9};
    first.visitMask = 0b0100;  // south again: the visit-only value wins
    first.visitWalls = {0, 0, 11, 0};
    first.surfaceSet = true;
    first.surface = 5;
    // This one targets the same cell and names all four walls, yet the expected result keeps east
    // 2 and west 4 as loaded. Barriers on one cell do not stack; list order decides.
    VornBarrierOverride second = samplingBarrier(map, 18);
    second.wallMask = 0b1111;
    VornMapState& state = world->session.maps.state(kSampleIndoor);
    state.barriers = {first, second};

    const auto sample = world->sampleCell(kSampleIndoor, 2, 1);
    ASSERT_TRUE(sample.has_value());
    ASSERT_NE(sample->ownedCell, nullptr);
    // A changed cell lives in the sample's owned copy, so the reference taken below is good only
    // while that copy is kept alive.
    EXPECT_EQ(sample->cell, sample->ownedCell.get());
    const VornMapCell& cell = *sample->cell;
    EXPECT_EQ(cell.rawWalls, 0x92B4);
    EXPECT_EQ(cell.rawFlags, 0x85);  // bit 7 as loaded stays without markFlag7
    EXPECT_EQ(cell.flags, 0x80);
    EXPECT_EQ(cell.surface, 5);
    // The decoded walls must be rebuilt along with the raw word, otherwise readers of the two
    // forms would disagree.
    EXPECT_EQ(std::get<VornIndoorWalls>(cell.walls).walls, (std::array<std::uint8_t, 4>{9, 2, 11, 4}));
    // The loaded map is untouched.
    EXPECT_EQ(map.geometry.cells[18].rawWalls, 0x1234);
    // Another cell of the same map reads as loaded.
    EXPECT_EQ(world->sampleCell(kSampleIndoor, 3, 1)->ownedCell, nullptr);
}

// Mask bit 3 selects the fourth value, 6, which lands in the bottom nibble: 0x4321 becomes 0x4326.
// The outdoor surface follows layer 0 and so becomes 6 as well, without appearing in the flag
// byte, which gains only bit 7.
TEST(VornWorldSampling, anOutdoorBarrierRecomputesTheLayersAndMarksFlag7) {
    CountingLoaders loaders = samplingBarrierMaps();
    const auto world = loaders.world();
    VornBarrierOverride barrier = samplingBarrier(world->map(kSampleOutdoor), 18);
    barrier.wallMask = 0b1000;  // value 3: the bottom nibble, layer 0
    barrier.walls = {0, 0, 0, 6};
    barrier.markFlag7 = true;
    world->session.maps.state(kSampleOutdoor).barriers = {barrier};
    const auto sample = world->sampleCell(kSampleOutdoor, 2, 1);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->cell->rawWalls, 0x4326);
    EXPECT_EQ(sample->cell->rawFlags, 0x80);
    EXPECT_EQ(sample->cell->surface, 6);
    EXPECT_EQ(std::get<VornOutdoorLayers>(sample->cell->walls).layers, (std::array<std::uint8_t, 4>{6, 2, 3, 4}));
}

TEST(VornWorldSampling, aBarrierWhosePreimageNoLongerMatchesFails) {
    CountingLoaders loaders = samplingBarrierMaps();
    const auto world = loaders.world();
    VornBarrierOverride barrier = samplingBarrier(world->map(kSampleIndoor), 18);
    // Flipping one bit turns the recorded 0x83 into 0x82. The override was made for different cell
    // contents, so sampling throws instead of applying it.
    barrier.loadedFlags ^= 1;
    world->session.maps.state(kSampleIndoor).barriers = {barrier};
    EXPECT_EQ(test::thrownBy([&] { world->sampleCell(kSampleIndoor, 2, 1); }),
              "Barrier original resource preimage changed");
    EXPECT_THROW(world->sampleCell(kSampleIndoor, 2, 1), std::logic_error);
}

// The rule needs the right side as well as a number from 42 to 44, hence the Umbrane 43 case. It
// strips the surface from 0x93, leaving 0x90; the higher flag bits are the same either way.
TEST(VornWorldSampling, theFirstHalfSurfaceRuleClearsMaps42To44Only) {
    struct Case {
        VornMapIdentity map;
        bool ruled;
    };
    const std::vector<Case> cases{
        {{VornSide::Hollin, 42}, true},  {{VornSide::Hollin, 43}, true},   {{VornSide::Hollin, 44}, true},
        {{VornSide::Hollin, 45}, false}, {{VornSide::Umbrane, 43}, false},
    };
    for (const Case& c : cases) {
        CountingLoaders loaders;
        loaders.maps[c.map] = MapValue::indoor(c.map).cellFlags(4, 4, 0x93).build();
        const auto world = loaders.world();
        world->mapRuleView = 0x400;
        const auto sample = world->sampleCell(c.map, 4, 4);
        ASSERT_TRUE(sample.has_value());
        EXPECT_EQ(sample->cell->rawFlags, c.ruled ? 0x90 : 0x93) << c.map.number;
        EXPECT_EQ(sample->cell->surface, c.ruled ? 0 : 3) << c.map.number;
        EXPECT_EQ(sample->cell->flags, 0x90);
        // A copy is made only where the rule changes the cell; the other maps still hand out the
        // cached one.
        EXPECT_EQ(sample->ownedCell != nullptr, c.ruled);
        // The same world is sampled again with the rule bit cleared. Surface 3 comes back, which
        // shows that the rule is evaluated per sample and never written into the cached map.
        world->mapRuleView = 0;
        EXPECT_EQ(world->sampleCell(c.map, 4, 4)->cell->surface, 3);
    }
}

TEST(VornWorldSampling, recordedExplorationMarksTheCellAndTheMapsOwnBitNeedsNoCopy) {
    CountingLoaders loaders;
    MapValue value = MapValue::indoor(kSampleIndoor);
    // Sets the bit in the map's own data for cell (5, 2), index 37. It is already part of the
    // loaded cell, so sampling it needs no copy.
    value.dat.setExplored(5 + 16 * 2);
    loaders.maps[kSampleIndoor] = value.build();
    const auto world = loaders.world();
    VornMapState& state = world->session.maps.state(kSampleIndoor);
    const std::size_t recorded = 3 + 16 * 7;  // bit 7 of byte 14
    // Cell (3, 7) has index 3 + 112 = 115; 115 / 8 = 14 picks the byte and 115 % 8 = 3 the bit,
    // counted from the lowest, so the byte becomes 0x08.
    state.explored[recorded / 8] = static_cast<std::uint8_t>(1u << (recorded % 8));

    // Recorded bits are ignored until hasExplored is set, even though the array already holds one.
    EXPECT_EQ(world->sampleCell(kSampleIndoor, 3, 7)->cell->exploredBit, 0);  // no hasExplored yet
    state.hasExplored = true;
    const auto marked = world->sampleCell(kSampleIndoor, 3, 7);
    EXPECT_EQ(marked->cell->exploredBit, 1);
    EXPECT_NE(marked->ownedCell, nullptr);
    const auto own = world->sampleCell(kSampleIndoor, 5, 2);
    EXPECT_EQ(own->cell->exploredBit, 1);
    EXPECT_EQ(own->ownedCell, nullptr);
    // The neighbouring cell has index 116, the next bit of the same byte, so this catches a test
    // of the whole byte.
    EXPECT_EQ(world->sampleCell(kSampleIndoor, 4, 7)->cell->exploredBit, 0);
}

// Objects ------------------------------------------------------------------

constexpr VornMapIdentity kSampleRuleMap{VornSide::Hollin, 15};

// Fifteen objects on cells (i, 0), each of id 40 + i (slot i), unless a
// test overrides the sprite.
MapValue samplingObjects(VornMapIdentity identity, int count = 15) {
    // Slot i belongs to object i here, so changing objectSprites[i] afterwards changes the id of
    // that object alone.
    MapValue value = MapValue::indoor(identity);
    for (int i = 0; i < count; ++i) {
        value.object(i, 0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(40 + i));
    }
    return value;
}

// Registers the same value both as a map and as an object file, so the two loaders agree. Finish
// editing the value before calling this; what is stored is built from its contents at that moment.
CountingLoaders samplingObjectLoaders(const MapValue& value) {
    CountingLoaders loaders;
    loaders.maps[value.identity] = value.build();
    loaders.objects[value.identity] = fixtures::objectFileValue(value.identity, value.mob);
    return loaders;
}

// View 0x090 sets bits 4 and 7. Bit 4 comes first and hides object 11, so object 14 stays visible
// although bit 7 alone would hide it. The same view on an Umbrane map with the same number hides
// nothing.
TEST(VornWorldObjects, theFirstMatchingRuleRowDecidesWhichObjectOfAMapIsHidden) {
    struct Case {
        std::uint16_t view;
        VornSide side;
        bool eleven;    // object 11 removed
        bool fourteen;  // object 14 removed
    };
    // Rows 4 (flag 66) and 7 (flag 69) both name map 15: only the first set
    // row is consulted.
    const std::vector<Case> cases{
        {0x010 | 0x080, VornSide::Hollin, true, false}, {0x080, VornSide::Hollin, false, true},
        {0x010, VornSide::Hollin, true, false},         {0x000, VornSide::Hollin, false, false},
        {0x090, VornSide::Umbrane, false, false},
    };
    for (const Case& c : cases) {
        const VornMapIdentity identity{c.side, kSampleRuleMap.number};
        CountingLoaders loaders = samplingObjectLoaders(samplingObjects(identity));
        const auto world = loaders.world();
        world->mapRuleView = c.view;
        EXPECT_EQ(world->isObjectDisabled({identity, 11}), c.eleven) << c.view;
        EXPECT_EQ(world->isObjectDisabled({identity, 14}), c.fourteen) << c.view;
        // A hidden object is still returned, moved to x = -128, so callers can tell it from a
        // missing one, which throws. Otherwise object 14 keeps its own x of 14.
        EXPECT_EQ(world->effectiveObject({identity, 14}).x, c.fourteen ? -128 : 14);
        EXPECT_FALSE(world->isObjectDisabled({identity, 10}));
    }
}

// Bit 0x200 swaps id 118 to 85 on Hollin 12, and bit 0x800 hides an id-85 object. With both set
// (0xA00), the swapped object stays at x 0, while the Umbrane object, 85 in its own file, goes to
// -128.
TEST(VornWorldObjects, idRulesSwapAndHideByTheEffectiveId) {
    MapValue twelve = samplingObjects({VornSide::Hollin, 12}, 1);
    twelve.mob.objectSprites[0] = 118;
    CountingLoaders loaders = samplingObjectLoaders(twelve);
    const VornMapIdentity umbrane27{VornSide::Umbrane, 27};
    MapValue gate = samplingObjects(umbrane27, 1);
    gate.mob.objectSprites[0] = 85;
    loaders.maps[umbrane27] = gate.build();
    loaders.objects[umbrane27] = fixtures::objectFileValue(umbrane27, gate.mob);
    const auto world = loaders.world();

    const VornObjectIdentity swapped{{VornSide::Hollin, 12}, 0};
    EXPECT_EQ(world->effectiveObject(swapped).spriteId, 118);
    world->mapRuleView = 0x200;
    EXPECT_EQ(world->effectiveObject(swapped).spriteId, 85);
    // The id-85 rule reads the id before the swap.
    world->mapRuleView = 0xA00;
    EXPECT_EQ(world->effectiveObject(swapped).x, 0);
    EXPECT_EQ(world->effectiveObject({umbrane27, 0}).x, -128);
    world->mapRuleView = 0x200;
    EXPECT_EQ(world->effectiveObject({umbrane27, 0}).x, 0);
}

// An override replaces position and slot, and the id is then looked up through the new slot: slot
// 7 gives 200, while the empty slot 8 gives -1. Direction 6 comes from the loaded object and is
// kept.
TEST(VornWorldObjects, anOverrideMovesAndReskinsButKeepsTheFourthByte) {
    MapValue value = samplingObjects(kSampleIndoor, 3);
    value.mob.objects[1].direction = 6;
    value.mob.objectSprites[7] = 200;
    value.mob.objectSprites[8] = fixtures::MobFile::kEmpty;
    CountingLoaders loaders = samplingObjectLoaders(value);
    const auto world = loaders.world();
    VornMapState& state = world->session.maps.state(kSampleIndoor);
    // Object 1 has two entries, and the first one wins, so (1, 1) and slot 8 must not show up in
    // its result.
    state.objectOverrides = {{{kSampleIndoor, 1}, 9, 10, true, 7, true},
                             {{kSampleIndoor, 1}, 1, 1, false, 8, true},
                             {{kSampleIndoor, 2}, 4, 5, false, 8, true}};
    const VornMapEntity moved = world->effectiveObject({kSampleIndoor, 1});
    EXPECT_EQ(moved.x, 9);
    EXPECT_EQ(moved.y, 10);
    EXPECT_EQ(moved.slot, 7);
    EXPECT_EQ(moved.spriteId, 200);
    EXPECT_EQ(moved.direction, 6);
    EXPECT_EQ(world->effectiveObject({kSampleIndoor, 2}).spriteId, -1);
    EXPECT_TRUE(world->effectiveObjectFlip({kSampleIndoor, 1}));
    EXPECT_FALSE(world->effectiveObjectFlip({kSampleIndoor, 0}));
    // An entry in the presentation's mirror table takes priority over the override's flip, even
    // when the entry is false.
    world->presentation.objectMirrors[{kSampleIndoor, 1}] = false;
    EXPECT_FALSE(world->effectiveObjectFlip({kSampleIndoor, 1}));
}

// Objects 0 and 1 exist, so index 2 is the first one out of range. An object file that is not
// marked present refuses even index 0.
TEST(VornWorldObjects, missingObjectsAndWallItemsAreRefused) {
    MapValue value = samplingObjects(kSampleIndoor, 2).wallItem(3, 3, 0, 5);
    CountingLoaders loaders = samplingObjectLoaders(value);
    VornObjectFile absent;
    absent.identity = kSampleOutdoor;
    loaders.objects[kSampleOutdoor] = absent;
    const auto world = loaders.world();
    const std::string missing = "selected original object index does not exist";
    EXPECT_EQ(world->validateObject({kSampleIndoor, 1}), 2u);
    EXPECT_EQ(test::thrownBy([&] { world->validateObject({kSampleIndoor, 2}); }), missing);
    EXPECT_EQ(test::thrownBy([&] { world->effectiveObject({kSampleOutdoor, 0}); }), missing);  // not present
    EXPECT_EQ(test::thrownBy([&] { world->isObjectDisabled({kSampleIndoor, 9}); }), missing);
    EXPECT_EQ(test::thrownBy([&] { world->disableObject({kSampleIndoor, 9}); }), missing);
    // Uses find because state() creates an entry when there is none, which would spoil the check.
    // Disabling must validate the index first, or a refused call would leave empty state behind.
    EXPECT_EQ(world->session.maps.find(kSampleIndoor), nullptr);  // nothing created before the refusal
    EXPECT_EQ(test::thrownBy([&] {
                  world->effectiveWallItem({kSampleIndoor, 1});
              }),
              "Original wall-item identity does not exist");

    // Moving a wall item changes only its position; id 5 still comes from the loaded slot.
    world->session.maps.state(kSampleIndoor).wallItemOverrides = {{{kSampleIndoor, 0}, 7, 8}};
    const VornMapEntity item = world->effectiveWallItem({kSampleIndoor, 0});
    EXPECT_EQ(item.x, 7);
    EXPECT_EQ(item.y, 8);
    EXPECT_EQ(item.spriteId, 5);
}

// Three objects share cell (2, 3). Disabling object 0 exposes object 1, and moving object 1 to (9,
// 9) exposes object 2, so selection uses effective positions and not loaded ones. An empty cell
// gives nullopt, whereas x = 16 lies off the map and throws.
TEST(VornWorldObjects, selectionTakesTheLowestEnabledObjectOnTheCell) {
    MapValue value = MapValue::indoor(kSampleIndoor);
    value.object(2, 3, 0, 10).object(2, 3, 1, 11).object(2, 3, 2, 12).object(-128, 3, 3, 13);
    CountingLoaders loaders = samplingObjectLoaders(value);
    const auto world = loaders.world();
    const VornCamera camera(kSampleIndoor, 2, 3, VornDirection::West);
    EXPECT_EQ(world->selectObject(camera), (VornObjectIdentity{kSampleIndoor, 0}));
    world->disableObject({kSampleIndoor, 0});
    EXPECT_TRUE(world->isObjectDisabled({kSampleIndoor, 0}));
    EXPECT_EQ(world->selectObject(camera), (VornObjectIdentity{kSampleIndoor, 1}));
    world->session.maps.state(kSampleIndoor).objectOverrides = {{{kSampleIndoor, 1}, 9, 9, false, 0, false}};
    EXPECT_EQ(world->selectObject(camera), (VornObjectIdentity{kSampleIndoor, 2}));
    EXPECT_EQ(world->selectObject(VornCamera(kSampleIndoor, 9, 9, VornDirection::North)),
              (VornObjectIdentity{kSampleIndoor, 1}));
    EXPECT_EQ(world->selectObject(VornCamera(kSampleIndoor, 5, 5, VornDirection::North)), std::nullopt);
    EXPECT_EQ(test::thrownBy([&] { world->selectObject(VornCamera(kSampleIndoor, 16, 0, VornDirection::North)); }),
              "invalid physical object-selection cell");
}

// Original objects ignore session overrides: object 0 reads x = 0 although an override puts it at
// 9. A file already in the cache is reused, but one fetched for this call is not added to it.
TEST(VornWorldObjects, originalObjectsComeFromTheCacheOrTheBaseLoaderWithoutCaching) {
    MapValue value = samplingObjects(kSampleIndoor, 2);
    CountingLoaders loaders = samplingObjectLoaders(value);
    loaders.objects[kSampleOutdoor] = fixtures::objectFileValue(kSampleNorth);  // another identity
    const auto world = loaders.world();
    world->session.maps.state(kSampleIndoor).objectOverrides = {{{kSampleIndoor, 0}, 9, 9, false, 0, false}};
    EXPECT_EQ(world->originalObjects(kSampleIndoor).entities.objects.at(0).x, 0);
    EXPECT_TRUE(world->objectFiles().empty());
    EXPECT_EQ(loaders.objectCalls[kSampleIndoor], 1);
    // This call does cache, and it has to load again because the earlier fetch was not kept. That
    // makes two loads, and the next call adds none.
    world->objectFile(kSampleIndoor);
    world->originalObjects(kSampleIndoor);
    EXPECT_EQ(loaders.objectCalls[kSampleIndoor], 2);  // the cached copy served the second call

    // A loaded file whose identity differs from the one requested is refused with the same message
    // as having no object loader at all.
    EXPECT_EQ(test::thrownBy([&] { world->originalObjects(kSampleOutdoor); }), "Object state has no MOB resource");
    const auto noLoader = loaders.world(false);
    EXPECT_EQ(test::thrownBy([&] { noLoader->originalObjects(kSampleIndoor); }), "Object state has no MOB resource");
}

// Events and admission ------------------------------------------------------

TEST(VornWorldEvents, disablingWinsOverAnOpcodeOverride) {
    CountingLoaders loaders = samplingBarrierMaps();
    const auto world = loaders.world();
    VornEventRecord record;
    record.opcode = 0x14;
    const VornEventIdentity first{kSampleIndoor, 0};
    const VornEventIdentity second{kSampleIndoor, 1};
    EXPECT_EQ(world->effectiveEvent(first, record).opcode, 0x14);
    VornMapState& state = world->session.maps.state(kSampleIndoor);
    // Entries are matched by event identity and not by position, and the first match wins: 0x07 is
    // used for the first event and 0x09 is ignored.
    state.eventOverrides = {{second, 0x20}, {first, 0x07}, {first, 0x09}};
    EXPECT_EQ(world->effectiveEvent(first, record).opcode, 0x07);
    state.disabledEvents.insert(first);
    // A disabled event keeps its other fields and only gets opcode 0, so the whole record is
    // compared, not just the opcode.
    EXPECT_EQ(world->effectiveEvent(first, record), [&] {
        VornEventRecord none = record;
        none.opcode = 0;
        return none;
    }());
    EXPECT_EQ(world->effectiveEvent(second, record).opcode, 0x20);
}

// Coordinates 0 to 15 are the normal limit. It rises to 31 only when monsters are staged, they are
// not outdoor ones, and either journey mode 3 or the detached flag is set; the cases drop one
// condition at a time.
TEST(VornWorldEvents, anIndoorMapWithStagedMonstersAdmitsThirtyTwoCellsInAJourneyOrDetached) {
    struct Case {
        std::int32_t x;
        bool staged;
        bool outdoorMonsters;
        std::uint32_t journeyMode;
        bool detached;
        bool admitted;
    };
    const std::vector<Case> cases{
        {15, false, false, 0, false, true}, {16, false, false, 3, true, false}, {16, true, false, 3, false, true},
        {16, true, false, 0, true, true},   {31, true, false, 3, false, true},  {32, true, false, 3, false, false},
        {16, true, true, 3, false, false},  {16, true, false, 0, false, false}, {-1, false, false, 0, false, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        CountingLoaders loaders = samplingBarrierMaps();
        const auto world = loaders.world();
        if (c.staged) {
            VornMapState& state = world->session.maps.state(kSampleIndoor);
            // An engaged but empty actor list is enough to count as staged; no monster has to be
            // in it.
            state.actors.emplace();
            state.outdoorMonsters = c.outdoorMonsters;
        }
        world->session.journeyMode = c.journeyMode;
        world->detached = c.detached;
        // The tested value goes in as the camera's second coordinate, with the first fixed at 3.
        EXPECT_EQ(world->eventCameraAdmitted(VornCamera(kSampleIndoor, 3, c.x, VornDirection::North)), c.admitted)
            << "case " << i;
    }
    CountingLoaders loaders = samplingBarrierMaps();
    const auto world = loaders.world();
    // Map number 0, side 2 and direction 4 are each refused even though cell (1, 1) is well inside
    // a map. The casts build enum values that the admission check itself has to reject.
    EXPECT_FALSE(world->eventCameraAdmitted(VornCamera({VornSide::Hollin, 0}, 1, 1, VornDirection::North)));
    EXPECT_FALSE(world->eventCameraAdmitted(VornCamera({VornSide{2}, 4}, 1, 1, VornDirection::North)));
    EXPECT_FALSE(world->eventCameraAdmitted(VornCamera(kSampleIndoor, 1, 1, VornDirection{4})));
}

TEST(VornWorldEvents, theEventCellMustBeAdmittedAndOfTheEventFilesMap) {
    CountingLoaders loaders = samplingBarrierMaps();
    const auto world = loaders.world();
    VornEventFile events;
    events.identity = kSampleIndoor;
    const VornCamera camera(kSampleIndoor, 2, 2, VornDirection::East);
    const VornMap& validated = world->validateEventCell(camera, events);
    // The returned reference is the cached map itself, so validating also leaves the map loaded.
    EXPECT_EQ(&validated, &world->maps().at(kSampleIndoor));
    const std::string refused = "event mutation requires the physical map/cell";
    events.identity = kSampleOutdoor;
    EXPECT_EQ(test::thrownBy([&] { world->validateEventCell(camera, events); }), refused);
    events.identity = kSampleIndoor;
    // Row 20 is refused because this map has no staged monsters, so the limit of 16 cells applies.
    EXPECT_EQ(test::thrownBy(
                  [&] { world->validateEventCell(VornCamera(kSampleIndoor, 2, 20, VornDirection::East), events); }),
              refused);
}

}  // namespace
}  // namespace kestrin
