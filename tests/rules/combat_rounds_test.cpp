// The round engine over the combat journey fixture: fights driven by the step
// driver go through whole rounds to a result, the same with and without the
// presentation's beats; the beats of a monster's and a member's attack and
// their pacing, unfinished steps, round starts, the monsters' shots, failures
// and the choice of target.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "rules/combat.h"
#include "rules/combat_impl.h"
#include "rules/ranged_shot.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;
using fixtures::SyntheticRegion;

// A walker of one hit point without armour or resistances, slower than the
// members, that drops gold and an item.
SyntheticRegion roundsFeebleWalker() {
    SyntheticRegion files;
    auto& walker = files.monsters[SyntheticRegion::kWalker];
    walker.speed = 1;
    walker.baseHp = 1;
    walker.armorClass = 0;
    walker.resistances = {};
    walker.dropLevel = 4;
    // The whole-fight test looks for these 7 gold pieces in the staging after the kill.
    walker.gold = 7;
    return files;
}

// The region's walkers (slot 0, the first contact) as another species; the
// catalogue grows with copies of the walker so the species has a record.
SyntheticRegion roundsAsSpecies(SyntheticRegion files, std::uint8_t species) {
    // The record is copied by value, because the resize below may move the vector's storage and
    // would leave a reference dangling.
    const fixtures::MonRecord walker = files.monsters[SyntheticRegion::kWalker];
    if (files.monsters.size() <= species) {
        // The size must be one above the species number for that index to exist: species 89 needs
        // 90 records. A catalogue that is already large enough is not shrunk.
        files.monsters.resize(species + 1u, walker);
    }
    files.monsters[species] = walker;
    files.regionMob.monsterSprites[0] = species;
    return files;
}

// The real walker, but faster than the members: it opens the fight.
SyntheticRegion roundsFastWalker() {
    SyntheticRegion files;
    // Speed 20 puts the walker ahead of the members, so a fight with it begins in phase 4, the
    // monster's turn.
    files.monsters[SyntheticRegion::kWalker].speed = 20;
    return files;
}

// Drives a begun fight as the encounter flow does: members attack, every
// other step is serviced (paced through the beats when `presented`), shown
// beats and shots are acknowledged. Returns every result.
std::vector<VornCombatResult> roundsDrive(VornCombat& combat, bool presented, int limit = 400) {
    std::vector<VornCombatResult> results;
    std::uint64_t now = 1000;
    // The limit only guards against a fight that never settles. Reaching it is not reported here,
    // so callers check the phase afterwards.
    for (int i = 0; i < limit; ++i) {
        const std::uint32_t phase = combat.phase();
        // Phase 9 is a finished win, 10 a defeat and 12 a failure. None of them has a further step
        // for this driver to make.
        if (phase == 7 || phase >= 9) {
            break;
        }
        if (phase == 1) {
            results.push_back(combat.command(combat.ticket(), VornCombatCommand::Attack));
            // A command leaves the clock alone. The attack it starts is carried out by the service
            // calls of the next passes.
            continue;
        }
        const VornCombatResult r =
            presented ? combat.servicePresented(combat.ticket(), now) : combat.service(combat.ticket());
        results.push_back(r);
        if (r.beat != 0) {
            // The ticket is fetched again because the service call has made the earlier one stale,
            // and an acknowledgement with a stale ticket throws. Without the acknowledgement the
            // next service call would be refused.
            combat.attackPresented(combat.ticket(), now);
        }
        if (r.rangedObservation) {
            // A volley or strike holds the round until it is reported as shown, so an unpaced
            // fight has to acknowledge it as well.
            combat.rangedPresented(combat.ticket(), true);
        }
        // A beat is held until the second 55-unit timer tick after it was shown, at most 110
        // units. Advancing by 200 puts the next paced step past that hold.
        now += 200;
    }
    return results;
}

// Counts the weapon sounds a fight asks for.
struct RoundsSounds {
    int weapon = 0;
    std::vector<std::uint32_t> effects;

    void bind(VornCombat& combat) {
        // The callbacks capture this object by address, so it must stay in place for as long as
        // the combat may call them. The last one has to return a number and gives 0.
        combat.fmEffects([this](std::uint32_t effect) { effects.push_back(effect); }, [this] { ++weapon; },
                         [](std::uint32_t) {}, [](std::uint32_t) {}, [] {}, [] { return 0u; });
    }
};

std::uint64_t roundsWorldRevision(const CombatJourney& fight) {
    // This revision rises when the fight publishes changes to the world. Steps that only move the
    // combat's own state leave it alone, which lets the tests tell the two apart.
    return fight.journey.world->session.approachRevision.get();
}

std::uint16_t roundsMinute(const CombatJourney& fight) { return fight.journey.party.gameplayContext->minutes; }

// ---- whole fights ----

