// The journey owner's state: its Ticket and the currency test every step
// makes first, the closing of the journey, guarded callbacks, the clocks and
// the PC-timer deadlines, the readiness queries, the sound pass-through and
// the small publication helpers the steps share.
#include <algorithm>
#include <stdexcept>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/flow_numbers.h"
#include "flow/journey/journey_capture.h"
#include "flow/program_state.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/condition_time.h"
#include "rules/regional_action.h"
#include "rules/terrain_arrival.h"

namespace kestrin {

namespace {

constexpr std::uint64_t kNanosPerMilli = 1'000'000;
// The PC timer runs 182,065 ticks in 10^13 ns (18.2065 Hz).
constexpr std::uint64_t kTimerTicks = 182'065;
constexpr std::uint64_t kTimerSpan = 10'000'000'000'000ULL;
// The last tick count whose time still fits the fine clock.
constexpr std::uint64_t kLastTimerTick = 335'850'753'874ULL;

[[noreturn]] void journeyClockExhausted() {
    throw std::overflow_error("Presentation clock exhausted");
}

bool journeySameApproach(const VornEncounterState& first, const VornEncounterState& second) {
    return first.revision == second.revision && first.pendingSteps == second.pendingSteps &&
           first.engagement == second.engagement && first.cause == second.cause;
}

}  // namespace

// Snapshots what current() compares later. During a fight combatTicket is filled as well, so once
// current(t) has passed there, the other methods dereference it without asking again.
VornEncounterFlow::Ticket VornEncounterFlow::ticket() const {
    Ticket result;
    if (combat != nullptr) {
        result.approach = combat->approachState();
        result.combatTicket = combat->ticket();
    } else {
        result.approach = encounterState;
    }
    result.flowGeneration = flowGeneration;
    result.boundaryGeneration = boundary.generation;
    return result;
}

// More than a query, although const: a dead resource, an outdated guard or a combat closed by
// changed state also closes the journey here. A ticket that is merely old gets false and the
// journey goes on.
bool VornEncounterFlow::current(const Ticket& t) const {
    if (failed || guard == nullptr) {
        return false;
    }
    // The tokens come first because the tests below read the world and the other owners, which
    // must still exist.
    if (!guardResourcesLive()) {
        closeJourney();
        return false;
    }
    // publishStep() and publishPhase() raise flowGeneration, so a ticket taken at 4 is refused
    // once either has moved it to 5.
    if (t.flowGeneration != flowGeneration || t.boundaryGeneration != boundary.generation) {
        return false;
    }
    if (world.session.owningFlow.get() != this || world.session.journeyPhase == kClosedPhase) {
        return false;
    }
    if (combat == nullptr) {
        if (!guard->current()) {
            closeJourney();
            return false;
        }
        if (t.combatTicket.has_value() || !journeySameApproach(t.approach, encounterState)) {
            return false;
        }
        return VornActorApproach::authoritative(world, party, camera, t.approach);
    }
    if (t.combatTicket.has_value() && combat->current(*t.combatTicket)) {
        return true;
    }
    // A combat that lost its preimage takes the journey with it.
    if (combat->phase() == kClosedPhase &&
        combat->result().failure == static_cast<std::uint32_t>(VornCombatFailure::StateChanged)) {
        closeJourney();
    }
    return false;
}

// False means that the ticket was stale and stopReason was not written; prepareTime() uses this to
// tell a failure it has settled from one it must rethrow.
bool VornEncounterFlow::fail(const Ticket& t, VornEncounterStop stop) {
    if (!current(t)) {
        return false;
    }
    stopReason = stop;
    closeJourney();
    return true;
}

// Sets failed first, so the flow refuses tickets even when the guard or the world is already gone
// and the rest is skipped. Repeating it is allowed.
void VornEncounterFlow::closeJourney() const noexcept {
    failed = true;
    if (journeyCapture != nullptr) {
        journeyCapture->stale = true;
    }
    if (guard == nullptr) {
        return;
    }
    // A world that is gone is not touched.
    const auto& worldToken = guard->tokens[VornRestoreGuard::kWorldToken];
    if (worldToken == nullptr || !worldToken->alive) {
        return;
    }
    // With another owner, the phase and the hooks belong to that flow and must stay as they are.
    const VornEncounterFlow* owner = world.session.owningFlow.get();
    if (owner == this || owner == nullptr) {
        world.session.journeyPhase = kClosedPhase;
        world.changeHook = nullptr;
        world.ownerCheck = nullptr;
    }
}

bool VornEncounterFlow::journeyCapacity() {
    return headroom(kJourneyHeadroom);
}

// Runs the callback between two currency tests. Leaving the ticket stale is an error even when the
// callback returned normally, so callers may go on using the ticket.
void VornEncounterFlow::guardCallback(const Ticket& t, const std::function<void()>& callback) {
    if (!current(t)) {
        throw std::logic_error("Stale encounter callback preimage");
    }
    // A second owner of the guard: the observation below refers to it until its destructor runs,
    // even if the callback replaces the guard member.
    const std::shared_ptr<VornRestoreGuard> held = guard;
    if (combat != nullptr) {
        combat->guardCallback(*t.combatTicket, callback);
    } else {
        // Raises the guard's depth and re-derives its ranges, both undone on
        // every way out.
        const VornRestoreGuard::LightingObservation depth(*held);
        try {
            callback();
        } catch (...) {
            if (current(t)) {
                throw;
            }
            throw std::logic_error("Encounter callback changed owner preimage");
        }
    }
    if (!current(t)) {
        throw std::logic_error("Encounter callback changed owner preimage");
    }
}

// Gives the step its time in whole milliseconds, written only when the result is true.
// lastFineTime moves with it and then dates the sounds and the regional action's deadline test.
bool VornEncounterFlow::prepareTime(const Ticket& t, std::uint64_t& milliseconds) {
    if (!current(t)) {
        return false;
    }
    std::uint64_t fine = 0;
    try {
        guardCallback(t, [&] {
            if (fineClock != nullptr) {
                fine = (*fineClock)();
                return;
            }
            const std::uint64_t clock = presentationClock();
            if (clock > kClockLimit) {
                journeyClockExhausted();
            }
            fine = clock * kNanosPerMilli;
        });
    } catch (...) {
        // With a current ticket the clock's failure closes the journey and becomes a plain false;
        // with a stale one fail() refuses and the exception goes on.
        if (fail(t, VornEncounterStop::Failed)) {
            return false;
        }
        throw;
    }
    const std::uint64_t time = fine / kNanosPerMilli;
    if (!current(t) || time < presentationTime || fine < lastFineTime) {
        return false;  // nor may the clock run backwards
    }
    if (time <= kLatestStepTime && flowGeneration <= kTimeHeadroom) {
        lastFineTime = fine;
        milliseconds = time;
        return true;
    }
    if (current(t)) {
        closeJourney();
    }
    return false;
}

// Gives the first whole millisecond at or after the PC-timer tick that lies the given number of
// ticks beyond the current one. Counting starts at the last tick boundary, not at the present
// moment: at 60 ms one tick has passed, so ticks = 1 aims at tick 2, at 109,850,878 ns, and
// returns 110, a wait of 50 ms and not 55.
std::uint64_t VornEncounterFlow::counterDeadline(std::uint64_t fineTime, std::uint64_t milliseconds,
                                                 std::uint32_t ticks) const {
    if (milliseconds != fineTime / kNanosPerMilli) {
        if (milliseconds > kClockLimit) {
            journeyClockExhausted();
        }
        fineTime = milliseconds * kNanosPerMilli;
    }
    // Whole spans and the remainder are converted apart to stay within 64 bits: the remainder is
    // below 10^13, so its product with 182,065 stays below 1.83 * 10^18. The division rounds down
    // to the tick already begun.
    const std::uint64_t tick = (fineTime / kTimerSpan) * kTimerTicks + ticks +
                               ((fineTime % kTimerSpan) * kTimerTicks) / kTimerSpan;
    if (tick > kLastTimerTick) {
        journeyClockExhausted();
    }
    const std::uint64_t part = tick % kTimerTicks;
    const std::uint64_t whole = (tick / kTimerTicks) * kTimerSpan;
    // Rounded up so that the time is not before its tick; tick 1 gives 54,925,439 ns, where
    // rounding down would fall just short.
    const std::uint64_t rest = (part * kTimerSpan + kTimerTicks - 1) / kTimerTicks;
    std::uint64_t back = 0;
    if (__builtin_add_overflow(whole, rest, &back)) {
        journeyClockExhausted();
    }
    return back / kNanosPerMilli + (back % kNanosPerMilli != 0 ? 1 : 0);
}

// Needs the idle phase with no approach under way. A ticket made on the spot matches the
// generations by itself, so current() here tests the guard, the resources and the ownership, and
// may close the journey. vaDovezi() asks for the boundary's quiet separately.
bool VornEncounterFlow::journeyMutable() const {
    return journeyMode && !transitionPending && !attachHeld && !terrainArrival.has_value() && rest == nullptr &&
           !noticeHeld && !objectivePending && !transitionHeld && !projectileInFlight() && !busy &&
           combat == nullptr && !failed && current(ticket()) && encounterState.pendingSteps == 0 &&
           encounterState.engagement == 0 && journeyPhase() == kIdlePhase;
}

// Looser than journeyMutable() in admitting a pending approach, but tighter elsewhere: item use,
// casting, shooting, the smith, training and a regional action must be over and the boundary
// quiet.
bool VornEncounterFlow::journeyNavigationReady() const {
    if (!journeyMode || terrainArrival.has_value() || rest != nullptr || casting != nullptr || noticeHeld ||
        objectivePending || regionalAction != nullptr || shoot != nullptr || transitionHeld ||
        projectileInFlight() || busy || combat != nullptr || failed || itemUse != nullptr || smith != nullptr ||
        training != nullptr || !boundary.quiet() || !current(ticket()) || encounterState.engagement != 0) {
        return false;
    }
    const std::uint32_t phase = journeyPhase();
    return phase == kIdlePhase || (phase == kStepPendingPhase && encounterState.pendingSteps != 0);
}

// In a fight the combat's phase decides, 7 and 9 to 12 but not 8, unless the flow has failed;
// without a fight a nonzero engagement is enough.
bool VornEncounterFlow::terminal() const {
    if (journeyMode && failed) {
        return true;
    }
    if (combat != nullptr) {
        const std::uint32_t phase = combat->phase();
        return failed || phase == 7 || (phase >= 9 && phase <= 12);
    }
    return encounterState.engagement != 0;
}

namespace {

// Runs one sound request; the journey never lets an audio failure through.
void journeySound(const VornJourneySoundSink& sink, VornJourneySoundRequest request) noexcept {
    if (!sink) {
        return;
    }
    try {
        sink(request);
    } catch (...) {
    }
}

}  // namespace

void VornEncounterFlow::fmEffect(std::uint32_t effect) {
    journeySound(soundSink, {VornJourneySoundOperation::Effect, effect, lastFineTime, {}, {}, party.soundOptions});
}

void VornEncounterFlow::fmWeaponEffect() {
    journeySound(soundSink, {VornJourneySoundOperation::WeaponEffect, programState.weaponEffect, lastFineTime, {}, {},
                             party.soundOptions});
}

void VornEncounterFlow::digitalSample(const std::string& name, VornSceneArchive archive,
                                      std::optional<std::uint64_t> startTime) {
    journeySound(soundSink, {VornJourneySoundOperation::Digital, 0, startTime.value_or(lastFineTime), name, archive,
                             party.soundOptions});
}

void VornEncounterFlow::mixer(std::uint32_t channel, std::uint64_t value) {
    journeySound(soundSink, {VornJourneySoundOperation::Mixer, channel, value, {}, {}, party.soundOptions});
}

void VornEncounterFlow::digitalStop() {
    journeySound(soundSink, {VornJourneySoundOperation::DigitalStop, 0, lastFineTime, {}, {}, party.soundOptions});
}

void VornEncounterFlow::digitalMiss() {
    journeySound(soundSink, {VornJourneySoundOperation::Miss, 0, lastFineTime, {}, {}, party.soundOptions});
}

void VornEncounterFlow::eventVoice(std::uint32_t voice) {
    journeySound(soundSink, {VornJourneySoundOperation::EventVoice, voice, lastFineTime, {}, {}, party.soundOptions});
}

// The lambda keeps a reference, so the program state must outlive the sink and its copies.
VornJourneySoundSink vornJourneyAudioSink(VornProgramState& program) {
    return [&program](const VornJourneySoundRequest& request) {
        VornAudio* audio = program.audio.get();
        if (audio == nullptr) {
            return;
        }
        // Handled ahead of observeOptions(), hence the empty Mixer case in the switch, which only
        // completes the enumeration.
        if (request.operation == VornJourneySoundOperation::Mixer) {
            audio->mixer(static_cast<unsigned>(request.number), request.time);
            return;
        }
        audio->observeOptions(request.options);
        switch (request.operation) {
        case VornJourneySoundOperation::Effect:
            audio->effect(static_cast<unsigned>(request.number), request.time);
            break;
        case VornJourneySoundOperation::WeaponEffect:
            audio->weaponEffect(static_cast<unsigned>(request.number), request.time);
            break;
        case VornJourneySoundOperation::Digital:
            audio->startDigital(request.name, request.archive, request.time);
            break;
        case VornJourneySoundOperation::DigitalStop:
            audio->stopDigital(request.time);
            break;
        case VornJourneySoundOperation::Miss:
            audio->missEffect(request.time);
            break;
        case VornJourneySoundOperation::EventVoice:
            audio->eventVoice(static_cast<unsigned>(request.number), request.time);
            break;
        case VornJourneySoundOperation::Mixer:
            break;
        }
    };
}

// Both counters may equal the bound; beyond it the journey is closed, not just this one step
// refused.
bool VornEncounterFlow::headroom(std::uint64_t bound) {
    if (flowGeneration <= bound && world.session.worldGeneration <= bound) {
        return true;
    }
    closeJourney();
    return false;
}

// Tickets taken before become stale. The guard adopts the coordination last, once the generation
// and phase it has to match are written.
void VornEncounterFlow::publishPhase(std::uint32_t phase) {
    world.session.worldGeneration += 1;
    world.session.journeyPhase = phase;
    ++flowGeneration;
    rebaseGuard();
}

void VornEncounterFlow::rebaseGuard() {
    guard->adoptJourneyCoordination();
}

void VornEncounterFlow::checkGuard() const {
    guard->check();
}

bool VornEncounterFlow::guardResourcesLive() const {
    for (const auto& token : guard->tokens) {
        if (token == nullptr || !token->alive) {
            return false;
        }
    }
    return true;
}

bool VornEncounterFlow::projectileInFlight() const {
    for (const VornProjectileAppearance& projectile : projectiles) {
        if (projectile.visible) {
            return true;
        }
    }
    return false;
}

bool VornEncounterFlow::journeyAdmits() const {
    return journeyMode && !busy && combat == nullptr && current(ticket());
}

std::uint32_t VornEncounterFlow::journeyPhase() const {
    return world.session.journeyPhase;
}

// Works in instalments over one slot. The first call builds the candidate; later calls ignore the
// time and the camera and continue the same arrival. True means that it is complete and
// arrivalStopped has been set.
bool VornEncounterFlow::serviceTimedArrival(std::optional<VornTerrainArrivalCandidate>& slot,
                                            const VornConditionTimeCandidate& time, VornConsequenceDraw& draw,
                                            const char* admissionChanged) {
    if (!slot.has_value()) {
        VornPartyLanes<VornCharacter> members;
        members.setCount(time.memberCount);
        std::copy_n(time.members.begin(), time.memberCount, members.lanes.begin());
        VornPartyLanes<VornCombatInputs> inputs;
        inputs.setCount(time.inputCount);
        std::copy_n(time.inputs.begin(), time.inputCount, inputs.lanes.begin());
        const VornTerrainArrival arrival =
            world.prepareTerrainArrival(camera, members, time.context,
                                        gameFlags.isSet(flow_numbers::kTerrainFlagSide, flow_numbers::kTerrainFlag));
        if (arrival.transition.status != VornTransitionTarget::kSupported) throw std::logic_error(admissionChanged);
        // Only a fall is kept on the flow; while it is there, the readiness queries refuse.
        if (arrival.falls) terrainArrival = arrival;
        slot.emplace(arrival, members, inputs, time.context, time.economy.has_value() ? &*time.economy : nullptr);
    }
    VornTerrainArrivalCandidate& arrival = *slot;
    // Unfinished: the slot keeps the candidate for the next call and arrivalStopped stays as it
    // was.
    if (!arrival.service(draw)) return false;
    bool anyoneActs = false;
    for (std::size_t lane = 0; lane < arrival.members.count; ++lane) {
        anyoneActs = anyoneActs || arrival.members.lanes[lane].canAct();
    }
    // The party cannot go on when nobody is left who can act.
    arrivalStopped = !anyoneActs;
    return true;
}

// Ties the world to one step: changeHook throws the given text once the boundary moves, ownerCheck
// just answers false. The text is kept as a pointer, so it must outlive the hooks.
VornEncounterFlow::StepCallbacks::StepCallbacks(VornEncounterFlow& flow, std::uint64_t stepBoundary,
                                                std::uint64_t stepGeneration, const char* stale)
    : world_(flow.world) {
    world_.changeHook = [&flow, stepBoundary, stale] {
        if (flow.boundary.generation != stepBoundary) throw std::logic_error(stale);
        flow.checkGuard();
    };
    // The generation is the one from the step's start, so raising flowGeneration before the hooks
    // are gone makes this answer false.
    world_.ownerCheck = [&flow, stepBoundary, stepGeneration] {
        return !flow.failed && flow.flowGeneration == stepGeneration && flow.boundary.generation == stepBoundary &&
               flow.guardResourcesLive();
    };
}

// Clears the hooks instead of restoring earlier ones, also when the step throws; two of these must
// not overlap on one world.
VornEncounterFlow::StepCallbacks::~StepCallbacks() {
    world_.changeHook = nullptr;
    world_.ownerCheck = nullptr;
}

}  // namespace kestrin
