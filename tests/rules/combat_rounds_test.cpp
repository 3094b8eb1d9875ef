// The round engine over the combat journey fixture: fights driven by the step
// driver go through whole rounds to a result, the same with and without the
// presentation's beats; the beats, the pacing, the settlement and the choice
// of target.
#include <gtest/gtest.h>

#include <vector>

#include "rules/combat.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;

// A walker of one hit point without armour or resistances, slower than the
// members, that drops gold and an item.
fixtures::SyntheticRegion roundsFeebleWalker() {
    fixtures::SyntheticRegion files;
    auto& walker = files.monsters[fixtures::SyntheticRegion::kWalker];
    walker.speed = 1;
    walker.baseHp = 1;
    walker.armorClass = 0;
    walker.resistances = {};
    walker.dropLevel = 4;
    walker.gold = 7;
    return files;
}

// Drives a begun fight as the encounter flow does: members attack, every
// other step is serviced (paced through the beats when `presented`), shown
// beats and shots are acknowledged. Returns every result.
std::vector<VornCombatResult> roundsDrive(VornCombat& combat, bool presented, int limit = 400) {
    std::vector<VornCombatResult> results;
    std::uint64_t now = 1000;
    for (int i = 0; i < limit; ++i) {
        const std::uint32_t phase = combat.phase();
        if (phase == 7 || phase >= 9) {
            break;
        }
        if (phase == 1) {
            results.push_back(combat.command(combat.ticket(), VornCombatCommand::Attack));
            continue;
        }
        const VornCombatResult r =
            presented ? combat.servicePresented(combat.ticket(), now) : combat.service(combat.ticket());
        results.push_back(r);
        if (r.beat != 0) {
            combat.attackPresented(combat.ticket(), now);
        }
        if (r.rangedObservation) {
            combat.rangedPresented(combat.ticket(), true);
        }
        now += 200;
    }
    return results;
}

TEST(CombatRounds, aKillEndsTheFightAndRetiresToExploration) {
    for (const bool presented : {false, true}) {
        SCOPED_TRACE(presented);
        CombatJourney fight(2, 1, CombatJourney::kSeed, roundsFeebleWalker());
        ASSERT_EQ(fight.begin().status, 2u);
        VornCombat& combat = *fight.combat;
        const std::vector<VornCombatResult> results = roundsDrive(combat, presented);
        ASSERT_EQ(combat.phase(), 9u);
        const VornCombatResult& end = results.back();
        EXPECT_EQ(end.status, 7u);
        EXPECT_EQ(end.operation, 9u);
        const VornCombatResult& kill = results[results.size() - 2];
        EXPECT_EQ(kill.status, 2u);
        EXPECT_EQ(kill.operation, 2u);
        EXPECT_EQ(kill.targetHpAfter, 0);
        EXPECT_EQ(kill.dropPresent, 1u);
        EXPECT_EQ(kill.memberEffectCount, 2u);
        EXPECT_EQ(kill.phase, 8u);
        EXPECT_EQ(kill.pending, 4u);
        EXPECT_EQ(fight.journey.world->session.accountedMonsters.size(), 1u);
        combat.retireJourney(combat.ticket(), fight.journey.state);
        EXPECT_EQ(fight.journey.world->session.journeyPhase.get(), 6u);
        EXPECT_EQ(fight.journey.state.engagement, 0u);
    }
}

TEST(CombatRounds, aLostFightIsTheSameWithAndWithoutBeats) {
    // Two members against two walkers of the real profile: the party falls.
    std::vector<std::uint64_t> cursors;
    for (const bool presented : {false, true}) {
        CombatJourney fight(2, 2);
        ASSERT_EQ(fight.begin().status, 2u);
        VornCombat& combat = *fight.combat;
        const std::vector<VornCombatResult> results = roundsDrive(combat, presented);
        EXPECT_EQ(combat.phase(), 10u);
        EXPECT_EQ(results.back().status, 8u);
        cursors.push_back(combat.random().cursor());
    }
    EXPECT_EQ(cursors[0], cursors[1]);
}

}  // namespace
}  // namespace kestrin
