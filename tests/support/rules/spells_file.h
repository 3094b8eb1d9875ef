// A synthetic spells.vrn: 77 zero-terminated placeholder names of our own,
// with options that break each rule of the parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::test {

// "Spell 00" to "Spell 76".
std::vector<std::string> placeholderSpellNames();

struct SpellsFileOptions {
    std::vector<std::string> names = placeholderSpellNames();
    bool terminateLast = true;            // false: the last name has no zero byte
    std::vector<std::uint8_t> trailing;  // bytes after the last name
};

// Each name's bytes and a zero, in order, then the trailing bytes.
std::vector<std::uint8_t> writeSpellsFile(const SpellsFileOptions& options = {});

}  // namespace kestrin::test
