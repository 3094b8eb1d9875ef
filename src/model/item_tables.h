// The fixed per-material tables of the items that the attack rules read: the
// hit and damage bonuses of the metals (materials 37..58) and the extra
// damage of the elemental materials (0..36).
#pragma once

#include <array>
#include <cstdint>

namespace kestrin::item_tables {

inline constexpr std::uint8_t kFirstMetal = 37;

// Indexed by material - 37.
inline constexpr std::array<std::int32_t, 22> metalHit = {-3, -4, 3, 2, 1, 2, 3, 4, 6, 0, 1,
                                                          1,  2,  2, 3, 4, 5, 6, 7, 8, 9, 10};
inline constexpr std::array<std::int32_t, 22> metalDamage = {-3, -6, -4, -2, 2, 4, 6,  8,  10, 0,  1,
                                                             1,  2,  2,  3,  4, 5, 12, 15, 20, 30, 50};

// Indexed by material 0..36.
inline constexpr std::array<std::int32_t, 37> elemental = {0, 2,  3,  4, 5, 10, 15, 20, 30, 2,  3,  4, 5,
                                                           10, 15, 20, 2, 4, 5,  10, 20, 2,  4,  8, 16,
                                                           32, 2,  3,  4, 5, 10, 15, 20, 30, 5,  10, 25};

}  // namespace kestrin::item_tables
