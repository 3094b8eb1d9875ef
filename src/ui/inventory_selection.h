// What the inventory flows have selected: the member, the item category and
// the slot shown by the items and shop screens.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrin {

struct VornInventorySelection {
    std::uint32_t view = 0;  // 0 closed, 1 open, 2 an item is being used; screens ignore it
    std::uint64_t member = 0;                 // active party position 0 to 5
    std::optional<std::uint8_t> rosterId;     // when the flow has recorded it
    std::uint8_t category = 0;                // VornInventoryCategory
    std::optional<std::uint64_t> slot;        // 0 to 8

    bool operator==(const VornInventorySelection&) const = default;
};

}  // namespace kestrin
