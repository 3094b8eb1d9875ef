// Counting loaders over test-made map and object-file values.
#include "support/model/world_loaders.h"

#include <stdexcept>
#include <string>

#include "data/game_folder_fault.h"

namespace kestrin::fixtures {

namespace {

// Serves map and object files to a world through one shared template, which counts the call,
// refuses damaged identities and then returns a copy of the stored value. The loaders hold a
// pointer to the counting object, so values, damage marks and counts changed after the world was
// built apply from the next call.
template <typename Value>
Value worldLoadersServe(const std::map<VornMapIdentity, Value>& values, std::map<VornMapIdentity, int>& calls,
                        const std::set<VornMapIdentity>& damaged, VornMapIdentity identity) {
    // Counted before either throw, so failed reads show up in the counts as well.
    ++calls[identity];
    // Damage is tested before the lookup, so a damaged identity needs no stored value.
    if (damaged.contains(identity)) {
        throw VornGameFolderError(VornGameFolderFault::Kind::Damaged, kLoadersArchive,
                                  "damaged test map " + std::to_string(identity.number));
    }
    const auto found = values.find(identity);
    if (found == values.end()) {
        throw std::runtime_error("no test map " + std::to_string(identity.number));
    }
    return found->second;
}

}  // namespace

VornWorld::MapLoader CountingLoaders::mapLoader() {
    return [this](VornMapIdentity identity) { return worldLoadersServe(maps, mapCalls, damaged, identity); };
}

VornWorld::ObjectLoader CountingLoaders::objectLoader() {
    return [this](VornMapIdentity identity) { return worldLoadersServe(objects, objectCalls, damaged, identity); };
}

int CountingLoaders::totalMapCalls() const {
    int total = 0;
    for (const auto& [identity, count] : mapCalls) {
        total += count;
    }
    return total;
}

std::unique_ptr<VornWorld> CountingLoaders::world(bool withObjectLoader, std::uint32_t seed) {
    // Without an object loader the world receives an empty function.
    return std::make_unique<VornWorld>(mapLoader(), withObjectLoader ? objectLoader() : VornWorld::ObjectLoader{},
                                       [seed] { return seed; });
}

}  // namespace kestrin::fixtures
