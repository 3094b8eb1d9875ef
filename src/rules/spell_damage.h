// Spell damage to monsters: the preparation that rolls an area spell's shared
// damage (or element) once per cast, and the candidate that applies a spell,
// or a member's shot, to one monster with its resistance roll, the special
// rules of some spells, physical resistance, the saving throw and status
// changes.
#pragma once

#include <cstdint>
#include <optional>

#include "rules/consequence_draw.h"
#include "rules/physical_attack.h"

namespace kestrin {

class VornSpellDamagePreparation {
public:
    // Damage fixed by the spell, or a range rolled by `service` and
    // multiplied by the level; spells 18 and 54 roll their element instead.
    VornSpellDamagePreparation(std::uint8_t spell, std::uint32_t level);

    // Draws the rolled part once; returns the ready flag. std::overflow_error
    // "Physical arithmetic overflow" when the product does not fit.
    bool service(VornConsequenceDraw& draw);
    // Asks once, when ready, for the spell's launch effect.
    void requestFmEffect(VornConsequenceDraw& draw, std::uint32_t selector);

    bool operator==(const VornSpellDamagePreparation&) const = default;

    std::int32_t damage = 0;
    std::uint32_t element = 0;  // a VornDamageType value or a special element number
    std::uint8_t spell = 0;
    bool effectRequested = false;
    std::uint32_t rollLow = 0;
    std::uint32_t rollHigh = 0;
    std::uint32_t levelMultiplier = 0;
    bool rollDecidesElement = false;
    bool ready = true;
};

class VornSpellDamageCandidate {
public:
    // A spell on one monster. std::invalid_argument "Invalid Arrow level
    // operands", "Invalid Arrow interval", "Unsupported spell target status",
    // "Special spell requires live target HP", "Poison Volley requires a
    // bound shooter", "Missing ranged spell preparation".
    VornSpellDamageCandidate(std::int64_t casterPermanentLevel, std::int64_t casterTemporaryLevel,
                             std::uint32_t elementResistance, std::uint32_t targetMonsterNumber, std::uint8_t spell,
                             std::uint32_t physicalResistance, VornActorStatus targetStatus,
                             std::uint32_t targetMonsterType, const VornSpellDamagePreparation* preparation,
                             std::int32_t targetHp, bool targetFlag);
    // A member's shot: spell 72 carried by a fixed-damage physical shot.
    VornSpellDamageCandidate(const VornCharacter& character, const VornCombatInputs& inputs,
                             const VornMonsterRecord& record, std::uint32_t targetMonsterNumber, std::uint32_t year,
                             std::uint32_t difficulty, VornActorStatus targetStatus, bool specialTarget,
                             const VornGameplayContext& context);

    bool service(VornConsequenceDraw& draw);
    bool finished() const noexcept { return phase == 5; }

    bool operator==(const VornSpellDamageCandidate&) const = default;

    std::int32_t damageDealt = 0;
    bool resisted = false;
    bool landed = false;
    bool missed = false;
    std::uint32_t statusAfter = 0;
    std::optional<VornPhysicalPlayerCandidate> shot;
    std::int32_t phase = 0;  // 0 resistance roll, 1 spell rules, 2 first save of spell 24, 4 saving throw, 5 finished
    std::uint32_t resistanceBound = 0;
    std::uint32_t elementResistance = 0;
    std::uint32_t targetMonsterNumber = 0;
    std::uint32_t saveBound = 0;
    std::uint32_t physicalResistance = 0;
    std::int32_t amount = 0;
    std::int32_t targetHp = 0;
    bool targetFlag = false;
    bool halveOnSave = true;
    bool damaging = false;
    bool physicalResistanceApplies = false;
    bool physicalResistanceApplied = false;
    bool resolved = false;
    bool missAnnounced = false;
    std::uint32_t targetMonsterType = 0;
    std::uint8_t spell = 0;
    std::uint32_t specialStatus = 0;

private:
    void spellRules();
    void apply(VornConsequenceDraw& draw);
    bool finish(VornConsequenceDraw& draw);
};

}  // namespace kestrin
