#include "app/control_panel.h"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/resume_point.h"
#include "app/session_save.h"
#include "audio/audio.h"
#include "data/game_folder_fault.h"
#include "flow/journey/encounter_flow.h"
#include "flow/play_time.h"
#include "formats/dos_text.h"
#include "formats/text_renderer.h"
#include "front/title_flow.h"
#include "host/system.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat.h"
#include "saves/save_failure.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

// What the panel shows for a failure of one of its steps: a fault of the
// game folder in the player's words (its cause goes to the log), anything
// else as its message.
std::string panelFailureText(VornGameplaySession& s, const std::exception& failure) {
    if (vornGameFolderFault(failure) != nullptr) return s.flow.faultSentence(failure);
    return failure.what();
}

bool panelJourneyOpen(const VornEventFlow& flow) {
    return flow.encounter != nullptr && flow.encounter->journeyMode && !flow.encounter->failed;
}

bool panelCombatRuns(const VornEventFlow& flow) {
    return flow.encounter != nullptr && flow.encounter->combat != nullptr;
}

// The guard the panel's work runs under and the journey state it was opened
// against: the journey's own guard while a journey is open outside a fight,
// else a fresh guard over the live owners.
void panelRefreshBoundary(VornGameplaySession& s) {
    VornSessionCells& cells = s.cells;
    if (panelJourneyOpen(s.flow) && !panelCombatRuns(s.flow) && s.flow.encounter->guard != nullptr) {
        cells.panelGuard = s.flow.encounter->guard;
    } else {
        cells.panelGuard = std::make_shared<VornRestoreGuard>(s.world, s.party, s.camera, s.flags);
    }
    if (s.flow.encounter != nullptr) {
        cells.panelTicket = s.flow.encounter->ticket();
    } else {
        cells.panelTicket.reset();
    }
}

std::function<void()> panelBoundaryCheck(VornGameplaySession& s) {
    return [&s] { vornCheckPanelBoundary(s); };
}

// Lends the check slot a check for the scope; the previous one comes back
// on every way out.
struct PanelSlotLoan {
    PanelSlotLoan(VornCheckSlot& slot, VornCheckSlot check) : slot_(slot), previous_(std::move(slot)) {
        slot_ = std::move(check);
    }
    ~PanelSlotLoan() { slot_ = std::move(previous_); }
    PanelSlotLoan(const PanelSlotLoan&) = delete;
    PanelSlotLoan& operator=(const PanelSlotLoan&) = delete;
    VornCheckSlot& slot_;
    VornCheckSlot previous_;
};

struct PanelBusyScope {
    explicit PanelBusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~PanelBusyScope() { flag_ = false; }
    PanelBusyScope(const PanelBusyScope&) = delete;
    PanelBusyScope& operator=(const PanelBusyScope&) = delete;
    bool& flag_;
};

// Publishes changed sound options to the flow and the audio engine.
void panelApplySound(VornGameplaySession& s) {
    VornTitleFlow& panel = *s.cells.panel;
    const VornSoundOptions options = panel.services.soundOptions;
    const std::optional<std::uint32_t> code = std::exchange(panel.changedOption, std::nullopt);
    if (options == s.party.soundOptions.get()) return;
    vornCheckPanelBoundary(s);
    if (!s.flow.configureSound(options)) {
        if (s.cells.panelRefusal == nullptr) throw std::logic_error("Control panel sound publication refused");
        // The screen under the panel holds the journey still: the switches
        // stay as they were.
        panel.soundOptions(s.party.soundOptions.get());
        panel.panelFailure(s.cells.panelRefusal->sound);
        return;
    }
    s.handoff.retain();
    panelRefreshBoundary(s);
    VornProgramState* program = s.services.programState;
    if (program == nullptr || program->audio == nullptr) return;
    VornAudio& audio = *program->audio;
    if (code == 1U) {
        audio.toggleMusic(options.music != 0, s.flow.presentationNow());
        audio.observeOptions(options);
    } else if (code.has_value()) {
        audio.observeOptions(options);
        if (*code == 0 && options.effects != 0) audio.effect(20, s.flow.presentationNow());
    } else {
        audio.observeOptions(options);
    }
}

// Forgets the panel and its boundary.
void panelForget(VornSessionCells& cells) {
    cells.panel.reset();
    cells.panelGuard.reset();
    cells.panelTicket.reset();
    cells.underPanel.reset();
    cells.panelRefusal = nullptr;
}

