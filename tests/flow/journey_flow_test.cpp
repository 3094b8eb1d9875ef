// The gameplay controller with an attached journey: construction from a
// fresh setup and from a restored binding, frames made under the journey's
// ticket with their input generations, the ticketed presentation and input
// handoffs, loop cycles, clock reads under the journey's guard and the
// recovery of a journey frame that failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/restore_guard.h"
#include "support/flow/journey_play.h"
#include "support/flow/play_session.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"

namespace kestrin {
namespace {

using test::JourneyPlay;

// No frame is shown in this test, so it checks what the constructor alone leaves behind: one live
// composition, generation 1 and a handoff still pending. The other tests start from this state and
// count from it.
TEST(EventFlowJourney, aFreshJourneyIsOwnedAndItsFirstFrameWaitsForItsHandoff) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    ASSERT_TRUE(flow.encounter);
    EXPECT_TRUE(flow.gameplayBorrow);
    // Compared by address: the session must point at the very object the flow holds, not at an
    // equal one.
    EXPECT_EQ(play.journey.world->session.owningFlow.get(), flow.encounter.get());
    // The first frame is a journey frame: composed live, ticketed, counted,
    // and waiting for the host to show it.
    EXPECT_EQ(play.liveCompositions.size(), 1u);
    EXPECT_TRUE(play.detachedCompositions.empty());
    EXPECT_EQ(flow.journeyInputGeneration, 1u);
    ASSERT_TRUE(flow.frameTicket);
    EXPECT_TRUE(flow.journeyHandoffPending);
    // Being current and being shown are separate states. The frame matches the journey from the
    // moment it is made, even while its handoff is pending.
    EXPECT_TRUE(flow.encounterFrameCurrent());
    // The journey asks the controller's event system for a map's events.
    const VornEventFile file = flow.encounter->eventFileProvider(fixtures::SyntheticRegion::kRegion);
    EXPECT_EQ(file, play.files.region.events(fixtures::SyntheticRegion::kRegion));
}

TEST(EventFlowJourney, aRestoredJourneyTakesTheBorrowOverAfterItsGuardMatched) {
    JourneyPlay play(JourneyPlay::Start::Restored);
    VornEventFlow& flow = *play.flow;
    ASSERT_TRUE(flow.encounter);
    ASSERT_TRUE(flow.gameplayBorrow);
    // The restoration record must be gone from the world by the time the constructor returns, as
    // the journey itself now holds the state.
    EXPECT_EQ(play.journey.world->journeyRestoration, nullptr);
    // The guard counted the controller's borrow: it still matches.
    EXPECT_TRUE(flow.encounter->guard->current());
    EXPECT_TRUE(flow.encounterFrameCurrent());
    // A restored journey also starts with a frame that waits for the host, and showing it clears
    // the pending handoff just as after a fresh start.
    play.show(play.flow->frameCopy());
    EXPECT_FALSE(flow.journeyHandoffPending);
}

// A journey takes its initial play time once, fresh or restored, as the
// flow's own store; a guard gone stale refuses and is poisoned.
TEST(EventFlowJourney, aJourneyCommitsItsInitialPlayTimeOnce) {
    // Both ways of starting run through the same checks. The trace prints the enum's number, which
    // tells the two runs apart in a failure.
    for (const JourneyPlay::Start start : {JourneyPlay::Start::Fresh, JourneyPlay::Start::Restored}) {
        SCOPED_TRACE(static_cast<int>(start));
        JourneyPlay play(start);
        VornEventFlow& flow = *play.flow;
        flow.commitInitialPlayTime(4321);
        EXPECT_EQ(flow.party.playTimeSeconds.get(), 4321);
        // The commit changes the party, which the guard watches, so the guard has to take the new
        // value in. Otherwise the flow's own store would look like an outside change.
        EXPECT_TRUE(flow.encounter->guard->current());
        EXPECT_TRUE(flow.encounterFrameCurrent());
        // The second commit is refused although the guard still matches, because the one
        // publication has been used up. The 9 must not reach the party, so 4321 stays.
        EXPECT_EQ(test::thrownBy([&] { flow.commitInitialPlayTime(9); }), "Initial play-time publication unavailable");
        EXPECT_EQ(flow.party.playTimeSeconds.get(), 4321);
    }

    JourneyPlay stale(JourneyPlay::Start::Restored);
    // Kept to show that the refusal comes before the store: after the failed commit the play time
    // has to be this value and not 9.
    const std::int32_t before = stale.flow->party.playTimeSeconds.get();
    // Written straight into the party without going through the journey, so the guard's record of
    // the party no longer agrees with it.
    stale.flow->party.food = stale.flow->party.food + 1;
    EXPECT_EQ(test::thrownBy([&] { stale.flow->commitInitialPlayTime(9); }), "preparation owner preimage changed");
    EXPECT_TRUE(stale.flow->encounter->guard->poisoned);
    EXPECT_EQ(stale.flow->party.playTimeSeconds.get(), before);
}

TEST(EventFlowJourney, endingTheSessionClosesTheJourneyAndReturnsTheBorrow) {
    JourneyPlay play;
    // The world belongs to the fixture and outlives the flow, so this reference can still be read
    // after the reset below.
    VornWorld& world = *play.journey.world;
    ASSERT_NE(world.borrowState.state, nullptr);
    EXPECT_EQ(world.borrowState.state->activeBorrows, 1u);
    // Destroying the flow is the whole trigger here; nothing closes gameplay first. The destructor
    // path alone has to close the phase, give back the one borrow and clear both hooks.
    play.flow.reset();
    EXPECT_EQ(world.session.journeyPhase, VornEncounterFlow::kClosedPhase);
    EXPECT_EQ(world.borrowState.state->activeBorrows, 0u);
    // Both hooks must be empty once the flow is gone, because the world lives on and could
    // otherwise still call them.
    EXPECT_FALSE(world.ownerCheck);
    EXPECT_FALSE(world.changeHook);
}

TEST(EventFlowJourney, aJourneyWithoutAnEncounterProviderIsRefusedBeforeItIsMade) {
    JourneyPlay play;
    // The fixture's own flow has to go first, since it was built on the world that the next line
    // replaces.
    play.flow.reset();
    play.journey.world = play.files.region.world();
    // Remembered so that the end of the test can show the refused construction changed neither the
    // phase nor the owner of the new world.
    const auto phase = play.journey.world->session.journeyPhase;
    // thrownWithKind puts the kind of exception before the message, while thrownBy gives the
    // message alone. The kind matters here because the caller passed an unusable set of arguments.
    EXPECT_EQ(test::thrownWithKind([&] {
                  VornEventFlow flow(play.journey.program, *play.journey.world, *play.events, play.journey.party,
                                     play.journey.camera, play.journey.flags, test::dialogFont(), {}, {}, {}, {},
                                     nullptr, {}, &play.setup, {}, nullptr, [] { return std::uint64_t{1}; });
              }),
              "invalid argument: Journey requires exclusive presentation setup");
    EXPECT_EQ(play.journey.world->session.journeyPhase, phase);
    EXPECT_EQ(play.journey.world->session.owningFlow.get(), nullptr);
}

TEST(EventFlowJourney, everyJourneyFrameCarriesItsTicketAndTheNextInputGeneration) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    EXPECT_FALSE(flow.journeyHandoffPending);
    EXPECT_EQ(flow.inputFrame, play.seal);
    EXPECT_TRUE(flow.acceptsInputFrame(play.seal));
    // The first frame, made in the constructor, has generation 1, and input for it counts from the
    // moment it is shown.
    EXPECT_TRUE(flow.journeyInputCurrent(1));
    // Each redraw makes one new frame and raises the generation by one: 2, 3, 4. It must also show
    // that frame, as input is not current while a handoff is pending.
    for (std::uint64_t generation = 2; generation <= 4; ++generation) {
        play.redraw();
        EXPECT_EQ(flow.journeyInputGeneration, generation);
        EXPECT_TRUE(flow.journeyInputCurrent(generation));
        EXPECT_FALSE(flow.journeyInputCurrent(generation - 1));  // input made on an older frame
        // Input that carries no generation at all is refused too, so a missing number does not
        // pass as the current one.
        EXPECT_FALSE(flow.journeyInputCurrent(std::nullopt));
        // The stored ticket has to follow the journey from frame to frame; a frame with an older
        // ticket would count as stale.
        EXPECT_EQ(flow.frameTicket, flow.encounter->ticket());
    }
    // Three redraws are observed here, while the compositions below come to four, because the
    // frame from the constructor is counted there as well.
    EXPECT_EQ(play.renderObserved, 3u);
    EXPECT_EQ(play.liveCompositions.size(), 4u);
}

