// The Smith and the Guild inside an admitted visit: an item sold,
// identified or repaired as a quote and its confirmation, equipment bought
// from the town's stock the same way, and a spell bought from the Guild in
// one step. Each result is prepared on copies, staged in a new guard and
// published at once; only a purchase rebinds the reserved day (it changes
// the stock the departure must keep).
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/services/service_busy.h"
#include "model/inventory.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/spell_rules.h"
#include "model/world.h"
#include "rules/equipment_purchase.h"
#include "rules/item_prices.h"
#include "rules/journey_validation.h"
#include "rules/treasure_staging.h"
#include "ui/town_queries.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kSmithBuyPrepared;
using flow_numbers::kSmithBuyShort;

// Highest value of the operation generation and the reservation serial. The methods below refuse
// to raise either one from here, because the next step would wrap to 0 and an old quote's stamp
// could match again.
constexpr std::uint64_t kSmithLast = std::numeric_limits<std::uint64_t>::max();
// A bit of the item's state byte. Repair is offered only while it is set and clears this bit
// alone, so a state of 0x83 becomes 0x03.
constexpr std::uint8_t kSmithBroken = 0x80;
// Tested only for a sale; an item with this bit can still be identified or repaired.
constexpr std::uint8_t kSmithCursed = 0x40;
// Weapons from this id on are never bought back.
constexpr std::uint8_t kSmithUnsoldWeapon = 34;
// The skill whose low seven bits get the seller the full price.
constexpr std::size_t kSmithTradeSkill = 8;
// Pack slots run from 0 to 8; quoteSmith checks this before it indexes the pack.
constexpr std::uint8_t kSmithLastSlot = 8;
constexpr std::uint8_t kSmithLastCategory = 3;

// Item service outcomes.
constexpr std::uint32_t kSmithPriced = 0;
constexpr std::uint32_t kSmithRepaired = 1;
constexpr std::uint32_t kSmithEmpty = 2;
// The starting outcome of both quote and confirmation; it stands when no other rule applies and
// the price lookup returns nothing.
constexpr std::uint32_t kSmithUnpriced = 3;
constexpr std::uint32_t kSmithNotBroken = 4;
// Given at confirmation only: the quote shows a price without comparing it with the gold carried.
constexpr std::uint32_t kSmithShortOfGold = 5;
constexpr std::uint32_t kSmithSold = 7;
constexpr std::uint32_t kSmithIdentified = 8;
constexpr std::uint32_t kSmithRefused = 9;

// Purchase outcomes.
constexpr std::uint32_t kSmithBuyQuoted = 0;

// Quote and confirmation share this test, so they refuse the same items. The id limit applies to
// weapons alone: weapon 33 can be sold and weapon 34 cannot, while id 34 in another category
// passes unless it is cursed.
bool smithRefusesToBuy(VornInventoryCategory category, const VornItem& item) {
    return (item.state & kSmithCursed) != 0 ||
           (category == VornInventoryCategory::Weapons && item.id >= kSmithUnsoldWeapon);
}

// Empty when the item has no price for this service. The chosen member's own skill byte goes into
// the price, so the confirmation has to price for the same member as the quote.
std::optional<std::uint32_t> smithPrice(VornInventoryCategory category, const VornItem& item, VornItemService service,
                                        const VornCharacter& member) {
    return vornItemPrice(category, item, service, member.skills[kSmithTradeSkill]);
}

}  // namespace

