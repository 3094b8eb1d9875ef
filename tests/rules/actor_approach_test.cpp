// Regional actors: building them from a map's object file and the catalogue,
// the invariant check, the classification into view slots for every facing,
// activation, occupancy and the danger sense.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formats/map_format.h"
#include "rules/actor_approach.h"
#include "support/formats/map_files.h"
#include "support/host/thrown_message.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

using fixtures::MobFile;
using fixtures::MobPlacement;
using fixtures::MonRecord;

const VornMapIdentity kApproachMap{VornSide::Hollin, 23};

// The fixture is encoded to bytes and read back with parseMob, so the tests see what the parser
// delivers. The resource name does not follow the map argument; the identity does.
VornObjectFile approachObjectFile(const MobFile& mob, VornMapIdentity map = kApproachMap) {
    VornObjectFile file;
    file.identity = map;
    file.resourceName = "maze0023.mob";
    file.present = true;
    file.entities = VornMapFormat::parseMob(mob.bytes());
    return file;
}

std::vector<VornMonsterRecord> approachCatalog(std::size_t count = 2) {
    // Type 0 is profile A, the others profile B; more records than a file
    // can hold are copies.
    const std::vector<VornMonsterRecord> two =
        VornMonsterFormat::parse(fixtures::monFile({MonRecord::combatProfileA(), MonRecord::combatProfileB()}));
    std::vector<VornMonsterRecord> records(count, two[1]);
    // A count of 0 leaves the vector empty, so writing records[0] needs this guard.
    if (count > 0) {
        records[0] = two[0];
    }
    return records;
}

// A MOB whose monster slot 0 names type 0 and whose placements stand at the
// given cells.
MobFile approachMob(const std::vector<std::pair<int, int>>& cells) {
    MobFile mob;
    mob.monsterSprites[0] = 0;
    for (const auto& [x, y] : cells) {
        // Coordinates are signed bytes, so callers must stay within -128 to 127; -128 as x is the
        // mark of a removed placement. The two zeros are the monster slot and the placement byte.
        mob.monsters.push_back({static_cast<std::int8_t>(x), static_cast<std::int8_t>(y), 0, 0});
    }
    return mob;
}

std::vector<VornActor> approachActors(const std::vector<std::pair<int, int>>& cells) {
    return VornActorApproach::actorsFromResources(approachObjectFile(approachMob(cells)), approachCatalog());
}

// The facing is cast without a range check so that a test can hand over 4, one past west, and see
// it refused.
VornCamera approachCamera(std::int32_t x, std::int32_t y, int facing) {
    return VornCamera{kApproachMap, x, y, static_cast<VornDirection>(facing)};
}

// The action runs twice, once for the exception type and once for the text, so it must not change
// what it captures in a way that makes the second run differ.
template <typename Action>
void expectApproachRefusal(Action action, const std::string& message) {
    EXPECT_THROW(action(), std::invalid_argument);
    EXPECT_EQ(test::thrownBy(action), message);
}

// An actor is made even for a slot that names nothing and for a removed placement, so the index in
// the identity stays equal to the placement's position.
TEST(RegionalActors, buildOnePerPlacementInOrder) {
    MobFile mob;
    // The monster table is compact: entry 1 is empty, so slot 1 names entry
    // 2 and slot 2 names nothing.
    mob.monsterSprites[0] = 1;
    // With entries 0 and 2 filled, the compact table is type 1, then type 0: slot 0 gives type 1,
    // slot 1 gives type 0.
    mob.monsterSprites[2] = 0;
    mob.monsters = {{3, 4, 0, 7}, {5, 6, 2, 0}, {-128, 2, 1, 9}};
    const std::vector<VornMonsterRecord> catalog = approachCatalog();
    const std::vector<VornActor> actors = VornActorApproach::actorsFromResources(approachObjectFile(mob), catalog);
    ASSERT_EQ(actors.size(), 3u);

    const VornActor& live = actors[0];
    EXPECT_EQ(live.identity, (VornMonsterIdentity{kApproachMap, 0}));
    EXPECT_EQ(live.homeX, 3);
    EXPECT_EQ(live.homeY, 4);
    EXPECT_EQ(live.x, 3);
    EXPECT_EQ(live.y, 4);
    EXPECT_EQ(live.slot, 0);
    EXPECT_EQ(live.placementByte, 7);
    EXPECT_EQ(live.monsterId, 1);
    ASSERT_TRUE(live.record);
    EXPECT_EQ(*live.record, catalog[1]);
    EXPECT_EQ(live.hp, 20u);
    EXPECT_EQ(live.alerted, 0);
    EXPECT_EQ(live.life, VornActor::kLive);
    EXPECT_EQ(live.condition, VornActorStatus::Unaffected);

    const VornActor& unnamed = actors[1];
    EXPECT_EQ(unnamed.identity.index, 1u);
    EXPECT_EQ(unnamed.slot, 2);
    // A slot past the last filled entry is no error: the type becomes -1, the record stays empty
    // and the life value says so.
    EXPECT_EQ(unnamed.monsterId, -1);
    EXPECT_FALSE(unnamed.record);
    EXPECT_EQ(unnamed.hp, 0u);
    EXPECT_EQ(unnamed.life, VornActor::kNoRecord);

    // A removed placement keeps its record and full hit points.
    const VornActor& removed = actors[2];
    EXPECT_EQ(removed.x, -128);
    ASSERT_TRUE(removed.record);
    EXPECT_EQ(*removed.record, catalog[0]);
    EXPECT_EQ(removed.hp, 30u);
    EXPECT_EQ(removed.life, VornActor::kRemoved);
}