TEST(CombatRounds, aKillEndsTheFightAndRetiresToExploration) {
    for (const bool presented : {false, true}) {
        SCOPED_TRACE(presented);
        CombatJourney fight(2, 1, CombatJourney::kSeed, roundsFeebleWalker());
        ASSERT_EQ(fight.begin().status, 2u);
        VornCombat& combat = *fight.combat;
        // The minute is read after the beginning, so the comparison below covers only what the
        // fight itself spends.
        const std::uint16_t minute = roundsMinute(fight);
        const std::vector<VornCombatResult> results = roundsDrive(combat, presented);
        ASSERT_EQ(combat.phase(), 9u);
        const VornCombatResult& end = results.back();
        EXPECT_EQ(end.status, 7u);
        EXPECT_EQ(end.operation, 9u);
        EXPECT_EQ(roundsMinute(fight), minute + 1);  // the End lets a minute pass
        // The last result is the End and the one before it is the kill. That kill leaves phase 8
        // with pending 4, meaning the End is still owed, and the End needs a service call of its
        // own.
        const VornCombatResult& kill = results[results.size() - 2];
        EXPECT_EQ(kill.status, 2u);
        EXPECT_EQ(kill.operation, 2u);
        EXPECT_EQ(kill.impact, 5u);
        EXPECT_EQ(kill.targetHpBefore, 1);
        EXPECT_EQ(kill.targetHpAfter, 0);
        EXPECT_EQ(kill.dropPresent, 1u);
        EXPECT_EQ(kill.phase, 8u);
        EXPECT_EQ(kill.pending, 4u);
        // Both members take a share of the experience.
        ASSERT_EQ(kill.memberEffectCount, 2u);
        for (std::size_t lane = 0; lane < 2; ++lane) {
            const VornMemberEffect& effect = kill.memberEffects[lane];
            EXPECT_EQ(effect.identity, fight.journey.party.party.members[lane]);
            EXPECT_GT(effect.after, effect.before);
            // The effect in the result and the published roster must agree, since one tells the
            // presentation what changed and the other is the party's actual state.
            EXPECT_EQ(fight.journey.party.roster.combatInputs[effect.identity]->experience.get(),
                      static_cast<std::uint32_t>(effect.after));
        }
        const auto& session = fight.journey.world->session;
        ASSERT_EQ(session.accountedMonsters.size(), 1u);
        // The killed monster is recorded in the session by identity. This accounting is separate
        // from its hit points reaching 0, and both are expected after a win.
        const VornMonsterIdentity killed = *session.accountedMonsters.begin();
        EXPECT_EQ(killed.index, CombatJourney::kContactActors[0]);
        EXPECT_EQ(fight.actors().at(killed.index).hp.get(), 0u);
        EXPECT_EQ(fight.journey.world->activeStaging->staging.gold, 7u);
        combat.retireJourney(combat.ticket(), fight.journey.state);
        EXPECT_EQ(session.journeyPhase.get(), 6u);
        // Engagement 0 marks a retired win, while the defeat test below expects 2 from the same
        // call.
        EXPECT_EQ(fight.journey.state.engagement, 0u);
    }
}

TEST(CombatRounds, aLostFightIsTheSameWithAndWithoutBeats) {
    // Two members against two walkers of the real profile: the party falls.
    std::vector<std::uint64_t> cursors;
    std::vector<std::uint64_t> revisions;
    for (const bool presented : {false, true}) {
        CombatJourney fight(2, 2);
        ASSERT_EQ(fight.begin().status, 2u);
        VornCombat& combat = *fight.combat;
        const std::vector<VornCombatResult> results = roundsDrive(combat, presented);
        EXPECT_EQ(combat.phase(), 10u);
        EXPECT_EQ(results.back().status, 8u);
        cursors.push_back(combat.random().cursor());
        revisions.push_back(roundsWorldRevision(fight));
        // The session's own draw count has followed the combat's cursor, so the journey's random
        // source stands where the fight left it.
        EXPECT_EQ(fight.journey.world->session.gameplayRandom->draws.get(), combat.random().cursor());
    }
    // Index 0 is the run without beats and index 1 the run with them. Equal cursors show that
    // showing beats draws no random numbers.
    EXPECT_EQ(cursors[0], cursors[1]);
    EXPECT_LT(revisions[0], revisions[1]);  // the beats publish on the way
}

TEST(CombatRounds, aDefeatRetiresWithThePartyStopped) {
    CombatJourney fight(1, 1, CombatJourney::kSeed, roundsFastWalker());
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    roundsDrive(combat, true);
    ASSERT_EQ(combat.phase(), 10u);
    // Retiring is allowed after a defeat too. The journey phase becomes 6 as after a win, and only
    // the engagement and the stop cause tell that the party can no longer act.
    combat.retireJourney(combat.ticket(), fight.journey.state);
    EXPECT_EQ(fight.journey.world->session.journeyPhase.get(), 6u);
    EXPECT_EQ(fight.journey.state.engagement, 2u);
    EXPECT_EQ(fight.journey.state.cause, VornEncounterStop::NobodyActs);
}

