// A killed monster's drop: gold and gems, the roll against the drop level's
// chance, the generated item and its storage, the arena map, the Hollin
// trophy, saturating sums and resuming after a spent budget.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "rules/monster_drop.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using test::thrownAs;
using Draw = VornCombatRandom::Draw;

// Each case builds a candidate from a staging, a monster record, a map and two numbers, then reads
// the candidate's own staging and outcome. The constructor already settles the money and the
// trophy, so some cases never call service; the random part runs only there, through a budgeted
// draw. The helpers script that part: dropTape lists the expected draws and dropServiced runs the
// candidate to its end and checks that the tape is used up. The record built here leaves every
// byte zero except hit points, gold, gems and drop level.
VornMonsterRecord dropRecord(std::uint16_t gold, std::uint8_t gems, std::uint8_t level) {
    std::array<std::uint8_t, VornMonsterRecord::kSize> bytes{};
    bytes[20] = 10;  // base hit points
    // Gold is stored low byte first: 300 is 0x012C, so byte 42 gets 0x2C and byte 43 gets 0x01.
    bytes[42] = static_cast<std::uint8_t>(gold & 0xFF);
    bytes[43] = static_cast<std::uint8_t>(gold >> 8);
    bytes[44] = gems;
    bytes[45] = level;
    return VornMonsterRecord(bytes);
}

const VornMapIdentity kDropHollin(VornSide::Hollin, 4);
const VornMapIdentity kDropUmbrane(VornSide::Umbrane, 4);

// A level-1 generation: armor id 2 after four draws.
const std::vector<Draw> kDropArmorRolls = {{1, 100, 50}, {1, 100, 1}, {1, 7, 2}, {1, 100, 1}};

// The roll is scripted even when nothing drops; the four generation draws follow only for an item,
// so a tape has one entry or five.
std::vector<Draw> dropTape(std::uint32_t roll, bool withItem) {
    std::vector<Draw> tape = {{1, 100, roll}};
    if (withItem) {
        tape.insert(tape.end(), kDropArmorRolls.begin(), kDropArmorRolls.end());
    }
    return tape;
}

VornMonsterDropCandidate dropServiced(VornMonsterDropCandidate candidate, const std::vector<Draw>& tape) {
    VornCombatRandom random(tape);
    VornConsequenceDraw draw = test::budgetDraw(random, 64);
    EXPECT_TRUE(candidate.service(draw));
    // Comparing the cursor with the tape length catches a candidate that stops early, for instance
    // one that skips generation after a winning roll.
    EXPECT_EQ(random.cursor(), tape.size());
    return candidate;
}

