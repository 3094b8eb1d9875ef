// One party member's physical attack on one monster: melee with every
// wielded weapon, or a shot with the missile weapon. Rolls to hit once per
// attack, rolls each weapon's dice, adds metal and party bonuses, the Might
// bonus and slaying multipliers, and applies the monster's physical and
// elemental resistances and, for shots, its save. The fight command, the
// exploration shot and the shot form of the spell damage use it.
#pragma once

#include <cstdint>

#include "model/character.h"
#include "rules/consequence_draw.h"
#include "rules/gameplay_context.h"
#include "rules/monster_catalog.h"
#include "rules/regional_actor.h"

namespace kestrin {

class VornPhysicalPlayerCandidate {
public:
    // std::invalid_argument "Unsupported physical target status" for a status
    // other than 0 and 2..5, "Invalid physical player operands" for a class
    // above 9, a physical resistance above 100 or a difficulty above 1;
    // std::overflow_error "Physical arithmetic overflow".
    VornPhysicalPlayerCandidate(const VornCharacter& attacker, const VornCombatInputs& inputs,
                                const VornMonsterRecord& record, std::uint32_t targetMonsterNumber, std::uint32_t year,
                                bool ranged, std::uint32_t difficulty, VornActorStatus targetStatus, bool fixedDamage,
                                bool specialTarget, const VornGameplayContext& context);
    // Not fixed damage; the monster-number-89 rule applies.
    VornPhysicalPlayerCandidate(const VornCharacter& attacker, const VornCombatInputs& inputs,
                                const VornMonsterRecord& record, std::uint32_t targetMonsterNumber, std::uint32_t year,
                                bool ranged, std::uint32_t difficulty, VornActorStatus targetStatus,
                                const VornGameplayContext& context);
    // As above with an all-zero context.
    VornPhysicalPlayerCandidate(const VornCharacter& attacker, const VornCombatInputs& inputs,
                                const VornMonsterRecord& record, std::uint32_t targetMonsterNumber, std::uint32_t year,
                                bool ranged, std::uint32_t difficulty, VornActorStatus targetStatus);

    // Takes party-effect bytes 8 (hit) and 7 (damage) again; only before the
    // first servicing, else std::invalid_argument "Player party effects must
    // be bound before service".
    void setPartyEffects(const VornGameplayContext& context);

    bool service(VornConsequenceDraw& draw);
    bool finished() const noexcept { return phase == 3; }

    bool operator==(const VornPhysicalPlayerCandidate&) const = default;

    std::int32_t damage = 0;
    std::int32_t physicalDamage = 0;
    std::int32_t elementalDamage = 0;
    std::int32_t element = 0;  // elemental category + 1 of the extra damage; 0 none
    bool hit = false;
    bool damaging = false;
    std::int32_t statusAfter = 0;
    bool notified = false;
    std::int32_t phase = 0;  // 0 weapons and dice, 1 hit roll, 2 shot save, 3 finished
    VornCharacter attacker;
    VornMonsterRecord record;
    std::uint32_t targetMonsterNumber = 0;
    std::int32_t attacksLeft = 0;
    std::uint32_t weaponSlot = 0;
    std::int32_t diceLeft = 0;
    std::int32_t diceSides = 0;
    std::int32_t accuracyBase = 0;
    std::int32_t accuracy = 0;
    std::int32_t mightBonus = 0;
    std::int32_t weaponDamage = 0;
    std::int32_t total = 0;
    bool ranged = false;
    bool easy = false;
    bool fixedDamage = false;
    bool specialTarget = false;
    std::uint32_t weaponMaterial = 0;
    std::uint32_t weaponId = 0;
    std::int32_t hitBonus = 0;
    std::int32_t multiplier = 1;
    std::uint32_t partyHitBonus = 0;
    std::uint32_t partyDamageBonus = 0;

private:
    // One step of phase 0; false when it needs a draw it could not have.
    bool weaponsStep(VornConsequenceDraw& draw);
    void examineSlot(const VornItem& item);
    void endAttacks();
};

}  // namespace kestrin
