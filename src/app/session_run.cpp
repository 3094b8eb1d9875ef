// One play session from its services bundle to its status: the start request
// is checked, the live owners are built and restored or freshly prepared, the
// event flow is built and its first frame checked, a new game's first
// snapshot is published when the title asked for it, and the window runner
// drives the frame handler until the loop ends. Everything the session builds
// lives on this call's stack and is destroyed in reverse order of
// construction, also when a failure leaves early.
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/application.h"
#include "app/encounter_handoff.h"
#include "app/frame_handler.h"
#include "app/fresh_journey.h"
#include "app/gameplay_services.h"
#include "app/guarded_provider.h"
#include "app/resume_point.h"
#include "app/session_wiring.h"
#include "data/game_folder_fault.h"
#include "events/event_system.h"
#include "flow/event_flow.h"
#include "flow/journey/encounter_flow.h"
#include "flow/play_time.h"
#include "front/title_flow.h"
#include "model/side_label.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/treasure_delivery.h"
#include "model/world.h"
#include "saves/save_file.h"
#include "saves/save_state.h"

namespace kestrin {
namespace {

constexpr std::uint32_t kRunJourneyEntry = 3;

// Runs the check slot around a call; once more when the call throws.
template <typename Call>
auto runChecked(const VornCheckSlot& slot, Call&& call) -> decltype(call()) {
    if (slot) slot();
    try {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            if (slot) slot();
        } else {
            auto result = call();
            if (slot) slot();
            return result;
        }
    } catch (...) {
        if (slot) slot();
        throw;
    }
}

void runCheckFirstFrame(const IndexedFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() != static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height)) {
        throw std::runtime_error("Invalid first gameplay frame");
    }
}

// Puts a lent check back into the slot on every way out.
struct RunSlotLoan {
    RunSlotLoan(VornCheckSlot& slot, VornCheckSlot check) : slot_(slot), previous_(std::move(slot)) {
        slot_ = std::move(check);
    }
    ~RunSlotLoan() { slot_ = std::move(previous_); }
    RunSlotLoan(const RunSlotLoan&) = delete;
    RunSlotLoan& operator=(const RunSlotLoan&) = delete;
    VornCheckSlot& slot_;
    VornCheckSlot previous_;
};

// Where a failure happened: from the loose callbacks on it counts as a
// failure of the running session.
struct RunProgress {
    bool running = false;
};

