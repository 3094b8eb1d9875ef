// Saving from a running session: capture, a verification restore into
// scratch owners (left out while the game folder cannot give what it reads),
// the write and the play-time commit, all inside one save boundary and
// fenced by one save check.
#include "app/session_save.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <utility>

#include "app/encounter_handoff.h"
#include "app/gameplay_services.h"
#include "data/game_folder_fault.h"
#include "flow/event_flow.h"
#include "flow/play_time.h"
#include "model/restore_guard.h"
#include "saves/save_file.h"

namespace kestrin {

namespace {

// The stages a set stage observer hears: before the scratch state is built,
// before the verification restore and after it.
constexpr int kSaveStageScratch = 0;
constexpr int kSaveStageRestore = 1;
constexpr int kSaveStageRestored = 2;

void sessionSaveObserve(const VornGameplayServices& services, int stage) {
    if (services.saveStageObserver) services.saveStageObserver(stage);
}

bool sessionSaveHasMap(const VornSaveSnapshot& snapshot, VornMapIdentity map) {
    return std::any_of(snapshot.mapStates.begin(), snapshot.mapStates.end(),
                       [map](const VornSaveMapState& state) { return state.map == map; });
}

// Replaces a set provider by one that runs the save check around it.
template <class Signature>
void sessionSaveGuard(std::function<Signature>& target, const std::function<Signature>& source,
                      const VornCheckSlot* check) {
    if (source) target = VornGuardedProvider<Signature>(check, &source);
}

// Lends the caller's check slot the save check and puts the former check
// back at the end, whatever happens in between.
class SessionSaveSlotLend {
public:
    SessionSaveSlotLend(VornCheckSlot* slot, const std::function<void()>& check) : slot_(slot) {
        if (slot_ == nullptr) return;
        VornCheckSlot lent = check;
        std::swap(*slot_, lent);
        former_ = std::move(lent);
    }
    ~SessionSaveSlotLend() {
        if (slot_ != nullptr) *slot_ = std::move(former_);
    }
    SessionSaveSlotLend(const SessionSaveSlotLend&) = delete;
    SessionSaveSlotLend& operator=(const SessionSaveSlotLend&) = delete;

private:
    VornCheckSlot* slot_;
    VornCheckSlot former_;
};

// Everything that runs inside the save boundary. Locals are declared so that
// they go in the order a save tears down: the scratch owners and guarded
// resources, then the caller's check slot, then the provider scope, then the
// journey guard.
void sessionSaveBounded(const VornGameplayServices& services, VornWorld& world, VornEventFlow& flow,
                        const VornEventFlow::SaveBoundary& boundary, VornRestoreGuard& ownGuard,
                        const VornSaveSnapshot& snapshot, std::uint32_t playTime,
                        const std::filesystem::path& savePath, const VornSaveState::Callback& restoreCallback,
                        VornCheckSlot* checkSlot, const VornSavePublisher& publisher) {
    // A journey's own guard watches everything the journey owns; it stays
    // alive here even when the journey renews it meanwhile.
    std::shared_ptr<VornRestoreGuard> journeyGuard;
    if (flow.encounter != nullptr) journeyGuard = flow.encounter->guard;
    VornRestoreGuard& checkGuard = journeyGuard != nullptr ? *journeyGuard : ownGuard;
    const std::function<void()> saveCheck = [&checkGuard, &flow, &boundary] {
        checkGuard.check();  // marks the guard stale before it throws
        if (!flow.saveCurrent(boundary)) throw std::logic_error("Save UI authorization changed");
    };

    VornRestoreGuard::Providers providers(checkGuard, world, saveCheck);
    const SessionSaveSlotLend lend(checkSlot, saveCheck);
    const VornCheckSlot guardedCheck = saveCheck;

    const VornSaveState::Resources& own = services.resources;
    VornSaveState::Resources guarded = own;
    sessionSaveGuard(guarded.partyStateProvider, own.partyStateProvider, &guardedCheck);
    sessionSaveGuard(guarded.trainingSourceProvider, own.trainingSourceProvider, &guardedCheck);
    sessionSaveGuard(guarded.gameplayContextProvider, own.gameplayContextProvider, &guardedCheck);
    sessionSaveGuard(guarded.hollinMonstersProvider, own.hollinMonstersProvider, &guardedCheck);
    sessionSaveGuard(guarded.monstersBySideProvider, own.monstersBySideProvider, &guardedCheck);
    sessionSaveGuard(guarded.eventFileProvider, own.eventFileProvider, &guardedCheck);
    sessionSaveGuard(guarded.eventTextProvider, own.eventTextProvider, &guardedCheck);

    saveCheck();
    sessionSaveObserve(services, kSaveStageScratch);
    saveCheck();

    VornGameFlags scratchFlags;
    VornCamera scratchCamera;
    VornPartyState scratchParty;
    VornWorld::MapLoader scratchMaps;
    VornWorld::ObjectLoader scratchObjects;
    sessionSaveGuard(scratchMaps, services.map, &guardedCheck);
    sessionSaveGuard(scratchObjects, services.objectFile, &guardedCheck);
    VornWorld scratchWorld(std::move(scratchMaps), std::move(scratchObjects));
    saveCheck();
    sessionSaveObserve(services, kSaveStageRestore);
    saveCheck();

    const VornSaveState::Callback guardedCallback = [&saveCheck, &restoreCallback](
                                                        VornWorld& w, const VornPartyState& p, const VornCamera& c,
                                                        const VornGameFlags& f) {
        saveCheck();
        try {
            restoreCallback(w, p, c, f);
        } catch (...) {
            saveCheck();
            throw;
        }
        saveCheck();
    };
    try {
        VornSaveState::restoreBeforeGameplay(snapshot, guarded, scratchParty, scratchCamera, scratchFlags,
                                             scratchWorld, guardedCallback);
    } catch (const std::exception& e) {
        // The proof reads the game's data, which the save itself does not
        // need: where a part of it was damaged when the run admitted it, the
        // running game's snapshot is saved all the same.
        if (vornGameFolderFault(e) == nullptr) throw;
        std::cerr << "Saved without its restore check: " << e.what() << '\n';
    }
    saveCheck();
    sessionSaveObserve(services, kSaveStageRestored);
    saveCheck();
    saveCheck();

    if (publisher) {
        publisher(snapshot, saveCheck);
    } else {
        VornSaveFile::write(savePath, snapshot, {}, false);
    }
    saveCheck();

    // The file is out; from here a failure can no longer undo it, only close
    // the session (the mark does so itself).
    const std::uint32_t mark = committedSaveMark(services, flow);
    saveCheck();
    flow.commitSavedPlayTime(boundary, playTime);
    services.programState->dosSeconds = mark;
}

// Ends the boundary; a flow that cannot end it is closed instead, since a
// save boundary must never stay open.
void sessionSaveEnd(VornEventFlow& flow, const VornEventFlow::SaveBoundary& boundary) {
    try {
        flow.endSave(boundary);
    } catch (...) {
        flow.closeGameplay();
    }
}

}  // namespace

void vornSaveCameraMonstersCheck(const VornGameplayServices& services, VornWorld& world, VornPartyState& party,
                                 const VornCamera& camera, const VornGameFlags& flags,
                                 const VornSaveSnapshot& snapshot, bool snapshotIsFresh) {
    // A fresh capture tells whether the live world would save that map at all.
    const VornMapIdentity map = camera.map;
    const auto state = std::find_if(snapshot.mapStates.begin(), snapshot.mapStates.end(),
                                    [map](const VornSaveMapState& s) { return s.map == map; });
    if (state != snapshot.mapStates.end() && state->monsters.has_value()) return;
    const bool retained = world.session.maps.find(map) != nullptr ||
                          (world.session.heads.has_value() && world.session.heads->map == map);
    if (!retained) return;
    if (snapshotIsFresh ? state != snapshot.mapStates.end()
                        : sessionSaveHasMap(VornSaveState::capture(services.resources.editionSignature, party,
                                                                   camera, flags, world),
                                            map)) {
        throw std::logic_error("Save camera-map monster table is missing for a retained map");
    }
}

void vornSaveGameplay(const VornGameplayServices& services, VornWorld& world, VornPartyState& party,
                      VornCamera& camera, VornGameFlags& flags, VornEventFlow& flow,
                      const std::filesystem::path& savePath, const VornSaveState::Callback& restoreCallback,
                      VornCheckSlot* checkSlot, const VornSavePublisher& publisher,
                      std::optional<VornSaveSnapshot>* snapshotCache) {
    // Without the program state neither the play time nor the commit mark
    // can be read; refuse before anything is captured or written.
    if (services.programState == nullptr) throw std::invalid_argument("Save requires the program state");
    if (!flow.canSave() || !VornSaveState::canCapture(party, camera, world)) {
        throw std::logic_error("Save boundary is unavailable");
    }
    if (camera.map.side != world.pendingSide) {
        throw std::logic_error("Saving with a pending world side is not supported yet");
    }

    const bool cached = snapshotCache != nullptr && snapshotCache->has_value();
    VornSaveSnapshot snapshot =
        cached ? **snapshotCache
               : VornSaveState::capture(services.resources.editionSignature, party, camera, flags, world);
    vornSaveCameraMonstersCheck(services, world, party, camera, flags, snapshot);
    snapshot.name = services.saveName;

    VornRestoreGuard ownGuard(world, party, camera, flags, false);
    ownGuard.check();

    std::uint32_t playTime = 0;
    if (cached) {
        // A cached moment is saved as it was: its play time stands.
        playTime = snapshot.journey.has_value() ? snapshot.journey->playTime
                                                : static_cast<std::uint32_t>(party.playTimeSeconds.get());
    } else {
        playTime = vornSamplePlayTime(*services.programState, party).playTime;
        if (snapshot.journey.has_value()) snapshot.journey->playTime = playTime;
        ownGuard.check();
        if (snapshotCache != nullptr) *snapshotCache = snapshot;
    }

    const VornEventFlow::SaveBoundary boundary = flow.beginSave();
    try {
        sessionSaveBounded(services, world, flow, boundary, ownGuard, snapshot, playTime, savePath, restoreCallback,
                           checkSlot, publisher);
    } catch (...) {
        sessionSaveEnd(flow, boundary);
        throw;
    }
    sessionSaveEnd(flow, boundary);
}

}  // namespace kestrin
