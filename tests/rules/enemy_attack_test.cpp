// A monster's attack on the party: natural 20 and 1, blocking, sleepers,
// attacking every participant, saves against typed attacks, presentation
// pauses, further attacks of the round and servicing in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/character_rules.h"
#include "rules/enemy_attack.h"
#include "support/model/characters.h"
#include "support/rules/monster_file.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using Draw = VornCombatRandom::Draw;
constexpr std::uint32_t kAttackYear = test::kSheetYear;

// Lane i of both belongs to the same member, so the two have to be filled and counted together.
struct AttackParty {
    VornPartyLanes<VornCharacter> members;
    VornPartyLanes<VornCombatInputs> inputs;
};

// Plain knights with 100 hit points, identities 20 onward.
AttackParty attackParty(std::size_t count) {
    AttackParty party;
    for (std::size_t i = 0; i < count; ++i) {
        party.members.lanes[i] = test::plainCharacter();
        party.members.lanes[i].identity = static_cast<std::uint8_t>(20 + i);
        party.members.lanes[i].currentHp = 100;
        party.inputs.lanes[i] = test::plainInputs();
    }
    // Both counts must agree, because the rules read a member and its inputs from the same lane.
    party.members.setCount(count);
    party.inputs.setCount(count);
    return party;
}

// One attack a round, two six-sided dice, physical, hit chance 8.
fixtures::MonRecord attackMonster() {
    // With these values a regular hit check draws from 1 to 8 and a hit draws two dice from 1 to
    // 6, which is what the tapes below spell out. Each test then changes only the fields it is
    // about.
    fixtures::MonRecord monster;
    monster.attacks = 1;
    monster.strikes = 2;
    monster.damage = 6;
    monster.hitChance = 8;
    return monster;
}

VornMonsterRecord attackRecord(const fixtures::MonRecord& monster) {
    const std::vector<std::uint8_t> bytes = monster.bytes();
    // The array starts zeroed and the copy has no bound of its own, so the record's bytes must not
    // exceed kSize; a shorter record would leave zeros at the end.
    std::array<std::uint8_t, VornMonsterRecord::kSize> values{};
    std::copy(bytes.begin(), bytes.end(), values.begin());
    return VornMonsterRecord(values);
}

// Bit i of the mask and entry i of blocking stand for lane i of the party. No gameplay context is
// passed, so a test that needs one calls the constructor or setPartyEffects.
VornEnemyAttackCandidate attackCandidate(const AttackParty& party, const fixtures::MonRecord& monster,
                                         std::uint32_t mask, std::array<bool, 6> blocking = {},
                                         std::uint32_t status = 0) {
    return VornEnemyAttackCandidate(party.members, party.inputs, attackRecord(monster), kAttackYear, mask, blocking,
                                    status);
}

// Asks the character rules for the value, so that rolls derived from it stay right if the plain
// character's armor changes.
std::int32_t attackArmorClass(const AttackParty& party, std::size_t lane) {
    return VornCharacterRules::combatArmorClass(party.members.lanes[lane], party.inputs.lanes[lane],
                                                test::sheetContext());
}

TEST(VornEnemyAttackCandidate, refusesBadStatusRecordAndMask) {
    const AttackParty party = attackParty(2);
    // Statuses 1 and 6 are refused at construction, before a draw is made. The next test
    // constructs candidates with 0, 2 and 5.
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { attackCandidate(party, attackMonster(), 1, {}, 1); }),
              "Unsupported attacking monster status");
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { attackCandidate(party, attackMonster(), 1, {}, 6); }),
              "Unsupported attacking monster status");
    fixtures::MonRecord noDice = attackMonster();
    noDice.strikes = 0;
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { attackCandidate(party, noDice, 1); }),
              "Monster attack capability not supported yet");
    // Mask 4 is bit 2, the third lane, but this party fills only lanes 0 and 1.
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { attackCandidate(party, attackMonster(), 4); }),
              "Invalid combat participation mask");
}

