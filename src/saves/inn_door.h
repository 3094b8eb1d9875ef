// The six cells in front of an Inn's door where a lodged party stands: a
// lodged save's camera must be one of them, and a capture consults the same
// test.
#pragma once

#include "model/world_identity.h"

namespace kestrin {

// True exactly when the camera's side, map, x, y and facing match one of
// the six cells; a side other than Umbrane is looked up among Hollin's.
bool vornAtInnDoor(const VornCamera& camera);

}  // namespace kestrin
