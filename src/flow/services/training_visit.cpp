// The Training visit: a training ground opened by a town's map event lets
// the party pay gold and spend a day to raise one member's level. It holds
// the journey like any service visit (pending, admitted into the service
// phase on work slot 7, authorised frames, a reserved day published at
// departure), with a day of its own for each member's first level.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/services/service_busy.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat_rules.h"
#include "rules/journey_validation.h"
#include "rules/merchant_wares.h"
#include "rules/town_services.h"
#include "rules/training.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kLastRosterId;

using Training = VornEncounterFlow::TrainingContinuation;

// Tested against the camera's map when a visit begins; a map without this service makes
// beginTraining return false.
constexpr std::uint8_t kTrainingGround = 5;
constexpr std::uint32_t kTrainingSteps = 17;
// One more than kTrainingSteps. Confirming moves the generation counters once itself, and the
// level publication that follows then asks for kTrainingSteps.
constexpr std::uint32_t kConfirmSteps = 18;
constexpr std::uint32_t kTrainingBoundarySteps = 4;
// Handed to the reservation's service call. A false result there makes the calling method return
// false too, so its caller has to call again.
constexpr std::uint32_t kDraws = 64;
constexpr VornScriptServiceCharge kTrainingServiceDay = 1440;
// A restocking day needs room for 2,560 draws above the journey's cursor.
constexpr std::uint64_t kRestockCursorLimit = std::numeric_limits<std::uint64_t>::max() - 2560;

// The reservation still holds what the party, the economy and the random
// state are now.
bool matches(const VornServiceDayCandidate& reservation, const VornPartyState& party, const VornWorld& world) {
    // The order matters: each optional is tested for a value before it is dereferenced further
    // along the chain. Callers treat a false result as an integrity failure, not as an ordinary
    // refusal.
    return reservation.ready && party.gameplayContext.has_value() && party.serviceEconomy.has_value() &&
           world.session.gameplayRandom.has_value() && reservation.before == *party.gameplayContext &&
           reservation.beforeEconomy == *party.serviceEconomy &&
           reservation.reservedRandom == *world.session.gameplayRandom;
}

bool trained(const Training& visit, std::uint8_t member) {
    // The range check comes before the shift, because shifting a 32-bit value by 32 or more is
    // undefined. For member 3 the mask is 1u << 3, which is 8.
    if (member > kLastRosterId) {
        throw std::out_of_range("bitset::test");
    }
    return (visit.trainedMembers & (1u << member)) != 0;
}

// An integrity failure: the guard is marked failed first.
[[noreturn]] void trainingIntegrity(VornRestoreGuard& guard, const char* message) {
    // Set before the throw, so code that catches the exception still finds the guard marked.
    guard.poisoned = true;
    throw std::logic_error(message);
}

}  // namespace

// Callers that change the journey phase do so before calling this, and the guard adopts last, once
// both generation counters have moved.
void VornEncounterFlow::advanceTraining() noexcept {
    world.session.worldGeneration += 1;
    ++flowGeneration;
    guard->adoptJourneyCoordination();
}

// Runs the optional observer between two guard checks. The local shared pointer keeps this guard
// alive even if the observer causes the member to be replaced, and the observation scope, declared
// after it, ends before it is released.
void VornEncounterFlow::checkTrainingBoundary(VornTrainingBoundary code) {
    const std::shared_ptr<VornRestoreGuard> held = guard;
    const VornRestoreGuard::LightingObservation depth(*held);
    held->check();
    if (trainingBoundaryObserver) {
        try {
            trainingBoundaryObserver(code);
        } catch (...) {
            // Checking here means that a guard failure is reported in place of the observer's own
            // exception.
            held->check();
            throw;
        }
    }
    held->check();
}

