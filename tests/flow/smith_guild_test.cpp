// The Smith and the Guild inside an admitted visit at Hollin map 30: item
// quotes and their confirmations, equipment bought from the town's stock and
// spells bought from the Guild, each checked against the gold, packs, stock
// and boundary codes it publishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "flow/journey/continuations.h"
#include "model/inventory.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/spell_rules.h"
#include "model/world.h"
#include "rules/equipment_purchase.h"
#include "support/flow/service_town.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::ServiceTown;
using fixtures::ServiceTownRegion;
using Code = VornSmithBoundary;
using Visit = VornEncounterFlow::SmithContinuation;

// These positions are passed to the quote and purchase calls and also index `roster.characters`
// directly, so the tests rely on party position and roster index being the same in this fixture.
constexpr std::uint64_t kSmithKnight = 0;    // position of the knight with the weapons of the fixture
constexpr std::uint64_t kSmithSorcerer = 2;  // holds the award of map 30's guild

// An admitted visit of `kind` at Hollin map 30.
struct SmithVisit {
    // Runs the steps that come before any service: open the event, begin the visit, then carry out
    // its preparation. The expectations only record a failure, so a visit that was not admitted
    // shows up here first and then in the test's own checks.
    explicit SmithVisit(std::uint8_t kind = Visit::kSmith) {
        town.openEvent();
        EXPECT_TRUE(town.flow.beginSmith([] {}, kind));
        std::uint64_t revision = 0;
        EXPECT_TRUE(town.flow.serviceSmithPreparation(revision));
        // Drops the codes published during admission, so that the tests can compare the whole list
        // with the codes of their own operations.
        town.smithCodes.clear();
    }

    // Returns a reference into the roster, so a test can change the knight through it; `weapon`
    // returns a copy that later changes do not touch.
    VornCharacter& knight() { return town.journey.party.roster.characters[0]; }
    VornItem weapon(std::size_t slot) { return knight().weapons[slot]; }
    // Changes the purse behind the flow's back. An open quote is not renewed by this, which the
    // tests of changed gold depend on.
    void setGold(std::uint32_t gold) {
        town.journey.party.purse->gold = gold;
        town.settle();
    }

    ServiceTown town;
};

// Fields other than these two keep their defaults, so a comparison with the result also expects,
// for example, an unequipped item. In the state byte 0x80 marks a broken item and 0x40 a cursed
// one.
VornItem smithItem(std::uint8_t id, std::uint8_t state = 0) {
    VornItem item;
    item.id = id;
    item.state = state;
    return item;
}

