// Event system.
#include "events/event_system.h"

namespace kestrin {

bool hasAutomaticTrigger(const VornMapGeometry& geometry, std::int32_t x, std::int32_t y) {
    if (x < 0 || x > 15 || y < 0 || y > 15) {
        return false;
    }
    return (geometry.cells[static_cast<std::size_t>(y * 16 + x)].rawFlags & 0x10) != 0;
}

}  // namespace kestrin
