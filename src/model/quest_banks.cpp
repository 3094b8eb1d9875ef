// Quest flags and quest items: index rules and the watched changes.
#include "model/quest_banks.h"

#include <limits>
#include <stdexcept>

namespace kestrin {

namespace {

// Maps a side and index to one element of the 60: side 0 fills 0 to 29 and side 1 fills 30 to 59,
// so side 1, index 29 gives 59.
std::size_t sideElement(std::uint32_t side, std::int64_t index) {
    if (side > 1 || !VornQuestFlags::validIndex(index)) {
        throw std::out_of_range("Invalid quest-flag side/index");
    }
    return side * VornQuestFlags::kPerSide + static_cast<std::size_t>(index);
}

}  // namespace

bool VornQuestFlags::validIndex(std::int64_t index) {
    return index >= 0 && index < kPerSide;
}

std::int64_t VornQuestFlags::checkedIndex(std::int64_t index) {
    if (!validIndex(index)) {
        throw std::out_of_range("Quest flag index outside 0..29");
    }
    return index;
}

void VornQuestFlags::store(std::size_t element, bool value) {
    // Announces the whole bank, so a watch covering this object turns dirty even when the flag
    // already had this value.
    VornMutationWatch::write(this);
    flags[element] = value;
}

bool VornQuestFlags::isSet(std::uint32_t side, std::int64_t index) const {
    return flags[sideElement(side, index)];
}

void VornQuestFlags::set(std::uint32_t side, std::int64_t index) {
    store(sideElement(side, index), true);
}

void VornQuestFlags::clear(std::uint32_t side, std::int64_t index) {
    store(sideElement(side, index), false);
}

bool VornQuestFlags::isSet(std::int64_t index) const {
    // Index 30 is refused here rather than reaching the first flag of the second half.
    return flags[static_cast<std::size_t>(checkedIndex(index))];
}

void VornQuestFlags::set(std::int64_t index) {
    store(static_cast<std::size_t>(checkedIndex(index)), true);
}

void VornQuestFlags::clear(std::int64_t index) {
    store(static_cast<std::size_t>(checkedIndex(index)), false);
}

std::optional<std::size_t> VornQuestItems::indexForItemId(std::int64_t itemId) {
    // The upper bound follows the array's size: 82 + 85 = 167, so id 166 gives index 84 and 167
    // gives none.
    if (itemId < kFirstItemId || itemId >= kFirstItemId + static_cast<std::int64_t>(decltype(counts)::size())) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(itemId - kFirstItemId);
}

void VornQuestItems::store(std::size_t index, std::uint32_t value) {
    VornMutationWatch::write(this);
    counts[index] = value;
}

void VornQuestItems::eventGrant(std::size_t index) {
    // The checked read throws on a bad index before anything is announced, which lets `store`
    // index without a check.
    const std::uint32_t count = counts.at(index);
    store(index, static_cast<std::uint8_t>((count & 0xFF) + 1));
}

void VornQuestItems::eventTake(std::size_t index) {
    const std::uint32_t count = counts.at(index);
    // For a count of 0 or 256 the low byte is 0; subtracting 1 wraps in unsigned arithmetic and
    // the cast keeps 255.
    store(index, static_cast<std::uint8_t>((count & 0xFF) - 1));
}

bool VornQuestItems::increment(std::size_t index) {
    const std::uint32_t count = counts.at(index);
    // Refusing before `store` means a full counter neither wraps to 0 nor dirties a watch.
    if (count == std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    store(index, count + 1);
    return true;
}

bool VornQuestItems::decrement(std::size_t index) {
    const std::uint32_t count = counts.at(index);
    // Without this test, 0 - 1 would wrap to the largest 32-bit count.
    if (count == 0) {
        return false;
    }
    store(index, count - 1);
    return true;
}

}  // namespace kestrin
