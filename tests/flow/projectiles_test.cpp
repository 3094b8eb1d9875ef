// The journey's projectiles over a real journey of the synthetic region: the
// monsters' shots an observation brings (their sounds, pictures and inward
// lanes), the portrait a strike marks, the animation that moves each
// projectile one row per presented frame, and the presentation hand-off to
// an installed shot.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "flow/actions/shoot_candidate.h"
#include "flow/journey/encounter_flow.h"
#include "model/world.h"
#include "rules/ranged_shot.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::SyntheticRegion;

// The region's placements 0 (a walker) and 1 (an archer).
constexpr std::uint64_t kProjectileWalker = 0;
constexpr std::uint64_t kProjectileArcher = 1;

// A built developer journey at the region's entry, facing west.
struct ProjectileJourney {
    // Building here means flow() and damageType() can follow the journey's pointers as soon as a
    // test has declared its rig.
    ProjectileJourney() { journey.build(); }

    VornEncounterFlow& flow() { return *journey.flow; }
    std::uint8_t facing() const { return static_cast<std::uint8_t>(journey.camera.facing); }

    // Gives a placement's monster another damage type; the flow then takes
    // the changed world as its own.
    void damageType(std::uint64_t actor, std::uint8_t type) {
        VornActor& monster = journey.world->session.mutableMonsters(SyntheticRegion::kRegion).at(actor);
        // The record is edited in a copy and assigned back whole, so only this monster's damage
        // type byte differs from before.
        VornMonsterRecord record = *monster.record;
        record.bytes[VornMonsterRecord::kDamageTypeOffset] = type;
        monster.record = record;
        flow().retainJourney();
    }

    // Keeps the effect numbers in the order they were requested and drops the other sound
    // operations. The list covers the whole life of the rig, so sounds of successive observations
    // add up.
    std::vector<std::uint64_t> effects() const {
        std::vector<std::uint64_t> numbers;
        for (const VornJourneySoundRequest& request : journey.sounds) {
            if (request.operation == VornJourneySoundOperation::Effect) {
                numbers.push_back(request.number);
            }
        }
        return numbers;
    }

    FlowJourney journey;
};

struct ProjectileShot {
    // The default for the direction lets a test write {actor, steps} for a shot that comes from
    // straight ahead.
    ProjectileShot(std::uint64_t shooter, std::uint32_t steps, std::optional<std::uint8_t> from = std::nullopt)
        : actor(shooter), distance(steps), direction(from) {}

    std::uint64_t actor;
    std::uint32_t distance;
    std::optional<std::uint8_t> direction;  // the camera's facing when empty
};

// An observation kind that is drawn but not heard.
constexpr std::uint32_t kSilentVolley = 3;

// Turns the short shot list into an observation of the given kind. All shooters are placed in the
// synthetic region; a test that needs another map has to change a copy, because the result is
// const.
std::shared_ptr<const VornRegionalObservation> projectileVolley(ProjectileJourney& rig, std::uint32_t kind,
                                                                const std::vector<ProjectileShot>& shots) {
    auto observation = std::make_shared<VornRegionalObservation>();
    observation->kind = kind;
    for (const ProjectileShot& shot : shots) {
        // Raising shotCount while indexing keeps the count equal to the filled entries. at()
        // throws if a test lists more shots than the observation can hold.
        VornRegionalRangedShot& entry = observation->shots.at(observation->shotCount++);
        entry.shooter = VornMonsterIdentity{SyntheticRegion::kRegion, shot.actor};
        entry.distance = shot.distance;
        // The camera's facing is filled in here, when the volley is built, so the rig must already
        // face the way the test wants.
        entry.direction = shot.direction.value_or(rig.facing());
    }
    return observation;
}

