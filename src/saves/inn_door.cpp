// The Inn-door cells, three on each world half.
#include "saves/inn_door.h"

#include <array>
#include <cstdint>

namespace kestrin {

namespace {

// Finds the cell and facing in front of an Inn's door in a table keyed by world side and map
// number, and tests a camera by looking up its own map and comparing position and facing.
struct InnDoor {
    VornSide side;
    std::uint16_t map;
    std::int32_t x;
    std::int32_t y;
    VornDirection facing;
};

// No pair of side and map occurs twice, so the first match in the lookup is the only one.
constexpr std::array<InnDoor, 6> kInnDoors{{
    {VornSide::Hollin, 28, 18, 4, VornDirection::West},
    {VornSide::Hollin, 30, 19, 16, VornDirection::West},
    {VornSide::Hollin, 49, 11, 12, VornDirection::West},
    {VornSide::Umbrane, 29, 17, 24, VornDirection::West},
    {VornSide::Umbrane, 31, 14, 13, VornDirection::East},
    {VornSide::Umbrane, 37, 9, 4, VornDirection::South},
}};

}  // namespace

std::optional<VornCamera> vornInnDoor(const VornMapIdentity& map) {
    const VornSide side = map.side == VornSide::Umbrane ? VornSide::Umbrane : VornSide::Hollin;
    for (const InnDoor& door : kInnDoors) {
        if (door.side == side && door.map == map.number) {
            VornCamera cell;
            cell.map = map;
            cell.x = door.x;
            cell.y = door.y;
            cell.facing = door.facing;
            return cell;
        }
    }
    return std::nullopt;
}

bool vornAtInnDoor(const VornCamera& camera) {
    const std::optional<VornCamera> door = vornInnDoor(camera.map);
    // A map without a door ends the test here, before the empty optional is read.
    return door.has_value() && door->x == camera.x && door->y == camera.y && door->facing == camera.facing;
}

}  // namespace kestrin
