// The fight's guarded callbacks over the combat journey fixture: flow code run
// against the fight's resources, what a callback that throws or changes
// watched state does to the fight, re-entry, the hand-over of resources and
// the scene preparation with its lighting.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/combat.h"
#include "rules/combat_impl.h"
#include "support/host/thrown_message.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;
using fixtures::SyntheticRegion;
using test::thrownBy;
using test::thrownWithKind;

// A begun fight of two members against one walker.
struct CombatGuardFight : CombatJourney {
    CombatGuardFight() : CombatJourney(2, 1) {
        if (begin().status != 2u) {
            throw std::runtime_error("the fixture expects the fight to begin");
        }
    }
    VornCombat& fight() { return *combat; }
};

TEST(CombatGuardCallback, runsFlowCodeAgainstTheFightsResources) {
    CombatGuardFight setup;
    VornCombat& combat = setup.fight();
    const VornCombat::Ticket ticket = combat.ticket();
    const VornRestoreGuard* before = combat.impl().guard.get();
    int calls = 0;

    combat.guardCallback(ticket, [&] {
        ++calls;
        EXPECT_TRUE(combat.impl().busy);
        // Loads go through the new guard and are admitted into it.
        EXPECT_TRUE(setup.journey.world->map(SyntheticRegion::kRegion).geometry.outdoor());
    });

    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(combat.impl().busy);
    EXPECT_NE(combat.impl().guard.get(), before);  // the callback's guard took over
    EXPECT_TRUE(combat.current(ticket));            // and published nothing
}

TEST(CombatGuardCallback, aThrowWhileTheGuardHoldsLeavesTheFightLive) {
    CombatGuardFight setup;
    VornCombat& combat = setup.fight();
    const VornCombat::Ticket ticket = combat.ticket();

    EXPECT_EQ(thrownBy([&] { combat.guardCallback(ticket, [] { throw std::runtime_error("flow refused"); }); }),
              "flow refused");

    EXPECT_EQ(combat.phase(), 1u);
    EXPECT_FALSE(combat.impl().busy);
    EXPECT_TRUE(combat.current(ticket));
}

TEST(CombatGuardCallback, aCallbackThatChangesWatchedStateFailsTheFight) {
    CombatGuardFight setup;
    VornCombat& combat = setup.fight();
    const VornCombat::Ticket ticket = combat.ticket();

    // A store past the guard: the new guard is no longer current when the
    // callback returns.
    EXPECT_EQ(thrownWithKind([&] {
                  combat.guardCallback(ticket, [&] { setup.journey.party.food = setup.journey.party.food + 1; });
              }),
              "logic error: preparation owner preimage changed");

    EXPECT_EQ(combat.phase(), 12u);
    EXPECT_EQ(combat.result().status, 5u);
    EXPECT_EQ(combat.result().failure, 1u);
    EXPECT_TRUE(combat.impl().guard->poisoned);
    EXPECT_FALSE(combat.impl().busy);
}

