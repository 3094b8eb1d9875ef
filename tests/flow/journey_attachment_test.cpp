// A fight attached to the journey and taken back from it: the engaged
// arrival becomes a begun fight through `attachJourney` (phase 4 to 5), and
// `retireJourney` returns a finished or abandoned fight to the journey.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "model/restore_guard.h"
#include "model/world.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;

// A developer journey whose party gets turns in a fight.
FlowJourney attachmentFlowJourney() { return FlowJourney(JourneyStart::DeveloperJourney, fixtures::combatJourneyRegion()); }

// An engaged developer journey, ready for its fight.
struct AttachmentJourney {
    // The journey is built first and then engaged with the given number of monsters, so every test
    // starts in the phase that an attachment requires.
    explicit AttachmentJourney(std::size_t monsters = 1)
        : journey(JourneyStart::DeveloperJourney, fixtures::combatJourneyRegion()), flow(journey.build()) {
        fixtures::engageJourney(journey, monsters);
    }

    // Reads the session each time, so it shows the phase after the latest call and not the one at
    // construction.
    std::uint32_t phase() const { return journey.world->session.journeyPhase; }

    // Must stay declared before the flow. Members are initialised in this order, and the reference
    // below is bound to what building this journey returns.
    FlowJourney journey;
    VornEncounterFlow& flow;
};

TEST(VornEncounterFlowAttachment, attachesABegunFightToAnEngagedArrival) {
    AttachmentJourney engaged;
    VornEncounterFlow& flow = engaged.flow;
    engaged.journey.milliseconds = 5000;
    // A value other than zero, so that the reset checked below can be seen.
    flow.animationCounter = 5;
    flow.approachDeadline = 1;
    const std::uint64_t generation = flow.flowGeneration;
    bool prepared = false;
    ASSERT_TRUE(flow.attachJourney(flow.ticket(), [&] { prepared = true; }));
    EXPECT_TRUE(prepared);
    ASSERT_NE(flow.combat, nullptr);
    EXPECT_EQ(engaged.phase(), VornEncounterFlow::kCombatPhase);
    EXPECT_NE(flow.combat->phase(), 0u);  // begun
    EXPECT_GT(flow.flowGeneration, generation);
    EXPECT_FALSE(flow.busy);
    EXPECT_EQ(flow.presentationTime, 5000u);
    // The expected deadline comes from the flow's own helper, counted from the last fine time to
    // the clock's 5000, so the test does not repeat that arithmetic.
    EXPECT_EQ(flow.animationDeadline, flow.counterDeadline(flow.lastFineTime, 5000, 2));
    EXPECT_EQ(flow.animationCounter, 0);
    EXPECT_TRUE(flow.combatScheduled);
    EXPECT_TRUE(flow.unheldArrival);
    // No earlier fight was left, so there is nothing to resume. The next test sets up the opposite
    // case.
    EXPECT_FALSE(flow.resumedCombatTicket.has_value());
    // The flow's Ticket now carries the fight's.
    const VornEncounterFlow::Ticket inside = flow.ticket();
    ASSERT_TRUE(inside.combatTicket.has_value());
    EXPECT_TRUE(flow.current(inside));
}

TEST(VornEncounterFlowAttachment, aHeldArrivalHoldsTheTransitionAndADisengagedFightResumes) {
    AttachmentJourney engaged;
    VornEncounterFlow& flow = engaged.flow;
    flow.attachHeld = true;
    flow.detachedEventMark = true;
    // A disengagement recorded at the current encounter revision is what makes the new fight a
    // resumed one.
    flow.disengagedRevision = flow.encounterState.revision.get();
    ASSERT_TRUE(flow.attachJourney(flow.ticket(), {}));
    EXPECT_FALSE(flow.unheldArrival);
    EXPECT_TRUE(flow.eventCellCombat);
    EXPECT_TRUE(flow.transitionHeld);
    // Both marks are used up by the attachment, so they cannot affect a later one.
    EXPECT_FALSE(flow.attachHeld);
    EXPECT_FALSE(flow.detachedEventMark);
    ASSERT_TRUE(flow.resumedCombatTicket.has_value());
}

