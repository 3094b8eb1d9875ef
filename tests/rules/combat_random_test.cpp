// The combat random source: the pinned sequences that fights replay from, the
// interval and cursor checks, copies, and the replay tape.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "rules/combat_random.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using test::thrownAs;
using Draw = VornCombatRandom::Draw;

// Fights replay from a seed given on the command line: these numbers must
// never change.
TEST(VornCombatRandom, seedOneAndSeed12345GiveThePinnedSequences) {
    // The sequence is checked on three fronts: the drawn value, the raw state left behind and the
    // number of attempts. A change to the generator step or to the mapping onto the interval
    // breaks at least one of them.
    VornCombatRandom one(1);
    // The first raw output of seed 1 is 270369, which also becomes the state. 270369 % 100 is 69,
    // and the lower bound 1 is added, giving 70.
    EXPECT_EQ(one.draw(1, 100), 70u);
    EXPECT_EQ(one.state(), 270369u);
    EXPECT_EQ(one.cursor(), 1u);

    VornCombatRandom twenty(1);
    std::vector<std::uint32_t> rolls;
    // Eight rolls leave the cursor at 8, so this stretch holds no rejected attempt. The first roll
    // uses the same raw output as above: 270369 % 20 is 9, plus 1 gives 10.
    for (int i = 0; i < 8; ++i) {
        rolls.push_back(twenty.range(1, 20));
    }
    EXPECT_EQ(rolls, (std::vector<std::uint32_t>{10, 10, 2, 16, 14, 5, 3, 11}));
    EXPECT_EQ(twenty.state(), 435756210u);
    EXPECT_EQ(twenty.cursor(), 8u);

    VornCombatRandom other(12345);
    std::vector<std::uint32_t> hundreds;
    for (int i = 0; i < 5; ++i) {
        hundreds.push_back(*other.draw(1, 100));
    }
    EXPECT_EQ(hundreds, (std::vector<std::uint32_t>{31, 8, 5, 43, 24}));
}

TEST(VornCombatRandom, refusesAZeroSeedAndBadIntervalsBeforeAdvancing) {
    EXPECT_EQ(thrownAs<std::invalid_argument>([] { VornCombatRandom(0u); }), "combat seed must be nonzero");
    VornCombatRandom random(7);
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { random.draw(5, 4); }), "invalid random interval");
    // The interval 0 to 4294967295 holds 2^32 values, one more than a 32-bit count can express, so
    // it is refused like a reversed one. The cursor and state checks below show that neither
    // refusal used up an attempt.
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { random.draw(0, 4294967295u); }), "invalid random interval");
    EXPECT_EQ(random.cursor(), 0u);
    EXPECT_EQ(random.state(), 7u);
    // The widest accepted interval rejects only an output of 0, which the
    // generator never makes.
    EXPECT_TRUE(random.draw(0, 4294967294u).has_value());
    EXPECT_EQ(random.cursor(), 1u);
}

// Even when the answer is certain, one output is consumed. Skipping the draw for such an interval
// would shift every later roll of a replayed fight.
TEST(VornCombatRandom, aSingleValueIntervalStillAdvances) {
    VornCombatRandom random(99);
    const std::uint32_t before = random.state();
    EXPECT_EQ(random.draw(5, 5), 5u);
    EXPECT_NE(random.state(), before);
    EXPECT_EQ(random.cursor(), 1u);
}

TEST(VornCombatRandom, rejectedAttemptsCountAndRangeRetries) {
    // 1..6 rejects raw outputs 0..3; a tape of raw outputs shows it exactly.
    VornCombatRandom tape(std::vector<Draw>{{1, 6, 3, true}, {1, 6, 4, true}, {1, 6, 2, true}, {1, 6, 11, true}});
    EXPECT_EQ(tape.draw(1, 6), std::nullopt);
    EXPECT_EQ(tape.draw(1, 6), 1u + 4 % 6);
    // range() passes over the rejected 2 by itself and takes 11, giving 1 + 5 = 6. Both attempts
    // count, so the four entries leave the cursor at 4.
    EXPECT_EQ(tape.range(1, 6), 1u + 11 % 6);
    EXPECT_EQ(tape.cursor(), 4u);
}

TEST(VornCombatRandom, copiesGoOnIndependentlyWithTheSameValues) {
    VornCombatRandom source(4242);
    source.draw(1, 10);
    VornCombatRandom copy = source;
    std::vector<std::uint32_t> fromSource;
    std::vector<std::uint32_t> fromCopy;
    for (int i = 0; i < 20; ++i) {
        fromSource.push_back(source.range(1, 1000));
    }
    // The twenty rolls of the source have not moved the copy, which still stands at the one draw
    // made before copying.
    EXPECT_EQ(copy.cursor(), 1u);
    for (int i = 0; i < 20; ++i) {
        fromCopy.push_back(copy.range(1, 1000));
    }
    EXPECT_EQ(fromSource, fromCopy);
    EXPECT_EQ(source, copy);
}

