// The indoor classification of monsters: which view cells the walls leave
// visible (the solid-bit table, including the two cells where it differs
// from the object test), which slots the monsters of a cell take, and who is
// counted at all.
#include "view/indoor_scene.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <vector>

#include "support/host/thrown_message.h"
#include "support/rules/monster_file.h"

namespace kestrin {
namespace {

constexpr VornMapIdentity kIndoorActorsMap{VornSide::Hollin, 3};
constexpr std::int32_t kIndoorActorsX = 10;
constexpr std::int32_t kIndoorActorsY = 12;

// The maze bit of each wall position's solid bit, from the position table.
constexpr std::array<std::size_t, 44> kIndoorActorsSolidSlot{
    25, 28, 27, 29, 26, 20, 23, 22, 24, 21, 11, 16, 12, 17, 15, 19, 14, 18, 13, 34, 32, 0,
    30, 1,  8,  2,  7,  6,  9,  5,  10, 4,  31, 3,  33, 35, 39, 38, 37, 36, 40, 41, 42, 43,
};

std::array<bool, 308> indoorActorsWalls(std::initializer_list<std::size_t> solidPositions) {
    // All bits start open and each named position sets its own bit: position 2 sets bit 27 and
    // position 7 sets bit 22. The table holds each number from 0 to 43 once, so two positions
    // never share a bit, and bits from 44 up stay clear.
    std::array<bool, 308> bits{};
    for (const std::size_t p : solidPositions) {
        bits[kIndoorActorsSolidSlot[p]] = true;
    }
    return bits;
}

VornCamera indoorActorsCamera(VornDirection facing = VornDirection::North) {
    return VornCamera(kIndoorActorsMap, kIndoorActorsX, kIndoorActorsY, facing);
}

// The cell at (lateral, forward) from the camera, stepped as the facing
// turns: forward north (0, +1), east (+1, 0), south (0, -1), west (-1, 0);
// the viewer's right is the next facing's forward.
std::array<std::int32_t, 2> indoorActorsCell(VornDirection facing, std::int32_t lateral, std::int32_t forward) {
    constexpr std::array<std::array<std::int32_t, 2>, 4> step{{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};
    // The facing's numeric value indexes the steps, so the enum has to run north, east, south,
    // west from 0. The mask turns west's right, index 4, back to north at 0. Facing east, lateral
    // 1 and forward 2 give (10 + 2, 12 - 1), that is (12, 11).
    const auto d = static_cast<std::size_t>(facing);
    const auto& ahead = step[d];
    const auto& right = step[(d + 1) & 3];
    return {kIndoorActorsX + lateral * right[0] + forward * ahead[0],
            kIndoorActorsY + lateral * right[1] + forward * ahead[1]};
}

VornMonsterRecord indoorActorsRecord() {
    return VornMonsterFormat::parse(fixtures::monFile({fixtures::MonRecord::combatProfileB()}))[0];
}

VornActor indoorActor(std::uint64_t index, std::int32_t lateral, std::int32_t forward,
                      VornDirection facing = VornDirection::North) {
    VornActor actor;
    actor.identity = {kIndoorActorsMap, index};
    // The facing has to be the one the test's camera uses, or the actor lands in a different view
    // cell than the test names.
    const auto cell = indoorActorsCell(facing, lateral, forward);
    actor.x = cell[0];
    actor.y = cell[1];
    actor.record = indoorActorsRecord();
    actor.hp = 20;
    actor.life = VornActor::kLive;
    return actor;
}

// Actors at the given cells, indexed in list order.
std::vector<VornActor> indoorActorsAt(std::initializer_list<std::array<std::int32_t, 2>> cells) {
    std::vector<VornActor> actors;
    for (const auto& cell : cells) {
        actors.push_back(indoorActor(actors.size(), cell[0], cell[1]));
    }
    return actors;
}

// Which slot holds actor `index`, if any.
std::optional<std::size_t> indoorActorsSlotOf(const VornActorView& view, std::uint64_t index) {
    // Comparing the index alone is enough because these lists use a single map. An empty result
    // means that no slot was given, not that the monster is out of sight; inView tells that
    // separately.
    for (std::size_t s = 0; s < view.slots.size(); ++s) {
        if (view.slots[s] && view.slots[s]->index == index) {
            return s;
        }
    }
    return std::nullopt;
}

TEST(IndoorActorVisibility, followsTheSolidBitsOfTheWallsBetween) {
    struct Case {
        std::uint64_t position;
        std::initializer_list<std::size_t> walls;
        bool hidden;
    };
    // Each row names the solid walls and leaves the rest open. Some walls hide a cell alone and
    // others only together: position 5 stays visible behind wall 2 but is hidden by walls 2 and 1,
    // or by 6 and 0. Straight ahead one wall is enough, 2 for position 7, 7 for position 14 and 14
    // for position 27, and the walls beside it change nothing. Position 2, the own cell, stays
    // visible with walls 0 to 9 all solid.
    const Case cases[] = {
        {2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
        {7, {}, false},
        {7, {2}, true},
        {7, {7, 6, 8}, false},
        {14, {7}, true},
        {14, {13, 15}, false},
        {27, {14}, true},
        {27, {26, 28}, false},
        {5, {2}, false},
        {5, {2, 1}, true},
        {5, {6, 0}, true},
        {9, {8, 3}, true},
        {9, {8}, false},
        {9, {2, 4}, true},
        {12, {2}, true},
        {12, {7, 5}, true},
        {12, {6, 13}, true},
        {12, {5, 13}, false},  // the object test hides this one
        {12, {7}, false},
        {16, {15, 9}, true},
        {16, {7, 8}, true},
        {16, {15}, false},
        {23, {12}, true},
        {23, {24}, true},
        {23, {13, 5}, true},
        {23, {13}, false},
        {31, {16}, true},
        {31, {30}, true},
        {31, {15, 8}, true},
        {31, {9}, false},
        {25, {7}, true},
        {25, {26, 12}, true},
        {25, {14}, false},
        {29, {7}, true},  // the object test leaves this one visible
        {29, {28, 15}, true},
        {29, {14, 16}, true},
        {29, {28}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vornIndoorActorHidden(c.position, indoorActorsWalls(c.walls)), c.hidden)
            << "position " << c.position;
    }
}

TEST(IndoorActorVisibility, refusesAPositionThatNamesNoViewCell) {
    // With no walls at all these positions still throw, so an unknown one is never answered as
    // visible. 43 is the last wall position and 44 lies one past the table.
    for (const std::uint64_t position : {0u, 3u, 26u, 43u, 44u}) {
        EXPECT_THROW(vornIndoorActorHidden(position, {}), std::logic_error);
        EXPECT_EQ(test::thrownBy([&] { vornIndoorActorHidden(position, {}); }), "Unknown indoor actor query");
    }
}

TEST(IndoorActorClassification, fillsTheOwnCellsThreeSlotsAndSeesAFourthWithoutOne) {
    const auto actors = indoorActorsAt({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    const VornActorView view = vornClassifyIndoorActors({}, indoorActorsCamera(), actors);

    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(view.slots[i], (VornMonsterIdentity{kIndoorActorsMap, i}));
    }
    // Being in view and having a slot are separate results: the fourth monster has no slot, yet it
    // counts as seen at range 0.
    EXPECT_FALSE(indoorActorsSlotOf(view, 3));
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(view.inView[i]);
        EXPECT_EQ(view.range[i], 0u);
    }
    // The view has more entries than this list has actors, and an entry past the end of the list
    // reads as not in view.
    EXPECT_FALSE(view.inView[4]);
}

TEST(IndoorActorClassification, theLastPlaceOneAheadIsTakenOverUnlessTheOwnCellIsFull) {
    // A fourth monster one ahead replaces the third in slot 5.
    const VornActorView ahead =
        vornClassifyIndoorActors({}, indoorActorsCamera(), indoorActorsAt({{0, 1}, {0, 1}, {0, 1}, {0, 1}}));
    // Slots 3 and 4 stay with the first two monsters. Only slot 5 changes hands, from monster 2 to
    // monster 3.
    EXPECT_EQ(indoorActorsSlotOf(ahead, 0), 3u);
    EXPECT_EQ(indoorActorsSlotOf(ahead, 1), 4u);
    EXPECT_FALSE(indoorActorsSlotOf(ahead, 2));
    EXPECT_EQ(indoorActorsSlotOf(ahead, 3), 5u);
    EXPECT_EQ(ahead.range[3], 1u);

    // With the party's cell full, the third one ahead gets nothing.
    const VornActorView full = vornClassifyIndoorActors(
        {}, indoorActorsCamera(), indoorActorsAt({{0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 1}}));
    EXPECT_EQ(indoorActorsSlotOf(full, 3), 3u);
    EXPECT_EQ(indoorActorsSlotOf(full, 4), 4u);
    // With slots 0 to 2 taken, monsters 3 and 4 still get slots 3 and 4, but slot 5 stays empty.
    // Monster 5 is in view all the same.
    EXPECT_FALSE(indoorActorsSlotOf(full, 5));
    EXPECT_FALSE(full.slots[5]);
    EXPECT_TRUE(full.inView[5]);
}

TEST(IndoorActorClassification, aWallAheadSensesTheStraightCellsButHidesTheOthers) {
    const auto actors = indoorActorsAt({{0, 1}, {-1, 2}, {0, 2}});
    // Wall 2 stands directly ahead. The cells one and two straight ahead still count as in view at
    // range 1, but the one at (-1, 2) gets neither view nor range. Being sensed through the wall
    // gives no slot, so the slots equal those of an empty view.
    const VornActorView view = vornClassifyIndoorActors(indoorActorsWalls({2}), indoorActorsCamera(), actors);

    EXPECT_TRUE(view.inView[0]);
    EXPECT_EQ(view.range[0], 1u);
    EXPECT_FALSE(view.inView[1]);
    EXPECT_FALSE(view.range[1]);
    EXPECT_TRUE(view.inView[2]);
    EXPECT_EQ(view.range[2], 1u);
    EXPECT_EQ(view.slots, VornActorView{}.slots);
}

TEST(IndoorActorClassification, theTwoFarRightCellsShareTheirBackSlots) {
    // Two at (+2, 3): slot 19, then 23; one at (+1, 3) after them finds 23
    // taken and goes on to 25.
    const auto actors = indoorActorsAt({{2, 3}, {2, 3}, {1, 3}, {1, 3}, {2, 3}});
    const VornActorView view = vornClassifyIndoorActors({}, indoorActorsCamera(), actors);
    // Cell (2, 3) offers slots 19 and 23, and cell (1, 3) offers 17, 23 and 25. Slots go out in
    // list order, so monster 3 passes over the taken 23, and monster 4 finds both of its slots
    // used. It keeps its view and range without one.
    EXPECT_EQ(indoorActorsSlotOf(view, 0), 19u);
    EXPECT_EQ(indoorActorsSlotOf(view, 1), 23u);
    EXPECT_EQ(indoorActorsSlotOf(view, 2), 17u);
    EXPECT_EQ(indoorActorsSlotOf(view, 3), 25u);
    EXPECT_FALSE(indoorActorsSlotOf(view, 4));
    EXPECT_TRUE(view.inView[4]);
    EXPECT_EQ(view.range[4], 4u);
}

TEST(IndoorActorClassification, everyViewCellKeepsItsSlotsAndRangeInAllFacings) {
    struct Cell {
        std::int32_t lateral;
        std::int32_t forward;
        std::size_t slot;
        std::uint32_t range;
    };
    // The slot is the first one of each cell. Range is 0 in the own cell, 1 for the cells straight
    // ahead at each distance, and 4 for the cells to the side.
    const Cell cells[] = {
        {0, 0, 0, 0},   {0, 1, 3, 1},   {-1, 1, 12, 4}, {1, 1, 13, 4},  {0, 2, 6, 1},   {-1, 2, 14, 4},
        {1, 2, 15, 4},  {0, 3, 9, 1},   {-1, 3, 16, 4}, {-2, 3, 18, 4}, {1, 3, 17, 4},  {2, 3, 19, 4},
    };
    for (const auto facing : {VornDirection::North, VornDirection::East, VornDirection::South, VornDirection::West}) {
        // One actor goes into each cell, so none competes for a first slot. Actor i belongs to
        // cells[i], and the four outsiders come after them, which the two loops below depend on.
        std::vector<VornActor> actors;
        for (const Cell& cell : cells) {
            actors.push_back(indoorActor(actors.size(), cell.lateral, cell.forward, facing));
        }
        // Cells outside the view: behind, beside and four ahead.
        actors.push_back(indoorActor(actors.size(), 0, -1, facing));
        actors.push_back(indoorActor(actors.size(), -1, 0, facing));
        actors.push_back(indoorActor(actors.size(), 0, 4, facing));
        // The view reaches two cells to the side at three ahead, so this one is just past its left
        // edge.
        actors.push_back(indoorActor(actors.size(), -3, 3, facing));
        const VornActorView view = vornClassifyIndoorActors({}, indoorActorsCamera(facing), actors);
        for (std::size_t i = 0; i < std::size(cells); ++i) {
            EXPECT_EQ(indoorActorsSlotOf(view, i), cells[i].slot) << "facing " << int(facing) << " cell " << i;
            EXPECT_EQ(view.range[i], cells[i].range);
        }
        for (std::size_t i = std::size(cells); i < actors.size(); ++i) {
            EXPECT_FALSE(view.inView[i]) << "facing " << int(facing) << " actor " << i;
        }
    }
}

TEST(IndoorActorClassification, countsOnlyLiveMonstersWithHitPointsAndARecord) {
    // The first five monsters each break one condition. They use up no slots either, so monster 5,
    // last in the same cell, gets slot 0.
    std::vector<VornActor> actors = indoorActorsAt({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
    actors[0].hp = 0;
    // Read as signed this is -2147483648, so an unsigned test for nonzero hit points would wrongly
    // count the monster.
    actors[1].hp = 0x80000000u;  // negative as a signed number
    actors[2].record = std::nullopt;
    actors[3].life = VornActor::kDefeated;
    actors[4].life = VornActor::kRemoved;
    const VornActorView view = vornClassifyIndoorActors({}, indoorActorsCamera(), actors);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(view.inView[i]) << i;
    }
    EXPECT_EQ(indoorActorsSlotOf(view, 5), 0u);
}

TEST(IndoorActorClassification, refusesMoreActorsThanTheViewHolds) {
    // The actors stand five ahead, outside the view, so the limit applies to the length of the
    // list and not to the monsters seen. 108 are refused, and after one is removed 107 pass.
    std::vector<VornActor> actors(108, indoorActor(0, 0, 5));
    EXPECT_EQ(test::thrownBy([&] { vornClassifyIndoorActors({}, indoorActorsCamera(), actors); }),
              "Indoor actor classification exceeds reference capacity");
    actors.pop_back();
    EXPECT_NO_THROW(vornClassifyIndoorActors({}, indoorActorsCamera(), actors));
}

}  // namespace
}  // namespace kestrin
