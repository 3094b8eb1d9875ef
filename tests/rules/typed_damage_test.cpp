// Typed damage: construction refusals, the saving throws that halve an amount
// carried from member to member, protections and power shield, the pause for
// presentation, and the injury and item records of the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "rules/typed_damage.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using test::thrownAs;
using Draw = VornCombatRandom::Draw;
// Both typedCandidate and the build lambda of the refusal test pass this year, so no test here
// varies it.
constexpr std::uint32_t kTypedYear = test::kSheetYear;

// The two sets of lanes run in parallel: lane i of inputs belongs to lane i of members. Each keeps
// its own count, and a selected lane must be active in both.
struct TypedParty {
    VornPartyLanes<VornCharacter> members;
    VornPartyLanes<VornCombatInputs> inputs;
};

// Plain knights with 10 HP and a fire resistance of 20.
TypedParty typedParty(std::size_t count) {
    TypedParty party;
    for (std::size_t i = 0; i < count; ++i) {
        party.members.lanes[i] = test::plainCharacter();
        // Identities start at 10 so that they cannot be mistaken for lane numbers: a result naming
        // 11 means lane 1.
        party.members.lanes[i].identity = static_cast<std::uint8_t>(10 + i);
        party.members.lanes[i].currentHp = 10;
        party.inputs.lanes[i] = test::plainInputs();
        party.inputs.lanes[i].resistances->firePermanent = 20;
    }
    // The count decides which lanes are active, so it is set on both sides; filling a lane does
    // not activate it.
    party.members.setCount(count);
    party.inputs.setCount(count);
    return party;
}

VornTypedDamageCandidate typedCandidate(const TypedParty& party, std::int32_t amount, VornDamageType type,
                                        std::uint32_t mask, const VornDamageProtection& protection = {}) {
    // Bit i of the mask selects lane i: 1 is the first member, 2 the second and 3 both. The
    // default protection is all zeros.
    return VornTypedDamageCandidate(party.members, party.inputs, amount, type, kTypedYear, mask, protection);
}

TEST(VornTypedDamageCandidate, refusesBadOperands) {
    const TypedParty party = typedParty(2);
    VornPartyLanes<VornCombatInputs> short_ = party.inputs;
    // Members keep two active lanes while inputs have one, so mask 2 selects a member without
    // active inputs.
    short_.setCount(1);
    VornPartyLanes<VornCharacter> invalid = party.members;
    invalid.lanes[1].race = 9;
    VornPartyLanes<VornCombatInputs> resistant = party.inputs;
    resistant.lanes[0].poisonResistance->poisonPermanent = -1;
    const auto build = [&](const VornPartyLanes<VornCharacter>& m, const VornPartyLanes<VornCombatInputs>& i,
                           VornDamageType type, std::uint32_t mask, VornDamageProtection p) {
        // Construction is put off until the returned closure runs, so the exception arises inside
        // thrownAs. The closure copies its operands and does not depend on the references passed
        // in.
        return [=] { VornTypedDamageCandidate(m, i, 5, type, kTypedYear, mask, p); };
    };
    using T = VornDamageType;
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(party.members, party.inputs, static_cast<T>(7), 1, {})),
              "Invalid typed damage operands");
    // Mask 4 selects lane 2, which a party of two does not have.
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(party.members, party.inputs, T::Fire, 4, {})),
              "Invalid typed damage operands");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(party.members, party.inputs, T::Fire, 1,
                                                    {70000, 0, 0, 0, 70000, 0})),
              "Invalid power shield");
    // The fourth protection is refused although fire uses the first one, so the range check is not
    // limited to the type being dealt. 65536 is one more than 16 bits hold.
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(party.members, party.inputs, T::Fire, 1, {0, 0, 0, 65536, 0, 0})),
              "Invalid party damage resistance");
    // A lane missing from inputs alone raises out_of_range, unlike the mask beyond the party
    // above, which is an invalid_argument.
    EXPECT_EQ(thrownAs<std::out_of_range>(build(party.members, short_, T::Fire, 2, {})), "Inactive party lane");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(invalid, party.inputs, T::Fire, 2, {})),
              "active character has an unsupported race or class");
    EXPECT_EQ(thrownAs<std::invalid_argument>(build(party.members, resistant, T::Poison, 1, {})),
              "Invalid typed saving interval");
    EXPECT_NO_THROW(build(invalid, party.inputs, T::Fire, 1, {})());  // unselected lanes are not checked
}