TEST(VornMonsterDropCandidate, addsGoldAndGemsAndRollsAgainstTheLevel) {
    struct Case {
        const char* name;
        std::uint8_t level;
        std::uint32_t roll;
        bool drops;
    };
    // Rolls 10 and 11 sit on either side of the level 1 limit. Level 7 drops nothing even on a
    // roll of 1, yet it still uses up that roll.
    const std::vector<Case> cases = {
        {"level 1 roll 10 drops", 1, 10, true},
        {"level 1 roll 11 does not", 1, 11, false},
        {"level 3 roll 51 does not", 3, 51, false},
        {"level 7 never", 7, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornTreasureStaging staging;
        // Starting from 5 shows that the drop adds to the staged gold instead of replacing it: 5 +
        // 300 = 305.
        staging.gold = 5;
        const VornMonsterDropCandidate drop = dropServiced(
            VornMonsterDropCandidate(staging, dropRecord(300, 2, c.level), kDropHollin, 7, 3),
            dropTape(c.roll, c.drops));
        EXPECT_EQ(drop.staging.gold, 305u);
        EXPECT_EQ(drop.staging.gems, 2u);
        EXPECT_EQ(drop.outcome, c.drops ? 1u : 0u);
        EXPECT_EQ(drop.staging.storedItems(), c.drops);
        EXPECT_EQ(drop.staging.ready, c.drops);
        EXPECT_EQ(drop.revision, 7u);
        if (c.drops) {
            EXPECT_EQ(drop.category, VornRewardCategory::Armor);
            EXPECT_EQ(drop.staging.armor[0], (VornItem{0, 2, 0, 0}));
        }
    }
}

TEST(VornMonsterDropCandidate, higherLevelsAlwaysGenerateAnItem) {
    for (const std::uint8_t level : {4, 5, 6}) {
        for (std::uint32_t seed = 1; seed <= 30; ++seed) {
            // A seeded generator replaces the tape here, so neither the roll nor the generated
            // item is fixed in advance.
            VornCombatRandom random(seed);
            VornMonsterDropCandidate drop(VornTreasureStaging{}, dropRecord(0, 0, level), kDropUmbrane, 0, 3);
            VornConsequenceDraw draw = test::budgetDraw(random, 64);
            ASSERT_TRUE(drop.service(draw));
            EXPECT_EQ(drop.outcome, 1u) << int(level) << " " << seed;
            EXPECT_TRUE(drop.staging.storedItems());
        }
    }
}

TEST(VornMonsterDropCandidate, levelZeroAndTheArenaNeedNoDraw) {
    VornCombatRandom none(std::vector<Draw>{});
    // With a budget of 0 and an empty tape, service can finish only if it asks for no draw at all.
    VornConsequenceDraw draw = test::budgetDraw(none, 0);
    VornMonsterDropCandidate plain(VornTreasureStaging{}, dropRecord(40, 1, 0), kDropHollin, 0, 3);
    EXPECT_TRUE(plain.service(draw));
    EXPECT_EQ(plain.staging.gold, 40u);
    EXPECT_FALSE(plain.staging.ready);

    for (const VornSide side : {VornSide::Hollin, VornSide::Umbrane}) {
        // Level 4 would otherwise give an item and kind 89 a trophy on the Hollin side, but map 85
        // suppresses both along with the 40 gold and the gem.
        VornMonsterDropCandidate arena(VornTreasureStaging{}, dropRecord(40, 1, 4), VornMapIdentity(side, 85), 0, 89);
        EXPECT_TRUE(arena.service(draw));
        EXPECT_EQ(arena.staging, VornTreasureStaging{});
    }
    // The constructor refuses level 8 even on the arena map, where nothing would be dropped.
    EXPECT_EQ(thrownAs<std::invalid_argument>([] {
                  VornMonsterDropCandidate(VornTreasureStaging{}, dropRecord(0, 0, 8), VornMapIdentity(VornSide::Hollin, 85),
                                           0, 3);
              }),
              "Monster drop field above 7 not supported yet");
}

TEST(VornMonsterDropCandidate, kindEightyNineLeavesItsWeaponOnHollinMaps) {
    VornTreasureStaging staging;
    // The slot is filled beforehand so that the test shows what gets overwritten: the first three
    // values become 0, 90 and 0, while the last keeps its 7.
    staging.weapons[0] = VornItem{12, 5, 3, 7};
    VornMonsterDropCandidate hollin(staging, dropRecord(0, 0, 0), kDropHollin, 0, 89);
    EXPECT_EQ(hollin.staging.weapons[0], (VornItem{0, 90, 0, 7}));
    EXPECT_TRUE(hollin.staging.ready);
    VornMonsterDropCandidate umbrane(staging, dropRecord(0, 0, 0), kDropUmbrane, 0, 89);
    EXPECT_EQ(umbrane.staging.weapons[0], staging.weapons[0]);
    VornMonsterDropCandidate other(staging, dropRecord(0, 0, 0), kDropHollin, 0, 88);
    EXPECT_EQ(other.staging.weapons[0], staging.weapons[0]);
}

TEST(VornMonsterDropCandidate, aFullCategoryLosesTheItemButKeepsTheMoney) {
    VornTreasureStaging staging;
    for (int i = 0; i < 10; ++i) {
        staging.insert(VornRewardCategory::Armor, VornItem{0, 1, 0, 0});
    }
    // Cleared after the inserts, so the final comparison also shows that a lost item does not mark
    // the staging ready.
    staging.ready = false;
    const VornMonsterDropCandidate drop =
        dropServiced(VornMonsterDropCandidate(staging, dropRecord(9, 3, 1), kDropHollin, 0, 3), dropTape(1, true));
    // Outcome 2 means an item was generated but found no room; its four draws are still spent.
    EXPECT_EQ(drop.outcome, 2u);
    VornTreasureStaging expected = staging;
    expected.gold = 9;
    expected.gems = 3;
    EXPECT_EQ(drop.staging, expected);
}

TEST(VornMonsterDropCandidate, moneyAddsUpToTheLargestAmountAndStops) {
    VornTreasureStaging staging;
    // Adding 65535 would pass the 32-bit maximum by 65240, so the sum has to clamp instead of
    // wrapping; the gems already start at the maximum.
    staging.gold = 4294967000u;
    staging.gems = 4294967295u;
    const VornMonsterDropCandidate drop(staging, dropRecord(65535, 255, 0), kDropHollin, 0, 3);
    EXPECT_EQ(drop.staging.gold, 4294967295u);
    EXPECT_EQ(drop.staging.gems, 4294967295u);
}

TEST(VornMonsterDropCandidate, aBudgetOfOneTakesTheRollAndGenerationGoesOnLater) {
    VornCombatRandom random(dropTape(10, true));
    VornMonsterDropCandidate drop(VornTreasureStaging{}, dropRecord(0, 0, 1), kDropHollin, 0, 3);
    VornConsequenceDraw one = test::budgetDraw(random, 1);
    EXPECT_FALSE(drop.service(one));
    // Phase 1 records that the roll is done, so the next call must not roll again. The final
    // cursor of 5 confirms it: one roll plus four generation draws.
    EXPECT_EQ(drop.phase, 1u);
    VornConsequenceDraw rest = test::budgetDraw(random, 64);
    EXPECT_TRUE(drop.service(rest));
    EXPECT_EQ(drop.outcome, 1u);
    EXPECT_EQ(random.cursor(), 5u);
}

}  // namespace
}  // namespace kestrin
