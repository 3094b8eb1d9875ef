// Party movement: turning, outdoor steps under the terrain and surface rules
// and across map edges, indoor steps on the 32 by 32 logical map, the
// capabilities drawn from the party, the outdoor flood fill and doors.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "model/movement.h"
#include "model/party_state.h"
#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::CountingLoaders;
using fixtures::MapValue;
using MoveCaps = VornMovement::Capabilities;
using MoveResult = VornMovementResult;

// An identity is a side plus a number, so 50 names two different maps here. Neither part says
// whether a map is indoor or outdoor; each test decides that by building it with MapValue::outdoor
// or MapValue::indoor.
constexpr VornMapIdentity kMoveHollinOut{VornSide::Hollin, 50};
constexpr VornMapIdentity kMoveUmbraneOut{VornSide::Umbrane, 50};
constexpr VornMapIdentity kMoveSouth{VornSide::Hollin, 51};
constexpr VornMapIdentity kMoveIndoor{VornSide::Umbrane, 60};
constexpr VornMapIdentity kMoveIndoorEast{VornSide::Umbrane, 61};

// Takes the raw number rather than a named action, so a test can also pass a kind outside the
// named ones, such as 9 in the turn and step cases.
NavigationAction moveAction(std::uint32_t kind) {
    return NavigationAction{kind};
}

// The flags are positional: skill 14, water walking, the pair with skill 9, the pair with skill
// 11. Reordering the fields of Capabilities would silently change what every table here grants.
constexpr MoveCaps kMoveNone{};
constexpr MoveCaps kMoveSkill14{true, false, false, false};
constexpr MoveCaps kMoveWater{false, true, false, false};
constexpr MoveCaps kMovePair9{false, false, true, false};
constexpr MoveCaps kMovePair11{false, false, false, true};

// The outdoor destination rule through a forward step from (5, 5) facing
// north onto (5, 6), whose layer 0 is surface id 2 and layer 1 the overlay.
TEST(VornMovement, outdoorStepsFollowTheOverlayThenTheSurfaceKind) {
    struct Case {
        std::uint8_t overlay;
        std::uint8_t kind;  // surface kind of surface id 2
        VornSide side;
        MoveCaps caps;
        MoveResult result;
    };
    // With overlay 0 the surface kind decides: kind 0 needs skill 14 or water walking, kind 8
    // water walking, and 15 is refused even with all four flags. Other overlays are judged first,
    // and the same one can differ by side: 5 needs the skill 9 pair on Umbrane but is free on
    // Hollin. Passing the overlay does not excuse the surface, so {5, 0} with that pair still ends
    // in ImpassableSurface. Overlay 15 is the exception, moving onto kind 15 without any
    // capability.
    const std::vector<Case> cases{
        {0, 0, VornSide::Hollin, kMoveNone, MoveResult::ImpassableSurface},
        {0, 0, VornSide::Hollin, kMoveSkill14, MoveResult::Moved},
        {0, 0, VornSide::Hollin, kMoveWater, MoveResult::Moved},
        {0, 8, VornSide::Hollin, kMoveSkill14, MoveResult::ImpassableSurface},
        {0, 8, VornSide::Hollin, kMoveWater, MoveResult::Moved},
        {0, 15, VornSide::Hollin, MoveCaps{true, true, true, true}, MoveResult::ImpassableSurface},
        {0, 3, VornSide::Hollin, kMoveNone, MoveResult::Moved},
        {5, 1, VornSide::Umbrane, kMoveNone, MoveResult::ImpassableTerrain},
        {5, 1, VornSide::Umbrane, kMovePair9, MoveResult::Moved},
        {5, 1, VornSide::Hollin, kMoveNone, MoveResult::Moved},
        {5, 0, VornSide::Hollin, kMovePair9, MoveResult::ImpassableSurface},
        {15, 15, VornSide::Hollin, kMoveNone, MoveResult::Moved},
        {1, 1, VornSide::Hollin, kMovePair11, MoveResult::ImpassableTerrain},
        {12, 1, VornSide::Hollin, kMovePair9, MoveResult::Moved},
        {3, 1, VornSide::Hollin, kMovePair9, MoveResult::ImpassableTerrain},
        {6, 1, VornSide::Umbrane, kMovePair11, MoveResult::Moved},
        {14, 0, VornSide::Hollin, kMoveNone, MoveResult::ImpassableSurface},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The side under test is carried by the map's identity, not by the camera or the
        // capabilities, so it is chosen by choosing the map.
        const VornMapIdentity id = c.side == VornSide::Hollin ? kMoveHollinOut : kMoveUmbraneOut;
        CountingLoaders loaders;
        // Layer 0 points at surface id 2 and surfaceKind gives that id its kind, so the case's
        // kind reaches the rule through the lookup and not as a cell value.
        loaders.maps[id] =
            MapValue::outdoor(id).outdoorLayers(5, 6, {2, c.overlay, 0, 0}).surfaceKind(2, c.kind).build();
        const auto world = loaders.world();
        VornCamera camera(id, 5, 5, VornDirection::North);
        EXPECT_EQ(VornMovement().apply(*world, camera, moveAction(NavigationAction::Forward), c.caps), c.result)
            << "case " << i;
        // A refused step must leave y at 5. Comparing the whole camera also catches a change of
        // map, x or facing.
        EXPECT_EQ(camera, VornCamera(id, 5, c.result == MoveResult::Moved ? 6 : 5, VornDirection::North))
            << "case " << i;
    }
}

