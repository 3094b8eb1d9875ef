// Smith shops: the town-to-shop table, offers, quotes with every status, the
// prepared purchase and the economy-delta proof with its refusals.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/inventory.h"
#include "rules/equipment_purchase.h"
#include "rules/merchant_wares.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"
#include "support/rules/town_economy.h"

namespace kestrin {
namespace {

using SmithCategory = VornInventoryCategory;

// A journey party whose economy holds a generated stock and whose purse the
// test sets.
std::unique_ptr<VornPartyState> smithParty(std::uint32_t gold) {
    auto party = test::journeyParty();
    // The economy is built in a local and assigned whole, so stock and bank balances reach the
    // party together. The seed is fixed because tests compare parties: one reads a price from a
    // first party and sets the purse of a second by it, which works only if both hold the same
    // stock.
    VornServiceEconomy economy;
    economy.wares = test::generatedMerchantWares(0x5EEDu);
    economy.bank = VornBankBalances{300, 4};
    party->serviceEconomy = economy;
    party->purse = VornPurse{gold, 0};
    return party;
}

// Indexes the stock by side, then shop, then category, and returns a reference into the party's
// own economy. The economy must be present, and a caller that wants a picture from before a
// purchase has to copy the pack, since the reference follows later changes.
const VornItemPack& smithShop(const VornPartyState& party, std::uint32_t side, std::uint32_t shop,
                              SmithCategory category) {
    return party.serviceEconomy->wares[side][shop][static_cast<std::size_t>(category)];
}

// Id 0 marks an empty slot. The count ignores where the items stand, so it equals the first free
// index only when the pack has no gaps.
std::size_t smithOccupied(const VornItemPack& pack) {
    std::size_t count = 0;
    for (const VornItem& item : pack) {
        count += item.id != 0 ? 1 : 0;
    }
    return count;
}

TEST(VornIronworks, eachTownSellsFromItsShop) {
    // The map number alone does not decide the shop: 30 gives shop 1 on Hollin but 0 on Umbrane,
    // and 31 gives 0 on Hollin but 1 on Umbrane.
    const std::vector<std::pair<VornMapIdentity, std::uint32_t>> cases{
        {{VornSide::Hollin, 30}, 1},  {{VornSide::Hollin, 73}, 2},  {{VornSide::Hollin, 49}, 3},
        {{VornSide::Hollin, 28}, 0},  {{VornSide::Hollin, 31}, 0},  {{VornSide::Umbrane, 31}, 1},
        {{VornSide::Umbrane, 37}, 2}, {{VornSide::Umbrane, 43}, 3}, {{VornSide::Umbrane, 30}, 0},
    };
    for (const auto& [map, shop] : cases) {
        EXPECT_EQ(vornIronworksShop(map), shop) << int(map.side) << "/" << map.number;
    }
}

TEST(VornIronworks, offersPricedUnequippedItemsOfRealShops) {
    const VornItem sword{0, 1, 0, 0};
    // Side 1 and shop 3 are the highest accepted indexes. The same sword is refused at side 2 and
    // at shop 4 below, so those refusals come from the place and not from the item.
    EXPECT_TRUE(vornSupportedEquipmentOffer(1, 3, SmithCategory::Weapons, sword));
    EXPECT_EQ(vornEquipmentPurchasePrice(SmithCategory::Weapons, sword), 50u);
    EXPECT_FALSE(vornSupportedEquipmentOffer(2, 0, SmithCategory::Weapons, sword));
    EXPECT_FALSE(vornSupportedEquipmentOffer(0, 4, SmithCategory::Weapons, sword));
    // This differs from the sword only in its last value, which marks an equipped item, and that
    // is enough to refuse the offer.
    EXPECT_FALSE(vornSupportedEquipmentOffer(0, 0, SmithCategory::Weapons, VornItem{0, 1, 0, 1}));
    EXPECT_FALSE(vornSupportedEquipmentOffer(0, 0, SmithCategory::Weapons, VornItem{0, 34, 0, 0}));
    // An item without a price is reported as an empty optional, not as a price of 0, so callers
    // must test the result before they dereference it.
    EXPECT_EQ(vornEquipmentPurchasePrice(SmithCategory::Weapons, VornItem{0, 34, 0, 0}), std::nullopt);
    EXPECT_TRUE(vornSupportedEquipmentOffer(0, 0, SmithCategory::Armor, VornItem{0, 13, 0, 0}));  // id 34 is only a weapon's
    EXPECT_FALSE(vornSupportedEquipmentOffer(0, 0, SmithCategory::Miscellaneous, VornItem{22, 1, 1, 0}));
}

TEST(VornEquipmentQuote, statusesInTheOrderOfTheirChecks) {
    // The purse is large so that a lack of gold cannot play a part in the statuses below.
    const auto party = smithParty(1000000);
    struct Case {
        // The inputs are plain numbers so that a row can hold values outside the valid range, such
        // as category 9, which is cast to the enum at the call.
        std::uint64_t member;
        std::uint32_t category;
        std::uint64_t slot;
        std::uint32_t side;
        std::uint32_t shop;
        std::uint32_t status;
    };
    // The first three rows are wrong in the field under test and in those checked later, so the
    // status shows which check comes first. The party has two members, so index 2 fails with 6;
    // member 1 with category 4 gives 7; a valid category with slot 9 gives 8. Side 2 and shop 4
    // share status 3.
    const std::vector<Case> cases{
        {2, 9, 9, 9, 9, 6},  // the member is checked first
        {1, 4, 9, 9, 9, 7},
        {1, 0, 9, 9, 9, 8},
        {1, 0, 0, 2, 0, 3},
        {1, 0, 0, 0, 4, 3},
        {1, 0, 8, 0, 0, 2},  // slot 8 of a valid shop is always empty
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status);
        const VornEquipmentQuote quote = vornQuoteEquipmentPurchase(*party, c.member, static_cast<SmithCategory>(c.category),
                                                                    c.slot, c.side, c.shop);
        EXPECT_EQ(quote.status, c.status);
        // The gold and the requested category are filled in even when the quote is refused,
        // including a category that does not exist.
        EXPECT_EQ(quote.gold, 1000000u);
        EXPECT_EQ(quote.category, c.category);
    }
}

TEST(VornEquipmentQuote, aShortPartyIsOfferedWithItsShortfall) {
    // The first party exists only to learn the price of the item in slot 0. The price must be at
    // least 1, because the subtraction below is unsigned and would wrap at 0.
    const auto probe = smithParty(0);
    const VornItem item = smithShop(*probe, 0, 0, SmithCategory::Weapons)[0];
    const std::uint32_t price = *vornEquipmentPurchasePrice(SmithCategory::Weapons, item);
    const auto party = smithParty(price - 1);

    const VornEquipmentQuote quote = vornQuoteEquipmentPurchase(*party, 1, SmithCategory::Weapons, 0, 0, 0);
    // A quote for a party that is short still has status 0, the same as one it can pay, so the
    // shortfall has to be read as well. With a price of 50 and 49 gold the shortfall is 1, and the
    // gold afterwards stays 49 instead of going below zero.
    EXPECT_EQ(quote.status, 0u);
    EXPECT_EQ(quote.price, price);
    EXPECT_EQ(quote.shortfall, 1u);
    EXPECT_EQ(quote.goldAfter, price - 1);
    // Member 1 is a position in the party, which resolves to roster id 5 through the party list of
    // ids 3 and 5.
    EXPECT_EQ(quote.rosterId, 5);
    EXPECT_EQ(quote.party, (std::array<std::uint8_t, 6>{3, 5, 0, 0, 0, 0}));
    EXPECT_EQ(quote.item, item);
    EXPECT_EQ(quote.packAfter, quote.packBefore);
    EXPECT_EQ(quote.shopAfter, quote.shopBefore);

    // Preparing the purchase is where the shortfall becomes a refusal: the same arguments now give
    // status 5, and the economy afterwards equals the one before.
    const VornEquipmentPurchasePreparation prepared =
        vornPrepareEquipmentPurchase(*party, 1, SmithCategory::Weapons, 0, 0, 0);
    EXPECT_EQ(prepared.quote.status, 5u);
    EXPECT_EQ(prepared.economyAfter, prepared.economyBefore);
}

TEST(VornEquipmentQuote, aFullPackHasNoRoom) {
    auto party = smithParty(1000000);
    // Roster id 3 is the character at party position 0, whom the quote below asks for. Every slot
    // is filled, since one free slot would be room enough.
    VornItemPack& pack = *vornInventoryItems(party->roster.at(3), SmithCategory::Weapons);
    for (std::size_t slot = 0; slot < pack.size(); ++slot) {
        test::putItem(pack, slot, 0, 1, 0, 0);
    }
    EXPECT_EQ(vornQuoteEquipmentPurchase(*party, 0, SmithCategory::Weapons, 0, 0, 0).status, 4u);
}

TEST(VornEquipmentPurchase, preparesThePackTheShopAndTheGold) {
    auto party = smithParty(1000000);
    VornItemPack& pack = *vornInventoryItems(party->roster.at(3), SmithCategory::Armor);
    // One item already in slot 0 makes the bought armor land in slot 1, which shows that it is
    // added behind existing items.
    test::putItem(pack, 0, 0, 1, 0, 0);
    // This has to be a copy: with a reference, the last check of the test would compare the live
    // pack with itself and could not fail.
    const VornItemPack shop = smithShop(*party, 0, 1, SmithCategory::Armor);
    // The test buys from slot 1, so the shop needs at least two items there for the purchase to
    // exist.
    ASSERT_GE(smithOccupied(shop), 2u);

    const VornEquipmentPurchasePreparation prepared = vornPrepareEquipmentPurchase(*party, 0, SmithCategory::Armor, 1, 0, 1);
    const VornEquipmentQuote& quote = prepared.quote;
    // Status 1 is a prepared purchase that can be paid, unlike the 0 of a bare quote. The later
    // checks make sense only after it.
    ASSERT_EQ(quote.status, 1u);
    EXPECT_EQ(quote.occupied, 1);
    EXPECT_EQ(quote.goldAfter, 1000000u - quote.price);
    EXPECT_EQ(quote.packAfter[0], pack[0]);
    EXPECT_EQ(quote.packAfter[1], shop[1]);
    EXPECT_EQ(quote.packAfter[2], VornItem{});
    // The shop closes the gap behind the bought item.
    EXPECT_EQ(quote.shopAfter[0], shop[0]);
    EXPECT_EQ(quote.shopAfter[1], shop[2]);
    EXPECT_EQ(smithOccupied(quote.shopAfter), smithOccupied(shop) - 1);

    // The expected economy is the live one with a single pack replaced: side 0, shop 1, category
    // 1, which is armor. Comparing whole economies therefore also proves that the bank and the
    // other packs are untouched.
    VornServiceEconomy expected = *party->serviceEconomy;
    expected.wares[0][1][1] = quote.shopAfter;
    EXPECT_EQ(prepared.economyAfter, expected);
    EXPECT_EQ(prepared.economyBefore, *party->serviceEconomy);
    // Nothing is published by the preparation.
    EXPECT_EQ(smithShop(*party, 0, 1, SmithCategory::Armor), shop);
}

TEST(VornEquipmentPurchase, buyingALastItemEmptiesTheCategory) {
    auto party = smithParty(10000000);
    // The stock is edited in a copy and put back before the purchase is prepared. Clearing slots 1
    // up to the count leaves exactly the item in slot 0, provided the generated stock has no gaps.
    VornServiceEconomy economy = *party->serviceEconomy;
    VornItemPack& weapons = economy.wares[1][2][0];
    const std::size_t held = smithOccupied(weapons);
    ASSERT_GE(held, 1u);
    for (std::size_t slot = 1; slot < held; ++slot) {
        weapons[slot] = VornItem{};
    }
    party->serviceEconomy = economy;
    const VornEquipmentPurchasePreparation prepared = vornPrepareEquipmentPurchase(*party, 0, SmithCategory::Weapons, 0, 1, 2);
    ASSERT_EQ(prepared.quote.status, 1u);
    EXPECT_EQ(prepared.economyAfter.wares[1][2][0], VornItemPack{});
    // An empty category is a valid state of the economy, so selling out must not make it fail
    // validation.
    EXPECT_NO_THROW(vornValidateCurrentServiceEconomy(prepared.economyAfter));
}

TEST(VornEquipmentPurchase, theDeltaProofRefusesAnythingButThePurchase) {
    // The purse is empty on purpose: the proof compares two economies and the bought item, and the
    // party's gold is not among its arguments.
    const auto party = smithParty(0);
    const VornServiceEconomy before = *party->serviceEconomy;
    const VornItem item = before.wares[0][2][1][0];
    // The legitimate result is made by hand: the sold slot is cleared, then the pack is compacted
    // as a purchase does. It must pass first, or the refusals below would prove nothing.
    VornServiceEconomy after = before;
    after.wares[0][2][1][0] = VornItem{};
    vornCompactItems(after.wares[0][2][1]);
    EXPECT_TRUE(vornValidateEquipmentPurchaseEconomyDelta(before, after, SmithCategory::Armor, 0, item, 0, 2));

    using Change = std::function<void(VornServiceEconomy&, VornItem&, std::uint64_t&)>;
    struct Case {
        const char* message;
        Change change;
    };
    // Every case spoils one thing in an accepted purchase. Slot 8 holds no item to sell, and a
    // changed state or frame no longer matches the item in the stock. The last case puts the sold
    // pack back as it was, so an economy in which nothing was sold is refused too.
    const std::vector<Case> cases{
        {"Equipment Buy source preimage is invalid", [](VornServiceEconomy&, VornItem&, std::uint64_t& s) { s = 8; }},
        {"Equipment Buy source preimage is invalid",
         [](VornServiceEconomy&, VornItem& i, std::uint64_t&) { i.state = i.state + 1; }},
        {"Equipment Buy source preimage is invalid",
         [](VornServiceEconomy&, VornItem& i, std::uint64_t&) { i.frame = 1; }},
        {"Equipment Buy changed bank balances",
         [](VornServiceEconomy& a, VornItem&, std::uint64_t&) { a.bank.gems = a.bank.gems + 1; }},
        {"Equipment Buy changed an unauthorized merchant record",
         [](VornServiceEconomy& a, VornItem&, std::uint64_t&) { a.wares[1][3][0][0] = VornItem{}; }},
        {"Equipment Buy changed an unauthorized merchant record",
         [&](VornServiceEconomy& a, VornItem&, std::uint64_t&) { a.wares[0][2][1] = before.wares[0][2][1]; }},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh copies, so a change made by one case cannot cause the
        // refusal expected by the next.
        VornServiceEconomy changed = after;
        VornItem bought = item;
        std::uint64_t slot = 0;
        c.change(changed, bought, slot);
        EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] {
                      vornValidateEquipmentPurchaseEconomyDelta(before, changed, SmithCategory::Armor, slot, bought, 0, 2);
                  }),
                  c.message);
    }
}

}  // namespace
}  // namespace kestrin
