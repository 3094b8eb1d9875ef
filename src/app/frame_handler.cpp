/*
 * Connects a gameplay session to the window loop through callbacks for input, idle updates,
 * timing, frame ownership and saving. An action passes vornGameplayAction, where a fence for
 * damaged game data surrounds handlerAction; that hands it to the open panel, the save path, the
 * panel opener or the event flow. Idle updates take a parallel way through handlerIdle. Both ways
 * share the session's cells, whose open, busy, finished, panel and resumePending decide what may
 * run. A resumed session takes no action until its first frame was presented and an idle update
 * completed its input.
 */
#include "app/frame_handler.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <variant>

#include "app/control_panel.h"
#include "app/resume_point.h"
#include "app/session_save.h"
#include "audio/audio.h"
#include "data/game_folder_fault.h"
#include "flow/ending_request.h"
#include "flow/journey/encounter_flow.h"
#include "front/title_flow.h"
#include "host/log_once.h"
#include "model/restore_guard.h"
#include "model/treasure_delivery.h"
#include "model/world.h"
#include "rules/combat.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

// Texts for an F9 that handlerAction turns down before handlerSave runs. They reach the status
// text only, with no log line and no notice on the view.
constexpr char kHandlerBusySave[] = "Kestrin - Cannot save during service or pending presentation.";
constexpr char kHandlerIdleSave[] = "Kestrin - Cannot save outside an idle gameplay boundary.";
constexpr char kHandlerUnsaveable[] = "Kestrin - Cannot save: encounter session is unsaveable.";
// Set in the generation of a panel's input context. A panel generation 5 becomes 2^63 + 5, which
// differs from a flow generation as long as those stay below 2^63.
constexpr std::uint64_t kHandlerPanelEpochBit = std::uint64_t{1} << 63;
// How long a forced save waits for a writer lock another copy holds.
constexpr std::chrono::milliseconds kHandlerForcedLockWait{500};
// Reads the flag through the session, so the session itself must still exist. A callback that may
// outlive it has to test its own shared copy of the flag instead.
bool handlerAlive(const VornGameplaySession& s) { return *s.cells.alive; }

// A journey is attached and neither closed nor failed.
bool handlerJourneyOpen(const VornEventFlow& flow) {
    return flow.encounter != nullptr && flow.encounter->journeyMode && !flow.encounter->failed;
}

bool handlerCombatRuns(const VornEventFlow& flow) {
    // Looks at the combat alone, so it also holds for an encounter that is not in journey mode or
    // has failed. Callers that need both conditions ask handlerJourneyOpen as well.
    return flow.encounter != nullptr && flow.encounter->combat != nullptr;
}

// The generation the flow checks input against: only while a journey is open
// or its combat runs.
std::optional<std::uint64_t> handlerFlowGeneration(const VornEventFlow& flow) {
    if (handlerJourneyOpen(flow) || handlerCombatRuns(flow)) return flow.journeyInputGeneration;
    return std::nullopt;
}

// A failure that leaves a callback fails the journey under the ticket last
// handed over and ends the session's acting.
template <typename Step>
auto handlerFenced(VornGameplaySession& s, Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (...) {
        // The hand-off is failed before the session closes, and the exception goes on to the
        // caller. With open false, later idle updates return nothing and beginCycle throws.
        s.handoff.fail();
        s.cells.open = false;
        throw;
    }
}

// The session leads back to the title, which tells `notice` when it is not
// empty.
void handlerToTitle(VornGameplaySession& s, std::string notice) {
    // The outcome is optional, but finished is set either way, so the session also ends for a
    // caller that asked for no outcome. Entry and score are reset because the outcome may still
    // hold values from an earlier ending or selection.
    if (s.services.outcome != nullptr) {
        s.services.outcome->kind = VornSessionOutcome::Kind::Title;
        s.services.outcome->entry = VornSessionEntry{};
        s.services.outcome->endingScore = 0;
        s.services.outcome->notice = std::move(notice);
    }
    s.cells.finished = true;
}

