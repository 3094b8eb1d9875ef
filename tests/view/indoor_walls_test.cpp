// Indoor wall sampling: the pre-rotated wall-position geometry, the maze bits,
// object visibility, front-wall frames and the thin-wall test, over worlds
// built from map values.
#include "view/indoor_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <variant>
#include <vector>

#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"
#include "view/indoor_scene_tables.h"

namespace kestrin {
namespace {

namespace tables = vorn_indoor_scene_tables;
using fixtures::MapValue;

enum class WallsSide { Front, Left, Right };

// The 44 wall positions as (lateral, forward, wall, solid bit a, front group bit f).
struct WallsPosition {
    // Cells to the viewer's right; negative values lie to the left.
    int lateral;
    // Cells ahead of the viewer; 0 is the row the party stands in.
    int forward;
    WallsSide wall;
    // Every position has its own value here, 0 to 43, so the values double as the bits of the
    // solid-wall block at the start of the maze bits.
    int a;
    int f;  // -1 for side walls
};

// One-letter aliases keep the position table readable as rows of tuples.
constexpr WallsSide kF = WallsSide::Front;
constexpr WallsSide kL = WallsSide::Left;
constexpr WallsSide kR = WallsSide::Right;
// The index in this array is the position number used throughout the tests, so the order must not
// change. Index 7, for example, is the front wall of the cell one ahead, with solid bit 22 and
// group bit 16. The twenty front walls use group bits 0 to 19 once each.
constexpr std::array<WallsPosition, 44> kWallsPositions{{
    {-1, 0, kF, 25, 17}, {0, 0, kL, 28, -1}, {0, 0, kF, 27, 19}, {0, 0, kR, 29, -1}, {1, 0, kF, 26, 18},
    {-1, 1, kF, 20, 14}, {0, 1, kL, 23, -1}, {0, 1, kF, 22, 16}, {0, 1, kR, 24, -1}, {1, 1, kF, 21, 15},
    {-2, 2, kF, 11, 9},  {-1, 2, kL, 16, -1}, {-1, 2, kF, 12, 10}, {0, 2, kL, 17, -1}, {0, 2, kF, 15, 13},
    {0, 2, kR, 19, -1},  {1, 2, kF, 14, 12},  {1, 2, kR, 18, -1},  {2, 2, kF, 13, 11}, {-4, 3, kF, 34, 0},
    {-3, 3, kL, 32, -1}, {-3, 3, kF, 0, 1},   {-2, 3, kL, 30, -1}, {-2, 3, kF, 1, 2},  {-1, 3, kL, 8, -1},
    {-1, 3, kF, 2, 3},   {0, 3, kL, 7, -1},   {0, 3, kF, 6, 8},    {0, 3, kR, 9, -1},  {1, 3, kF, 5, 7},
    {1, 3, kR, 10, -1},  {2, 3, kF, 4, 6},    {2, 3, kR, 31, -1},  {3, 3, kF, 3, 4},   {3, 3, kR, 33, -1},
    {4, 3, kF, 35, 5},   {-3, 4, kL, 39, -1}, {-2, 4, kL, 38, -1}, {-1, 4, kL, 37, -1}, {0, 4, kL, 36, -1},
    {0, 4, kR, 40, -1},  {1, 4, kR, 41, -1},  {2, 4, kR, 42, -1},  {3, 4, kR, 43, -1},
}};

// Ahead and to the right of each facing.
constexpr std::array<std::array<int, 2>, 4> kWallsAhead{{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};
// Each entry equals the ahead vector of the next facing: facing 0 looks along (0, 1) and has (1,
// 0) on its right, which is ahead for facing 1.
constexpr std::array<std::array<int, 2>, 4> kWallsRight{{{1, 0}, {0, -1}, {-1, 0}, {0, 1}}};

// Turns a wall seen from a facing into the wall's index within its cell. A quarter turn left is +3
// and a quarter turn right is +1, both modulo 4, so facing 0 has wall 3 on its left and wall 1 on
// its right.
int wallsIndex(WallsSide side, int facing) {
    switch (side) {
    case WallsSide::Front: return facing;
    case WallsSide::Left: return (facing + 3) & 3;
    case WallsSide::Right: return (facing + 1) & 3;
    }
    // Reached only by a value that is none of the three enumerators.
    return -1;
}

// Recomputes every table entry from the viewer-relative list, so a wrong cell or shift is reported
// with its facing and position.
TEST(IndoorWallTables, positionsArePreRotatedForEveryFacing) {
    for (int d = 0; d < 4; ++d) {
        for (std::size_t p = 0; p < kWallsPositions.size(); ++p) {
            SCOPED_TRACE(testing::Message() << "facing " << d << " position " << p);
            const WallsPosition& w = kWallsPositions[p];
            // The offset is lateral steps along the right vector plus forward steps along the
            // ahead vector. Position 23 (-2, 3) at facing 1 gives x = -2 * 0 + 3 * 1 = 3 and y =
            // -2 * -1 + 3 * 0 = 2.
            EXPECT_EQ(tables::kScreenPositioningX[d][p], w.lateral * kWallsRight[d][0] + w.forward * kWallsAhead[d][0]);
            EXPECT_EQ(tables::kScreenPositioningY[d][p], w.lateral * kWallsRight[d][1] + w.forward * kWallsAhead[d][1]);
            // Wall 0 sits in the highest of four nibbles, at shift 12, and wall 3 in the lowest,
            // at shift 0. A left wall at facing 1 is wall 0, hence shift 12.
            EXPECT_EQ(tables::kWallShifts[d][p], 12 - 4 * wallsIndex(w.wall, d));
        }
    }
}

// Bits 0 to 43 hold the solid walls, 44 to 87 the walls of kind 2, and from 88 on come groups of
// 20 bits for front walls. Kinds 4 and 13 share the group at 88, and the last group ends at 288 +
// 19 = 307.
TEST(IndoorWallTables, mazeBitIndexFollowsTheWallKinds) {
    // Front kinds other than 0, 2, 5 and 8: the base of their 20-bit group.
    const std::map<int, int> groups{{4, 88},  {13, 88},  {1, 108},  {9, 128},  {12, 148}, {3, 168},
                                    {7, 188}, {6, 208},  {11, 228}, {14, 248}, {15, 268}, {10, 288}};
    for (std::size_t p = 0; p < kWallsPositions.size(); ++p) {
        const WallsPosition& w = kWallsPositions[p];
        for (int n = 0; n < 16; ++n) {
            // The solid bit is the default: it stays for front kinds 5 and 8 and for side walls of
            // any kind but 0 and 2.
            int expected = w.a;
            if (n == 0) {
                // Kind 0 is no wall and has no bit, which the table marks with -1.
                expected = -1;
            } else if (n == 2) {
                // Tested before the front groups because kind 2 uses this block for side and front
                // walls alike; the map has no entry for it.
                expected = 44 + w.a;
            } else if (w.wall == WallsSide::Front && n != 5 && n != 8) {
                // Position 2 with kind 1 gives 108 + 19 = 127. at() would throw for a kind missing
                // from the map, but 0, 2, 5 and 8 never get here.
                expected = groups.at(n) + w.f;
            }
            EXPECT_EQ(tables::kMazeBitIndex[p][static_cast<std::size_t>(n)], expected) << p << " kind " << n;
        }
    }
}

constexpr VornMapIdentity kWallsHome{VornSide::Hollin, 30};
constexpr VornMapIdentity kWallsEast{VornSide::Hollin, 31};

// Owns both the loaders and the world made from them. The loaders are declared first, so they are
// destroyed after the world.
struct WallsWorld {
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;

    // Builds every map value into the loaders before asking them for the world. Two values with
    // the same identity would leave only the later one.
    explicit WallsWorld(const MapValue& home, const std::vector<MapValue>& others = {}) {
        loaders.maps[home.identity] = home.build();
        for (const MapValue& other : others) {
            loaders.maps[other.identity] = other.build();
        }
        world = loaders.world();
    }
};

// Walls are given in the order north, east, south, west. Facing east, the left wall is therefore
// north, the front wall east and the right wall south.
TEST(IndoorWallSampling, samplesEachPositionsWallOfItsCell) {
    // The party at (5, 5) facing east: its own cell's north 1, east 3, south 4;
    // the cell ahead (6, 5) walled 6 east; (9, 7) is 3 ahead, 2 left.
    WallsWorld walls(MapValue::indoor(kWallsHome)
                         .indoorWalls(5, 5, {1, 3, 4, 0})
                         .indoorWalls(6, 5, {0, 6, 0, 0})
                         .indoorWalls(8, 7, {0, 9, 0, 0}));
    const VornCamera camera(kWallsHome, 5, 5, VornDirection::East);
    const VornIndoorWallSamples samples = VornIndoorScene().sampleWalls(*walls.world, camera, true);
    struct Expected {
        std::size_t position;
        std::int32_t x;
        std::int32_t y;
        std::uint8_t wall;
        std::uint8_t nibble;
    };
    // Position 23 lies three ahead and two left: x = 5 + 3 = 8, y = 5 + 2 = 7. Position 43 lies
    // four ahead and three right, at (9, 2). Cells given no walls read as nibble 0.
    const Expected expected[] = {
        {1, 5, 5, 0, 1}, {2, 5, 5, 1, 3}, {3, 5, 5, 2, 4}, {0, 5, 6, 1, 0},
        {7, 6, 5, 1, 6}, {23, 8, 7, 1, 9}, {43, 9, 2, 2, 0},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.position);
        const VornIndoorWallSample& s = samples[e.position];
        EXPECT_EQ(s.position, e.position);
        EXPECT_EQ(s.map, kWallsHome);
        EXPECT_EQ(s.x, e.x);
        EXPECT_EQ(s.y, e.y);
        EXPECT_EQ(s.wall, e.wall);
        EXPECT_EQ(s.nibble, e.nibble);
        // A cell without walls is still present; only a cell with no map behind it is absent.
        EXPECT_TRUE(s.present);
    }
    // Both queries read the same cells.
    const VornIndoorWallSamples rules = VornIndoorScene().sampleWalls(*walls.world, camera, false);
    for (std::size_t p = 0; p < samples.size(); ++p) {
        EXPECT_EQ(rules[p].nibble, samples[p].nibble) << p;
        EXPECT_EQ(rules[p].present, samples[p].present) << p;
    }
}

TEST(IndoorWallSampling, cellsAcrossAnEdgeComeFromTheNeighbourOrAreAbsent) {
    // The maps are 16 cells wide, so from x 15 the cell one ahead is column 0 of the eastern map
    // and the next is its column 1.
    WallsWorld walls(MapValue::indoor(kWallsHome).neighbour(VornDirection::East, kWallsEast.number),
                     {MapValue::indoor(kWallsEast).indoorWalls(0, 3, {0, 6, 0, 0}).indoorWalls(1, 3, {0, 7, 0, 0})});
    const VornIndoorWallSamples samples =
        VornIndoorScene().sampleWalls(*walls.world, VornCamera(kWallsHome, 15, 3, VornDirection::East), true);
    for (const auto& [position, x, kind] : {std::tuple{7u, 16, 6}, std::tuple{14u, 17, 7}}) {
        const VornIndoorWallSample& s = samples[position];
        EXPECT_EQ(s.map, kWallsEast) << position;
        EXPECT_EQ(s.x, x) << position;  // still in the camera map's coordinates
        EXPECT_EQ(s.y, 3) << position;
        EXPECT_EQ(s.nibble, kind) << position;
        EXPECT_TRUE(s.present) << position;
    }
    // The party's own cell still belongs to the home map.
    EXPECT_EQ(samples[2].map, kWallsHome);

    // Facing south from y 1: rows -1 and below have no neighbour.
    const VornIndoorWallSamples south =
        VornIndoorScene().sampleWalls(*walls.world, VornCamera(kWallsHome, 4, 1, VornDirection::South), true);
    // Position 7 is row 0, the last row inside the map; positions 14, 27 and 39 fall on rows -1,
    // -2 and -3.
    EXPECT_TRUE(south[7].present);
    for (const std::size_t p : {14u, 27u, 39u}) {
        EXPECT_FALSE(south[p].present) << p;
        EXPECT_EQ(south[p].nibble, 0u) << p;
        // An absent sample keeps the camera's map as its identity.
        EXPECT_EQ(south[p].map, kWallsHome) << p;
    }
    const VornMazeBits bits = buildMazeBits(south);
    // The home map has no walls and absent samples add none, so no bit may be set.
    EXPECT_EQ(std::count(bits.begin(), bits.end(), true), 0);
}

// Each camera breaks one rule, so each message can be tied to its cause.
TEST(IndoorWallSampling, refusesCamerasItCannotPlace) {
    const VornMapIdentity outdoor{VornSide::Hollin, 32};
    WallsWorld walls(MapValue::indoor(kWallsHome), {MapValue::outdoor(outdoor)});
    const auto refusal = [&](VornCamera camera) {
        return test::thrownBy([&] { VornIndoorScene().sampleWalls(*walls.world, camera, true); });
    };
    EXPECT_EQ(refusal(VornCamera(outdoor, 3, 3, VornDirection::North)), "VornIndoorScene requires an indoor map");
    EXPECT_EQ(refusal(VornCamera(kWallsHome, 32, 3, VornDirection::North)), "camera is outside the indoor map");
    EXPECT_EQ(refusal(VornCamera(kWallsHome, 3, -1, VornDirection::North)), "camera is outside the indoor map");
    EXPECT_EQ(refusal(VornCamera(kWallsHome, 20, 3, VornDirection::North)),  // no east neighbour
              "camera is outside the indoor map");
    // The four facings are 0 to 3, which makes 4 the first invalid value.
    EXPECT_EQ(refusal(VornCamera(kWallsHome, 3, 3, static_cast<VornDirection>(4))), "invalid camera direction");
}

// Samples with the given (position, kind) walls present, every other present and empty.
VornIndoorWallSamples wallsSamples(std::initializer_list<std::pair<std::size_t, std::uint8_t>> walls) {
    // Value-initialisation leaves every nibble at 0, the kind that sets no bit.
    VornIndoorWallSamples samples{};
    for (std::size_t p = 0; p < samples.size(); ++p) {
        samples[p].position = p;
        samples[p].present = true;
    }
    for (const auto& [position, kind] : walls) {
        samples[position].nibble = kind;
    }
    return samples;
}

// Returns the indices in ascending order, so expected lists must be written ascending too.
std::vector<std::size_t> wallsSetBits(const VornMazeBits& bits) {
    std::vector<std::size_t> set;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) {
            set.push_back(i);
        }
    }
    return set;
}

