// DOS clock conversions, daylight-saving rule and panel times.
#include "formats/dos_clock.h"

#include <cstdio>
#include <stdexcept>

namespace kestrin {

namespace {

// Turns a civil time into a count of seconds and back, shifted by a fixed zone offset and, in
// summer, by one hour more. Both directions step through whole years and months with the same leap
// rule, so their day counts agree. The daylight rule works on civil fields, so vornDosLocalTime
// first derives standard time and then asks whether to add the hour. The panel clock builds on
// that result; the play time is a plain duration without zone or date.
constexpr int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Every fourth year, without the century exception (2100 counts as leap).
bool leap(int year) {
    return year % 4 == 0;
}

int daysInMonth(int year, int month) {
    return month == 2 && leap(year) ? 29 : monthDays[month - 1];
}

// Days from 1970-01-01 to the date, negative for earlier years. The month must be 1 to 12, since
// daysInMonth indexes its table without a check.
std::int64_t daysBefore(int year, int month, int day) {
    std::int64_t days = 0;
    if (year >= 1970) {
        for (int y = 1970; y < year; ++y) days += leap(y) ? 366 : 365;
    } else {
        for (int y = year; y < 1970; ++y) days -= leap(y) ? 366 : 365;
    }
    for (int m = 1; m < month; ++m) days += daysInMonth(year, m);
    return days + day - 1;
}

// 0 = Sunday; 1970-01-01 was a Thursday.
int weekday(int year, int month, int day) {
    // The remainder is negative for dates before 1970, so the return below shifts it back into 0
    // to 6.
    const std::int64_t w = (daysBefore(year, month, day) + 4) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

// Needs a non-negative count: the loops only subtract, so a negative one would leave a day below
// 1.
VornCivilTime civil(std::int64_t seconds) {
    VornCivilTime t;
    std::int64_t days = seconds / 86400;
    const std::int64_t rest = seconds % 86400;
    int year = 1970;
    while (days >= (leap(year) ? 366 : 365)) {
        days -= leap(year) ? 366 : 365;
        ++year;
    }
    int month = 1;
    while (days >= daysInMonth(year, month)) {
        days -= daysInMonth(year, month);
        ++month;
    }
    t.year = year;
    t.month = month;
    t.day = static_cast<int>(days) + 1;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

constexpr std::uint32_t kZoneOffset = 18000;

}  // namespace

bool vornDosDaylightTime(const VornCivilTime& t) {
    if (t.month < 4 || t.month > 10) return false;
    if (t.month > 4 && t.month < 10) return true;
    if (t.month == 4) {
        // The US moved the start to the first Sunday of April from 1987.
        const int change = t.year > 1986 ? (7 - weekday(t.year, 4, 1)) % 7 + 1 : 30 - weekday(t.year, 4, 30);
        if (t.day != change) return t.day > change;
        return t.hour >= 2;
    }
    // Last Sunday of October: if the 31st is a Wednesday (3), the change falls on the 28th.
    const int change = 31 - weekday(t.year, 10, 31);
    if (t.day != change) return t.day < change;
    return t.hour < 2;
}

std::uint32_t vornDosTime(const VornCivilTime& t) {
    if (t.year < 1980 || t.year > 2107) {
        throw std::invalid_argument("DOS wall clock requires a civil date from 1980 through 2107");
    }
    // The month is tested before daysInMonth runs, because the || chain stops at the first failure
    // and so keeps the table index in range.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) || t.hour < 0 ||
        t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59) {
        throw std::invalid_argument("Invalid DOS civil time");
    }
    const auto days = static_cast<std::uint32_t>(daysBefore(t.year, t.month, t.day));
    std::uint32_t value = days * 86400u + static_cast<std::uint32_t>(t.hour) * 3600u +
                          static_cast<std::uint32_t>(t.minute) * 60u + static_cast<std::uint32_t>(t.second) +
                          kZoneOffset;
    if (vornDosDaylightTime(t)) value -= 3600u;
    return value;
}

VornCivilTime vornDosLocalTime(std::uint32_t seconds) {
    // The subtraction wraps in 32 bits and is then read as signed: 0 becomes -18000, which the
    // next line raises to 0.
    std::int64_t count = static_cast<std::int32_t>(seconds - kZoneOffset);
    if (count < 0) count = 0;
    const VornCivilTime standard = civil(count);
    return vornDosDaylightTime(standard) ? civil(count + 3600) : standard;
}

std::string vornPanelCivilTime(std::uint32_t seconds, std::string_view beforeNoon, std::string_view fromNoon) {
    const VornCivilTime t = vornDosLocalTime(seconds);
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%2d:%02d:%02d", hour12, t.minute, t.second);
    std::string text = buffer;
    text += t.hour < 12 ? beforeNoon : fromNoon;
    return text;
}

std::string vornPanelPlayTime(std::uint32_t seconds) {
    char buffer[32];
    // The hours are not reduced, so the largest count, 4294967295, gives "1193046:28:15".
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return buffer;
}

}  // namespace kestrin