TEST(EventFlowJourney, aFrameWaitingForItsHandoffTakesNoInputAndRefusesOtherFrames) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    IndexedFrame next = flow.frameCopy();
    // Sealing fills in next.sealed, the shared pointer by which the host later names this frame in
    // its handoff and its input.
    flow.sealFrame(next);
    const std::shared_ptr<const IndexedFrame> seal = next.sealed;
    EXPECT_TRUE(flow.journeyHandoffPending);
    EXPECT_FALSE(flow.acceptsInputFrame(seal));
    // The number is the current one, so the refusal comes from the pending handoff and not from
    // old input.
    EXPECT_FALSE(flow.journeyInputCurrent(flow.journeyInputGeneration));
    // A copy of the same frame under a new pointer. Its refusal shows that a handoff is matched by
    // the identity of the seal and not by equal pixels.
    const auto other = std::make_shared<const IndexedFrame>(next);
    EXPECT_EQ(test::thrownBy([&] { flow.framePresented(other, false); }), "Unmatched concrete frame handoff");
    EXPECT_EQ(test::thrownBy([&] { flow.framePresented(nullptr, false); }), "Unmatched concrete frame handoff");
    // A refused handoff must leave the wait in place, so that the right seal can still end it in
    // the next step.
    EXPECT_TRUE(flow.journeyHandoffPending);
    flow.framePresented(seal, false);
    EXPECT_FALSE(flow.journeyHandoffPending);
    EXPECT_TRUE(flow.acceptsInputFrame(seal));
    EXPECT_FALSE(flow.acceptsInputFrame(nullptr));  // no frameless input with a journey
}