// A step of the flow that damaged game data failed: the fault is told as the
// flow tells every fault (its notice over the picture drawn again from what
// the flow holds, which the next key puts away) and the game goes on. A flow
// that cannot go on leads back to the title, which tells it; any other
// failure is fenced as ever.
std::optional<IndexedFrame> handlerFaultFenced(VornGameplaySession& s,
                                               const std::function<std::optional<IndexedFrame>()>& step) {
    try {
        return step();
    } catch (const std::exception& failure) {
        // Going on needs a recognised game data fault in a session that is still open and
        // unfinished. In any other case the failure is handled as in handlerFenced and leaves the
        // callback.
        if (vornGameFolderFault(failure) == nullptr || !s.cells.open || s.cells.finished) {
            s.handoff.fail();
            s.cells.open = false;
            throw;
        }
        const bool goesOn = !s.flow.closed && (s.flow.encounter == nullptr || !s.flow.encounter->failed);
        std::string sentence;
        // Without a panel the flow tells the fault itself. The fault has to be told before
        // shownAgain, so that the frame returned here carries the notice.
        if (goesOn && s.cells.panel == nullptr) {
            try {
                s.flow.tellFault(failure);
                IndexedFrame frame = s.flow.shownAgain();
                s.handoff.retain();
                return frame;
            } catch (const std::exception& again) {
                // Drawn again from memory and refused: the game cannot go on.
                std::cerr << "Game could not go on: " << again.what() << '\n';
            }
            // Reached only when telling the fault or drawing again threw. The notice the flow
            // holds by then is taken along to the title.
            sentence = s.flow.arrivedNotice;
        } else {
            sentence = s.flow.faultSentence(failure);
            // If the flow goes on here, a panel must exist, because the branch above took the case
            // without one. The panel keeps the session running and its canvas is returned as the
            // new picture; a flow that cannot go on falls through to the title.
            if (goesOn) {
                // A fault under the panel is the panel's to tell.
                s.cells.panel->panelFailure(sentence);
                return s.cells.panel->canvas;
            }
        }
        handlerToTitle(s, std::move(sentence));
        return std::nullopt;
    } catch (...) {
        // Exceptions not derived from std::exception cannot be examined for a game data fault, so
        // they are fenced without a notice.
        s.handoff.fail();
        s.cells.open = false;
        throw;
    }
}

// Clears the busy flag on every way out.
struct HandlerBusyScope {
    // The flag is set without looking at its old value and cleared, not restored, at the end. A
    // scope inside another would therefore end the busy state too early, which is why
    // handlerAction and handlerIdle test busy before they make one.
    explicit HandlerBusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~HandlerBusyScope() { flag_ = false; }
    // A copy would clear the flag in its own destructor while the original step still runs.
    HandlerBusyScope(const HandlerBusyScope&) = delete;
    HandlerBusyScope& operator=(const HandlerBusyScope&) = delete;
    bool& flag_;
};

// Whether F9 must ask for a capture check: a journey, or what a journey leaves
// in the world or the party.
bool handlerCaptureAsked(const VornGameplaySession& s) {
    // An open journey answers at once. Otherwise the traces are looked up one after the other: an
    // owning flow, a ready approach, actors on a map, then the combat and approach marks. With
    // none of them the caller skips the canCapture check.
    if (handlerJourneyOpen(s.flow)) return true;
    const VornSessionWorldState& session = s.world.session;
    if (session.owningFlow.get() != nullptr || session.approachReady[0].get() || session.approachReady[1].get()) {
        return true;
    }
    for (const auto& entry : session.maps) {
        // An actor list that exists but is empty leaves nothing behind and does not count.
        if (entry.second.actors.has_value() && !entry.second.actors->empty()) return true;
    }
    return s.party.roster.combatMarked.get() || s.world.session.approachMark.get() != 0;
}

void handlerWriteEnding(VornGameplaySession& s) {
    // Without a score there is no ending, and the call changes nothing. It runs after each
    // ordinary action, after each presentation update and again in handlerFinished, and may be
    // repeated because it writes the same values while the flow's ending stays as it is.
    if (!s.flow.endingScore.has_value()) return;
    if (s.services.outcome != nullptr) {
        VornSessionOutcome& outcome = *s.services.outcome;
        outcome.kind = vornEndingOutcomeKind(s.flow.endingKind);
        outcome.entry = VornSessionEntry{};
        outcome.endingScore = *s.flow.endingScore;
    }
    s.cells.finished = true;
}

// The shown dialog waits for any key (a notice, a summary, the journey's
// word at a new day): Tab puts it away as any key does, and then opens the
// panel.
bool handlerAcknowledgement(VornGameplaySession& s, const std::shared_ptr<const IndexedFrame>& shown) {
    // Callers without a frame of their own pass null; the dialog is then looked up for the frame
    // the flow sealed last.
    const InputContext context = s.flow.inputContext(shown != nullptr ? shown : s.flow.frame.sealed);
    // A dialog that reads raw keys is left out even when it accepts any key, so Tab is not turned
    // into an acknowledgement there.
    return context.dialog != nullptr && context.dialog->anyKey && !context.dialog->rawKeys;
}

// The picture after an acknowledgement Tab put away takes input: the panel
// Tab asked for may open over it.
bool handlerPanelAskedReady(VornGameplaySession& s) {
    const VornEventFlow& flow = s.flow;
    if (!s.cells.panelAsked || s.cells.panel != nullptr || s.cells.finished) return false;
    if (flow.closed || flow.journeyHandoffPending || !flow.encounterFrameCurrent()) return false;
    // The newest sealed picture must also be the one whose input hand-off is complete. While a
    // newer picture still waits for that, the two differ and the panel waits too.
    if (flow.inputFrame == nullptr || flow.inputFrame != flow.frame.sealed) return false;
    return s.flow.inputContext(flow.inputFrame).acceptsInput;
}

