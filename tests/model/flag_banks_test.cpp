// Quest flags, quest items and game flags: index rules, both world halves,
// the event and checked changes and their refusals.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/game_flags.h"
#include "model/quest_banks.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using test::thrownBy;

// Both halves share one array, and the position is the half times 30 plus the index, so flag 0 of
// half 1 is stored at 30.
TEST(VornQuestFlags, keepsThirtyFlagsPerWorldHalf) {
    VornQuestFlags flags;
    flags.set(1, 0);
    EXPECT_TRUE(flags.flags[30]);
    EXPECT_TRUE(flags.isSet(1, 0));
    EXPECT_FALSE(flags.isSet(0));  // the flat forms address the first half
    // 29 is the last index the flat form accepts, and it reaches the same flag as half 0, index
    // 29.
    flags.set(29);
    EXPECT_TRUE(flags.isSet(0, 29));
    flags.clear(1, 0);
    EXPECT_FALSE(flags.flags[30]);
}

// The message depends on the form called: the forms with a half report side/index, while the flat
// forms and `checkedIndex` report the range 0..29. Index 30 must be refused in half 0 although the
// array has a position 30, because that belongs to half 1.
TEST(VornQuestFlags, refusesIndicesOutsideTheirHalf) {
    VornQuestFlags flags;
    const std::vector<std::pair<std::function<void()>, std::string>> refusals = {
        {[&] { flags.set(2, 0); }, "Invalid quest-flag side/index"},
        {[&] { flags.set(0, 30); }, "Invalid quest-flag side/index"},
        {[&] { (void)flags.isSet(0, -1); }, "Invalid quest-flag side/index"},
        {[&] { flags.clear(1, 30); }, "Invalid quest-flag side/index"},
        {[&] { flags.set(30); }, "Quest flag index outside 0..29"},
        {[&] { (void)flags.isSet(-1); }, "Quest flag index outside 0..29"},
        {[&] { VornQuestFlags::checkedIndex(30); }, "Quest flag index outside 0..29"},
    };
    for (const auto& [action, message] : refusals) {
        EXPECT_EQ(thrownBy(action), message);
    }
    // Equality with an untouched bank shows that none of the refused calls stored anything.
    EXPECT_EQ(flags, VornQuestFlags{});
    EXPECT_FALSE(VornQuestFlags::validIndex(-1));
    EXPECT_TRUE(VornQuestFlags::validIndex(29));
    EXPECT_EQ(VornQuestFlags::checkedIndex(0), 0);
}

// The index is the item id minus 82, so 166 maps to 84, the last counter. Ids on either side give
// an empty optional, and -1 must not wrap round into a large unsigned index.
TEST(VornQuestItems, mapsItemIdsEightyTwoToOneHundredSixtySix) {
    EXPECT_EQ(VornQuestItems::indexForItemId(81), std::nullopt);
    EXPECT_EQ(VornQuestItems::indexForItemId(82), 0u);
    EXPECT_EQ(VornQuestItems::indexForItemId(166), 84u);
    EXPECT_EQ(VornQuestItems::indexForItemId(167), std::nullopt);
    EXPECT_EQ(VornQuestItems::indexForItemId(-1), std::nullopt);
}

// Counters are 32 bits wide, but an event change keeps only the low 8 bits of the result. 300 + 1
// = 301 becomes 45, and 0 - 1 becomes 255. 4000000000 is a multiple of 256, so adding one leaves
// 1.
TEST(VornQuestItems, eventChangesKeepTheCountInTheByteRange) {
    struct Case {
        std::uint32_t before;
        bool grant;
        std::uint32_t after;
    };
    for (const Case& c : {Case{0, true, 1}, Case{255, true, 0}, Case{300, true, 45}, Case{0, false, 255},
                          Case{1, false, 0}, Case{256, false, 255}, Case{4000000000u, true, 1}}) {
        SCOPED_TRACE(c.before);
        VornQuestItems items;
        items.counts[7] = c.before;
        c.grant ? items.eventGrant(7) : items.eventTake(7);
        EXPECT_EQ(items.counts[7], c.after);
    }
}

// Unlike the event changes, these neither wrap nor reduce to a byte. At 0 or at the 32-bit maximum
// they return false and leave the counter alone, so the caller has to check the result.
TEST(VornQuestItems, checkedChangesRefuseAtTheEndsOfTheCounter) {
    VornQuestItems items;
    EXPECT_FALSE(items.decrement(0));
    EXPECT_EQ(items.counts[0], 0u);
    EXPECT_TRUE(items.increment(0));
    EXPECT_EQ(items.counts[0], 1u);
    EXPECT_TRUE(items.decrement(0));
    items.counts[84] = std::numeric_limits<std::uint32_t>::max();
    EXPECT_FALSE(items.increment(84));
    EXPECT_EQ(items.counts[84], std::numeric_limits<std::uint32_t>::max());
}