// North raises y, so backing up from y 0 leaves by the south edge and enters the neighbour at y
// 15, with x 7 kept.
TEST(VornMovement, backingUpOverTheSouthEdgeLandsOnTheNeighbourKeepingTheFacing) {
    CountingLoaders loaders;
    // Cells without layers of their own use surface id 0. It is set to kind 1 on both maps because
    // kind 0 would refuse a party without capabilities.
    loaders.maps[kMoveHollinOut] =
        MapValue::outdoor(kMoveHollinOut).neighbour(VornDirection::South, kMoveSouth.number).surfaceKind(0, 1).build();
    loaders.maps[kMoveSouth] = MapValue::outdoor(kMoveSouth).surfaceKind(0, 1).build();
    const auto world = loaders.world();
    VornCamera camera(kMoveHollinOut, 7, 0, VornDirection::North);
    // The probe has to exist before the step, since it reports writes made to the camera while it
    // watches.
    test::WatchProbe probe(camera);
    EXPECT_EQ(VornMovement().apply(*world, camera, moveAction(NavigationAction::Back), kMoveNone), MoveResult::Moved);
    EXPECT_EQ(camera, VornCamera(kMoveSouth, 7, 15, VornDirection::North));
    EXPECT_TRUE(probe.dirty());

    // No west neighbour: the strafe left from x 0 facing north is refused.
    VornCamera edge(kMoveHollinOut, 0, 3, VornDirection::North);
    test::WatchProbe untouched(edge);
    EXPECT_EQ(VornMovement().apply(*world, edge, moveAction(NavigationAction::StrafeLeft), kMoveNone),
              MoveResult::MapBoundary);
    EXPECT_EQ(edge, VornCamera(kMoveHollinOut, 0, 3, VornDirection::North));
    // This asks for more than an unchanged value: a refusal may not even store the old position
    // again, which would mark the camera as changed for whoever watches it.
    EXPECT_FALSE(untouched.dirty());
}

