// Rest: danger, the ranged wake, the desert's extra time and the recovery
// with food running short in lane order.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "model/character_rules.h"
#include "rules/rest_recovery.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using C = VornCondition;

// The two lane sets run in parallel: index i of inputs belongs to index i of members. Both counts
// have to agree, since the rest and the danger check throw when a member has no active inputs
// lane.
struct RestParty {
    VornPartyLanes<VornCharacter> members;
    VornPartyLanes<VornCombatInputs> inputs;
};

// Plain knights with Luck 15, 1 hit point and 0 spell points, asleep.
RestParty restParty(std::size_t count) {
    RestParty party;
    for (std::size_t i = 0; i < count; ++i) {
        VornCharacter& member = party.members.lanes[i];
        member = test::plainCharacter();
        member.identity = static_cast<std::uint8_t>(i);
        member.currentHp = 1;
        member.conditions[static_cast<std::size_t>(C::Asleep)] = 1;
        party.inputs.lanes[i] = test::plainInputs();
        // Luck is reached through ->, so plainInputs() has to supply it before this write.
        party.inputs.lanes[i].luck->luckPermanent = 15;
    }
    party.members.setCount(count);
    party.inputs.setCount(count);
    return party;
}

// The effect and the light resistance start above zero so that a zero afterwards proves the rest
// cleared them. The year is kSheetYear because results are compared with maxima worked out under
// test::sheetContext().
VornGameplayContext restContext() {
    VornGameplayContext context;
    context.year = static_cast<std::uint16_t>(test::kSheetYear);
    context.effects[5] = 3;
    context.lightResistances[2] = 9;
    return context;
}

std::uint8_t restCondition(const VornCharacter& member, C condition) {
    return member.conditions[static_cast<std::size_t>(condition)];
}

// Two rations for four sleepers: lanes 0 and 1 eat one each and reach their maxima, while lanes 2
// and 3 stay at 1 hit point and 0 spell points. Waking does not depend on food, so Asleep is
// cleared in all four.
TEST(VornRestRecovery, foodForTwoOfFourRestoresTheFirstTwoLanes) {
    RestParty party = restParty(4);
    // The expected maxima below come from a character without temporary levels. Lane 0 ending
    // exactly there shows that its two extra levels do not count towards the restored points.
    party.members.lanes[0].levelTemporary = 2;
    const int maxHp = VornCharacterRules::maxHp(test::plainCharacter(), test::sheetContext());
    const int maxSp = VornCharacterRules::maxSp(test::plainCharacter(), test::sheetContext());
    // With a maximum of 1, a fed member could not be told from an unfed one.
    ASSERT_GT(maxHp, 1);
    const VornRestRecovery rest(party.members, party.inputs, restContext(), 2);
    EXPECT_EQ(rest.foodLeft, 0);
    EXPECT_EQ(rest.foodEaten, 2u);
    EXPECT_TRUE(rest.foodRanOut);
    EXPECT_TRUE(rest.context.rested);
    EXPECT_EQ(rest.context.effects[5], 0);
    EXPECT_EQ(rest.context.lightResistances[2], 0);
    EXPECT_EQ(rest.members.at(0).levelTemporary, 0);
    for (std::size_t lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        const VornCharacter& member = rest.members.at(lane);
        EXPECT_EQ(restCondition(member, C::Asleep), 0);
        EXPECT_EQ(member.currentHp, lane < 2 ? maxHp : 1);
        EXPECT_EQ(member.currentSp, lane < 2 ? maxSp : 0);
    }
}

// Sleep ends without food, but hit points stay at 1 and rested keeps its old false. One eaten
// ration is enough to set it, as the next test shows.
TEST(VornRestRecovery, withoutFoodNobodyIsRestoredAndTheRestedByteStays) {
    RestParty party = restParty(2);
    const VornRestRecovery rest(party.members, party.inputs, restContext(), 0);
    EXPECT_TRUE(rest.foodRanOut);
    EXPECT_FALSE(rest.context.rested);
    EXPECT_EQ(rest.foodEaten, 0u);
    EXPECT_EQ(rest.members.at(1).currentHp, 1);
    EXPECT_EQ(restCondition(rest.members.at(1), C::Asleep), 0);
}

