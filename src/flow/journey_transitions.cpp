// Journey event work and transitions: every change an event makes while a
// journey owns exploration runs as guarded journey work under a publication
// of the journey, and before a journey frame the flow settles what the
// journey does next (retire a finished fight, decide the arrival on the
// party's cell, start the cell's event, a monster reward or a queued shot,
// attach a fight).
#include <iostream>
#include <stdexcept>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"

namespace kestrin {
namespace {

// The phases in which a fight is over: left, won, the party defeated.
constexpr std::uint32_t kTransitionLeft = 7;
constexpr std::uint32_t kTransitionWon = 9;
constexpr std::uint32_t kTransitionDefeated = 10;
constexpr std::uint32_t kTransitionClearCode = 191347;
// Tested against the raw flags of the party's cell once a fight has ended. Raw flags 0x32 give
// 0x32 & 0x10 = 0x10, so the cell counts; 0x22 gives 0, so it does not.
constexpr std::uint8_t kTransitionTriggerBit = 0x10;
// The town-service presentation kinds: 13 the Smith, 14 the training
// ground, 15 to 18 Temple, Tavern, Bank and Guild.
constexpr std::uint32_t kTransitionSmithKind = 13;
constexpr std::uint32_t kTransitionTrainingKind = 14;
constexpr std::uint32_t kTransitionServiceLast = 18;
constexpr const char* kTransitionRetry = "Unable to display the message. Retrying.";
// Written to the status of an open smith or training screen when its settlement throws. The screen
// stays open, so the player can repeat the input.
constexpr const char* kTransitionServiceRetry = "Unable to finish. Press Enter to retry.";

}  // namespace

// An empty result means that the call did not apply or was refused, and nothing was rendered. A
// frame comes back only after the journey, or the fight attached to it, accepted the call with its
// current ticket. A suspended event, an open casting dialog, a barrier or a dialog mode rules it
// out beforehand.
std::optional<IndexedFrame> VornEventFlow::vaDovezi() {
    if (!encounter || !journeyOpen() || suspended || casting || barrier || dialogMode != 0) return std::nullopt;
    bool rescued = false;
    if (encounter->combat != nullptr) {
        if (encounter->combat->cast().has_value()) return std::nullopt;
        rescued = encounter->combatVaDovezi(encounter->ticket());
    } else {
        rescued = encounter->vaDovezi(encounter->ticket());
    }
    if (!rescued) return std::nullopt;
    return renderEncounter(false, false, false);
}

// Settles the journey in a fixed order, and several stages return early, leaving the rest to a
// later call. It and journeyEventWork call each other: event work started here settles by coming
// back here if a detached presentation is pending or a fight follows. The flags that admit a stage
// must therefore be changed before its work settles, or the stage would start again.
void VornEventFlow::prepareJourneyTransition() {
    if (!encounter || !journeyOpen()) return;
    prepareExplorationPass();
    VornEncounterFlow& journey = *encounter;

    // A terrain arrival goes before everything else. The return is needed because journeyEventWork
    // does its own settling. prepareTerrainTransition clears terrainArrival once the transition is
    // in place, so a nested call does not start the same fall twice.
    if (journey.terrainArrival.has_value() && !transition && journey.combat == nullptr) {
        journey.beginTerrainTransition();
        journeyEventWork([this] { prepareTerrainTransition(); }, true);
        return;
    }

    if (journey.combat != nullptr) {
        const std::uint32_t phase = journey.combat->phase();
        if (phase == kTransitionLeft || phase == kTransitionWon || phase == kTransitionDefeated) {
            // The fight stays attached while a projectile flies, so the same finished phase is
            // found again and retired by a later call.
            if (journey.projectileInFlight()) return;  // the shots are shown first
            // Read before retirement, while the combat object is still attached. Phases other than
            // defeat give 0.
            const std::uint32_t resultKind = phase == kTransitionDefeated ? journey.combat->result().operation : 0;
            if (!journey.retireJourney(journey.ticket())) throw std::runtime_error("Journey retirement failed");
            journey.transitionPending = true;
            journey.transitionHeld = true;
            // Only a defeat whose result operation is 1 skips the counted clear. The held input
            // itself is dropped in both cases.
            if (phase != kTransitionDefeated || resultKind != 1) clearManualInput(kTransitionClearCode);
            manualInput.reset();
            if (phase == kTransitionDefeated) {
                explorationPassArmed = false;
                journey.shotQueued = false;
            }
            // The input context and the combat ticket were taken for the fight just retired, so
            // neither may carry over into exploration.
            inputContextIdentity.reset();
            combatTicket.reset();
        }
    }
    // Evaluated after the retirement above, so a fight that was just retired no longer blocks the
    // stages below in this same call.
    const bool fight = journey.combat != nullptr;
    const bool eventPhase = journey.journeyPhase() == VornEncounterFlow::kEventPhase;

    if (!fight && journey.transitionPending && !journey.objectivePending && !eventPhase && !journey.rewardActive) {
        // The monster reward comes before the cell's arrival. transitionPending stays set on this
        // return, so the call made after the reward is acknowledged resumes here and decides the
        // arrival.
        if (journey.beginMonsterReward()) return;
        const std::optional<VornCellSample> sample = world.sampleCell(camera.map, camera.x, camera.y);
        std::uint32_t arrival = 0;
        // Arrival 1 needs both the eventCellCombat mark and the trigger bit on the cell. The mark
        // is used up either way, and a cell that cannot be sampled falls to the other branch.
        if (journey.eventCellCombat && sample && sample->cell != nullptr &&
            (sample->cell->rawFlags & kTransitionTriggerBit) != 0) {
            journey.eventCellCombat = false;
            arrival = 1;
        } else {
            journey.eventCellCombat = false;
            if (journey.vaDoveziPending) {
                // Cleared before the call, so the request is consumed once even if the load fails
                // and throws.
                journey.vaDoveziPending = false;
                if (!journey.vaDoveziAfterCombat(journey.ticket())) {
                    throw std::logic_error("Va Dovezi combat load failed");
                }
            }
            // unheldArrival is consumed only when the event byte is nonzero, giving arrival 2.
            // With a zero byte the mark stays set and the transition ends without an arrival.
            if (journey.unheldArrival && program.eventByte != 0) {
                journey.unheldArrival = false;
                arrival = 2;
            } else {
                journey.transitionPending = false;
                // Disarming the pass here also lets the next test release transitionHeld. While a
                // pass remains armed, the hold outlives the transition.
                if (journey.encounterState.cause.get() == VornEncounterStop::NobodyActs) {
                    explorationPassArmed = false;
                    journey.shotQueued = false;
                }
                if (!explorationPassArmed) journey.transitionHeld = false;
            }
        }
        if (arrival != 0) {
            // transitionPending is left set on purpose: objectivePending now keeps this block from
            // running again until the arrival has been dealt with. The camera is stored as the
            // place the arrival belongs to.
            journey.objectivePending = true;
            journey.objectiveCode = arrival;
            journey.objectiveAddress = camera;
        }
    }

    bool startEvent = true;
    // An armed exploration pass holds back an arrival of code 0 until its effect is complete, and
    // then disarms. During a fight the whole settlement stops here, so neither a reward nor a shot
    // is considered. Codes 1 and 2, set after a fight, bypass this gate.
    if (explorationPassArmed && journey.objectiveCode == 0) {
        if (journey.objectivePending && explorationEffectComplete()) {
            explorationPassArmed = false;
        } else if (fight) {
            return;
        } else {
            startEvent = false;
        }
    }
    // Engagement 2 blocks only an arrival of code 0. With engagement 2 and code 1 the last test
    // still passes, so an arrival decided after a fight can start its event.
    if (startEvent && explorationEffectComplete() && !fight && journey.objectivePending && journey.boundary.quiet() &&
        !journey.rewardActive && journey.objectiveStepsAllowStart() &&
        (journey.encounterState.engagement.get() != 2 || journey.objectiveCode != 0)) {
        // Set before the work runs, because settling inside journeyEventWork reads and clears it
        // to decide whether transitionHeld may be released. beginJourneyEvent must also come
        // first: the publication check throws unless the journey is in its event phase.
        journeyEventStarted = true;
        journey.beginJourneyEvent(false);
        serviceEventSource = 1;
        journeyEventWork([this] { startArrivalEvent(); }, true);
    }

    // The order of these branches matters: a fight is judged first, then a pending arrival, which
    // rules a reward out, then unfinished event work. Only a journey with none of these, and no
    // transition, can reach the branch that attaches a new fight.
    bool rewardDue = false;
    if (fight) {
        rewardDue = !explorationPassArmed && !journey.objectivePending && !transition;
    } else if (journey.objectivePending) {
        rewardDue = false;
    } else if (journey.transitionPending || (journeyOpen() && journey.journeyPhase() == VornEncounterFlow::kEventPhase) ||
               suspended) {
        rewardDue = !explorationPassArmed && !transition;
    } else if (transition) {
        rewardDue = false;
    } else if (journey.journeyPhase() == VornEncounterFlow::kEngagedPhase) {
        // An engaged journey gets its fight before the reward is considered. A refusal is an error
        // here, since an engaged journey cannot go on without one.
        if (!journey.attachJourney(journey.ticket(), journeyAttachmentHook)) {
            throw std::runtime_error("Journey attachment failed");
        }
        rewardDue = !explorationPassArmed && !journey.objectivePending && !transition;
    } else {
        rewardDue = !explorationPassArmed;
    }
    if (rewardDue) journey.beginMonsterReward();

    // A queued shot starts once nothing else holds the journey (no fight,
    // retirement, arrival, approach step, timed work or flying projectile); a
    // refused one stays queued for the next settlement.
    const bool timedWork = journey.rest || journey.itemUse || journey.casting || journey.smith || journey.training;
    if (journey.shotQueued && journey.combat == nullptr && !journey.transitionPending && !journey.objectivePending &&
        journey.encounterState.pendingSteps.get() == 0 && !timedWork && !journey.projectileInFlight()) {
        if (journey.beginShoot()) journey.shotQueued = false;
    }
}

// Runs as the work of journeyEventWork. The interaction is looked up at that moment from the
// journey's current event file and camera. Unlike beginJourneyInteraction, it passes true for the
// automatic start.
void VornEventFlow::startArrivalEvent() {
    // The arrival cell's automatic event runs detached, like every map event
    // of a journey.
    drive(beginDetachedEvent(vornRegionalInteraction(*encounter->currentEvents, camera), true), true, false,
          OrdinaryCause::Refresh, false);
}

// Runs the work under a publication that checks the journey before and after it, then settles: a
// finished event is ended, while a suspended one keeps the journey in its event phase. With
// failHard, a failure that no recovery path below takes up closes the flow and is rethrown.
// Without it, the event is cleaned up and play goes on, provided the ticket is still current.
IndexedFrame VornEventFlow::journeyEventWork(const std::function<void()>& work, bool failHard) {
    // answerJourneyEvent passes false, but an answer to an automatic event must fail as hard as
    // its start did, so the suspended event's own mark decides.
    if (!failHard && suspended) failHard = suspended->automatic;
    // Cleared first, so a nonzero value seen while settling was raised by this run.
    terminalNoticePending = 0;
    // Taken before the work. Later comparisons against it show whether the journey moved on
    // meanwhile, in which case a failure cannot be recovered from.
    const VornEncounterFlow::Ticket ticket = encounter->ticket();

    const auto settled = [&]() -> IndexedFrame {
        // An ending takes over while the journey still holds the event: its
        // save is made inside it.
        if (endingPending) {
            startEnding(static_cast<VornEndingRequest>(endingKind));
            return finishEnding();
        }
        // A town event waits on its service screen: the request's kind is
        // the location dialog the screen opens with.
        if (const VornPresentationRequest* request = pendingRequest()) {
            const auto kind = static_cast<std::uint32_t>(request->kind);
            // Kind 16 lies above 14 and not above 18, so it takes this branch, as 13 does; kind 14
            // takes the training branch. The test for an existing screen keeps a repeated
            // settlement from preparing it again.
            if ((kind == kTransitionSmithKind || (kind > kTransitionTrainingKind && kind <= kTransitionServiceLast)) &&
                !smithUi) {
                locationDialog = kind;
                prepareSmith();
            } else if (kind == kTransitionTrainingKind && !trainingUi) {
                prepareTraining();
            }
        }
        // The event is over only when neither a suspension nor a transition remains. Otherwise the
        // journey stays in the event phase and the next input continues the work.
        if (!suspended && !transition) {
            if (terminalNoticePending != 0 && serviceEventSource != 0) {
                presenter.clear();
                serviceEventSource = 0;
            }
            serviceContinuation.reset();
            serviceSettlementOwner = nullptr;
            // The arrival is published while the journey still holds the event, so this has to
            // precede endJourneyEvent.
            if (detachedPresentationPending) encounter->publishArrival(encounter->cameraActorView());
            encounter->endJourneyEvent();
            if (journeyEventStarted) {
                journeyEventStarted = false;
                // The engagement is read from the fight's approach state when one is attached,
                // otherwise from the journey's. A value of 1 keeps transitionHeld set, as do a
                // pending transition and an armed pass.
                const std::uint32_t engagement = encounter->combat != nullptr
                                                     ? encounter->combat->approachState().engagement.get()
                                                     : encounter->encounterState.engagement.get();
                if (!encounter->transitionPending && !explorationPassArmed && engagement != 1) {
                    encounter->transitionHeld = false;
                }
            }
            if (manualInput && !manualInput->action) manualInput.reset();
        }
        // An event that ends in contact (one raised by a step onto a monster
        // on its cell, a service left, a page read) hands the journey to the
        // fight before the next frame, wherever the event's end came from.
        const bool fightFollows = journeyOpen() && encounter->combat == nullptr &&
                                  encounter->journeyPhase() == VornEncounterFlow::kEngagedPhase;
        if (detachedPresentationPending || fightFollows) prepareJourneyTransition();
        return renderEncounter(false, false, false);
    };

    try {
        try {
            // A new event starts with empty records and no saved state. A suspended one must find
            // the state saved at its suspension and match it; a mismatch poisons the guard,
            // because continuing would build on changed data.
            if (!suspended) {
                retainedDispatchRecords.clear();
                journeyEventState.reset();
            } else {
                if (!journeyEventState) throw std::logic_error("Regional suspension preimage absent");
                journeyEventState->check(suspended->state);
            }
        } catch (const std::logic_error&) {
            encounter->guard->poisoned = true;
            throw;
        }
        VornRestoreGuard& guard = *encounter->guard;
        // Copied and captured by value, so the checks keep using the same hook even if the work
        // replaces the member.
        const std::function<void()> hook = journeyWorkHook;
        VornEventPublication publication(
            [this](unsigned effect) { encounter->fmEffect(effect); },
            [this](unsigned voice) { encounter->eventVoice(voice); }, guard, *encounter->currentEvents,
            [this, hook, ticket] {
                if (hook) hook();
                // For a tracked transition, the event byte and the move flag must still equal the
                // values recorded with it. A change in either makes the continuation stale.
                if (transition && transition->dispatchTracked &&
                    (transition->programDispatchPreimage != program.eventByte ||
                     transition->journeyMoveFlagPreimage != encounter->eventMoveFlag)) {
                    throw std::logic_error("Stale Event dispatch flags");
                }
                if (!dispatching || !journeyOpen() || encounter->journeyPhase() != VornEncounterFlow::kEventPhase ||
                    !encounter->current(ticket)) {
                    throw std::logic_error("Stale Journey event continuation");
                }
            },
            {}, &retainedDispatchRecords);
        // Checked before the work begins, so a stale journey is refused before any change is made.
        publication.check();
        if (suspended) publication.continuation(suspended->state, *journeyEventState, transition != nullptr);
        {
            // Providers are created before the loan below and so destroyed after it: preparation
            // is cleared first, then the providers go, and the publication outlives both.
            const VornRestoreGuard::Providers providers(guard, world, [&publication, &guard] {
                publication.check();
                if (!guard.current()) {
                    guard.poisoned = true;
                    throw std::logic_error("preparation owner preimage changed");
                }
            });
            struct Lend {
                // The slot points at an object on this stack frame. Clearing it in a destructor
                // covers a throwing work as well, so no later code finds a dangling publication.
                const VornEventPublication*& slot;
                ~Lend() { slot = nullptr; }
            } lend{preparation};
            preparation = &publication;
            work();
            publication.check();
            // The portrait marks are applied only after the second check has passed, and not while
            // a portrait sequence is active.
            if (!portraitSequenceActive) applyPortraitResults(publication);
        }
        // A failure of the ending's own steps is no failure of the work.
        if (!endingPending) return settled();
    } catch (const std::exception& e) {
        std::cerr << "Journey event: " << e.what() << '\n';
        preparation = nullptr;
        // A failed service settlement keeps its screen and shows the retry status. With a stale
        // ticket or a closed flow there is nothing to return to, so the error is rethrown.
        if (smithSettling || trainingSettling) {
            if (closed || !encounter->current(ticket)) {
                closed = true;
                throw;
            }
            if (smithUi) smithUi->status = kTransitionServiceRetry;
            if (trainingUi) trainingUi->status = kTransitionServiceRetry;
            return renderEncounter(false, false, false);
        }
        // An event whose presentation cannot be shown is abandoned with its
        // notice; the work's end steps still run.
        if (!closed && encounter->current(ticket) && abandonDetachedPresentation(e)) return settled();
        // A transition that has recorded its completion, or that waits on a suspended event, is
        // kept rather than discarded. The guard and the candidate are checked before it is offered
        // again with a notice.
        if (transition && (transition->completionRecorded || suspended)) {
            encounter->checkGuard();
            checkTransitionCandidate();
            if (closed || !encounter->current(ticket)) throw;
            if (suspended) transition->presentationDefective = true;
            encounter->actionNotice = kTransitionRetry;
            return renderEncounter(false, false, false);
        }
        cleanup(VornRewardDiscard::Failed);
        transition.reset();
        if (failHard) {
            closed = true;
            // Uses a fresh ticket, since the one taken at the start may have gone stale during the
            // work.
            encounter->fail(encounter->ticket(), VornEncounterStop::FlowEnded);
            throw;
        }
        if (!encounter->current(ticket)) {
            closed = true;
            throw;
        }
    }
    return settled();
}

// Builds the whole landing on copies of world, party, camera and flags, and stores it as the
// transition only when every step has succeeded. It must run as the work of journeyEventWork,
// which lends the publication it checks against.
void VornEventFlow::prepareTerrainTransition() {
    if (preparation == nullptr || !encounter->terrainArrival.has_value() || transition || !journeyComposition) {
        throw std::logic_error("Terrain destination preparation is unavailable");
    }
    const VornEventPublication& publication = *preparation;
    const VornTerrainArrival arrival = *encounter->terrainArrival;
    const VornCamera destination = arrival.transition.destination;

    auto candidate = std::make_unique<TransitionCandidate>();
    candidate->interaction = VornRegionalInteraction{4};
    candidate->arrivalServiced = true;
    candidate->fallPending = true;
    candidate->automaticStart = true;
    candidate->detachedWorld = world.transitionCandidate();
    VornWorld& detached = *candidate->detachedWorld;
    // As for a detached event: the journey's phase belongs to the live world,
    // and a candidate still in one is refused when the landing publishes it.
    detached.session.journeyPhase = 0;
    detached.copyEventParty(party, candidate->party);
    VornMutationWatch::write(&candidate->cameraPreimage);
    // The preimage keeps the live camera, while the candidate's own camera already stands at the
    // destination.
    candidate->cameraPreimage = camera;
    candidate->flagsPreimage = VornGameFlags(flags.flags.plain());
    VornMutationWatch::write(&candidate->camera);
    candidate->camera = destination;
    candidate->flags = VornGameFlags(flags.flags.plain());

    if (detached.prepareEventTransition(destination, false).status != VornTransitionTarget::kSupported) {
        throw std::logic_error("Terrain destination admission changed");
    }
    // The composition is a replaceable callback, so the journey is checked on both sides of it.
    // The frame is composed before loadEventDestination and therefore shows the detached world
    // ahead of that load.
    publication.check();
    candidate->fallStartFrame =
        journeyComposition(detached, candidate->party, destination, ordinaryTick, VornMonsterAppearance{}).frame;
    publication.check();
    const VornGameFlags loaded = detached.loadEventDestination(camera.map, destination.map, true, candidate->flags);
    candidate->flags = VornGameFlags(loaded.flags.plain());

    const VornPartyLanes<std::uint8_t> lanes = candidate->party.party.activeOrder();
    const VornPartyLanes<VornCharacter> members = VornEncounterFlow::activeCharacters(candidate->party, lanes);
    const VornPartyLanes<VornCombatInputs> inputs = VornEncounterFlow::activeInputs(candidate->party, lanes);
    // Both values are dereferenced below, so their presence has to be established first.
    if (!detached.session.gameplayRandom.has_value() || !candidate->party.gameplayContext.has_value()) {
        throw std::logic_error("Terrain destination preparation is unavailable");
    }
    // The fall draws from a generator made from the detached session's state. Its continuation is
    // handed to publishTerrainArrival with the results, so the next draws there follow on from
    // these.
    VornCombatRandom random(*detached.session.gameplayRandom);
    const VornServiceEconomy* economy =
        candidate->party.serviceEconomy.has_value() ? &*candidate->party.serviceEconomy : nullptr;
    VornTerrainArrivalCandidate serviced(arrival, members, inputs, *candidate->party.gameplayContext, economy);
    candidate->deferredFmEffects.reserve(6);
    VornConsequenceDraw draw;
    draw.random = &random;
    draw.budget = 64;
    // Runs at the draws, so a journey or guard that has changed stops the fall midway instead of
    // at the end.
    draw.onDraw = [&publication] {
        publication.check();
        if (!publication.guard->current()) {
            publication.guard->poisoned = true;
            throw std::logic_error("preparation owner preimage changed");
        }
    };
    // The effects are queued in the candidate rather than played now. The captured pointer refers
    // to a member of the heap object, so moving the unique_ptr later does not disturb it.
    draw.fmEffect = [effects = &candidate->deferredFmEffects](std::uint32_t effect) { effects->push_back(effect); };
    draw.weaponEffect = [this](std::uint32_t effect) { program.weaponEffect = effect; };
    draw.weaponQuery = [this] { return program.weaponEffect; };
    // A false result would mean that the service wants to be continued. Nothing here can resume
    // it, so it is treated as an error.
    if (!serviced.service(draw)) throw std::logic_error("Physical terrain fall requested random continuation");

    detached.publishTerrainArrival(candidate->party, serviced, random.continuation());
    // Built over the candidate's own copies, after the last change this method makes to them.
    candidate->candidateGuard = std::make_unique<VornRestoreGuard>(detached, candidate->party, candidate->camera,
                                                                   candidate->flags);
    publication.check();
    transition = std::move(candidate);
    encounter->terrainArrival.reset();

    // No event script runs for a fall. drive is given a result already marked completed, with one
    // instruction, so the landing follows the same path as an event that has finished.
    VornManualEventCompleted completed;
    completed.instructions = 1;
    drive(VornManualEventResult{completed}, true, false, OrdinaryCause::Refresh, false);
}

// Copies the work's portrait results to the live feedback entries. The mask and the values are
// independent: a mask of 5 (binary 101) starts sparkles on entries 0 and 2, whether or not they
// also carry a hit mark. A sparkle already running is not restarted.
void VornEventFlow::applyPortraitResults(const VornEventPublication& publication) {
    for (std::size_t i = 0; i < VornEventPublication::kSpawnEntries; ++i) {
        VornScenePresentation::CharacterFeedback& entry = world.presentation.characterFeedback[i];
        if ((publication.spawnMask & (std::uint32_t{1} << i)) != 0 &&
            entry.sparkleFrame == VornScenePresentation::CharacterFeedback::kNoSparkle) {
            VornMutationWatch::write(&entry);
            entry.sparkleFrame = 0;
            entry.sparkleStamp = 0;
        }
        // Unlike the sparkle, a new hit mark replaces one that is already showing.
        if (publication.spawnValues[i].has_value()) {
            VornMutationWatch::write(&entry);
            entry.hitMarkFrame = *publication.spawnValues[i];
            entry.hitMarkFlag = 1;
        }
    }
}

}  // namespace kestrin
