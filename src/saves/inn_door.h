// The six cells in front of an Inn's door where a lodged party stands: a
// lodged save's camera must be one of them, a capture consults the same
// test, and the Tavern's Sign In moves the party onto its town's cell.
#pragma once

#include <optional>

#include "model/world_identity.h"

namespace kestrin {

// True exactly when the camera's side, map, x, y and facing match one of
// the six cells; a side other than Umbrane is looked up among Hollin's.
bool vornAtInnDoor(const VornCamera& camera);

// The Inn-door cell of the town at `map` (a side other than Umbrane counts
// as Hollin), on that same map identity; none outside the six towns.
std::optional<VornCamera> vornInnDoor(const VornMapIdentity& map);

}  // namespace kestrin
