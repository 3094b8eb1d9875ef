// Bank interest, transfers and typed amounts.
#include "rules/bank.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kestrin {

// Works out bank figures purely from the values passed in and returns them, so storing a result is
// the caller's step. Interest and transfers are summed in 64 bits and checked against the 32-bit
// limit before narrowing. Typed text becomes a 64-bit amount, the width the transfer accepts.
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

VornBankTransfer vornTransferBank(std::uint32_t source, std::uint32_t destination, std::uint64_t amount) {
    VornBankTransfer transfer{1, source, destination};
    // Tested before the source, so a zero amount gives status 1 even when the source is empty.
    if (amount == 0) {
        return transfer;
    }
    if (source == 0) {
        transfer.status = 2;
    } else if (source < amount) {
        transfer.status = 3;
    } else {
        // amount <= source, so it fits in 32 bits; only the destination can overflow.
        if (std::uint64_t{destination} + amount > std::numeric_limits<std::uint32_t>::max()) {
            throw std::overflow_error("Bank transfer exceeds the largest balance");
        }
        transfer.status = 0;
        transfer.source = static_cast<std::uint32_t>(source - amount);
        transfer.destination = static_cast<std::uint32_t>(destination + amount);
    }
    return transfer;
}

std::uint64_t vornBankAmount(std::string_view text) {
    // Ten digits reach 9,999,999,999, which overflows 32 bits but not the 64-bit total below.
    // Leading zeros count towards the ten.
    if (text.size() > 10) {
        throw std::invalid_argument("Bank amount exceeds ten digits");
    }
    std::uint64_t amount = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            throw std::invalid_argument("Bank amount requires decimal digits");
        }
        amount = amount * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return amount;
}

}  // namespace kestrin
