// Every change the world records for its maps (object, wall-item, event and
// barrier overrides, disabled objects and events, whether a head cache
// exists), gathered over all map states, so that a test can show that a
// refused edit or restore changed none of them.
#pragma once

#include <set>
#include <vector>

#include "model/world.h"

namespace kestrin::fixtures {

struct WorldChanges {
    explicit WorldChanges(const VornWorld& world);
    bool operator==(const WorldChanges&) const = default;

    std::vector<VornObjectOverride> objects;
    std::vector<VornWallItemOverride> wallItems;
    std::vector<VornEventOverride> events;
    std::vector<VornBarrierOverride> barriers;
    std::set<VornObjectIdentity> disabledObjects;
    std::set<VornEventIdentity> disabledEvents;
    bool heads = false;
};

}  // namespace kestrin::fixtures
