// Spell damage preparation and the spell damage candidate.
#include "rules/spell_damage.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "model/spell_rules.h"
#include "rules/combat_rules.h"

namespace kestrin {

namespace {

// Matters only in apply, and only when targetFlag is also set: such a target takes no damage and
// landed stays false, but the spell counts as resolved, so a miss is announced.
constexpr std::uint32_t kShieldedMonster = 89;
constexpr std::uint8_t kShotSpell = 72;

struct FixedDamage {
    std::int32_t damage;
    std::uint32_t element;
};

// Spells listed here need no draw, so their preparation is ready from construction. Element 0 has
// a second use: the candidate applies physical resistance to it, as with spell 14 (40 damage,
// element 0). For spells 24, 29, 32 and 46 the 0 is not their final damage, because the candidate
// works out its own amount and only the element is used, for the launch effect.
std::optional<FixedDamage> fixedDamage(std::uint8_t spell) {
    switch (spell) {
        case 0: return FixedDamage{15, 5};
        case 14: return FixedDamage{40, 0};
        case 22: return FixedDamage{40, 4};
        case 23: return FixedDamage{100, 2};
        case 24: return FixedDamage{0, 8};
        case 28: return FixedDamage{35, 4};
        case 29: return FixedDamage{0, 14};
        case 32: return FixedDamage{0, 9};
        case 35: return FixedDamage{1000, 6};
        case 36: case 37: return FixedDamage{250, 2};
        case 46: return FixedDamage{0, 10};
        case 47: return FixedDamage{150, 3};
        case 48: return FixedDamage{30, 6};
        case 51: return FixedDamage{10, 5};
        case 63: return FixedDamage{500, 2};
        case 65: return FixedDamage{200, 6};
        default: return std::nullopt;
    }
}

struct RolledDamage {
    std::uint32_t low;
    std::uint32_t high;
    std::uint32_t element;
};

// The range is for one level and service multiplies the draw by the level: spell 11 at level 5
// draws 6..14 and so deals 30..70.
std::optional<RolledDamage> rolledDamage(std::uint8_t spell) {
    switch (spell) {
        case 5: return RolledDamage{2, 4, 4};
        case 11: return RolledDamage{6, 14, 0};
        case 20: return RolledDamage{2, 6, 6};
        case 25: return RolledDamage{3, 7, 2};
        case 43: return RolledDamage{4, 6, 3};
        default: return std::nullopt;
    }
}

bool validSpellTargetStatus(VornActorStatus status) {
    const auto value = static_cast<std::uint32_t>(status);
    return value == 0 || (value >= 2 && value <= 5);
}

// The caller's missEffect takes the place of effect 6; the two are never both played.
void announceMiss(VornConsequenceDraw& draw) {
    if (!draw.missEffect) {
        vornEmitFmEffect(draw.fmEffect, 6);
        return;
    }
    try {
        draw.missEffect();
    } catch (...) {
        // A failing presentation never alters the rules.
    }
}

}  // namespace

// A spell in neither table and not 18 or 54 keeps the defaults: ready, damage 0, element 0.
VornSpellDamagePreparation::VornSpellDamagePreparation(std::uint8_t spell_, std::uint32_t level)
    : spell(spell_), levelMultiplier(level) {
    if (const auto fixed = fixedDamage(spell)) {
        damage = fixed->damage;
        element = fixed->element;
    } else if (const auto rolled = rolledDamage(spell)) {
        element = rolled->element;
        rollLow = rolled->low;
        rollHigh = rolled->high;
        ready = false;
    } else if (spell == 18 || spell == 54) {
        // Damage is fixed here and the draw picks the element: 2..5 for spell 18, 0..6 for spell
        // 54. A drawn 0 makes a candidate built from this preparation apply physical resistance.
        damage = spell == 18 ? 150 : 80;
        rollLow = spell == 18 ? 2 : 0;
        rollHigh = spell == 18 ? 5 : 6;
        rollDecidesElement = true;
        ready = false;
    }
}

// Can be called again after a false return, since nothing is stored until a value arrives. The
// budget is checked before every try, including the retry after a draw that gave no value. Once
// ready, further calls draw nothing, which keeps one shared result per cast.
bool VornSpellDamagePreparation::service(VornConsequenceDraw& draw) {
    while (!ready) {
        if (draw.budget == 0) {
            return false;
        }
        const auto value = draw.draw(rollLow, rollHigh);
        if (!value) {
            continue;
        }
        if (rollDecidesElement) {
            element = *value;
        } else {
            // The product is formed in 64 bits so that physicalChecked sees its true size before
            // it is narrowed to 32.
            damage = physicalChecked(std::int64_t{*value} * levelMultiplier);
        }
        ready = true;
    }
    return ready;
}

void VornSpellDamagePreparation::requestFmEffect(VornConsequenceDraw& draw, std::uint32_t selector) {
    if (!ready || effectRequested) {
        return;
    }
    // Set before the lookup, so a spell without a launch effect is not looked up again either. The
    // ready test above matters because the element, which may still be undrawn, helps choose the
    // effect.
    effectRequested = true;
    if (const auto effect = vornSpellLaunchFmEffect(spell, element, selector)) {
        vornEmitFmEffect(draw.fmEffect, *effect);
    }
}

VornSpellDamageCandidate::VornSpellDamageCandidate(std::int64_t permanentLevel, std::int64_t temporaryLevel,
                                                   std::uint32_t elementResistance_, std::uint32_t targetMonsterNumber_,
                                                   std::uint8_t spell_, std::uint32_t physicalResistance_,
                                                   VornActorStatus targetStatus, std::uint32_t targetMonsterType_,
                                                   const VornSpellDamagePreparation* preparation, std::int32_t targetHp_,
                                                   bool targetFlag_)
    : statusAfter(static_cast<std::uint32_t>(targetStatus)),
      elementResistance(elementResistance_),
      targetMonsterNumber(targetMonsterNumber_),
      physicalResistance(physicalResistance_),
      targetHp(targetHp_),
      targetFlag(targetFlag_),
      targetMonsterType(targetMonsterType_),
      spell(spell_) {
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    if (permanentLevel < kLow || permanentLevel > kHigh || temporaryLevel < kLow || temporaryLevel > kHigh) {
        throw std::invalid_argument("Invalid Arrow level operands");
    }
    const std::int64_t levelSum = permanentLevel + temporaryLevel;
    // These limits keep the two roll bounds below within a signed 32-bit value: 2147483597 + 50
    // and 2147483547 + 100 both give 2147483647.
    if (elementResistance > 100 || physicalResistance > 100 || targetMonsterNumber >= 2147483598u ||
        levelSum >= 2147483548) {
        throw std::invalid_argument("Invalid Arrow interval");
    }
    if (!validSpellTargetStatus(targetStatus)) {
        throw std::invalid_argument("Unsupported spell target status");
    }
    // A negative level sum counts as 0, so the bound is at least 100. Levels 10 and 5 give rolls
    // of 1..115; against resistance 40 the rolls 1..39 resist. Even resistance 100 lets a roll of
    // 100 through.
    resistanceBound = static_cast<std::uint32_t>(std::max<std::int64_t>(0, levelSum) + 100);
    // A roll up to the monster number is a save, so 50 results always fail: monster 30 rolls 1..80
    // and saves on 1..30.
    saveBound = targetMonsterNumber + 50;
    // Without resistance the first roll is skipped altogether, so it takes no number from the
    // random sequence.
    phase = elementResistance == 0 ? 1 : 0;
    // The four spells that set specialStatus leave amount at 0. They go from spellRules straight
    // to the saving throw, bypassing apply, and can only change the status.
    switch (spell) {
        case 2: specialStatus = 3; break;
        case 17: specialStatus = 5; break;
        case 33: specialStatus = 4; break;
        case 61: specialStatus = 2; break;
        case 24: case 32: case 46:
            // The amount of these three is derived later from targetHp, so a target without hit
            // points is refused here.
            ruleRequire(targetHp > 0, "Special spell requires live target HP");
            break;
        case 27: case 50:
            amount = spell == 27 ? 6 : 8;
            physicalResistanceApplies = true;
            break;
        case 29: case 38: case 73: case 45:
            amount = spell == 29 ? 100 : spell == 45 ? 8 : 25;
            // A successful save does not reduce these spells; the saving throw is still drawn, so
            // the random sequence advances as for the others.
            halveOnSave = false;
            break;
        case 51:
            throw std::invalid_argument("Poison Volley requires a bound shooter");
        case 60:
            amount = physicalChecked(2 * levelSum);
            physicalResistanceApplies = true;
            break;
        case 62:
            amount = physicalChecked(2 * levelSum);
            break;
        case 72:
            amount = 10;
            break;
        default:
            // The remaining spells take their damage from the shared preparation, which must have
            // finished its draw. The amount is copied, so one preparation can serve the candidates
            // of several targets.
            ruleRequire(preparation != nullptr && preparation->ready && VornLearnedSpellRules::target(spell) == 3,
                        "Missing ranged spell preparation");
            amount = preparation->damage;
            physicalResistanceApplies = preparation->element == 0;
            break;
    }
}

// The delegated call checks the monster number and the status; its other arguments only have to
// pass the checks, since service hands all work to the shot and never reaches the spell rules.
VornSpellDamageCandidate::VornSpellDamageCandidate(const VornCharacter& character, const VornCombatInputs& inputs,
                                                   const VornMonsterRecord& record, std::uint32_t targetMonsterNumber_,
                                                   std::uint32_t year, std::uint32_t difficulty,
                                                   VornActorStatus targetStatus, bool specialTarget,
                                                   const VornGameplayContext& context)
    : VornSpellDamageCandidate(0, 0, 0, targetMonsterNumber_, kShotSpell, 0, targetStatus, 0, nullptr, -1, true) {
    shot.emplace(character, inputs, record, targetMonsterNumber_, year, true, difficulty, targetStatus, true,
                 specialTarget, context);
}

// Decides what follows a failed or skipped resistance roll. Going to phase 5 from here leaves
// resolved false, so an unaffected monster type ends the spell without a miss announcement.
void VornSpellDamageCandidate::spellRules() {
    if (specialStatus != 0) {
        const bool affected = spell == 17 ? targetMonsterType == 6 : (targetMonsterType == 1 || targetMonsterType == 3);
        phase = affected ? 4 : 5;
        return;
    }
    switch (spell) {
        case 24:
            // Spell 24 alone has two saves: the affected types go to phase 2 first, and reach the
            // ordinary saving throw only by failing that one.
            phase = targetMonsterType == 1 || targetMonsterType == 3 ? 2 : 5;
            return;
        case 29:
            if (targetMonsterType != 5) {
                phase = 5;
                return;
            }
            break;
        case 38:
            if (targetMonsterType != 2) {
                phase = 5;
                return;
            }
            break;
        case 32:
            // Zero is passed on to apply, not ended here, so that the wrong type is reported as a
            // miss. The same holds for spell 73 below.
            amount = targetMonsterType == 4 ? targetHp : 0;
            break;
        case 46:
            // Integer halving would give 0 for a target with 1 hit point, and apply would treat
            // that as no damage.
            amount = std::max(1, targetHp / 2);
            break;
        case 73:
            if (targetMonsterType != 4) {
                amount = 0;
            }
            break;
        default:
            break;
    }
    phase = 3;  // apply
}

// Fixes the amount before the saving throw. Both early exits set phase 5 with resolved true and
// damageDealt still 0, which is what makes finish announce a miss.
void VornSpellDamageCandidate::apply(VornConsequenceDraw& draw) {
    resolved = true;
    damaging = amount != 0;
    if (amount == 0) {
        landed = false;
        missed = spell == 32 || spell == 73;
        phase = 5;
        return;
    }
    if (targetFlag && targetMonsterNumber == kShieldedMonster) {
        phase = 5;
        return;
    }
    landed = true;
    missed = false;
    phase = 4;
    // Statuses 2 and 5 end as soon as damage lands, before the save is rolled, so a successful
    // save does not preserve them.
    if (statusAfter == 2 || statusAfter == 5) {
        statusAfter = 0;
    }
    // Resistance is taken off before the save, so a halving save halves the reduced amount. The
    // flag keeps the reduction from being made twice.
    if (physicalResistanceApplies && !physicalResistanceApplied) {
        physicalResistanceApplied = true;
        const std::uint32_t weapon = draw.weaponQuery ? draw.weaponQuery() : 0;
        amount = vornPhysicalAttackDamage(amount, physicalResistance, weapon, false, false);
    }
}

// Every ending of a spell passes through here, and repeated service calls after the end return
// here too; missAnnounced limits the announcement to one. Resisted spells and status spells never
// set resolved and stay silent.
bool VornSpellDamageCandidate::finish(VornConsequenceDraw& draw) {
    phase = 5;
    if (!missAnnounced) {
        missAnnounced = true;
        if (resolved && damageDealt < 1) {
            announceMiss(draw);
        }
    }
    return true;
}

bool VornSpellDamageCandidate::service(VornConsequenceDraw& draw) {
    if (shot) {
        // Phase 5 marks the shot's result as already copied, so a later call does not service the
        // shot again.
        if (phase != 5) {
            if (!shot->service(draw)) {
                return false;
            }
            damageDealt = shot->damage;
            statusAfter = static_cast<std::uint32_t>(shot->statusAfter);
            landed = shot->damaging;
            missed = !shot->hit;
            phase = 5;
        }
        return true;
    }
    for (;;) {
        switch (phase) {
            // The three rolling phases share one draw. An exhausted budget returns with the phase
            // unchanged, so the next call resumes at the same roll; a draw without a value loops
            // back to the budget check.
            case 0: case 2: case 4: {
                if (draw.budget == 0) {
                    return false;
                }
                const auto roll = draw.draw(1, phase == 0 ? resistanceBound : saveBound);
                if (!roll) {
                    break;
                }
                if (phase == 0) {
                    if (*roll < elementResistance) {
                        resisted = true;
                        return finish(draw);
                    }
                    phase = 1;
                } else if (phase == 2) {
                    // With monster number 30, a roll of 31..80 fails this first save: a target
                    // with 70 hit points then faces 50 damage and a second save. A roll of 1..30
                    // ends the spell with no damage.
                    if (*roll > targetMonsterNumber) {
                        amount = std::min(targetHp, 50);
                        apply(draw);
                    } else {
                        return finish(draw);
                    }
                } else {
                    if (specialStatus != 0) {
                        if (*roll > targetMonsterNumber) {
                            statusAfter = specialStatus;
                        }
                    } else {
                        // Full damage is the starting point and a save lowers it: spells 24 and 46
                        // to a flat 5, halving spells to the rounded-down half, such as 15 to 7.
                        // An amount of 1 halves to 0, which finish then announces as a miss.
                        damageDealt = amount;
                        if (*roll <= targetMonsterNumber) {
                            if (spell == 24 || spell == 46) {
                                damageDealt = 5;
                            } else if (halveOnSave) {
                                damageDealt = amount / 2;
                            }
                        }
                    }
                    return finish(draw);
                }
                break;
            }
            case 1:
                spellRules();
                break;
            case 3:
                apply(draw);
                break;
            default:
                return finish(draw);
        }
    }
}

}  // namespace kestrin
