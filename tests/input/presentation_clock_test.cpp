// Presentation clock: exact DOS tick boundaries and the overflow checks at the
// top of the 64-bit range.
#include "input/presentation_clock.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace kestrin {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

template <typename F>
void expectExhausted(F f) {
    try {
        f();
        FAIL() << "no overflow";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "Presentation clock exhausted");
    }
}

TEST(PresentationClock, afterFindsTickStartsExactly) {
    struct Case { std::uint64_t ns; std::uint32_t ticks; std::uint64_t expected; };
    const Case cases[] = {
        {0, 0, 0},
        {0, 1, 54'925'439},
        {54'925'438, 0, 0},
        {54'925'439, 0, 54'925'439},
        {1'000'000'000, 0, 988'657'897},
        {1'000'000'000, 1, 1'043'583'336},
        // one full block of ticks lands exactly on 10^13 ns
        {0, 182'065, 10'000'000'000'000},
        {kMax, 0, 18'446'744'073'655'013'320ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PresentationClock::after(c.ns, c.ticks), c.expected) << c.ns << " + " << c.ticks;
    }
}

TEST(PresentationClock, afterNeverPrecedesTheTickContainingTheTime) {
    // The start of the containing tick is never later than the time itself,
    // and the next tick starts strictly after it.
    const std::uint64_t times[] = {1, 999, 54'925'440, 123'456'789'012, 9'999'999'999'999,
                                   10'000'000'000'001, kMax / 3};
    for (std::uint64_t ns : times) {
        EXPECT_LE(PresentationClock::after(ns, 0), ns);
        EXPECT_GT(PresentationClock::after(ns, 1), ns);
    }
}

TEST(PresentationClock, afterMillisecondsRoundsUp) {
    struct Case { std::uint64_t ms; std::uint32_t ticks; std::uint64_t expected; };
    const Case cases[] = {
        {0, 0, 0},
        {0, 1, 55},
        {55, 0, 55},
        {100, 1, 110},
        {1000, 18, 1978},
        {PresentationClock::kLargestMilliseconds, 0, 18'446'744'073'656},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PresentationClock::afterMilliseconds(c.ms, c.ticks), c.expected)
            << c.ms << " + " << c.ticks;
    }
}

TEST(PresentationClock, overflowsThrowInsteadOfWrapping) {
    // The last tick whose start fits is the one containing 2^64 - 1; the next
    // passes the index limit check but fails in the final addition.
    expectExhausted([] { PresentationClock::after(kMax, 1); });
    // An index beyond the limit fails before any start is computed.
    expectExhausted([] { PresentationClock::after(kMax, 0xFFFFFFFFu); });
    expectExhausted([] { PresentationClock::afterMilliseconds(PresentationClock::kLargestMilliseconds + 1, 0); });
    expectExhausted([] { PresentationClock::afterMilliseconds(PresentationClock::kLargestMilliseconds, 1); });
    expectExhausted([] { PresentationClock::fromMilliseconds(18'446'744'073'710); });
    expectExhausted([] { PresentationClock::checkedAdd(kMax, 1); });
    expectExhausted([] { PresentationClock::checkedAdd(kMax / 2 + 1, kMax / 2 + 1); });
}

TEST(PresentationClock, largestTickIndexIsTheLastAccepted) {
    // Tick 335,850,753,874 is the last index whose block does not overflow;
    // its start itself is past 2^64 - 1, so only the addition fails.
    const std::uint64_t last = PresentationClock::kLargestTick;
    const std::uint32_t ticks = static_cast<std::uint32_t>(last - 335'850'645'977ull);
    expectExhausted([&] { PresentationClock::after(kMax, ticks); });
    expectExhausted([&] { PresentationClock::after(kMax, ticks + 1); });
}

TEST(PresentationClock, edgesOfTheMillisecondAndAdditionRange) {
    EXPECT_EQ(PresentationClock::fromMilliseconds(18'446'744'073'709), 18'446'744'073'709'000'000ull);
    EXPECT_EQ(PresentationClock::fromMilliseconds(0), 0u);
    EXPECT_EQ(PresentationClock::fromMilliseconds(55), 55'000'000u);
    EXPECT_EQ(PresentationClock::checkedAdd(kMax, 0), kMax);
    EXPECT_EQ(PresentationClock::checkedAdd(kMax - 5, 5), kMax);
}

TEST(PresentationClock, counterConversion) {
    EXPECT_EQ(PresentationClock::counterNanoseconds(0, 1'000'000'000), 0u);
    EXPECT_EQ(PresentationClock::counterNanoseconds(123'456'789, 1'000'000'000), 123'456'789u);
    // Remainder product taken before its division keeps sub-second precision.
    EXPECT_EQ(PresentationClock::counterNanoseconds(3, 2), 1'500'000'000u);
    EXPECT_EQ(PresentationClock::counterNanoseconds(10'000'001, 10'000'000), 1'000'000'100u);
    EXPECT_EQ(PresentationClock::counterNanoseconds(1, 3), 333'333'333u);
    try {
        PresentationClock::counterNanoseconds(5, 0);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SDL monotonic clock unavailable");
    }
}

}  // namespace
}  // namespace kestrin
