// Automatic trigger test: bit 0x10 of the cell's flag byte, row by row, and
// nothing outside the 16 by 16 cells.
#include <gtest/gtest.h>

#include "events/event_system.h"

namespace kestrin {
namespace {

TEST(EventSystem, automaticTriggerReadsBitFourOfTheCell) {
    VornMapGeometry geometry;
    geometry.cells[3 * 16 + 5].rawFlags = 0x10;
    geometry.cells[5 * 16 + 3].rawFlags = 0xEF;  // every bit but the trigger
    geometry.cells[15 * 16 + 15].rawFlags = 0x17;
    EXPECT_TRUE(hasAutomaticTrigger(geometry, 5, 3));
    EXPECT_FALSE(hasAutomaticTrigger(geometry, 3, 5));
    EXPECT_TRUE(hasAutomaticTrigger(geometry, 15, 15));
    for (auto [x, y] : {std::pair{-1, 0}, {16, 0}, {0, -1}, {0, 16}, {21, 3}}) {
        EXPECT_FALSE(hasAutomaticTrigger(geometry, x, y)) << x << "," << y;
    }
}

}  // namespace
}  // namespace kestrin
