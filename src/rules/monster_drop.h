// What one killed monster leaves in the treasure staging: its gold and gems
// and, by its drop level, the chance of a random item. Drawn on a private
// copy of the live staging and published only while the staging's revision
// is the one the copy was taken under.
#pragma once

#include <array>
#include <cstdint>

#include "model/world_identity.h"
#include "rules/consequence_draw.h"
#include "rules/item_generation.h"
#include "rules/monster_catalog.h"
#include "rules/treasure_staging.h"

namespace kestrin {

class VornMonsterDropCandidate {
public:
    // Percent chance of an item by drop level 0..7; level 7 never drops one.
    static constexpr std::array<std::uint32_t, 8> kDropChance = {0, 10, 20, 50, 100, 100, 100, 0};
    // No monster yields anything on the arena's map, on either side.
    static constexpr std::uint16_t kArenaMap = 85;

    // Adds the monster's gold and gems (each saturating) at once. The
    // record's std::invalid_argument for a drop level above 7 comes first.
    VornMonsterDropCandidate(const VornTreasureStaging& staging, const VornMonsterRecord& record,
                             VornMapIdentity map, std::uint64_t revision, std::uint32_t monsterKind);

    // True when the drop is complete; false when the budget ran out first.
    bool service(VornConsequenceDraw& draw);

    bool operator==(const VornMonsterDropCandidate&) const = default;

    VornTreasureStaging staging;
    std::uint32_t outcome = 0;  // 0 no item, 1 stored, 2 lost to a full category
    VornItem item;
    VornRewardCategory category = VornRewardCategory::Weapons;
    std::uint64_t revision = 0;
    std::uint32_t phase = 3;  // 0 roll, 1 generate, 2 store, 3 done
    std::uint32_t level = 0;
    VornItemCandidate generator{1};
};

}  // namespace kestrin
