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

// One day's interest: amount + amount / 100. It stops at 4,294,967,295
// rather than wrapping a large balance into a small one.
std::uint32_t vornBankInterest(std::uint32_t amount);

// Both balances with a day's interest.
VornBankBalances vornPrepareBankInterest(const VornBankBalances& balances);

}  // namespace kestrin
