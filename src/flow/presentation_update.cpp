// The presentation update of the gameplay controller: whenever presentation
// time has advanced without input, at most one timed step, chosen by a fixed
// priority (held input, the exploration pass, a CD notice, the word prompt's
// cursor, portrait feedback, deferred NPC input, the treasure wait, an event
// that continues by itself, the ordinary scene with the NPC face). Each step
// runs with `dispatching` set so that input and the update never overlap.
// Screens of later work (Inn, entrance, fall, party death, service screens,
// barriers, travel, overlays) take their own places in this order.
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

    if (std::optional<IndexedFrame> held = continueManualInput()) return held;

    // The closed flag is not consulted here: the pass checks it itself.
    if (explorationPassArmed && explorationEffectComplete() && !dispatching && !saving && !journeyHandoffPending) {
        if (encounter) throw std::logic_error("Journeys are not built yet");
        return underDispatch([this] {
            prepareExplorationPass();
            return frameCopy();
        });
    }

    if (std::optional<IndexedFrame> noticed = cdNoticeStep()) return noticed;

    if (innUi) return updateInn();

    if (wordPromptShown() && flowFree()) {
        if (presenter.wordField.animate(clock())) {
            return underDispatch([this] { return animationFrame(); });
        }
    }

    if (!portraitSequenceActive && flowFree() && world.presentation.feedbackActive()) {
        underDispatch([this] { prepareStandalonePortrait(); });
        if (portraitSequenceActive) return underDispatch([this] { return animationFrame(); });
    }

    if (npcResponse && npcTiming && npcTiming->stepDue) {
        if (flowFree()) return deferredNpcStep();
        if (dispatching && deathFrames) return std::nullopt;
    }

    if (std::optional<IndexedFrame> answered = advanceTreasureWait()) return answered;

    // An event that paused by itself (its draw budget spent) goes on at once.
    const VornPresentationRequest* request = pendingRequest();
    if (request != nullptr && request->kind == VornPresentationKind::continued && flowFree()) {
        if (encounter) throw std::logic_error("Journeys are not built yet");
        const std::uint64_t generation = suspended->generation;
        return underDispatch([&] {
            VornPresentationResponse response{VornPresentationResponse::Signal::acknowledge};
            response.playerInput = true;
            resumePending(generation, response);
            return frameCopy();
        });
    }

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
            terminalNotice = text;
        }
        if (textWarning) textWarning(text);
        return animationFrame();
    });
}

std::optional<IndexedFrame> VornEventFlow::deferredNpcStep() {
    if (encounter) throw std::logic_error("Journeys are not built yet");
    return underDispatch([this] {
        try {
            return consumeNpcResponse();
        } catch (const std::exception& e) {
            if (!suspended) throw;
            return presentationFailed(e);
        }
    });
}

std::optional<IndexedFrame> VornEventFlow::ordinaryTimerStep() {
    if (dispatching || closed || saving) return std::nullopt;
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
