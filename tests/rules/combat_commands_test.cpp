// A member's commands and the settings of a member turn, over the combat
// journey fixture: Block and pass hand the turn on, refused and stale steps
// change nothing, and the three settings publish into the party.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>

#include "rules/combat.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;

// The region with a walker of speed 1, slower than every member.
fixtures::SyntheticRegion commandSlowWalker() {
    // Speed 1 puts the walker behind the party in the turn order, which the member turn fixture
    // below depends on.
    fixtures::SyntheticRegion files;
    files.monsters[fixtures::SyntheticRegion::kWalker].speed = 1;
    return files;
}

// A begun fight whose first actor is a party member.
struct MemberTurnFight : CombatJourney {
    // The seed is fixed, so the turn order and later rolls repeat from run to run. The files are
    // taken by value and moved on, so each fight has its own region.
    explicit MemberTurnFight(std::size_t members = 2, fixtures::SyntheticRegion files = commandSlowWalker())
        : CombatJourney(members, 1, CombatJourney::kSeed, std::move(files)) {
        const VornCombatResult begun = begin();
        EXPECT_EQ(begun.status, 2u);
        // Phase 1 is a member's turn. An expectation would only record the problem and let the
        // test run on, and a fatal assertion cannot be used in a constructor, so a wrong first
        // actor throws.
        if (combat->phase() != 1u) {
            throw std::runtime_error("the fixture expects a member to act first");
        }
    }
};

// Checks that the result describes the member who blocked, although the turn has already moved on
// when the call returns.
TEST(CombatCommand, blockMarksTheLaneAndHandsTheTurnOn) {
    MemberTurnFight fight;
    VornCombat& combat = *fight.combat;
    const std::int32_t first = combat.participant();
    // This ticket is kept because its revisions are the starting point for the two revision checks
    // below.
    const VornCombat::Ticket ticket = combat.ticket();
    const VornCombatResult blocked = combat.command(ticket, VornCombatCommand::Block);
    EXPECT_EQ(blocked.status, 2u);
    EXPECT_EQ(blocked.operation, 4u);
    EXPECT_EQ(blocked.participant, first);
    EXPECT_EQ(blocked.actingMemberPresent, 1u);
    EXPECT_EQ(blocked.actingMember, fight.journey.party.party.members[static_cast<std::size_t>(first)]);
    // Blocking is a mask with one bit for each lane: lane 0 gives 1 and lane 1 gives 2.
    EXPECT_EQ(blocked.blocking, 1u << first);
    EXPECT_EQ(blocked.combatRevision, ticket.combatRevision + 2);  // the command and its publication
    EXPECT_EQ(blocked.worldRevision, ticket.worldRevision + 1);
    EXPECT_NE(combat.participant(), first);
}

// Pass hands the turn on just as Block does, but leaves the blocking mask empty.
TEST(CombatCommand, passUsesTheTurnWithoutBlocking) {
    MemberTurnFight fight;
    VornCombat& combat = *fight.combat;
    const std::int32_t first = combat.participant();
    const VornCombatResult passed = combat.command(combat.ticket(), VornCombatCommand::Pass);
    EXPECT_EQ(passed.status, 2u);
    EXPECT_EQ(passed.operation, 3u);
    EXPECT_EQ(passed.blocking, 0u);
    EXPECT_NE(combat.participant(), first);
}

TEST(CombatCommand, refusesUnknownCommandsAndUnavailableRuns) {
    // The region's run position lies east of the map: no run destination.
    fixtures::SyntheticRegion files = commandSlowWalker();
    files.regionDat.arrivalX = 16;
    MemberTurnFight fight(2, std::move(files));
    VornCombat& combat = *fight.combat;
    // The whole result is copied first, so the comparison after both refusals shows that neither
    // of them left a trace in it.
    const VornCombatResult before = combat.result();
    EXPECT_FALSE(combat.runAvailable());
    // The cast builds a command value that is not one of the known ones. It is refused with 3, and
    // the member keeps the turn.
    EXPECT_EQ(combat.command(combat.ticket(), static_cast<VornCombatCommand>(4)).status, 3u);
    EXPECT_EQ(combat.command(combat.ticket(), VornCombatCommand::Run).status, 3u);
    EXPECT_EQ(combat.result(), before);
    EXPECT_EQ(combat.phase(), 1u);
}

