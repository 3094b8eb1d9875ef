// Spells that fly at monsters, cast outside combat: the confirmation
// installs the shot, Shoot's sweep lays out and strikes the targets while
// the cast holds the boundary, and the end of the flight hands the journey
// back to the cast, whose casting time then ends it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "flow/actions/shoot_candidate.h"
#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/flow/journey_setup.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::SyntheticRegion;
using Flow = VornEncounterFlow;

constexpr std::uint8_t kShotArrow = 20;    // Arcane, one target of the nearest row
constexpr std::uint8_t kShotSpread = 51;   // Arcane, from every lane
constexpr std::uint8_t kShotMoonRay = 48;  // Clerical, strikes, then heals the party
constexpr std::size_t kShotWalker = 0;     // the region's placement 0

// A developer journey at the region's entry (facing west) whose first
// member casts `spell`, with the walker `ahead` cells in front of the party.
struct CastShotRig {
    CastShotRig(VornCharacterClass characterClass, std::uint8_t spell, std::int32_t ahead) : flow(journey.build()) {
        fixtures::showJourneyFrame(journey);
        VornActor& walker = journey.world->session.mutableMonsters(SyntheticRegion::kRegion).at(kShotWalker);
        walker.x = SyntheticRegion::kEntryX - ahead;
        walker.y = SyntheticRegion::kEntryY;
        fixtures::makeCasterCharacter(caster(), {characterClass, 5, {spell}, 200});
        journey.party.purse->gems = 100;
        flow.guard = std::make_shared<VornRestoreGuard>(*journey.world, journey.party, journey.camera, journey.flags);
        flow.guard->adoptJourneyCoordination();
        slot = *VornLearnedSpellRules::slotForSpell(*VornLearnedSpellRules::categoryForClass(characterClass), spell);
    }

    VornCharacter& caster() { return journey.party.roster.at(journey.party.party.activeOrder().lanes[0]); }
    VornActor& walker() { return journey.world->session.mutableMonsters(SyntheticRegion::kRegion).at(kShotWalker); }

    bool cast() {
        if (!flow.beginCasting(flow.ticket())) {
            return false;
        }
        flow.authorizeCastingFrame(flow.ticket(), 1, frame);
        return flow.confirmCasting(flow.ticket(), 0, slot, 1, frame, 0);
    }
    // The frame hand-off as the event flow runs it, until the shot is gone.
    bool fly(std::size_t limit = 400) {
        for (std::size_t i = 0; i < limit && flow.shoot; ++i) {
            journey.milliseconds += 55;
            if (!flow.shoot->presented) {
                flow.projectilesPresented();
            }
            flow.idle(++frameId);
        }
        return !flow.shoot;
    }
    // Idle pulses until the cast is over.
    bool end(std::size_t limit = 50) {
        for (std::size_t i = 0; i < limit && flow.casting; ++i) {
            journey.milliseconds += 110;
            flow.idle(++frameId);
        }
        return !flow.casting;
    }

    FlowJourney journey;
    Flow& flow;
    std::uint64_t slot = 0;
    std::uint64_t frameId = 0;
    std::shared_ptr<const IndexedFrame> frame = std::make_shared<IndexedFrame>(320, 200);
};

TEST(CastShotTest, TheConfirmationInstallsTheShotUnderTheCastsWork) {
    CastShotRig rig(VornCharacterClass::Sorcerer, kShotArrow, 1);
    ASSERT_TRUE(rig.cast());
    ASSERT_TRUE(rig.flow.shoot);
    const VornShootCandidate& shot = *rig.flow.shoot;
    EXPECT_TRUE(shot.spellShot);
    EXPECT_EQ(shot.spell, kShotArrow);
    EXPECT_EQ(shot.caster, rig.journey.party.party.activeOrder().lanes[0]);
    EXPECT_EQ(shot.minutes, 10u);
    EXPECT_TRUE(shot.shooters[0]);
    EXPECT_FALSE(shot.shooters[1]);
    ASSERT_TRUE(shot.preparation.has_value());
    EXPECT_EQ(rig.flow.journeyPhase(), Flow::kCastingPhase);
    EXPECT_FALSE(rig.flow.boundary.quiet());  // the cast's work stays held while the spell flies
    EXPECT_TRUE(rig.flow.spellShotOwnsBoundary());
    if (shot.preparation->ready) {
        ASSERT_EQ(rig.flow.projectiles.size(), 1u);
        EXPECT_EQ(rig.flow.projectiles[0].endRow, 3);
        EXPECT_TRUE(rig.flow.projectiles[0].visible);
    }
}

