// Small readers of original layouts that several loaders share: the first
// world half's game flags at a fixed place of the party file maze.pty, and
// the strings of an event text resource.
//
// maze.pty, as far as read here:
//   659   32   game flags 0 to 255, 8 per byte, most significant bit first
//   747   35   quest-item counters 0 to 34, one byte each
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin {

struct VornGameFlagsFormat {
    static constexpr std::size_t kFlags = 256;
    static constexpr std::size_t kOffset = 659;
    static constexpr std::size_t kMinimumSize = 691;

    // Flag i is bit 7 − i mod 8 of byte 659 + i / 8. A file of 690 bytes or
    // fewer throws "maze.pty has <n> bytes; at least 691 are required".
    static std::array<bool, kFlags> parseHollin(const std::vector<std::uint8_t>& bytes);
};

struct VornEventTextFormat {
    // Each zero byte ends a string (possibly empty); a last string without
    // its zero is kept when it is not empty. Bytes are kept as they are.
    static std::vector<std::string> parse(const std::vector<std::uint8_t>& bytes);
};

}  // namespace kestrin
