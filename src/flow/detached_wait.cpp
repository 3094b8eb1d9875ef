// The detached wait step: a wait the player held while a detached event
// completed costs the party game time on the candidate (10 minutes outdoors,
// 1 indoors), during which conditions tick and monsters out of contact may
// shoot or close in, and then the party arrives on its own cell again. Both
// stages are resumable: each call services them with a bounded draw and may
// stop to show a shot or a fall; nothing reaches the live state before the
// detached result is published.
#include <algorithm>
#include <stdexcept>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "rules/combat_rules.h"
#include "rules/gameplay_calendar.h"

namespace kestrin {
namespace {

// Each call that services a stage builds a new draw with this budget; a stage that returns false
// goes on at the next call.
constexpr std::uint32_t kWaitDrawBudget = 64;
constexpr std::uint64_t kOutdoorWaitMinutes = 10;
constexpr std::uint64_t kIndoorWaitMinutes = 1;
// Both terrain probes, before the time passes and after it, ask for this same side and flag.
constexpr std::uint32_t kExemptionSide = static_cast<std::uint32_t>(VornSide::Umbrane);
constexpr std::int32_t kExemptionFlag = 118;

// A member acts unless its worst condition lies between paralysed and Good.
bool waitLaneActs(const VornCharacter& character) {
    // Values from 0 to 10 act, and so does Good itself, although its number lies above them.
    const auto worst = static_cast<std::uint32_t>(character.worstCondition());
    return worst <= 10 || worst == static_cast<std::uint32_t>(VornCondition::Good);
}

}  // namespace

// The draw only borrows `random` and the candidate, so both must outlive it. Every draw checks the
// publication first, and with `candidateProbe` the candidate's guard as well.
VornConsequenceDraw VornEventFlow::detachedDraw(VornCombatRandom& random, bool candidateProbe) {
    const VornEventPublication* publication = preparation;
    VornConsequenceDraw draw;
    draw.random = &random;
    draw.budget = kWaitDrawBudget;
    TransitionCandidate* candidate = transition.get();
    draw.onDraw = [publication, candidate, candidateProbe] {
        publication->check();
        if (candidateProbe) candidate->candidateGuard->check();
    };
    // While a fall is pending its sounds wait in the candidate, so that publishDetachedCompletion
    // can play them after the fall has been shown. Weapon effects below go straight to the program
    // either way.
    draw.fmEffect = [this, candidate](std::uint32_t effect) {
        if (candidate->fallPending) {
            candidate->deferredFmEffects.push_back(effect);
        } else {
            encounter->fmEffect(effect);
        }
    };
    draw.weaponEffect = [this](std::uint32_t effect) { program.weaponEffect = effect; };
    draw.weaponQuery = [this] { return program.weaponEffect; };
    return draw;
}

// Runs the waiting time as a resumable step kept in the candidate: first the conditions, then the
// monsters' rounds. True means that the step is done. False means that another call is needed or
// that the candidate was dropped, so a caller must not use its references after false.
bool VornEventFlow::serviceManualStep() {
    TransitionCandidate& candidate = *transition;
    VornWorld& detached = *candidate.detachedWorld;
    if (!candidate.manualStep) {
        VornRegionalActionCandidate step;
        step.members = candidate.party.party.activeOrder();
        const VornPartyLanes<VornCharacter> lanes = VornEncounterFlow::activeCharacters(candidate.party, step.members);
        const VornPartyLanes<VornCombatInputs> inputs = VornEncounterFlow::activeInputs(candidate.party, step.members);
        step.characters = lanes;
        step.inputs = inputs;
        step.camera = candidate.camera;
        step.actors = detached.session.regionalActors(candidate.camera.map);
        // The step draws from a generator of its own, built from the session's; retainEventStep
        // later receives the step that holds it.
        step.random = VornCombatRandom(*detached.session.gameplayRandom);

        const bool outdoor = detached.map(candidate.camera.map).geometry.outdoor();
        const std::uint64_t minutes = outdoor ? kOutdoorWaitMinutes : kIndoorWaitMinutes;
        const VornGameplayContext before = *candidate.party.gameplayContext;
        VornTimePreparation time = vornPrepareTime(before, minutes);
        // Temporary party values are reset only when the elapsed time brings a morning, and before
        // the step copies the context.
        if (time.morningDue != 0) vornResetPartyTemps(time.context);
        step.context = time.context;

        // A probe before any time is spent. Only its status is used here; detachedWait prepares
        // the arrival again for the party as it is after the wait.
        const VornTerrainArrival arrival = detached.prepareTerrainArrival(
            candidate.camera, lanes, time.context, candidate.flags.isSet(kExemptionSide, kExemptionFlag));
        preparation->check();
        candidate.candidateGuard->check();
        if (arrival.transition.status != VornTransitionTarget::kSupported) {
            setJourneyNotice(arrival.transition.reason);
            transition.reset();
            return false;
        }
        std::optional<VornServiceEconomy> economy;
        if (candidate.party.serviceEconomy.has_value()) economy = *candidate.party.serviceEconomy;
        step.conditions.emplace(before, minutes, lanes, inputs, economy, VornTimeMode::Ordinary,
                                VornTimeCall::Everything);
        const VornEncounterState& approach =
            encounter->combat != nullptr ? encounter->combat->approachState() : encounter->encounterState;
        // Pending approach steps give the monsters two rounds instead of one. A running combat's
        // own approach state is preferred to the encounter's.
        step.opportunityRounds = approach.pendingSteps.get() != 0 ? 2 : 1;
        candidate.manualStep.reset();
        // Stored only when complete, so an exception while it is being built leaves no half-made
        // step to resume.
        candidate.manualStep.emplace(std::move(step));
    }

    VornRegionalActionCandidate& step = *candidate.manualStep;
    VornConsequenceDraw draw = detachedDraw(step.random, true);
    // Replaces the queueing handler from detachedDraw: sounds of the step itself are played at
    // once.
    draw.fmEffect = [this](std::uint32_t effect) { encounter->fmEffect(effect); };

    if (step.conditionsDone == 0) {
        VornConditionTimeCandidate& conditions = *step.conditions;
        if (!conditions.service(draw)) return false;
        // The prepared context's ctr24 is kept across the takeover, so the conditions change
        // everything else in the context but not this counter.
        const std::uint16_t steps = step.context.ctr24.get();
        step.context = conditions.context;
        step.context.ctr24 = steps;
        step.characters.setCount(conditions.memberCount);
        step.characters.lanes = conditions.members;
        step.inputs.setCount(conditions.inputCount);
        step.inputs.lanes = conditions.inputs;
        step.conditionsDone = 1;
        bool anyoneActs = false;
        for (std::size_t lane = 0; lane < step.characters.count; ++lane) {
            anyoneActs = anyoneActs || waitLaneActs(step.characters.lanes[lane]);
        }
        // With no member able to act the monsters' rounds are skipped, and the step goes straight
        // to its end.
        if (!anyoneActs) step.opportunityRounds = 0;
    }

    while (step.opportunityRounds > 0) {
        if (!step.opportunity) {
            // One bit for each active member: four members give (1 << 4) - 1 = 15.
            const std::uint32_t participants = (1u << step.members.count) - 1u;
            const VornActorOpportunityContext movement{false, true, false};
            if (detached.map(step.camera.map).geometry.outdoor()) {
                const VornMap& map = detached.map(step.camera.map);
                step.opportunity.emplace(map, step.actors, step.camera, step.characters, step.inputs,
                                         step.context.year.get(), participants, std::array<bool, 6>{}, movement,
                                         step.context);
            } else {
                step.opportunity.emplace(detached, step.actors, step.camera, step.characters, step.inputs,
                                         step.context.year.get(), participants, std::array<bool, 6>{}, movement,
                                         step.context);
            }
            step.opportunity->presentsProjectiles = true;
        }
        VornRegionalOpportunityCandidate& round = *step.opportunity;
        // A finished round hands its actors and characters to the step, so a second round starts
        // from what the first one left.
        if (round.service(draw)) {
            step.actors = round.actors;
            step.characters = round.characters;
            step.opportunity.reset();
            ++step.result.opportunityRounds;  // the step's tick counter
            --step.opportunityRounds;
            continue;
        }
        // An unfinished round saves its progress in the candidate and renews the guard, so the
        // next call finds matching state.
        if (round.lanesChanged) step.characters = round.characters;
        detached.retainEventStep(candidate.party, step, round.actors);
        renewCandidateGuard();
        const bool firstShown = round.awaitingProjectiles && !round.observationShown;
        const bool secondShown = round.struckMember.has_value() && !round.strikeShown;
        // Only one thing is shown in a call. If projectiles and a strike are both due, the
        // projectiles go first and the strike stays marked as not shown.
        if (firstShown || secondShown) {
            // The presentation time is set before the shot is observed, and is 0 when there is no
            // clock.
            encounter->guardCallback(encounter->ticket(),
                                     [this] { encounter->presentationTime = clock ? clock() : 0; });
            encounter->observeRanged(round.presentation(), &detached, &step.camera);
            // The journey showed it: the round goes on at the next call.
            if (firstShown) {
                round.observationShown = true;
                round.projectilesPresented = true;
            } else {
                round.strikeShown = true;
                round.strikePresented = true;
            }
        }
        return false;
    }

    detached.retainEventStep(candidate.party, step, step.actors);
    renewCandidateGuard();
    candidate.manualStepServiced = true;
    return true;
}

// Completes the wait in two stages, the manual step and then the terrain arrival. `memberMarks` is
// written only when both are done and true is returned.
bool VornEventFlow::detachedWait(bool& memberMarks) {
    TransitionCandidate& candidate = *transition;
    if (!candidate.manualStepServiced && !serviceManualStep()) return false;
    if (!transition) return false;

    VornWorld& detached = *candidate.detachedWorld;
    // Built once and kept in the candidate, so later calls only service it. Members and context
    // are read afresh because the step may have changed them.
    if (!candidate.terrainArrival) {
        const VornPartyLanes<std::uint8_t> order = candidate.party.party.activeOrder();
        const VornPartyLanes<VornCharacter> lanes = VornEncounterFlow::activeCharacters(candidate.party, order);
        const VornPartyLanes<VornCombatInputs> inputs = VornEncounterFlow::activeInputs(candidate.party, order);
        const VornTerrainArrival arrival =
            detached.prepareTerrainArrival(candidate.camera, lanes, *candidate.party.gameplayContext,
                                           candidate.flags.isSet(kExemptionSide, kExemptionFlag));
        if (arrival.transition.status != VornTransitionTarget::kSupported) {
            setJourneyNotice(arrival.transition.reason);
            transition.reset();
            return false;
        }
        // The order matters: the start frame shows the party still on its old cell, so it is
        // composed before the destination is loaded and the camera moved. A new guard is then
        // built over the changed candidate.
        if (arrival.falls) {
            candidate.fallPending = true;
            candidate.fallStartFrame =
                journeyComposition(detached, candidate.party, candidate.camera, ordinaryTick, {}).frame;
            preparation->check();
            const VornGameFlags loaded = detached.loadEventDestination(candidate.camera.map,
                                                                       arrival.transition.destination.map, true,
                                                                       candidate.flags);
            candidate.flags.flags = loaded.flags;
            candidate.camera = arrival.transition.destination;
            candidate.candidateGuard = candidateOwnersGuard(nullptr);
        }
        std::optional<VornServiceEconomy> economy;
        if (candidate.party.serviceEconomy.has_value()) economy = *candidate.party.serviceEconomy;
        candidate.terrainArrival.emplace(arrival, lanes, inputs, *candidate.party.gameplayContext,
                                         economy ? &*economy : nullptr);
    }

    VornCombatRandom random(*detached.session.gameplayRandom);
    // Makes room for six more sounds before the arrival is serviced.
    if (candidate.fallPending) candidate.deferredFmEffects.reserve(candidate.deferredFmEffects.size() + 6);
    VornConsequenceDraw draw = detachedDraw(random, false);
    VornTerrainArrivalCandidate& arrival = *candidate.terrainArrival;
    // The generator's position is kept even when the arrival is not finished, so the next call
    // continues the random sequence instead of repeating it.
    if (!arrival.service(draw)) {
        detached.retainEventRandom(random.continuation());
        candidate.candidateGuard = candidateOwnersGuard(nullptr);
        return false;
    }
    // The counter wraps at 24, so 23 is followed by 0.
    arrival.context.ctr24 = static_cast<std::uint16_t>((arrival.context.ctr24.get() + 1) % 24);
    detached.publishTerrainArrival(candidate.party, arrival, random.continuation());
    // Damage marks the members unless it came from a fall, for which publishDetachedCompletion
    // sets the marks itself.
    memberMarks = arrival.arrival.damage != 0 && !candidate.fallPending;
    candidate.candidateGuard = candidateOwnersGuard(nullptr);
    candidate.arrivalServiced = true;
    // The wait is used up here, so the input that started it cannot start another.
    if (manualInput) manualInput->action.reset();
    return true;
}

}  // namespace kestrin
