// The journey's boundaries over a real journey: modal work, frame holds,
// journey events and objectives, terrain transitions, arrivals, saves and
// their capture, the presentation of a prepared frame and guarded reads.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/journey/continuations.h"
#include "flow/journey/journey_capture.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;

// A built journey brought to a phase as the step that sets it would leave it.
struct BoundaryJourney {
    // The default is an idle developer journey outdoors. Tests that need the indoor start city
    // pass NewGame instead.
    explicit BoundaryJourney(std::uint32_t phase = VornEncounterFlow::kIdlePhase,
                             JourneyStart start = JourneyStart::DeveloperJourney)
        : journey(start), flow(journey.build()) {
        // Runs after build(), which otherwise leaves the journey in the frame hold. Only the phase
        // is published here; flags, encounter state and pending work stay as built, so a test has
        // to set those itself.
        flow.publishPhase(phase);
    }

    // Phase and generation are read from the world session, not from the flow, so a check sees
    // what was really published to the world.
    std::uint32_t phase() const { return journey.world->session.journeyPhase; }
    std::uint64_t worldGeneration() const { return journey.world->session.worldGeneration; }

    // Must stay declared before flow: members are initialized in declaration order, and flow is
    // bound to what journey.build() returns.
    FlowJourney journey;
    VornEncounterFlow& flow;
};

// Runs holdJourneyFrame from nine phases. Three move into the frame hold, four stay where they
// are, and the engaged and save phases refuse.
TEST(VornEncounterFlowBoundaries, holdJourneyFrameByPhase) {
    struct Case {
        std::uint32_t phase;
        std::uint32_t after;  // 0: throws
    };
    const std::vector<Case> cases = {
        {VornEncounterFlow::kIdlePhase, VornEncounterFlow::kFrameHoldPhase},
        {VornEncounterFlow::kStepPendingPhase, VornEncounterFlow::kFrameHoldPhase},
        {VornEncounterFlow::kStoppedPhase, VornEncounterFlow::kFrameHoldPhase},
        {VornEncounterFlow::kEventPhase, VornEncounterFlow::kEventPhase},
        {VornEncounterFlow::kFrameHoldPhase, VornEncounterFlow::kFrameHoldPhase},
        {VornEncounterFlow::kItemUsePhase, VornEncounterFlow::kItemUsePhase},
        {VornEncounterFlow::kServicePhase, VornEncounterFlow::kServicePhase},
        {VornEncounterFlow::kEngagedPhase, 0},
        {VornEncounterFlow::kSavePhase, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        BoundaryJourney idle(c.phase);
        // Set by hand so that the checks below can tell whether the hold threw away a prepared
        // frame or kept it.
        idle.flow.framePrepared = true;
        // Both generations are read after the constructor has published its phase, so only the
        // change made by the hold is counted.
        const std::uint64_t flowGeneration = idle.flow.flowGeneration;
        const std::uint64_t worldGeneration = idle.worldGeneration();
        if (c.after == 0) {
            EXPECT_EQ(test::thrownBy([&] { idle.flow.holdJourneyFrame(); }),
                      "Journey frame cannot replace active work");
            // A refusal must leave the phase alone, or the fight or save under way would lose its
            // place.
            EXPECT_EQ(idle.phase(), c.phase);
            continue;
        }
        idle.flow.holdJourneyFrame();
        EXPECT_EQ(idle.phase(), c.after);
        // Only a real phase change costs a generation. From idle to the frame hold both
        // generations rise by 1 and the prepared frame is dropped; from the event phase, which
        // stays, they rise by 0 and the frame is kept.
        const std::uint64_t raised = c.after != c.phase ? 1 : 0;
        EXPECT_EQ(idle.flow.flowGeneration, flowGeneration + raised);
        EXPECT_EQ(idle.worldGeneration(), worldGeneration + raised);
        EXPECT_EQ(idle.flow.framePrepared, raised == 0);
        // A ticket taken after the call is current in both cases, whether or not the generations
        // moved.
        EXPECT_TRUE(idle.flow.current(idle.flow.ticket()));
    }
}

// Both refusals carry the same message, so the failed flag and the closed phase are what show that
// running out of generations also closes the journey.
TEST(VornEncounterFlowBoundaries, holdJourneyFrameRefusesABusyOrClosedJourney) {
    BoundaryJourney idle;
    idle.flow.busy = true;
    EXPECT_EQ(test::thrownBy([&] { idle.flow.holdJourneyFrame(); }), "Journey frame boundary unavailable");
    // Cleared so that the next refusal can only come from the generation.
    idle.flow.busy = false;
    // One past the headroom is enough. The hold does not just refuse here: it marks the flow
    // failed and leaves the journey in the closed phase.
    idle.flow.flowGeneration = VornEncounterFlow::kJourneyHeadroom + 1;
    EXPECT_EQ(test::thrownBy([&] { idle.flow.holdJourneyFrame(); }), "Journey frame boundary unavailable");
    EXPECT_TRUE(idle.flow.failed);
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kClosedPhase);
}