// Prices one item for one service and changes neither pack nor gold. It records the item, the gold
// and two stamps in the visit, which confirmSmith compares with the live party before it acts.
void VornEncounterFlow::quoteSmith(std::uint64_t position, std::uint64_t slot, VornInventoryCategory category,
                                   VornItemService service) {
    const auto serviceCode = static_cast<std::uint32_t>(service);
    // Position and slot are checked here because both are used below as plain indexes. The service
    // code must be 1 to 3, and a visit that still holds a frame cannot start a quote.
    if (!smith || busy || smith->frame || position >= party.party.members.size() || slot > kSmithLastSlot ||
        static_cast<std::uint8_t>(category) > kSmithLastCategory || serviceCode < 1 || serviceCode > 3) {
        throw std::logic_error("Smith selection authority unavailable");
    }
    const VornServiceBusy hold(busy);
    checkGuard();
    vornValidateJourneyParty(party);
    // Room for the steps is tested before the visit is touched, so a quote cannot use up what the
    // departure still needs.
    if (!smithCapacity(18, 4)) {
        throw std::overflow_error("Smith quote would consume mandatory departure authority");
    }
    checkSmithReservation();
    SmithContinuation& visit = *smith;
    if (visit.operationGeneration == kSmithLast) {
        throw std::overflow_error("Smith operation generation exhausted");
    }
    // Moving the generation on makes a quote taken earlier stale, since its stamp no longer equals
    // the visit's number.
    ++visit.operationGeneration;
    visit.member = party.party.members[position];
    visit.slot = static_cast<std::uint8_t>(slot);
    visit.category = static_cast<std::uint8_t>(category);
    visit.service = serviceCode;
    visit.resultPublished = false;
    visit.buyQuote = false;
    // Dropping the purchase record and clearing its flag keeps confirmSmithBuy from acting on a
    // buy quote that this item quote has replaced.
    visit.purchase.reset();

    const VornCharacter& member = party.roster.characters.at(visit.member);
    const VornItem item = (*vornInventoryItems(member, category))[slot];
    std::uint32_t outcome = kSmithUnpriced;
    std::uint32_t price = 0;
    // The order decides which answer is given. An empty slot comes first, then a refused sale,
    // then a repair of an unbroken item; only what is left is priced. A cursed item offered for
    // sale is therefore refused even if it has a price.
    if (item.id == 0) {
        outcome = kSmithEmpty;
    } else if (service == VornItemService::sell && smithRefusesToBuy(category, item)) {
        outcome = kSmithRefused;
    } else if (service == VornItemService::fix && (item.state & kSmithBroken) == 0) {
        outcome = kSmithNotBroken;
    } else if (const std::optional<std::uint32_t> priced = smithPrice(category, item, service, member)) {
        outcome = kSmithPriced;
        price = *priced;
    }
    visit.itemOutcome = outcome;
    // Before and after are the same in a quote, for the item and for the gold, because nothing has
    // changed hands yet.
    visit.itemBefore = item;
    visit.itemAfter = item;
    visit.price = price;
    visit.goldBefore = party.purse->gold;
    visit.goldAfter = party.purse->gold;
    // Both stamps are taken after the increment. A later quote changes the generation and a
    // purchase changes the serial, and either one invalidates this quote.
    visit.quoteOperationGeneration = visit.operationGeneration;
    visit.quoteReservationSerial = visit.reservationSerial;
    visit.quoteReady = outcome == kSmithPriced;
    advanceSmith();
    checkSmithBoundary(VornSmithBoundary::Quoted);
}