// Opens a visit without touching the party. Ordinary refusals return false, while missing economy
// or random state throws. The new record stays in pendingTraining until serviceTrainingPreparation
// admits it.
bool VornEncounterFlow::beginTraining(const std::function<void()>& art) {
    if (!journeyMode || journeyPhase() != kEventPhase || busy || training || pendingTraining || smith ||
        !current(ticket()) || !vornTownServiceKnown(camera.map, kTrainingGround) ||
        !smithCapacity(kTrainingSteps, kTrainingBoundarySteps)) {
        return false;
    }
    const VornServiceBusy held(busy);
    checkGuard();
    // A visit owes a day at departure, so it is refused at the outset when no departure can be
    // prepared from the current context.
    if (!party.gameplayContext.has_value() || !vornPrepareSmithDeparture(*party.gameplayContext)) {
        return false;
    }
    vornValidateJourneyParty(party);
    checkTrainingBoundary(VornTrainingBoundary::Opening);
    if (!party.serviceEconomy.has_value() || !world.session.gameplayRandom.has_value()) {
        throw std::logic_error("Missing service-day owners");
    }
    auto visit = std::make_unique<Training>();
    visit->member = party.party.members[0];
    // Built from the current context, economy and random state. Later steps compare those three
    // against the live values through matches.
    visit->reservation = std::make_unique<VornServiceDayCandidate>(
        *party.gameplayContext, *party.serviceEconomy, *world.session.gameplayRandom, kTrainingServiceDay, false, true);
    checkTrainingBoundary(VornTrainingBoundary::ReservationBuilt);
    try {
        // The providers live only inside the try block, so they are already gone when the guard is
        // checked, whether art returns or throws.
        const VornRestoreGuard::Providers providers(*guard, world, {});
        art();
    } catch (...) {
        checkGuard();
        throw;
    }
    checkGuard();
    // Stored last, so an exception from art or from a check leaves no pending visit behind.
    pendingTraining = std::move(visit);
    return true;
}

// Turns the pending visit into the admitted one. It returns false when there is nothing to admit
// or the journey is not ready, but throws when step capacity has run out or the reservation no
// longer matches.
bool VornEncounterFlow::serviceTrainingPreparation() {
    if (!pendingTraining || training || busy || !journeyMode || journeyPhase() != kEventPhase ||
        !current(ticket())) {
        return false;
    }
    const VornServiceBusy held(busy);
    checkGuard();
    if (!smithCapacity(kTrainingSteps, kTrainingBoundarySteps)) {
        throw std::overflow_error("Training admission authority exhausted");
    }
    checkTrainingBoundary(VornTrainingBoundary::ReservationCheck);
    if (!matches(*pendingTraining->reservation, party, world)) {
        trainingIntegrity(*guard, "Training reservation preimage changed");
    }
    vornValidateCurrentServiceEconomy(pendingTraining->reservation->afterEconomy);
    // The hold is recorded while the visit is still pending, so a visit found in `training`
    // already carries the work id that the frame checks compare with the slot.
    pendingTraining->workId = boundary.hold(VornCombatBoundary::Work::TownService);
    training = std::move(pendingTraining);
    world.session.journeyPhase = kServicePhase;
    advanceTraining();
    checkTrainingBoundary(VornTrainingBoundary::Admitted);
    return true;
}

// Stores the frame that the visit is waiting on. Until consumeTrainingFrame clears it, quoting,
// confirming and departing throw. Generation 0 is refused because it marks the absence of a frame.
VornEncounterFlow::TrainingContinuation& VornEncounterFlow::authorizeTrainingFrame(
    std::uint64_t generation, std::shared_ptr<const IndexedFrame> frame) {
    const auto slot = static_cast<std::size_t>(VornCombatBoundary::Work::TownService);
    if (!training || generation == 0 || !frame || busy || failed || !current(ticket()) || training->workId == 0 ||
        training->workId != boundary.slots[slot]) {
        throw std::logic_error("Training frame authority unavailable");
    }
    training->frameGeneration = generation;
    training->frame = std::move(frame);
    return *training;
}