// Follows one inventory screen from hold to release. The generation returned by the hold is the
// key that the release must hand back.
TEST(VornEncounterFlowBoundaries, modalWorkHoldsAndReleasesItsSlot) {
    BoundaryJourney idle;
    VornEncounterFlow& flow = idle.flow;
    const std::uint64_t generation = flow.holdJourneyWork(VornCombatBoundary::Work::InventoryScreen);
    // Inventory work sits in slot 0. While the slot is taken, neither navigation nor a save
    // capture is allowed.
    EXPECT_EQ(flow.boundary.slots[0], generation);
    EXPECT_FALSE(flow.journeyNavigationReady());
    EXPECT_FALSE(flow.journeyCapture->current(idle.journey.party, idle.journey.camera, false));

    // Even the right generation is refused while the flow is busy. The refusal does not use it up,
    // since the same value releases the slot below.
    flow.busy = true;
    EXPECT_EQ(test::thrownBy([&] { flow.releaseJourneyWork(VornCombatBoundary::Work::InventoryScreen, generation); }),
              "Stale Journey modal release");
    flow.busy = false;
    flow.releaseJourneyWork(VornCombatBoundary::Work::InventoryScreen, generation);
    EXPECT_TRUE(flow.boundary.quiet());
    // The release brings the capture's saved generation level with the boundary again. Without
    // this the capture would go on refusing, because it rejects a boundary that has moved since it
    // was recorded.
    EXPECT_EQ(flow.journeyCapture->savedBoundaryGeneration, flow.boundary.generation);
    EXPECT_TRUE(flow.journeyNavigationReady());
    EXPECT_TRUE(flow.journeyCapture->current(idle.journey.party, idle.journey.camera, false));

    // The slot is free at this point, so it is the frame hold phase that refuses new modal work.
    flow.publishPhase(VornEncounterFlow::kFrameHoldPhase);
    EXPECT_EQ(test::thrownBy([&] { flow.holdJourneyWork(VornCombatBoundary::Work::InventoryScreen); }),
              "Journey modal boundary unavailable");
}

// Takes a manual event from the idle phase to its end and checks that what it held or left pending
// is cleared.
TEST(VornEncounterFlowBoundaries, journeyEventHoldsSlotTwoUntilItEnds) {
    BoundaryJourney idle;
    VornEncounterFlow& flow = idle.flow;
    flow.framePrepared = true;
    flow.beginJourneyEvent(true);
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kEventPhase);
    // Zero stands for no event work, which is also what the end of the event restores, so a
    // running event needs a nonzero generation.
    EXPECT_NE(flow.eventWorkGeneration, 0u);
    EXPECT_EQ(flow.boundary.slots[2], flow.eventWorkGeneration);
    EXPECT_FALSE(flow.framePrepared);
    EXPECT_TRUE(flow.current(flow.ticket()));

    // A manual step settled inside the event drops the approach steps it left.
    flow.encounterState.pendingSteps = 2;
    flow.settleManualStep(true);
    EXPECT_TRUE(flow.manualStepResult);
    // Set by hand so that the end of the event has something to clear.
    flow.settlementPending = true;
    flow.endJourneyEvent();
    // The event began in the idle phase but ends in the frame hold, so a frame has to be prepared
    // and presented before the journey is idle again.
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kFrameHoldPhase);
    EXPECT_EQ(flow.encounterState.pendingSteps, 0u);
    EXPECT_FALSE(flow.manualStepSettled);
    EXPECT_FALSE(flow.settlementPending);
    EXPECT_EQ(flow.eventWorkGeneration, 0u);
    EXPECT_TRUE(flow.boundary.quiet());
    // The first end gave up the event's generation and slot, so a second end has nothing to retire
    // and throws.
    EXPECT_EQ(test::thrownBy([&] { flow.endJourneyEvent(); }), "Journey event retirement unavailable");
}

// In contact the end must not fall back to the frame hold that other events end in, or the fight
// waiting behind the event would lose its phase.
TEST(VornEncounterFlowBoundaries, anEngagedEventEndsInTheEngagedPhase) {
    FlowJourney journey;
    VornEncounterFlow& flow = journey.build();
    fixtures::engageJourney(journey);
    flow.beginJourneyEvent(false);  // admitted while engaged by contact
    flow.endJourneyEvent();
    EXPECT_EQ(journey.world->session.journeyPhase, VornEncounterFlow::kEngagedPhase);
}

// An automatic event may begin only at the camera address recorded with its objective. A changed
// address and an absent one are refused alike.
TEST(VornEncounterFlowBoundaries, automaticObjectiveNeedsItsAddress) {
    BoundaryJourney idle;
    VornEncounterFlow& flow = idle.flow;
    // These three fields together describe an objective due at the place where the camera stands
    // now.
    flow.objectivePending = true;
    flow.objectiveCode = 1;
    flow.objectiveAddress = idle.journey.camera;

    // A manual event waits for the pending objective.
    EXPECT_EQ(test::thrownBy([&] { flow.beginJourneyEvent(true); }), "Journey objective admission unavailable");

    VornCamera turned = idle.journey.camera;
    // Only the facing changes, wrapping from 3 back to 0, while map and cell stay the same. The
    // refusal shows that the direction is part of the address.
    turned.facing = static_cast<VornDirection>((static_cast<int>(turned.facing) + 1) % 4);
    flow.objectiveAddress = turned;
    EXPECT_EQ(test::thrownBy([&] { flow.beginJourneyEvent(false); }), "Automatic Journey event address changed");
    flow.objectiveAddress = std::nullopt;
    EXPECT_EQ(test::thrownBy([&] { flow.beginJourneyEvent(false); }), "Automatic Journey event address changed");

    // The two refusals left the objective pending, so putting the right address back is enough for
    // the event to begin.
    flow.objectiveAddress = idle.journey.camera;
    flow.beginJourneyEvent(false);
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kEventPhase);
    // Beginning the event consumes the objective and its address, so the same objective cannot
    // start a second event.
    EXPECT_FALSE(flow.objectivePending);
    EXPECT_FALSE(flow.objectiveAddress.has_value());
}