TEST(VornEncounterFlowProjectiles, sevenFacedShotsGiveSixInwardLanesAndEveryShotIsHeard) {
    ProjectileJourney rig;
    rig.damageType(kProjectileArcher, 1);  // effect 18, picture 14
    // The next direction round the compass, with the remainder wrapping 3 back to 0. It can never
    // equal the facing itself.
    const std::uint8_t side = static_cast<std::uint8_t>((rig.facing() + 1) % 4);
    // The side shot goes first so that it would shift the lanes if the flow gave it one.
    std::vector<ProjectileShot> shots{{kProjectileArcher, 2, side}};
    for (std::uint32_t i = 0; i < 7; ++i) {
        // The faced shots get distances 1, 2, 3, 1, 2, 3, 1. The seventh is one more than the
        // lanes can take.
        shots.push_back({kProjectileArcher, 1 + i % 3, std::nullopt});
    }
    const auto observation = projectileVolley(rig, VornRegionalObservation::kShots, shots);
    // A deadline left over from earlier projectiles must not carry over to the new ones; starting
    // from 77 makes the reset to 0 visible.
    rig.flow().projectileDeadline = 77;

    rig.flow().observeRanged(observation);

    // All eight shots are heard, including the side shot and the seventh faced one, which are not
    // drawn.
    EXPECT_EQ(rig.effects(), std::vector<std::uint64_t>(8, 18));
    // This compares pointers: the flow keeps the very observation it was given, not an equal copy.
    EXPECT_EQ(rig.flow().rangedObservation, observation);
    EXPECT_EQ(rig.flow().projectileDeadline, 0u);
    ASSERT_EQ(rig.flow().projectiles.size(), 6u);
    for (std::uint32_t lane = 0; lane < 6; ++lane) {
        SCOPED_TRACE(lane);
        const VornProjectileAppearance& projectile = rig.flow().projectiles[lane];
        // Lanes are handed out to faced shots only, in list order. Lane 4 holds the fifth faced
        // shot at distance 1 + 4 % 3 = 2, so it starts in row 1 with endRow 2.
        const std::uint32_t distance = 1 + lane % 3;  // the side shot is skipped
        EXPECT_EQ(projectile.alternate, 1u);
        EXPECT_EQ(projectile.column, lane);
        EXPECT_EQ(projectile.row, distance - 1);
        EXPECT_EQ(projectile.endRow, static_cast<std::int32_t>(distance));
        EXPECT_EQ(projectile.shooter, (VornMonsterIdentity{SyntheticRegion::kRegion, kProjectileArcher}));
        EXPECT_EQ(projectile.resource, 14u);
        EXPECT_TRUE(projectile.visible);
        EXPECT_FALSE(projectile.targetMonster.has_value());
    }
}

TEST(VornEncounterFlowProjectiles, picturesSoundsAndSkippedShotsFollowTheShooters) {
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::uint8_t walkerType;
        std::uint8_t archerType;
        std::vector<ProjectileShot> shots;
        std::vector<std::uint64_t> effects;
        std::uint32_t picture;
        std::size_t drawn;
    };
    // Sounds follow each shooter's own damage type, while the drawn shots of one volley share a
    // single picture. In the first case the walker's type 0 alone would give 12, but the archer's
    // type 1 gives 14 and both projectiles use it. Where drawn is 0, the picture is never
    // compared.
    const std::vector<Case> cases = {
        {"the first picture other than the plain one wins", VornRegionalObservation::kShots, 0, 1,
         {{kProjectileWalker, 1, std::nullopt}, {kProjectileArcher, 2, std::nullopt}}, {49, 18}, 14, 2},
        {"all plain", VornRegionalObservation::kShots, 0, 0,
         {{kProjectileWalker, 1, std::nullopt}, {kProjectileArcher, 3, std::nullopt}}, {49, 49}, 12, 2},
        {"a shot from the side is heard, not drawn", VornRegionalObservation::kShots, 6, 2,
         {{kProjectileWalker, 1, 0}, {kProjectileArcher, 1, std::nullopt}}, {16, 13}, 13, 1},
        {"distances outside 1 to 3 are not drawn", VornRegionalObservation::kShots, 3, 4,
         {{kProjectileWalker, 0, std::nullopt}, {kProjectileArcher, 4, std::nullopt}}, {14, 15}, 4, 0},
        {"a quiet observation is only kept", 0, 1, 1, {{kProjectileArcher, 1}}, {}, 0, 0},
        {"an unheard volley is drawn silently", kSilentVolley, 5, 5, {{kProjectileArcher, 2, std::nullopt}}, {}, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, since recorded sounds and changed damage types would
        // otherwise leak into the next one.
        ProjectileJourney rig;
        rig.damageType(kProjectileWalker, c.walkerType);
        rig.damageType(kProjectileArcher, c.archerType);
        rig.flow().observeRanged(projectileVolley(rig, c.kind, c.shots));
        EXPECT_EQ(rig.effects(), c.effects);
        ASSERT_EQ(rig.flow().projectiles.size(), c.drawn);
        for (const VornProjectileAppearance& projectile : rig.flow().projectiles) {
            EXPECT_EQ(projectile.resource, c.picture);
        }
    }
}

