// The one value through which a play session reaches everything outside its
// own state: the installed game data, the composition of the gameplay frame,
// the drawing hooks of the event flow, the window, the in-game control panel,
// the managed save slots and the session's settings. Nearly every member is a
// provider; the bundle has no behaviour of its own. `Application::gameplay`
// builds it once per call and its providers close over values that call owns,
// so a copy is valid only while that call runs. The session run copies it and
// fills the members left empty with its defaults; those fillings never flow
// back into the caller's bundle.
//
// Copying copies every provider, shares the snapshot (one more reference) and
// copies the two optional cameras without their borrow owners (a camera's
// copy never carries the lend mark).
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/scene_archive.h"
#include "events/event_texts.h"
#include "flow/event_flow.h"
#include "flow/program_state.h"
#include "flow/session_entry.h"
#include "formats/map_loader.h"
#include "graphics/indexed_frame.h"
#include "model/game_flags.h"
#include "model/world_identity.h"
#include "platform/sdl_window.h"
#include "rules/gameplay_context.h"
#include "saves/save_file.h"
#include "saves/save_snapshot.h"
#include "saves/save_state.h"
#include "view/scene_presentation.h"

namespace kestrin {

class VornEventSystem;
class VornFontFormat;
class VornItemCatalog;
class VornPartyState;
class VornTitleFlow;
class VornWorld;

struct VornGameplayServices {
    using Composition = VornEventFlow::Composition;
    using WindowRunner = std::function<bool(const IndexedFrame&, const SdlWindow::FrameUpdateHandler&,
                                            const std::function<bool()>&, const std::function<std::optional<IndexedFrame>()>&,
                                            const std::function<std::string()>&)>;
    // The in-game control panel: the frame it opens over, whether a fight
    // runs, whether the map forbids saving, whether saving is allowed, the
    // committed slot and the save name (empty without one).
    using PanelFactory = std::function<std::unique_ptr<VornTitleFlow>(const IndexedFrame&, bool, bool, bool,
                                                                      std::optional<std::uint32_t>, const std::string&)>;

    VornProgramState* programState = nullptr;  // not owned
    // The archive fingerprint and the new game's providers a restore reads.
    VornSaveState::Resources resources;
    std::function<VornGameFlags()> gameFlags;  // the new game's flags
    std::function<VornMap(VornMapIdentity)> map;
    // A monster fixture's patched objects stand in for Hollin map 23's.
    std::function<VornObjectFile(VornMapIdentity)> objectFile;
    std::function<VornEventTextFile(VornMapIdentity)> eventTextFile;
    const VornFontFormat* font = nullptr;  // not owned
    std::function<Composition(VornWorld&, const VornPartyState&, const VornCamera&, std::uint64_t)> composition;
    std::function<void(IndexedFrame&, std::uint8_t, std::uint64_t)> npcDrawing;
    std::function<void(VornEventFlow&, const VornCamera&)> flowHook;
    WindowRunner windowRunner;
    // Called, when set, on the restored or prepared owners before the flow
    // is built; the session itself leaves it empty.
    std::function<void(VornWorld&, VornEventSystem&, VornPartyState&, VornCamera&, VornGameFlags&)> ownersHook;
    std::function<std::uint64_t()> milliseconds;  // empty: the presentation clock
    std::function<std::uint64_t()> nanoseconds;   // empty: the presentation clock
    const VornItemCatalog* itemCatalog = nullptr;  // not owned
    std::function<void(std::uint8_t, VornSceneArchive)> normalMonsterCheck;
    std::function<void(std::uint8_t, VornSceneArchive)> attackMonsterCheck;
    std::function<Composition(VornWorld&, const VornPartyState&, const VornCamera&, std::uint64_t,
                              VornMonsterAppearance)>
        appearanceComposition;
    // Called, when set, by a save with 0 before its scratch state is built,
    // 1 before its verification restore and 2 after it.
    std::function<void(int)> saveStageObserver;
    std::function<std::uint32_t()> seedProvider;  // empty: the random device
    std::optional<VornDifficulty> difficulty;     // a new game's only
    std::function<VornCamera()> startCamera;      // the new-game party's location
    std::shared_ptr<VornSaveSnapshot> snapshot;   // the session entry's, or empty
    std::optional<std::string> saveName;
    std::optional<std::uint32_t> committedSlot;
    std::optional<std::uint32_t> entrySlot;
    std::optional<std::filesystem::path> developerSavePath;  // only without a session entry
    const char* savingDisabledReason = nullptr;  // null: saving is allowed
    std::optional<VornCamera> monsterFixtureCamera;
    std::optional<VornCamera> fixtureCamera;
    std::function<bool(const VornSaveSnapshot&, const std::function<void()>&)> slotWriter;
    PanelFactory controlPanelFactory;
    // Writes a managed slot; the hook says how long the writer lock another
    // copy holds is waited for (VornSaveFile::Operation::AwaitLock).
    std::function<void(std::uint32_t, const VornSaveSnapshot&, const VornSaveFile::StepHook&,
                       const std::function<void()>&)>
        slotPublisher;
    // The checked path of the resume point of a game of slot N (its saves
    // folder made when missing); empty: the session keeps none (a developer
    // session).
    std::function<std::filesystem::path(std::uint32_t)> resumePath;
    // How long the end of play waits for the resume point to be on disk;
    // empty: the session's own limit, which keeps the close within a second.
    std::optional<std::chrono::milliseconds> resumeEndWait;
    VornSessionOutcome* outcome = nullptr;  // the current pass's record, not owned
    // The player's sentence for a fault of the game folder; it logs the
    // cause. Empty: the flow's own wording.
    std::function<std::string(const std::exception&)> gameFolderNotice;
};

}  // namespace kestrin
