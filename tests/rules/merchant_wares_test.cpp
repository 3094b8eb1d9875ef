// Merchant stock: generation into both halves' shops, the complete and
// depleted checks with their shape refusals, possible items, and the bank's
// daily interest.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "rules/bank.h"
#include "rules/merchant_wares.h"
#include "support/rules/rule_checks.h"
#include "support/rules/town_economy.h"

namespace kestrin {
namespace {

// A stock generated from a fixed seed, serviced 64 draws at a time.
VornMerchantWares generatedWares(std::uint32_t seed = 0xC0FFEEu) { return test::generatedMerchantWares(seed); }

VornServiceEconomy economyOf(const VornMerchantWares& wares) {
    VornServiceEconomy economy;
    economy.wares = wares;
    return economy;
}

// Removes a slot from a category and closes the gap, as a purchase does.
void merchantBuy(VornItemPack& category, std::size_t slot) {
    category[slot] = VornItem{};
    vornCompactItems(category);
}

TEST(VornMerchantStock, aGeneratedStockPassesBothChecks) {
    for (const std::uint32_t seed : {1u, 0xC0FFEEu, 0xDEADBEEFu}) {
        SCOPED_TRACE(seed);
        const VornMerchantWares wares = generatedWares(seed);
        EXPECT_NO_THROW(vornValidateMerchantWares(wares));
        EXPECT_NO_THROW(vornValidateCurrentServiceEconomy(economyOf(wares)));
        for (const auto& half : wares) {
            for (const auto& shop : half) {
                for (const auto& category : shop) {
                    EXPECT_EQ(category[8], VornItem{});
                }
            }
        }
    }
}

// Runs a fresh generator to the end with draws of one budget.
VornMerchantStockCandidate merchantServiced(VornCombatRandom& source, std::uint32_t budget) {
    VornMerchantStockCandidate candidate;
    for (;;) {
        VornConsequenceDraw draw = test::budgetDraw(source, budget);
        if (candidate.service(draw)) {
            return candidate;
        }
    }
}

TEST(VornMerchantStock, servicingInPiecesGivesTheSameStock) {
    VornCombatRandom wholeSource(77u);
    const VornMerchantStockCandidate whole = merchantServiced(wholeSource, 1000);  // lowered to 64
    EXPECT_EQ(whole.total, 160u);  // twenty items a shop
    EXPECT_EQ(whole.side, 2u);
    for (const std::uint32_t budget : {1u, 2u, 64u}) {
        SCOPED_TRACE(budget);
        VornCombatRandom pieceSource(77u);
        EXPECT_EQ(merchantServiced(pieceSource, budget), whole);
        EXPECT_EQ(pieceSource, wholeSource);
    }
}

TEST(VornMerchantStock, purchasesLeaveADepletedButNoLongerCompleteStock) {
    VornMerchantWares wares = generatedWares();
    VornItemPack& weapons = wares[0][0][0];
    ASSERT_NE(weapons[0].id, 0);
    merchantBuy(weapons, 0);
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { vornValidateMerchantWares(wares); }),
              "Invalid generated merchant wares");
    EXPECT_NO_THROW(vornValidateCurrentServiceEconomy(economyOf(wares)));

    VornMerchantWares empty{};
    EXPECT_NO_THROW(vornValidateCurrentServiceEconomy(economyOf(empty)));
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { vornValidateMerchantWares(empty); }),
              "Invalid generated merchant wares");

    VornMerchantWares impossible{};
    impossible[0][0][2][0] = VornItem{0, 1, 0, 0};  // a plain ring: no Hollin shop 0 level makes one
    EXPECT_EQ(test::thrownAs<std::invalid_argument>(
                  [&] { vornValidateCurrentServiceEconomy(economyOf(impossible)); }),
              "Invalid current merchant economy");
}

