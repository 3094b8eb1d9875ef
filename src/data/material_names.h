// The material names file mae.vrn: 131 NUL-terminated names, index = the
// material byte of an item. The parser never throws for bad content: it
// reports one reason and gives no names, and the item catalogue shows it.
//
// Layout: at most 8,192 bytes; entries 0 to 130 one after the other, each at
// most 63 bytes and a zero byte; nothing after the 131st zero. Entry 0 is
// empty (a single space in a Russian file); entries 1 to 130 are not.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/vorn_language.h"

namespace kestrin {

struct VornMaterialNameParseResult {
    // Only Loaded and Malformed come from the parser; the item catalogue
    // builds the others itself.
    static constexpr int Loaded = 0;
    static constexpr int Missing = 1;
    static constexpr int Malformed = 2;
    static constexpr int ReadFailed = 3;
    static constexpr std::size_t kNames = 131;

    int status = Loaded;
    std::array<std::string, kNames> names;  // all empty unless loaded
    std::string message;                    // empty when loaded
};

// Trims tabs, line ends and spaces at both ends of each name and shows any
// other control byte, and bytes from 0x80 up unless the language is Russian,
// as '?'.
VornMaterialNameParseResult parseVornMaterialNames(const std::vector<std::uint8_t>& bytes, VornLanguage language);

}  // namespace kestrin
