// Run, monster target and Moon Ray: thresholds and the escape effect, the
// preferred and random choice of lanes with the able-lane fallback, and the
// healing of every member with one roll each.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "rules/fight_candidates.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using test::thrownAs;
using Draw = VornCombatRandom::Draw;

// Places each pair in the lane of its position and marks at most one condition. Good means that no
// condition is set, so it is skipped. The index is not checked, so the list must not be longer
// than the array of lanes.
VornPartyLanes<VornCharacter> targetLanes(const std::vector<std::pair<VornCharacterClass, VornCondition>>& members) {
    VornPartyLanes<VornCharacter> lanes;
    for (std::size_t i = 0; i < members.size(); ++i) {
        lanes.lanes[i] = test::plainCharacter();
        lanes.lanes[i].characterClass = static_cast<std::uint8_t>(members[i].first);
        if (members[i].second != VornCondition::Good) {
            lanes.lanes[i].conditions[static_cast<std::size_t>(members[i].second)] = 1;
        }
    }
    lanes.setCount(members.size());
    return lanes;
}

TEST(VornRunCandidate, escapesOnARollBelowTheThreshold) {
    // 256 is the first refused threshold; 255 is still accepted below.
    EXPECT_EQ(thrownAs<std::invalid_argument>([] { VornRunCandidate(256); }), "Invalid unsigned Run threshold");
    struct Case {
        std::uint32_t threshold;
        std::uint32_t roll;
        bool escaped;
    };
    // The roll must be strictly below the threshold: with 50, a roll of 49 escapes and a roll of
    // 50 does not. Threshold 0 can never succeed, while 255 lies above the whole range of 1 to
    // 100.
    for (const Case c : {Case{0, 1, false}, Case{255, 100, true}, Case{50, 49, true}, Case{50, 50, false}}) {
        test::DrawBench bench{VornCombatRandom(std::vector<Draw>{{1, 100, c.roll}})};
        VornRunCandidate run(c.threshold);
        VornConsequenceDraw draw = bench.draw();
        ASSERT_TRUE(run.service(draw));
        EXPECT_EQ(run.roll, c.roll);
        EXPECT_EQ(run.escaped, c.escaped);
        // Effect 51 is requested only by a successful escape; a failed run requests nothing.
        EXPECT_EQ(bench.effects, c.escaped ? std::vector<std::uint32_t>{51} : std::vector<std::uint32_t>{});
        EXPECT_TRUE(run.service(draw));  // decided: no further draw
        EXPECT_EQ(bench.random.cursor(), 1u);
    }
    // The fourth value of a draw marks a rejected attempt, which still costs a unit of the budget.
    // Service then returns false and keeps its place, and a later call with a new unit takes the
    // roll of 7, which is below 10.
    test::DrawBench spent{VornCombatRandom(std::vector<Draw>{{1, 100, 0, true}, {1, 100, 7, false}})};
    VornRunCandidate run(10);
    VornConsequenceDraw one = spent.draw(1);
    EXPECT_FALSE(run.service(one));  // a rejected attempt used the only unit
    VornConsequenceDraw more = spent.draw(1);
    EXPECT_TRUE(run.service(more));
    EXPECT_TRUE(run.escaped);
}

TEST(VornMonsterTargetCandidate, refusesMaskBitsBeyondTheMembers) {
    const auto lanes = targetLanes({{VornCharacterClass::Knight, VornCondition::Good}});
    // With one member only bit 0 is valid, so mask 2 names a lane that does not exist.
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { VornMonsterTargetCandidate(lanes, 0, 2); }),
              "Invalid combat participation mask");
    // With no members the candidate is finished at construction, before service is called, and
    // chooses nothing.
    const VornMonsterTargetCandidate nobody(targetLanes({}), 15, 0);
    EXPECT_TRUE(nobody.finished());
    EXPECT_EQ(nobody.chosen, 0u);
}

