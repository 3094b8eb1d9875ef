// Detached regional events: while a journey owns exploration a map event runs
// on a candidate copy of the world, party, camera and game flags, never on
// the live ones. This file begins and resumes such an event, builds the event
// system the candidate runs under (scripts and texts through the journey's
// publication, the interpreter's hooks on the candidate) and checks that the
// regional event resources still equal what the journey published.
#include <stdexcept>
#include <utility>

#include "events/event_system.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/objective_binding.h"
#include "model/restore_guard.h"
#include "rules/regional_events.h"

namespace kestrin {
namespace {

// The automatic result as the manual driving takes it.
VornManualEventResult detachedManualResult(VornAutomaticEventResult result) {
    if (std::holds_alternative<VornAutomaticEventNoTrigger>(result)) return VornManualEventNoEvent{};
    if (auto* done = std::get_if<VornAutomaticEventCompleted>(&result)) {
        VornManualEventCompleted completed;
        // Only the base part shared by both completion types is copied, so a field added to the
        // automatic type alone would not reach the manual result.
        static_cast<VornEventCompletion&>(completed) = *done;
        return completed;
    }
    if (auto* suspension = std::get_if<VornEventExecutionSuspended>(&result)) return std::move(*suspension);
    // What remains must be the error. If the variant gained another alternative without a branch
    // here, `get` would throw bad_variant_access.
    return std::get<VornEventExecutionError>(std::move(result));
}

}  // namespace

// The candidate still stands on what it was prepared against.
void VornEventFlow::checkTransitionCandidate() {
    // With no candidate or no guard there is nothing to compare, so the call passes quietly.
    if (!transition || !transition->candidateGuard) return;
    try {
        transition->candidateGuard->check();
        // The live dispatch byte and move flag must still equal the values noted at the start. The
        // candidate's own copies may have changed meanwhile and are not looked at here.
        if (transition->dispatchTracked && (transition->programDispatchPreimage != program.eventByte ||
                                            transition->journeyMoveFlagPreimage != encounter->eventMoveFlag)) {
            throw std::logic_error("Stale Event dispatch flags");
        }
    } catch (...) {
        // Any failure, whether from the guard or from the flags, poisons the journey's guard
        // before it travels on, so a caller that catches the exception cannot carry on as if
        // nothing had happened.
        poisonJourneyGuard();
        throw;
    }
}

void VornEventFlow::poisonJourneyGuard() const {
    if (encounter && encounter->guard) encounter->guard->poisoned = true;
}

// Builds a guard on the candidate's present state and carries over the resources held by
// `previous`. It dereferences `transition` without a test, so a candidate must exist.
std::unique_ptr<VornRestoreGuard> VornEventFlow::candidateOwnersGuard(const VornRestoreGuard* previous) const {
    TransitionCandidate& candidate = *transition;
    auto next = std::make_unique<VornRestoreGuard>(*candidate.detachedWorld, candidate.party, candidate.camera,
                                                   candidate.flags);
    if (previous != nullptr) next->retainResources(*previous);
    return next;
}

// Running an event changes the candidate, so a guard made beforehand no longer describes it. The
// old guard stays alive while the new one takes over its resources and is replaced only
// afterwards.
void VornEventFlow::renewCandidateGuard() {
    transition->candidateGuard = candidateOwnersGuard(transition->candidateGuard.get());
}

std::unique_ptr<VornRestoreGuard::EventProviders> VornEventFlow::candidateEventProviders() {
    TransitionCandidate& candidate = *transition;
    const VornEventPublication* publication = preparation;
    // The publication is captured as a plain pointer, so it has to outlive the returned scope. Its
    // check and the poisoning of the journey are handed over as callbacks.
    return std::make_unique<VornRestoreGuard::EventProviders>(
        *candidate.detachedWorld, candidate.party, candidate.camera, candidate.flags, *candidate.candidateGuard,
        [publication] { publication->check(); }, [this] { poisonJourneyGuard(); });
}

// Copies the live state into a candidate, guards it and runs the event on it. The changes stay in
// `transition`; nothing here copies them back to the live world, party, camera or flags.
VornManualEventResult VornEventFlow::beginDetachedEvent(VornRegionalInteraction interaction, bool automatic) {
    eventInputWatermark = 0;
    // The order of the tests matters: journeyOpen comes before the phase is read through
    // `encounter`. A candidate that already exists is refused too, so two events cannot run side
    // by side.
    if (transition || preparation == nullptr || !journeyOpen() ||
        encounter->journeyPhase() != VornEncounterFlow::kEventPhase || !journeyComposition) {
        poisonJourneyGuard();
        throw std::logic_error("Zizezur Event candidate is unavailable");
    }
    try {
        terminalNoticePending = 0;
        const VornEventPublication& publication = *preparation;
        // The script is compared with the published one before anything is copied, so a mismatch
        // ends the call without a candidate.
        publication.script(events.scriptForMap(camera.map));

        auto candidate = std::make_unique<TransitionCandidate>();
        candidate->dispatchTracked = true;
        // Each dispatch value is stored twice. The preimage stays fixed for
        // checkTransitionCandidate, while the second copy is the one the hooks change during the
        // event.
        candidate->programDispatchPreimage = program.eventByte;
        candidate->programDispatch = program.eventByte;
        candidate->journeyMoveFlagPreimage = encounter->eventMoveFlag;
        candidate->journeyMoveFlag = encounter->eventMoveFlag;
        candidate->journeyContactFlag = encounter->contactFlag;
        candidate->interaction = interaction;
        candidate->automaticStart = automatic;
        candidate->detachedWorld = world.transitionCandidate();
        // The journey's phase belongs to the live world alone; a candidate
        // still in one is refused at publication.
        candidate->detachedWorld->session.journeyPhase = 0;
        candidate->camera = camera;
        candidate->flags.flags = flags.flags;
        candidate->cameraPreimage = camera;
        candidate->flagsPreimage.flags = flags.flags;
        candidate->detachedWorld->copyEventParty(party, candidate->party);

        {
            // The provisional guard is checked together with the publication first. The lasting
            // guard is then built and takes over its resources, because the provisional one ends
            // with this block.
            VornRestoreGuard provisional(*candidate->detachedWorld, candidate->party, candidate->camera,
                                         candidate->flags);
            VornRestoreGuard::Providers scope(provisional, *candidate->detachedWorld,
                                              [&publication] { publication.check(); });
            provisional.check();
            publication.check();
            candidate->candidateGuard = std::make_unique<VornRestoreGuard>(
                *candidate->detachedWorld, candidate->party, candidate->camera, candidate->flags);
            candidate->candidateGuard->retainResources(provisional);
        }
        // Only now does the candidate become visible to the other methods. An exception before
        // this line destroys it and leaves `transition` empty.
        transition = std::move(candidate);

        TransitionCandidate& run = *transition;
        VornManualEventResult result;
        {
            const auto scope = candidateEventProviders();
            VornEventSystem system = detachedEventResources();
            if (automatic) {
                const bool requireTrigger = encounter->explorationEventKind != 2;
                result = detachedManualResult(system.runAutomaticEvent(*run.detachedWorld, run.party, run.camera,
                                                                       run.flags, nullptr, requireTrigger));
            } else {
                result = system.runManualEvent(*run.detachedWorld, run.party, run.camera, run.flags, nullptr);
            }
            renewCandidateGuard();
        }
        return result;
    } catch (const std::logic_error&) {
        poisonJourneyGuard();
        throw;
    }
}

// Builds an event system whose hooks hold raw pointers to the publication and the candidate. It
// may be used only while both exist, which is why each run builds its own inside a block.
VornEventSystem VornEventFlow::detachedEventResources() {
    const VornEventPublication* publication = preparation;
    TransitionCandidate* candidate = transition.get();
    VornEventSystem system(
        [this, publication](VornMapIdentity identity) {
            // The publication is checked before and after the load, so a change that happens while
            // the script is being read is noticed too. The comparison with the published script
            // applies only to the current region's own map.
            publication->check();
            VornEventScript script = events.scriptForMap(identity);
            const VornEventFile& regional = *encounter->currentEvents;
            if (identity == regional.identity) publication->script(script);
            publication->check();
            return script;
        },
        [this, publication](VornMapIdentity identity) {
            publication->check();
            VornEventTextFile texts = events.textForMap(identity);
            publication->check();
            publication->guard->admitEventText(texts);
            return texts;
        });
    VornEventInterpreter& hooks = system.interpreter;
    hooks.stopHook = [publication, candidate] {
        publication->check();
        // The contact flag becomes the candidate's dispatch value, and a non-zero one makes the
        // hook return true. The live `program.eventByte` is not written.
        candidate->programDispatch = candidate->journeyContactFlag;
        return candidate->programDispatch != 0;
    };
    hooks.sceneHook = [publication, candidate](VornWorld& detached, const VornCamera& moved, bool flag) {
        publication->check();
        // The move flag is only set here, not cleared, so one flagged scene change marks the whole
        // event. The contact flag is worked out afresh for each scene from the first arrival slot.
        if (flag) candidate->journeyMoveFlag = 1;
        candidate->journeyContactFlag = detached.prepareTransitionArrival(moved).slots[0].has_value() ? 1 : 0;
        publication->check();
    };
    hooks.windowHook = [this, publication, candidate] {
        publication->check();
        if (!presenter.window11Enabled()) return false;
        // Without an offer the enabled window is enough. With one, either non-zero captions in the
        // candidate's party or a non-zero `datumM` is needed as well.
        if (!presenter.hasNpcOffer()) return true;
        const std::uint8_t quiet = candidate->party.soundOptions.get().captions;
        return quiet != 0 || presenter.request.datumM != 0;
    };
    hooks.fmEffectHook = [this](unsigned number) { encounter->fmEffect(number); };
    hooks.voiceHook = [this](unsigned number) { encounter->eventVoice(number); };
    return system;
}

// Continues a suspended event on the same candidate. The publication and the candidate are checked
// first, so a live state that has moved on since the suspension stops the call before the event
// runs further.
VornManualEventResult VornEventFlow::resumeDetachedEvent(VornEventExecutionState state,
                                                         VornPresentationResponse response) {
    if (!transition || preparation == nullptr) throw std::logic_error("Zizezur Event continuation is absent");
    const VornEventPublication& publication = *preparation;
    publication.check();
    checkTransitionCandidate();
    TransitionCandidate& run = *transition;
    if (const auto* signal = std::get_if<VornPresentationResponse::Signal>(&response.value)) {
        // The answer is noted on the candidate before the state is consumed.
        if (*signal == VornPresentationResponse::Signal::no) run.stopSignalled = true;
    } else if (std::holds_alternative<VornPresentationResponse::CharacterSelectionCancelled>(response.value)) {
        run.selectionCancelled = true;
    }
    if (!run.retainedContinuation) {
        poisonJourneyGuard();
        throw std::logic_error("Detached Event resume has no retained suspension");
    }
    publication.continuation(state, *run.retainedContinuation, true);
    // Clearing the retained state makes a suspension good for one resume. A second call fails at
    // the test above unless a new suspension has been retained.
    run.retainedContinuation.reset();

    VornManualEventResult result;
    {
        const auto scope = candidateEventProviders();
        // The system does not survive a suspension; it is built again with new hooks. What has to
        // last lives in the candidate and in `state`.
        VornEventSystem system = detachedEventResources();
        result = system.resumeManualEvent(std::move(state), response, *run.detachedWorld, run.party, run.camera,
                                          run.flags, nullptr);
    }
    publication.check();
    renewCandidateGuard();
    return result;
}

// Checks spell names, script and texts against what the journey holds. It does nothing when no
// journey is open and throws on a difference.
void VornEventFlow::validateRegionalEvents() {
    if (!journeyOpen()) return;
    VornEncounterFlow& journey = *encounter;
    const VornEncounterFlow::Ticket ticket = journey.ticket();
    VornRestoreGuard local(world, party, camera, flags);
    local.retainResources(*journey.guard);
    // During combat the checks run on a temporary guard, so whatever is admitted below disappears
    // with it. Otherwise they run on the journey's own guard and the admitted resources stay for
    // later calls.
    VornRestoreGuard& checking = journey.combat != nullptr ? local : *journey.guard;

    if (!journey.learnedSpellNameProvider) throw std::logic_error("Learned spell name provider unavailable");
    checking.check();
    const VornLearnedSpellNames names = journey.learnedSpellNameProvider();
    if (journey.guard->spellNames && !(*journey.guard->spellNames == names)) {
        journey.guard->poisoned = true;
        throw std::logic_error("Learned spell names changed");
    }
    // The check is repeated because the provider has run in between and might have changed guarded
    // state.
    checking.check();
    if (checking.spellNames) {
        if (!(*checking.spellNames == names)) {
            checking.poisoned = true;
            throw std::logic_error("Learned spell names changed");
        }
    } else {
        // The first call on a guard without names admits them; later calls on that guard compare
        // against them.
        checking.admitLearnedSpellNames(names);
    }

    VornEventPublication regional(
        {}, {}, checking, *journey.currentEvents,
        [&journey, ticket] {
            // The ticket was taken at the start, so this callback throws if the journey has moved
            // on before the binding is finished.
            if (!journey.current(ticket)) throw std::logic_error("Stale regional event resources");
        });
    vornBindObjective(regional, checking, world, events, camera.map,
                      [&] { checking.admitEventText(events.textForMap(camera.map)); });
}

}  // namespace kestrin
