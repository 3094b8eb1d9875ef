// The small values with which the world names places: the world half, a map's
// identity, the party's facing and the camera that puts the party on a map.
// Every map file, map state and camera is keyed by these.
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
// A valid identity has a side below 2 and a number other than 0.
struct VornMapIdentity {
    constexpr VornMapIdentity() = default;
    constexpr VornMapIdentity(VornSide mapSide, std::uint16_t mapNumber) : side(mapSide), number(mapNumber) {}
    VornMapIdentity(const VornMapIdentity&) = default;
    // Identities live inside watched state (cameras, map states): the side,
    // then the number, each a watched store.
    VornMapIdentity& operator=(const VornMapIdentity& other) noexcept {
        VornMutationWatch::write(&side);
        side = other.side;
        VornMutationWatch::write(&number);
        number = other.number;
        return *this;
    }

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

// Where the party stands: a map, a cell (0 to 15 outdoors, 0 to 31 indoors;
// north increases y) and a facing. The lend token stays empty until the
// camera is first lent to a gameplay operation; it belongs to this camera
// alone and is never copied.
struct VornCamera {
    VornCamera() = default;
    VornCamera(VornMapIdentity cameraMap, std::int32_t cellX, std::int32_t cellY, VornDirection cameraFacing)
        : map(cameraMap), x(cellX), y(cellY), facing(cameraFacing) {}
    VornCamera(const VornCamera& other) : map(other.map), x(other.x), y(other.y), facing(other.facing) {}
    // The map's side and number, then x, y and facing, each a watched store.
    VornCamera& operator=(const VornCamera& other) noexcept {
        map = other.map;
        VornMutationWatch::write(&x);
        x = other.x;
        VornMutationWatch::write(&y);
        y = other.y;
        VornMutationWatch::write(&facing);
        facing = other.facing;
        return *this;
    }

    VornMapIdentity map;
    std::int32_t x = 0;
    std::int32_t y = 0;
    VornDirection facing = VornDirection::North;
    mutable VornGameplayBorrowOwner borrowState;

    // Compares the position only; the lend token is no part of it.
    bool operator==(const VornCamera& other) const {
        return map == other.map && x == other.x && y == other.y && facing == other.facing;
    }
};

}  // namespace kestrin
