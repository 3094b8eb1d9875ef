// DOS clock: conversions both ways, the US daylight-saving rules of the
// period, range checks and the panel texts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "formats/dos_clock.h"

namespace kestrin {
namespace {

// Returns the refusal text, or a marker equal to no expected message, so a date that is wrongly
// accepted shows up as a text mismatch. Any other exception type passes through and fails the
// test.
std::string thrownBy(const VornCivilTime& t) {
    try {
        vornDosTime(t);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "<no exception>";
}

// Standard time adds five hours to the civil reading taken as UTC: 315532800 + 18000 = 315550800
// for 1980. Daylight time takes 3600 off again, so 02:00 on 5 April 1987 gives 544604400 - 3600 =
// 544600800, the same number as 01:00 standard time.
TEST(DosClock, convertsBothWays) {
    const struct {
        VornCivilTime civil;
        std::uint32_t dos;
    } cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 315550800u},
        {{1987, 4, 5, 1, 59, 59}, 544604399u},  // last second of standard time
        {{1987, 4, 5, 2, 0, 0}, 544600800u},    // daylight time: an hour back
        {{2038, 1, 19, 3, 14, 7}, 2147501647u},
        {{1999, 12, 31, 23, 59, 59}, 946702799u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vornDosTime(c.civil), c.dos) << c.civil.year;
    }
    EXPECT_EQ(vornDosLocalTime(315550800u), (VornCivilTime{1980, 1, 1, 0, 0, 0}));
    // The last value that converts: less the 18000 seconds of zone offset it is 2147483647, the
    // signed 32-bit maximum.
    EXPECT_EQ(vornDosLocalTime(2147501647u), (VornCivilTime{2038, 1, 19, 3, 14, 7}));
    // Back from DOS time the standard-time reading decides: the change hour
    // is reached only from the standard 02:00 on.
    EXPECT_EQ(vornDosLocalTime(544600800u), (VornCivilTime{1987, 4, 5, 1, 0, 0}));
    EXPECT_EQ(vornDosLocalTime(544604400u), (VornCivilTime{1987, 4, 5, 3, 0, 0}));
    // Summer time round trip.
    const VornCivilTime july{1995, 7, 14, 12, 30, 45};
    EXPECT_EQ(vornDosLocalTime(vornDosTime(july)), july);
}

TEST(DosClock, localTimeClampsBelowTheZoneOffsetAndPast2038) {
    const VornCivilTime epoch{1970, 1, 1, 0, 0, 0};
    // 17999 would fall below zero once the offset is removed and 2147501648 would reach
    // 2147483648, so both clamp to the epoch. 18000 gives the epoch by plain arithmetic, which
    // pins the lower edge.
    for (std::uint32_t value : {0u, 17999u, 18000u, 2147501648u, 4294967295u}) {
        EXPECT_EQ(vornDosLocalTime(value), epoch) << value;
    }
}

// Both changes happen at 02:00 on the wall clock, so the rows straddle that hour on the Sunday
// itself.
TEST(DosClock, daylightSavingChangeDays) {
    const struct {
        VornCivilTime t;
        bool daylight;
    } cases[] = {
        {{1986, 4, 27, 2, 0, 0}, true},   // last Sunday of April up to 1986
        {{1986, 4, 27, 1, 59, 0}, false},
        {{1986, 4, 6, 12, 0, 0}, false},
        {{1987, 4, 4, 23, 0, 0}, false},  // first Sunday of April from 1987
        {{1987, 4, 6, 0, 0, 0}, true},
        {{1990, 10, 28, 1, 59, 0}, true},  // last Sunday of October
        {{1990, 10, 28, 2, 0, 0}, false},
        {{1990, 10, 27, 23, 0, 0}, true},
        {{1990, 3, 31, 12, 0, 0}, false},
        {{1990, 11, 1, 0, 0, 0}, false},
        {{1990, 6, 1, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vornDosDaylightTime(c.t), c.daylight) << c.t.year << "-" << c.t.month << "-" << c.t.day << " "
                                                        << c.t.hour;
    }
}

TEST(DosClock, refusesDatesOutsideTheRangeAndInvalidFields) {
    const std::string range = "DOS wall clock requires a civil date from 1980 through 2107";
    const std::string invalid = "Invalid DOS civil time";
    const struct {
        VornCivilTime t;
        // Refers to one of the two strings above, which must therefore outlive the table.
        const std::string& message;
    } cases[] = {
        {{1979, 12, 31, 0, 0, 0}, range},   {{2108, 1, 1, 0, 0, 0}, range},
        {{2108, 13, 1, 0, 0, 0}, range},    // the year is checked first
        {{1981, 2, 29, 0, 0, 0}, invalid},  {{1990, 13, 1, 0, 0, 0}, invalid},
        {{1990, 0, 1, 0, 0, 0}, invalid},   {{1990, 4, 31, 0, 0, 0}, invalid},
        {{1990, 1, 0, 0, 0, 0}, invalid},   {{1990, 1, 1, 24, 0, 0}, invalid},
        {{1990, 1, 1, 0, 60, 0}, invalid},  {{1990, 1, 1, 0, 0, -1}, invalid},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrownBy(c.t), c.message) << c.t.year << "-" << c.t.month << "-" << c.t.day;
    }
    EXPECT_NO_THROW(vornDosTime({1984, 2, 29, 0, 0, 0}));
    EXPECT_NO_THROW(vornDosTime({2100, 2, 29, 0, 0, 0}));  // no century exception
}

TEST(DosClock, panelTimes) {
    EXPECT_EQ(vornPanelCivilTime(315550800u, "am", "pm"), "12:00:00am");
    // An hour below ten is padded with a space, not a zero, which keeps the column width.
    EXPECT_EQ(vornPanelCivilTime(vornDosTime({1990, 1, 2, 13, 5, 9}), "am", "pm"), " 1:05:09pm");
    EXPECT_EQ(vornPanelCivilTime(vornDosTime({1990, 1, 2, 12, 0, 0}), "a", "p"), "12:00:00p");
    EXPECT_EQ(vornPanelPlayTime(3725), "01:02:05");
    EXPECT_EQ(vornPanelPlayTime(0), "00:00:00");
    EXPECT_EQ(vornPanelPlayTime(19 * 3600 + 61), "19:01:01");
    // Hours are not wrapped or cut to two digits: 4294967295 = 1193046 * 3600 + 28 * 60 + 15.
    EXPECT_EQ(vornPanelPlayTime(4294967295u), "1193046:28:15");
}

}  // namespace
}  // namespace kestrin
