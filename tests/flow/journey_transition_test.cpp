// The journey's event work and transitions: the detached event record, the
// settling of the journey's next step before a frame, the terrain
// transition's detached destination and the candidate's integrity check.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/event_flow_screens.h"
#include "model/restore_guard.h"
#include "support/flow/journey_play.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using test::JourneyPlay;

// Reads the defaults of a newly made candidate, then hands it to a flow and destroys the flow.
// Later tests lean on these defaults: one that sets nothing but completionRecorded relies on the
// other flags still being false.
TEST(JourneyTransition, aNewCandidateStartsEmptyAndTheFlowOwnsIt) {
    auto candidate = std::make_unique<VornEventFlow::TransitionCandidate>();
    EXPECT_FALSE(candidate->dispatchTracked);
    EXPECT_EQ(candidate->programDispatchPreimage, 0u);
    EXPECT_EQ(candidate->journeyContactFlag, 0u);
    EXPECT_EQ(candidate->interaction, VornRegionalInteraction{0});
    EXPECT_EQ(candidate->detachedWorld, nullptr);
    EXPECT_EQ(candidate->candidateGuard, nullptr);
    EXPECT_EQ(candidate->camera, VornCamera{});
    EXPECT_FALSE(candidate->flags.isSet(0, 0));
    EXPECT_FALSE(candidate->retainedContinuation);
    EXPECT_FALSE(candidate->completionRecorded);
    EXPECT_FALSE(candidate->automaticStart || candidate->arrivalServiced || candidate->fallPending ||
                 candidate->presentationDefective || candidate->stopSignalled);
    EXPECT_FALSE(candidate->fallStartFrame);
    EXPECT_TRUE(candidate->deferredFmEffects.empty());
    EXPECT_FALSE(candidate->terrainArrival);
    EXPECT_FALSE(candidate->manualStep);

    JourneyPlay play;
    // The move leaves the local pointer null, so the reset below is what destroys the candidate,
    // while the rest of the play still exists.
    play.flow->transition = std::move(candidate);
    play.flow.reset();  // the flow destroys its candidate with it
}

// A journey held by its event (phase 2) under a dispatch, as the flow holds
// it while it runs journey event work.
void journeyTransitionHoldEvent(VornEventFlow& flow) {
    // This puts the journey in kEventPhase, which the work tests need as their starting point:
    // they check that the phase has been left by the end.
    flow.encounter->beginJourneyEvent(false);
    // Set by hand because no real dispatch is running here; the flag has to be up before
    // journeyEventWork is called.
    flow.dispatching = true;
}

// Engaging the journey does not attach a fight by itself; renderEncounter does that on its way to
// the next frame. The test arms an exploration pass first, so that its clearing can be seen, and
// counts the hook to show that one render attaches once.
TEST(JourneyTransition, anEngagedJourneyAttachesItsFightBeforeTheNextFrame) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    std::uint32_t attached = 0;
    flow.journeyAttachmentHook = [&] { ++attached; };
    fixtures::engageJourney(play.journey, *flow.encounter);
    flow.explorationPassArmed = true;

    play.show(flow.renderEncounter(false, false, false));
    EXPECT_EQ(attached, 1u);
    // An assertion that stops the test, because the ticket comparison below dereferences combat.
    ASSERT_NE(flow.encounter->combat, nullptr);
    EXPECT_FALSE(flow.explorationPassArmed);
    // The frame was already the fight's, with its combat ticket.
    EXPECT_EQ(flow.combatTicket, flow.encounter->combat->ticket());
}

// Calls the settling step directly instead of through a render, so the exception reaches the test.
// thrownWithKind turns it into text, with the kind of exception in front of the message.
TEST(JourneyTransition, aRefusedAttachmentFails) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    fixtures::engageJourney(play.journey, *flow.encounter);
    flow.encounter->busy = true;  // the journey refuses every step while busy
    EXPECT_EQ(test::thrownWithKind([&] { flow.prepareJourneyTransition(); }),
              "runtime error: Journey attachment failed");
    // The refusal is judged by what it leaves behind: combat is still null, so no half-attached
    // fight remains.
    flow.encounter->busy = false;
    EXPECT_EQ(flow.encounter->combat, nullptr);
}