bool handlerOutcomeIsTitle(const VornGameplaySession& s) {
    // Without an outcome the answer is false, so such a session finishes without waiting for the
    // audio to wind down.
    return s.services.outcome != nullptr && s.services.outcome->kind == VornSessionOutcome::Kind::Title;
}

std::optional<IndexedFrame> handlerOrdinary(VornGameplaySession& s, InputAction action,
                                            std::optional<std::uint64_t> generation,
                                            const std::shared_ptr<const IndexedFrame>& shown) {
    VornEventFlow& flow = s.flow;
    // During a journey's combat the interaction key attacks, but only while no cast is in
    // progress. The action is taken by value because this step and the next may replace it before
    // the flow sees it.
    if (handlerJourneyOpen(flow) && handlerCombatRuns(flow) && !flow.encounter->combat->cast().has_value() &&
        std::holds_alternative<InteractionAction>(action)) {
        action = AttackAction{};
    }
    if (handlerCombatRuns(flow) && flow.inventory.view == 0 && flow.encounter->combat->phase() == 1) {
        // In combat phase 1 with no inventory view open, the first three slot keys choose a
        // target: slot index 2 becomes target 2, while index 3 stays a slot selection.
        if (const auto* slot = std::get_if<SelectInventorySlotAction>(&action); slot != nullptr && slot->index < 3) {
            action = SelectCombatTargetAction{static_cast<std::uint32_t>(slot->index)};
        }
    }
    // The flow may reach an ending while it handles the action, so the ending is written
    // afterwards. The frame is still returned, which gives the window a last picture although
    // finished is now set.
    IndexedFrame frame = flow.handle(action, generation, shown);
    s.handoff.retain();
    handlerWriteEnding(s);
    return frame;
}

std::optional<IndexedFrame> handlerSave(VornGameplaySession& s) {
    VornEventFlow& flow = s.flow;
    const bool inventoryOpen = flow.inventory.view != 0;
    std::string message;
    bool saved = false;
    bool noTarget = false;
    // The conditions stand inside the try as well: an exception from canSave or from the map
    // lookup ends as a "Save failed" message, not as a failure of the session.
    try {
        // The first condition that applies gives the message, so the order matters. With the
        // inventory open on a map that forbids saving, the player is told about the inventory. The
        // save target is looked at last, after all the refusals.
        if (inventoryOpen) {
            message = "Cannot save while inventory is open. Close it and press F9 again.";
        } else if (!flow.canSave()) {
            message = "Cannot save while an interaction is pending.";
        } else if (!handlerJourneyOpen(flow)) {
            message = "Map exploration cannot save.";
        } else if (s.camera.map.side != s.world.pendingSide.get()) {
            message = "Saving with a pending world side is not supported yet";
        } else if ((s.world.map(s.camera.map).geometry.flags & 0x8000U) != 0) {
            message = "Saving is not allowed on this map.";
        } else if (s.services.savingDisabledReason != nullptr) {
            message = std::string("Saving is ") + s.services.savingDisabledReason + ".";
        } else if (s.cells.saveTarget.has_value()) {
            vornSaveGameplay(s.services, s.world, s.party, s.camera, s.flags, flow, *s.cells.saveTarget, s.probe,
                             &s.checkSlot, {}, nullptr);
            message = "Saved";
            saved = true;
        } else {
            message = "No developer save target configured. Use --save-file <path>.";
            noTarget = true;
        }
    } catch (const std::exception& e) {
        flow.inputContextIdentity.reset();
        message = std::string("Save failed: ") + e.what();
        saved = false;
    }
    s.handoff.retain();
    // Refusals name the target file too, not only a successful save. The path is taken as UTF-8
    // and copied unit by unit, which works whether u8string yields char or char8_t elements.
    if (s.cells.saveTarget.has_value()) {
        const std::u8string target = s.cells.saveTarget->u8string();
        message += " [" + std::string(target.begin(), target.end()) + "]";
    }
    s.cells.statusText = "Kestrin - " + message;
    // A refusal goes into the log once a run, however often F9 is pressed.
    if (saved) {
        std::cout << message << '\n';
    } else {
        vornLogOnce(message);
    }
    // The picture depends on what is open. An open inventory gets its own refusal picture, a flow
    // that blocks gameplay keeps the present one, and otherwise exploration is completed with a
    // new frame.
    if (inventoryOpen) return flow.refuseInventorySave();
    if (flow.blocksGameplay()) return std::nullopt;
    // Without a file to save into, F9 says so on the view too, as a notice
    // the next key puts away.
    if (noTarget) {
        const bool slotGame = s.services.committedSlot.has_value() || s.services.entrySlot.has_value();
        // Has to be set before completeExplorationInput makes the frame below, so that the notice
        // can be part of it. A game that was started from or committed to a slot gets a different
        // wording from one without.
        flow.terminalNotice = slotGame ? kVornF9SlotGameNotice : kVornF9NoTargetNotice;
    }
    IndexedFrame frame = flow.completeExplorationInput();
    s.handoff.retain();
    return frame;
}

