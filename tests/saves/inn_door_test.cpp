// The six Inn doors.
#include <gtest/gtest.h>

#include "saves/inn_door.h"

namespace kestrin {
namespace {

// Builds a camera from plain numbers. The casts let a case pass a side that is neither 0 nor 1,
// such as the 2 and 7 in the last rows.
VornCamera innDoorCamera(std::uint8_t side, std::uint16_t map, std::int32_t x, std::int32_t y, std::uint8_t facing) {
    return VornCamera(VornMapIdentity(static_cast<VornSide>(side), map), x, y, static_cast<VornDirection>(facing));
}

// Row {7, 31, 14, 13, 1} is a door on side 1 but not here, so an odd side reads one table and not
// both.
TEST(InnDoor, acceptsExactlyTheSixDoors) {
    const struct {
        std::uint8_t side;
        std::uint16_t map;
        std::int32_t x, y;
        std::uint8_t facing;
        bool door;
    } cases[] = {
        {0, 28, 18, 4, 3, true},   {0, 30, 19, 16, 3, true},  {0, 49, 11, 12, 3, true},
        {1, 29, 17, 24, 3, true},  {1, 31, 14, 13, 1, true},  {1, 37, 9, 4, 2, true},
        // One field off, or the other half's table.
        {0, 28, 18, 4, 2, false},  {0, 28, 17, 4, 3, false},  {0, 28, 18, 5, 3, false},
        {0, 29, 18, 4, 3, false},  {1, 28, 18, 4, 3, false},  {0, 29, 17, 24, 3, false},
        {0, 37, 9, 4, 2, false},   {1, 49, 11, 12, 3, false},
        // A side that is neither half reads the Hollin doors.
        {2, 28, 18, 4, 3, true},   {7, 31, 14, 13, 1, false},
    };
    for (const auto& c : cases) {
        // Side and facing are printed through int because a std::uint8_t would stream as a
        // character.
        EXPECT_EQ(vornAtInnDoor(innDoorCamera(c.side, c.map, c.x, c.y, c.facing)), c.door)
            << int(c.side) << " " << c.map << " (" << c.x << ", " << c.y << ") " << int(c.facing);
    }
}

}  // namespace
}  // namespace kestrin
