// The fight's state machine over the combat journey fixture: the boundary of
// asynchronous work, attaching a fight, tickets, the exactness check, failure
// recording and destruction.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "rules/combat.h"
#include "support/host/thrown_message.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::CombatJourney;
using Work = VornCombatBoundary::Work;
using test::thrownBy;
using test::thrownWithKind;

// Takes a fight on the journey fixture from holding boundary slots through attaching, beginning
// and failing to destruction, and reads back its result, phase and session after the steps. Work
// on an attached fight goes through a ticket: the test takes one with ticket(), passes it to
// beginCombat, command or fail, and gets status 4 if the state has moved on since. The fight, the
// boundary and the journey's session share state, so a boundary hold, a direct write to the party
// or a failed step shows up in more than one of them. Attaching has to come first, because it
// registers the fight with the session.
constexpr std::uint32_t kStale = 4;
// Answers a ticket that is still current when the step does not fit the fight's phase, such as a
// second begin.
constexpr std::uint32_t kRefused = 3;

TEST(CombatBoundary, holdsReleasesAndReportsSlots) {
    VornCombatBoundary boundary;
    EXPECT_TRUE(boundary.quiet());
    // The generation counter moves first and its new value becomes the slot's content, so the
    // first hold returns 1 and 0 is left to mean a free slot.
    const std::uint64_t screen = boundary.hold(Work::InventoryScreen);
    EXPECT_EQ(screen, 1u);
    EXPECT_FALSE(boundary.quiet());
    EXPECT_TRUE(boundary.preparationReady());  // slot 0 may be held
    EXPECT_TRUE(boundary.only(Work::InventoryScreen, screen));

    const std::uint64_t cast = boundary.hold(Work::Casting);
    EXPECT_FALSE(boundary.preparationReady());
    EXPECT_FALSE(boundary.only(Work::Casting, cast));  // slot 0 is still held

    // cast is 2, so neither 3 nor 0 matches the slot. A release that does not match leaves the
    // slot and the generation alone, so a late caller cannot free someone else's hold.
    boundary.release(Work::Casting, cast + 1);  // a foreign generation
    boundary.release(Work::Casting, 0);
    EXPECT_EQ(boundary.slots[5], cast);
    EXPECT_EQ(boundary.generation, 2u);

    boundary.release(Work::Casting, cast);
    EXPECT_EQ(boundary.slots[5], 0u);
    // A matching release also advances the counter, here from 2 to 3.
    EXPECT_EQ(boundary.generation, 3u);

    // This hold takes generation 4, and slot 6 keeps it even though the release names the right
    // value.
    const std::uint64_t reserved = boundary.hold(Work::Reserved);
    boundary.release(Work::Reserved, reserved);
    EXPECT_EQ(boundary.slots[6], reserved);  // never freed
}

TEST(CombatBoundary, refusesUnknownWorkAndExhaustedGeneration) {
    VornCombatBoundary boundary;
    EXPECT_EQ(thrownWithKind([&] { boundary.hold(static_cast<Work>(8)); }), "invalid argument: invalid boundary work");
    EXPECT_EQ(thrownWithKind([&] { boundary.release(static_cast<Work>(9), 1); }),
              "invalid argument: invalid boundary work");
    // One more step would wrap the counter to 0, the value of a free slot, so hold throws instead.
    // It does so before writing a slot, which is why the boundary is still quiet afterwards.
    boundary.generation = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(thrownBy([&] { boundary.hold(Work::ItemUse); }), "combat generation exhausted");
    EXPECT_TRUE(boundary.quiet());
}

TEST(CombatAttach, registersWithTheJourney) {
    CombatJourney fixture(2, 1);
    VornCombat& combat = fixture.attach();
    const auto& session = fixture.journey.world->session;
    EXPECT_EQ(session.journeyPhase, 5u);
    EXPECT_EQ(session.approachState.get(), &combat.approachState());
    EXPECT_EQ(combat.phase(), 0u);
    // One bit per party member: two members give bits 0 and 1, so 0x03.
    EXPECT_EQ(combat.participants(), 0x03);
    const VornCombatResult observed = combat.result();
    EXPECT_EQ(observed.status, 0u);
    // No participant is concerned yet, and -1 keeps that apart from member 0.
    EXPECT_EQ(observed.participant, -1);
    EXPECT_EQ(observed.combatRevision, 1u);
    EXPECT_EQ(observed.worldRevision, session.approachRevision.get());
    EXPECT_EQ(observed.participantsBefore, 0x03);
    EXPECT_TRUE(combat.boundTo(*fixture.journey.world, fixture.journey.party, fixture.journey.camera,
                               fixture.boundary));
}

