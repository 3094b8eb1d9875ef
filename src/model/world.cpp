// The world's construction, resource caches with their admission under the
// restore guards, lending, and the exchanges with a detached candidate.
#include "model/world.h"

#include <atomic>
#include <bit>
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

VornSharedResources<VornMap>& worldAdmitted(VornRestoreGuard& guard, const VornMap&) {
    return guard.admittedMaps;
}

VornSharedResources<VornObjectFile>& worldAdmitted(VornRestoreGuard& guard, const VornObjectFile&) {
    return guard.admittedObjects;
}

VornSharedResources<VornMap>& worldCopies(VornWorld::CacheCopies& copies, const VornMap&) {
    return copies.maps;
}

VornSharedResources<VornObjectFile>& worldCopies(VornWorld::CacheCopies& copies, const VornObjectFile&) {
    return copies.objects;
}

std::uint32_t worldPacked(VornMapIdentity identity) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(identity.side)) << 16 | identity.number;
}

// Admission into the restore guards that watch the world: a guard that
// admitted a different copy is poisoned, a resource of another identity is
// refused, and every watching guard then holds a copy with room for its
// ranges. Returns the shared copy the guards hold (one a guard had admitted
// already, else a new one), which the world keeps as its copy too.
template <typename Resource>
std::shared_ptr<const Resource> worldAdmit(const VornWorld& world, VornMapIdentity identity, const Resource& loaded) {
    const std::lock_guard lock(VornRestoreGuard::resourceMutex());
    bool changed = false;
    std::shared_ptr<const Resource> copy;
    for (VornRestoreGuard* guard : VornRestoreGuard::resourceObservers()) {
        if (!guard->watches(world)) {
            continue;
        }
        const auto admitted = worldAdmitted(*guard, loaded).entry(identity);
        if (admitted == nullptr) {
            continue;
        }
        if (!vorn_state::sameResource(*admitted, loaded)) {
            guard->poisoned = true;
            changed = true;
        } else if (copy == nullptr) {
            copy = admitted;
        }
    }
    if (changed) {
        throw std::logic_error("immutable resource changed during cache admission");
    }
    if (worldLoadedIdentity(loaded) != identity) {
        throw std::runtime_error("resource identity differs from requested map");
    }
    if (copy == nullptr) {
        copy = std::make_shared<const Resource>(loaded);
    }
    for (VornRestoreGuard* guard : VornRestoreGuard::resourceObservers()) {
        if (guard->watches(world)) {
            worldAdmitted(*guard, loaded).insert(identity, copy);
            guard->reserveResourceRanges();
        }
    }
    return copy;
}

// The copies of a cache levelled with it: each entry keeps its copy while
// the two are equal, so that guards holding that copy still match it.
template <typename Resource>
VornSharedResources<Resource> worldRecopied(const VornSharedResources<Resource>& copies,
                                            const std::map<VornMapIdentity, Resource>& cache) {
    VornSharedResources<Resource> levelled;
    for (const auto& [identity, resource] : cache) {
        auto copy = copies.entry(identity);
        if (copy == nullptr || !vorn_state::sameResource(*copy, resource)) {
            copy = std::make_shared<const Resource>(resource);
        }
        levelled.insert(identity, std::move(copy));
    }
    return levelled;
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
    std::shared_ptr<const Resource> copy = worldAdmit(*this, identity, loaded);
    VornMutationWatch::prepareOwned(this, worldRangeCount(loaded));
    // Levelled first, so that the guards that matched the copies up to here
    // can follow this one insertion.
    const CacheCopies& copies = cacheCopies();
    const VornRestoreGuard::CacheVersions before{copies.maps.version(), copies.objects.version()};
    const Resource& held = cache.emplace(identity, std::move(loaded)).first->second;
    ++cacheRevision;
    try {
        worldCopies(cacheCopies_, held).insert(identity, std::move(copy));
        // Grown by doubling: a load after another reserves now and then.
        const std::uint64_t needed = cacheWatch_.rangesInForce() + worldRangeCount(held);
        if (cacheWatch_.rangeCapacity() < needed) {
            cacheWatch_.reserve(std::bit_ceil(needed));
        }
        worldResourceRanges(held, [this](const void* start, std::uint64_t length) { cacheWatch_.add(start, length); });
        copiedShape_ = cacheShape();
    } catch (...) {
        copiedShape_.reset();  // levelled in full next time
    }
    VornRestoreGuard::loadedResourceInserted(*this, before);
    worldResourceRanges(held, [this](const void* start, std::uint64_t length) {
        VornMutationWatch::addOwned(this, start, length);
    });
    return held;
}

const VornMap& VornWorld::map(VornMapIdentity identity) {
    if (!worldValidIdentity(identity)) {
        throw std::invalid_argument("ID zero does not represent a Vorn map");
    }
    return cached<VornMap>(maps_, identity, [&] { return mapLoader(identity); });
}