TEST(VornEncounterFlowProjectiles, badShotsFailAfterTheirSoundsAndChangeNothingElse) {
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::uint64_t actor;
        VornMapIdentity map;
        std::vector<std::uint64_t> effects;
        const char* message;
    };
    const VornMapIdentity region = SyntheticRegion::kRegion;
    // The kind decides how far a bad shot gets. With kShots the sound for type 7 is requested
    // before the picture lookup throws, so 49 is already recorded; kind 0x10 makes no sound but
    // still reaches the same lookup. The map without actors fails before any sound.
    const std::vector<Case> cases = {
        {"damage type 7 sounds as the plainest shot first", VornRegionalObservation::kShots, kProjectileArcher,
         region, {49}, "invalid argument: Unsupported monster projectile damage type"},
        {"damage type 7 without sounds", 0x10, kProjectileArcher, region, {},
         "invalid argument: Unsupported monster projectile damage type"},
        {"a map without actors", VornRegionalObservation::kShots, 0, SyntheticRegion::kTownEast, {},
         "logic error: Regional actor collection is absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectileJourney rig;
        rig.damageType(kProjectileArcher, 7);
        // An earlier observation and one hand-placed projectile go in first, so a failing call
        // that cleared or replaced either of them would be noticed.
        const auto earlier = projectileVolley(rig, 0, {});
        rig.flow().observeRanged(earlier);
        rig.flow().projectiles = {VornProjectileAppearance{}};
        auto observation = std::make_shared<VornRegionalObservation>(*projectileVolley(rig, c.kind, {{c.actor, 1}}));
        // The shooter's map is replaced in a copy, because the helper puts every shooter in the
        // region.
        observation->shots[0].shooter.map = c.map;
        EXPECT_EQ(test::thrownWithKind([&] { rig.flow().observeRanged(observation); }), c.message);
        EXPECT_EQ(rig.effects(), c.effects);
        EXPECT_EQ(rig.flow().rangedObservation, earlier);
        EXPECT_EQ(rig.flow().projectiles.size(), 1u);
    }
    ProjectileJourney rig;
    // The actor count is the first index past the end, so this is the smallest placement number
    // that must be refused.
    const std::size_t actors = rig.journey.world->session.regionalActors(SyntheticRegion::kRegion).size();
    EXPECT_THROW(rig.flow().observeRanged(projectileVolley(rig, 0x10, {{actors, 1}})), std::out_of_range);
}

TEST(VornEncounterFlowProjectiles, aStrikeMarksTheStruckPortraitByDamageType) {
    // Indexed by damage type. Type 0 gives frame 0, type 1 gives 6, and types 2 to 6 give one less
    // than the type. As 0 is a real frame, the flag is checked along with it.
    const std::array<std::uint32_t, 7> feedback{0, 6, 1, 2, 3, 4, 5};
    for (std::uint8_t type = 0; type < 7; ++type) {
        SCOPED_TRACE(static_cast<int>(type));
        ProjectileJourney rig;
        rig.damageType(kProjectileArcher, type);
        auto observation = std::make_shared<VornRegionalObservation>();
        observation->kind = VornRegionalObservation::kStrike;
        observation->strikingMonster = VornMonsterIdentity{SyntheticRegion::kRegion, kProjectileArcher};
        observation->struckMember = 4;
        rig.flow().observeRanged(observation);
        const auto& marked = rig.journey.world->presentation.characterFeedback[4];
        EXPECT_EQ(marked.hitMarkFrame, feedback[type]);
        EXPECT_EQ(marked.hitMarkFlag, 1u);
        EXPECT_EQ(rig.flow().rangedObservation, observation);
        // A strike only marks the portrait: it brings no projectile and no effect sound.
        EXPECT_TRUE(rig.flow().projectiles.empty());
        EXPECT_TRUE(rig.effects().empty());
    }
}