TEST(VornEncounterFlowAttachment, refusesOutsideAnEngagedQuietJourney) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing and change
        // only the journey they are given.
        void (*spoil)(AttachmentJourney&);
    };
    const Case cases[] = {
        {"idle phase", [](AttachmentJourney& j) { j.flow.publishPhase(VornEncounterFlow::kIdlePhase); }},
        {"busy", [](AttachmentJourney& j) { j.flow.busy = true; }},
        {"modal work", [](AttachmentJourney& j) { j.flow.boundary.hold(VornCombatBoundary::Work::InventoryScreen); }},
        {"closed", [](AttachmentJourney& j) { j.flow.closeJourney(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttachmentJourney engaged;
        c.spoil(engaged);
        const std::uint64_t generation = engaged.flow.flowGeneration;
        const std::uint32_t phase = engaged.phase();
        bool prepared = false;
        EXPECT_FALSE(engaged.flow.attachJourney(engaged.flow.ticket(), [&] { prepared = true; }));
        // The refusal has to come before the preparation runs, as the callback may do work that
        // cannot be undone.
        EXPECT_FALSE(prepared);
        EXPECT_EQ(engaged.flow.combat, nullptr);
        EXPECT_EQ(engaged.flow.flowGeneration, generation);
        EXPECT_EQ(engaged.phase(), phase);
    }
    // A Ticket taken before the engagement was published is stale.
    FlowJourney journey = attachmentFlowJourney();
    VornEncounterFlow& flow = journey.build();
    // Taken too early on purpose. Engaging the journey moves it on, so this ticket no longer
    // matches although the phase is now right.
    const VornEncounterFlow::Ticket before = flow.ticket();
    fixtures::engageJourney(journey);
    EXPECT_FALSE(flow.attachJourney(before, {}));
}

TEST(VornEncounterFlowAttachment, aFailingPreparationClosesTheJourneyUnlessTheBoundaryMoved) {
    AttachmentJourney failing;
    EXPECT_EQ(test::thrownBy([&] {
                  failing.flow.attachJourney(failing.flow.ticket(), [] { throw std::runtime_error("no art"); });
              }),
              "no art");
    // The exception reaches the caller and the journey is closed as well. The busy mark is still
    // cleared on the way out.
    EXPECT_TRUE(failing.flow.failed);
    EXPECT_EQ(failing.flow.combat, nullptr);
    EXPECT_FALSE(failing.flow.busy);

    // Work that began meanwhile refuses the attachment and keeps the journey.
    AttachmentJourney moved;
    // The preparation itself starts modal work, so the boundary must be checked again after the
    // callback returns. This gives a plain false, without an exception.
    EXPECT_FALSE(moved.flow.attachJourney(
        moved.flow.ticket(), [&] { moved.flow.boundary.hold(VornCombatBoundary::Work::InventoryScreen); }));
    EXPECT_FALSE(moved.flow.failed);
    EXPECT_EQ(moved.flow.combat, nullptr);
    EXPECT_FALSE(moved.flow.busy);
}

TEST(VornEncounterFlowAttachment, aPartyTheCombatRulesRejectClosesTheJourney) {
    AttachmentJourney engaged;
    const std::uint8_t member = engaged.journey.party.party.members.at(0);
    // The fields are in the order of the message below, M/ID/S/F, so 131 is the material.
    engaged.journey.party.roster.characters[member].weapons[0] = VornItem{131, 1, 0, 1};  // unknown material
    // The edit went straight into the roster, so the journey is retained before the attachment
    // reads the party.
    engaged.flow.retainJourney();
    // The whole text is compared because it names the owner, the slot and the item's four values,
    // which lead to the bad entry.
    EXPECT_EQ(test::thrownBy([&] { engaged.flow.attachJourney(engaged.flow.ticket(), {}); }), "Unsupported Journey equipped weapon contribution: owner 0, slot 0, M/ID/S/F=131/1/0/1");
    EXPECT_TRUE(engaged.flow.failed);
}

TEST(VornEncounterFlowAttachment, retiresAFightLeftByVaDovezi) {
    FlowJourney journey = attachmentFlowJourney();
    VornEncounterFlow& flow = journey.build();
    // This reference is good only until the retirement, which drops the fight. Nothing below may
    // use it after that.
    VornCombat& combat = fixtures::attachJourneyFight(journey);
    ASSERT_TRUE(fixtures::runJourneyFight(journey, [&] { return combat.phase() == 1u; }));
    combat.vaDovezi(combat.ticket());
    ASSERT_EQ(combat.phase(), 7u);
    ASSERT_EQ(combat.exitCause(), 3u);
    // Set beforehand so that the retirement can be seen to clear it.
    flow.actionNotice = "kept from before";
    // Copied while the fight still exists, to be compared with what the flow keeps afterwards.
    const VornCombatResult left = combat.result();
    const std::uint64_t generation = flow.flowGeneration;

    ASSERT_TRUE(flow.retireJourney(flow.ticket()));
    EXPECT_EQ(flow.combat, nullptr);
    EXPECT_FALSE(flow.busy);
    EXPECT_EQ(flow.flowGeneration, generation + 1);
    EXPECT_TRUE(flow.vaDoveziPending);
    // The same revision mark that lets a later attachment resume the fight, as the held arrival
    // test shows.
    EXPECT_EQ(flow.disengagedRevision, flow.encounterState.revision.get());
    // The result outlives the fight: the flow keeps it as retired and as presented, and
    // combatResult still returns it with no fight attached.
    EXPECT_EQ(flow.retiredResult, left);
    EXPECT_EQ(flow.presentedResult, left);
    EXPECT_EQ(flow.combatResult(), left);
    EXPECT_TRUE(flow.actionNotice.empty());
    EXPECT_FALSE(flow.combatScheduled);
    EXPECT_TRUE(journey.world->session.journeyPhase == VornEncounterFlow::kEngagedPhase ||
                journey.world->session.journeyPhase == VornEncounterFlow::kFrameHoldPhase);
    // The journey goes on under the renewed guard.
    EXPECT_TRUE(flow.current(flow.ticket()));
    EXPECT_TRUE(flow.guard->current());
}

TEST(VornEncounterFlowAttachment, retirementRefusedWhileTheFightGoesOn) {
    FlowJourney journey = attachmentFlowJourney();
    VornEncounterFlow& flow = journey.build();
    fixtures::attachJourneyFight(journey);
    const std::uint64_t generation = flow.flowGeneration;
    const VornEncounterFlow::Ticket inside = flow.ticket();
    VornEncounterFlow::Ticket outside = inside;
    // Without its combat part the ticket equals one from outside the fight, so this refusal is
    // about the ticket and the next one about the fight's state.
    outside.combatTicket.reset();

    EXPECT_FALSE(flow.retireJourney(outside));
    EXPECT_FALSE(flow.retireJourney(inside));  // the fight has not ended
    EXPECT_NE(flow.combat, nullptr);
    EXPECT_FALSE(flow.busy);
    EXPECT_EQ(flow.flowGeneration, generation);
    EXPECT_EQ(journey.world->session.journeyPhase, VornEncounterFlow::kCombatPhase);
    EXPECT_TRUE(flow.current(inside));

    // A journey that never had a fight has nothing to retire, even with a current ticket.
    FlowJourney quiet;
    VornEncounterFlow& journeyOnly = quiet.build();
    EXPECT_FALSE(journeyOnly.retireJourney(journeyOnly.ticket()));
}

}  // namespace
}  // namespace kestrin
