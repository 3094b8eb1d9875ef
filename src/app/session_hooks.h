// The play session's ties to the screen and to the managed save slots: the
// flow hook that installs the drawing, text, sound and report callbacks into
// a newly built event flow, the window runner, the control-panel factory that
// builds the in-game panel as a title flow over the game frame, and the slot
// publisher. They all close over one `VornSessionHookState`, which the
// session's start-up owns for the whole call; every hook made from it must
// not outlive it. Callbacks that read map art take the map of the camera in
// the state's camera slot when they run, so they follow the party from map to
// map without being installed again. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/gameplay_services.h"
#include "data/game_installation.h"
#include "data/scene_archive.h"
#include "front/save_slot_listing.h"
#include "graphics/indexed_frame.h"
#include "model/movement.h"
#include "model/world_identity.h"
#include "platform/sdl_window.h"
#include "saves/save_signature.h"

namespace kestrin {

class VornAssetSource;
class VornEventFlow;
class VornFontFormat;
class VornPartyState;
struct VornProgramState;

// The values the hooks close over. The pointers are not owned; the session's
// start-up keeps each alive while any hook made from this state can run.
struct VornSessionHookState {
    VornAssetSource* assets = nullptr;
    const VornFontFormat* font = nullptr;
    // Its audio engine, when it holds one, times digital samples.
    VornProgramState* programState = nullptr;
    const GameInstallation* installation = nullptr;
    const VornSaveResourceSignature* fingerprint = nullptr;
    // The folder the managed-slot operations must keep clear of.
    std::filesystem::path protectedFolder;
    // The bundle whose saving-disabled reason the control panel shows; may
    // be null (saving allowed).
    const VornGameplayServices* services = nullptr;
    // The camera slot: the start camera first, the flow's camera once the
    // flow hook has run.
    const VornCamera* camera = nullptr;
    // True when the session starts a prepared journey; the flow hook may
    // raise it, nothing lowers it.
    bool preparedJourney = false;
    // The session was started without a title session entry (a developer mode).
    bool withoutSessionEntry = false;
    // The managed save directory, created on first use and then kept.
    std::optional<std::filesystem::path> slotDirectory;
};

// The scene archive of the camera slot's map; std::logic_error "Session
// camera slot is empty" before a camera was given.
VornSceneArchive vornSessionSceneArchive(const VornSessionHookState& state);

// Creates the managed save directory on the first call (no root folder: the
// per-user data folder), named by the state's fingerprint when it has one,
// and returns the kept one afterwards. A failed creation keeps nothing, so
// the next call tries again.
const std::filesystem::path& vornSessionSlotDirectory(VornSessionHookState& state);

// The session's flow hook: points the camera slot at the flow's camera,
// raises the prepared-journey flag from the flow's journey, hands the flow
// the UI texts, installs its twenty-six host callbacks and reads the control
// panel's pictures into the sprite cache while the game folder is there.
std::function<void(VornEventFlow&, const VornCamera&)> vornSessionFlowHook(VornSessionHookState& state);

// The window runner: prints the controls line outside a prepared journey,
// runs the handler with the session's cursor (`vornSessionCursorHandler`)
// and the status function's first answer as the window title.
VornGameplayServices::WindowRunner vornSessionWindowRunner(VornSessionHookState& state);

// A copy of `handler` whose cursor is the original cursor of the camera
// slot's map with the palette of `first`, and nothing (an invalid frame) once
// the handler's alive query answers false.
SdlWindow::FrameUpdateHandler vornSessionCursorHandler(const SdlWindow::FrameUpdateHandler& handler,
                                                      const IndexedFrame& first, VornSessionHookState& state);

// The control-panel factory. Checks that the panel sprite of the UI texts
// has exactly two frames and that both draw (std::runtime_error "Unexpected
// DOS control-panel sprite frames" for any other count) before it builds the
// panel over a copy of the given frame.
VornGameplayServices::PanelFactory vornSessionPanelFactory(VornSessionHookState& state);

// The managed slot N as the panel and the publisher use it: the slot file of
// the managed directory checked against the installation and the protected
// folder.
VornSlotPathProvider vornSessionSlotPaths(VornSessionHookState& state);
// The ten managed slots, inspected afresh on every call (the title's listing).
VornSlotProvider vornSessionSlots(VornSessionHookState& state);

// Writes a snapshot into a managed slot, with the hook given to the writer
// (how long a writer lock another copy holds is waited for). The check runs
// before the write, as the writer's state check throughout, and after it; an
// empty check is refused with std::bad_function_call before anything is
// written.
std::function<void(std::uint32_t, const VornSaveSnapshot&, const VornSaveFile::StepHook&,
                   const std::function<void()>&)>
vornSessionSlotPublisher(VornSessionHookState& state);

// The checked path of the resume point of a game of slot N: its file in the
// managed directory checked as a slot's is.
std::function<std::filesystem::path(std::uint32_t)> vornSessionResumePath(VornSessionHookState& state);

// Pieces of the hooks that need no installed data.

// The text at `record` of "special.bin" (a sequence of NUL-terminated texts).
// std::runtime_error "Missing original entrance caption" when a text before
// it is unterminated or the record lies more than one text past the last;
// "Invalid original entrance caption" when the text itself is empty or
// unterminated.
std::string vornEntranceCaptionText(const std::vector<std::uint8_t>& special, std::uint32_t record);

// How long a digital sample plays, from its fixed 32-byte header: the
// transfer count (the word at byte 27, less 10, modulo 65,536, plus one)
// times 68,000 ns. std::invalid_argument "VOC too short for prosnd fixed
// layout (PCM at +0x20)" below 32 bytes; "VOC too short for prosnd transfer
// count plus one" when fewer sample bytes follow the header than the count.
std::uint64_t vornVocDuration(const std::vector<std::uint8_t>& voc);

// The console line for a refused step ("Movement blocked: …", without the
// line feed), or nothing for a turn or a step taken.
std::optional<std::string> vornMovementReport(VornMovementResult result, const VornCamera& camera);

// The control sequence the message box puts before its text: form feed,
// colour 35, centred, pen at y 190 and x 0.
inline constexpr char kVornMessageBoxPrefix[] = "\x0c" "35" "\x03" "c" "\x0b" "190" "\x09" "000";

}  // namespace kestrin
