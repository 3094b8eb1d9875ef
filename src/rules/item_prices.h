// Every price of an item, in every shop and smith service, and the small rules
// for using miscellaneous items: which spell a power casts, whether an item
// can be used at all and where, which cancelled spells refund their cost, and
// how an item is discarded. None of these throws; an empty result is an
// ordinary answer the flows word themselves.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "model/item.h"
#include "model/spell_rules.h"
#include "model/world_identity.h"
#include "rules/item_service.h"

namespace kestrin {

class VornPartyState;

// The price of a service on an item. skill is the acting character's skill
// byte 8, only consulted to sell: with any of its low seven bits set the
// seller gets the full price.
std::optional<std::uint32_t> vornItemPrice(VornInventoryCategory category, const VornItem& item,
                                           VornItemService service, std::uint32_t skill);

// The spell of a special power 1..73.
std::optional<std::uint8_t> vornItemPowerSpellId(std::uint8_t power);
// The spell a power casts in or out of a fight, if the spell rules allow it there.
std::optional<std::uint8_t> vornItemUseSpell(std::uint8_t power, bool inCombat);
// A miscellaneous item with a power, a kind and charges, neither cursed nor
// broken, whose power does something.
bool vornItemUseSupported(const VornItem& item);
// The cost a cancelled item spell gives back, for the spells that refund.
std::optional<VornSpellCost> vornItemCancellationRefund(std::uint8_t spell, std::uint32_t level);

// The party's Inn flag if set, else whether the camera's map number is 0.
std::uint8_t vornDosMapZero(const VornPartyState& party, const VornCamera& camera);

// 0 admitted, 1 not a miscellaneous item, 2 not allowed here, 3 the character
// cannot act, 4 no usable power or charges.
std::uint32_t vornItemUseAdmission(VornInventoryCategory category, const VornItem& item, bool allowedHere,
                                   bool canAct);

// The pack without the slot, gaps closed; none for an empty or out-of-range
// slot, a cursed item, or the weapon of id 34 (never discarded nor sold).
std::optional<VornItemPack> vornDiscardItems(const VornItemPack& items, std::uint64_t slot,
                                             VornInventoryCategory category);

}  // namespace kestrin
