// Item price tables and the item-use rules.
#include "rules/item_prices.h"

#include <algorithm>

#include "model/item_tables.h"
#include "model/party_state.h"

namespace kestrin {
// The elemental and attribute additions are the tables the character rules
// read (model/item_tables.h).
namespace item_tables {
namespace {

// The item id is the index, and basePrice uses the array's size as its bound, so adding or
// removing an entry also changes which ids have a price.
constexpr std::array<std::uint32_t, 35> weapons{0,  50,  15,  100, 80,  40,  60,  1,   10,  150, 30,  60,
                                                8,  50,  100, 15,  30,  15,  200, 80,  250, 150, 400, 100,
                                                40, 120, 300, 100, 200, 300, 25,  100, 50,  15,  0};
constexpr std::array<std::uint32_t, 14> armor{0, 20, 100, 200, 400, 600, 1000, 2000, 100, 60, 40, 250, 200, 100};
constexpr std::array<std::uint32_t, 11> accessories{0, 100, 100, 250, 100, 50, 300, 200, 500, 1000, 2000};
constexpr std::array<std::uint32_t, 22> miscMaterial{0, 50, 1000, 500, 10, 100, 20, 10, 50, 10, 10,
                                                     100, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Materials 37..58; 37..40 divide instead, so their entries are unused.
constexpr std::array<std::uint32_t, 22> metal{10, 25, 5, 75, 2, 5, 10, 20, 50, 2, 3,
                                              5,  10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
constexpr std::array<std::uint32_t, 4> divisors{10, 4, 2, 4};  // materials 37..40

// The power is the index and the spell id the value. Power 38 casts spell 0, so a zero here is a
// real spell and callers must test the optional, not the number.
constexpr std::array<std::uint8_t, 74> powerSpells{
    0,
    42, 1,  45, 26, 27, 20, 61, 59, 10, 62,  // 1..10
    60, 38, 72, 55, 50, 40, 2,  4,  73, 41,  // 11..20
    75, 3,  34, 43, 31, 52, 49, 44, 53, 30,  // 21..30
    33, 74, 28, 15, 25, 5,  9,  0,  70, 17,  // 31..40
    7,  69, 24, 8,  29, 51, 14, 66, 12, 13,  // 41..50
    6,  23, 57, 22, 71, 64, 56, 21, 11, 48,  // 51..60
    46, 54, 19, 36, 32, 58, 18, 47, 37, 65,  // 61..70
    35, 63, 16};                             // 71..73

// Gold by special power: 100 per band of the power.
std::uint32_t misc(std::uint32_t power) {
    // The bounds are inclusive and the bands uneven: power 15 gives 100, 16 gives 200, and
    // anything above 60 gives 600.
    if (power == 0) return 0;
    if (power <= 15) return 100;
    if (power <= 30) return 200;
    if (power <= 40) return 300;
    if (power <= 50) return 400;
    if (power <= 60) return 500;
    return 600;
}

}  // namespace
}  // namespace item_tables

namespace {

// A bit of the item's state, tested with a mask because the low six bits carry a separate count.
constexpr std::uint8_t kCursed = 0x40;
constexpr std::uint8_t kUnsellableWeapon = 34;

std::optional<std::uint32_t> basePrice(VornInventoryCategory category, const VornItem& item) {
    const std::uint32_t material = item.material;
    const std::uint32_t id = item.id;
    if (category == VornInventoryCategory::Miscellaneous) {
        // Here the id is the special power and the two table values are added: power 20 with
        // material 2 costs 200 + 1000 = 1200. The material check keeps the index inside the 22
        // entries and leaves entry 0 unread.
        if (material < 1 || material > 21 || id > 75) {
            return std::nullopt;
        }
        return item_tables::misc(id) + item_tables::miscMaterial[material];
    }
    // This limit also bounds the attribute lookup below, whose index reaches 130 - 59 = 71 at
    // most.
    if (material > 130) {
        return std::nullopt;
    }
    std::uint64_t base = 0;
    switch (category) {
    case VornInventoryCategory::Weapons:
        if (id >= item_tables::weapons.size()) return std::nullopt;
        base = item_tables::weapons[id];
        break;
    case VornInventoryCategory::Armor:
        if (id >= item_tables::armor.size()) return std::nullopt;
        base = item_tables::armor[id];
        break;
    case VornInventoryCategory::Accessories:
        if (id >= item_tables::accessories.size()) return std::nullopt;
        base = item_tables::accessories[id];
        break;
    default:
        return std::nullopt;
    }
    // The largest result, 2000 x 100, fits easily in 32 bits.
    if (material <= 36) {
        base += item_tables::elemental[material] * 100;
    } else if (material <= 40) {
        // The division drops the remainder. Weapon 2 costs 15, so material 38 (divisor 4) makes it
        // 3; weapon 7 costs 1 and becomes 0, which vornItemPrice raises to 1 again.
        base /= item_tables::divisors[material - 37];
    } else if (material <= 58) {
        // The index counts from 37, as for the divisors, so material 41 reads entry 4 and doubles
        // the price: 100 becomes 200.
        base *= item_tables::metal[material - 37];
    } else {
        base += item_tables::attributes[material - 59] * 100;
    }
    return static_cast<std::uint32_t>(base);
}

}  // namespace

// Takes the base price, scales it for the service and applies a floor of 1. The item's state plays
// no part, so a cursed or broken item is priced like a sound one.
std::optional<std::uint32_t> vornItemPrice(VornInventoryCategory category, const VornItem& item,
                                           VornItemService service, std::uint32_t skill) {
    if (item.id == 0) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> price = basePrice(category, item);
    if (!price) {
        return std::nullopt;
    }
    switch (service) {
    case VornItemService::buy:
        break;
    case VornItemService::sell:
        // Bit 7 is masked out, so a skill byte of 0x80 still halves the price. An odd price rounds
        // down: 15 sells for 7.
        if ((skill & 0x7F) == 0) {
            *price /= 2;
        }
        break;
    case VornItemService::identify:
        *price /= 100;
        break;
    case VornItemService::fix:
        *price /= 10;
        break;
    default:
        return std::nullopt;
    }
    // The divisions above can reach zero, for example identifying a 50 gold item (50 / 100), and
    // the floor turns that into 1 gold.
    return std::max<std::uint32_t>(*price, 1);
}

std::optional<std::uint8_t> vornItemPowerSpellId(std::uint8_t power) {
    if (power < 1 || power > 73) {
        return std::nullopt;
    }
    return item_tables::powerSpells[power];
}

// The exemption for powers 55 and 63 goes by power, not by spell (71 and 19), and holds in combat
// alone; out of combat both must pass the spell rules like the others.
std::optional<std::uint8_t> vornItemUseSpell(std::uint8_t power, bool inCombat) {
    const std::optional<std::uint8_t> spell = vornItemPowerSpellId(power);
    if (!spell) {
        return std::nullopt;
    }
    // These two powers work in a fight whatever the spell rules say.
    if (inCombat && (power == 63 || power == 55)) {
        return spell;
    }
    if (!VornLearnedSpellRules::supportedIn(*spell, inCombat)) {
        return std::nullopt;
    }
    return spell;
}

bool vornItemUseSupported(const VornItem& item) {
    // A state of 1..63 means there are charges in the low six bits and neither of the two flag
    // bits above them is set.
    if (item.id == 0 || item.material == 0 || item.state == 0 || item.state >= 64) {
        return false;
    }
    // Id 37 is accepted without asking the spell rules. Other powers are judged as out of combat,
    // so 55 and 63 get no exemption here.
    return item.id == 37 || vornItemUseSpell(item.id, false).has_value();
}

std::optional<VornSpellCost> vornItemCancellationRefund(std::uint8_t spell, std::uint32_t level) {
    constexpr std::array<std::uint8_t, 13> refunding{7, 8, 9, 19, 26, 39, 49, 52, 55, 56, 57, 58, 64};
    if (std::find(refunding.begin(), refunding.end(), spell) == refunding.end()) {
        return std::nullopt;
    }
    // The refund is worked out again from the spell and level passed in, not read from a record of
    // what was paid.
    return VornLearnedSpellRules::cost(spell, level);
}

std::uint8_t vornDosMapZero(const VornPartyState& party, const VornCamera& camera) {
    // The inn flag wins: a signed-in party gets 1 even when the camera's map number is not 0.
    if (party.innSignedIn) {
        return 1;
    }
    return camera.map.number == 0 ? 1 : 0;
}

std::uint32_t vornItemUseAdmission(VornInventoryCategory category, const VornItem& item, bool allowedHere,
                                   bool canAct) {
    // The order of the tests decides which code is returned when several apply: a weapon gives 1
    // even if the character cannot act. Whether the power casts anything is not tested here.
    if (category != VornInventoryCategory::Miscellaneous) return 1;
    if (!allowedHere) return 2;
    if (!canAct) return 3;
    if (item.id == 0 || item.material == 0) return 4;
    return item.state >= 1 && item.state <= 63 ? 0 : 4;
}

std::optional<VornItemPack> vornDiscardItems(const VornItemPack& items, std::uint64_t slot,
                                             VornInventoryCategory category) {
    if (slot >= items.size()) {
        return std::nullopt;
    }
    const VornItem& item = items[slot];
    if (item.id == 0 || (item.state & kCursed) != 0 ||
        (category == VornInventoryCategory::Weapons && item.id == kUnsellableWeapon)) {
        return std::nullopt;
    }
    VornItemPack copy = items;
    // The slot must be blanked before compaction, which closes the gap it leaves. Both steps work
    // on the copy, so the caller's pack keeps its order.
    copy[slot] = VornItem{};
    vornCompactItems(copy);
    return copy;
}

}  // namespace kestrin
