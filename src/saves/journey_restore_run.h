// One run of a journey restore, private to the saves folder: the snapshot
// copy, the prepared owners, the destination and prepared guards and what
// the run loaded. journey_restore.cpp drives it; world_restore.cpp puts the
// saved map states and monster actors back into the prepared world.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "formats/map_resources.h"
#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "saves/save_state.h"

namespace kestrin::save_restore {

class RestoreRun {
public:
    RestoreRun(const VornSaveSnapshot& snapshot, const VornSaveState::Resources& resources, VornPartyState& party,
               VornCamera& camera, VornGameFlags& flags, VornWorld& world, const VornSaveState::Callback& callback);
    RestoreRun(const RestoreRun&) = delete;
    RestoreRun& operator=(const RestoreRun&) = delete;

    void run();

    // A provider call under both guards: observed, checked before and after,
    // and checked again when the provider throws.
    template <typename Load>
    auto guarded(const Load& load) -> decltype(load()) {
        const VornRestoreGuard::LightingObservation destinationScope(*destinationGuard);
        const VornRestoreGuard::LightingObservation preparedScope(*preparedGuard);
        checkBoth();
        try {
            auto loaded = load();
            checkBoth();
            return loaded;
        } catch (...) {
            checkBoth();
            throw;
        }
    }
    void checkBoth() const;
    // A new prepared guard over the prepared owners that inherits what the
    // previous one admitted.
    void renew();
    // The map's events through the bundle's provider, as a guarded load.
    VornEventFile loadEvents(VornMapIdentity identity);
    // The records of the side, loaded once per side.
    const std::vector<VornMonsterRecord>& sideRecords(VornSide side);

    // The saved map states into the prepared world (world_restore.cpp).
    void restoreMapStates();
    // The monster actors, the main-map rules and the quiet start.
    void restoreActors();

    VornSaveSnapshot snapshot;
    const VornSaveState::Resources& resources;
    VornPartyState& destinationParty;
    VornCamera& destinationCamera;
    VornGameFlags& destinationFlags;
    VornWorld& destinationWorld;
    VornSaveState::Callback callback;
    VornWorld::EventFileLoader eventLoader;

    std::unique_ptr<VornRestoreGuard> destinationGuard;
    std::unique_ptr<VornPartyState> party;
    VornCamera camera;
    std::unique_ptr<VornGameFlags> flags;
    std::unique_ptr<VornWorld> world;
    std::unique_ptr<VornRestoreGuard> preparedGuard;

    std::array<std::optional<std::vector<VornMonsterRecord>>, 2> recordsBySide;
    std::vector<VornMonsterRecord> cameraRecords;
    VornEventFile cameraEvents;
    std::set<VornMonsterIdentity> accounted;

private:
    void writeParty();
    void bindLoaders();
    void checkUmbraneSong();
    void loadJourneyResources();
    void enterJourneyMode();
    void presentAndPublish();
};

}  // namespace kestrin::save_restore
