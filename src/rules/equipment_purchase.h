// The smiths: which shop of its half a town sells from, which stock items can
// be offered, and buying one as a quote followed by a preparation that builds
// and proves the whole result (the buyer's pack, the shop and the gold after)
// before the smith flow publishes it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "model/item.h"
#include "model/world_identity.h"
#include "rules/service_economy.h"

namespace kestrin {

class VornPartyState;

struct VornEquipmentQuote {
    // 0 offered, 1 prepared, 2 the slot is empty, 3 not offered, 4 no room in
    // the buyer's pack, 5 not enough gold, 6 no such member, 7 no such
    // category, 8 no such slot.
    std::uint32_t status = 3;
    std::uint8_t category = 0;
    std::uint8_t side = 0;
    std::uint8_t shop = 0;
    std::uint8_t member = 0;    // position of the buyer in the active party
    std::uint8_t rosterId = 0;
    std::uint8_t slot = 0;
    std::uint8_t occupied = 0;  // the buyer's occupied slots before (preparation only)
    std::array<std::uint8_t, 6> party{};
    VornItem item;
    VornItemPack packBefore{};
    VornItemPack packAfter{};
    VornItemPack shopBefore{};
    VornItemPack shopAfter{};
    std::uint32_t price = 0;
    std::uint32_t gold = 0;
    std::uint32_t goldAfter = 0;
    std::uint32_t shortfall = 0;

    bool operator==(const VornEquipmentQuote&) const = default;
};

struct VornEquipmentPurchasePreparation {
    VornEquipmentQuote quote;
    VornServiceEconomy economyAfter{};
    VornServiceEconomy economyBefore{};
};

// The shop of its half a town's smith sells from.
std::uint32_t vornIronworksShop(const VornMapIdentity& map);

// The item can be offered: a real half and shop, not equipped, not the
// unsellable weapon 34 or above, and it has a buy price.
bool vornSupportedEquipmentOffer(std::uint32_t side, std::uint32_t shop, VornInventoryCategory category,
                                 const VornItem& item);
std::optional<std::uint32_t> vornEquipmentPurchasePrice(VornInventoryCategory category, const VornItem& item);

// Statuses are ordinary outcomes; only the journey-party check throws.
VornEquipmentQuote vornQuoteEquipmentPurchase(const VornPartyState& party, std::uint64_t member,
                                              VornInventoryCategory category, std::uint64_t slot,
                                              std::uint32_t side, std::uint32_t shop);

// Status 1 with the proven result; a throw means the purchase is impossible
// as asked.
VornEquipmentPurchasePreparation vornPrepareEquipmentPurchase(const VornPartyState& party, std::uint64_t member,
                                                              VornInventoryCategory category, std::uint64_t slot,
                                                              std::uint32_t side, std::uint32_t shop);

// `after` is `before` less exactly the purchase of `item` from that slot, and
// nothing else changed; throws std::invalid_argument otherwise.
bool vornValidateEquipmentPurchaseEconomyDelta(const VornServiceEconomy& before, const VornServiceEconomy& after,
                                               VornInventoryCategory category, std::uint64_t slot,
                                               const VornItem& item, std::uint32_t side, std::uint32_t shop);

}  // namespace kestrin
