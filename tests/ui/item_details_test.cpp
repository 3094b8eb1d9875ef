// Identified item details: the classes field, the bonuses of every kind of
// material, the spell of a miscellaneous item, the shop cost, and the item
// tables the details read, pinned to their values.
#include <gtest/gtest.h>

#include "model/item_tables.h"
#include "rules/combat_rules.h"
#include "rules/item_prices.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/party_states.h"
#include "ui/item_details.h"

namespace kestrin {
namespace {

using test::dialogDosText;
using test::padded;

// Each name carries its own index, so "Spell9" in a result proves that spell 9 was looked up.
VornLearnedSpellNames detailsSpellNames() {
    VornLearnedSpellNames names;
    for (std::size_t i = 0; i < VornLearnedSpellNames::kCount; ++i) names.names.push_back("Spell" + std::to_string(i));
    return names;
}

// Takes the wording from the same texts the details use, so a case fixes which entry is chosen and
// not how it is worded. A bad index throws through at().
std::string detailsEntry(const char* key, std::size_t index) { return dialogDosText().table(key).at(index); }

struct DetailsCase {
    // Printed when a case fails, to tell which item broke.
    const char* what;
    VornInventoryCategory category;
    VornItem item;
    // Fields 0 to 7; an empty optional is the "none" text.
    std::array<std::optional<std::string>, 8> fields;
};

// Compares the whole details text at once: eight fields joined by semicolons, so a bonus that
// lands in the wrong field fails too.
TEST(ItemDetails, fieldsByKindOfItem) {
    // What a field without a value shows. It differs from an empty string, which the unpriced
    // weapon expects for its classes.
    const std::string none = padded("FIELD_NONE", "-");
    const std::string all = padded("ALL", "ALL");
    const auto signedBonus = [](const char* value) { return padded("SIGNED_BONUS", value); };
    const auto damage = [](const char* value) { return padded("DAMAGE_X_TO_Y", value); };
    const auto bonus = [](const std::string& value) { return padded("ATTR_XY_BONUS", value); };
    // Long swords bar clerics, sorcerers, ninjas and druids; katanas all but
    // knights, paladins and ninjas; clubs nobody.
    const std::string swordClasses = "Kn Pa Ar Ro Ba Ra ";
    using C = VornInventoryCategory;
    // Materials run through three tables in turn: 0 to 36 elemental, 37 to 58 metal, 59 to 130
    // attribute, so 131 is the first past them. Material 40 is metal entry 3: hit +2 and damage
    // -2, which turns the sword's 3-9 into 1-7. Material 125 is attribute entry 66, worth 12 in
    // group 9.
    const std::vector<DetailsCase> cases{
        {"metal sword against a kind", C::Weapons, {40, 1, 2, 0},
         {swordClasses, signedBonus("+2"), damage("1-7"), {}, {}, {}, {},
          padded("EFFECTIVE_AGAINST", "vs " + detailsEntry("EFFECTIVENESS_NAMES", 2))}},
        {"electric katana", C::Weapons, {10, 9, 0, 0},
         {"Kn Pa Ni ", {}, damage("4-12"), padded("ELEMENTAL_XY_DAMAGE", "+3 " + detailsEntry("ELEMENTAL_NAMES", 1)),
          {}, {}, {}, {}}},
        {"club of might", C::Weapons, {60, 7, 6, 0},
         {all, {}, damage("1-3"), {}, {}, {}, bonus("+3 " + detailsEntry("ATTRIBUTE_NAMES", 0)),
          padded("EFFECTIVE_AGAINST", "vs " + detailsEntry("EFFECTIVENESS_NAMES", 6))}},
        {"club of thievery, charge 7", C::Weapons, {125, 7, 7, 0},
         {all, {}, damage("1-3"), {}, {}, {}, bonus("+12 " + detailsEntry("ATTRIBUTE_NAMES", 9)), {}}},
        {"metal armour", C::Armor, {40, 3, 0, 0}, {std::nullopt, {}, {}, {}, {}, signedBonus("+4"), {}, {}}},
        {"fire armour", C::Armor, {5, 3, 0, 0},
         {std::nullopt, {}, {}, {}, bonus("+15 " + detailsEntry("ELEMENTAL_NAMES", 0)), signedBonus("+5"), {}, {}}},
        {"armour of might", C::Armor, {61, 3, 0, 0},
         {std::nullopt, {}, {}, {}, {}, signedBonus("+5"), bonus("+5 " + detailsEntry("ATTRIBUTE_NAMES", 0)), {}}},
        {"magic ring of the last element", C::Accessories, {36, 1, 0, 0}, {all, {}, {}, {}, {}, {}, {}, {}}},
        {"ring of cold", C::Accessories, {18, 1, 0, 0},
         {all, {}, {}, {}, bonus("+15 " + detailsEntry("ELEMENTAL_NAMES", 2)), {}, {}, {}}},
        {"antidote potion", C::Miscellaneous, {10, 37, 5, 0}, {all, {}, {}, {}, {}, {}, {}, "Spell9"}},
        {"unpriced weapon", C::Weapons, {0, 35, 0, 0}, {"", {}, {}, {}, {}, {}, {}, {}}},
        {"weapon past the materials", C::Weapons, {131, 1, 0, 0}, {swordClasses, {}, {}, {}, {}, {}, {}, {}}},
    };
    // Owns the character that the reference below points to, so it must live through the loop.
    auto party = test::dialogParty();
    const VornCharacter& aldric = party->roster.characters[0];
    const VornLearnedSpellNames spells = detailsSpellNames();
    for (const DetailsCase& c : cases) {
        std::string expected;
        for (std::size_t f = 0; f < 8; ++f) {
            // An unset field 0 does not mean "none" here: it stands for the class list shared by
            // the armour cases, put in just below. A new case with an unset field 0 must therefore
            // also be armour of id 3.
            std::string field = c.fields[f].value_or(none);
            // Armour of id 3 bars sorcerers, barbarians and druids.
            if (f == 0 && !c.fields[f]) field = "Kn Pa Ar Cl Ro Ni Ra ";
            // The separator goes before each field but the first, so eight fields give seven
            // semicolons and no trailing one.
            expected += (f ? ";" : "") + field;
        }
        EXPECT_EQ(vornIdentifiedDetails(dialogDosText(), aldric, c.category, c.item, spells),
                  padded("ITEM_DETAILS", expected))
            << c.what;
    }
}

// Pairs two edges of the details: a spell list that is too short, and items without a price.
TEST(ItemDetails, spellNamesAreCheckedAndTheCostIsTheBuyingPrice) {
    auto party = test::dialogParty();
    VornLearnedSpellNames few = detailsSpellNames();
    few.names.resize(9);  // the antidote's spell 9 is missing
    // Nine names cover ids 0 to 8, so id 9 is the first one missing and must throw instead of
    // reading past the list.
    EXPECT_THROW(vornIdentifiedDetails(dialogDosText(), party->roster.characters[0], VornInventoryCategory::Miscellaneous,
                                       VornItem{10, 37, 5, 0}, few),
                 std::out_of_range);
    // The display price is a whole number: 50 / 4 gives 12, not 12.5.
    EXPECT_EQ(vornBuyDisplayCost(VornInventoryCategory::Weapons, VornItem{40, 1, 0, 0}), 12u);
    // No price shows as 0 here, while the gold spell's list in the items dialog shows 1 for the
    // same weapon.
    EXPECT_EQ(vornBuyDisplayCost(VornInventoryCategory::Weapons, VornItem{0, 35, 0, 0}), 0u);
    EXPECT_EQ(vornBuyDisplayCost(VornInventoryCategory::Armor, VornItem{0, 0, 0, 0}), 0u);
}

// The tables the details read live with the rules that own them; these are
// the values the details rely on.
TEST(ItemDetails, itemTablesHoldTheirValues) {
    // Indexed by armour id. The array type fixes the length too, since arrays of different sizes
    // do not compare. Id 3 gives 5, and metal entry 3 takes off 1, hence the "+4" of the metal
    // armour above.
    EXPECT_EQ(item_tables::armorAc, (std::array<std::int32_t, 14>{0, 2, 4, 5, 6, 7, 8, 10, 4, 2, 1, 1, 1, 1}));
    // The three metal tables share one index, the material less 37, so an entry added to one must
    // be added to the others.
    EXPECT_EQ(item_tables::metalAc, (std::array<std::int32_t, 22>{-3, 0, -2, -1, 1, 2, 4, 6, 8, 0, 1, 1, 2, 2, 3, 4,
                                                                  5, 10, 12, 14, 16, 20}));
    EXPECT_EQ(item_tables::metalHit, (std::array<std::int32_t, 22>{-3, -4, 3, 2, 1, 2, 3, 4, 6, 0, 1, 1, 2, 2, 3, 4,
                                                                   5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(item_tables::metalDamage, (std::array<std::int32_t, 22>{-3, -6, -4, -2, 2, 4, 6, 8, 10, 0, 1, 1, 2, 2,
                                                                      3, 4, 5, 12, 15, 20, 30, 50}));
    // The extra damage of an elemental weapon, indexed by the material itself: entry 10 is the
    // katana's +3.
    EXPECT_EQ(item_tables::elemental,
              (std::array<std::int32_t, 37>{0, 2, 3, 4, 5, 10, 15, 20, 30, 2, 3, 4, 5, 10, 15, 20, 2, 4, 5,
                                            10, 20, 2, 4, 8, 16, 32, 2, 3, 4, 5, 10, 15, 20, 30, 5, 10, 25}));
    // Runs parallel to the elemental table but serves armour and accessories: entry 5 is the fire
    // armour's 15 and entry 18 the ring of cold's 15.
    EXPECT_EQ(item_tables::resistances,
              (std::array<std::int32_t, 37>{0, 5, 7, 9, 12, 15, 20, 25, 30, 5, 7, 9, 12, 15, 20, 25, 5, 10, 15,
                                            20, 25, 10, 15, 20, 25, 40, 5, 7, 9, 11, 13, 15, 20, 25, 5, 10, 20}));
    // Indexed by the material less 59, all groups in one row: material 60 is entry 1, worth 3, and
    // material 61 is entry 2, worth 5.
    EXPECT_EQ(item_tables::attributes,
              (std::array<std::int32_t, 72>{2, 3, 5, 8,  12, 17, 23, 30, 38, 47, 2, 3, 5,  8,  12, 17, 23, 30,
                                            2, 3, 5, 8,  12, 17, 23, 30, 2,  3,  5, 8, 12, 17, 23, 30, 3,  5,
                                            10, 15, 20, 30, 5, 10, 15, 20, 25, 30, 4, 6, 10, 20, 50, 4,  8,  12,
                                            16, 20, 25, 2, 4, 6,  10, 16, 4,  6,  8, 10, 12, 14, 16, 18, 20, 25}));
    // The last offset of each group, inclusive. Nine limits make ten groups, the tenth being
    // whatever lies past 61.
    EXPECT_EQ(item_tables::attributeCategories, (std::array<std::int32_t, 9>{9, 17, 25, 33, 39, 45, 50, 56, 61}));
    for (const auto& [offset, group] : std::vector<std::pair<std::int32_t, std::size_t>>{
             {0, 0}, {9, 0}, {10, 1}, {61, 8}, {62, 9}, {71, 9}}) {
        // The pairs sit on the borders: 9 still belongs to group 0 and 10 opens group 1, while 61
        // ends group 8 and 62 opens group 9.
        EXPECT_EQ(item_tables::attributeGroup(offset), group) << offset;
    }
    // Weapon dice as count and sides, by id.
    const std::vector<std::pair<std::uint32_t, VornWeaponDice>> dice{
        {0, {0, 0}}, {1, {3, 3}}, {7, {1, 3}}, {9, {4, 3}}, {14, {1, 10}}, {18, {4, 4}}};
    // Count and sides give the range shown in the details: {3, 3} is 3-9 and {4, 3} is 4-12. Id 0
    // has no dice.
    for (const auto& [id, expected] : dice) EXPECT_EQ(vornOrdinaryWeaponDice(id), expected) << id;
    // The spell of each special power.
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> powers{{1, 42}, {10, 62}, {37, 9}, {38, 0}, {73, 16}};
    // Power 38 expects an optional that holds 0, since spell 0 is a real spell and not the lack of
    // one.
    for (const auto& [power, spell] : powers) EXPECT_EQ(vornItemPowerSpellId(power), std::optional<std::uint8_t>(spell));
}

}  // namespace
}  // namespace kestrin
