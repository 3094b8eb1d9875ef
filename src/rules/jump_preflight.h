// Whether the Jump spell can carry the party two cells forward from where it
// stands, and where it lands. Reads the world (sampling cells, loading maps)
// and changes nothing; the item use and the casting flows ask it before the
// spell takes effect.
#pragma once

#include <cstdint>

#include "model/world_identity.h"

namespace kestrin {

class VornWorld;

struct VornJumpOutcome {
    static constexpr std::uint32_t kBlocked = 0;       // the jump has no effect
    static constexpr std::uint32_t kUnsupported = 1;   // a landing this program cannot handle
    static constexpr std::uint32_t kJump = 2;          // move the party to the destination

    std::uint32_t verdict = kBlocked;
    // The landing camera; the party's own camera unless a landing cell was
    // found. Only a jump verdict promises a supported landing.
    VornCamera destination;
};

// std::invalid_argument "Invalid Jump direction" for a facing above 3, before
// anything is read; the variant's error for a cell of the other map kind;
// the world's failures pass through.
VornJumpOutcome vornJumpPreflight(VornWorld& world, const VornCamera& camera);

}  // namespace kestrin
