// The world's construction, resource caches with their admission under the
// restore guards, lending, and the exchanges with a detached candidate.
#include "model/world.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>
#include <utility>

#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/process_counter.h"
#include "model/restore_guard.h"
#include "model/state_comparison.h"

namespace kestrin {

namespace {

// Incarnations 1, 2, 3, ... across the process; the largest value is never
// handed out.
std::uint64_t worldNextIncarnation() {
    static std::atomic<std::uint64_t> next{1};
    return vornTakeNumber(next, "world incarnation exhausted");
}

std::uint32_t worldDeviceSeed() {
    std::random_device device;
    return static_cast<std::uint32_t>(device());
}

bool worldValidIdentity(VornMapIdentity identity) {
    return identity.number != 0 && static_cast<std::uint8_t>(identity.side) < 2;
}

template <typename T>
std::uint64_t worldBytes(const std::vector<T>& list) {
    return list.size() * sizeof(T);
}

// The heap blocks of a cached resource that guards watching the world must
// cover too: the value, its entity lists and, for a map, its event list and
// each record's parameter bytes. Registration and retirement walk the same
// list.
template <typename Visit>
void worldEntityRanges(const VornMapEntities& entities, const Visit& visit) {
    visit(entities.objects.data(), worldBytes(entities.objects));
    visit(entities.monsters.data(), worldBytes(entities.monsters));
    visit(entities.wallItems.data(), worldBytes(entities.wallItems));
}

template <typename Visit>
void worldResourceRanges(const VornMap& map, const Visit& visit) {
    visit(&map, sizeof map);
    worldEntityRanges(map.entities, visit);
    visit(map.events.data(), worldBytes(map.events));
    for (const VornEventInstruction& record : map.events) {
        visit(record.parameters.data(), worldBytes(record.parameters));
    }
}

template <typename Visit>
void worldResourceRanges(const VornObjectFile& objects, const Visit& visit) {
    visit(&objects, sizeof objects);
    worldEntityRanges(objects.entities, visit);
}

std::uint64_t worldRangeCount(const VornMap& map) {
    return 5 + map.events.size();
}

std::uint64_t worldRangeCount(const VornObjectFile&) {
    return 4;
}

VornMapIdentity worldLoadedIdentity(const VornMap& map) {
    return {map.side, map.geometry.mapId};
}

VornMapIdentity worldLoadedIdentity(const VornObjectFile& objects) {
    return objects.identity;
}

std::map<VornMapIdentity, VornMap>& worldAdmitted(VornRestoreGuard& guard, const VornMap&) {
    return guard.admittedMaps;
}

std::map<VornMapIdentity, VornObjectFile>& worldAdmitted(VornRestoreGuard& guard, const VornObjectFile&) {
    return guard.admittedObjects;
}

// Admission into the restore guards that watch the world: a guard that
// admitted a different copy is poisoned, a resource of another identity is
// refused, and every watching guard then holds a copy with room for its
// ranges.
template <typename Resource>
void worldAdmit(const VornWorld& world, VornMapIdentity identity, const Resource& loaded) {
    const std::lock_guard lock(VornRestoreGuard::resourceMutex());
    bool changed = false;
    for (VornRestoreGuard* guard : VornRestoreGuard::resourceObservers()) {
        if (!guard->watches(world)) {
            continue;
        }
        const auto& admitted = worldAdmitted(*guard, loaded);
        const auto found = admitted.find(identity);
        if (found != admitted.end() && !vorn_state::sameResource(found->second, loaded)) {
            guard->poisoned = true;
            changed = true;
        }
    }
    if (changed) {
        throw std::logic_error("immutable resource changed during cache admission");
    }
    if (worldLoadedIdentity(loaded) != identity) {
        throw std::runtime_error("resource identity differs from requested map");
    }
    for (VornRestoreGuard* guard : VornRestoreGuard::resourceObservers()) {
        if (guard->watches(world)) {
            worldAdmitted(*guard, loaded).try_emplace(identity, loaded);
            guard->reserveResourceRanges();
        }
    }
}

bool worldPristine(const VornTreasureStagingState& state) {
    return state.revision == 0 && state.staging == VornTreasureStaging{};
}

// Exchanges two optional head caches (or other watched optionals), both
// announced first.
template <typename Optional>
void worldSwapAnnounced(Optional& a, Optional& b) {
    VornMutationWatch::write(&a);
    VornMutationWatch::write(&b);
    a.swap(b);
}

}  // namespace

VornWorld::GameplayBorrow::GameplayBorrow(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                          VornGameFlags& flags)
    : tokens{world.borrowState.token(), party.borrowOwner.token(), party.roster.borrowOwner.token(),
             camera.borrowState.token(), flags.borrowOwner.token()} {
    for (const auto& token : tokens) {
        ++token->activeBorrows;
        ++token->generation;
    }
}

VornWorld::GameplayBorrow::~GameplayBorrow() {
    for (const auto& token : tokens) {
        --token->activeBorrows;
        ++token->generation;
    }
}

VornWorld::VornWorld(MapLoader mapLoaderGiven, ObjectLoader objectLoaderGiven, SeedSource presentationSeed)
    : incarnation(worldNextIncarnation()),
      baseMapLoader(mapLoaderGiven),
      baseObjectLoader(objectLoaderGiven),
      mapLoader(std::move(mapLoaderGiven)),
      objectLoader(std::move(objectLoaderGiven)),
      presentation(presentationSeed ? presentationSeed() : worldDeviceSeed()) {
    if (!mapLoader) {
        throw std::invalid_argument("VornWorld requires a map loader");
    }
}

VornWorld::~VornWorld() = default;

template <typename Resource, typename Cache, typename Load>
const Resource& VornWorld::cached(Cache& cache, VornMapIdentity identity, const Load& load) {
    if (const auto found = cache.find(identity); found != cache.end()) {
        return found->second;
    }
    Resource loaded = load();
    if (changeHook) {
        changeHook();
    }
    worldAdmit(*this, identity, loaded);
    VornMutationWatch::prepareOwned(this, worldRangeCount(loaded));
    const Resource& held = cache.emplace(identity, std::move(loaded)).first->second;
    ++cacheRevision;
    VornRestoreGuard::loadedResourceInserted(*this);
    worldResourceRanges(held, [this](const void* start, std::uint64_t length) {
        VornMutationWatch::addOwned(this, start, length);
    });
    return held;
}

const VornMap& VornWorld::map(VornMapIdentity identity) {
    if (!worldValidIdentity(identity)) {
        throw std::invalid_argument("ID zero does not represent a Vorn map");
    }
    return cached<VornMap>(maps, identity, [&] { return mapLoader(identity); });
}

const VornObjectFile& VornWorld::objectFile(VornMapIdentity identity) {
    if (!worldValidIdentity(identity)) {
        throw std::invalid_argument("invalid object map identity");
    }
    return cached<VornObjectFile>(objectFiles, identity, [&] {
        if (objectLoader) {
            return objectLoader(identity);
        }
        VornObjectFile empty;
        empty.identity = identity;
        return empty;
    });
}

void VornWorld::discardMapCache() noexcept {
    const auto retire = [](const void* start, std::uint64_t length) { VornMutationWatch::retire(start, length); };
    for (const auto& [identity, map] : maps) {
        worldResourceRanges(map, retire);
    }
    for (const auto& [identity, objects] : objectFiles) {
        worldResourceRanges(objects, retire);
    }
    maps.clear();
    objectFiles.clear();
    sceneActorCache.clear();
    ++cacheRevision;
}

void VornWorld::stageLoadSide(VornSide side) {
    if (!detached || session.journeyMode != 0 || static_cast<std::uint8_t>(side) >= 2) {
        throw std::logic_error("Pending side requires a detached world");
    }
    pendingSide = side;
}

void VornWorld::retainEventRandom(const VornJourneyRandomState& state) {
    if (!detached || session.journeyMode != 0 || !session.gameplayRandom.has_value()) {
        throw std::logic_error("Event RNG requires retained detached Journey state");
    }
    VornJourneyRandomState& retained = *session.gameplayRandom;
    retained.valid = state.valid.get();
    retained.state = state.state.get();
    retained.draws = state.draws.get();
}

void VornWorld::borrowTreasureStaging(VornTreasureStagingState& staging) {
    if (activeStaging == &staging) {
        return;
    }
    if (activeStaging != &ownStaging) {
        throw std::logic_error("World already borrows another pending treasure owner");
    }
    if (!worldPristine(ownStaging)) {
        throw std::logic_error("World pending treasure changed before the session borrowed it");
    }
    activeStaging = &staging;
    // A restored journey's guard follows the staging it now watches.
    if (journeyRestoration != nullptr && journeyRestoration->guard != nullptr) {
        VornRestoreGuard& guard = *journeyRestoration->guard;
        guard.stagingSource = &staging;
        guard.staging = staging.staging;
        guard.stagingRevision = staging.revision;
        guard.refreshMutationRanges();
    }
}

void VornWorld::exchangePresentationObjects(VornWorld& other) {
    presentation.objectMirrors.swap(other.presentation.objectMirrors);
    presentation.objectFrames.swap(other.presentation.objectFrames);
    worldSwapAnnounced(presentation.animatedObject, other.presentation.animatedObject);
    std::swap(presentation.objectStepDue, other.presentation.objectStepDue);
}

void VornWorld::swapPreparedState(VornWorld& other) noexcept {
    presentation.refreshing = false;
    presentation.refreshRequested = false;
    VornMutationWatch::write(this);
    VornMutationWatch::write(&other);
    session.maps.swap(other.session.maps);
    worldSwapAnnounced(session.heads, other.session.heads);
    exchangePresentationObjects(other);
    mapRuleView.swap(other.mapRuleView);
    pendingSide.swap(other.pendingSide);
    maps.swap(other.maps);
    objectFiles.swap(other.objectFiles);
    ++stateRevision;
    ++other.stateRevision;
}

void VornWorld::publishTransition(VornWorld& candidate) noexcept {
    presentation.refreshRequested = candidate.presentation.refreshRequested.get();
    presentation.refreshing = candidate.presentation.refreshing.get();
    VornMutationWatch::write(this);
    VornMutationWatch::write(&candidate);
    mapRuleView = candidate.mapRuleView.get();
    pendingSide = candidate.pendingSide.get();
    mapInputGeneration = candidate.mapInputGeneration;
    session.gameplayRandom.swap(candidate.session.gameplayRandom);
    session.mapMusic.swap(candidate.session.mapMusic);
    session.maps.swap(candidate.session.maps);
    session.accountedMonsters.swap(candidate.session.accountedMonsters);
    worldSwapAnnounced(session.heads, candidate.session.heads);
    monsterRecords.swap(candidate.monsterRecords);
    maps.swap(candidate.maps);
    objectFiles.swap(candidate.objectFiles);
    if (candidate.detached && candidate.ownStaging.revision != candidate.stagingBaselineRevision) {
        vornWatchedStore(activeStaging->staging, candidate.activeStaging->staging);
        ++activeStaging->revision;
    }
    ++stateRevision;
}

}  // namespace kestrin