// Puts the party on two neighbouring cells and runs the exploration pass on each. At (3, 5) the
// cell becomes the pending objective with the camera as its address and code 0; at (3, 4) nothing
// is recorded. In both cases the pass returns false, is disarmed and leaves the flow unsuspended.
TEST(JourneyTransition, anEventCellUnderThePartyBecomesTheJourneysObjectiveNeverALiveRun) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    // A reference, so writing x and y below moves the live party; the copy beside it keeps the
    // starting place for the end of the test.
    VornCamera& camera = play.journey.camera;
    const VornCamera start = camera;
    // The cell coordinates in the table have meaning in this region alone, so a start on another
    // map ends the test here.
    ASSERT_EQ(start.map, fixtures::SyntheticRegion::kRegion);
    struct Case {
        std::int32_t x;
        std::int32_t y;
        bool objective;
    };
    // The region's town event cell (3, 5) carries the automatic trigger.
    for (const Case c : {Case{3, 5, true}, Case{3, 4, false}}) {
        // Gives each case a readable number in a failure message: (3, 5) becomes 305 and (3, 4)
        // becomes 304.
        SCOPED_TRACE(c.x * 100 + c.y);
        camera.x = c.x;
        camera.y = c.y;
        // The first case leaves an objective pending. Without this reset the second would read
        // that old value and seem to have found an event cell.
        flow.encounter->objectivePending = false;
        // Armed again for each case, since the pass disarms it.
        flow.explorationPassArmed = true;
        EXPECT_FALSE(flow.prepareExplorationPass());
        EXPECT_FALSE(flow.explorationPassArmed);
        EXPECT_EQ(flow.encounter->objectivePending, c.objective);
        if (c.objective) {
            EXPECT_EQ(*flow.encounter->objectiveAddress, camera);
            EXPECT_EQ(flow.encounter->objectiveCode, 0u);
        }
        EXPECT_FALSE(flow.suspended);
    }
    camera = start;
}

// Tries the two blockers one at a time, an open casting screen and then a dialog mode. Each
// refusal must return false and leave the camera, the input generation and the failed flag as they
// were.
TEST(JourneyTransition, vaDoveziIsRefusedWhileAScreenOrEventHoldsTheParty) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    const VornCamera before = play.journey.camera;
    const std::uint64_t generation = flow.journeyInputGeneration;
    flow.casting = std::make_unique<VornEventFlow::CastingUi>();
    EXPECT_FALSE(flow.vaDovezi());
    // Removed before the dialog is raised, so the second refusal can come from dialogMode alone.
    flow.casting.reset();
    flow.dialogMode = 1;
    EXPECT_FALSE(flow.vaDovezi());
    flow.dialogMode = 0;
    EXPECT_EQ(play.journey.camera, before);
    EXPECT_EQ(flow.journeyInputGeneration, generation);
    EXPECT_FALSE(flow.encounter->failed);
}

// Each case starts from a candidate that passes the check, changes one thing and expects the
// matching error. A changed copy is caught by the candidate's guard, a changed live flag by
// comparison with the preimage stored in the candidate.
TEST(JourneyTransition, theCandidateCheckCatchesAChangedCopyOrChangedDispatchFlags) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    VornWorld& world = *play.journey.world;
    // The order matters: the party is copied out of the detached world, so that world comes first,
    // and the guard comes after the party and camera because a later change to them counts as a
    // broken preimage.
    const auto freshCandidate = [&] {
        auto candidate = std::make_unique<VornEventFlow::TransitionCandidate>();
        candidate->detachedWorld = world.transitionCandidate();
        candidate->detachedWorld->copyEventParty(play.journey.party, candidate->party);
        candidate->camera = play.journey.camera;
        // The guard watches the candidate's own members. They live on the heap, so their addresses
        // stay the same when the unique_ptr is moved into the flow.
        candidate->candidateGuard = std::make_unique<VornRestoreGuard>(
            *candidate->detachedWorld, candidate->party, candidate->camera, candidate->flags);
        candidate->dispatchTracked = true;
        // Both preimages are read from the live flags at this moment, so a fresh candidate matches
        // until one of the flags is flipped.
        candidate->programDispatchPreimage = play.journey.program.eventByte;
        candidate->journeyMoveFlagPreimage = flow.encounter->eventMoveFlag;
        return candidate;
    };
    struct Case {
        const char* name;
        std::function<void(VornEventFlow::TransitionCandidate&)> change;
        std::string error;
    };
    // Flipping a bit with XOR makes the flag differ from its preimage whatever it held: 0 becomes
    // 1, and 1 would become 0. The first case alters the candidate itself, the other two the live
    // journey.
    const std::vector<Case> cases{
        {"the candidate camera moved", [](VornEventFlow::TransitionCandidate& c) { c.camera.x = c.camera.x + 1; },
         "logic error: preparation owner preimage changed"},
        {"the program's event-stop flag changed",
         [&](VornEventFlow::TransitionCandidate&) { play.journey.program.eventByte ^= 1; },
         "logic error: Stale Event dispatch flags"},
        {"the journey's event-move flag changed",
         [&](VornEventFlow::TransitionCandidate&) { flow.encounter->eventMoveFlag ^= 1; },
         "logic error: Stale Event dispatch flags"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flow.transition = freshCandidate();
        // The unchanged candidate must pass first; otherwise the error below could not be put down
        // to the change.
        EXPECT_NO_THROW(flow.checkTransitionCandidate());
        c.change(*flow.transition);
        EXPECT_EQ(test::thrownWithKind([&] { flow.checkTransitionCandidate(); }), c.error);
        // A failed check also poisons the journey's own guard. The flag is cleared by hand so the
        // next case begins with a usable one.
        EXPECT_TRUE(flow.encounter->guard->poisoned);
        flow.encounter->guard->poisoned = false;
        play.journey.program.eventByte = 0;
        flow.encounter->eventMoveFlag = 0;
    }
    flow.transition.reset();
}

