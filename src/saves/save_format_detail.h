// What the save codec and its validator share: the one way a save check
// fails ("Kestrin save: " and the check's message), and the limits both hold
// a save to.
#pragma once

#include <cstddef>

namespace kestrin::save_detail {

inline constexpr std::size_t kMaximumMapStates = 512;
inline constexpr std::size_t kMaximumMonsters = 107;
inline constexpr std::size_t kMaximumCellOverrides = 256;

[[noreturn]] void fail(const char* message);

inline void require(bool condition, const char* message) {
    if (!condition) {
        fail(message);
    }
}

}  // namespace kestrin::save_detail
