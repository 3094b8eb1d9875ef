// Rest danger, wake, terrain and recovery.
#include "rules/rest_recovery.h"

#include <stdexcept>

#include "model/character_rules.h"
#include "rules/combat_rules.h"

namespace kestrin {
namespace {

constexpr std::uint32_t kDesert = 6;
constexpr std::uint32_t kDesertRestMinutes = 170;
constexpr int kLargestStoredPoints = 32767;

}  // namespace

// One low value in one lane settles the answer, and an empty party returns false.
bool vornRestDanger(const VornPartyLanes<VornCharacter>& members, const VornPartyLanes<VornCombatInputs>& inputs,
                    std::uint32_t year) {
    const VornCharacterRulesContext rules{static_cast<std::int32_t>(year), 0};
    for (std::size_t lane = 0; lane < members.count; ++lane) {
        for (unsigned kind = 0; kind <= 6; ++kind) {
            if (VornCharacterRules::sheetStat(members.at(lane), &inputs.at(lane), kind, rules, false) < 1) {
                return true;
            }
        }
    }
    return false;
}

bool vornRestRangedWake(const VornPartyLanes<VornCharacter>& members) {
    for (std::size_t lane = 0; lane < members.count; ++lane) {
        // The test reads the worst condition alone, so a Depressed member who also carries
        // something ranked worse does not count.
        const VornCondition worst = members.at(lane).worstCondition();
        if (worst == VornCondition::Depressed || worst == VornCondition::Confused || worst == VornCondition::Good) {
            return true;
        }
    }
    return false;
}

std::optional<std::uint32_t> vornRestTerrain(std::uint32_t surface, bool mapFlag, bool skillHeld, bool) {
    return surface == kDesert && mapFlag && !skillHeld ? kDesertRestMinutes : 0;
}

VornRestRecovery::VornRestRecovery(const VornPartyLanes<VornCharacter>& members_,
                                   const VornPartyLanes<VornCombatInputs>& inputs_, const VornGameplayContext& context_,
                                   std::uint16_t food)
    : members(members_), inputs(inputs_), context(context_), foodLeft(food) {
    // Temporary effects end in every lane before any maximum is computed below, so the restored
    // points belong to members without them.
    vornResetPartyTemps(context);
    for (std::size_t lane = 0; lane < members.count; ++lane) {
        vornResetCharacterTemps(members.at(lane), inputs.at(lane));
    }
    const VornCharacterRulesContext rules{static_cast<std::int32_t>(context.year.get()), 0};
    for (std::size_t lane = 0; lane < members.count; ++lane) {
        VornCharacter& member = members.at(lane);
        // Sleep ends before the food test, so a member who gets no food still wakes, and the worst
        // condition read below no longer sees sleep.
        member.conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 0;
        // The flag means a lane was reached with nothing left: 2 food for 2 healthy members ends
        // at 0 with the flag clear, while a third member sets it, even a dead one.
        if (foodLeft == 0) {
            foodRanOut = true;
            continue;
        }
        // One lane reached with food left is enough, even if that member is dead and eats nothing.
        context.rested = true;
        const VornCondition worst = member.worstCondition();
        if (worst == VornCondition::Dead || worst == VornCondition::Stone || worst == VornCondition::Eradicated) {
            continue;
        }
        --foodLeft;
        ++foodEaten;
        member.conditions[static_cast<std::size_t>(VornCondition::Unconscious)] = 0;
        const int maxHp = VornCharacterRules::maxHp(member, rules);
        const int maxSp = VornCharacterRules::maxSp(member, rules);
        // Tested before the narrowing casts. Throwing here abandons the whole object, and the
        // caller's party is untouched because the constructor works on copies.
        if (maxHp > kLargestStoredPoints || maxSp > kLargestStoredPoints) {
            throw std::overflow_error("Rest recovery exceeds character storage");
        }
        member.currentHp = static_cast<std::uint16_t>(maxHp);
        member.currentSp = static_cast<std::uint16_t>(maxSp);
    }
}

}  // namespace kestrin
