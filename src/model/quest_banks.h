// The two small party-wide banks beside the characters: thirty quest flags per
// world half, and eighty-five counters of the quest items (item ids 82 to 166)
// that belong to the whole party. The setters announce the bank object, then
// the element they store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/watched_values.h"

namespace kestrin {

class VornQuestFlags {
public:
    static constexpr std::int64_t kPerSide = 30;

    // The index is 0 to 29.
    static bool validIndex(std::int64_t index);
    // The index when valid; otherwise std::out_of_range
    // "Quest flag index outside 0..29".
    static std::int64_t checkedIndex(std::int64_t index);

    // By world half (0 Hollin, 1 Umbrane) and index; std::out_of_range
    // "Invalid quest-flag side/index" otherwise.
    bool isSet(std::uint32_t side, std::int64_t index) const;
    void set(std::uint32_t side, std::int64_t index);
    void clear(std::uint32_t side, std::int64_t index);

    // The flat forms address the first world half only.
    bool isSet(std::int64_t index) const;
    void set(std::int64_t index);
    void clear(std::int64_t index);

    // Element side * 30 + index.
    VornMutableArray<bool, 60> flags;

    bool operator==(const VornQuestFlags&) const = default;

private:
    void store(std::size_t element, bool value);
};

class VornQuestItems {
public:
    static constexpr std::int64_t kFirstItemId = 82;

    // Item id minus 82 for the quest items 82 to 166, none otherwise.
    static std::optional<std::size_t> indexForItemId(std::int64_t itemId);

    // The map events' grant and take: the count's low byte plus or minus one,
    // modulo 256, stored as the whole counter (255 grants to 0, 0 takes to
    // 255, 300 grants to 45).
    void eventGrant(std::size_t index);
    void eventTake(std::size_t index);
    // The bounded forms: false, and no store, at the u32 maximum or at 0.
    bool increment(std::size_t index);
    bool decrement(std::size_t index);
    // All four throw the array's std::out_of_range for an index above 84.

    // Quest item k counts the item with id k + 82.
    VornMutableArray<std::uint32_t, 85> counts;

    bool operator==(const VornQuestItems&) const = default;

private:
    void store(std::size_t index, std::uint32_t value);
};

}  // namespace kestrin
