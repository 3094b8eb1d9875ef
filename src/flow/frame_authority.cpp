// Frame authority of the gameplay controller: every frame handed to the host
// is sealed (its attachment is a frozen copy whose address is its identity);
// the host reports it presented and then lets input on it; timed sequences
// start counting at presentation, not at composition.
#include <algorithm>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "input/presentation_clock.h"
#include "ui/dialog_windows.h"

namespace kestrin {

void VornEventFlow::sealFrame(IndexedFrame& out) {
    inputContext(nullptr);  // brings the context identity up to date before the frame leaves
    frame.sealed.reset();
    std::shared_ptr<const IndexedFrame> seal;
    // The pictures this frame left out, their bytes damaged, are told with it.
    if (leftOutPictures) {
        for (const VornGameFolderError& fault : leftOutPictures()) tellFault(fault);
    }
    // The ending's retry scroll lies where the notice would and is what the
    // player must answer: the notice waits behind it (the key that answers
    // it leaves it) and comes with the next picture drawn. After an ending
    // there is none; the log has it.
    const bool noticeShown = !arrivedNotice.empty() && !endingPending;
    // The scroll's window reaches to its right and bottom bounds: a smaller
    // frame has no room for the notice.
    const VornTextRenderOptions::Bounds scroll = vornErrorScrollOptions(false).windowBounds;
    if (noticeShown && font != nullptr && frame.valid() && frame.width >= scroll.right &&
        frame.height >= scroll.bottom) {
        // The picture shown carries the notice over everything a screen drew;
        // the frame screens go on drawing on stays without it, so it leaves
        // with the next input whatever is drawn then.
        IndexedFrame shown = drawVornScrollCutToFit(frame, *font, arrivedNotice, false);
        seal = shown.seal();
        frame.sealed = seal;
    } else {
        seal = frame.seal();
    }
    out = frame;
    out.sealed = seal;
    finishOrdinaryDraw();
}

void VornEventFlow::framePresented(const std::shared_ptr<const IndexedFrame>& shown, bool deferInput) {
    if (!encounterFrameCurrent() || shown != frame.sealed || (encounter && shown == nullptr)) {
        throw std::logic_error("Unmatched concrete frame handoff");
    }
    requireCurrentOwners();
    if (dispatching || saving) throw std::logic_error("Frame handoff during dispatch");
    if (!encounterFrameCurrent()) throw std::logic_error("Stale successful frame handoff");
    if (endingPending) {
        inputFrame = shown;
        journeyHandoffPending = false;
        if (encounter) frameTicket = encounter->ticket();
        return;
    }
    if (innUi && !innUi->presented) {
        // The scroll's steps count from the first presentation of the screen.
        InnUi& inn = *innUi;
        inn.presented = true;
        const std::uint64_t now = presentationNow();
        if (inn.mode == 0 || inn.mode == 2) {
            inn.deadline = std::max(inn.deadline, PresentationClock::after(now, 1));
        } else if (inn.mode == 7) {
            inn.deadline = PresentationClock::after(now, 1);
        } else if (inn.mode == 5 || inn.mode == 6 || inn.mode >= 9) {
            inn.deadline = vornNextRefreshBoundary(now);
        }
    }
    entranceFramePresented();
    const auto keeperPresented = [this](ServiceArtState& art) {
        if (!art.pulsed && !art.awaitingPresentation) return;
        art.pollTime = PresentationClock::after(presentationNow(), 3);
        art.pulsed = false;
        art.awaitingPresentation = false;
        art.stepPrepared = false;
    };
    if (smithUi) keeperPresented(smithUi->artState);
    if (trainingUi) keeperPresented(trainingUi->artState);
    barrierFramePresented();
    // A portrait step counts from its presentation, except over a detached
    // event whose presentation failed.
    if (portraitSequenceActive && !(transition && transition->presentationDefective)) portraitSequence.shown = true;
    if (fall && !fall->deadlineSet) {
        fall->deadline = vornNextRefreshBoundary(presentationNow());
        fall->deadlineSet = true;
    }
    deathPresented();
    if (treasureWait.waiting && !treasureWait.timed) {
        treasureWait.timed = true;
        treasureWait.deadline = PresentationClock::after(presentationNow(), treasureWait.ticks);
    }
    if (encounter) {
        encounter->projectilesPresented();
        if (encounter->pendingFmEffect) {
            const std::uint32_t effect = *encounter->pendingFmEffect;
            encounter->pendingFmEffect.reset();
            encounter->fmEffect(effect);
        }
    }
    const bool firstFace = npcTiming && npcPageShown() && !npcTiming->faceShown;
    if (firstFace || (npcTiming && npcTiming->stepDrawn)) {
        // A drawn face step was presented (a page's first frame carries the
        // first step of an animating face): the next one becomes due.
        const std::uint64_t now = presentationNow();
        npcTiming->frameChosen = false;
        npcTiming->stepDrawn = false;
        npcTiming->stepDue = true;
        npcTiming->nextStep = PresentationClock::after(now, npcTiming->animate ? 1 : 3);
        if (firstFace) {
            npcTiming->faceShown = true;
            npcTiming->timing.nextStep = (npcTiming->nextStep + PresentationClock::kNanosecondsPerMillisecond - 1) /
                                         PresentationClock::kNanosecondsPerMillisecond;
            presenter.npc = npcTiming->timing;
        }
    }
    if (inputHandoffPending) {
        presentedFrame = shown;
        if (!deferInput) completeInputHandoff(shown);
        return;
    }
    if (journeyOpen() && journeyHandoffPending) {
        if (encounter->combat != nullptr) {
            encounter->presented(*frameTicket);
        } else if (!encounter->presentJourney(*frameTicket)) {
            throw std::logic_error("Stale Journey frame handoff");
        }
        journeyHandoffPending = false;
        frameTicket = encounter->ticket();
        detachedPresentationPending = false;
        authorizeInputFrame(shown);
    }
    inputFrame = shown;
}

void VornEventFlow::completeInputHandoff(const std::shared_ptr<const IndexedFrame>& shown) {
    if (!inputHandoffPending || shown != presentedFrame || !encounterFrameCurrent() || shown != frame.sealed ||
        (encounter && shown == nullptr)) {
        return;
    }
    requireCurrentOwners();
    if (dispatching || saving || journeyHandoffPending) throw std::logic_error("Input handoff during dispatch");
    authorizeInputFrame(shown);
    inputFrame = shown;
    inputHandoffPending = false;
    presentedFrame.reset();
}

void VornEventFlow::beginCycle(std::uint64_t cycle) {
    requireCurrentOwners();
    if (!encounter) return;
    if (dispatching || closed || cycle == 0 || (lastCycle && cycle <= *lastCycle)) {
        throw std::runtime_error("Obsolete encounter loop cycle");
    }
    lastCycle = cycle;
}

IndexedFrame VornEventFlow::frameCopy() {
    requireCurrentOwners();
    if (!encounter) return frame;
    const VornEncounterFlow::Ticket ticket = encounter->ticket();
    try {
        return frame;
    } catch (const std::bad_alloc&) {
        failEncounterHandoff(ticket);
        throw;
    }
}

bool VornEventFlow::ownersAlive() const {
    if (gameplayBorrow) {
        for (const auto& token : gameplayBorrow->tokens) {
            if (!token->alive) return false;
        }
    }
    return true;
}

bool VornEventFlow::journeyOpen() const { return encounter && encounter->journeyMode && !encounter->failed; }

bool VornEventFlow::encounterFrameCurrent() const {
    if (!ownersAlive()) return false;
    if (!encounter) return true;
    if (closed || !frameTicket) return false;
    return encounter->current(*frameTicket);
}

bool VornEventFlow::journeyInputCurrent(std::optional<std::uint64_t> generation) const {
    return journeyOpen() && generation && *generation == journeyInputGeneration && !journeyHandoffPending &&
           !closed && !dispatching && !saving && encounterFrameCurrent();
}

void VornEventFlow::failEncounterHandoff(const VornEncounterFlow::Ticket& ticket) {
    if (ownersAlive() && encounter) encounter->fail(ticket, VornEncounterStop::FlowEnded);
    closed = true;
}

void VornEventFlow::closeGameplay() {
    if (ownersAlive() && journeyOpen()) encounter->fail(encounter->ticket(), VornEncounterStop::FlowEnded);
    closed = true;
}

}  // namespace kestrin
