// What the scene of a step needs of the world besides its cells: the party's
// light after the step and the explored tiles that step leaves behind.
#pragma once

#include <cstdint>
#include <vector>

#include "model/world_state.h"

namespace kestrin {

struct VornSceneLight {
    std::uint16_t light = 0;                      // the party's light count after the step
    std::vector<VornExploredTile> exploredTiles;  // ascending map order

    bool operator==(const VornSceneLight&) const = default;
};

}  // namespace kestrin
