// Item prices by category, material and service; the item-use rules:
// spells of powers, admission, refunds and discarding.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "model/party_state.h"
#include "rules/item_prices.h"

namespace kestrin {
namespace {

using PricedCategory = VornInventoryCategory;

// Fills the item in its field order of material, id, state and frame. The frame is 0, so the item
// is carried and not equipped.
VornItem pricedItem(std::uint8_t material, std::uint8_t id, std::uint8_t state = 0) {
    return VornItem{material, id, state, 0};
}

TEST(VornItemPrice, pricesByCategoryMaterialAndService) {
    // An empty price means that the item or service has no price at all, which differs from a
    // cheap item: those cost at least 1.
    struct Case {
        PricedCategory category;
        VornItem item;
        VornItemService service;
        std::uint32_t skill;
        std::optional<std::uint32_t> price;
    };
    // Weapon 1 sells for half of 50 at skill 0 and for all of it at skill 8, while fixing costs a
    // tenth. Weapon 3 has base 100: material 36 adds 2500, 38 and 40 leave a quarter, and 39
    // leaves half. The refused rows stand one step past the tables, with 130 the last material, 34
    // the last weapon id, and 21 and 75 the last miscellaneous material and id. The casts to 4
    // make a service and a category outside their enums.
    const std::vector<Case> cases{
        // A plain weapon of base 50 through every service.
        {PricedCategory::Weapons, pricedItem(0, 1), VornItemService::buy, 0, 50},
        {PricedCategory::Weapons, pricedItem(0, 1), VornItemService::sell, 0, 25},
        {PricedCategory::Weapons, pricedItem(0, 1), VornItemService::sell, 8, 50},
        {PricedCategory::Weapons, pricedItem(0, 1), VornItemService::sell, 0x80, 25},  // only the low seven bits count
        {PricedCategory::Weapons, pricedItem(0, 1), VornItemService::identify, 0, 1},  // 0 is raised to 1
        {PricedCategory::Weapons, pricedItem(0, 1), VornItemService::fix, 0, 5},
        {PricedCategory::Weapons, pricedItem(0, 1), static_cast<VornItemService>(4), 0, std::nullopt},
        // Elements add, the soft materials divide, metals multiply, attributes add.
        {PricedCategory::Weapons, pricedItem(8, 1), VornItemService::buy, 0, 50 + 3000},
        {PricedCategory::Weapons, pricedItem(36, 3), VornItemService::buy, 0, 100 + 2500},
        {PricedCategory::Weapons, pricedItem(37, 8), VornItemService::buy, 0, 1},  // 8 / 10 = 0
        {PricedCategory::Weapons, pricedItem(38, 3), VornItemService::buy, 0, 25},
        {PricedCategory::Weapons, pricedItem(39, 3), VornItemService::buy, 0, 50},
        {PricedCategory::Weapons, pricedItem(40, 3), VornItemService::buy, 0, 25},
        {PricedCategory::Armor, pricedItem(45, 7), VornItemService::buy, 0, 100000},
        {PricedCategory::Armor, pricedItem(41, 1), VornItemService::buy, 0, 40},
        {PricedCategory::Accessories, pricedItem(58, 10), VornItemService::buy, 0, 200000},
        {PricedCategory::Accessories, pricedItem(59, 1), VornItemService::buy, 0, 300},
        {PricedCategory::Accessories, pricedItem(68, 1), VornItemService::buy, 0, 4800},
        {PricedCategory::Armor, pricedItem(130, 1), VornItemService::buy, 0, 2520},
        // Out of the tables.
        {PricedCategory::Armor, pricedItem(131, 1), VornItemService::buy, 0, std::nullopt},
        {PricedCategory::Weapons, pricedItem(0, 35), VornItemService::buy, 0, std::nullopt},
        {PricedCategory::Weapons, pricedItem(0, 34), VornItemService::buy, 0, 1},  // base 0 still has a price
        {PricedCategory::Armor, pricedItem(0, 14), VornItemService::buy, 0, std::nullopt},
        {PricedCategory::Accessories, pricedItem(0, 11), VornItemService::buy, 0, std::nullopt},
        {static_cast<PricedCategory>(4), pricedItem(0, 1), VornItemService::buy, 0, std::nullopt},
        // Miscellaneous: power band plus kind.
        {PricedCategory::Miscellaneous, pricedItem(2, 61), VornItemService::buy, 0, 1600},
        {PricedCategory::Miscellaneous, pricedItem(22, 61), VornItemService::buy, 0, std::nullopt},
        {PricedCategory::Miscellaneous, pricedItem(0, 61), VornItemService::buy, 0, std::nullopt},
        {PricedCategory::Miscellaneous, pricedItem(1, 75), VornItemService::buy, 0, 650},
        {PricedCategory::Miscellaneous, pricedItem(1, 76), VornItemService::buy, 0, std::nullopt},
        {PricedCategory::Miscellaneous, pricedItem(21, 15), VornItemService::buy, 0, 101},
        {PricedCategory::Miscellaneous, pricedItem(11, 16), VornItemService::sell, 0, 150},
    };
    for (const Case& c : cases) {
        // The bytes are turned into ints first, since a stream would print them as characters.
        SCOPED_TRACE(testing::Message() << int(c.category) << " material " << int{c.item.material} << " id "
                                        << int{c.item.id} << " service " << int(c.service));
        EXPECT_EQ(vornItemPrice(c.category, c.item, c.service, c.skill), c.price);
    }
    // Id 0 is the empty slot and has no price in any category. Material 1 has one elsewhere in the
    // table, so the id must be the reason.
    for (const PricedCategory category : {PricedCategory::Weapons, PricedCategory::Armor, PricedCategory::Accessories,
                                    PricedCategory::Miscellaneous}) {
        EXPECT_EQ(vornItemPrice(category, pricedItem(1, 0), VornItemService::buy, 0), std::nullopt);
    }
}

TEST(VornItemUse, powersCastTheirSpellsWhereTheRulesAllow) {
    // Powers run from 1 to 73. Power 38 casts spell 0, a real spell, so a caller must test whether
    // the optional holds a value and not whether the id is nonzero.
    EXPECT_EQ(vornItemPowerSpellId(1), 42);
    EXPECT_EQ(vornItemPowerSpellId(38), 0);
    EXPECT_EQ(vornItemPowerSpellId(73), 16);
    EXPECT_EQ(vornItemPowerSpellId(0), std::nullopt);
    EXPECT_EQ(vornItemPowerSpellId(74), std::nullopt);

    // The second argument tells whether a fight is on. The fight's refusal applies to the spell
    // behind the power, with power 63 as an exception.
    EXPECT_EQ(vornItemUseSpell(63, false), 19);
    EXPECT_EQ(vornItemUseSpell(63, true), 19);  // a fight refuses spell 19, this power casts it anyway
    EXPECT_EQ(vornItemUseSpell(55, true), 71);
    EXPECT_EQ(vornItemUseSpell(16, false), 40);
    EXPECT_EQ(vornItemUseSpell(16, true), std::nullopt);  // spell 40 is refused in a fight
    EXPECT_EQ(vornItemUseSpell(74, false), std::nullopt);
}

TEST(VornItemUse, supportAndAdmission) {
    // Material, id and state must all pass: material 0, id 0 and state 0 each refuse alone. Id 74
    // is refused because powers end at 73, although an item with id 75 still has a price.
    EXPECT_TRUE(vornItemUseSupported(pricedItem(1, 1, 5)));
    EXPECT_TRUE(vornItemUseSupported(pricedItem(1, 37, 1)));
    EXPECT_FALSE(vornItemUseSupported(pricedItem(0, 1, 5)));
    EXPECT_FALSE(vornItemUseSupported(pricedItem(1, 0, 5)));
    EXPECT_FALSE(vornItemUseSupported(pricedItem(1, 1, 0)));
    EXPECT_FALSE(vornItemUseSupported(pricedItem(1, 1, 64)));
    EXPECT_FALSE(vornItemUseSupported(pricedItem(1, 74, 5)));

    struct Case {
        PricedCategory category;
        VornItem item;
        bool allowedHere;
        bool canAct;
        std::uint32_t status;
    };
    // The first row fails on everything and reports 1, so the category is checked first. The
    // second fails on both flags and reports 2, so the place comes before the ability to act.
    // Status 4 is for items that cannot be used, and 0 admits the use. States 63 and 64 are the
    // two sides of the limit.
    const std::vector<Case> cases{
        {PricedCategory::Weapons, pricedItem(0, 0, 0), false, false, 1},
        {PricedCategory::Miscellaneous, pricedItem(1, 1, 5), false, false, 2},
        {PricedCategory::Miscellaneous, pricedItem(1, 1, 5), true, false, 3},
        {PricedCategory::Miscellaneous, pricedItem(0, 1, 5), true, true, 4},
        {PricedCategory::Miscellaneous, pricedItem(1, 1, 64), true, true, 4},
        {PricedCategory::Miscellaneous, pricedItem(1, 1, 0), true, true, 4},
        {PricedCategory::Miscellaneous, pricedItem(1, 1, 63), true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(vornItemUseAdmission(c.category, c.item, c.allowedHere, c.canAct), c.status);
    }
}

TEST(VornItemUse, cancellationRefundsOnlyItsSpells) {
    // The refund is the spell's full cost for the same second argument, so it is compared with the
    // cost rule and not with fixed numbers.
    for (const std::uint8_t spell : {7, 8, 9, 19, 26, 39, 49, 52, 55, 56, 57, 58, 64}) {
        EXPECT_EQ(vornItemCancellationRefund(spell, 5), VornLearnedSpellRules::cost(spell, 5)) << int{spell};
    }
    // 10, 20 and 65 directly follow spells that are refunded, which would catch a list widened
    // into ranges. 200 must give an empty result too.
    for (const std::uint8_t spell : {0, 1, 10, 20, 65, 75, 200}) {
        EXPECT_EQ(vornItemCancellationRefund(spell, 5), std::nullopt) << int{spell};
    }
}

TEST(VornItemUse, mapZeroIsTheInnOrNoMap) {
    VornPartyState party;
    // A default camera stands on no map, which counts as map zero even though nobody has signed in
    // at the inn.
    EXPECT_EQ(vornDosMapZero(party, VornCamera{}), 1);
    const VornCamera onMap({VornSide::Hollin, 28}, 3, 4, VornDirection{});
    EXPECT_EQ(vornDosMapZero(party, onMap), 0);
    // The same camera on a real map now gives 1: being signed in at the inn outweighs the
    // position.
    party.innSignedIn = true;
    EXPECT_EQ(vornDosMapZero(party, onMap), 1);
}

TEST(VornItemUse, discardClosesTheGapOrRefuses) {
    VornItemPack pack{};
    for (std::uint8_t slot = 0; slot < 6; ++slot) {
        pack[slot] = pricedItem(0, static_cast<std::uint8_t>(slot + 1));
    }
    // Slot 3 holds id 4. Ids 5 and 6 move down one slot each, the order is kept, and the slot
    // freed at the end becomes empty.
    const std::optional<VornItemPack> discarded = vornDiscardItems(pack, 3, PricedCategory::Armor);
    // An assertion that stops the test, because the lines below read through the optional.
    ASSERT_TRUE(discarded);
    const std::vector<int> ids{1, 2, 3, 5, 6, 0, 0, 0, 0};
    for (std::size_t slot = 0; slot < ids.size(); ++slot) {
        EXPECT_EQ(int{(*discarded)[slot].id}, ids[slot]) << slot;
    }
    // Compares the whole item: the last slot must be cleared in every field, not just in its id.
    EXPECT_EQ((*discarded)[5], VornItem{});

    VornItemPack cursed = pack;
    // 0x40 in the state marks a cursed item, which cannot be discarded.
    cursed[2].state = 0x40;
    VornItemPack fixedWeapon = pack;
    fixedWeapon[1].id = 34;
    // Four refusals: slot 9 lies past the nine slots, slot 6 is the first empty one, then come the
    // cursed item and weapon 34. The last line discards the same id 34 as armor, so that refusal
    // depends on the category as well as the id.
    EXPECT_EQ(vornDiscardItems(pack, 9, PricedCategory::Armor), std::nullopt);
    EXPECT_EQ(vornDiscardItems(pack, 6, PricedCategory::Armor), std::nullopt);
    EXPECT_EQ(vornDiscardItems(cursed, 2, PricedCategory::Armor), std::nullopt);
    EXPECT_EQ(vornDiscardItems(fixedWeapon, 1, PricedCategory::Weapons), std::nullopt);
    EXPECT_TRUE(vornDiscardItems(fixedWeapon, 1, PricedCategory::Armor));
}

}  // namespace
}  // namespace kestrin