TEST(VornEnemyAttackCandidate, aHeldMonsterOrEmptyMaskIsFinishedAtOnce) {
    const AttackParty party = attackParty(2);
    // The tape is empty: these candidates have to finish without rolling anything.
    VornCombatRandom none(std::vector<Draw>{});
    // Each entry is status, mask and expected impact. The two held monsters end with impact 3 even
    // though members take part, while the empty mask ends with impact 1.
    for (const auto& [status, mask, impact] : std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>{
             {2, 3, 3}, {5, 1, 3}, {0, 0, 1}}) {
        VornEnemyAttackCandidate candidate = attackCandidate(party, attackMonster(), mask, {}, status);
        EXPECT_EQ(candidate.phase, VornEnemyAttackCandidate::kFinished);
        VornConsequenceDraw draw = test::budgetDraw(none, 64);
        // A finished candidate can still be serviced; it reports completion at once, and no
        // further attack follows.
        EXPECT_TRUE(candidate.service(draw));
        EXPECT_EQ(candidate.result.impact, impact);
        EXPECT_EQ(candidate.result.operation, 7u);
        EXPECT_FALSE(candidate.nextAttack());
    }
}

// A tape entry is lowest value, highest value and result, so {1, 6, 3} is a six-sided die showing
// 3. The 20 brings a first hit of 3 + 4 = 7, from 100 to 93 points. The regular check then
// succeeds with 8, and 1 + 2 = 3 brings a second hit, down to 90.
TEST(VornEnemyAttackCandidate, aNaturalTwentyDealsDiceThenMakesTheRegularCheck) {
    const AttackParty party = attackParty(1);
    // 20, dice 3 and 4, the regular check with the top roll, dice 1 and 2.
    test::DrawBench bench(test::rollTape(
        {{1, 20, 20}, {1, 6, 3}, {1, 6, 4}, {1, 8, 8}, {1, 6, 1}, {1, 6, 2}}));
    VornEnemyAttackCandidate candidate = attackCandidate(party, attackMonster(), 1);
    VornConsequenceDraw draw = bench.draw();
    ASSERT_TRUE(candidate.service(draw));

    EXPECT_EQ(candidate.result.presentationMark, 1);
    EXPECT_EQ(candidate.result.injuryCount, 2u);
    EXPECT_EQ(candidate.result.injury(0).damage, 7);
    EXPECT_EQ(candidate.result.injury(0).hpAfter, 93);
    EXPECT_EQ(candidate.result.injury(1).damage, 3);
    // The second injury starts from what the first one left, not from the 100 points at the start
    // of the attack.
    EXPECT_EQ(candidate.result.injury(1).hpBefore, 93);
    EXPECT_EQ(candidate.result.injury(1).identity, 20);
    EXPECT_EQ(candidate.result.damage, 10);
    EXPECT_EQ(candidate.result.impact, 5u);
    EXPECT_EQ(candidate.result.outcomeMark, 1);
    EXPECT_EQ(candidate.result.hitMember, 20);
    EXPECT_EQ(candidate.result.memberHit, 1);
    EXPECT_EQ(candidate.members[0].currentHp, 90);
    // One effect 29 for each of the two hits, in the order in which they land.
    EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{29, 29}));
}

TEST(VornEnemyAttackCandidate, aNaturalOneMissesWithEffectSixAndNoSecondRoll) {
    const AttackParty party = attackParty(1);
    // The tape holds the single roll, so neither the check that follows other rolls nor damage
    // dice may be drawn after a 1.
    test::DrawBench bench(test::rollTape({{1, 20, 1}}));
    VornEnemyAttackCandidate candidate = attackCandidate(party, attackMonster(), 1);
    VornConsequenceDraw draw = bench.draw();
    ASSERT_TRUE(candidate.service(draw));
    EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{6}));
    EXPECT_EQ(candidate.result.injuryCount, 0u);
    // A miss gives the same impact as a held monster, but unlike it a roll was made and effect 6
    // was sent.
    EXPECT_EQ(candidate.result.impact, 3u);
    EXPECT_EQ(candidate.members[0].currentHp, 100);
}

