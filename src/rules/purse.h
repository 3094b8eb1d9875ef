// The money the party carries: gold, then gems. Every store into a purse is a
// watched store, so guards over the party see it change.
#pragma once

#include <cstdint>

#include "model/watched_values.h"

namespace kestrin {

struct VornPurse {
    VornMutable<std::uint32_t> gold;
    VornMutable<std::uint32_t> gems;

    bool operator==(const VornPurse&) const = default;
};

}  // namespace kestrin
