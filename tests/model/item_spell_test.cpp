// The item spells over a forced or seeded draw: which items each refuses,
// recharging with capped charges, item to gold, and enchanting through the
// item generator, with the FM effects each requests and its waiting when a
// draw's budget is spent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/item_spell.h"
#include "rules/item_prices.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using Category = VornInventoryCategory;
using test::thrownAs;

VornItem itemSpellItem(std::uint8_t material, std::uint8_t id, std::uint8_t state = 0) {
    VornItem item;
    item.material = material;
    item.id = id;
    item.state = state;
    return item;
}

// Services until finished with fresh draws of the budget; the number of passes.
int itemSpellServiceToEnd(VornItemSpellPreparation& preparation, test::DrawBench& bench, std::uint32_t budget) {
    for (int passes = 1;; ++passes) {
        VornConsequenceDraw draw = bench.draw(budget);
        if (preparation.service(draw)) return passes;
    }
}

TEST(VornItemSpellPreparation, refusedItemsFailWithEffect21AndStayUnchanged) {
    struct Case {
        const char* name;
        VornLearnedSpell spell;
        Category category;
        VornItem item;
        std::vector<VornCombatRandom::Draw> tape;  // the rolls a refusal still spends
    };
    const std::vector<Case> cases = {
        {"recharge beyond material 9", 57, Category::Miscellaneous, itemSpellItem(10, 60, 0x40 | 2), {}},
        {"recharge without material", 57, Category::Miscellaneous, itemSpellItem(0, 60, 2), {}},
        {"recharge the unchargeable", 57, Category::Miscellaneous, itemSpellItem(5, 53, 2), {}},
        {"recharge outside the miscellaneous pack", 57, Category::Accessories, itemSpellItem(5, 60, 2), {}},
        {"gold from the untouchable weapon", 39, Category::Weapons, itemSpellItem(0, 34), {}},
        {"enchant the untouchable weapon", 19, Category::Weapons, itemSpellItem(0, 34), {{1, 3, 2}}},
        {"enchant an enchanted weapon", 19, Category::Weapons, itemSpellItem(3, 7), {{1, 3, 1}}},
        {"enchant a worn-out armor", 19, Category::Armor, itemSpellItem(0, 40, 0x80), {{1, 3, 3}}},
        {"enchant an accessory", 19, Category::Accessories, itemSpellItem(0, 50), {{1, 3, 1}}},
        {"enchant an empty slot", 19, Category::Weapons, itemSpellItem(0, 0), {{1, 3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Level 12 rolls 1..3 for an enchant.
        VornItemSpellPreparation preparation(c.spell, 12, c.category, c.item);
        test::DrawBench bench(test::rollTape(c.tape));
        VornConsequenceDraw draw = bench.draw();
        EXPECT_TRUE(preparation.service(draw));
        EXPECT_TRUE(preparation.finished);
        EXPECT_TRUE(preparation.failed);
        EXPECT_EQ(preparation.item, c.item);
        EXPECT_EQ(preparation.gold, 0);
        EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{21}));
        EXPECT_EQ(bench.random.cursor(), c.tape.size());
        // Finished: later calls answer at once and draw nothing.
        EXPECT_TRUE(preparation.service(draw));
        EXPECT_EQ(bench.effects.size(), 1u);
    }
}

TEST(VornItemSpellPreparation, rechargeAddsARollUpTo63KeepingTheTopBits) {
    struct Case {
        std::uint8_t state;
        std::uint32_t roll;
        std::uint8_t recharged;
    };
    const std::vector<Case> cases = {
        {0x40 | 60, 6, 0x40 | 63},
        {0x80 | 2, 4, 0x80 | 6},
        {0xC0 | 63, 1, 0xC0 | 63},
        {0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        const VornItem wand = itemSpellItem(5, 70, c.state);
        VornItemSpellPreparation preparation(57, 1, Category::Miscellaneous, wand);
        test::DrawBench bench(test::rollTape({{1, 6, c.roll}}));
        // No budget: it waits for its roll without a sound.
        VornConsequenceDraw starved = bench.draw(0);
        EXPECT_FALSE(preparation.service(starved));
        EXPECT_TRUE(bench.effects.empty());
        EXPECT_EQ(itemSpellServiceToEnd(preparation, bench, 1), 1);
        EXPECT_FALSE(preparation.failed);
        EXPECT_EQ(preparation.item.state, c.recharged);
        EXPECT_EQ(preparation.item.material, 5);
        EXPECT_EQ(preparation.item.id, 70);
        EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{20}));
    }
}