TEST(EventFlowJourney, aTicketLeftFromAnotherJourneyStateMakesTheFrameStale) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    // The phase is published with the value it already has, and still the ticket moves on. A frame
    // is therefore stale after any such publication, even when the phase reads the same.
    flow.encounter->publishPhase(flow.encounter->journeyPhase());  // the journey moved on without a frame
    EXPECT_FALSE(flow.encounterFrameCurrent());
    EXPECT_FALSE(flow.acceptsInputFrame(play.seal));
    // The same seal was accepted a moment ago. Showing it again is refused now because its ticket
    // no longer matches the journey's.
    EXPECT_EQ(test::thrownBy([&] { flow.framePresented(play.seal, false); }), "Unmatched concrete frame handoff");
}

TEST(EventFlowJourney, loopCyclesMustRiseAndStopAfterGameplayCloses) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    // Zero is refused even as the first cycle, so a host has to start counting at 1 or above.
    EXPECT_EQ(test::thrownWithKind([&] { flow.beginCycle(0); }), "runtime error: Obsolete encounter loop cycle");
    // Gaps are allowed: 5 is taken as the first cycle. After it 5 and 4 are both refused and 6 is
    // accepted, so the numbers must rise strictly.
    flow.beginCycle(5);
    EXPECT_EQ(test::thrownBy([&] { flow.beginCycle(5); }), "Obsolete encounter loop cycle");
    EXPECT_EQ(test::thrownBy([&] { flow.beginCycle(4); }), "Obsolete encounter loop cycle");
    flow.beginCycle(6);
    EXPECT_EQ(flow.lastCycle, 6u);

    // Shown before closing, so that the refusal of input further down comes from the closed
    // session and not from a handoff still pending.
    play.show(flow.frameCopy());
    flow.closeGameplay();
    EXPECT_TRUE(flow.closed);
    EXPECT_TRUE(flow.encounter->failed);  // the journey ends with the session
    EXPECT_EQ(play.journey.world->session.journeyPhase, VornEncounterFlow::kClosedPhase);
    EXPECT_FALSE(flow.acceptsInputFrame(play.seal));
    // 7 is above the last cycle, 6, and would be accepted in an open session. The closed flow
    // refuses it with the same message as an old number.
    EXPECT_EQ(test::thrownBy([&] { flow.beginCycle(7); }), "Obsolete encounter loop cycle");
}

