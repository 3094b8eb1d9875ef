// Bank transfers and typed amounts; the tavern's food purchases, drinks, tips
// and rumours.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rules/bank.h"
#include "rules/tavern.h"

namespace kestrin {
namespace {

// Calls the bank and tavern rules as plain functions and compares what they return with literal
// values. Each call receives its balances, food, roll or map as arguments, so the checks share no
// state and their order does not matter. Expected refusals come in two forms: a status in the
// returned value, beside balances left as they were, or an exception for input outside the
// accepted range. The two helpers at the top build the map identity, a side and a number, by which
// the tavern rules choose a town's offer and texts.
constexpr VornMapIdentity bankTavernHollin(std::uint16_t number) { return {VornSide::Hollin, number}; }
constexpr VornMapIdentity bankTavernUmbrane(std::uint16_t number) { return {VornSide::Umbrane, number}; }

TEST(VornBankTransfer, movesOrReportsWhyNot) {
    struct Case {
        std::uint32_t source;
        std::uint32_t destination;
        // Wider than the balances, because ten typed digits reach 9999999999 while a 32-bit
        // balance ends at 4294967295.
        std::uint64_t amount;
        // Holds the status first, then both balances after the call: moving 5 from 5 to 7 gives
        // status 0, then 0 and 12.
        VornBankTransfer expected;
    };
    // The first row shows the order of the tests: with amount 0 and an empty source the answer is
    // 1, not the 2 of an empty source.
    const std::vector<Case> cases{
        {0, 7, 0, {1, 0, 7}},        // nothing asked, even from an empty balance
        {0, 7, 1, {2, 0, 7}},        // the source is empty
        {5, 7, 6, {3, 5, 7}},        // the source is short
        {5, 7, 5, {0, 0, 12}},       // everything moves
        {5, 7, 9999999999, {3, 5, 7}},  // the largest typed amount exceeds any balance
        {4294967295u, 0, 4294967295u, {0, 0, 4294967295u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " " << c.destination << " " << c.amount);
        EXPECT_EQ(vornTransferBank(c.source, c.destination, c.amount), c.expected);
    }
}

TEST(VornBankTransfer, refusesToOverflowTheDestination) {
    // 4294967290 + 6 is 4294967296, one past the 32-bit range, so the call throws; with 5 the sum
    // lands exactly on the maximum and is accepted.
    EXPECT_THROW(vornTransferBank(10, 4294967290u, 6), std::overflow_error);
    EXPECT_EQ(vornTransferBank(10, 4294967290u, 5), (VornBankTransfer{0, 5, 4294967295u}));
}

TEST(VornBankAmount, parsesUpToTenDecimalDigits) {
    EXPECT_EQ(vornBankAmount(""), 0u);
    EXPECT_EQ(vornBankAmount("0000000001"), 1u);
    EXPECT_EQ(vornBankAmount("9999999999"), 9999999999u);
    EXPECT_EQ(vornBankAmount("250"), 250u);
    // Length is counted in characters, not in value: eleven zeros are refused although the number
    // would be 0. Signs and blanks count as non-digits.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"00000000000", "Bank amount exceeds ten digits"},
        {"12a", "Bank amount requires decimal digits"},
        {"-1", "Bank amount requires decimal digits"},
        {" 1", "Bank amount requires decimal digits"},
    };
    for (const auto& [text, message] : refused) {
        SCOPED_TRACE(text);
        try {
            vornBankAmount(text);
            // Reached when nothing was thrown. An exception of another type passes the handler
            // below and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(VornTavernFood, purchasesSetTheFoodOfTheWholeParty) {
    struct Case {
        std::uint64_t members;
        std::uint16_t food;
        std::uint32_t gold;
        bool buy;
        VornMapIdentity map;
        // Status, food and gold after the call. A purchase sets the food instead of adding to it:
        // six members with 3 end at 90, not 93, for 10 gold. A party already at or above that
        // amount gets status 1 and pays nothing.
        VornFoodPurchase expected;
    };
    const std::vector<Case> cases{
        {6, 3, 100, true, bankTavernHollin(28), {0, 90, 90}},
        {6, 90, 100, true, bankTavernHollin(28), {1, 90, 100}},
        {6, 200, 100, true, bankTavernHollin(28), {1, 200, 100}},
        {6, 3, 9, true, bankTavernHollin(28), {2, 3, 9}},
        {6, 3, 100, false, bankTavernHollin(28), {3, 3, 100}},
        {6, 3, 100, true, bankTavernHollin(32), {4, 3, 100}},
        {2, 0, 300, true, bankTavernUmbrane(35), {0, 240, 50}},  // the shared third offer
        {1, 0, 100, true, bankTavernHollin(30), {0, 60, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.map.number << " members " << c.members << " food " << c.food);
        EXPECT_EQ(vornBuyFood(c.members, c.food, c.gold, c.buy, c.map), c.expected);
    }
}

TEST(VornTavernFood, refusesAnOfferBeyondSixteenBits) {
    // 65535 / 120 = 546 members fit; 547 do not.
    EXPECT_EQ(vornBuyFood(546, 0, 1000, true, bankTavernHollin(49)).food, 65520u);
    // 547 * 120 is 65640, past 65535; this throws, unlike a short purse, which returns status 2.
    EXPECT_THROW(vornBuyFood(547, 0, 1000, true, bankTavernHollin(49)), std::invalid_argument);
}

// Rolls run from 1 to 100, and the edge lies between 25, which raises 3 to 4, and 26, which leaves
// it. At 255 the result stays put, since one more would wrap a byte to 0.
TEST(VornTavernDrink, aLowRollMakesDrunkerWithoutWrapping) {
    EXPECT_EQ(vornTavernDrinkCondition(0, 1), 1);
    EXPECT_EQ(vornTavernDrinkCondition(3, 25), 4);
    EXPECT_EQ(vornTavernDrinkCondition(3, 26), 3);
    EXPECT_EQ(vornTavernDrinkCondition(3, 100), 3);
    EXPECT_EQ(vornTavernDrinkCondition(255, 1), 255);
    EXPECT_THROW(vornTavernDrinkCondition(0, 0), std::invalid_argument);
    EXPECT_THROW(vornTavernDrinkCondition(0, 101), std::invalid_argument);
}

TEST(VornTavernTexts, tipsAndRumoursByTown) {
    EXPECT_EQ(vornTavernTipText(bankTavernHollin(28), 0), 30u);
    EXPECT_EQ(vornTavernTipText(bankTavernHollin(30), 14), 59u);
    EXPECT_EQ(vornTavernTipText(bankTavernHollin(49), 1), 61u);
    EXPECT_EQ(vornTavernTipText(bankTavernUmbrane(31), 9), 49u);
    EXPECT_EQ(vornTavernTipText(bankTavernUmbrane(77), 2), 52u);
    EXPECT_EQ(vornTavernRumorText(bankTavernHollin(30), 37), 17u);
    EXPECT_EQ(vornTavernRumorText(bankTavernUmbrane(29), 4), 4u);
    EXPECT_EQ(vornTavernRumorText(bankTavernUmbrane(50), 10), 20u);
    // Map 32 has no texts and throws here, while buying food on the same map returns status 4.
    EXPECT_THROW(vornTavernTipText(bankTavernHollin(32), 0), std::invalid_argument);
    EXPECT_THROW(vornTavernRumorText(bankTavernHollin(32), 0), std::invalid_argument);

    // The step back to 0 depends on the town: after 14 for Hollin 28, after 9 for Umbrane 29.
    EXPECT_EQ(vornTavernNextTip(bankTavernHollin(28), 13), 14);
    EXPECT_EQ(vornTavernNextTip(bankTavernHollin(28), 14), 0);
    EXPECT_EQ(vornTavernNextTip(bankTavernUmbrane(29), 8), 9);
    EXPECT_EQ(vornTavernNextTip(bankTavernUmbrane(29), 9), 0);
    EXPECT_EQ(vornTavernNextTip(bankTavernUmbrane(29), 255), 0);  // the byte wraps first
}

}  // namespace
}  // namespace kestrin