TEST(VornItemSpellPreparation, itemToGoldSellsAtTheBuyingPriceAndEmptiesTheSlot) {
    const VornItem sword = itemSpellItem(0, 3);
    const std::optional<std::uint32_t> price =
        vornItemPrice(Category::Weapons, sword, VornItemService::buy, 0);
    ASSERT_TRUE(price);
    VornItemSpellPreparation sold(39, 1, Category::Weapons, sword);
    test::DrawBench bench(test::rollTape({}));
    VornConsequenceDraw draw = bench.draw();
    EXPECT_TRUE(sold.service(draw));
    EXPECT_FALSE(sold.failed);
    EXPECT_EQ(sold.gold, static_cast<std::int32_t>(*price));
    EXPECT_EQ(sold.item, VornItem{});
    EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{20}));

    // An empty weapon slot has no price: failed, and silent.
    VornItemSpellPreparation empty(39, 1, Category::Weapons, itemSpellItem(0, 0));
    test::DrawBench quiet(test::rollTape({}));
    VornConsequenceDraw quietDraw = quiet.draw();
    EXPECT_TRUE(empty.service(quietDraw));
    EXPECT_TRUE(empty.failed);
    EXPECT_EQ(empty.gold, 0);
    EXPECT_TRUE(quiet.effects.empty());

    // A miscellaneous slot holds an item by its material: the success cue
    // plays even though an item without an id has no price.
    VornItemSpellPreparation nameless(39, 1, Category::Miscellaneous, itemSpellItem(4, 0));
    test::DrawBench cue(test::rollTape({}));
    VornConsequenceDraw cueDraw = cue.draw();
    EXPECT_TRUE(nameless.service(cueDraw));
    EXPECT_TRUE(nameless.failed);
    EXPECT_EQ(nameless.item, itemSpellItem(4, 0));
    EXPECT_EQ(cue.effects, (std::vector<std::uint32_t>{20}));
}

TEST(VornItemSpellPreparation, enchantTakesTheGeneratedMaterialAndState) {
    for (const Category category : {Category::Weapons, Category::Armor}) {
        SCOPED_TRACE(static_cast<int>(category));
        const VornItem plain = itemSpellItem(0, category == Category::Weapons ? 5 : 40);
        // Level 30 rolls 1..7 and generates at the roll, at most 5.
        VornItemSpellPreparation preparation(19, 30, category, plain);
        test::DrawBench bench(VornCombatRandom(0x5eed));
        const int passes = itemSpellServiceToEnd(preparation, bench, 2);
        EXPECT_GT(passes, 1);  // two draws a pass cannot finish the generator
        ASSERT_TRUE(preparation.candidate);

        // The same source, rolled and generated by hand.
        VornCombatRandom expected(0x5eed);
        const std::uint32_t roll = expected.range(1, 7);
        VornItemCandidate candidate(std::min<std::uint32_t>(roll, 5), category == Category::Weapons
                                                                          ? VornItemCandidate::Enchant::Weapon
                                                                          : VornItemCandidate::Enchant::Armor);
        vornServiceToEnd(candidate, expected, 64);
        EXPECT_EQ(preparation.candidate->level, std::min<std::uint32_t>(roll, 5));
        EXPECT_EQ(preparation.item.material, candidate.item.material);
        EXPECT_EQ(preparation.item.state, candidate.item.state);
        EXPECT_EQ(preparation.item.id, plain.id);
        EXPECT_EQ(bench.random.state(), expected.state());
        EXPECT_FALSE(preparation.failed);
        EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{19}));
    }
}

TEST(VornItemSpellPreparation, refusesOtherSpells) {
    VornItemSpellPreparation preparation(21, 1, Category::Miscellaneous, itemSpellItem(1, 60));
    test::DrawBench bench(test::rollTape({}));
    VornConsequenceDraw draw = bench.draw();
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { preparation.service(draw); }), "Not an item spell");
    EXPECT_FALSE(preparation.finished);
}

}  // namespace
}  // namespace kestrin
