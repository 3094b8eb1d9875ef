// Spell damage: the per-cast preparation with its rolled damage or element
// and launch effect, and the candidate's resistance roll, special spell rules,
// physical resistance, saving throw, status changes, the shot form and every
// refusal.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "rules/spell_damage.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using test::thrownAs;
using Draw = VornCombatRandom::Draw;
constexpr auto kSpellUnaffected = VornActorStatus::Unaffected;
constexpr std::uint32_t kSpellMonster = 10;  // save value 10: saving rolls are 1..60

// What a test can look at once the cast is over: the candidate in its final state, the effect
// numbers the bench collected, and how often the miss callback ran.
struct SpellRun {
    VornSpellDamageCandidate candidate;
    std::vector<std::uint32_t> effects;
    int misses = 0;
};

// Runs one cast against scripted rolls. A Draw holds lower bound, upper bound and result, so {1,
// 60, 11} is an 11 on 1..60. The candidate is taken by value and serviced inside the returned run.
SpellRun castOn(VornSpellDamageCandidate candidate, const std::vector<Draw>& tape, bool bindMiss = true,
                std::uint32_t shownWeapon = 0) {
    SpellRun run{std::move(candidate), {}, 0};
    test::DrawBench bench{VornCombatRandom(tape)};
    VornConsequenceDraw draw = bench.draw();
    // With bindMiss false the callback stays unset, and a miss shows up in the effects instead.
    // The lambda refers to the local run, so draw must not be kept beyond this call.
    if (bindMiss) {
        draw.missEffect = [&] { ++run.misses; };
    }
    // Zero stands for no shown weapon and leaves the query unset.
    if (shownWeapon != 0) {
        draw.weaponQuery = [=] { return shownWeapon; };
    }
    // The cast has to finish in a single service call, and the cursor check then demands that the
    // whole tape was used. An empty tape therefore asserts that nothing is rolled.
    EXPECT_TRUE(run.candidate.service(draw));
    EXPECT_EQ(bench.random.cursor(), tape.size());
    run.effects = bench.effects;
    return run;
}

// Fixes the caster's levels at 5 permanent and 0 temporary. The parameters are ordered for the
// tests, not as in the constructor, where the monster's number comes before the spell, so compare
// both lists when changing either.
VornSpellDamageCandidate spellOn(std::uint8_t spell, std::uint32_t monsterType, std::int32_t hp,
                                 const VornSpellDamagePreparation* preparation = nullptr,
                                 std::uint32_t elementResistance = 0, std::uint32_t physicalResistance = 0,
                                 bool targetFlag = false, std::uint32_t number = kSpellMonster,
                                 VornActorStatus status = kSpellUnaffected) {
    return VornSpellDamageCandidate(5, 0, elementResistance, number, spell, physicalResistance, status, monsterType,
                                    preparation, hp, targetFlag);
}

// Spell 18 takes one roll on 2..5 for its element. Once ready, further service calls succeed
// without rolling, which the cursor of 1 shows, and of the two later effect requests only the
// first sends 17.
TEST(VornSpellDamagePreparation, rollsDamageOrElementOnceAndAnnouncesTheLaunchOnce) {
    VornSpellDamagePreparation storm(18, 9);
    EXPECT_FALSE(storm.ready);
    test::DrawBench bench{VornCombatRandom(std::vector<Draw>{{2, 5, 5}})};
    VornConsequenceDraw draw = bench.draw();
    storm.requestFmEffect(draw, 0);  // not ready: nothing
    EXPECT_TRUE(storm.service(draw));
    EXPECT_EQ(storm.damage, 150);
    EXPECT_EQ(storm.element, 5u);
    storm.requestFmEffect(draw, 0);
    storm.requestFmEffect(draw, 0);
    EXPECT_EQ(bench.effects, std::vector<std::uint32_t>{17});
    EXPECT_TRUE(storm.service(draw));
    EXPECT_EQ(bench.random.cursor(), 1u);

    VornSpellDamagePreparation bolt(11, 3);
    VornCombatRandom random(std::vector<Draw>{{6, 14, 10}});
    // With a budget of 0 the service returns false and may be called again; with a budget of 1 it
    // takes its roll. Level 3 times the roll of 10 gives 30.
    VornConsequenceDraw none = test::budgetDraw(random, 0);
    EXPECT_FALSE(bolt.service(none));
    VornConsequenceDraw some = test::budgetDraw(random, 1);
    EXPECT_TRUE(bolt.service(some));
    EXPECT_EQ(bolt.damage, 30);
    EXPECT_EQ(bolt.element, 0u);

    // Even the lowest roll is enough here: 2147483647 times 6 does not fit a signed 32-bit value,
    // so service throws instead of wrapping.
    VornSpellDamagePreparation huge(11, 2147483647u);
    VornCombatRandom big(std::vector<Draw>{{6, 14, 6}});
    VornConsequenceDraw one = test::budgetDraw(big, 1);
    EXPECT_EQ(thrownAs<std::overflow_error>([&] { huge.service(one); }), "Physical arithmetic overflow");

    // Spell 63 needs no roll and is ready with its damage as soon as it is built.
    EXPECT_EQ(VornSpellDamagePreparation(63, 1).damage, 500);
    EXPECT_TRUE(VornSpellDamagePreparation(63, 1).ready);
    EXPECT_EQ(VornSpellDamagePreparation(9, 1), VornSpellDamagePreparation(9, 1));
    EXPECT_EQ(VornSpellDamagePreparation(9, 1).damage, 0);
}