// An objective waits for its step's monster passes while pulses run them;
// in contact none runs, so it begins at once and runs with none pending, and
// its end leaves the journey engaged for the fight, which gets them back as
// its movement.
TEST(VornEncounterFlowBoundaries, anObjectiveWaitsForItsStepsPassesOnlyOutOfContact) {
    // The four cases cross contact with pending passes. Only passes pending out of contact are
    // refused.
    struct Case {
        const char* name;
        bool contact;
        std::uint32_t pendingSteps;
        bool admitted;
    };
    for (const Case c : {Case{"settled", false, 0, true}, Case{"passes pending", false, 2, false},
                         Case{"contact, settled", true, 0, true}, Case{"contact, passes pending", true, 2, true}}) {
        SCOPED_TRACE(c.name);
        FlowJourney journey;
        VornEncounterFlow& flow = journey.build();
        if (c.contact) fixtures::engageJourney(journey);
        flow.encounterState.pendingSteps = c.pendingSteps;
        flow.objectivePending = true;
        flow.objectiveCode = 0;
        flow.objectiveAddress = journey.camera;
        // Read after the arrangement, since the starting phase differs between the cases with and
        // without contact.
        const std::uint32_t phase = journey.world->session.journeyPhase;
        if (!c.admitted) {
            EXPECT_EQ(test::thrownBy([&] { flow.beginJourneyEvent(false); }),
                      "Journey objective admission unavailable");
            // The refusal changes nothing: phase, pending passes and objective are all kept, so
            // the event can be tried again once the passes have run.
            EXPECT_EQ(journey.world->session.journeyPhase, phase);
            EXPECT_EQ(flow.encounterState.pendingSteps, c.pendingSteps);
            EXPECT_TRUE(flow.objectivePending);
            continue;
        }
        flow.beginJourneyEvent(false);
        EXPECT_EQ(journey.world->session.journeyPhase, VornEncounterFlow::kEventPhase);
        // The count reads 0 during the event even when it began with 2. In contact those 2 are set
        // aside and come back at the end.
        EXPECT_EQ(flow.encounterState.pendingSteps, 0u);
        flow.endJourneyEvent();
        EXPECT_EQ(journey.world->session.journeyPhase,
                  c.contact ? VornEncounterFlow::kEngagedPhase : VornEncounterFlow::kFrameHoldPhase);
        // With contact and 2 passes pending, the count goes from 2 to 0 during the event and back
        // to 2 after it. The admitted case without contact had none to begin with, so it stays at
        // 0.
        EXPECT_EQ(flow.encounterState.pendingSteps, c.contact ? c.pendingSteps : 0u);
        if (c.contact) {
            // Attaching after the event creates the combat, and the restored passes become its
            // movement countdown: 2 pending passes give a countdown of 2.
            EXPECT_TRUE(flow.attachJourney(flow.ticket(), {}));
            // An assertion rather than an expectation, because the next line dereferences the
            // pointer.
            ASSERT_NE(flow.combat, nullptr);
            EXPECT_EQ(flow.combat->movementCountdown(), c.pendingSteps);
        }
    }
}

// The frame hold and a busy flow each refuse a manual event with the message also used for a
// pending objective.
TEST(VornEncounterFlowBoundaries, journeyEventRefusedWhileAnythingIsInFlight) {
    BoundaryJourney idle(VornEncounterFlow::kFrameHoldPhase);
    EXPECT_EQ(test::thrownBy([&] { idle.flow.beginJourneyEvent(true); }), "Journey objective admission unavailable");
    // Back to idle, so that the busy flag is the only thing left to refuse the event.
    idle.flow.publishPhase(VornEncounterFlow::kIdlePhase);
    idle.flow.busy = true;
    EXPECT_EQ(test::thrownBy([&] { idle.flow.beginJourneyEvent(true); }), "Journey objective admission unavailable");
    // The refused event did not move the journey into the event phase.
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kIdlePhase);
}

// A terrain transition runs as a journey event: it uses the same phase and slot 2, and
// endJourneyEvent finishes it.
TEST(VornEncounterFlowBoundaries, terrainTransitionNeedsAnArrival) {
    BoundaryJourney idle;
    VornEncounterFlow& flow = idle.flow;
    EXPECT_EQ(test::thrownBy([&] { flow.beginTerrainTransition(); }), "Terrain transition publication is unavailable");
    // A default arrival is enough. The call asks for an arrival to be present before it publishes
    // the transition.
    flow.terrainArrival = VornTerrainArrival{};
    flow.beginTerrainTransition();
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kEventPhase);
    EXPECT_EQ(flow.boundary.slots[2], flow.eventWorkGeneration);
    flow.endJourneyEvent();
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kFrameHoldPhase);
}