// The step runs inside journeyEventWork with a publication lent through flow.preparation, which is
// null again afterwards. The same call then takes the journey out of its event phase and returns a
// sealed frame.
TEST(JourneyTransition, journeyWorkRunsUnderTheJourneysPublicationAndEndsTheEvent) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    journeyTransitionHoldEvent(flow);
    ASSERT_EQ(flow.encounter->journeyPhase(), VornEncounterFlow::kEventPhase);
    // Kept just to compare with null. The loan is over once the work returns, so the pointer must
    // not be dereferenced then.
    const VornEventPublication* lent = nullptr;
    std::uint32_t hooked = 0;
    flow.journeyWorkHook = [&] { ++hooked; };
    const IndexedFrame next = flow.journeyEventWork([&] { lent = flow.preparation; }, true);
    EXPECT_NE(lent, nullptr);
    EXPECT_EQ(flow.preparation, nullptr);
    EXPECT_GT(hooked, 0u);
    EXPECT_NE(flow.encounter->journeyPhase(), VornEncounterFlow::kEventPhase);
    EXPECT_FALSE(flow.encounter->failed);
    EXPECT_NE(next.sealed, nullptr);
}

// The same throwing step is run against four states of the flow. A settling screen or a completed
// candidate turns the failure into a retry, even with failHard set. With neither, failHard
// decides: true closes the journey and rethrows, false carries on and ends the event.
TEST(JourneyTransition, aFailedWorkStepRetriesClosesOrGoesOnAsTheFlowStands) {
    struct Case {
        const char* name;
        std::function<void(VornEventFlow&)> arrange;
        bool failHard;
        std::string thrown;  // empty: the next frame is returned
        std::function<void(VornEventFlow&)> verify;
    };
    const std::vector<Case> cases{
        {"a settling service screen prompts a retry",
         [](VornEventFlow& flow) {
             flow.smithUi = std::make_unique<VornEventFlow::SmithUi>();
             flow.smithUi->artFrame = IndexedFrame(320, 200);  // the screen draws over its art
             flow.smithSettling = true;
         },
         true, "",
         [](VornEventFlow& flow) {
             EXPECT_EQ(flow.smithUi->status, "Unable to finish. Press Enter to retry.");
             EXPECT_FALSE(flow.closed);
             flow.smithSettling = false;
             flow.smithUi.reset();
         }},
        {"a completed detached event shows the retry notice",
         [](VornEventFlow& flow) {
             flow.transition = std::make_unique<VornEventFlow::TransitionCandidate>();
             // This flag is what makes the candidate worth retrying. The last case holds a
             // candidate without it, and there the candidate is dropped.
             flow.transition->completionRecorded = true;
         },
         true, "",
         [](VornEventFlow& flow) {
             EXPECT_EQ(flow.encounter->actionNotice, "Unable to display the message. Retrying.");
             // Unlike the last case, the candidate is still held, so the finished event can be
             // shown again.
             ASSERT_TRUE(flow.transition);
             EXPECT_FALSE(flow.transition->presentationDefective);
             EXPECT_FALSE(flow.closed);
         }},
        {"nothing to retry and fail hard closes the journey", [](VornEventFlow&) {}, true,
         "runtime error: step broke",
         [](VornEventFlow& flow) {
             EXPECT_TRUE(flow.closed);
             EXPECT_TRUE(flow.encounter->failed);
         }},
        {"nothing to retry goes on to the end of the event",
         [](VornEventFlow& flow) {
             flow.transition = std::make_unique<VornEventFlow::TransitionCandidate>();
         },
         false, "",
         [](VornEventFlow& flow) {
             EXPECT_FALSE(flow.transition);  // dropped with the rewards
             EXPECT_FALSE(flow.closed);
             EXPECT_FALSE(flow.encounter->failed);
             EXPECT_NE(flow.encounter->journeyPhase(), VornEncounterFlow::kEventPhase);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new play for each case, because a case may leave the flow closed and the journey
        // failed.
        JourneyPlay play;
        VornEventFlow& flow = *play.flow;
        play.show(flow.frameCopy());
        journeyTransitionHoldEvent(flow);
        c.arrange(flow);
        // The capture must be closed again by GetCapturedStderr. thrownWithKind catches the step's
        // exception, so control still reaches that call in the case that throws.
        testing::internal::CaptureStderr();
        IndexedFrame next;
        const std::string thrown = test::thrownWithKind(
            [&] { next = flow.journeyEventWork([] { throw std::runtime_error("step broke"); }, c.failHard); });
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(thrown, c.thrown.empty() ? "<no exception>" : c.thrown);
        // When the work throws, next is never assigned and stays an empty frame, so its seal is
        // checked only for a normal return.
        if (c.thrown.empty()) {
            EXPECT_NE(next.sealed, nullptr);
        }
        // The whole text is compared, so the failure must be logged exactly once, whether it is
        // retried, passed over or rethrown.
        EXPECT_EQ(log, "Journey event: step broke\n");
        // The lent publication is taken back on the throwing path as well.
        EXPECT_EQ(flow.preparation, nullptr);
        c.verify(flow);
    }
}

// Here the preparation is called on its own, outside journeyEventWork. It must refuse before it
// makes a candidate or uses up the arrival, which stays pending.
TEST(JourneyTransition, aTerrainDestinationIsPreparedOnlyAsJourneyWork) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    VornTerrainArrival arrival;
    arrival.transition.destination = play.journey.camera;
    flow.encounter->terrainArrival = arrival;
    EXPECT_EQ(test::thrownWithKind([&] { flow.prepareTerrainTransition(); }),
              "logic error: Terrain destination preparation is unavailable");
    EXPECT_FALSE(flow.transition);
    EXPECT_TRUE(flow.encounter->terrainArrival);
}

TEST(JourneyTransition, aTerrainTransitionBecomesADetachedCandidateAtItsDestination) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    const VornCamera start = play.journey.camera;
    VornTerrainArrival arrival;
    arrival.transition.destination = start;
    // One cell away from the start, so the candidate's camera and its cameraPreimage cannot be
    // mistaken for each other below.
    arrival.transition.destination.x = start.x + 1;
    flow.encounter->terrainArrival = arrival;
    flow.encounter->beginTerrainTransition();
    flow.dispatching = true;
    // Taken before the work, so that scenes composed while showing the first frame are not
    // counted.
    const std::size_t detached = play.detachedCompositions.size();
    // The candidate is made the flow's transition before its completed
    // result is driven; what the driving then does belongs to the detached
    // results, so the candidate is taken as the step leaves.
    std::unique_ptr<VornEventFlow::TransitionCandidate> prepared;
    // The work may log or throw after the candidate is made. Neither outcome is judged here, so
    // the text is captured and dropped and the exception is swallowed.
    testing::internal::CaptureStderr();
    try {
        flow.journeyEventWork(
            [&] {
                // A destructor does the taking because it runs both on a normal return and while
                // an exception unwinds, before journeyEventWork gets to settle the failure and
                // possibly drop the candidate. It must be declared ahead of the call it covers.
                struct Take {
                    VornEventFlow& flow;
                    std::unique_ptr<VornEventFlow::TransitionCandidate>& into;
                    ~Take() { into = std::move(flow.transition); }
                } take{flow, prepared};
                flow.prepareTerrainTransition();
            },
            true);
    } catch (const std::exception&) {
    }
    testing::internal::GetCapturedStderr();
    // The destination's scene is composed at least once (the fall's start);
    // driving the completed result may compose it again.
    EXPECT_GE(play.detachedCompositions.size(), detached + 1);
    ASSERT_TRUE(prepared);
    const VornEventFlow::TransitionCandidate& candidate = *prepared;
    EXPECT_EQ(candidate.camera, arrival.transition.destination);
    EXPECT_EQ(candidate.cameraPreimage, start);
    EXPECT_EQ(candidate.interaction, VornRegionalInteraction{4});
    EXPECT_TRUE(candidate.arrivalServiced && candidate.fallPending && candidate.automaticStart);
    // No dispatch flags were recorded for this candidate, unlike those built by hand for the
    // integrity check.
    EXPECT_FALSE(candidate.dispatchTracked);
    ASSERT_TRUE(candidate.fallStartFrame);
    // The expected picture is painted separately for the destination at the flow's own tick, so a
    // frame composed at the live camera would not match.
    EXPECT_EQ(candidate.fallStartFrame->pixels,
              test::paintDetachedScene(arrival.transition.destination, flow.ordinaryTick).pixels);
    ASSERT_TRUE(candidate.candidateGuard);
    // Still current after the candidate has been moved out of the flow, so the guarded copies have
    // not changed since the guard was made.
    EXPECT_TRUE(candidate.candidateGuard->current());
    ASSERT_TRUE(candidate.detachedWorld);
    EXPECT_TRUE(candidate.detachedWorld->detached);
    // The pending arrival is used up on success, in contrast to the refused call in the test
    // before.
    EXPECT_FALSE(flow.encounter->terrainArrival);
    EXPECT_EQ(play.journey.camera, start);  // the live camera is untouched
}

