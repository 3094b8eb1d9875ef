// The Jump spell's landing: blocked, unsupported and supported landings two
// cells ahead, outdoors across map edges and indoors through walls.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

#include "model/world.h"
#include "rules/jump_preflight.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::MapValue;

// Runs vornJumpPreflight on small worlds built in memory and checks the verdict and destination it
// returns. Each test describes its maps as MapValue objects, and JumpWorld registers the built
// maps with counting loaders before it creates the world. The preflight then gets that world and a
// starting camera. In these cases verdict 2 comes with the landing camera and verdict 0 with the
// unchanged start, while verdict 1 can come with either.
constexpr VornMapIdentity kJumpField{VornSide::Hollin, 23};
constexpr VornMapIdentity kJumpNorth{VornSide::Hollin, 24};
constexpr VornMapIdentity kJumpSetupOnly{VornSide::Hollin, 100};
constexpr VornMapIdentity kJumpHall{VornSide::Hollin, 7};
constexpr VornMapIdentity kJumpHallEast{VornSide::Hollin, 8};
constexpr VornMapIdentity kJumpHallWest{VornSide::Hollin, 9};

// An outdoor map whose cells all have surface slot 1 and terrain slot 0,
// with the given {x, y, surface, terrain} cells.
MapValue jumpField(VornMapIdentity identity, const std::vector<std::array<int, 4>>& cells = {}) {
    MapValue value = MapValue::outdoor(identity);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            value.outdoorLayers(x, y, {1, 0, 0, 0});
        }
    }
    // The overrides must follow the default fill, which would otherwise reset them to {1, 0, 0,
    // 0}. The casts are needed because braces reject narrowing an int to a byte.
    for (const auto& [x, y, surface, terrain] : cells) {
        value.outdoorLayers(x, y, {static_cast<std::uint8_t>(surface), static_cast<std::uint8_t>(terrain), 0, 0});
    }
    return value;
}

// Members are destroyed in reverse order, so the world goes before the loaders that made it. Tests
// also use loaders directly, to count map calls or to register a map no MapValue describes.
struct JumpWorld {
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;

    explicit JumpWorld(const std::vector<MapValue>& values) {
        for (const MapValue& value : values) {
            loaders.maps[value.identity] = value.build();
        }
        world = loaders.world(false);
    }
};