TEST(VornCombatRandom, aRebuiltContinuationGoesOnWithTheSameSequence) {
    VornCombatRandom source(2024);
    for (int i = 0; i < 7; ++i) {
        source.draw(1, 6);
    }
    // The continuation carries the state and the attempt count together. Both must be restored,
    // since the comparison at the end covers the whole source and not just the coming values.
    const VornJourneyRandomState saved = source.continuation();
    EXPECT_TRUE(saved.valid);
    EXPECT_EQ(saved.state, source.state());
    EXPECT_EQ(saved.draws, 7u);
    VornCombatRandom rebuilt(saved);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(rebuilt.draw(1, 1000), source.draw(1, 1000));
    }
    EXPECT_EQ(rebuilt, source);
}

TEST(VornCombatRandom, refusesInvalidContinuationsAndTapeContinuations) {
    // A nonzero state without the valid flag is refused, and so is a set flag with the state left
    // at its default.
    VornJourneyRandomState invalid;
    invalid.state = 5;
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { VornCombatRandom{invalid}; }), "Invalid combat continuation");
    VornJourneyRandomState zero;
    zero.valid = true;
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { VornCombatRandom{zero}; }), "Invalid combat continuation");
    const VornCombatRandom tape(std::vector<Draw>{});
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { tape.continuation(); }),
              "Diagnostic tape is not a durable continuation");
}

TEST(VornCombatRandom, theCursorNeverWraps) {
    VornJourneyRandomState last;
    last.valid = true;
    last.state = 9;
    // One step below the maximum allows exactly one more attempt. The next one throws before the
    // state moves, and a bad interval is still reported first, even with the cursor exhausted.
    last.draws = std::numeric_limits<std::uint64_t>::max() - 1;
    VornCombatRandom random(last);
    random.draw(1, 2);
    EXPECT_EQ(random.cursor(), std::numeric_limits<std::uint64_t>::max());
    const std::uint32_t state = random.state();
    EXPECT_EQ(thrownAs<std::overflow_error>([&] { random.draw(1, 2); }), "combat random cursor exhausted");
    EXPECT_EQ(random.state(), state);
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { random.draw(2, 1); }), "invalid random interval");
}

TEST(VornCombatRandom, replayChecksEveryRequestAgainstTheTape) {
    struct Case {
        const char* name;
        Draw entry;
        std::uint32_t lo;
        std::uint32_t hi;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"other bounds", {1, 6, 3, false}, 1, 20, "combat random request differs from tape"},
        {"value above", {1, 6, 7, false}, 1, 6, "combat random value outside request"},
        {"value below", {2, 6, 1, false}, 2, 6, "combat random value outside request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the last field false the entry is a finished value, compared with the request's
        // bounds and returned unmapped.
        VornCombatRandom tape(std::vector<Draw>{c.entry});
        EXPECT_EQ(thrownAs<std::invalid_argument>([&] { tape.draw(c.lo, c.hi); }), c.message);
        EXPECT_EQ(tape.cursor(), 1u);  // the entry counts as used
        // The failed request has used the only entry, so repeating it finds the tape empty and no
        // longer moves the cursor.
        EXPECT_EQ(thrownAs<std::invalid_argument>([&] { tape.draw(c.lo, c.hi); }), "combat random tape exhausted");
        EXPECT_EQ(tape.cursor(), 1u);
    }
    VornCombatRandom good(std::vector<Draw>{{1, 20, 17, false}});
    EXPECT_EQ(good.draw(1, 20), 17u);
    // A tape runs no generator, so the state stays at 1 whatever is drawn.
    EXPECT_EQ(good.state(), 1u);
}

TEST(VornCombatRandom, replayCopiesShareTheTape) {
    VornCombatRandom tape(std::vector<Draw>{{1, 2, 1, false}, {1, 2, 2, false}});
    tape.draw(1, 2);
    // The copy starts at the same position but keeps its own: both then read the second entry, and
    // neither takes it from the other.
    VornCombatRandom copy = tape;
    EXPECT_EQ(copy.draw(1, 2), 2u);
    EXPECT_EQ(tape.draw(1, 2), 2u);
    EXPECT_TRUE(copy.replaying());
}

}  // namespace
}  // namespace kestrin
