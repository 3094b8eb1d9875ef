// Treasure won but not yet taken: gold, gems and up to ten items for each of
// the four inventory packs, with a ready flag and the chosen recipient. The
// run keeps one pending staging with a revision that every publisher raises,
// so that a copy prepared under an older revision is recognised as stale.
#pragma once

#include <array>
#include <cstdint>

#include "model/item.h"

namespace kestrin {

struct VornTreasureStaging {
    std::uint32_t gold = 0;
    std::uint32_t gems = 0;
    bool ready = false;
    std::uint8_t recipient = 0;  // party member plus one; 0 = none chosen
    std::array<VornItem, 10> weapons{};
    std::array<VornItem, 10> armor{};
    std::array<VornItem, 10> accessories{};
    std::array<VornItem, 10> miscellaneous{};

    bool operator==(const VornTreasureStaging&) const = default;
};

struct VornTreasureStagingState {
    VornTreasureStaging staging;
    std::uint64_t revision = 0;
};

}  // namespace kestrin