// Publishes three arrivals in turn on one journey, so each must replace the engagement left by the
// one before.
TEST(VornEncounterFlowBoundaries, publishArrivalFollowsContactAndTheMembersState) {
    BoundaryJourney idle;
    VornEncounterFlow& flow = idle.flow;
    VornActorView contact;
    // One monster in any slot of the view is contact; slot 1 is used here and slot 0 stays empty.
    contact.slots[1] = VornMonsterIdentity{fixtures::SyntheticRegion::kRegion, 0};
    flow.publishArrival(contact);
    // Engagement is 0 without contact, 1 in contact and 2 when stopped. The session's
    // approachEngaged only tells 0 from the other two.
    EXPECT_EQ(flow.encounterState.engagement, 1u);
    EXPECT_EQ(idle.journey.world->session.approachEngaged, 1u);
    EXPECT_EQ(flow.encounterResult.view, contact);
    // Publishing writes to the world session, so the guard must be brought along with it, or the
    // flow's next guarded step would find its owners changed.
    EXPECT_TRUE(flow.guard->current());

    // An empty view takes the contact back in both the encounter state and the world session.
    flow.publishArrival(VornActorView{});
    EXPECT_EQ(flow.encounterState.engagement, 0u);
    EXPECT_EQ(idle.journey.world->session.approachEngaged, 0u);

    // The same contact that gave engagement 1 above now gives 2, because the stopped flag outranks
    // contact.
    flow.arrivalStopped = true;
    flow.publishArrival(contact);
    EXPECT_EQ(flow.encounterState.engagement, 2u);
    EXPECT_EQ(flow.encounterState.cause, VornEncounterStop::NobodyActs);
    EXPECT_EQ(idle.journey.world->session.approachEngaged, 1u);
    EXPECT_TRUE(flow.guard->current());
}

// Reaches the stop through the party's condition alone: the view is empty and arrivalStopped is
// not set.
TEST(VornEncounterFlowBoundaries, publishArrivalStopsAPartyThatCannotAct) {
    BoundaryJourney idle;
    VornEncounterFlow& flow = idle.flow;
    // The party lists its members as keys into the roster, so the condition is set on the roster's
    // characters. One member able to act would defeat the purpose of the test.
    for (const auto& identity : idle.journey.party.party.members) {
        idle.journey.party.roster.characters[identity].conditions[12] = 1;  // Unconscious
    }
    // The roster was edited directly, so the flow has to take in the new state before it works on
    // it.
    flow.retainJourney();
    flow.publishArrival(VornActorView{});
    EXPECT_EQ(flow.encounterState.engagement, 2u);
    EXPECT_EQ(flow.encounterState.cause, VornEncounterStop::NobodyActs);
}

// Follows a save outside any event. The ticket from the beginning is what later checks and ends
// it.
TEST(VornEncounterFlowBoundaries, ordinarySaveReturnsToIdle) {
    BoundaryJourney idle;
    VornEncounterFlow& flow = idle.flow;
    const VornEncounterFlow::Ticket saving = flow.beginJourneySave(false);
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kSavePhase);
    // The phase being left is kept here so that the end of the save can put it back.
    EXPECT_EQ(flow.keptPhase, VornEncounterFlow::kIdlePhase);
    EXPECT_TRUE(flow.journeySaveCurrent(saving));
    EXPECT_EQ(test::thrownBy([&] { flow.holdJourneyFrame(); }), "Journey frame cannot replace active work");

    // Ending while busy returns false and does not throw. The save stays open, and the same ticket
    // ends it once the flag is cleared.
    flow.busy = true;
    EXPECT_FALSE(flow.endJourneySave(saving));
    flow.busy = false;
    EXPECT_TRUE(flow.endJourneySave(saving));
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kIdlePhase);
    EXPECT_FALSE(flow.journeySaveCurrent(saving));
    // A fresh ticket does not help either: with the save over, there is nothing left to end.
    EXPECT_FALSE(flow.endJourneySave(flow.ticket()));
}

// An ordinary save needs the idle phase, and a refused one leaves the phase as it was.
TEST(VornEncounterFlowBoundaries, ordinarySaveRefusedOutsideIdle) {
    for (const std::uint32_t phase : {VornEncounterFlow::kFrameHoldPhase, VornEncounterFlow::kStepPendingPhase}) {
        SCOPED_TRACE(phase);
        BoundaryJourney held(phase);
        EXPECT_EQ(test::thrownBy([&] { held.flow.beginJourneySave(false); }), "Journey save boundary unavailable");
        EXPECT_EQ(held.phase(), phase);
    }
    // The new-day notice still to be shown holds saves back.
    BoundaryJourney idle;
    // The journey is idle here, so the phase would allow the save and only this flag refuses it.
    idle.flow.manualStepResult = true;
    EXPECT_EQ(test::thrownBy([&] { idle.flow.beginJourneySave(false); }), "Journey save boundary unavailable");
}

// Inside an event the save returns to the event, not to idle.
TEST(VornEncounterFlowBoundaries, eventSaveReturnsToTheEvent) {
    BoundaryJourney idle;
    VornEncounterFlow& flow = idle.flow;
    flow.beginJourneyEvent(true);
    EXPECT_EQ(test::thrownBy([&] { flow.beginJourneySave(true); }), "Journey save boundary unavailable");
    // The event alone does not admit a save; the capture must be marked as saving first. The
    // refusal just above is the same call without this mark.
    flow.journeyCapture->saving = true;
    const VornEncounterFlow::Ticket saving = flow.beginJourneySave(true);
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kSavePhase);
    // The event phase is kept this time, and endJourneySave returns to it so that the event can go
    // on to its own end.
    EXPECT_EQ(flow.keptPhase, VornEncounterFlow::kEventPhase);
    EXPECT_TRUE(flow.journeySaveCurrent(saving));  // slot 2 stays held by the event
    EXPECT_TRUE(flow.endJourneySave(saving));
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kEventPhase);
}

