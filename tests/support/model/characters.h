// Characters for the rule tests: a plain adventurer whose derived values are
// easy to follow, and items put straight into a pack slot.
#pragma once

#include <cstdint>

#include "model/character.h"
#include "model/character_rules.h"

namespace kestrin::test {

// The calendar year the sheets use without a gameplay context.
constexpr std::int32_t kSheetYear = 610;

// Race 0 Knight of level 1, aged 20 in kSheetYear, with Intellect,
// Personality and Endurance 15, no skills, items or conditions.
VornCharacter plainCharacter();

// Combat inputs with Might, Speed and Accuracy 15 and all three groups
// present and zero.
VornCombatInputs plainInputs();

VornCharacterRulesContext sheetContext(std::int32_t armorClassBonus = 0);

// Puts an item into a slot; equipped (frame 1) unless `frame` says otherwise.
void putItem(VornItemPack& pack, std::size_t slot, std::uint8_t material, std::uint8_t id,
             std::uint8_t state = 0, std::uint8_t frame = 1);

}  // namespace kestrin::test
