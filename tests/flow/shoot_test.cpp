// Shoot over a real journey of the synthetic region: who may shoot, the
// turns a Shoot takes instead of a volley (an arrival, an approach pulse),
// the sweep with its strikes, kills and shared experience, the frames a
// strike needs, the turn's time and the input and idle hand-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "flow/actions/shoot_candidate.h"
#include "flow/journey/encounter_flow.h"
#include "host/diagnostic_notice.h"
#include "model/party_state.h"
#include "model/world.h"
#include "support/flow/journey_setup.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::SyntheticRegion;

constexpr std::uint64_t kShootWalker = 0;  // the region's placement 0
constexpr std::uint8_t kShootBow = 30;     // the first missile weapon
constexpr std::uint8_t kShootMissileSlot = 4;

// A built developer journey at the region's entry (9, 11), facing west (or
// the new game's in the start town, an indoor map).
struct ShootRig {
    explicit ShootRig(fixtures::JourneyStart start = fixtures::JourneyStart::DeveloperJourney) : journey(start) {
        journey.build();
    }

    VornEncounterFlow& flow() { return *journey.flow; }
    VornPartyLanes<std::uint8_t> lanes() const { return journey.party.party.activeOrder(); }
    std::vector<VornActor>& actors() { return journey.world->session.mutableMonsters(SyntheticRegion::kRegion); }
    VornActor& walker() { return actors().at(kShootWalker); }

    // Every member of the party carries a bow in the missile slot.
    void armParty() {
        const VornPartyLanes<std::uint8_t> order = lanes();
        for (std::size_t lane = 0; lane < order.count; ++lane) {
            VornItem& bow = journey.party.roster.at(order.lanes[lane]).weapons[0];
            bow.id = kShootBow;
            bow.frame = kShootMissileSlot;
            bow.state = 0;
            bow.material = 0;
        }
        flow().retainJourney();
    }
    // The walker stands `ahead` cells west of the party, hurt down to `hp`
    // when given (its full hit points otherwise).
    void placeWalker(std::int32_t ahead, std::optional<std::uint32_t> hp = std::nullopt) {
        walker().x = SyntheticRegion::kEntryX - ahead;
        walker().y = SyntheticRegion::kEntryY;
        if (hp.has_value()) {
            walker().hp = *hp;
        }
        flow().retainJourney();
        fixtures::showJourneyFrame(journey);
    }
    std::vector<std::uint64_t> effects() const {
        std::vector<std::uint64_t> numbers;
        for (const VornJourneySoundRequest& request : journey.sounds) {
            if (request.operation == VornJourneySoundOperation::Effect) {
                numbers.push_back(request.number);
            }
        }
        return numbers;
    }
    std::uint32_t minuteOfDay() const { return journey.party.gameplayContext->minutes.get(); }
    // The frame hand-off as the event flow runs it: a tick passes, a frame
    // that was asked for is shown, an idle pulse follows with a new frame.
    void pulse() {
        journey.milliseconds += 55;
        if (flow().shoot && !flow().shoot->presented) {
            flow().projectilesPresented();
        }
        flow().idle(++frame);
    }
    // Pulses until the shot is gone; false after `limit` pulses.
    bool runShot(std::size_t limit = 400) {
        for (std::size_t i = 0; i < limit && flow().shoot; ++i) {
            pulse();
        }
        return !flow().shoot;
    }

    FlowJourney journey;
    std::uint64_t frame = 0;
};

std::vector<std::string> shootNoticesLogged;
void shootNoticeSink(const std::string& text) { shootNoticesLogged.push_back(text); }