TEST(CombatRounds, refusedAndStaleCallsChangeNothing) {
    // The same fight with stale and refused calls between the steps draws
    // and ends the same.
    std::vector<std::uint64_t> cursors;
    for (const bool noisy : {false, true}) {
        CombatJourney fight(2, 1, CombatJourney::kSeed, roundsFastWalker());
        ASSERT_EQ(fight.begin().status, 2u);
        VornCombat& combat = *fight.combat;
        std::uint64_t now = 1000;
        for (int i = 0; i < 400 && combat.phase() != 7 && combat.phase() < 9; ++i) {
            // The ticket is taken before the step, so that it is stale once the step has been
            // made.
            const VornCombat::Ticket old = combat.ticket();
            if (combat.phase() == 1) {
                // The member only ever blocks, so the monster cannot be killed and both runs have
                // to end in phase 10.
                combat.command(combat.ticket(), VornCombatCommand::Block);
            } else {
                const VornCombatResult r = combat.servicePresented(combat.ticket(), now);
                if (r.beat != 0) {
                    combat.attackPresented(combat.ticket(), now);
                }
            }
            // If the step issued no new ticket, the old one is still current and the calls below
            // would be accepted as real ones.
            if (noisy && old != combat.ticket()) {
                const VornCombatResult before = combat.result();
                EXPECT_EQ(combat.service(old).status, 4u);
                EXPECT_EQ(combat.servicePresented(old, now).status, 4u);
                EXPECT_EQ(combat.selectTarget(old, 0).status, 4u);
                EXPECT_EQ(combat.command(old, VornCombatCommand::Attack).status, 4u);
                EXPECT_FALSE(combat.prepareAttackDraw(old, now));
                // With a current ticket a bad slot or an unknown command is refused with status 3,
                // whereas a stale ticket gives 4 whatever the arguments. Both answers come back
                // only in the returned record, and the stored result stays as it was.
                EXPECT_EQ(combat.selectTarget(combat.ticket(), 3).status, 3u);
                EXPECT_EQ(combat.command(combat.ticket(), static_cast<VornCombatCommand>(4)).status, 3u);
                EXPECT_EQ(combat.result(), before);
            }
            now += 200;
        }
        EXPECT_EQ(combat.phase(), 10u);
        cursors.push_back(combat.random().cursor());
    }
    EXPECT_EQ(cursors[0], cursors[1]);
}

// ---- a monster's attack ----

TEST(CombatRoundBeats, aMonsterAttackIsAnnouncedShownAndHeldByTheClock) {
    CombatJourney fight(1, 1, CombatJourney::kSeed, roundsFastWalker());
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    ASSERT_EQ(combat.phase(), 4u);
    const std::uint64_t revision = roundsWorldRevision(fight);

    VornCombatResult announced = combat.servicePresented(combat.ticket(), 0);
    EXPECT_EQ(announced.status, 1u);
    EXPECT_EQ(announced.operation, 7u);
    EXPECT_EQ(announced.beat, 1u);
    EXPECT_EQ(announced.impact, 2u);
    // Participants 0 to 5 are the member places, so 6 is the first monster.
    EXPECT_EQ(announced.participant, 6);
    EXPECT_EQ(roundsWorldRevision(fight), revision);  // nothing published yet

    // Not drawn until the beat is acknowledged, nor before its hold ends.
    EXPECT_FALSE(combat.prepareAttackDraw(combat.ticket(), 5000));
    EXPECT_EQ(combat.service(combat.ticket()).status, 3u);
    combat.attackPresented(combat.ticket(), 0);
    // Timer ticks fall on multiples of 55. For a beat shown at 0 the second tick is 110, so the
    // call at 109 is one unit early.
    EXPECT_EQ(combat.servicePresented(combat.ticket(), 109).status, 3u);
    const VornCombatResult shown = combat.servicePresented(combat.ticket(), 110);
    EXPECT_EQ(shown.status, 1u);
    EXPECT_EQ(shown.beat, 2u);
    // The revision has risen by one since the announcement, so neither the acknowledgement nor the
    // refused calls in between counted as a step.
    EXPECT_EQ(shown.combatRevision, announced.combatRevision + 1);

    // Shown at 100: the next beat waits for the second timer tick, 165.
    combat.attackPresented(combat.ticket(), 100);
    combat.attackPresented(combat.ticket(), 150);  // a second acknowledgement changes nothing
    EXPECT_FALSE(combat.prepareAttackDraw(combat.ticket(), 164));
    EXPECT_TRUE(combat.prepareAttackDraw(combat.ticket(), 165));
    // The plain service call takes no time. It goes through here because prepareAttackDraw has
    // just found the hold over.
    const VornCombatResult hit = combat.service(combat.ticket());
    ASSERT_EQ(hit.beat, 5u);
    EXPECT_EQ(hit.memberHit, 1u);
    EXPECT_EQ(hit.hitMember, fight.journey.party.party.members[0]);

    // A hit on a member lets the next beat through at once.
    combat.attackPresented(combat.ticket(), 400);
    EXPECT_TRUE(combat.prepareAttackDraw(combat.ticket(), 400));
    const VornCombatResult applied = combat.service(combat.ticket());
    EXPECT_EQ(applied.beat, 6u);
    EXPECT_GT(applied.injuryCount, 0u);
    EXPECT_GT(roundsWorldRevision(fight), revision);
    const VornInjuryRecord injury = applied.injury(0);
    // By the time the injuries are shown they are already in the roster, and the record's hpAfter
    // is the member's current value.
    EXPECT_EQ(fight.journey.party.roster.characters[injury.identity].currentHp.get(), injury.hpAfter);
}

