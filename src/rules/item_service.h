// The service an item price is asked for; it also picks the shop screen's
// highlighted button.
#pragma once

#include <cstdint>

namespace kestrin {

enum class VornItemService : std::uint32_t {
    buy = 0,
    sell = 1,
    identify = 2,
    fix = 3,  // repair a broken item
};

}  // namespace kestrin
