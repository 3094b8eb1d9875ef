// The item step of the spells that act on a member's item: which member's
// item is chosen, the player's answer and the item change being rolled. Held
// by a cast outside combat and by an item use.
#pragma once

#include <cstdint>
#include <optional>

#include "flow/journey/encounter_flow.h"
#include "model/item.h"
#include "model/item_spell.h"
#include "model/spell_rules.h"

namespace kestrin {

// The player's answer to the spell-items prompt.
struct VornSpellItemSelection {
    VornInventoryCategory category = VornInventoryCategory::Weapons;
    std::uint64_t index = 0;  // slot 0..8 of that pack
    VornItem item;            // as the screen saw it

    bool operator==(const VornSpellItemSelection&) const = default;
};

struct VornEncounterFlow::SpellItemStage {
    std::uint64_t member = 0;  // position in the active order of the member whose item is chosen
    bool answered = false;
    std::optional<VornSpellItemSelection> selection;
    // The item change being rolled: its failure, the resulting item and the
    // gold it yields.
    std::optional<VornItemSpellPreparation> preparation;
};

}  // namespace kestrin
