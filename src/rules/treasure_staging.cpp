// The staging's slot rules, the revision check and the crediting of money.
#include "rules/treasure_staging.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kestrin {

namespace {

// Finds places for won items in four ten-slot arrays and adds won money to a purse. Both insert
// methods go through one helper that takes the first empty slot of the chosen category; full and
// storedItems use the same emptySlot test, so they agree with it on what counts as taken. The
// revision check and the purse arithmetic stand apart and store nothing into a staging.
bool place(VornTreasureStaging& staging, VornRewardCategory category, const VornItem& item, bool keepFrame) {
    VornTreasureStaging::Slots& slots = staging.items(category);
    const auto slot = std::find_if(slots.begin(), slots.end(), [&](const VornItem& held) {
        return VornTreasureStaging::emptySlot(held, category);
    });
    if (slot == slots.end()) {
        return false;
    }
    slot->material = item.material;
    slot->id = item.id;
    slot->state = item.state;
    // The frame byte already in the slot outlives an enchanted insert; material, id and state are
    // replaced either way.
    if (!keepFrame) {
        slot->frame = item.frame;
    }
    staging.ready = true;
    return true;
}

}  // namespace

std::string_view vornRewardCategoryLabel(VornRewardCategory category) {
    switch (category) {
        case VornRewardCategory::Weapons: return "weapon";
        case VornRewardCategory::Armor: return "armor";
        case VornRewardCategory::Accessories: return "accessory";
        default: return "misc";
    }
}

VornTreasureStaging::Slots& VornTreasureStaging::items(VornRewardCategory category) {
    switch (category) {
        case VornRewardCategory::Weapons: return weapons;
        case VornRewardCategory::Armor: return armor;
        case VornRewardCategory::Accessories: return accessories;
        default: return miscellaneous;
    }
}

const VornTreasureStaging::Slots& VornTreasureStaging::items(VornRewardCategory category) const {
    // The other overload just picks an array and stores nothing, so dropping const here writes to
    // no slot, and the result goes back out as const.
    return const_cast<VornTreasureStaging&>(*this).items(category);
}

bool VornTreasureStaging::emptySlot(const VornItem& item, VornRewardCategory category) {
    // An item with material 3 and id 0 fills a miscellaneous slot, yet among weapons the same
    // bytes count as empty.
    return category == VornRewardCategory::Miscellaneous ? item.material == 0 : item.id == 0;
}

bool VornTreasureStaging::full(VornRewardCategory category) const {
    const Slots& slots = items(category);
    return std::none_of(slots.begin(), slots.end(), [&](const VornItem& item) { return emptySlot(item, category); });
}

bool VornTreasureStaging::insert(VornRewardCategory category, const VornItem& item) {
    return place(*this, category, item, false);
}

bool VornTreasureStaging::insertEnchanted(VornRewardCategory category, const VornItem& item) {
    return place(*this, category, item, true);
}

bool VornTreasureStaging::storedItems() const {
    return std::any_of(kCategories.begin(), kCategories.end(), [&](VornRewardCategory category) {
        const Slots& slots = items(category);
        return std::any_of(slots.begin(), slots.end(),
                           [&](const VornItem& item) { return !emptySlot(item, category); });
    });
}

void VornTreasureStagingState::check(std::uint64_t expected) const {
    if (expected != revision) {
        throw std::logic_error("Stale pending treasure");
    }
}

std::uint32_t vornSaturatingAdd(std::uint32_t a, std::uint32_t b) noexcept {
    const std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    // Subtracting first avoids a sum that wraps: with a at 4,294,967,290 the room left is 5, so
    // adding 10 gives the maximum.
    return b > most - a ? most : a + b;
}

VornPurse vornCreditTreasure(const VornPurse& purse, const VornTreasureStaging& staging) {
    VornPurse credited;
    // The staging keeps its money, so a second call on the returned purse adds it again.
    credited.gold = vornSaturatingAdd(purse.gold, staging.gold);
    credited.gems = vornSaturatingAdd(purse.gems, staging.gems);
    return credited;
}

}  // namespace kestrin