TEST(IndoorMazeBits, wallKindsSetTheirBits) {
    // Side kind 2 and front kind 1 hide nothing; side kind 9 and front kinds 5 and 8 do.
    EXPECT_EQ(wallsSetBits(buildMazeBits(wallsSamples({{1, 2}, {2, 1}, {6, 9}, {7, 5}, {14, 8}, {33, 10}}))),
              (std::vector<std::size_t>{15, 22, 23, 44 + 28, 108 + 19, 288 + 4}));
    VornIndoorWallSamples absent = wallsSamples({{2, 5}});
    absent[2].present = false;
    EXPECT_TRUE(wallsSetBits(buildMazeBits(absent)).empty());

    // 16 is the first value that does not fit in a nibble.
    VornIndoorWallSamples invalid = wallsSamples({{40, 16}});
    EXPECT_EQ(test::thrownBy([&] { buildMazeBits(invalid); }), "invalid indoor wall nibble");
    invalid[40].present = false;  // not looked at when absent
    EXPECT_NO_THROW(buildMazeBits(invalid));
}

// The queried position is a front-wall position and stands for an object in that wall's cell. Only
// the solid bits are set here, so the other wall kinds play no part.
TEST(IndoorMazeBits, objectsAreHiddenByTheirNearerSolidWalls) {
    struct Case {
        std::uint64_t position;
        std::vector<std::size_t> solid;  // wall positions with a solid wall
        bool hidden;
    };
    // Position 5, one ahead and one left, can be seen round two corners. Walls 2 and 1 close both
    // ways, as do 6 and 0, but 0 and 1 alone leave the way ahead and then left open.
    const Case cases[] = {
        {2, {0, 1, 2, 3, 4, 5, 6, 7}, false},
        {7, {2}, true}, {7, {0, 1, 3, 4}, false},
        {14, {7}, true}, {27, {14}, true}, {27, {19, 26, 28}, false},
        {5, {2}, false}, {5, {2, 1}, true}, {5, {6, 0}, true}, {5, {0, 1}, false},
        {9, {8, 4}, true}, {9, {2, 3}, true}, {9, {8}, false},
        {12, {7, 5}, true}, {12, {13, 6}, true}, {12, {7}, false}, {12, {13}, false}, {12, {2}, true},
        {16, {7, 9}, true}, {16, {15, 8}, true}, {16, {15}, false},
        {23, {12}, true}, {23, {24}, true}, {23, {13, 5}, true}, {23, {13}, false},
        {31, {16}, true}, {31, {30}, true}, {31, {15, 9}, true}, {31, {7}, false},
        {25, {7}, true}, {25, {14, 12}, true}, {25, {26, 13}, true}, {25, {14}, false},
        // Position 29 has no term of the wall one ahead, unlike 25.
        {29, {7}, false}, {29, {14, 16}, true}, {29, {28, 15}, true}, {29, {2}, true},
    };
    for (const Case& c : cases) {
        VornMazeBits bits{};
        for (const std::size_t p : c.solid) {
            bits[static_cast<std::size_t>(kWallsPositions[p].a)] = true;
        }
        EXPECT_EQ(objectBlocked(c.position, bits), c.hidden) << c.position << " with " << c.solid.size();
    }
    VornMazeBits all{};
    all.fill(true);
    // An object in the party's own cell is visible whatever walls are set.
    EXPECT_FALSE(objectBlocked(2, all));
    // Being a wall position is not enough: 3 is a side wall, 0 a front wall beside the party that
    // takes no object query, and 44 is past the end.
    for (const std::uint64_t position : {3u, 0u, 43u, 44u}) {
        EXPECT_EQ(test::thrownBy([&] { objectBlocked(position, all); }), "invalid indoor object query") << position;
    }
}