TEST(CombatRoundBeats, aMonsterWithTwoAttacksKeepsTheTurnBetweenThem) {
    CombatJourney fight(1, 1, CombatJourney::kSeed, roundsFastWalker());
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    // Without a presentation one service call carries a whole attack through, so no beat is
    // reported. The walker still needs a call for each of its two attacks, and phase 4 with
    // pending 2 keeps the turn with it in between.
    const VornCombatResult first = combat.service(combat.ticket());
    EXPECT_EQ(first.status, 2u);
    EXPECT_EQ(first.operation, 7u);
    EXPECT_EQ(first.beat, 0u);
    EXPECT_EQ(first.beatShown, 0u);
    EXPECT_EQ(combat.phase(), 4u);
    EXPECT_EQ(combat.pending(), 2u);
    EXPECT_EQ(combat.participant(), 6);
    const VornCombatResult second = combat.service(combat.ticket());
    EXPECT_EQ(second.status, 2u);
    EXPECT_EQ(second.participant, 6);
    EXPECT_NE(second.revision, first.revision);
    // Its attacks done, the member acts.
    EXPECT_EQ(combat.phase(), 1u);
    EXPECT_EQ(combat.participant(), 0);
}

TEST(CombatRoundBeats, aStepNeedingMoreThanABudgetSettlesOverSeveralCalls) {
    SyntheticRegion files = roundsFastWalker();
    auto& walker = files.monsters[SyntheticRegion::kWalker];
    walker.strikes = 150;  // more damage dice than one call may draw
    // One certain hit without a special attack leaves the damage dice as the reason for the step
    // to run over several calls.
    walker.attacks = 1;
    walker.hitChance = 100;
    walker.specialAttack = 0;
    CombatJourney fight(1, 1, CombatJourney::kSeed, files);
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    // This is a copy, not a reference, because the loop compares the live character with it after
    // each unfinished call.
    const VornCharacter before = fight.journey.party.roster.characters[0];
    const std::uint64_t revision = roundsWorldRevision(fight);
    std::uint64_t combatRevision = combat.result().combatRevision;
    int unfinished = 0;
    VornCombatResult r = combat.service(combat.ticket());
    // Status 1 means the step has more to do. Each such call raises the combat revision by exactly
    // one, while the world and the character must look untouched, so that half an attack is never
    // visible.
    while (r.status == 1u) {
        ++unfinished;
        EXPECT_EQ(r.combatRevision, combatRevision + 1);
        EXPECT_EQ(roundsWorldRevision(fight), revision);
        EXPECT_TRUE(fight.journey.party.roster.characters[0] == before);
        combatRevision = r.combatRevision;
        r = combat.service(combat.ticket());
    }
    // Two unfinished calls and the final one make at least three. However many there are, the
    // outcome is published once, as the world revision shows.
    EXPECT_GE(unfinished, 2);
    EXPECT_EQ(r.status, 8u);  // a lone member does not survive 150 dice
    EXPECT_EQ(roundsWorldRevision(fight), revision + 1);
    EXPECT_FALSE(fight.journey.party.roster.characters[0] == before);
}

// ---- a member's attack ----

