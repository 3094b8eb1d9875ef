// The map table and the saveable world state: creation limits, exchanging
// tables in place, exploration, staged monsters, barriers and the
// collections over all maps.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "model/world_state.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"

namespace kestrin {
namespace {

// A bare number names a Hollin map. Nothing is validated here, so number 0 and invalid sides reach
// the code under test.
VornMapIdentity worldStateMap(std::uint16_t number, VornSide side = VornSide::Hollin) {
    return {side, number};
}

VornActor worldStateActor(std::uint16_t map, std::uint64_t index) {
    VornActor actor;
    actor.identity = {worldStateMap(map), index};
    return actor;
}

// The cell doubles as a tag: the test of assignCells reads it back to see which override ended up
// where.
VornBarrierOverride worldStateBarrier(std::uint16_t map, std::uint8_t cell = 0) {
    VornBarrierOverride barrier;
    barrier.map = worldStateMap(map);
    barrier.cell = cell;
    return barrier;
}

// Only the first byte of the bits can be set, that is cells 0 to 7: 0x01 marks cell 0 and 0x80
// marks cell 7.
VornExploredTile worldStateTile(std::uint16_t map, std::uint8_t firstByte) {
    VornExploredTile tile{worldStateMap(map), {}};
    tile.bits[0] = firstByte;
    return tile;
}

TEST(VornMapTable, refusesInvalidIdentitiesAndCreatesOnlyOnStateCalls) {
    VornMapTable table;
    // Both parts of the identity are validated: number 0 fails on a good side, and side 2 fails
    // with a good number.
    for (const VornMapIdentity& bad : {worldStateMap(0), VornMapIdentity{static_cast<VornSide>(2), 5}}) {
        EXPECT_EQ(test::thrownBy([&] { table.state(bad); }), "Map state requires a map identity");
    }
    // find answers null and creates nothing. state creates on the first call and returns the same
    // object afterwards, so the size ends at 1.
    EXPECT_EQ(table.find(worldStateMap(3)), nullptr);
    VornMapState& created = table.state(worldStateMap(3));
    EXPECT_EQ(&table.state(worldStateMap(3)), &created);
    EXPECT_EQ(table.find(worldStateMap(3)), &created);
    EXPECT_EQ(table.size(), 1u);
}

TEST(VornMapTable, aFullTableStillAnswersItsOwnMapsButRefusesANewOne) {
    VornMapTable table;
    // 256 numbers on two sides fill the table to its limit of 512 states.
    for (std::uint16_t n = 1; n <= 256; ++n) {
        table.state(worldStateMap(n));
        table.state(worldStateMap(n, VornSide::Umbrane));
    }
    ASSERT_EQ(table.size(), 512u);
    // An existing map must be found before the limit is considered, or a full table could no
    // longer serve its own maps.
    EXPECT_NO_THROW(table.state(worldStateMap(17, VornSide::Umbrane)));
    try {
        // Number 257 is not used on either side, so this needs a 513th state. The handler names
        // std::length_error, so the type is checked along with the message: another exception
        // would escape and fail the test.
        table.state(worldStateMap(257));
        ADD_FAILURE() << "a 513th state was created";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Too many map states");
    }
    EXPECT_EQ(table.size(), 512u);
}

TEST(VornMapTable, swapKeepsEveryStateAtItsAddress) {
    VornMapTable a;
    VornMapTable b;
    // Map 1 exists in both tables, so its two states stay where they are and exchange their
    // contents. Maps 2 and 3 exist in one table each, and their states move to the other table
    // whole.
    VornMapState& shared = a.state(worldStateMap(1));
    shared.tavernTip = std::uint8_t{4};
    shared.wallItemOverrides.push_back({{worldStateMap(1), 2}, 3, 4});
    VornMapState& sharedOther = b.state(worldStateMap(1));
    sharedOther.mobMonsterCount = 9;
    VornMapState& onlyA = a.state(worldStateMap(2));
    onlyA.hasExplored = true;
    VornMapState& onlyB = b.state(worldStateMap(3));
    onlyB.disabledEvents.insert({worldStateMap(3), 7});

    a.swap(b);

    // References taken before the swap stay valid in both cases: shared still belongs to a but now
    // holds b's former values, while onlyA is the same object reached through b.
    EXPECT_EQ(a.find(worldStateMap(1)), &shared);
    EXPECT_EQ(b.find(worldStateMap(1)), &sharedOther);
    EXPECT_FALSE(shared.tavernTip.has_value());
    EXPECT_EQ(shared.mobMonsterCount, 9);
    EXPECT_TRUE(shared.wallItemOverrides.empty());
    EXPECT_EQ(*sharedOther.tavernTip, 4);
    EXPECT_EQ(sharedOther.wallItemOverrides.size(), 1u);
    EXPECT_EQ(b.find(worldStateMap(2)), &onlyA);
    EXPECT_EQ(a.find(worldStateMap(3)), &onlyB);
    EXPECT_EQ(a.find(worldStateMap(2)), nullptr);
    EXPECT_EQ(b.find(worldStateMap(3)), nullptr);
    // The sizes match as before, but a now holds maps 1 and 3, and b holds maps 1 and 2.
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 2u);
}

TEST(VornMapTable, swappingWithAnEmptyTableMovesEverythingAndTwiceRestores) {
    VornMapTable full;
    VornMapTable empty;
    full.state(worldStateMap(5));
    full.state(worldStateMap(6));
    // With no map in common, every state changes tables and no contents are exchanged.
    full.swap(empty);
    EXPECT_TRUE(full.empty());
    EXPECT_EQ(empty.size(), 2u);
    full.swap(empty);
    EXPECT_EQ(full.size(), 2u);
    EXPECT_TRUE(empty.empty());
}

TEST(VornMapTable, swapAnnouncesTheWatchedMembersOfSharedStates) {
    VornMapTable a;
    VornMapTable b;
    a.state(worldStateMap(1));
    b.state(worldStateMap(1));
    // Both states are freshly made, so the swap exchanges equal default values. The watch must be
    // told all the same, because the members are written in place.
    test::WatchProbe probe(*a.find(worldStateMap(1)));
    a.swap(b);
    EXPECT_TRUE(probe.dirty());
}

TEST(VornSessionWorldState, publishExplorationFollowsTheTilesAndKeepsOldBits) {
    VornSessionWorldState session;
    const std::vector<VornExploredTile> tiles{worldStateTile(1, 0x01), worldStateTile(4, 0x80)};
    // publishExploration throws for a map without a state, so reserveTiles has to create the
    // states first. Map 2 gets a state but no tile and must not appear in the result.
    session.reserveTiles(tiles);
    session.maps.state(worldStateMap(2));
    session.publishExploration(tiles);
    EXPECT_EQ(session.exploredTiles(), tiles);

    // Publishing replaces the whole set of explored maps. Maps 1 and 4 drop off the list because
    // the new one does not name them, yet their states stay in the table, which makes three with
    // map 2.
    session.publishExploration({});
    EXPECT_TRUE(session.exploredTiles().empty());
    EXPECT_EQ(session.maps.find(worldStateMap(4))->explored[0], 0x80);  // bits stay
    EXPECT_EQ(session.maps.size(), 3u);
}

TEST(VornSessionWorldState, publishExplorationRefusesBadTilesBeforeAnyChange) {
    struct Case {
        const char* name;
        std::vector<VornExploredTile> tiles;
        const char* message;
    };
    // In the first case the valid map 1 precedes the faulty map 9, so applying tiles while still
    // checking them would leave map 1 changed. The last case shows that equal neighbours count as
    // out of order.
    const Case cases[] = {
        {"map without state", {worldStateTile(1, 1), worldStateTile(9, 1)}, "Explored tile map has no state"},
        {"descending", {worldStateTile(2, 1), worldStateTile(1, 1)}, "Explored tiles are not in ascending map order"},
        {"twice", {worldStateTile(1, 1), worldStateTile(1, 2)}, "Explored tiles are not in ascending map order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornSessionWorldState session;
        // States for maps 1 and 2 exist, so the two order cases fail for their order and not for a
        // missing state.
        session.reserveTiles({worldStateTile(1, 0), worldStateTile(2, 0)});
        session.publishExploration({worldStateTile(2, 0x55)});
        EXPECT_EQ(test::thrownBy([&] { session.publishExploration(c.tiles); }), c.message);
        EXPECT_EQ(session.exploredTiles(), std::vector<VornExploredTile>{worldStateTile(2, 0x55)});
        EXPECT_EQ(session.maps.size(), 2u);
    }
}

TEST(VornSessionWorldState, stageMonstersInstallsTheActorsAndItsMarks) {
    VornSessionWorldState session;
    // Set beforehand so that the check below can see staging clear it.
    session.maps.state(worldStateMap(7)).monstersRestored = true;
    session.stageMonsters(worldStateMap(7), {worldStateActor(7, 0), worldStateActor(7, 1)}, 2, true);
    const VornMapState& state = *session.maps.find(worldStateMap(7));
    ASSERT_TRUE(state.actors.has_value());
    EXPECT_EQ(state.actors->size(), 2u);
    EXPECT_EQ(state.mobMonsterCount, 2);
    EXPECT_TRUE(state.outdoorMonsters);
    EXPECT_FALSE(state.monstersRestored);

    // An empty list with count 0 is still a staged collection: regionalActors returns it instead
    // of throwing, as it does for a map that was never staged.
    session.stageMonsters(worldStateMap(8), {}, 0, false);
    EXPECT_TRUE(session.hasRegionalActors(worldStateMap(8)));
    EXPECT_TRUE(session.regionalActors(worldStateMap(8)).empty());
}

TEST(VornSessionWorldState, stageMonstersRefusesACountThatDiffersFromTheActors) {
    VornSessionWorldState session;
    // This list matches its count and is refused all the same: 65536 is one more than 16 bits can
    // hold.
    const std::vector<VornActor> many(65536, worldStateActor(1, 0));
    // The braced list needs both pairs to have one type, a vector and a std::uint64_t, hence the
    // explicit std::uint64_t{2}.
    for (const auto& [actors, count] : {std::pair{std::vector<VornActor>{worldStateActor(1, 0)}, std::uint64_t{2}},
                                         std::pair{many, std::uint64_t{65536}}}) {
        EXPECT_EQ(test::thrownBy([&, &actors = actors, count = count] { session.stageMonsters(worldStateMap(1), actors, count, false); }),
                  "Staged monster table differs from its MOB records");
    }
    // The refusals come before a state is created, so nothing is left behind for map 1.
    EXPECT_TRUE(session.maps.empty());
}

TEST(VornSessionWorldState, actorAccessRequiresStagedActors) {
    VornSessionWorldState session;
    // Map 3 has a state without actors and map 4 has no state; the accessors below treat the two
    // alike.
    session.maps.state(worldStateMap(3));
    for (const std::uint16_t map : {std::uint16_t{3}, std::uint16_t{4}}) {
        EXPECT_FALSE(session.hasRegionalActors(worldStateMap(map)));
        // monsters is the lenient reader and gives an empty list, whereas mutableMonsters and
        // regionalActors throw.
        EXPECT_TRUE(session.monsters(worldStateMap(map)).empty());
        EXPECT_EQ(test::thrownBy([&] { session.mutableMonsters(worldStateMap(map)); }),
                  "Regional actor collection is absent");
        EXPECT_EQ(test::thrownBy([&] { session.regionalActors(worldStateMap(map)); }),
                  "Regional actor collection is absent");
    }
    // None of the lookups created a state for map 4, the throwing ones included.
    EXPECT_EQ(session.maps.find(worldStateMap(4)), nullptr);
    session.stageMonsters(worldStateMap(3), {worldStateActor(3, 0)}, 1, false);
    // mutableMonsters gives access to the stored actors, so the write is visible through monsters.
    session.mutableMonsters(worldStateMap(3))[0].hp = 12;
    EXPECT_EQ(session.monsters(worldStateMap(3))[0].hp, 12u);
}

TEST(VornSessionWorldState, assignCellsReplacesEveryMapsBarriers) {
    VornSessionWorldState session;
    // Maps 1 and 2 start with a barrier on cell 9. Map 1 is not in the new list and must lose its
    // barrier; map 2 must trade cell 9 for cell 2.
    session.maps.state(worldStateMap(1)).barriers.push_back(worldStateBarrier(1, 9));
    session.maps.state(worldStateMap(2)).barriers.push_back(worldStateBarrier(2, 9));
    session.assignCells({worldStateBarrier(5, 1),
                         worldStateBarrier(2, 2),
                         worldStateBarrier(5, 3)});
    EXPECT_TRUE(session.maps.find(worldStateMap(1))->barriers.empty());
    std::vector<std::uint8_t> cells;
    // The input named maps 5, 2, 5 with cells 1, 2, 3. Map 2 comes out first with cell 2, then map
    // 5 with 1 and 3.
    for (const VornBarrierOverride& barrier : session.barriers()) {
        cells.push_back(barrier.cell);
    }
    EXPECT_EQ(cells, (std::vector<std::uint8_t>{2, 1, 3}));  // map order, given order within a map

    // Clearing the barriers drops no state: maps 1, 2 and 5 remain.
    session.assignCells({});
    EXPECT_TRUE(session.barriers().empty());
    EXPECT_EQ(session.maps.size(), 3u);
}

TEST(VornSessionWorldState, assignCellsKeepsTheStatesMadeBeforeAnInvalidOverride) {
    VornSessionWorldState session;
    EXPECT_EQ(test::thrownBy([&] {
                  // Map 4 comes first and gets its state, then map 0 throws. That state is not
                  // taken back, so a refused call can leave the table larger than it was.
                  session.assignCells({worldStateBarrier(4), worldStateBarrier(0)});
              }),
              "Map state requires a map identity");
    EXPECT_NE(session.maps.find(worldStateMap(4)), nullptr);
}

TEST(VornSessionWorldState, collectionsGatherEveryMapInMapOrder) {
    VornSessionWorldState session;
    // The Umbrane map is created first and has the lower number, yet it comes last below: maps
    // sort by side before number.
    VornMapState& later = session.maps.state(worldStateMap(1, VornSide::Umbrane));
    later.disabledObjects.insert({worldStateMap(1, VornSide::Umbrane), 0});
    later.objectOverrides.push_back({.object = {worldStateMap(1, VornSide::Umbrane), 0}, .x = 1});
    VornMapState& earlier = session.maps.state(worldStateMap(9));
    earlier.disabledObjects.insert({worldStateMap(9), 3});
    earlier.disabledObjects.insert({worldStateMap(9), 1});
    earlier.disabledEvents.insert({worldStateMap(9), 2});
    earlier.objectOverrides.push_back({.object = {worldStateMap(9), 1}, .x = 2});

    EXPECT_EQ(session.disabledObjectCount(), 3u);
    EXPECT_EQ(session.disabledEventCount(), 1u);
    // Map 9 received index 3 before index 1, but the gathered set is sorted and begins with 1.
    EXPECT_EQ(session.disabledObjects().begin()->index, 1u);
    EXPECT_EQ(session.disabledEvents().size(), 1u);
    const std::vector<VornObjectOverride> overrides = session.objectOverrides();
    ASSERT_EQ(overrides.size(), 2u);
    // x serves as a tag: 2 was stored on Hollin map 9, and 1 on the Umbrane map.
    EXPECT_EQ(overrides[0].x, 2);
    EXPECT_EQ(overrides[1].x, 1);
    EXPECT_EQ(session.maps.size(), 2u);
}

}  // namespace
}  // namespace kestrin
