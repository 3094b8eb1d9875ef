// The town economy the party state carries: the merchant stock of both world
// halves and the bank balances. Shops sell from stock the program generates
// itself; the stock travels in saves and between operations.
#pragma once

#include <array>
#include <cstring>

#include "model/item.h"
#include "rules/bank.h"

namespace kestrin {

// One shop's stock: for each inventory category (VornInventoryCategory) nine
// slots, the occupied ones first, at most eight occupied.
using VornShopStock = std::array<VornItemPack, 4>;

// The stock of both world halves: [half 0 Hollin, 1 Umbrane][shop 0..3]
// [category 0..3][slot 0..8]; 144 items a half.
using VornMerchantWares = std::array<std::array<VornShopStock, 4>, 2>;

struct VornServiceEconomy {
    VornMerchantWares wares;
    VornBankBalances bank;

    // Every byte of every item of both halves, then gold, then gems. The
    // wares are one block of item bytes, compared at once (items compare
    // byte for byte anyway).
    bool operator==(const VornServiceEconomy& other) const {
        static_assert(sizeof(VornMerchantWares) == 2 * 4 * 4 * 9 * sizeof(VornItem), "wares are bare items");
        return std::memcmp(wares.data(), other.wares.data(), sizeof(VornMerchantWares)) == 0 && bank == other.bank;
    }
};

}  // namespace kestrin
