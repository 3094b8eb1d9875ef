// The consequence draw's budget and the shared rule functions: injury and
// knock-out, special attacks, weapon dice, launch effects and projectiles,
// elemental categories, physical resistance and the resets of temporaries.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/character_rules.h"
#include "rules/combat_rules.h"
#include "support/model/characters.h"
#include "support/model/watch_probe.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using test::thrownAs;

// The injury calls and the maxHp check share this year, so the maximum of 12 that the test asserts
// is the maximum the injury code works from.
constexpr std::uint32_t kYear = test::kSheetYear;

// Hit points are stored as an unsigned 16-bit word, so a negative value has to be cast back before
// it is compared: -9 is held as 65527.
std::int16_t rulesHp(const VornCharacter& character) {
    return static_cast<std::int16_t>(character.currentHp.get());
}

// Conditions are byte counters rather than flags, so the tests compare exact numbers.
std::uint8_t rulesCondition(const VornCharacter& character, VornCondition condition) {
    return character.conditions[static_cast<std::size_t>(condition)];
}

// A plain knight (maximum 12 HP) with equipped armor in slot 0 and carried
// armor in slot 1.
VornCharacter rulesArmoredKnight(std::int16_t hp) {
    VornCharacter character = test::plainCharacter();
    character.currentHp = static_cast<std::uint16_t>(hp);
    // The last argument is the item's frame, where nonzero means equipped, and the one before it
    // is its state. Both states start at 0 so that a break shows up as 0x80.
    test::putItem(character.armor, 0, 0, 3, 0, 1);
    test::putItem(character.armor, 1, 0, 4, 0, 0);
    return character;
}

TEST(VornConsequenceDraw, spendsItsBudgetOnEveryAttemptAndNeverTouchesTheSourceWhenSpent) {
    VornCombatRandom random(1);
    int calls = 0;
    VornConsequenceDraw draw;
    draw.random = &random;
    draw.budget = 1;
    draw.onDraw = [&] { ++calls; };
    // 70 is the first value seed 1 gives for 1..100. It changes if anything draws from this source
    // earlier.
    EXPECT_EQ(draw.draw(1, 100), 70u);
    EXPECT_EQ(draw.budget, 0u);
    // With the budget at 0 the draw returns before it reaches the source or the hook. The cursor
    // and the call count below therefore stay at 1, and the unsigned budget isn't decremented past
    // zero.
    EXPECT_EQ(draw.draw(1, 100), std::nullopt);
    EXPECT_EQ(random.cursor(), 1u);
    EXPECT_EQ(calls, 1);

    // A rejected attempt still spends its unit.
    VornCombatRandom tape(std::vector<VornCombatRandom::Draw>{{1, 6, 0, true}});
    draw.random = &tape;
    draw.budget = 1;
    EXPECT_EQ(draw.draw(1, 6), std::nullopt);
    EXPECT_EQ(draw.budget, 0u);
    // The hook also fires for the rejected attempt, taking the count from 1 to 2: it counts
    // attempts on the source, not values delivered.
    EXPECT_EQ(calls, 2);
}

TEST(VornCombatRules, checkedArithmeticAndRequirements) {
    EXPECT_EQ(physicalChecked(-2147483648LL), INT32_MIN);
    // 2147483648 is one past the largest 32-bit signed value, while the line above takes the
    // smallest one exactly. The helper hands back the exception's text, so both the type and the
    // wording are pinned.
    EXPECT_EQ(thrownAs<std::overflow_error>([] { physicalChecked(2147483648LL); }), "Physical arithmetic overflow");
    EXPECT_NO_THROW(ruleRequire(true, "x"));
    EXPECT_EQ(thrownAs<std::invalid_argument>([] { ruleRequire(false, "Special spell requires live target HP"); }),
              "Special spell requires live target HP");
}

TEST(VornCombatRules, ordinaryWeaponDice) {
    // IDs 0 and 34 are the two ends of the accepted range. ID 0 yields empty dice instead of an
    // error, and 35 is the first ID refused.
    EXPECT_EQ(vornOrdinaryWeaponDice(0), (VornWeaponDice{0, 0}));
    EXPECT_EQ(vornOrdinaryWeaponDice(1), (VornWeaponDice{3, 3}));
    EXPECT_EQ(vornOrdinaryWeaponDice(14), (VornWeaponDice{1, 10}));
    EXPECT_EQ(vornOrdinaryWeaponDice(34), (VornWeaponDice{6, 4}));
    EXPECT_EQ(thrownAs<std::invalid_argument>([] { vornOrdinaryWeaponDice(35); }),
              "Unsupported ordinary physical weapon ID");
}