// Carries out the quoted service. It checks that the quote still fits the live party, works the
// outcome out again from the live item, stages pack and gold in a new guard, and only then stores
// them in the party.
void VornEncounterFlow::confirmSmith() {
    if (!smith || !smith->quoteReady || busy || smith->frame || !journeyCapacity()) {
        throw std::logic_error("Smith quote authority unavailable");
    }
    const VornServiceBusy hold(busy);
    checkGuard();
    if (!smithCapacity(19, 4)) {
        throw std::overflow_error("Repair would consume its result and owed departure authority");
    }
    checkSmithReservation();
    SmithContinuation& visit = *smith;
    // A buy quote belongs to confirmSmithBuy, and a published result cannot be confirmed a second
    // time.
    if (visit.buyQuote || visit.resultPublished || visit.quoteOperationGeneration != visit.operationGeneration ||
        visit.quoteReservationSerial != visit.reservationSerial) {
        throw std::logic_error("Smith repair operation changed");
    }
    const auto category = static_cast<VornInventoryCategory>(visit.category);
    const auto service = static_cast<VornItemService>(visit.service);
    const VornCharacter& member = party.roster.characters.at(visit.member);
    const VornItem before = (*vornInventoryItems(member, category)).at(visit.slot);
    const std::uint32_t gold = party.purse->gold;
    // The item and the gold must be exactly what the player was quoted on; a change to either
    // means the shown price may no longer apply.
    if (!vornSameItem(before, visit.itemBefore) || gold != visit.goldBefore) {
        throw std::logic_error("Smith quote preimage changed");
    }

    std::uint32_t outcome = kSmithUnpriced;
    std::uint32_t goldAfter = gold;
    std::uint32_t price = 0;
    VornItem after = before;
    bool sold = false;
    const std::optional<std::uint32_t> priced = smithPrice(category, before, service, member);
    if (before.id == 0) {
        outcome = kSmithEmpty;
    } else if (service == VornItemService::sell) {
        if (smithRefusesToBuy(category, before)) {
            outcome = kSmithRefused;
        } else if (priced) {
            price = *priced;
            // The sold slot becomes an empty item here; the gap it leaves is closed later, on the
            // staged pack.
            after = VornItem{};
            // Gold is a u32: a sale stops at its largest value, as won money does.
            goldAfter = vornSaturatingAdd(gold, price);
            outcome = kSmithSold;
            sold = true;
        }
    } else if (service == VornItemService::identify || (before.state & kSmithBroken) != 0) {
        // Identifying and repairing share the payment. Identifying changes the gold only and
        // leaves the item record as it was; repairing also clears the broken bit.
        if (priced) {
            price = *priced;
            // Gold equal to the price is enough: 100 gold against a price of 100 leaves 0.
            if (gold >= price) {
                goldAfter = gold - price;
                if (service == VornItemService::identify) {
                    outcome = kSmithIdentified;
                } else {
                    after.state = static_cast<std::uint8_t>(before.state & ~kSmithBroken);
                    outcome = kSmithRepaired;
                }
            } else {
                // Being short is a result, not an error. It passes through the same publication
                // with item and gold unchanged, and the quote is used up, so another attempt needs
                // a new quote.
                outcome = kSmithShortOfGold;
            }
        }
    } else {
        outcome = kSmithNotBroken;
    }

    // The new guard has to describe the party as it will be after the stores below, so it receives
    // the same pack and gold as the live party.
    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    VornCharacter& staged = next->partyPreimage.characters.at(visit.member);
    VornItemPack& stagedPack = *vornInventoryItems(staged, category);
    stagedPack.at(visit.slot) = after;
    // Only a sale empties a slot. The other services leave the item where it is, so the pack order
    // stays as it was.
    if (sold) {
        vornCompactItems(stagedPack);
    }
    // The check runs on the staged member, while the live pack and gold are still untouched.
    vornValidateCompletedEquipment(staged);
    next->partyPreimage.purse->gold = goldAfter;
    checkGuard();
    checkSmithBoundary(VornSmithBoundary::ItemStaged);
    checkSmithReservation();

    // The live stores begin here, after the staging and the checks. The pack is copied from the
    // staged one, so the party and the new guard agree.
    party.purse->gold = goldAfter;
    *vornInventoryItems(party.roster.characters.at(visit.member), category) = stagedPack;
    visit.itemOutcome = outcome;
    visit.itemBefore = before;
    visit.itemAfter = after;
    visit.price = price;
    visit.goldBefore = gold;
    visit.goldAfter = goldAfter;
    visit.quoteReady = false;
    visit.resultPublished = true;
    // The guard goes in after the live values are stored, because it describes the state they
    // produce.
    installServiceGuard(std::move(next));
    checkSmithBoundary(VornSmithBoundary::ItemPublished);
}

// Quotes one piece of the town's stock without taking it. The whole record is built first and
// handed to the visit afterwards, so an exception while quoting leaves the previous quote in
// place.
void VornEncounterFlow::quoteSmithBuy(std::uint64_t position, VornInventoryCategory category, std::uint64_t index) {
    if (!smith || busy || smith->frame || smith->departed || !smithCapacity(18, 4) ||
        smith->operationGeneration == kSmithLast) {
        throw std::logic_error("Smith Buy selection authority unavailable");
    }
    const VornServiceBusy hold(busy);
    checkGuard();
    checkSmithReservation();
    SmithContinuation& visit = *smith;
    auto record = std::make_unique<SmithContinuation::Purchase>();
    record->preparation.quote = vornQuoteEquipmentPurchase(
        party, position, category, index, static_cast<std::uint32_t>(camera.map.side), vornIronworksShop(camera.map));
    // Both economies are the live one, since a quote takes nothing from the stock. The
    // confirmation requires the live economy to equal both of them.
    record->preparation.economyBefore = *party.serviceEconomy;
    record->preparation.economyAfter = *party.serviceEconomy;
    // The record gets the number the visit is about to take: with the visit at 7 it is stamped 8,
    // and the increment below brings the visit to 8.
    record->operationGeneration = visit.operationGeneration + 1;
    record->reservationSerial = visit.reservationSerial;
    checkGuard();

    ++visit.operationGeneration;
    visit.quoteOperationGeneration = visit.operationGeneration;
    visit.quoteReservationSerial = visit.reservationSerial;
    visit.member = record->preparation.quote.rosterId;
    // The visit keeps the slot in one byte, so an index of 300 is kept as 255. The confirmation
    // uses the slot in the quote instead of this one.
    visit.slot = static_cast<std::uint8_t>(std::min<std::uint64_t>(index, std::numeric_limits<std::uint8_t>::max()));
    visit.resultPublished = false;
    visit.buyQuote = true;
    visit.quoteReady = record->preparation.quote.status == kSmithBuyQuoted;
    visit.purchase = std::move(record);
    advanceSmith();
    checkSmithBoundary(VornSmithBoundary::Quoted);
}

