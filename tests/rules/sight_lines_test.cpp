// Sight lines of the regional map: how far the party's shot reaches outdoors
// and indoors, which monsters a spell targets, whether a monster has a clear
// line to the party, and the indoor terrain predicate of a monster.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "model/world.h"
#include "rules/monster_terrain.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/world_loaders.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

using fixtures::MapValue;
using fixtures::MonRecord;

// The two identities share a side and differ in number, so a test can load both maps into one
// world. The number 23 also serves later as the neighbour link that joins the indoor map to the
// outdoor one.
constexpr VornMapIdentity kSightOutdoor{VornSide::Hollin, 23};
constexpr VornMapIdentity kSightIndoor{VornSide::Hollin, 7};
// Wall kinds from this value up stop a shot or a step and lower ones let it pass, so the cases use
// 8 and 7 to sit on either side of the limit.
constexpr std::uint8_t kSightThreshold = 8;

// An outdoor map with terrain slot `slot` (surface slot 1) at each given cell
// and a plain surface everywhere else.
MapValue sightOutdoorValue(const std::vector<std::array<int, 3>>& terrain = {}) {
    MapValue value = MapValue::outdoor(kSightOutdoor).surfaceKind(1, 2);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            value.outdoorLayers(x, y, {1, 0, 0, 0});
        }
    }
    // This has to follow the fill, since each call sets all four layers of a cell and the fill
    // would wipe the terrain. If a cell is listed twice, the last entry stands.
    for (const auto& [x, y, slot] : terrain) {
        value.outdoorLayers(x, y, {1, static_cast<std::uint8_t>(slot), 0, 0});
    }
    return value;
}

MapValue sightIndoorValue() {
    MapValue value = MapValue::indoor(kSightIndoor);
    // The ray functions take no threshold argument; the limit their walls are judged by is part of
    // the map and is set here.
    value.dat.difficulties[0] = kSightThreshold;
    return value;
}

// Keeps the loaders beside the world they made. Members are destroyed in reverse order, so the
// world goes first and the loaders outlast it; swapping the two fields would turn that round.
struct SightWorld {
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;

    // Registers the maps under their own identities before the world is asked for. Two values with
    // the same identity would leave only the later one.
    explicit SightWorld(const std::vector<MapValue>& values) {
        for (const MapValue& value : values) {
            loaders.maps[value.identity] = value.build();
        }
        world = loaders.world();
    }
};

// Builds a monster standing on its home cell. The position is not checked here, so the refusal
// tests can hand over y 16 or 32 and see the ray functions reject it.
VornActor sightActor(VornMapIdentity map, std::uint64_t index, int x, int y,
                     const MonRecord& record = MonRecord::combatProfileB()) {
    VornActor actor;
    actor.identity = VornMonsterIdentity{map, index};
    actor.homeX = x;
    actor.homeY = y;
    actor.x = x;
    actor.y = y;
    actor.monsterId = 3;
    // The record goes through its file bytes, so fields changed in a MonRecord reach the rules as
    // the reader yields them. at(0) throws if nothing was parsed, and the HP below needs the
    // record to be set first.
    actor.record = VornMonsterFormat::parse(record.bytes()).at(0);
    actor.hp = actor.record->baseHp();
    return actor;
}

