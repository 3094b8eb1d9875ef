// A member's physical attack: weapons and dice, metal and elemental
// materials, natural 20s, the low-16-bit hit test, slaying, difficulty,
// resistances, shots with their save, the monster-89 rule and every refusal.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "rules/physical_attack.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using test::thrownAs;
using Draw = VornCombatRandom::Draw;
constexpr std::uint32_t kAttackYear = test::kSheetYear;
// The refusal tests show the constructor rejecting statuses 1 and 6, so every attack that is meant
// to run uses this one.
constexpr auto kUnaffected = VornActorStatus::Unaffected;

// Everything defaults to zero, so a test names only the fields that matter to it and the others
// neither resist nor add armor.
struct AttackMonster {
    std::uint8_t armorClass = 0;
    std::uint8_t type = 0;
    std::uint8_t physicalResistance = 0;
    std::array<std::uint8_t, 6> resistances{};  // by elemental category
};

VornMonsterRecord attackRecord(const AttackMonster& monster) {
    std::array<std::uint8_t, VornMonsterRecord::kSize> bytes{};
    bytes[22] = monster.armorClass;
    bytes[33] = monster.type;
    for (std::size_t i = 0; i < 6; ++i) {
        // The six elemental resistances fill bytes 34 to 39, directly before the physical
        // resistance at byte 40.
        bytes[34 + i] = monster.resistances[i];
    }
    bytes[40] = monster.physicalResistance;
    return VornMonsterRecord(bytes);
}

// A plain level-1 knight: one attack, Might bonus 2.
VornCharacter attackKnight() {
    return test::plainCharacter();
}

// Holds the candidate after service has run, together with what it announced through the
// callbacks, so tests can check both the result fields and the effects.
struct AttackOutcome {
    VornPhysicalPlayerCandidate candidate;
    std::vector<std::uint32_t> effects;
    std::vector<std::uint32_t> weapons;
    int misses = 0;
};

// Runs one whole attack against a scripted tape of draws. Each Draw gives the lowest value, the
// highest value and the result, so {1, 20, 15} is a roll of 15 on a range of 1 to 20.
AttackOutcome runAttack(const VornCharacter& attacker, const AttackMonster& monster, const std::vector<Draw>& tape,
                        bool ranged = false, std::uint32_t difficulty = 1, std::uint32_t number = 10,
                        bool fixedDamage = false, bool specialTarget = true, bool bindMiss = true) {
    AttackOutcome outcome{VornPhysicalPlayerCandidate(attacker, test::plainInputs(), attackRecord(monster), number,
                                                      kAttackYear, ranged, difficulty, kUnaffected, fixedDamage,
                                                      specialTarget, VornGameplayContext{}),
                          {}, {}, 0};
    test::DrawBench bench{VornCombatRandom(tape)};
    VornConsequenceDraw draw = bench.draw();
    draw.weaponEffect = [&](std::uint32_t id) { outcome.weapons.push_back(id); };
    // Without this binding a miss is reported through the bench's general effects instead, which
    // the unarmed test checks.
    if (bindMiss) {
        draw.missEffect = [&] { ++outcome.misses; };
    }
    EXPECT_TRUE(outcome.candidate.service(draw));
    // The tape must be used up exactly. This makes every tape a statement about how many draws an
    // attack takes, so a roll that is skipped fails the test even if the damage is right.
    EXPECT_EQ(bench.random.cursor(), tape.size());
    outcome.effects = bench.effects;
    return outcome;
}

std::vector<Draw> attackDice(std::uint32_t count, std::uint32_t sides, std::uint32_t roll) {
    return std::vector<Draw>(count, Draw{1, sides, roll});
}

