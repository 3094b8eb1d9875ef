// The timed steps of an open town service or Training screen between
// inputs: the admission of a pending visit with the keeper's greeting, the
// publication of a confirmed Temple heal, the departure of a visit being
// left, the Training screen's own update, and the keepers' pictures. Also
// the authorisation of every presented frame for the visit that takes
// input on it.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/services/smith_continuation.h"
#include "flow/services/training_continuation.h"
#include "input/presentation_clock.h"

namespace kestrin {

namespace {

// The checks below compare a counter with this limit minus a reserve instead of adding the reserve
// to the counter, so the comparison itself cannot wrap.
constexpr std::uint64_t kServiceUpdateLast = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// Binds each open screen to the very frame object being shown and to the current input generation.
// The combat and casting screens also need the ticket that frame was made under and are passed
// over without one. Does nothing while no journey is open.
void VornEventFlow::authorizeInputFrame(const std::shared_ptr<const IndexedFrame>& shown) {
    if (!journeyOpen()) return;
    // A fight's cast screen answers only on the frame that showed it.
    if (encounter->combat != nullptr && frameTicket) {
        encounter->authorizeCombatCastFrame(*frameTicket, journeyInputGeneration, shown);
    }
    if (casting && encounter->casting && frameTicket) {
        encounter->authorizeCastingFrame(*frameTicket, journeyInputGeneration, shown);
    }
    if (smithUi && encounter->smith) encounter->authorizeSmithFrame(journeyInputGeneration, shown);
    if (trainingUi && encounter->training) encounter->authorizeTrainingFrame(journeyInputGeneration, shown);
    // The item use's prompt answers only on the frame that showed it.
    if (dialogMode == 2 && itemUse && !encounter->itemUseReady() && encounter->itemUseNeedsTarget() &&
        !encounter->authorizeItemUseTarget(frameTicket ? *frameTicket : encounter->ticket(), *itemUse,
                                           inventoryEpoch, journeyInputGeneration, shown)) {
        // A refused target leaves a prompt that this frame cannot answer, so gameplay is closed
        // before the error goes out.
        closeGameplay();
        throw std::runtime_error("Antidote target frame authority unavailable");
    }
}

// Returns a copy of the current frame when no newer one may take its place, and nullopt when
// presentation may go on. sameInput is written only while a service screen is open; otherwise the
// caller's value stays.
std::optional<IndexedFrame> VornEventFlow::serviceFrameAdmission(bool& sameInput) {
    // A screen whose revision moved since its last frame shows a new frame,
    // and its keeper counts from that frame's presentation.
    const auto counted = [&sameInput](const std::optional<std::uint64_t>& shown, std::uint64_t revision,
                                      ServiceArtState& art) {
        sameInput = shown.has_value() && *shown == revision;
        if (!sameInput) art.awaitingPresentation = true;
    };
    if (smithUi) counted(smithFrameCount, smithUi->revision, smithUi->artState);
    if (trainingUi) counted(trainingFrameCount, trainingUi->revision, trainingUi->artState);
    const bool authorised = (smithUi && encounter->smith && encounter->smith->frame) ||
                            (trainingUi && encounter->training && encounter->training->frame);
    // Only a visit that already holds an authorised frame is stopped here. An input generation of
    // max - 9 still passes and max - 8 does not; the visit also needs room for 16 flow and world
    // steps and 4 boundary steps.
    if (authorised && (journeyInputGeneration > kServiceUpdateLast - 9 || !encounter->smithCapacity(16, 4))) {
        return frameCopy();
    }
    return std::nullopt;
}

// Compares frame pointers, not pixels: a redraw that looks the same but is another object is not
// the frame the visit was authorised on. A screen whose visit is gone does not keep its frame
// either.
bool VornEventFlow::serviceFrameKept() const {
    if (trainingUi && (!encounter->training || inputFrame != encounter->training->frame)) return false;
    if (smithUi && (!encounter->smith || inputFrame != encounter->smith->frame)) return false;
    return true;
}

// Stores the revisions that serviceFrameAdmission compares with. With 5 stored, a screen still at
// revision 5 reports the same input; a step that raises it to 6 makes the keeper wait for
// presentation again.
void VornEventFlow::recordServiceFrames() {
    if (smithUi) smithFrameCount = smithUi->revision;
    if (trainingUi) trainingFrameCount = trainingUi->revision;
}

// Answers when the next timed step is due: now for at once, a later time to wait for, nullopt when
// there is none. Without a Training screen a Smith screen must be open, because smithUi is
// dereferenced untested.
std::optional<std::uint64_t> VornEventFlow::serviceDeadline(std::uint64_t now) {
    if (trainingUi) return trainingUi->stage == 1 ? trainingUi->artState.pollTime : now;
    const SmithUi& ui = *smithUi;
    if (serviceDeparted && smithResult) return std::nullopt;
    const ServiceArtState& art = ui.artState;
    if (art.stepPrepared && !art.pulsed) return now;
    // serviceLeavingStep does nothing while the farewell sounds, so the wait runs to the end of
    // the sample: the audio engine's own deadline, or now if it gives none, and the stored end
    // when there is no engine.
    if (ui.farewellPlayed && vornServiceSamplePlaying(program, party, art, now)) {
        if (!program.audio) return art.sampleEnd;
        return program.audio->digitalDeadline(now).value_or(now);
    }
    // Modes 0, 4 and 5 are the admission, heal and leaving steps of serviceScreenStep. Each may
    // need several calls to finish, so they ask to run again at once.
    switch (ui.mode) {
    case 0:
    case 4:
    case 5: return now;
    case 7: {
        // The cursor deadline is kept in milliseconds and must be converted before it is compared
        // with the art's poll time. The earlier of the two wins, so neither the cursor nor the
        // picture is late.
        const std::uint64_t cursor =
            ui.amountInput.armed ? PresentationClock::fromMilliseconds(ui.amountInput.deadline) : now;
        return std::min(cursor, art.pollTime);
    }
    default: return art.pollTime;
    }
}

// Runs at most one timed step and returns a frame only if there is something new to show. Training
// is served first; for a Smith screen the modes 5, 4 and 0 take the whole step, and the other
// modes only animate.
std::optional<IndexedFrame> VornEventFlow::serviceScreenStep() {
    if (!encounter) return std::nullopt;
    const bool flowIsFree = flowFree();
    if (trainingUi) {
        if (std::optional<IndexedFrame> updated = updateTraining()) return updated;
        // updateTraining may have closed the screen, so trainingUi is tested again before its art
        // is touched.
        if (trainingUi && trainingUi->stage == 1 && pulseServiceArt(trainingUi->artState, trainingUi->artFrame)) {
            return underDispatch([this] { return animationFrame(); });
        }
        return std::nullopt;
    }
    if (!smithUi) return std::nullopt;
    SmithUi& ui = *smithUi;
    const bool quiet = !dispatching && !closed && !saving;
    switch (ui.mode) {
    case 5:
        if (!flowIsFree) return std::nullopt;
        return underDispatch([this] { return serviceLeavingStep(); });
    case 4:
        if (!quiet) return std::nullopt;
        return underDispatch([this] { return serviceHealStep(); });
    case 0:
        if (!quiet) return std::nullopt;
        return underDispatch([this]() -> std::optional<IndexedFrame> { return serviceAdmissionStep(); });
    default: break;
    }
    bool changed = pulseServiceArt(ui.artState, ui.artFrame);
    // The pulse can end the screen, which would leave ui dangling; smithUi is therefore tested
    // before ui is used again.
    if (!smithUi) return changed ? std::optional<IndexedFrame>(underDispatch([this] { return animationFrame(); }))
                                 : std::nullopt;
    // animate stands on the left of the || so that the cursor advances even when the art has
    // already changed; the other way round it would be skipped.
    if (ui.mode == 7 && ui.status.empty() && flowFree()) changed = ui.amountInput.animate(clock()) || changed;
    if (!changed) return std::nullopt;
    return underDispatch([this] { return animationFrame(); });
}

// Called again and again in mode 5 until the visit has settled. A Sign In takes at least two
// passes: the first publishes the day and starts the farewell, a later one finds the visit
// departed and only finishes the departure.
std::optional<IndexedFrame> VornEventFlow::serviceLeavingStep() {
    SmithUi& ui = *smithUi;
    if (ui.farewellPlayed && serviceSampleBusy(ui.artState)) return std::nullopt;
    // A Sign In leaves through the Inn: its save, the settlement and the
    // Inn's scroll follow the departure.
    const auto settle = [this, signIn = ui.signInMode] { return signIn ? finishSignIn() : settleSmithEvent(); };
    // The departure is already published, so only the settlement is left to try. A status text on
    // the screen holds it back until the text is cleared.
    if (serviceDeparted) {
        if (!ui.status.empty()) return std::nullopt;
        return settle();
    }
    // signIn and departSmith both throw while the visit still holds an authorised frame, so that
    // frame has to be consumed first.
    const auto handOver = [this] {
        if (encounter->smith && encounter->smith->frame) {
            encounter->consumeSmithFrame(journeyInputGeneration, inputFrame);
        }
    };
    // The party signs in (the day is published with it) before the Tavern's
    // farewell; the departure waits for the farewell to end.
    if (ui.signInMode && encounter->smith && !encounter->smith->departed) {
        handOver();
        if (!encounter->signIn()) return std::nullopt;
        encounter->digitalStop();
        ui.farewellPlayed = true;
        serviceVoice(ui.artState, VornServiceVoice::Farewell, false);
        return renderEncounter(false, false, false);
    }
    try {
        handOver();
        if (encounter->departSmith()) {
            serviceDeparted = true;
            return settle();
        }
    } catch (const std::exception&) {
        // With the guard intact and the visit still there, the error is absorbed and the screen
        // drawn again, so a later step can retry. Once the visit is gone there is nothing to retry
        // and the error goes on.
        encounter->checkGuard();
        if (!encounter->smith) throw;
        return renderEncounter(false, false, false);
    }
    return std::nullopt;
}

std::optional<IndexedFrame> VornEventFlow::serviceHealStep() {
    SmithUi& ui = *smithUi;
    // Checked before the heal because each published outcome below raises the revision, and it
    // must not wrap after the party has changed.
    if (ui.revision == kServiceUpdateLast) {
        throw std::overflow_error("Temple UI revision exhausted before Heal publication");
    }
    try {
        if (!encounter->serviceTempleHeal()) return std::nullopt;
    } catch (const std::exception&) {
        encounter->checkGuard();
        // A heal that was published before the error stands and is shown. Otherwise the mode stays
        // 4, so the next step tries again.
        if (!encounter->smith || !encounter->smith->resultPublished) return std::nullopt;
        ++ui.revision;
        ui.mode = 1;
        return renderEncounter(false, false, false);
    }
    if (encounter->smith->resultPublished) {
        startServiceSample(ui.artState, "ahh.voc", false);
    } else {
        ui.status = "Heal: not supported yet at this date or capacity";
    }
    ui.mode = 1;
    ++ui.revision;
    return renderEncounter(false, false, false);
}

std::optional<IndexedFrame> VornEventFlow::serviceAdmissionStep() {
    if (journeyInputGeneration > kServiceUpdateLast - 10) {
        throw std::overflow_error("Smith admission would consume mandatory input authority");
    }
    try {
        std::uint64_t revision = smithUi->templeRevision;
        // False means the visit was not admitted yet; mode 0 stays and the next step asks again.
        if (!encounter->serviceSmithPreparation(revision)) return std::nullopt;
        SmithUi& ui = *smithUi;
        ui.templeRevision = revision;
        ui.mode = 1;
        initializeServiceArt(ui.artState, ui.artFrame);
        serviceVoice(ui.artState, VornServiceVoice::Greeting, false);
        serviceInputPolled(ui.artState);
    } catch (const std::exception& e) {
        encounter->checkGuard();
        // An error after admission leaves a live visit, which keeps its screen with a notice. An
        // error before it leaves only the pending visit, so that, the screen and the journey event
        // are all dropped.
        if (encounter->smith) {
            smithUi->mode = 1;
            smithUi->status = failureNotice(e, "Unable to finish. Press Escape to retry.");
        } else {
            encounter->pendingSmith.reset();
            smithUi.reset();
            suspended.reset();
            terminalNotice = failureNotice(e, "Unable to enter the Ironworks. Try again.");
            encounter->endJourneyEvent();
        }
    }
    // The branch above may have dropped the screen, and a revision at its limit stays there
    // instead of wrapping to 0.
    if (smithUi && smithUi->revision < kServiceUpdateLast) ++smithUi->revision;
    return renderEncounter(false, false, false);
}

}  // namespace kestrin
