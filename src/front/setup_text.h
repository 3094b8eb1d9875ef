// Small text helpers the setup screen's files share: map lookups that read an
// absent key as empty, cutting a text at a separator, UTF-8 continuation bytes.
#pragma once

#include <map>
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

}  // namespace kestrin::setup