// Each case gets a world of its own, so terrain cannot carry over. The ray starts beside the party
// in the facing direction and ends at the first cell that stops a shot or at the map edge, with 4
// as the highest answer.
TEST(SightLines, outdoorPartyRayStopsAtShotBlockingTerrain) {
    struct Case {
        std::vector<std::array<int, 3>> terrain;
        VornCamera camera;
        // Rows within reach, counting the party's own cell as the first. Slot 3 at (5, 6) leaves
        // 1. Slot 13 at (5, 7) lets the shot pass and slot 6 at (5, 8) stops it, which leaves 3.
        // From (5, 14) facing north only y 14 and 15 are on the map, so the answer is 2.
        std::uint32_t rows;
        // Equal to rows when terrain or a wall ended the ray, and 4 when nothing did. The map edge
        // is no wall: at (0, 3) facing west rows is 1 but this is 4.
        std::uint32_t wallRow;
    };
    const std::vector<Case> cases{
        {{}, {kSightOutdoor, 5, 5, VornDirection::North}, 4, 4},
        {{{5, 6, 3}}, {kSightOutdoor, 5, 5, VornDirection::North}, 1, 1},
        {{{5, 6, 15}}, {kSightOutdoor, 5, 5, VornDirection::North}, 4, 4},  // the party shoots across slot 15
        {{{5, 7, 13}, {5, 8, 6}}, {kSightOutdoor, 5, 5, VornDirection::North}, 3, 3},
        {{{7, 5, 12}}, {kSightOutdoor, 5, 5, VornDirection::East}, 2, 2},
        {{{3, 5, 1}}, {kSightOutdoor, 5, 5, VornDirection::West}, 2, 2},
        {{{5, 5, 1}}, {kSightOutdoor, 5, 5, VornDirection::South}, 4, 4},  // the party's own cell is never examined
        {{}, {kSightOutdoor, 5, 14, VornDirection::North}, 2, 4},
        {{}, {kSightOutdoor, 0, 3, VornDirection::West}, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.camera.x << "," << c.camera.y << " facing " << int(c.camera.facing));
        SightWorld s({sightOutdoorValue(c.terrain)});
        // The overload for a single map and the one for the whole world must agree outdoors.
        EXPECT_EQ(vornPlayerRayRows(s.world->map(kSightOutdoor), c.camera), c.rows);
        EXPECT_EQ(vornPlayerRayRows(*s.world, c.camera), c.rows);
        // The expected count goes in, not the computed one, so a wrong count above does not
        // disturb this check.
        EXPECT_EQ(vornPlayerRayWall(*s.world, c.camera, c.rows), c.wallRow);
    }
}

TEST(SightLines, outdoorPartyRayRefusesBadOriginsAndIndoorCells) {
    SightWorld s({sightOutdoorValue()});
    const VornMap& map = s.world->map(kSightOutdoor);
    // x 16 and y -1 lie just outside the 0..15 of the map, and 4 is none of the four facings,
    // hence the cast.
    for (const VornCamera& camera : {VornCamera(kSightOutdoor, 16, 5, VornDirection::North),
                                     VornCamera(kSightOutdoor, 5, -1, VornDirection::North),
                                     VornCamera(kSightOutdoor, 5, 5, static_cast<VornDirection>(4))}) {
        // The first check pins the message and the second the exception type, which is why the ray
        // runs twice.
        EXPECT_EQ(test::thrownBy([&] { vornPlayerRayRows(map, camera); }), "Invalid player ray origin");
        EXPECT_THROW(vornPlayerRayRows(map, camera), std::invalid_argument);
    }
    // The map is reached through a const reference, so the change is made to a copy. The indoor
    // cell lies two ahead on the line, behind an ordinary outdoor cell.
    VornMap mixed = map;
    mixed.geometry.cells[fixtures::mapCell(5, 7)].walls = VornIndoorWalls{};
    const VornCamera camera(kSightOutdoor, 5, 5, VornDirection::North);
    EXPECT_EQ(test::thrownBy([&] { vornPlayerRayRows(mixed, camera); }), "Shoot requires outdoor geometry");
}