TEST(VornEnemyAttackCandidate, blockingAtLevelTenRaisesTheThresholdToTwenty) {
    AttackParty party = attackParty(1);
    party.members.lanes[0].levelPermanent = 10;
    fixtures::MonRecord monster = attackMonster();
    monster.hitChance = 20;  // adds 5
    // Read after the level is set to 10, so that the rolls are worked out for the member as
    // attacked.
    const std::int32_t armorClass = attackArmorClass(party, 0);
    // 5 + 10 + r against armor class + 10, or + 20 when blocking.
    struct Case {
        bool blocking;
        std::int32_t sumOverArmor;
        bool hits;
    };
    // The same sum, 19 over the armor class, hits an open member, whose threshold is 10, and
    // misses a blocking one, whose threshold is 20. The last case meets 20 exactly and hits, so
    // reaching the threshold is enough.
    for (const Case& c : {Case{false, 19, true}, Case{true, 19, false}, Case{true, 20, true}}) {
        SCOPED_TRACE(testing::Message() << c.blocking << " " << c.sumOverArmor);
        // Solves 5 + 10 + r = armor class + sumOverArmor for r: a sum of 19 needs r = armor class
        // + 4, a sum of 20 one more.
        const auto r = static_cast<std::uint32_t>(armorClass + c.sumOverArmor - 15);
        ASSERT_GE(r, 1u);
        // Guards the derivation above. An r outside the die could not be rolled, and a negative
        // one would have turned into a huge unsigned number.
        ASSERT_LE(r, 20u);
        std::vector<Draw> tape{{1, 20, 10}, {1, 20, r}};
        if (c.hits) {
            // Damage dice go on the tape only for a hit, since a miss draws none.
            tape.insert(tape.end(), {{1, 6, 2}, {1, 6, 2}});
        }
        test::DrawBench bench(test::rollTape(tape));
        VornEnemyAttackCandidate candidate = attackCandidate(party, monster, 1, {c.blocking});
        VornConsequenceDraw draw = bench.draw();
        ASSERT_TRUE(candidate.service(draw));
        EXPECT_EQ(candidate.result.injuryCount, c.hits ? 1u : 0u);
        EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{c.hits ? 29u : 6u}));
    }
}

// Mask 0b1101 leaves out lane 1, whose member keeps 100 points. The tape runs member by member,
// not roll by roll: each one's hit roll, check and die come before the next member's. The dice 5,
// 4 and 3 add up to 12.
TEST(VornEnemyAttackCandidate, preferenceFifteenStrikesEveryParticipantInOneAttack) {
    const AttackParty party = attackParty(4);
    fixtures::MonRecord monster = attackMonster();
    monster.targetPreference = 15;
    monster.strikes = 1;
    // Lanes 0, 2 and 3 take part: hit roll, the top hit check, one die each.
    test::DrawBench bench(test::rollTape({{1, 20, 12}, {1, 8, 8}, {1, 6, 5},
                                          {1, 20, 12}, {1, 8, 8}, {1, 6, 4},
                                          {1, 20, 12}, {1, 8, 8}, {1, 6, 3}}));
    VornEnemyAttackCandidate candidate = attackCandidate(party, monster, 0b1101);
    VornConsequenceDraw draw = bench.draw();
    ASSERT_TRUE(candidate.service(draw));
    // Carries one bit for each lane that was hit; here all participants were, so it equals the
    // mask.
    EXPECT_EQ(candidate.result.outcomeMark, 0b1101);
    ASSERT_EQ(candidate.result.injuryCount, 3u);
    EXPECT_EQ(candidate.result.injury(0).identity, 20);
    EXPECT_EQ(candidate.result.injury(1).identity, 22);
    EXPECT_EQ(candidate.result.injury(2).identity, 23);
    EXPECT_EQ(candidate.members[1].currentHp, 100);
    EXPECT_EQ(candidate.members[3].currentHp, 97);
    EXPECT_EQ(candidate.result.damage, 12);
}

TEST(VornEnemyAttackCandidate, aSleeperIsHitWithoutARollAndWakes) {
    AttackParty party = attackParty(1);
    party.members.lanes[0].conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 3;
    // Only the two damage dice are on the tape; the missing roll from 1 to 20 is what shows that a
    // sleeper is hit without one.
    test::DrawBench bench(test::rollTape({{1, 6, 6}, {1, 6, 6}}));
    VornEnemyAttackCandidate candidate = attackCandidate(party, attackMonster(), 1);
    VornConsequenceDraw draw = bench.draw();
    ASSERT_TRUE(candidate.service(draw));
    EXPECT_EQ(candidate.members[0].conditions[static_cast<std::size_t>(VornCondition::Asleep)], 0);
    EXPECT_EQ(candidate.result.damage, 12);
    // The hit by a natural 20 above sets this mark to 1; a hit on a sleeper leaves it at 0.
    EXPECT_EQ(candidate.result.presentationMark, 0);
}