TEST(RegionalActors, buildRefusesMissingFilesCapacityAndStatistics) {
    const std::vector<std::pair<int, int>> cells107(107, {1, 1});
    EXPECT_EQ(approachActors(cells107).size(), 107u);
    std::vector<std::pair<int, int>> cells108 = cells107;
    cells108.emplace_back(1, 1);
    expectApproachRefusal([&] { approachActors(cells108); }, "monster simulation capacity exceeded");

    // An absent file that still carries a placement is refused; once emptied, it gives no actors
    // and no error.
    VornObjectFile absent = approachObjectFile(approachMob({{1, 1}}));
    absent.present = false;
    expectApproachRefusal([&] { VornActorApproach::actorsFromResources(absent, approachCatalog()); },
                          "missing original monster MOB");
    absent.entities.monsters.clear();
    EXPECT_TRUE(VornActorApproach::actorsFromResources(absent, approachCatalog()).empty());
    // These files are present and have no placements, so the map identity alone causes the
    // refusal: number 0 in one, side value 2 in the other.
    for (const VornMapIdentity& map : {VornMapIdentity{VornSide::Hollin, 0}, VornMapIdentity{VornSide{2}, 23}}) {
        expectApproachRefusal(
            [&] { VornActorApproach::actorsFromResources(approachObjectFile(approachMob({}), map), approachCatalog()); },
            "missing original monster MOB");
    }

    const VornObjectFile file = approachObjectFile(approachMob({{1, 1}}));
    // Both ends of the count limit are tried: 0 and 1093 are refused, while 1092 is accepted
    // below.
    for (const std::size_t count : {0, 1093}) {
        expectApproachRefusal([&] { VornActorApproach::actorsFromResources(file, approachCatalog(count)); },
                              "invalid monster statistics count");
    }
    EXPECT_EQ(VornActorApproach::actorsFromResources(file, approachCatalog(1092)).size(), 1u);

    MobFile beyond = approachMob({{1, 1}});
    beyond.monsterSprites[0] = 2;  // the catalogue holds types 0 and 1
    expectApproachRefusal(
        [&] { VornActorApproach::actorsFromResources(approachObjectFile(beyond), approachCatalog()); },
        "missing monster type statistics");
}

