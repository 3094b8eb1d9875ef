// The forced save: the game saved without asking when the party leaves the
// Inn, after a roster change there, when the Tavern's Sign In has departed
// and at an ending. The session's hook does the saving; this file decides
// whether the journey stands at a place a save may capture, marks the
// capture as saving for the hook's duration and lets input work through the
// save boundary meanwhile.
#include <stdexcept>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/journey/journey_capture.h"

namespace kestrin {

namespace {

// The Sign In's map event still holds the journey: exactly its work slot, with
// the settlement owed. The capture takes the boundary as a rest point.
void forcedSaveServiceRelease(VornEncounterFlow& flow) {
    if (!flow.settlementPending ||
        !flow.boundary.only(VornCombatBoundary::Work::JourneyEvent, flow.eventWorkGeneration)) {
        throw std::logic_error("Inn Save service release unavailable");
    }
    flow.journeyCapture->savedBoundaryGeneration = flow.boundary.generation;
}

// Marks the capture and the flow as saving and lifts the input-handling
// hold for the hook's duration; all three come back on every way out.
struct ForcedSaveMarks {
    VornJourneyCapture& capture;
    bool& running;
    bool& dispatching;
    bool dispatchingBefore;

    ForcedSaveMarks(VornJourneyCapture& c, bool& r, bool& d) : capture(c), running(r), dispatching(d) {
        dispatchingBefore = dispatching;
        capture.saving = true;
        running = true;
        dispatching = false;
    }
    ~ForcedSaveMarks() {
        capture.saving = false;
        running = false;
        dispatching = dispatchingBefore;
    }
    ForcedSaveMarks(const ForcedSaveMarks&) = delete;
    ForcedSaveMarks& operator=(const ForcedSaveMarks&) = delete;
};

}  // namespace

void VornEventFlow::forcedJourneySave(bool ending) {
    const bool hooked = ending ? static_cast<bool>(endingSaveTransaction) : static_cast<bool>(innSaveTransaction);
    if (!hooked || forcedSaveActive) throw std::logic_error("Inn Save transaction unavailable");

    VornEncounterFlow* flow = encounter.get();
    const bool eventPhase = flow != nullptr && flow->journeyMode && flow->journeyCapture != nullptr &&
                            flow->journeyPhase() == VornEncounterFlow::kEventPhase;
    if (ending) {
        if (!endingFinishing || transition || suspended || !eventPhase) {
            throw std::logic_error("Ending Save site unavailable");
        }
        if (!flow->boundary.only(VornCombatBoundary::Work::JourneyEvent, flow->eventWorkGeneration)) {
            throw std::logic_error("Inn Save service release unavailable");
        }
        flow->journeyCapture->savedBoundaryGeneration = flow->boundary.generation;
    } else if (smithUi && smithUi->signInMode && serviceDeparted && eventPhase && !flow->smith) {
        forcedSaveServiceRelease(*flow);
    } else {
        const bool atInn = flow != nullptr && flow->party.innSignedIn;
        const bool site = innUi && flow != nullptr && flow->journeyCapture != nullptr &&
                          ((innUi->mode == 3 && (!atInn || innUi->prompt == 3)) || (innUi->mode == 8 && atInn));
        if (!site) throw std::logic_error("Inn Save site unavailable");
        if (smithUi) {
            forcedSaveServiceRelease(*flow);
        } else if (!flow->boundary.quiet() ||
                   flow->journeyCapture->savedBoundaryGeneration != flow->boundary.generation) {
            throw std::logic_error("Stale Inn Exit capture");
        }
    }

    {
        const ForcedSaveMarks marks(*flow->journeyCapture, forcedSaveActive, dispatching);
        if (ending) {
            // The cache is filled by the first attempt that captured; a
            // retry saves that capture again.
            endingSaveTransaction(forcedSnapshot);
        } else {
            innSaveTransaction();
        }
        flow->checkGuard();
        frameTicket = flow->ticket();
    }
}

void VornEventFlow::forcedInnSave() { forcedJourneySave(false); }

}  // namespace kestrin
