// Game flags: index rules and the watched changes.
#include "model/game_flags.h"

#include <stdexcept>

namespace kestrin {

VornGameFlags::VornGameFlags(const std::array<bool, 512>& values) {
    flags = values;
}

std::uint32_t VornGameFlags::checkedIndex(std::int32_t index) {
    // The cast turns -1 into 4294967295, so the single comparison rejects negative and too large
    // indices alike.
    const auto flat = static_cast<std::uint32_t>(index);
    if (flat > 255) {
        throw std::out_of_range("Game flag index outside 0..255");
    }
    return flat;
}

std::uint32_t VornGameFlags::checkedIndex(std::uint32_t side, std::int32_t index) {
    if (side > 1) {
        throw std::out_of_range("Invalid game-flag side");
    }
    // Side 1 with index 5 gives 261, and the highest result is 256 + 255 = 511, the last element.
    // Limiting the index first keeps side 0 from reaching into the other half.
    return side * 256 + checkedIndex(index);
}

// Expects an element that checkedIndex produced. The watch is told before the flag changes, and
// also when the flag already has that value.
void VornGameFlags::store(std::uint32_t element, bool value) {
    VornMutationWatch::write(this);
    flags[element] = value;
}

bool VornGameFlags::isSet(std::uint32_t side, std::int32_t index) const {
    return flags[checkedIndex(side, index)];
}

void VornGameFlags::set(std::uint32_t side, std::int32_t index) {
    store(checkedIndex(side, index), true);
}

void VornGameFlags::clear(std::uint32_t side, std::int32_t index) {
    store(checkedIndex(side, index), false);
}

bool VornGameFlags::isSet(std::int32_t index) const {
    return flags[checkedIndex(index)];
}

void VornGameFlags::set(std::int32_t index) {
    store(checkedIndex(index), true);
}

void VornGameFlags::clear(std::int32_t index) {
    store(checkedIndex(index), false);
}

}  // namespace kestrin
