// One inventory item of four watched bytes: material (or enchantment), id
// within its category (0 = empty slot), state bits and the equipped frame.
// Items are plain values held in packs, staged treasure and shop stock; every
// byte stored into one is announced to the mutation watch first.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "model/watched_values.h"

namespace kestrin {

struct VornItem {
    VornMutable<std::uint8_t> material;
    VornMutable<std::uint8_t> id;     // 0 = the slot is empty
    VornMutable<std::uint8_t> state;  // bits 0-5 charges or counter, bit 6 cursed, bit 7 broken
    VornMutable<std::uint8_t> frame;  // equipped frame; 0 = carried, not equipped

    // The four bytes at once: the same answer as member by member, and a
    // character's 36 items are compared on every exactness check of a fight.
    bool operator==(const VornItem& other) const { return std::memcmp(this, &other, sizeof(VornItem)) == 0; }
};
static_assert(sizeof(VornItem) == 4, "an item is four bytes");

// The four packs of a character, by pack number.
enum class VornInventoryCategory : std::uint8_t {
    Weapons = 0,
    Armor = 1,
    Accessories = 2,
    Miscellaneous = 3,
};

// A character's pack: nine slots; a tidy pack keeps its occupied slots first.
using VornItemPack = std::array<VornItem, 9>;

// Whether one more item can be appended to a tidy pack: its last slot is empty.
bool vornItemHasTailCapacity(const VornItemPack& pack);

// Moves the occupied slots to the front in order and clears the rest to four
// zero bytes, every byte a watched store (slots already in place included).
void vornCompactItems(VornItemPack& pack);

}  // namespace kestrin