TEST(EventFlowJourney, aFailedHandoffFailsTheJourneyUnderItsTicket) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    // The first frame has not been shown yet, so this is the ticket of a frame whose handoff can
    // still go wrong.
    const VornEncounterFlow::Ticket ticket = flow.encounter->ticket();
    flow.failEncounterHandoff(ticket);
    EXPECT_TRUE(flow.closed);
    EXPECT_TRUE(flow.encounter->failed);
    EXPECT_FALSE(flow.encounterFrameCurrent());
    EXPECT_EQ(flow.encounter->stopReason, VornEncounterStop::FlowEnded);
}

TEST(EventFlowJourney, onlyTheFailureThatClosesTheJourneyRecordsItsStop) {
    JourneyPlay play;
    VornEncounterFlow& journey = *play.flow->encounter;
    // Taken before the generation is raised below, which makes it the outdated ticket. Later calls
    // to ticket() return one that includes the new generation.
    const VornEncounterFlow::Ticket ticket = journey.ticket();
    // A ticket from before a change of the journey is refused and records
    // nothing.
    journey.flowGeneration = journey.flowGeneration + 1;
    EXPECT_FALSE(journey.fail(ticket, VornEncounterStop::FlowEnded));
    EXPECT_FALSE(journey.failed);
    EXPECT_EQ(journey.stopReason, VornEncounterStop::None);
    EXPECT_EQ(journey.encounterState.engagement.get(), 0u);  // the approach state is not touched

    // A newly taken ticket matches again, so this call closes the journey and its reason is the
    // one that stays.
    EXPECT_TRUE(journey.fail(journey.ticket(), VornEncounterStop::Failed));
    EXPECT_EQ(journey.stopReason, VornEncounterStop::Failed);
    EXPECT_EQ(journey.encounterState.engagement.get(), 0u);
    // A closed journey takes no second reason.
    EXPECT_FALSE(journey.fail(journey.ticket(), VornEncounterStop::FlowEnded));
    EXPECT_EQ(journey.stopReason, VornEncounterStop::Failed);
}

TEST(EventFlowJourney, theClockIsReadUnderTheJourneysGuard) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    // The fixture's clock counts milliseconds and the flow answers in nanoseconds: 7000 ×
    // 1,000,000 = 7,000,000,000.
    play.journey.milliseconds = 7000;
    EXPECT_EQ(flow.presentationNow(), 7'000'000'000u);
    // A store into the live flags behind the journey's back: the guard no
    // longer matches, the journey closes and the read is refused.
    play.journey.flags.set(3);
    EXPECT_EQ(test::thrownBy([&] { flow.presentationNow(); }), "Stale encounter callback preimage");
    EXPECT_TRUE(flow.encounter->failed);
}

TEST(EventFlowJourney, aJourneyFrameThatFailsOnceIsRebuiltAndTwiceEndsGameplay) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    // Cleared so that the count below covers the redraw alone, without the frame from the
    // constructor.
    play.liveCompositions.clear();
    // One failure is used up by attempt 0, and attempt 1 succeeds. That gives two compositions but
    // a single finished frame, so the generation rises once, from 1 to 2.
    play.liveFailures = 1;
    play.redraw();
    EXPECT_EQ(play.liveCompositions.size(), 2u);
    EXPECT_EQ(flow.journeyInputGeneration, 2u);
    EXPECT_FALSE(flow.closed);

    // Two failures use up both attempts of one refresh. There is no third try: the refresh throws,
    // and gameplay and journey both close.
    play.liveFailures = 2;
    std::string log;
    {
        const test::StreamCapture capture(std::cerr);
        EXPECT_EQ(test::thrownWithKind([&] { flow.refresh(false); }),
                  "runtime error: Journey presentation recovery failed");
        // The text has to be read inside this block, because the capture ends with it.
        log = capture.text();
    }
    EXPECT_TRUE(flow.closed);
    EXPECT_TRUE(flow.encounter->failed);
    // The player's message stays the designed one; the log names the cause
    // of each attempt.
    EXPECT_NE(log.find("Journey frame attempt 0 failed: live scene failed\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Journey frame attempt 1 failed: live scene failed\n"), std::string::npos) << log;
}