// Closes the panel; the game goes on with its completed exploration input,
// or, over a screen that does not save, with that screen shown again.
IndexedFrame panelClose(VornGameplaySession& s) {
    const bool overScreen = s.cells.panelRefusal != nullptr;
    panelForget(s.cells);
    s.flow.inputContextIdentity.reset();
    IndexedFrame frame = overScreen ? s.flow.shownAgain() : s.flow.completeExplorationInput();
    s.handoff.retain();
    return frame;
}

// The panel never waits out of sight for a writer lock another copy holds:
// the writer gives the wait up at once and the panel shows it instead.
bool panelLockHook(VornSaveFile::Operation step) { return step == VornSaveFile::Operation::AwaitLock; }

void panelSave(VornGameplaySession& s, const VornSessionEntry& entry) {
    VornSessionCells& cells = s.cells;
    if (!s.flow.canSave() || !panelJourneyOpen(s.flow)) throw std::logic_error("Panel save authorization changed");
    VornGameplayServices saving(s.services);
    saving.saveName = entry.name;
    vornCheckPanelBoundary(s);
    try {
        const VornGameplayServices& services = s.services;
        const std::uint32_t slot = entry.slot;
        const VornSavePublisher publisher = [&services, slot](const VornSaveSnapshot& snapshot,
                                                              const std::function<void()>& commit) {
            services.slotPublisher(slot, snapshot, panelLockHook, commit);
        };
        vornSaveGameplay(saving, s.world, s.party, s.camera, s.flags, s.flow, entry.savePath, s.probe, &s.checkSlot,
                         publisher, nullptr);
    } catch (const std::exception& e) {
        s.handoff.retain();
        if (!s.flow.encounterFrameCurrent()) throw;
        panelRefreshBoundary(s);
        vornCheckPanelBoundary(s);
        // Kept from starting by another copy's writer lock: the wait shows.
        if (cells.saveWait.waitOrTell(*cells.panel, e, entry)) return;
        // The cause in the player's words; the message goes to the log.
        const std::string text = vornSaveFailureNotice(
            e, s.flow.dosTexts != nullptr ? s.flow.dosTexts->scalar("SAVE_AS_SPACE") : std::string_view(e.what()));
        cells.panel->panelResult(text, false);
        return;
    }
    s.handoff.retain();
    panelRefreshBoundary(s);
    vornCheckPanelBoundary(s);
    s.services.committedSlot = entry.slot;
    s.services.saveName = entry.name;
    // The resume point follows the game's slot and is never older than it.
    vornResumeSaved(s);
    cells.panel->panelCurrent(entry.slot, entry.name);
    cells.statusText = "Kestrin - Game saved.";
    try {
        const VornRestoreGuard::Providers providers(*cells.panelGuard, s.world, panelBoundaryCheck(s));
        if (s.flow.dosTexts == nullptr) throw std::logic_error("DOS dialog text provider is missing");
        const std::string text =
            vornDialogFormat(s.flow.dosTexts->scalar("SAVED_NOTICE"), {vornLiteralText(entry.name)});
        cells.panel->panelResult(text, true);
        vornCheckPanelBoundary(s);
    } catch (const std::exception& e) {
        vornCheckPanelBoundary(s);
        std::cerr << "Game saved; confirmation presentation failed: " << e.what() << '\n';
        cells.statusText = "Kestrin - Game saved; confirmation unavailable.";
        cells.panel->panelResult("Game saved. Confirmation unavailable.", false);
    }
}

