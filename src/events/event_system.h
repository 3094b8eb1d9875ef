// The event system of a play session: runs and resumes the automatic and
// manual events of a map. For now it offers the trigger test that the
// regional rules and the event inspector share.
#pragma once

#include <cstdint>

#include "formats/map_format.h"

namespace kestrin {

// Whether the cell at (x, y) carries the automatic-event bit (0x10 of its
// flag byte); false for coordinates outside 0..15.
bool hasAutomaticTrigger(const VornMapGeometry& geometry, std::int32_t x, std::int32_t y);

}  // namespace kestrin