bool VornEncounterFlow::consumeTrainingFrame(std::uint64_t generation,
                                             const std::shared_ptr<const IndexedFrame>& frame) {
    const auto slot = static_cast<std::size_t>(VornCombatBoundary::Work::TownService);
    // The frame is compared by pointer, so an equal copy does not count. A mismatch returns false
    // and leaves the stored frame in place.
    if (!training || !frame || busy || failed || !current(ticket()) || generation != training->frameGeneration ||
        frame != training->frame || training->workId == 0 || training->workId != boundary.slots[slot]) {
        return false;
    }
    training->frame.reset();
    training->frameGeneration = 0;
    checkGuard();
    return true;
}

// Prices a level for the member in the given party lane, which is a position and not a roster id.
// Status 0 makes the quote confirmable. Quoting also clears levelPublished, which is what lets a
// further level be confirmed after one was published.
void VornEncounterFlow::quoteTraining(std::uint64_t lane) {
    // Refusing the maximum value keeps the increment below from wrapping to 0.
    if (!training || busy || training->frame || lane >= party.party.members.size() ||
        !smithCapacity(kTrainingSteps, kTrainingBoundarySteps) ||
        training->operationGeneration == std::numeric_limits<std::uint64_t>::max()) {
        throw std::logic_error("Training quote authority unavailable");
    }
    const VornServiceBusy held(busy);
    checkGuard();
    vornValidateJourneyParty(party);
    const std::uint8_t member = party.party.members[lane];
    VornTrainingQuote quote = vornQuoteTraining(party.roster.at(member), *party.roster.combatInputs.at(member),
                                                party.purse->gold, *party.gameplayContext, camera.map);
    Training& visit = *training;
    // Only a member not yet trained in this visit needs a new day. If none can be prepared, status
    // 0 becomes 6 and the quote cannot be confirmed; for a member already trained it stays 0.
    if (quote.status == 0 && !trained(visit, member) && !vornPrepareSmithDeparture(visit.reservation->before)) {
        quote.status = Training::kNoReservation;
    }
    visit.quoteConfirmable = quote.status == 0;
    visit.operationGeneration += 1;
    visit.quote = quote;
    visit.member = member;
    visit.levelPublished = false;
    advanceTraining();
    checkTrainingBoundary(VornTrainingBoundary::Quoted);
}

// Prepares the quoted level but changes nothing in the party; serviceTrainingLevel publishes it
// later. A missing day is a refusal written into the quote, not an exception.
void VornEncounterFlow::confirmTraining() {
    if (!training || !training->quoteConfirmable || training->levelPublished || training->preparation || busy ||
        training->frame || !smithCapacity(kConfirmSteps, kTrainingBoundarySteps)) {
        throw std::logic_error("Training confirmation authority unavailable");
    }
    const VornServiceBusy held(busy);
    checkGuard();
    Training& visit = *training;
    if (!matches(*visit.reservation, party, world)) {
        trainingIntegrity(*guard, "Mandatory Training departure changed");
    }
    std::optional<VornGameplayContext> day;
    if (trained(visit, visit.member)) {
        day = *party.gameplayContext;  // a second level costs no further day
    } else {
        const VornGameplayContext& reserved = visit.reservation->before;
        day = vornPrepareSmithDeparture(reserved);
        // A move from day 10 to day 11 restocks, since 11 % 10 is 1, while 11 to 12 does not. The
        // first comparison keeps a departure that stays on the same day from counting.
        const bool restockDay = day && day->day != reserved.day && day->day % 10 == 1;
        if (!day || (restockDay && world.session.gameplayRandom->draws.get() > kRestockCursorLimit)) {
            visit.quote.status = Training::kNoReservation;
            visit.quoteConfirmable = false;
            advanceTraining();
            return;
        }
    }
    auto preparation = std::make_unique<VornTrainingPreparation>(
        vornPrepareTraining(party, visit.member, *day, camera.map));
    // The quote had status 0, and a successful preparation reports 1. Any other status means that
    // the values behind the quote have changed since.
    if (preparation->quote.status != 1) {
        trainingIntegrity(*guard, "Training quoted owner preimage changed");
    }
    checkGuard();
    visit.preparation = std::move(preparation);
    // Cleared so that the same quote cannot be confirmed twice.
    visit.quoteConfirmable = false;
    advanceTraining();
}