// Starts from a state that may be saved and then breaks one condition at a time.
TEST(VornEncounterFlowBoundaries, captureAtRestOutdoors) {
    BoundaryJourney idle;
    const VornJourneyCapture& capture = *idle.flow.journeyCapture;
    const VornPartyState& party = idle.journey.party;
    const VornCamera& camera = idle.journey.camera;
    // The last argument asks for a capture in the frame hold. False asks for one at rest, which
    // fits the idle phase.
    EXPECT_TRUE(capture.current(party, camera, false));
    EXPECT_TRUE(idle.flow.journeyQuiet());
    EXPECT_FALSE(capture.current(party, camera, true));  // phase 1, not a frame hold

    // Another party object, a moved boundary, a busy flow: no save.
    const VornPartyState other;
    // The capture is tied to the party object it was made for, so another one does not pass.
    EXPECT_FALSE(capture.current(other, camera, false));
    idle.flow.busy = true;
    EXPECT_FALSE(capture.current(party, camera, false));
    // Cleared so that the moved boundary below is the only reason left to refuse.
    idle.flow.busy = false;
    idle.flow.boundary.generation += 1;
    EXPECT_FALSE(capture.current(party, camera, false));
}

// A capture in the frame hold needs both the permission in frameHoldSave and a caller that asks
// for it. With only one of the two it is refused.
TEST(VornEncounterFlowBoundaries, captureInFrameHoldOnlyWhenPermitted) {
    BoundaryJourney held(VornEncounterFlow::kFrameHoldPhase);
    VornJourneyCapture& capture = *held.flow.journeyCapture;
    capture.frameHoldSave = true;
    EXPECT_TRUE(capture.current(held.journey.party, held.journey.camera, true));
    EXPECT_FALSE(capture.current(held.journey.party, held.journey.camera, false));
    capture.frameHoldSave = false;
    EXPECT_FALSE(capture.current(held.journey.party, held.journey.camera, true));
}

// Covers two separate journeys: one in contact with monsters and one already closed.
TEST(VornEncounterFlowBoundaries, captureRefusedWhileEngagedOrClosed) {
    FlowJourney journey;
    VornEncounterFlow& flow = journey.build();
    fixtures::engageJourney(journey);
    // Engaging leaves another phase behind. Idle is published over it so that the refusal comes
    // from the engagement and not from the phase.
    flow.publishPhase(VornEncounterFlow::kIdlePhase);
    EXPECT_FALSE(flow.journeyCapture->current(journey.party, journey.camera, false));

    BoundaryJourney idle;
    idle.flow.closeJourney();
    // Closing marks the capture stale, so code that still holds it cannot save from a closed
    // journey.
    EXPECT_TRUE(idle.flow.journeyCapture->stale);
    EXPECT_FALSE(idle.flow.journeyCapture->current(idle.journey.party, idle.journey.camera, false));
}

// Treasure still in staging allows a save only when a monster it can belong to stands at the
// camera's cell.
TEST(VornEncounterFlowBoundaries, captureWithPendingTreasureNeedsItsMonsterInView) {
    BoundaryJourney idle;
    VornEncounterFlow& flow = idle.flow;
    VornWorld& world = *idle.journey.world;
    // Any unclaimed gold will do; 40 is just an amount above zero.
    world.activeStaging->staging.gold = 40;
    flow.retainJourney();
    // The region's placements stand away from the entry cell.
    EXPECT_FALSE(flow.journeyCapture->current(idle.journey.party, idle.journey.camera, false));

    VornActor& actor = world.session.mutableMonsters(idle.journey.camera.map).at(0);
    // Puts the region's first monster on the camera's own cell and marks it defeated. With the
    // same 40 gold still staged, the capture is now allowed.
    actor.x = idle.journey.camera.x;
    actor.y = idle.journey.camera.y;
    actor.life = VornActor::kDefeated;
    // Retained again because the monster was changed directly in the session; the earlier call
    // covered only the gold.
    flow.retainJourney();
    EXPECT_TRUE(flow.journeyCapture->current(idle.journey.party, idle.journey.camera, false));
}

// Uses the new game because its start is indoors. The check passes first with the monsters as
// placed, then fails with one moved onto the party.
TEST(VornEncounterFlowBoundaries, captureIndoorsRefusedWithAMonsterEngaged) {
    BoundaryJourney idle(VornEncounterFlow::kIdlePhase, JourneyStart::NewGame);
    VornEncounterFlow& flow = idle.flow;
    VornWorld& world = *idle.journey.world;
    const VornCamera& camera = idle.journey.camera;
    // These two assertions guard the setup: outdoors, or without regional actors on this map, the
    // test would not reach the rule it is about.
    ASSERT_FALSE(world.map(camera.map).geometry.outdoor());
    ASSERT_TRUE(world.session.hasRegionalActors(camera.map));
    EXPECT_TRUE(flow.journeyCapture->current(idle.journey.party, camera, false));

    VornActor& actor = world.session.mutableMonsters(camera.map).at(0);
    actor.x = camera.x;
    actor.y = camera.y;
    // The monster is alive here, unlike the defeated one in the treasure test. No engagement is
    // published; its place on the camera's cell is enough to refuse.
    actor.life = VornActor::kLive;
    flow.retainJourney();
    EXPECT_FALSE(flow.journeyCapture->current(idle.journey.party, camera, false));
    EXPECT_FALSE(flow.journeyQuiet());
}