TEST(CombatCommand, offersRunWhenTheMapHasARunDestination) {
    fixtures::SyntheticRegion files = commandSlowWalker();
    files.regionDat.arrivalX = 4;
    files.regionDat.arrivalY = 6;
    MemberTurnFight fight(2, std::move(files));
    EXPECT_TRUE(fight.combat->runAvailable());
}

// The slow walker's region with a run destination at (4, 6) and the map
// header's run threshold (its last difficulty entry, file byte 823).
fixtures::SyntheticRegion commandRunRegion(std::uint8_t threshold) {
    fixtures::SyntheticRegion files = commandSlowWalker();
    files.regionDat.arrivalX = 4;
    files.regionDat.arrivalY = 6;
    files.regionDat.difficulties[7] = threshold;
    return files;
}

// The roll lane 0's Run draws first with the fixture's fixed seed; the
// thresholds beside it show that only a roll below the threshold escapes.
constexpr std::uint8_t kCommandRunRoll = 98;

TEST(CombatRun, escapesWhenTheRollIsBelowTheMapsRunThreshold) {
    struct Case {
        const char* name;
        std::uint8_t threshold;
        bool escaped;
    };
    // The roll is 98 in each case, and the two middle rows sit on either side of it: 98 < 98 is
    // false and the member stays, 98 < 99 is true and the member escapes.
    const Case cases[] = {
        {"0 never escapes", 0, false},
        {"the roll itself does not escape", kCommandRunRoll, false},
        {"one above the roll escapes", kCommandRunRoll + 1, true},
        {"255 always escapes", 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemberTurnFight fight(2, commandRunRegion(c.threshold));
        VornCombat& combat = *fight.combat;
        const std::int32_t lane = combat.participant();
        ASSERT_TRUE(combat.runAvailable());

        // Running takes two calls. The command only starts it and answers 1, and the service call
        // after it makes the roll.
        const VornCombatResult started = combat.command(combat.ticket(), VornCombatCommand::Run);
        ASSERT_EQ(started.status, 1u) << started.failure;
        EXPECT_EQ(started.operation, 5u);
        EXPECT_EQ(started.participantsBefore, 0b11u);

        const VornCombatResult settled = combat.service(combat.ticket());
        ASSERT_NE(settled.status, 5u) << "failure " << settled.failure;
        EXPECT_EQ(settled.operation, 5u);
        // The roll is the same for every threshold because the seed and the draws before it are
        // the same. A change to the number of draws before the first Run can shift this value, and
        // the constant must then follow.
        EXPECT_EQ(settled.runValue, kCommandRunRoll);
        EXPECT_EQ(settled.runSucceeded, c.escaped ? 1u : 0u);
        // An escape clears the runner's own bit: with lane 0 running, 0b11 & ~0b01 leaves 0b10.
        // The cast is needed because the bit operations are done in a wider type.
        const std::uint8_t left = c.escaped ? static_cast<std::uint8_t>(0b11u & ~(1u << lane)) : 0b11u;
        EXPECT_EQ(settled.participants, left);
        EXPECT_EQ(combat.participants(), left);
        EXPECT_NE(combat.phase(), 12u);
        // The other member still fights: nobody has left the map.
        EXPECT_EQ(combat.result().exitCause, 0u);
    }
}

// With one member in the party, an escape leaves no participants. The service call that settles
// the roll reports the exit cause at once, but the party is moved by later calls.
TEST(CombatRun, aLoneMemberWhoEscapesEndsTheFightAtTheRunDestination) {
    MemberTurnFight fight(1, commandRunRegion(255));
    VornCombat& combat = *fight.combat;
    ASSERT_EQ(combat.command(combat.ticket(), VornCombatCommand::Run).status, 1u);
    const VornCombatResult settled = combat.service(combat.ticket());
    ASSERT_EQ(settled.runSucceeded, 1u) << "status " << settled.status << " failure " << settled.failure;
    EXPECT_EQ(settled.participants, 0u);
    EXPECT_EQ(settled.exitCause, 1u);

    // The disengagement moves the party, which ends the fight.
    VornCombatResult last = settled;
    // Service is called until the fight ends in phase 7 or fails in phase 12. The limit of four
    // calls keeps a fight that reaches neither from looping forever.
    for (int step = 0; step < 4 && combat.phase() != 7u && combat.phase() != 12u; ++step) {
        last = combat.service(combat.ticket());
    }
    EXPECT_EQ(combat.phase(), 7u) << "status " << last.status << " failure " << last.failure;
    // The last call reports operation 6 instead of the run's 5, so the move is a step of its own.
    EXPECT_EQ(last.operation, 6u);
    EXPECT_EQ(fight.journey.camera.x, 4);
    EXPECT_EQ(fight.journey.camera.y, 6);
}

// Uses two separate fights, since the first is brought to phase 12 on purpose and cannot show the
// normal cycle.
TEST(CombatSettings, quickFightCyclesAndRefusesLanesPastTheParty) {
    MemberTurnFight fight(2);
    VornCombat& combat = *fight.combat;
    const std::uint8_t identity = fight.journey.party.party.members[1];
    // This is a reference into the live roster, found by the member's identity and not by the
    // position in the party, so the store below changes the party behind the combat's back.
    auto& option = fight.journey.party.roster.characters[identity].quickFightOption;
    option = 2;
    // The store above is not the combat's: the ticket test fails the fight.
    EXPECT_EQ(combat.configureQuickFight(combat.ticket(), 1).status, 4u);
    EXPECT_EQ(combat.result().failure, 1u);
    EXPECT_EQ(combat.phase(), 12u);

    MemberTurnFight clean(2);
    VornCombat& fresh = *clean.combat;
    auto& live = clean.journey.party.roster.characters[clean.journey.party.party.members[1]].quickFightOption;
    // The starting value is copied because live follows each publication. The option counts up
    // modulo 4, so from 3 it runs 0, 1, 2, 3 and the fourth step is back at the start.
    const std::uint8_t start = live;
    for (int step = 1; step <= 4; ++step) {
        ASSERT_EQ(fresh.configureQuickFight(fresh.ticket(), 1).status, 2u);
        EXPECT_EQ(live, (start + step) % 4);
    }
    // Lanes at or past the lane count are refused; the fight goes on.
    for (const std::uint64_t lane : {2u, 5u, 6u}) {
        SCOPED_TRACE(lane);
        // This refusal answers 3 and keeps the member's turn, unlike the 4 above, which ended the
        // fight.
        EXPECT_EQ(fresh.configureQuickFight(fresh.ticket(), lane).status, 3u);
        EXPECT_EQ(fresh.phase(), 1u);
    }
}

TEST(CombatSettings, soundAndAutomapPublishIntoTheParty) {
    MemberTurnFight fight;
    VornCombat& combat = *fight.combat;
    const VornSoundOptions options{0, 1, 1, 0};
    ASSERT_EQ(combat.configureSound(combat.ticket(), options).status, 2u);
    EXPECT_EQ(fight.journey.party.soundOptions.get(), options);

    // Copied as a plain byte so that it keeps the old value while the effect itself changes. Two
    // toggles must bring the effect back to exactly this value.
    const std::uint8_t automap = fight.journey.party.gameplayContext->effects[1];
    ASSERT_EQ(combat.toggleAutomap(combat.ticket()).status, 2u);
    EXPECT_NE(fight.journey.party.gameplayContext->effects[1].get(), automap);
    ASSERT_EQ(combat.toggleAutomap(combat.ticket()).status, 2u);
    EXPECT_EQ(fight.journey.party.gameplayContext->effects[1].get(), automap);
    // Still exact after its own publications: a command goes through.
    EXPECT_EQ(combat.command(combat.ticket(), VornCombatCommand::Pass).status, 2u);
}

// The same busy boundary is met in two ways. A setting is refused with 3 and the fight stays in
// its phase, while a command reports failure 1. The setting is tried first, while the fight is
// untouched.
TEST(CombatSettings, aBusyBoundaryRefusesSettings) {
    MemberTurnFight fight;
    VornCombat& combat = *fight.combat;
    fight.boundary.hold(VornCombatBoundary::Work::InventoryScreen);
    EXPECT_EQ(combat.toggleAutomap(combat.ticket()).status, 3u);
    EXPECT_EQ(combat.phase(), 1u);
    // A command meets the busy boundary as a changed state.
    EXPECT_EQ(combat.command(combat.ticket(), VornCombatCommand::Block).failure, 1u);
}

TEST(CombatInventory, aDeclinedChangePublishesNothing) {
    MemberTurnFight fight;
    VornCombat& combat = *fight.combat;
    const VornCombat::Ticket ticket = combat.ticket();
    // The callback's answer decides whether anything is published. With false the revisions stay
    // as they were, so the ticket taken before the call can still be used.
    EXPECT_FALSE(combat.changeInventory(ticket, [](VornPartyState&) { return false; }));
    EXPECT_TRUE(combat.ticketCurrent(ticket));
}

TEST(CombatInventory, anAcceptedChangeStoresThePacks) {
    MemberTurnFight fight;
    VornCombat& combat = *fight.combat;
    const std::uint8_t identity = fight.journey.party.party.members[0];
    const VornCombat::Ticket ticket = combat.ticket();
    EXPECT_TRUE(combat.changeInventory(ticket, [&](VornPartyState& candidate) {
        VornCharacter& member = candidate.roster.characters[identity];
        std::swap(member.miscellaneous, member.miscellaneous);
        // Returning true accepts the candidate, and the publication that follows is what makes the
        // earlier ticket out of date.
        return true;
    }));
    EXPECT_FALSE(combat.ticketCurrent(ticket));
    // A newly read ticket works, so a change made through the combat does not fail the fight as a
    // direct store into the party does.
    EXPECT_EQ(combat.command(combat.ticket(), VornCombatCommand::Block).status, 2u);
}

// Service has nothing to do while a member is to choose. It refuses with 3 and the turn stays with
// that member.
TEST(CombatService, refusesAMemberTurn) {
    MemberTurnFight fight;
    VornCombat& combat = *fight.combat;
    EXPECT_EQ(combat.service(combat.ticket()).status, 3u);
    EXPECT_EQ(combat.phase(), 1u);
}

TEST(CombatRotate, turnsThePartyWithoutCountdown) {
    MemberTurnFight fight;
    VornCombat& combat = *fight.combat;
    // The old facing is copied before the call, because rotate changes the camera itself.
    const VornDirection facing = fight.journey.camera.facing;  // west
    const VornCombatResult turned = combat.rotate(combat.ticket(), NavigationAction{NavigationAction::TurnRight});
    ASSERT_EQ(turned.status, 2u) << turned.failure;
    EXPECT_EQ(turned.operation, 11u);
    EXPECT_EQ(turned.turn, 3u);
    // A right turn is one step up in the direction values, and the modulo takes the last direction
    // round to the first.
    EXPECT_EQ(fight.journey.camera.facing, static_cast<VornDirection>((static_cast<int>(facing) + 1) % 4));
    // Turning does not use up the member's turn, yet stepped() reports it although the party has
    // not left its cell.
    EXPECT_EQ(combat.phase(), 1u);
    EXPECT_TRUE(combat.stepped());
    // Rotate accepts a turn but not a move, so Forward is refused with 3.
    EXPECT_EQ(combat.rotate(combat.ticket(), NavigationAction{NavigationAction::Forward}).status, 3u);
}

}  // namespace
}  // namespace kestrin