// Publishes the prepared level, and for a member's first level the reserved day as well. It may
// return false while the day is still being serviced, and the preparation is kept for the next
// call. New values go into a fresh guard first, then into the live party, and then that guard is
// installed.
bool VornEncounterFlow::serviceTrainingLevel() {
    if (!training || !training->preparation || busy || !current(ticket())) {
        return false;
    }
    const VornServiceBusy held(busy);
    checkGuard();
    Training& visit = *training;
    if (!matches(*visit.reservation, party, world)) {
        trainingIntegrity(*guard, "Training member-day reservation changed");
    }
    // Read before the member's bit is set further down, which would turn the answer to false.
    const bool spendsDay = !trained(visit, visit.member);
    const VornTrainingPreparation& prepared = *visit.preparation;
    const VornServiceDayCandidate& reservation = *visit.reservation;
    if (spendsDay) {
        if (!visit.replacementReservation) {
            if (!visit.reservation->service(kDraws, [this] { checkGuard(); },
                                            [this] { checkTrainingBoundary(VornTrainingBoundary::DayServiced); })) {
                return false;
            }
            // Built from the state the party will have after this level: the prepared context, the
            // serviced economy and the departure random state. Once those are published, it
            // matches the live party and covers the next owed day.
            visit.replacementReservation = std::make_unique<VornServiceDayCandidate>(
                prepared.context, reservation.afterEconomy, reservation.departureRandom(), kTrainingServiceDay, false, true);
            checkTrainingBoundary(VornTrainingBoundary::ReservationCheck);
            visit.replacementReservation->validateReservation();
        }
        const VornServiceDayCandidate& replacement = *visit.replacementReservation;
        // The replacement may have been kept from an earlier call that did not finish, so it is
        // compared again before use.
        if (!(replacement.before == prepared.context) || !(replacement.beforeEconomy == reservation.afterEconomy) ||
            !(replacement.reservedRandom == reservation.departureRandom())) {
            trainingIntegrity(*guard, "Replacement Training departure changed");
        }
    }
    // Tested before any live value changes, so running out of capacity leaves the party as it was.
    if (!smithCapacity(kTrainingSteps, kTrainingBoundarySteps)) {
        throw std::overflow_error("Training publication would consume mandatory settlement authority");
    }
    const VornJourneyRandomState dayRandom = reservation.departureRandom();

    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    // Prepared slots are indexed by lane, but the guard's image and the roster are indexed by the
    // identity stored in each slot.
    for (std::uint32_t lane = 0; lane < prepared.slotCount; ++lane) {
        const std::uint8_t id = prepared.characters[lane].identity;
        next->partyPreimage.characters.at(id) = prepared.characters[lane];
        next->partyPreimage.inputs.at(id) = prepared.inputs[lane];
    }
    next->partyPreimage.context = prepared.context;
    next->partyPreimage.purse->gold = prepared.quote.goldAfter;
    if (spendsDay) {
        next->partyPreimage.economy = reservation.afterEconomy;
        next->session.gameplayRandom = dayRandom;
    }
    // Last point at which a failure leaves the live party untouched. The writes below repeat what
    // was staged in the new guard.
    checkGuard();
    checkTrainingBoundary(VornTrainingBoundary::LevelStaged);

    party.purse->gold = prepared.quote.goldAfter;
    party.gameplayContext = prepared.context;
    if (spendsDay) {
        party.serviceEconomy = reservation.afterEconomy;
        world.session.gameplayRandom = dayRandom;
    }
    for (std::uint32_t lane = 0; lane < prepared.slotCount; ++lane) {
        const std::uint8_t id = prepared.characters[lane].identity;
        VornCharacter& character = party.roster.at(id);
        VornCombatInputs& inputs = *party.roster.combatInputs.at(id);
        character.levelPermanent = prepared.characters[lane].levelPermanent;
        inputs.experience = prepared.inputs[lane].experience;
        vornResetCharacterTemps(character, inputs);
        // Hit points and spell points are written for the trained member alone, and after the
        // reset, so the prepared values are the ones that stay.
        if (id == visit.member) {
            character.currentHp = prepared.characters[lane].currentHp;
            character.currentSp = prepared.characters[lane].currentSp;
        }
    }

    visit.quote = prepared.quote;
    visit.levelPublished = true;
    visit.trainedMembers |= 1u << visit.member;
    if (spendsDay) {
        // This destroys the old reservation, and the reset below destroys the preparation. The
        // local references to both must not be used from here on.
        visit.reservation = std::move(visit.replacementReservation);
    }
    visit.preparation.reset();
    installServiceGuard(std::move(next));
    checkTrainingBoundary(VornTrainingBoundary::LevelPublished);
    return true;
}

