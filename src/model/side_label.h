// The label developer texts write after a map number: " (Hollin)",
// " (Umbrane)", or " (invalid side)" for a side byte carried unchecked that
// holds any other value.
#pragma once

#include "model/world_identity.h"

namespace kestrin {

const char* vornSideLabel(VornSide side);

}  // namespace kestrin
