// Event driving: every result the interpreter hands back goes through
// `drive`, which stores a suspension under a new presentation generation and
// presents it, resumes at once what answers itself (self-answering pages and
// CD speech records) and refreshes the scene when an event ends. The first
// frame of a session runs the start cell's automatic event. A presentation
// that fails ends the live event as an execution error of its own.
#include <iostream>

#include "audio/cd_audio.h"
#include "events/event_system.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"

namespace kestrin {
namespace {

// Lets the shared templates choose the completion type, the observer and the resume call with `if
// constexpr`. A plain `if` would not compile, since `std::get_if` rejects a type that the variant
// does not hold.
template <typename Result>
constexpr bool kDrivingManual = std::is_same_v<Result, VornManualEventResult>;

// The watermark and clear code a result reports, if any.
template <typename Result>
std::optional<std::pair<std::uint32_t, std::uint32_t>> drivingWatermark(const Result& result) {
    // A suspension carries the two numbers in its saved state, a completion carries them itself.
    // An error result matches neither and gives nothing, so held input stays as it is.
    if (const auto* suspension = std::get_if<VornEventExecutionSuspended>(&result)) {
        return std::pair{suspension->state.inputClearCount, suspension->state.inputClearCode};
    }
    if constexpr (kDrivingManual<Result>) {
        if (const auto* done = std::get_if<VornManualEventCompleted>(&result)) {
            return std::pair{done->inputClearCount, done->inputClearCode};
        }
    } else {
        if (const auto* done = std::get_if<VornAutomaticEventCompleted>(&result)) {
            return std::pair{done->inputClearCount, done->inputClearCode};
        }
    }
    return std::nullopt;
}

// Null for a suspension or an error. The pointer leads into `result`, so it must not be used after
// the result is replaced.
template <typename Result>
const VornEventCompletion* drivingCompletion(const Result& result) {
    if constexpr (kDrivingManual<Result>) {
        return std::get_if<VornManualEventCompleted>(&result);
    } else {
        return std::get_if<VornAutomaticEventCompleted>(&result);
    }
}

std::string drivingEndingText(std::uint32_t kind) {
    // Kinds 1 and 4 share a text, as do 2 and 5; every other value, 0 included, falls through to
    // the last one.
    if (kind == 1 || kind == 4) return "Umbrane ending: not supported in this mode";
    if (kind == 2 || kind == 5) return "World ending: not supported in this mode";
    return "Hollin ending: not supported in this mode";
}

VornPresentationResponse drivingSelfAnswer() {
    VornPresentationResponse response{VornPresentationResponse::Signal::acknowledge};
    response.playerInput = true;
    return response;
}

}  // namespace

// The overloads differ only in the result type, which settles at compile time how `driveResult`
// observes and resumes. `automatic` does not steer the loop: it is stored with a suspension, and
// `presentationFailedLive` later picks the observer by it.
IndexedFrame VornEventFlow::drive(VornManualEventResult result, bool automatic, bool force, OrdinaryCause cause,
                                  bool moved) {
    return driveResult(std::move(result), automatic, force, cause, moved);
}

IndexedFrame VornEventFlow::drive(VornAutomaticEventResult result, bool automatic, bool force, OrdinaryCause cause,
                                  bool moved) {
    return driveResult(std::move(result), automatic, force, cause, moved);
}

// Each pass of the loop takes one result. It ends with a frame when the event is over or waits for
// an answer, and goes round again when an answer is already at hand. Looping keeps a chain of
// self-answering pages from nesting calls.
template <typename Result>
IndexedFrame VornEventFlow::driveResult(Result result, bool automatic, bool force, OrdinaryCause cause, bool moved) {
    requireCurrentOwners();
    // Takes the state by value: the callers move it out of `suspended` and empty that first, so
    // the resumed event starts with no suspension recorded. A manual event with a `transition`
    // goes on through the detached path instead of the live party and world.
    const auto resume = [this](VornEventExecutionState state, VornPresentationResponse response) -> Result {
        if constexpr (kDrivingManual<Result>) {
            if (transition) return resumeDetachedEvent(std::move(state), response);
            return events.resumeManualEvent(std::move(state), response, world, party, camera, flags, preparation);
        } else {
            return events.resumeAutomaticEvent(std::move(state), response, world, party, camera, flags,
                                               preparation);
        }
    };
    const auto observe = [this](const Result& current) {
        if constexpr (kDrivingManual<Result>) {
            if (manualEventObserver) manualEventObserver(current);
        } else {
            if (automaticEventObserver) automaticEventObserver(current);
        }
    };
    for (;;) {
        // Only a count above the last one seen clears held input, so a count carried along through
        // later suspensions does not clear it twice. With a watermark of 0, a result with count 2
        // clears and stores 2; the next with 2 does nothing, one with 3 clears again.
        if (const auto watermark = drivingWatermark(result); watermark && watermark->first > eventInputWatermark) {
            eventInputWatermark = watermark->first;
            clearManualInput(watermark->second);
        }
        if constexpr (kDrivingManual<Result>) {
            if (transition) {
                prepareDetachedResult(result);
                // `transition` is tested a second time because preparing the result may have let
                // go of it.
                if (endingPending || (transition && transition->completionRecorded)) return frameCopy();
            }
            // An event that relocated the party disarms the pass, which `handle` would otherwise
            // run right after this dispatch.
            if (const auto* done = std::get_if<VornManualEventCompleted>(&result); done != nullptr && done->relocated) {
                explorationPassArmed = false;
            }
        }
        auto* suspension = std::get_if<VornEventExecutionSuspended>(&result);
        if (suspension != nullptr) {
            // Counted up before it is stored, so each suspension gets a generation of its own.
            // `routeExploration` hands that number to `resumePending` along with the answer.
            ++presentationCounter;
            suspended = SuspendedEvent{std::move(suspension->state), automatic, presentationCounter};
            if (journeyOpen()) {
                journeyEventState.reset();
                journeyEventState.emplace(suspended->state, true);
            }
            // Only the state was moved out of the suspension; its request is still whole and is
            // read from here on.
            const VornPresentationRequest& request = suspension->request;
            if (request.kind == VornPresentationKind::portrait) {
                if (!request.datumH) throw std::logic_error("Portrait effect request lost its retained phase");
                preparePortraitSequence(*request.datumH, presentationCounter);
            }
            const auto kind = static_cast<std::uint32_t>(request.kind);
            // These kinds, and `continued` below, leave the event suspended and return the current
            // frame: no refresh, no observer call and no page from the presenter.
            if (kind >= 13 && kind <= 18) return frameCopy();
            if (request.kind == VornPresentationKind::continued) return frameCopy();
            if (request.kind == VornPresentationKind::audioCue && request.source.opcode == 60) {
                // A PlayCD record: the cue waits for the next NPC page; nothing is shown.
                if (program.audio && suspended->state.speech) {
                    program.audio->observeOptions(party.soundOptions.get());
                    program.audio->selectCdDisc(vornCdDisc(request.map), presentationNow());
                    program.audio->retainCdCue(*suspended->state.speech);
                }
                VornEventExecutionState state = std::move(suspended->state);
                suspended.reset();
                result = resume(std::move(state), drivingSelfAnswer());
                // Skips the resets at the loop's end: no refresh has happened yet, so the caller's
                // force, cause and moved still apply to the next result.
                continue;
            }
            try {
                refreshScene(force, cause, moved);
            } catch (const std::exception& e) {
                // With an event still live the failure becomes that event's error; without one
                // there is nothing to end, and the exception goes on to the caller.
                if (suspended) return presentationFailed(e);
                throw;
            }
            // The refresh may itself have ended the suspension, and then no page is left to
            // present.
            if (!suspended) return frameCopy();
        } else {
            try {
                // Windows left by the finished event are closed before the refresh, which is then
                // forced even if the caller passed false, so the scene is drawn again without
                // them.
                if (presenter.hasEventWindows()) {
                    presenter.closeEventWindows();
                    npcText.reset();
                    force = true;
                }
                refreshScene(force, cause, moved);
            } catch (const std::exception& e) {
                if (suspended) return presentationFailed(e);
                throw;
            }
        }
        std::optional<VornPresentationResponse> immediate;
        try {
            // Called inside the `try`, so an observer that throws while an event is suspended ends
            // that event like a failed presentation.
            observe(result);
            requireCurrentOwners();
            if (suspension == nullptr) {
                const VornEventCompletion* completion = drivingCompletion(result);
                // An ending is only announced here. The text replaces the current frame, and no
                // suspension is stored, so no answer resumes anything.
                if (completion != nullptr && completion->ending) {
                    VornPresentationRequest announcement;
                    announcement.kind = VornPresentationKind::text;
                    announcement.requirement = VornPresentationResponseRequirement::acknowledge;
                    announcement.map = camera.map;
                    announcement.text = drivingEndingText(*completion->ending);
                    presenter.clear();
                    frame = presenter.present(frame, announcement, 0).frame;
                    if (textWarning) textWarning(announcement.text);
                    requireCurrentOwners();
                }
                return frameCopy();
            }
            // The observer may have called `abandonPresentation`, which works during a dispatch as
            // long as an event is suspended.
            if (!suspended) return frameCopy();
            frame = presenter.dismissSelection();
            VornEventPresenter::Update outcome = presentPendingEvent();
            clearManualPresentationInput();
            frame = std::move(outcome.frame);
            if (textWarning) {
                for (const std::string& line : presenter.lines) {
                    textWarning(line);
                    // The warning callback is outside code, so the owners are checked after every
                    // line, not once at the end.
                    requireCurrentOwners();
                }
            }
            requireCurrentOwners();
            immediate = std::move(outcome.response);
        } catch (const std::exception& e) {
            if (suspended) {
                requireCurrentOwners();
                return presentationFailed(e);
            }
            throw;
        }
        // Without an answer of its own the page waits: the event stays in `suspended` until a
        // later input answers it.
        if (!immediate) return frameCopy();
        VornEventExecutionState state = std::move(suspended->state);
        suspended.reset();
        result = resume(std::move(state), *immediate);
        // The caller's cause was used up by the first refresh. After a step with `moved` true, the
        // pages that follow a self-answered one refresh as plain, unforced redraws.
        force = false;
        cause = OrdinaryCause::Refresh;
        moved = false;
    }
}

IndexedFrame VornEventFlow::initial() {
    requireCurrentOwners();
    // The same conditions make `acceptAutomatic` and `acceptManual` throw. Here no result exists
    // yet that could be lost, so the current frame is enough.
    if (suspended || dialogMode != 0 || innClosing || explorationPassArmed || dispatching || saving ||
        journeyHandoffPending || summaryOpen || closed) {
        return frameCopy();
    }
    return underDispatch([this] {
        VornAutomaticEventResult result = navigation.processInitialEvent(world, party, camera, flags);
        return drive(std::move(result), true, false, OrdinaryCause::Refresh, false);
    });
}

IndexedFrame VornEventFlow::acceptAutomatic(VornAutomaticEventResult result) {
    requireCurrentOwners();
    // Refused before anything changes: driving a second result would overwrite the suspended event
    // and its state.
    if (suspended || dialogMode != 0 || innClosing || explorationPassArmed || dispatching || saving ||
        journeyHandoffPending || summaryOpen || closed) {
        throw std::logic_error("Cannot replace pending event; abandon before dispatching replacement");
    }
    return underDispatch([&] { return drive(std::move(result), true, false, OrdinaryCause::Refresh, false); });
}

IndexedFrame VornEventFlow::acceptManual(VornManualEventResult result) {
    requireCurrentOwners();
    if (suspended || dialogMode != 0 || innClosing || explorationPassArmed || dispatching || saving ||
        journeyHandoffPending || summaryOpen || closed) {
        throw std::logic_error("Cannot replace pending event; abandon before dispatching replacement");
    }
    return underDispatch([&] { return drive(std::move(result), false, false, OrdinaryCause::Refresh, false); });
}

IndexedFrame VornEventFlow::presentationFailedLive(const std::exception& e) {
    if (!suspended) return frameCopy();
    // Everything the error reports is copied first, because `cleanup` ends the suspension these
    // values live in.
    const bool automatic = suspended->automatic;
    const std::optional<VornEventSourceLocation> source = suspended->state.source;
    const VornEventExecutionAddress address = suspended->state.address;
    const std::uint64_t instructions = suspended->state.dispatchCount;
    const VornRewardReceipt receipt = cleanup(VornRewardDiscard::Failed);
    frame = presenter.base;
    VornEventExecutionError error;
    error.kind = VornEventExecutionErrorKind::PresentationFailed;
    error.message = std::string("Event presentation: ") + e.what();
    error.source = source;
    error.address = address;
    error.instructions = instructions;
    error.rewards = receipt;
    error = vornEventFailureCause(std::move(error), e);
    // An automatic observer's exception reaches the caller. A manual observer's is only logged, as
    // the event has already been cleaned up by then.
    if (automatic) {
        if (automaticEventObserver) automaticEventObserver(VornAutomaticEventResult{error});
    } else if (manualEventObserver) {
        try {
            manualEventObserver(VornManualEventResult{error});
        } catch (...) {
            std::cerr << "Manual presentation reporting failed after cleanup\n";
        }
    }
    return frameCopy();
}

void VornEventFlow::abandonPresentation() {
    requireCurrentOwners();
    // Does nothing during a journey, or in the middle of a dispatch that has no suspended event to
    // give up.
    if (encounter || (dispatching && !suspended)) return;
    underDispatch([this] {
        dialogMode = 0;  // the inventory screen closes with the presentation
        const VornRewardReceipt receipt = cleanup(VornRewardDiscard::Abandoned);
        // Held input or an armed pass left behind would let `handle` carry on with them after the
        // event is gone.
        manualInput.reset();
        explorationPassArmed = false;
        frame = presenter.base;
        // Silent when nothing was lost; a count of 3 reports "Rewards discarded on abandonment: 3"
        // to the error stream and to the warning callback, if one is set.
        if (receipt.discarded.get() != 0) {
            const std::string text = "Rewards discarded on abandonment: " + std::to_string(receipt.discarded.get());
            std::cerr << text << '\n';
            if (textWarning) textWarning(text);
        }
    });
}

}  // namespace kestrin