TEST(EventFlowJourney, theLastInputGenerationIsNeverReused) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    // Counting on from the largest value would wrap to 0, and numbers already given to old frames
    // would come round again. Old input could then pass as current, so the refresh throws and
    // leaves the counter where it is.
    flow.journeyInputGeneration = std::numeric_limits<std::uint64_t>::max();
    EXPECT_THROW(flow.refresh(false), std::overflow_error);
    EXPECT_EQ(flow.journeyInputGeneration, std::numeric_limits<std::uint64_t>::max());
}

TEST(EventFlowJourney, aQuietJourneySavesUnderItsOwnSaveTicket) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    EXPECT_FALSE(flow.canSave());  // the first frame is not shown yet
    play.show(flow.frameCopy());
    ASSERT_TRUE(flow.canSave());
    // The boundary stands for the whole save and is passed to each later step: check it, commit
    // the play time under it, then end it.
    const VornEventFlow::SaveBoundary boundary = flow.beginSave();
    ASSERT_TRUE(boundary.journeyTicket);
    EXPECT_TRUE(flow.saveCurrent(boundary));
    flow.commitSavedPlayTime(boundary, 4321);
    EXPECT_EQ(play.journey.party.playTimeSeconds, 4321);
    EXPECT_TRUE(flow.encounter->guard->current());  // the commit is not an outside change
    // Checked a second time because the commit has just written to the party; the save's own store
    // must not make its boundary stale.
    EXPECT_TRUE(flow.saveCurrent(boundary));
    flow.endSave(boundary);
    EXPECT_FALSE(flow.saving);
    EXPECT_FALSE(flow.closed);
    // The save leaves the shown frame valid. Had the journey's ticket moved on without the
    // frame's, the frame would be stale and input on it refused.
    EXPECT_EQ(flow.frameTicket, flow.encounter->ticket());
    EXPECT_TRUE(flow.encounterFrameCurrent());
}

TEST(EventFlowJourney, theSceneAnimatesOnTheClockWhileTheJourneyIdles) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    flow.beginCycle(1);
    // The clock has not moved since the frame was made, so there is nothing to draw and the result
    // is empty.
    EXPECT_FALSE(flow.updatePresentation());  // before the ordinary deadline
    const std::uint64_t tick = flow.ordinaryTick;
    const std::uint64_t generation = flow.journeyInputGeneration;
    // A DOS tick lasts about 55 ms, so two take about 110 ms and 120 ms lies just beyond the
    // deadline, enough for one animation step.
    play.journey.milliseconds += 120;  // past two DOS ticks
    const std::optional<IndexedFrame> next = flow.updatePresentation();
    ASSERT_TRUE(next);
    EXPECT_EQ(flow.ordinaryTick, tick + 1);
    // The fixture records the tick each live frame was composed with, so this shows that the scene
    // was drawn for the new tick and not for the old one.
    EXPECT_EQ(play.liveCompositions.back(), tick + 1);
    // The same input state: an animation frame keeps the generation.
    EXPECT_EQ(flow.journeyInputGeneration, generation);
    // An animation frame needs its handoff like any other. Since its generation is unchanged,
    // input the player made on the frame before it is still good afterwards.
    play.show(*next);
    EXPECT_TRUE(flow.journeyInputCurrent(generation));
}