// Element resistance is 0 in these casts, so the tape holds only the saving throw. An 11 is above
// the save value 10 and fails: 40 less 50 percent is 20. A 10 still saves and halves that to 10.
TEST(VornSpellDamageCandidate, noResistanceMeansNoResistanceRoll) {
    const VornSpellDamagePreparation fireball(14, 1);  // 40, element 0: physical resistance applies
    const SpellRun run = castOn(spellOn(14, 0, 99, &fireball, 0, 50), {{1, 60, 11}});
    EXPECT_EQ(run.candidate.damageDealt, 20);
    EXPECT_TRUE(run.candidate.landed);
    EXPECT_TRUE(run.candidate.physicalResistanceApplied);
    const SpellRun saved = castOn(spellOn(14, 0, 99, &fireball, 0, 50), {{1, 60, 10}});
    EXPECT_EQ(saved.candidate.damageDealt, 10);
    const SpellRun shown = castOn(spellOn(14, 0, 99, &fireball, 0, 50), {{1, 60, 11}}, true, 34);
    EXPECT_EQ(shown.candidate.damageDealt, 40);  // the shown weapon 34 passes resistance
}

// The resistance roll runs to 105, which is 100 plus the level sum of 5. Resistance 30 stops a 29
// and lets a 30 through. A stopped spell gets no saving throw, as the single entry on the tape
// shows.
TEST(VornSpellDamageCandidate, theResistanceRollCanStopTheSpell) {
    const VornSpellDamagePreparation ice(22, 1);
    const SpellRun resisted = castOn(spellOn(22, 0, 99, &ice, 30), {{1, 105, 29}});
    EXPECT_TRUE(resisted.candidate.resisted);
    EXPECT_EQ(resisted.misses, 0);  // never resolved
    const SpellRun through = castOn(spellOn(22, 0, 99, &ice, 30), {{1, 105, 30}, {1, 60, 60}});
    EXPECT_EQ(through.candidate.damageDealt, 40);
}