TEST(VornSmithServices, itemQuotesByService) {
    // Prices from the item tables: weapon 33 is worth 15, weapon 5 40 and
    // armor 2 100; a sale pays half, a repair costs a tenth, identifying a
    // hundredth, never less than 1.
    struct Case {
        const char* name;
        std::uint64_t slot;
        VornInventoryCategory category;
        VornItemService service;
        // Outcome 0 is a quote that can be confirmed. The others are refusals: 2 for an empty
        // slot, 4 for nothing to repair, 9 for an item the smith does not buy.
        std::uint32_t outcome;
        std::uint32_t price;
    };
    // Fractions are dropped: half of 15 is 7, a tenth of 40 is 4 and a hundredth of 100 is 1.
    // Weapons 33 and 34 stand on either side of the limit for sales.
    const std::vector<Case> cases = {
        {"the last weapon bought back", 1, VornInventoryCategory::Weapons, VornItemService::sell, 0, 7},
        {"weapon 34 is never bought", 2, VornInventoryCategory::Weapons, VornItemService::sell, 9, 0},
        {"a cursed weapon is never bought", 4, VornInventoryCategory::Weapons, VornItemService::sell, 9, 0},
        {"an unbroken weapon needs no repair", 0, VornInventoryCategory::Weapons, VornItemService::fix, 4, 0},
        {"a broken weapon's repair", 3, VornInventoryCategory::Weapons, VornItemService::fix, 0, 4},
        {"identifying armor", 0, VornInventoryCategory::Armor, VornItemService::identify, 0, 1},
        {"an empty slot", 5, VornInventoryCategory::Weapons, VornItemService::sell, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new visit for each case keeps the counters and the code list free of earlier quotes.
        SmithVisit visit;
        VornEncounterFlow& flow = visit.town.flow;
        const std::uint64_t operation = flow.smith->operationGeneration;
        const std::uint64_t flowGeneration = flow.flowGeneration;
        flow.quoteSmith(kSmithKnight, c.slot, c.category, c.service);
        const Visit& quoted = *flow.smith;
        EXPECT_EQ(quoted.itemOutcome, c.outcome);
        EXPECT_EQ(quoted.price, c.price);
        EXPECT_EQ(quoted.quoteReady, c.outcome == 0);
        // A quote advances the operation counter and stamps itself with the new value and with the
        // current reservation serial, which ties it to the state it was made in. Refused quotes
        // are stamped the same way.
        EXPECT_EQ(quoted.operationGeneration, operation + 1);
        EXPECT_EQ(quoted.quoteOperationGeneration, operation + 1);
        EXPECT_EQ(quoted.quoteReservationSerial, quoted.reservationSerial);
        EXPECT_EQ(quoted.goldBefore, ServiceTownRegion::kGold);
        EXPECT_TRUE(vornSameItem(quoted.itemBefore, (*vornInventoryItems(visit.knight(), c.category))[c.slot]));
        // Even a refusal advances the flow by one generation and publishes `Quoted`; the gold
        // stays as it was, since a quote only announces a price.
        EXPECT_EQ(flow.flowGeneration, flowGeneration + 1);
        EXPECT_EQ(visit.town.gold(), ServiceTownRegion::kGold);
        EXPECT_EQ(visit.town.smithCodes, std::vector<Code>{Code::Quoted});
        EXPECT_TRUE(flow.current(flow.ticket()));
    }
}

TEST(VornSmithServices, quotesRefuseBadSelections) {
    SmithVisit visit;
    VornEncounterFlow& flow = visit.town.flow;
    // Takes plain numbers and casts them, so that values outside the enumerations can be passed as
    // well.
    const auto quote = [&](std::uint64_t position, std::uint64_t slot, std::uint32_t category, std::uint32_t service) {
        return test::thrownBy([&] {
            flow.quoteSmith(position, slot, static_cast<VornInventoryCategory>(category),
                            static_cast<VornItemService>(service));
        });
    };
    // Each call spoils a single argument. A pack has nine slots, 0 to 8, so slot 9 is the first
    // one past its end.
    EXPECT_EQ(quote(6, 0, 0, 1), "Smith selection authority unavailable");
    EXPECT_EQ(quote(0, 9, 0, 1), "Smith selection authority unavailable");
    EXPECT_EQ(quote(0, 0, 4, 1), "Smith selection authority unavailable");
    EXPECT_EQ(quote(0, 0, 0, 0), "Smith selection authority unavailable");  // buying goes through the stock
    EXPECT_EQ(quote(0, 0, 0, 4), "Smith selection authority unavailable");
    // None of the calls above left a quote behind, so there is nothing to confirm.
    EXPECT_EQ(test::thrownBy([&] { flow.confirmSmith(); }), "Smith quote authority unavailable");
}

TEST(VornSmithServices, aSaleEmptiesTheSlotAndMovesTheLaterItemsForward) {
    SmithVisit visit;
    VornEncounterFlow& flow = visit.town.flow;
    flow.quoteSmith(kSmithKnight, 1, VornInventoryCategory::Weapons, VornItemService::sell);
    // Read after the quote, so the increase by one checked below belongs to the confirmation
    // alone.
    const std::uint64_t flowGeneration = flow.flowGeneration;
    flow.confirmSmith();

    EXPECT_EQ(visit.town.gold(), ServiceTownRegion::kGold + 7);
    // Weapon 33 leaves slot 1, and the items of slots 2, 3 and 4 move to 1, 2 and 3 with their
    // state bytes intact. The slots behind them are empty, so the pack has no gap.
    const std::vector<VornItem> expected = {smithItem(1), smithItem(34), smithItem(5, 0x80), smithItem(6, 0x40),
                                            VornItem{}, VornItem{}, VornItem{}, VornItem{}, VornItem{}};
    for (std::size_t slot = 0; slot < expected.size(); ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(vornSameItem(visit.weapon(slot), expected[slot]));
    }
    const Visit& sold = *flow.smith;
    // Outcome 7 reports a completed sale; a confirmed repair reports 1 and an identification 8.
    EXPECT_EQ(sold.itemOutcome, 7u);
    EXPECT_TRUE(vornSameItem(sold.itemBefore, smithItem(33)));
    // The result describes the item sold, not the slot: `itemAfter` is empty although weapon 34
    // now stands in slot 1.
    EXPECT_TRUE(vornSameItem(sold.itemAfter, VornItem{}));
    EXPECT_EQ(sold.goldBefore, ServiceTownRegion::kGold);
    EXPECT_EQ(sold.goldAfter, ServiceTownRegion::kGold + 7);
    EXPECT_FALSE(sold.quoteReady);
    EXPECT_TRUE(sold.resultPublished);
    EXPECT_EQ(flow.flowGeneration, flowGeneration + 1);
    EXPECT_EQ(visit.town.smithCodes, (std::vector<Code>{Code::Quoted, Code::ItemStaged, Code::ItemPublished}));
    EXPECT_TRUE(flow.current(flow.ticket()));
    // A confirmation uses up its quote, so a second one cannot pay for the same item again.
    EXPECT_EQ(test::thrownBy([&] { flow.confirmSmith(); }), "Smith quote authority unavailable");
    // Selling changes no reserved value: the day still departs as reserved.
    EXPECT_EQ(flow.smith->reservationSerial, 1u);
    EXPECT_TRUE(flow.departSmith());
}

TEST(VornSmithServices, aSaleStopsTheCarriedGoldAtItsLargestValue) {
    SmithVisit visit;
    // Five below the largest 32-bit value: adding the 7 gold of the sale would pass it by two and
    // wrap round to 1. The sum stops at 4294967295 instead, and the weapon is sold all the same.
    visit.setGold(4'294'967'290u);
    visit.town.flow.quoteSmith(kSmithKnight, 1, VornInventoryCategory::Weapons, VornItemService::sell);
    visit.town.flow.confirmSmith();
    EXPECT_EQ(visit.town.gold(), 4'294'967'295u);
    EXPECT_EQ(visit.town.flow.smith->itemOutcome, 7u);
    EXPECT_EQ(visit.weapon(1).id, 34);
}

TEST(VornSmithServices, aRepairClearsOnlyTheBrokenBit) {
    SmithVisit visit;
    // The state 0x85 holds the broken bit and the charges together; the repair must leave 0x05, so
    // clearing the whole byte would lose the charges.
    visit.knight().weapons[3].state = 0x80 | 0x05;  // broken, five charges
    visit.town.settle();
    visit.town.flow.quoteSmith(kSmithKnight, 3, VornInventoryCategory::Weapons, VornItemService::fix);
    visit.town.flow.confirmSmith();
    EXPECT_EQ(visit.town.flow.smith->itemOutcome, 1u);
    EXPECT_TRUE(vornSameItem(visit.weapon(3), smithItem(5, 0x05)));
    EXPECT_EQ(visit.town.gold(), ServiceTownRegion::kGold - 4);
}

TEST(VornSmithServices, identifyingTakesOnlyGold) {
    SmithVisit visit;
    visit.town.flow.quoteSmith(kSmithKnight, 0, VornInventoryCategory::Armor, VornItemService::identify);
    visit.town.flow.confirmSmith();
    EXPECT_EQ(visit.town.flow.smith->itemOutcome, 8u);
    // Identification leaves no mark on the item, so outcome 8 and the gold spent are the only
    // traces of it.
    EXPECT_TRUE(vornSameItem(visit.knight().armor[0], smithItem(2)));
    EXPECT_EQ(visit.town.gold(), ServiceTownRegion::kGold - 1);
}

TEST(VornSmithServices, aRepairShortOfGoldPublishesTheRefusal) {
    SmithVisit visit;
    // One less than the repair's price of 4.
    visit.setGold(3);
    visit.town.flow.quoteSmith(kSmithKnight, 3, VornInventoryCategory::Weapons, VornItemService::fix);
    const std::uint64_t flowGeneration = visit.town.flow.flowGeneration;
    // Too little gold is an ordinary result and not an exception: the confirmation publishes
    // outcome 5 and advances the flow, while gold and weapon stay as they were.
    visit.town.flow.confirmSmith();
    EXPECT_EQ(visit.town.flow.smith->itemOutcome, 5u);
    EXPECT_EQ(visit.town.gold(), 3u);
    EXPECT_TRUE(vornSameItem(visit.weapon(3), smithItem(5, 0x80)));
    EXPECT_EQ(visit.town.flow.flowGeneration, flowGeneration + 1);
    EXPECT_TRUE(visit.town.flow.smith->resultPublished);
}

TEST(VornSmithServices, aConfirmationAfterTheGoldChangedIsRefused) {
    SmithVisit visit;
    visit.town.flow.quoteSmith(kSmithKnight, 3, VornInventoryCategory::Weapons, VornItemService::fix);
    // The quote recorded the gold it was made with, and the confirmation compares that with the
    // purse before it changes anything.
    visit.setGold(ServiceTownRegion::kGold - 100);
    EXPECT_EQ(test::thrownBy([&] { visit.town.flow.confirmSmith(); }), "Smith quote preimage changed");
    EXPECT_EQ(visit.town.gold(), ServiceTownRegion::kGold - 100);
    EXPECT_TRUE(vornSameItem(visit.weapon(3), smithItem(5, 0x80)));
    // The refusal leaves the quote standing and the flow usable, unlike a stale buy quote, which
    // poisons the guard.
    EXPECT_TRUE(visit.town.flow.smith->quoteReady);
    EXPECT_FALSE(visit.town.flow.busy);
    EXPECT_TRUE(visit.town.flow.current(visit.town.flow.ticket()));
}

TEST(VornSmithServices, theLatestQuoteIsTheOneConfirmed) {
    SmithVisit visit;
    visit.town.flow.quoteSmith(kSmithKnight, 1, VornInventoryCategory::Weapons, VornItemService::sell);
    // Only one quote is held at a time. This one replaces the sale although it names another slot
    // and another service.
    visit.town.flow.quoteSmith(kSmithKnight, 3, VornInventoryCategory::Weapons, VornItemService::fix);
    visit.town.flow.confirmSmith();
    EXPECT_EQ(visit.weapon(1).id, 33);  // not sold
    EXPECT_TRUE(vornSameItem(visit.weapon(3), smithItem(5)));
    EXPECT_EQ(visit.town.gold(), ServiceTownRegion::kGold - 4);
}

// The first stock slot of the town's shop with an item of `category`.
std::uint64_t smithStockSlot(const SmithVisit& visit, VornInventoryCategory category) {
    const VornMapIdentity town = ServiceTownRegion::kHollinTown;
    const VornItemPack& row = visit.town.journey.party.serviceEconomy
                                  ->wares[static_cast<std::size_t>(town.side)][vornIronworksShop(town)]
                                         [static_cast<std::size_t>(category)];
    for (std::uint64_t slot = 0; slot < row.size(); ++slot) {
        // An occupied slot is not enough: the item must also have a purchase price, since the
        // callers read that price without testing for it.
        if (row[slot].id != 0 && vornEquipmentPurchasePrice(category, row[slot]).has_value()) {
            return slot;
        }
    }
    // Marks the test as failed but does not end it, so a slot still has to be returned.
    ADD_FAILURE() << "the generated stock offers nothing";
    return 0;
}

TEST(VornSmithServices, aPublishedPurchaseMovesTheItemFromTheStockToThePack) {
    SmithVisit visit;
    VornEncounterFlow& flow = visit.town.flow;
    constexpr auto kArmor = VornInventoryCategory::Armor;
    const VornMapIdentity town = ServiceTownRegion::kHollinTown;
    const std::uint32_t shop = vornIronworksShop(town);
    ASSERT_NE(shop, 0u);
    const std::uint64_t slot = smithStockSlot(visit, kArmor);
    // A copy, because the purchase changes the row in place of which this is compared. The indices
    // are the town's side, its shop and the armor category.
    const VornItemPack rowBefore = visit.town.journey.party.serviceEconomy->wares[0][shop][1];
    const VornItem offered = rowBefore[slot];
    // Worked out from the offered item before the quote, so the quoted price and the gold spent
    // are both checked against the purchase rules.
    const std::uint32_t price = *vornEquipmentPurchasePrice(kArmor, offered);

    flow.quoteSmithBuy(kSmithKnight, kArmor, slot);
    ASSERT_TRUE(flow.smith->quoteReady);
    EXPECT_TRUE(flow.smith->buyQuote);
    EXPECT_EQ(flow.smith->purchase->preparation.quote.price, price);
    flow.confirmSmithBuy();

    EXPECT_EQ(visit.town.gold(), ServiceTownRegion::kGold - price);
    // The pack gains the item after its one armor piece, unequipped.
    VornItem bought = offered;
    bought.frame = 0;
    EXPECT_TRUE(vornSameItem(visit.knight().armor[0], smithItem(2)));
    EXPECT_TRUE(vornSameItem(visit.knight().armor[1], bought));
    // The row loses the item; the later ones move forward.
    const VornItemPack& rowAfter = visit.town.journey.party.serviceEconomy->wares[0][shop][1];
    // Up to the bought slot the rows agree; from there on each item comes from one place further
    // back. With slot 2 bought, place 2 now holds the former item 3. The loop stops one short
    // because the last place has no successor, and that place is checked on its own below.
    for (std::size_t i = 0; i + 1 < rowAfter.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(vornSameItem(rowAfter[i], rowBefore[i < slot ? i : i + 1]));
    }
    EXPECT_EQ(rowAfter[8].id, 0);
    // A purchase changes the stock, which the visit's reservation covers, so the reservation is
    // renewed and its serial goes from 1 to 2. A sale leaves it at 1.
    EXPECT_EQ(flow.smith->reservationSerial, 2u);
    EXPECT_TRUE(*visit.town.journey.party.serviceEconomy == flow.smith->reservation->beforeEconomy);
    // The reservation is rebound after the purchase is staged and before the item moves, so
    // `BuyRebound` has to stand between the two staging codes.
    EXPECT_EQ(visit.town.smithCodes, (std::vector<Code>{Code::Quoted, Code::BuyStaged, Code::BuyRebound,
                                                        Code::PurchaseStaged, Code::PurchasePublished}));
    // Nothing is read from this call; an exception thrown by it would fail the test.
    flow.checkSmithReservation();
    EXPECT_EQ(test::thrownBy([&] { flow.confirmSmithBuy(); }), "Smith Buy confirmation authority unavailable");
    // The departure keeps the sold-down stock.
    EXPECT_TRUE(flow.departSmith());
    EXPECT_TRUE(visit.town.journey.party.serviceEconomy->wares[0][shop][1] == rowAfter);
}

TEST(VornSmithServices, aPurchaseShortOfGoldConfirmsToFiveAndChangesNothing) {
    SmithVisit visit;
    VornEncounterFlow& flow = visit.town.flow;
    constexpr auto kArmor = VornInventoryCategory::Armor;
    const std::uint64_t slot = smithStockSlot(visit, kArmor);
    const VornItem offered = visit.town.journey.party.serviceEconomy->wares[0][vornIronworksShop(
        ServiceTownRegion::kHollinTown)][1][slot];
    const std::uint32_t price = *vornEquipmentPurchasePrice(kArmor, offered);
    // One gold short, the smallest amount that makes the confirmation refuse.
    visit.setGold(price - 1);
    // Full copies of stock and pack, so that the comparisons below would notice a change in any
    // slot and not just in the quoted one.
    const VornServiceEconomy economy = *visit.town.journey.party.serviceEconomy;
    const VornItemPack pack = visit.knight().armor;

    flow.quoteSmithBuy(kSmithKnight, kArmor, slot);
    // The quote itself succeeds with status 0 and merely names the shortfall; the confirmation is
    // what turns it into status 5.
    EXPECT_EQ(flow.smith->purchase->preparation.quote.status, 0u);
    EXPECT_EQ(flow.smith->purchase->preparation.quote.shortfall, 1u);
    flow.confirmSmithBuy();
    EXPECT_EQ(flow.smith->purchase->preparation.quote.status, 5u);
    EXPECT_FALSE(flow.smith->quoteReady);
    EXPECT_TRUE(flow.smith->resultPublished);
    EXPECT_EQ(visit.town.gold(), price - 1);
    EXPECT_TRUE(*visit.town.journey.party.serviceEconomy == economy);
    EXPECT_TRUE(visit.knight().armor == pack);
    // The stock did not change, so the reservation was not renewed.
    EXPECT_EQ(flow.smith->reservationSerial, 1u);
}

TEST(VornSmithServices, aBuyQuoteGoesStaleWhenItsPreimageChanges) {
    {
        SmithVisit visit;
        const std::uint64_t slot = smithStockSlot(visit, VornInventoryCategory::Armor);
        visit.town.flow.quoteSmithBuy(kSmithKnight, VornInventoryCategory::Armor, slot);
        visit.setGold(ServiceTownRegion::kGold - 1);
        EXPECT_EQ(test::thrownBy([&] { visit.town.flow.confirmSmithBuy(); }), "Smith Buy quote preimage changed");
        // A stale buy quote is treated more severely than a stale item quote: besides the
        // exception, the guard is left poisoned. The next case therefore starts with a visit of
        // its own.
        EXPECT_TRUE(visit.town.flow.guard->poisoned);
    }
    {
        SmithVisit visit;
        const std::uint64_t slot = smithStockSlot(visit, VornInventoryCategory::Armor);
        visit.town.flow.quoteSmithBuy(kSmithKnight, VornInventoryCategory::Armor, slot);
        // The item quote takes the place of the buy quote. The purchase is then refused even
        // though a quote is ready, because it is of the other kind.
        visit.town.flow.quoteSmith(kSmithKnight, 1, VornInventoryCategory::Weapons, VornItemService::sell);
        EXPECT_EQ(test::thrownBy([&] { visit.town.flow.confirmSmithBuy(); }),
                  "Smith Buy confirmation authority unavailable");
        EXPECT_EQ(test::thrownBy([&] {
                      // The same in the other direction: this buy quote replaces the sale. The
                      // message expected below is the one of `confirmSmith`, which shows that the
                      // quote before it went through.
                      visit.town.flow.quoteSmithBuy(kSmithKnight, VornInventoryCategory::Armor, slot);
                      visit.town.flow.confirmSmith();
                  }),
                  "Smith repair operation changed");  // the item confirmation refuses a buy quote
    }
}

TEST(VornGuildServices, aGuildSellsAnOfferedSpellOnce) {
    SmithVisit visit(Visit::kGuild);
    VornEncounterFlow& flow = visit.town.flow;
    // A reference into the roster, so the learned spells read after the purchase are the current
    // ones.
    VornCharacter& sorcerer = visit.town.journey.party.roster.characters[kSmithSorcerer];
    const VornMapIdentity town = ServiceTownRegion::kHollinTown;
    const std::vector<std::uint64_t> offered = VornLearnedSpellRules::rows(sorcerer, true, false, town);
    ASSERT_FALSE(offered.empty());
    const std::uint64_t slot = offered.front();
    const VornLearnedSpell spell = *VornLearnedSpellRules::spellForSlot(VornSpellCategory::Arcane, slot);
    // The Guild's price list belongs to the spell rules; a sorcerer's is not
    // doubled.
    const std::uint32_t price = VornLearnedSpellRules::purchasePrice(spell, VornCharacterClass::Sorcerer);
    // With a price of 0 the gold check below would pass even if nothing had been charged.
    ASSERT_GT(price, 0u);

    // A spell needs no quote: this single call checks, charges and teaches, and so only the two
    // purchase codes are published.
    EXPECT_TRUE(flow.buySpell(kSmithSorcerer, slot));
    EXPECT_EQ(visit.town.gold(), ServiceTownRegion::kGold - price);
    EXPECT_EQ((*sorcerer.learnedSpells)[slot], 1);
    EXPECT_TRUE(flow.smith->resultPublished);
    EXPECT_EQ(visit.town.smithCodes, (std::vector<Code>{Code::PurchaseStaged, Code::PurchasePublished}));
    EXPECT_TRUE(flow.current(flow.ticket()));

    // Known now: refused, and nothing changes.
    const std::uint64_t flowGeneration = flow.flowGeneration;
    // A known spell is refused with `false` and not with an exception, and unlike a refused item
    // quote it does not advance the flow.
    EXPECT_FALSE(flow.buySpell(kSmithSorcerer, slot));
    EXPECT_EQ(visit.town.gold(), ServiceTownRegion::kGold - price);
    EXPECT_EQ(flow.flowGeneration, flowGeneration);
}

TEST(VornGuildServices, spellsOutsideTheOfferOrTheGuildAreRefused) {
    SmithVisit visit(Visit::kGuild);
    VornEncounterFlow& flow = visit.town.flow;
    const VornCharacter& sorcerer = visit.town.journey.party.roster.characters[kSmithSorcerer];
    const std::vector<std::uint64_t> all =
        VornLearnedSpellRules::rows(sorcerer, true, true, ServiceTownRegion::kHollinTown);
    std::uint64_t outside = 0;
    // Finds the lowest slot missing from the list, whatever its order: for rows 0, 1 and 3 it
    // stops at 2.
    while (std::find(all.begin(), all.end(), outside) != all.end()) {
        ++outside;
    }
    EXPECT_FALSE(flow.buySpell(kSmithSorcerer, outside));
    EXPECT_FALSE(flow.buySpell(1, all.front()));  // the cleric holds another town's award
    // Position 6 lies outside the party. Here it only yields `false`, whereas `quoteSmith` throws
    // for the same position.
    EXPECT_FALSE(flow.buySpell(6, all.front()));
    EXPECT_EQ(visit.town.gold(), ServiceTownRegion::kGold);

    SmithVisit smithy;
    // The kind of visit is a precondition and not part of the offer, so asking for a spell at the
    // smith throws.
    EXPECT_EQ(test::thrownBy([&] { smithy.town.flow.buySpell(kSmithSorcerer, 0); }),
              "Spell purchase authority unavailable");
}

}  // namespace
}  // namespace kestrin
