// The journey's steps while the party explores: a party action or an
// automatic pulse handed to the regional approach as one guarded transaction,
// and the preparation of every exploration frame (light and exploration
// under the guard, the composition, the classification of the actors in
// view). Members of VornEncounterFlow.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/game_folder_fault.h"
#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "flow/journey/flag_scope.h"
#include "flow/program_state.h"
#include "model/mutation_watch.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/journey_validation.h"
#include "rules/regional_action.h"
#include "view/indoor_scene.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kStepEffect;

// The refusal code of a step the party cannot take.
constexpr auto kPartyUnsupported = static_cast<VornEncounterStop>(3);
// The member feedback codes 0 to 6; 7 and above: none.
constexpr std::uint32_t kLastFeedback = 6;
// Steps play effect 7 or 8 in turn.
// The combat phase of a fight the party got away from, and the exit cause of
// Va Dovezi.
constexpr std::uint32_t kDisengagedCombat = 7;
constexpr std::uint32_t kVaDoveziExit = 3;

bool anyActiveMonster(const VornWorld& world, const VornCamera& camera) {
    for (const VornActor& actor : world.session.monsters(camera.map)) {
        if (actor.condition == VornActorStatus::Unaffected) {
            return true;
        }
    }
    return false;
}

}  // namespace

VornEncounterResult VornEncounterFlow::journeyAction(const Ticket& caller, VornEncounterAction action) {
    return advanceJourney(caller, action);
}

VornEncounterResult VornEncounterFlow::journeyPulse(const Ticket& caller) {
    return advanceJourney(caller, std::nullopt);
}

// A held notice, a pending objective or a running regional action blocks only a player's action,
// not a pulse. A rest blocks both.
bool VornEncounterFlow::stepAdmitted(const Ticket& caller, const std::optional<VornEncounterAction>& action) {
    if (rest || (action.has_value() && (noticeHeld || objectivePending || regionalAction))) {
        return false;
    }
    if (!journeyMode || busy || combat || !current(caller) || !boundary.quiet() ||
        encounterState.engagement != 0u) {
        return false;
    }
    const std::uint32_t phase = world.session.journeyPhase;
    // In the frame hold phase a pulse has to wait until no prepared frame and no repeated attempt
    // is outstanding; an action is refused there outright.
    const bool pulseAfterPresentation =
        phase == kFrameHoldPhase && !action.has_value() && !framePrepared && !frameRetryPending;
    if (phase != kIdlePhase && phase != kStepPendingPhase && !pulseAfterPresentation) {
        return false;
    }
    // Last, because it may close the journey and should do so only for a step that is otherwise
    // admitted.
    return journeyCapacity();
}

// One step as a transaction: admit, validate, mark the world step pending, run the regional
// approach under the guard and the step's hooks, then publish or settle the result. An empty
// result means refused or overtaken; an exception closes the journey unless the boundary has moved
// meanwhile.
VornEncounterResult VornEncounterFlow::advanceJourney(const Ticket& caller, std::optional<VornEncounterAction> action) {
    if (!stepAdmitted(caller, action)) {
        return VornEncounterResult{};
    }
    // Skipped while a regional action is under way. A party that fails gets a notice and refusal
    // code 3 before any generation or phase has changed.
    if (!regionalAction) {
        try {
            vornValidateJourneyParty(party);
            if (anyActiveMonster(world, camera)) {
                vornValidateJourneyMelee(party);
            }
        } catch (const std::invalid_argument&) {
            actionNotice = "This action is not supported yet for this party.";
            VornEncounterResult refused;
            refused.stopCause = kPartyUnsupported;
            return refused;
        }
    }

    actionNotice.clear();
    const std::uint64_t stepBoundary = boundary.generation;
    const std::uint64_t stepGeneration = flowGeneration;
    FlagScope running(busy);
    try {
        // The world's generation and phase change first and the guard then adopts them; in the
        // other order the step's own writes would look like a foreign change.
        ++world.session.worldGeneration;
        world.session.journeyPhase = kStepPendingPhase;
        const StepCallbacks callbacks(*this, stepBoundary, stepGeneration, "stale Journey approach boundary");
        guard->adoptJourneyCoordination();

        VornEncounterResult result;
        {
            const VornRestoreGuard::Providers providers(*guard, world);
            const auto soundEffect = [this](std::uint32_t effect) { fmEffect(effect); };
            // Flips between 0 and 1 before playing, so from 0 the first step plays kStepEffect + 1
            // and the next kStepEffect.
            const auto stepSound = [this] {
                programState.effectAlternation = programState.effectAlternation == 0 ? 1 : 0;
                fmEffect(kStepEffect + programState.effectAlternation);
            };
            const auto deadlineReached = [this] {
                return regionalActionDeadline.has_value() && lastFineTime >= *regionalActionDeadline;
            };
            result = VornActorApproach::regionalTransition(world, party, camera, encounterState, *currentEvents,
                                                           action, regionalAction, eventFileProvider, soundEffect,
                                                           stepSound, deadlineReached, gameFlags);
        }

        if (!guardResourcesLive()) {
            closeJourney();
            return VornEncounterResult{};
        }
        // The boundary moved during the step: the result belongs to a superseded state and is
        // dropped, but the journey is not closed for it.
        if (boundary.generation != stepBoundary) {
            return VornEncounterResult{};
        }
        // Must go before flowGeneration rises, or ownerCheck would deny this flow its own
        // publication.
        world.changeHook = nullptr;
        world.ownerCheck = nullptr;
        if (result.kind == VornEncounterResult::kStale) {
            closeJourney();
            return VornEncounterResult{};
        }
        // Engagement 2 is tested before the refusal, so it is published even when the result says
        // refused, and a pending objective is dropped with it.
        if (encounterState.engagement == 2u) {
            objectivePending = false;
            objectiveAddress.reset();
            encounterResult = result;
            ++flowGeneration;
            framePrepared = false;
            world.session.journeyPhase = kFrameHoldPhase;
            retainJourney();
        } else if (result.kind == VornEncounterResult::kRefused) {
            settleRefusedStep(result);
        } else {
            publishStep(result, action.has_value());
        }
        return result;
    } catch (...) {
        // Once the boundary has moved, even an exception is answered with an empty result and the
        // journey is not closed here.
        if (boundary.generation != stepBoundary) {
            return VornEncounterResult{};
        }
        closeJourney();
        throw;
    }
}