TEST(CombatRoundAttack, aKillInBeatsShowsTheAttackThenTheDamage) {
    CombatJourney fight(1, 1, CombatJourney::kSeed, roundsFeebleWalker());
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    RoundsSounds sounds;
    sounds.bind(combat);
    const std::size_t target = CombatJourney::kContactActors[0];
    // Status 1 says that the attack has only been started. The service calls below resolve it.
    ASSERT_EQ(combat.command(combat.ticket(), VornCombatCommand::Attack).status, 1u);

    const VornCombatResult shown = combat.servicePresented(combat.ticket(), 0);
    EXPECT_EQ(shown.status, 1u);
    EXPECT_EQ(shown.beat, 3u);
    // The result already tells the outcome while the actor still has its 1 hit point: the attack
    // beat is shown before the damage is applied.
    EXPECT_EQ(shown.targetHpAfter, 0);
    EXPECT_EQ(fight.actors().at(target).hp.get(), 1u);  // not yet applied
    EXPECT_EQ(sounds.weapon, 0);
    EXPECT_FALSE(combat.attackImpactSnapshot().has_value());

    combat.attackPresented(combat.ticket(), 0);
    const VornCombatResult damage = combat.servicePresented(combat.ticket(), 110);
    EXPECT_EQ(damage.beat, 4u);
    EXPECT_EQ(fight.actors().at(target).hp.get(), 0u);
    // The weapon sound belongs to the damage beat. It was silent at the attack beat and must not
    // sound again when the step settles.
    EXPECT_EQ(sounds.weapon, 1);
    ASSERT_TRUE(combat.attackImpactSnapshot().has_value());
    // The actor is already at 0 here, so the presentation needs this snapshot to draw the monster
    // as it stood when struck. It exists only during the damage beat.
    EXPECT_EQ(combat.attackImpactSnapshot()->hp.get(), 1u);  // the monster before the damage

    combat.attackPresented(combat.ticket(), 110);
    // Shown at 110, the damage beat is held for the ticks at 165 and 220. Settling then reports
    // the drop and the experience and marks the actor defeated.
    const VornCombatResult settled = combat.servicePresented(combat.ticket(), 220);
    EXPECT_EQ(settled.status, 2u);
    EXPECT_EQ(settled.beat, 0u);
    EXPECT_EQ(settled.dropPresent, 1u);
    EXPECT_EQ(settled.memberEffectCount, 1u);
    EXPECT_EQ(sounds.weapon, 1);
    EXPECT_EQ(std::count(sounds.effects.begin(), sounds.effects.end(), 4u), 1);  // the drop's effect
    EXPECT_EQ(fight.actors().at(target).life.get(), VornActor::kDefeated);
    EXPECT_FALSE(combat.attackImpactSnapshot().has_value());
}

TEST(CombatRoundAttack, anAttackWithoutDamageShowsNoBeatAndNoWeaponSound) {
    SyntheticRegion files = roundsFeebleWalker();
    files.monsters[SyntheticRegion::kWalker].resistances[6] = 100;  // immune to weapons
    files.monsters[SyntheticRegion::kWalker].baseHp = 9;
    for (const bool presented : {false, true}) {
        SCOPED_TRACE(presented);
        CombatJourney fight(1, 1, CombatJourney::kSeed, files);
        ASSERT_EQ(fight.begin().status, 2u);
        VornCombat& combat = *fight.combat;
        RoundsSounds sounds;
        sounds.bind(combat);
        ASSERT_EQ(combat.command(combat.ticket(), VornCombatCommand::Attack).status, 1u);
        // With no damage to show, the paced call settles the attack at once with status 2, just as
        // the plain one does.
        const VornCombatResult r =
            presented ? combat.servicePresented(combat.ticket(), 0) : combat.service(combat.ticket());
        EXPECT_EQ(r.status, 2u);
        EXPECT_EQ(r.beat, 0u);
        EXPECT_EQ(r.damage, 0);
        // Which of the two impacts comes up is left open. Both go with zero damage, and the test
        // depends on nothing more.
        EXPECT_TRUE(r.impact == 3u || r.impact == 4u);
        EXPECT_EQ(r.targetHpAfter, 9);
        EXPECT_EQ(r.dropPresent, 0u);
        EXPECT_EQ(r.memberEffectCount, 0u);
        EXPECT_EQ(sounds.weapon, 0);
        EXPECT_EQ(fight.actors().at(CombatJourney::kContactActors[0]).hp.get(), 9u);
    }
}

TEST(CombatRoundAttack, aScriptedDeathIsPublishedWithTheKill) {
    // Species 89 leaves the party a story quest item (counter 8) when it dies.
    CombatJourney fight(1, 1, CombatJourney::kSeed, roundsAsSpecies(roundsFeebleWalker(), 89));
    ASSERT_EQ(fight.actors().at(CombatJourney::kContactActors[0]).monsterId, 89u);
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    const std::uint32_t before = fight.journey.party.questItems.counts[8];
    const std::vector<VornCombatResult> results = roundsDrive(combat, false);
    // The quest item changes the party in the middle of a fight, and a party changed from outside
    // makes a step fail. Reaching phase 9 shows that this change was taken as the fight's own.
    ASSERT_EQ(combat.phase(), 9u) << "the kill must leave the combat exact";
    EXPECT_EQ(fight.journey.party.questItems.counts[8], before + 1);
    EXPECT_EQ(results.back().status, 7u);
}

TEST(CombatRoundAttack, experienceEffectsOnlyForMembersWhoGainIt) {
    CombatJourney fight(2, 1, CombatJourney::kSeed, roundsFeebleWalker());
    // The second member is out of the fight and takes no share.
    VornCharacter& fallen = fight.journey.party.roster.characters[fight.journey.party.party.members[1]];
    // The condition is set before the fight begins, so the member is already out when the fight
    // takes in the party.
    fallen.conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    ASSERT_EQ(combat.command(combat.ticket(), VornCombatCommand::Attack).status, 1u);
    const VornCombatResult kill = combat.service(combat.ticket());
    ASSERT_EQ(kill.targetHpAfter, 0);
    ASSERT_EQ(kill.memberEffectCount, 1u);
    EXPECT_EQ(kill.memberEffects[0].identity, fight.journey.party.party.members[0]);
}

// ---- round starts ----

