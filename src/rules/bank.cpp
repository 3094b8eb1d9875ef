// Bank interest.
#include "rules/bank.h"

#include <algorithm>
#include <limits>

namespace kestrin {

std::uint32_t vornBankInterest(std::uint32_t amount) {
    const std::uint64_t grown = std::uint64_t{amount} + amount / 100;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(grown, std::numeric_limits<std::uint32_t>::max()));
}

VornBankBalances vornPrepareBankInterest(const VornBankBalances& balances) {
    VornBankBalances grown;
    grown.gold = vornBankInterest(balances.gold);
    grown.gems = vornBankInterest(balances.gems);
    return grown;
}

}  // namespace kestrin
