// The monster animation of the first-person view: the sprite effect flags
// that a monster's effect tint and effect phase select. Both the indoor and
// the outdoor monster draws read it.
#pragma once

#include <array>
#include <cstdint>

namespace kestrin {

struct VornMonsterAnimation {
    // Sprite effect flags by effect tint (rows, 0 = no effect and all zero)
    // and effect phase 0..7 (columns).
    static constexpr std::array<std::array<std::uint32_t, 8>, 16> flags{{
        {0, 0, 0, 0, 0, 0, 0, 0},
        {260, 261, 262, 263, 264, 265, 266, 267},
        {268, 269, 270, 271, 0, 0, 0, 0},
        {272, 273, 274, 275, 0, 0, 0, 0},
        {276, 277, 278, 279, 0, 0, 0, 0},
        {512, 513, 514, 515, 0, 0, 0, 0},
        {768, 769, 770, 771, 1024, 1025, 1026, 1027},
        {1280, 1281, 1282, 1283, 0, 0, 0, 0},
        {1536, 1537, 1538, 1539, 0, 0, 0, 0},
        {1540, 1541, 1542, 1543, 1544, 1545, 1546, 1547},
        {1548, 1549, 1550, 1551, 0, 0, 0, 0},
        {256, 256, 256, 256, 256, 256, 256, 256},
        {257, 257, 257, 257, 257, 257, 257, 257},
        {258, 258, 258, 258, 258, 258, 258, 258},
        {259, 259, 259, 259, 259, 259, 259, 259},
        {264, 264, 264, 264, 264, 264, 264, 264},
    }};
};

}  // namespace kestrin