TEST(CombatRoundStart, aMonsterFirstRoundDefersTheMovementAndTheMinute) {
    SyntheticRegion files = roundsFastWalker();
    files.monsters[SyntheticRegion::kWalker].damage = 1;  // the member survives
    CombatJourney fight(1, 1, CombatJourney::kSeed, files);
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    // The walker's two attacks, then the member blocks: the round is over.
    while (combat.phase() == 4) {
        // The assertion also bounds the loop: a step that does not complete leaves the test
        // instead of repeating.
        ASSERT_EQ(combat.service(combat.ticket()).status, 2u);
    }
    ASSERT_EQ(combat.phase(), 1u);
    ASSERT_EQ(combat.command(combat.ticket(), VornCombatCommand::Block).status, 2u);
    // Pending 3 means that the next service call starts a round.
    ASSERT_EQ(combat.pending(), 3u);

    const std::uint16_t minute = roundsMinute(fight);
    const std::uint64_t revision = roundsWorldRevision(fight);
    // The monster is first again, so this call only hands it the turn. The movement and the minute
    // wait until phase 5, just before the member acts.
    const VornCombatResult begun = combat.service(combat.ticket());
    EXPECT_EQ(begun.status, 1u);
    EXPECT_EQ(begun.phase, 4u);
    EXPECT_EQ(begun.pending, 2u);
    EXPECT_EQ(begun.blocking, 0u);  // the member's Block ended with the round
    EXPECT_EQ(roundsMinute(fight), minute);
    EXPECT_EQ(roundsWorldRevision(fight), revision);

    while (combat.phase() == 4) {
        ASSERT_EQ(combat.service(combat.ticket()).status, 2u);
    }
    ASSERT_EQ(combat.phase(), 5u);
    // This is the deferred part of the round start. It spends the minute, reports the regional
    // observation and then gives the turn to the member.
    const VornCombatResult round = combat.service(combat.ticket());
    EXPECT_EQ(round.status, 2u);
    EXPECT_EQ(round.operation, 8u);
    ASSERT_TRUE(round.rangedObservation);
    EXPECT_EQ(round.rangedObservation->characters.count, 1u);
    EXPECT_EQ(roundsMinute(fight), minute + 1);
    EXPECT_EQ(combat.phase(), 1u);  // the member keeps the turn
    EXPECT_EQ(combat.participant(), 0);
}

TEST(CombatRoundStart, aRoundNobodyCanActInSpendsNoMinute) {
    SyntheticRegion files;
    files.monsters[SyntheticRegion::kWalker].speed = 1;
    files.monsters[SyntheticRegion::kWalker].attacks = 0;  // nothing wakes the sleeper
    CombatJourney fight(1, 1, CombatJourney::kSeed, files);
    // The only member sleeps: in the fight, but never acting.
    fight.journey.party.roster.characters[0].conditions[static_cast<std::size_t>(VornCondition::Asleep)] = 1;
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    ASSERT_EQ(combat.phase(), 4u);
    while (combat.phase() == 4) {
        ASSERT_EQ(combat.service(combat.ticket()).status, 2u);
    }
    ASSERT_EQ(combat.pending(), 3u);
    const std::uint16_t minute = roundsMinute(fight);
    const std::uint64_t revision = roundsWorldRevision(fight);
    const std::uint64_t combatRevision = combat.result().combatRevision;
    const VornCombatResult r = combat.service(combat.ticket());
    EXPECT_EQ(r.status, 1u);
    // The combat revision still rises, so earlier tickets go stale although neither the minute nor
    // the world has changed.
    EXPECT_EQ(r.combatRevision, combatRevision + 1);
    EXPECT_EQ(combat.phase(), 4u);
    EXPECT_EQ(roundsMinute(fight), minute);
    EXPECT_EQ(roundsWorldRevision(fight), revision);
}

TEST(CombatRoundStart, woundedIceTrollsHealWhenARoundBegins) {
    SyntheticRegion files;
    files.monsters[SyntheticRegion::kWalker].speed = 1;
    CombatJourney fight(1, 1, CombatJourney::kSeed, roundsAsSpecies(files, 53));
    VornActor& troll = fight.actors().at(CombatJourney::kContactActors[0]);
    ASSERT_EQ(troll.monsterId, 53u);
    // The wound is set before the beginning, so the fight starts from it. An actor changed later
    // could be taken for outside interference.
    troll.hp = 5;
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    ASSERT_EQ(combat.command(combat.ticket(), VornCombatCommand::Block).status, 2u);
    while (combat.phase() == 4) {
        ASSERT_EQ(combat.service(combat.ticket()).status, 2u);
    }
    ASSERT_EQ(combat.pending(), 3u);
    // Still 5 after the troll's own turns: the healing belongs to the start of the round and not
    // to its attacks.
    EXPECT_EQ(fight.actors().at(CombatJourney::kContactActors[0]).hp.get(), 5u);
    const std::uint64_t revision = roundsWorldRevision(fight);
    const VornCombatResult r = combat.service(combat.ticket());
    EXPECT_EQ(r.status, 2u);
    EXPECT_EQ(fight.actors().at(CombatJourney::kContactActors[0]).hp.get(), 30u);
    EXPECT_EQ(roundsWorldRevision(fight), revision + 2);  // the healing, then the round step
}

