// The random item generator: every branch forced with a tape of rolls, the
// forced kinds and enchant variants, the level bounds, and resuming after a
// spent budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "rules/item_generation.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using test::thrownAs;
using Draw = VornCombatRandom::Draw;
using Category = VornInventoryCategory;

// The parts of a finished candidate that the tests compare. The frame is left out because
// generateFromTape checks it itself.
struct GeneratedItem {
    Category category;
    std::uint8_t material;
    std::uint8_t id;
    std::uint8_t state;
};

// Services the candidate over exactly the tape's requests and reads the item.
GeneratedItem generateFromTape(VornItemCandidate candidate, const std::vector<Draw>& tape) {
    test::DrawBench bench{VornCombatRandom(tape)};
    VornConsequenceDraw draw = bench.draw();
    EXPECT_TRUE(candidate.service(draw));
    EXPECT_EQ(bench.random.cursor(), tape.size());
    EXPECT_EQ(candidate.item.frame, 0);
    return {candidate.category, candidate.item.material, candidate.item.id, candidate.item.state};
}

// Takes plain ints so that a case can write a material as a sum of its parts, such as 58 + 62 + 2.
void expectItem(const GeneratedItem& item, Category category, int material, int id, int state) {
    EXPECT_EQ(item.category, category);
    EXPECT_EQ(item.material, material);
    EXPECT_EQ(item.id, id);
    EXPECT_EQ(item.state, state);
}

TEST(VornItemCandidate, refusesLevelsOutsideOneToSeven) {
    // Just below and just above the range, and the largest unsigned value, which is what a level
    // of -1 would turn into. Both constructors have to refuse them.
    for (const std::uint32_t level : {0u, 8u, 4294967295u}) {
        EXPECT_EQ(thrownAs<std::invalid_argument>([&] { VornItemCandidate{level}; }),
                  "Unsupported generated item level");
        EXPECT_EQ(thrownAs<std::invalid_argument>([&] { VornItemCandidate(level, VornItemCandidate::Enchant::Armor); }),
                  "Unsupported generated item level");
    }
}

TEST(VornItemCandidate, levelOneWeaponIsPlainAfterFourDraws) {
    // The rolls are category, kind, id and a last one that changes nothing at this level. 40 is
    // the highest category roll shown to give a weapon at level 1, as 41 gives armor in the table
    // below.
    const GeneratedItem item = generateFromTape(
        VornItemCandidate(1), {{1, 100, 40, false}, {1, 100, 10, false}, {1, 6, 3, false}, {1, 100, 99, false}});
    expectItem(item, Category::Weapons, 0, 3, 0);
}