// The refusal sounds, and says so too, on the view and in the log's
// notices: with the sound off the sound alone tells nothing.
TEST(VornEncounterFlowShoot, aPartyWithoutMissilesHearsAndReadsTheRefusal) {
    ShootRig rig;
    rig.placeWalker(1);
    const std::uint64_t generation = rig.flow().flowGeneration;
    const std::uint32_t phase = rig.flow().journeyPhase();
    shootNoticesLogged.clear();
    const DiagnosticNoticeSink sink = std::exchange(diagnosticNoticeSink, &shootNoticeSink);

    EXPECT_TRUE(rig.flow().beginShoot());
    diagnosticNoticeSink = sink;
    EXPECT_EQ(rig.effects(), std::vector<std::uint64_t>{21});
    EXPECT_FALSE(rig.flow().shoot);
    EXPECT_EQ(rig.flow().journeyPhase(), phase);
    EXPECT_EQ(rig.flow().flowGeneration, generation);
    EXPECT_TRUE(rig.flow().projectiles.empty());
    EXPECT_EQ(rig.flow().playerNotice(), kVornNoShooterNotice);
    EXPECT_EQ(shootNoticesLogged, std::vector<std::string>{kVornNoShooterNotice});
}

TEST(VornEncounterFlowShoot, refusalsChangeNothing) {
    struct Case {
        const char* name;
        void (*set)(VornEncounterFlow&);
    };
    const std::vector<Case> cases = {
        {"notice held", [](VornEncounterFlow& f) { f.noticeHeld = true; }},
        {"busy", [](VornEncounterFlow& f) { f.busy = true; }},
        {"not a journey", [](VornEncounterFlow& f) { f.journeyMode = false; }},
        {"shot installed", [](VornEncounterFlow& f) { f.shoot = std::make_unique<VornShootCandidate>(); }},
        {"stopped", [](VornEncounterFlow& f) { f.encounterState.engagement = 2u; }},
        {"work held", [](VornEncounterFlow& f) { f.holdJourneyWork(VornCombatBoundary::Work{3}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShootRig rig;
        rig.armParty();
        rig.placeWalker(1);
        c.set(rig.flow());
        const std::uint64_t generation = rig.flow().flowGeneration;
        EXPECT_FALSE(rig.flow().beginShoot());
        EXPECT_TRUE(rig.effects().empty());
        EXPECT_EQ(rig.flow().flowGeneration, generation);
        EXPECT_TRUE(rig.flow().projectiles.empty());
    }
}

TEST(VornEncounterFlowShoot, aMonsterInThePartysCellMakesAnEngagedArrivalWithoutProjectiles) {
    ShootRig rig;
    rig.armParty();
    rig.placeWalker(0);

    EXPECT_TRUE(rig.flow().beginShoot());
    EXPECT_EQ(rig.flow().journeyPhase(), VornEncounterFlow::kEngagedPhase);
    EXPECT_TRUE(rig.flow().attachHeld);
    EXPECT_EQ(rig.flow().encounterState.engagement.get(), 1u);
    EXPECT_FALSE(rig.flow().shoot);
    EXPECT_TRUE(rig.flow().projectiles.empty());
    EXPECT_TRUE(rig.effects().empty());
}

TEST(VornEncounterFlowShoot, pendingApproachStepsRunOnePulseAndHoldTheTransition) {
    ShootRig rig;
    rig.armParty();
    rig.placeWalker(3);
    rig.flow().encounterState.pendingSteps = 2u;
    rig.flow().retainJourney();

    EXPECT_TRUE(rig.flow().beginShoot());
    EXPECT_TRUE(rig.flow().transitionHeld);
    EXPECT_FALSE(rig.flow().shoot);
    EXPECT_LT(rig.flow().encounterState.pendingSteps.get(), 2u);
    EXPECT_FALSE(rig.flow().journeyMutable());

    // The held transition admits the next Shoot, which clears it.
    rig.flow().encounterState.pendingSteps = 0u;
    rig.flow().retainJourney();
    EXPECT_TRUE(rig.flow().beginShoot());
    EXPECT_FALSE(rig.flow().transitionHeld);
    ASSERT_TRUE(rig.flow().shoot);
    EXPECT_EQ(rig.flow().journeyPhase(), VornEncounterFlow::kShootPhase);
}

TEST(VornEncounterFlowShoot, aStartedShotFliesOneMissilePerShooterAtTheTargetsAhead) {
    ShootRig rig;
    rig.armParty();
    rig.placeWalker(1);
    const std::uint64_t generation = rig.flow().flowGeneration;

    EXPECT_TRUE(rig.flow().beginShoot());
    ASSERT_TRUE(rig.flow().shoot);
    const VornShootCandidate& shot = *rig.flow().shoot;
    EXPECT_EQ(rig.flow().journeyPhase(), VornEncounterFlow::kShootPhase);
    EXPECT_EQ(rig.flow().flowGeneration, generation + 1);
    EXPECT_EQ(rig.effects(), std::vector<std::uint64_t>{49});
    EXPECT_EQ(shot.minutes, 10u);  // outdoors
    EXPECT_EQ(shot.laneCount, rig.lanes().count);
    ASSERT_EQ(rig.flow().projectiles.size(), shot.laneCount);
    for (std::uint32_t lane = 0; lane < shot.laneCount; ++lane) {
        const VornProjectileAppearance& missile = rig.flow().projectiles[lane];
        EXPECT_EQ(missile.column, lane);
        EXPECT_EQ(missile.row, 0u);
        EXPECT_EQ(missile.endRow, 3);
        EXPECT_EQ(missile.resource, 11u);
        EXPECT_EQ(missile.alternate, 0u);
        EXPECT_TRUE(missile.visible);
        EXPECT_TRUE(shot.shooters[lane]);
    }
    // Row 1, the middle column: the walker one cell ahead.
    std::size_t engaged = 0;
    for (std::uint32_t slot = 0; slot < VornShootCandidate::kSlots; ++slot) {
        engaged += shot.targets[slot].has_value() ? 1 : 0;
    }
    EXPECT_EQ(engaged, 1u);
    bool walkerTargeted = false;
    for (std::uint32_t slot = 3; slot < 6; ++slot) {
        walkerTargeted = walkerTargeted || (shot.targets[slot].has_value() && shot.targets[slot]->index == kShootWalker);
    }
    EXPECT_TRUE(walkerTargeted);
    // The shot waits for its first frame: the idle step does nothing yet.
    EXPECT_FALSE(rig.flow().serviceShoot());
}

TEST(VornEncounterFlowShoot, aKillSharesTheExperienceOverEveryLaneAndTheTurnTakesTenMinutes) {
    ShootRig rig;
    rig.armParty();
    rig.placeWalker(1, 1);
    const VornPartyLanes<std::uint8_t> order = rig.lanes();
    std::vector<std::uint32_t> before;
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        before.push_back(rig.journey.party.roster.combatInputs.at(order.lanes[lane])->experience.get());
    }
    const std::uint32_t minute = rig.minuteOfDay();

    ASSERT_TRUE(rig.flow().beginShoot());
    ASSERT_TRUE(rig.runShot());

    const VornActor& walker = rig.walker();
    EXPECT_EQ(walker.hp.get(), 0u);
    EXPECT_NE(walker.life.get(), VornActor::kLive);
    EXPECT_EQ(rig.journey.world->session.accountedMonsters.count(walker.identity), 1u);
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        EXPECT_GT(rig.journey.party.roster.combatInputs.at(order.lanes[lane])->experience.get(), before[lane])
            << "lane " << lane;
    }
    EXPECT_EQ(rig.minuteOfDay(), (minute + 10) % 1440);
    EXPECT_EQ(rig.flow().journeyPhase(), VornEncounterFlow::kFrameHoldPhase);
    EXPECT_EQ(rig.flow().encounterState.pendingSteps.get(), 3u);
    EXPECT_TRUE(rig.flow().projectiles.empty());
    EXPECT_FALSE(rig.flow().busy);
    EXPECT_FALSE(rig.flow().failed);
}

TEST(VornEncounterFlowShoot, theTurnTakesOneMinuteIndoors) {
    ShootRig rig(fixtures::JourneyStart::NewGame);
    rig.armParty();
    fixtures::showJourneyFrame(rig.journey);
    const std::uint32_t minute = rig.minuteOfDay();
    ASSERT_TRUE(rig.flow().beginShoot());
    ASSERT_TRUE(rig.flow().shoot);
    EXPECT_EQ(rig.flow().shoot->minutes, 1u);
    ASSERT_TRUE(rig.runShot());
    EXPECT_EQ(rig.minuteOfDay(), minute + 1);
    EXPECT_EQ(rig.flow().journeyPhase(), VornEncounterFlow::kFrameHoldPhase);
}

TEST(VornEncounterFlowShoot, aNonLethalStrikeIsShownThenAppliedOnTheNextFrame) {
    ShootRig rig;
    rig.armParty();
    rig.placeWalker(1);
    const std::uint32_t full = rig.walker().hp.get();
    ASSERT_TRUE(rig.flow().beginShoot());
    VornEncounterFlow& flow = rig.flow();

    // Run until a strike with damage is being shown (step 1).
    std::size_t pulses = 0;
    while (flow.shoot && flow.shoot->step != 1 && pulses++ < 400) {
        rig.pulse();
    }
    ASSERT_TRUE(flow.shoot) << "no lane struck";
    ASSERT_TRUE(flow.shoot->physical.has_value());
    const std::int32_t damage = flow.shoot->physical->damage;
    ASSERT_GT(damage, 0);
    EXPECT_EQ(flow.animationCounter, 11u);
    EXPECT_FALSE(flow.shoot->presented);
    EXPECT_EQ(rig.walker().hp.get(), full);  // shown, not yet applied

    // Without a presented frame nothing more happens.
    rig.journey.milliseconds += 500;
    EXPECT_FALSE(flow.idle(++rig.frame));
    EXPECT_EQ(rig.walker().hp.get(), full);

    rig.pulse();  // the frame is shown; the damage is applied at its deadline
    while (flow.shoot && flow.shoot->step == 1 && pulses++ < 400) {
        rig.pulse();
    }
    EXPECT_EQ(rig.walker().hp.get(), full - static_cast<std::uint32_t>(damage));
    ASSERT_TRUE(flow.shoot);
    EXPECT_EQ(flow.shoot->step, 2u);
    EXPECT_FALSE(flow.shoot->presented);

    ASSERT_TRUE(rig.runShot());
    EXPECT_EQ(rig.walker().life.get(), VornActor::kLive);
    EXPECT_EQ(flow.journeyPhase(), VornEncounterFlow::kFrameHoldPhase);
}

// A strike on a target of the party's own row marks its slot: the damage
// first, then the missile's elemental share and its element as the second
// splat (empty for a plain missile). A monster in the party's cell turns the
// Shoot into an arrival, so the walker ahead is moved into slot 1 of the
// started shot to reach the mark.
TEST(VornEncounterFlowShoot, theHitMarkShowsTheMissilesElementalShareSecond) {
    constexpr std::uint8_t kShootFireMaterial = 8;  // 30 extra damage of the first element
    for (const std::uint8_t material : {std::uint8_t{0}, kShootFireMaterial}) {
        SCOPED_TRACE(static_cast<int>(material));
        ShootRig rig;
        rig.armParty();
        const VornPartyLanes<std::uint8_t> order = rig.lanes();
        for (std::size_t lane = 0; lane < order.count; ++lane) {
            rig.journey.party.roster.at(order.lanes[lane]).weapons[0].material = material;
        }
        rig.flow().retainJourney();
        rig.placeWalker(1);
        ASSERT_TRUE(rig.flow().beginShoot());
        VornEncounterFlow& flow = rig.flow();
        ASSERT_TRUE(flow.shoot && flow.shoot->targets[3].has_value());
        flow.shoot->targets[1] = flow.shoot->targets[3];
        flow.shoot->targets[3].reset();
        for (std::size_t pulses = 0; flow.shoot && flow.shoot->step != 1 && pulses < 400; ++pulses) {
            rig.pulse();
        }
        ASSERT_TRUE(flow.shoot) << "no lane struck";
        const VornPhysicalPlayerCandidate& strike = flow.shoot->physical.value();
        ASSERT_EQ(flow.shoot->slot, 1u);
        const VornScenePresentation::HitSplatLane& mark =
            rig.journey.world->presentation.hitSplats[1];
        EXPECT_EQ(mark.framesLeft, 3u);
        EXPECT_EQ(mark.side, 0u);  // slot 1 holds the monster of index 0
        EXPECT_EQ(mark.amount, strike.damage);
        if (material == 0) {
            EXPECT_EQ(mark.secondFrame, 0u);
            EXPECT_EQ(mark.secondAmount, 0);
        } else {
            EXPECT_EQ(mark.secondFrame, 1u);
            EXPECT_EQ(mark.secondAmount, strike.elementalDamage);
            EXPECT_GT(mark.secondAmount, 0);
            EXPECT_EQ(mark.amount, strike.physicalDamage + strike.elementalDamage);
        }
    }
}

TEST(VornEncounterFlowShoot, aLaneThatStrikesIsSpentForTheTargetsAfterIt) {
    ShootRig rig;
    rig.armParty();
    // Two walkers side by side one cell ahead: slots 3 and 4.
    VornActor& second = rig.actors().at(2);
    second.x = SyntheticRegion::kEntryX - 1;
    second.y = SyntheticRegion::kEntryY;
    rig.placeWalker(1);
    ASSERT_TRUE(rig.flow().beginShoot());
    VornEncounterFlow& flow = rig.flow();
    ASSERT_TRUE(flow.shoot->targets[3].has_value());
    ASSERT_TRUE(flow.shoot->targets[4].has_value());

    // Every strike shown (step 1), by slot: the lanes that struck there.
    std::array<std::vector<std::uint32_t>, 12> struck;
    for (std::size_t i = 0; i < 600 && flow.shoot && !flow.shoot->finishing; ++i) {
        rig.pulse();
        if (flow.shoot && flow.shoot->step == 1 && flow.shoot->slot < 12) {
            std::vector<std::uint32_t>& lanes = struck[flow.shoot->slot];
            if (lanes.empty() || lanes.back() != flow.shoot->lane) {
                lanes.push_back(flow.shoot->lane);
            }
        }
    }
    ASSERT_FALSE(struck[3].empty()) << "nobody struck the first walker";
    // With this seed some lanes miss the first walker; unspent, they fire on
    // at the second one and strike it.
    ASSERT_FALSE(struck[4].empty()) << "no lane fired on after a miss";
    for (const std::uint32_t lane : struck[4]) {
        EXPECT_EQ(std::count(struck[3].begin(), struck[3].end(), lane), 0) << "lane " << lane << " fired twice";
    }
    // Lanes fire in party order at each target.
    for (const auto& lanes : struck) {
        EXPECT_TRUE(std::is_sorted(lanes.begin(), lanes.end()));
    }
    EXPECT_TRUE(rig.runShot());
}
TEST(VornEncounterFlowShoot, theShootInputStartsTheShotAndIdlePulsesCarryItOut) {
    ShootRig rig;
    rig.armParty();
    rig.placeWalker(1, 1);
    EXPECT_TRUE(rig.flow().handle(ShootAction{}, 1, std::nullopt));
    ASSERT_TRUE(rig.flow().shoot);
    // Projectiles are in flight: other input waits.
    EXPECT_FALSE(rig.flow().handle(WaitAction{}, 2, std::nullopt));
    EXPECT_TRUE(rig.runShot());
    EXPECT_EQ(rig.flow().journeyPhase(), VornEncounterFlow::kFrameHoldPhase);
}

TEST(VornEncounterFlowShoot, aFailingStepClosesTheJourney) {
    ShootRig rig;
    rig.armParty();
    rig.placeWalker(1);
    ASSERT_TRUE(rig.flow().beginShoot());
    rig.flow().projectilesPresented();
    rig.journey.milliseconds += 500;
    // The slot names an actor the map no longer has at that index.
    rig.flow().shoot->retained = rig.actors().at(1);
    std::uint64_t time = 0;
    ASSERT_TRUE(rig.flow().prepareTime(rig.flow().ticket(), time));
    rig.flow().presentationTime = time;
    rig.flow().shoot->row = 1;
    EXPECT_THROW(rig.flow().serviceShoot(), std::logic_error);
    EXPECT_TRUE(rig.flow().failed);
    EXPECT_FALSE(rig.flow().busy);
}


TEST(VornEncounterFlowShoot, aPresentedJourneyFrameLetsTheShotStepTwoTicksLater) {
    ShootRig rig;
    rig.armParty();
    rig.placeWalker(1);
    ASSERT_TRUE(rig.flow().beginShoot());
    VornEncounterFlow& flow = rig.flow();
    ASSERT_FALSE(flow.shoot->presented);

    rig.journey.milliseconds += 10;
    ASSERT_TRUE(flow.prepareJourneyFrame(flow.ticket(), [] {}, false, true));
    ASSERT_TRUE(flow.presentJourney(flow.ticket()));
    EXPECT_TRUE(flow.shoot->presented);
    EXPECT_EQ(flow.shoot->stepDeadline, flow.counterDeadline(flow.lastFineTime, flow.presentationTime, 2));
    EXPECT_GT(flow.shoot->stepDeadline, flow.presentationTime);
    EXPECT_EQ(flow.journeyPhase(), VornEncounterFlow::kShootPhase);
    // Before the deadline the idle step waits; at it the sweep moves on.
    EXPECT_FALSE(flow.serviceShoot());
    rig.journey.milliseconds = flow.shoot->stepDeadline;
    EXPECT_TRUE(flow.idle(100));
}

TEST(VornEncounterFlowShoot, onlyTheRowsTheRayCrossesAreTargeted) {
    ShootRig rig;
    rig.armParty();
    // Facing east the mountains at (11, 11) end the ray; the archer behind
    // them at (12, 11) is never a target.
    rig.journey.camera.facing = VornDirection::East;
    rig.placeWalker(-1);
    const std::uint32_t archerHp = rig.actors().at(4).hp.get();
    ASSERT_TRUE(rig.flow().beginShoot());
    const VornShootCandidate& shot = *rig.flow().shoot;
    ASSERT_LT(shot.rows, 4u);
    for (std::uint32_t slot = 3 * shot.rows; slot < VornShootCandidate::kSlots; ++slot) {
        EXPECT_FALSE(shot.targets[slot].has_value()) << "slot " << slot;
    }
    for (const std::uint32_t row : shot.laneRow) {
        EXPECT_EQ(row, shot.rows - 1);
    }
    EXPECT_TRUE(rig.runShot());
    EXPECT_EQ(rig.actors().at(4).hp.get(), archerHp);
}

TEST(VornEncounterFlowShoot, aProjectileFlyingOnToAWallWithinRangeIsHeard) {
    struct Case {
        VornDirection facing;
        std::int32_t ahead;  // the walker's cells west of the party
        bool wallNear;
    };
    // West the view is open; east the mountains stand within the ray.
    for (const Case& c : {Case{VornDirection::West, 1, false}, Case{VornDirection::East, -1, true}}) {
        SCOPED_TRACE(static_cast<int>(c.facing));
        ShootRig rig;
        rig.armParty();
        rig.journey.camera.facing = c.facing;
        rig.placeWalker(c.ahead, 1);
        ASSERT_TRUE(rig.flow().beginShoot());
        EXPECT_EQ(rig.flow().shoot->wall <= 3, c.wallNear);
        ASSERT_TRUE(rig.runShot());
        // One kill leaves the later lanes unspent: they fly on to the wall.
        const std::vector<std::uint64_t> heard = rig.effects();
        EXPECT_EQ(std::count(heard.begin(), heard.end(), 46), c.wallNear ? 1 : 0);
    }
}

TEST(VornEncounterFlowShoot, anExhaustedApproachRevisionClosesTheJourneyAtTheFirstTarget) {
    ShootRig rig;
    rig.armParty();
    rig.placeWalker(1);
    ASSERT_TRUE(rig.flow().beginShoot());
    const std::uint64_t spent = std::numeric_limits<std::uint64_t>::max() - 2;
    rig.journey.world->session.approachRevision = spent;
    rig.flow().encounterState.revision = spent;
    rig.flow().retainJourney();
    const std::uint32_t hp = rig.walker().hp.get();
    std::string message;
    for (int i = 0; i < 50 && message.empty(); ++i) {
        try {
            rig.pulse();
        } catch (const std::overflow_error& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(message, "Shoot generation exhausted");
    EXPECT_TRUE(rig.flow().failed);
    EXPECT_FALSE(rig.flow().busy);
    EXPECT_EQ(rig.walker().hp.get(), hp);  // nothing of the target was stored
}

}  // namespace
}  // namespace kestrin