// ---- shots of the monsters out of contact ----

TEST(CombatRoundShots, anArcherInLineShootsAndItsStrikeIsShown) {
    SyntheticRegion files = roundsFeebleWalker();
    // With 200 hit points the walker in contact stays alive whatever happens, so the round is
    // reached where the archer can shoot.
    files.monsters[SyntheticRegion::kWalker].baseHp = 200;
    CombatJourney fight(1, 1, CombatJourney::kSeed, files);
    // The archer two cells south of the party, alerted.
    VornActor& archer = fight.actors().at(1);
    archer.x = fight.journey.camera.x;
    // Sharing the party's column is what puts the archer in line, and two cells away it is out of
    // contact and has to shoot.
    archer.y = fight.journey.camera.y + 2;
    archer.alerted = 1;
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    ASSERT_EQ(combat.command(combat.ticket(), VornCombatCommand::Block).status, 2u);
    while (combat.phase() == 4) {
        ASSERT_EQ(combat.service(combat.ticket()).status, 2u);
    }
    ASSERT_EQ(combat.pending(), 3u);

    const std::uint64_t revision = roundsWorldRevision(fight);
    const VornCombatResult volley = combat.service(combat.ticket());
    EXPECT_EQ(volley.status, 1u);
    EXPECT_EQ(volley.operation, 8u);
    ASSERT_TRUE(volley.rangedObservation);
    EXPECT_EQ(volley.rangedObservation->kind, VornRegionalObservation::kShots);
    EXPECT_EQ(volley.rangedObservation->shotCount, 1u);
    EXPECT_EQ(roundsWorldRevision(fight), revision + 1);  // the monsters' move is published
    EXPECT_FALSE(combat.rangedPortrait().has_value());

    // Unshown, the volley holds the round.
    combat.rangedPresented(combat.ticket(), false);
    // Reporting the volley as not shown does not release it: the service call brings no new
    // observation. Only the acknowledgement with true leads on to the strike.
    EXPECT_EQ(combat.service(combat.ticket()).rangedObservation, nullptr);
    combat.rangedPresented(combat.ticket(), true);
    const VornCombatResult strike = combat.service(combat.ticket());
    EXPECT_EQ(strike.status, 1u);
    ASSERT_TRUE(strike.rangedObservation);
    EXPECT_EQ(strike.rangedObservation->kind, VornRegionalObservation::kStrike);
    const auto portrait = combat.rangedPortrait();
    ASSERT_TRUE(portrait.has_value());
    EXPECT_EQ(portrait->image, files.monsters[SyntheticRegion::kArcher].image);
    ASSERT_TRUE(strike.rangedObservation->struckMember.has_value());
    // The portrait joins the archer's image to the member it struck. There was none during the
    // volley, and it is gone again when the round settles.
    EXPECT_EQ(portrait->member, *strike.rangedObservation->struckMember);

    combat.rangedPresented(combat.ticket(), true);
    VornCombatResult r = combat.service(combat.ticket());
    while (r.status == 1u) {
        combat.rangedPresented(combat.ticket(), true);
        r = combat.service(combat.ticket());
    }
    // The lone member may fall to the shot, so a defeat is as valid an ending here as a completed
    // round.
    EXPECT_TRUE(r.status == 2u || r.status == 8u);
    ASSERT_TRUE(r.rangedObservation);
    EXPECT_EQ(r.rangedObservation->shotCount, 1u);
    EXPECT_FALSE(combat.rangedPortrait().has_value());
    EXPECT_THROW(combat.rangedPresented(VornCombat::Ticket{}, true), std::invalid_argument);
}

// ---- failures ----

TEST(CombatRoundFailure, aThrowingProbeFailsTheStepAsAPreparationFailure) {
    CombatJourney fight(1, 1, CombatJourney::kSeed, roundsFastWalker());
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    int calls = 0;
    combat.setProbe([&calls] {
        // Throwing on the third call lets the step get under way first, and requires that one step
        // consults the probe at least three times. The exception does not reach the caller: it
        // becomes status 5, and the journey enters phase 12 along with the combat.
        if (++calls == 3) {
            throw std::runtime_error("probe refused");
        }
    });
    const VornCombatResult failed = combat.service(combat.ticket());
    EXPECT_EQ(failed.status, 5u);
    EXPECT_EQ(failed.failure, 2u);
    EXPECT_EQ(combat.phase(), 12u);
    EXPECT_EQ(fight.journey.world->session.journeyPhase.get(), 12u);
}