std::optional<IndexedFrame> handlerAction(VornGameplaySession& s, const InputAction& action,
                                          std::optional<std::uint64_t> generation,
                                          const std::shared_ptr<const IndexedFrame>& shown) {
    VornSessionCells& cells = s.cells;
    VornEventFlow& flow = s.flow;
    // Both states swallow the action without a message. While a resume is pending this also holds
    // for F9 and Tab.
    if (cells.finished || cells.resumePending) return std::nullopt;
    // An open panel takes every action, saving included, before the frame, generation and busy
    // checks below; none of those protects the panel's own step.
    if (cells.panel != nullptr) return vornControlPanelStep(s, action, shown);
    // Another key comes before the panel Tab asked for: that key is the player's.
    const bool panelKey = std::holds_alternative<ControlPanelAction>(action);
    if (!panelKey) cells.panelAsked = false;

    const bool save = std::holds_alternative<SaveGameAction>(action);
    // Only a caller that names the shown frame gets the frame checks. The window's action and
    // actionAt callbacks pass null and are held back by the generation and idle checks alone.
    bool frameChecks = shown != nullptr;
    bool generationCheck = true;
    bool idleCheck = true;
    if (save) {
        // In a journey a save is refused with its own text while the session or the flow is busy.
        // If it passes, the ordinary checks below still apply.
        if (handlerJourneyOpen(flow)) {
            if (cells.busy || vornFlowBusyForSave(flow)) {
                cells.statusText = kHandlerBusySave;
                return std::nullopt;
            }
        } else if (flow.encounter == nullptr && shown == nullptr) {
            if (!cells.open || cells.busy) {
                cells.statusText = kHandlerIdleSave;
                return std::nullopt;
            }
            // A save outside any encounter and without a shown frame was just tested for open and
            // busy, so the three general checks are skipped. It goes on to handlerSave, which
            // answers "Map exploration cannot save." unless the inventory or a pending interaction
            // is told first.
            frameChecks = false;
            generationCheck = false;
            idleCheck = false;
        }
    }
    if (frameChecks) {
        if (flow.closed || flow.journeyHandoffPending) return std::nullopt;
        if (!flow.encounterFrameCurrent()) return std::nullopt;
        // The flow's presented frame is the one whose input it takes: the
        // input hand-off moves the presentation into `inputFrame`.
        if (shown != flow.inputFrame) return std::nullopt;
    }
    // An action stamped for an earlier journey state is dropped here without a message. Outside a
    // journey the generation is not compared at this point but is still passed on to the flow.
    if (generationCheck && handlerJourneyOpen(flow) && !flow.journeyInputCurrent(generation)) return std::nullopt;
    if (idleCheck && (!cells.open || cells.busy)) {
        if (save) cells.statusText = kHandlerIdleSave;
        return std::nullopt;
    }
    // The capture check runs before the busy scope and before notices are dropped, so a refusal
    // leaves the picture as it was. A general reason for disabled saving takes precedence over the
    // text about the encounter.
    if (save && handlerCaptureAsked(s) && !VornSaveState::canCapture(s.party, s.camera, s.world)) {
        cells.statusText = s.services.savingDisabledReason != nullptr
                               ? std::string("Kestrin - Saving is ") + s.services.savingDisabledReason + "."
                               : std::string(kHandlerUnsaveable);
        return std::nullopt;
    }
    // From here to the return a nested action or idle update finds the session busy and backs out,
    // so a callback fired by the flow or the save cannot start a second step.
    HandlerBusyScope busy(cells.busy);
    // Without a panel factory the key is not special and reaches the flow like any other action.
    if (panelKey && s.services.controlPanelFactory) {
        // The key puts the notices away as it opens the panel; one that
        // cannot open it still takes them away.
        flow.dropNotices();
        if (handlerAcknowledgement(s, shown)) {
            flow.noticesDropped = false;
            std::optional<IndexedFrame> frame = handlerOrdinary(s, AcknowledgeAction{}, generation, shown);
            // Set only after the acknowledgement was handled, and not when that ended the session.
            // The panel opens in a later idle update, once handlerPanelAskedReady finds the new
            // picture ready for input.
            cells.panelAsked = !cells.finished;
            return frame;
        }
        std::optional<IndexedFrame> panel = vornOpenControlPanel(s, shown);
        // The exchange clears the mark in every case. If notices were dropped but no panel picture
        // came back, the old picture would still show them, so the flow draws again; a closed flow
        // is left alone.
        if (std::exchange(flow.noticesDropped, false) && !panel.has_value() && !flow.closed) {
            panel = flow.shownAgain();
            s.handoff.retain();
        }
        return panel;
    }
    if (save) {
        flow.dropNotices();
        flow.noticesDropped = false;
        return handlerSave(s);
    }
    return handlerOrdinary(s, action, generation, shown);
}

