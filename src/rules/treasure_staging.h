// Treasure won but not yet taken: gold, gems and up to ten items for each of
// the four inventory packs, with a ready flag and the chosen recipient. The
// run keeps one pending staging with a revision that every publisher raises,
// so that a copy prepared under an older revision is recognised as stale.
// Every store into a staging is a watched store, assignment included.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/item.h"
#include "model/watched_values.h"
#include "rules/purse.h"

namespace kestrin {

// The pack a reward item goes to.
enum class VornRewardCategory : std::uint8_t {
    Weapons = 0,
    Armor = 1,
    Accessories = 2,
    Miscellaneous = 3,
};

// Every category in visiting order.
inline constexpr std::array<VornRewardCategory, 4> kCategories = {
    VornRewardCategory::Weapons, VornRewardCategory::Armor, VornRewardCategory::Accessories,
    VornRewardCategory::Miscellaneous};

// "weapon", "armor", "accessory", "misc"; any other value is "misc".
std::string_view vornRewardCategoryLabel(VornRewardCategory category);

struct VornTreasureStaging {
    using Slots = std::array<VornItem, 10>;

    VornMutable<std::uint32_t> gold;
    VornMutable<std::uint32_t> gems;
    VornMutable<bool> ready;  // set whenever an item is staged
    VornMutable<std::uint8_t> recipient;  // party member plus one; 0 = none chosen
    Slots weapons{};
    Slots armor{};
    Slots accessories{};
    Slots miscellaneous{};

    // The ten slots of a category; any value but 0, 1 and 2 selects the
    // miscellaneous slots.
    Slots& items(VornRewardCategory category);
    const Slots& items(VornRewardCategory category) const;

    // A miscellaneous slot is empty when its material is 0, any other slot
    // when its id is 0; no other byte counts.
    static bool emptySlot(const VornItem& item, VornRewardCategory category);
    bool full(VornRewardCategory category) const;

    // Writes the item into the first empty slot of the category and sets
    // ready; false and nothing changed when the category is full. Never
    // merges with a like item.
    bool insert(VornRewardCategory category, const VornItem& item);
    // As insert, but the slot keeps its frame byte.
    bool insertEnchanted(VornRewardCategory category, const VornItem& item);

    // Any slot of any category not empty; gold and gems do not count.
    bool storedItems() const;

    bool operator==(const VornTreasureStaging&) const = default;
};

struct VornTreasureStagingState {
    VornTreasureStaging staging;
    std::uint64_t revision = 0;

    // std::logic_error "Stale pending treasure" unless the revision is the
    // state's own.
    void check(std::uint64_t expected) const;
};

// u32 addition that stops at 4,294,967,295: won money never wraps and never
// fails a fight.
std::uint32_t vornSaturatingAdd(std::uint32_t a, std::uint32_t b) noexcept;

// The purse with the staged gold and gems added, each saturating.
VornPurse vornCreditTreasure(const VornPurse& purse, const VornTreasureStaging& staging);

}  // namespace kestrin