void panelLoad(VornGameplaySession& s, const VornSessionEntry& entry) {
    VornSessionCells& cells = s.cells;
    if (!s.flow.canSave() || !panelJourneyOpen(s.flow)) throw std::logic_error("Panel load authorization changed");
    const PanelSlotLoan loan(s.checkSlot, panelBoundaryCheck(s));
    try {
        vornCheckPanelBoundary(s);
        const VornRestoreGuard::Providers providers(*cells.panelGuard, s.world, {});
        if (entry.snapshot == nullptr) throw std::logic_error("Missing immutable Load candidate");
        {
            // Proves the chosen save restores before the session ends for it.
            VornWorld scratchWorld(s.services.map, s.services.objectFile);
            VornPartyState scratchParty;
            VornCamera scratchCamera;
            VornGameFlags scratchFlags;
            VornSaveState::restoreBeforeGameplay(*entry.snapshot, s.services.resources, scratchParty, scratchCamera,
                                                 scratchFlags, scratchWorld, s.probe);
        }
        vornCheckPanelBoundary(s);
        if (s.services.outcome == nullptr) throw std::logic_error("Missing Load session outcome");
        s.services.outcome->kind = VornSessionOutcome::Kind::Continue;
        s.services.outcome->entry = entry;
        s.services.outcome->endingScore = entry.endingScore;
        cells.finished = true;
    } catch (const std::exception& e) {
        vornCheckPanelBoundary(s);
        cells.panel->loadFailure(panelFailureText(s, e));
    }
}

}  // namespace

void vornCheckPanelBoundary(VornGameplaySession& s) {
    const VornSessionCells& cells = s.cells;
    const VornEventFlow& flow = s.flow;
    const bool stale =
        !cells.open || cells.panel == nullptr || cells.panelGuard == nullptr || flow.closed ||
        flow.journeyHandoffPending || !flow.encounterFrameCurrent() || cells.underPanel != flow.inputFrame ||
        (flow.encounter != nullptr && cells.underPanel == nullptr) ||
        (cells.panelTicket.has_value() && (flow.encounter == nullptr || !flow.encounter->current(*cells.panelTicket)));
    if (stale) throw std::logic_error("Stale control panel boundary");
    // check() marks the guard stale and throws when an owner changed.
    if (!cells.panelGuard->current()) cells.panelGuard->check();
}

std::optional<IndexedFrame> vornOpenControlPanel(VornGameplaySession& s,
                                                 const std::shared_ptr<const IndexedFrame>& shown) {
    VornSessionCells& cells = s.cells;
    VornEventFlow& flow = s.flow;
    const bool inCombat = panelCombatRuns(flow);
    const std::shared_ptr<const IndexedFrame> under = shown != nullptr ? shown : flow.frame.sealed;
    const InputContext context = flow.inputContext(under);
    const bool developer = s.services.fixtureCamera.has_value() && flow.encounter != nullptr &&
                           flow.encounterFrameCurrent() && flow.encounter->journeyQuiet() && !flow.blocksGameplay() &&
                           flow.inventory.view == 0;
    const bool fight = inCombat && context.acceptsInput && context.dialog == nullptr &&
                       flow.encounter->combat->phase() == 1;
    // Any other screen of the game that takes input: the panel opens over
    // it too, so that Quit and the sound switches are never out of reach,
    // and says why it saves nothing there. The party's death and an ending
    // play to their end.
    const bool overScreen = !developer && !fight && !flow.canSave();
    if (overScreen && (!context.acceptsInput || flow.endingPending || flow.deathFrames || flow.innClosing ||
                       flow.closed)) {
        return std::nullopt;
    }

    cells.underPanel = under;
    panelRefreshBoundary(s);
    // A panel that cannot be made leaves nothing of itself behind.
    struct Unmade {
        VornSessionCells& cells;
        bool made = false;
        ~Unmade() {
            if (!made) panelForget(cells);
        }
    } unmade{cells};
    {
        const VornRestoreGuard::Providers providers(*cells.panelGuard, s.world, {});
        const bool saveRestricted = (s.world.map(s.camera.map).geometry.flags & 0x8000U) != 0;
        const bool savingAllowed =
            panelJourneyOpen(flow) && s.services.savingDisabledReason == nullptr && !overScreen;
        const std::string name = s.services.saveName.value_or("");
        cells.panel.reset();
        cells.panel = s.services.controlPanelFactory(flow.frame, inCombat, saveRestricted, savingAllowed,
                                                     s.services.committedSlot, name);
        if (cells.panel == nullptr) throw std::logic_error("Control panel factory built no panel");
        if (overScreen) {
            cells.panelRefusal = context.dialog != nullptr ? &kVornPanelOverScreen : &kVornPanelOverMoment;
            if (s.services.savingDisabledReason == nullptr) {
                cells.panel->services.unavailableReason = cells.panelRefusal->save;
            }
        }
        cells.panelGuard->check();
        VornProgramState* program = s.services.programState;
        VornPartyState* party = &s.party;
        // DOS seconds of the sample in the low half, the play time in the high.
        cells.panel->services.panelClocks = [program, party]() -> std::uint64_t {
            if (program == nullptr) throw std::logic_error("Missing gameplay program state");
            const VornPlayTimeSample sample = vornSamplePlayTime(*program, *party);
            return (std::uint64_t{sample.playTime} << 32) | sample.dosSeconds;
        };
        cells.panel->soundOptions(s.party.soundOptions.get());
        panelApplySound(s);
    }
    vornCheckPanelBoundary(s);
    unmade.made = true;
    return cells.panel->canvas;
}