TEST(IndoorMazeBits, frontFramesByKindAndDistance) {
    // kind: frontFrame2, frontFrame4 (without the flag); -1 none. frontFrame3 is frontFrame2 + 17.
    const std::array<std::array<int, 2>, 16> frames{{{-1, -1}, {8, 8},   {16, 16}, {10, 10}, {7, 7},  {0, 0},
                                                     {14, 14}, {15, 15}, {0, 0},   {9, 9},   {13, 11}, {6, 6},
                                                     {1, 1},   {7, 7},   {11, 12}, {12, 13}}};
    // Maps an empty result to -1 so that it can be compared with the table.
    const auto frame = [](std::optional<std::uint32_t> f) { return f ? static_cast<int>(*f) : -1; };
    for (std::uint8_t kind = 0; kind < 16; ++kind) {
        SCOPED_TRACE(int(kind));
        EXPECT_EQ(frame(frontFrame2(kind)), frames[kind][0]);
        // The offset applies only where a frame exists: kind 2 gives 16 + 17 = 33, while kind 0
        // stays without one.
        EXPECT_EQ(frame(frontFrame3(kind)), frames[kind][0] < 0 ? -1 : frames[kind][0] + 17);
        EXPECT_EQ(frame(frontFrame4(kind, false)), frames[kind][1]);
    }
    // The flag takes away kind 7's frame, 15 without it, and leaves kind 10 at 11.
    EXPECT_FALSE(frontFrame4(7, true).has_value());
    EXPECT_EQ(frontFrame4(10, true), 11u);
    for (const std::uint8_t kind : {16, 255}) {
        EXPECT_FALSE(frontFrame2(kind).has_value());
        EXPECT_FALSE(frontFrame3(kind).has_value());
        EXPECT_FALSE(frontFrame4(kind, false).has_value());
    }
}