// Publishes the owed day, then settles the arrival and closes the visit. Returning false means the
// day is not fully serviced and the call must be repeated.
bool VornEncounterFlow::departTraining() {
    if (!training || busy || training->frame || !smithCapacity(training->departed ? 5 : 6, 2)) {
        throw std::logic_error("Training departure authority unavailable");
    }
    const VornServiceBusy held(busy);
    checkGuard();
    Training& visit = *training;
    // Skipped on a retry after the day was published, so a failure while classifying the arrival
    // does not spend a second day. The retry also asks for 5 steps instead of 6.
    if (!visit.departed) {
        if (!matches(*visit.reservation, party, world)) {
            trainingIntegrity(*guard, "Owed Training departure changed");
        }
        if (!visit.serviceMapReloaded) {
            reloadServiceMap();
        }
        VornServiceDayCandidate& reservation = *visit.reservation;
        if (!reservation.service(kDraws, [this] { checkGuard(); },
                                 [this] { checkTrainingBoundary(VornTrainingBoundary::DayServiced); })) {
            return false;
        }
        const VornJourneyRandomState dayRandom = reservation.departureRandom();
        std::shared_ptr<VornRestoreGuard> next = serviceGuard();
        next->partyPreimage.context = reservation.after;
        next->partyPreimage.economy = reservation.afterEconomy;
        next->session.gameplayRandom = dayRandom;
        checkGuard();
        checkTrainingBoundary(VornTrainingBoundary::DepartureStaged);
        party.gameplayContext = reservation.after;
        party.serviceEconomy = reservation.afterEconomy;
        world.session.gameplayRandom = dayRandom;
        world.presentation.refreshRequested = true;
        world.presentation.refreshing = false;
        // Set as soon as the live values are written, ahead of the guard installation and the
        // boundary check, both of which come before the arrival.
        visit.departed = true;
        installServiceGuard(std::move(next));
        checkTrainingBoundary(VornTrainingBoundary::DeparturePublished);
    }
    const VornActorView view = classifyVisitArrival();
    checkGuard();
    checkTrainingBoundary(VornTrainingBoundary::ArrivalClassified);
    publishArrival(view);
    world.session.journeyPhase = kEventPhase;
    advanceTraining();
    // Copied out because resetting `training` destroys the visit, and the release still needs the
    // id.
    const std::uint64_t workId = visit.workId;
    training.reset();
    boundary.release(VornCombatBoundary::Work::TownService, workId);
    settlementHold = true;
    return true;
}

}  // namespace kestrin