TEST(EventFlowJourney, walkingHandsEachStepToTheJourneyAndCountsItsFrames) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    // A copy, because the camera in the fixture is the live one and changes with each accepted
    // action.
    const VornCamera start = play.journey.camera;
    std::uint64_t generation = flow.journeyInputGeneration;
    play.press(NavigationAction{NavigationAction::TurnLeft});
    EXPECT_NE(play.journey.camera.facing, start.facing);
    EXPECT_EQ(flow.journeyInputGeneration, generation + 1);
    EXPECT_EQ(flow.ordinaryTick, 0u);  // a turn restarts the ordinary animation
    EXPECT_EQ(flow.ordinaryCamera.facing, play.journey.camera.facing);
    EXPECT_FALSE(flow.closed);

    // Input carrying an older generation is dropped: nothing moves, no frame
    // is made.
    generation = flow.journeyInputGeneration;
    const VornCamera turned = play.journey.camera;
    const std::size_t compositions = play.liveCompositions.size();
    // The second argument replaces the generation the input carries; without it, press uses one
    // that the flow accepts.
    play.press(NavigationAction{NavigationAction::TurnRight}, generation - 1);
    EXPECT_EQ(play.journey.camera, turned);
    EXPECT_EQ(play.journey.camera.facing, turned.facing);
    EXPECT_EQ(flow.journeyInputGeneration, generation);
    EXPECT_EQ(play.liveCompositions.size(), compositions);

    // The same action with a current generation goes through, so the number alone caused the drop
    // above. This right turn undoes the earlier left turn and brings back the first facing.
    play.press(NavigationAction{NavigationAction::TurnRight});
    EXPECT_EQ(play.journey.camera.facing, start.facing);
    EXPECT_EQ(flow.journeyInputGeneration, generation + 1);
}

// Walking up to the region's walker at (9, 14): the step that brings it
// into contact attaches the fight before its frame, which is the fight's
// own; the engaged journey is never left for the next frame to meet.
TEST(EventFlowJourney, theStepThatReachesAMonsterAttachesTheFightBeforeItsFrame) {
    // The party starts at (9, 11) facing north, where y rises. Two steps lead over y = 12 to y =
    // 13, next to the walker at y = 14.
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                     VornCamera({VornSide::Hollin, 23}, 9, 11, VornDirection::North));
    VornEventFlow& flow = *play.flow;
    play.show(flow.frameCopy());
    // Three rounds are one more than the walk needs. The loop ends as soon as a fight is attached,
    // and the assertion after it catches a walk that met nobody.
    for (int step = 0; step < 3 && flow.encounter->combat == nullptr; ++step) {
        play.journey.milliseconds += 1000;  // past the ordinary step, so input is paced in
        play.press(NavigationAction{NavigationAction::Forward});
        ASSERT_FALSE(flow.closed) << "step " << step;
        // Checked after each step: the journey may not be in its engaged phase while no fight is
        // attached.
        EXPECT_FALSE(flow.encounter->combat == nullptr &&
                     flow.encounter->journeyPhase() == VornEncounterFlow::kEngagedPhase)
            << "step " << step;
    }
    ASSERT_NE(flow.encounter->combat, nullptr);
    // The party stands one square short of the walker, so contact comes from being next to it and
    // not from entering its square.
    EXPECT_EQ(play.journey.camera.y, 13);
    EXPECT_NE(flow.encounter->combat->phase(), 0u);  // begun
    EXPECT_TRUE(flow.encounterFrameCurrent());
}

TEST(EventFlowJourney, anActionOnAFrameThatWasNotHandedOverIsDropped) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    const IndexedFrame unseen = flow.frameCopy();  // never reported presented
    const VornCamera start = play.journey.camera;
    // The generation passed is the current one, so an old number cannot be the reason for the
    // drop. The first frame is still waiting for its handoff.
    flow.handle(NavigationAction{NavigationAction::TurnLeft}, flow.journeyInputGeneration, unseen.sealed);
    EXPECT_EQ(play.journey.camera.facing, start.facing);
    // Still the number of the constructor's frame: a dropped action makes no new frame either.
    EXPECT_EQ(flow.journeyInputGeneration, 1u);
}

}  // namespace
}  // namespace kestrin

namespace kestrin {
namespace {

// Whether any pixel inside [left, right) × [top, bottom) differs.
bool journeyNoticeChanged(const IndexedFrame& a, const IndexedFrame& b, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            // Pixels are stored row by row, so (8, 8) is found at 8 × 320 + 8 = 2568.
            const std::size_t at = static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x);
            if (a.pixels[at] != b.pixels[at]) return true;
        }
    }
    return false;
}