// Plays a real fight to its end by pulses, then calls the settling step directly. Combat, its
// ticket and the input state tied to the fight must all be gone; a defeat must also disarm the
// exploration pass and drop the queued shot.
TEST(JourneyTransition, aFinishedFightIsRetiredBeforeTheNextFrame) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    fixtures::engageJourney(play.journey, *flow.encounter);
    flow.explorationPassArmed = true;
    play.show(flow.renderEncounter(false, false, false));  // attaches the fight
    ASSERT_NE(flow.encounter->combat, nullptr);
    VornEncounterFlow& journey = *flow.encounter;
    // Phases 7, 9 and 10 count as ended. The lambda dereferences combat, so it must not be called
    // once the fight has been retired.
    const auto over = [&] {
        const std::uint32_t phase = journey.combat->phase();
        return phase == 7 || phase == 9 || phase == 10;
    };
    // Each pulse moves the clock by 55 ms, so the limit gives the fight 2000 × 55 = 110,000 ms
    // before the test gives up instead of looping forever.
    for (std::size_t pulse = 0; pulse < 2000 && !over(); ++pulse) {
        play.journey.milliseconds += 55;
        // A scheduled combat frame is acknowledged with the current ticket before idle runs,
        // standing in for the display that would have shown it.
        if (journey.combatScheduled) journey.presented(journey.ticket());
        journey.idle(play.journey.milliseconds);
    }
    ASSERT_TRUE(over()) << "the fight did not end";
    // Saved now because settling resets combat, and the checks at the end depend on how the fight
    // ended.
    const std::uint32_t phase = journey.combat->phase();
    // Both optionals are filled with default values, so finding them empty afterwards proves that
    // the settling cleared them.
    flow.manualInput = VornEventFlow::ManualInput{};
    flow.inputContextIdentity = VornEventFlow::InputContextIdentity{};
    // Shots still in the air are run out first, at most 100 steps, so the settling below starts
    // with none in flight.
    for (std::size_t step = 0; step < 100 && journey.projectileInFlight(); ++step) journey.animateProjectiles();
    ASSERT_FALSE(journey.projectileInFlight());
    journey.shotQueued = true;

    flow.prepareJourneyTransition();
    EXPECT_EQ(journey.combat, nullptr);
    EXPECT_FALSE(flow.combatTicket);
    EXPECT_FALSE(flow.manualInput);
    EXPECT_FALSE(flow.inputContextIdentity);
    // These two checks apply to defeat alone; for phases 7 and 9 the test says nothing about the
    // armed pass or the queued shot.
    if (phase == 10) {
        EXPECT_FALSE(flow.explorationPassArmed);
        EXPECT_FALSE(journey.shotQueued);  // a defeated party shoots no more
    }
    EXPECT_FALSE(journey.failed);
}

}  // namespace
}  // namespace kestrin