TEST(VornEncounterFlowProjectiles, strikesOutsideTheRosterOrWithoutAShooterMarkNothing) {
    ProjectileJourney rig;
    const auto before = rig.journey.world->presentation.characterFeedback;
    auto outside = std::make_shared<VornRegionalObservation>();
    outside->kind = VornRegionalObservation::kStrike;
    outside->strikingMonster = VornMonsterIdentity{SyntheticRegion::kRegion, kProjectileArcher};
    // Past the end of the roster. The observation is still kept, but no portrait is touched and
    // nothing is thrown.
    outside->struckMember = 30;
    rig.flow().observeRanged(outside);
    EXPECT_EQ(rig.flow().rangedObservation, outside);
    auto unnamed = std::make_shared<VornRegionalObservation>(*outside);
    unnamed->strikingMonster.reset();
    // Member 2 is inside the roster, so the absent monster is the only reason left for making no
    // mark.
    unnamed->struckMember = 2;
    rig.flow().observeRanged(unnamed);
    EXPECT_EQ(rig.flow().rangedObservation, unnamed);
    EXPECT_EQ(rig.journey.world->presentation.characterFeedback, before);

    // The damage type is checked even when the struck member lies outside the roster: the same
    // observation that was accepted above now throws.
    rig.damageType(kProjectileArcher, 7);
    EXPECT_EQ(test::thrownWithKind([&] { rig.flow().observeRanged(outside); }),
              "invalid argument: Unsupported portrait damage type");
}

// Presents a frame at `milliseconds` and then animates at the same time.
struct ProjectileFrames {
    explicit ProjectileFrames(ProjectileJourney& journey) : rig(journey) {}

    // Returns whether the presentation armed a step; a deadline of 0 means that none is waiting.
    bool present() {
        rig.flow().projectilesPresented();
        return rig.flow().projectileDeadline != 0;
    }
    // Sets the journey's clock before asking for a step. True means that a step was taken, not
    // merely that projectiles exist.
    bool animateAt(std::uint64_t milliseconds) {
        rig.journey.milliseconds = milliseconds;
        return rig.flow().animateProjectiles();
    }

    ProjectileJourney& rig;
};

TEST(VornEncounterFlowProjectiles, aDistanceThreeShotMovesOneRowPerPresentedFrameAndStopsAtTheThirdStep) {
    ProjectileJourney rig;
    rig.flow().observeRanged(projectileVolley(rig, kSilentVolley, {{kProjectileArcher, 3}}));
    ProjectileFrames frames(rig);
    // A reference into the flow's own list, so later checks see each step. It holds only while the
    // list is not refilled, hence no further observation in this test.
    const VornProjectileAppearance& projectile = rig.flow().projectiles.at(0);
    ASSERT_EQ(projectile.row, 2u);

    // However late the clock is, a deadline of 0 blocks the step. This keeps a row from being
    // skipped before it has been shown.
    EXPECT_FALSE(frames.animateAt(5000));  // no frame was presented yet
    ASSERT_TRUE(frames.present());
    // Two timer ticks after presentation time 0.
    EXPECT_EQ(rig.flow().projectileDeadline, 110u);
    EXPECT_FALSE(frames.animateAt(109));
    // The deadline itself already counts as reached: 109 is refused and 110 moves the shot.
    EXPECT_TRUE(frames.animateAt(110));
    // A step makes its own clock reading the new presentation time, from which the next deadline
    // is worked out, and clears the old deadline.
    EXPECT_EQ(rig.flow().presentationTime, 110u);
    EXPECT_EQ(rig.flow().projectileDeadline, 0u);
    EXPECT_EQ(projectile.row, 1u);
    EXPECT_FALSE(frames.animateAt(400));  // once per presented frame

    ASSERT_TRUE(frames.present());
    EXPECT_TRUE(frames.animateAt(400));
    EXPECT_EQ(projectile.row, 0u);
    EXPECT_TRUE(projectile.visible);
    ASSERT_TRUE(frames.present());
    EXPECT_TRUE(frames.animateAt(700));
    // The third step does not move the shot below row 0; it hides it there. Distance 3 thus runs
    // through rows 2, 1, 0 and then out of sight, taking three steps.
    EXPECT_EQ(projectile.row, 0u);
    EXPECT_FALSE(projectile.visible);
    EXPECT_FALSE(rig.flow().projectileInFlight());

    // With no visible projectile the presentation arms no deadline, so later animation calls have
    // nothing to do.
    EXPECT_FALSE(frames.present());  // nothing left to arm for
    EXPECT_FALSE(frames.animateAt(1000));
}