TEST(IndoorWallSampling, aThinWallIsTheOwnFrontWallOfKind5Or8) {
    struct Case {
        std::uint8_t own;
        // In the order north, east, south, west, like the walls of the party's own cell.
        std::array<std::uint8_t, 4> ahead;
        bool thin;
    };
    const Case cases[] = {
        {5, {8, 8, 8, 8}, false},  // the cell ahead is a walled-in block
        {5, {8, 8, 8, 0}, true},
        {8, {0, 0, 0, 0}, true},
        {1, {0, 0, 0, 0}, false},
        {0, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.own));
        // Facing north from (4, 4), the party's front wall is the first value and the cell ahead
        // is (4, 5).
        WallsWorld walls(MapValue::indoor(kWallsHome).indoorWalls(4, 4, {c.own, 0, 0, 0}).indoorWalls(4, 5, c.ahead));
        EXPECT_EQ(VornIndoorScene().thinWall(*walls.world, VornCamera(kWallsHome, 4, 4, VornDirection::North)), c.thin);
    }
    // No cell ahead: the top row of a map without a northern neighbour.
    WallsWorld edge(MapValue::indoor(kWallsHome).indoorWalls(4, 15, {5, 0, 0, 0}));
    // The front wall is of kind 5, but without a cell behind it the answer is no.
    EXPECT_FALSE(VornIndoorScene().thinWall(*edge.world, VornCamera(kWallsHome, 4, 15, VornDirection::North)));
}

}  // namespace
}  // namespace kestrin
