// How a running play session answers the window's frame loop: the frame
// update handler and the three loose callbacks (Escape, idle frame, window
// title), F9, the way the session decides it is finished and with which
// outcome, a step that damaged game data failed (told by the flow, or on the
// title when the game cannot go on), and
// the two callbacks the session gives its event flow (the forced save and the
// monster-appearance composition).
//
// Every callback works on one `VornGameplaySession`, which the session run
// owns on its stack for the whole call. The callbacks hold a pointer to it
// and the shared alive token: once the run has cleared the token, a copy of a
// callback that the loop still holds answers as for a session that is gone
// and never touches the session again. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/encounter_handoff.h"
#include "app/gameplay_services.h"
#include "app/guarded_provider.h"
#include "app/save_wait.h"
#include "app/session_wiring.h"
#include "flow/event_flow.h"
#include "graphics/indexed_frame.h"
#include "input/input_action.h"
#include "input/input_context.h"
#include "platform/sdl_window.h"

namespace kestrin {

class VornRestoreGuard;
class VornTitleFlow;
struct VornResumePoint;

// The cells the callbacks share; the session run owns them.
// What F9 without a file to save into says on the view: in a game of the
// title's slots, which saves from the control panel, and in a developer
// session started without --save-file. The log has the longer refusal.
inline constexpr const char* kVornF9SlotGameNotice = "F9 does not save here: save from the control panel (Tab).";
inline constexpr const char* kVornF9NoTargetNotice = "F9 saves nothing: no --save-file was given.";

// What the control panel answers over a screen (a dialog is up: a shop, a
// page, the sheet) or a moment (a monster in sight, a step still going on)
// on which the game does not save.
struct VornPanelRefusal {
    const char* save;   // Save, Save as, Load and the rescue
    const char* sound;  // a sound switch
};
inline constexpr VornPanelRefusal kVornPanelOverScreen{"Close this screen first to save or load.",
                                                       "Close this screen first to change the sound."};
inline constexpr VornPanelRefusal kVornPanelOverMoment{"The game cannot be saved or loaded just now.",
                                                       "The sound cannot be changed just now."};

struct VornSessionCells {
    std::shared_ptr<bool> alive = std::make_shared<bool>(false);
    bool open = true;
    bool finished = false;
    bool busy = false;  // one guard for the action and the idle callbacks
    bool resumePending = false;
    bool resumePresented = false;
    bool plainTitle = false;  // the window title is the program name only
    std::unique_ptr<VornTitleFlow> panel;
    std::shared_ptr<VornRestoreGuard> panelGuard;
    std::optional<VornEncounterFlow::Ticket> panelTicket;
    std::shared_ptr<const IndexedFrame> underPanel;  // the gameplay frame the panel opened over
    // Set while the panel stands over a screen or a moment on which the game
    // does not save (a shop, a page, the sheet, a monster in sight): what it
    // answers instead of saving, loading, rescuing or switching the sound.
    // Closing it shows that screen again.
    const VornPanelRefusal* panelRefusal = nullptr;
    // Tab put an acknowledgement away: the panel opens once the picture
    // that follows takes input, unless another key comes first.
    bool panelAsked = false;
    std::string statusText;
    std::optional<std::filesystem::path> saveTarget;  // F9's developer target
    // The panel's save waiting on screen for a writer lock another copy holds.
    VornSaveWait saveWait;
    // The frame token of the session's first frame, as the loop presents it.
    std::shared_ptr<const IndexedFrame> firstFrame;

    VornSessionCells();
    ~VornSessionCells();
    VornSessionCells(const VornSessionCells&) = delete;
    VornSessionCells& operator=(const VornSessionCells&) = delete;
};

// The owners a running session works on; all belong to the session run.
struct VornGameplaySession {
    const Application& application;
    VornGameplayServices& services;  // the session's copy
    VornWorld& world;
    VornPartyState& party;
    VornCamera& camera;
    VornGameFlags& flags;
    VornEventFlow& flow;
    EncounterHandoff& handoff;
    VornCheckSlot& checkSlot;
    VornSaveState::Callback probe;  // the session's composition probe
    std::function<void()> audioStep;
    VornSessionCells& cells;
    // The session's resume point; null: it keeps none.
    VornResumePoint* resume = nullptr;
};

// The window title while a session is open: "Kestrin - Map <n> - " and the
// party's inventory summary.
std::string vornSessionMapTitle(std::uint16_t map, const VornPartyState& party);

// The handler the frame loop drives (fields as `SdlWindow::FrameUpdateHandler`
// names them). The first flag byte is set when the flow plays an open journey
// now; the keyboard is the flow's DOS texts' one.
SdlWindow::FrameUpdateHandler vornGameplayFrameHandler(VornGameplaySession& session);

// The three loose callbacks of the window runner.
std::function<bool()> vornGameplayEscape(VornGameplaySession& session);
std::function<std::optional<IndexedFrame>()> vornGameplayIdle(VornGameplaySession& session);
std::function<std::string()> vornGameplayStatusText(VornGameplaySession& session);

// The action callback: one input action, an optional input generation and
// the frame it was made on (may be null); the next frame or none.
std::optional<IndexedFrame> vornGameplayAction(VornGameplaySession& session, const InputAction& action,
                                               std::optional<std::uint64_t> generation,
                                               const std::shared_ptr<const IndexedFrame>& shown);

// The flow-side dispatcher (the flow's control-panel hook): an action fed
// with the flow's own current input generation and current frame.
std::function<std::optional<IndexedFrame>(const InputAction&)> vornGameplayFlowDispatcher(
    VornGameplaySession& session);

// The flow's forced save (the ending's save transaction): through the
// committed slot's publisher when the session has one, a plain lodging
// settlement without a save path, else to the save path.
std::function<void(std::optional<VornSaveSnapshot>&)> vornGameplayForcedSave(VornGameplaySession& session);

// The flow's monster-appearance composition over the live owners, fenced by
// a fresh restore guard: std::logic_error "preparation owner preimage
// changed" when the composition changed an owner.
VornEventFlow::EncounterCompositionProvider vornGameplayMonsterComposition(const VornGameplayServices& services,
                                                                          VornWorld& world, VornPartyState& party,
                                                                          VornCamera& camera, VornGameFlags& flags);

// The outcome kind of an ending score by the flow's pending ending request.
VornSessionOutcome::Kind vornEndingOutcomeKind(std::uint32_t endingRequest);

}  // namespace kestrin
