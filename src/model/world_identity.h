// The small values with which the world names places: the world half, a map's
// identity and the party's facing. Every map file, map state and camera is
// keyed by these.
#pragma once

#include <compare>
#include <cstdint>

#include "model/borrow_owner.h"
#include "model/mutation_watch.h"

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

// Where the party stands. x and y are 0 to 15 outdoors, 0 to 31 indoors.
struct VornCamera {
    VornCamera() = default;
    VornCamera(VornMapIdentity map, std::int32_t x, std::int32_t y, VornDirection facing)
        : map(map), x(x), y(y), facing(facing) {}
    // A copy starts with an empty lend state.
    VornCamera(const VornCamera&) = default;

    VornMapIdentity map;
    std::int32_t x = 0;
    std::int32_t y = 0;
    VornDirection facing = VornDirection::North;
    // Empty until a gameplay borrow first lends the camera.
    VornGameplayBorrowOwner borrowState;

    // Copies the place member by member, each a watched store, and keeps this
    // camera's own lend state.
    VornCamera& operator=(const VornCamera& other) {
        store(map.side, other.map.side);
        store(map.number, other.map.number);
        store(x, other.x);
        store(y, other.y);
        store(facing, other.facing);
        return *this;
    }

private:
    template <typename T>
    static void store(T& target, const T& value) noexcept {
        VornMutationWatch::write(&target);
        target = value;
    }
};

}  // namespace kestrin
