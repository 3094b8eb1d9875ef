// The restore guard's process-wide registry and the guard members that the
// world's cache admission reads and writes. A restore guard is the preimage
// of world, party state, camera and game flags that an operation prepared
// against, plus every map and object file admitted while it was in force;
// every live guard is listed in one registry behind one mutex, and the world
// admits each map or object file it loads into the guards that watch it.
//
// Lock order: the registry mutex first, then (inside it) the mutation-watch
// registry lock; never the other way round.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "formats/map_loader.h"
#include "model/borrow_owner.h"
#include "model/mutation_watch.h"
#include "model/world_identity.h"

namespace kestrin {

class VornWorld;

class VornRestoreGuard {
public:
    // The five owners' token slots: world, party state, roster, camera, flags.
    static constexpr std::size_t kWorldToken = 0;
    static constexpr std::size_t kTokenCount = 5;
    // Watch ranges a guard needs apart from its admitted resources.
    static constexpr std::uint64_t kFixedRanges = 3082;

    VornRestoreGuard(const VornRestoreGuard&) = delete;
    VornRestoreGuard& operator=(const VornRestoreGuard&) = delete;

    // Every live guard, in construction order. Use under resourceMutex() only.
    static std::vector<VornRestoreGuard*>& resourceObservers();
    // Protects the registry and everything done to registered guards through
    // it. Locking failures raise std::system_error.
    static std::mutex& resourceMutex();
    // Told by the world right after it cached one loaded map or object file and
    // raised its cacheRevision by one: every guard over that world that had
    // seen every earlier insertion follows the revision.
    static void loadedResourceInserted(const VornWorld& world);

    // Whether the guard watches this world as it is: the same object, the same
    // incarnation and a world token still alive.
    bool watches(const VornWorld& world) const;
    // Grows the watch's range storage to what rebuilding the ranges of the
    // owners and of every admitted resource needs.
    void reserveResourceRanges() const;

    const VornWorld* world = nullptr;
    std::uint64_t incarnation = 0;
    std::map<VornMapIdentity, VornMap> admittedMaps;
    std::map<VornMapIdentity, VornObjectFile> admittedObjects;
    std::uint64_t cacheRevision = 0;
    std::array<std::shared_ptr<VornGameplayBorrowOwner::State>, kTokenCount> tokens{};
    mutable bool poisoned = false;
    mutable VornMutationWatch watch;
};

}  // namespace kestrin
