// The life of a town-service visit (Smith, Guild, Bank, Tavern, Temple):
// opened pending with its service day reserved, admitted into the service
// phase holding work slot 7, every shown frame authorised and consumed, and
// departed with the reserved day published once and the arrival after it.
// Also the shared ends of every service publication and the publication of
// the random draws the service art consumed.
#include <limits>
#include <stdexcept>
#include <utility>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/journey/journey_capture.h"
#include "flow/program_state.h"
#include "flow/services/service_busy.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/gameplay_calendar.h"
#include "rules/journey_validation.h"
#include "rules/merchant_wares.h"
#include "rules/town_services.h"

namespace kestrin {

namespace {

constexpr std::uint64_t kServiceLast = std::numeric_limits<std::uint64_t>::max();
// A whole day of 24 x 60 minutes. The reservation and vornPrepareSmithDeparture use the same span,
// so the test made before opening covers the time that is reserved.
constexpr VornScriptServiceCharge kServiceDay = 1440;
// Random draws one call of a deferred day service may take.
constexpr std::uint32_t kServiceDayDraws = 64;
// The last minute of the day before the 05:00 turn.
constexpr std::uint16_t kServiceMorning = 299;
constexpr auto kServiceWork = VornCombatBoundary::Work::TownService;

// The reservation is complete and still proves its departure.
bool serviceVisitReservationValid(const VornServiceDayCandidate& reservation) {
    if (!reservation.ready) {
        return false;
    }
    // validateReservation reports by throwing; here that becomes false, so each caller picks its
    // own outcome. Admission throws, while checkSmithReservation also poisons the guard.
    try {
        reservation.validateReservation();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// What the reservation was made against is what the owners hold now.
bool serviceVisitReservationMatches(const VornServiceDayCandidate& reservation, const VornPartyState& party,
                                    const VornWorld& world) {
    // The optionals are tested before they are read, and a missing owner counts as a mismatch. The
    // random state is part of the comparison, so any draw during a visit must also rebind the
    // reservation.
    return party.gameplayContext.has_value() && party.serviceEconomy.has_value() &&
           world.session.gameplayRandom.has_value() && reservation.before == *party.gameplayContext &&
           reservation.beforeEconomy == *party.serviceEconomy &&
           reservation.reservedRandom == *world.session.gameplayRandom;
}

}  // namespace

// Works out the time after one service day without changing the context passed in. A context that
// is not regional gives nullopt, which beginSmith takes as a refusal to open the visit.
std::optional<VornGameplayContext> vornPrepareSmithDeparture(const VornGameplayContext& context) {
    if (!vornRegionalContext(context)) {
        return std::nullopt;
    }
    VornGameplayContext departure = vornPrepareTime(context, kServiceDay).context;
    // A departure at minute 300 or later clears newDay; at minute 299 or earlier the value from
    // vornPrepareTime stays.
    if (departure.minutes > kServiceMorning) {
        departure.newDay = false;
    }
    return departure;
}

// Copies the reservation's values before and after the day. checkSmithReservation compares the two
// field by field, so the binding has to be built anew whenever the reservation is replaced or
// serviced.
VornEncounterFlow::SmithDepartureBinding::SmithDepartureBinding(const VornServiceDayCandidate& reservation)
    : context(reservation.before),
      departureContext(reservation.after),
      economy(reservation.beforeEconomy),
      departureEconomy(reservation.afterEconomy),
      random(reservation.reservedRandom),
      departureRandom(reservation.departureRandom()),
      deferredService(reservation.deferred) {}

// Tells whether the counters can still take the given steps without wrapping. The bound is
// inclusive: with 20 steps a generation of max - 20 passes and max - 19 fails. Subtracting from
// the limit keeps the test itself from overflowing.
bool VornEncounterFlow::smithCapacity(std::uint32_t steps, std::uint32_t boundarySteps) const {
    return flowGeneration <= kServiceLast - steps && world.session.worldGeneration <= kServiceLast - steps &&
           boundary.generation <= kServiceLast - boundarySteps;
}

// Captures the live owners as they are now in a new guard that keeps the current guard's
// resources. Callers then write the planned values into its preimages, before the live owners
// change.
std::shared_ptr<VornRestoreGuard> VornEncounterFlow::serviceGuard() const {
    auto next = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags, false);
    next->retainResources(*guard);
    return next;
}

// Call this last, when the live owners already hold what next expects. Both generations move
// before next adopts the coordination, and only then does it replace the guard.
void VornEncounterFlow::installServiceGuard(std::shared_ptr<VornRestoreGuard> next) {
    world.session.worldGeneration += 1;
    ++flowGeneration;
    next->adoptJourneyCoordination();
    guard = std::move(next);
}

// The same generation step as installServiceGuard, but the current guard stays in place and adopts
// it.
void VornEncounterFlow::advanceSmith() noexcept {
    world.session.worldGeneration += 1;
    ++flowGeneration;
    guard->adoptJourneyCoordination();
}

// Runs the observer between two guard checks, so a change it makes to guarded state is caught here
// and not at some later publication.
void VornEncounterFlow::checkSmithBoundary(VornSmithBoundary code) {
    // This copy keeps the guard alive and the same for both checks, even if the observer installs
    // another one.
    const std::shared_ptr<VornRestoreGuard> held = guard;
    // While the observer runs the guard watches the scene's step flags too.
    const VornRestoreGuard::LightingObservation observation(*held);
    held->check();
    if (serviceBoundaryObserver) {
        try {
            serviceBoundaryObserver(code);
        } catch (...) {
            // If the observer also broke the guarded state, the guard's error goes out in place of
            // the observer's own.
            held->check();
            throw;
        }
    }
    held->check();
}

// Opens a visit as pending only: the day is reserved and the art prepared, but no work slot is
// held and the phase does not change. Returns false when a visit cannot open now, and throws when
// an owner is missing or a check fails. serviceSmithPreparation admits the visit later.
bool VornEncounterFlow::beginSmith(const std::function<void()>& art, std::uint8_t kind) {
    if (!journeyMode || journeyPhase() != kEventPhase || smith || pendingSmith || busy || !current(ticket()) ||
        !journeyCapacity() || kind > SmithContinuation::kTemple || !vornTownServiceKnown(camera.map, kind) ||
        !party.gameplayContext.has_value()) {
        return false;
    }
    const VornServiceBusy hold(busy);
    checkGuard();
    // The room for the whole visit is tested before anything is reserved, so a visit is refused at
    // the door and does not run out of generations halfway.
    if (!smithCapacity(20, 5) || !vornPrepareSmithDeparture(*party.gameplayContext).has_value()) {
        return false;
    }
    vornValidateJourneyParty(party);
    checkSmithBoundary(VornSmithBoundary::Opening);

    auto visit = std::make_unique<SmithContinuation>();
    visit->kind = kind;
    visit->templeVisit = kind == SmithContinuation::kTemple;
    // The surcharges are only prepared here. The revision read with them lets admission notice
    // that the price table has moved on in between.
    if (visit->templeVisit) {
        visit->templeSurcharges = programState.templePrices.prepare(camera.map);
        visit->templeRevision = programState.templePrices.revision;
    }
    if (!party.serviceEconomy.has_value() || !world.session.gameplayRandom.has_value()) {
        throw std::logic_error("Missing service-day owners");
    }
    // The day's restock and bank interest wait for the departure; a Bank
    // visit's interest is settled there on the balances it leaves.
    visit->reservation = std::make_unique<VornServiceDayCandidate>(
        *party.gameplayContext, *party.serviceEconomy, *world.session.gameplayRandom, kServiceDay,
        kind == SmithContinuation::kBank, true);
    visit->reservationSerial = 1;
    checkSmithBoundary(VornSmithBoundary::ReservationBuilt);
    checkSmithBoundary(VornSmithBoundary::Reserved);
    pendingSmith = std::move(visit);

    // The art callback runs with the visit already pending. If it throws or is empty, the pending
    // visit is dropped, so a failed opening leaves nothing to admit.
    try {
        {
            const VornRestoreGuard::Providers providers(*guard, world, {});
            if (!art) {
                throw std::bad_function_call();
            }
            art();
        }
        checkGuard();
    } catch (...) {
        pendingSmith.reset();
        checkGuard();
        throw;
    }
    return true;
}

// Turns the pending visit into the open one. False means that it cannot be admitted at this moment
// and nothing was changed; an exhausted counter or a changed reservation throws. templeRevision is
// written only for a Temple visit.
bool VornEncounterFlow::serviceSmithPreparation(std::uint64_t& templeRevision) {
    if (!pendingSmith || smith || busy || !journeyMode || journeyPhase() != kEventPhase || !current(ticket()) ||
        !journeyCapacity()) {
        return false;
    }
    const VornServiceBusy hold(busy);
    checkGuard();
    if (!smithCapacity(17, 5)) {
        throw std::overflow_error("Smith admission authority exhausted");
    }
    checkSmithBoundary(VornSmithBoundary::AdmissionCheck);
    SmithContinuation& visit = *pendingSmith;
    // Time has passed since beginSmith, so the reservation is tested against the live owners again
    // before it is bound.
    if (!visit.reservation || !serviceVisitReservationValid(*visit.reservation) ||
        !serviceVisitReservationMatches(*visit.reservation, party, world)) {
        throw std::logic_error("Service-day reservation changed");
    }
    vornValidateCurrentServiceEconomy(visit.reservation->afterEconomy);
    visit.departure.emplace(*visit.reservation);
    checkGuard();
    if (visit.templeVisit) {
        // This must come before the work slot is taken: a refused price publication then leaves no
        // slot held.
        programState.templePrices.checkPublication(visit.templeRevision);
    }
    visit.workId = boundary.hold(kServiceWork);
    // Read after the hold, so the capture records the boundary generation as it stands with the
    // slot taken.
    journeyCapture->savedBoundaryGeneration = boundary.generation;
    if (visit.templeVisit) {
        programState.templePrices.surcharges = visit.templeSurcharges;
        programState.templePrices.revision += 1;
        visit.templeRevision = programState.templePrices.revision;
        templeRevision = visit.templeRevision;
    }
    // Moving the pointer does not move the visit, so the reference above stays valid. From here on
    // an error finds smith set, which is how serviceAdmissionStep tells an admitted visit from a
    // failed entry.
    smith = std::move(pendingSmith);
    publishPhase(kServicePhase);
    checkSmithBoundary(VornSmithBoundary::Admitted);
    return true;
}

// Proves that the reservation is valid, that it still matches the live party and random state, and
// that the departure binding equals it. Any mismatch poisons the guard before throwing, so later
// guard checks can refuse as well.
void VornEncounterFlow::checkSmithReservation() {
    const auto refuse = [this](const char* message) {
        guard->poisoned = true;
        throw std::logic_error(message);
    };
    if (!smith || !smith->reservation || !serviceVisitReservationValid(*smith->reservation) ||
        !serviceVisitReservationMatches(*smith->reservation, party, world)) {
        refuse("Complete Smith departure reservation changed");
    }
    const VornServiceDayCandidate& reservation = *smith->reservation;
    const std::optional<SmithDepartureBinding>& departure = smith->departure;
    if (!departure.has_value() || !(departure->context == reservation.before) ||
        !(departure->departureContext == reservation.after) || !(departure->economy == reservation.beforeEconomy) ||
        !(departure->departureEconomy == reservation.afterEconomy) ||
        !(departure->random == reservation.reservedRandom) ||
        !(departure->departureRandom == reservation.departureRandom()) ||
        departure->deferredService != static_cast<bool>(reservation.deferred)) {
        refuse("Complete Smith departure candidate changed");
    }
}

// Binds input to one shown frame, replacing an earlier one. The visit must be in the service phase
// and its work slot must still hold its own work id. Generation 0 is refused because
// consumeSmithFrame uses it for no frame.
void VornEncounterFlow::authorizeSmithFrame(std::uint64_t generation, std::shared_ptr<const IndexedFrame> shown) {
    if (!smith || !shown || generation == 0 || busy || failed || !current(ticket()) ||
        journeyPhase() != kServicePhase || smith->workId == 0 ||
        boundary.slots[static_cast<std::size_t>(kServiceWork)] != smith->workId) {
        throw std::logic_error("Smith frame authority unavailable");
    }
    smith->frameGeneration = generation;
    smith->frame = std::move(shown);
}

// Accepts an input only for the generation and frame object last authorised. A mismatch returns
// false and leaves the frame in place; a match clears it, so the same frame cannot be consumed
// twice.
bool VornEncounterFlow::consumeSmithFrame(std::uint64_t generation, const std::shared_ptr<const IndexedFrame>& shown) {
    if (!smith || !shown || busy || failed || !current(ticket()) || generation != smith->frameGeneration ||
        shown != smith->frame || smith->workId == 0 ||
        boundary.slots[static_cast<std::size_t>(kServiceWork)] != smith->workId) {
        return false;
    }
    smith->frame.reset();
    smith->frameGeneration = 0;
    checkGuard();
    return true;
}

// Refuses a map without regional actors before the classification, which would have nothing to
// work on.
VornActorView VornEncounterFlow::classifyVisitArrival() {
    if (!world.session.hasRegionalActors(camera.map)) {
        throw std::out_of_range("Regional actor collection is absent");
    }
    return classifyCameraActors(*guard);
}

// Call it until it returns true. The frame must be consumed first, otherwise it throws. False
// means that the deferred day service needs another call; once the day is published, a repeated
// call goes straight to the arrival.
bool VornEncounterFlow::departSmith() {
    if (!smith || busy || smith->frame || !journeyCapacity()) {
        throw std::logic_error("Smith departure authority unavailable");
    }
    const VornServiceBusy hold(busy);
    checkGuard();
    if (!smithCapacity(smith->departed ? 5 : 6, 2)) {
        throw std::overflow_error("Reserved smith departure authority exhausted");
    }
    SmithContinuation& visit = *smith;
    if (!visit.departed) {
        checkSmithReservation();
        // The reload may change the random state and rebinds the reservation, so it comes before
        // the day service. The flag keeps later calls, made while that service is unfinished, from
        // loading the map again.
        if (!visit.serviceMapReloaded) {
            reloadServiceMap();
        }
        if (!visit.reservation->service(
                kServiceDayDraws, [this] { checkGuard(); },
                [this] { checkSmithBoundary(VornSmithBoundary::DayServiced); })) {
            return false;
        }
        // The service has changed the reservation's outcome, so the binding is rebuilt before it
        // is read or checked.
        visit.departure.emplace(*visit.reservation);
        if (visit.kind == SmithContinuation::kBank) {
            // Interest is settled only after the day service has finished, and the settled
            // reservation needs a binding of its own.
            visit.reservation = std::make_unique<VornServiceDayCandidate>(visit.reservation->settleBank());
            visit.departure.emplace(*visit.reservation);
        }
        const SmithDepartureBinding& day = *visit.departure;
        std::shared_ptr<VornRestoreGuard> next = serviceGuard();
        next->partyPreimage.context = day.departureContext;
        next->partyPreimage.economy = day.departureEconomy;
        next->session.gameplayRandom = day.departureRandom;
        vornValidateCurrentServiceEconomy(day.departureEconomy);
        checkGuard();
        checkSmithBoundary(VornSmithBoundary::DepartureStaged);
        // The observer has just run, so the reservation is proved once more immediately before the
        // live owners change.
        checkSmithReservation();

        party.gameplayContext = day.departureContext;
        party.serviceEconomy = day.departureEconomy;
        world.session.gameplayRandom = day.departureRandom;
        // The scene marks of a recorded journey step.
        world.presentation.refreshRequested = true;
        world.presentation.refreshing = false;
        // Set together with the published day: if the arrival below fails, a retry skips this
        // block and the day is not counted twice.
        visit.departed = true;
        installServiceGuard(std::move(next));
        checkSmithBoundary(VornSmithBoundary::DeparturePublished);
    }
    checkSmithBoundary(VornSmithBoundary::DepartureReady);

    const VornActorView arrival = classifyVisitArrival();
    checkGuard();
    checkSmithBoundary(VornSmithBoundary::ArrivalClassified);
    publishArrival(arrival);
    publishPhase(kEventPhase);

    // smith.reset destroys the visit, so the work id is copied out first for the release that
    // follows.
    const std::uint64_t workId = visit.workId;
    smith.reset();
    boundary.release(kServiceWork, workId);
    journeyCapture->savedBoundaryGeneration = boundary.generation;
    settlementPending = true;
    return true;
}

// Publishes the random state after the art's draws, provided that the live state still equals
// before. An open Smith or Training visit with its reservation is required, as that reservation
// was made against the old state.
void VornEncounterFlow::publishServiceAnimationRandom(const VornJourneyRandomState& before,
                                                      const VornJourneyRandomState& after) {
    if (busy || !current(ticket()) || !world.session.gameplayRandom.has_value() ||
        !(*world.session.gameplayRandom == before) || !smithCapacity(18, 4)) {
        throw std::logic_error("Service animation RNG authority changed");
    }
    const VornServiceBusy hold(busy);
    checkGuard();
    // The new reservation is built before the live state changes, so an error in rebinding leaves
    // the old state and the old reservation in agreement.
    std::unique_ptr<VornServiceDayCandidate> rebound;
    if (smith) {
        checkSmithReservation();
        rebound = std::make_unique<VornServiceDayCandidate>(smith->reservation->rebindRandom(after));
    } else if (training && training->reservation) {
        rebound = std::make_unique<VornServiceDayCandidate>(training->reservation->rebindRandom(after));
    } else {
        throw std::logic_error("Service animation owner unavailable");
    }
    std::shared_ptr<VornRestoreGuard> next = serviceGuard();
    next->session.gameplayRandom = after;
    checkGuard();
    world.session.gameplayRandom = after;
    if (smith) {
        // Live random state, reservation and binding move together; if one were left behind, the
        // next checkSmithReservation would poison the guard.
        smith->reservation = std::move(rebound);
        smith->departure.emplace(*smith->reservation);
    } else {
        training->reservation = std::move(rebound);
    }
    installServiceGuard(std::move(next));
}

}  // namespace kestrin
