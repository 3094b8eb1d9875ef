// The DOS clock: the game's time as a DOS program's C runtime computed it, an
// unsigned 32-bit count of seconds since 1970-01-01 00:00 UTC taken from the
// local civil time as if it were US Eastern time (5 hours behind UTC, 4 in
// daylight-saving time by the US rules of the period). Conversions both ways
// and the two times the control panel shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

struct VornCivilTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const VornCivilTime&) const = default;
};

bool vornDosDaylightTime(const VornCivilTime& time);

// Throws std::invalid_argument "DOS wall clock requires a civil date from
// 1980 through 2107" or "Invalid DOS civil time". Times from 2106-02-07
// 01:28:16 on do not fit 32 bits and wrap, as the DOS runtime's did.
std::uint32_t vornDosTime(const VornCivilTime& time);

// Never fails: values below the zone offset, and those whose difference reads
// as negative in 32 bits, give 1970-01-01 00:00:00.
VornCivilTime vornDosLocalTime(std::uint32_t seconds);

// "%2d:%02d:%02d" in 12-hour form followed directly by `beforeNoon` or
// `fromNoon`.
std::string vornPanelCivilTime(std::uint32_t seconds, std::string_view beforeNoon, std::string_view fromNoon);

// "hh:mm:ss", each part at least two digits; minutes and seconds stay below
// 60 however long the play time.
std::string vornPanelPlayTime(std::uint32_t seconds);

}  // namespace kestrin
