// A sampled cell of the world: the cell a coordinate lands on after crossing
// into neighbouring maps, with every change the world recorded for it
// applied. The world keeps loaded maps unchanged, so a sample points into the
// cached map when nothing applies and owns a changed copy otherwise.
#pragma once

#include <cstdint>
#include <memory>

#include "formats/map_format.h"
#include "model/world_identity.h"

namespace kestrin {

// Borrows the world's cached map: valid while the cache holds that map.
struct VornCellSample {
    VornMapIdentity identity;  // the map holding the cell, after crossing
    std::int32_t x = 0;        // local to that map, 0 to 15
    std::int32_t y = 0;
    const VornMapGeometry* geometry = nullptr;
    const VornMapCell* cell = nullptr;       // the effective cell
    std::shared_ptr<VornMapCell> ownedCell;  // set when a change applied
};

}  // namespace kestrin
