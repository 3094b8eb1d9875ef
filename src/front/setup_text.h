// Small text helpers the setup screen's files share: map lookups that read an
// absent key as empty, cutting a text at a separator, UTF-8 continuation bytes,
// and what the screen says of a damaged copy.
#pragma once

#include <map>
#include <optional>
#include <string>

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

// The message for a copy whose archives are damaged, with the archive's own
// reason. An archive's reason ends in the file's identity, its path followed
// by "|mode|track|offset|size"; the player is shown the path alone.
inline std::string damagedMessage(std::string reason) {
    if (reason.empty()) return "World of Vorn copy is damaged.";
    std::size_t end = reason.size();
    for (int field = 0; field < 4; ++field) {
        std::size_t start = end;
        while (start > 0 && reason[start - 1] >= '0' && reason[start - 1] <= '9') --start;
        if (start == end || start == 0 || reason[start - 1] != '|') return "World of Vorn copy is damaged: " + reason;
        end = start - 1;
    }
    reason.resize(end);
    return "World of Vorn copy is damaged: " + reason;
}

}  // namespace kestrin::setup