std::optional<IndexedFrame> handlerIdle(VornGameplaySession& s) {
    VornSessionCells& cells = s.cells;
    if (!handlerAlive(s) || !cells.open || cells.busy) return std::nullopt;
    // Sound advances before finished is looked at, because handlerFinished may still be waiting
    // for the audio after play has ended.
    if (s.audioStep) s.audioStep();
    if (cells.finished) return std::nullopt;
    HandlerBusyScope busy(cells.busy);
    if (cells.panel != nullptr) {
        // The boundary is checked on both sides of the clock reading, since milliseconds may be a
        // supplied callback that runs between them. Without one the steady clock is used, so
        // changes of the system time do not disturb the panel's timer.
        vornCheckPanelBoundary(s);
        const std::uint64_t now = s.services.milliseconds
                                      ? s.services.milliseconds()
                                      : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                       std::chrono::steady_clock::now().time_since_epoch())
                                                                       .count());
        vornCheckPanelBoundary(s);
        return vornControlPanelTimer(s, now);
    }
    if (cells.resumePending) {
        // The resumed picture has to be on screen first; the presented callback sets this flag.
        // The pending mark is then cleared and the resumed input completed, once per resume.
        if (!cells.resumePresented) return std::nullopt;
        cells.resumePending = false;
        IndexedFrame frame = s.flow.completeExplorationInput();
        s.handoff.retain();
        return frame;
    }
    if (handlerPanelAskedReady(s)) {
        // The request is cleared before the attempt, so one Tab makes one try. If the panel yields
        // no picture, the normal presentation update follows in the same call.
        cells.panelAsked = false;
        if (std::optional<IndexedFrame> panel = vornOpenControlPanel(s, s.flow.inputFrame)) return panel;
    }
    std::optional<IndexedFrame> frame = s.flow.updatePresentation();
    s.handoff.retain();
    handlerWriteEnding(s);
    // A completed party death leads to the title. The session counts as finished in the same
    // update, and the frame made above is still returned.
    if (s.flow.partyDeathComplete()) {
        if (s.services.outcome != nullptr) {
            s.services.outcome->kind = VornSessionOutcome::Kind::Title;
            s.services.outcome->entry = VornSessionEntry{};
            s.services.outcome->endingScore = 0;
        }
        cells.finished = true;
    }
    return frame;
}

std::optional<std::uint64_t> handlerDeadline(VornGameplaySession& s) {
    VornProgramState* program = s.services.programState;
    const std::shared_ptr<VornAudio> audio = program != nullptr ? program->audio : nullptr;
    std::optional<std::uint64_t> deadline;
    // A finished session on its way to the title waits for the audio, so the wake-up comes from
    // the digital sound and not from the flow or a panel.
    if (s.cells.finished && handlerOutcomeIsTitle(s) && audio != nullptr) {
        deadline = audio->digitalDeadline(s.flow.presentationNow());
    } else if (s.cells.panel != nullptr) {
        deadline = vornControlPanelDeadline(s);
    } else if (handlerPanelAskedReady(s)) {
        deadline = s.flow.presentationNow();  // the panel Tab asked for opens now
    } else {
        deadline = s.flow.nextPresentationDeadline();
    }
    if (audio != nullptr) {
        const std::optional<std::uint64_t> sound = audio->deadline();
        // The earlier time wins: with a picture due at 900 and sound at 700 the result is 700. If
        // nothing else is due, the sound's deadline stands alone, and with neither the result is
        // empty.
        if (sound.has_value() && (!deadline.has_value() || *sound < *deadline)) deadline = sound;
    }
    return deadline;
}

bool handlerFinished(VornGameplaySession& s) {
    handlerWriteEnding(s);
    if (!s.cells.finished) return false;
    VornProgramState* program = s.services.programState;
    if (handlerOutcomeIsTitle(s) && program != nullptr && program->audio != nullptr) {
        // The current sound options are passed on before the question, so the audio judges its
        // teardown by them. Until it is ready the answer stays false, although the session itself
        // is done.
        program->audio->observeOptions(s.party.soundOptions.get());
        return program->audio->titleTeardownReady(s.flow.presentationNow());
    }
    return true;
}

InputContext handlerInputContext(VornGameplaySession& s, const std::shared_ptr<const IndexedFrame>& frame) {
    if (s.cells.panel != nullptr) {
        // The panel's context replaces the flow's completely, so input meant for the picture
        // underneath is not offered while a panel is open.
        vornCheckPanelBoundary(s);
        InputContext context = s.cells.panel->inputContext(frame);
        context.generation |= kHandlerPanelEpochBit;
        return context;
    }
    InputContext context = s.flow.inputContext(frame);
    // Matches the condition in handlerAction: Tab is announced as the panel key only when a
    // factory exists to build the panel.
    context.tabOpensPanel = static_cast<bool>(s.services.controlPanelFactory);
    if (s.cells.resumePending) {
        // Nothing is taken until the idle update completed the resumed input.
        context.acceptsInput = false;
        context.restWhileBusy = false;
        context.navigateWhileBusy = false;
    }
    return context;
}

}  // namespace