TEST(VornEncounterFlowProjectiles, outwardProjectilesFlyToTheirLastRow) {
    ProjectileJourney rig;
    VornProjectileAppearance missile;
    // Unlike an observed shot, whose alternate is 1, this one keeps the default and counts its row
    // upwards to endRow.
    missile.endRow = 2;
    missile.visible = true;
    missile.resource = 11;
    rig.flow().projectiles = {missile};
    ProjectileFrames frames(rig);
    std::vector<std::uint32_t> rows;
    // The time limit ends the loop even if the projectile never lands; the row list would then be
    // too long and fail the comparison.
    for (std::uint64_t time = 200; rig.flow().projectileInFlight() && time < 2000; time += 200) {
        ASSERT_TRUE(frames.present());
        ASSERT_TRUE(frames.animateAt(time));
        rows.push_back(rig.flow().projectiles[0].row);
    }
    // Rows after each step: 0 to 1, 1 to 2, then a last step that leaves the row at 2 and ends the
    // flight.
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{1, 2, 2}));
}

TEST(VornEncounterFlowProjectiles, animationRefusesWhileBusyStaleOrWithTheClockBehind) {
    struct Case {
        const char* name;
        std::function<void(VornEncounterFlow&)> arrange;
        std::uint64_t clock;
    };
    // Each clock value is well past the deadline of 100, so only the arranged condition can cause
    // the refusal. In the last case 1500 is behind the presentation time of 2000.
    const std::vector<Case> cases = {
        {"busy", [](VornEncounterFlow& flow) { flow.busy = true; }, 1000},
        {"closed", [](VornEncounterFlow& flow) { flow.closeJourney(); }, 1000},
        {"a clock behind the presentation time", [](VornEncounterFlow& flow) { flow.presentationTime = 2000; },
         1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectileJourney rig;
        rig.flow().observeRanged(projectileVolley(rig, kSilentVolley, {{kProjectileArcher, 2}}));
        rig.flow().projectileDeadline = 100;
        c.arrange(rig.flow());
        rig.journey.milliseconds = c.clock;
        EXPECT_FALSE(rig.flow().animateProjectiles());
        // A refusal leaves both row and deadline as they were, so the waiting step is not used up.
        EXPECT_EQ(rig.flow().projectiles[0].row, 1u);
        EXPECT_EQ(rig.flow().projectileDeadline, 100u);
    }
}

TEST(VornEncounterFlowProjectiles, aPresentationReleasesTheInstalledShotsNextStep) {
    ProjectileJourney rig;
    // The shot is installed before the presentation, which has to release both the shot's next
    // step and the projectiles.
    rig.flow().shoot = std::make_unique<VornShootCandidate>();
    rig.flow().observeRanged(projectileVolley(rig, kSilentVolley, {{kProjectileArcher, 2}}));
    rig.flow().presentationTime = 1000;
    rig.flow().projectilesPresented();
    EXPECT_TRUE(rig.flow().shoot->presented);
    EXPECT_TRUE(rig.flow().shoot->animate);
    // The shot and the projectiles share one deadline. It lies 99 after the presentation time
    // here, against 110 from time 0, so the wait is not a fixed number of milliseconds.
    EXPECT_EQ(rig.flow().shoot->stepDeadline, 1099u);
    EXPECT_EQ(rig.flow().projectileDeadline, 1099u);

    // An already presented shot keeps its deadline.
    rig.flow().presentationTime = 3000;
    // Without the check for an already presented shot, this second call would push the step to a
    // time after 3000, and repeated presentations could put it off for ever.
    rig.flow().projectilesPresented();
    EXPECT_EQ(rig.flow().shoot->stepDeadline, 1099u);
}

TEST(VornEncounterFlowProjectiles, aPresentationForAStaleJourneyIsRefused) {
    ProjectileJourney rig;
    rig.flow().shoot = std::make_unique<VornShootCandidate>();
    rig.flow().observeRanged(projectileVolley(rig, kSilentVolley, {{kProjectileArcher, 2}}));
    // Closing comes after the shot and the projectile are in place, so both are there to be
    // changed if the stale check came too late.
    rig.flow().closeJourney();
    EXPECT_EQ(test::thrownWithKind([&] { rig.flow().projectilesPresented(); }), "logic error: Stale projectile acquisition");
    // The refusal happens before anything is written: the shot is not released and no deadline is
    // armed.
    EXPECT_FALSE(rig.flow().shoot->presented);
    EXPECT_EQ(rig.flow().projectileDeadline, 0u);
}

}  // namespace
}  // namespace kestrin
