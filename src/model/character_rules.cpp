// Character rule tables and formulas. Each formula that has a checked and an
// unchecked use is written once over an arithmetic policy: `Checked` refuses
// any intermediate value outside 32 bits, `Wide` keeps 64-bit intermediates
// and clamps the result (the same numbers wherever 32 bits suffice).
#include "model/character_rules.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "model/item_tables.h"
#include "rules/combat_rules.h"

namespace kestrin {

namespace {

// Both limits are 64-bit so that comparing them with a wide intermediate involves no narrowing.
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();

// --- rule tables ------------------------------------------------------------

constexpr std::array<int, 10> kBaseHpByClass = {10, 8, 7, 5, 4, 8, 7, 12, 6, 9};
constexpr std::array<int, 5> kRaceHpBonuses = {0, -2, 1, -1, 2};
// By race: the bonus to the Intellect pass, then to the Personality pass.
constexpr std::array<std::array<int, 2>, 5> kRaceSpBonuses = {{{0, 0}, {2, 0}, {-1, -1}, {1, 1}, {-2, -2}}};
// By class, the experience threshold of level 1; experienceThreshold derives the later levels from
// it.
constexpr std::array<std::int64_t, 10> kExperienceBase = {1500, 2000, 2000, 1500, 2000,
                                                          1000, 1500, 1500, 1500, 2000};
// Exclusive upper bounds, ascending, paired by index with kStatBonuses. A value takes the bonus of
// the first bound above it: 12 stops at 13, index 5, and gets 0, while 13 stops at 15 and gets 1.
constexpr std::array<int, 23> kStatValues = {3,  5,  7,  9,  11, 13,  15,  17,  19,  21,  25, 30,
                                             35, 40, 50, 75, 100, 125, 150, 175, 200, 225, 250};
constexpr std::array<int, 23> kStatBonuses = {-5, -4, -3, -2, -1, 0,  1,  2,  3,  4,  5, 6,
                                              7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17};
// Used when no bound exceeds the value, that is from 250 up.
constexpr int kTopStatBonus = 20;
// Inclusive lower bounds. Nine bounds make ten steps, so kAgeLoss and kAgeGain hold one entry more
// than this table.
constexpr std::array<std::int64_t, 9> kAgeRanges = {1, 6, 11, 18, 36, 51, 76, 101, 201};
// Applies to Might, Endurance, Speed and Accuracy. It equals kAgeGain up to age 35 and has the
// opposite sign from 36 on.
constexpr std::array<int, 10> kAgeLoss = {-250, -50, -20, -10, 0, -2, -5, -10, -20, -50};
constexpr std::array<int, 10> kAgeGain = {-250, -50, -20, -10, 0, 2, 5, 10, 20, 50};
constexpr std::array<int, 5> kThieveryByRace = {0, 10, 5, 10, -10};

// The equipment query each attribute group raises; the groups skip
// Endurance.
constexpr std::array<int, 10> kAttributeGroupQueries = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10};

// The resistance each elemental category raises: fire, electricity, cold,
// poison, energy, magic.
constexpr std::array<unsigned, 6> kElementResistances = {0, 2, 1, 3, 4, 5};

// The values double as equipment query numbers, so an attribute can be passed straight to
// itemBonus. Endurance, 3, has no entry in kAttributeGroupQueries, and its item bonus is therefore
// 0.
enum Attribute : unsigned { Might = 0, Intellect = 1, Personality = 2, Endurance = 3, Speed = 4, Accuracy = 5, Luck = 6 };

// Continues the numbering of Attribute, so the two enums must not overlap. Queries 11 to 14 are
// accepted by equipmentBonus but no attribute group maps to them, which makes their sum 0.
enum Query : int { HitPoints = 7, SpellPoints = 8, ArmorClass = 9, Thievery = 10, LastQuery = 14 };

constexpr std::size_t kHpSkill = 3;
constexpr std::size_t kThieverySkill = 0;

// --- arithmetic policies ----------------------------------------------------

[[noreturn]] void refuse(const char* message) {
    throw std::invalid_argument(message);
}

// Callers pass operands that already fit 32 bits, so the 64-bit sum or product is exact before fit
// tests it. Since each step is tested, a sum that leaves the range and would come back later is
// still refused.
struct Checked {
    static std::int64_t add(std::int64_t a, std::int64_t b) {
        return fit(a + b, "character rule addition exceeds the integer domain");
    }
    static std::int64_t multiply(std::int64_t a, std::int64_t b) {
        return fit(a * b, "character rule product exceeds the integer domain");
    }
    // A plain cast is enough because the values reaching it have passed fit, and raising a
    // negative one to 0 keeps it in range.
    static int result(std::int64_t value) { return static_cast<int>(value); }

private:
    static std::int64_t fit(std::int64_t value, const char* message) {
        if (value < kIntMin || value > kIntMax) {
            refuse(message);
        }
        return value;
    }
};

// Nothing is refused on the way: 2147483647 plus 1 stays 2147483648 until result caps it at
// 2147483647. Callers must go through result before narrowing to int.
struct Wide {
    static std::int64_t add(std::int64_t a, std::int64_t b) { return a + b; }
    static std::int64_t multiply(std::int64_t a, std::int64_t b) { return a * b; }
    static int result(std::int64_t value) { return static_cast<int>(std::clamp(value, kIntMin, kIntMax)); }
};

// --- shared steps -----------------------------------------------------------

int condition(const VornCharacter& character, VornCondition which) {
    // Must not be called with Good, whose value 16 is one past the end of the array.
    return character.conditions[static_cast<std::size_t>(which)];
}

// Both tests must hold before an item counts towards any bonus, armor class or resistance in these
// rules.
bool usable(const VornItem& item) {
    return item.frame != 0 && item.state < 64;
}

// Guards the tables indexed by race (5 entries) and class (10 entries). Formulas that read them
// call this first, except thievery, which makes the same test with its own message.
void requireSupported(const VornCharacter& character) {
    if (character.race > 4 || character.characterClass > 9) {
        refuse("active character has an unsupported race or class");
    }
}

VornCharacterClass classOf(const VornCharacter& character) {
    return static_cast<VornCharacterClass>(character.characterClass.get());
}

// Adds up the items of one pack whose material belongs to the group answering the query. The range
// test has to come before the offset is used, since a material outside the attribute range would
// index the tables out of bounds.
int itemBonusFrom(const VornItemPack& pack, int query) {
    int sum = 0;
    for (const VornItem& item : pack) {
        const int material = item.material;
        if (!usable(item) || material < item_tables::kFirstAttribute || material > item_tables::kLastAttribute) {
            continue;
        }
        const int offset = material - item_tables::kFirstAttribute;
        if (kAttributeGroupQueries[item_tables::attributeGroup(offset)] == query) {
            sum += item_tables::attributes[static_cast<std::size_t>(offset)];
        }
    }
    return sum;
}

// The miscellaneous pack is left out, so items carried there give no attribute bonus.
int itemBonus(const VornCharacter& character, int query) {
    return itemBonusFrom(character.weapons, query) + itemBonusFrom(character.armor, query) +
           itemBonusFrom(character.accessories, query);
}

int conditionModifier(const VornCharacter& character, unsigned attribute) {
    // These three conditions switch off the modifier altogether, including the positive part from
    // InLove, Insane or Drunk.
    if (condition(character, VornCondition::Dead) != 0 || condition(character, VornCondition::Stone) != 0 ||
        condition(character, VornCondition::Eradicated) != 0) {
        return 0;
    }
    const int insane = condition(character, VornCondition::Insane);
    const int drunk = condition(character, VornCondition::Drunk);
    const int poisoned = condition(character, VornCondition::Poisoned);
    const int diseased = condition(character, VornCondition::Diseased);
    // Stored condition values act as points, not as flags. With Weak at 3 and Drunk at 2, base is
    // -3 and Might ends at -5, while Personality gets the drink back and ends at -1.
    const int base = condition(character, VornCondition::InLove) - condition(character, VornCondition::HeartBroken) -
                     condition(character, VornCondition::Weak);
    switch (attribute) {
    case Might:
    case Speed:
        return base + insane - drunk - poisoned;
    case Intellect:
        return base - insane - drunk - diseased;
    case Personality:
        return base - insane + drunk - diseased;
    case Endurance:
        return base - drunk - diseased;
    case Accuracy:
        return base - insane - drunk - poisoned;
    case Luck:
        return base + drunk - condition(character, VornCondition::Cursed);
    default:
        return base - drunk;
    }
}

// Whole years since birth, counted unsigned: a birth after the year is 254.
int baseAge(const VornCharacter& character, const VornCharacterRulesContext& context) {
    const std::uint32_t years = static_cast<std::uint32_t>(context.year) - character.birthYear;
    // The cap catches two cases: a real age above 254, and a birth year past the current one,
    // where the subtraction wraps to a number near 4294967295.
    return static_cast<int>(std::min<std::uint32_t>(years, 254));
}

int ageAdjustment(const VornCharacter& character, const VornCharacterRulesContext& context, unsigned attribute) {
    // The policy here is Checked even when the caller computes with Wide, so an overflowing
    // ageTemporary throws from maxHp and maxSp as well.
    const std::int64_t age = Checked::add(baseAge(character, context), character.ageTemporary);
    std::size_t step = 0;
    // Counts how many bounds the age has reached. Age 18 passes four and lands on step 4,
    // adjustment 0; age 36 passes five, giving -2 or +2. An age of 0 or below stays at step 0,
    // which is -250 in both tables.
    while (step < kAgeRanges.size() && age >= kAgeRanges[step]) {
        ++step;
    }
    return attribute == Intellect || attribute == Personality ? kAgeGain[step] : kAgeLoss[step];
}

// The zero defaults matter: sheetStat leaves the pair untouched when the combat inputs are
// missing, and the attribute then counts as 0.
struct AttributePair {
    std::int64_t permanent = 0;
    std::int64_t temporary = 0;
};

// Covers just the three attributes stored in VornCharacter. Anything else falls through to
// Endurance, so callers must not pass Might, Speed, Accuracy or Luck.
AttributePair derivedPair(const VornCharacter& character, unsigned attribute) {
    switch (attribute) {
    case Intellect:
        return {character.intellectPermanent, character.intellectTemporary};
    case Personality:
        return {character.personalityPermanent, character.personalityTemporary};
    default:
        return {character.endurancePermanent, character.enduranceTemporary};
    }
}

template <typename Arithmetic>
int effectiveAttribute(const VornCharacter& character, const VornCharacterRulesContext& context, unsigned attribute) {
    // Starts from the stored pair, then adds age, items and conditions. Endurance 15 at age 40
    // with nothing else becomes 13, which physicalBonus turns into 1.
    const AttributePair pair = derivedPair(character, attribute);
    std::int64_t value = Arithmetic::add(pair.permanent, pair.temporary);
    value = Arithmetic::add(value, ageAdjustment(character, context, attribute));
    value = Arithmetic::add(value, itemBonus(character, static_cast<int>(attribute)));
    value = Arithmetic::add(value, conditionModifier(character, attribute));
    // The floor comes after all terms are in, so a large penalty can cancel a bonus but cannot
    // push the attribute below 0.
    return Arithmetic::result(std::max<std::int64_t>(0, value));
}

template <typename Arithmetic>
std::int64_t clampedLevel(const VornCharacter& character) {
    // With Wide the sum may exceed 32 bits here, unlike VornCharacter::currentLevel, which caps
    // it; the final result is capped instead.
    return std::max<std::int64_t>(0, Arithmetic::add(character.levelPermanent, character.levelTemporary));
}

template <typename Arithmetic>
int maximumHp(const VornCharacter& character, const VornCharacterRulesContext& context) {
    requireSupported(character);
    // The hit points of a single level. A Knight of race 0 with Endurance 13 and the skill gets 10
    // + 1 + 0 + 1 = 12, so 60 at level 5 before items.
    int perLevel = kBaseHpByClass[character.characterClass] +
                   VornCharacterRules::physicalBonus(effectiveAttribute<Arithmetic>(character, context, Endurance)) +
                   kRaceHpBonuses[character.race] + (character.skills[kHpSkill] != 0 ? 1 : 0);
    // Keeps a weak character gaining: a Sorcerer of race 1 with Endurance 0 would have 4 - 5 - 2 =
    // -3 per level and gets 1.
    perLevel = std::max(perLevel, 1);
    std::int64_t value = Arithmetic::multiply(perLevel, clampedLevel<Arithmetic>(character));
    // Added after the multiplication, so equipment gives a flat amount that does not grow with
    // level.
    value = Arithmetic::add(value, itemBonus(character, HitPoints));
    return Arithmetic::result(std::max<std::int64_t>(0, value));
}

// Spell points from one attribute, halved unless the class casts fully.
template <typename Arithmetic>
std::int64_t spellPointPass(const VornCharacter& character, const VornCharacterRulesContext& context,
                            unsigned attribute, std::size_t skill) {
    const int effective = effectiveAttribute<Arithmetic>(character, context, attribute);
    // The same shape as the hit point formula with a base of 3. Attribute 13, race 1 on the
    // Intellect pass and the skill give 1 + 3 + 2 + 2 = 8 per level, 40 at level 5.
    int perLevel = VornCharacterRules::physicalBonus(effective) + 3 +
                   kRaceSpBonuses[character.race][attribute == Intellect ? 0 : 1] +
                   (character.skills[skill] != 0 ? 2 : 0);
    perLevel = std::max(perLevel, 1);
    std::int64_t value = Arithmetic::multiply(perLevel, clampedLevel<Arithmetic>(character));
    const VornCharacterClass characterClass = classOf(character);
    if (characterClass != VornCharacterClass::Cleric && characterClass != VornCharacterClass::Sorcerer &&
        characterClass != VornCharacterClass::Druid) {
        // Both factors are at least 0, so the shift is a halving that rounds down: 45 becomes 22.
        value >>= 1;
    }
    return value;
}

template <typename Arithmetic>
int maximumSp(const VornCharacter& character, const VornCharacterRulesContext& context) {
    requireSupported(character);
    // Returns before equipment is looked at, so spell point items give nothing to a character
    // without spells.
    if (character.hasSpells == 0) {
        return 0;
    }
    std::int64_t value = 0;
    switch (classOf(character)) {
    case VornCharacterClass::Archer:
    case VornCharacterClass::Sorcerer:
        value = spellPointPass<Arithmetic>(character, context, Intellect, 13);
        break;
    case VornCharacterClass::Druid:
    case VornCharacterClass::Ranger:
        // The mean of two passes, rounded down. A Druid with passes of 41 and 30 gets 35. For a
        // Ranger each pass was already halved, so the same figures give 20 + 15 and then 17. Under
        // Checked the sum of the two must fit, even if the mean would.
        value = Arithmetic::add(spellPointPass<Arithmetic>(character, context, Personality, 2),
                                spellPointPass<Arithmetic>(character, context, Intellect, 2)) >>
                1;
        break;
    // Besides Paladin and Cleric this takes Knight, Robber, Ninja and Barbarian when hasSpells is
    // set.
    default:
        value = spellPointPass<Arithmetic>(character, context, Personality, 12);
        break;
    }
    // Comes after the halving and averaging, so equipment counts in full for each class.
    value = Arithmetic::add(value, itemBonus(character, SpellPoints));
    return Arithmetic::result(std::max<std::int64_t>(0, value));
}

// Experience needed for level `level` (at least 1); doubles up to level 11,
// then grows by 1,024,000 a level.
std::int64_t experienceThreshold(const VornCharacter& character, std::int64_t level) {
    const std::int64_t base = kExperienceBase[character.characterClass];
    if (level <= 11) {
        // Level 1 shifts by 0 and returns the base itself. A level below 1 would make the shift
        // count negative, hence the level tests in the callers. For a Knight, level 3 needs 1500 *
        // 4 = 6000.
        return base << (level - 1);
    }
    // The factor 1024 is the level 11 shift of 10, so the two branches join: a Knight needs
    // 1,536,000 at level 11 and 2,560,000 at level 12.
    return base * 1024 + (level - 11) * 1024000;
}

// Saturates in both directions: a negative difference becomes 0, and a threshold beyond 4294967295
// becomes that number instead of wrapping.
std::uint32_t experienceResult(std::int64_t value) {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

std::int64_t storedExperience(const VornCombatInputs* inputs) {
    return inputs != nullptr ? std::int64_t{inputs->experience} : 0;
}

}  // namespace

int VornCharacterRules::physicalBonus(int value) {
    // Looks for the first bound above the value. Anything under 3, negatives included, gets -5.
    for (std::size_t i = 0; i < kStatValues.size(); ++i) {
        if (value < kStatValues[i]) {
            return kStatBonuses[i];
        }
    }
    return kTopStatBonus;
}

int VornCharacterRules::equipmentBonus(const VornCharacter& character, int query) {
    // Only the upper end is refused. A query that no attribute group maps to, such as 3, returns
    // 0.
    if (query > LastQuery) {
        refuse("Unsupported equipment attribute query");
    }
    return itemBonus(character, query);
}

int VornCharacterRules::sheetStat(const VornCharacter& character, const VornCombatInputs* inputs, unsigned attribute,
                                  const VornCharacterRulesContext& context, bool baseOnly) {
    if (attribute > Luck) {
        refuse("Invalid sheet attribute");
    }
    // Stays at zero when inputs is null or Luck is absent, in which case items and, except for
    // Luck, age still shape the result. Callers for which absence is an error test for it
    // beforehand.
    AttributePair pair;
    switch (attribute) {
    case Intellect:
    case Personality:
    case Endurance:
        pair = derivedPair(character, attribute);
        break;
    case Might:
        if (inputs != nullptr) {
            pair = {inputs->mightPermanent, inputs->mightTemporary};
        }
        break;
    case Speed:
        if (inputs != nullptr) {
            pair = {inputs->speedPermanent, inputs->speedTemporary};
        }
        break;
    case Accuracy:
        if (inputs != nullptr) {
            pair = {inputs->accuracyPermanent, inputs->accuracyTemporary};
        }
        break;
    default:
        if (inputs != nullptr && inputs->luck) {
            pair = {inputs->luck->luckPermanent, inputs->luck->luckTemporary};
        }
        break;
    }
    // Items and age belong to the base figure; the temporary part and the conditions do not. The
    // terms are added in another order than in effectiveAttribute, so the two can differ in which
    // extreme values they refuse.
    std::int64_t value = Checked::add(pair.permanent, itemBonus(character, static_cast<int>(attribute)));
    // Luck does not age, and so the context is not read for it; effectiveLuck depends on this.
    if (attribute != Luck) {
        value = Checked::add(value, ageAdjustment(character, context, attribute));
    }
    if (!baseOnly) {
        value = Checked::add(value, pair.temporary);
        value = Checked::add(value, conditionModifier(character, attribute));
    }
    return static_cast<int>(std::max<std::int64_t>(0, value));
}

int VornCharacterRules::sheetAge(const VornCharacter& character, const VornCharacterRulesContext& context,
                                 bool baseOnly) {
    const int age = baseAge(character, context);
    // No floor is applied: a base age of 20 with ageTemporary at -30 gives -10.
    return baseOnly ? age : static_cast<int>(Checked::add(age, character.ageTemporary));
}

int VornCharacterRules::equipmentArmorClass(const VornCharacter& character) {
    // Begins with the armor class attribute of items in three packs; the loop then adds the armor
    // pieces' own values.
    std::int64_t value = itemBonus(character, ArmorClass);
    for (const VornItem& item : character.armor) {
        // Skipping comes before the id test, so an unusable slot cannot cause a refusal whatever
        // id it holds.
        if (!usable(item)) {
            continue;
        }
        if (item.id >= item_tables::armorAc.size()) {
            refuse("Invalid sheet armor id");
        }
        value = Checked::add(value, item_tables::armorAc[item.id]);
        const int material = item.material;
        // Material numbers share one range between metals, attributes and elements. Just those in
        // the metal band index metalAc, and the others leave the armor value as it is.
        if (material >= item_tables::kFirstMetal &&
            material < item_tables::kFirstMetal + static_cast<int>(item_tables::metalAc.size())) {
            value = Checked::add(value, item_tables::metalAc[static_cast<std::size_t>(material - item_tables::kFirstMetal)]);
        }
    }
    return static_cast<int>(value);
}

int VornCharacterRules::sheetArmorClass(const VornCharacter& character, const VornCombatInputs* inputs,
                                        const VornCharacterRulesContext& context, bool baseOnly) {
    // Speed is taken with its temporary part and conditions even for the base figure; baseOnly
    // controls only the two terms added further down.
    const int speed = sheetStat(character, inputs, Speed, context, false);
    std::int64_t value = Checked::add(equipmentArmorClass(character), physicalBonus(speed));
    if (!baseOnly) {
        if (inputs != nullptr) {
            value = Checked::add(value, inputs->armorClassTemporary);
        }
        value = Checked::add(value, context.armorClassBonus);
    }
    return static_cast<int>(std::max<std::int64_t>(0, value));
}

int VornCharacterRules::combatArmorClass(const VornCharacter& character, const VornCombatInputs& inputs,
                                         const VornCharacterRulesContext& context) {
    return sheetArmorClass(character, &inputs, context, false);
}

int VornCharacterRules::sheetResistance(const VornCharacter& character, const VornCombatInputs* inputs,
                                        unsigned index) {
    if (index > 5) {
        refuse("Invalid sheet resistance");
    }
    std::int64_t value = 0;
    // Poison lives in its own optional group and holds full 32-bit numbers, so its sum is checked.
    // An absent group counts as 0 here.
    if (inputs != nullptr && index == 3) {
        if (inputs->poisonResistance) {
            value = Checked::add(inputs->poisonResistance->poisonPermanent,
                                 inputs->poisonResistance->poisonTemporary);
        }
    } else if (inputs != nullptr && inputs->resistances) {
        // These fields are bytes, so a sum is at most 510 and needs no overflow check. The index
        // order is fire, cold, electricity, poison, energy, magic.
        const VornCombatInputs::Resistances& bytes = *inputs->resistances;
        switch (index) {
        case 0:
            value = bytes.firePermanent + bytes.fireTemporary;
            break;
        case 1:
            value = bytes.coldPermanent + bytes.coldTemporary;
            break;
        case 2:
            value = bytes.electricityPermanent + bytes.electricityTemporary;
            break;
        case 4:
            value = bytes.energyPermanent + bytes.energyTemporary;
            break;
        // Reached for 5 alone, since 3 was taken by the branch above and larger numbers were
        // refused.
        default:
            value = bytes.magicPermanent + bytes.magicTemporary;
            break;
        }
    }
    // Weapons and miscellaneous items do not protect their bearer.
    for (const VornItemPack* pack : {&character.armor, &character.accessories}) {
        for (const VornItem& item : *pack) {
            // The size test must precede both lookups, because materials past the resistance table
            // are not elemental. kElementResistances then maps the category to this function's
            // index; electricity is category 1 but index 2.
            if (usable(item) && item.material < item_tables::resistances.size() &&
                kElementResistances[vornElementalCategory(item.material)] == index) {
                value = Checked::add(value, item_tables::resistances[item.material]);
            }
        }
    }
    return static_cast<int>(value);
}

unsigned VornCharacterRules::statColor(int value, int maximum) {
    // Tested first so that 0 out of 0 yields 6 and not the full-value answer 15.
    if (value <= 0) {
        return 6;
    }
    if (value > maximum) {
        return 2;
    }
    if (value == maximum) {
        return 15;
    }
    // The quarter is rounded down: with a maximum of 50 the limit is 12, so 11 gives 32 and 12
    // gives 9.
    return value < (maximum >> 2) ? 32 : 9;
}

int VornCharacterRules::skillCount(const VornCharacter& character) {
    return static_cast<int>(
        std::count_if(character.skills.begin(), character.skills.end(), [](std::uint8_t skill) { return skill != 0; }));
}

int VornCharacterRules::awardCount(const VornCharacter& character) {
    int count = 0;
    // Runs over 88 awards. Entries 73 and 81 are replaced by 126 and 127, and neither those two
    // nor 88 to 125 affect the count.
    for (std::size_t index = 0; index <= 87; ++index) {
        // Two awards have their counters kept at the end of the table.
        const std::size_t entry = index == 73 ? 126 : index == 81 ? 127 : index;
        count += character.awards[entry] != 0 ? 1 : 0;
    }
    return count;
}

std::uint32_t VornCharacterRules::currentExperience(const VornCharacter& character, const VornCombatInputs* inputs) {
    requireSupported(character);
    std::int64_t value = storedExperience(inputs);
    // Stored experience is relative to the permanent level, so the threshold already passed is
    // added back. A Knight of level 3 with 500 stored has 3000 + 500 = 3500. At level 1 nothing
    // has been passed, and asking for level 0 would break experienceThreshold.
    if (character.levelPermanent >= 2) {
        value += experienceThreshold(character, character.levelPermanent - 1);
    }
    return experienceResult(value);
}

std::uint32_t VornCharacterRules::nextExperienceLevel(const VornCharacter& character) {
    requireSupported(character);
    // Depends on the permanent level alone; a temporary level changes none of the experience
    // figures. The level 3 Knight gets 6000 here.
    return character.levelPermanent >= 1 ? experienceResult(experienceThreshold(character, character.levelPermanent))
                                         : 0;
}

std::uint32_t VornCharacterRules::experienceToNextLevel(const VornCharacter& character,
                                                        const VornCombatInputs* inputs) {
    requireSupported(character);
    const std::int64_t level = character.levelPermanent;
    if (level < 1) {
        return 0;
    }
    // Repeats the sum of currentExperience without its cap, so the difference below is taken from
    // exact 64-bit numbers.
    const std::int64_t reached = storedExperience(inputs) + (level != 1 ? experienceThreshold(character, level - 1) : 0);
    // For the Knight of level 3 with 500 stored this is 6000 - 3500 = 2500. Once the threshold is
    // passed the difference is negative and comes back as 0.
    return experienceResult(experienceThreshold(character, level) - reached);
}

int VornCharacterRules::effectiveLuck(const VornCharacter& character, const VornCombatInputs& inputs) {
    if (!inputs.luck) {
        refuse("Missing physical saving throw Luck");
    }
    // An empty context is enough because sheetStat adds no age adjustment to Luck.
    return sheetStat(character, &inputs, Luck, VornCharacterRulesContext{0, 0}, false);
}

int VornCharacterRules::effectivePhysical(const VornCharacter& character, const VornCombatInputs& inputs,
                                          PhysicalAttribute attribute, const VornCharacterRulesContext& context) {
    // The cast requires the values of PhysicalAttribute to agree with those of Attribute.
    return sheetStat(character, &inputs, static_cast<unsigned>(attribute), context, false);
}

int VornCharacterRules::poisonSaveValue(const VornCharacter& character, const VornCombatInputs& inputs) {
    (void)character;
    // An absent group is refused here, whereas sheetResistance would read it as 0.
    if (!inputs.poisonResistance) {
        refuse("Missing poison resistance input");
    }
    const std::int64_t value =
        Checked::add(inputs.poisonResistance->poisonPermanent, inputs.poisonResistance->poisonTemporary);
    // Unlike the Poison case of damageSaveValue, this leaves equipment out and raises a negative
    // sum to 0.
    return static_cast<int>(std::max<std::int64_t>(0, value));
}

int VornCharacterRules::damageSaveValue(const VornCharacter& character, const VornCombatInputs& inputs,
                                        VornDamageType type, const VornCharacterRulesContext& context) {
    unsigned resistance = 0;
    switch (type) {
    case VornDamageType::Physical: {
        if (!inputs.luck) {
            refuse("Missing physical saving throw Luck");
        }
        const int luck = sheetStat(character, &inputs, Luck, context, false);
        // Physical damage is resisted by level and Luck instead of a resistance. The sum has no
        // floor: level 0 with Luck 0 gives -5.
        return static_cast<int>(Checked::add(clampedLevel<Checked>(character), physicalBonus(luck)));
    }
    case VornDamageType::Poison:
        // Poison returns from its own case because it needs poisonResistance, while the other
        // elements share the test for resistances after the switch.
        if (!inputs.poisonResistance) {
            refuse("Missing character damage resistance");
        }
        return sheetResistance(character, &inputs, 3);
    case VornDamageType::Magic:
        // The numbers set in these cases are sheetResistance indexes and must follow its order.
        resistance = 5;
        break;
    case VornDamageType::Fire:
        resistance = 0;
        break;
    case VornDamageType::Electrical:
        resistance = 2;
        break;
    case VornDamageType::Cold:
        resistance = 1;
        break;
    case VornDamageType::Energy:
        resistance = 4;
        break;
    default:
        refuse("Unsupported character damage type");
    }
    if (!inputs.resistances) {
        refuse("Missing character damage resistance");
    }
    return sheetResistance(character, &inputs, resistance);
}

int VornCharacterRules::thievery(const VornCharacter& character) {
    if (character.race > 4 || character.characterClass > 9) {
        refuse("Invalid Thievery race or class");
    }
    // Two points a level, then class, race and items. A Robber of level 5 and race 1 without items
    // has 10 + 30 + 10 = 50.
    std::int64_t value = Checked::multiply(2, clampedLevel<Checked>(character));
    if (classOf(character) == VornCharacterClass::Ninja) {
        value = Checked::add(value, 15);
    } else if (classOf(character) == VornCharacterClass::Robber) {
        value = Checked::add(value, 30);
    }
    value = Checked::add(value, kThieveryByRace[character.race]);
    value = Checked::add(value, itemBonus(character, Thievery));
    // Tested after the sums, so a level that overflows is refused even for a character without the
    // skill, whose result is otherwise 0.
    if (character.skills[kThieverySkill] == 0) {
        return 0;
    }
    return static_cast<int>(std::max<std::int64_t>(0, value));
}

// Runs the checked formulas for their exceptions and drops the results. If it returns, the Wide
// functions below give the same numbers without clamping, as long as the character and the context
// stay unchanged.
void VornCharacterRules::validateForUse(const VornCharacter& character, const VornCharacterRulesContext& context) {
    requireSupported(character);
    Checked::add(character.levelPermanent, character.levelTemporary);
    effectiveAttribute<Checked>(character, context, Intellect);
    effectiveAttribute<Checked>(character, context, Personality);
    effectiveAttribute<Checked>(character, context, Endurance);
    maximumHp<Checked>(character, context);
    if (character.hasSpells != 0) {
        maximumSp<Checked>(character, context);
    }
}

int VornCharacterRules::effectiveEndurance(const VornCharacter& character, const VornCharacterRulesContext& context) {
    // Wide clamps where validateForUse would throw, so the attribute can be read without
    // validating first; the age sum alone can still be refused.
    return effectiveAttribute<Wide>(character, context, Endurance);
}

int VornCharacterRules::effectiveIntellect(const VornCharacter& character, const VornCharacterRulesContext& context) {
    return effectiveAttribute<Wide>(character, context, Intellect);
}

int VornCharacterRules::effectivePersonality(const VornCharacter& character,
                                             const VornCharacterRulesContext& context) {
    return effectiveAttribute<Wide>(character, context, Personality);
}

int VornCharacterRules::maxHp(const VornCharacter& character, const VornCharacterRulesContext& context) {
    // Clamps oversized totals, but an unsupported race or class still throws, as the tables have
    // no entry for it.
    return maximumHp<Wide>(character, context);
}

int VornCharacterRules::maxSp(const VornCharacter& character, const VornCharacterRulesContext& context) {
    // Applies the same race and class test before looking at hasSpells, so such a character is
    // refused even if it has no spells.
    return maximumSp<Wide>(character, context);
}

}  // namespace kestrin
