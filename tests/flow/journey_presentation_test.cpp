// What the scene shows of a fight: the combat's latest result turned into
// the monster appearance, the attack sound, portrait damage and monster hit
// marks, and the appearance sequence that the idle pulses advance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/world.h"
#include "rules/combat_impl.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::JourneyFight;

// A member's portrait damage kind by a monster's damage type 0 to 6.
constexpr std::array<std::uint32_t, 7> kPresentationPortraitKind{0, 6, 1, 2, 3, 4, 5};

// The fight's first contact, whose record the crafted results name.
struct PresentedFight : JourneyFight {
    // The base class must have its combat attached before this runs, since the identity comes from
    // the first contact; at least one contact is required.
    PresentedFight() : attacker(combat().contacts()[0]->identity) {}

    // Looks the monster up by map and index on each call instead of keeping a reference, so the
    // cases edit the live actor in the session.
    VornActor& attackerActor() { return journey.world->session.mutableMonsters(attacker.map).at(attacker.index); }
    VornMonsterRecord& attackerRecord() { return *attackerActor().record; }
    // Makes `result` the fight's latest published result.
    void publish(const VornCombatResult& result) { combat().impl().current = result; }
    // A started monster attack at the given beat. The revision follows the beat, so beat 1 gives
    // 901 and beat 2 gives 902; a case that needs two beats of one attack must set the revision
    // itself.
    VornCombatResult monsterResult(std::uint32_t beat) const {
        VornCombatResult result;
        result.status = static_cast<std::uint32_t>(VornCombatStatus::Started);
        result.operation = static_cast<std::uint32_t>(VornCombatOperation::MonsterAttack);
        result.beat = beat;
        result.actingMonster = attacker;
        result.combatRevision = 900 + beat;
        return result;
    }
    const VornScenePresentation::CharacterFeedback& feedback(std::size_t roster) const {
        return journey.world->presentation.characterFeedback.at(roster);
    }

    VornMonsterIdentity attacker;
};