TEST(CastShotTest, TheSpreadShotFliesFromEveryMember) {
    CastShotRig rig(VornCharacterClass::Sorcerer, kShotSpread, 1);
    ASSERT_TRUE(rig.cast());
    ASSERT_TRUE(rig.flow.shoot);
    const std::size_t members = rig.journey.party.party.activeOrder().count;
    ASSERT_GT(members, 1u);
    for (std::size_t lane = 0; lane < members; ++lane) {
        EXPECT_TRUE(rig.flow.shoot->shooters[lane]);
    }
    ASSERT_TRUE(rig.flow.shoot->preparation->ready);
    ASSERT_EQ(rig.flow.projectiles.size(), members);
    for (std::size_t n = 0; n < members; ++n) {
        EXPECT_EQ(rig.flow.projectiles[n].column, n);
    }
}

TEST(CastShotTest, TheFlightStrikesAndHandsTheJourneyBackToTheCast) {
    CastShotRig rig(VornCharacterClass::Sorcerer, kShotArrow, 1);
    const std::uint32_t hp = rig.walker().hp.get();
    ASSERT_GT(hp, 0u);
    ASSERT_TRUE(rig.cast());
    ASSERT_TRUE(rig.fly());
    ASSERT_TRUE(rig.flow.casting);
    EXPECT_TRUE(rig.flow.casting->effectPublished);
    EXPECT_EQ(rig.flow.journeyPhase(), Flow::kCastingPhase);
    EXPECT_TRUE(rig.flow.projectiles.empty());
    const bool struck = rig.walker().hp.get() < hp || rig.walker().life.get() != VornActor::kLive;
    EXPECT_TRUE(struck);
    EXPECT_TRUE(rig.flow.castingReady());
    ASSERT_TRUE(rig.end());
    EXPECT_EQ(rig.flow.journeyPhase(), Flow::kStepPendingPhase);
    EXPECT_TRUE(rig.flow.boundary.quiet());
}

TEST(CastShotTest, AShotWithNothingAheadStillEndsTheCast) {
    CastShotRig rig(VornCharacterClass::Sorcerer, kShotArrow, 9);  // far out of reach
    ASSERT_TRUE(rig.cast());
    ASSERT_TRUE(rig.fly());
    ASSERT_TRUE(rig.flow.casting);
    EXPECT_TRUE(rig.flow.casting->effectPublished);
    ASSERT_TRUE(rig.end());
    EXPECT_FALSE(rig.flow.failed);
}

TEST(CastShotTest, MoonRayHealsThePartyAfterItsFlight) {
    CastShotRig rig(VornCharacterClass::Cleric, kShotMoonRay, 1);
    const VornPartyLanes<std::uint8_t> order = rig.journey.party.party.activeOrder();
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        rig.journey.party.roster.at(order.lanes[lane]).currentHp = 1;
    }
    rig.flow.retainJourney();
    ASSERT_TRUE(rig.cast());
    // The portraits' sparkles play between the members: let them run out.
    for (std::size_t i = 0; i < 400 && rig.flow.shoot; ++i) {
        rig.journey.world->presentation.characterFeedback.fill({});
        rig.journey.world->presentation.hitSplats.fill({});
        rig.flow.retainJourney();
        ASSERT_TRUE(rig.fly(1) || rig.flow.shoot);
    }
    ASSERT_FALSE(rig.flow.shoot);
    ASSERT_TRUE(rig.flow.casting);
    EXPECT_TRUE(rig.flow.casting->effectPublished);
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        SCOPED_TRACE(lane);
        EXPECT_GT(rig.journey.party.roster.at(order.lanes[lane]).currentHp.get(), 1);
    }
}

}  // namespace
}  // namespace kestrin
