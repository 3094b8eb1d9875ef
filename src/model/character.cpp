// Character queries and the blank records of a deleted character.
#include "model/character.h"

#include <array>
#include <cstdio>

namespace kestrin {

namespace {

constexpr std::array<std::string_view, 10> kClassNames = {
    "Knight", "Paladin", "Archer", "Cleric", "Sorcerer", "Robber", "Ninja", "Barbarian", "Druid", "Ranger",
};

constexpr std::array<std::string_view, 17> kConditionNames = {
    "Cursed",    "Heart Broken", "Weak",      "Poisoned",    "Diseased", "Insane", "In Love",    "Drunk", "Asleep",
    "Depressed", "Confused",     "Paralyzed", "Unconscious", "Dead",     "Stone",  "Eradicated", "Good",
};

}  // namespace

std::string_view vornClassName(VornCharacterClass characterClass) {
    const auto index = static_cast<std::size_t>(characterClass);
    // A raw byte cast to the enum can lie past the table, so 10 and above are answered here
    // instead of being read out of bounds.
    return index < kClassNames.size() ? kClassNames[index] : "Unknown";
}

std::string_view vornConditionName(VornCondition condition) {
    const auto index = static_cast<std::size_t>(condition);
    return index < kConditionNames.size() ? kConditionNames[index] : "Unknown";
}

std::int32_t VornCharacter::currentLevel() const {
    // Widening first keeps the addition from overflowing: INT32_MAX plus 1 is held exactly, then
    // capped below.
    const std::int64_t sum = std::int64_t{levelPermanent} + levelTemporary;
    if (sum < 0) {
        return 0;
    }
    return sum > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(sum);
}

VornCondition VornCharacter::worstCondition() const {
    // The test compares before it decrements, so the body sees 15 down to 0; with Cursed and Dead
    // both set, Dead is found first.
    for (std::size_t i = conditions.size(); i-- > 0;) {
        if (conditions[i] != 0) {
            return static_cast<VornCondition>(i);
        }
    }
    return VornCondition::Good;
}

bool VornCharacter::canAct() const {
    const VornCondition worst = worstCondition();
    // Good is 16, above Eradicated, and needs the second comparison to pass; Depressed and
    // Confused rank above Asleep yet still allow acting.
    return worst != VornCondition::Asleep &&
           (worst < VornCondition::Paralyzed || worst > VornCondition::Eradicated);
}

std::optional<std::string> VornCharacter::portraitResourceName() const {
    if (identity >= 24) {
        return std::nullopt;
    }
    char name[16];
    std::snprintf(name, sizeof name, "char%02u.fac", static_cast<unsigned>(identity) + 1);
    return std::string(name);
}

VornCharacter vornDeletedCharacter(std::uint8_t identity) {
    VornCharacter blank;
    blank.identity = identity;
    // The member default is 255, so the 0 has to be stored explicitly.
    blank.selectedSpell = 0;
    blank.learnedSpells.emplace();
    return blank;
}

VornCombatInputs vornDeletedCombatInputs() {
    VornCombatInputs blank;
    // Emplacing makes each group present with zero values; VornCharacterRules::effectiveLuck, for
    // one, refuses an absent group.
    blank.luck.emplace();
    blank.resistances.emplace();
    blank.poisonResistance.emplace();
    return blank;
}

}  // namespace kestrin
