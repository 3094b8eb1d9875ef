// The regional content a journey plays: the first half's outdoor map 23,
// entered at (9, 11) facing west, validated for a party without movement
// capabilities. The approach, its start and the monster fixture all measure
// against this one record.
#pragma once

#include "model/movement.h"
#include "model/world_identity.h"

namespace kestrin {

struct VornRegionalContent {
    static constexpr VornMapIdentity kMap{VornSide::Hollin, 23};
    static constexpr std::int32_t kEntryX = 9;
    static constexpr std::int32_t kEntryY = 11;
    static constexpr VornDirection kEntryFacing = VornDirection::West;

    static VornCamera camera() { return VornCamera{kMap, kEntryX, kEntryY, kEntryFacing}; }
    // The region was validated for a party that can cross nothing.
    static constexpr VornMovement::Capabilities capabilities() { return {}; }
};

}  // namespace kestrin
