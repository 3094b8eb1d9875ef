// Character rules: attribute bonuses, age, conditions and items in the sheet
// values, armor class, resistances, experience, hit and spell points,
// thievery, saving values, validation and every refusal message.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "model/character_rules.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"

namespace kestrin {
namespace {

using R = VornCharacterRules;
using test::plainCharacter;
using test::plainInputs;
using test::putItem;
using test::sheetContext;
using test::thrownBy;

// The expected texts are compared in full, so a change of wording in the rules has to be made here
// as well. Messages used by several tests are kept in these constants.
constexpr const char* kUnsupported = "active character has an unsupported race or class";
constexpr const char* kAddition = "character rule addition exceeds the integer domain";
constexpr const char* kProduct = "character rule product exceeds the integer domain";

// The plain character with another class and permanent level. The level is not checked, so tests
// can pass 0 or INT_MAX to reach the ends of the rules.
VornCharacter ofClass(VornCharacterClass characterClass, std::int32_t level) {
    VornCharacter character = plainCharacter();
    character.characterClass = static_cast<std::uint8_t>(characterClass);
    character.levelPermanent = level;
    return character;
}

TEST(VornCharacterRules, physicalBonusFollowsTheStatSteps) {
    // Values sit on both sides of several steps: 2 gives -5 and 3 gives -4, 49 gives 9 and 50
    // gives 10. Below the lowest step the bonus stays at -5, above the highest at 20.
    const std::vector<std::pair<int, int>> cases = {
        {-100, -5}, {2, -5}, {3, -4}, {11, 0}, {12, 0}, {15, 2},   {21, 5},
        {24, 5},    {49, 9}, {50, 10}, {74, 10}, {225, 17}, {249, 17}, {250, 20}, {9999, 20},
    };
    for (const auto& [value, bonus] : cases) {
        EXPECT_EQ(R::physicalBonus(value), bonus) << value;
    }
}

TEST(VornCharacterRules, aPlainLevelOneKnightHasTwelveHitPoints) {
    const VornCharacter knight = plainCharacter();
    EXPECT_EQ(R::effectiveEndurance(knight, sheetContext()), 15);
    // A Knight has 10 hit points a level, and Endurance 15 adds its bonus of 2, so one level makes
    // 12.
    EXPECT_EQ(R::maxHp(knight, sheetContext()), 12);
    // 18 and 35 are the first and last age without an attribute change, so Endurance and with it
    // the hit points must stay the same.
    for (const int age : {18, 35}) {
        VornCharacter aged = knight;
        aged.birthYear = static_cast<std::uint16_t>(test::kSheetYear - age);
        EXPECT_EQ(R::maxHp(aged, sheetContext()), 12) << age;
    }
}

TEST(VornCharacterRules, ageCountsWholeYearsAndCapsAtTwoHundredFiftyFour) {
    VornCharacter character = plainCharacter();
    EXPECT_EQ(R::sheetAge(character, sheetContext(), true), 20);
    character.ageTemporary = 3;
    // With the last argument false the temporary years are added: 20 + 3 = 23. With true they are
    // left out.
    EXPECT_EQ(R::sheetAge(character, sheetContext(), false), 23);
    character.birthYear = test::kSheetYear + 1;  // born after the year
    // A birth year past the current one would give a negative age; the rule answers with the cap
    // of 254 instead.
    EXPECT_EQ(R::sheetAge(character, sheetContext(), true), 254);
    character.birthYear = 0;
    EXPECT_EQ(R::sheetAge(character, sheetContext(), true), 254);
    character.ageTemporary = INT_MAX;
    // The cap applies to the years since birth, and the temporary years come on top: 254 + INT_MAX
    // no longer fits and is refused instead of wrapping.
    EXPECT_EQ(thrownBy([&] { R::sheetAge(character, sheetContext(), false); }), kAddition);
}

TEST(VornCharacterRules, ageRaisesIntellectAndPersonalityAndLowersTheRest) {
    // The change expected at one age: gain for Intellect and Personality, loss for Endurance.
    // Below 18 both are the same negative number, so youth lowers all three.
    struct Case {
        int age;
        int gain;
        int loss;
    };
    // Most ages here are the first of their step, such as 36, 51, 76, 101 and 201; 5, 17 and 35
    // are the last of theirs.
    const std::vector<Case> cases = {
        {0, -250, -250}, {1, -50, -50}, {5, -50, -50}, {6, -20, -20}, {17, -10, -10}, {18, 0, 0},
        {35, 0, 0},      {36, 2, -2},   {51, 5, -5},   {76, 10, -10}, {101, 20, -20}, {201, 50, -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        VornCharacter character = plainCharacter();
        // A base of 300 keeps the largest loss of 250 above zero, so the stop at 0 cannot hide a
        // wrong step.
        character.intellectPermanent = 300;
        character.personalityPermanent = 300;
        character.endurancePermanent = 300;
        // The plain character is 20 years old, so the temporary years are the distance from there:
        // age 0 needs -20, age 201 needs 181.
        character.ageTemporary = c.age - 20;
        EXPECT_EQ(R::effectiveIntellect(character, sheetContext()), 300 + c.gain);
        EXPECT_EQ(R::effectivePersonality(character, sheetContext()), 300 + c.gain);
        EXPECT_EQ(R::effectiveEndurance(character, sheetContext()), 300 + c.loss);
    }
    // A birth after the year is the oldest step.
    VornCharacter young = plainCharacter();
    young.birthYear = test::kSheetYear + 5;
    // The oldest step is 50 either way: Intellect 15 + 50 = 65, while Endurance 15 - 50 stops at
    // 0.
    EXPECT_EQ(R::effectiveIntellect(young, sheetContext()), 65);
    EXPECT_EQ(R::effectiveEndurance(young, sheetContext()), 0);
}

TEST(VornCharacterRules, conditionsModifyEachAttributeTheirOwnWay) {
    VornCharacter character = plainCharacter();
    character.intellectPermanent = 100;
    character.personalityPermanent = 100;
    character.endurancePermanent = 100;
    VornCombatInputs inputs = plainInputs();
    // Might, Speed, Accuracy and Luck are not part of the character and come from the combat
    // inputs; the other three attributes were set on the character above.
    inputs.mightPermanent = 100;
    inputs.speedPermanent = 100;
    inputs.accuracyPermanent = 100;
    inputs.luck->luckPermanent = 100;
    // Writes the strength into the slot of one condition. The strengths used below mostly differ,
    // so that mixing up two conditions tends to change a sum.
    const auto set = [&](VornCondition condition, std::uint8_t strength) {
        character.conditions[static_cast<std::size_t>(condition)] = strength;
    };
    set(VornCondition::InLove, 4);
    set(VornCondition::HeartBroken, 1);
    set(VornCondition::Weak, 1);
    set(VornCondition::Insane, 3);
    set(VornCondition::Drunk, 5);
    set(VornCondition::Poisoned, 7);
    set(VornCondition::Diseased, 11);
    set(VornCondition::Cursed, 13);

    // Might, Intellect, Personality, Endurance, Speed, Accuracy, Luck.
    const std::vector<int> modifiers = {-7, -17, -7, -14, -7, -13, -6};
    for (unsigned attribute = 0; attribute < modifiers.size(); ++attribute) {
        SCOPED_TRACE(attribute);
        // The permanent value leaves conditions out and stays at 100 for all seven attributes; the
        // current value carries the whole modifier. The index follows the order named above the
        // table.
        EXPECT_EQ(R::sheetStat(character, &inputs, attribute, sheetContext(), true), 100);
        EXPECT_EQ(R::sheetStat(character, &inputs, attribute, sheetContext(), false), 100 + modifiers[attribute]);
    }
    // effectiveIntellect must agree with the sheet: 100 - 17 = 83, with nothing for age at 20.
    EXPECT_EQ(R::effectiveIntellect(character, sheetContext()), 83);

    // One of these three conditions cancels the effect of the others: Might returns to 100,
    // although the same set without it gives 93.
    for (const VornCondition final : {VornCondition::Dead, VornCondition::Stone, VornCondition::Eradicated}) {
        VornCharacter gone = character;
        gone.conditions[static_cast<std::size_t>(final)] = 1;
        EXPECT_EQ(R::sheetStat(gone, &inputs, 0, sheetContext(), false), 100);
    }
}

TEST(VornCharacterRules, sheetStatsTakeTheirPairsFromCharacterOrInputs) {
    VornCharacter character = plainCharacter();
    character.personalityTemporary = 4;
    VornCombatInputs inputs = plainInputs();
    inputs.speedTemporary = 5;
    // Attribute 4 is Speed, taken from the inputs: 15 permanent + 5 temporary = 20, and 15 when
    // the permanent value is asked for.
    EXPECT_EQ(R::sheetStat(character, &inputs, 4, sheetContext(), false), 20);
    EXPECT_EQ(R::sheetStat(character, &inputs, 4, sheetContext(), true), 15);
    // Without inputs Speed has no source and counts as 0, while Personality still comes from the
    // character: 15 + 4 = 19.
    EXPECT_EQ(R::sheetStat(character, nullptr, 4, sheetContext(), false), 0);
    EXPECT_EQ(R::sheetStat(character, nullptr, 2, sheetContext(), false), 19);
    EXPECT_EQ(R::effectivePhysical(character, inputs, R::PhysicalAttribute::Speed, sheetContext()), 20);
    // The attribute indexes run from 0 to 6, so 7 is the first one refused.
    EXPECT_EQ(thrownBy([&] { R::sheetStat(character, &inputs, 7, sheetContext(), false); }),
              "Invalid sheet attribute");
    inputs.mightPermanent = INT_MAX;
    // Material 59 adds 2 to Might. Items count in the permanent value too, so INT_MAX + 2
    // overflows even with the last argument true.
    putItem(character.weapons, 0, 59, 1);
    EXPECT_EQ(thrownBy([&] { R::sheetStat(character, &inputs, 0, sheetContext(), true); }), kAddition);
}

TEST(VornCharacterRules, luckOnTheSheetIsItemsAndConditionsButNeverAge) {
    VornCharacter character = plainCharacter();
    character.birthYear = test::kSheetYear + 1;  // the oldest step, had Luck an age
    putItem(character.accessories, 0, 99, 1);     // Luck +5
    character.conditions[static_cast<std::size_t>(VornCondition::Drunk)] = 3;
    // With no inputs the base is 0, which leaves the item's 5. The current value adds 3 for Drunk
    // at strength 3, giving 8; the birth year changes neither.
    EXPECT_EQ(R::sheetStat(character, nullptr, 6, sheetContext(), true), 5);
    EXPECT_EQ(R::sheetStat(character, nullptr, 6, sheetContext(), false), 8);

    VornCombatInputs inputs = plainInputs();
    inputs.luck->luckPermanent = 30;
    // 30 from the inputs, 5 from the item and 3 from Drunk.
    EXPECT_EQ(R::effectiveLuck(character, inputs), 38);
    inputs.luck.reset();
    // A missing Luck group counts as 0 on the sheet but is an error for effectiveLuck, so the two
    // calls cannot replace each other.
    EXPECT_EQ(R::sheetStat(character, &inputs, 6, sheetContext(), true), 5);
    EXPECT_EQ(thrownBy([&] { R::effectiveLuck(character, inputs); }), "Missing physical saving throw Luck");
}

TEST(VornCharacterRules, onlyUsableEquippedItemsOfTheFirstThreePacksCount) {
    // place equips or carries the items, and mightBonus is what they must add to Might.
    struct Case {
        const char* name;
        std::function<void(VornCharacter&)> place;
        int mightBonus;
    };
    // In putItem the last two numbers are the item's state and whether it is equipped. State 64 or
    // 128 switches the bonus off, while 63, which sets neither of those bits, leaves it on.
    // Miscellaneous items do not count even when equipped.
    const std::vector<Case> cases = {
        {"equipped weapon", [](auto& c) { putItem(c.weapons, 0, 59, 1); }, 2},
        {"equipped armor", [](auto& c) { putItem(c.armor, 8, 68, 1); }, 47},
        {"two accessories", [](auto& c) { putItem(c.accessories, 0, 60, 1), putItem(c.accessories, 1, 61, 1); }, 8},
        {"carried", [](auto& c) { putItem(c.weapons, 0, 59, 1, 0, 0); }, 0},
        {"cursed", [](auto& c) { putItem(c.weapons, 0, 59, 1, 64); }, 0},
        {"broken", [](auto& c) { putItem(c.weapons, 0, 59, 1, 128); }, 0},
        {"charged", [](auto& c) { putItem(c.weapons, 0, 59, 1, 63); }, 2},
        {"miscellaneous", [](auto& c) { putItem(c.miscellaneous, 0, 59, 1); }, 0},
        {"another attribute", [](auto& c) { putItem(c.weapons, 0, 69, 1); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornCharacter character = plainCharacter();
        c.place(character);
        EXPECT_EQ(R::equipmentBonus(character, 0), c.mightBonus);
        const VornCombatInputs inputs = plainInputs();
        // The sheet has to show the same bonus on top of the plain Might of 15, which ties
        // sheetStat to equipmentBonus.
        EXPECT_EQ(R::sheetStat(character, &inputs, 0, sheetContext(), false), 15 + c.mightBonus);
    }
}

TEST(VornCharacterRules, equipmentQueriesCoverEveryAttributeGroup) {
    // One item's material, the query asked and the bonus expected. Queries 0 to 6 number the
    // attributes as the sheet does; 7 is hit points, 8 spell points, 9 armor class and 10
    // thievery.
    struct Case {
        std::uint8_t material;
        int query;
        int bonus;
    };
    // The materials form consecutive ranges, one for each query that items can raise. Both ends
    // are tried for several of them, and 58 and 131 lie just outside on either side and give 0.
    // Material 76 belongs to Intellect, so the Personality query finds nothing.
    const std::vector<Case> cases = {
        {59, 0, 2},  {68, 0, 47}, {69, 1, 2},  {76, 2, 0},   {77, 2, 2},   {85, 4, 2},  {92, 4, 30},
        {93, 5, 3},  {98, 5, 30}, {99, 6, 5},  {105, 7, 4},  {109, 7, 50}, {110, 8, 4}, {115, 8, 25},
        {116, 9, 2}, {120, 9, 16}, {121, 10, 4}, {130, 10, 25}, {58, 0, 0},  {131, 10, 0},
    };
    for (const Case& c : cases) {
        VornCharacter character = plainCharacter();
        putItem(character.armor, 0, c.material, 1);
        EXPECT_EQ(R::equipmentBonus(character, c.query), c.bonus) << int{c.material};
    }
    VornCharacter character = plainCharacter();
    // Nine weapons with materials 59, 67 and so on up to 123, spread over the ranges, so that a
    // wrongly mapped query would likely pick up a bonus.
    for (std::uint8_t slot = 0; slot < 9; ++slot) {
        putItem(character.weapons, slot, static_cast<std::uint8_t>(59 + 8 * slot), 1);
    }
    // These queries are accepted but no material serves them, among them 3, Endurance. Query 15 is
    // the first one refused.
    for (const int query : {3, 11, 12, 13, 14}) {
        EXPECT_EQ(R::equipmentBonus(character, query), 0) << query;
    }
    EXPECT_EQ(thrownBy([&] { R::equipmentBonus(character, 15); }), "Unsupported equipment attribute query");
}

TEST(VornCharacterRules, armorClassAddsArmorMaterialsItemsSpeedAndBonuses) {
    VornCharacter character = plainCharacter();
    putItem(character.armor, 0, 58, 7);        // plate: 10, material +20
    putItem(character.accessories, 0, 116, 2);  // armor class +2
    putItem(character.armor, 1, 0, 13, 0, 0);   // carried: nothing
    // 10 for the plate, 20 for its material and 2 from the accessory make 32; the carried piece
    // adds nothing.
    EXPECT_EQ(R::equipmentArmorClass(character), 32);

    VornCombatInputs inputs = plainInputs();  // Speed 15: +2
    inputs.armorClassTemporary = 3;
    // The permanent value is 32 + 2 for Speed = 34. The current one adds the temporary 3 and the
    // context's 5, which makes 42.
    EXPECT_EQ(R::sheetArmorClass(character, &inputs, sheetContext(5), true), 34);
    EXPECT_EQ(R::sheetArmorClass(character, &inputs, sheetContext(5), false), 42);
    EXPECT_EQ(R::combatArmorClass(character, inputs, sheetContext(5)), 42);
    // Without inputs Speed is 0 and costs 5: 32 - 5 = 27.
    EXPECT_EQ(R::sheetArmorClass(character, nullptr, sheetContext(), false), 27);  // Speed 0: -5
    inputs.armorClassTemporary = -100;
    // A large negative bonus cannot push the result below zero: 32 + 2 - 100 stops at 0.
    EXPECT_EQ(R::sheetArmorClass(character, &inputs, sheetContext(), false), 0);

    putItem(character.armor, 2, 37, 1);  // leather of material 37: 2 - 3
    // A material can cost more than the piece gives: leather changes the total by 2 - 3 = -1, from
    // 32 to 31.
    EXPECT_EQ(R::equipmentArmorClass(character), 31);
    putItem(character.armor, 3, 0, 14);
    // The armor id is checked when the piece is summed up, and the same exception passes through
    // sheetArmorClass.
    EXPECT_EQ(thrownBy([&] { R::equipmentArmorClass(character); }), "Invalid sheet armor id");
    EXPECT_EQ(thrownBy([&] { R::sheetArmorClass(character, &inputs, sheetContext(), true); }),
              "Invalid sheet armor id");
    // Usability is tested before the id, so the same invalid id causes no error once the item is
    // broken.
    putItem(character.armor, 3, 0, 14, 128);  // broken: not consulted
    EXPECT_EQ(R::equipmentArmorClass(character), 31);
}

TEST(VornCharacterRules, resistancesCountElementMaterialsOfArmorAndAccessories) {
    VornCharacter character = plainCharacter();
    putItem(character.accessories, 0, 8, 1);  // fire +30
    putItem(character.weapons, 0, 8, 1);      // weapons never count
    putItem(character.armor, 0, 25, 1);       // poison +40
    putItem(character.armor, 1, 36, 1, 64);   // cursed magic: nothing
    // The weapon has the same fire material as the accessory; counting it would give 60 instead of
    // 30.
    EXPECT_EQ(R::sheetResistance(character, nullptr, 0), 30);
    EXPECT_EQ(R::sheetResistance(character, nullptr, 3), 40);
    EXPECT_EQ(R::sheetResistance(character, nullptr, 5), 0);

    VornCombatInputs inputs = plainInputs();
    // The inputs hold two optional groups: this one for five elements, and a separate one for
    // poison. plainInputs must have filled both before they are reached through the pointer
    // syntax.
    VornCombatInputs::Resistances& bytes = *inputs.resistances;
    bytes.firePermanent = 10;
    bytes.fireTemporary = 5;
    bytes.coldPermanent = 2;
    bytes.electricityPermanent = 3;
    bytes.energyPermanent = 4;
    bytes.magicPermanent = 6;
    inputs.poisonResistance->poisonPermanent = 20;
    inputs.poisonResistance->poisonTemporary = -5;
    // In index order: fire, cold, electricity, poison, energy, magic. Fire is 30 from the item +
    // 10 + 5 = 45 and poison 40 + 20 - 5 = 55; the others have no item behind them.
    const std::vector<int> expected = {45, 2, 3, 55, 4, 6};
    for (unsigned index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(R::sheetResistance(character, &inputs, index), expected[index]) << index;
    }
    // Without its group poison falls back to the item's 40 instead of failing; compare the saving
    // values, which refuse a missing group.
    inputs.poisonResistance.reset();
    EXPECT_EQ(R::sheetResistance(character, &inputs, 3), 40);
    EXPECT_EQ(thrownBy([&] { R::sheetResistance(character, &inputs, 6); }), "Invalid sheet resistance");
}

TEST(VornCharacterRules, statColorsMarkEmptyOverFullAndLowValues) {
    struct Case {
        int value;
        int maximum;
        unsigned color;
    };
    // Zero and below share one color, above the maximum has its own, and so does exactly full. Of
    // a maximum of 10, the value 2 still gets the same color as 5, while 1 drops to the low one.
    for (const Case& c : {Case{0, 10, 6}, Case{-5, 10, 6}, Case{11, 10, 2}, Case{10, 10, 15}, Case{2, 10, 9},
                          Case{1, 10, 32}, Case{5, 10, 9}}) {
        EXPECT_EQ(R::statColor(c.value, c.maximum), c.color) << c.value << "/" << c.maximum;
    }
}

TEST(VornCharacterRules, countsSkillsAndAwardsWithTheMovedAwardCounters) {
    VornCharacter character = plainCharacter();
    character.skills[0] = 1;
    character.skills[5] = 9;
    character.skills[17] = 1;
    // A skill counts once whatever its value, so the 9 in slot 5 adds one.
    EXPECT_EQ(R::skillCount(character), 3);

    character.awards[0] = 1;
    character.awards[87] = 1;
    character.awards[88] = 1;  // beyond the counted awards
    character.awards[73] = 1;  // read from award 126 instead
    character.awards[81] = 1;  // read from award 127 instead
    // Awards 0 and 87 count, 87 being the last slot in the counted range. The marks in 73 and 81
    // are ignored, because those two are looked up elsewhere.
    EXPECT_EQ(R::awardCount(character), 2);
    character.awards[126] = 1;
    character.awards[127] = 1;
    // Setting 126 and 127 adds two: they stand in for 73 and 81 although they lie beyond the
    // counted range.
    EXPECT_EQ(R::awardCount(character), 4);
}

TEST(VornCharacterRules, experienceThresholdsDoubleToLevelElevenThenGrowLinearly) {
    struct Case {
        VornCharacterClass characterClass;
        std::int32_t level;
        std::uint32_t next;
    };
    // A Knight starts at 1500 and doubles ten times by level 11: 1500 * 1024 = 1,536,000. From
    // there a level adds 1,024,000, so 12 needs 2,560,000. Level 0 needs nothing, and a result too
    // large for 32 bits stops at UINT32_MAX.
    const std::vector<Case> cases = {
        {VornCharacterClass::Knight, 0, 0},          {VornCharacterClass::Knight, 1, 1500},
        {VornCharacterClass::Knight, 2, 3000},       {VornCharacterClass::Knight, 11, 1536000},
        {VornCharacterClass::Knight, 12, 2560000},   {VornCharacterClass::Knight, 13, 3584000},
        {VornCharacterClass::Robber, 12, 2048000},   {VornCharacterClass::Ranger, 1, 2000},
        {VornCharacterClass::Knight, INT_MAX, UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(R::nextExperienceLevel(ofClass(c.characterClass, c.level)), c.next);
    }
}

TEST(VornCharacterRules, experienceCountsBeyondTheCharactersOwnLevel) {
    VornCombatInputs inputs = plainInputs();
    inputs.experience = 100;
    const VornCharacter levelThree = ofClass(VornCharacterClass::Knight, 3);
    // The inputs hold what was earned since the current level began. Level 3 starts at the
    // threshold of level 2, 3000, so 100 more makes 3100.
    EXPECT_EQ(R::currentExperience(levelThree, &inputs), 3100u);
    EXPECT_EQ(R::currentExperience(levelThree, nullptr), 3000u);
    // The threshold of level 3 is 6000, and 6000 - 3100 = 2900 remain.
    EXPECT_EQ(R::experienceToNextLevel(levelThree, &inputs), 2900u);

    const VornCharacter levelOne = ofClass(VornCharacterClass::Knight, 1);
    EXPECT_EQ(R::currentExperience(levelOne, &inputs), 100u);
    EXPECT_EQ(R::experienceToNextLevel(levelOne, &inputs), 1400u);
    inputs.experience = 2000;
    // 2000 is already past the 1500 needed; the unsigned difference stops at 0 instead of wrapping
    // to a huge count.
    EXPECT_EQ(R::experienceToNextLevel(levelOne, &inputs), 0u);
    EXPECT_EQ(R::experienceToNextLevel(ofClass(VornCharacterClass::Knight, 0), &inputs), 0u);

    // Only the permanent level counts.
    VornCharacter raised = levelOne;
    raised.levelTemporary = 5;
    // A temporary raise of 5 levels leaves the threshold at that of level 1.
    EXPECT_EQ(R::nextExperienceLevel(raised), 1500u);
    // Sums past 32 bits stop at the largest count.
    inputs.experience = UINT32_MAX;
    EXPECT_EQ(R::currentExperience(levelThree, &inputs), UINT32_MAX);
}

TEST(VornCharacterRules, maximumHitPointsByClassRaceSkillLevelAndItems) {
    // change turns the plain level 1 Knight, who has 12 hit points, into the case; hp is the
    // maximum expected afterwards.
    struct Case {
        const char* name;
        std::function<void(VornCharacter&)> change;
        int hp;
    };
    // Skill and race add to the amount per level, and items add once at the end: material 109
    // gives 12 + 50 = 62. The barbarian has 14 a level, so three levels make 42. A level gives at
    // least one point, as the sorcerer's five levels show.
    const std::vector<Case> cases = {
        {"plain knight", [](auto&) {}, 12},
        {"hit point skill", [](auto& c) { c.skills[3] = 1; }, 13},
        {"race 4", [](auto& c) { c.race = 4; }, 14},
        {"barbarian level 3",
         [](auto& c) {
             c.characterClass = 7;
             c.levelPermanent = 3;
         },
         42},
        {"frail sorcerer keeps one a level",
         [](auto& c) {
             c.characterClass = 4;
             c.race = 1;
             c.endurancePermanent = 3;
             c.levelPermanent = 5;
         },
         5},
        {"hit point item", [](auto& c) { putItem(c.armor, 0, 109, 1); }, 62},
        {"level below zero", [](auto& c) { c.levelTemporary = -5; }, 0},
        {"level below zero with items",
         [](auto& c) {
             // Level 1 - 5 counts as no levels at all, so the item's 4 points remain whole instead
             // of being eaten by a negative product.
             c.levelTemporary = -5;
             putItem(c.armor, 0, 105, 1);
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornCharacter character = plainCharacter();
        c.change(character);
        EXPECT_EQ(R::maxHp(character, sheetContext()), c.hp);
    }
}

TEST(VornCharacterRules, maximumSpellPointsByCastingClass) {
    struct Case {
        const char* name;
        std::function<void(VornCharacter&)> change;
        int sp;
    };
    // Returns a change for the table. The inner lambda copies both arguments, as they are gone by
    // the time the case runs. It sets hasSpells, without which the result is 0 even for a casting
    // class.
    const auto caster = [](VornCharacterClass characterClass, std::int32_t level) {
        return [characterClass, level](VornCharacter& c) {
            c.characterClass = static_cast<std::uint8_t>(characterClass);
            c.levelPermanent = level;
            c.hasSpells = 1;
        };
    };
    // The base is 3 a level plus the attribute's bonus, so with 15 in the attribute a cleric or
    // sorcerer gets 3 + 2 = 5 a level. Paladin and archer get half of the product, rounded down.
    const std::vector<Case> cases = {
        {"no spells", [](auto& c) { c.characterClass = 3; }, 0},
        {"cleric casts fully", caster(VornCharacterClass::Cleric, 2), 10},
        {"paladin halves", caster(VornCharacterClass::Paladin, 2), 5},
        {"paladin with its skill",
         [&](auto& c) {
             // The caster setup runs first and the extra change follows. The skill adds 2 a level:
             // 7 * 2 = 14, halved to 7.
             caster(VornCharacterClass::Paladin, 2)(c);
             c.skills[12] = 1;
         },
         7},
        {"archer of race 1",
         [&](auto& c) {
             caster(VornCharacterClass::Archer, 3)(c);
             // Race 1 adds 2 a level as well: 7 * 3 = 21, halved and rounded down to 10.
             c.race = 1;
         },
         10},
        {"sorcerer", caster(VornCharacterClass::Sorcerer, 3), 15},
        {"druid averages",
         [&](auto& c) {
             // The druid is computed twice, once with each attribute. Intellect 25 gives 3 + 6 + 2
             // = 11 a level, or 44; Personality 15 gives 7 a level, or 28; their average is 36.
             caster(VornCharacterClass::Druid, 4)(c);
             c.intellectPermanent = 25;
             c.skills[2] = 1;
         },
         36},
        {"ranger halves before averaging",
         [&](auto& c) {
             // The same two passes as for the druid, but halved first: 22 and 14, which average to
             // 18.
             caster(VornCharacterClass::Ranger, 4)(c);
             c.intellectPermanent = 25;
             c.skills[2] = 1;
         },
         18},
        {"spell point item",
         [&](auto& c) {
             caster(VornCharacterClass::Sorcerer, 3)(c);
             // Material 115 adds its 25 once, not per level: 15 + 25 = 40.
             putItem(c.weapons, 0, 115, 1);
         },
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornCharacter character = plainCharacter();
        c.change(character);
        EXPECT_EQ(R::maxSp(character, sheetContext()), c.sp);
    }
}

TEST(VornCharacterRules, thieveryNeedsItsSkill) {
    VornCharacter robber = plainCharacter();
    robber.characterClass = static_cast<std::uint8_t>(VornCharacterClass::Robber);
    robber.race = 1;
    robber.levelPermanent = 3;
    robber.skills[0] = 1;
    // 46 is the sum for this race, class and level with the skill; the item with material 130 then
    // adds 25 and makes 71.
    EXPECT_EQ(R::thievery(robber), 46);
    putItem(robber.accessories, 0, 130, 1);
    EXPECT_EQ(R::thievery(robber), 71);
    robber.skills[0] = 0;
    // Without the skill the answer is 0, even though class, race, level and the item are still
    // there.
    EXPECT_EQ(R::thievery(robber), 0);

    VornCharacter ninja = plainCharacter();
    ninja.characterClass = static_cast<std::uint8_t>(VornCharacterClass::Ninja);
    ninja.race = 4;
    ninja.levelPermanent = 0;
    ninja.skills[0] = 1;
    // The same character gives 5 as a Ninja and would be at -10 as a Knight, so the two classes
    // differ by 15.
    EXPECT_EQ(R::thievery(ninja), 5);
    ninja.characterClass = static_cast<std::uint8_t>(VornCharacterClass::Knight);
    EXPECT_EQ(R::thievery(ninja), 0);  // -10 stops at 0
}

TEST(VornCharacterRules, savingValuesPickTheirResistance) {
    const VornCharacter character = plainCharacter();
    VornCombatInputs inputs = plainInputs();
    // Luck is set apart from the resistances because the physical save is built on its bonus, not
    // on a resistance.
    inputs.luck->luckPermanent = 24;  // +5
    VornCombatInputs::Resistances& bytes = *inputs.resistances;
    bytes.firePermanent = 1;
    bytes.coldPermanent = 2;
    bytes.electricityPermanent = 3;
    bytes.energyPermanent = 4;
    bytes.magicPermanent = 5;
    inputs.poisonResistance->poisonPermanent = 6;

    using T = VornDamageType;
    // The five fields hold different numbers, so reading the wrong one shows up. The order of the
    // types is not that of the sheet's resistance indexes.
    const std::vector<std::pair<VornDamageType, int>> saves = {
        {T::Physical, 6}, {T::Magic, 5}, {T::Fire, 1}, {T::Electrical, 3}, {T::Cold, 2}, {T::Poison, 6}, {T::Energy, 4},
    };
    for (const auto& [type, value] : saves) {
        EXPECT_EQ(R::damageSaveValue(character, inputs, type, sheetContext()), value) << int(type);
    }
    // Poison has a function of its own, which must agree with the general one. A sum below zero,
    // here 6 - 10, stops at 0.
    EXPECT_EQ(R::poisonSaveValue(character, inputs), 6);
    inputs.poisonResistance->poisonTemporary = -10;
    EXPECT_EQ(R::poisonSaveValue(character, inputs), 0);
}

TEST(VornCharacterRules, savingValuesRefuseMissingInputGroups) {
    const VornCharacter character = plainCharacter();
    // Neither Luck nor any resistance group is filled in, so each save below must name what it
    // lacks.
    VornCombatInputs bare;
    // Takes a plain number so that a value outside the enumeration, such as 7, can be tried too.
    const auto save = [&](int type) {
        return thrownBy([&] { R::damageSaveValue(character, bare, static_cast<VornDamageType>(type), sheetContext()); });
    };
    EXPECT_EQ(save(0), "Missing physical saving throw Luck");
    EXPECT_EQ(save(1), "Missing character damage resistance");
    EXPECT_EQ(save(5), "Missing character damage resistance");
    EXPECT_EQ(save(6), "Missing character damage resistance");
    EXPECT_EQ(save(7), "Unsupported character damage type");
    EXPECT_EQ(thrownBy([&] { R::poisonSaveValue(character, bare); }), "Missing poison resistance input");
    // Adds the group of five elements but not poison's. Type 4 now finds its value, while type 5
    // still fails because it reads the separate group.
    bare.resistances.emplace();
    EXPECT_EQ(save(5), "Missing character damage resistance");
    EXPECT_EQ(save(4), "<no exception>");
}

// A roster file validates nothing, so every rule that reads the race and
// class tables refuses an unsupported one before it looks.
TEST(VornCharacterRules, refusesUnsupportedRacesAndClassesBeforeAnyLookup) {
    VornCharacter race7 = plainCharacter();
    race7.race = 7;
    VornCharacter class10 = plainCharacter();
    class10.characterClass = 10;
    class10.hasSpells = 1;
    const VornCombatInputs inputs = plainInputs();
    // One character has a wrong race and the other a wrong class, so both checks are exercised in
    // every function. Thievery reports the same fault with its own message.
    for (const VornCharacter* character : {&race7, &class10}) {
        EXPECT_EQ(thrownBy([&] { R::maxHp(*character, sheetContext()); }), kUnsupported);
        EXPECT_EQ(thrownBy([&] { R::maxSp(*character, sheetContext()); }), kUnsupported);
        EXPECT_EQ(thrownBy([&] { R::currentExperience(*character, &inputs); }), kUnsupported);
        EXPECT_EQ(thrownBy([&] { R::nextExperienceLevel(*character); }), kUnsupported);
        EXPECT_EQ(thrownBy([&] { R::experienceToNextLevel(*character, &inputs); }), kUnsupported);
        EXPECT_EQ(thrownBy([&] { R::validateForUse(*character, sheetContext()); }), kUnsupported);
        EXPECT_EQ(thrownBy([&] { R::thievery(*character); }), "Invalid Thievery race or class");
    }
    // Race 4 is accepted in other tests, so 5 marks the edge of the supported range, which 7 alone
    // would not show.
    race7.race = 5;
    EXPECT_EQ(thrownBy([&] { R::maxHp(race7, sheetContext()); }), kUnsupported);
}

TEST(VornCharacterRules, validationRefusesValuesBeyondThirtyTwoBits) {
    // message is the text validateForUse must throw, or the placeholder thrownBy returns when
    // nothing was thrown.
    struct Case {
        const char* name;
        std::function<void(VornCharacter&)> change;
        std::string message;
    };
    // Each failing case is built to exceed the range at one particular step, and the message tells
    // a sum from a product. The other values stay small, so that an earlier step does not fail
    // first.
    const std::vector<Case> cases = {
        {"plain", [](auto&) {}, "<no exception>"},
        {"level sum",
         [](auto& c) {
             c.levelPermanent = 1;
             c.levelTemporary = INT_MAX;
         },
         kAddition},
        {"intellect", [](auto& c) { c.intellectTemporary = INT_MAX; }, kAddition},
        {"endurance below",
         [](auto& c) {
             // The range is checked at its lower end too: -10 + INT_MIN is below the smallest
             // value.
             c.endurancePermanent = -10;
             c.enduranceTemporary = INT_MIN;
         },
         kAddition},
        {"hit point product", [](auto& c) { c.levelPermanent = 200000000; }, kProduct},
        {"hit point items",
         [](auto& c) {
             c.levelPermanent = 178956970;  // 12 a level: 2,147,483,640
             // The product still fits with 7 to spare, so it is the addition of the item's 10 that
             // fails.
             putItem(c.armor, 0, 107, 1);   // +10
         },
         kAddition},
        {"spell point product",
         [](auto& c) {
             // One hit point a level; 27 spell points a level.
             c.characterClass = static_cast<std::uint8_t>(VornCharacterClass::Sorcerer);
             c.race = 1;
             // Endurance 3 holds the hit points at one a level, or 100,000,000, which leaves the
             // spell point product of 2,700,000,000 as the one that overflows.
             c.endurancePermanent = 3;
             c.intellectPermanent = 250;
             // With race 1 and this skill a level gives 3 + 20 + 2 + 2 = 27, where the 20 is the
             // bonus of Intellect 250.
             c.skills[13] = 1;
             c.hasSpells = 1;
             c.levelPermanent = 100000000;
         },
         kProduct},
        {"druid sum before halving",
         [](auto& c) {
             c.characterClass = static_cast<std::uint8_t>(VornCharacterClass::Druid);
             c.endurancePermanent = 3;
             c.intellectPermanent = 25;
             c.personalityPermanent = 25;
             c.skills[2] = 1;
             c.hasSpells = 1;
             // Each pass gives 11 * 150,000,000 = 1,650,000,000, which fits. Adding the two before
             // the halving gives 3,300,000,000, so the message is about the addition.
             c.levelPermanent = 150000000;
         },
         kAddition},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornCharacter character = plainCharacter();
        c.change(character);
        EXPECT_EQ(thrownBy([&] { R::validateForUse(character, sheetContext()); }), c.message);
    }
}

// The unchecked forms compute wide and clamp: no overflow, and the true
// value wherever it fits.
TEST(VornCharacterRules, uncheckedFormsComputeWideAndClamp) {
    VornCharacter knight = plainCharacter();
    knight.levelPermanent = 200000000;
    // The same level that validation refuses: 2,400,000,000 is computed in full and then cut to
    // the largest int.
    EXPECT_EQ(R::maxHp(knight, sheetContext()), INT_MAX);

    VornCharacter druid = plainCharacter();
    druid.characterClass = static_cast<std::uint8_t>(VornCharacterClass::Druid);
    druid.intellectPermanent = 25;
    druid.personalityPermanent = 25;
    druid.skills[2] = 1;
    druid.hasSpells = 1;
    druid.levelPermanent = 150000000;
    // The sum of the passes, 3,300,000,000, does not fit 32 bits but its half does, so the exact
    // value comes back and not the clamped one.
    EXPECT_EQ(R::maxSp(druid, sheetContext()), 1650000000);  // 11 a level from each pass

    VornCharacter strong = plainCharacter();
    strong.endurancePermanent = INT_MAX;
    strong.enduranceTemporary = INT_MAX;
    // Twice INT_MAX is cut to INT_MAX; an addition in 32 bits would have overflowed.
    EXPECT_EQ(R::effectiveEndurance(strong, sheetContext()), INT_MAX);
    strong.intellectPermanent = INT_MIN;
    strong.intellectTemporary = -5;
    // The lower limit here is 0 and not INT_MIN, since an effective attribute does not go below
    // zero.
    EXPECT_EQ(R::effectiveIntellect(strong, sheetContext()), 0);
    // The clamped Endurance earns the top bonus of 20, so its huge value does not carry on into
    // the hit points.
    EXPECT_EQ(R::maxHp(strong, sheetContext()), 30);  // 10 + 20 a level
}

}  // namespace
}  // namespace kestrin
