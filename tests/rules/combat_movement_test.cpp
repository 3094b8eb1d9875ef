// The run destination: the map's run position on the camera's own map, with
// the camera's facing, or none when the world cannot put the party there.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "rules/combat.h"
#include "rules/combat_impl.h"
#include "rules/combat_movement.h"
#include "support/rules/combat_journey.h"
#include "support/rules/synthetic_region.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;

// Only the cell comes from the region, here (4, 6). The map and the facing are those of the camera
// passed in.
TEST(CombatRunDestination, isTheMapsRunPositionWithTheCamerasFacing) {
    SyntheticRegion region;
    region.regionDat.arrivalX = 4;
    region.regionDat.arrivalY = 6;
    const auto world = region.world();
    const VornCamera camera = SyntheticRegion::entryCamera();

    const auto destination = vornRunDestination(*world, camera);

    ASSERT_TRUE(destination.has_value());
    EXPECT_EQ(destination->map, SyntheticRegion::kRegion);
    EXPECT_EQ(destination->x, 4);
    EXPECT_EQ(destination->y, 6);
    EXPECT_EQ(destination->facing, camera.facing);
}

// A destination the world turns down gives an empty result, not an exception, so callers have to
// check for it. Columns run from 0 to 15, which makes 16 the first one too far east.
TEST(CombatRunDestination, noneWhenTheWorldRefusesTheTransition) {
    struct Case {
        const char* name;
        std::uint8_t arrivalX;
        std::uint8_t arrivalY;
        VornMapIdentity map;
    };
    // The last row has a run position that would be fine, (4, 6), so only the map number can be
    // the reason for its refusal.
    const Case cases[] = {
        {"run position east of the map", 16, 3, SyntheticRegion::kRegion},
        {"run position north of the map", 3, 200, SyntheticRegion::kRegion},
        {"map number 0", 4, 6, VornMapIdentity(VornSide::Hollin, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticRegion region;
        region.regionDat.arrivalX = c.arrivalX;
        region.regionDat.arrivalY = c.arrivalY;
        const auto world = region.world();
        VornCamera camera = SyntheticRegion::entryCamera();
        // The first two rows put back the region's own map here, and the last one replaces it. The
        // rest of the camera stays valid in all three.
        camera.map = c.map;
        EXPECT_FALSE(vornRunDestination(*world, camera).has_value());
    }
}

// A map that fails to load is kept apart from a refused transition: the exception passes through
// and is not turned into an empty result.
TEST(CombatRunDestination, passesOnTheWorldsLoadFailure) {
    const SyntheticRegion region;
    const auto world = region.world();
    VornCamera camera = SyntheticRegion::entryCamera();
    camera.map = VornMapIdentity(VornSide::Hollin, 24);
    EXPECT_THROW(vornRunDestination(*world, camera), std::runtime_error);
}

// Without a condition the member is healthy, and the test below relies on worstCondition() being
// Good for such a member.
VornCharacter combatMovementMember(std::optional<VornCondition> condition) {
    VornCharacter character;
    if (condition.has_value()) {
        character.conditions[static_cast<std::size_t>(*condition)] = 1;
    }
    return character;
}

// Being unable to move is judged more strictly here than being unable to fight: an asleep member
// still counts as able in disengagementDue() but is left behind. Confused members get away.
// Someone already dead is not marked a second time.
TEST(CombatLeaveBehind, marksParticipantsWhoCannotMoveAsDead) {
    struct Case {
        std::optional<VornCondition> condition;
        bool inFight;
        bool leftBehind;
    };
    const Case cases[] = {
        {VornCondition::Asleep, true, true},      {VornCondition::Paralyzed, true, true},
        {VornCondition::Unconscious, true, true}, {VornCondition::Stone, true, true},
        {VornCondition::Eradicated, true, true},  {VornCondition::Dead, true, false},
        {VornCondition::Confused, true, false},   {std::nullopt, true, false},
        {VornCondition::Asleep, false, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // The member sits in lane 2 beside a healthy lane 0; lane 2's bit is
        // the one to be set.
        std::vector<VornCharacter> lanes{combatMovementMember(std::nullopt), combatMovementMember(std::nullopt),
                                         combatMovementMember(c.condition)};
        // 0b101 has lanes 0 and 2 in the fight; 0b001 takes lane 2 out, and then even a sleeper
        // must stay untouched.
        const std::uint8_t participants = c.inFight ? 0b101 : 0b001;
        const bool wasDead = lanes[2].conditions[static_cast<std::size_t>(VornCondition::Dead)] != 0;

        // The characters are changed in place, and the returned mask names the lanes that this
        // call has marked.
        const std::uint8_t mark = vornLeaveBehind(lanes, participants);

        EXPECT_EQ(mark, c.leftBehind ? 0b100 : 0);
        // The row that starts out Dead expects no mark but still ends Dead, so the earlier state
        // has to be part of the expected value.
        EXPECT_EQ(lanes[2].conditions[static_cast<std::size_t>(VornCondition::Dead)] != 0, c.leftBehind || wasDead);
        // Lane 0 takes part in each row and can move, so it must never be affected by what happens
        // to lane 2.
        EXPECT_EQ(lanes[0].worstCondition(), VornCondition::Good);
    }
}

// A begun fight in a member turn, its monsters still three beats away.
struct CombatBeatFight : fixtures::CombatJourney {
    // The region's second walker waits three cells north of the party.
    static constexpr std::size_t kApproaching = 2;

    // The second walker is placed and alerted before begin(), so the fight starts with it already
    // approaching. North is the direction of growing y, so y + 3 puts it three cells away.
    CombatBeatFight() : CombatJourney(2, 1, CombatJourney::kSeed, combatBeatRegion()) {
        VornActor& waiting = actors().at(kApproaching);
        waiting.x = journey.camera.x;
        waiting.y = journey.camera.y + 3;
        waiting.alerted = 1;
        begin();
        if (combat->phase() != 1u) {
            throw std::runtime_error("the fixture expects a member to act first");
        }
        // Set by hand after begin(), so that the tests below can count down from a known 3.
        combat->countdownForScheduling() = 3;
    }
    static SyntheticRegion combatBeatRegion() {
        SyntheticRegion files;
        // A walker this slow leaves the first turn to a member, which the constructor checks.
        files.monsters[SyntheticRegion::kWalker].speed = 1;
        return files;
    }
};

// drawBeat() returns status 3 whether or not a beat was drawn, so the countdown is what tells them
// apart. The draw at 1000 takes 3 to 2; 1099 is 99 ms later and draws nothing; 1100 takes 2 to 1;
// 1199 is again 1 ms short.
TEST(CombatBeat, beatsAreAtLeastAHundredMillisecondsApart) {
    CombatBeatFight fight;
    VornCombat& combat = *fight.combat;
    const VornCombat::Ticket ticket = combat.ticket();
    EXPECT_EQ(combat.drawBeat(ticket, 1000).status, 3u);  // the first is drawn at once
    EXPECT_EQ(combat.movementCountdown(), 2u);
    const struct {
        std::uint64_t now;
        std::uint32_t countdown;
    } steps[] = {{1099, 2}, {999, 2}, {1100, 1}, {1199, 1}};
    // The time 999 lies before the last beat. Times are unsigned, so a plain subtraction would
    // wrap to a huge gap and draw a beat too early; the countdown must stay at 2.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.now);
        EXPECT_EQ(combat.drawBeat(ticket, step.now).status, 3u);
        EXPECT_EQ(combat.movementCountdown(), step.countdown);
    }
    EXPECT_TRUE(combat.ticketCurrent(ticket));  // a beat before the last changes no ticket
}

// Draws at 1000, 1100 and 1200 are each just far enough apart, so the countdown goes 3, 2, 1, 0
// and the third one starts the movement step.
TEST(CombatBeat, theLastBeatMovesTheMonstersAndTheMemberKeepsTheTurn) {
    CombatBeatFight fight;
    VornCombat& combat = *fight.combat;
    const std::int32_t acting = combat.participant();
    const std::uint64_t combatRevision = combat.result().combatRevision;
    EXPECT_EQ(combat.drawBeat(combat.ticket(), 1000).status, 3u);
    EXPECT_EQ(combat.drawBeat(combat.ticket(), 1100).status, 3u);

    // Copied by value, because the step changes the live actor that is compared with it below.
    const VornActor waiting = fight.actors().at(CombatBeatFight::kApproaching);

    VornCombatResult step = combat.drawBeat(combat.ticket(), 1200);
    // The movement step is serviced at once; shots in it are shown first.
    for (int calls = 0; step.status == 1u && calls < 20; ++calls) {
        EXPECT_EQ(step.operation, 12u);
        if (step.rangedObservation) {
            combat.rangedPresented(combat.ticket(), true);
        }
        // A fresh ticket is taken for each call, since servicing the fight can make the earlier
        // one stale.
        step = combat.service(combat.ticket());
    }

    EXPECT_EQ(step.status, 2u);
    EXPECT_EQ(step.operation, 12u);
    EXPECT_GT(step.combatRevision, combatRevision);
    EXPECT_EQ(combat.phase(), 1u);
    EXPECT_EQ(combat.participant(), acting);
    EXPECT_EQ(combat.movementCountdown(), 0u);
    const VornActor& moved = fight.actors().at(CombatBeatFight::kApproaching);
    EXPECT_EQ(moved.x, waiting.x);
    EXPECT_EQ(moved.y, waiting.y - 1);  // one cell closer
    // This is 200 ms after the last beat, so the time is not what holds it back: the countdown is
    // 0 and no new step may start.
    EXPECT_EQ(combat.drawBeat(combat.ticket(), 1400).status, 3u);  // nothing left to pace
    EXPECT_TRUE(combat.current(combat.ticket()));
}

// Turning starts the movement step without any beats being drawn. It runs as operation 11, where
// the last beat gives 12, and the fight waits in phase 5 with pending 7 until it has been
// serviced.
TEST(CombatBeat, aTurnWhileMonstersApproachMovesThemAtOnce) {
    CombatBeatFight fight;
    VornCombat& combat = *fight.combat;
    const std::int32_t acting = combat.participant();
    const VornActor waiting = fight.actors().at(CombatBeatFight::kApproaching);
    const VornDirection facing = fight.journey.camera.facing;

    VornCombatResult step = combat.rotate(combat.ticket(), NavigationAction{NavigationAction::TurnRight});
    EXPECT_EQ(step.status, 1u);
    EXPECT_EQ(step.operation, 11u);
    EXPECT_EQ(combat.phase(), 5u);
    EXPECT_EQ(combat.pending(), 7u);
    EXPECT_EQ(combat.movementCountdown(), 0u);  // the turn spends the remaining beats
    ASSERT_TRUE(combat.impl().consequences.has_value());
    ASSERT_TRUE(combat.impl().consequences->opportunity.has_value());
    // The monsters already act against the turned camera while the step is still pending. A right
    // turn adds one and wraps at four, so facing 3 becomes 0.
    EXPECT_EQ(combat.impl().consequences->opportunity->camera.facing,
              static_cast<VornDirection>((static_cast<std::uint32_t>(facing) + 1) % 4));
    for (int calls = 0; step.status == 1u && calls < 20; ++calls) {
        if (step.rangedObservation) {
            combat.rangedPresented(combat.ticket(), true);
        }
        step = combat.service(combat.ticket());
    }

    EXPECT_EQ(step.status, 2u);
    EXPECT_EQ(step.operation, 11u);
    EXPECT_TRUE(combat.stepped());
    EXPECT_EQ(combat.phase(), 1u);
    // Like the last beat, the turn does not cost the member the turn to act, and the walker comes
    // only one cell closer although three beats were left.
    EXPECT_EQ(combat.participant(), acting);
    EXPECT_EQ(fight.actors().at(CombatBeatFight::kApproaching).y, waiting.y - 1);
    EXPECT_TRUE(combat.current(combat.ticket()));
}

// Two refusals are kept apart: status 4 for a stale ticket, status 3 for a current one when there
// is no beat to draw. Neither may touch the countdown.
TEST(CombatBeat, refusedOutsideAQuietMemberTurnAndForStaleTickets) {
    CombatBeatFight fight;
    VornCombat& combat = *fight.combat;
    const VornCombat::Ticket old = combat.ticket();
    const std::uint64_t work = fight.boundary.hold(VornCombatBoundary::Work{3});
    EXPECT_EQ(combat.drawBeat(old, 0).status, 4u);  // the hold made the ticket stale
    // The ticket is current now, but the work is still held, so the countdown stays at 3.
    EXPECT_EQ(combat.drawBeat(combat.ticket(), 0).status, 3u);
    EXPECT_EQ(combat.movementCountdown(), 3u);
    fight.boundary.release(VornCombatBoundary::Work{3}, work);
    // With nothing left to count, a draw must leave the value at 0; being unsigned, it would wrap
    // if it were lowered further.
    combat.countdownForScheduling() = 0;
    EXPECT_EQ(combat.drawBeat(combat.ticket(), 0).status, 3u);
    EXPECT_EQ(combat.movementCountdown(), 0u);
    EXPECT_EQ(combat.phase(), 1u);
}

}  // namespace
}  // namespace kestrin
