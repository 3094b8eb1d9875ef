// How one map object looks this frame: which sprite and frame to draw, whether
// mirrored, and whether it can be drawn at all. The scene builders resolve
// every object they place into one; the asset source draws it.
#pragma once

#include <cstdint>
#include <string>

#include "model/world_identity.h"

namespace kestrin {

struct VornObjectVisual {
    // Only resolved visuals are drawn.
    static constexpr std::uint32_t kStatic = 0;        // one frame
    static constexpr std::uint32_t kNeedsStep = 1;     // animated, but no animation step passed
    static constexpr std::uint32_t kNoMetadata = 2;    // the side's visual metadata table is missing
    static constexpr std::uint32_t kUnresolved = 3;    // invalid input
    static constexpr std::uint32_t kAnimated = 5;      // animated by the animation step

    VornMapIdentity map;        // map of the object file
    std::uint64_t index = 0;    // index of the object record in the object file
    std::string sprite;         // sprite resource name; empty when unresolved
    std::int32_t picture = -1;  // picture number used; -1 none
    std::uint64_t frame = 0;
    std::uint64_t firstFrame = 0;
    std::uint64_t lastFrame = 0;
    bool mirrored = false;
    std::uint32_t status = kUnresolved;
    std::string message;  // why the visual cannot be drawn; empty when it can

    bool drawable() const { return status == kStatic || status == kAnimated; }
};

}  // namespace kestrin
