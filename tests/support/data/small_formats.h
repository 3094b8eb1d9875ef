// Fixture writers for the small original formats read through the resource
// bridge: the 768-byte palette of 6-bit components, the material names file
// mae.vrn and the prefix of the party file maze.pty.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/data/cc_archive_file.h"

namespace kestrin::test {

// 256 RGB triples in colour-index order; `component(index, channel)` gives
// each 6-bit value (channel 0 red, 1 green, 2 blue).
Bytes sixBitPalette(const std::function<std::uint8_t(int index, int channel)>& component);

// mae.vrn: every name followed by a zero byte. Defaults: an empty entry 0 and
// "Material 1" to "Material 130".
struct MaterialNamesFile {
    std::vector<std::string> names;

    MaterialNamesFile();
    Bytes build() const;
};

// The first `size` bytes of a maze.pty: the 256 game flags of the first half
// at 659 (most significant bit first) and the 35 quest-item counters at 747;
// every other byte 0.
struct MazePrefix {
    static constexpr std::size_t kQuestItemPrefix = 782;

    std::array<bool, 256> flags{};
    std::array<std::uint8_t, 35> questCounters{};
    std::size_t size = kQuestItemPrefix;

    Bytes build() const;
};

}  // namespace kestrin::test