// Repeats the quote, prepares the purchase as a second record, rebinds the reserved day and stages
// a guard before the first live store. Lack of gold ends it early with a recorded result and no
// change to the party.
void VornEncounterFlow::confirmSmithBuy() {
    // Used on entry and again just before publication. The serial must be below its highest value
    // because a completed purchase raises it by one.
    const auto headroom = [this] { return smithCapacity(19, 4) && smith->reservationSerial != kSmithLast; };
    if (!smith || !smith->buyQuote || !smith->quoteReady || smith->resultPublished || !smith->purchase || busy ||
        smith->frame || smith->departed || !headroom()) {
        throw std::logic_error("Smith Buy confirmation authority unavailable");
    }
    const VornServiceBusy hold(busy);
    checkGuard();
    checkSmithReservation();
    SmithContinuation& visit = *smith;
    const SmithContinuation::Purchase& quoted = *visit.purchase;
    const VornEquipmentQuote& stored = quoted.preparation.quote;
    const auto category = static_cast<VornInventoryCategory>(stored.category);
    // The same request is quoted again with the stored side and shop. Comparing whole quotes
    // catches a change in anything they hold.
    const VornEquipmentQuote again =
        vornQuoteEquipmentPurchase(party, stored.member, category, stored.slot, stored.side, stored.shop);
    if (visit.quoteOperationGeneration != quoted.operationGeneration ||
        visit.quoteReservationSerial != quoted.reservationSerial ||
        quoted.operationGeneration != visit.operationGeneration ||
        quoted.reservationSerial != visit.reservationSerial || !(again == stored) ||
        !(*party.serviceEconomy == quoted.preparation.economyBefore) ||
        !(*party.serviceEconomy == quoted.preparation.economyAfter)) {
        // The guard is marked as failed before the exception leaves, so the mismatch stays on
        // record even if a caller catches it.
        guard->poisoned = true;
        throw std::logic_error("Smith Buy quote preimage changed");
    }

    auto prepared = std::make_unique<SmithContinuation::Purchase>();
    prepared->preparation =
        vornPrepareEquipmentPurchase(party, stored.member, category, stored.slot, stored.side, stored.shop);
    prepared->operationGeneration = quoted.operationGeneration;
    prepared->reservationSerial = quoted.reservationSerial;
    const VornEquipmentQuote& result = prepared->preparation.quote;
    // The result is kept for display and the quote is spent. Pack, stock, gold, guard and
    // reservation serial all stay as they are.
    if (result.status == kSmithBuyShort) {
        checkGuard();
        checkSmithReservation();
        visit.purchase = std::move(prepared);
        visit.quoteReady = false;
        visit.resultPublished = true;
        advanceSmith();
        return;
    }
    if (result.status != kSmithBuyPrepared) {
        guard->poisoned = true;
        throw std::logic_error("Smith Buy candidate no longer matches its admitted quote");
    }

    // The finished record carries the serial the visit will have after publication. With the visit
    // at 4 it holds 5, which the increment below matches.
    prepared->reservationSerial = visit.reservationSerial + 1;
    checkSmithBoundary(VornSmithBoundary::BuyStaged);
    // The departure publishes the economy held by its reservation, so the reservation must learn
    // of the purchase. The result is a separate object, and the visit keeps its current
    // reservation until the live stores.
    auto rebound = std::make_unique<VornServiceDayCandidate>(visit.reservation->rebindPurchase(
        prepared->preparation.economyAfter, category, result.slot, result.item, result.side, result.shop));
    checkSmithBoundary(VornSmithBoundary::BuyRebound);
    SmithDepartureBinding binding(*rebound);

    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    *vornInventoryItems(next->partyPreimage.characters.at(result.rosterId), category) = result.packAfter;
    next->partyPreimage.purse->gold = result.goldAfter;
    next->partyPreimage.economy = prepared->preparation.economyAfter;
    checkSmithBoundary(VornSmithBoundary::PurchaseStaged);
    checkSmithReservation();
    if (!headroom()) {
        throw std::overflow_error("Smith Buy lost its mandatory settlement headroom");
    }
    // The side indexes the live stock array below, so it must be 0 or 1 and is checked before the
    // first live store.
    if (result.side > 1) {
        throw std::out_of_range("Smith Buy side is out of range");
    }

    *vornInventoryItems(party.roster.characters.at(result.rosterId), category) = result.packAfter;
    // Only the stock list for this side, shop and category is replaced live, whereas the guard
    // took the whole economy after the purchase.
    party.serviceEconomy->wares[result.side][result.shop][static_cast<std::size_t>(category)] = result.shopAfter;
    party.purse->gold = result.goldAfter;
    visit.reservation = std::move(rebound);
    // Reservation, departure values and serial change together, so the visit does not leave with
    // values taken from the replaced reservation.
    visit.departure = binding;
    ++visit.reservationSerial;
    // This frees the old record, to which `quoted` and `stored` refer; neither may be read from
    // here on. `result` stays valid because its record only changes owner.
    visit.purchase = std::move(prepared);
    visit.quoteReady = false;
    visit.resultPublished = true;
    installServiceGuard(std::move(next));
    checkSmithBoundary(VornSmithBoundary::PurchasePublished);
}