// The tape has no roll from 1 to 20 and no hit check: this typed attack goes straight from its
// damage die to the Luck save, the protection and the repeated saves.
TEST(VornEnemyAttackCandidate, fireIsHalvedByLuckLessProtectionAndHalvedWhileSavesSucceed) {
    AttackParty party = attackParty(1);
    party.inputs.lanes[0].resistances->firePermanent = 30;
    fixtures::MonRecord monster = attackMonster();
    monster.damageType = 2;
    monster.strikes = 1;
    monster.damage = 30;
    VornGameplayContext context;
    // The protection taken off the rolled damage: 30 - 20 = 10.
    context.lightResistances[2] = 20;
    const VornCharacter& member = party.members.lanes[0];
    // The Luck save draws from 1 to this sum plus 20. The tape gives the top value, which fails,
    // so the 30 is not halved before the protection is taken off.
    const std::int32_t luck = VornCharacterRules::physicalBonus(
                                  VornCharacterRules::effectiveLuck(member, party.inputs.lanes[0])) +
                              member.currentLevel();
    // The later saves draw from 1 to this value plus 40. A 1 succeeds and halves, dropping the
    // remainder: 10 to 5, then 5 to 2. The top value fails and ends the series, leaving the
    // expected 2.
    const auto save = static_cast<std::uint32_t>(VornCharacterRules::damageSaveValue(
        member, party.inputs.lanes[0], VornDamageType::Fire, test::sheetContext()));
    // The tape counts on a roll of 1 as a success, so the save value has to reach at least 1.
    ASSERT_GE(save, 1u);
    // Dice 30, a failed Luck save, 30 - 20 = 10; saved (5), saved (2), failed.
    test::DrawBench bench(test::rollTape({{1, 30, 30},
                                          {1, static_cast<std::uint32_t>(luck + 20), static_cast<std::uint32_t>(luck + 20)},
                                          {1, save + 40, 1},
                                          {1, save + 40, 1},
                                          {1, save + 40, save + 40}}));
    VornEnemyAttackCandidate candidate(party.members, party.inputs, attackRecord(monster), kAttackYear, 1, {}, 0,
                                       context);
    VornConsequenceDraw draw = bench.draw();
    ASSERT_TRUE(candidate.service(draw));
    EXPECT_EQ(candidate.result.damage, 2);
    EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{22}));
}

TEST(VornEnemyAttackCandidate, powerShieldAndAZeroHitGiveImpactFour) {
    AttackParty party = attackParty(1);
    party.members.lanes[0].conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;
    VornGameplayContext context;
    // Far above the 6 + 6 = 12 the dice can bring, so nothing is left of the damage. The hit is
    // still recorded as an injury, and impact 4 sets it apart from a miss with 3 and a wound with
    // 5.
    context.effects[6] = 50;
    test::DrawBench bench(test::rollTape({{1, 6, 6}, {1, 6, 6}}));
    VornEnemyAttackCandidate candidate = attackCandidate(party, attackMonster(), 1);
    // Has to come before the first service; the next test shows the refusal once servicing has
    // begun.
    candidate.setPartyEffects(context);
    VornConsequenceDraw draw = bench.draw();
    ASSERT_TRUE(candidate.service(draw));
    EXPECT_EQ(candidate.result.injuryCount, 1u);
    EXPECT_EQ(candidate.result.damage, 0);
    EXPECT_EQ(candidate.result.impact, 4u);
}

// With presentEachHit the same attack takes several calls: one announces the hit, a call without
// acknowledgement changes nothing, the next one after it applies the hit, and another finishes.
// The caller must therefore keep servicing until it gets true.
TEST(VornEnemyAttackCandidate, pausesToPresentEachHitAndRefusesLateEffects) {
    AttackParty party = attackParty(1);
    party.members.lanes[0].conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;
    test::DrawBench bench(test::rollTape({{1, 6, 2}, {1, 6, 2}}));
    VornEnemyAttackCandidate candidate = attackCandidate(party, attackMonster(), 1);
    candidate.presentEachHit = true;
    VornConsequenceDraw draw = bench.draw();
    EXPECT_FALSE(candidate.service(draw));
    EXPECT_TRUE(candidate.announced);
    EXPECT_EQ(candidate.announcedMember, 20);
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { candidate.setPartyEffects(VornGameplayContext{}); }),
              "Monster party effects must be bound before service");
    EXPECT_FALSE(candidate.service(draw));  // still waiting
    candidate.acknowledged = true;
    // Applying the hit is not yet the end, so this call still returns false although 2 + 2 = 4
    // points are already gone.
    EXPECT_FALSE(candidate.service(draw));
    EXPECT_TRUE(candidate.hitApplied);
    EXPECT_FALSE(candidate.announced);
    EXPECT_EQ(candidate.members[0].currentHp, 96);
    EXPECT_TRUE(candidate.service(draw));
    EXPECT_EQ(candidate.result.impact, 5u);
}

