// Detached results: what a detached regional event's result means for the
// live game, and its publication into the live world, party, camera and game
// flags in one checked step through the journey's publication. Also the
// failures of presenting such an event after it ran: abandoned quietly with
// a short notice where that is safe, otherwise kept and marked defective so
// that the game never ends over a picture it cannot show.
#include <iostream>
#include <stdexcept>
#include <utility>

#include "events/event_system.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "model/restore_guard.h"
#include "data/sprite_preflight.h"

namespace kestrin {
namespace {

// Suspended requests whose source carries this opcode open a town service. For these alone
// prepareDetachedSuspension checks the service's terms and publishes the whole candidate while the
// event is still unfinished.
constexpr std::uint8_t kDetachedTownServiceOpcode = 17;

// Both sizes must be positive before they are cast, since a negative width would turn into a huge
// unsigned number. A frame of 320 by 200 passes only with exactly 64000 pixels.
bool detachedFrameValid(const IndexedFrame& frame) {
    return frame.width >= 1 && frame.height >= 1 &&
           frame.pixels.size() == static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
}

// Facing is left out on purpose: the prelude of a town service may turn the party but must not
// move it off the event's cell.
bool detachedSameCell(const VornCamera& a, const VornCamera& b) { return a.map == b.map && a.x == b.x && a.y == b.y; }

}  // namespace

// The text is copied before the caller goes on, so callers can set a notice and then reset the
// candidate. The encounter must exist.
void VornEventFlow::setJourneyNotice(const std::string& text) {
    encounter->actionNotice = text;
    terminalNoticePending = 1;
}

// A folder fault takes precedence over the designed text. Without one the player reads `designed`,
// and `cause` is not used at all.
void VornEventFlow::tellJourneyFailure(const std::optional<VornGameFolderFault>& fault, const std::string& cause,
                                       const std::string& designed) {
    // Damaged data is told as every screen tells it, `cause` for the log.
    if (fault) {
        // The error is built anew from the fault's kind and file, with `cause` in place of its
        // message.
        tellFault(VornGameFolderError(fault->kind(), fault->file(), cause));
    } else {
        setJourneyNotice(designed);
    }
}

void VornEventFlow::dropNotices() {
    // The encounter's notice counts only outside combat; during a fight it is neither dropped nor
    // reported as dropped.
    const bool step = encounter && encounter->combat == nullptr && !encounter->actionNotice.empty();
    // This must be worked out before the strings are cleared. The flag is only ever raised here,
    // so a call that finds nothing to drop leaves an earlier true standing.
    if (!arrivedNotice.empty() || !terminalNotice.empty() || step) noticesDropped = true;
    arrivedNotice.clear();
    terminalNotice.clear();
    if (step) encounter->actionNotice.clear();
}

// Reads the candidate, so it has to run before `transition` is reset. A candidate without dispatch
// tracking leaves all the live flags alone. `withContact` is false for an ordinary completion,
// which takes the contact flag from the arrival view instead.
void VornEventFlow::publishDispatchFlags(bool withContact) {
    const TransitionCandidate& candidate = *transition;
    if (!candidate.dispatchTracked) return;
    program.eventByte = candidate.programDispatch;
    encounter->eventMoveFlag = candidate.journeyMoveFlag;
    if (withContact) encounter->contactFlag = candidate.journeyContactFlag;
}

// Sorts the result by its variant alternative; without a candidate or a publication it does
// nothing. The candidate and the publication are checked before the result is read. A logic_error
// from any branch poisons the journey's guard and is thrown on, while exceptions of other kinds
// leave through here without poisoning it.
void VornEventFlow::prepareDetachedResult(const VornManualEventResult& result) {
    if (!transition || preparation == nullptr) return;
    try {
        checkTransitionCandidate();
        preparation->check();
        if (result.valueless_by_exception()) {
            throw std::logic_error("Zizezur Event did not reach a terminal result");
        }
        // Both outcomes end alike: the player is told and the candidate is dropped without being
        // published.
        if (std::holds_alternative<VornManualEventNoEvent>(result) ||
            std::holds_alternative<VornManualSpecialInteractionUnsupported>(result)) {
            setJourneyNotice("Door or grate: not supported yet");
            transition.reset();
            return;
        }
        // The message goes along as the cause, for use when a folder fault came with the error.
        // The candidate is then dropped unpublished.
        if (const auto* error = std::get_if<VornEventExecutionError>(&result)) {
            // An event the game folder could no longer serve (a destination
            // whose files are gone) says so; any other fails as unsupported.
            tellJourneyFailure(error->folderFault, error->message, "This Event is not supported yet");
            transition.reset();
            return;
        }
        if (const auto* suspension = std::get_if<VornEventExecutionSuspended>(&result)) {
            prepareDetachedSuspension(*suspension);
            return;
        }
        prepareDetachedCompletion(std::get<VornManualEventCompleted>(result));
    } catch (const std::logic_error&) {
        poisonJourneyGuard();
        throw;
    }
}

// A suspended event normally keeps its candidate, so that a later result can finish it. The
// exception is a town service, which publishes the prelude and drops the candidate, leaving only a
// copy of the continuation behind.
void VornEventFlow::prepareDetachedSuspension(const VornEventExecutionSuspended& suspension) {
    TransitionCandidate& candidate = *transition;
    const VornEventExecutionState& state = suspension.state;
    // This comes first because publishEventSequencePrefix refuses to run without a retained
    // continuation, and later drawing checks the suspended state against it.
    candidate.retainedContinuation.emplace(state, true);
    const VornPresentationRequest& request = suspension.request;
    const auto kind = static_cast<std::uint32_t>(request.kind);
    // For these kinds script and lock progress become live now, although the candidate's world
    // stays unpublished until the event completes.
    if (kind == 11 || kind == 12 || kind == 21) publishEventSequencePrefix(state);
    // With the prelude settled, prepareDetachedCompletion will not run the wait step for this
    // event, so a held wait costs no time here.
    if (kind == 25 || request.arena) {
        candidate.preludeSettled = true;
        return;
    }
    // Any other suspension simply leaves the candidate in place until the event goes on.
    if (request.source.opcode != kDetachedTownServiceOpcode) return;

    // A town service opens: publish what the event did before it (its
    // prelude) and keep its continuation for the service's settlement.
    const bool stageOne = state.pending && state.pending->resumeKind == 1;
    // The service may open only if the event is pending with resume kind 1, still on its starting
    // cell, with the candidate's camera untouched and no treasure change. Anything else throws,
    // and the caller poisons the guard.
    if (!stageOne || !detachedSameCell(state.camera, candidate.cameraPreimage) ||
        !(candidate.camera == candidate.cameraPreimage) || state.treasureChanged()) {
        throw std::logic_error("Detached terminal service capability changed");
    }
    // Copied out because the reset at the end of this method destroys the candidate that holds it.
    if (candidate.retainedContinuation) {
        serviceContinuation = *candidate.retainedContinuation;
    } else {
        serviceContinuation.reset();
    }
    // The guard is checked against its old preimages before they are replaced below; checking
    // afterwards would no longer notice an outside change to them.
    VornRestoreGuard& guard = *candidate.candidateGuard;
    guard.check();
    // The cast also catches negative facings, which become large unsigned values; only 0 to 3
    // pass.
    if (!detachedSameCell(guard.cameraPreimage, state.camera) || static_cast<std::uint32_t>(state.camera.facing) > 3) {
        throw std::logic_error("Service prelude moved outside its physical Event");
    }
    // Preimages and candidate must receive the same camera and flags, and the guard must be
    // renewed afterwards, or the publication would be measured against the state before the
    // prelude.
    guard.cameraPreimage = state.camera;
    guard.flagsPreimage = state.flags.flags.plain();
    candidate.camera = state.camera;
    candidate.flags.flags = state.flags.flags;
    guard.renew();
    guard.refreshMutationRanges();
    // Publication comes first, then the dispatch flags, which are read from the candidate, and the
    // reset last.
    preparation->publishCandidate(world, party, camera, flags, *candidate.detachedWorld, guard);
    publishDispatchFlags(true);
    transition.reset();
}

// May run several times for one completion. While the wait still has work or a fall is being shown
// it returns with the candidate kept, and the next call picks up from the stages the candidate has
// recorded as done. Only the last pass reaches publishDetachedCompletion.
void VornEventFlow::prepareDetachedCompletion(const VornManualEventCompleted& completed) {
    TransitionCandidate& candidate = *transition;
    // An ending skips the wait, the arrival and the destination frame. It publishes at once, keeps
    // the frame now on show as the ending's, and clears what was left of the event.
    if (completed.ending) {
        preparation->publishCandidate(world, party, camera, flags, *candidate.detachedWorld, *candidate.candidateGuard);
        publishDispatchFlags(true);
        endingKind = *completed.ending;
        endingPending = true;
        endingFrame = frame;
        suspended.reset();
        journeyEventState.reset();
        transition.reset();
        return;
    }

    // Recorded before any stage that can return early or throw, because
    // abandonDetachedPresentation gives up a candidate only if it is completed or still suspended.
    candidate.completionRecord = completed;
    candidate.completionRecorded = true;
    // Tested only while the wait has not begun. A fall during the wait moves the camera and may
    // load other flags, so a comparison after that would no longer describe the event. For
    // example, an event reporting cameraChanged as false while the candidate's camera differs from
    // its preimage throws.
    if (!candidate.arrivalServiced && !candidate.terrainArrival && !candidate.manualStep) {
        const bool cameraMoved = !(candidate.camera == candidate.cameraPreimage);
        const bool flagsChanged = !(candidate.flags.flags == candidate.flagsPreimage.flags);
        if (completed.cameraChanged != cameraMoved || completed.flagsChanged != flagsChanged) {
            throw std::logic_error("Event completion metadata or prelude boundary changed");
        }
    }

    bool memberMarks = false;
    const bool waiting = manualInput && manualInput->action && std::holds_alternative<WaitAction>(*manualInput->action);
    if (!candidate.automaticStart && waiting && !candidate.arrivalServiced && !candidate.preludeSettled &&
        candidate.journeyContactFlag == 0) {
        // False can mean that the wait needs another call, or that the candidate was dropped with
        // a notice. In the second case the references above are dead, so nothing may be touched
        // after it.
        if (!detachedWait(memberMarks)) return;
    }

    // Destination script: the regional one on the same map, else the map the
    // event moved the party to, when this program can enter it.
    VornWorld& detached = *candidate.detachedWorld;
    // Either branch fills candidateScript, so the swap at publication works the same way for both.
    // On the same map it is a copy of the script now in force.
    const bool sameMap = candidate.camera.map == candidate.cameraPreimage.map;
    if (sameMap) {
        if (!detached.sampleCell(candidate.camera.map, candidate.camera.x, candidate.camera.y)) {
            throw std::logic_error("Same-map Event escaped its physical continuation capability");
        }
        candidate.candidateScript = *encounter->currentEvents;
    } else {
        const VornTransitionTarget target = detached.prepareEventTransition(candidate.camera, false);
        // An unsupported target gives its reason both as the cause and as the notice, and the live
        // party stays where it was.
        if (target.status != VornTransitionTarget::kSupported) {
            tellJourneyFailure(target.folderFault, target.reason, target.reason);
            transition.reset();
            return;
        }
        const VornEventScript script = events.scriptForMap(candidate.camera.map);
        VornMutationWatch::write(&candidate.candidateScript.identity);
        candidate.candidateScript.identity = script.identity;
        candidate.candidateScript.resourceName = script.resourceName;
        candidate.candidateScript.present = script.present;
        candidate.candidateScript.records = script.records();
        preparation->check();
    }

    // Taken before the long preparation and tested just before publication, so an encounter that
    // has moved on meanwhile stops the result.
    const VornEncounterFlow::Ticket ticket = encounter->ticket();
    VornActorView arrival;
    {
        const auto scope = candidateEventProviders();
        // The identities are gathered first and each state is then looked up again with its actors
        // copied, so no iterator into the map table is held while the validator works on the
        // world.
        std::vector<VornMapIdentity> indoor;
        for (const auto& [identity, state] : detached.session.maps) {
            if (state.actors && !state.outdoorMonsters.get()) indoor.push_back(identity);
        }
        for (const VornMapIdentity& identity : indoor) {
            const VornMapState* state = detached.session.maps.find(identity);
            if (state == nullptr || !state->actors) throw std::out_of_range("Regional actor collection is absent");
            const std::vector<VornActor> actors = *state->actors;
            vornValidateIndoorActors(detached, identity, actors);
        }
        // Monsters are staged only for a map that has no regional actors yet; one that already has
        // them keeps them.
        if (!sameMap && !detached.session.hasRegionalActors(candidate.camera.map)) {
            const VornObjectFile& objects = detached.objectFile(candidate.camera.map);
            const std::vector<VornMonsterRecord> records = detached.archiveMonsterRecords(candidate.camera.map);
            detached.stageMapMonsters(objects, records);
        }
        arrival = detached.prepareTransitionArrival(candidate.camera);
    }
    {
        const auto scope = candidateEventProviders();
        const VornSceneLight light = detached.lightAfterScenePreparation(candidate.party, candidate.camera);
        preparation->check();
        detached.recordExploration(light.exploredTiles);
        if (candidate.party.gameplayContext.has_value()) {
            (*candidate.party.gameplayContext).lightResistances[0] = light.light;
        }
        // The mark holds only while the destination frame is composed; publishDetachedCompletion
        // takes it back.
        VornMutationWatch::write(&detached.scenePrepared);
        detached.scenePrepared = 1;
    }
    // Exploration, light and the scene mark were just written to guarded state. The guard takes
    // them in here, before the local guard borrows its resources.
    renewCandidateGuard();
    preparation->check();

    // The destination frame, composed under a local guard over the candidate.
    VornRestoreGuard local(detached, candidate.party, candidate.camera, candidate.flags);
    local.retainResources(*candidate.candidateGuard);
    IndexedFrame destination;
    {
        const VornEventPublication* publication = preparation;
        VornRestoreGuard::Providers scope(local, detached, [publication] { publication->check(); });
        // After the fall has been shown its second frame serves as the destination, and nothing is
        // composed again.
        if (candidate.fallPending && candidate.fallShown && fall) {
            destination = fall->frames[1];
        } else {
            try {
                destination = journeyComposition(detached, candidate.party, candidate.camera, ordinaryTick, {}).frame;
            } catch (const std::logic_error& e) {
                // The guards are asked first. If one has failed, its own exception leaves; if all
                // hold, only the picture is at fault, and the defect type lets the presentation be
                // abandoned.
                local.check();
                checkTransitionCandidate();
                encounter->guard->check();
                throw PresentationDefect(e.what());
            } catch (...) {
                local.check();
                throw;
            }
            if (!local.current()) {
                local.poisoned = true;
                throw std::logic_error("preparation owner preimage changed");
            }
        }
    }
    if (!detachedFrameValid(destination)) throw std::runtime_error("Zizezur destination frame is invalid");

    if (candidate.fallPending && !candidate.fallShown) {
        // The fall is shown first; it sets `fallShown` when it lands and the
        // completion is driven again, then published.
        if (!fall) {
            // A fall is begun once. Calls made while it runs skip this and return, with the
            // candidate still waiting to be published.
            if (!candidate.fallStartFrame) throw std::logic_error("Falling presentation is unavailable");
            try {
                beginFall(*candidate.fallStartFrame, destination, 0);
            } catch (const std::logic_error& e) {
                local.check();
                checkTransitionCandidate();
                encounter->guard->check();
                throw PresentationDefect(e.what());
            }
        }
        return;
    }

    publishDetachedCompletion(local, arrival, ticket, memberMarks);
}

// Everything that can be refused is tested before the first live change. The scene marks are taken
// back, the guards renewed and the ticket compared; only then do sounds, marks, world, encounter
// and script change. The candidate is reset last because most of these steps still read from it.
void VornEventFlow::publishDetachedCompletion(VornRestoreGuard& local, const VornActorView& arrival,
                                              const VornEncounterFlow::Ticket& ticket, bool memberMarks) {
    TransitionCandidate& candidate = *transition;
    VornWorld& detached = *candidate.detachedWorld;
    VornMutationWatch::write(&detached.scenePrepared);
    detached.scenePrepared = 0;
    // Clearing the two scene fields changes guarded state again, so both guards must be renewed
    // before the check below.
    VornMutationWatch::write(&detached.sceneNeighbour);
    detached.sceneNeighbour = 0;
    local.renew();
    local.refreshMutationRanges();
    candidate.candidateGuard->renew();
    candidate.candidateGuard->refreshMutationRanges();
    preparation->check();
    if (!encounter->current(ticket)) throw std::logic_error("Stale Zizezur preparation");

    // Sounds queued by the arrival consequences of a fall are played in the order they came, now
    // that the fall has been shown.
    for (const std::uint32_t effect : candidate.deferredFmEffects) encounter->fmEffect(effect);
    candidate.deferredFmEffects.clear();
    // Terrain damage of a kind other than physical marks the members with 1, physical damage with
    // 0. Marks are indexed by the member's slot number, and numbers beyond the table are skipped.
    if (memberMarks) {
        const std::uint32_t mark = candidate.terrainArrival &&
                                           candidate.terrainArrival->arrival.damageType != VornDamageType::Physical
                                       ? 1u
                                       : 0u;
        for (const std::uint8_t slot : candidate.party.party.members) {
            if (slot < preparation->memberMarks.size()) preparation->memberMarks[slot] = mark;
        }
    }
    preparation->publishCandidate(world, party, camera, flags, detached, local);
    // detachedWait leaves `memberMarks` false for a fall, so this loop sets the marks instead, to
    // 0, using the party just published.
    if (candidate.fallPending) {
        for (const std::uint8_t slot : party.party.members) {
            if (slot < preparation->memberMarks.size()) preparation->memberMarks[slot] = 0u;
        }
    }
    publishDispatchFlags(false);
    // The first arrival slot decides contact, replacing whatever the event's dispatch had tracked.
    encounter->contactFlag = arrival.slots[0].has_value() ? 1 : 0;
    // After a wait these values replace the move flag set by publishDispatchFlags. Either the
    // conditions of the waiting time or the terrain arrival can report that the party needs rest,
    // and one of them is enough.
    if (candidate.manualStep) {
        encounter->eventMoveFlag = 0;
        encounter->arrivalByte = candidate.terrainArrival && candidate.terrainArrival->partyNeedsRest ? 1 : 0;
        const VornRegionalActionCandidate& step = *candidate.manualStep;
        bool newDay = step.conditions && step.conditions->partyNeedsRest;
        if (!newDay && candidate.terrainArrival) newDay = candidate.terrainArrival->partyNeedsRest;
        encounter->settleManualStep(newDay);
    }
    for (std::size_t slot = 0; slot < VornActorView::kSlots; ++slot) {
        VornMutationWatch::write(&encounter->encounterResult.view.slots[slot]);
        encounter->encounterResult.view.slots[slot] = arrival.slots[slot];
    }
    encounter->encounterResult.view.inView = arrival.inView;
    encounter->encounterResult.view.range = arrival.range;

    VornEventFile& regional = *encounter->currentEvents;
    // Swapping moves the new script in without copying its records; the old one leaves with the
    // candidate.
    VornMutationWatch::write(&regional.identity);
    std::swap(regional.identity, candidate.candidateScript.identity);
    VornMutationWatch::write(&regional.resourceName);
    std::swap(regional.resourceName, candidate.candidateScript.resourceName);
    std::swap(regional.present, candidate.candidateScript.present);
    std::swap(regional.records, candidate.candidateScript.records);
    // Contact flag, view and script all belong to the encounter and have changed, so its guard
    // takes the new state as its base.
    encounter->guard->renew();
    encounter->guard->refreshMutationRanges();
    // On another map the presenter's content and the remembered service source belong to the place
    // the party has left. The old map is read from the candidate, hence before the reset.
    if (!(camera.map == candidate.cameraPreimage.map)) {
        presenter.clear();
        serviceEventSource = 0;
    }
    detachedPresentationPending = true;
    transition.reset();
}

// Returns a copy of the current frame, so the player keeps seeing the last good picture. A broken
// guard throws before anything is abandoned. An open journey tries to abandon the event first; if
// that is refused, or the journey is closed, the candidate is kept and marked defective.
IndexedFrame VornEventFlow::presentationFailed(const std::exception& e) {
    if (transition) {
        encounter->guard->check();
        checkTransitionCandidate();
        if (transition->retainedContinuation && suspended) transition->retainedContinuation->check(suspended->state);
        if (!closed && abandonDetachedPresentation(e)) return frameCopy();
        transition->presentationDefective = true;
        // While a portrait sequence is active the presenter's transient state is left to it.
        if (!portraitSequenceActive) presenter.discardTransient();
        const VornPresentationRequest* request = pendingRequest();
        if (request != nullptr && request->kind == VornPresentationKind::npc && npcText && npcTiming) {
            npcTiming->faceShown = false;
        }
        return frameCopy();
    }
    return presentationFailedLive(e);
}

// False means that nothing was touched and the caller has to keep the candidate. Only presentation
// kinds of failure qualify; a runtime_error outside the listed types, for instance, does not.
bool VornEventFlow::abandonDetachedPresentation(const std::exception& e) {
    if (!transition || (!transition->completionRecorded && !suspended)) return false;
    const bool abandonable = dynamic_cast<const std::logic_error*>(&e) != nullptr ||
                             dynamic_cast<const VornSpritePreflightError*>(&e) != nullptr ||
                             dynamic_cast<const PresentationDefect*>(&e) != nullptr;
    if (!abandonable) return false;
    encounter->guard->check();
    checkTransitionCandidate();
    // Cleanup runs while the candidate still exists, and its receipt is held so the number of
    // discarded rewards can be logged after everything is gone.
    const VornRewardReceipt receipt = cleanup(VornRewardDiscard::Failed);
    fall.reset();
    journeyEventState.reset();
    transition.reset();
    manualInput.reset();
    setJourneyNotice("Unable to display this Event: not supported yet");
    std::cerr << "Event presentation abandoned: " << e.what() << '\n';
    if (receipt.discarded.get() != 0) {
        std::cerr << "Rewards discarded on presentation failure: " << receipt.discarded.get() << '\n';
    }
    return true;
}

// Makes the script and lock progress of a suspended event live ahead of the rest. It needs the
// candidate, its guard and its continuation, all set by the time prepareDetachedSuspension calls
// it.
void VornEventFlow::publishEventSequencePrefix(const VornEventExecutionState& state) {
    if (!transition || preparation == nullptr || !transition->candidateGuard || !transition->retainedContinuation) {
        throw std::logic_error("Event sequence prefix has no retained authority");
    }
    const VornEventPublication& publication = *preparation;
    publication.check();
    try {
        transition->retainedContinuation->check(state);
        // The script is handed on only if it is the one already published; an event running
        // another script leaves the live one alone.
        if (state.script && state.script->identity == publication.publishedScript->identity) {
            publication.script(*state.script);
        }
    } catch (const std::logic_error&) {
        // The guard is poisoned before the new error is thrown, so the failed publication cannot
        // be used again.
        publication.guard->poisoned = true;
        throw std::logic_error("Event continuation or resource preimage changed");
    }
    // An event without lock progress clears the live one, so nothing stale remains.
    if (state.lockProgress) {
        if (publication.lockProgress) VornMutationWatch::write(&publication.lockProgress);
        publication.lockProgress = state.lockProgress;
    } else {
        publication.lockProgress.reset();
    }
    checkTransitionCandidate();
    // A sparkle that has a frame but a stamp of zero is switched off in the candidate's world.
    for (auto& slot : transition->detachedWorld->presentation.characterFeedback) {
        if (slot.sparkleFrame < VornScenePresentation::CharacterFeedback::kNoSparkle && slot.sparkleStamp == 0) {
            slot.sparkleFrame = VornScenePresentation::CharacterFeedback::kNoSparkle;
        }
    }
    publication.check();
}

}  // namespace kestrin