// The wall that counts is on the side by which the shot leaves a cell. The north wall of the
// party's own cell leaves 1 row, that of (5, 6) leaves 2 and that of (5, 7) leaves 3.
TEST(SightLines, indoorPartyRayStopsAtImpassableFacingWalls) {
    struct Case {
        int wallY;                    // the cell whose north wall is set
        std::uint8_t kind;
        VornCamera camera;
        // The edge counts differently from outdoors: from y 14 facing north the answer is 3 here
        // and 2 on the outdoor map.
        std::uint32_t rows;
        std::uint32_t wallRow;
    };
    const VornCamera atFive(kSightIndoor, 5, 5, VornDirection::North);
    const std::vector<Case> cases{
        {5, kSightThreshold, atFive, 1, 1},
        {6, kSightThreshold, atFive, 2, 2},
        {7, 15, atFive, 3, 3},
        {5, kSightThreshold - 1, atFive, 4, 4},  // below the threshold the shot passes
        {0, 0, {kSightIndoor, 5, 14, VornDirection::North}, 3, 4},  // no map beyond the north edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wall at y " << c.wallY << " kind " << int(c.kind));
        // Walls are given in the order north, east, south, west. The south wall of the cell beyond
        // stays 0, so the ray has to read the cell it is leaving.
        SightWorld s({sightIndoorValue().indoorWalls(5, c.wallY, {c.kind, 0, 0, 0})});
        EXPECT_EQ(vornPlayerRayRows(*s.world, c.camera), c.rows);
        EXPECT_EQ(vornPlayerRayWall(*s.world, c.camera, c.rows), c.wallRow);
    }
}

// In these cases range 0 gives a single target, range 1 the whole nearest occupied row, and range
// 2 goes on to the rows behind it. Within a row the monsters keep their list order, apart from a
// preferred one in the party's cell.
TEST(SightLines, spellTargetsTakeTheNearestRowsByRange) {
    // Facing north from (5, 5): two monsters share the party's cell, one
    // stands one ahead, one two ahead and one beside the line.
    SightWorld s({sightOutdoorValue()});
    const VornCamera camera(kSightOutdoor, 5, 5, VornDirection::North);
    // By position, monster 0 is one row ahead, 1 and 3 share the cell two ahead, and 2 stands at x
    // 4, off the line, so it must not appear in the results.
    std::vector<VornActor> actors{sightActor(kSightOutdoor, 0, 5, 6), sightActor(kSightOutdoor, 1, 5, 7),
                                  sightActor(kSightOutdoor, 2, 4, 6), sightActor(kSightOutdoor, 3, 5, 7)};
    const auto id = [](std::uint64_t index) { return VornMonsterIdentity{kSightOutdoor, index}; };
    // Target slots can be empty. Dropping those keeps the order of the rest, but a gap between two
    // filled slots would not show in these comparisons.
    const auto listed = [](const VornSpellTargets& targets) {
        std::vector<VornMonsterIdentity> out;
        for (const auto& target : targets) {
            if (target) {
                out.push_back(*target);
            }
        }
        return out;
    };

    EXPECT_EQ(listed(vornSpellTargets(*s.world, camera, actors, std::nullopt, 0)), (std::vector{id(0)}));
    EXPECT_EQ(listed(vornSpellTargets(*s.world, camera, actors, std::nullopt, 1)), (std::vector{id(0)}));
    EXPECT_EQ(listed(vornSpellTargets(*s.world, camera, actors, std::nullopt, 2)),
              (std::vector{id(0), id(1), id(3)}));
    // A preferred monster one row ahead gets no preference.
    EXPECT_EQ(listed(vornSpellTargets(*s.world, camera, actors, id(1), 0)), (std::vector{id(0)}));

    // In the party's own cell the preferred one comes first, even from slot 2.
    std::vector<VornActor> contact{sightActor(kSightOutdoor, 0, 5, 5), sightActor(kSightOutdoor, 1, 5, 5),
                                   sightActor(kSightOutdoor, 2, 5, 5), sightActor(kSightOutdoor, 3, 5, 6)};
    EXPECT_EQ(listed(vornSpellTargets(*s.world, camera, contact, id(2), 0)), (std::vector{id(2)}));
    // Range 1 takes all three monsters in the party's cell, the preferred 2 first and then 0 and 1
    // in list order. Monster 3 is one row ahead and joins only at range 2.
    EXPECT_EQ(listed(vornSpellTargets(*s.world, camera, contact, id(2), 1)), (std::vector{id(2), id(0), id(1)}));
    EXPECT_EQ(listed(vornSpellTargets(*s.world, camera, contact, id(1), 2)),
              (std::vector{id(1), id(0), id(2), id(3)}));

    // Terrain that stops the shot two ahead keeps range 2 to the first row.
    SightWorld blocked({sightOutdoorValue({{5, 7, 3}})});
    // A stop two cells ahead leaves 2 rows, the party's cell and y 6, so monsters 1 and 3 at y 7
    // drop out and 0 remains.
    EXPECT_EQ(listed(vornSpellTargets(*blocked.world, camera, actors, std::nullopt, 2)), (std::vector{id(0)}));
}