TEST(VornTypedDamageCandidate, anEmptyMaskFinishesAtOnceWithoutDrawing) {
    VornCombatRandom none(std::vector<Draw>{});
    // The party is a temporary that ends with this statement, so the candidate has to work on its
    // own copy of the lanes.
    VornTypedDamageCandidate candidate = typedCandidate(typedParty(3), 40, VornDamageType::Fire, 0);
    VornConsequenceDraw draw = test::budgetDraw(none, 0);
    EXPECT_TRUE(candidate.service(draw));
    // Impact reads 1 even though nobody was hit, so it cannot serve as a count of injuries.
    EXPECT_EQ(candidate.result.impact, 1u);
    EXPECT_EQ(candidate.result.injuryCount, 0u);
}

TEST(VornTypedDamageCandidate, physicalDamageDrawsNothingAndRecordsEvenZeroHits) {
    TypedParty party = typedParty(2);
    // Only the first member sleeps, to show that a hit of zero damage still wakes.
    party.members.lanes[0].conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 2;
    test::DrawBench bench{VornCombatRandom(std::vector<Draw>{})};
    VornTypedDamageCandidate candidate =
        typedCandidate(party, 4, VornDamageType::Physical, 3, {0, 0, 0, 0, 5, 0});
    VornConsequenceDraw draw = bench.draw();
    ASSERT_TRUE(candidate.service(draw));
    EXPECT_EQ(candidate.result.injuryCount, 2u);
    // The fifth protection is the power shield: 4 - 5 falls below zero and is recorded as 0, not
    // as a gain of hit points.
    EXPECT_EQ(candidate.result.injuries[1].damage, 0);
    EXPECT_EQ(candidate.result.impact, 4u);
    EXPECT_EQ(candidate.result.outcomeMark, 3);
    EXPECT_EQ(candidate.members[0].conditions[static_cast<std::size_t>(VornCondition::Asleep)], 0);  // woken
    // One effect per selected member, in spite of the zero damage.
    EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{29, 29}));
    EXPECT_EQ(candidate.hitFrame, 0);
}

TEST(VornTypedDamageCandidate, theHalvedAmountCarriesToTheNextMember) {
    // Fire 40, protection 10: 30, saved twice to 15 and 7; the second member
    // has the protection taken again (-3) and takes nothing.
    test::DrawBench bench{VornCombatRandom(
        std::vector<Draw>{{1, 60, 5}, {1, 60, 20}, {1, 60, 21}, {1, 60, 1}})};
    VornTypedDamageCandidate candidate =
        typedCandidate(typedParty(2), 40, VornDamageType::Fire, 3, {10, 0, 0, 0, 0, 0});
    VornConsequenceDraw draw = bench.draw();
    ASSERT_TRUE(candidate.service(draw));
    // Fire resistance 20 goes with the interval 1 to 60. Draws 5 and 20 save, 21 ends the first
    // member's saves, and the fourth draw is left for the second member.
    EXPECT_EQ(bench.random.cursor(), 4u);
    const VornCombatResult& result = candidate.result;
    ASSERT_EQ(result.injuryCount, 2u);
    EXPECT_EQ(result.injuries[0].damage, 7);
    EXPECT_EQ(result.injuries[0].identity, 10);
    EXPECT_EQ(result.injuries[0].hpBefore, 10);
    EXPECT_EQ(result.injuries[0].hpAfter, 3);
    EXPECT_EQ(result.injuries[1].damage, 0);
    EXPECT_EQ(result.damage, 7);
    EXPECT_EQ(result.impact, 5u);
    // Names the last member handled, in lane 1, even though that member lost nothing.
    EXPECT_EQ(result.hitMember, 11);
    // The carried amount ends at 0 rather than at the -3 left after the second protection.
    EXPECT_EQ(candidate.amount, 0);
    EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{22, 22}));
}

