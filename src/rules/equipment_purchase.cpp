// Smith shops, offers, quotes and purchase preparations.
#include "rules/equipment_purchase.h"

#include <algorithm>
#include <stdexcept>

#include "model/character_rules.h"
#include "model/inventory.h"
#include "model/party_state.h"
#include "rules/item_prices.h"
#include "rules/journey_validation.h"
#include "rules/merchant_wares.h"

namespace kestrin {
namespace {

// Applies to the Weapons category only; a higher weapon id gets no purchase price, so a shop slot
// holding it cannot be bought.
constexpr std::uint8_t kLastOfferedWeapon = 33;

struct IronworksRow {
    VornSide side;
    std::uint16_t map;
    std::uint32_t shop;
};

// A map number counts only together with its side. No row uses shop 0, which leaves 0 free as the
// answer for a map that is not listed.
constexpr IronworksRow kIronworks[] = {
    {VornSide::Hollin, 30, 1},  {VornSide::Hollin, 73, 2},  {VornSide::Hollin, 49, 3},
    {VornSide::Umbrane, 31, 1}, {VornSide::Umbrane, 37, 2}, {VornSide::Umbrane, 43, 3},
};

// Both the preparation and the delta check derive the emptied shop pack through here, so they
// agree on how the remaining items are ordered.
VornItemPack withoutSlot(VornItemPack pack, std::size_t slot) {
    pack[slot] = VornItem{};
    vornCompactItems(pack);
    return pack;
}

}  // namespace

std::uint32_t vornIronworksShop(const VornMapIdentity& map) {
    for (const IronworksRow& row : kIronworks) {
        if (row.side == map.side && row.map == map.number) {
            return row.shop;
        }
    }
    return 0;
}

// Empty for an item with a non-zero frame or a weapon id above 33. The quote dereferences the
// result only after vornSupportedEquipmentOffer has found a value.
std::optional<std::uint32_t> vornEquipmentPurchasePrice(VornInventoryCategory category, const VornItem& item) {
    if (item.frame != 0 || (category == VornInventoryCategory::Weapons && item.id > kLastOfferedWeapon)) {
        return std::nullopt;
    }
    return vornItemPrice(category, item, VornItemService::buy, 0);
}

bool vornSupportedEquipmentOffer(std::uint32_t side, std::uint32_t shop, VornInventoryCategory category,
                                 const VornItem& item) {
    return side <= 1 && shop <= 3 && vornEquipmentPurchasePrice(category, item).has_value();
}

// Status 6, 7 and 8 refuse a bad member, category or slot, 2 an empty shop slot, 4 a pack without
// room. An unknown side or shop and an item without a price leave the quote's default status. Too
// little gold still gives 0, with the shortfall filled in; only the preparation turns that into 5.
VornEquipmentQuote vornQuoteEquipmentPurchase(const VornPartyState& party, std::uint64_t member,
                                              VornInventoryCategory category, std::uint64_t slot,
                                              std::uint32_t side, std::uint32_t shop) {
    // Runs first because the purse, and later the service economy, are dereferenced without a test
    // of their own.
    vornValidateJourneyParty(party);
    VornEquipmentQuote quote;
    quote.category = static_cast<std::uint8_t>(category);
    quote.gold = party.purse->gold;
    quote.goldAfter = quote.gold;
    const auto& members = party.party.members;
    if (member >= members.size()) {
        quote.status = 6;
        return quote;
    }
    if (static_cast<std::uint32_t>(category) > 3) {
        quote.status = 7;
        return quote;
    }
    if (slot > 8) {
        quote.status = 8;
        return quote;
    }
    if (side > 1 || shop > 3) {
        return quote;
    }
    quote.member = static_cast<std::uint8_t>(member);
    quote.side = static_cast<std::uint8_t>(side);
    quote.shop = static_cast<std::uint8_t>(shop);
    quote.slot = static_cast<std::uint8_t>(slot);
    quote.rosterId = members[member];
    for (std::size_t i = 0; i < members.size() && i < quote.party.size(); ++i) {
        quote.party[i] = members[i];
    }
    const auto categoryIndex = static_cast<std::size_t>(category);
    quote.shopBefore = party.serviceEconomy->wares[side][shop][categoryIndex];
    quote.shopAfter = quote.shopBefore;
    quote.packBefore = *vornInventoryItems(party.roster.at(quote.rosterId), category);
    quote.packAfter = quote.packBefore;
    quote.item = quote.shopBefore[slot];
    if (quote.item.id == 0) {
        quote.status = 2;
    } else if (vornSupportedEquipmentOffer(side, shop, category, quote.item)) {
        if (vornItemHasTailCapacity(quote.packBefore)) {
            quote.price = *vornEquipmentPurchasePrice(category, quote.item);
            // With 300 gold and a price of 450 the shortfall is 150 and goldAfter stays at 300;
            // with 500 gold goldAfter is 50.
            if (quote.gold < quote.price) {
                quote.shortfall = quote.price - quote.gold;
            } else {
                quote.goldAfter = quote.gold - quote.price;
            }
            quote.status = 0;
        } else {
            quote.status = 4;
        }
    }
    return quote;
}

// Works out a purchase without changing the party: the caller gets the quote and the economy
// before and after, with status 1 only once the checks below have passed. A refusal returns both
// economies equal; a failed validation throws.
VornEquipmentPurchasePreparation vornPrepareEquipmentPurchase(const VornPartyState& party, std::uint64_t member,
                                                              VornInventoryCategory category, std::uint64_t slot,
                                                              std::uint32_t side, std::uint32_t shop) {
    VornEquipmentPurchasePreparation prepared;
    prepared.quote = vornQuoteEquipmentPurchase(party, member, category, slot, side, shop);
    prepared.economyBefore = *party.serviceEconomy;
    prepared.economyAfter = prepared.economyBefore;
    VornEquipmentQuote& quote = prepared.quote;
    if (quote.status != 0) {
        return prepared;
    }
    if (quote.gold < quote.price) {
        quote.status = 5;
        return prepared;
    }
    quote.occupied = static_cast<std::uint8_t>(
        std::count_if(quote.packBefore.begin(), quote.packBefore.end(), [](const VornItem& held) { return held.id != 0; }));
    VornItem bought = quote.item;
    bought.frame = 0;
    // Slot 8 is the tail that the quote found free; without that test an item could be overwritten
    // here.
    quote.packAfter[8] = bought;
    vornCompactItems(quote.packAfter);
    quote.shopAfter = withoutSlot(quote.shopBefore, slot);
    prepared.economyAfter.wares[side][shop][static_cast<std::size_t>(category)] = quote.shopAfter;

    vornValidateEquipmentPurchaseEconomyDelta(prepared.economyBefore, prepared.economyAfter, category, slot,
                                              quote.item, side, shop);
    vornValidateCurrentServiceEconomy(prepared.economyAfter);

    // The purchase is tried on a copy of the buyer, so a pack that breaks the character or
    // equipment rules throws before the quote reports success.
    VornCharacter buyer = party.roster.at(quote.rosterId);
    *vornInventoryItems(buyer, category) = quote.packAfter;
    const VornCharacterRulesContext rules{party.gameplayContext->year, 0};
    VornCharacterRules::validateForUse(buyer, rules);
    vornValidateCompletedEquipment(buyer);
    quote.status = 1;
    return prepared;
}

// Checks that a purchase changed one merchant pack and neither bank balance; it returns true or
// throws, never false.
bool vornValidateEquipmentPurchaseEconomyDelta(const VornServiceEconomy& before, const VornServiceEconomy& after,
                                               VornInventoryCategory category, std::uint64_t slot,
                                               const VornItem& item, std::uint32_t side, std::uint32_t shop) {
    const auto categoryIndex = static_cast<std::size_t>(category);
    if (categoryIndex > 3 || slot > 7 || side > 1 || shop > 3 ||
        !vornSupportedEquipmentOffer(side, shop, category, item) ||
        !vornSameItem(before.wares[side][shop][categoryIndex][slot], item)) {
        throw std::invalid_argument("Equipment Buy source preimage is invalid");
    }
    const VornItemPack expected = withoutSlot(before.wares[side][shop][categoryIndex], slot);
    // The price is reckoned against the purse's gold, so bank gold and gems must stay equal.
    if (after.bank.gold != before.bank.gold || after.bank.gems != before.bank.gems) {
        throw std::invalid_argument("Equipment Buy changed bank balances");
    }
    for (std::size_t h = 0; h < 2; ++h) {
        for (std::size_t s = 0; s < 4; ++s) {
            for (std::size_t c = 0; c < 4; ++c) {
                const bool purchased = h == side && s == shop && c == categoryIndex;
                // All 2 x 4 x 4 = 32 packs are compared: the one bought from with the expected
                // pack, the other 31 with their old contents.
                if (after.wares[h][s][c] != (purchased ? expected : before.wares[h][s][c])) {
                    throw std::invalid_argument("Equipment Buy changed an unauthorized merchant record");
                }
            }
        }
    }
    return true;
}

}  // namespace kestrin
