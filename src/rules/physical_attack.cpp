// The physical attack of a party member.
#include "rules/physical_attack.h"

#include <array>
#include <stdexcept>

#include "model/character_rules.h"
#include "model/item_tables.h"
#include "rules/combat_rules.h"

namespace kestrin {

namespace {

// Indexed by character class 0 to 9, like the table below; the constructor rejects any higher
// class before either is read. The level is divided by the entry and rounded down.
constexpr std::array<std::int32_t, 10> kAccuracyDivisor = {1, 2, 2, 3, 4, 2, 2, 1, 3, 2};
constexpr std::array<std::int32_t, 10> kAttacksDivisor = {5, 6, 6, 7, 8, 6, 5, 4, 7, 6};
// The monster type each slaying value 1..6 of a weapon's state slays.
constexpr std::array<std::uint8_t, 7> kSlays = {0xFF, 6, 4, 5, 2, 0, 1};

constexpr std::size_t kArmorClassByte = 22;
constexpr std::size_t kMonsterTypeByte = 33;
// Start of a run of resistance bytes: endAttacks adds the elemental category to this offset to
// find the one that applies.
constexpr std::size_t kResistanceBytes = 34;
constexpr std::size_t kPhysicalResistanceByte = 40;
// The monster that the special-target rule shields from shots.
constexpr std::uint32_t kShieldedMonster = 89;
constexpr std::uint8_t kUnusable = 64;  // state bits of a cursed or broken item

bool validTargetStatus(VornActorStatus status) {
    const auto value = static_cast<std::uint32_t>(status);
    return value == 0 || (value >= 2 && value <= 5);
}

VornGameplayContext zeroContext() {
    return VornGameplayContext{};
}

}  // namespace

// The attacker and the monster record are copied into the candidate, so servicing can be spread
// over many calls without the caller's objects. The inputs and the year are used only here, to
// work out the accuracy, the Might bonus and the number of attacks.
VornPhysicalPlayerCandidate::VornPhysicalPlayerCandidate(const VornCharacter& attacker_, const VornCombatInputs& inputs,
                                                         const VornMonsterRecord& record_,
                                                         std::uint32_t targetMonsterNumber_, std::uint32_t year,
                                                         bool ranged_, std::uint32_t difficulty,
                                                         VornActorStatus targetStatus, bool fixedDamage_,
                                                         bool specialTarget_, const VornGameplayContext& context)
    : statusAfter(static_cast<std::int32_t>(targetStatus)),
      attacker(attacker_),
      record(record_),
      targetMonsterNumber(targetMonsterNumber_),
      ranged(ranged_),
      easy(difficulty == 0),
      fixedDamage(fixedDamage_),
      specialTarget(specialTarget_),
      partyHitBonus(context.effects[8]),
      partyDamageBonus(context.effects[7]) {
    if (!validTargetStatus(targetStatus)) {
        throw std::invalid_argument("Unsupported physical target status");
    }
    const std::uint8_t characterClass = attacker.characterClass;
    if (characterClass > 9 || record.bytes[kPhysicalResistanceByte] > 100 || difficulty > 1) {
        throw std::invalid_argument("Invalid physical player operands");
    }
    const VornCharacterRulesContext rules{static_cast<std::int32_t>(year), 0};
    using Attribute = VornCharacterRules::PhysicalAttribute;
    const std::int64_t accuracyBonus = VornCharacterRules::physicalBonus(
        VornCharacterRules::effectivePhysical(attacker, inputs, Attribute::Accuracy, rules));
    const std::int32_t level = attacker.currentLevel();
    // For example, class 3 at level 10 gets 10 / 3 = 3, plus 5 on difficulty 0; with an accuracy
    // bonus of 2 and a curse of 1 the base is 9. It is kept apart from the running accuracy
    // because each further attack starts from it again.
    accuracyBase = physicalChecked(std::int64_t{level / kAccuracyDivisor[characterClass]} + (easy ? 5 : 0) +
                                   accuracyBonus - attacker.conditions[static_cast<std::size_t>(VornCondition::Cursed)]);
    accuracy = accuracyBase;
    // A shot is a single attack and leaves here with no Might bonus and a multiplier of 1, so
    // neither Might nor slaying affects it.
    if (ranged) {
        attacksLeft = 1;
        return;
    }
    mightBonus = VornCharacterRules::physicalBonus(
        VornCharacterRules::effectivePhysical(attacker, inputs, Attribute::Might, rules));
    // The extra 1 guarantees an attack at low levels: class 0 has 1 attack at level 4 and 10 / 5 +
    // 1 = 3 at level 10.
    attacksLeft = level / kAttacksDivisor[characterClass] + 1;
    // The mask drops the two top state bits, so a cursed or broken weapon still slays. Every
    // weapon with a nonzero frame counts, not just those examineSlot accepts, and matches
    // compound: two slaying weapons multiply by 9.
    for (const VornItem& weapon : attacker.weapons) {
        const std::uint8_t slaying = weapon.state & 0x3F;
        if (weapon.frame != 0 && slaying >= 1 && slaying <= 6 && kSlays[slaying] == record.bytes[kMonsterTypeByte]) {
            multiplier = physicalChecked(std::int64_t{multiplier} * 3);
        }
    }
}

VornPhysicalPlayerCandidate::VornPhysicalPlayerCandidate(const VornCharacter& attacker_, const VornCombatInputs& inputs,
                                                         const VornMonsterRecord& record_,
                                                         std::uint32_t targetMonsterNumber_, std::uint32_t year,
                                                         bool ranged_, std::uint32_t difficulty,
                                                         VornActorStatus targetStatus,
                                                         const VornGameplayContext& context)
    : VornPhysicalPlayerCandidate(attacker_, inputs, record_, targetMonsterNumber_, year, ranged_, difficulty,
                                  targetStatus, false, true, context) {}

VornPhysicalPlayerCandidate::VornPhysicalPlayerCandidate(const VornCharacter& attacker_, const VornCombatInputs& inputs,
                                                         const VornMonsterRecord& record_,
                                                         std::uint32_t targetMonsterNumber_, std::uint32_t year,
                                                         bool ranged_, std::uint32_t difficulty,
                                                         VornActorStatus targetStatus)
    : VornPhysicalPlayerCandidate(attacker_, inputs, record_, targetMonsterNumber_, year, ranged_, difficulty,
                                  targetStatus, false, true, zeroContext()) {}

// examineSlot adds these bonuses weapon by weapon, so they have to be in place before the first
// slot is examined.
void VornPhysicalPlayerCandidate::setPartyEffects(const VornGameplayContext& context) {
    if (damage != 0 || physicalDamage != 0 || phase != 0) {
        throw std::invalid_argument("Player party effects must be bound before service");
    }
    partyHitBonus = context.effects[8];
    partyDamageBonus = context.effects[7];
}

// Loads one weapon slot into the running attack: its material, the party bonuses and the dice that
// weaponsStep then rolls. A slot that this kind of attack does not use changes nothing, and its id
// is not checked.
void VornPhysicalPlayerCandidate::examineSlot(const VornItem& item) {
    const bool used = ranged ? item.frame == 4 : (item.frame == 1 || item.frame == 13);
    if (!used) {
        return;
    }
    const std::uint8_t id = item.id;
    if (ranged ? (id < 30 || id > 33) : (id < 1 || id > 34)) {
        throw std::invalid_argument("Unsupported equipped physical weapon");
    }
    // A cursed or broken weapon loses only its material; its dice and the party bonuses below
    // still count.
    if (item.state < kUnusable) {
        const std::uint8_t material = item.material;
        if (material < item_tables::kFirstMetal) {
            weaponMaterial = material;
        } else if (material - item_tables::kFirstMetal < static_cast<int>(item_tables::metalHit.size())) {
            // A metal replaces what earlier weapons of this attack gave.
            hitBonus = item_tables::metalHit[material - item_tables::kFirstMetal];
            weaponDamage = item_tables::metalDamage[material - item_tables::kFirstMetal];
        }
    }
    // This comes after the metal assignment, which would otherwise overwrite the party bonuses.
    // They are added once for each weapon used, so two wielded weapons add them twice unless the
    // second is a metal one that replaces the sums.
    hitBonus = physicalChecked(std::int64_t{hitBonus} + partyHitBonus);
    weaponDamage = physicalChecked(std::int64_t{weaponDamage} + partyDamageBonus);
    weaponId = id;
    const VornWeaponDice dice = vornOrdinaryWeaponDice(id);
    diceLeft = static_cast<std::int32_t>(dice.count);
    diceSides = static_cast<std::int32_t>(dice.sides);
}

// Does one unit of work per call: one die, one slot, or the closing sums. Pending dice come first
// because examining the next slot overwrites diceLeft and diceSides.
bool VornPhysicalPlayerCandidate::weaponsStep(VornConsequenceDraw& draw) {
    if (diceLeft > 0) {
        if (draw.budget == 0) {
            return false;
        }
        // A draw that yields no value leaves the die pending, and the next step tries it again.
        if (const auto roll = draw.draw(1, static_cast<std::uint32_t>(diceSides))) {
            weaponDamage = physicalChecked(std::int64_t{weaponDamage} + *roll);
            --diceLeft;
        }
        return true;
    }
    if (weaponSlot < attacker.weapons.size()) {
        examineSlot(attacker.weapons[weaponSlot]);
        ++weaponSlot;
        return true;
    }
    // Penalties can push the sum below zero, so it is raised to 0 before the tripling on
    // difficulty 0. Might is added later, at the hit, and is therefore not tripled.
    if (weaponDamage < 1) {
        weaponDamage = 0;
    }
    if (easy) {
        weaponDamage = physicalChecked(std::int64_t{weaponDamage} * 3);
    }
    accuracy = physicalChecked(std::int64_t{accuracyBase} + hitBonus);
    vornEmitFmEffect(draw.weaponEffect, weaponId);
    phase = 1;
    return true;
}

// Turns the summed blows into the final result once no attacks are left. The order matters:
// slaying multiplies first, then the bonus against the shielded monster is added, and resistances
// are applied last.
void VornPhysicalPlayerCandidate::endAttacks() {
    // Fixed damage ignores the dice and the number of hits: one hit or several give a total of 10.
    if (fixedDamage) {
        damaging = hit;
        total = hit ? 10 : 0;
    } else {
        damaging = total != 0;
    }
    const bool shielded = specialTarget && targetMonsterNumber == kShieldedMonster;
    if (shielded && fixedDamage && hit) {
        damage = 0;
        phase = 3;
        return;
    }
    total = physicalChecked(std::int64_t{multiplier} * total);
    // A shot ends here with damage still 0 and no save. A melee total gains 100 after the
    // multiplier, so 7 tripled to 21 becomes 121.
    if (total > 0 && shielded) {
        if (ranged) {
            damaging = false;
            phase = 3;
            return;
        }
        total = physicalChecked(std::int64_t{total} + 100);
    }
    // Statuses 2 and 5 end on the total before resistance, so even a blow that is resisted
    // completely clears them.
    if (total > 0 && (statusAfter == 2 || statusAfter == 5)) {
        statusAfter = 0;
    }
    physicalDamage = vornPhysicalAttackDamage(total, record.bytes[kPhysicalResistanceByte], weaponId, ranged,
                                              fixedDamage);
    if (total > 0 && weaponMaterial != 0) {
        const std::uint32_t category = vornElementalCategory(weaponMaterial);
        const std::uint32_t resistance = record.bytes[kResistanceBytes + category];
        if (resistance > 100) {
            throw std::invalid_argument("Monster elemental resistance outside 0..100");
        }
        // The share that gets through is rounded down: a table value of 10 against resistance 25
        // gives 10 * 75 / 100 = 7. If nothing is left, element stays 0.
        if (resistance < 100) {
            elementalDamage = static_cast<std::int32_t>(std::int64_t{item_tables::elemental[weaponMaterial]} *
                                                        (100 - resistance) / 100);
            if (elementalDamage > 0) {
                element = static_cast<std::int32_t>(category + 1);
            }
        }
    }
    damage = physicalChecked(std::int64_t{physicalDamage} + elementalDamage);
    // Only a shot with a positive total goes on to the save; everything else is finished.
    phase = ranged && total >= 1 ? 2 : 3;
}

// Runs the phases until the attack is finished or a roll is needed with no budget left. On false,
// all progress is held in the members, so calling again with fresh budget resumes at the same
// roll. Melee goes back from phase 1 to phase 0 for each remaining attack, and the last one calls
// endAttacks.
bool VornPhysicalPlayerCandidate::service(VornConsequenceDraw& draw) {
    for (;;) {
        switch (phase) {
            case 0:
                if (!weaponsStep(draw)) {
                    return false;
                }
                break;
            case 1: {
                if (draw.budget == 0) {
                    return false;
                }
                const auto roll = draw.draw(1, 20);
                if (!roll) {
                    break;
                }
                accuracy = physicalChecked(std::int64_t{accuracy} + *roll);
                // The phase stays 1, so the loop rolls again on top of the accuracy reached: 20,
                // 20 and 7 add 47.
                if (*roll == 20) {
                    break;  // a natural 20 rolls again and adds on
                }
                // Reached only after the last roll of a chain, so the 20 for a monster with a
                // nonzero status is added once per attack.
                if (statusAfter != 0) {
                    accuracy = physicalChecked(std::int64_t{accuracy} + 20);
                }
                // Kept as the original compares it: only the accuracy's low
                // 16 bits count, so a negative accuracy reads as large.
                const auto lowBits = static_cast<std::uint16_t>(static_cast<std::uint32_t>(accuracy) & 0xFFFF);
                // With an armor class byte of 12, the low bits must be at least 22 to hit.
                if (std::uint32_t{record.bytes[kArmorClassByte]} + 10 <= lowBits) {
                    hit = true;
                    // A melee hit deals at least 1 even when a negative Might bonus outweighs the
                    // weapon damage; a shot can hit for 0.
                    const std::int64_t blow = ranged ? std::int64_t{weaponDamage}
                                                     : std::max<std::int64_t>(1, std::int64_t{weaponDamage} + mightBonus);
                    total = physicalChecked(total + blow);
                }
                // The next attack examines the slots and rolls the dice afresh, so the sums of
                // this one are cleared. The total is kept, as it gathers the blows of all attacks.
                if (--attacksLeft > 0) {
                    weaponSlot = 0;
                    weaponDamage = 0;
                    hitBonus = 0;
                    weaponMaterial = 0;
                    accuracy = accuracyBase;
                    phase = 0;
                } else {
                    endAttacks();
                }
                break;
            }
            case 2: {
                // From this number on, adding 50 would wrap the 32-bit upper bound of the roll.
                if (targetMonsterNumber >= 4294967246u) {
                    throw std::invalid_argument("Monster save interval overflow");
                }
                if (draw.budget == 0) {
                    return false;
                }
                const auto roll = draw.draw(1, targetMonsterNumber + 50);
                if (!roll) {
                    break;
                }
                // The chance to halve grows with the monster number: number 30 rolls 1 to 80 and
                // saves on 30 or less. The halving rounds down and touches only damage, so
                // physicalDamage and elementalDamage keep their values from before the save.
                if (*roll <= targetMonsterNumber) {
                    damage /= 2;
                }
                phase = 3;
                break;
            }
            default:
                // The flag keeps the effect from repeating if service is called again after the
                // end. A melee attack without damage triggers it whether it missed or was
                // resisted; a shot does so only if it hit.
                if (!notified) {
                    notified = true;
                    if (damage == 0 && (!ranged || hit)) {
                        if (draw.missEffect) {
                            try {
                                draw.missEffect();
                            } catch (...) {
                                // A failing presentation never alters the rules.
                            }
                        } else {
                            vornEmitFmEffect(draw.fmEffect, 6);
                        }
                    }
                }
                return true;
        }
    }
}

}  // namespace kestrin