TEST(RegionalActors, classifyPlacesEachViewCellForEveryFacing) {
    // Per facing, the twelve view cells as offsets from the party, written
    // out by hand in query order: own cell, one ahead, one ahead left and
    // right, two ahead centre, left, right, three ahead centre, one left, two
    // left, one right, two right.
    const std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> facings{
        {"north",
         {{0, 0}, {0, 1}, {-1, 1}, {1, 1}, {0, 2}, {-1, 2}, {1, 2}, {0, 3}, {-1, 3}, {-2, 3}, {1, 3}, {2, 3}}},
        {"east",
         {{0, 0}, {1, 0}, {1, 1}, {1, -1}, {2, 0}, {2, 1}, {2, -1}, {3, 0}, {3, 1}, {3, 2}, {3, -1}, {3, -2}}},
        {"south",
         {{0, 0}, {0, -1}, {1, -1}, {-1, -1}, {0, -2}, {1, -2}, {-1, -2}, {0, -3}, {1, -3}, {2, -3}, {-1, -3},
          {-2, -3}}},
        {"west",
         {{0, 0}, {-1, 0}, {-1, -1}, {-1, 1}, {-2, 0}, {-2, -1}, {-2, 1}, {-3, 0}, {-3, -1}, {-3, -2}, {-3, 1},
          {-3, 2}}},
    };
    // Entry i is the first slot of query i + 1. The centre cells start at 0, 3, 6 and 9, the side
    // cells at 12 to 19; for example one ahead left is the third query, with slot 12 and range 2.
    const int firstSlots[] = {0, 3, 12, 13, 6, 14, 15, 9, 16, 18, 17, 19};
    // The range tells the party's cell and the three cells one step ahead apart, then stays 4 from
    // two ahead onwards, so it is not a distance in cells.
    const std::uint32_t ranges[] = {0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    // The row number doubles as the direction value, so the rows must stay in the order north,
    // east, south, west.
    for (std::size_t facing = 0; facing < facings.size(); ++facing) {
        SCOPED_TRACE(facings[facing].first);
        std::vector<std::pair<int, int>> cells;
        for (const auto& [dx, dy] : facings[facing].second) {
            cells.emplace_back(10 + dx, 10 + dy);
        }
        cells.emplace_back(10, 14);  // four ahead or beside: never in view
        cells.emplace_back(14, 10);
        const std::vector<VornActor> actors = approachActors(cells);
        const VornActorView view =
            VornActorApproach::classify(actors, approachCamera(10, 10, static_cast<int>(facing)));
        for (std::size_t i = 0; i < 12; ++i) {
            SCOPED_TRACE(testing::Message() << "query " << i + 1);
            EXPECT_TRUE(view.inView[i]);
            EXPECT_EQ(view.range[i], ranges[i]);
            EXPECT_EQ(view.slots[static_cast<std::size_t>(firstSlots[i])], actors[i].identity);
        }
        EXPECT_FALSE(view.inView[12]);
        EXPECT_FALSE(view.inView[13]);
        EXPECT_EQ(view.range[12], std::nullopt);
        EXPECT_EQ(view.range[13], std::nullopt);
        // Twelve filled slots in all mean that no actor was put in twice and that neither outside
        // actor got a slot.
        int filled = 0;
        for (const auto& slot : view.slots) {
            filled += slot ? 1 : 0;
        }
        EXPECT_EQ(filled, 12);
    }
}

TEST(RegionalActors, classifyFillsSlotsByIndexAndKeepsTheOverflowInView) {
    // Facing east at (10, 10): (11, 11) is one ahead and one to the left.
    const std::vector<VornActor> diagonal = approachActors({{11, 11}});
    const VornActorView one = VornActorApproach::classify(diagonal, approachCamera(10, 10, 1));
    EXPECT_EQ(one.slots[12], diagonal[0].identity);
    EXPECT_EQ(one.range[0], 2u);

    // Four in the party's cell, three in a two-slot cell (two ahead, left,
    // facing north).
    std::vector<VornActor> crowd = approachActors({{5, 5}, {5, 5}, {5, 5}, {5, 5}, {4, 7}, {4, 7}, {4, 7}});
    crowd[1].life = VornActor::kDefeated;  // lifecycle and status play no part
    crowd[2].condition = static_cast<VornActorStatus>(3);
    const VornActorView view = VornActorApproach::classify(crowd, approachCamera(5, 5, 0));
    // Actors take a cell's slots in index order: 0, 1 and 2 fill slots 0 to 2, and actor 3 finds
    // none left but is still in view at range 0.
    EXPECT_EQ(view.slots[0], crowd[0].identity);
    EXPECT_EQ(view.slots[1], crowd[1].identity);
    EXPECT_EQ(view.slots[2], crowd[2].identity);
    EXPECT_TRUE(view.inView[3]);
    EXPECT_EQ(view.range[3], 0u);
    // (4, 7) is offset (-1, 2) from the party, and its two slots, 14 and 20, are not neighbours.
    // Actors 4 and 5 take them, and actor 6 overflows at range 4.
    EXPECT_EQ(view.slots[14], crowd[4].identity);
    EXPECT_EQ(view.slots[20], crowd[5].identity);
    EXPECT_TRUE(view.inView[6]);
    EXPECT_EQ(view.range[6], 4u);
    for (const auto& slot : view.slots) {
        EXPECT_NE(slot, crowd[3].identity);
        EXPECT_NE(slot, crowd[6].identity);
    }
}

TEST(RegionalActors, invariantRefusesCapacityCameraAndOrder) {
    const std::vector<VornActor> actors = approachActors({{1, 1}, {2, 2}});
    const std::string camera = "invalid actor camera";
    const std::string order = "actor identity/order differs from original record order";
    // Coordinates run from 0 to 31 and facings from 0 to 3; each refused camera breaks one limit,
    // and the accepted one sits on them.
    expectApproachRefusal([&] { VornActorApproach::classify(actors, approachCamera(32, 5, 0)); }, camera);
    expectApproachRefusal([&] { VornActorApproach::classify(actors, approachCamera(5, -1, 0)); }, camera);
    expectApproachRefusal([&] { VornActorApproach::classify(actors, approachCamera(5, 5, 4)); }, camera);
    EXPECT_NO_THROW(VornActorApproach::classify(actors, approachCamera(31, 0, 3)));

    std::vector<VornActor> reordered = actors;
    // The index in an identity must equal the position in the vector, so 5 at position 1 is
    // refused.
    reordered[1].identity.index = 5;
    expectApproachRefusal([&] { VornActorApproach::classify(reordered, approachCamera(5, 5, 0)); }, order);
    VornCamera elsewhere = approachCamera(5, 5, 0);
    // The map number is still 23; the side alone differs, which is enough for a mismatch.
    elsewhere.map = VornMapIdentity{VornSide::Umbrane, 23};
    expectApproachRefusal([&] { VornActorApproach::classify(actors, elsewhere); }, order);

    std::vector<VornActor> tooMany(108);
    for (std::size_t i = 0; i < tooMany.size(); ++i) {
        // Correct identities rule out the order check, so the size of 108 is what gets refused.
        tooMany[i].identity = VornMonsterIdentity{kApproachMap, i};
    }
    expectApproachRefusal([&] { VornActorApproach::classify(tooMany, approachCamera(5, 5, 0)); },
                          "monster simulation capacity exceeded");
    expectApproachRefusal([&] { VornActorApproach::occupancy(tooMany); }, "monster simulation capacity exceeded");
}

TEST(RegionalActors, activationOnlyEverTurnsActorsOn) {
    std::vector<VornActor> actors = approachActors({{5, 6}, {9, 9}, {9, 9}});
    actors[2].alerted = 1;
    const VornActorView view = VornActorApproach::classify(actors, approachCamera(5, 5, 0));
    // The view is indexed by actor position, so it must come from this same collection.
    VornActorApproach::activate(actors, view);
    EXPECT_EQ(actors[0].alerted, 1);
    EXPECT_EQ(actors[1].alerted, 0);
    EXPECT_EQ(actors[2].alerted, 1);
}

TEST(RegionalActors, occupancyCountsLiveActorsWithRecordsOnTheGrid) {
    MobFile mob = approachMob({{4, 4}, {4, 4}, {31, 31}, {-128, 4}, {6, 6}, {7, 7}});
    mob.monsters[4].slot = 1;  // past the one table entry: names no species
    std::vector<VornActor> actors = VornActorApproach::actorsFromResources(approachObjectFile(mob), approachCatalog());
    actors[5].life = VornActor::kDefeated;
    const VornActorOccupancy grid = VornActorApproach::occupancy(actors);
    // Rows are 32 entries long, so (4, 4) is entry 132 and (31, 31) is entry 1023. Defeated actors
    // and those without a record leave their cells at 0.
    EXPECT_EQ(grid[4 * 32 + 4], 2u);
    EXPECT_EQ(grid[31 * 32 + 31], 1u);
    EXPECT_EQ(grid[6 * 32 + 6], 0u);
    EXPECT_EQ(grid[7 * 32 + 7], 0u);
    std::uint32_t total = 0;
    for (const std::uint32_t count : grid) {
        total += count;
    }
    // The total catches a count in an unexpected cell. The removed actor at (-128, 4) would land
    // at 4 * 32 - 128 = 0 if it were counted by row and column.
    EXPECT_EQ(total, 3u);
}

// The reach is a square and not the view: facing north, (13, 7) lies three right and three behind
// and is still sensed. At (14, 10) one axis differs by 4, which is too far.
TEST(RegionalActors, dangerSenseReachesThreeCellsOnBothAxes) {
    const VornCamera camera = approachCamera(10, 10, 0);
    EXPECT_TRUE(VornActorApproach::dangerSense(approachActors({{13, 7}}), camera));
    EXPECT_TRUE(VornActorApproach::dangerSense(approachActors({{7, 13}}), camera));
    EXPECT_FALSE(VornActorApproach::dangerSense(approachActors({{14, 10}}), camera));
    EXPECT_FALSE(VornActorApproach::dangerSense(approachActors({{10, 6}}), camera));
    EXPECT_FALSE(VornActorApproach::dangerSense({}, camera));

    std::vector<VornActor> gone = approachActors({{11, 11}});
    // The cell stays within reach, so the life value alone rules the actor out.
    gone[0].life = VornActor::kRemoved;
    EXPECT_FALSE(VornActorApproach::dangerSense(gone, camera));
    // No invariant: actors of another map still count.
    std::vector<VornActor> foreign = approachActors({{11, 11}});
    foreign[0].identity.map = VornMapIdentity{VornSide::Umbrane, 4};
    EXPECT_TRUE(VornActorApproach::dangerSense(foreign, camera));
}

}  // namespace
}  // namespace kestrin