// The north wall of (5, 5) cuts the reach to the party's own cell. Monster 1 stands there and
// takes slot 0 although it is second in the list, and the next slot stays empty even at range 2.
TEST(SightLines, indoorSpellTargetsBehindAWallComeOnlyFromContact) {
    SightWorld s({sightIndoorValue().indoorWalls(5, 5, {kSightThreshold, 0, 0, 0})});
    const VornCamera camera(kSightIndoor, 5, 5, VornDirection::North);
    const std::vector<VornActor> actors{sightActor(kSightIndoor, 0, 5, 6), sightActor(kSightIndoor, 1, 5, 5)};
    const VornSpellTargets targets = vornSpellTargets(*s.world, camera, actors, std::nullopt, 2);
    EXPECT_EQ(targets[0], (VornMonsterIdentity{kSightIndoor, 1}));
    EXPECT_FALSE(targets[1]);
}

// The camera faces north in each case, yet monsters to the south, east and west are judged too:
// the line follows from the two positions, not from the facing.
TEST(SightLines, outdoorMonsterLineTestsEveryCellEnteredInAllDirections) {
    struct Case {
        std::vector<std::array<int, 3>> terrain;
        int x;
        int y;
        // True when both stand in one row or column and no entered cell blocks. The entered cells
        // run from the one beside the party up to the monster's own, so with both on (5, 5) there
        // is nothing to test.
        bool line;
    };
    // The party stands at (5, 5).
    const std::vector<Case> cases{
        {{}, 5, 8, true},
        {{{5, 7, 1}}, 5, 7, false},             // the monster's own cell blocks
        {{{5, 6, 13}}, 5, 7, true},             // slot 13 lets shots through
        {{{5, 6, 15}}, 5, 7, false},            // slot 15 passes the party's shot only
        {{{5, 4, 3}}, 5, 2, false},             // south
        {{{3, 5, 6}}, 2, 5, false},             // west
        {{{7, 5, 9}}, 8, 5, false},             // east: the same column as the rest
        {{{7, 5, 15}}, 7, 5, false},
        {{{7, 5, 14}}, 8, 5, true},
        {{{5, 5, 1}}, 5, 7, true},              // the party's own cell is never examined
        {{}, 5, 5, true},
        {{}, 6, 6, false},                      // diagonal: never
    };
    const VornCamera camera(kSightOutdoor, 5, 5, VornDirection::North);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "monster at " << c.x << "," << c.y);
        SightWorld s({sightOutdoorValue(c.terrain)});
        EXPECT_EQ(vornOutdoorRangedRay(s.world->map(kSightOutdoor), camera, sightActor(kSightOutdoor, 0, c.x, c.y)),
                  c.line);
    }
}

