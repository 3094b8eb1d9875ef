// The character rules: pure functions that turn one character, optionally
// with its combat inputs, into the numbers the game shows and fights with
// (sheet attributes, age, armor class, resistances, experience, thievery,
// saving values, maximum hit and spell points) and a validation that every
// derived value fits a signed 32-bit integer. The one place the rule tables
// live; every other subsystem calls these instead of computing attributes.
//
// Failures are std::invalid_argument with a fixed English message. The
// checked functions compute in 64 bits and refuse an intermediate sum or
// product outside the 32-bit range ("character rule addition exceeds the
// integer domain", "... product ..."). `maxHp`, `maxSp` and the effective
// Intellect, Personality and Endurance are meant for characters that
// `validateForUse` accepted; they compute in 64 bits and clamp the result
// into its range, so an unchecked character never overflows.
#pragma once

#include <cstdint>

#include "model/character.h"
#include "rules/damage_type.h"

namespace kestrin {

// The calendar year (for ages) and the party-wide armor-class bonus. Callers
// take them from the gameplay context; the sheets use 610 and 0 without one.
struct VornCharacterRulesContext {
    std::int32_t year = 0;
    std::int32_t armorClassBonus = 0;
};

class VornCharacterRules {
public:
    // Attribute numbers, as the sheet and the equipment queries use them:
    // 0 Might, 1 Intellect, 2 Personality, 3 Endurance, 4 Speed, 5 Accuracy,
    // 6 Luck. Might, Speed, Accuracy and Luck live in the combat inputs.
    enum class PhysicalAttribute : unsigned { Might = 0, Speed = 4, Accuracy = 5, Luck = 6 };

    // "Invalid sheet attribute" above 6. Permanent value, item bonus and (not
    // for Luck) age; unless `baseOnly`, also the temporary value and the
    // condition modifier. Never below 0.
    static int sheetStat(const VornCharacter& character, const VornCombatInputs* inputs, unsigned attribute,
                         const VornCharacterRulesContext& context, bool baseOnly);
    // Years since birth, capped at 254 (a birth after the year counts as 254);
    // plus the temporary age unless `baseOnly`.
    static int sheetAge(const VornCharacter& character, const VornCharacterRulesContext& context, bool baseOnly);

    // Armor of the equipped armor pack plus armor-class items; "Invalid sheet
    // armor id" for a usable armor id above 13. Not clamped.
    static int equipmentArmorClass(const VornCharacter& character);
    static int sheetArmorClass(const VornCharacter& character, const VornCombatInputs* inputs,
                               const VornCharacterRulesContext& context, bool baseOnly);
    static int combatArmorClass(const VornCharacter& character, const VornCombatInputs& inputs,
                                const VornCharacterRulesContext& context);

    // Resistance 0 fire, 1 cold, 2 electricity, 3 poison, 4 energy, 5 magic;
    // "Invalid sheet resistance" above 5. Not clamped.
    static int sheetResistance(const VornCharacter& character, const VornCombatInputs* inputs, unsigned index);

    // The colour code of a value against its maximum in the text markup.
    static unsigned statColor(int value, int maximum);
    static int skillCount(const VornCharacter& character);
    static int awardCount(const VornCharacter& character);

    // Experience by the permanent level; "active character has an unsupported
    // race or class" for a race above 4 or a class above 9.
    static std::uint32_t currentExperience(const VornCharacter& character, const VornCombatInputs* inputs);
    static std::uint32_t nextExperienceLevel(const VornCharacter& character);
    static std::uint32_t experienceToNextLevel(const VornCharacter& character, const VornCombatInputs* inputs);

    // The bonus an attribute value gives: -5 below 3 up to 17 below 250, 20
    // from 250.
    static int physicalBonus(int value);

    // "Missing physical saving throw Luck" without the Luck group.
    static int effectiveLuck(const VornCharacter& character, const VornCombatInputs& inputs);
    static int effectivePhysical(const VornCharacter& character, const VornCombatInputs& inputs,
                                 PhysicalAttribute attribute, const VornCharacterRulesContext& context);

    // The bonus of the usable equipped weapons, armor and accessories to a
    // query: the attribute numbers, 7 hit points, 8 spell points, 9 armor
    // class, 10 thievery; 3 and 11 to 14 give 0; "Unsupported equipment
    // attribute query" above 14.
    static int equipmentBonus(const VornCharacter& character, int query);

    static int poisonSaveValue(const VornCharacter& character, const VornCombatInputs& inputs);
    static int damageSaveValue(const VornCharacter& character, const VornCombatInputs& inputs, VornDamageType type,
                               const VornCharacterRulesContext& context);

    // "Invalid Thievery race or class" for a race above 4 or a class above 9;
    // 0 without skill 0.
    static int thievery(const VornCharacter& character);

    // Throws unless the race and class are supported and every derived value
    // below fits 32 bits.
    static void validateForUse(const VornCharacter& character, const VornCharacterRulesContext& context);

    static int effectiveEndurance(const VornCharacter& character, const VornCharacterRulesContext& context);
    static int effectiveIntellect(const VornCharacter& character, const VornCharacterRulesContext& context);
    static int effectivePersonality(const VornCharacter& character, const VornCharacterRulesContext& context);

    // "active character has an unsupported race or class" for a race above 4
    // or a class above 9, before any table is read.
    static int maxHp(const VornCharacter& character, const VornCharacterRulesContext& context);
    static int maxSp(const VornCharacter& character, const VornCharacterRulesContext& context);
};

}  // namespace kestrin