// Order matters when joining, because draws are consumed in sequence: weapon dice first, then the
// hit roll, then the monster's save for a shot.
std::vector<Draw> attackJoin(std::vector<Draw> a, const std::vector<Draw>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(VornPhysicalPlayerCandidate, anUnarmedHitDealsTheMightBonusAndAMissCallsTheMissEffect) {
    const AttackOutcome hit = runAttack(attackKnight(), {}, {{1, 20, 15}});
    EXPECT_TRUE(hit.candidate.hit);
    EXPECT_EQ(hit.candidate.damage, 2);
    EXPECT_TRUE(hit.candidate.damaging);
    // An attack without a weapon is still announced, with weapon number 0.
    EXPECT_EQ(hit.weapons, std::vector<std::uint32_t>{0});
    EXPECT_EQ(hit.misses, 0);

    const AttackOutcome miss = runAttack(attackKnight(), {.armorClass = 200}, {{1, 20, 15}});
    EXPECT_FALSE(miss.candidate.hit);
    EXPECT_EQ(miss.candidate.damage, 0);
    EXPECT_EQ(miss.misses, 1);
    const AttackOutcome unbound = runAttack(attackKnight(), {.armorClass = 200}, {{1, 20, 15}}, false, 1, 10, false,
                                            true, false);
    // With no miss callback bound, the miss falls back to general effect 6.
    EXPECT_EQ(unbound.effects, std::vector<std::uint32_t>{6});
}

TEST(VornPhysicalPlayerCandidate, naturalTwentiesAddAndRollAgain) {
    const AttackOutcome outcome = runAttack(attackKnight(), {.armorClass = 200}, {{1, 20, 20}, {1, 20, 20}, {1, 20, 3}});
    // Each 20 is added and earns another roll until something else comes up: 20 + 20 + 3 = 43.
    // accuracyBase does not include the rolls.
    EXPECT_EQ(outcome.candidate.accuracy, outcome.candidate.accuracyBase + 43);
}

TEST(VornPhysicalPlayerCandidate, theHitTestReadsOnlyTheLowSixteenBitsOfAccuracy) {
    VornCharacter cursed = attackKnight();
    // A curse this large pushes accuracy below zero. The low 16 bits of a negative number read as
    // a large positive one, -200 as 65336 for example, so the attack beats armor class 250 and
    // hits.
    cursed.conditions[static_cast<std::size_t>(VornCondition::Cursed)] = 255;
    const AttackOutcome outcome = runAttack(cursed, {.armorClass = 250}, {{1, 20, 1}});
    ASSERT_LT(outcome.candidate.accuracy, 0);
    EXPECT_TRUE(outcome.candidate.hit);
}

TEST(VornPhysicalPlayerCandidate, weaponsMaterialsAndResistances) {
    struct Case {
        const char* name;
        // Item braces give the material, the weapon number, a byte that can curse or slay, and
        // where the item is equipped, with 0 meaning carried only.
        VornItem weapon;
        AttackMonster monster;
        std::vector<Draw> tape;
        std::int32_t damage;
        std::int32_t element;
    };
    // Might adds 2 before resistance applies: three dice of 1 make 5, and half of that rounds down
    // to 2. Against full physical resistance the 15 is purely elemental. A carried weapon draws no
    // dice, so its tape holds only the hit roll.
    const std::vector<Case> cases = {
        {"resistance halves", {0, 1, 0, 1}, {.physicalResistance = 50}, attackJoin(attackDice(3, 3, 1), {{1, 20, 15}}),
         2, 0},
        {"weapon 34 ignores resistance", {0, 34, 0, 1}, {.physicalResistance = 50},
         attackJoin(attackDice(6, 4, 1), {{1, 20, 15}}), 8, 0},
        {"metal bonus", {45, 1, 0, 13}, {}, attackJoin(attackDice(3, 3, 2), {{1, 20, 15}}), 10 + 6 + 2, 0},
        {"cursed metal gives nothing but rolls", {45, 1, 64, 1}, {}, attackJoin(attackDice(3, 3, 2), {{1, 20, 15}}),
         6 + 2, 0},
        {"only elemental through full resistance", {8, 1, 0, 1},
         {.physicalResistance = 100, .resistances = {50, 0, 0, 0, 0, 0}},
         attackJoin(attackDice(3, 3, 1), {{1, 20, 15}}), 15, 1},
        {"elemental fully resisted", {34, 1, 0, 1}, {.resistances = {0, 0, 0, 0, 0, 100}},
         attackJoin(attackDice(3, 3, 1), {{1, 20, 15}}), 5, 0},
        {"carried weapon unused", {45, 1, 0, 0}, {}, {{1, 20, 15}}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornCharacter attacker = attackKnight();
        attacker.weapons[0] = c.weapon;
        const AttackOutcome outcome = runAttack(attacker, c.monster, c.tape);
        EXPECT_EQ(outcome.candidate.damage, c.damage);
        // The element is set only when elemental damage gets through; the fully resisted case
        // leaves it at 0.
        EXPECT_EQ(outcome.candidate.element, c.element);
    }
}

TEST(VornPhysicalPlayerCandidate, aSecondMetalWeaponReplacesTheFirstWeaponsDamage) {
    VornCharacter attacker = attackKnight();
    attacker.weapons[0] = VornItem{0, 1, 0, 1};   // 3d3
    attacker.weapons[1] = VornItem{40, 2, 0, 13};  // 2d3, metal: hit +2, damage -2
    // The first weapon's three dice are still drawn although their total of 9 is thrown away, so
    // the tape needs the dice of both weapons.
    const AttackOutcome outcome =
        runAttack(attacker, {}, attackJoin(attackJoin(attackDice(3, 3, 3), attackDice(2, 3, 3)), {{1, 20, 15}}));
    // Metal -2, dice 3 + 3 and Might 2 give 6. The replaced weapon is not announced either, as the
    // list of weapons below shows.
    EXPECT_EQ(outcome.candidate.damage, -2 + 6 + 2);
    EXPECT_EQ(outcome.candidate.accuracy, outcome.candidate.accuracyBase + 2 + 15);
    EXPECT_EQ(outcome.weapons, std::vector<std::uint32_t>{2});
}

TEST(VornPhysicalPlayerCandidate, easyDifficultyAddsAccuracyAndTriplesWeaponDamage) {
    VornCharacter attacker = attackKnight();
    attacker.weapons[0] = VornItem{0, 7, 0, 1};  // 1d3
    // The two runs share the same rolls and differ only in the last argument, where 1 is the
    // harder setting and 0 the easy one.
    const AttackOutcome hard = runAttack(attacker, {}, {{1, 3, 2}, {1, 20, 15}}, false, 1);
    const AttackOutcome easy = runAttack(attacker, {}, {{1, 3, 2}, {1, 20, 15}}, false, 0);
    EXPECT_EQ(easy.candidate.accuracyBase, hard.candidate.accuracyBase + 5);
    EXPECT_EQ(hard.candidate.damage, 2 + 2);
    // Only the weapon's roll is tripled, 2 to 6; the Might bonus of 2 is added afterwards.
    EXPECT_EQ(easy.candidate.damage, 6 + 2);
}

TEST(VornPhysicalPlayerCandidate, slayingWeaponsTripleTheTotal) {
    VornCharacter attacker = attackKnight();
    attacker.weapons[0] = VornItem{0, 7, 1, 1};  // slays type 6
    attacker.weapons[1] = VornItem{0, 7, 1, 0};  // carried: no multiplier
    const AttackOutcome slain = runAttack(attacker, {.type = 6}, {{1, 3, 1}, {1, 20, 15}});
    EXPECT_EQ(slain.candidate.multiplier, 3);
    // Slaying multiplies the finished total, Might included: (1 + 2) * 3 = 9. This differs from
    // easy difficulty, which triples the dice alone.
    EXPECT_EQ(slain.candidate.damage, 3 * 3);
    const AttackOutcome spared = runAttack(attacker, {.type = 5}, {{1, 3, 1}, {1, 20, 15}});
    EXPECT_EQ(spared.candidate.damage, 3);
}

TEST(VornPhysicalPlayerCandidate, levelsGiveMoreAttacksEachWithItsOwnRolls) {
    VornCharacter attacker = attackKnight();
    attacker.levelPermanent = 5;  // two attacks
    attacker.weapons[0] = VornItem{0, 7, 0, 1};
    // Each attack draws its weapon die and then its hit roll before the next attack starts, so the
    // tape alternates between them.
    const AttackOutcome outcome = runAttack(attacker, {}, {{1, 3, 1}, {1, 20, 15}, {1, 3, 3}, {1, 20, 15}});
    // Might is added to each attack separately: 3 + 5 = 8.
    EXPECT_EQ(outcome.candidate.damage, (1 + 2) + (3 + 2));
}

TEST(VornPhysicalPlayerCandidate, shotsUseTheMissileSlotAndTheMonstersSave) {
    VornCharacter archer = attackKnight();
    // This melee weapon is equipped but takes no part in a shot; the tape has no dice for it.
    archer.weapons[0] = VornItem{0, 5, 0, 1};
    archer.weapons[2] = VornItem{0, 30, 0, 4};  // 3d2
    const std::vector<Draw> rolls = attackJoin(attackDice(3, 2, 2), {{1, 20, 15}});
    // For monster number 10 the save is drawn from 1 to 60, the top being the number plus 50. A
    // roll of 10 saves and halves the damage, while 11 fails.
    const AttackOutcome saved = runAttack(archer, {}, attackJoin(rolls, {{1, 60, 10}}), true);
    EXPECT_EQ(saved.candidate.damage, 3);  // 6 without Might, halved
    const AttackOutcome failed = runAttack(archer, {}, attackJoin(rolls, {{1, 60, 11}}), true);
    EXPECT_EQ(failed.candidate.damage, 6);
    const AttackOutcome fixed = runAttack(archer, {.physicalResistance = 90}, attackJoin(rolls, {{1, 60, 60}}), true, 1,
                                          10, true);
    // Fixed damage puts the monster number's worth aside from the dice: the result is 10 whatever
    // they show, and the physical resistance of 90 does not reduce it. The dice, hit roll and save
    // are still drawn.
    EXPECT_EQ(fixed.candidate.damage, 10);
    // The tape ends at the hit roll, because a shot that misses asks for no save.
    const AttackOutcome missed = runAttack(archer, {.armorClass = 200}, rolls, true);
    EXPECT_EQ(missed.misses, 0);  // a shot that missed is not announced as a miss
}

TEST(VornPhysicalPlayerCandidate, monsterEightyNineIsShieldedUnderTheSpecialTargetRule) {
    const AttackOutcome melee = runAttack(attackKnight(), {}, {{1, 20, 15}}, false, 1, 89);
    // The unarmed 2 becomes 102 under the special rule; the next run turns the rule off and gets
    // the plain 2 for the same monster.
    EXPECT_EQ(melee.candidate.damage, 102);
    const AttackOutcome plain = runAttack(attackKnight(), {}, {{1, 20, 15}}, false, 1, 89, false, false);
    EXPECT_EQ(plain.candidate.damage, 2);

    VornCharacter archer = attackKnight();
    archer.weapons[0] = VornItem{0, 30, 0, 4};
    const std::vector<Draw> rolls = attackJoin(attackDice(3, 2, 1), {{1, 20, 15}});
    const AttackOutcome shot = runAttack(archer, {}, rolls, true, 1, 89);
    // The shot passes its hit roll but does nothing, and the tape shows that no save is drawn for
    // it either.
    EXPECT_FALSE(shot.candidate.damaging);
    EXPECT_EQ(shot.candidate.damage, 0);
    const AttackOutcome fixed = runAttack(archer, {}, rolls, true, 1, 89, true);
    // With fixed damage the shot still counts as damaging although the damage is 0, and here the
    // miss effect is called, unlike for a shot that fails its hit roll.
    EXPECT_TRUE(fixed.candidate.damaging);
    EXPECT_EQ(fixed.candidate.damage, 0);
    EXPECT_EQ(fixed.misses, 1);
}

TEST(VornPhysicalPlayerCandidate, refusals) {
    const VornCombatInputs inputs = test::plainInputs();
    const auto build = [&](VornCharacter attacker, AttackMonster monster, bool ranged, std::uint32_t difficulty,
                           std::uint32_t status) {
        // Captures by value because the parameters are gone by the time the returned closure runs
        // inside thrownAs.
        return [=] {
            VornPhysicalPlayerCandidate(attacker, inputs, attackRecord(monster), 10, kAttackYear, ranged, difficulty,
                                        static_cast<VornActorStatus>(status));
        };
    };
    VornCharacter wizard = attackKnight();
    wizard.characterClass = 10;
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(attackKnight(), {}, false, 1, 1)),
              "Unsupported physical target status");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(attackKnight(), {}, false, 1, 6)),
              "Unsupported physical target status");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(wizard, {}, false, 1, 0)), "Invalid physical player operands");
    // 100 is the highest resistance accepted, as the full resistance case above relies on, so 101
    // is the first value refused.
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(attackKnight(), {.physicalResistance = 101}, false, 1, 0)),
              "Invalid physical player operands");
    // Only difficulties 0 and 1 are used by attacks that run; 2 is rejected at construction,
    // before any draw.
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(attackKnight(), {}, false, 2, 0)),
              "Invalid physical player operands");

    // For refusals that appear only once the attack runs. Its tape holds just the draws made
    // before the throw, so an empty one means that the weapon is checked before any dice.
    const auto serviced = [&](VornCharacter attacker, AttackMonster monster, bool ranged, std::uint32_t number,
                              std::vector<Draw> tape) {
        return [=] {
            VornPhysicalPlayerCandidate candidate(attacker, inputs, attackRecord(monster), number, kAttackYear, ranged,
                                                  1, kUnaffected);
            VornCombatRandom random(tape);
            VornConsequenceDraw draw = test::budgetDraw(random, 64);
            candidate.service(draw);
        };
    };
    VornCharacter emptyWielded = attackKnight();
    // Weapon number 0 is harmless in an empty slot but refused once it is marked as equipped.
    emptyWielded.weapons[3] = VornItem{0, 0, 0, 1};
    VornCharacter meleeInBow = attackKnight();
    // Equip place 4 is where the bows in these tests sit, so weapon 5 there is picked up by the
    // shot and then refused.
    meleeInBow.weapons[0] = VornItem{0, 5, 0, 4};
    VornCharacter elemental = attackKnight();
    elemental.weapons[0] = VornItem{3, 7, 0, 1};
    VornCharacter bow = attackKnight();
    bow.weapons[0] = VornItem{0, 30, 0, 4};
    EXPECT_EQ(thrownAs<std::invalid_argument>(serviced(emptyWielded, {}, false, 10, {})),
              "Unsupported equipped physical weapon");
    EXPECT_EQ(thrownAs<std::invalid_argument>(serviced(meleeInBow, {}, true, 10, {})),
              "Unsupported equipped physical weapon");
    // The elemental resistance is checked during service, after the weapon die and the hit roll,
    // so the tape must supply both.
    EXPECT_EQ(thrownAs<std::invalid_argument>(
                  serviced(elemental, {.resistances = {101, 0, 0, 0, 0, 0}}, false, 10, {{1, 3, 1}, {1, 20, 15}})),
              "Monster elemental resistance outside 0..100");
    // The top of the save range is the monster number plus 50, and 4294967246 + 50 is exactly 2 to
    // the 32nd, one more than 32 bits can hold.
    EXPECT_EQ(thrownAs<std::invalid_argument>(
                  serviced(bow, {}, true, 4294967246u, attackJoin(attackDice(3, 2, 1), {{1, 20, 15}}))),
              "Monster save interval overflow");

    VornCharacter armed = attackKnight();
    armed.weapons[0] = VornItem{0, 7, 0, 1};  // 1d3
    VornPhysicalPlayerCandidate late(armed, inputs, attackRecord({}), 10, kAttackYear, false, 1, kUnaffected);
    VornGameplayContext heroic;
    // Effect 8 feeds the party's hit bonus and effect 7 its damage bonus; the different values 4
    // and 9 would expose a swap.
    heroic.effects[8] = 4;
    heroic.effects[7] = 9;
    // Replaces the party effects after construction, which works only until service has run; the
    // last check shows the same call being refused afterwards.
    late.setPartyEffects(heroic);
    EXPECT_EQ(late.partyHitBonus, 4u);
    VornCombatRandom random(std::vector<Draw>{{1, 3, 1}, {1, 20, 15}});
    VornConsequenceDraw draw = test::budgetDraw(random, 64);
    ASSERT_TRUE(late.service(draw));
    EXPECT_EQ(late.damage, 9 + 1 + 2);  // the party's damage bonus rides on a used weapon
    EXPECT_EQ(late.accuracy, late.accuracyBase + 4 + 15);
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { late.setPartyEffects(heroic); }),
              "Player party effects must be bound before service");
}

}  // namespace
}  // namespace kestrin