// Monster and camera must both belong to the given map and lie on it, and the map must be outdoor.
// A bad cell met along the line has a message of its own.
TEST(SightLines, outdoorMonsterLineRefusesBadGeometry) {
    SightWorld s({sightOutdoorValue(), sightIndoorValue()});
    const VornMap& map = s.world->map(kSightOutdoor);
    const VornCamera camera(kSightOutdoor, 5, 5, VornDirection::North);
    const auto refused = [&](const VornMap& m, const VornCamera& c, const VornActor& a) {
        return test::thrownBy([&] { vornOutdoorRangedRay(m, c, a); });
    };
    EXPECT_EQ(refused(map, camera, sightActor(kSightIndoor, 0, 5, 7)), "Invalid outdoor ranged geometry");
    EXPECT_EQ(refused(map, {kSightIndoor, 5, 5, VornDirection::North}, sightActor(kSightOutdoor, 0, 5, 7)),
              "Invalid outdoor ranged geometry");
    EXPECT_EQ(refused(map, camera, sightActor(kSightOutdoor, 0, 5, 16)), "Invalid outdoor ranged geometry");
    EXPECT_EQ(refused(map, {kSightOutdoor, -1, 5, VornDirection::North}, sightActor(kSightOutdoor, 0, 5, 7)),
              "Invalid outdoor ranged geometry");
    VornMap indoorFlags = map;
    // The cells stay outdoor here. Clearing flags2 alone brings the refusal, so it rests on the
    // map's flags and not on its cells.
    indoorFlags.geometry.flags2 = 0;
    EXPECT_EQ(refused(indoorFlags, camera, sightActor(kSightOutdoor, 0, 5, 7)), "Invalid outdoor ranged geometry");
    VornMap mixed = map;
    // (5, 6) lies between the party and the monster at (5, 7), so the line has to enter it.
    mixed.geometry.cells[fixtures::mapCell(5, 6)].walls = VornIndoorWalls{};
    EXPECT_EQ(refused(mixed, camera, sightActor(kSightOutdoor, 0, 5, 7)), "Invalid outdoor ray cell");
}

// The line runs from the party outwards, and in each entered cell the wall on the side facing the
// party decides: wall 2 going north, 0 going south, 3 going east and 1 going west. The party's own
// shot reads the wall of the cell it leaves instead.
TEST(SightLines, indoorMonsterLineStopsAtHighWallsFacingTheParty) {
    struct Case {
        std::array<int, 2> cell;
        std::array<std::uint8_t, 4> walls;
        int x;
        int y;
        bool line;
    };
    const std::vector<Case> cases{
        {{5, 6}, {0, 0, 8, 0}, 5, 7, false},   // north of the party, the entered cell's south wall
        {{5, 6}, {0, 0, 7, 0}, 5, 7, true},
        {{5, 7}, {0, 0, 8, 0}, 5, 7, false},   // the monster's own cell counts
        {{5, 6}, {8, 8, 0, 8}, 5, 7, true},    // other walls do not matter
        {{5, 4}, {8, 0, 0, 0}, 5, 3, false},   // south: wall 0
        {{6, 5}, {0, 0, 0, 9}, 7, 5, false},   // east: wall 3
        {{4, 5}, {0, 12, 0, 0}, 3, 5, false},  // west: wall 1
        {{5, 5}, {8, 8, 8, 8}, 5, 5, true},    // the party's own cell
        {{5, 6}, {0, 0, 0, 0}, 6, 7, false},   // diagonal
    };
    const VornCamera camera(kSightIndoor, 5, 5, VornDirection::North);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "monster at " << c.x << "," << c.y);
        SightWorld s({sightIndoorValue().indoorWalls(c.cell[0], c.cell[1], c.walls)});
        EXPECT_EQ(vornIndoorRangedRay(*s.world, camera, sightActor(kSightIndoor, 0, c.x, c.y)), c.line);
    }
    // A monster beyond the map's northern edge, where no neighbour lies.
    SightWorld s({sightIndoorValue()});
    // A y of 17 is accepted as a position past the edge, so the answer is no line and not an
    // exception.
    EXPECT_FALSE(vornIndoorRangedRay(*s.world, {kSightIndoor, 5, 14, VornDirection::North},
                                     sightActor(kSightIndoor, 0, 5, 17)));
}