TEST(VornMovement, turnsChangeOnlyTheFacingAndStepsKeepIt) {
    CountingLoaders loaders;
    // Walls are listed north, east, south, west. Kind 15 against a threshold of 15 blocks, because
    // a wall stops the party once its kind reaches the threshold.
    MapValue walledMap = MapValue::indoor(kMoveIndoor).indoorWalls(4, 4, {15, 15, 15, 15});
    walledMap.dat.difficulties[0] = 15;
    loaders.maps[kMoveIndoor] = walledMap.build();
    const auto world = loaders.world();
    struct Case {
        std::uint32_t action;
        VornDirection facing;
        VornCamera after;
    };
    const VornDirection north = VornDirection::North;
    // Sideways and backward steps are relative to the facing: left while facing south leads east,
    // from (5, 5) to (6, 5), and back while facing east leads west, to (4, 5).
    const std::vector<Case> cases{
        {NavigationAction::TurnLeft, north, VornCamera(kMoveIndoor, 4, 4, VornDirection::West)},
        {NavigationAction::TurnRight, VornDirection::West, VornCamera(kMoveIndoor, 4, 4, north)},
        {NavigationAction::StrafeLeft, VornDirection::South, VornCamera(kMoveIndoor, 6, 5, VornDirection::South)},
        {NavigationAction::StrafeRight, north, VornCamera(kMoveIndoor, 6, 5, north)},
        {NavigationAction::StrafeLeft, north, VornCamera(kMoveIndoor, 4, 5, north)},
        {NavigationAction::Back, VornDirection::East, VornCamera(kMoveIndoor, 4, 5, VornDirection::East)},
        {9, VornDirection::South, VornCamera(kMoveIndoor, 5, 4, VornDirection::South)},  // above 5: forward
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // This relies on the two turns having the lowest action numbers; a new action numbered
        // below TurnRight would be taken for a turn here.
        const bool turn = cases[i].action <= NavigationAction::TurnRight;
        // Turns start inside the walled cell (4, 4), where walls must not matter, and steps start
        // at the open cell (5, 5).
        VornCamera camera(kMoveIndoor, turn ? 4 : 5, turn ? 4 : 5, cases[i].facing);
        const MoveResult result = VornMovement().apply(*world, camera, moveAction(cases[i].action), kMoveNone);
        EXPECT_EQ(result, turn ? MoveResult::Turned : MoveResult::Moved) << "case " << i;
        EXPECT_EQ(camera, cases[i].after) << "case " << i;
    }
    // Walled in on every side, a turn still turns.
    VornCamera walled(kMoveIndoor, 4, 4, north);
    EXPECT_EQ(VornMovement().apply(*world, walled, moveAction(NavigationAction::TurnRight), kMoveNone),
              MoveResult::Turned);
    EXPECT_EQ(walled.facing, VornDirection::East);
}

// Indoor map 60 with threshold 6 links east to 61; (3, 3) has an east wall
// of the case's kind, (4, 3) has surface 4.
CountingLoaders moveIndoorMaps(std::uint8_t eastWall) {
    CountingLoaders loaders;
    MapValue home = MapValue::indoor(kMoveIndoor)
                        .neighbour(VornDirection::East, kMoveIndoorEast.number)
                        .indoorWalls(3, 3, {0, eastWall, 0, 0})
                        .indoorWalls(4, 3, {0, 0, 0, 15})  // toward the party: never consulted
                        .cellFlags(4, 3, 4);
    // The threshold is inclusive: with 6, an east wall of kind 6 blocks and one of kind 5 lets the
    // party through.
    home.dat.difficulties[0] = 6;
    loaders.maps[kMoveIndoor] = home.build();
    MapValue east = MapValue::indoor(kMoveIndoorEast);
    east.dat.difficulties[0] = 1;  // the quarter's threshold plays no part
    // Cell (15, 2) of the east map is (31, 2) on the logical map, since its x is shifted by 16.
    // Judged by its own map's threshold of 1, the west wall of kind 5 would block.
    loaders.maps[kMoveIndoorEast] = east.indoorWalls(15, 2, {0, 0, 0, 5}).build();
    return loaders;
}

