// Where the journey crosses a boundary: modal work held and released, the
// frame held before one is prepared, journey events and terrain transitions
// begun and ended, the party's arrival recorded, journey saves, the
// presentation of a prepared frame and read-only callbacks. Each publication
// raises both generations, sets the phase and re-bases the guard, as every
// step of the flow does.
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/journey/flag_scope.h"
#include "flow/journey/journey_capture.h"
#include "flow/program_state.h"
#include "input/presentation_clock.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/journey_validation.h"

namespace kestrin {

namespace {

// A member can still act on arrival: its worst condition is at most
// Confused, or it has none.
bool arrivalMemberActs(const VornCharacter& character) {
    const auto worst = static_cast<std::uint32_t>(character.worstCondition());
    return worst <= 10 || worst == 16;
}

// The dream steps that fade in step with the 70 Hz screen refresh.
bool restFadeStep(std::uint32_t step) { return step == 0 || step == 1 || step == 6 || step == 7; }

// The first point of the 1/70-second grid after the fine time, in whole
// nanoseconds (rounded up).
std::uint64_t restFadeBoundary(std::uint64_t fine) {
    constexpr std::uint64_t kSecond = 1'000'000'000;
    constexpr std::uint64_t kRefresh = 70;
    const unsigned __int128 slot = static_cast<unsigned __int128>(fine) * kRefresh / kSecond + 1;
    const unsigned __int128 boundary = (slot * kSecond + kRefresh - 1) / kRefresh;
    if (boundary > std::numeric_limits<std::uint64_t>::max()) {
        throw std::overflow_error("Presentation clock exhausted");
    }
    return static_cast<std::uint64_t>(boundary);
}

}  // namespace

std::uint64_t VornEncounterFlow::presentationFineTime() const {
    if (fineClock != nullptr) {
        return (*fineClock)();
    }
    return PresentationClock::fromMilliseconds(presentationClock());
}

std::uint64_t VornEncounterFlow::holdJourneyWork(VornCombatBoundary::Work work) {
    if (!journeyMutable()) {
        throw std::logic_error("Journey modal boundary unavailable");
    }
    return boundary.hold(work);
}

void VornEncounterFlow::releaseJourneyWork(VornCombatBoundary::Work work, std::uint64_t generation) {
    if (!journeyAdmits()) {
        throw std::logic_error("Stale Journey modal release");
    }
    boundary.release(work, generation);
    journeyCapture->savedBoundaryGeneration = boundary.generation;
}

void VornEncounterFlow::holdJourneyFrame() {
    if (!journeyAdmits() || !headroom(kJourneyHeadroom)) {
        throw std::logic_error("Journey frame boundary unavailable");
    }
    switch (journeyPhase()) {
        case kEventPhase:
        case kFrameHoldPhase:
        case kShootPhase:
        case kRewardPhase:
        case kItemUsePhase:
        case kCastingPhase:
        case kServicePhase:
            return;  // the work that holds the journey holds the frame too
        case kIdlePhase:
        case kStepPendingPhase:
        case kStoppedPhase:
            publishPhase(kFrameHoldPhase);
            framePrepared = false;
            return;
        default:
            throw std::logic_error("Journey frame cannot replace active work");
    }
}

void VornEncounterFlow::beginJourneyEvent(bool manual) {
    bool admitted = false;
    if (objectivePending) {
        // An automatic objective runs only where it was raised.
        if (!objectiveAddress.has_value() || !(*objectiveAddress == camera)) {
            throw std::logic_error("Automatic Journey event address changed");
        }
        admitted = !busy && combat == nullptr && !failed && boundary.quiet() && current(ticket()) &&
                   objectiveStepsAllowStart() && (encounterState.engagement != 2 || objectiveCode != 0);
    } else {
        admitted = journeyQuiet() || (!busy && combat == nullptr && !failed && boundary.quiet() &&
                                      current(ticket()) && encounterState.pendingSteps == 0 &&
                                      encounterState.engagement == 1);
    }
    if (!admitted || !headroom(kJourneyHeadroom) || (manual && objectivePending)) {
        throw std::logic_error("Journey objective admission unavailable");
    }
    if (objectivePending) {
        // An objective raised in contact begins before its step's monster
        // passes, which no pulse runs while the party is engaged. The event
        // runs with none pending; the fight that follows it still gets them
        // as its movement, as a step into contact without an event does.
        contactSteps = encounterState.engagement == 1 ? encounterState.pendingSteps.get() : 0;
        contactAddress = contactSteps != 0 ? std::optional<VornCamera>(camera) : std::nullopt;
        encounterState.pendingSteps = 0;
    }
    holdJourneyEventWork();
}

// Slot 2 for an event or a terrain transition; a forced save from the event
// must still find the capture at the boundary it holds.
void VornEncounterFlow::holdJourneyEventWork() {
    eventWorkGeneration = boundary.hold(VornCombatBoundary::Work::JourneyEvent);
    objectivePending = false;
    objectiveAddress = std::nullopt;
    publishPhase(kEventPhase);
    framePrepared = false;
    frameRetryPending = false;
    journeyCapture->savedBoundaryGeneration = boundary.generation;
}

// Only contact lets an objective pass its step's monster passes: while the
// party is in contact no pulse runs them, and the fight waits on the
// objective, so waiting for them would hold the journey for good.
bool VornEncounterFlow::objectiveStepsAllowStart() const {
    return encounterState.pendingSteps == 0 || encounterState.engagement == 1;
}

void VornEncounterFlow::endJourneyEvent() {
    if (!journeyMode || journeyPhase() != kEventPhase || busy || !current(ticket()) ||
        !headroom(kJourneyHeadroom)) {
        throw std::logic_error("Journey event retirement unavailable");
    }
    publishPhase(encounterState.engagement == 1 ? kEngagedPhase : kFrameHoldPhase);
    boundary.release(VornCombatBoundary::Work::JourneyEvent, eventWorkGeneration);
    settlementHold = false;
    settlementPending = false;
    if (manualStepSettled) {
        encounterState.pendingSteps = 0;
        manualStepSettled = false;
    }
    // Steps set aside in contact go back to the fight only where they were
    // set aside: the party still in contact and on the cell the event began
    // on (its map and place; the facing may have changed). An event that
    // took the party out of contact leaves none to run, and so does one that
    // moved it to another cell, in contact there or not (a travel onto
    // another monster): that arrival brings its own steps.
    const bool contactStays = encounterState.engagement == 1 && contactAddress.has_value() &&
                              contactAddress->map == camera.map && contactAddress->x == camera.x &&
                              contactAddress->y == camera.y;
    if (contactSteps != 0 && contactStays) encounterState.pendingSteps = contactSteps;
    contactSteps = 0;
    contactAddress.reset();
    eventWorkGeneration = 0;
    framePrepared = false;
    frameRetryPending = false;
    journeyCapture->savedBoundaryGeneration = boundary.generation;
}

void VornEncounterFlow::beginTerrainTransition() {
    if (!terrainArrival.has_value() || busy || combat != nullptr || failed || !boundary.quiet() ||
        !current(ticket()) || !headroom(kJourneyHeadroom)) {
        throw std::logic_error("Terrain transition publication is unavailable");
    }
    encounterState.pendingSteps = 0;
    holdJourneyEventWork();
}

void VornEncounterFlow::publishArrival(const VornActorView& views) noexcept {
    bool anyoneActs = false;
    for (const auto& identity : party.party.members) {
        if (identity < VornRoster::kSize && arrivalMemberActs(party.roster.characters[identity])) {
            anyoneActs = true;
        }
    }
    if (!anyoneActs || arrivalStopped) {
        encounterState.engagement = 2;
        encounterState.cause = VornEncounterStop::NobodyActs;
        world.session.approachEngaged = 1;
    } else {
        // The first three slots are the party's own cell: contact.
        const bool engaged = views.slots[0].has_value() || views.slots[1].has_value() || views.slots[2].has_value();
        encounterState.engagement = engaged ? 1 : 0;
        encounterState.cause = VornEncounterStop::None;
        world.session.approachEngaged = engaged ? 1 : 0;
        VornMutationWatch::write(&encounterResult.view);
        encounterResult.view = views;
    }
    rebaseGuard();
}

void VornEncounterFlow::settleManualStep(bool newDay) {
    manualStepResult = newDay;
    manualStepSettled = true;
}

VornEncounterFlow::Ticket VornEncounterFlow::beginJourneySave(bool fromEvent) {
    const bool admitted = fromEvent ? journeyCapture != nullptr && journeyCapture->saving &&
                                          journeyCapture->current(party, camera, false)
                                    : journeyQuiet();
    if (!admitted || !headroom(kJourneyHeadroom)) {
        throw std::logic_error("Journey save boundary unavailable");
    }
    keptPhase = journeyPhase();
    publishPhase(kSavePhase);
    return ticket();
}

bool VornEncounterFlow::journeySaveCurrent(const Ticket& t) const {
    const bool eventSave = journeyCapture != nullptr && journeyCapture->saving && keptPhase == kEventPhase;
    return journeyMode && !busy && combat == nullptr && !failed && current(t) && (boundary.quiet() || eventSave) &&
           journeyPhase() == kSavePhase;
}

bool VornEncounterFlow::endJourneySave(const Ticket& t) {
    if (!journeySaveCurrent(t)) {
        return false;
    }
    publishPhase(keptPhase);
    journeyCapture->savedBoundaryGeneration = boundary.generation;
    return true;
}

bool VornEncounterFlow::presentJourney(const Ticket& t) {
    const std::uint32_t phase = journeyPhase();
    const bool visit = smith != nullptr || training != nullptr;
    const bool action = shoot != nullptr || rewardActive || itemUse != nullptr || casting != nullptr;
    if (!journeyMode || busy || combat != nullptr || !framePrepared || !current(t)) {
        return false;
    }
    if (phase != kFrameHoldPhase && phase != kEventPhase && !action && !visit && !party.innSignedIn) {
        return false;
    }
    if (!journeyCapacity()) {
        return false;
    }
    journeyCapture->frameHoldSave = false;
    projectilesPresented();

    if (rest != nullptr) {
        rest->presented = true;
        const bool dreaming = rest->stage == RestContinuation::kDreaming;
        if (dreaming && restFadeStep(rest->dreamStep)) {
            std::uint64_t fine = 0;
            guardCallback(ticket(), [&] { fine = presentationFineTime(); });
            rest->dreamDeadline = restFadeBoundary(fine);
        } else if (!dreaming) {
            std::uint64_t fine = 0;
            guardCallback(ticket(), [&] { fine = presentationFineTime(); });
            rest->pulseDeadline = counterDeadline(fine, fine / PresentationClock::kNanosecondsPerMillisecond, 2);
        }
    }
    if (shoot != nullptr && !shoot->presented) {
        shoot->presented = true;
        shoot->stepDeadline = counterDeadline(lastFineTime, presentationTime, 2);
    }

    std::uint32_t next = phase;
    if (rest == nullptr && phase != kEventPhase && !action && !visit) {
        if (encounterState.engagement == 2) {
            next = kStoppedPhase;
        } else if (encounterState.pendingSteps != 0 || regionalAction != nullptr || projectileInFlight() ||
                   transitionHeld || objectivePending) {
            next = kStepPendingPhase;
        } else {
            next = kIdlePhase;
        }
        world.session.journeyPhase = next;
    }
    if (next == kIdlePhase || next == kStoppedPhase || next == kEventPhase || rewardActive ||
        (objectivePending && !projectileInFlight())) {
        noticeHeld = false;
    }
    // A town-service visit, and an event whose visit departed, keeps the
    // generations of its own publications.
    const bool visitHolds = visit || pendingSmith != nullptr || pendingTraining != nullptr ||
                            (next == kEventPhase && (settlementHold || settlementPending));
    if (!visitHolds) {
        world.session.worldGeneration += 1;
        ++flowGeneration;
    }
    framePrepared = false;
    frameRetryPending = false;
    rebaseGuard();
    journeyCapture->savedBoundaryGeneration = boundary.generation;
    return true;
}

bool VornEncounterFlow::attachJourney(const Ticket& t, const std::function<void()>& prepare) {
    if (!journeyMode || busy || combat != nullptr || !current(t) || !boundary.quiet() ||
        journeyPhase() != kEngagedPhase || !journeyCapacity()) {
        return false;
    }
    FlagScope running(busy);
    const std::uint64_t attachBoundary = boundary.generation;
    const bool held = attachHeld;
    try {
        vornValidateJourneyMelee(party);
        const bool resuming = disengagedRevision.has_value() && *disengagedRevision == encounterState.revision.get();
        {
            // The preparation may load; every load and every check also
            // proves that no boundary work began meanwhile.
            const VornRestoreGuard::Providers providers(*guard, world, [this, attachBoundary] {
                if (boundary.generation != attachBoundary) {
                    throw std::logic_error("stale Journey attachment boundary");
                }
            });
            const auto validateActors = [this] {
                VornActorApproach::validateEnvironment(world, world.session.regionalActors(camera.map), eventFile,
                                                       nullptr);
            };
            validateActors();
            providers.check();
            if (prepare) {
                prepare();
            }
            providers.check();
            validateActors();
            providers.check();
        }
        combat = std::make_unique<VornCombat>(world, party, camera, boundary, gameFlags, encounterState,
                                              monsterRecords, eventFile);
        lastAttackStep.reset();
        combat->fmEffects([this](std::uint32_t effect) { fmEffect(effect); }, [this] { fmWeaponEffect(); },
                          [this](std::uint32_t weapon) { programState.weaponEffect = weapon; },
                          [this](std::uint32_t effect) { pendingFmEffect = effect; }, [this] { digitalMiss(); },
                          [this] { return programState.weaponEffect; });
        combat->inheritResources(combat->ticket(), *guard);
        ++flowGeneration;

        const bool adopted = acceptCombatResult(combat->beginCombat(combat->ticket()));
        if (!adopted) {
            return false;
        }
        unheldArrival = !held;
        eventCellCombat = detachedEventMark;
        transitionHeld = transitionHeld || held;
        attachHeld = false;
        detachedEventMark = false;
        if (resuming) {
            resumedCombatTicket = combat->ticket();
        }
        observeCombat();
        approachDeadline.reset();
        animationCounter = 0;
        animationStep = 0;
        std::uint64_t time = 0;
        if (!prepareTime(ticket(), time)) {
            throw std::runtime_error("Journey attachment scheduling failed");
        }
        presentationTime = time;
        animationDeadline = counterDeadline(lastFineTime, time, 2);
        scheduleCombat(time);
        return true;
    } catch (...) {
        if (boundary.generation != attachBoundary) {
            return false;
        }
        closeJourney();
        throw;
    }
}

void VornEncounterFlow::journeyRead(const std::function<void()>& read) {
    if (!journeyMutable() || !boundary.quiet()) {
        throw std::logic_error("Journey interaction unavailable");
    }
    holdJourneyFrame();
    busy = true;
    try {
        {
            VornRestoreGuard::Providers providers(*guard, world);
            read();
        }
        checkGuard();
    } catch (...) {
        busy = false;
        if (!guard->current()) {
            closeJourney();
        }
        throw;
    }
    busy = false;
}

void VornEncounterFlow::adoptJourneyFlowBorrow() {
    for (std::uint64_t& expected : guard->tokenCounters) {
        ++expected;
    }
    checkGuard();
}

}  // namespace kestrin
