// The Inn doors: the six cells, three per world half, where a party lodged at
// an Inn stands. A save of a lodged party must have its camera on one of
// them, and a capture consults the same test.
#pragma once

#include "model/world_identity.h"

namespace kestrin {

// True when the camera's side, map, x, y and facing are one Inn door. Any
// side other than Umbrane is looked up among the Hollin doors.
bool vornAtInnDoor(const VornCamera& camera);

}  // namespace kestrin