TEST(VornMerchantStock, shapeRefusalsComeFromBothChecks) {
    struct Case {
        const char* name;
        std::size_t slot;
        VornItem item;
        const char* message;
    };
    const Case cases[] = {
        {"worn item", 0, VornItem{0, 3, 0, 1}, "Invalid merchant occupied prefix"},
        {"state above 63", 0, VornItem{0, 3, 64, 0}, "Invalid merchant occupied prefix"},
        {"gap before an item", 1, VornItem{0, 3, 0, 0}, "Invalid merchant occupied prefix"},
        {"ninth slot", 8, VornItem{0, 3, 0, 0}, "Invalid merchant occupied prefix"},
        {"dirty empty slot", 0, VornItem{5, 0, 0, 0}, "Invalid merchant empty record"},
    };
    // Every shop before the spoilt one is whole, so the shape is what fails.
    const VornMerchantWares generated = generatedWares();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornMerchantWares wares = generated;
        VornItemPack& armor = wares[1][3][1];
        for (std::size_t slot = 0; slot < 9; ++slot) {
            armor[slot] = VornItem{};
        }
        if (c.slot == 8) {
            for (std::size_t slot = 0; slot < 8; ++slot) {
                armor[slot] = VornItem{0, 3, 0, 0};
            }
        }
        armor[c.slot] = c.item;
        EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { vornValidateMerchantWares(wares); }), c.message);
        EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { vornValidateCurrentServiceEconomy(economyOf(wares)); }),
                  c.message);
    }
}

TEST(VornMerchantStock, possibleItemsByLevelAndCategory) {
    struct Case {
        std::uint32_t level;
        std::uint32_t category;
        VornItem item;
        bool possible;
    };
    const Case cases[] = {
        {1, 0, VornItem{0, 5, 0, 0}, true},     // plain level-1 weapon
        {1, 0, VornItem{37, 5, 0, 0}, false},   // level 1 is never enchanted
        {2, 0, VornItem{37, 5, 0, 0}, true},    // material row 0 at level 2: 37..40
        {2, 0, VornItem{41, 5, 0, 0}, false},
        {6, 0, VornItem{44, 30, 0, 0}, false},  // level 6 weapons stop at id 29
        {1, 1, VornItem{0, 8, 0, 0}, false},    // level-1 armor stops at id 7
        {1, 2, VornItem{0, 1, 0, 0}, false},    // no level-1 accessories
        {3, 2, VornItem{59, 1, 0, 0}, false},   // attribute row 0 at level 3: 60..63
        {3, 2, VornItem{60, 1, 0, 0}, true},
        {1, 3, VornItem{1, 15, 10, 0}, true},
        {1, 3, VornItem{1, 16, 10, 0}, false},
        {6, 3, VornItem{1, 61, 5, 0}, false},   // no level-6 miscellaneous items
        {7, 0, VornItem{0, 5, 0, 0}, false},
        {2, 0, VornItem{37, 5, 0, 1}, false},   // worn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << "/" << c.category << "/" << int{c.item.material} << "/"
                                        << int{c.item.id});
        EXPECT_EQ(vornPossibleMerchantItem(c.level, c.category, c.item), c.possible);
    }
}

TEST(VornBankInterest, onePercentADayStoppingAtTheLargestBalance) {
    EXPECT_EQ(vornBankInterest(0), 0u);
    EXPECT_EQ(vornBankInterest(99), 99u);
    EXPECT_EQ(vornBankInterest(100), 101u);
    EXPECT_EQ(vornBankInterest(4252442867u), 4294967295u);
    EXPECT_EQ(vornBankInterest(4252442868u), 4294967295u);
    EXPECT_EQ(vornBankInterest(std::numeric_limits<std::uint32_t>::max()), 4294967295u);
    const VornBankBalances grown = vornPrepareBankInterest(VornBankBalances{1000, 250});
    EXPECT_EQ(grown, (VornBankBalances{1010, 252}));
}

}  // namespace
}  // namespace kestrin
