// The money kept at the bank, apart from what the party carries: gold, then
// gems. Carried in the service economy; every store is watched.
#pragma once

#include <cstdint>
#include <string_view>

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

// A move between the carried and the banked balance of gold or of gems.
struct VornBankTransfer {
    std::uint32_t status = 1;  // 0 moved, 1 nothing to move, 2 source empty, 3 source short
    std::uint32_t source = 0;
    std::uint32_t destination = 0;

    bool operator==(const VornBankTransfer&) const = default;
};

// Deposit: (carried, banked); withdrawal: (banked, carried). Statuses 1..3
// leave both balances as they were. A move that would take the destination
// past 4,294,967,295 throws std::overflow_error and moves nothing.
VornBankTransfer vornTransferBank(std::uint32_t source, std::uint32_t destination, std::uint64_t amount);

// The amount the player typed: at most ten decimal digits, empty is 0.
// std::invalid_argument otherwise.
std::uint64_t vornBankAmount(std::string_view text);

}  // namespace kestrin