// These casts have no preparation and no resistances, so the outcome rests on spell, monster type,
// HP and the rolls.
TEST(VornSpellDamageCandidate, specialSpellRules) {
    struct Case {
        const char* name;
        std::uint8_t spell;
        std::uint32_t type;
        std::int32_t hp;
        // The tape is part of the expectation. Spell 24 can roll twice: a 10 on the first roll
        // ends the cast, while an 11 leads on to a second roll, where a 1 reduces the damage.
        std::vector<Draw> tape;
        // Not capped by the target's HP: spell 46 deals 5 to a target with 1 HP. For spell 62 the
        // level sum of 5 doubles to 10, and the saving roll of 1 halves it to 5.
        std::int32_t dealt;
        // Not the opposite of missed: spell 29 on type 4 sets neither flag and does not run the
        // callback, whereas spell 73 on type 2 counts as a miss.
        bool landed;
        bool missed;
        // Counts the callback, which must run once for a miss; the flag alone would not show a
        // second call.
        int misses;
    };
    const std::vector<Case> cases = {
        {"46 on 1 HP, saved", 46, 0, 1, {{1, 60, 1}}, 5, true, false, 0},
        {"46 halves HP", 46, 0, 40, {{1, 60, 60}}, 20, true, false, 0},
        {"32 slays type 4", 32, 4, 77, {{1, 60, 60}}, 77, true, false, 0},
        {"32 misses other types", 32, 3, 77, {}, 0, false, true, 1},
        {"73 only type 4", 73, 2, 77, {}, 0, false, true, 1},
        {"73 no halving", 73, 4, 77, {{1, 60, 1}}, 25, true, false, 0},
        {"29 only type 5", 29, 4, 77, {}, 0, false, false, 0},
        {"38 on type 2", 38, 2, 77, {{1, 60, 1}}, 25, true, false, 0},
        {"24 save passed", 24, 1, 77, {{1, 60, 10}}, 0, false, false, 0},
        {"24 then saved", 24, 3, 77, {{1, 60, 11}, {1, 60, 1}}, 5, true, false, 0},
        {"24 full", 24, 3, 30, {{1, 60, 11}, {1, 60, 60}}, 30, true, false, 0},
        {"24 spares other types", 24, 2, 30, {}, 0, false, false, 0},
        {"45 no halving", 45, 0, 30, {{1, 60, 1}}, 8, true, false, 0},
        {"62 twice the level sum", 62, 0, 30, {{1, 60, 1}}, 5, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpellRun run = castOn(spellOn(c.spell, c.type, c.hp), c.tape);
        EXPECT_EQ(run.candidate.damageDealt, c.dealt);
        EXPECT_EQ(run.candidate.landed, c.landed);
        EXPECT_EQ(run.candidate.missed, c.missed);
        EXPECT_EQ(run.misses, c.misses);
    }
}

// Spell 2 leaves status 3 after a failed save (11) and 0 after a passed one (10). Spell 17 goes by
// type: type 1 is left alone without a roll, while type 6 ends with status 5 on a roll of 60.
TEST(VornSpellDamageCandidate, statusSpellsAndStatusClearing) {
    const SpellRun held = castOn(spellOn(2, 1, 50), {{1, 60, 11}});
    EXPECT_EQ(held.candidate.statusAfter, 3u);
    const SpellRun resisted = castOn(spellOn(2, 1, 50), {{1, 60, 10}});
    EXPECT_EQ(resisted.candidate.statusAfter, 0u);
    const SpellRun immune = castOn(spellOn(17, 1, 50), {});
    EXPECT_EQ(immune.candidate.statusAfter, 0u);
    const SpellRun undead = castOn(spellOn(17, 6, 50), {{1, 60, 60}});
    EXPECT_EQ(undead.candidate.statusAfter, 5u);

    const VornSpellDamagePreparation fireball(14, 1);
    // The target starts with status 5, and the damage that lands resets it to 0.
    const SpellRun woken = castOn(spellOn(14, 0, 50, &fireball, 0, 0, false, kSpellMonster, static_cast<VornActorStatus>(5)),
                                  {{1, 60, 60}});
    EXPECT_EQ(woken.candidate.statusAfter, 0u);
    // With targetFlag set and number 89, spell 72 does nothing, and the empty tape requires that
    // it does not roll either.
    const SpellRun shielded = castOn(spellOn(72, 0, 50, nullptr, 0, 0, true, 89), {});
    EXPECT_EQ(shielded.candidate.damageDealt, 0);
    EXPECT_FALSE(shielded.candidate.landed);
    // The same miss ran the callback in the table above; with none bound it is announced as effect
    // 6.
    const SpellRun unbound = castOn(spellOn(32, 3, 77), {}, false);
    EXPECT_EQ(unbound.effects, std::vector<std::uint32_t>{6});
}

// This constructor takes the shooter in place of resistances and a preparation. The rolls must
// come in this order: three on 1..2, one on 1..20, and last the saving throw on 1..60, where 60 is
// above the save value 10.
TEST(VornSpellDamageCandidate, theShotFormCarriesAFixedDamageShot) {
    VornCharacter archer = test::plainCharacter();
    archer.weapons[0] = VornItem{0, 30, 0, 4};
    const VornMonsterRecord record;
    const std::vector<Draw> tape = {{1, 2, 1}, {1, 2, 1}, {1, 2, 1}, {1, 20, 15}, {1, 60, 60}};
    const SpellRun run = castOn(VornSpellDamageCandidate(archer, test::plainInputs(), record, kSpellMonster,
                                                         test::kSheetYear, 1, static_cast<VornActorStatus>(2), true,
                                                         VornGameplayContext{}),
                                tape);
    EXPECT_EQ(run.candidate.damageDealt, 10);
    EXPECT_TRUE(run.candidate.landed);
    EXPECT_FALSE(run.candidate.missed);
    // The target began with status 2, which the landed shot clears. Spell 72 was not passed in;
    // this form of the constructor sets it.
    EXPECT_EQ(run.candidate.statusAfter, 0u);
    EXPECT_EQ(run.candidate.spell, 72);
}

// The refusals come from the constructor, so no rolls are needed. build copies its arguments into
// a function that creates the candidate only when called, inside the check that catches the
// exception.
TEST(VornSpellDamageCandidate, refusals) {
    const auto build = [](std::int64_t permanent, std::int64_t temporary, std::uint32_t element, std::uint32_t number,
                          std::uint8_t spell, std::uint32_t physical, std::uint32_t status,
                          const VornSpellDamagePreparation* preparation, std::int32_t hp) {
        return [=] {
            VornSpellDamageCandidate(permanent, temporary, element, number, spell, physical,
                                     static_cast<VornActorStatus>(status), 0, preparation, hp, false);
        };
    };
    // Spell 11 waits for a roll, so this preparation is not ready, while the one for spell 14 is
    // usable without service. Both are passed by address and live until the test ends.
    const VornSpellDamagePreparation unrolled(11, 3);
    const VornSpellDamagePreparation ready(14, 3);
    // 2147483648 and, below, -2147483649 are each one step outside the signed 32-bit range.
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(2147483648LL, 0, 0, 1, 72, 0, 0, nullptr, 1)),
              "Invalid Arrow level operands");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(1, -2147483649LL, 0, 1, 72, 0, 0, nullptr, 1)),
              "Invalid Arrow level operands");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(1, 0, 101, 1, 72, 0, 0, nullptr, 1)), "Invalid Arrow interval");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(1, 0, 0, 1, 72, 101, 0, nullptr, 1)), "Invalid Arrow interval");
    // Saving rolls run to 50 plus the number, and 2147483598 + 50 is 2147483648, one too many.
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(1, 0, 0, 2147483598u, 72, 0, 0, nullptr, 1)),
              "Invalid Arrow interval");
    // Each level fits on its own, but they add up to 2147483548, and the 100 of the resistance
    // roll brings that to 2147483648.
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(2147483547LL, 1, 0, 1, 72, 0, 0, nullptr, 1)),
              "Invalid Arrow interval");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(1, 0, 0, 1, 72, 0, 1, nullptr, 1)),
              "Unsupported spell target status");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(1, 0, 0, 1, 46, 0, 0, nullptr, 0)),
              "Special spell requires live target HP");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(1, 0, 0, 1, 51, 0, 0, nullptr, 1)),
              "Poison Volley requires a bound shooter");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(1, 0, 0, 1, 11, 0, 0, nullptr, 1)),
              "Missing ranged spell preparation");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(1, 0, 0, 1, 11, 0, 0, &unrolled, 1)),
              "Missing ranged spell preparation");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(1, 0, 0, 1, 7, 0, 0, &ready, 1)),
              "Missing ranged spell preparation");  // not a monster spell
    // The accepted counterpart to the refusals above. The last parentheses run the function;
    // without them no candidate would be built.
    EXPECT_NO_THROW(build(1, 0, 0, 1, 14, 0, 0, &ready, 1)());
    // 1073741824 passes the interval check, but doubling it already gives 2147483648, so this
    // failure is an overflow_error and not an invalid argument.
    EXPECT_EQ(thrownAs<std::overflow_error>(build(1073741824LL, 0, 0, 1, 60, 0, 0, nullptr, 1)),
              "Physical arithmetic overflow");
}

}  // namespace
}  // namespace kestrin