TEST(VornItemCandidate, branchesByCategoryAndKindRolls) {
    struct Case {
        const char* name;
        std::uint32_t level;
        std::vector<Draw> tape;
        Category category;
        int material;
        int id;
        int state;
    };
    // A Draw reads low bound, high bound, result. The first roll picks the category, and above
    // level 1 a high one leaves the choice to the kind roll: 61 then 11 gives armor 13, 61 then 56
    // an accessory, 61 then 81 a miscellaneous item. Later rolls pick a group, a row in it and a
    // step in the row: row 0 of the weapon materials gives 36 + 7 = 43, row 1 gives 45 + 2 = 47. A
    // miscellaneous item's state is its last roll plus 2, so 8 gives 10.
    const std::vector<Case> cases = {
        {"level 1 armor", 1, {{1, 100, 41}, {1, 100, 1}, {1, 7, 7}, {1, 100, 1}}, Category::Armor, 0, 7, 0},
        {"level 1 misc", 1, {{1, 100, 86}, {1, 100, 1}, {1, 9, 2}, {1, 100, 1}, {1, 15, 15}, {1, 8, 8}},
         Category::Miscellaneous, 2, 15, 10},
        {"weapon material row 0, state roll missed",
         3, {{1, 100, 35}, {1, 100, 31}, {7, 17, 17}, {1, 100, 70}, {1, 100, 70}, {3, 7, 7}, {1, 20, 9}},
         Category::Weapons, 43, 17, 0},
        {"weapon material row 1 with a state",
         2, {{1, 100, 1}, {1, 100, 86}, {30, 33, 30}, {1, 100, 1}, {1, 100, 71}, {1, 4, 2}, {1, 20, 10}, {1, 6, 6}},
         Category::Weapons, 47, 30, 6},
        {"level 7 material is 58", 7, {{1, 100, 1}, {1, 80, 61}, {18, 29, 29}, {1, 100, 70}, {1, 100, 1},
                                       {13, 13, 13}, {1, 20, 1}},
         Category::Weapons, 58, 29, 0},
        {"armor id 8 without a drawn id", 2, {{1, 100, 60}, {1, 100, 71}, {1, 100, 99}, {1, 100, 100}, {1, 2, 2}},
         Category::Armor, 58 + 62 + 2, 8, 0},
        {"armor element row 2", 4, {{1, 100, 50}, {1, 100, 10}, {1, 7, 4}, {1, 100, 80}, {1, 100, 50}, {2, 4, 3}},
         Category::Armor, 18, 4, 0},
        {"accessory attribute row 7", 5, {{1, 100, 70}, {1, 100, 30}, {1, 100, 61}, {1, 100, 88}, {3, 5, 4}},
         Category::Accessories, 113, 1, 0},
        {"accessory material", 2, {{1, 100, 61}, {1, 100, 56}, {1, 100, 20}, {1, 100, 71}, {1, 4, 4}},
         Category::Accessories, 49, 2, 0},
        {"accessory element row 5", 6, {{1, 100, 100}, {1, 80, 80}, {8, 10, 9}, {1, 100, 21}, {1, 100, 96},
                                        {2, 3, 3}},
         Category::Accessories, 36, 9, 0},
        {"attribute row 0", 3, {{1, 100, 61}, {1, 100, 11}, {1, 100, 99}, {1, 100, 15}, {2, 5, 5}},
         Category::Armor, 63, 13, 0},
        {"misc by kind roll", 3, {{1, 100, 61}, {1, 100, 81}, {1, 9, 9}, {1, 100, 1}, {31, 40, 40}, {1, 8, 1}},
         Category::Miscellaneous, 9, 40, 3},
        {"armor 11 or 12", 2, {{1, 100, 100}, {1, 100, 46}, {11, 12, 12}, {1, 100, 1}, {1, 100, 1}, {1, 4, 1}},
         Category::Armor, 37, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh candidate per case, since a serviced one keeps its phase and would draw no more.
        expectItem(generateFromTape(VornItemCandidate(c.level), c.tape), c.category, c.material, c.id, c.state);
    }
}

TEST(VornItemCandidate, forcedKindsChooseCategoryAndIdButTheRollsAreStillDrawn) {
    struct Case {
        std::int32_t kind;
        Category category;
        int id;
    };
    // The kind counts through the categories: weapons up to 34, armor from 35, accessories from
    // 49, and the id is the distance from the start, so 48 is armor 13. Kind -1 wraps to 255 in
    // the id byte. No id roll is on the tape, as the kind already fixes it.
    const std::vector<Case> cases = {
        {-1, Category::Weapons, 255}, {34, Category::Weapons, 34}, {35, Category::Armor, 0}, {48, Category::Armor, 13}, {49, Category::Accessories, 0},
        {59, Category::Accessories, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Two rolls of 99 would not lead to a weapon by themselves, so the forced kind must
        // override them. They stay on the tape because the candidate still draws them.
        expectItem(generateFromTape(VornItemCandidate(1, c.kind), {{1, 100, 99}, {1, 100, 99}, {1, 100, 1}}),
                   c.category, 0, c.id, 0);
    }
    // Kind 60: a miscellaneous item whose kind byte (its material) is 0.
    expectItem(generateFromTape(VornItemCandidate(2, std::optional<std::int32_t>(60)),
                                {{1, 100, 1}, {1, 100, 1}, {1, 100, 1}, {16, 30, 20}, {1, 8, 1}}),
               Category::Miscellaneous, 0, 20, 3);
}

TEST(VornItemCandidate, enchantVariantsFixTheCategory) {
    // Both ends of the category roll. In the branch table a 1 leads to a weapon and a 100 never
    // does, yet here the enchant variant alone decides.
    for (const std::uint32_t roll : {1u, 100u}) {
        expectItem(generateFromTape(VornItemCandidate(1, VornItemCandidate::Enchant::Armor),
                                    {{1, 100, roll}, {1, 100, 5}, {1, 7, 2}, {1, 100, 1}}),
                   Category::Armor, 0, 2, 0);
        expectItem(generateFromTape(VornItemCandidate(1, VornItemCandidate::Enchant::Weapon),
                                    {{1, 100, roll}, {1, 100, 5}, {1, 6, 2}, {1, 100, 1}}),
                   Category::Weapons, 0, 2, 0);
    }
    // The armor variant holds 60 as its enchantRoll, a first roll that gives armor in the branch
    // table.
    const VornItemCandidate armor(3, VornItemCandidate::Enchant::Armor);
    EXPECT_TRUE(armor.enchanted);
    EXPECT_EQ(armor.enchantRoll, 60u);
}

TEST(VornItemCandidate, levelSixNeverMakesMiscellaneousItemsOrHighWeapons) {
    // The kind roll at level 6 runs from 1 to 80, while the miscellaneous case above needed 81 and
    // the weapon ids from 30 needed 86. Many seeds are tried because the rolls are real here and
    // not taped.
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        VornCombatRandom random(seed);
        VornItemCandidate candidate(6);
        VornConsequenceDraw draw = test::budgetDraw(random, 64);
        ASSERT_TRUE(candidate.service(draw));
        EXPECT_LE(candidate.kindRoll, 80u);
        EXPECT_NE(candidate.category, Category::Miscellaneous);
        if (candidate.category == Category::Weapons) {
            // 29 is the top of the range 18 to 29, the highest weapon range that a kind roll of at
            // most 80 reached in the table.
            EXPECT_LE(candidate.item.id, 29);
        }
    }
}

TEST(VornItemCandidate, servicingInPiecesGivesTheItemOfOneServicing) {
    // The budget is lowered to 64 at once.
    VornCombatRandom capped(5);
    VornItemCandidate first(4);
    VornConsequenceDraw generous = test::budgetDraw(capped, 1000);
    ASSERT_TRUE(first.service(generous));
    // Counted down from 64 and not from 1000, which shows that the cap is applied to the caller's
    // own budget.
    EXPECT_EQ(generous.budget, 64u - capped.cursor());

    // Two draws are the two rolls; the rest follows with a fresh budget.
    VornCombatRandom random(11);
    VornItemCandidate split(3);
    VornConsequenceDraw two = test::budgetDraw(random, 2);
    // Service returns false when the budget runs out before the item is finished. The phase tells
    // the next call where to go on, so the two rolls are not drawn again.
    EXPECT_FALSE(split.service(two));
    EXPECT_EQ(split.phase, 2u);
    EXPECT_EQ(random.cursor(), 2u);

    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        for (std::uint32_t level = 1; level <= 7; ++level) {
            VornCombatRandom whole(seed);
            VornItemCandidate once(level);
            VornConsequenceDraw all = test::budgetDraw(whole, 64);
            ASSERT_TRUE(once.service(all));

            VornCombatRandom pieces(seed);
            VornItemCandidate stepwise(level);
            int calls = 0;
            for (;;) {
                // A budget of 1 stops the candidate after every draw, so each point where it can
                // pause is tried for this seed and level.
                VornConsequenceDraw one = test::budgetDraw(pieces, 1);
                ++calls;
                if (stepwise.service(one)) {
                    break;
                }
            }
            EXPECT_EQ(stepwise, once) << seed << " " << level;
            // Equal generators mean that the pauses neither cost nor skipped a roll. An equal item
            // alone would not show an extra draw at the end.
            EXPECT_EQ(pieces, whole);
            // One call makes at most one draw, and an item without a forced kind takes at least
            // four, as the plain weapon of level 1 does.
            EXPECT_GE(calls, 4);
            VornConsequenceDraw more = test::budgetDraw(pieces, 5);
            EXPECT_TRUE(stepwise.service(more));  // finished stays finished
            // The untouched budget shows that a finished candidate draws nothing, so calling it
            // again does not shift the rolls of whatever comes next.
            EXPECT_EQ(more.budget, 5u);
        }
    }
}

}  // namespace
}  // namespace kestrin
