// The training ground of the gameplay controller: opening it from the town
// event (the art drawn while the visit is pending), the admission and the
// level publication on the presentation updates, the keys that quote,
// confirm and leave, and the settlement of the map event once the party has
// left. The journey's Training visit does the guarded work.
#include <limits>
#include <stdexcept>
#include <variant>

#include "events/event_system.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/services/training_continuation.h"
#include "formats/text_renderer.h"
#include "input/input_keys.h"
#include "model/restore_guard.h"
#include "rules/training.h"
#include "ui/dialog_format.h"

namespace kestrin {

namespace {

// The ceiling for the input generation, operation generation and revision counters. The code tests
// the distance to it before starting work, so that a counter does not run out halfway.
constexpr std::uint64_t kTrainingScreenLast = std::numeric_limits<std::uint64_t>::max();
// Stages.
constexpr std::uint32_t kTrainingAdmission = 0;
// The stage where members are picked and training is started. Admission and publishing both return
// here through updateTraining.
constexpr std::uint32_t kTrainingChoosing = 1;
// A confirmed level is being carried through. handleTraining ignores input in this stage, and
// updateTraining moves it on.
constexpr std::uint32_t kTrainingPublishing = 2;
// Departure has been requested but may not have succeeded yet. Both updateTraining and a further
// Enter or Escape try it again.
constexpr std::uint32_t kTrainingLeaving = 3;
// Quote outcomes the screen answers.
constexpr std::uint32_t kTrainingMayTrain = 0;
// trainMember answers the limit and experience outcomes by voice and the other two refusals with a
// status text.
constexpr std::uint32_t kTrainingAtLimit = 2;
constexpr std::uint32_t kTrainingNeedsExperience = 3;
constexpr std::uint32_t kTrainingCannotAct = 4;
constexpr std::uint32_t kTrainingShortOfGold = 5;

// Shown when the journey gives no confirmable quote, and when level work ends without the level
// being published.
const char* const kTrainingUnsupported = "Training: not supported yet at this date or capacity";

// Turns a missing journey into an exception instead of a null dereference. The caller gets a
// reference; ownership stays with the pointer.
VornEncounterFlow& trainingJourney(const std::unique_ptr<VornEncounterFlow>& encounter) {
    if (!encounter) throw std::logic_error("Service screens need a journey");
    return *encounter;
}

// Stops at the maximum instead of wrapping to 0, so an old revision number does not come round
// again.
void trainingAdvanceRevision(VornEventFlow::TrainingUi& ui) {
    if (ui.revision < kTrainingScreenLast) ++ui.revision;
}

}  // namespace

// Starts the visit. beginTraining is handed prepareTrainingArt as a callback, and that callback
// creates trainingUi. A false result means training is unavailable, while an exception is sorted
// below by whether a visit already exists.
void VornEventFlow::prepareTraining() {
    VornEncounterFlow& journey = trainingJourney(encounter);
    // Refuses entry before anything has started when too few input generations remain. A
    // generation exactly nine below the maximum still passes.
    if (journeyInputGeneration > kTrainingScreenLast - 9) {
        throw std::overflow_error("Training Event input authority exhausted");
    }
    // The hook is tested when it is called, not here, so it can be set or cleared after the visit
    // has begun.
    journey.trainingBoundaryObserver = [this](VornTrainingBoundary code) {
        if (trainingBoundaryObserver) trainingBoundaryObserver(code);
    };
    try {
        if (journey.beginTraining([this] { prepareTrainingArt(); })) {
            claimServiceContinuation(trainingUi ? &trainingUi->artState : nullptr);
            presenter.clear();
            modalPresentation = false;
            return;
        }
        trainingUi.reset();
        suspended.reset();
        modalPresentation = false;
        journey.actionNotice = "Training is unavailable at this date.";
    } catch (const std::exception& e) {
        // The guard is checked ahead of the recovery, so if that check throws, the state below is
        // left untouched.
        journey.checkGuard();
        modalPresentation = false;
        // A visit that already exists must still be left properly, so it and its screen are kept
        // and the status offers Escape. Without one, the pending visit, the screen and the
        // suspended state are dropped so that entry can be tried again.
        if (journey.training) {
            presenter.clear();
            if (trainingUi) trainingUi->status = failureNotice(e, "Escape to leave.");
            return;
        }
        journey.pendingTraining.reset();
        trainingUi.reset();
        suspended.reset();
        journey.actionNotice = failureNotice(e, "Training preparation failed. Try entry again.");
    }
}

// Builds the screen in a local object and moves it into trainingUi after the art has passed its
// checks. A failure on the way therefore leaves no half-made screen behind.
void VornEventFlow::prepareTrainingArt() {
    VornEncounterFlow& journey = trainingJourney(encounter);
    if (!drawTrainingArt) throw std::runtime_error("Training artwork provider unavailable");
    journey.guard->admitEventText(events.textForMap(camera.map));
    auto ui = std::make_unique<TrainingUi>();
    ui->artState.art = VornServiceArt::Training;
    // The art is drawn over a copy of the current frame, so a failed drawing does not touch what
    // is on display.
    ui->artFrame = frame;
    ui->artFrame.sealed.reset();
    try {
        drawTrainingArt(ui->artFrame);
    } catch (const std::invalid_argument&) {
        // An invalid_argument from the provider marks the guard as poisoned before it is passed
        // on; other exceptions go through without that mark.
        journey.guard->poisoned = true;
        throw;
    }
    journey.checkGuard();
    // 320 by 200 gives 64,000 entries, one per pixel. The size is checked as well as the
    // dimensions because the provider could have changed either.
    if (ui->artFrame.width != 320 || ui->artFrame.height != 200 || ui->artFrame.pixels.size() != 64'000) {
        throw std::runtime_error("Invalid Training art frame");
    }
    trainingUi = std::move(ui);
    drawTraining(frame);
}

// Moves the visit along without player input. An empty result means there is no new frame to show.
// Admission and publishing work is done here, and so are repeated attempts to depart.
std::optional<IndexedFrame> VornEventFlow::updateTraining() {
    if (!trainingUi || trainingUpdating || trainingSettling) return std::nullopt;
    struct Running {
        bool& flag;
        // The destructor clears the flag on each way out, exceptions included. Otherwise one throw
        // would leave trainingUpdating set and block later updates.
        ~Running() { flag = false; }
    } running{trainingUpdating};
    trainingUpdating = true;
    VornEncounterFlow& journey = trainingJourney(encounter);
    TrainingUi& ui = *trainingUi;

    if (ui.stage == kTrainingLeaving) {
        // Once departure has succeeded only the settlement remains, so departTraining is not
        // called a second time.
        if (serviceDeparted) return settleTrainingEvent();
        try {
            // A frame the visit still holds is consumed before departure is tried.
            if (journey.training && journey.training->frame) {
                journey.consumeTrainingFrame(journeyInputGeneration, inputFrame);
            }
            // If departure is not possible yet, the stage stays at leaving and the next update
            // tries again.
            if (journey.departTraining()) {
                serviceDeparted = true;
                return settleTrainingEvent();
            }
        } catch (const std::exception&) {
            // Without a visit there is nothing left to retry, so the error goes on to the caller.
            // With one, the screen is redrawn and stays in the leaving stage.
            if (!journey.training) throw;
            return renderEncounter(false, false, false);
        }
        return std::nullopt;
    }
    if (ui.stage != kTrainingAdmission && ui.stage != kTrainingPublishing) return std::nullopt;

    try {
        if (ui.stage == kTrainingAdmission) {
            // Admission uses up input generations too, so it is refused while enough remain for
            // the steps that must follow.
            if (journeyInputGeneration > kTrainingScreenLast - 10) {
                throw std::overflow_error("Training admission would consume mandatory input authority");
            }
            // A false result means admission is still under way: the stage stays put and the next
            // update asks again. The greeting is thus spoken once, on the update that completes
            // admission.
            if (journey.serviceTrainingPreparation()) {
                ui.stage = kTrainingChoosing;
                initializeServiceArt(ui.artState, ui.artFrame);
                serviceVoice(ui.artState, VornServiceVoice::Greeting, false);
                serviceInputPolled(ui.artState);
            }
        } else if (journey.serviceTrainingLevel()) {
            ui.stage = kTrainingChoosing;
            // The work can end without a published level. The player may choose again, but is told
            // why nothing changed.
            if (!journey.training->levelPublished) ui.status = kTrainingUnsupported;
        }
    } catch (const std::exception& e) {
        journey.checkGuard();
        // The visit itself is gone, so the screen and the pending entry are taken down and the
        // journey's event is ended. The reason is left in the action notice.
        if (!journey.training) {
            journey.pendingTraining.reset();
            trainingUi.reset();
            suspended.reset();
            journey.actionNotice = failureNotice(e, "Unable to enter Training. Try again.");
            journey.endJourneyEvent();
            return renderEncounter(false, false, false);
        }
        VornEncounterFlow::TrainingContinuation& visit = *journey.training;
        // If the level was published before the exception, training did succeed and the screen
        // returns to choosing without an error text.
        if (visit.levelPublished) {
            ui.stage = kTrainingChoosing;
        } else if (!visit.preparation) {
            // With no preparation left to resume, the reservation and the quote are withdrawn so
            // that a later 't' cannot confirm them. If a preparation does remain, neither branch
            // runs and the next update continues it.
            visit.replacementReservation.reset();
            visit.quoteConfirmable = false;
            ui.stage = kTrainingChoosing;
            ui.status = "Training preparation failed. Escape to leave.";
        }
    }
    trainingAdvanceRevision(ui);
    return renderEncounter(false, false, false);
}

// Handles one key of the training screen. Unusable keys return the present frame before
// consumeTrainingFrame is reached, so they do not use up the shown frame.
IndexedFrame VornEventFlow::handleTraining(const InputAction& action, std::uint64_t generation,
                                           const std::shared_ptr<const IndexedFrame>& shown) {
    if (!trainingUi) throw std::logic_error("Training screen is not open");
    TrainingUi& ui = *trainingUi;
    VornEncounterFlow& journey = trainingJourney(encounter);
    if (ui.stage != kTrainingChoosing && ui.stage != kTrainingLeaving) return frameCopy();

    std::uint32_t key = 0;
    if (const auto* dialogKey = std::get_if<DialogKeyAction>(&action)) {
        key = dialogKey->key;
    } else if (const auto* member = std::get_if<SelectMemberAction>(&action)) {
        key = static_cast<std::uint32_t>(kDialogMemberKey + member->index);
    } else if (std::holds_alternative<CancelInteractionAction>(action)) {
        key = InputKey::Escape;
    } else if (std::holds_alternative<AcknowledgeAction>(action)) {
        key = InputKey::Enter;
    } else {
        return frameCopy();
    }
    // The lower bound is tested first because the subtraction is unsigned and would wrap.
    // kDialogMemberKey + 2 is accepted when the party has at least three members and member 2 is
    // not the current one.
    const bool memberKey = key >= kDialogMemberKey && key - kDialogMemberKey < party.party.members.size() &&
                           key - kDialogMemberKey != ui.member;
    // While a status text is up, a key that got this far is accepted, because its first job is to
    // clear the text.
    bool accepted = !ui.status.empty();
    if (ui.stage == kTrainingLeaving) {
        accepted = accepted || key == InputKey::Enter || key == InputKey::Escape;
    } else {
        accepted = accepted || key == InputKey::Escape || key == 't' || memberKey;
    }
    if (!accepted) return frameCopy();
    if (serviceDeparted) return settleTrainingEvent();
    // The journey must accept the generation and the frame the player was looking at; if it
    // refuses, the key has no effect.
    if (!journey.consumeTrainingFrame(generation, shown)) return frameCopy();
    serviceInputPolled(ui.artState);

    const std::uint32_t stageBefore = ui.stage;
    // Clears the status and then plays the reply held back by trainMember, so that voice comes
    // after the gold message rather than over it.
    const auto dismiss = [&] {
        ui.status.clear();
        if (ui.voicePending) {
            ui.voicePending = false;
            serviceVoice(ui.artState, VornServiceVoice::Reply5, false);
        }
    };
    // An empty result means the party cannot leave yet. The stage is already set to leaving, so
    // updateTraining will try again.
    const auto depart = [&]() -> std::optional<IndexedFrame> {
        if (journey.departTraining()) {
            serviceDeparted = true;
            return settleTrainingEvent();
        }
        return std::nullopt;
    };
    bool failed = false;
    try {
        if (ui.stage == kTrainingLeaving) {
            // After a failed departure, other accepted keys just clear the text, while Enter and
            // Escape clear it and try to leave again.
            if (!ui.status.empty() && key != InputKey::Enter && key != InputKey::Escape) {
                ui.status.clear();
            } else {
                ui.status.clear();
                if (std::optional<IndexedFrame> settled = depart()) return *settled;
            }
        } else if (key == InputKey::Escape) {
            // Escape first dismisses a status text; it takes another press, with no text showing,
            // to leave.
            if (!ui.status.empty()) {
                dismiss();
                journey.advanceTraining();
            } else {
                ui.stage = kTrainingLeaving;
                if (std::optional<IndexedFrame> settled = depart()) return *settled;
            }
        } else {
            // Room is checked in the counters and through smithCapacity before any work starts.
            // Training needs one revision more than the other keys: with the revision one below
            // the maximum, 't' is refused while a member key still passes.
            const bool headroom = journeyInputGeneration <= kTrainingScreenLast - 11 &&
                                  journey.smithCapacity(20, 4) &&
                                  ui.revision < kTrainingScreenLast - (key == 't' ? 1 : 0) &&
                                  journey.training->operationGeneration < kTrainingScreenLast;
            if (!headroom) {
                ui.stage = kTrainingLeaving;
                ui.status = "Further training unavailable. Escape: depart.";
            } else if (!ui.status.empty()) {
                dismiss();
                journey.advanceTraining();
            } else if (memberKey) {
                ui.member = key - kDialogMemberKey;
                // The old quote was made for the previous member. If it stayed confirmable,
                // trainMember would skip quoting and confirm it for the new one.
                journey.training->quoteConfirmable = false;
                journey.advanceTraining();
            } else {
                trainMember(ui);
            }
        }
    } catch (const std::exception&) {
        journey.checkGuard();
        if (!journey.training) throw;
        failed = true;
        // If the exception came after a preparation had been made, the work is handed to
        // updateTraining to finish instead of being started over.
        if (journey.training->preparation) {
            ui.stage = kTrainingPublishing;
        } else if (ui.stage == kTrainingLeaving) {
            ui.status = "Training departure failed. Escape: retry.";
        }
    }
    // The revision stays the same just when the key failed and left the stage as it was.
    if (!failed || ui.stage != stageBefore) trainingAdvanceRevision(ui);
    if (screenTextObserver && !ui.status.empty()) screenTextObserver(ui.status);
    return renderEncounter(false, false, false);
}

// Quotes the member directly to pick the reply, then has the journey make its own quote and
// confirm it. Most refusals return before the journey is asked.
void VornEventFlow::trainMember(TrainingUi& ui) {
    VornEncounterFlow& journey = trainingJourney(encounter);
    const std::uint8_t rosterId = party.party.members.at(ui.member);
    const VornCharacter& character = party.roster.characters.at(rosterId);
    // Throws if the character has no combat inputs; handleTraining catches that and keeps the
    // visit open.
    const VornCombatInputs& inputs = party.roster.combatInputs.at(rosterId).value();
    const VornTrainingQuote quote =
        vornQuoteTraining(character, inputs, party.purse->gold, *party.gameplayContext, camera.map);
    switch (quote.status) {
    case kTrainingAtLimit: serviceVoice(ui.artState, VornServiceVoice::Reply3, false); return;
    case kTrainingNeedsExperience: serviceVoice(ui.artState, VornServiceVoice::Reply4, false); return;
    case kTrainingShortOfGold:
        ui.status = serviceNotEnoughGold();
        // The voice is held until the player dismisses the text, when the dismiss step in
        // handleTraining plays it.
        ui.voicePending = true;
        return;
    case kTrainingCannotAct:
        ui.status = vornDialogFormat(dosText().scalar("IN_NO_CONDITION"), {vornLiteralText(character.name.get())});
        return;
    case kTrainingMayTrain: break;
    default: return;
    }
    // A quote that is still confirmable is reused. The second test reads the journey's answer,
    // since quoteTraining may come back without a confirmable quote.
    if (!journey.training->quoteConfirmable) journey.quoteTraining(ui.member);
    if (!journey.training->quoteConfirmable) {
        ui.status = kTrainingUnsupported;
        return;
    }
    journey.confirmTraining();
    // A preparation after confirming means the level is on its way: the reply is spoken and
    // updateTraining finishes the work. Without one, the screen stays in the choosing stage.
    if (journey.training->preparation) {
        serviceVoice(ui.artState, VornServiceVoice::Reply1, false);
        ui.stage = kTrainingPublishing;
    }
}

}  // namespace kestrin
