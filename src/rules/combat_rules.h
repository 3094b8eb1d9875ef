// The rule functions several candidates share: checked arithmetic, the
// ordinary weapon dice, physical injury, monster special attacks, the spell
// launch effects and projectiles, the elemental category of a material, the
// physical resistance reduction and the resets of temporary values. Each
// reports a bad operand with an exception before its first store, so a
// refused call leaves its operands as they were.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/character.h"
#include "rules/combat_result.h"
#include "rules/consequence_draw.h"
#include "rules/gameplay_context.h"

namespace kestrin {

// std::invalid_argument(message) when the condition is false.
void ruleRequire(bool condition, const char* message);

// The value as i32; std::overflow_error "Physical arithmetic overflow" when
// it does not fit.
std::int32_t physicalChecked(std::int64_t value);

struct VornWeaponDice {
    std::uint32_t count = 0;
    std::uint32_t sides = 0;
    bool operator==(const VornWeaponDice&) const = default;
};

// "Unsupported ordinary physical weapon ID" above 34.
VornWeaponDice vornOrdinaryWeaponDice(std::uint32_t weaponId);

// Lowers the hit points by a physical hit and knocks out, kills and breaks
// armor as the hit points fall. std::overflow_error "Physical damage exceeds
// HP storage" for a negative damage or hit points below -32768.
void vornApplyPhysicalInjury(VornCharacter& character, std::int32_t damage, std::uint32_t year,
                             const VornEffectCallback& effect);

// A monster's special attack on a character (kinds 0..22; others do nothing).
void vornApplySpecialAttack(VornCharacter& character, std::uint32_t kind, const VornEffectCallback& effect) noexcept;

// Records every pack slot that differs between the character before and
// after into the result: a slot already recorded keeps its first item before
// and takes the new item after. std::out_of_range (the standard text) for a
// 217th record.
void vornRecordItemChanges(VornCombatResult& result, const VornCharacter& before, const VornCharacter& after);

// The FM effect a spell's launch plays, if any, and its projectile picture.
// "Invalid Elemental Storm type" and "Unsupported spell projectile".
std::optional<std::uint32_t> vornSpellLaunchFmEffect(std::uint32_t spell, std::uint32_t element,
                                                     std::uint32_t selector);
std::uint32_t vornSpellProjectile(std::uint32_t spell, std::uint32_t element, std::uint32_t selector);

// 0..5 for materials 0..36: the element of a weapon's extra damage and the
// monster resistance against it. "Elemental category of a non-elemental
// material" above 36.
std::uint32_t vornElementalCategory(std::uint32_t material);

// Damage after a physical resistance in percent; passes unchanged for weapon
// 34 and for fixed-damage shots. "Physical resistance outside 0..100".
std::int32_t vornPhysicalAttackDamage(std::int32_t damage, std::uint32_t resistance, std::uint32_t weaponId,
                                      bool ranged, bool fixedDamage);

// Clears every temporary attribute, level, armor class and resistance; the
// permanent values and the presence of the groups stay.
void vornResetCharacterTemps(VornCharacter& character, VornCombatInputs& inputs);

// Clears the nine party-effect bytes and the six party counters, except
// effect byte 1 (the automap, no temporary effect) and counter 1.
void vornResetPartyTemps(VornGameplayContext& context);

}  // namespace kestrin
