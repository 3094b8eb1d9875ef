// Hand-written matchers for the three line forms of a cue sheet (FILE, TRACK,
// INDEX), shared by the data-track reader and the CD audio track reader. They
// give the same answers as the anchored, case-insensitive patterns the sheet
// format is defined by, in time linear in the line and constant stack, since a
// line may be as long as the whole 1 MiB sheet. Internal to the data area.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrin::cue {

// ^\s*FILE\s+"([^"]+)"\s+(\S+)\s*$
struct FileLine {
    std::string name;  // as written
    std::string type;  // as written
};
std::optional<FileLine> matchFile(std::string_view line);

// ^\s*TRACK\s+([0-9]+)\s*(MODE[0-9]+/[0-9]+|AUDIO)\s*$ when anyMode, else
// with the mode restricted to (MODE1/2352|AUDIO).
struct TrackLine {
    std::string number;  // decimal digits
    std::string mode;    // as written
};
std::optional<TrackLine> matchTrack(std::string_view line, bool anyMode);

// ^\s*INDEX\s+([0-9]+)\s+([0-9]+):([0-9]+):([0-9]+)\s*$
struct IndexLine {
    std::string number;  // decimal digits as written ("01", "1", ...)
    std::string minutes;
    std::string seconds;
    std::string frames;
};
std::optional<IndexLine> matchIndex(std::string_view line);

// Decimal digits to a 32- or 64-bit value, or nothing when the value is
// beyond the width: the reader then refuses the line it came from, as it
// refuses any other malformed line.
std::optional<std::uint32_t> toU32(const std::string& digits);
std::optional<std::uint64_t> toU64(const std::string& digits);

// A converted number of `line`, or, when its digits were too wide, the
// reader's refusal of the line: std::runtime_error `refusal` + `line`, the
// message the reader gives any other malformed line.
template <typename T>
T numberOrRefuseLine(const std::optional<T>& value, std::string_view refusal, const std::string& line) {
    if (!value) throw std::runtime_error(std::string(refusal) + line);
    return *value;
}

// True for an empty line, one of spaces and tabs only, or one whose text after
// leading spaces and tabs begins with "rem" in any letter case.
bool isBlankOrRemark(std::string_view line);

}  // namespace kestrin::cue
