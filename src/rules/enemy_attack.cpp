// A monster's attack on the party, phase by phase.
#include "rules/enemy_attack.h"

#include <algorithm>
#include <stdexcept>

#include "model/character_rules.h"
#include "rules/combat_rules.h"
#include "rules/typed_damage.h"

namespace kestrin {
namespace {

// Phases of one attack; 11 is finished.
enum EnemyAttackPhase : std::int32_t {
    kChooseTarget = 0,
    kApproach = 1,
    kHitRoll = 2,
    kDamageDice = 3,
    kLuckSave = 4,
    kElementSave = 5,
    kPresent = 6,
    kSpecialSave = 7,
    kInjury = 8,
    kHitCheck = 9,
    kNextTarget = 10,
};

constexpr std::uint32_t kMissEffect = 6;
constexpr std::size_t kAttackAsleep = static_cast<std::size_t>(VornCondition::Asleep);
constexpr std::uint8_t kBlessEffect = 5;
constexpr std::uint8_t kPowerShieldEffect = 6;
// Upper bound for value + 19 in physicalSaveValue, so the die of value + 20 sides stops at
// 2147483647, the largest signed 32-bit number.
constexpr std::int64_t kAttackLargestPhysicalSave = 2147483646;
// The element save rolls save + 40 sides, and 2147483607 + 40 is exactly 2147483647, so the roll
// still fits a signed 32-bit number.
constexpr std::uint32_t kAttackLargestElementSave = 2147483607;

VornCombatResult monsterAttackResult() {
    VornCombatResult result;
    result.operation = static_cast<std::uint32_t>(VornCombatOperation::MonsterAttack);
    return result;
}

}  // namespace

VornEnemyAttackCandidate::VornEnemyAttackCandidate(const VornPartyLanes<VornCharacter>& members_,
                                                   const VornPartyLanes<VornCombatInputs>& inputs_,
                                                   const VornMonsterRecord& record_, std::uint32_t year_,
                                                   std::uint32_t participationMask,
                                                   const std::array<bool, 6>& blocking_, std::uint32_t monsterStatus,
                                                   const VornGameplayContext& context_)
    : members(members_.lanes),
      memberCount(members_.count),
      result(monsterAttackResult()),
      inputs(inputs_.lanes),
      inputCount(inputs_.count),
      record(record_),
      year(year_),
      blocking(blocking_),
      context(context_) {
    if (monsterStatus == 1 || monsterStatus > 5) {
        throw std::invalid_argument("Unsupported attacking monster status");
    }
    affectedByStatus = monsterStatus != 0;
    record.validateAttackCapabilities();
    // Bits at or above memberCount are refused: with 4 members, mask 0b10000 shifts down to 1 and
    // throws. The test for 32 comes first because shifting a 32-bit value by its full width is
    // undefined.
    if (memberCount < 32 && (participationMask >> memberCount) != 0) {
        throw std::invalid_argument("Invalid combat participation mask");
    }
    // Packs the mask into ascending lane numbers, so 0b101101 gives participants 0, 2, 3, 5 and a
    // count of 4. participantIndex counts in this list, while targetLane holds the lane itself.
    for (std::uint32_t lane = 0; lane < memberCount && lane < 6; ++lane) {
        if (participationMask & (1u << lane)) {
            participants[participantCount++] = lane;
        }
    }
    attackType = record.bytes[VornMonsterRecord::kDamageTypeOffset];
    attacksEveryParticipant =
        record.bytes[VornMonsterRecord::kTargetPreferenceOffset] == VornMonsterTargetCandidate::kEveryone;
    if (affectedByStatus || participantCount == 0 || record.attacks() == 0) {
        phase = kFinished;
    }
}

VornEnemyAttackCandidate::VornEnemyAttackCandidate(const VornPartyLanes<VornCharacter>& members_,
                                                   const VornPartyLanes<VornCombatInputs>& inputs_,
                                                   const VornMonsterRecord& record_, std::uint32_t year_,
                                                   std::uint32_t participationMask,
                                                   const std::array<bool, 6>& blocking_, std::uint32_t monsterStatus)
    : VornEnemyAttackCandidate(members_, inputs_, record_, year_, participationMask, blocking_, monsterStatus,
                               VornGameplayContext{}) {}

void VornEnemyAttackCandidate::setPartyEffects(const VornGameplayContext& context_) {
    // The effects and resistances are read afresh in several phases, so a swap halfway through
    // would judge one hit by two sets of values.
    ruleRequire(phase == kChooseTarget || phase == kFinished, "Monster party effects must be bound before service");
    context = context_;
}

const VornCombatInputs& VornEnemyAttackCandidate::laneInputs(std::size_t lane) const {
    if (lane >= inputCount) {
        party_detail::throwInactiveLane();
    }
    return inputs[lane];
}

// Luck bonus plus level: a roll of value + 20 sides saves when it does not exceed this. A bonus of
// 2 at level 5 gives 7, so 7 of 27 faces save; at zero or below no roll does. The range check
// keeps the die at 1 side or more.
std::int32_t VornEnemyAttackCandidate::physicalSaveValue() {
    const std::size_t lane = static_cast<std::size_t>(targetLane);
    const VornCharacter& member = members[lane];
    const std::int64_t value =
        std::int64_t{VornCharacterRules::physicalBonus(VornCharacterRules::effectiveLuck(member, laneInputs(lane)))} +
        member.currentLevel();
    if (value + 19 < 0 || value + 19 > kAttackLargestPhysicalSave) {
        throw std::invalid_argument("Invalid physical save interval");
    }
    return static_cast<std::int32_t>(value);
}

// Takes a position in participants, not a lane, and goes straight to kApproach, so moving on to
// the next target skips the target choice.
void VornEnemyAttackCandidate::aimAt(std::uint32_t index) {
    participantIndex = index;
    targetLane = static_cast<std::int32_t>(participants[index]);
    phase = kApproach;
}

std::int32_t VornEnemyAttackCandidate::afterSaves(VornConsequenceDraw& draw) {
    vornEmitFmEffect(draw.fmEffect, vornDamageTypeEffect(static_cast<VornDamageType>(attackType)));
    // Resistances may have left the damage negative and the shield can push it lower, so it is
    // clamped: 5 damage under a shield of 8 becomes 0.
    damage = std::max<std::int32_t>(0, physicalChecked(std::int64_t{damage} - context.effects[kPowerShieldEffect]));
    if (presentEachHit) {
        return kPresent;
    }
    const bool special = record.bytes[VornMonsterRecord::kSpecialAttackOffset] != 0;
    // A hit reduced to 0 skips the special attack but still goes to kInjury, so it is recorded and
    // `finish` can tell it from a miss.
    return damage <= 0 || !special ? kInjury : kSpecialSave;
}

// Applies the damage to the target and records the hit. Everything that can
// fail comes before the first store.
void VornEnemyAttackCandidate::applyInjury(VornConsequenceDraw& draw) {
    const std::size_t lane = static_cast<std::size_t>(targetLane);
    VornCharacter& member = members[lane];
    if (result.injuryCount >= VornCombatResult::kInlineInjuries) {
        throw std::out_of_range("Too many monster attack injuries");
    }
    const std::int32_t total = physicalChecked(std::int64_t{result.damage} + damage);
    // `member` may already carry the special attack's changes. The snapshot is older, so the
    // before and after values and the item changes cover that attack as well as the damage.
    const VornCharacter before = targetBefore ? *targetBefore : member;
    VornCharacter hurt = member;
    vornApplyPhysicalInjury(hurt, damage, year, draw.fmEffect);
    const VornCharacterRulesContext rules{static_cast<std::int32_t>(year), context.effects[kBlessEffect]};
    const std::int32_t armorAfter = VornCharacterRules::combatArmorClass(hurt, laneInputs(lane), rules);
    VornCombatResult updated = result;
    vornRecordItemChanges(updated, before, hurt);

    member = hurt;
    VornInjuryRecord& entry = updated.injuries[updated.injuryCount++];
    entry.identity = member.identity;
    entry.attack = static_cast<std::int32_t>(attackCount);
    entry.damage = damage;
    entry.hpBefore = static_cast<std::int16_t>(before.currentHp.get());
    entry.hpAfter = static_cast<std::int16_t>(member.currentHp.get());
    entry.armorClassBefore = armorClassBefore;
    entry.armorClassAfter = armorAfter;
    entry.spBefore = static_cast<std::int16_t>(before.currentSp.get());
    entry.spAfter = static_cast<std::int16_t>(member.currentSp.get());
    entry.ageTemporaryBefore = before.ageTemporary;
    entry.ageTemporaryAfter = member.ageTemporary;
    entry.conditionsAfter = member.conditions.plain();
    updated.damage = total;
    result = std::move(updated);
    // These resets belong together: kDamageDice adds onto damage, and takes a new snapshot only
    // when strikeCount is 0 and targetBefore is empty. A leftover would leak into the next hit,
    // which may be on another member.
    damage = 0;
    strikeCount = 0;
    targetBefore.reset();
    phase = nextPhase;
}

bool VornEnemyAttackCandidate::finish() {
    phase = kFinished;
    // 1 means nobody took part, 3 that no injury was recorded, 4 that the recorded injuries add up
    // to 0 damage, 5 that damage was done. A monster held by a status ends at 3 if there are
    // participants.
    result.impact = participantCount == 0 ? 1 : result.injuryCount == 0 ? 3 : result.damage == 0 ? 4 : 5;
    return true;
}

// Runs the phases in a loop until the attack finishes or has to wait. What it needs to go on lies
// in fields, not locals, so the next call picks up at `phase`. A roll that yields nothing leaves
// its case with the phase unchanged: the loop then returns false if the budget is 0, or else tries
// that roll again.
bool VornEnemyAttackCandidate::service(VornConsequenceDraw& draw) {
    const auto roll = [&draw](std::uint32_t sides) -> std::optional<std::int32_t> {
        const auto value = draw.draw(1, sides);
        return value ? std::optional<std::int32_t>(static_cast<std::int32_t>(*value)) : std::nullopt;
    };
    const VornDamageType type = static_cast<VornDamageType>(attackType);
    for (;;) {
        if (phase == kFinished) {
            return finish();
        }
        // Every phase but the presentation and the injury draws.
        const bool draws = phase == kHitRoll || phase == kHitCheck || phase == kDamageDice || phase == kLuckSave ||
                           phase == kElementSave || phase == kSpecialSave;
        // kInjury is not held back by an empty budget, so a hit whose last roll used it up can
        // still be applied in the same call. The target choice reports its own waiting through
        // target->service.
        if (draws && draw.budget == 0) {
            return false;
        }
        switch (phase) {
        case kChooseTarget: {
            if (!target) {
                VornPartyLanes<VornCharacter> lanes;
                lanes.lanes = members;
                lanes.count = memberCount;
                std::uint32_t mask = 0;
                for (std::uint32_t i = 0; i < participantCount; ++i) {
                    mask |= 1u << participants[i];
                }
                target.emplace(lanes, record.bytes[VornMonsterRecord::kTargetPreferenceOffset], mask);
            }
            if (!target->service(draw)) {
                return false;
            }
            std::optional<std::uint32_t> first;
            // Only the first chosen participant is aimed at: with participants 0, 2, 3 and chosen
            // 0b1100, index 1 is taken, which is lane 2.
            for (std::uint32_t i = 0; i < participantCount && !first; ++i) {
                if (target->chosen & (1u << participants[i])) {
                    first = i;
                }
            }
            if (!first) {
                noTarget = true;
                return finish();
            }
            aimAt(*first);
            break;
        }
        case kApproach: {
            VornCharacter& member = targetMember();
            // Marked before any hit roll, so the outcome bits and hitMember include members who
            // are then missed; with several targets hitMember ends on the last one approached.
            result.outcomeMark = static_cast<std::uint8_t>(result.outcomeMark | (1u << targetLane));
            result.hitMember = member.identity;
            result.memberHit = 1;  // readers test the flag before the member
            if (type != VornDamageType::Physical || member.conditions[kAttackAsleep] != 0) {
                member.conditions[kAttackAsleep] = 0;  // a sleeper is struck without a roll
                nextPhase = kNextTarget;
                phase = kDamageDice;
            } else {
                phase = kHitRoll;
            }
            break;
        }
        case kHitRoll: {
            const auto r = roll(20);
            if (!r) {
                break;
            }
            hitRoll = *r;
            if (hitRoll == 20) {
                // A natural 20 strikes at once and still makes the regular check.
                result.presentationMark = 1;
                targetMember().conditions[kAttackAsleep] = 0;
                // Brings the attack back to kHitCheck after the injury, with hitRoll still 20, so
                // one natural 20 can lead to two injuries of the same member.
                nextPhase = kHitCheck;
                phase = kDamageDice;
            } else if (hitRoll == 1) {
                vornEmitFmEffect(draw.fmEffect, kMissEffect);
                phase = kNextTarget;
            } else {
                phase = kHitCheck;
            }
            break;
        }
        case kHitCheck: {
            const std::uint8_t hitChance = record.bytes[VornMonsterRecord::kHitChanceOffset];
            const auto r = roll(hitChance);
            if (!r) {
                break;
            }
            const std::size_t lane = static_cast<std::size_t>(targetLane);
            VornCharacter& member = members[lane];
            const VornCharacterRulesContext rules{static_cast<std::int32_t>(year), context.effects[kBlessEffect]};
            const std::int64_t armorClass = VornCharacterRules::combatArmorClass(member, laneInputs(lane), rules);
            const std::int64_t threshold = blocking[lane] ? member.currentLevel() / 2 + 15 : 10;
            // A tie hits. With hit chance 40, a first roll of 12 and a second of 18, the sum is 10
            // + 12 + 18 = 40. Armor class 28 needs 38, a hit; if the member blocks at level 10,
            // the threshold is 10 / 2 + 15 = 20, 48 is needed, and the monster misses.
            if (std::int64_t{hitChance / 4} + hitRoll + *r < armorClass + threshold) {
                vornEmitFmEffect(draw.fmEffect, kMissEffect);
                phase = kNextTarget;
            } else {
                member.conditions[kAttackAsleep] = 0;
                nextPhase = kNextTarget;
                phase = kDamageDice;
            }
            break;
        }
        case kDamageDice: {
            // Taken once per hit, on its first strike; a call resumed between strikes must not
            // take it again. Sleep has been cleared by then, so waking does not show up as a
            // change.
            if (!targetBefore && strikeCount == 0) {
                const std::size_t lane = static_cast<std::size_t>(targetLane);
                const VornCharacterRulesContext rules{static_cast<std::int32_t>(year), context.effects[kBlessEffect]};
                armorClassBefore = VornCharacterRules::combatArmorClass(members[lane], laneInputs(lane), rules);
                targetBefore = members[lane];
            }
            const auto r = roll(record.bytes[VornMonsterRecord::kDamageOffset]);
            if (!r) {
                break;
            }
            damage = physicalChecked(std::int64_t{damage} + *r);
            ++strikeCount;
            // One die per pass, summed: three strikes of 5, 2 and 7 make 14 damage. The saves and
            // the shield then work on the sum, not on each strike.
            if (strikeCount >= static_cast<std::int32_t>(record.strikes())) {
                phase = type == VornDamageType::Physical ? afterSaves(draw) : kLuckSave;
            }
            break;
        }
        case kLuckSave: {
            const std::int32_t v = physicalSaveValue();
            const auto r = roll(static_cast<std::uint32_t>(v + 20));
            if (!r) {
                break;
            }
            if (*r <= v) {
                damage /= 2;
            }
            if (attackType >= 2 && attackType <= 5) {
                // Can go below zero: 15 halved by the save is 7, and a resistance of 10 leaves -3.
                // afterSaves brings it back to 0.
                damage = physicalChecked(std::int64_t{damage} - context.lightResistances[attackType]);
            }
            phase = kElementSave;
            break;
        }
        case kElementSave: {
            const std::size_t lane = static_cast<std::size_t>(targetLane);
            // The unsigned cast folds two tests into one: a save of -1 becomes 4294967295 and is
            // refused by the upper limit below.
            const auto save = static_cast<std::uint32_t>(VornCharacterRules::damageSaveValue(
                members[lane], laneInputs(lane), type, {static_cast<std::int32_t>(year), 0}));
            if (save > kAttackLargestElementSave) {
                throw std::invalid_argument("Invalid element save interval");
            }
            const auto r = roll(save + 40);
            if (!r) {
                break;
            }
            // A failed roll ends the phase; a successful one halves the damage and stays for
            // another roll. With save 40 the die has 80 sides: from 20 damage, rolls of 12, 33 and
            // 61 give 10, then 5, then the failure that leaves 5. Damage halved to 0 ends it as
            // well.
            if (static_cast<std::uint32_t>(*r) > save) {
                phase = afterSaves(draw);
            } else {
                damage /= 2;
                if (damage <= 0) {
                    phase = afterSaves(draw);
                }
            }
            break;
        }
        case kPresent: {
            // The owner sets `acknowledged` to let the hit go on; until then each call returns
            // false here. The damage is settled but not yet applied, so the announced member still
            // has the old hit points.
            if (!acknowledged) {
                announced = true;
                announcedMember = targetMember().identity;
                return false;
            }
            announced = false;
            acknowledged = false;
            const bool special = record.bytes[VornMonsterRecord::kSpecialAttackOffset] != 0;
            phase = damage > 0 && special ? kSpecialSave : kInjury;
            break;
        }
        case kSpecialSave: {
            const std::int32_t v = physicalSaveValue();
            const auto r = roll(static_cast<std::uint32_t>(v + 20));
            if (!r) {
                break;
            }
            if (*r > v) {
                vornApplySpecialAttack(targetMember(), record.bytes[VornMonsterRecord::kSpecialAttackOffset],
                                       draw.fmEffect);
            }
            phase = kInjury;
            break;
        }
        case kInjury:
            applyInjury(draw);
            // The phase has already moved on, so the next call continues after this hit; even
            // behind the last one, true comes only with a later call.
            if (presentEachHit) {
                hitApplied = true;
                return false;
            }
            break;
        case kNextTarget:
            if (attacksEveryParticipant && participantIndex + 1 < participantCount) {
                aimAt(participantIndex + 1);
            } else {
                return finish();
            }
            break;
        default:
            throw std::logic_error("Invalid monster attack phase");
        }
    }
}

// The members keep their injuries while the result starts blank, so the owner must take the result
// before calling. With 3 attacks it returns true twice: attackCount reaches 1 and 2, and 3 is
// refused. damage, strikeCount and targetBefore need no reset, because applyInjury cleared them
// and a miss does not set them.
bool VornEnemyAttackCandidate::nextAttack() {
    ruleRequire(phase == kFinished, "Cannot advance an unfinished monster attack");
    if (affectedByStatus || noTarget) {
        return false;
    }
    ++attackCount;
    if (attackCount >= record.attacks()) {
        return false;
    }
    result = monsterAttackResult();
    targetLane = -1;
    participantIndex = 0;
    phase = kChooseTarget;
    return true;
}

}  // namespace kestrin