TEST(CombatRoundFailure, aProbeThatChangesThePartyFailsWithStateChanged) {
    CombatJourney fight(1, 1, CombatJourney::kSeed, roundsFastWalker());
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    // The probe writes to the party while the step is being prepared. The step notices that its
    // starting state no longer holds and reports failure 1, where a throwing probe gives 2.
    combat.setProbe([&fight] { fight.journey.party.roster.characters[0].currentHp = 1; });
    const VornCombatResult failed = combat.service(combat.ticket());
    EXPECT_EQ(failed.status, 5u);
    EXPECT_EQ(failed.failure, 1u);
    EXPECT_EQ(combat.phase(), 12u);
}

TEST(CombatRoundFailure, theEndNeedsAnAccountedKill) {
    CombatJourney fight(1, 1, CombatJourney::kSeed, roundsFeebleWalker());
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    ASSERT_EQ(combat.command(combat.ticket(), VornCombatCommand::Attack).status, 1u);
    ASSERT_EQ(combat.service(combat.ticket()).pending, 4u);
    // Only a kill or a spell's relocation may end a fight: without either
    // the End step is a preparation failure.
    combat.impl().lethalPublished = false;
    const VornCombatResult failed = combat.service(combat.ticket());
    EXPECT_EQ(failed.status, 5u);
    EXPECT_EQ(failed.failure, 2u);
    EXPECT_EQ(combat.phase(), 12u);
}

TEST(CombatRoundFailure, acknowledgementsNeedACurrentExactTicket) {
    CombatJourney fight(1, 1, CombatJourney::kSeed, roundsFastWalker());
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    const VornCombat::Ticket old = combat.ticket();
    ASSERT_EQ(combat.servicePresented(old, 0).beat, 1u);
    const VornCombatResult before = combat.result();
    // Acknowledgements return no result that could carry a status, so a stale ticket makes them
    // throw. The query prepareAttackDraw answers false instead, and the stored result stays the
    // same in each case.
    EXPECT_THROW(combat.attackPresented(old, 0), std::invalid_argument);
    EXPECT_THROW(combat.rangedPresented(old, true), std::invalid_argument);
    EXPECT_FALSE(combat.prepareAttackDraw(old, 0));
    EXPECT_EQ(combat.result(), before);
}

// ---- target selection ----

TEST(CombatRoundTarget, selectsAContactSlotOnlyInAMemberTurn) {
    SyntheticRegion files;
    // Both monsters are slowed so that the member opens the fight, because a target can be chosen
    // only in phase 1.
    files.monsters[SyntheticRegion::kWalker].speed = 1;
    files.monsters[SyntheticRegion::kArcher].speed = 1;
    CombatJourney fight(1, 2, CombatJourney::kSeed, files);
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    ASSERT_EQ(combat.phase(), 1u);
    const auto contacts = combat.contacts();
    ASSERT_TRUE(contacts[1].has_value());
    ASSERT_FALSE(contacts[2].has_value());
    EXPECT_EQ(combat.selectedTarget(), contacts[0]->identity);

    const VornCombat::Ticket stale = combat.ticket();
    const VornCombatResult before = combat.result();
    // Slot 2 is empty and 3 is not a usable slot. Both are refused with status 3, and the first
    // contact remains the target.
    for (const std::uint32_t slot : {2u, 3u}) {
        EXPECT_EQ(combat.selectTarget(combat.ticket(), slot).status, 3u);
    }
    EXPECT_EQ(combat.result(), before);
    const VornCombatResult chosen = combat.selectTarget(combat.ticket(), 1);
    EXPECT_EQ(chosen.status, 2u);
    // Choosing a target counts as a step of the combat but publishes nothing to the world. It also
    // replaces the ticket, which is why the one taken earlier is answered with 4 below.
    EXPECT_EQ(chosen.combatRevision, before.combatRevision + 1);
    EXPECT_EQ(chosen.worldRevision, before.worldRevision);
    EXPECT_EQ(combat.selectedTarget(), contacts[1]->identity);
    EXPECT_EQ(combat.selectTarget(stale, 0).status, 4u);

    // The member's Attack aims at the chosen monster.
    const VornCombatResult attack = combat.command(combat.ticket(), VornCombatCommand::Attack);
    EXPECT_EQ(attack.targetIdentity, contacts[1]->identity);
    EXPECT_EQ(combat.selectTarget(combat.ticket(), 0).status, 3u);  // a step runs
}

TEST(CombatRoundTarget, boundaryWorkInFlightFailsTheSelection) {
    SyntheticRegion files;
    files.monsters[SyntheticRegion::kWalker].speed = 1;
    CombatJourney fight(1, 1, CombatJourney::kSeed, files);
    ASSERT_EQ(fight.begin().status, 2u);
    VornCombat& combat = *fight.combat;
    // The slot and the ticket are both good here. Work still held at the boundary turns the call
    // into a failure that ends the fight in phase 12, not into a refusal that could be tried
    // again.
    fight.boundary.hold(VornCombatBoundary::Work::ItemUse);
    const VornCombatResult failed = combat.selectTarget(combat.ticket(), 0);
    EXPECT_EQ(failed.status, 5u);
    EXPECT_EQ(failed.failure, 1u);
    EXPECT_EQ(combat.phase(), 12u);
}

}  // namespace
}  // namespace kestrin