TEST(VornMonsterTargetCandidate, choosesLanesByPreferenceOrRoll) {
    using K = VornCharacterClass;
    using V = VornCondition;
    // Both the mask and the result are bit sets in which lane 0 is 1, lane 1 is 2 and lane 2 is 4,
    // so a result of 5 means lanes 0 and 2.
    struct Case {
        const char* name;
        std::vector<std::pair<K, V>> members;
        std::uint32_t preference;
        std::uint32_t mask;
        std::vector<Draw> tape;
        std::uint32_t chosen;
    };
    // In the replacement case the first roll of 1 hits the paralyzed lane 1. The able lanes 0 and
    // 2 are then rolled over by position, and a 1 picks lane 2, which is 4. With six lanes a first
    // roll of 6 takes lane 5 at once, giving 32, while a 3 leads to a second roll from 0 to 4,
    // where 2 picks lane 2. If nobody is able, the first draw is still spent.
    const std::vector<Case> cases = {
        {"first able cleric, no draw", {{K::Knight, V::Good}, {K::Cleric, V::Good}, {K::Cleric, V::Good}}, 3, 7, {}, 2},
        {"a paralyzed cleric is not preferred",
         {{K::Cleric, V::Paralyzed}, {K::Cleric, V::Confused}}, 3, 3, {}, 2},
        {"class 1 is never preferred", {{K::Paladin, V::Good}, {K::Knight, V::Good}}, 1, 3, {{0, 1, 1}}, 2},
        {"everyone", {{K::Knight, V::Good}, {K::Knight, V::Dead}, {K::Knight, V::Good}}, 15, 5, {}, 5},
        {"one selectable lane", {{K::Knight, V::Good}, {K::Knight, V::Good}}, 0xFF, 2, {}, 2},
        {"paralyzed lane replaced by an able one",
         {{K::Knight, V::Good}, {K::Knight, V::Paralyzed}, {K::Knight, V::Good}}, 0xFF, 7, {{0, 2, 1}, {0, 1, 1}}, 4},
        {"nobody able", {{K::Knight, V::Dead}, {K::Knight, V::Unconscious}}, 0xFF, 3, {{0, 1, 0}}, 0},
        {"nothing selectable", {{K::Knight, V::Good}}, 0, 0, {}, 0},
        {"six lanes, a six", std::vector<std::pair<K, V>>(6, {K::Knight, V::Good}), 0xFF, 63, {{1, 6, 6}}, 32},
        {"six lanes, two rolls", std::vector<std::pair<K, V>>(6, {K::Knight, V::Good}), 0xFF, 63,
         {{1, 6, 3}, {0, 4, 2}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornCombatRandom tape(c.tape);
        VornMonsterTargetCandidate target(targetLanes(c.members), c.preference, c.mask);
        // The budget is larger than any tape here, so the choice must finish in one call.
        VornConsequenceDraw draw = test::budgetDraw(tape, 64);
        ASSERT_TRUE(target.service(draw));
        EXPECT_EQ(target.chosen, c.chosen);
        // The tape must be used up exactly, so a superfluous draw fails the case as surely as a
        // skipped one.
        EXPECT_EQ(tape.cursor(), c.tape.size());
    }
    // Race 2 under preference 12.
    auto lanes = targetLanes({{K::Knight, V::Good}, {K::Knight, V::Good}});
    // Both knights are alike except for this race, so only it can decide for lane 1. The empty
    // tape and the budget of 0 show that the preference needs no draw.
    lanes.lanes[1].race = 2;
    VornCombatRandom none(std::vector<Draw>{});
    VornMonsterTargetCandidate byRace(lanes, 12, 3);
    VornConsequenceDraw draw = test::budgetDraw(none, 0);
    EXPECT_TRUE(byRace.service(draw));
    EXPECT_EQ(byRace.chosen, 2u);
}

TEST(VornMoonRayHealing, rollsOncePerMemberAndHealsTheLiving) {
    VornPartyState party;
    std::vector<std::uint8_t> ids;
    for (std::uint8_t i = 0; i < 4; ++i) {
        VornCharacter& member = party.roster.characters[i];
        member = test::plainCharacter();
        member.identity = i;
        // Everyone starts at 2 hit points, so the results follow from the rolls: 2 + 3 is 5, 2 +
        // 30 is cut to 12, and 2 + 1 is 3.
        member.currentHp = 2;
        ids.push_back(i);
    }
    party.roster.characters[2].conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
    party.party = VornParty::fromRosterIds(ids);

    // There are five draws for four members because the second is a rejected attempt that has to
    // be repeated for the same member.
    test::DrawBench bench{VornCombatRandom(
        std::vector<Draw>{{1, 30, 3}, {1, 30, 0, true}, {1, 30, 30}, {1, 30, 5}, {1, 30, 1}})};
    VornMoonRayHealing healing;
    VornConsequenceDraw twoUnits = bench.draw(2);
    EXPECT_FALSE(healing.service(twoUnits, party, 610));  // one member healed, a rejected roll
    // The healing waits at member 1 and remembers that this member's effect was already requested.
    // Without that flag the retry would request it again, and the list below would hold five
    // entries instead of four.
    EXPECT_EQ(healing.memberIndex, 1u);
    EXPECT_TRUE(healing.effectRequested);
    VornConsequenceDraw rest = bench.draw();
    EXPECT_TRUE(healing.service(rest, party, 610));
    EXPECT_EQ(bench.effects, (std::vector<std::uint32_t>{30, 30, 30, 30}));
    EXPECT_EQ(bench.random.cursor(), 5u);
    ASSERT_EQ(healing.effects.size(), 3u);  // the dead member consumed a roll, no effect
    EXPECT_EQ(healing.effects[0].hp, 5);
    EXPECT_EQ(healing.effects[1].hp, 12);  // capped at the maximum
    // The dead member leaves no entry, so a position in this list is not a member index: entry 2
    // belongs to member 3.
    EXPECT_EQ(healing.effects[2].owner, 3);
    EXPECT_EQ(healing.effects[2].hp, 3);
    EXPECT_EQ(healing.prepared.effects.size(), 1u);
    VornConsequenceDraw after = bench.draw();
    // Once all members are done, a further call reports completion and draws nothing.
    EXPECT_TRUE(healing.serviceMember(after, party, 610));
    EXPECT_EQ(bench.random.cursor(), 5u);
}

}  // namespace
}  // namespace kestrin
