// The town shops' stock, which the program generates itself: the generator
// that fills the four shops of both world halves from the random item
// generator, and the checks that a stock is one the generator could have made
// or one that purchases could have left of such a stock. Stocks travel in
// saves and between operations, so every consumer can check what it holds.
#pragma once

#include <array>
#include <cstdint>

#include "model/item.h"
#include "rules/consequence_draw.h"
#include "rules/item_generation.h"
#include "rules/service_economy.h"

namespace kestrin {

class VornMerchantStockCandidate {
public:
    // True when the stock of both halves is complete; false when the budget
    // (lowered to at most 64) ran out first. Resumable.
    bool service(VornConsequenceDraw& draw);

    bool operator==(const VornMerchantStockCandidate&) const = default;

    VornMerchantWares wares{};
    std::array<std::uint32_t, 4> fill{};  // occupied slots per category of the shop being filled
    std::uint32_t side = 0;               // 2 = finished
    std::uint32_t shop = 0;
    std::uint32_t tier = 0;
    std::uint32_t generated = 0;  // items of the current tier
    std::uint32_t total = 0;
    std::uint32_t discarded = 0;  // items whose category was full
    VornItemCandidate item{1};
    bool active = false;
};

// std::invalid_argument "Invalid generated merchant wares" unless every shop
// of both halves is one the generator could have filled.
void vornValidateMerchantWares(const VornMerchantWares& wares);

// std::invalid_argument "Invalid current merchant economy" unless every shop
// of both halves could be left by purchases from a generated one.
void vornValidateCurrentServiceEconomy(const VornServiceEconomy& economy);

// The generator could have made this item at this treasure level in this
// category. Defined beside the generator's tables.
bool vornPossibleMerchantItem(std::uint32_t level, std::uint32_t category, const VornItem& item);

}  // namespace kestrin