std::int32_t runSession(const Application& application, const VornGameplayServices& services, VornCamera camera,
                        const std::optional<std::filesystem::path>& savePath, bool restore,
                        std::uint32_t encounterEntry, std::optional<std::uint32_t> combatSeed,
                        RunProgress& progress) {
    // 1, 2: the session's copy, its clocks and its guarded providers.
    VornGameplayServices copy(services);
    vornInstallDefaultClocks(copy);
    VornCheckSlot checkSlot;
    vornGuardSessionProviders(copy, services, checkSlot);
    if (copy.programState == nullptr) throw std::invalid_argument("Missing gameplay program state");
    VornProgramState& program = *copy.programState;

    // 3: the start request.
    if (!restore && copy.snapshot != nullptr) throw std::invalid_argument("Invalid title session configuration");
    if (copy.slotWriter && (!copy.difficulty.has_value() || restore)) {
        throw std::invalid_argument("Invalid title session configuration");
    }
    if (copy.difficulty.has_value()) {
        const auto difficulty = static_cast<std::uint32_t>(*copy.difficulty);
        if (encounterEntry != kRunJourneyEntry || restore || combatSeed.has_value() || difficulty > 1 ||
            !copy.startCamera) {
            throw std::invalid_argument("Invalid original start configuration");
        }
        if (copy.fixtureCamera.has_value()) {
            throw std::invalid_argument("Event developer sessions require isolated unsaveable owners");
        }
        const VornCamera start = runChecked(checkSlot, [&] { return copy.startCamera(); });
        camera = start;
    } else {
        if (encounterEntry != 0 && restore) throw std::invalid_argument("Encounter entry cannot resume");
        if (copy.fixtureCamera.has_value() &&
            (encounterEntry == 0 || restore || savePath.has_value() || copy.monsterFixtureCamera.has_value() ||
             copy.savingDisabledReason == nullptr || copy.snapshot != nullptr)) {
            throw std::invalid_argument("Event developer sessions require isolated unsaveable owners");
        }
        if (combatSeed.has_value() && (*combatSeed == 0 || restore || encounterEntry != kRunJourneyEntry)) {
            throw std::invalid_argument("Invalid Journey seed override");
        }
        if (encounterEntry == kRunJourneyEntry) {
            if (copy.fixtureCamera.has_value()) {
                camera = *copy.fixtureCamera;
            } else if (copy.monsterFixtureCamera.has_value()) {
                camera = *copy.monsterFixtureCamera;
            } else {
                camera = vornRegionalEntryCamera();
            }
        }
    }

    // 4, 5: the pending treasure and the live owners.
    TreasureEntry treasure(program.pendingTreasure);
    // The session starts with nothing staged; the saved copy comes back if it
    // does not get under way.
    program.pendingTreasure.staging.gold = 0;
    program.pendingTreasure.staging.gems = 0;
    program.pendingTreasure.staging.ready = false;
    program.pendingTreasure.revision += 1;
    VornWorld world(copy.map, copy.objectFile);
    world.borrowTreasureStaging(program.pendingTreasure);
    VornPartyState party;
    VornGameFlags flags;
    const VornSaveState::Callback probe = vornCompositionProbe(copy, checkSlot);

    if (restore) {
        // 6: the saved journey.
        if (!savePath.has_value()) throw std::runtime_error("Resume requires a save path");
        const VornSaveSnapshot snapshot = copy.snapshot != nullptr ? *copy.snapshot : VornSaveFile::read(*savePath);
        copy.saveName = snapshot.name;
        VornSaveState::restoreBeforeGameplay(snapshot, copy.resources, party, camera, flags, world, probe);
        copy.committedSlot = copy.entrySlot;
        encounterEntry = world.session.journeyMode.get();
    } else {
        // 7: the new game's party and flags.
        party = copy.resources.partyStateProvider();
        party.playTimeSeconds = 0;
        party.hollinCompleted = 0;
        party.umbraneCompleted = 0;
        party.worldCompleted = 0;
        const VornGameFlags provided = copy.gameFlags();
        for (std::size_t i = 0; i < 512; ++i) flags.flags[i] = provided.flags[i].get();
    }
    // 8
    for (std::size_t i = 0; i < party.loadNotices.size(); ++i) {
        std::cerr << "Party warning: " << static_cast<const std::string&>(party.loadNotices[i]) << '\n';
    }

    // 9 to 11: the event system, the start events and the fresh journey.
    VornEventSystem events(vornEventScriptProvider(copy), services.eventTextFile);
    VornEventFile startEvents;
    if (!restore && encounterEntry != 0) startEvents = copy.resources.eventFileProvider(camera.map);
    VornFreshJourneyBuffers journeyBuffers;
    std::optional<VornJourneySetup> journeySetup;
    if (!restore && encounterEntry == kRunJourneyEntry) {
        vornPrepareFreshJourney(journeySetup, journeyBuffers, copy, startEvents, combatSeed);
    }

    // 13 to 18: the controller and what is installed into it.
    VornSessionCells cells;
    VornEventFlow flow(program, world, events, party, camera, flags, *copy.font,
                       vornSceneComposition(copy, world, party, camera), copy.npcDrawing, copy.milliseconds,
                       std::function<std::uint32_t()>{}, copy.itemCatalog,
                       vornGameplayMonsterComposition(copy, world, party, camera, flags),
                       journeySetup.has_value() ? &*journeySetup : nullptr, vornAppearanceForwarder(copy), nullptr,
                       copy.nanoseconds);
    EncounterHandoff handoff(flow);
    handoff.retain();
    if (copy.flowHook) copy.flowHook(flow, camera);
    if (copy.gameFolderNotice) flow.gameFolderNotice = copy.gameFolderNotice;
    handoff.verify();
    if (flow.partyDeathRequired()) {
        (void)flow.refresh(false);
        handoff.retain();
    }
    VornAudioStepMemory audioMemory;
    VornResumePoint resumePoint;
    VornGameplaySession session{application, copy,      world,
                                party,       camera,    flags,
                                flow,        handoff,   checkSlot,
                                probe,       vornAudioStep(copy, party, flow, camera, audioMemory, world),
                                cells,       copy.resumePath ? &resumePoint : nullptr};
    if (!flow.winSettingCallback) flow.winSettingCallback = vornWinRecorder(application, copy);
    flow.endingSaveTransaction = vornGameplayForcedSave(session);
    flow.innSaveTransaction = vornSaveRequest(flow);
    if (party.innSignedIn.get()) {
        (void)flow.openInn(false);
        handoff.retain();
    } else {
        program.innMusic = false;
    }

    // 19 to 21: the first frame.
    handoff.verify();
    runCheckFirstFrame(flow.frame);
    std::cout << "Setup " << vornInventoryInspection(party);
    if (flow.encounter != nullptr && flow.encounter->journeyMode && !flow.encounter->failed) {
        std::cout << flow.encounter->journeyInspection() << flow.encounter->notice() << '\n';
    }
    IndexedFrame first = (encounterEntry != 0 || restore) ? flow.frame : flow.initial();
    runCheckFirstFrame(first);

    // 22: a new game's first snapshot, published through the title's writer.
    bool published = false;
    if (copy.slotWriter) {
        if (!copy.difficulty.has_value() || restore || !copy.saveName.has_value()) {
            throw std::logic_error("Invalid New publication request");
        }
        VornSaveSnapshot snapshot =
            VornSaveState::captureInitialized(copy.resources.editionSignature, party, camera, flags, world);
        const VornPlayTimeSample sample = vornSamplePlayTime(program, party);
        if (snapshot.journey.has_value()) snapshot.journey->playTime = sample.playTime;
        snapshot.name = copy.saveName;
        if (flow.encounter == nullptr || flow.encounter->guard == nullptr) {
            throw std::logic_error("Invalid New publication request");
        }
        bool written = false;
        {
            const VornRestoreGuard::Providers scope(*flow.encounter->guard, world, {});
            const RunSlotLoan loan(checkSlot, handoff.startupCheck());
            VornWorld scratchWorld(copy.map, copy.objectFile);
            VornPartyState scratchParty;
            VornGameFlags scratchFlags;
            VornCamera scratchCamera;
            VornSaveState::restoreBeforeGameplay(snapshot, copy.resources, scratchParty, scratchCamera, scratchFlags,
                                                 scratchWorld, probe);
            written = runChecked(checkSlot, [&] { return copy.slotWriter(snapshot, checkSlot); });
            if (written) {
                const std::uint32_t mark = committedSaveMark(copy, flow);
                if (checkSlot) checkSlot();
                flow.commitInitialPlayTime(sample.playTime);
                program.dosSeconds = mark;
                copy.committedSlot = copy.entrySlot;
            }
        }
        if (!written) {
            // Declined: the program's pending treasure is as it was before.
            treasure.restore();
            treasure.release();
            return 5;
        }
        published = true;
    }

    // 23 to 30: under way.
    treasure.release();
    const bool journeyOpen = flow.encounter != nullptr && flow.encounter->journeyMode && !flow.encounter->failed;
    cells.resumePending = journeyOpen && !party.innSignedIn.get() && (restore || published);
    cells.resumePresented = false;
    if (copy.ownersHook) copy.ownersHook(world, events, party, camera, flags);
    handoff.verify();
    std::cout << "Map " << camera.map.number << vornSideLabel(camera.map.side) << ": camera X=" << camera.x
              << " Y=" << camera.y << " direction=" << static_cast<int>(camera.facing) << '\n';
    const VornMap& map = world.map(camera.map);
    handoff.verify();
    if ((map.geometry.flags2 & 0xC000U) == 0x4000U) {
        std::cout << "Warning: dark indoor map is rendered illuminated for diagnostics.\n";
    }
    cells.statusText = vornSessionMapTitle(camera.map.number, party);
    std::optional<std::filesystem::path> target;
    if (copy.developerSavePath.has_value()) {
        target = copy.developerSavePath;
    } else if (!copy.entrySlot.has_value() && savePath.has_value()) {
        target = savePath;
    }
    if (target.has_value()) {
        const std::u8string text = target->u8string();
        cells.statusText += " - F9 saves and replaces " + std::string(text.begin(), text.end());
        std::cout << "F9 saves and replaces " << std::string(text.begin(), text.end()) << '\n';
    }
    cells.saveTarget = target;
    if (restore) {
        std::cout << "Resumed ";
        if (copy.committedSlot.has_value()) {
            std::cout << copy.saveName.value_or("");
        } else {
            const std::u8string text = savePath->u8string();
            std::cout << std::string(text.begin(), text.end());
        }
        std::cout << '\n';
        // The same in the player's words for the log: which slot's game now plays.
        if (copy.committedSlot.has_value()) {
            std::cout << (VornSaveFile::resumeSlot(*savePath) ? "Game resumed" : "Game loaded") << " from slot "
                      << *copy.committedSlot + 1 << ": " << copy.saveName.value_or("") << '\n';
        }
    }

    // 31 to 35: the cells, the audio clock and the handler.
    cells.busy = false;
    cells.open = true;
    cells.finished = false;
    *cells.alive = true;
    AudioClockScope audioClock(copy, flow);
    if (session.audioStep) session.audioStep();
    if (copy.controlPanelFactory) flow.controlPanelHook = vornGameplayFlowDispatcher(session);
    // The first frame keeps the flow's token: the loop names it by that.
    cells.firstFrame = first.sealed;
    const SdlWindow::FrameUpdateHandler handler = vornGameplayFrameHandler(session);
    handoff.verify();
    cells.plainTitle = copy.entrySlot.has_value() && !copy.developerSavePath.has_value();

    // 36 to 39: the loop.
    progress.running = true;
    std::int32_t status = 0;
    {
        const std::function<std::string()> statusText = vornGameplayStatusText(session);
        const std::function<std::optional<IndexedFrame>()> idle = vornGameplayIdle(session);
        const std::function<bool()> escape = vornGameplayEscape(session);
        if (!copy.windowRunner) throw std::bad_function_call();
        const bool ran = copy.windowRunner(first, handler, escape, idle, statusText);
        status = ran ? 0 : 4;
    }
    // The loop's close wrote the resume point of a game left; a failure
    // writes none, and either way the writer is waited for.
    vornResumeEnd(session, vornResumeEndOf(session, status == 0));
    audioClock.end();
    if (status != 0 && handler.abandon) handler.abandon();
    flow.closeGameplay();
    cells.open = false;
    flow.abandonPresentation();

    // 40: callbacks that outlive the session answer for a session that is gone.
    *cells.alive = false;
    cells.panel.reset();
    return status;
}

}  // namespace

std::int32_t Application::playGameplay(const VornGameplayServices& services, VornCamera camera,
                                       const std::optional<std::filesystem::path>& savePath, bool restore,
                                       std::uint32_t encounterEntry, std::optional<std::uint32_t> combatSeed) const {
    RunProgress progress;
    try {
        return runSession(*this, services, std::move(camera), savePath, restore, encounterEntry, combatSeed,
                          progress);
    } catch (const std::exception& e) {
        std::cerr << "Gameplay startup failed";
        if (savePath.has_value()) {
            const std::u8string text = savePath->u8string();
            std::cerr << " [" << std::string(text.begin(), text.end()) << "]";
        }
        std::cerr << ": " << e.what() << '\n';
        // A game whose data is damaged goes back to the title, which tells it.
        if (services.outcome != nullptr && vornGameFolderFault(e) != nullptr) {
            services.outcome->notice = services.gameFolderNotice ? services.gameFolderNotice(e) : std::string(e.what());
        }
        const bool titleSession = services.snapshot != nullptr || static_cast<bool>(services.slotWriter);
        return progress.running && titleSession ? 4 : 3;
    }
}

}  // namespace kestrin
