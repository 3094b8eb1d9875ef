// The fixed per-material and per-id tables of the items, one copy for every
// reader: the attack rules, the character rules and the item details. The hit,
// damage and armour bonuses of the metals (materials 37..58), the extra damage
// and the resistance bonus of the elemental materials (0..36), the armour of
// each armour id and the bonuses of the attribute materials (59..130).
#pragma once

#include <array>
#include <cstddef>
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

// Armour class by armour id 0..13.
inline constexpr std::array<std::int32_t, 14> armorAc = {0, 2, 4, 5, 6, 7, 8, 10, 4, 2, 1, 1, 1, 1};
// Indexed by material - 37.
inline constexpr std::array<std::int32_t, 22> metalAc = {-3, 0, -2, -1, 1, 2, 4, 6,  8,  0,  1,
                                                         1,  2, 2,  3,  4, 5, 10, 12, 14, 16, 20};

// The resistance an elemental material raises, by material 0..36; which
// resistance follows from the material's elemental category.
inline constexpr std::array<std::int32_t, 37> resistances = {
    0, 5, 7, 9, 12, 15, 20, 25, 30,  // fire
    5, 7, 9, 12, 15, 20, 25,         // electricity
    5, 10, 15, 20, 25,               // cold
    10, 15, 20, 25, 40,              // poison
    5, 7, 9, 11, 13, 15, 20, 25,     // energy
    5, 10, 20,                       // magic
};

inline constexpr std::uint8_t kFirstAttribute = 59;
inline constexpr std::uint8_t kLastAttribute = 130;

// The bonus of an attribute material, by material - 59.
inline constexpr std::array<std::int32_t, 72> attributes = {
    2, 3, 5, 8, 12, 17, 23, 30, 38, 47,   // Might
    2, 3, 5, 8, 12, 17, 23, 30,           // Intellect
    2, 3, 5, 8, 12, 17, 23, 30,           // Personality
    2, 3, 5, 8, 12, 17, 23, 30,           // Speed
    3, 5, 10, 15, 20, 30,                 // Accuracy
    5, 10, 15, 20, 25, 30,                // Luck
    4, 6, 10, 20, 50,                     // hit points
    4, 8, 12, 16, 20, 25,                 // spell points
    2, 4, 6, 10, 16,                      // armor class
    4, 6, 8, 10, 12, 14, 16, 18, 20, 25,  // thievery
};
// The last material - 59 of the first nine attribute groups; the materials
// after them form the tenth.
inline constexpr std::array<std::int32_t, 9> attributeCategories = {9, 17, 25, 33, 39, 45, 50, 56, 61};

// The attribute group 0..9 of material - 59.
constexpr std::size_t attributeGroup(std::int32_t offset) {
    std::size_t group = 0;
    while (group < attributeCategories.size() && attributeCategories[group] < offset) ++group;
    return group;
}

}  // namespace kestrin::item_tables
