// The small value types with which the world names places: which half of the
// world a map, archive or table belongs to.
#pragma once

#include <cstdint>

namespace kestrin {

// The two halves of the world. Values of 2 or more are invalid wherever a
// side is validated; readers that only pick an archive take every value
// other than Hollin as Umbrane.
enum class VornSide : std::uint8_t {
    Hollin = 0,   // vorn.cc
    Umbrane = 1,  // umbr.cc
};

}  // namespace kestrin
