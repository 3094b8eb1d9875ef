// The money kept at the bank, apart from what the party carries: gold, then
// gems. Carried in the service economy; every store is watched.
#pragma once

#include <cstdint>

#include "model/watched_values.h"

namespace kestrin {

struct VornBankBalances {
    VornMutable<std::uint32_t> gold;
    VornMutable<std::uint32_t> gems;

    bool operator==(const VornBankBalances&) const = default;
};

}  // namespace kestrin