// Replaces the step pending phase that advanceJourney() had set, where that is due. flowGeneration
// and framePrepared stay as they are, since no step was published.
void VornEncounterFlow::settleRefusedStep(const VornEncounterResult& result) {
    if (result.notice != nullptr) {
        actionNotice = result.notice;
    }
    const std::uint32_t phase = world.session.journeyPhase;
    if (!((journeyMode && phase == kEventPhase) || shoot || rewardActive)) {
        // Work that goes on by itself keeps the step pending phase, in which pulses are still
        // admitted; without it the journey returns to idle.
        const bool automaticWork = encounterState.pendingSteps != 0u || regionalAction || projectileInFlight() ||
                                   transitionHeld || objectivePending;
        world.session.journeyPhase = automaticWork ? kStepPendingPhase : kIdlePhase;
    }
    guard->adoptJourneyCoordination();
    guard->check();
}

// Raises flowGeneration, so the caller's ticket is spent, and drops framePrepared, so a frame
// composed before the step no longer counts as prepared.
void VornEncounterFlow::publishStep(const VornEncounterResult& result, bool withAction) {
    encounterResult = result;
    ++flowGeneration;
    framePrepared = false;
    if (!regionalAction || !regionalActionAwaitsPresentation()) {
        regionalActionDeadline.reset();
    }
    if (result.arrival) {
        terrainArrival = *result.arrival;
    }
    if (result.terrainEffect <= kLastFeedback) {
        for (const std::uint8_t member : party.party.members) {
            if (member < VornScenePresentation::kRosterSize) {
                markPortrait(member, result.terrainEffect);
            }
        }
    }
    // Cleared by a player's action only; a pulse leaves the earlier outcome standing.
    if (withAction) {
        detachedEventMark = false;
        antidoteOutcome.reset();
    }
    if (result.unrestedDay != 0) {
        manualStepResult = true;
    }
    if (result.observation) {
        observeRanged(result.observation, nullptr, nullptr);
    }
    // The event is handed on as an objective at the camera's place after the step; while it is
    // pending, stepAdmitted() refuses a player's actions.
    if (result.automaticEvent != 0) {
        objectiveCode = 0;
        objectiveAddress = camera;
        objectivePending = true;
    }
    std::uint32_t phase = kFrameHoldPhase;
    // Engagement 1 outranks pending steps; with neither steps nor a regional action the journey
    // holds for its frame.
    if (encounterState.engagement == 1u) {
        phase = kEngagedPhase;
    } else if (encounterState.pendingSteps != 0u || regionalAction) {
        phase = kStepPendingPhase;
    }
    world.session.journeyPhase = phase;
    retainJourney();
}