// Buys one spell without a quote. A choice that cannot be served returns false with nothing
// changed; a visit in the wrong state throws. True means the gold is paid and the spell is
// learned.
bool VornEncounterFlow::buySpell(std::uint64_t position, std::uint64_t spellSlot) {
    if (!smith || smith->kind != SmithContinuation::kGuild || smith->departed || smith->frame || busy ||
        !smithCapacity(19, 4)) {
        throw std::logic_error("Spell purchase authority unavailable");
    }
    const VornServiceBusy hold(busy);
    checkGuard();
    checkSmithReservation();
    // The position is tested first because the membership test and the lookup below use it.
    if (position >= party.party.members.size() || !vornGuildMember(party, position, camera.map)) {
        return false;
    }
    const std::uint8_t rosterId = party.party.members[position];
    const VornCharacter& member = party.roster.characters.at(rosterId);
    const std::vector<std::uint64_t> offered = VornLearnedSpellRules::rows(member, true, false, camera.map);
    // The slot must be among the rows offered to this member, so a slot number passed in directly
    // cannot get round the Guild's offer.
    if (std::find(offered.begin(), offered.end(), spellSlot) == offered.end()) {
        return false;
    }
    const auto characterClass = static_cast<VornCharacterClass>(member.characterClass.get());
    const std::optional<VornSpellCategory> spellCategory = VornLearnedSpellRules::categoryForClass(characterClass);
    // A class without a spell category ends up with no spell, so the one test below covers both
    // cases.
    const std::optional<VornLearnedSpell> spell =
        spellCategory ? VornLearnedSpellRules::spellForSlot(*spellCategory, spellSlot) : std::nullopt;
    if (!spell) {
        return false;
    }
    const std::uint32_t price = VornLearnedSpellRules::purchasePrice(*spell, characterClass);
    const std::uint32_t gold = party.purse->gold;
    if (gold < price) {
        return false;
    }

    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    next->partyPreimage.purse->gold = gold - price;
    // Only a member with a spell book is offered spells.
    VornCharacter& staged = next->partyPreimage.characters.at(rosterId);
    // The slot indexes the learned list unchecked, both in the staged copy and in the live member,
    // so its bound is tested before either write.
    if (spellSlot >= VornLearnedSpellRules::kSlots) {
        throw std::out_of_range("Spell purchase slot is out of range");
    }
    staged.learnedSpells.value()[spellSlot] = 1;
    checkSmithBoundary(VornSmithBoundary::PurchaseStaged);
    checkSmithReservation();

    party.purse->gold = gold - price;
    party.roster.characters.at(rosterId).learnedSpells.value()[spellSlot] = 1;
    // This also bars an item or buy quote still open in the visit, since both confirmations refuse
    // once a result is published. The reservation stays, as neither the stock nor the calendar has
    // changed.
    smith->resultPublished = true;
    installServiceGuard(std::move(next));
    checkSmithBoundary(VornSmithBoundary::PurchasePublished);
    return true;
}

}  // namespace kestrin