// Whether every pixel outside the given boxes is unchanged.
bool journeyNoticeOnlyIn(const IndexedFrame& a, const IndexedFrame& b,
                         std::initializer_list<std::array<int, 4>> boxes) {
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            bool inside = false;
            // Boxes are given as left, top, right, bottom, with the last two exclusive as in the
            // helper above, so the same four numbers mean the same pixels in both. A pixel in any
            // one box is exempt; with no boxes the whole frame must match.
            for (const auto& box : boxes) inside = inside || (x >= box[0] && x < box[2] && y >= box[1] && y < box[3]);
            const std::size_t at = static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x);
            if (!inside && a.pixels[at] != b.pixels[at]) return false;
        }
    }
    return true;
}

TEST(EventFlowJourneyNotice, aNoticeGoesIntoItsBoxesAndAFightSplitsItForTheRoster) {
    JourneyPlay play;
    IndexedFrame base(320, 200);
    // One flat colour makes drawing easy to find. A pixel that a notice draws in colour 250 itself
    // would count as unchanged.
    std::fill(base.pixels.begin(), base.pixels.end(), std::uint8_t{250});
    const VornEventFlow& flow = *play.flow;

    // Outside a fight the notice goes into the upper box. The two checks belong together: the
    // first shows that something was drawn, the second that nothing was drawn elsewhere.
    const IndexedFrame plain = flow.drawEncounterNotice(base, "Monsters approach", false);
    EXPECT_TRUE(journeyNoticeChanged(base, plain, 8, 8, 223, 51));
    EXPECT_TRUE(journeyNoticeOnlyIn(base, plain, {{8, 8, 223, 51}}));

    // In a fight, text without a blank line fills the lower box alone and leaves the roster column
    // on the right untouched.
    const IndexedFrame lowerOnly = flow.drawEncounterNotice(base, "Arn attacks", true);
    EXPECT_TRUE(journeyNoticeChanged(base, lowerOnly, 1, 135, 231, 200));
    EXPECT_TRUE(journeyNoticeOnlyIn(base, lowerOnly, {{1, 135, 231, 200}}));

    // The blank line splits the text: "Arn attacks" goes into the lower box and "Goblin 5/8" into
    // the right column. Drawing starts from the same base again, so the result can be compared
    // with lowerOnly.
    const IndexedFrame split = flow.drawEncounterNotice(base, "Arn attacks\n\nGoblin 5/8", true);
    EXPECT_TRUE(journeyNoticeChanged(base, split, 1, 135, 231, 200));
    EXPECT_TRUE(journeyNoticeChanged(base, split, 233, 1, 320, 200));
    EXPECT_TRUE(journeyNoticeOnlyIn(base, split, {{1, 135, 231, 200}, {233, 1, 320, 200}}));
    // The lower box shows only the part before the separator.
    EXPECT_FALSE(journeyNoticeChanged(lowerOnly, split, 1, 135, 231, 200));
}

TEST(EventFlowJourneyNotice, aNoticeThatNeedsASecondPageIsLoggedAndFails) {
    JourneyPlay play;
    const IndexedFrame base(320, 200);
    std::string longText;
    // The sentence has 37 characters with its space, so 40 copies make 1480, too many for one page
    // of any of the boxes.
    for (int i = 0; i < 40; ++i) longText += "The monsters close in on every side. ";
    struct Case {
        std::string text;
        bool fight;
        std::string log;
        std::string error;
    };
    // The first two cases overflow the main notice outside and inside a fight. In the third the
    // part before the blank line fits and the roster overflows, so the log carries the roster part
    // alone.
    const std::vector<Case> cases{
        {longText, false, "Encounter notice overflow: " + longText, "Encounter notice did not fit"},
        {longText, true, "Encounter notice overflow: " + longText, "Encounter notice did not fit"},
        {"Arn attacks\n\n" + longText, true, "Roster notice overflow: " + longText,
         "Combat roster notice did not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Capture starts before the call and is collected after it. The exception is caught inside
        // thrownWithKind, so the line that ends the capture is reached even though drawing fails.
        testing::internal::CaptureStderr();
        const std::string error = test::thrownWithKind([&] { play.flow->drawEncounterNotice(base, c.text, c.fight); });
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, "runtime error: " + c.error);
        // The whole captured text is compared, so the overflow must be logged exactly once, in
        // full and with nothing else beside it.
        EXPECT_EQ(log, c.log + "\n");
    }
}

}  // namespace
}  // namespace kestrin
