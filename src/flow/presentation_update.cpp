// The presentation update of the gameplay controller: whenever presentation
// time has advanced without input, at most one timed step, chosen by a fixed
// priority (held input, the exploration pass, a CD notice, the word prompt's
// cursor, portrait feedback, deferred NPC input, the treasure wait, a
// detached event's redo, continuation or recorded completion, the ordinary
// scene with the NPC face, or the journey's idle step). Each step
// runs with `dispatching` set so that input and the update never overlap.
// A fall and the party death take their own places in this order, as do
// the screens of later work.
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"

#include "input/presentation_clock.h"

namespace kestrin {

bool VornEventFlow::npcPageShown() const { return pendingNpc() || presenter.hasNpcOffer(); }

bool VornEventFlow::flowFree() const { return !dispatching && !closed && !saving && !journeyHandoffPending; }

bool VornEventFlow::wordPromptShown() const {
    return presenter.awaiting && (presenter.request.kind == VornPresentationKind::word ||
                                  presenter.request.kind == VornPresentationKind::npcWord);
}

IndexedFrame VornEventFlow::animationFrame() {
    if (encounter) return renderEncounter(false, true, false);
    // A forced redraw: the presenter lays its windows out again over the
    // scene, so a changed cursor or notice is in the frame.
    refreshScene(true, OrdinaryCause::Refresh, false);
    return frameCopy();
}

std::optional<IndexedFrame> VornEventFlow::updatePresentation() {
    requireCurrentOwners();
    if (endingPending) return std::nullopt;

    // Leaving the Inn completes the exploration input at the new position.
    if (innClosing && flowFree()) {
        innClosing = false;
        return completeExplorationInput();
    }

    // A fall takes over every timer below it.
    if (fall) return advanceFall();

    if (std::optional<IndexedFrame> held = continueManualInput()) return held;

    // The closed flag is not consulted here: the pass checks it itself. A
    // journey settles its next step, which samples the cell, instead; one
    // that is no longer open never runs the cell's event on the live world.
    const bool fighting = journeyOpen() && encounter->combat != nullptr;
    if (explorationPassArmed && !fighting && explorationEffectComplete() && !dispatching && !saving &&
        !journeyHandoffPending) {
        if (encounter) {
            return underDispatch([this] {
                prepareJourneyTransition();
                return renderEncounter(false, false, false);
            });
        }
        return underDispatch([this] {
            prepareExplorationPass();
            return frameCopy();
        });
    }

    if (std::optional<IndexedFrame> noticed = cdNoticeStep()) return noticed;

    if (innUi) return updateInn();

    if (entrance) return updateEntrance();

    if (wordPromptShown() && flowFree()) {
        if (presenter.wordField.animate(clock())) {
            return underDispatch([this] { return animationFrame(); });
        }
    }

    const bool detachedFailed = transition && transition->presentationDefective;
    if (portraitSequenceActive && !detachedFailed) return advancePortraitSequence();
    if (!portraitSequenceActive && flowFree() && world.presentation.feedbackActive()) {
        underDispatch([this] { prepareStandalonePortrait(); });
        if (portraitSequenceActive) return underDispatch([this] { return animationFrame(); });
    }

    if (npcResponse && npcTiming && npcTiming->stepDue && !detachedFailed) {
        if (flowFree()) return deferredNpcStep();
        if (dispatching && deathFrames) return std::nullopt;
    }

    // A death that is due begins with a journey frame; once it runs, each
    // presented step advances it (a running death is never redrawn in place,
    // which would hold it at its first step for good).
    if (deathFrames) return deathStep();
    if (partyDeathRequired() && flowFree()) {
        return underDispatch([this] { return renderEncounter(false, false, false); });
    }

    if (std::optional<IndexedFrame> answered = advanceTreasureWait()) return answered;

    if (std::optional<IndexedFrame> detached = detachedEventStep()) return detached;

    if (barrier && flowFree()) {
        if (std::optional<IndexedFrame> barrierFrame = underDispatch([this] { return barrierStep(); })) {
            return barrierFrame;
        }
    }
    if (std::optional<IndexedFrame> served = serviceScreenStep()) return served;
    if (encounter && (smithUi || trainingUi)) return std::nullopt;
    // The travel dialog's digit field blinks; the Beacon's buttons do not.
    if (travel && travel->spell != 44 && travel->message.empty() && flowFree()) {
        if (travel->input.animate(clock())) return underDispatch([this] { return animationFrame(); });
        return std::nullopt;
    }

    return ordinaryTimerStep();
}

std::optional<IndexedFrame> VornEventFlow::detachedEventStep() {
    if (!flowFree()) return std::nullopt;
    const bool defective = transition && transition->presentationDefective;

    // A detached event whose presentation failed at run time is shown again.
    if (defective && suspended) {
        return underDispatch([this] { return journeyEventWork([this] { redoDetachedPresentation(); }, false); });
    }

    // An event that paused by itself (its draw budget spent) goes on at once.
    const VornPresentationRequest* request = pendingRequest();
    if (request != nullptr && request->kind == VornPresentationKind::continued && !defective) {
        const std::uint64_t generation = suspended->generation;
        const auto resume = [this, generation] {
            VornPresentationResponse response{VornPresentationResponse::Signal::acknowledge};
            response.playerInput = true;
            resumePending(generation, response);
        };
        if (encounter) return underDispatch([&] { return journeyEventWork(resume, false); });
        return underDispatch([&] {
            resume();
            return frameCopy();
        });
    }

    // A completion recorded while the journey's shots were still to be shown
    // is driven once they have flown.
    if (transition && transition->completionRecorded) {
        return underDispatch([this] {
            if (encounter->projectileInFlight()) {
                encounter->animateProjectiles();
                return renderEncounter(false, false, false);
            }
            return journeyEventWork(
                [this] {
                    drive(VornManualEventResult{transition->completionRecord}, false, false, OrdinaryCause::Refresh,
                          false);
                },
                false);
        });
    }
    return std::nullopt;
}

void VornEventFlow::redoDetachedPresentation() {
    transition->presentationDefective = false;
    refreshScene(false, OrdinaryCause::Refresh, false);
    const std::uint64_t generation = suspended->generation;
    try {
        VornEventPresenter::Update update = presentPendingEvent();
        frame = std::move(update.frame);
        if (update.response) resumePending(generation, *update.response);
    } catch (const std::exception& e) {
        if (!suspended) throw;
        // Shown again and failed again: the fault lasts (a picture missing
        // from the installation), so the event is given up with its notice
        // rather than retried on every update while every key waits.
        if (!closed) throw PresentationDefect(e.what());
        presentationFailed(e);
    }
}

std::optional<IndexedFrame> VornEventFlow::cdNoticeStep() {
    if (!program.audio || !flowFree()) return std::nullopt;
    std::string text = program.audio->takeCdNotice();
    if (text.empty()) return std::nullopt;
    return underDispatch([&] {
        if (npcTiming && npcPageShown()) {
            // The speech is gone: the page shows its words again, with the notice.
            npcTiming->speechPlaying = false;
            npcTiming->notice = text;
            presenter.restoreNpcText(text);
        } else {
            arrivedNotice = text;
        }
        if (textWarning) textWarning(text);
        return animationFrame();
    });
}

std::optional<IndexedFrame> VornEventFlow::deferredNpcStep() {
    return underDispatch([this] {
        try {
            if (journeyOpen()) return journeyEventWork([this] { consumeNpcResponse(); }, false);
            return consumeNpcResponse();
        } catch (const std::exception& e) {
            if (!suspended) throw;
            return presentationFailed(e);
        }
    });
}

std::optional<IndexedFrame> VornEventFlow::ordinaryTimerStep() {
    if (dispatching || closed || saving) return std::nullopt;
    // An open summary or character dialog holds the scene; only the map
    // name overlay steps and the sheet blinks.
    if (summaryOpen) {
        if (encounter && journeyOpen() && journeyHandoffPending) return std::nullopt;
        return summaryStep();
    }
    if (dialogMode != 0 || spellItemsOpen) {
        if (encounter && journeyOpen() && journeyHandoffPending) return std::nullopt;
        return characterDialogStep();
    }
    if (encounter) return journeyTimerStep();
    return underDispatch([this]() -> std::optional<IndexedFrame> {
        if (dismissPrompt || quickFightOptionsOpen) return std::nullopt;
        bool changed = false;
        try {
            changed = refreshScene(false, OrdinaryCause::Clock, false);
            if (npcPageShown()) changed = advanceNpcSequence() || changed;
        } catch (const std::exception& e) {
            if (!suspended) throw;
            return presentationFailed(e);
        }
        if (!changed) return std::nullopt;
        return frameCopy();
    });
}

}  // namespace kestrin
