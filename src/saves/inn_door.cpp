// The table of Inn doors.
#include "saves/inn_door.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kestrin {

namespace {

struct InnDoor {
    bool umbrane;
    std::uint16_t map;
    std::int32_t x;
    std::int32_t y;
    VornDirection facing;
};

constexpr InnDoor kInnDoors[] = {
    {false, 28, 18, 4, VornDirection::West},  {false, 30, 19, 16, VornDirection::West},
    {false, 49, 11, 12, VornDirection::West}, {true, 29, 17, 24, VornDirection::West},
    {true, 31, 14, 13, VornDirection::East},  {true, 37, 9, 4, VornDirection::South},
};

}  // namespace

bool vornAtInnDoor(const VornCamera& camera) {
    const bool umbrane = camera.map.side == VornSide::Umbrane;
    return std::any_of(std::begin(kInnDoors), std::end(kInnDoors), [&](const InnDoor& door) {
        return door.umbrane == umbrane && door.map == camera.map.number && door.x == camera.x && door.y == camera.y &&
               door.facing == camera.facing;
    });
}

}  // namespace kestrin
