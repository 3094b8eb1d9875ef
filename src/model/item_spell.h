// A spell cast on one item (enchant, recharge, item to gold), carried out step
// by step: each step may wait for a random value, so the caller services it
// once per frame or combat step with a refilled draw until it finishes, then
// publishes the item and the gold it holds.
#pragma once

#include <cstdint>
#include <optional>

#include "model/item.h"
#include "model/spell_rules.h"
#include "rules/consequence_draw.h"
#include "rules/item_generation.h"

namespace kestrin {

struct VornItemSpellPreparation {
    static constexpr VornLearnedSpell kEnchant = 19;
    static constexpr VornLearnedSpell kItemToGold = 39;
    static constexpr VornLearnedSpell kRecharge = 57;

    VornItemSpellPreparation(VornLearnedSpell castSpell, std::uint32_t casterLevel,
                             VornInventoryCategory pack, const VornItem& target);

    // False while it waits for a random value, true once finished (and on
    // every later call). Requests FM effect 19 (enchanted), 20 (succeeded)
    // or 21 (failed) through the draw. std::invalid_argument "Not an item
    // spell" for any other spell.
    bool service(VornConsequenceDraw& draw);

    bool finished = false;
    bool failed = false;
    VornItem item;  // the target item as it becomes
    std::int32_t gold = 0;  // what item to gold obtained
    VornLearnedSpell spell = 0;
    std::uint32_t level = 0;  // the caster's level
    VornInventoryCategory category = VornInventoryCategory::Weapons;
    std::optional<VornItemCandidate> candidate;  // the enchant's generator

    bool operator==(const VornItemSpellPreparation&) const = default;
};

}  // namespace kestrin
