// Small readers of original layouts that several loaders share: the first
// world half's quest-item counters and game flags at fixed places of the
// party file maze.pty, and the strings of an event text resource.
//
// maze.pty, as far as read here:
//   659   32   game flags 0 to 255, 8 per byte, most significant bit first
//   747   35   quest-item counters 0 to 34, one byte each
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/quest_banks.h"

namespace kestrin {

struct VornQuestItemFormat {
    static constexpr std::size_t kOffset = 747;
    static constexpr std::size_t kCounters = 35;
    static constexpr std::size_t kPrefixSize = 782;

    // Counters 0 to 34 are the bytes at 747 to 781, the others 0; each is
    // stored through the mutation watch. A file shorter than 782 bytes
    // throws "maze.pty truncated before complete Hollin quest-item prefix
    // (782 bytes required)".
    static VornQuestItems parseHollin(const std::vector<std::uint8_t>& bytes);
};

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