namespace {

// The message of the exception being handled, for the log.
std::string steppingFailureText() {
    // Rethrows the exception in hand to learn its type, so it may be called only inside a catch
    // block; elsewhere the bare throw ends the program.
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Whether the exception being handled is a fault of the game folder.
bool steppingFolderFault() {
    try {
        throw;
    } catch (const std::exception& e) {
        return vornGameFolderFault(e) != nullptr;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Prepares one frame and explains a refusal or failure through frameFailure and, for a folder
// fault, frameFault. A fresh frame needs an admitting phase or an open activity; a continuing one
// skips that test and leaves framePrepared alone.
bool VornEncounterFlow::prepareJourneyFrame(const Ticket& caller, const std::function<void()>& compose,
                                            bool continuing, bool explore) {
    frameFailure.clear();
    frameFault = nullptr;
    if (!journeyMode || busy || combat || !current(caller) || !compose) {
        frameFailure = !journeyMode ? "journey closed"
                       : busy       ? "journey busy"
                       : combat     ? "fight attached"
                       : !compose   ? "no composition"
                                    : "stale ticket";
        return false;
    }
    if (!continuing) {
        const std::uint32_t phase = world.session.journeyPhase;
        const bool admitted = phase == kFrameHoldPhase || (journeyMode && phase == kEventPhase) || shoot ||
                              rewardActive || itemUse || casting || smith || training || party.innSignedIn;
        if (!admitted) {
            frameFailure = "not admitted in journey phase " + std::to_string(phase);
            return false;
        }
        framePrepared = false;
        if (itemUse) {
            itemUse->ticket.reset();
            itemUse->frame.reset();
        }
    }
    FlagScope running(busy);
    try {
        // Only the composition runs, under the guard: light, explored tiles and frontActorEngaged
        // are not updated here.
        if (!explore || party.innSignedIn) {
            const VornRestoreGuard::Providers providers(*guard, world);
            compose();
            guard->check();
        } else {
            // First, because it may replace the guard that the composition and the classification
            // then run under.
            updateExploration();
            composeExplored(compose);
            const VornActorView view = classifyCameraActors(*guard);
            checkGuard();
            // During an event or a pending transition frontActorEngaged keeps its earlier value.
            if (!((journeyMode && journeyPhase() == kEventPhase) || transitionPending)) {
                frontActorEngaged = view.slots[0].has_value();
            }
            world.presentation.refreshing = false;
            world.presentation.refreshRequested = false;
            guard->refreshMutationRanges();
            if (!current(caller)) {
                throw std::logic_error("Stale Journey frame preparation");
            }
        }
    } catch (...) {
        frameFailure = steppingFailureText();
        // A read of the game folder failed before the composition changed
        // anything: nothing of the journey is stale, and a second attempt
        // now would only meet the same files.
        if (steppingFolderFault() && guard && guard->current()) {
            frameFault = std::current_exception();
            return false;
        }
        // One failure with an intact guard is forgiven: the first sets frameRetryPending, and
        // another while that is set closes the journey. A guard that is no longer current closes
        // it at once.
        if (guard && guard->current() && !frameRetryPending) {
            frameRetryPending = true;
        } else {
            closeJourney();
        }
        return false;
    }
    if (continuing) {
        frameRetryPending = false;
    } else {
        framePrepared = true;
    }
    return true;
}

// Ends a fight and returns to exploring. The new guard is built and the view classified before the
// combat is retired, so an invalid_argument up to that point returns false with the old guard and
// combat in place.
bool VornEncounterFlow::retireJourney(const Ticket& caller) {
    if (!journeyMode || busy || !combat || !current(caller) || !caller.combatTicket.has_value() ||
        !journeyCapacity()) {
        return false;
    }
    FlagScope running(busy);
    const VornCombat::Ticket& fight = *caller.combatTicket;
    auto next = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags);
    VornActorView view;
    bool disengaged = false;
    try {
        next->retainResources(*guard);
        // The combat's resources must be held by the new guard before combat.reset() below lets go
        // of the fight.
        combat->retainResources(*next);
        view = classifyCameraActors(*next);
        next->check();
        disengaged = combat->phase() == kDisengagedCombat;
        if (disengaged) {
            combat->retireDisengagedJourney(fight, encounterState);
        } else {
            combat->retireJourney(fight, encounterState);
        }
    } catch (const std::invalid_argument&) {
        return false;
    }
    // The combat engine has set the journey phase; a new scene is due.
    world.presentation.refreshRequested = true;
    world.presentation.refreshing = false;
    if (disengaged) {
        presentedResult = combat->result();
        vaDoveziPending = combat->exitCause() == kVaDoveziExit;
    } else {
        vaDoveziPending = false;
    }
    frontActorEngaged = view.slots[0].has_value();
    VornMutationWatch::write(&encounterResult.view);
    encounterResult.view = view;

    // Copied out while the combat still exists; raising flowGeneration then makes the fight's
    // tickets stale.
    retiredResult = combat->result();
    combat.reset();
    ++flowGeneration;
    resumedCombatTicket.reset();
    if (disengaged) {
        disengagedRevision = encounterState.revision.get();
        actionNotice.clear();
        rangedObservation.reset();
    } else {
        disengagedRevision.reset();
    }
    approachDeadline.reset();
    appearanceActor.reset();
    animationCounter = 0;
    animationStep = 0;
    appearancePending = false;
    combatScheduled = false;
    next->adoptJourneyCoordination();
    guard = std::move(next);
    // The flow's own stores into its borrowed owners moved their revisions.
    for (std::uint64_t& expected : guard->tokenCounters) {
        ++expected;
    }
    return true;
}

// Writes the light and explored tiles first into a new guard's preimage and then into the live
// state, so the guard that takes over matches what is live. flowGeneration stays, so the caller's
// ticket survives the change of guard.
void VornEncounterFlow::updateExploration() {
    VornSceneLight scene;
    {
        const VornRestoreGuard::Providers providers(*guard, world);
        scene = world.lightAfterScenePreparation(party, camera);
        guard->check();
    }
    // No context counts as light 0, and then just the tiles are written.
    const std::uint16_t light =
        party.gameplayContext.has_value() ? party.gameplayContext->lightResistances[0].get() : std::uint16_t{0};
    if (scene.light == light && scene.exploredTiles == world.session.exploredTiles()) {
        return;
    }
    auto next = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags);
    next->retainResources(*guard);
    if (next->partyPreimage.context.has_value()) {
        next->partyPreimage.context->lightResistances[0] = scene.light;
    }
    next->session.reserveTiles(scene.exploredTiles);
    next->session.publishExploration(scene.exploredTiles);
    // The last test of the old guard before the live writes, which change the state it was built
    // on.
    guard->check();
    if (party.gameplayContext.has_value()) {
        party.gameplayContext->lightResistances[0] = scene.light;
    }
    VornMutationWatch::write(&world.session);
    world.session.reserveTiles(scene.exploredTiles);
    world.session.publishExploration(scene.exploredTiles);
    guard = std::move(next);
    guard->renew();
}

// refreshing is set before the ranges are derived and stays set after a successful composition
// until prepareJourneyFrame() clears it.
void VornEncounterFlow::composeExplored(const std::function<void()>& compose) {
    world.presentation.refreshing = true;
    guard->refreshMutationRanges();
    const VornRestoreGuard::Providers providers(*guard, world);
    compose();
    guard->check();
}

VornActorView VornEncounterFlow::classifyCameraActors(VornRestoreGuard& under) {
    const VornRestoreGuard::Providers providers(under, world);
    return cameraActorView();
}

// Outdoors the regional actors are classified by the approach rules, indoors the map's monsters by
// the scene.
VornActorView VornEncounterFlow::cameraActorView() const {
    if (world.map(camera.map).geometry.outdoor()) {
        return VornActorApproach::classify(world.session.regionalActors(camera.map), camera);
    }
    return VornIndoorScene{}.classifyActors(world, camera, world.session.monsters(camera.map));
}

// A door pause is enough to wait for. Otherwise the round must present projectiles and still owe
// either the flight or the strike; a struck member no longer holds it up once strikePresented is
// set.
bool VornEncounterFlow::regionalActionAwaitsPresentation() const {
    if (!regionalAction) {
        return false;
    }
    if (regionalAction->doorPause != 0) {
        return true;
    }
    if (!regionalAction->opportunity.has_value()) {
        return false;
    }
    const VornRegionalOpportunityCandidate& round = *regionalAction->opportunity;
    return round.presentsProjectiles && ((round.awaitingProjectiles && !round.projectilesPresented) ||
                                         (round.struckMember.has_value() && !round.strikePresented));
}

void VornEncounterFlow::markPortrait(std::uint32_t rosterId, std::uint32_t kind) {
    // Plain stores: the portrait feedback is presentation, not game state.
    VornScenePresentation::CharacterFeedback& feedback = world.presentation.characterFeedback.at(rosterId);
    feedback.hitMarkFrame = kind;
    feedback.hitMarkFlag = 1;
    feedback.sparkleStamp = 0;
}

}  // namespace kestrin
