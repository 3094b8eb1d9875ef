// Typed damage to party members.
#include "rules/typed_damage.h"

#include <algorithm>
#include <stdexcept>

#include "model/character_rules.h"
#include "rules/combat_rules.h"

namespace kestrin {

namespace {

// Carries one amount of damage through the selected party lanes as a state machine that can stop
// and resume. The constructor refuses bad operands up front; service then picks a lane, rolls
// saves, applies the hit and moves on, with its place kept in phase and memberIndex between calls.
// Protections, saves and the power shield all lower the same running amount, so an earlier
// member's result shapes what a later one takes. Hits collect in result, and the members changed
// are the candidate's own copies.
constexpr std::array<std::uint32_t, 7> kTypeEffects = {29, 27, 22, 23, 24, 26, 25};
constexpr std::array<std::int32_t, 7> kHitFrames = {0, 6, 1, 2, 3, 4, 5};
constexpr std::uint32_t kCounterLimit = 65535;
// 2,147,483,647 less 40: the largest save for which save + 40, the top of the saving roll, still
// fits a signed 32-bit value.
constexpr std::uint32_t kLargestSave = 2147483607;

VornCharacterRulesContext rulesContext(std::uint32_t year, std::uint32_t bonus = 0) {
    return {static_cast<std::int32_t>(year), static_cast<std::int32_t>(bonus)};
}

// Reads the stored hit points as signed 16 bits, so 65535 comes out as -1.
std::int16_t typedHp(const VornCharacter& character) {
    return static_cast<std::int16_t>(character.currentHp.get());
}

}  // namespace

std::uint32_t vornDamageTypeEffect(VornDamageType type) {
    return kTypeEffects.at(static_cast<std::size_t>(type));
}

VornTypedDamageCandidate::VornTypedDamageCandidate(const VornPartyLanes<VornCharacter>& members_,
                                                   const VornPartyLanes<VornCombatInputs>& inputs_,
                                                   std::int32_t amount_, VornDamageType type, std::uint32_t year_,
                                                   std::uint32_t memberMask_, const VornDamageProtection& protection_)
    : members(members_.lanes),
      memberCount(members_.count),
      inputs(inputs_.lanes),
      inputCount(inputs_.count),
      protection(protection_),
      damageType(type),
      year(year_),
      memberMask(memberMask_),
      amount(amount_) {
    const auto typeIndex = static_cast<std::uint32_t>(type);
    // A mask bit at or past memberCount is refused: with 4 members, mask 0x10 leaves 1 after the
    // shift. The test for 32 comes first because shifting a 32-bit value that far is undefined.
    if (typeIndex > 6 || (memberCount < 32 && (memberMask >> memberCount) != 0)) {
        throw std::invalid_argument("Invalid typed damage operands");
    }
    if (protection.powerShield > kCounterLimit) {
        throw std::invalid_argument("Invalid power shield");
    }
    if (std::max({protection.fire, protection.electrical, protection.cold, protection.poison}) > kCounterLimit) {
        throw std::invalid_argument("Invalid party damage resistance");
    }
    for (std::uint32_t lane = 0; lane < memberCount; ++lane) {
        if ((memberMask & (1u << lane)) == 0) {
            continue;
        }
        const VornCharacter& member = members_.at(lane);
        VornCharacterRules::validateForUse(member, rulesContext(year));
        const VornCombatInputs& laneInputs = inputs_.at(lane);
        // The value is dropped; the call is made so that any refusal comes here, before a hit has
        // been dealt. Service works the armor class out again, with bless.
        VornCharacterRules::combatArmorClass(member, laneInputs, rulesContext(year));
        // The cast to unsigned turns a negative save into a huge number, so one comparison refuses
        // both ends.
        if (type != VornDamageType::Physical &&
            static_cast<std::uint32_t>(VornCharacterRules::damageSaveValue(member, laneInputs, type,
                                                                           rulesContext(year))) > kLargestSave) {
            throw std::invalid_argument("Invalid typed saving interval");
        }
    }
    hitFrame = kHitFrames[typeIndex];
}

bool VornTypedDamageCandidate::service(VornConsequenceDraw& draw) {
    // Cleared on entry, so it is true only after the call that has just applied a hit.
    hitApplied = false;
    for (;;) {
        switch (phase) {
            case 0: {
                std::uint32_t lane = memberIndex;
                while (lane < memberCount && (memberMask & (1u << lane)) == 0) {
                    ++lane;
                }
                if (lane >= memberCount) {
                    phase = 4;
                    break;
                }
                memberIndex = lane;
                VornCharacter& member = members[lane];
                // Kept in a field because the hit may come in a later service call; it is taken
                // before sleep is cleared and becomes the record's armor class before the hit.
                armorClass = VornCharacterRules::combatArmorClass(member, inputs[lane],
                                                                  rulesContext(year, protection.bless));
                // Sleep ends for a selected member even if the damage then comes to nothing.
                member.conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 0;
                const std::array<std::uint32_t, 4> protections = {protection.fire, protection.electrical,
                                                                  protection.cold, protection.poison};
                const auto typeIndex = static_cast<std::size_t>(damageType);
                // Types 2 to 5 map to entries 0 to 3, so type 3 uses the electrical protection. It
                // is taken off the carried amount again for each selected member, and the result
                // may be negative until apply stops it at 0.
                if (typeIndex >= 2 && typeIndex <= 5) {
                    amount = physicalChecked(std::int64_t{amount} - protections[typeIndex - 2]);
                }
                phase = damageType == VornDamageType::Physical ? 2 : 1;
                break;
            }
            case 1: {
                // Phase stays 1, so the next call with a budget takes up the same member's save.
                if (draw.budget == 0) {
                    return false;
                }
                const std::int64_t save = VornCharacterRules::damageSaveValue(members[memberIndex], inputs[memberIndex],
                                                                              damageType, rulesContext(year));
                const auto roll = draw.draw(1, static_cast<std::uint32_t>(save + 40));
                if (!roll) {
                    break;
                }
                // A made save halves the damage and rolls again. With save 20 the roll runs from 1
                // to 60: 20 or less turns 13 into 6, and further successes give 3, 1 and 0. A
                // failed roll, or any roll once the amount is below 1, goes on to the hit.
                if (*roll <= save && amount >= 1) {
                    amount >>= 1;
                } else {
                    phase = 2;
                }
                break;
            }
            case 2:
                if (!apply(draw)) {
                    return false;
                }
                break;
            case 3:
                ++memberIndex;
                phase = 0;
                break;
            default:
                // Phase 4 is never left, so calling again returns true with the same impact.
                result.impact = memberMask == 0 ? 1 : result.damage > 0 ? 5 : 4;
                return true;
        }
    }
}

// The announcement, the pause for it and the hit itself; false to pause.
bool VornTypedDamageCandidate::apply(VornConsequenceDraw& draw) {
    VornCharacter& member = members[memberIndex];
    if (!acknowledged) {
        // While the owner has not acknowledged, repeated calls pause again but do not start the
        // sound effect a second time.
        if (!announced) {
            vornEmitFmEffect(draw.fmEffect, vornDamageTypeEffect(damageType));
        }
        if (presentEachHit) {
            announced = true;
            announcedMember = member.identity;
            return false;
        }
    }
    // Everything that can fail comes before the first store, so a refused
    // hit leaves the candidate as it was.
    const std::int32_t dealt = std::max<std::int32_t>(0, physicalChecked(std::int64_t{amount} - protection.powerShield));
    // The bounds-checked access throws when the injury list is full, before the member or the
    // result is touched.
    VornInjuryRecord& record = result.injuries.at(result.injuryCount);
    const std::int32_t total = physicalChecked(std::int64_t{result.damage} + dealt);
    const VornCharacter before = member;
    VornCharacter hurt = member;
    vornApplyPhysicalInjury(hurt, dealt, year, draw.fmEffect);
    const std::int32_t armorAfter =
        VornCharacterRules::combatArmorClass(hurt, inputs[memberIndex], rulesContext(year, protection.bless));

    announced = false;
    acknowledged = false;
    // The shielded damage is what goes on to the next member: physical damage 20 against shield 5
    // deals 15, then 10.
    amount = dealt;
    member = hurt;
    record.identity = member.identity;
    record.attack = 0;
    record.damage = dealt;
    record.hpBefore = typedHp(before);
    record.hpAfter = typedHp(member);
    record.armorClassBefore = armorClass;
    record.armorClassAfter = armorAfter;
    record.spBefore = static_cast<std::int16_t>(before.currentSp.get());
    record.spAfter = static_cast<std::int16_t>(member.currentSp.get());
    record.ageTemporaryBefore = before.ageTemporary;
    record.ageTemporaryAfter = member.ageTemporary;
    record.conditionsAfter = member.conditions.plain();
    ++result.injuryCount;
    result.outcomeMark = static_cast<std::uint8_t>(result.outcomeMark | (1u << memberIndex));
    result.hitMember = member.identity;
    result.memberHit = 1;
    result.damage = total;
    vornRecordItemChanges(result, before, member);
    // Set before the pause below, so the next call moves to another member instead of hitting this
    // one twice.
    phase = 3;
    if (presentEachHit) {
        hitApplied = true;
        return false;
    }
    return true;
}

}  // namespace kestrin