// Agreement between camera and monster is not enough: both on the outdoor map are refused as well.
// The party must stand on its map, so y 20 fails, while a monster may lie past y 15, as 17 does,
// but not at 32.
TEST(SightLines, indoorMonsterLineRefusesBadGeometry) {
    SightWorld s({sightOutdoorValue(), sightIndoorValue()});
    const VornCamera camera(kSightIndoor, 5, 5, VornDirection::North);
    const auto refused = [&](const VornCamera& c, const VornActor& a) {
        return test::thrownBy([&] { vornIndoorRangedRay(*s.world, c, a); });
    };
    const std::string geometry = "Invalid indoor ranged geometry";
    EXPECT_EQ(refused(camera, sightActor(kSightOutdoor, 0, 5, 7)), geometry);
    EXPECT_EQ(refused({kSightOutdoor, 5, 5, VornDirection::North}, sightActor(kSightOutdoor, 0, 5, 7)), geometry);
    // A bad facing is refused although the direction of the line does not depend on the facing.
    EXPECT_EQ(refused({kSightIndoor, 5, 5, static_cast<VornDirection>(4)}, sightActor(kSightIndoor, 0, 5, 7)),
              geometry);
    EXPECT_EQ(refused({kSightIndoor, 32, 5, VornDirection::North}, sightActor(kSightIndoor, 0, 5, 7)), geometry);
    EXPECT_EQ(refused({kSightIndoor, 5, 20, VornDirection::North}, sightActor(kSightIndoor, 0, 5, 7)), geometry);
    EXPECT_EQ(refused(camera, sightActor(kSightIndoor, 0, 5, 32)), geometry);

    // The line runs into an outdoor neighbour.
    MapValue edge = sightIndoorValue().neighbour(VornDirection::North, kSightOutdoor.number);
    SightWorld crossing({edge, sightOutdoorValue()});
    EXPECT_EQ(test::thrownBy([&] {
                  vornIndoorRangedRay(*crossing.world, {kSightIndoor, 5, 15, VornDirection::North},
                                      sightActor(kSightIndoor, 0, 5, 17));
              }),
              "Invalid indoor ray cell");
}

// Asks about one step from (5, 5), judged by the wall on that side: north 8 and west 15 are
// closed, east 7 and south 0 are open. Staying put is open, while two cells away or diagonal is
// unsupported.
TEST(SightLines, indoorActorTerrainAsksTheWallCrossed) {
    SightWorld s({sightIndoorValue().indoorWalls(5, 5, {kSightThreshold, kSightThreshold - 1, 0, 15})});
    const VornActor walker = sightActor(kSightIndoor, 0, 5, 5);
    struct Case {
        int x;
        int y;
        VornMonsterTerrain answer;
    };
    // Coordinates outside the range win over distance: (32, 5) is far from the walker, yet the
    // answer is Closed and not Unsupported.
    const std::vector<Case> cases{
        {5, 6, VornMonsterTerrain::Closed},  {6, 5, VornMonsterTerrain::Open},
        {5, 4, VornMonsterTerrain::Open},    {4, 5, VornMonsterTerrain::Closed},
        {5, 5, VornMonsterTerrain::Open},    {5, 7, VornMonsterTerrain::Unsupported},
        {6, 6, VornMonsterTerrain::Unsupported}, {32, 5, VornMonsterTerrain::Closed},
        {5, -1, VornMonsterTerrain::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(vornIndoorActorTerrain(*s.world, walker, c.x, c.y), c.answer);
    }

    // The remaining terrain checks ask for (6, 5), which is open to the ordinary walker, so only
    // the record can change the answer.
    VornActor recordless = walker;
    recordless.record = std::nullopt;
    EXPECT_EQ(vornIndoorActorTerrain(*s.world, recordless, 6, 5), VornMonsterTerrain::Unsupported);
    MonRecord badShooter = MonRecord::combatProfileB();
    badShooter.ranged = 1;
    badShooter.damageType = 9;  // an attack this program does not know
    EXPECT_EQ(vornIndoorActorTerrain(*s.world, sightActor(kSightIndoor, 0, 5, 5, badShooter), 6, 5),
              VornMonsterTerrain::Unsupported);
    // The threshold itself blocks: a wall is passed only when its kind is strictly lower.
    EXPECT_TRUE(vornMonsterPassesWall(7, 8));
    EXPECT_FALSE(vornMonsterPassesWall(8, 8));
}

}  // namespace
}  // namespace kestrin