TEST(VornCombatRules, injuryKnocksOutKillsAndBreaksArmorByHowLowHitPointsFall) {
    struct Case {
        const char* name;
        std::int16_t hp;
        std::int32_t damage;
        std::int16_t after;
        bool unconscious;
        bool dead;
        bool armorBroken;
        std::vector<std::uint32_t> effects;
    };
    // Each row works out as hp - damage. 5 - 14 = -9 keeps the armor and 5 - 15 = -10 breaks it. 5
    // - 17 = -12 plus the maximum of 12 is 0, which means death, and death replaces
    // unconsciousness and requests no effect 38.
    const std::vector<Case> cases = {
        {"still standing", 5, 4, 1, false, false, false, {}},
        {"zero damage at zero HP knocks out", 0, 0, 0, true, false, false, {38}},
        {"-9 keeps the armor", 5, 14, -9, true, false, false, {38}},
        {"-10 breaks the armor", 5, 15, -10, true, false, true, {38}},
        {"HP plus maximum 0 is dead", 5, 17, -12, false, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornCharacter character = rulesArmoredKnight(c.hp);
        // The death row depends on a maximum of exactly 12, so a change to the fixture stops the
        // test here instead of failing in a confusing way further down.
        ASSERT_EQ(VornCharacterRules::maxHp(character, {static_cast<std::int32_t>(kYear), 0}), 12);
        std::vector<std::uint32_t> effects;
        // The callback records the effect and then throws. The injury must swallow that exception
        // and still leave the hit points, conditions and armor as the row expects.
        vornApplyPhysicalInjury(character, c.damage, kYear, [&](std::uint32_t e) {
            effects.push_back(e);
            throw std::runtime_error("swallowed");
        });
        EXPECT_EQ(rulesHp(character), c.after);
        EXPECT_EQ(rulesCondition(character, VornCondition::Unconscious), c.unconscious ? 1 : 0);
        EXPECT_EQ(rulesCondition(character, VornCondition::Dead), c.dead ? 1 : 0);
        EXPECT_EQ(character.armor[0].state == 0x80, c.armorBroken);
        EXPECT_EQ(character.armor[1].state, 0);  // carried armor never breaks
        EXPECT_EQ(effects, c.effects);
    }
}

TEST(VornCombatRules, injuryRefusesNegativeDamageAndHitPointsBelowStorage) {
    VornCharacter character = rulesArmoredKnight(-32000);
    const VornCharacter before = character;
    // -1 is refused although the result would fit, so negative damage can't act as healing. 769
    // would give -32000 - 769 = -32769, one below what 16 bits hold.
    for (const std::int32_t damage : {-1, 769}) {
        EXPECT_EQ(thrownAs<std::overflow_error>([&] { vornApplyPhysicalInjury(character, damage, kYear, {}); }),
                  "Physical damage exceeds HP storage");
    }
    // The refusal has to come before the first write, so a failed call leaves the whole character
    // as it was.
    EXPECT_EQ(character, before);
    // 768 is the largest damage that fits here, landing exactly on -32768.
    vornApplyPhysicalInjury(character, 768, kYear, {});
    EXPECT_EQ(rulesHp(character), -32768);
}

TEST(VornCombatRules, specialAttacksRaiseConditionsAndRequestTheirEffects) {
    struct Case {
        std::uint32_t kind;
        VornCondition raised;
        std::uint32_t effect;
    };
    const std::vector<Case> cases = {
        {5, VornCondition::Poisoned, 26}, {7, VornCondition::Diseased, 26}, {8, VornCondition::Insane, 28},
        {9, VornCondition::Asleep, 36},   {13, VornCondition::Cursed, 37},  {14, VornCondition::Paralyzed, 37},
        {15, VornCondition::Unconscious, 37}, {16, VornCondition::Confused, 28}, {18, VornCondition::Weak, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        VornCharacter character = test::plainCharacter();
        // Starting at 2 and expecting 3 proves that the attack increments the counter; code that
        // merely set it to 1 would fail.
        character.conditions[static_cast<std::size_t>(c.raised)] = 2;
        std::vector<std::uint32_t> effects;
        vornApplySpecialAttack(character, c.kind, [&](std::uint32_t e) { effects.push_back(e); });
        EXPECT_EQ(rulesCondition(character, c.raised), 3);
        EXPECT_EQ(effects, std::vector<std::uint32_t>{c.effect});
    }
    // A counter at 255 stays there, and the effect still plays.
    VornCharacter full = test::plainCharacter();
    // One more step on a full byte would wrap to 0 and silently cure the condition, so the counter
    // has to saturate.
    full.conditions[static_cast<std::size_t>(VornCondition::Poisoned)] = 255;
    std::vector<std::uint32_t> effects;
    vornApplySpecialAttack(full, 5, [&](std::uint32_t e) { effects.push_back(e); });
    EXPECT_EQ(rulesCondition(full, VornCondition::Poisoned), 255);
    EXPECT_EQ(effects, std::vector<std::uint32_t>{26});

    // These kinds, including the out-of-range 1000, must be accepted quietly: no exception, no
    // change to the character and no effect request.
    for (const std::uint32_t inert : {0u, 4u, 6u, 11u, 23u, 1000u}) {
        VornCharacter character = test::plainCharacter();
        const VornCharacter before = character;
        vornApplySpecialAttack(character, inert, [](std::uint32_t) { FAIL(); });
        EXPECT_EQ(character, before) << inert;
    }
}

TEST(VornCombatRules, specialAttacksOnItemsSpareWeaponThirtyFour) {
    VornCharacter character = test::plainCharacter();
    test::putItem(character.weapons, 0, 0, 34, 0, 1);
    test::putItem(character.weapons, 1, 0, 5, 0, 1);
    test::putItem(character.weapons, 2, 0, 6, 0, 0);  // carried

    VornCharacter cursed = character;
    // Kind 10 sets the curse bit 0x40 whether or not an item is equipped and even in empty slots,
    // but skips weapon 34.
    vornApplySpecialAttack(cursed, 10, {});
    EXPECT_EQ(cursed.weapons[0].state, 0);
    EXPECT_EQ(cursed.weapons[1].state, 0x40);
    EXPECT_EQ(cursed.weapons[8].state, 0x40);  // empty weapon slots too
    EXPECT_EQ(cursed.miscellaneous[8].state, 0x40);

    VornCharacter broken = character;
    // Kind 17 is narrower than the curse: it breaks weapons with a nonzero frame, setting 0x80 and
    // clearing the frame so that the broken weapon is no longer wielded. Weapon 34 is spared
    // again.
    vornApplySpecialAttack(broken, 17, {});
    EXPECT_EQ(broken.weapons[0].state, 0);
    EXPECT_EQ(broken.weapons[1].state, 0x80);
    EXPECT_EQ(broken.weapons[1].frame, 0);
    EXPECT_EQ(broken.weapons[2].state, 0);  // not wielded
    EXPECT_EQ(broken.weapons[8].state, 0);  // empty

    VornCharacter erased = character;
    erased.currentHp = 9;
    // State 5 gives this item low bits that the break has to preserve.
    test::putItem(erased.miscellaneous, 0, 3, 1, 5, 0);
    std::vector<std::uint32_t> effects;
    vornApplySpecialAttack(erased, 19, [&](std::uint32_t e) { effects.push_back(e); });
    EXPECT_EQ(rulesCondition(erased, VornCondition::Eradicated), 1);
    EXPECT_EQ(erased.weapons[0].state, 0);
    EXPECT_EQ(erased.weapons[0].frame, 1);
    EXPECT_EQ(erased.weapons[8].state, 0x80);
    EXPECT_EQ(erased.armor[4].state, 0x80);
    // The broken bit is merged into the state, not written over it: 0x80 | 5 = 0x85.
    EXPECT_EQ(erased.miscellaneous[0].state, 0x85);
    EXPECT_EQ(erased.currentHp, 0);
    EXPECT_EQ(effects, std::vector<std::uint32_t>{37});
}

TEST(VornCombatRules, specialAttacksOnHitPointsSpellPointsAndAge) {
    VornCharacter dying = test::plainCharacter();
    dying.currentHp = static_cast<std::uint16_t>(-3);
    std::vector<std::uint32_t> effects;
    vornApplySpecialAttack(dying, 21, [&](std::uint32_t e) { effects.push_back(e); });
    EXPECT_EQ(rulesCondition(dying, VornCondition::Dead), 1);
    // Hit points already below zero aren't raised to 0 by the death, whereas the stone attack
    // below takes 7 down to 0.
    EXPECT_EQ(rulesHp(dying), -3);
    EXPECT_EQ(effects, std::vector<std::uint32_t>{38});

    VornCharacter stone = test::plainCharacter();
    stone.currentHp = 7;
    vornApplySpecialAttack(stone, 22, {});
    EXPECT_EQ(rulesCondition(stone, VornCondition::Stone), 1);
    EXPECT_EQ(stone.currentHp, 0);

    VornCharacter drained = test::plainCharacter();
    drained.currentSp = 40;
    vornApplySpecialAttack(drained, 12, {});
    EXPECT_EQ(drained.currentSp, 0);

    // The temporary age keeps only its low byte and wraps.
    for (const auto& [age, aged] : std::vector<std::pair<std::int32_t, std::int32_t>>{{4, 5}, {255, 0}, {300, 45}}) {
        VornCharacter character = test::plainCharacter();
        // The field is wider than a byte, so a value such as 300 can be stored, and the attack
        // then cuts it down: 300 + 1 = 301, and 301 - 256 = 45.
        character.ageTemporary = age;
        vornApplySpecialAttack(character, 20, {});
        EXPECT_EQ(character.ageTemporary, aged) << age;
    }
}

TEST(VornCombatRules, spellLaunchEffectsAndProjectiles) {
    struct Case {
        std::uint32_t spell;
        std::uint32_t element;
        std::uint32_t selector;
        std::optional<std::uint32_t> launch;
        std::uint32_t projectile;
    };
    // Spell 18 is decided by its element and spells 28 and 36 by the selector; the other rows pass
    // 0 for both. An empty launch value means no launch effect is played, though the spell still
    // has a projectile, as with 45.
    const std::vector<Case> cases = {
        {0, 0, 0, 17, 10},  {61, 0, 0, 18, 7},  {22, 0, 0, 15, 8},  {54, 0, 0, 18, 14}, {63, 0, 0, 13, 15},
        {60, 0, 0, 16, 15}, {65, 0, 0, 16, 13}, {73, 0, 0, 18, 13}, {23, 0, 0, 13, 2},  {25, 0, 0, 13, 0},
        {29, 0, 0, 16, 6},  {46, 0, 0, 18, 6},  {37, 0, 0, 13, 1},  {43, 0, 0, 14, 3},  {45, 0, 0, std::nullopt, 11},
        {51, 0, 0, 49, 11}, {47, 0, 0, 14, 4},  {62, 0, 0, 14, 5},
        {18, 2, 0, 13, 0},  {18, 3, 0, 14, 5},  {18, 4, 0, 15, 9},  {18, 5, 0, 17, 10},
        {28, 0, 33, 15, 9}, {28, 0, 0, std::nullopt, 8}, {36, 0, 64, 13, 2}, {36, 0, 1, 22, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spell);
        EXPECT_EQ(vornSpellLaunchFmEffect(c.spell, c.element, c.selector), c.launch);
        EXPECT_EQ(vornSpellProjectile(c.spell, c.element, c.selector), c.projectile);
    }
    // The two functions treat a bad element differently: the launch effect falls back to 17, the
    // same as for element 5, while the projectile lookup throws.
    EXPECT_EQ(vornSpellLaunchFmEffect(18, 6, 0), 17u);
    EXPECT_EQ(thrownAs<std::invalid_argument>([] { vornSpellProjectile(18, 6, 0); }), "Invalid Elemental Storm type");
    // An unlisted spell gets an empty launch effect, the same answer as the silent spell 45, so an
    // empty result can't be used to tell whether a spell is supported. The projectile lookup can,
    // because it throws.
    EXPECT_EQ(vornSpellLaunchFmEffect(1, 0, 0), std::nullopt);
    EXPECT_EQ(thrownAs<std::invalid_argument>([] { vornSpellProjectile(1, 0, 0); }), "Unsupported spell projectile");
}

TEST(VornCombatRules, elementalCategoryByMaterial) {
    // The pairs are the first and last material of each band, for example 9 and 15 for category 1,
    // so a boundary that is off by one fails. 37 is the first material past the last band.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {0, 0}, {8, 0}, {9, 1}, {15, 1}, {16, 2}, {20, 2}, {21, 3}, {25, 3}, {26, 4}, {33, 4}, {34, 5}, {36, 5}};
    for (const auto& [material, category] : cases) {
        EXPECT_EQ(vornElementalCategory(material), category) << material;
    }
    EXPECT_EQ(thrownAs<std::invalid_argument>([] { vornElementalCategory(37); }),
              "Elemental category of a non-elemental material");
}

TEST(VornCombatRules, physicalResistanceReducesDamage) {
    // The share that gets through is what is truncated: 7 * 50 / 100 = 3. Subtracting a truncated
    // reduction from 7 would give 4 instead.
    EXPECT_EQ(vornPhysicalAttackDamage(7, 50, 1, false, false), 3);
    EXPECT_EQ(vornPhysicalAttackDamage(7, 100, 1, false, false), 0);
    // Weapon 34 ignores resistance altogether.
    EXPECT_EQ(vornPhysicalAttackDamage(7, 50, 34, false, false), 7);
    // Resistance is bypassed when both flags are set; the next line shows that the first flag
    // alone isn't enough.
    EXPECT_EQ(vornPhysicalAttackDamage(7, 50, 1, true, true), 7);
    EXPECT_EQ(vornPhysicalAttackDamage(7, 50, 1, true, false), 3);
    EXPECT_EQ(vornPhysicalAttackDamage(-7, 50, 1, false, false), -3);  // toward zero
    // The range check comes before the weapon 34 exemption, so a resistance of 101 is refused even
    // where it would not be used.
    EXPECT_EQ(thrownAs<std::invalid_argument>([] { vornPhysicalAttackDamage(7, 101, 34, false, false); }),
              "Physical resistance outside 0..100");
}

TEST(VornCombatRules, resetsClearTemporariesOnlyWithWatchedStores) {
    VornCharacter character = test::plainCharacter();
    VornCombatInputs inputs = test::plainInputs();
    character.levelTemporary = 3;
    character.intellectTemporary = 4;
    character.enduranceTemporary = -2;
    inputs.mightTemporary = 5;
    inputs.armorClassTemporary = 6;
    inputs.luck->luckTemporary = 7;
    inputs.luck->luckPermanent = 8;
    inputs.resistances->magicTemporary = 9;
    // An absent resistance must stay absent: the reset may not create a zeroed one in its place.
    inputs.poisonResistance.reset();
    // The probe is made after the setup writes, so the change it reports comes from the reset
    // itself.
    test::WatchProbe probe(character);
    vornResetCharacterTemps(character, inputs);
    EXPECT_TRUE(probe.dirty());
    EXPECT_EQ(character.levelTemporary, 0);
    EXPECT_EQ(character.intellectTemporary, 0);
    EXPECT_EQ(character.enduranceTemporary, 0);
    EXPECT_EQ(inputs.mightTemporary, 0);
    EXPECT_EQ(inputs.armorClassTemporary, 0);
    EXPECT_EQ(inputs.luck->luckTemporary, 0);
    // The permanent part sits beside the cleared temporary one and has to survive, so the reset
    // can't simply blank the whole luck record.
    EXPECT_EQ(inputs.luck->luckPermanent, 8);
    EXPECT_EQ(inputs.resistances->magicTemporary, 0);
    EXPECT_FALSE(inputs.poisonResistance.has_value());

    VornGameplayContext context;
    // Distinct nonzero values show exactly which slot is kept: the surviving 2 can only have come
    // from index 1.
    for (std::size_t i = 0; i < 9; ++i) {
        context.effects[i] = static_cast<std::uint8_t>(i + 1);
    }
    for (std::size_t i = 0; i < 6; ++i) {
        context.lightResistances[i] = static_cast<std::uint16_t>(100 + i);
    }
    context.year = 612;
    vornResetPartyTemps(context);
    EXPECT_EQ(context.effects.plain(), (std::array<std::uint8_t, 9>{0, 2, 0, 0, 0, 0, 0, 0, 0}));
    // Index 1 is spared here as well, keeping 100 + 1 = 101 while the other five become 0.
    EXPECT_EQ(context.lightResistances.plain(), (std::array<std::uint16_t, 6>{0, 101, 0, 0, 0, 0}));
    EXPECT_EQ(context.year, 612);
}

}  // namespace
}  // namespace kestrin
