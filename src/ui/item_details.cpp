// Identified item details. Every table is the one the rules use: the weapon
// dice of the combat rules, the metal, element, armour and attribute tables
// of the items, the power spells of the item prices.
#include "ui/item_details.h"

#include <array>
#include <vector>

#include "model/inventory.h"
#include "model/item_tables.h"
#include "rules/combat_rules.h"
#include "rules/item_prices.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

// Turns one item into eight strings and formats them as a single text. Each field starts as the
// "none" text, and only those that apply to the item's category and material are replaced. The
// enumerators are the argument positions of that text, so their order must match it. The class
// field is found by trying each class in turn, while the others come from lookups keyed by the
// item's id, material and state. The shop cost is a separate price query.
enum Field : std::size_t { Classes = 0, ToHit, Damage, Elemental, Resistance, ArmorClass, Attribute, Special };

constexpr std::size_t kClasses = 10;
constexpr std::uint8_t kPowers = 74;  // miscellaneous ids that cast a spell
// The last materials looked up in the elemental and resistance tables; these limits keep the
// indexing below inside the range meant for it.
constexpr std::uint8_t kLastElement = 36;
constexpr std::uint8_t kLastResistance = 35;

std::string number(long long value) { return std::to_string(value); }

// Materials are split by range: metals begin at kFirstMetal, and attributes take over at
// kFirstAttribute.
bool isMetal(std::uint32_t material) {
    return material >= item_tables::kFirstMetal && material < item_tables::kFirstAttribute;
}

std::string elementName(const VornDosText& dosText, std::uint32_t material) {
    return vornDosEntry(dosText, "ELEMENTAL_NAMES", vornElementalCategory(material));
}

// The classes that may use the item, two letters each; every class gives ALL.
std::string classField(const VornDosText& dosText, const VornCharacter& character, VornInventoryCategory category,
                       std::uint8_t id) {
    std::string field;
    std::size_t count = 0;
    // A copy of the character is given each class in turn; everything else about it stays the
    // same.
    VornCharacter probe = character;
    for (std::size_t c = 0; c < kClasses; ++c) {
        probe.characterClass = static_cast<std::uint8_t>(c);
        if (!vornItemProficient(probe, category, id)) continue;
        // A class called Knight would add "Kn ", with the space as separator.
        field += vornDosEntry(dosText, "CLASS_NAMES", c).substr(0, 2) + " ";
        ++count;
    }
    return count == kClasses ? std::string(dosText.scalar("ALL")) : field;
}

}  // namespace

std::string vornIdentifiedDetails(const VornDosText& dosText, const VornCharacter& character,
                                  VornInventoryCategory category, const VornItem& item,
                                  const VornLearnedSpellNames& spellNames) {
    std::vector<std::string> fields(8, std::string(dosText.scalar("FIELD_NONE")));
    const auto format = [&](const char* key, std::vector<std::string> arguments) {
        return vornDialogFormat(dosText.scalar(key), arguments);
    };
    // Filled in before the price test, so it is there for unidentifiable items too.
    fields[Classes] = classField(dosText, character, category, item.id);
    const std::uint32_t m = item.material;
    const std::uint8_t id = item.id;
    const bool weapon = category == VornInventoryCategory::Weapons;
    const bool armor = category == VornInventoryCategory::Armor;
    // This asks whether there is an identify price at all; a price of 0 still counts as one.
    if (!vornItemPrice(category, item, VornItemService::identify, 0)) {
        // Unidentifiable: who may use it is all there is to tell.
    } else if (category == VornInventoryCategory::Miscellaneous) {
        // Ids from kPowers up keep the "none" text. A spell id without a name makes at() throw.
        if (id < kPowers) fields[Special] = spellNames.names.at(vornItemPowerSpellId(id).value());
    } else if (category <= VornInventoryCategory::Accessories) {
        const auto damage = [&](std::int32_t extra) {
            const VornWeaponDice dice = vornOrdinaryWeaponDice(id);
            // Each die shows at least 1, so the lowest roll is the number of dice. Two dice of 6
            // sides with 3 extra give 5 to 15.
            const std::int64_t low = std::int64_t{dice.count} + extra;
            const std::int64_t high = std::int64_t{dice.count} * dice.sides + extra;
            fields[Damage] = format("DAMAGE_X_TO_Y", {number(low), number(high)});
            // The low six bits of the state choose the name; values outside 1 to 6 leave Special
            // alone.
            const unsigned effectiveness = item.state & 0x3F;
            if (effectiveness >= 1 && effectiveness <= 6) {
                fields[Special] =
                    format("EFFECTIVE_AGAINST", {vornDosEntry(dosText, "EFFECTIVENESS_NAMES", effectiveness)});
            }
        };
        // Attribute materials are taken out first. They add no metal bonus, so weapons show their
        // plain dice and armour its base value.
        if (m >= item_tables::kFirstAttribute) {
            const std::int32_t offset = static_cast<std::int32_t>(m - item_tables::kFirstAttribute);
            fields[Attribute] =
                format("ATTR_XY_BONUS", {number(item_tables::attributes.at(static_cast<std::size_t>(offset))),
                                         vornDosEntry(dosText, "ATTRIBUTE_NAMES", item_tables::attributeGroup(offset))});
            if (weapon) damage(0);
            if (armor) fields[ArmorClass] = format("SIGNED_BONUS", {number(item_tables::armorAc.at(id))});
        } else if (weapon) {
            // The range test must come before the lookup. A zero entry leaves the field at "none".
            if (m <= kLastElement && item_tables::elemental[m] > 0) {
                fields[Elemental] =
                    format("ELEMENTAL_XY_DAMAGE", {number(item_tables::elemental[m]), elementName(dosText, m)});
            }
            // For a material below the metals this difference is no valid index, so each use is
            // guarded by isMetal.
            const std::size_t metal = m - item_tables::kFirstMetal;
            damage(isMetal(m) ? item_tables::metalDamage[metal] : 0);
            if (isMetal(m)) fields[ToHit] = format("SIGNED_BONUS", {number(item_tables::metalHit[metal])});
        } else {
            if (m <= kLastResistance && item_tables::resistances[m] > 0) {
                fields[Resistance] =
                    format("ATTR_XY_BONUS", {number(item_tables::resistances[m]), elementName(dosText, m)});
            }
            if (armor) {
                // The metal's value is added to the armour's own: a base of 5 and a metal worth 2
                // would show 7.
                const std::int32_t metal = isMetal(m) ? item_tables::metalAc[m - item_tables::kFirstMetal] : 0;
                fields[ArmorClass] = format("SIGNED_BONUS", {number(item_tables::armorAc.at(id) + metal)});
            }
        }
    }
    return format("ITEM_DETAILS", fields);
}

std::uint32_t vornBuyDisplayCost(VornInventoryCategory category, const VornItem& item) {
    return vornItemPrice(category, item, VornItemService::buy, 0).value_or(0);
}

}  // namespace kestrin