TEST(VornMovement, indoorStepsOnTheLogicalMap) {
    struct Case {
        std::uint8_t eastWall;
        std::int32_t x;
        std::int32_t y;
        VornDirection facing;
        MoveCaps caps;
        MoveResult result;
        std::int32_t afterX;
        std::int32_t afterY;
    };
    const VornDirection east = VornDirection::East;
    // The first row grants skill 14, so surface 4 cannot be the reason for the refusal. With the
    // wall lowered to 5 the surface decides, and either skill 14 or water walking is enough for
    // it. The boundary rows leave x 31 eastward, y 15 northward without a linked map, and y 0
    // southward.
    const std::vector<Case> cases{
        {6, 3, 3, east, kMoveSkill14, MoveResult::ImpassableWall, 3, 3},
        {5, 3, 3, east, kMoveSkill14, MoveResult::Moved, 4, 3},
        {5, 3, 3, east, kMoveNone, MoveResult::ImpassableSurface, 3, 3},
        {5, 3, 3, east, kMoveWater, MoveResult::Moved, 4, 3},
        {0, 31, 3, east, kMoveNone, MoveResult::MapBoundary, 31, 3},
        {0, 15, 2, east, kMoveNone, MoveResult::Moved, 16, 2},
        {0, 31, 2, VornDirection::West, kMoveNone, MoveResult::Moved, 30, 2},  // east quarter's wall 5 is below 6
        {0, 3, 15, VornDirection::North, kMoveNone, MoveResult::MapBoundary, 3, 15},  // no north neighbour
        {0, 3, 0, VornDirection::South, kMoveNone, MoveResult::MapBoundary, 3, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The wall differs by case, so each one gets its own maps and world. The loaders are
        // declared before the world and so outlive it.
        CountingLoaders loaders = moveIndoorMaps(c.eastWall);
        const auto world = loaders.world();
        VornCamera camera(kMoveIndoor, c.x, c.y, c.facing);
        EXPECT_EQ(VornMovement().apply(*world, camera, moveAction(NavigationAction::Forward), c.caps), c.result)
            << "case " << i;
        // The camera keeps the identity of map 60 even at x 16, which lies in the quarter supplied
        // by map 61. Crossing between quarters changes the coordinates and not the map.
        EXPECT_EQ(camera, VornCamera(kMoveIndoor, c.afterX, c.afterY, c.facing)) << "case " << i;
    }
    // Fresh loaders make the count cover this single step; earlier cases that enter the east
    // quarter would otherwise blur it.
    CountingLoaders loaders = moveIndoorMaps(0);
    const auto world = loaders.world();
    VornCamera corner(kMoveIndoor, 31, 3, VornDirection::East);
    VornMovement().apply(*world, corner, moveAction(NavigationAction::Forward), kMoveNone);
    EXPECT_EQ(loaders.mapCalls[kMoveIndoorEast], 0);  // refused before sampling
}

TEST(VornMovement, badCamerasAndMixedMapsAreRefusedWithoutAChange) {
    CountingLoaders loaders;
    loaders.maps[kMoveHollinOut] = MapValue::outdoor(kMoveHollinOut).build();
    loaders.maps[kMoveIndoor] = MapValue::indoor(kMoveIndoor).neighbour(VornDirection::East, 70).build();
    loaders.maps[{VornSide::Umbrane, 70}] = MapValue::outdoor({VornSide::Umbrane, 70}).build();
    MapValue renamed = MapValue::indoor({VornSide::Umbrane, 71});
    // Stored under 71 but carrying 72 in its own data, this map must be rejected when it is
    // loaded.
    renamed.dat.mapId = 72;
    loaders.maps[{VornSide::Umbrane, 71}] = renamed.build();
    const auto world = loaders.world(true);
    const VornMovement movement;
    struct Case {
        VornCamera camera;
        std::uint32_t action;
        std::string message;
    };
    // Coordinates are checked even for a turn, which moves nowhere: outdoor ones end at 15 and
    // indoor ones at 31, so 16 and 32 are the first values refused. The last row shows that a turn
    // also needs its map to load properly.
    const std::vector<Case> cases{
        {VornCamera(kMoveHollinOut, 16, 0, VornDirection::North), NavigationAction::TurnLeft,
         "Invalid camera before movement"},
        {VornCamera(kMoveHollinOut, 0, -1, VornDirection::North), NavigationAction::TurnLeft,
         "Invalid camera before movement"},
        {VornCamera(kMoveIndoor, 0, 32, VornDirection::North), NavigationAction::TurnLeft,
         "Invalid camera before movement"},
        {VornCamera(kMoveHollinOut, 3, 3, VornDirection{4}), NavigationAction::Forward, "Invalid camera direction"},
        {VornCamera(kMoveIndoor, 15, 3, VornDirection::East), NavigationAction::Forward,
         "Outdoor cell found in an indoor logical map"},
        {VornCamera({VornSide::Umbrane, 71}, 1, 1, VornDirection::East), NavigationAction::TurnLeft,
         "resource identity differs from requested map"},
    };
    for (const Case& c : cases) {
        // The call gets a copy, so the original remains to show that the exception left no partial
        // change behind.
        VornCamera camera = c.camera;
        EXPECT_EQ(test::thrownBy([&] { movement.apply(*world, camera, moveAction(c.action), kMoveNone); }), c.message);
        EXPECT_EQ(camera, c.camera);
    }
    // An outdoor map linked to an indoor one: the outdoor rule refuses the cell.
    loaders.maps[kMoveUmbraneOut] = MapValue::outdoor(kMoveUmbraneOut).neighbour(VornDirection::East, 60).build();
    // The step from x 15 leads to map 60 on the same side, which is indoor. This is the reverse of
    // the earlier row, where an indoor map links to an outdoor one.
    VornCamera mixed(kMoveUmbraneOut, 15, 3, VornDirection::East);
    EXPECT_EQ(test::thrownBy([&] { movement.apply(*world, mixed, moveAction(NavigationAction::Forward), kMoveNone); }),
              "Invalid outdoor destination geometry");
}

// Each inner list holds the skills of one active member, and an empty outer list gives an empty
// party.
VornPartyState moveParty(const std::vector<std::vector<int>>& skillsByMember) {
    VornPartyState party;
    std::vector<std::uint8_t> ids;
    for (std::size_t i = 0; i < skillsByMember.size(); ++i) {
        // Ids run 1, 4, 7, so a member's place in the party never equals its roster index. Code
        // that confuses the two would read characters without skills.
        const auto id = static_cast<std::uint8_t>(3 * i + 1);
        ids.push_back(id);
        for (const int skill : skillsByMember[i]) {
            party.roster.characters[id].skills[static_cast<std::size_t>(skill)] = 1;
        }
    }
    party.party.members = ids;
    return party;
}

TEST(VornMovement, capabilitiesCountTheActiveMembersSkills) {
    struct Case {
        std::vector<std::vector<int>> skills;
        MoveCaps caps;
    };
    // One member with skill 14 out of two is not enough, while three out of three are. Skills 9
    // and 11 need two holders: two members with 9 grant the pair, a lone one does not. The empty
    // party gets nothing, although "all members have 14" would hold for it trivially.
    const std::vector<Case> cases{
        {{}, kMoveNone},
        {{{14}}, kMoveSkill14},
        {{{14, 9}, {9, 11}}, MoveCaps{false, false, true, false}},
        {{{14, 11}, {14, 11}, {14, 9}}, MoveCaps{true, false, false, true}},
        {{{9}}, kMoveNone},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(VornMovement::capabilities(moveParty(cases[i].skills)), cases[i].caps) << "case " << i;
    }
    // Water walking comes from the context alone, also for an empty party.
    VornPartyState party;
    party.gameplayContext.emplace().effects[4] = 1;
    EXPECT_EQ(VornMovement::capabilities(party), kMoveWater);
    // Skills of characters outside the active party do not count.
    VornPartyState resting = moveParty({{14}});
    // Characters 0 and 2 sit on either side of the only member, id 1. Two holders of skill 9 would
    // make a pair if the whole roster were scanned.
    resting.roster.characters[0].skills[9] = 1;
    resting.roster.characters[2].skills[9] = 1;
    EXPECT_FALSE(VornMovement::capabilities(resting).pairSkill9);

    VornPartyState broken;
    // Id 30 has no roster entry, and the lookup has to throw instead of reading past the end.
    broken.party.members = std::vector<std::uint8_t>{30};
    EXPECT_THROW(VornMovement::capabilities(broken), std::out_of_range);
}

// A 4 by 3 patch of surface kind 1 at x 2..5, y 2..4; every other cell is of
// kind 0 (water), one cell at (10, 10) of kind 15.
VornMap moveComponentMap() {
    // The three surface ids stand for kinds 0, 1 and 15. Cells left untouched keep id 0 and are
    // therefore water.
    MapValue value = MapValue::outdoor(kMoveHollinOut).surfaceKind(0, 0).surfaceKind(1, 1).surfaceKind(2, 15);
    for (int x = 2; x <= 5; ++x) {
        for (int y = 2; y <= 4; ++y) {
            value.outdoorLayers(x, y, {1, 0, 0, 0});
        }
    }
    value.outdoorLayers(10, 10, {2, 0, 0, 0});
    return value.build();
}

TEST(VornMovement, theComponentStaysOnPassableCellsOfOneMap) {
    const VornMap map = moveComponentMap();
    // The result holds one bit per cell at x + 16 * y, so the patch corner (5, 4) is bit 69. The
    // count of 12 is the 4 by 3 patch with no water cell added.
    const std::bitset<256> patch = VornMovement::component(map, 3, 3, kMoveNone);
    EXPECT_EQ(patch.count(), 12u);
    EXPECT_TRUE(patch.test(2 + 16 * 2));
    EXPECT_TRUE(patch.test(5 + 16 * 4));
    EXPECT_FALSE(patch.test(1 + 16 * 2));
    const std::bitset<256> flooded = VornMovement::component(map, 3, 3, kMoveWater);
    // Water walking joins the patch and the water around it into one area: 256 cells less the one
    // of kind 15.
    EXPECT_EQ(flooded.count(), 255u);
    EXPECT_FALSE(flooded.test(10 + 16 * 10));

    EXPECT_EQ(test::thrownBy([&] { VornMovement::component(map, 0, 0, kMoveNone); }),
              "Invalid or impassable outdoor component anchor");
    // Without a range check, x 16 would share bit 16 with cell (0, 1), which is water and passable
    // here. Only the check on the coordinates can cause this refusal.
    EXPECT_EQ(test::thrownBy([&] { VornMovement::component(map, 16, 0, kMoveWater); }),
              "Invalid or impassable outdoor component anchor");
}

TEST(VornMovement, localStepsAreCheckedBeforeTheRule) {
    const VornMap map = moveComponentMap();
    struct Case {
        int fromX, fromY, toX, toY;
        MoveResult result;
        std::string message;
    };
    // A target outside the map is an ordinary MapBoundary result, but a source outside it is a
    // caller's error and throws. So do a diagonal step and a step onto the same cell. In rows with
    // a message the Moved value is filler and is not compared.
    const std::vector<Case> cases{
        {2, 2, 3, 2, MoveResult::Moved, ""},
        {2, 2, 1, 2, MoveResult::ImpassableSurface, ""},
        {0, 0, -1, 0, MoveResult::MapBoundary, ""},
        {0, 15, 0, 16, MoveResult::MapBoundary, ""},
        {-1, 0, 0, 0, MoveResult::Moved, "Invalid local traversal source"},
        {2, 2, 3, 3, MoveResult::Moved, "Local traversal requires adjacent cells"},
        {2, 2, 2, 2, MoveResult::Moved, "Local traversal requires adjacent cells"},
    };
    for (const Case& c : cases) {
        if (c.message.empty()) {
            EXPECT_EQ(VornMovement::localOutdoor(map, c.fromX, c.fromY, c.toX, c.toY, kMoveNone), c.result);
        } else {
            EXPECT_EQ(
                test::thrownBy([&] { VornMovement::localOutdoor(map, c.fromX, c.fromY, c.toX, c.toY, kMoveNone); }),
                c.message);
        }
    }
    // The cells themselves are valid and adjacent, which leaves the kind of map as the reason for
    // the throw.
    const VornMap indoor = MapValue::indoor(kMoveIndoor).build();
    EXPECT_EQ(test::thrownBy([&] { VornMovement::localOutdoor(indoor, 0, 0, 1, 0, kMoveNone); }),
              "Local outdoor traversal requires outdoor geometry");
}

TEST(VornMovement, aDoorIsWallKind4Or13InTheFacingDirection) {
    CountingLoaders loaders;
    // In wall order this puts 4 to the north, 13 to the east, 5 to the south and 12 to the west,
    // so the near misses 5 and 12 are tested beside the two door kinds.
    loaders.maps[kMoveIndoor] = MapValue::indoor(kMoveIndoor).indoorWalls(1, 1, {4, 13, 5, 12}).build();
    // Every layer holds 4, so a lookup that treated outdoor layers as walls would report a door.
    loaders.maps[kMoveHollinOut] = MapValue::outdoor(kMoveHollinOut).outdoorLayers(1, 1, {4, 4, 4, 4}).build();
    const auto world = loaders.world();
    const std::vector<std::pair<VornDirection, bool>> facings{{VornDirection::North, true},
                                                              {VornDirection::East, true},
                                                              {VornDirection::South, false},
                                                              {VornDirection::West, false}};
    for (const auto& [facing, door] : facings) {
        EXPECT_EQ(VornMovement::doorAhead(*world, VornCamera(kMoveIndoor, 1, 1, facing)), door);
    }
    EXPECT_FALSE(VornMovement::doorAhead(*world, VornCamera(kMoveHollinOut, 1, 1, VornDirection::North)));
    // Row 16 belongs to a northern quarter that this map does not link to. The answer there is no
    // door, not an exception.
    EXPECT_FALSE(VornMovement::doorAhead(*world, VornCamera(kMoveIndoor, 1, 16, VornDirection::North)));
}

}  // namespace
}  // namespace kestrin