// A save leaves out maps whose monsters stand as placed, so a loaded game in
// the start city may hold no state of the journey region: it still acts and
// saves. Only the camera's own map must keep its state.
TEST(VornEncounterFlowBoundaries, captureNeedsTheCameraMapStateOnly) {
    struct Case {
        const char* name;
        bool dropRegion;
        bool dropCameraMap;
        bool current;
    };
    const Case cases[] = {
        {"both kept", false, false, true},
        {"region left out", true, false, true},
        {"camera map left out", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundaryJourney idle(VornEncounterFlow::kIdlePhase, JourneyStart::NewGame);
        VornWorld& world = *idle.journey.world;
        const VornCamera& camera = idle.journey.camera;
        // The two maps must differ, or dropping the region would drop the camera's map too and the
        // second case would mean nothing.
        ASSERT_NE(camera.map, fixtures::SyntheticRegion::kRegion);
        ASSERT_TRUE(world.session.hasRegionalActors(fixtures::SyntheticRegion::kRegion));
        if (c.dropRegion) world.session.maps.erase(fixtures::SyntheticRegion::kRegion);
        if (c.dropCameraMap) world.session.maps.erase(camera.map);
        // Retained after the erasures, so a refusal comes from the missing map state and not from
        // an unnoticed change.
        idle.flow.retainJourney();
        EXPECT_EQ(idle.flow.journeyCapture->current(idle.journey.party, camera, false), c.current);
        // journeyQuiet agrees with the capture in all three cases, so a journey that cannot be
        // saved for this reason is not quiet either.
        EXPECT_EQ(idle.flow.journeyQuiet(), c.current);
    }
}

// Without the Inn mark both starts may be captured. With it, only the one standing at an Inn door
// may.
TEST(VornEncounterFlowBoundaries, eventCaptureFollowsTheInnMark) {
    // The new game starts before the start city's Inn door; the region's
    // entry is no door.
    for (const JourneyStart start : {JourneyStart::NewGame, JourneyStart::DeveloperJourney}) {
        SCOPED_TRACE(static_cast<int>(start));
        BoundaryJourney idle(VornEncounterFlow::kIdlePhase, start);
        VornJourneyCapture& capture = *idle.flow.journeyCapture;
        // Puts the capture under the rules for a save made from an event, the same mark that
        // beginJourneySave(true) needs.
        capture.saving = true;
        EXPECT_TRUE(capture.current(idle.journey.party, idle.journey.camera, false));
        idle.journey.party.innSignedIn = true;
        idle.flow.retainJourney();
        // Signed in, the new game still passes at its door, while the developer journey at the
        // region's entry is refused.
        EXPECT_EQ(capture.current(idle.journey.party, idle.journey.camera, false), start == JourneyStart::NewGame);
        // A busy flow refuses at both places, whatever the mark says.
        idle.flow.busy = true;
        EXPECT_FALSE(capture.current(idle.journey.party, idle.journey.camera, false));
    }
}

// Presenting a frame leaves the frame hold for the phase that the pending work calls for: stopped,
// step pending or, with nothing left, idle.
TEST(VornEncounterFlowBoundaries, presentJourneyChoosesThePhase) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since none of the lambdas below captures anything.
        void (*arrange)(VornEncounterFlow&);
        std::uint32_t phase;
    };
    const std::vector<Case> cases = {
        {"nothing pending", [](VornEncounterFlow&) {}, VornEncounterFlow::kIdlePhase},
        {"approach steps", [](VornEncounterFlow& f) { f.encounterState.pendingSteps = 1; },
         VornEncounterFlow::kStepPendingPhase},
        {"objective", [](VornEncounterFlow& f) { f.objectivePending = true; }, VornEncounterFlow::kStepPendingPhase},
        {"held transition", [](VornEncounterFlow& f) { f.transitionHeld = true; },
         VornEncounterFlow::kStepPendingPhase},
        {"stopped",
         [](VornEncounterFlow& f) {
             f.encounterState.engagement = 2;
             f.world.session.approachEngaged = 1;  // as a stop leaves the world
             // The world was written directly, so the guard is rebased; otherwise it would no
             // longer be current when the frame is presented.
             f.rebaseGuard();
         },
         VornEncounterFlow::kStoppedPhase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundaryJourney held(VornEncounterFlow::kFrameHoldPhase);
        VornEncounterFlow& flow = held.flow;
        c.arrange(flow);
        // Both flags are set after the arrangement, so every case starts with a held notice and a
        // frame ready to present.
        flow.noticeHeld = true;
        flow.framePrepared = true;
        const std::uint64_t generation = flow.flowGeneration;
        ASSERT_TRUE(flow.presentJourney(flow.ticket()));
        EXPECT_EQ(held.phase(), c.phase);
        // Every case costs exactly one generation, whichever phase is chosen.
        EXPECT_EQ(flow.flowGeneration, generation + 1);
        EXPECT_FALSE(flow.framePrepared);
        EXPECT_FALSE(flow.journeyCapture->frameHoldSave);
        // The notice outlasts the frame only in the step pending phase without an objective. So
        // approach steps and a held transition keep it, while idle, stopped and objective cases
        // drop it.
        EXPECT_EQ(flow.noticeHeld, c.phase != VornEncounterFlow::kIdlePhase &&
                                       c.phase != VornEncounterFlow::kStoppedPhase && !flow.objectivePending);
        EXPECT_TRUE(flow.guard->current());
    }
}

