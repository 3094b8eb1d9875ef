// The request of the monster fixture: which catalogue species to put into
// which placement of the regional map (first half, map 23) and where the
// party starts. The command line fills the first four fields; the session
// fills the spawn cell from a water-edge setup.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "model/world_identity.h"

namespace kestrin {

struct VornMonsterFixture {
    std::uint32_t species = 0;                // record of the monster catalogue, 0 to 255
    std::optional<std::uint32_t> record;      // the map's monster placement to replace
    std::optional<VornCamera> start;          // always side 0, map 23
    bool waterEdge = false;                   // start facing water, the monster beyond it
    std::optional<std::pair<std::int32_t, std::int32_t>> spawn;  // a new cell for the monster
};

}  // namespace kestrin
