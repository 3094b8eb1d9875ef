// The directory of locations a map event may open: the six town services
// (0 bank, 1 smith, 2 guild, 3 tavern, 4 temple, 5 training) and the other
// location kinds up to 13. A flow opens a location only when this program
// knows that kind on the current map.
#pragma once

#include <cstdint>

#include "model/world_identity.h"

namespace kestrin {

// Never throws.
bool vornTownServiceKnown(const VornMapIdentity& map, std::uint8_t kind);

}  // namespace kestrin