// Goes through prepareJourneyFrame instead of setting framePrepared by hand, so preparation and
// presentation are checked as one path.
TEST(VornEncounterFlowBoundaries, presentJourneyAfterARealFramePreparation) {
    for (const JourneyStart start : {JourneyStart::NewGame, JourneyStart::DeveloperJourney}) {
        SCOPED_TRACE(static_cast<int>(start));
        FlowJourney journey(start);
        VornEncounterFlow& flow = journey.build();
        // An exploring leader: the preparation publishes under a new guard.
        const std::uint8_t leader = journey.party.party.members[0];
        journey.party.roster.characters[leader].skills[4] = 1;
        flow.retainJourney();
        ASSERT_EQ(journey.world->session.journeyPhase, VornEncounterFlow::kFrameHoldPhase);
        // Only the new game is built with permission to save in its first frame hold. Presenting
        // the frame withdraws it below.
        EXPECT_EQ(flow.journeyCapture->frameHoldSave, start == JourneyStart::NewGame);
        // Kept to show that preparation replaced the guard, so the presentation has to work with
        // the new one.
        const auto guardBefore = flow.guard;

        ASSERT_TRUE(flow.prepareJourneyFrame(flow.ticket(), [] {}, false, true));
        ASSERT_TRUE(flow.framePrepared);
        EXPECT_NE(flow.guard, guardBefore);
        // Read after the preparation, so the single step counted below belongs to the presentation
        // alone.
        const std::uint64_t generation = flow.flowGeneration;
        const std::uint64_t worldGeneration = journey.world->session.worldGeneration;
        ASSERT_TRUE(flow.presentJourney(flow.ticket()));
        EXPECT_EQ(journey.world->session.journeyPhase, VornEncounterFlow::kIdlePhase);
        EXPECT_EQ(flow.flowGeneration, generation + 1);
        EXPECT_EQ(journey.world->session.worldGeneration, worldGeneration + 1);
        EXPECT_FALSE(flow.framePrepared);
        EXPECT_FALSE(flow.frameRetryPending);
        EXPECT_FALSE(flow.journeyCapture->frameHoldSave);
        // The boundary generation is recorded afresh here, which lets the capture at rest pass a
        // few lines further down.
        EXPECT_EQ(flow.journeyCapture->savedBoundaryGeneration, flow.boundary.generation);
        EXPECT_TRUE(flow.guard->current());
        EXPECT_TRUE(flow.current(flow.ticket()));
        EXPECT_TRUE(flow.journeyCapture->current(journey.party, journey.camera, false));
        // A frame is presented once.
        EXPECT_FALSE(flow.presentJourney(flow.ticket()));
        // The refused second presentation did not raise the generation again.
        EXPECT_EQ(flow.flowGeneration, generation + 1);
    }
}

// Three refusals: no prepared frame, an old ticket and the wrong phase. Each returns false and
// does not throw.
TEST(VornEncounterFlowBoundaries, presentJourneyNeedsAPreparedFrame) {
    BoundaryJourney held(VornEncounterFlow::kFrameHoldPhase);
    EXPECT_FALSE(held.flow.presentJourney(held.flow.ticket()));
    held.flow.framePrepared = true;
    const VornEncounterFlow::Ticket old = held.flow.ticket();
    // Publishing the same phase again still makes earlier tickets stale. The frame hold is
    // unchanged, so only the old ticket can be refused.
    held.flow.publishPhase(VornEncounterFlow::kFrameHoldPhase);
    EXPECT_FALSE(held.flow.presentJourney(old));

    BoundaryJourney idle;  // phase 1 holds no frame to present
    idle.flow.framePrepared = true;
    EXPECT_FALSE(idle.flow.presentJourney(idle.flow.ticket()));
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kIdlePhase);
}

// Presents three frames within one event: during a visit, after it has left but is not settled,
// and after settlement. Only the last raises the generation.
TEST(VornEncounterFlowBoundaries, presentJourneyLeavesAVisitsGenerations) {
    BoundaryJourney idle;
    VornEncounterFlow& flow = idle.flow;
    flow.beginJourneyEvent(true);
    // A smith continuation stands for a visit in progress. While it exists, presenting must not
    // move the generations, so tickets taken before the frame remain current.
    flow.smith = std::make_unique<VornEncounterFlow::SmithContinuation>();
    flow.framePrepared = true;
    const std::uint64_t generation = flow.flowGeneration;
    const std::uint64_t worldGeneration = idle.worldGeneration();
    ASSERT_TRUE(flow.presentJourney(flow.ticket()));
    EXPECT_EQ(flow.flowGeneration, generation);
    EXPECT_EQ(idle.worldGeneration(), worldGeneration);
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kEventPhase);

    // A departed visit's event keeps them too until it is settled.
    flow.smith.reset();
    flow.settlementPending = true;
    // Set again before each presentation, because presenting a frame uses it up.
    flow.framePrepared = true;
    ASSERT_TRUE(flow.presentJourney(flow.ticket()));
    EXPECT_EQ(flow.flowGeneration, generation);
    flow.settlementPending = false;
    flow.framePrepared = true;
    ASSERT_TRUE(flow.presentJourney(flow.ticket()));
    EXPECT_EQ(flow.flowGeneration, generation + 1);
}

