// The small values with which the world names places: the world half, a map's
// identity and the party's facing. Every map file, map state and camera is
// keyed by these.
#pragma once

#include <compare>
#include <cstdint>

namespace kestrin {

// The two halves of the world. Values of 2 and more are invalid wherever a
// side is validated; they may still be carried until then.
enum class VornSide : std::uint8_t {
    Hollin = 0,
    Umbrane = 1,
};

// The key of a map: ordered by side, then by number. Number 0 means no map.
struct VornMapIdentity {
    VornSide side = VornSide::Hollin;
    std::uint16_t number = 0;

    bool operator==(const VornMapIdentity&) const = default;
    auto operator<=>(const VornMapIdentity&) const = default;
};

// The facing of the party. A step north adds 1 to y, east adds 1 to x.
enum class VornDirection : std::uint8_t {
    North = 0,
    East = 1,
    South = 2,
    West = 3,
};

}  // namespace kestrin