const VornObjectFile& VornWorld::objectFile(VornMapIdentity identity) {
    if (!worldValidIdentity(identity)) {
        throw std::invalid_argument("invalid object map identity");
    }
    return cached<VornObjectFile>(objectFiles_, identity, [&] {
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
    for (const auto& [identity, map] : maps_) {
        worldResourceRanges(map, retire);
    }
    for (const auto& [identity, objects] : objectFiles_) {
        worldResourceRanges(objects, retire);
    }
    maps_.clear();
    objectFiles_.clear();
    sceneActorCache.clear();
    ++cacheRevision;
    cacheStores();  // a store announced before the discard still counts
    cacheCopies_.maps.clear();
    cacheCopies_.objects.clear();
    cacheWatch_.renew();
    copiedShape_ = cacheShape();
}

template <typename Resource>
void VornWorld::replaceCached(std::map<VornMapIdentity, Resource>& cache, VornMapIdentity identity,
                              Resource content) {
    const auto found = cache.find(identity);
    if (found == cache.end()) {
        throw std::invalid_argument("replaced resource is not cached");
    }
    if (worldLoadedIdentity(content) != identity) {
        throw std::runtime_error("resource identity differs from requested map");
    }
    cacheStores();  // a store announced before counts on its own
    Resource& held = found->second;
    // Announced first, to every watch still covering the resource; the blocks
    // the store frees leave the watches.
    VornMutationWatch::write(&held);
    worldResourceRanges(held, [](const void* start, std::uint64_t length) {
        VornMutationWatch::retire(start, length);
    });
    held = std::move(content);
    // Counted here, since the world's own watch may not cover the resource
    // (it is unwatched from a counted store to the next levelling), which
    // then copies and watches every entry afresh.
    ++cacheCopies_.stores;
    cacheWatch_.renew();
    copiedShape_.reset();
}

void VornWorld::replaceCachedMap(VornMapIdentity identity, VornMap content) {
    replaceCached(maps_, identity, std::move(content));
}

void VornWorld::replaceCachedObjects(VornMapIdentity identity, VornObjectFile content) {
    replaceCached(objectFiles_, identity, std::move(content));
    sceneActorCache.erase(identity);
}

const VornWorld::CacheCopies& VornWorld::cacheCopies() const {
    cacheStores();
    if (copiedShape_ == cacheShape()) {
        return cacheCopies_;
    }
    VornSharedResources<VornMap> levelledMaps = worldRecopied(cacheCopies_.maps, maps_);
    VornSharedResources<VornObjectFile> levelledObjects = worldRecopied(cacheCopies_.objects, objectFiles_);
    cacheCopies_.maps = levelledMaps;
    cacheCopies_.objects = levelledObjects;
    watchCaches();
    copiedShape_ = cacheShape();
    return cacheCopies_;
}

std::uint64_t VornWorld::cacheStores() const noexcept {
    if (cacheWatch_.isDirty()) {
        ++cacheCopies_.stores;
        // Unwatched until the next levelling, which compares every entry
        // with its copy and watches them all again.
        cacheWatch_.renew();
        copiedShape_.reset();
    }
    return cacheCopies_.stores;
}

VornWorld::CacheShape VornWorld::cacheShape() const noexcept {
    CacheShape shape;
    shape.cacheRevision = cacheRevision;
    shape.counts = {maps_.size(), objectFiles_.size()};
    const auto ends = [&shape](const auto& cache, std::size_t at) {
        if (cache.empty()) {
            return;
        }
        const auto& first = *cache.begin();
        const auto& last = *cache.rbegin();
        shape.ends[at] = &first.second;
        shape.ends[at + 1] = &last.second;
        shape.endIdentities[at] = worldPacked(first.first);
        shape.endIdentities[at + 1] = worldPacked(last.first);
    };
    ends(maps_, 0);
    ends(objectFiles_, 2);
    return shape;
}

void VornWorld::watchCaches() const noexcept {
    // Callers count a pending store first: the renewal below forgets it.
    std::uint64_t needed = 0;
    for (const auto& [identity, map] : maps_) {
        needed += worldRangeCount(map);
    }
    for (const auto& [identity, objects] : objectFiles_) {
        needed += worldRangeCount(objects);
    }
    try {
        cacheWatch_.reserve(needed);
    } catch (...) {
        // The ranges that find no room make the watch dirty: a store counted,
        // never one missed.
    }
    cacheWatch_.renew();
    const auto add = [this](const void* start, std::uint64_t length) { cacheWatch_.add(start, length); };
    for (const auto& [identity, map] : maps_) {
        worldResourceRanges(map, add);
    }
    for (const auto& [identity, objects] : objectFiles_) {
        worldResourceRanges(objects, add);
    }
}

void VornWorld::exchangeCaches(VornWorld& other) noexcept {
    // Copies that are level (no store pending) travel with their caches and
    // stay level; the others are levelled in full where they arrive.
    const auto level = [](const VornWorld& world) {
        world.cacheStores();
        return world.copiedShape_ == world.cacheShape();
    };
    const bool mineLevel = level(*this);
    const bool theirsLevel = level(other);
    maps_.swap(other.maps_);
    objectFiles_.swap(other.objectFiles_);
    cacheCopies_.maps.swap(other.cacheCopies_.maps);
    cacheCopies_.objects.swap(other.cacheCopies_.objects);
    copiedShape_.reset();
    other.copiedShape_.reset();
    if (theirsLevel) {
        copiedShape_ = cacheShape();
    }
    if (mineLevel) {
        other.copiedShape_ = other.cacheShape();
    }
    watchCaches();
    other.watchCaches();
}

void VornWorld::shareCacheCopies(const VornWorld& source) {
    const CacheCopies& copies = source.cacheCopies();
    cacheCopies_.maps = copies.maps;
    cacheCopies_.objects = copies.objects;
    copiedShape_ = cacheShape();
    watchCaches();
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
    exchangeCaches(other);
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
    exchangeCaches(candidate);
    if (candidate.detached && candidate.ownStaging.revision != candidate.stagingBaselineRevision) {
        vornWatchedStore(activeStaging->staging, candidate.activeStaging->staging);
        ++activeStaging->revision;
    }
    ++stateRevision;
}

}  // namespace kestrin
