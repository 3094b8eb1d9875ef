// The item spells: enchant, recharge and item to gold, each a few steps over
// a consequence draw. A step that needs a random value and finds the draw's
// budget spent returns false and is repeated with the next draw.
#include "model/item_spell.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "rules/item_prices.h"

namespace kestrin {

namespace {

constexpr std::uint32_t kEnchanted = 19;
constexpr std::uint32_t kSucceeded = 20;
constexpr std::uint32_t kFailed = 21;
// The one weapon no item spell may touch.
constexpr std::uint8_t kUntouchableWeapon = 34;
// A charged item that cannot be recharged.
constexpr std::uint8_t kUnchargeable = 53;
constexpr std::uint8_t kHighBits = 0xC0;  // cursed and broken
constexpr std::uint8_t kCharges = 0x3F;

bool untouchableWeapon(VornInventoryCategory category, const VornItem& item) {
    return category == VornInventoryCategory::Weapons && item.id.get() == kUntouchableWeapon;
}

}  // namespace

VornItemSpellPreparation::VornItemSpellPreparation(VornLearnedSpell castSpell, std::uint32_t casterLevel,
                                                   VornInventoryCategory pack, const VornItem& target)
    : item(target), spell(castSpell), level(casterLevel), category(pack) {}

bool VornItemSpellPreparation::service(VornConsequenceDraw& draw) {
    if (finished) {
        return true;
    }
    const auto finish = [&](std::optional<std::uint32_t> effect, bool failing) {
        failed = failing;
        if (effect) {
            vornEmitFmEffect(draw.fmEffect, *effect);
        }
        finished = true;
        return true;
    };
    switch (spell) {
    case kEnchant:
        if (!candidate) {
            // The roll comes first, so an unsuitable item still spends it.
            const std::optional<std::uint32_t> roll = draw.draw(1, level / 5 + 1);
            if (!roll) {
                return false;
            }
            const bool suitable = item.id.get() != 0 && item.material.get() == 0 && item.state.get() == 0 &&
                                  (category == VornInventoryCategory::Weapons ||
                                   category == VornInventoryCategory::Armor) &&
                                  !untouchableWeapon(category, item);
            if (!suitable) {
                return finish(kFailed, true);
            }
            const auto enchant = category == VornInventoryCategory::Weapons ? VornItemCandidate::Enchant::Weapon
                                                                            : VornItemCandidate::Enchant::Armor;
            candidate.emplace(std::min<std::uint32_t>(*roll, 5), enchant);
        }
        if (!candidate->service(draw)) {
            return false;
        }
        item.material = candidate->item.material.get();
        item.state = candidate->item.state.get();
        return finish(kEnchanted, false);
    case kRecharge: {
        const bool suitable = category == VornInventoryCategory::Miscellaneous && item.material.get() >= 1 &&
                              item.material.get() <= 9 && item.id.get() != kUnchargeable;
        if (!suitable) {
            return finish(kFailed, true);
        }
        const std::optional<std::uint32_t> roll = draw.draw(1, 6);
        if (!roll) {
            return false;
        }
        vornEmitFmEffect(draw.fmEffect, kSucceeded);
        const std::uint32_t charges = std::min<std::uint32_t>((item.state.get() & kCharges) + *roll, kCharges);
        item.state = static_cast<std::uint8_t>((item.state.get() & kHighBits) | charges);
        return finish(std::nullopt, false);
    }
    case kItemToGold: {
        if (untouchableWeapon(category, item)) {
            return finish(kFailed, true);
        }
        const bool holdsItem =
            category == VornInventoryCategory::Miscellaneous ? item.material.get() != 0 : item.id.get() != 0;
        if (holdsItem) {
            vornEmitFmEffect(draw.fmEffect, kSucceeded);
        }
        const std::optional<std::uint32_t> price = vornItemPrice(category, item, VornItemService::buy, 0);
        if (!price) {
            return finish(std::nullopt, true);
        }
        // The field is signed; no price comes near its limit, but none may
        // turn negative either.
        gold = static_cast<std::int32_t>(
            std::min<std::uint32_t>(*price, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
        item = VornItem{};
        return finish(std::nullopt, false);
    }
    default:
        throw std::invalid_argument("Not an item spell");
    }
}

}  // namespace kestrin