// With one ration for three, the dead lane 0 is passed over without using it, so lane 1 eats and
// lane 2 goes hungry. The meal ends unconsciousness but leaves the poison at 4.
TEST(VornRestRecovery, theDeadEatNothingAndTheUnconsciousWake) {
    RestParty party = restParty(3);
    party.members.lanes[0].conditions[static_cast<std::size_t>(C::Dead)] = 1;
    party.members.lanes[1].conditions[static_cast<std::size_t>(C::Unconscious)] = 1;
    party.members.lanes[1].conditions[static_cast<std::size_t>(C::Poisoned)] = 4;
    const VornRestRecovery rest(party.members, party.inputs, restContext(), 1);
    EXPECT_EQ(rest.members.at(0).currentHp, 1);
    EXPECT_EQ(restCondition(rest.members.at(0), C::Asleep), 0);
    EXPECT_EQ(restCondition(rest.members.at(0), C::Dead), 1);
    EXPECT_GT(rest.members.at(1).currentHp, 1);
    EXPECT_EQ(restCondition(rest.members.at(1), C::Unconscious), 0);
    EXPECT_EQ(restCondition(rest.members.at(1), C::Poisoned), 4);
    EXPECT_EQ(rest.members.at(2).currentHp, 1);
    EXPECT_EQ(rest.foodEaten, 1u);
    EXPECT_TRUE(rest.foodRanOut);
    EXPECT_TRUE(rest.context.rested);
}

TEST(VornRestRecovery, refusesMissingInputsAndPointsPastStorage) {
    RestParty party = restParty(2);
    VornPartyLanes<VornCombatInputs> shortInputs = party.inputs;
    // Only the count is lowered, so the mismatch between the two lane counts is what gets refused.
    shortInputs.setCount(1);
    EXPECT_EQ(test::thrownAs<std::out_of_range>(
                  [&] { VornRestRecovery(party.members, shortInputs, restContext(), 5); }),
              "Inactive party lane");
    EXPECT_EQ(test::thrownAs<std::out_of_range>([&] { vornRestDanger(party.members, shortInputs, 610); }),
              "Inactive party lane");
    RestParty mighty = restParty(1);
    mighty.members.lanes[0].levelPermanent = 30000;
    // Confirms the premise: the maximum must lie above 32767, the largest signed 16-bit value, or
    // the rest would have nothing to refuse. The rest throws instead of storing a cut-off number.
    ASSERT_GT(VornCharacterRules::maxHp(mighty.members.lanes[0], test::sheetContext()), 32767);
    EXPECT_EQ(test::thrownAs<std::overflow_error>(
                  [&] { VornRestRecovery(mighty.members, mighty.inputs, restContext(), 5); }),
              "Rest recovery exceeds character storage");
}

// The temporary effects end even with nobody to feed, but no ration is used, so foodLeft stays 3
// and neither foodRanOut nor rested is set.
TEST(VornRestRecovery, anEmptyPartyOnlyEndsTheTemporaryEffects) {
    const RestParty party = restParty(0);
    const VornRestRecovery rest(party.members, party.inputs, restContext(), 3);
    EXPECT_EQ(rest.context.effects[5], 0);
    EXPECT_FALSE(rest.context.rested);
    EXPECT_FALSE(rest.foodRanOut);
    EXPECT_EQ(rest.foodLeft, 3);
    EXPECT_FALSE(vornRestRangedWake(party.members));
    EXPECT_FALSE(vornRestDanger(party.members, party.inputs, 610));
}

TEST(VornRestRules, dangerWakeAndDesertTime) {
    RestParty party = restParty(2);
    EXPECT_FALSE(vornRestDanger(party.members, party.inputs, 610));
    // One slow member is enough: lane 0 keeps its plain speed and the answer still turns to
    // danger.
    party.inputs.lanes[1].speedPermanent = 0;
    EXPECT_TRUE(vornRestDanger(party.members, party.inputs, 610));

    struct WakeCase {
        C worst;
        bool wakes;
    };
    for (const WakeCase& c : {WakeCase{C::Good, true}, WakeCase{C::Depressed, true}, WakeCase{C::Confused, true},
                              WakeCase{C::Weak, false}, WakeCase{C::Asleep, false}, WakeCase{C::Paralyzed, false}}) {
        SCOPED_TRACE(static_cast<int>(c.worst));
        RestParty one = restParty(1);
        // restParty() puts everyone to sleep, which would by itself prevent the wake, so the flag
        // is cleared before the condition under test is set. Good is tested by setting nothing.
        one.members.lanes[0].conditions[static_cast<std::size_t>(C::Asleep)] = 0;
        if (c.worst != C::Good) {
            one.members.lanes[0].conditions[static_cast<std::size_t>(c.worst)] = 1;
        }
        EXPECT_EQ(vornRestRangedWake(one.members), c.wakes);
    }

    // The 170 needs terrain 6, the second argument true and the third false; changing any one of
    // these gives 0. The fourth argument makes no difference here. The 0 is a present value, not
    // an empty optional.
    EXPECT_EQ(vornRestTerrain(6, true, false, false), std::optional<std::uint32_t>(170));
    EXPECT_EQ(vornRestTerrain(6, true, false, true), std::optional<std::uint32_t>(170));
    EXPECT_EQ(vornRestTerrain(6, true, true, false), std::optional<std::uint32_t>(0));
    EXPECT_EQ(vornRestTerrain(6, false, false, false), std::optional<std::uint32_t>(0));
    EXPECT_EQ(vornRestTerrain(5, true, false, false), std::optional<std::uint32_t>(0));
}

}  // namespace
}  // namespace kestrin