TEST(VornTypedDamageCandidate, aKnockOutBreaksArmorAndIsRecorded) {
    TypedParty party = typedParty(1);
    // The knock-out needs an armor item to break; without one there would be no item change to
    // record.
    test::putItem(party.members.lanes[0].armor, 0, 0, 3, 0, 1);
    test::DrawBench bench{VornCombatRandom(std::vector<Draw>{{1, 40, 40}})};
    VornTypedDamageCandidate candidate = typedCandidate(party, 21, VornDamageType::Energy, 1);
    VornConsequenceDraw draw = bench.draw();
    ASSERT_TRUE(candidate.service(draw));
    const VornInjuryRecord& injury = candidate.result.injuries[0];
    // The draw of 40 does not save, so the full 21 is taken from 10 HP. Hit points go below zero
    // and are not clamped.
    EXPECT_EQ(injury.hpAfter, -11);
    EXPECT_EQ(injury.conditionsAfter[static_cast<std::size_t>(VornCondition::Unconscious)], 1);
    EXPECT_LT(injury.armorClassAfter, injury.armorClassBefore);  // broken armor no longer counts
    ASSERT_EQ(candidate.result.itemChangeCount, 1u);
    EXPECT_EQ(candidate.result.itemChanges[0].after.state, 0x80);
    // The knock-out adds effect 38 after the 25 of the hit; the order is part of the expectation.
    EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{25, 38}));
    EXPECT_EQ(candidate.hitFrame, 5);
}

TEST(VornTypedDamageCandidate, pausesForEachAnnouncementUntilAcknowledged) {
    test::DrawBench bench{VornCombatRandom(std::vector<Draw>{{1, 40, 40}, {1, 40, 40}})};
    VornTypedDamageCandidate candidate = typedCandidate(typedParty(2), 3, VornDamageType::Cold, 2);
    // With this set, service returns false at each point that has to be shown, instead of running
    // to the end.
    candidate.presentEachHit = true;
    for (int i = 0; i < 3; ++i) {
        // Each pass makes a new draw from the same bench, so the cursor and the effect list carry
        // on between calls.
        VornConsequenceDraw draw = bench.draw();
        EXPECT_FALSE(candidate.service(draw));
        EXPECT_TRUE(candidate.announced);
        EXPECT_EQ(candidate.announcedMember, 11);
        EXPECT_EQ(candidate.result.injuryCount, 0u);
    }
    // Three calls while waiting queue the effect once: repeating service before the
    // acknowledgement must not announce again.
    EXPECT_EQ(bench.effects, std::vector<std::uint32_t>{24});
    candidate.acknowledged = true;
    VornConsequenceDraw draw = bench.draw();
    // The acknowledged call applies the hit but still returns false, giving the caller a chance to
    // show it. The next call clears hitApplied and finishes.
    EXPECT_FALSE(candidate.service(draw));
    EXPECT_TRUE(candidate.hitApplied);
    EXPECT_EQ(candidate.result.injuryCount, 1u);
    EXPECT_TRUE(candidate.service(draw));
    EXPECT_FALSE(candidate.hitApplied);
    // The saving draw is made once and kept across the pauses; the second scripted draw stays
    // unused.
    EXPECT_EQ(bench.random.cursor(), 1u);
}

TEST(VornTypedDamageCandidate, aThirteenthInjuryIsRefusedWithoutChange) {
    VornTypedDamageCandidate candidate = typedCandidate(typedParty(1), 1, VornDamageType::Physical, 1);
    // Stands for a full injury list, so the next record would go to index 12, past the end.
    candidate.result.injuryCount = 12;
    const VornTypedDamageCandidate before = candidate;
    VornCombatRandom none(std::vector<Draw>{});
    VornConsequenceDraw draw = test::budgetDraw(none, 0);
    // Tests only that the message begins with array::at, because the rest of the text belongs to
    // the standard library.
    EXPECT_EQ(thrownAs<std::out_of_range>([&] { candidate.service(draw); }).rfind("array::at", 0), 0u);
    // The refusal has to come before hit points or the carried amount are stored, or a caller
    // catching it would keep a half-applied hit.
    EXPECT_EQ(candidate.members[0], before.members[0]);
    EXPECT_EQ(candidate.amount, before.amount);
}

}  // namespace
}  // namespace kestrin