VornSessionCells::VornSessionCells() = default;
// Copies of the callbacks that outlive the cells become inert.
VornSessionCells::~VornSessionCells() { *alive = false; }

std::string vornSessionMapTitle(std::uint16_t map, const VornPartyState& party) {
    return "Kestrin - Map " + std::to_string(map) + " - " + vornInventorySummary(party);
}

// Requests 1 and 4 share one ending and 2 and 5 another. All other values take the default, so 0,
// 3 and 6 give HollinEnding and an unknown number is not an error.
VornSessionOutcome::Kind vornEndingOutcomeKind(std::uint32_t endingRequest) {
    switch (endingRequest) {
        case 1:
        case 4:
            return VornSessionOutcome::Kind::UmbraneEnding;
        case 2:
        case 5:
            return VornSessionOutcome::Kind::WorldEnding;
        default:
            return VornSessionOutcome::Kind::HollinEnding;
    }
}

std::optional<IndexedFrame> vornGameplayAction(VornGameplaySession& session, const InputAction& action,
                                               std::optional<std::uint64_t> generation,
                                               const std::shared_ptr<const IndexedFrame>& shown) {
    if (!handlerAlive(session)) return std::nullopt;
    // The window's three action callbacks and the flow dispatcher meet here. The resume step
    // follows outside the fence and learns whether a picture was made; when the action throws, it
    // is not reached.
    std::optional<IndexedFrame> frame =
        handlerFaultFenced(session, [&] { return handlerAction(session, action, generation, shown); });
    vornResumeStep(session, frame.has_value());
    return frame;
}