TEST(CombatAttach, refusesWithoutCoordinationOrEngagement) {
    struct Case {
        const char* name;
        void (*spoil)(CombatJourney&);
        const char* message;
    };
    // The first three cases break the coordination of journey and boundary, the last two the
    // engagement. The message shows which of the two checks refused.
    const Case cases[] = {
        {"journey phase", [](CombatJourney& f) { f.journey.world->session.journeyPhase = 3; },
         "Journey attachment requires current coordination"},
        {"boundary work", [](CombatJourney& f) { f.boundary.hold(Work::ItemUse); },
         "Journey attachment requires current coordination"},
        {"foreign boundary", [](CombatJourney& f) { f.boundary.camera = nullptr; },
         "Journey attachment requires current coordination"},
        {"not engaged", [](CombatJourney& f) {
             // Engagement is recorded in the approach state and in the session; both are cleared
             // so that they still agree.
             f.journey.state.engagement = 0;
             f.journey.world->session.approachEngaged = 0;
         },
         "Journey attachment requires genuine engagement"},
        {"stale approach", [](CombatJourney& f) { f.journey.state.revision = f.journey.state.revision + 1; },
         "Journey attachment requires genuine engagement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case keeps one spoiled state from causing the next refusal.
        CombatJourney fixture;
        c.spoil(fixture);
        EXPECT_EQ(thrownBy([&] { fixture.attach(); }), c.message);
        EXPECT_EQ(fixture.combat, nullptr);
    }
}

TEST(CombatBegin, choosesTheFirstActorAndPublishes) {
    CombatJourney fixture(1, 2);
    VornCombat& combat = fixture.attach();
    const VornCombat::Ticket before = combat.ticket();
    const VornCombatResult begun = combat.beginCombat(before);
    EXPECT_EQ(begun.status, 2u);
    EXPECT_EQ(begun.operation, 1u);
    // revision is the world revision the ticket was taken at, and worldRevision is the one after
    // the step, so the two differ by exactly one.
    EXPECT_EQ(begun.revision, before.worldRevision);
    EXPECT_EQ(begun.worldRevision, before.worldRevision + 1);
    EXPECT_EQ(begun.combatRevision, 2u);
    EXPECT_EQ(begun, combat.result());
    EXPECT_EQ(fixture.journey.world->session.approachMark, 1);
    const auto contacts = combat.contacts();
    ASSERT_TRUE(contacts[0].has_value());
    ASSERT_TRUE(contacts[1].has_value());
    EXPECT_FALSE(contacts[2].has_value());
    EXPECT_EQ(contacts[0]->index, 0u);  // collection order
    // The index is a place in the collection, not a count of contacts: the second contact sits at
    // 2, so place 1 is skipped.
    EXPECT_EQ(contacts[1]->index, 2u);
    EXPECT_EQ(combat.selectedTarget(), contacts[0]->identity);
    // Either phase is accepted here; the next check only ties it to the phase in the returned
    // result.
    EXPECT_TRUE(combat.phase() == 1 || combat.phase() == 4);
    EXPECT_EQ(combat.phase(), begun.phase);
}

TEST(CombatBegin, refusesASecondBeginAndAnOldTicket) {
    CombatJourney fixture;
    VornCombat& combat = fixture.attach();
    const VornCombat::Ticket old = combat.ticket();
    ASSERT_EQ(combat.beginCombat(old).status, 2u);
    const VornCombatResult adopted = combat.result();

    // A fresh ticket passes the staleness test, so this refusal comes from the fight having
    // already begun. The old ticket below fails earlier and gets the stale status instead.
    EXPECT_EQ(combat.beginCombat(combat.ticket()).status, kRefused);
    EXPECT_EQ(combat.beginCombat(old).status, kStale);
    EXPECT_EQ(combat.command(old, VornCombatCommand::Block).status, kStale);
    // Neither refusal nor staleness overwrites the stored result of the successful begin.
    EXPECT_EQ(combat.result(), adopted);
}

TEST(CombatBegin, aBoundaryHoldMakesTicketsStale) {
    CombatJourney fixture;
    VornCombat& combat = fixture.attach();
    const VornCombat::Ticket old = combat.ticket();
    const std::uint64_t held = fixture.boundary.hold(Work::InventoryScreen);
    // The slots are free again, but the generation has gone up by two, and that alone outdates the
    // ticket.
    fixture.boundary.release(Work::InventoryScreen, held);
    EXPECT_FALSE(combat.ticketCurrent(old));
    EXPECT_EQ(combat.beginCombat(old).status, kStale);
    EXPECT_EQ(combat.phase(), 0u);
}

TEST(CombatBegin, anInexactStateFailsIntoPhase12) {
    CombatJourney fixture;
    VornCombat& combat = fixture.attach();
    const VornCombat::Ticket ticket = combat.ticket();
    // A watched store the combat did not make.
    fixture.journey.party.roster.characters[0].currentHp = 1;
    // The ticket test itself records the failure; the step answers stale.
    EXPECT_EQ(combat.beginCombat(ticket).status, kStale);
    // The step returned only the stale status, so the recorded failure has to be read from the
    // stored result.
    const VornCombatResult failed = combat.result();
    EXPECT_EQ(failed.status, 5u);
    EXPECT_EQ(failed.failure, 1u);
    EXPECT_EQ(failed.operation, 10u);
    EXPECT_EQ(failed.phase, 12u);
    EXPECT_EQ(combat.phase(), 12u);
    EXPECT_EQ(fixture.journey.world->session.journeyPhase, 12u);
}

TEST(CombatBegin, withoutContactFailsAsPreparation) {
    CombatJourney fixture;
    // Moved before attaching, so it belongs to the state the fight starts from and ends as failure
    // 2, not as the changed-state failure 1.
    fixture.actors()[0].x = fixture.journey.camera.x + 1;
    VornCombat& combat = fixture.attach();
    const VornCombatResult failed = combat.beginCombat(combat.ticket());
    EXPECT_EQ(failed.status, 5u);
    EXPECT_EQ(failed.failure, 2u);
    EXPECT_EQ(combat.phase(), 12u);
}

TEST(CombatFail, leavesTerminalPhasesAndStaleTicketsAlone) {
    CombatJourney fixture;
    VornCombat& combat = fixture.attach();
    const VornCombat::Ticket old = combat.ticket();
    ASSERT_EQ(combat.beginCombat(old).status, 2u);
    EXPECT_EQ(combat.fail(old, VornCombatFailure::PreparationFailed).status, kStale);
    EXPECT_NE(combat.phase(), 12u);

    // A time boundary stops the fight in phase 11 with status 6, where other failures end in phase
    // 12 with status 5.
    const VornCombatResult stopped = combat.fail(combat.ticket(), VornCombatFailure::TimeBoundary);
    EXPECT_EQ(stopped.status, 6u);
    EXPECT_EQ(stopped.failure, 3u);
    EXPECT_EQ(combat.phase(), 11u);
    // The ticket is current, yet the first terminal outcome stands: the call returns the earlier
    // result unchanged.
    const VornCombatResult again = combat.fail(combat.ticket(), VornCombatFailure::StateChanged);
    EXPECT_EQ(again, stopped);
    EXPECT_EQ(combat.phase(), 11u);
}

TEST(CombatDestruction, closesTheJourneyOnlyWhileRegistered) {
    CombatJourney fixture;
    fixture.attach();
    // The session outlives the fight, so the destructor has to take back its state pointer and
    // owner check and close the journey in phase 12.
    fixture.combat.reset();
    const auto& session = fixture.journey.world->session;
    EXPECT_EQ(session.journeyPhase, 12u);
    EXPECT_EQ(session.approachState.get(), nullptr);
    EXPECT_EQ(session.approachWork, 0u);
    EXPECT_FALSE(static_cast<bool>(fixture.journey.world->ownerCheck));
}

}  // namespace
}  // namespace kestrin
