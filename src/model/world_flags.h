// The 128 world flags of the party file (index 0 to 127), held by the party
// state as an optional bank and compared by value.
#pragma once

#include "model/watched_values.h"

namespace kestrin {

struct VornWorldFlags {
    VornMutableArray<bool, 128> flags;

    bool operator==(const VornWorldFlags&) const = default;
};

}  // namespace kestrin