SdlWindow::FrameUpdateHandler vornGameplayFrameHandler(VornGameplaySession& session) {
    VornGameplaySession* s = &session;
    // Each callback keeps a raw session pointer and its own share of the flag, and reads the flag
    // first. The session must therefore stay at its address while the flag is true.
    const std::shared_ptr<bool> alive = session.cells.alive;
    using Frame = SdlWindow::Frame;
    SdlWindow::FrameUpdateHandler h;
    h.action = [s, alive](const InputAction& action) -> std::optional<IndexedFrame> {
        if (!*alive) return std::nullopt;
        return vornGameplayAction(*s, action, std::nullopt, nullptr);
    };
    h.beginCycle = [s, alive](std::uint64_t cycle) {
        if (!*alive) return;
        // A closed session is reported as an error at the start of a cycle, whereas the other
        // callbacks answer quietly. With a panel open the flow is not told of the cycle.
        if (!s->cells.open) throw std::runtime_error("Gameplay session is closed");
        if (s->audioStep) s->audioStep();
        if (s->cells.panel != nullptr) {
            vornCheckPanelBoundary(*s);
        } else {
            s->flow.beginCycle(cycle);
        }
    };
    h.nextDeadline = [s, alive]() -> std::optional<std::uint64_t> {
        if (!*alive) return std::nullopt;
        return handlerDeadline(*s);
    };
    h.presentationNow = [s, alive]() -> std::uint64_t {
        // After the session has gone the window's own clock answers, so a caller still gets a
        // usable time.
        if (!*alive) return SdlWindow::presentationNanoseconds();
        return s->flow.presentationNow();
    };
    h.stillCurrent = [s, alive]() {
        if (!*alive) return false;
        if (s->cells.panel != nullptr) vornCheckPanelBoundary(*s);
        return s->cells.open && s->flow.encounterFrameCurrent();
    };
    h.frameCurrent = [s, alive](const Frame& frame) {
        if (!*alive) return false;
        // A panel frame is current when it is the panel's present token and the panel is not
        // retired. Otherwise the flow's last sealed frame counts, and a null frame passes only
        // without an encounter.
        if (s->cells.panel != nullptr) return !s->cells.panel->retired && frame == s->cells.panel->token();
        const VornEventFlow& flow = s->flow;
        return flow.encounterFrameCurrent() && frame == flow.frame.sealed &&
               (frame != nullptr || flow.encounter == nullptr);
    };
    h.frameOwnsInput = [s, alive](const Frame& frame) {
        if (!*alive) return false;
        if (s->cells.panel != nullptr) {
            // Being current is not enough to own input: the frame must be the one whose hand-off
            // is complete. A panel picture that has been drawn but not handed over is current and
            // still takes no keys.
            return !s->cells.panel->retired && frame != nullptr && frame == s->cells.panel->inputFrame;
        }
        const VornEventFlow& flow = s->flow;
        return !flow.closed && !flow.journeyHandoffPending && flow.encounterFrameCurrent() &&
               frame == flow.inputFrame && (frame != nullptr || flow.encounter == nullptr);
    };
    h.completeInput = [s, alive](const Frame& frame) {
        if (!*alive) return;
        if (s->cells.panel != nullptr) {
            vornCheckPanelBoundary(*s);
            s->cells.panel->completeInput(frame);
            return;
        }
        s->flow.completeInputHandoff(frame);
        s->handoff.retain();
    };
    h.presented = [s, alive](const Frame& frame) {
        if (!*alive) return;
        if (s->cells.panel != nullptr) {
            vornCheckPanelBoundary(*s);
            s->cells.panel->presented(frame);
            return;
        }
        s->flow.framePresented(frame, true);
        s->handoff.retain();
        // Frames are named by their token: a copy of the first frame is the
        // first frame.
        if (s->cells.resumePending && frame != nullptr && frame == s->cells.firstFrame) {
            s->cells.resumePresented = true;
        }
    };
    h.abandon = [s, alive]() {
        if (!*alive) return;
        // Abandoning fails the outstanding hand-off, if there is a ticket, and writes no resume
        // point, unlike close. The shared flag is cleared last, which makes all callbacks of the
        // session inert at once.
        if (s->handoff.ticket().has_value()) s->flow.failEncounterHandoff(*s->handoff.ticket());
        s->cells.open = false;
        *alive = false;
    };
    h.close = [s, alive]() {
        if (!*alive) return;
        // Play is left: its resume point is written while the flow is still
        // the game as the player left it.
        vornResumeEnd(*s, vornResumeEndOf(*s, true));
        s->flow.closeGameplay();
        s->cells.open = false;
        *alive = false;
    };
    h.finished = [s, alive]() {
        // A session that is gone counts as finished, so a loop waiting for this answer can end.
        if (!*alive) return true;
        return handlerFinished(*s);
    };
    h.inputContext = [s, alive](const Frame& frame) {
        if (!*alive) return InputContext{};
        return handlerInputContext(*s, frame);
    };
    if (session.flow.drawDialogSprite) {
        h.drawButtonFeedback = [s, alive](IndexedFrame& frame, const InputButton& button) {
            if (!*alive) return;
            // Remembered before drawing, so the check after the sprite call belongs to the same
            // situation as the one before it.
            const bool panel = s->cells.panel != nullptr;
            if (panel) vornCheckPanelBoundary(*s);
            if (s->flow.drawDialogSprite) {
                try {
                    // Setting the lowest bit picks the odd frame of a pair: frame 4 becomes 5, and
                    // 5 stays 5.
                    s->flow.drawDialogSprite(frame, button.sprite, button.frame | 1U, button.x, button.y);
                } catch (const std::exception& failure) {
                    // A pressed look the game data cannot give is left out;
                    // the key itself tells what it meets.
                    if (vornGameFolderFault(failure) == nullptr) throw;
                }
            }
            if (panel) vornCheckPanelBoundary(*s);
        };
    }
    // Read once while the callbacks are built and not updated when a journey opens or ends later.
    h.escapeNeedsCurrentStamp = handlerJourneyOpen(session.flow);
    h.ignoreMouseButtons = false;
    if (session.flow.dosTexts != nullptr) h.russianKeyboard = session.flow.dosTexts->keyboard;
    h.frameStamp = [s, alive]() -> std::optional<std::uint64_t> {
        if (!*alive) return std::nullopt;
        return handlerFlowGeneration(s->flow);
    };
    h.actionAt = [s, alive](const InputAction& action, std::uint64_t stamp) -> std::optional<IndexedFrame> {
        if (!*alive) return std::nullopt;
        return vornGameplayAction(*s, action, stamp, nullptr);
    };
    h.actionFor = [s, alive](const InputAction& action, std::uint64_t stamp,
                             const Frame& shown) -> std::optional<IndexedFrame> {
        if (!*alive) return std::nullopt;
        return vornGameplayAction(*s, action, stamp, shown);
    };
    return h;
}

std::function<bool()> vornGameplayEscape(VornGameplaySession& session) {
    VornGameplaySession* s = &session;
    const std::shared_ptr<bool> alive = session.cells.alive;
    return [s, alive]() {
        if (!*alive) return false;
        // An open panel claims Escape without asking the flow, whose own answer counts only when
        // no panel is there.
        if (s->cells.panel != nullptr) return true;
        return s->flow.handlesEscape();
    };
}

std::function<std::optional<IndexedFrame>()> vornGameplayIdle(VornGameplaySession& session) {
    VornGameplaySession* s = &session;
    const std::shared_ptr<bool> alive = session.cells.alive;
    return [s, alive]() -> std::optional<IndexedFrame> {
        if (!*alive) return std::nullopt;
        // Idle steps get the same fence as actions, so damaged data met during an animation is
        // told and play can go on. The resume step is marked as coming from idle by its last
        // argument.
        std::optional<IndexedFrame> frame = handlerFaultFenced(*s, [s] { return handlerIdle(*s); });
        vornResumeStep(*s, frame.has_value(), true);
        return frame;
    };
}

