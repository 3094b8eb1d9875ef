// What a treasure event shows: the money found, each found item with the
// member who took it, whether the backpacks were full, and how the pages run.
// The presentation request carries it; the treasure pages draw it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin {

struct VornTreasureLine {
    std::string finder;    // the member who took the item
    std::string itemName;  // as shown
    bool quest = false;

    bool operator==(const VornTreasureLine&) const = default;
};

struct VornTreasureDisplay {
    std::uint32_t gold = 0;
    std::uint32_t gems = 0;
    std::vector<VornTreasureLine> items;
    bool backpacksFull = false;
    // 0 one page per item, then the key prompt; 1 the money only; 2 one item
    // page without the prompt; 3 one item page with it.
    std::int32_t mode = 0;

    bool operator==(const VornTreasureDisplay&) const = default;
};

}  // namespace kestrin
