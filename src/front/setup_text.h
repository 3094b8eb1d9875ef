// Small text helpers the setup screen's files share: map lookups that read an
// absent key as empty, cutting a text at a separator, UTF-8 continuation bytes,
// what the screen says of a damaged copy, and the rows of the Failure page.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/player_paths.h"

namespace kestrin::setup {

inline std::string valueOf(const std::map<std::string, std::string>& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

// The text before the first separator; all of it when there is none.
inline std::string beforeFirst(const std::string& text, const std::string& separator) {
    return text.substr(0, text.find(separator));
}

// A UTF-8 byte of the form 10xxxxxx, which continues a character.
inline bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

inline bool beginsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Why the report calls the game copy damaged ("game.status: damaged: <why>");
// nothing when it does not.
inline std::optional<std::string> damagedReason(const std::map<std::string, std::string>& facts) {
    const std::string status = valueOf(facts, "game.status");
    if (!beginsWith(status, "damaged")) return std::nullopt;
    const std::string prefix = "damaged: ";
    return beginsWith(status, prefix) ? status.substr(prefix.size()) : std::string();
}

// A reader's reason without the identity of the file it ends in, the path
// followed by "|mode|track|offset|size": the player is shown the path alone.
// A reason without one stays as it is.
inline std::string withoutSourceIdentity(std::string reason) {
    std::size_t end = reason.size();
    for (int field = 0; field < 4; ++field) {
        std::size_t start = end;
        while (start > 0 && reason[start - 1] >= '0' && reason[start - 1] <= '9') --start;
        if (start == end || start == 0 || reason[start - 1] != '|') return reason;
        end = start - 1;
    }
    reason.resize(end);
    return reason;
}

// A text of the report with the folder it names as the player knows it
// ("~/GOG Games/..."), where the report masked the folder.
inline std::string shownReportText(const std::string& reported) {
    for (const char* mask : {"%LOCALAPPDATA%", "%USERPROFILE%"}) {
        const std::size_t at = reported.find(mask);
        if (at != std::string::npos) return reported.substr(0, at) + vornShownReportFolder(reported.substr(at));
    }
    return reported;
}

// The message for a copy whose archives are damaged, with the archive's own
// reason.
inline std::string damagedMessage(const std::string& reason) {
    if (reason.empty()) return "World of Vorn copy is damaged.";
    return "World of Vorn copy is damaged: " + shownReportText(withoutSourceIdentity(reason));
}

// A list row shows 49 characters of the fixed font (6 pixels each) whole.
constexpr std::size_t kFailureColumns = 49;
// The Failure page's head rows, with Back after them, fill the first
// window of seven rows that a long page shows.
constexpr std::size_t kFailureHeadRows = 6;

// Characters of a UTF-8 text, as the list rows draw them.
inline std::size_t rowColumns(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) {
        if (!continuationByte(c)) ++count;
    }
    return count;
}

// The byte offset after the first `count` characters.
inline std::size_t rowOffsetAfter(const std::string& text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t seen = 0; pos < text.size(); ++pos) {
        if (!continuationByte(text[pos]) && seen++ == count) break;
    }
    return pos;
}

// The text cut to `width` characters with "..." as its last three.
inline std::string rowWithEllipsis(const std::string& text, std::size_t width) {
    return text.substr(0, rowOffsetAfter(text, width - 3)) + "...";
}

// A page text's lines: a last line without "\n" counts, a final "\n"
// starts none, an empty line between others is kept.
inline std::vector<std::string> pageTextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        lines.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return lines;
}

// A line broken into rows of at most `width` characters, at the last space
// that fits where there is one; an empty line stays one empty row.
inline std::vector<std::string> wrappedRows(std::string line, std::size_t width) {
    std::vector<std::string> rows;
    while (rowColumns(line) > width) {
        const std::size_t limit = rowOffsetAfter(line, width);
        const std::size_t space = line.rfind(' ', limit);
        if (space != std::string::npos && space > 0) {
            rows.push_back(line.substr(0, space));
            line.erase(0, space + 1);
        } else {
            rows.push_back(line.substr(0, limit));
            line.erase(0, limit);
        }
    }
    rows.push_back(std::move(line));
    return rows;
}

}  // namespace kestrin::setup