std::function<std::string()> vornGameplayStatusText(VornGameplaySession& session) {
    VornGameplaySession* s = &session;
    const std::shared_ptr<bool> alive = session.cells.alive;
    // The run settles plain title before it builds this callback; a copy
    // keeps it for the answers given after the session has gone.
    const bool plain = session.cells.plainTitle;
    return [s, alive, plain]() -> std::string {
        if (!*alive) return plain ? "Kestrin" : "Kestrin - Session closed";
        if (plain) return "Kestrin";
        // Only this branch reads the cells, and it is reached with a live session; the plain title
        // and the closed text need nothing from it.
        return handlerFenced(*s, [s]() -> std::string { return s->cells.statusText; });
    };
}

std::function<std::optional<IndexedFrame>(const InputAction&)> vornGameplayFlowDispatcher(
    VornGameplaySession& session) {
    VornGameplaySession* s = &session;
    const std::shared_ptr<bool> alive = session.cells.alive;
    return [s, alive](const InputAction& action) -> std::optional<IndexedFrame> {
        if (!*alive) return std::nullopt;
        // The action is stamped with the present generation and the sealed frame, so it cannot be
        // stale in itself. The frame check still drops it while the input hand-off of that sealed
        // frame is outstanding.
        return vornGameplayAction(*s, action, handlerFlowGeneration(s->flow), s->flow.frame.sealed);
    };
}

std::function<void(std::optional<VornSaveSnapshot>&)> vornGameplayForcedSave(VornGameplaySession& session) {
    VornGameplaySession* s = &session;
    // Holds the session pointer without the alive flag, so it may be called only while the session
    // exists.
    return [s](std::optional<VornSaveSnapshot>& cache) {
        VornGameplayServices& services = s->services;
        if (services.committedSlot.has_value() && services.slotPublisher) {
            // Copied before the save starts, so the publisher writes to this slot even if
            // committedSlot changes meanwhile.
            const std::uint32_t slot = *services.committedSlot;
            const VornSavePublisher publisher = [&services, slot](const VornSaveSnapshot& snapshot,
                                                                  const std::function<void()>& commit) {
                // The Inn's and the ending's saves have no screen to wait
                // on: a writer lock another copy holds is awaited for a
                // moment no one feels, then refused in the player's words.
                const auto started = std::chrono::steady_clock::now();
                const VornSaveFile::StepHook hook = [started](VornSaveFile::Operation step) {
                    // True tells the writer to give up, and that happens only at the lock step:
                    // after 499 ms it keeps waiting, from 500 ms on it stops. The time runs from
                    // the call of the publisher, not from the start of the save.
                    return step == VornSaveFile::Operation::AwaitLock &&
                           std::chrono::steady_clock::now() - started >= kHandlerForcedLockWait;
                };
                services.slotPublisher(slot, snapshot, hook, commit);
            };
            vornSaveGameplay(services, s->world, s->party, s->camera, s->flags, s->flow, {}, s->probe, &s->checkSlot,
                             publisher, &cache);
            // Reached only when the save returned without an exception, and only for a slot; the
            // file path below does not call it.
            vornResumeSaved(*s);
        } else if (!s->cells.saveTarget.has_value()) {
            // With neither slot nor file nothing is written, but the dismissed lodging still has
            // to be settled in the live state.
            VornSaveState::settleDismissedLodging(s->party, s->camera, s->flags, s->world);
        } else {
            vornSaveGameplay(services, s->world, s->party, s->camera, s->flags, s->flow, *s->cells.saveTarget,
                             s->probe, &s->checkSlot, {}, &cache);
        }
    };
}

VornEventFlow::EncounterCompositionProvider vornGameplayMonsterComposition(const VornGameplayServices& services,
                                                                          VornWorld& world, VornPartyState& party,
                                                                          VornCamera& camera, VornGameFlags& flags) {
    return [&services, &world, &party, &camera, &flags](std::uint64_t generation, VornMonsterAppearance appearance) {
        // The guard is made before the composition runs, so it can notice changes made meanwhile.
        // The captured references must outlive the provider; the camera is passed on as a copy.
        VornRestoreGuard guard(world, party, camera, flags);
        const VornRestoreGuard::Providers providers(guard, world, {});
        try {
            VornEventFlow::Composition composition =
                services.appearanceComposition(world, party, VornCamera(camera), generation, appearance);
            // check() marks the guard stale and throws when an owner changed.
            if (!guard.current()) guard.check();
            return composition;
        } catch (...) {
            // If an owner changed, this throws first and its exception replaces the one being
            // handled; otherwise the original failure goes on unchanged.
            guard.check();
            throw;
        }
    };
}

}  // namespace kestrin