// Presenting a frame also sets when a rest goes on. The ordinary pulse follows the PC timer, the
// fading dream steps a 70 Hz grid.
TEST(VornEncounterFlowBoundaries, presentJourneyTimesTheRestsNextStep) {
    BoundaryJourney held(VornEncounterFlow::kFrameHoldPhase);
    VornEncounterFlow& flow = held.flow;
    // The clock is in milliseconds and the pulse deadline too, while the dream deadline below is
    // in nanoseconds.
    held.journey.milliseconds = 5000;
    flow.rest = std::make_unique<VornEncounterFlow::RestContinuation>();
    flow.rest->stage = 2;
    flow.framePrepared = true;
    ASSERT_TRUE(flow.presentJourney(flow.ticket()));
    EXPECT_TRUE(flow.rest->presented);
    // A PC timer tick lasts about 54.925 ms, so 5000 ms falls within tick 91. Tick 93 starts at
    // about 5108.06 ms, which rounds up to 5109, the sum written here.
    EXPECT_EQ(flow.rest->pulseDeadline, 5054u + 55u);  // tick 93 of the PC timer
    EXPECT_EQ(held.phase(), VornEncounterFlow::kFrameHoldPhase);  // a rest keeps its phase

    // Fading dream steps follow the 70 Hz grid: 5 s is slot 350 exactly, the
    // next one starts at 5014285715 ns.
    flow.rest->stage = VornEncounterFlow::RestContinuation::kDreaming;
    flow.rest->dreamStep = 1;
    // Zero cannot be the expected result, so a deadline that was never set would show.
    flow.rest->dreamDeadline = 0;
    flow.framePrepared = true;
    ASSERT_TRUE(flow.presentJourney(flow.ticket()));
    // Slot 351 starts at 351/70 s, or 5014285714.29 ns, and is rounded up so that the deadline
    // never falls before the slot begins.
    EXPECT_EQ(flow.rest->dreamDeadline, 5'014'285'715u);
    // Other dream steps keep their deadline.
    flow.rest->dreamStep = 3;
    // An arbitrary value that would be overwritten if step 3 were timed as step 1 is.
    flow.rest->dreamDeadline = 7;
    flow.framePrepared = true;
    ASSERT_TRUE(flow.presentJourney(flow.ticket()));
    EXPECT_EQ(flow.rest->dreamDeadline, 7u);
}

// A read marks the flow busy while its callback runs, then clears the mark and leaves the journey
// in the frame hold.
TEST(VornEncounterFlowBoundaries, journeyReadRunsUnderTheGuard) {
    BoundaryJourney idle;
    VornEncounterFlow& flow = idle.flow;
    bool ran = false;
    flow.journeyRead([&] {
        // Recorded outside the callback, since the checks inside it would pass silently if it were
        // never called.
        ran = true;
        EXPECT_TRUE(flow.busy);
        (void)idle.journey.world->map(idle.journey.camera.map);
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(flow.busy);
    EXPECT_EQ(idle.phase(), VornEncounterFlow::kFrameHoldPhase);
    // Held, the journey is no longer mutable.
    EXPECT_EQ(test::thrownBy([&] { flow.journeyRead([] {}); }), "Journey interaction unavailable");
}

// Contrasts two failures: a callback that throws without changing anything and one that changes
// the party.
TEST(VornEncounterFlowBoundaries, journeyReadFailuresAndTheirEffectOnTheJourney) {
    BoundaryJourney idle;
    // The callback's own error reaches the caller unchanged, and the journey can go on.
    EXPECT_EQ(test::thrownBy([&] { idle.flow.journeyRead([] { throw std::runtime_error("read failed"); }); }),
              "read failed");
    EXPECT_FALSE(idle.flow.failed);  // the guard stayed current
    // The busy flag is cleared on the error path too, or every later boundary would refuse.
    EXPECT_FALSE(idle.flow.busy);

    BoundaryJourney other;
    // The callback returns normally but alters the party's food, so the guard no longer matches
    // its owners. The read throws for it and fails the journey.
    EXPECT_EQ(test::thrownBy([&] {
                  other.flow.journeyRead([&] { other.journey.party.food = other.journey.party.food + 1; });
              }),
              "preparation owner preimage changed");
    EXPECT_TRUE(other.flow.failed);
    EXPECT_FALSE(other.flow.busy);
}

// A borrow moves the owners' revisions when it begins and again when it ends, so each change has
// to be adopted on its own.
TEST(VornEncounterFlowBoundaries, adoptJourneyFlowBorrowFollowsTheFlowsOwnBorrow) {
    BoundaryJourney idle;
    VornEncounterFlow& flow = idle.flow;
    {
        // Creating the borrow is enough to make the guard stale; nothing is changed through it.
        const VornWorld::GameplayBorrow borrow(*idle.journey.world, idle.journey.party, idle.journey.camera,
                                               idle.journey.flags);
        EXPECT_FALSE(flow.guard->current());
        // Adopting moves the guard's expected revisions forward to match the borrow, and the guard
        // is current again while the borrow still lives.
        flow.adoptJourneyFlowBorrow();
        EXPECT_TRUE(flow.guard->current());
    }
    flow.adoptJourneyFlowBorrow();  // ending the borrow moved the owners once more
    EXPECT_TRUE(flow.guard->current());
    // Without a change the expected revisions run ahead.
    EXPECT_EQ(test::thrownBy([&] { flow.adoptJourneyFlowBorrow(); }), "preparation owner preimage changed");
    // The failed adoption is not undone: the guard now expects revisions that the owners have not
    // reached, so it stays out of date.
    EXPECT_FALSE(flow.guard->current());
}

}  // namespace
}  // namespace kestrin