TEST(JumpPreflight, outdoorLandings) {
    struct Case {
        const char* what;
        std::vector<std::array<int, 4>> cells;
        VornCamera camera;
        std::uint32_t verdict;
        VornCamera destination;
    };
    const VornCamera north(kJumpField, 5, 5, VornDirection::North);
    // A jump from (5, 5) facing North crosses (5, 6) and lands on (5, 7). Terrain 1 blocks on
    // either cell, while 7 and 3 do not, and a landing with surface 0 also gives verdict 0. East
    // from x 14 would land on x 16, where no map is linked, hence verdict 1. North from y 15
    // reaches y 17, which is y 1 on the linked map.
    const std::vector<Case> cases{
        {"free", {}, north, 2, {kJumpField, 5, 7, VornDirection::North}},
        {"blocked first cell", {{5, 6, 1, 1}}, north, 0, north},
        {"blocked first cell, free second", {{5, 6, 1, 1}, {5, 7, 1, 0}}, north, 0, north},
        {"blocked landing", {{5, 7, 1, 1}}, north, 0, north},
        {"landing without surface", {{5, 7, 0, 0}}, north, 0, north},
        {"other terrain jumped over", {{5, 6, 1, 7}, {5, 7, 1, 3}}, north, 2, {kJumpField, 5, 7, VornDirection::North}},
        {"off the world", {}, {kJumpField, 14, 5, VornDirection::East}, 1, {kJumpField, 14, 5, VornDirection::East}},
        {"west", {}, {kJumpField, 2, 9, VornDirection::West}, 2, {kJumpField, 0, 9, VornDirection::West}},
        {"across the edge", {}, {kJumpField, 5, 15, VornDirection::North}, 2, {kJumpNorth, 5, 1, VornDirection::North}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case keeps one case's cell overrides out of the next.
        JumpWorld j({jumpField(kJumpField, c.cells).neighbour(VornDirection::North, kJumpNorth.number),
                     jumpField(kJumpNorth)});
        const VornJumpOutcome outcome = vornJumpPreflight(*j.world, c.camera);
        EXPECT_EQ(outcome.verdict, c.verdict);
        EXPECT_EQ(outcome.destination, c.destination);
    }
}

TEST(JumpPreflight, landingOnAnotherMapTakesTheWorldsSideAndItsSupport) {
    // The world has the other half loaded: the landing lies on its map 24.
    const VornMapIdentity otherNorth{VornSide::Umbrane, 24};
    JumpWorld j({jumpField(kJumpField).neighbour(VornDirection::North, kJumpNorth.number), jumpField(kJumpNorth),
                 jumpField(otherNorth)});
    // The neighbour link holds only the number 24, so the side has to come from the world and not
    // from the camera, which is on Hollin. Hollin's map 24 is loaded too, so only the destination
    // check tells the two apart.
    j.world->pendingSide = VornSide::Umbrane;
    const VornJumpOutcome crossing = vornJumpPreflight(*j.world, {kJumpField, 5, 15, VornDirection::North});
    EXPECT_EQ(crossing.verdict, 2u);
    EXPECT_EQ(crossing.destination, VornCamera(otherNorth, 5, 1, VornDirection::North));

    // A transition the world refuses leaves the landing unsupported.
    JumpWorld refused({jumpField(kJumpField).neighbour(VornDirection::North, kJumpSetupOnly.number),
                       jumpField(kJumpSetupOnly)});
    refused.world->detached = true;
    const VornJumpOutcome setupOnly = vornJumpPreflight(*refused.world, {kJumpField, 5, 15, VornDirection::North});
    EXPECT_EQ(setupOnly.verdict, 1u);
    // Here verdict 1 carries the landing camera, unlike the outdoor case off the world, which
    // returns the start. Verdict 1 alone therefore does not tell where the destination lies.
    EXPECT_EQ(setupOnly.destination, VornCamera(kJumpSetupOnly, 5, 1, VornDirection::North));
}

TEST(JumpPreflight, indoorLandings) {
    struct Case {
        const char* what;
        std::array<int, 2> wallCell;
        std::array<std::uint8_t, 4> walls;
        VornCamera camera;
        std::uint32_t verdict;
        VornCamera destination;
    };
    const VornCamera north(kJumpHall, 5, 5, VornDirection::North);
    // Facing North, only the first wall value counts, and only on the two cells being left: the
    // party's own and the one jumped over. The landing's walls are ignored, even with 9 on all
    // sides. East from x 30 would reach x 32 and West from x 1 would reach x -1; both give verdict
    // 1 although those neighbours are linked. A start already off the map gives 0.
    const std::vector<Case> cases{
        {"free", {0, 0}, {}, north, 2, {kJumpHall, 5, 7, VornDirection::North}},
        {"wall on the party's cell", {5, 5}, {3, 0, 0, 0}, north, 0, north},
        {"wall beyond the first cell", {5, 6}, {1, 0, 0, 0}, north, 0, north},
        {"walls on the first cell's other sides", {5, 6}, {0, 2, 2, 2}, north, 2, {kJumpHall, 5, 7, VornDirection::North}},
        {"walls on the landing", {5, 7}, {9, 9, 9, 9}, north, 2, {kJumpHall, 5, 7, VornDirection::North}},
        {"past the indoor cells", {0, 0}, {}, {kJumpHall, 30, 5, VornDirection::East}, 1,
         {kJumpHall, 30, 5, VornDirection::East}},
        {"before the indoor cells", {0, 0}, {}, {kJumpHall, 1, 5, VornDirection::West}, 1,
         {kJumpHall, 1, 5, VornDirection::West}},
        {"no map beyond the edge", {0, 0}, {}, {kJumpHall, 5, 14, VornDirection::North}, 1,
         {kJumpHall, 5, 14, VornDirection::North}},
        {"standing off the map", {0, 0}, {}, {kJumpHall, 5, 20, VornDirection::South}, 0,
         {kJumpHall, 5, 20, VornDirection::South}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JumpWorld j({MapValue::indoor(kJumpHall)
                         .neighbour(VornDirection::East, kJumpHallEast.number)
                         .neighbour(VornDirection::West, kJumpHallWest.number)
                         .indoorWalls(c.wallCell[0], c.wallCell[1], c.walls),
                     MapValue::indoor(kJumpHallEast), MapValue::indoor(kJumpHallWest)});
        const VornJumpOutcome outcome = vornJumpPreflight(*j.world, c.camera);
        EXPECT_EQ(outcome.verdict, c.verdict);
        EXPECT_EQ(outcome.destination, c.destination);
    }
}

TEST(JumpPreflight, refusesABadFacingAndCellsOfTheOtherKind) {
    JumpWorld j({jumpField(kJumpField)});
    EXPECT_EQ(test::thrownBy([&] { vornJumpPreflight(*j.world, {kJumpField, 5, 5, static_cast<VornDirection>(4)}); }),
              "Invalid Jump direction");
    EXPECT_THROW(vornJumpPreflight(*j.world, {kJumpField, 5, 5, static_cast<VornDirection>(4)}),
                 std::invalid_argument);
    // The facing is checked before any map is fetched, so two refused calls leave the count at
    // zero.
    EXPECT_EQ(j.loaders.totalMapCalls(), 0);

    VornMap mixed = jumpField(kJumpField).build();
    // Cell (5, 6) is the one jumped over. Giving it indoor walls on an outdoor map makes the
    // variant hold the wrong alternative.
    mixed.geometry.cells[fixtures::mapCell(5, 6)].walls = VornIndoorWalls{};
    JumpWorld k({});
    k.loaders.maps[kJumpField] = mixed;
    // The world is made again once the mixed map is registered, because the constructor built the
    // first one with no maps.
    k.world = k.loaders.world(false);
    EXPECT_THROW(vornJumpPreflight(*k.world, {kJumpField, 5, 5, VornDirection::North}), std::bad_variant_access);
}

}  // namespace
}  // namespace kestrin
