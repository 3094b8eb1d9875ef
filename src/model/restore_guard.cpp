// The restore guards' registry and their part in the world's cache admission.
#include "model/restore_guard.h"

#include "model/world.h"

namespace kestrin {

std::vector<VornRestoreGuard*>& VornRestoreGuard::resourceObservers() {
    static std::vector<VornRestoreGuard*> observers;
    return observers;
}

std::mutex& VornRestoreGuard::resourceMutex() {
    static std::mutex mutex;
    return mutex;
}

void VornRestoreGuard::loadedResourceInserted(const VornWorld& world) {
    const std::lock_guard lock(resourceMutex());
    for (VornRestoreGuard* guard : resourceObservers()) {
        if (guard->watches(world) && world.cacheRevision == guard->cacheRevision + 1) {
            guard->cacheRevision = world.cacheRevision;
        }
    }
}

bool VornRestoreGuard::watches(const VornWorld& owner) const {
    const auto& token = tokens[kWorldToken];
    return world == &owner && incarnation == owner.incarnation && token != nullptr && token->alive;
}

void VornRestoreGuard::reserveResourceRanges() const {
    std::uint64_t count = kFixedRanges + 4 * admittedObjects.size();
    for (const auto& [identity, map] : admittedMaps) {
        count += 5 + map.events.size();
    }
    watch.reserve(count);
}

}  // namespace kestrin