TEST(VornEnemyAttackCandidate, furtherAttacksOfTheRoundSeeTheInjuriesBefore) {
    AttackParty party = attackParty(1);
    party.members.lanes[0].conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;
    fixtures::MonRecord monster = attackMonster();
    monster.attacks = 2;
    // The first two dice belong to the sleeper's automatic hit, 1 + 1 = 2, which also wakes the
    // member. That is why the second attack needs a roll.
    test::DrawBench bench(test::rollTape({{1, 6, 1}, {1, 6, 1}, {1, 20, 1}}));
    VornEnemyAttackCandidate candidate = attackCandidate(party, monster, 1);
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { candidate.nextAttack(); }),
              "Cannot advance an unfinished monster attack");
    VornConsequenceDraw draw = bench.draw();
    ASSERT_TRUE(candidate.service(draw));
    // Clears the result for the new attack but keeps the members as injured, so the 98 points
    // below include the first attack's 2.
    ASSERT_TRUE(candidate.nextAttack());
    EXPECT_EQ(candidate.result.injuryCount, 0u);
    EXPECT_EQ(candidate.result.operation, 7u);
    EXPECT_EQ(candidate.attackCount, 1u);
    ASSERT_TRUE(candidate.service(draw));  // awake now: a roll, and a natural 1
    EXPECT_EQ(candidate.members[0].currentHp, 98);
    // The monster has two attacks and both are used up.
    EXPECT_FALSE(candidate.nextAttack());
}

TEST(VornEnemyAttackCandidate, servicingOneDrawAtATimeEndsAsServicingAtOnce) {
    // Five members, one of them asleep, with typed damage and a special attack send the candidate
    // through varied steps, each of which may be cut short by the budget.
    AttackParty party = attackParty(5);
    party.members.lanes[2].conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;
    fixtures::MonRecord monster = attackMonster();
    monster.attacks = 3;
    monster.damageType = 4;
    monster.specialAttack = 3;
    monster.strikes = 3;
    // Fifteen strikes every participant in one attack; seven runs the comparison again with a
    // different preference.
    for (const std::uint8_t preference : {std::uint8_t{15}, std::uint8_t{7}}) {
        SCOPED_TRACE(int{preference});
        monster.targetPreference = preference;
        // Equal seeds give both runs the same sequence, so a difference can only come from the way
        // the draws are handed out.
        VornCombatRandom wholeSource(0x1234567u);
        VornCombatRandom pieceSource(0x1234567u);
        VornEnemyAttackCandidate whole = attackCandidate(party, monster, 0b11111);
        // Copied before either is serviced, so that both start from the same state.
        VornEnemyAttackCandidate pieces = whole;
        do {
            VornConsequenceDraw draw = test::budgetDraw(wholeSource, 1000);
            ASSERT_TRUE(whole.service(draw));
        } while (whole.nextAttack());
        do {
            for (;;) {
                // Each call gets a new budget of a single draw. A false answer means the candidate
                // must go on from where it stopped; repeating or skipping a draw would shift the
                // rest of the sequence.
                VornConsequenceDraw draw = test::budgetDraw(pieceSource, 1);
                if (pieces.service(draw)) {
                    break;
                }
            }
        } while (pieces.nextAttack());
        EXPECT_EQ(pieces, whole);
        // Equal sources show that both runs took the same number of draws, which equal candidates
        // alone would not prove.
        EXPECT_EQ(pieceSource, wholeSource);
        // Makes sure the round went past its first attack, so that nextAttack was part of the
        // comparison.
        EXPECT_GT(whole.attackCount, 0u);
    }
}

}  // namespace
}  // namespace kestrin