TEST(CombatGuardCallback, refusesStaleTicketsAndReentry) {
    CombatGuardFight setup;
    VornCombat& combat = setup.fight();
    const VornCombat::Ticket ticket = combat.ticket();
    const auto nothing = [] {};

    struct Case {
        const char* name;
        std::function<void()> inner;
        const char* message;
    };
    const Case cases[] = {
        {"a nested callback", [&] { combat.guardCallback(combat.ticket(), nothing); }, "Stale combat callback"},
        {"a nested scene preparation", [&] { combat.preparePresentation(combat.ticket(), nothing); },
         "Stale combat scene preparation"},
        {"a new probe", [&] { combat.setProbe(nothing); }, "cannot replace an in-flight probe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownBy([&] { combat.guardCallback(ticket, c.inner); }), c.message);
        EXPECT_EQ(combat.phase(), 1u);  // refused re-entry changes nothing
        EXPECT_TRUE(combat.current(ticket));
    }

    setup.boundary.release(VornCombatBoundary::Work::TownService,
                           setup.boundary.hold(VornCombatBoundary::Work::TownService));
    EXPECT_EQ(thrownBy([&] { combat.guardCallback(ticket, nothing); }), "Stale combat callback");
    EXPECT_EQ(thrownBy([&] { combat.preparePresentation(ticket, nothing); }), "Stale combat scene preparation");
    EXPECT_EQ(thrownBy([&] {
                  VornRestoreGuard flowGuard(*setup.journey.world, setup.journey.party, setup.journey.camera,
                                             setup.flags);
                  combat.inheritResources(combat.ticket(), flowGuard);
              }),
              "Stale combat resource handoff");  // the fight has begun
}

// The probe's guard is kept from draw to draw while the owners stay as it saw
// them; a probe that changes the world's caches on a later draw, with or
// without a revision the guards follow, still fails the fight.
TEST(CombatProbe, aProbeThatChangesTheCachesOnALaterDrawFailsTheFight) {
    struct Case {
        const char* name;
        std::function<void(VornWorld&)> change;
    };
    const std::vector<Case> cases{
        {"a cached map replaced (no revision)",
         [](VornWorld& world) {
             VornMap map = world.maps().at(SyntheticRegion::kRegion);
             map.geometry.trapDamage = static_cast<std::uint8_t>(map.geometry.trapDamage + 1);
             world.replaceCachedMap(SyntheticRegion::kRegion, map);
         }},
        {"a store announced into a cached map's memory (no revision)",
         [](VornWorld& world) {
             VornMutationWatch::write(&world.maps().at(SyntheticRegion::kRegion).geometry.trapDamage);
         }},
        {"the world's state revision raised (unannounced)", [](VornWorld& world) { ++world.stateRevision; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticRegion files;
        files.monsters[SyntheticRegion::kWalker].speed = 20;  // the walker acts first
        CombatJourney fight(1, 1, CombatJourney::kSeed, files);
        ASSERT_EQ(fight.begin().status, 2u);
        VornCombat& combat = *fight.combat;
        int calls = 0;
        combat.setProbe([&] {
            if (++calls == 3) {
                c.change(*fight.journey.world);
            }
        });
        const VornCombatResult failed = combat.service(combat.ticket());
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(failed.status, 5u);
        EXPECT_EQ(failed.failure, 1u);
        EXPECT_EQ(combat.phase(), 12u);
    }
}

TEST(CombatScenePreparation, unchangedLightingPublishesNothing) {
    CombatGuardFight setup;
    VornCombat& combat = setup.fight();
    const VornCombat::Ticket ticket = combat.ticket();
    const std::uint64_t worldRevision = setup.journey.world->session.approachRevision.get();
    bool preparing = false;

    combat.preparePresentation(ticket, [&] { preparing = setup.journey.world->presentation.refreshing; });

    EXPECT_TRUE(preparing);
    EXPECT_FALSE(setup.journey.world->presentation.refreshing);
    EXPECT_FALSE(setup.journey.world->presentation.refreshRequested);
    EXPECT_EQ(setup.journey.world->session.approachRevision.get(), worldRevision);
    EXPECT_TRUE(combat.current(ticket));
}

TEST(CombatScenePreparation, publishesTheLightAndExplorationOfATurnIntoTheFightsCopies) {
    // The entry cell costs one light count, and lane 0 explores.
    SyntheticRegion files;
    const std::size_t entry = SyntheticRegion::kEntryY * 16 + SyntheticRegion::kEntryX;
    files.regionDat.cellFlags[entry] = static_cast<std::uint8_t>(files.regionDat.cellFlags[entry] | 0x20);
    files.roster.records[0].skills[4] = 1;
    CombatJourney setup(2, 1, CombatJourney::kSeed, files);
    setup.journey.party.gameplayContext->lightResistances[0] = 3;
    ASSERT_EQ(setup.begin().status, 2u);
    VornCombat& combat = *setup.combat;
    // A turn asks for the scene to be prepared again.
    ASSERT_EQ(combat.rotate(combat.ticket(), NavigationAction{NavigationAction::TurnLeft}).status, 2u);
    const std::size_t explored = setup.journey.world->session.exploredTiles().size();
    const VornCombat::Ticket ticket = combat.ticket();
    std::uint16_t lightWhilePreparing = 0;

    combat.preparePresentation(ticket, [&] {
        lightWhilePreparing = setup.journey.party.gameplayContext->lightResistances[0].get();
    });

    EXPECT_EQ(lightWhilePreparing, 2);
    EXPECT_EQ(setup.journey.party.gameplayContext->lightResistances[0].get(), 2);
    EXPECT_GT(setup.journey.world->session.exploredTiles().size(), explored);
    EXPECT_TRUE(combat.current(ticket));  // the fight's copies follow the stores
}

}  // namespace
}  // namespace kestrin
