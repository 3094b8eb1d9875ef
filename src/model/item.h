// One inventory item of four bytes: material (or enchantment), id within its
// category (0 = empty slot), state bits and the equipped frame. Items are
// plain values held in packs, staged treasure and shop stock.
#pragma once

#include <cstdint>

namespace kestrin {

struct VornItem {
    std::uint8_t material = 0;
    std::uint8_t id = 0;
    std::uint8_t state = 0;
    std::uint8_t frame = 0;

    bool operator==(const VornItem&) const = default;
};

}  // namespace kestrin
