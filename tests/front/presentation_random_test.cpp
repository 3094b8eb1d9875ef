// Tests of the cutscenes' random source: the mixing step against worked
// values, the reduction onto a range, the clock sample it draws from, and the
// errors with the state each leaves.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "front/presentation_random.h"
#include "support/data/error_text.h"

namespace kestrin {
namespace {

using test::messageOf;
using Seed = std::array<std::uint16_t, 3>;

VornWallClock randomClockAt(int hour, int minute, int second, std::uint32_t hundredths) {
    return VornWallClock::fromSamples([=] {
        VornWallClock::Sample sample;
        sample.hundredths = hundredths;
        sample.civil = {2026, 12, 14, hour, minute, second};
        return sample;
    });
}

TEST(PresentationRandom, mixMatchesWorkedValues) {
    struct Case {
        Seed seed;
        VornPresentationRandom::Time time;
        std::uint16_t result;
        Seed after;
    };
    const Case cases[] = {
        {{0, 0, 0}, {12, 34, 56, 78, 0}, 0x2D39, {0x070A, 0x7BBD, 0xB000}},
        {{0, 0, 0}, {0, 0, 0, 0, 0}, 0xB000, {0, 0, 0xB000}},
    };
    for (const Case& c : cases) {
        VornPresentationRandom random(VornWallClock::fixed(0), c.seed);
        EXPECT_EQ(random.mix(c.time), c.result);
        EXPECT_EQ(random.seed, c.after);
    }
}

TEST(PresentationRandom, rangeDrawsFromTheClockAndAdvancesTheSeed) {
    VornPresentationRandom random(randomClockAt(12, 34, 56, 78), {0, 0, 0});
    EXPECT_EQ(random.range(1, 6), 4u);
    EXPECT_EQ(random.seed, (Seed{0x070A, 0x7BBD, 0xB000}));

    // A second draw in the same hundredth starts from the changed seed.
    VornPresentationRandom twin(VornWallClock::fixed(0), {0x070A, 0x7BBD, 0xB000});
    const std::uint16_t next = twin.mix({12, 34, 56, 78, 0});
    EXPECT_EQ(random.range(0, 32766), next % 32768u);
    EXPECT_EQ(random.seed, twin.seed);

    // A one-value range still advances the seed.
    const Seed before = random.seed;
    EXPECT_EQ(random.range(5, 5), 5u);
    EXPECT_NE(random.seed, before);
}

TEST(PresentationRandom, reduceTakesAtMost32767Values) {
    EXPECT_EQ(VornPresentationRandom::reduce(0x2D39, 1, 6), 4u);
    EXPECT_EQ(VornPresentationRandom::reduce(0xFFFF, 0, 32766), 0u);      // 32767 mod 32767
    EXPECT_EQ(VornPresentationRandom::reduce(0x8005, 10, 20), 10u + 5u);  // top bit dropped
    for (auto [low, high] : {std::pair{0u, 32767u}, std::pair{7u, 6u}, std::pair{0u, 0xFFFFFFFFu}}) {
        EXPECT_EQ(messageOf([&, low = low, high = high] { VornPresentationRandom::reduce(1, low, high); }),
                  "Invalid presentation random range")
            << low << ".." << high;
    }
}

TEST(PresentationRandom, errorsLeaveTheSeedAsThePartsSay) {
    const Seed start{1, 2, 3};
    const VornPresentationRandom::Time badTimes[] = {
        {24, 0, 0, 0, 0}, {0, 60, 0, 0, 0}, {0, 0, 60, 0, 0}, {0, 0, 0, 100, 0}, {0, 0, 0, 0, 256}};
    for (const auto& time : badTimes) {
        VornPresentationRandom random(VornWallClock::fixed(0), start);
        EXPECT_EQ(messageOf([&] { random.mix(time); }), "Invalid presentation random time");
        EXPECT_EQ(random.seed, start);
    }

    VornPresentationRandom lateClock(randomClockAt(1, 2, 3, 100), start);
    EXPECT_EQ(messageOf([&] { lateClock.range(1, 6); }), "Invalid wall-clock hundredth");
    EXPECT_EQ(lateClock.seed, start);

    // A clock outside the day fails in the mixing step, before any change.
    VornPresentationRandom badHour(randomClockAt(-1, 0, 0, 0), start);
    EXPECT_EQ(messageOf([&] { badHour.range(1, 6); }), "Invalid presentation random time");
    EXPECT_EQ(badHour.seed, start);

    // A bad range is found only after the mix changed the seed.
    VornPresentationRandom badRange(randomClockAt(12, 34, 56, 78), {0, 0, 0});
    EXPECT_EQ(messageOf([&] { badRange.range(7, 6); }), "Invalid presentation random range");
    EXPECT_EQ(badRange.seed, (Seed{0x070A, 0x7BBD, 0xB000}));

    VornPresentationRandom noClock(VornWallClock::fromSamples({}), start);
    EXPECT_THROW(noClock.range(1, 6), std::bad_function_call);
}

}  // namespace
}  // namespace kestrin
