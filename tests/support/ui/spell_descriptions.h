// Writer of spell description resources (spldesc.bin): texts one after
// another, each ended by a zero byte. Defaults give a valid resource of 76
// texts; a test changes the texts, their number or the final zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::test {

// The texts one after another, each ended by a zero byte; without
// `finalZero` the last one goes without its zero.
std::vector<std::uint8_t> zeroTerminatedTexts(const std::vector<std::string>& texts, bool finalZero);

struct SpellDescriptionFile {
    std::vector<std::string> texts;
    bool finalZero = true;  // false: the last text goes without its zero byte

    // "Spell 0" to "Spell <count - 1>".
    explicit SpellDescriptionFile(std::size_t count = 76);
    std::vector<std::uint8_t> bytes() const;
};

}  // namespace kestrin::test
