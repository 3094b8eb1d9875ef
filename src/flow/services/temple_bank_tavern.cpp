// The Temple, Bank and Tavern steps of an admitted service visit: the heal
// (quote, confirmation, timed publication or cancellation), uncurse and
// donation; bank transfers; food, drinks and tips. Each prepares on copies,
// stages what it will store in a new guard and publishes at once; those that
// change the calendar, the economy or the random state rebind the visit's
// reserved day so that departure still publishes a consistent one.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/program_state.h"
#include "flow/services/service_busy.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/bank.h"
#include "rules/combat_random.h"
#include "rules/journey_validation.h"
#include "rules/tavern.h"
#include "rules/temple.h"

namespace kestrin {

namespace {

using Visit = VornEncounterFlow::SmithContinuation;

// Steps of flow and world generation, and of the boundary generation, that
// each operation must still have room for.
constexpr std::uint32_t kQuoteSteps = 18;
// Used by the heal's confirmation and publication, by bank transfers and by food.
constexpr std::uint32_t kPublishSteps = 19;
constexpr std::uint32_t kSimpleSteps = 20;
constexpr std::uint32_t kBoundarySteps = 4;

// The highest random cursor from which a paid day can still restock (2,560
// draws).
constexpr std::uint64_t kPaidDayCursorLimit = std::numeric_limits<std::uint64_t>::max() - 2560;

// Drinks, donations, uncursing and bank transfers raise the serial by one, so simpleService and
// transferBank refuse to start from this value, where the increment would wrap to 0.
constexpr std::uint64_t kLastSerial = std::numeric_limits<std::uint64_t>::max();

// The heal quote of a member: the prepared values when the heal is
// affordable, the carried gold in both gold fields.
VornTempleHealQuote templeHealQuote(const VornPartyState& party, std::uint8_t member,
                                    const VornTempleSurcharges& surcharges) {
    // Any status other than 0 is returned as first quoted. For 0 the heal is prepared as well, and
    // the quote takes its figures so that the confirmation has exact values to compare.
    const std::uint32_t gold = party.purse->gold;
    VornTempleHealQuote quote = vornQuoteTempleHeal(party.roster.at(member), gold, *party.gameplayContext, surcharges);
    if (quote.status == 0) {
        quote = vornPrepareTempleHeal(party, member, *party.gameplayContext, surcharges).quote;
        // The prepared quote carries the gold left after payment and its own status. Both are put
        // back, because nothing has been paid at this point.
        quote.goldAfter = gold;
        quote.status = 0;
    }
    return quote;
}

// A Temple price taken from gold: a negative one would pay the party.
std::uint32_t templeCharge(std::int32_t price) {
    // Without the test, a price of -5 would convert to 4,294,967,291, and taking that from the
    // gold would wrap round to five more. Zero passes; simpleService treats it as nothing to buy.
    if (price < 0) {
        throw std::invalid_argument("Temple price is outside carried-gold range");
    }
    return static_cast<std::uint32_t>(price);
}

// An integrity failure: the guard is marked failed first.
[[noreturn]] void templeIntegrity(VornRestoreGuard& guard, const char* message) {
    guard.poisoned = true;
    throw std::logic_error(message);
}

}  // namespace

// Finds the prices in a fixed order: the admitted visit, then the pending one, then those the
// caller passes during a settlement. The arguments are ignored while a visit exists.
const VornTempleSurcharges* VornEncounterFlow::templePrices(const VornTempleSurcharges* surcharges,
                                                            std::uint64_t revision) const {
    if (smith) {
        if (!smith->templeVisit) {
            throw std::logic_error("Temple prices require a Temple visit");
        }
        // The visit keeps its own copy of the prices, so the copy and its revision are checked
        // against the program's record before a price is used.
        programState.templePrices.checkVisit(smith->templeSurcharges, smith->templeRevision);
        return &smith->templeSurcharges;
    }
    if (pendingSmith) {
        if (!pendingSmith->templeVisit) {
            throw std::logic_error("Temple prices require a Temple visit");
        }
        return &pendingSmith->templeSurcharges;
    }
    // With no visit at all, the caller must supply the prices and a settlement must be pending in
    // the event phase.
    if (surcharges == nullptr || !journeyMode || journeyPhase() != kEventPhase || !settlementPending) {
        throw std::logic_error("Temple prices require a prepared visit or pending settlement");
    }
    programState.templePrices.checkVisit(*surcharges, revision);
    return surcharges;
}

// Prices a heal for one member and leaves party and gold alone. The number and serial stored with
// it let confirmTempleHeal tell whether the quote is still the latest one.
void VornEncounterFlow::quoteTempleHeal(std::uint64_t position) {
    if (!smith || !smith->templeVisit || smith->departed || busy || smith->frame ||
        position >= party.party.members.size() || !smithCapacity(kQuoteSteps, kBoundarySteps) ||
        smith->operationGeneration == std::numeric_limits<std::uint64_t>::max()) {
        throw std::logic_error("Temple selection authority unavailable");
    }
    const VornServiceBusy held(busy);
    checkGuard();
    checkSmithReservation();
    vornValidateJourneyParty(party);
    const std::uint8_t member = party.party.members[position];
    // The quote is worked out before the visit is changed, so an exception here leaves the earlier
    // quote as it was.
    const VornTempleHealQuote quote = templeHealQuote(party, member, *templePrices());
    Visit& visit = *smith;
    visit.member = member;
    visit.healQuote = quote;
    visit.operationGeneration += 1;
    visit.quoteOperationGeneration = visit.operationGeneration;
    visit.quoteReservationSerial = visit.reservationSerial;
    visit.resultPublished = false;
    visit.quoteReady = quote.status == 0;
    advanceSmith();
    checkSmithBoundary(VornSmithBoundary::Quoted);
}

// Prepares the heal but does not publish it. False means a heal now waits for serviceTempleHeal or
// cancelTempleHeal; true means the request ended without one and the quote's status, 4 or 5, tells
// why.
bool VornEncounterFlow::confirmTempleHeal() {
    if (!smith || !smith->templeVisit || !smith->quoteReady || smith->resultPublished || smith->preparedHeal ||
        busy || smith->frame || smith->departed || !smithCapacity(kPublishSteps, kBoundarySteps)) {
        throw std::logic_error("Temple Heal confirmation authority unavailable");
    }
    const VornServiceBusy held(busy);
    checkGuard();
    checkSmithReservation();
    Visit& visit = *smith;
    const VornTempleSurcharges& surcharges = *templePrices();
    // The heal is quoted afresh and must equal the stored quote in full; a difference marks the
    // guard as failed.
    const VornTempleHealQuote again = templeHealQuote(party, visit.member, surcharges);
    if (visit.quoteOperationGeneration != visit.operationGeneration ||
        visit.quoteReservationSerial != visit.reservationSerial || again.status != 0 ||
        !(again == visit.healQuote)) {
        templeIntegrity(*guard, "Temple Heal quote preimage changed");
    }
    // The paid day needs room for its draws. A cursor exactly at the limit is accepted, because
    // 2,560 more draws bring it just to the highest value. Beyond that the quote is withdrawn and
    // no gold is taken.
    if (visit.reservation->reservedRandom.draws.get() > kPaidDayCursorLimit) {
        visit.healQuote.status = 4;
        visit.quoteReady = false;
        advanceSmith();
        return true;
    }
    auto prepared = std::make_unique<VornTempleHealPreparation>(
        vornPrepareTempleHeal(party, visit.member, *party.gameplayContext, surcharges));
    // A finished preparation has status 1, where an open quote has 0. Its price must still be the
    // one the player accepted.
    if (prepared->quote.status != 1 || prepared->quote.price != visit.healQuote.price) {
        templeIntegrity(*guard, "Temple Heal candidate differs from its quote");
    }
    // A heal that would leave the member at 0 hit points is dropped before anything is stored or
    // paid.
    if (prepared->quote.hpAfter == 0) {
        visit.healQuote.status = 5;
        visit.quoteReady = false;
        advanceSmith();
        return true;
    }
    checkSmithBoundary(VornSmithBoundary::HealStaging);
    // The paid day goes into a second reservation. The visit's own one stays in force until
    // publication, which is what makes cancelling possible.
    auto replacement = std::make_unique<VornServiceDayCandidate>(visit.reservation->addTemplePaidDay());
    checkSmithBoundary(VornSmithBoundary::HealStaged);
    checkGuard();
    checkSmithReservation();
    // The prepared heal and its reservation are handed over together, after the last checks, so
    // the visit does not hold one without the other.
    visit.preparedHeal = std::move(prepared);
    visit.replacementReservation = std::move(replacement);
    visit.quoteReady = false;
    advanceSmith();
    return false;
}

void VornEncounterFlow::cancelTempleHeal() {
    if (!smith || !smith->templeVisit || !smith->preparedHeal || smith->resultPublished || busy || smith->frame ||
        !current(ticket())) {
        throw std::logic_error("Unpublished Temple Heal cancellation unavailable");
    }
    const VornServiceBusy held(busy);
    checkGuard();
    checkSmithReservation();
    // Gold, member and current reservation have not been changed at this stage, so dropping the
    // two prepared objects undoes the whole heal. A new quote is needed before another
    // confirmation.
    smith->preparedHeal.reset();
    smith->replacementReservation.reset();
    smith->quoteReady = false;
    advanceSmith();
}

// Publishes the heal that confirmTempleHeal left waiting. It returns false when there is none or
// the ticket is no longer current, and true once the member, the gold and the reserved day are
// stored.
bool VornEncounterFlow::serviceTempleHeal() {
    if (!smith || !smith->templeVisit || !smith->preparedHeal || busy || !current(ticket())) {
        return false;
    }
    const VornServiceBusy held(busy);
    checkGuard();
    checkSmithReservation();
    Visit& visit = *smith;
    if (visit.replacementReservation) {
        checkSmithBoundary(VornSmithBoundary::AdmissionCheck);
        const VornServiceDayCandidate& replacement = *visit.replacementReservation;
        const VornServiceDayCandidate& reservation = *visit.reservation;
        // The replacement may add the paid day but must start from the same context, economy and
        // random state as the reservation it replaces.
        if (!(replacement.before == reservation.before) || !(replacement.beforeEconomy == reservation.beforeEconomy) ||
            !(replacement.reservedRandom == reservation.reservedRandom)) {
            templeIntegrity(*guard, "Temple replacement departure changed");
        }
        replacement.validateReservation();
    }
    // Room is tested again because confirmation and publication are separate steps, and other
    // steps may have been used in between.
    if (!smithCapacity(kPublishSteps, kBoundarySteps)) {
        throw std::overflow_error("Temple publication would consume departure authority");
    }
    const VornServiceDayCandidate& bound =
        visit.replacementReservation ? *visit.replacementReservation : *visit.reservation;
    // The departure values are copied out before the reservation changes owner and before the
    // first live store.
    SmithDepartureBinding binding(bound);
    const VornTempleHealPreparation& heal = *visit.preparedHeal;
    const std::uint8_t member = heal.quote.member;

    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    next->partyPreimage.characters[member] = heal.character;
    next->partyPreimage.inputs[member] = heal.inputs;
    next->partyPreimage.purse->gold = heal.quote.goldAfter;
    checkGuard();
    checkSmithBoundary(VornSmithBoundary::HealPublishing);
    checkSmithReservation();
    checkGuard();

    // The prepared record differs from the live one only where the heal
    // clears temporary values, hit points and conditions 1 to 15.
    party.roster.at(member) = heal.character;
    *party.roster.combatInputs[member] = heal.inputs;
    party.purse->gold = heal.quote.goldAfter;
    // Reservation, departure and serial move on together. The new serial makes quotes stamped with
    // the old one stale.
    if (visit.replacementReservation) {
        visit.reservation = std::move(visit.replacementReservation);
        visit.departure = std::move(binding);
        visit.reservationSerial += 1;
        visit.paidDayAdded = true;
    }
    // `heal` refers to the prepared object, so its quote is copied before that object is released
    // two lines below.
    visit.healQuote = heal.quote;
    visit.resultPublished = true;
    visit.preparedHeal.reset();
    visit.replacementReservation.reset();
    installServiceGuard(std::move(next));
    checkSmithBoundary(VornSmithBoundary::HealPublished);
    return true;
}

// One path for four keys: 'd' drink and 't' tip in the Tavern, 'D' donation and 'u' uncurse in the
// Temple. Each case changes local copies, and the shared end publishes them. It returns 0 when
// published; 1 to 5 are refusals that take no gold.
std::uint8_t VornEncounterFlow::simpleService(std::uint64_t position, char key) {
    const bool tavernKey = key == 'd' || key == 't';
    const bool templeKey = key == 'D' || key == 'u';
    // The key must suit the kind of visit, so the default case of the switch below can only be
    // 'D'.
    if (!smith || smith->departed || smith->frame || busy || !smithCapacity(kSimpleSteps, kBoundarySteps) ||
        smith->reservationSerial == kLastSerial || position >= party.party.members.size() ||
        !((tavernKey && smith->kind == Visit::kTavern) || (templeKey && smith->kind == Visit::kTemple))) {
        throw std::logic_error("Simple service authority unavailable");
    }
    const VornServiceBusy held(busy);
    checkGuard();
    checkSmithReservation();
    Visit& visit = *smith;
    visit.resultPublished = false;
    const std::uint8_t member = party.party.members[position];
    VornCharacter character = party.roster.at(member);
    VornGameplayContext context = *party.gameplayContext;
    VornJourneyRandomState random = *world.session.gameplayRandom;
    const std::uint32_t gold = party.purse->gold;
    std::uint32_t goldAfter = gold;
    // Stays empty when the service leaves the reserved day alone, as a tip does; the visit then
    // keeps its reservation and serial.
    std::unique_ptr<VornServiceDayCandidate> rebound;
    std::optional<std::uint8_t> tip;
    bool lowDrink = false;
    std::uint8_t donations = visit.donations;
    std::uint8_t blessing = visit.blessingGiven;

    switch (key) {
    case 'd': {
        if (!character.canAct()) {
            return 1;
        }
        if (gold == 0) {
            return 2;
        }
        // Draws come from a copy of the random state, so the live state stays put until the drink
        // is published.
        VornCombatRandom source(random);
        std::optional<std::uint32_t> roll = source.draw(1, 100);
        // A draw may give no number. It is tried once more, and a second miss is treated as an
        // error.
        if (!roll) {
            roll = source.draw(1, 100);
        }
        if (!roll) {
            throw std::logic_error("Tavern Drink conversion exceeded its bound");
        }
        const auto drunk = static_cast<std::size_t>(VornCondition::Drunk);
        character.conditions[drunk] = vornTavernDrinkCondition(character.conditions[drunk], *roll);
        // A roll of 25 or less marks the visit: 25 counts and 26 does not.
        lowDrink = *roll <= 25;
        goldAfter = gold - 1;
        random = source.continuation();
        // The roll moved the random state on. The reserved day has to continue from there, or
        // departure would work from the state before the drink.
        rebound = std::make_unique<VornServiceDayCandidate>(visit.reservation->rebindRandom(random));
        break;
    }
    case 't': {
        if (!character.canAct()) {
            return 1;
        }
        // A published drink allows one attempt at a tip, so asking without a drink first gives 3.
        if (!visit.tipAllowed) {
            return 3;
        }
        visit.tipAllowed = false;  // any tip past here uses the drink up
        if (character.conditions[static_cast<std::size_t>(VornCondition::Drunk)] != 0) {
            return 4;
        }
        if (gold == 0) {
            return 2;
        }
        std::uint8_t index = 0;
        {
            // The inner block ends the providers' life right after the index is read, before the
            // guard is checked again.
            const VornRestoreGuard::Providers providers(*guard, world);
            index = world.tavernTipIndex(camera.map);
        }
        checkGuard();
        tip = vornTavernNextTip(camera.map, index);
        // The chosen tip is written to this map's state, in the guard and in the live world, so
        // the state must exist before staging starts.
        if (world.session.maps.find(camera.map) == nullptr) {
            throw std::logic_error("Tavern visit has no loaded map state");
        }
        goldAfter = gold - 1;
        break;
    }
    case 'u': {
        const std::uint32_t cost = templeCharge(vornTempleUncurseCost(character, *templePrices()));
        if (cost == 0) {
            return 1;
        }
        if (gold < cost) {
            return 2;
        }
        // Only an overflow, when the reserved day cannot take another paid day, becomes answer 5;
        // other exceptions pass through. The curse and the gold are still unchanged here.
        try {
            rebound = std::make_unique<VornServiceDayCandidate>(visit.reservation->addTemplePaidDay());
        } catch (const std::overflow_error&) {
            return 5;
        }
        goldAfter = gold - cost;
        vornTempleClearCurse(character);
        break;
    }
    default: {  // 'D'
        const std::uint32_t price = templeCharge(templePrices()->donation);
        // Once a blessing has been given, further donations in this visit are refused. A price of
        // zero gets the same answer.
        if (visit.blessingGiven != 0 || price == 0) {
            return 1;
        }
        if (gold < price) {
            return 2;
        }
        goldAfter = gold - price;
        // The donation works on the local context and count, so a failure further down leaves the
        // live context and the visit's count as they were.
        blessing = vornTempleDonationBlessing(context, donations) ? 1 : 0;
        rebound = std::make_unique<VornServiceDayCandidate>(visit.reservation->rebindContext(context));
        break;
    }
    }

    // Without a new reservation this is built from the current one and is not stored.
    SmithDepartureBinding binding(rebound ? *rebound : *visit.reservation);
    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    next->partyPreimage.characters[member] = character;
    next->partyPreimage.purse->gold = goldAfter;
    next->partyPreimage.context = context;
    next->session.gameplayRandom = random;
    if (tip) {
        next->session.maps.state(camera.map).tavernTip = *tip;
    }
    checkSmithBoundary(VornSmithBoundary::PurchaseStaged);
    checkSmithReservation();
    checkGuard();

    // The copies of context and random state are stored for all four keys; where the service did
    // not touch them, this writes back the same values.
    party.roster.at(member) = character;
    party.purse->gold = goldAfter;
    party.gameplayContext = context;
    world.session.gameplayRandom = random;
    if (tip) {
        VornMutationWatch::write(&world);
        world.session.maps.state(camera.map).tavernTip = *tip;
    }
    if (rebound) {
        visit.reservation = std::move(rebound);
        visit.departure = std::move(binding);
        visit.reservationSerial += 1;
    }
    // A drink opens the way to a tip and every other service closes it again.
    visit.tipAllowed = key == 'd';
    visit.donations = donations;
    visit.blessingGiven = blessing;
    // These two marks stay set for the rest of the visit, whatever is bought afterwards.
    visit.paidDayAdded = visit.paidDayAdded || key == 'u';
    visit.drunkSeen = visit.drunkSeen || lowDrink;
    visit.resultPublished = true;
    installServiceGuard(std::move(next));
    checkSmithBoundary(VornSmithBoundary::PurchasePublished);
    return 0;
}

// Moves gold or gems between purse and bank. A refused transfer returns its nonzero status before
// anything is staged, and 0 means it was published.
std::uint32_t VornEncounterFlow::transferBank(bool withdraw, bool gems, std::uint64_t amount) {
    if (!smith || smith->kind != Visit::kBank || smith->departed || smith->frame || busy ||
        !smithCapacity(kPublishSteps, kBoundarySteps) || smith->reservationSerial == kLastSerial) {
        throw std::logic_error("Bank transfer authority unavailable");
    }
    const VornServiceBusy held(busy);
    checkGuard();
    checkSmithReservation();
    Visit& visit = *smith;
    const std::uint32_t carried = gems ? party.purse->gems : party.purse->gold;
    const std::uint32_t banked = gems ? party.serviceEconomy->bank.gems : party.serviceEconomy->bank.gold;
    // The first argument is the side that pays. A withdrawal passes the bank first and a deposit
    // passes the purse first, so the results have to be swapped back below.
    const VornBankTransfer moved =
        withdraw ? vornTransferBank(banked, carried, amount) : vornTransferBank(carried, banked, amount);
    if (moved.status != 0) {
        return moved.status;
    }
    const std::uint32_t carriedAfter = withdraw ? moved.destination : moved.source;
    const std::uint32_t bankedAfter = withdraw ? moved.source : moved.destination;
    // The change is made on a copy of the economy, in the one balance concerned, and this copy
    // goes to both the reservation and the guard.
    VornServiceEconomy economy = *party.serviceEconomy;
    (gems ? economy.bank.gems : economy.bank.gold) = bankedAfter;
    // The departure publishes the reservation's economy, so without this step leaving the Bank
    // would bring the old balance back.
    auto rebound = std::make_unique<VornServiceDayCandidate>(visit.reservation->rebindBank(economy));
    SmithDepartureBinding binding(*rebound);

    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    next->partyPreimage.economy = economy;
    (gems ? next->partyPreimage.purse->gems : next->partyPreimage.purse->gold) = carriedAfter;
    checkGuard();
    checkSmithBoundary(VornSmithBoundary::PurchaseStaged);
    checkSmithReservation();

    (gems ? party.purse->gems : party.purse->gold) = carriedAfter;
    (gems ? party.serviceEconomy->bank.gems : party.serviceEconomy->bank.gold) = bankedAfter;
    visit.reservation = std::move(rebound);
    visit.departure = std::move(binding);
    visit.reservationSerial += 1;
    visit.resultPublished = true;
    installServiceGuard(std::move(next));
    checkSmithBoundary(VornSmithBoundary::PurchasePublished);
    return 0;
}

// Buys food for the party in one step. Only food and gold change, not the economy, the calendar or
// the random state, so the reserved day needs no rebinding.
std::uint32_t VornEncounterFlow::buyFood() {
    if (!smith || smith->kind != Visit::kTavern || smith->departed || smith->frame || busy ||
        !smithCapacity(kPublishSteps, kBoundarySteps)) {
        throw std::logic_error("Food purchase authority unavailable");
    }
    const VornServiceBusy held(busy);
    checkGuard();
    checkSmithReservation();
    const VornFoodPurchase bought =
        vornBuyFood(party.party.members.size(), party.food, party.purse->gold, true, camera.map);
    // A refusal returns its own status with food and gold untouched.
    if (bought.status != 0) {
        return bought.status;
    }
    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    next->partyPreimage.food = bought.food;
    next->partyPreimage.purse->gold = bought.gold;
    checkGuard();
    checkSmithBoundary(VornSmithBoundary::PurchaseStaged);
    checkSmithReservation();
    // The live party takes the same two values that the new guard was given, so both describe the
    // same state when the guard is installed.
    party.food = bought.food;
    party.purse->gold = bought.gold;
    smith->resultPublished = true;
    installServiceGuard(std::move(next));
    checkSmithBoundary(VornSmithBoundary::PurchasePublished);
    return 0;
}

}  // namespace kestrin