// 85 is the first index past the last counter. Here the refusal is an exception and not a false
// return, for the checked changes as well as the event ones.
TEST(VornQuestItems, refusesAnIndexAboveEightyFourBeforeStoring) {
    VornQuestItems items;
    const std::vector<std::function<void()>> actions = {
        [&] { items.eventGrant(85); }, [&] { items.eventTake(85); }, [&] { items.increment(85); },
        [&] { items.decrement(1000); }};
    for (const auto& action : actions) {
        EXPECT_THROW(action(), std::out_of_range);
    }
    EXPECT_EQ(items, VornQuestItems{});
}

// The position is the half times 256 plus the index: half 1, index 17 gives 256 + 17 = 273.
TEST(VornGameFlags, keepsTwoHundredFiftySixFlagsPerWorldHalf) {
    VornGameFlags flags;
    flags.set(1, 0);
    EXPECT_TRUE(flags.flags[256]);
    EXPECT_FALSE(flags.isSet(0));
    flags.set(255);
    EXPECT_TRUE(flags.flags[255]);
    // Position 511 is index 255 of the second half, so this shows that the flat form touched only
    // the first.
    EXPECT_FALSE(flags.flags[511]);
    flags.clear(1, 0);
    EXPECT_FALSE(flags.isSet(1, 0));
    EXPECT_EQ(VornGameFlags::checkedIndex(1, 17), 273u);
}

// The array is taken in storage order, first half first: value 511 becomes half 1, index 255, and
// value 3 is flat flag 3.
TEST(VornGameFlags, buildsFromFiveHundredTwelveValuesInOrder) {
    std::array<bool, 512> values{};
    values[511] = true;
    values[3] = true;
    const VornGameFlags flags(values);
    EXPECT_TRUE(flags.isSet(1, 255));
    EXPECT_TRUE(flags.isSet(3));
    EXPECT_TRUE(flags.flags == values);
    // A new bank starts without a lend token; one comes into being when `token()` is first called.
    EXPECT_TRUE(flags.borrowOwner.empty());
}

TEST(VornGameFlags, checksTheSideBeforeTheIndexAndStoresNothingOnRefusal) {
    VornGameFlags flags;
    const std::vector<std::pair<std::function<void()>, std::string>> refusals = {
        {[&] { flags.set(2, 300); }, "Invalid game-flag side"},
        {[&] { (void)flags.isSet(2, 0); }, "Invalid game-flag side"},
        {[&] { flags.set(0, 256); }, "Game flag index outside 0..255"},
        {[&] { flags.clear(1, -1); }, "Game flag index outside 0..255"},
        {[&] { flags.set(-1); }, "Game flag index outside 0..255"},
        {[&] { (void)flags.isSet(256); }, "Game flag index outside 0..255"},
    };
    for (const auto& [action, message] : refusals) {
        EXPECT_EQ(thrownBy(action), message);
    }
    EXPECT_TRUE((flags.flags == std::array<bool, 512>{}));
}

// The token belongs to one particular object, not to its flag values. A copy therefore starts
// without one, and assignment replaces the flags but leaves the target's existing token in place.
TEST(VornGameFlags, copiesTheFlagsButNeverTheLendToken) {
    VornGameFlags flags;
    flags.set(1, 5);
    const auto token = flags.borrowOwner.token();
    const VornGameFlags copy = flags;
    EXPECT_TRUE(copy.isSet(1, 5));
    EXPECT_TRUE(copy.borrowOwner.empty());

    VornGameFlags target;
    // The target needs a token of its own before the assignment, otherwise there would be nothing
    // to show as kept.
    target.borrowOwner.token();
    const auto* kept = target.borrowOwner.state;
    target = flags;
    EXPECT_EQ(target.borrowOwner.state, kept);
    EXPECT_TRUE(target.isSet(1, 5));
    // Copying from the bank must not end its token, since the original owner still exists.
    EXPECT_TRUE(token->alive);
}

TEST(VornGameplayBorrowOwner, endsItsTokenWhenTheOwnerGoesAway) {
    // Declared outside the inner scope so that this shared pointer keeps the state readable after
    // its owner is destroyed. A holder can then learn from `alive` that the owner is gone without
    // touching the owner itself.
    std::shared_ptr<VornGameplayBorrowOwner::State> token;
    {
        VornGameFlags flags;
        token = flags.borrowOwner.token();
        EXPECT_EQ(flags.borrowOwner.token(), token);  // created once
        EXPECT_EQ(token->activeBorrows, 0u);
        EXPECT_EQ(token->generation, 0u);
        EXPECT_TRUE(token->alive);
    }
    EXPECT_FALSE(token->alive);
}

}  // namespace
}  // namespace kestrin
