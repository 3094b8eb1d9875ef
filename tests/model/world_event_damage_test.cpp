// The world's event damage, time and year: the candidate built from the
// party with its refusals, lanes, target mask and protections; the prefix
// publication that touches only what a hit changes; damage in one call and
// its replay; the time publication; and the year change with its resets.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "rules/combat_rules.h"
#include "rules/condition_time.h"
#include "rules/typed_damage.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/model/detached_event_party.h"
#include "support/model/watch_probe.h"
#include "support/rules/rule_checks.h"

namespace kestrin {
namespace {

using fixtures::DetachedEventParty;
using test::thrownAs;
using Type = VornDamageType;

// Each row makes a single change to a fresh rig, or picks a bad target, and all rows expect the
// same message. A maintainer who splits the refusal into several messages must split this table
// too.
TEST(VornWorldEventDamage, prepareRefusesWithoutOwnerRandomOrTarget) {
    struct Case {
        const char* name;
        void (*change)(DetachedEventParty&);
        // An empty optional names no single target. Together with allMembers false it selects
        // nobody, which is refused just like an index past the party.
        std::optional<std::uint64_t> member;
        bool allMembers;
    };
    const std::vector<Case> cases = {
        {"live world", [](DetachedEventParty& r) { r.world->detached = false; }, 0, false},
        {"journey world", [](DetachedEventParty& r) { r.world->session.journeyMode = 3; }, 0, false},
        {"no context", [](DetachedEventParty& r) { r.party.gameplayContext = std::nullopt; }, 0, false},
        {"no random state", [](DetachedEventParty& r) { r.world->session.gameplayRandom = std::nullopt; }, 0, false},
        {"member past the party", [](DetachedEventParty&) {}, 3, false},
        {"no member and not all", [](DetachedEventParty&) {}, std::nullopt, false},
        {"all of an empty party", [](DetachedEventParty& r) { r.party.party.members.clear(); }, std::nullopt, true},
    };
    // The rig is built inside the loop, so a change from one row cannot cause the refusal seen in
    // the next.
    for (const Case& test : cases) {
        DetachedEventParty rig;
        test.change(rig);
        EXPECT_EQ(thrownAs<std::invalid_argument>([&] {
                      (void)rig.world->prepareEventDamage(rig.party, 5, Type::Physical, test.member, test.allMembers);
                  }),
                  "Event damage has no selected owner or RNG")
            << test.name;
    }
}

// The target is member 0 in all three parts, yet the fault lies in the party size or in another
// member. Preparing therefore looks at the whole party and not just at the lane to be hit.
TEST(VornWorldEventDamage, prepareRefusesBadLanes) {
    DetachedEventParty seven({0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(thrownAs<std::invalid_argument>(
                  [&] { (void)seven.world->prepareEventDamage(seven.party, 5, Type::Physical, 0, false); }),
              "Too many party lanes");

    DetachedEventParty bare;
    // Roster entry 5 belongs to the second member, who is not the target. Missing inputs there
    // still refuse the candidate.
    bare.party.roster.combatInputs[5] = std::nullopt;
    EXPECT_EQ(thrownAs<std::invalid_argument>(
                  [&] { (void)bare.world->prepareEventDamage(bare.party, 5, Type::Physical, 0, false); }),
              "Event damage inputs are absent");

    DetachedEventParty outside;
    // The roster has 30 entries, so 30 is the first index past its end. The expected text is the
    // standard library's own message from std::array::at, so another library's wording would fail
    // this check.
    outside.party.party.members[1] = 30;
    EXPECT_EQ(thrownAs<std::out_of_range>(
                  [&] { (void)outside.world->prepareEventDamage(outside.party, 5, Type::Physical, 0, false); }),
              "array::at: __n (which is 30) >= _Nm (which is 30)");
}

TEST(VornWorldEventDamage, prepareCopiesLanesMaskYearAndProtections) {
    DetachedEventParty rig;
    VornGameplayContext& context = rig.context();
    // These two loops give neighbouring entries different values, so the protection check below
    // can tell which index each number came from. Resistance 2 holds 12, for example, and effect 6
    // holds 6.
    for (std::size_t i = 0; i < 6; ++i) context.lightResistances[i] = static_cast<std::uint16_t>(10 + i);
    for (std::size_t i = 0; i < 9; ++i) context.effects[i] = static_cast<std::uint8_t>(i);
    // Changes the live character before preparing, so the 17 found in lane 1 below shows that the
    // candidate reads current values.
    rig.member(1).currentHp = 17;

    const VornTypedDamageCandidate all = rig.world->prepareEventDamage(rig.party, 9, Type::Fire, std::nullopt, true);
    // The mask has one bit per lane: lanes 0, 1 and 2 give 1 + 2 + 4 = 7.
    EXPECT_EQ(all.memberMask, 7u);
    EXPECT_EQ(all.memberCount, 3u);
    EXPECT_EQ(all.inputCount, 3u);
    EXPECT_EQ(all.members[1].currentHp, 17);
    EXPECT_EQ(all.members[2].identity, 7);
    EXPECT_EQ(all.members[3].selectedSpell, 255);  // blank lane
    EXPECT_EQ(all.year, static_cast<std::uint32_t>(test::kSheetYear));
    EXPECT_EQ(all.amount, 9);
    // Counters 2..5, then power shield (effect 6) and bless (effect 5).
    EXPECT_EQ(all.protection, (VornDamageProtection{12, 13, 14, 15, 6, 5}));

    // A single target sets just its own bit: lane 2 gives 1 << 2 = 4.
    EXPECT_EQ(rig.world->prepareEventDamage(rig.party, 9, Type::Fire, 2, false).memberMask, 4u);
}

TEST(VornWorldEventDamage, prefixPublishesOnlyWhatAHitChanges) {
    DetachedEventParty rig;
    // The candidate is edited by hand from here on instead of being resolved. That allows changes
    // a hit would not make, so the test can see which fields the publication takes.
    VornTypedDamageCandidate candidate = rig.world->prepareEventDamage(rig.party, 9, Type::Physical, 1, false);
    // This is a reference into the candidate, so the edits below leave the live character
    // untouched until the publication.
    VornCharacter& lane = candidate.members[1];
    lane.currentHp = 4;
    lane.conditions[3] = 2;
    lane.armor[0] = VornItem{1, 7, 0x80, 1};
    lane.weapons[0] = VornItem{1, 9, 0, 1};
    lane.levelPermanent = 9;
    lane.name = std::string("Changed");
    candidate.inputs[1].experience = 999;
    const VornJourneyRandomState continuation = VornCombatRandom(4242).continuation();

    // Hit points, conditions and armor are taken over. The weapon, permanent level, name and
    // experience edited above must stay behind, so a plain copy of the whole lane would fail here.
    rig.world->publishEventDamagePrefix(rig.party, candidate, continuation, false);
    const VornCharacter& published = rig.member(1);
    EXPECT_EQ(published.currentHp, 4);
    EXPECT_EQ(published.conditions[3], 2);
    EXPECT_EQ(published.armor[0], (VornItem{1, 7, 0x80, 1}));
    EXPECT_EQ(published.weapons[0].id, 0);
    EXPECT_EQ(published.levelPermanent, 1);
    EXPECT_EQ(published.name.get(), "Tester");
    EXPECT_EQ(rig.inputs(1).experience, 0u);
    EXPECT_EQ(rig.member(0).currentHp, 20);
    // The random state passed in replaces the session's, so that later draws go on from where the
    // damage left off.
    EXPECT_EQ(*rig.world->session.gameplayRandom, continuation);
    // The last argument was false, so no portrait is marked, although the member's hit points
    // fell.
    EXPECT_EQ(rig.world->presentation.characterFeedback[5].hitMarkFlag, 0u);
}

TEST(VornWorldEventDamage, prefixMarksPortraitsOfHitMembersWhenAsked) {
    DetachedEventParty rig;
    VornTypedDamageCandidate candidate = rig.world->prepareEventDamage(rig.party, 9, Type::Cold, std::nullopt, true);
    // The count is set by hand along with two identities. An identity is a roster index here, not
    // a lane number: 5 leads to the feedback entry of roster character 5.
    candidate.result.injuryCount = 2;
    candidate.result.injuries[0].identity = 5;
    candidate.result.injuries[1].identity = 30;  // outside the roster: skipped
    auto& feedback = rig.world->presentation.characterFeedback;
    feedback[5].sparkleStamp = 99;
    // The snapshot is taken after the stamp is set to 99, so the unmarked publication must leave
    // that stamp alone as well.
    const auto before = feedback;

    rig.world->publishEventDamagePrefix(rig.party, candidate, VornCombatRandom(3).continuation(), false);
    EXPECT_EQ(feedback, before);
    // The same candidate is published again with marking on. The flag is then the one difference
    // between the two calls, and so accounts for the marks.
    rig.world->publishEventDamagePrefix(rig.party, candidate, VornCombatRandom(3).continuation(), true);
    EXPECT_EQ(feedback[5].hitMarkFlag, 1u);
    EXPECT_EQ(feedback[5].hitMarkFrame, 3u);  // the hit frame of cold
    EXPECT_EQ(feedback[5].sparkleStamp, 0u);  // marking again restarts the timer
    // The candidate targeted all members, but roster character 2 is not among the injuries and
    // stays unmarked. Marks follow the recorded injuries, not the target mask.
    EXPECT_EQ(feedback[2], before[2]);
}

TEST(VornWorldEventDamage, prefixRefusals) {
    DetachedEventParty rig;
    const VornTypedDamageCandidate candidate = rig.world->prepareEventDamage(rig.party, 9, Type::Physical, 0, false);
    const VornJourneyRandomState continuation = VornCombatRandom(3).continuation();
    // The mode is changed after the candidate was built, because preparing would itself refuse a
    // journey world.
    rig.world->session.journeyMode = 3;
    EXPECT_EQ(thrownAs<std::logic_error>(
                  [&] { rig.world->publishEventDamagePrefix(rig.party, candidate, continuation, false); }),
              "Event damage prefix requires retained private owners");
    // Back to the accepted mode, so the next refusal can come only from the lanes.
    rig.world->session.journeyMode = 0;

    // A fourth member joined after the candidate was built: the three lanes
    // before it are published, then the missing lane is refused.
    VornTypedDamageCandidate hurt = candidate;
    hurt.members[0].currentHp = 1;
    rig.party.roster.characters[9] = rig.member(0);
    rig.party.party.members.push_back(9);
    EXPECT_EQ(thrownAs<std::out_of_range>(
                  [&] { rig.world->publishEventDamagePrefix(rig.party, hurt, continuation, false); }),
              "Inactive party lane");
    // The new hit points have already reached member 0 when the exception arrives. The publication
    // does not roll back, so a caller must not take a throw to mean that nothing changed.
    EXPECT_EQ(rig.member(0).currentHp, 1);
}

TEST(VornWorldEventDamage, damageInOneCallHurtsEveryTargetAndMarksThem) {
    DetachedEventParty rig;
    // Physical damage without a shield lands in full here: 20 - 12 = 8 hit points for each of the
    // three members.
    rig.world->applyEventDamage(rig.party, 12, Type::Physical, std::nullopt, true, true);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.member(i).currentHp, 8) << i;
        // Feedback is indexed by roster number, so the lane is first translated through the
        // party's member list.
        EXPECT_EQ(rig.world->presentation.characterFeedback[rig.party.party.members[i]].hitMarkFlag, 1u) << i;
    }
    // Power shield 5 takes five off each hit.
    DetachedEventParty shielded;
    // The shield is subtracted from the amount before it reaches the hit points: 12 - 5 = 7, and
    // 20 - 7 = 13.
    shielded.context().effects[6] = 5;
    shielded.world->applyEventDamage(shielded.party, 12, Type::Physical, 1, false, false);
    EXPECT_EQ(shielded.member(0).currentHp, 20);
    EXPECT_EQ(shielded.member(1).currentHp, 13);
    EXPECT_EQ(shielded.world->presentation.characterFeedback[5].hitMarkFlag, 0u);
}

TEST(VornWorldEventDamage, damageWithSavesReplaysFromTheSameRandomState) {
    // Saving throws draw; two worlds from the same retained state must hurt
    // alike and leave the same continuation.
    std::array<std::uint16_t, 3> hitPoints{};
    std::optional<VornJourneyRandomState> after;
    for (int run = 0; run < 2; ++run) {
        DetachedEventParty rig({2, 5, 7}, 901);
        // Gives the three members the same fire resistance, so the outcome involves a saving throw
        // and does not depend on the amount alone.
        for (std::size_t i = 0; i < 3; ++i) rig.inputs(i).resistances->firePermanent = 30;
        rig.world->applyEventDamage(rig.party, 16, Type::Fire, std::nullopt, true, false);
        // Shows that the damage really drew numbers. Without this, two runs that drew nothing
        // would agree trivially.
        EXPECT_NE(*rig.world->session.gameplayRandom, VornCombatRandom(901).continuation());
        for (std::size_t i = 0; i < 3; ++i) {
            // The first run records its results and compares them with themselves. The real
            // comparison happens in the second run.
            if (run == 0) hitPoints[i] = rig.member(i).currentHp;
            EXPECT_EQ(rig.member(i).currentHp, hitPoints[i]) << i;
        }
        if (run == 0) after = *rig.world->session.gameplayRandom;
        EXPECT_EQ(*rig.world->session.gameplayRandom, *after);
    }
}

// Builds a time candidate from the rig's lanes and runs it to its end, which is the form
// publishEventTime is given. It works on copies, so the rig keeps its old time until a test
// publishes the result.
VornConditionTimeCandidate worldEventTimeCandidate(DetachedEventParty& rig, std::uint64_t minutes,
                                                   const std::optional<VornServiceEconomy>& economy) {
    VornPartyLanes<VornCharacter> members;
    VornPartyLanes<VornCombatInputs> inputs;
    // An empty result means the lanes were filled. A value here would report a problem with the
    // party.
    EXPECT_FALSE(vornEventPartyLanes(rig.party, members, inputs).has_value());
    VornConditionTimeCandidate candidate(rig.context(), minutes, members, inputs, economy, VornTimeMode::EventScript,
                                         VornTimeCall::CalendarOnly);
    VornCombatRandom random(5);
    vornServiceToEnd(candidate, random, 64);
    return candidate;
}

TEST(VornWorldEventDamage, timePublicationWritesLanesContextAndEconomy) {
    DetachedEventParty rig;
    VornServiceEconomy economy;
    economy.bank.gold = 40;
    rig.party.serviceEconomy = economy;
    // The span is 2 * 1440 = 2880 minutes, two whole days, which the day check after the
    // publication relies on.
    VornConditionTimeCandidate candidate = worldEventTimeCandidate(rig, 2 * 1440, economy);
    // These edits come after the candidate has run, so the values found in the party later can
    // only have come through the publication.
    candidate.members[1].currentHp = 3;
    candidate.inputs[2].experience = 77;
    candidate.economy->bank.gold = 41;
    // The four indices all differ, so a copy that mixed up two dimensions would put the item in
    // the wrong place.
    candidate.economy->wares[1][2][3][4] = VornItem{1, 2, 3, 0};

    rig.world->publishEventTime(rig.party, candidate);
    EXPECT_EQ(rig.context().day, 5);
    EXPECT_EQ(rig.context(), candidate.context);
    EXPECT_EQ(rig.member(1).currentHp, 3);
    EXPECT_EQ(rig.inputs(2).experience, 77u);
    EXPECT_EQ(rig.party.serviceEconomy->bank.gold, 41u);
    EXPECT_EQ(rig.party.serviceEconomy->wares[1][2][3][4], (VornItem{1, 2, 3, 0}));

    // A candidate without an economy leaves the party's as it was; a party
    // without one gets none.
    candidate.economy = std::nullopt;
    // Changes one context field, so the second publication visibly takes effect while the economy
    // stays at 41 gold.
    candidate.context.minutes = 11;
    rig.world->publishEventTime(rig.party, candidate);
    EXPECT_EQ(rig.context().minutes, 11);
    EXPECT_EQ(rig.party.serviceEconomy->bank.gold, 41u);
    DetachedEventParty poor;
    // The reverse case: the candidate carries an economy, but the party has none to write it to.
    poor.world->publishEventTime(poor.party, worldEventTimeCandidate(poor, 60, economy));
    EXPECT_FALSE(poor.party.serviceEconomy.has_value());
}

TEST(VornWorldEventDamage, timePublicationRefusals) {
    DetachedEventParty rig;
    // The candidate is built while the world still qualifies, so the refusals below come from the
    // publication itself.
    const VornConditionTimeCandidate candidate = worldEventTimeCandidate(rig, 60, std::nullopt);
    rig.world->detached = false;
    EXPECT_EQ(thrownAs<std::logic_error>([&] { rig.world->publishEventTime(rig.party, candidate); }),
              "Event time requires a detached Event");
    // Detached again, so the missing context is now the sole reason to refuse.
    rig.world->detached = true;
    rig.party.gameplayContext = std::nullopt;
    EXPECT_EQ(thrownAs<std::logic_error>([&] { rig.world->publishEventTime(rig.party, candidate); }),
              "Event time requires a detached Event");

    DetachedEventParty grown;
    VornConditionTimeCandidate short_ = worldEventTimeCandidate(grown, 60, std::nullopt);
    // Cuts the input lanes to one while the party still has three members, so the second member
    // finds no lane.
    short_.inputCount = 1;
    EXPECT_EQ(thrownAs<std::out_of_range>([&] { grown.world->publishEventTime(grown.party, short_); }),
              "Inactive party lane");
}

TEST(VornWorldEventDamage, yearAdvanceClearsFlagsAndResetsTemporaries) {
    DetachedEventParty rig;
    // Flag 54 lies just below the cleared flags and must survive, which is why the loop after the
    // advance leaves it out.
    for (const std::int32_t flag : {54, 55, 155, 222, 231}) rig.flags.set(flag);
    rig.flags.set(1, 55);  // the other world half stays
    rig.member(0).levelTemporary = 3;
    rig.inputs(2).mightTemporary = 4;
    // Effect 5 is temporary and must fall to 0, unlike effect 1 below.
    rig.context().effects[5] = 2;
    rig.context().effects[1] = 1;  // the automap is no temporary effect

    rig.world->applyEventYear(rig.party, rig.flags, 2);
    EXPECT_EQ(rig.context().year, test::kSheetYear + 2);
    for (const std::int32_t flag : {55, 155, 222, 231}) EXPECT_FALSE(rig.flags.isSet(flag)) << flag;
    EXPECT_TRUE(rig.flags.isSet(54));
    EXPECT_TRUE(rig.flags.isSet(1, 55));
    EXPECT_EQ(rig.member(0).levelTemporary, 0);
    EXPECT_EQ(rig.inputs(2).mightTemporary, 0);
    EXPECT_EQ(rig.context().effects[5], 0);
    EXPECT_EQ(rig.context().effects[1], 1);
    EXPECT_TRUE(rig.context().rested);
}

TEST(VornWorldEventDamage, yearAdvanceBoundsAndRefusals) {
    DetachedEventParty last;
    // 65535 is the largest year that fits in 16 bits. Advancing by 0 stays within it and must be
    // accepted.
    last.context().year = 65535;
    last.member(1).levelTemporary = 2;
    last.world->applyEventYear(last.party, last.flags, 0);
    EXPECT_EQ(last.context().year, 65535);
    EXPECT_EQ(last.member(1).levelTemporary, 0);  // the resets still run

    DetachedEventParty late;
    late.context().year = 65000;
    late.flags.set(55);
    // The probe watches the party and, after cover, the flags too. Staying clean shows that the
    // overflow is noticed before any announced store, not undone afterwards.
    test::WatchProbe probe(late.party);
    probe.cover(late.flags);
    // 65000 + 536 = 65536, one more than the largest year, so this is the smallest advance that
    // overflows from here.
    EXPECT_EQ(thrownAs<std::overflow_error>([&] { late.world->applyEventYear(late.party, late.flags, 536); }),
              "Event year overflow");
    EXPECT_FALSE(probe.dirty());
    EXPECT_TRUE(late.flags.isSet(55));

    DetachedEventParty bare;
    bare.member(0).levelTemporary = 2;
    // Takes the inputs of the second member. The refusal therefore comes in the middle of the
    // reset, after the first member was handled.
    bare.party.roster.combatInputs[5] = std::nullopt;
    EXPECT_EQ(thrownAs<std::invalid_argument>([&] { bare.world->applyEventYear(bare.party, bare.flags, 1); }),
              "Year reset has no character inputs");
    EXPECT_EQ(bare.member(0).levelTemporary, 0);  // the member before it is reset

    // The first pass has a context but a live world, the second a detached world without a
    // context. Either fault alone must refuse the year change.
    for (const bool detached : {false, true}) {
        DetachedEventParty rig;
        rig.world->detached = detached;
        if (detached) rig.party.gameplayContext = std::nullopt;
        EXPECT_EQ(thrownAs<std::logic_error>([&] { rig.world->applyEventYear(rig.party, rig.flags, 1); }),
                  "Year advance requires a detached Event");
    }
}

}  // namespace
}  // namespace kestrin
