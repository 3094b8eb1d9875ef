// Wall clock: fixed clocks replay exactly; host samples carry hundredths and
// the local civil time as read.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "formats/wall_clock.h"

namespace kestrin {
namespace {

TEST(WallClock, fixedClockRepeatsOneSample) {
    const VornWallClock zero = VornWallClock::fixed(0);
    EXPECT_EQ(zero(), (VornWallClock::Sample{0, 0, vornDosLocalTime(0)}));
    const VornWallClock day = VornWallClock::fixed(86400);
    const VornWallClock copy = day;
    EXPECT_EQ(day(), copy());
    EXPECT_EQ(day().dosSeconds, 86400u);
    // 86400 seconds after the epoch is midnight UTC on 2 January 1970. The local time runs five
    // hours behind, which gives 19:00 on 1 January.
    EXPECT_EQ(day().civil, (VornCivilTime{1970, 1, 1, 19, 0, 0}));
}

TEST(WallClock, sourceClockCallsItsSourceEachTime) {
    std::uint32_t next = 315550800u;
    VornWallClock clock([&next] { return next++; });
    EXPECT_EQ(clock().dosSeconds, 315550800u);
    // The lambda counts up, so this second call gets 315550801. 315550800 is midnight on 1 January
    // 1980 five hours behind UTC, hence one second past.
    EXPECT_EQ(clock().civil, (VornCivilTime{1980, 1, 1, 0, 0, 1}));
    EXPECT_THROW(VornWallClock(std::function<std::uint32_t()>())(), std::bad_function_call);
}

TEST(WallClock, hostSampleKeepsTheLocalTimeAsRead) {
    const VornWallClock::Sample s = vornHostSample({1995, 3, 1, 13, 45, 7, 999});
    // Milliseconds are divided by 10 and cut off, not rounded: 999 gives 99 and 9 gives 0.
    EXPECT_EQ(s.hundredths, 99u);
    EXPECT_EQ(s.civil, (VornCivilTime{1995, 3, 1, 13, 45, 7}));
    EXPECT_EQ(s.dosSeconds, vornDosTime({1995, 3, 1, 13, 45, 7}));
    EXPECT_EQ(vornHostSample({1995, 3, 1, 0, 0, 0, 9}).hundredths, 0u);
}

TEST(WallClock, hostClockOutsideTheDosRangeFails) {
    try {
        vornHostSample({2110, 1, 1, 0, 0, 0, 0});
        // Without this line a call that returned normally would pass, since the message is checked
        // in the handler.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Host wall clock error: DOS wall clock requires a civil date from 1980 through 2107");
    }
}

TEST(WallClock, systemClockSamplesNow) {
    const VornWallClock::Sample s = vornSystemWallClock()();
    EXPECT_LT(s.hundredths, 100u);
    EXPECT_GE(s.civil.year, 2020);
}

}  // namespace
}  // namespace kestrin