// Counter and step together decide the next frame, so both are set before the pulses. No fight is
// needed to advance the sequence.
TEST(VornEncounterFlowPresentation, appearanceSequencesFromEachStartingFrame) {
    struct Case {
        std::uint8_t counter;
        std::uint8_t step;
        std::vector<std::uint8_t> frames;
    };
    // From 8 the counter goes to 9, stays at 10 for three pulses and drops to 0; starting at 9
    // with step 1 joins that run one pulse later. From 11 it holds for four pulses before 0. The
    // row from 6 shows that 0 is no final stop, as the next pulse gives 1.
    const std::vector<Case> cases = {
        {8, 0, {9, 10, 10, 10, 0}},
        {9, 1, {10, 10, 10, 0}},
        {11, 0, {11, 11, 11, 11, 0}},
        {6, 0, {7, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.counter));
        fixtures::FlowJourney journey;
        VornEncounterFlow& flow = journey.build();
        flow.animationCounter = c.counter;
        flow.animationStep = c.step;
        std::vector<std::uint8_t> frames;
        // The counter is read after each pulse, so the starting value is not part of the expected
        // list.
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            flow.advanceAppearance();
            frames.push_back(flow.animationCounter);
        }
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(VornEncounterFlowPresentation, anAnnouncedMonsterAttackSoundsOnceAndShowsItsAttacker) {
    PresentedFight fight;
    VornMonsterRecord& record = fight.attackerRecord();
    // Byte 50 holds the number of the sound effect; the first recorded sound must carry the same
    // 33.
    record.bytes[50] = 33;
    const std::string sample = "growl";
    // The sample name takes the eight bytes from 51 to 58. "growl" fills five and the other three
    // are zero, so leftovers of the region's own name cannot follow it; the flow adds ".voc".
    for (std::size_t i = 0; i < 8; ++i) {
        record.bytes[51 + i] = i < sample.size() ? static_cast<std::uint8_t>(sample[i]) : 0;
    }
    // Drops sounds recorded while the fight was set up, so the count of three below belongs to
    // this attack alone.
    fight.journey.sounds.clear();
    fight.publish(fight.monsterResult(1));
    EXPECT_TRUE(fight.flow.observeCombat());
    EXPECT_EQ(fight.flow.animationCounter, 8);
    EXPECT_EQ(fight.flow.animationStep, 0);
    EXPECT_TRUE(fight.flow.appearancePending);
    EXPECT_EQ(fight.flow.appearanceActor, fight.attacker);
    ASSERT_EQ(fight.journey.sounds.size(), 3u);
    EXPECT_EQ(fight.journey.sounds[0].operation, VornJourneySoundOperation::Effect);
    EXPECT_EQ(fight.journey.sounds[0].number, 33u);
    // The running sample is stopped before the new one starts, so the order of the three requests
    // is checked, not just their number.
    EXPECT_EQ(fight.journey.sounds[1].operation, VornJourneySoundOperation::DigitalStop);
    EXPECT_EQ(fight.journey.sounds[2].operation, VornJourneySoundOperation::Digital);
    EXPECT_EQ(fight.journey.sounds[2].name, "growl.voc");

    // The same record observed again sounds no more; its showing beat starts
    // the sequence one frame on.
    EXPECT_TRUE(fight.flow.observeCombat());
    VornCombatResult showing = fight.monsterResult(2);
    // Beat 2 would give 902; 901 makes this the later beat of the attack already announced, which
    // must advance the appearance without repeating its sounds.
    showing.combatRevision = 901;
    fight.publish(showing);
    EXPECT_TRUE(fight.flow.observeCombat());
    EXPECT_EQ(fight.journey.sounds.size(), 3u);
    EXPECT_EQ(fight.flow.animationCounter, 9);
    const VornEncounterAppearance shown = fight.flow.appearance();
    EXPECT_TRUE(shown.attacking);
    EXPECT_EQ(shown.frame, 1);
    EXPECT_EQ(shown.actor, fight.attacker);
}

TEST(VornEncounterFlowPresentation, portraitDamageMarksTheStruckMemberAfterResettingAll) {
    PresentedFight fight;
    const std::uint32_t type = fight.attackerRecord().bytes[VornMonsterRecord::kDamageTypeOffset];
    // The type is read from the region's monster and then indexes a table of seven entries, so a
    // larger value must end the case here.
    ASSERT_LT(type, 7u);
    // Member 4 is marked beforehand and is not struck, so only a reset of the old marks can clear
    // it.
    fight.flow.markPortrait(4, 2);
    VornCombatResult hit = fight.monsterResult(5);
    hit.hitMember = 1;
    hit.memberHit = 1;
    fight.publish(hit);
    EXPECT_TRUE(fight.flow.observeCombat());
    EXPECT_EQ(fight.feedback(4).hitMarkFlag, 0u);
    EXPECT_EQ(fight.feedback(1).hitMarkFlag, 1u);
    // The portrait kind is not the damage type itself: type 0 stays 0, type 1 becomes 6, and types
    // 2 to 6 each become one less.
    EXPECT_EQ(fight.feedback(1).hitMarkFrame, kPresentationPortraitKind[type]);

    // Roster id 30 is past the portraits: every mark is reset, none is set.
    hit.hitMember = 30;
    // The revision is still 905, yet the changed result is handled: member 1's mark from the hit
    // above has to go too.
    fight.publish(hit);
    EXPECT_TRUE(fight.flow.observeCombat());
    for (const auto& feedback : fight.journey.world->presentation.characterFeedback) {
        EXPECT_EQ(feedback.hitMarkFlag, 0u);
    }

    // Type 7 is the first value past the table. A valid member is restored as well, so the
    // exception comes from the type and not from the roster id.
    fight.attackerRecord().bytes[VornMonsterRecord::kDamageTypeOffset] = 7;
    hit.hitMember = 1;
    fight.publish(hit);
    EXPECT_EQ(test::thrownBy([&] { fight.flow.observeCombat(); }), "Unsupported portrait damage type");
}

// This attack carries a list of injuries instead of one struck member. Marks are set from the list
// even though the observation returns false, so that return value does not mean nothing changed.
TEST(VornEncounterFlowPresentation, aMonsterAttackOnThePartyMarksEveryInjuredMemberButReportsNothing) {
    PresentedFight fight;
    const std::uint32_t type = fight.attackerRecord().bytes[VornMonsterRecord::kDamageTypeOffset];
    VornCombatResult attack = fight.monsterResult(0);
    attack.impact = 5;
    attack.injuries[0].identity = 0;
    attack.injuries[1].identity = 2;
    // The count tells how many entries of the list are in use: here two, naming members 0 and 2,
    // which leaves member 1 unmarked.
    attack.injuryCount = 2;
    fight.publish(attack);
    EXPECT_FALSE(fight.flow.observeCombat());
    EXPECT_EQ(fight.feedback(0).hitMarkFlag, 1u);
    EXPECT_EQ(fight.feedback(2).hitMarkFrame, kPresentationPortraitKind[type]);
    EXPECT_EQ(fight.feedback(1).hitMarkFlag, 0u);
    EXPECT_EQ(fight.flow.presentedResult, attack);

    // With the flag that suppresses the feedback, nobody is marked.
    PresentedFight quiet;
    VornCombatResult suppressed = quiet.monsterResult(0);
    suppressed.impact = 5;
    suppressed.injuryCount = 1;
    // The impact is the same as in the attack that marked its injured members; this flag is what
    // keeps the injury from being shown.
    suppressed.runMark = 1;
    quiet.publish(suppressed);
    EXPECT_FALSE(quiet.flow.observeCombat());
    EXPECT_EQ(quiet.feedback(0).hitMarkFlag, 0u);
}

TEST(VornEncounterFlowPresentation, aShownPartyHitMarksTheTargetedContactAndStartsTheHitSequence) {
    // Hits that leave the monster standing are marked as well as kills.
    struct Case {
        std::uint32_t target;
        std::int32_t hpBefore;
        bool marked;
    };
    // Damage is 6, so HP 20 leaves 14 and HP 4 is a kill; both fill lane 1 for target 1. With
    // target 3 chosen, lane 1 must stay empty.
    for (const Case& c : {Case{1, 20, true}, Case{1, 4, true}, Case{3, 20, false}}) {
        SCOPED_TRACE(testing::Message() << c.target << " from HP " << c.hpBefore);
        PresentedFight fight;
        fight.flow.attackTarget = c.target;
        fight.flow.singleTarget = true;
        VornCombatResult hit;
        hit.status = static_cast<std::uint32_t>(VornCombatStatus::Started);
        hit.operation = static_cast<std::uint32_t>(VornCombatOperation::Attack);
        hit.impact = 5;
        hit.beat = 3;
        hit.damage = 6;
        hit.targetHpBefore = c.hpBefore;
        // HP stops at 0: a hit of 6 on 4 HP gives 0, not -2.
        hit.targetHpAfter = std::max(0, c.hpBefore - hit.damage);
        hit.target = fight.attacker;
        hit.memberEffectCount = 1;
        hit.combatRevision = 77;
        fight.publish(hit);
        EXPECT_TRUE(fight.flow.observeCombat());
        // Counter 11 is the start of the held hit frames, a different entry into the sequence from
        // the 8 that announces a monster's attack.
        EXPECT_EQ(fight.flow.animationCounter, 11);
        EXPECT_EQ(fight.flow.appearanceActor, fight.attacker);
        EXPECT_EQ(fight.flow.impactResult, hit);
        const auto& marks = fight.journey.world->presentation.hitSplats;
        // The mark shows the full damage of 6 for the kill from 4 HP too, not the 4 points that
        // were actually left.
        const VornScenePresentation::HitSplatLane expected{0, 3, 6, 1, 0, 0};
        EXPECT_EQ(marks[1], c.marked ? expected : VornScenePresentation::HitSplatLane{});
        EXPECT_EQ(marks[0], VornScenePresentation::HitSplatLane{});
    }
}

TEST(VornEncounterFlowPresentation, aSettledKillClearsItsHitMarkAndASettledWoundKeepsIt) {
    for (const std::int32_t hpAfter : {0, 5}) {
        SCOPED_TRACE(hpAfter);
        PresentedFight fight;
        fight.flow.attackTarget = 2;
        // The mark is placed by hand, as if an earlier beat had shown the hit, so the case looks
        // only at what settling does to it.
        const VornScenePresentation::HitSplatLane shown{0, 3, 6, 0, 0, 0};
        fight.journey.world->presentation.hitSplats[2] = shown;
        VornCombatResult settled;
        // Complete instead of Started makes this the settled result. Nothing new is shown, so the
        // observation returns false even when it clears the mark.
        settled.status = static_cast<std::uint32_t>(VornCombatStatus::Complete);
        settled.operation = static_cast<std::uint32_t>(VornCombatOperation::Attack);
        settled.impact = 5;
        settled.damage = 6;
        settled.targetHpBefore = hpAfter + 6;
        settled.targetHpAfter = hpAfter;
        settled.combatRevision = 78;
        fight.publish(settled);
        EXPECT_FALSE(fight.flow.observeCombat());
        // A kill from 6 to 0 HP empties lane 2, the chosen target's; a wound from 11 to 5 leaves
        // the mark exactly as it was.
        EXPECT_EQ(fight.journey.world->presentation.hitSplats[2],
                  hpAfter == 0 ? VornScenePresentation::HitSplatLane{} : shown);
    }
}

TEST(VornEncounterFlowPresentation, anAttackStillToBeDrawnShowsNothing) {
    PresentedFight fight;
    VornCombatResult pending;
    pending.status = static_cast<std::uint32_t>(VornCombatStatus::Started);
    pending.operation = static_cast<std::uint32_t>(VornCombatOperation::Attack);
    // The shown hit above has the same status, operation, beat and damage but impact 5; with 2 the
    // attack is not yet ready to show.
    pending.impact = 2;
    pending.damage = 6;
    pending.beat = 3;
    fight.publish(pending);
    pending.combatRevision = 555;
    fight.publish(pending);
    const std::uint8_t counter = fight.flow.animationCounter;
    EXPECT_FALSE(fight.flow.observeCombat());
    EXPECT_EQ(fight.flow.animationCounter, counter);
    // The revision must not be recorded as observed either, or the flow would count this attack as
    // seen before it was drawn.
    EXPECT_NE(fight.flow.lastObservedStep, 555u);
}

}  // namespace
}  // namespace kestrin