std::optional<IndexedFrame> vornControlPanelStep(VornGameplaySession& s, const InputAction& action,
                                                 const std::shared_ptr<const IndexedFrame>& shown) {
    VornSessionCells& cells = s.cells;
    if (!cells.open || cells.busy) return std::nullopt;
    const PanelBusyScope busy(cells.busy);
    VornTitleFlow& panel = *cells.panel;
    if (panel.retired) return std::nullopt;
    // Input belongs to the frame the player saw: the one the panel took input
    // on. A newer picture that only a timer drew (the name cursor's blink)
    // may already wait for its presentation; a key pressed meanwhile is still
    // the player's. A change made by input drops the panel's input frame, so
    // a key on a picture that input replaced is refused all the same.
    const VornTitleFlow::FrameToken frame = shown != nullptr ? shown : panel.token();
    if (frame == nullptr || frame != panel.inputFrame) return std::nullopt;
    vornCheckPanelBoundary(s);
    {
        const VornRestoreGuard::Providers providers(*cells.panelGuard, s.world, panelBoundaryCheck(s));
        try {
            (void)panel.handle(action, frame);
        } catch (const std::exception& e) {
            vornCheckPanelBoundary(s);
            panel.panelFailure(panelFailureText(s, e));
        }
    }
    vornCheckPanelBoundary(s);
    panelApplySound(s);
    if (panel.retired) return panelClose(s);
    if (panel.pendingEntry.has_value()) {
        // Taken, so that the entry is acted on once.
        const VornSessionEntry entry = *std::exchange(panel.pendingEntry, std::nullopt);
        switch (entry.kind) {
            case VornSessionEntry::Kind::PanelSave:
                panelSave(s, entry);
                break;
            case VornSessionEntry::Kind::LoadSlot:
                panelLoad(s, entry);
                break;
            case VornSessionEntry::Kind::Quit: {
                VornProgramState* program = s.services.programState;
                if (program != nullptr && program->audio != nullptr) program->audio->stopCd(s.flow.presentationNow());
                std::cerr << "Quit the game from the control panel.\n";
                cells.finished = true;
                break;
            }
            case VornSessionEntry::Kind::VaDovezi: {
                vornCheckPanelBoundary(s);
                if (cells.panelRefusal != nullptr) {
                    panel.panelFailure(cells.panelRefusal->save);
                    break;
                }
                const bool fight = panelCombatRuns(s.flow);
                std::optional<IndexedFrame> rescued = s.flow.vaDovezi();
                if (!rescued.has_value()) {
                    panel.panelFailure("not supported yet");
                    break;
                }
                if (!fight) return panelClose(s);
                panelForget(cells);
                s.flow.inputContextIdentity.reset();
                s.handoff.retain();
                return rescued;
            }
            default:
                break;
        }
    }
    vornCheckPanelBoundary(s);
    return cells.panel->canvas;
}

std::optional<IndexedFrame> vornControlPanelTimer(VornGameplaySession& s, std::uint64_t milliseconds) {
    VornTitleFlow& panel = *s.cells.panel;
    std::optional<IndexedFrame> frame = panel.animate(milliseconds);
    if (!panel.pendingEntry.has_value() || panel.pendingEntry->kind != VornSessionEntry::Kind::PanelSave) {
        return frame;
    }
    // A save's wait ended: taken, so that the save is tried once.
    const VornSessionEntry entry = *std::exchange(panel.pendingEntry, std::nullopt);
    panelSave(s, entry);
    vornCheckPanelBoundary(s);
    return s.cells.panel->canvas;
}

std::optional<std::uint64_t> vornControlPanelDeadline(VornGameplaySession& s) {
    return s.cells.panel->deadline();
}

}  // namespace kestrin
