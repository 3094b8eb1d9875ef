// Detached regional events of a journey: an event runs on a candidate copy
// of the world, party, camera and flags, suspends for the player, is shown
// over the live scene and reaches the live owners only when its answer
// publishes it in one step; refusals and stale owners on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "events/event_publication.h"
#include "events/event_system.h"
#include "flow/event_flow_screens.h"
#include "support/events/event_file.h"
#include "support/flow/detached_work.h"
#include "support/flow/journey_play.h"
#include "support/flow/play_session.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;
using test::JourneyPlay;

// The event writes this number as the second value of its {20, 7} pair, and the tests read it back
// as isSet(0, 7). Set in the live flags, it marks a published event; unset, one that is still held
// on its candidate or was dropped.
constexpr std::int32_t kDetachedFlag = 7;

// The region whose event at (5, 9), facing north, grants game flag 7 and
// then waits for the player to acknowledge two lines of text, which ends it.
SyntheticRegion detachedSignRegion() {
    SyntheticRegion region;
    // The grant has to run before the text. The event then suspends with the flag already granted
    // on its candidate, so an unset live flag shows that the two copies are separate.
    region.regionEvents[0] = fixtures::evtPairs({5, 9, 0, 0}, 0x0C, {{0, 0}, {20, kDetachedFlag}, {0, 0}});
    // This record has the same first three key numbers as the one above and 1 in place of 0 as the
    // fourth, so it belongs to the same event and runs after the grant.
    region.regionEvents.push_back(fixtures::evtDisplayTwoLines({5, 9, 0, 1}, 16, 17));
    return region;
}

// The position has to match the first two numbers of the event's records. Without an event on the
// party's cell nothing would suspend, and the tests that assert a suspension would stop there.
VornCamera detachedSignCamera() { return VornCamera(SyntheticRegion::kRegion, 5, 9, VornDirection::North); }

// The sign's event begun and driven as the interaction key does it.
void detachedBeginSign(JourneyPlay& play) {
    // Both calls stay inside one piece of event work because beginDetachedEvent refuses to run
    // outside it. Beginning runs the event on the candidate as far as its text, and drive then
    // turns that result into the suspension the tests find in flow.suspended.
    test::detachedEventWork(play, [&](VornEventFlow& flow) {
        VornManualEventResult result = flow.beginDetachedEvent(VornRegionalInteraction::Other, false);
        flow.drive(std::move(result), false, false, VornEventFlow::OrdinaryCause::Refresh, false);
    });
}

// This answer fits the two-line text. The tests hand it to resumePending together with the
// generation of the suspension it replies to.
VornPresentationResponse detachedAcknowledge() {
    VornPresentationResponse response{VornPresentationResponse::Signal::acknowledged};
    response.playerInput = true;
    return response;
}

// The three live owners are recorded before the event starts, compared while it is suspended, and
// looked at again after the answer. Only the flag may differ at the end, since the event grants a
// flag and moves nobody.
TEST(DetachedEvents, aSuspendedEventLeavesTheLiveOwnersAloneUntilItsAnswerPublishesIt) {
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, detachedSignCamera(),
                     detachedSignRegion());
    VornEventFlow& flow = *play.flow;
    const VornCamera cameraBefore = play.journey.camera;
    const auto flagsBefore = play.journey.flags.flags.plain();
    // The party is recorded as a guard preimage, and matches() later compares the live party with
    // that record.
    const auto partyBefore = VornRestoreGuard::PartyPreimage(play.journey.party);

    detachedBeginSign(play);
    ASSERT_TRUE(flow.transition);
    ASSERT_TRUE(flow.suspended);
    EXPECT_TRUE(flow.transition->dispatchTracked);
    // resumeDetachedEvent throws when this is missing, so it must be in place from the moment the
    // event suspends, not only when the answer arrives.
    EXPECT_TRUE(flow.transition->retainedContinuation);
    EXPECT_TRUE(flow.journeyEventState);
    EXPECT_EQ(play.journey.camera, cameraBefore);
    EXPECT_EQ(play.journey.flags.flags.plain(), flagsBefore);
    EXPECT_TRUE(partyBefore.matches(play.journey.party));
    // The guard watches the live owners. That it is still current shows that the candidate's grant
    // of flag 7 did not touch them.
    EXPECT_TRUE(flow.encounter->guard->current());

    // The generation is copied out first because a successful resume clears flow.suspended, and
    // nothing could be read from it afterwards.
    const std::uint64_t generation = flow.suspended->generation;
    test::detachedEventWork(play, [&](VornEventFlow& work) {
        EXPECT_TRUE(work.resumePending(generation, detachedAcknowledge()));
    });
    EXPECT_FALSE(flow.transition);
    EXPECT_FALSE(flow.suspended);
    // Publishing removes the candidate and the suspension but leaves this mark set, so the two
    // ends are separate: the state is already live while the presentation is still pending.
    EXPECT_TRUE(flow.detachedPresentationPending);
    EXPECT_TRUE(play.journey.flags.isSet(0, kDetachedFlag));
    EXPECT_EQ(play.journey.camera, cameraBefore);
    // The live flags have just changed and the guard is still current, so publication keeps the
    // guard in step with its own writes. A store made directly into the flags does not, and
    // poisons the guard at the next check.
    EXPECT_TRUE(flow.encounter->guard->current());
}

// The composed scene is checked against two reference pictures painted separately, one from the
// live camera and one from the suspended event's camera. Each sample point names the picture its
// pixel must come from.
TEST(DetachedEvents, theShownSceneIsTheLiveOnePastedWithTheEventsSixRectangles) {
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, detachedSignCamera(),
                     detachedSignRegion());
    VornEventFlow& flow = *play.flow;
    detachedBeginSign(play);
    ASSERT_TRUE(flow.suspended);
    const std::size_t detachedBefore = play.detachedCompositions.size();

    const VornEventFlow::Composition scene = flow.composeJourneyScene(false);
    // Composing the scene once asks for exactly one detached picture, and this count would show a
    // second one.
    EXPECT_EQ(play.detachedCompositions.size(), detachedBefore + 1);
    const IndexedFrame live = test::paintFlowScene(play.journey.camera, flow.ordinaryTick);
    // Both references use the same tick as the composed scene, so a pixel that differs between
    // them cannot come from a difference in time.
    const IndexedFrame event = test::paintDetachedScene(flow.suspended->state.camera, flow.ordinaryTick);
    ASSERT_EQ(scene.frame.pixels.size(), live.pixels.size());
    // Inside a pasted rectangle, on its edges and just outside them.
    const struct {
        // The points are pairs around the edges where possible: (223, 139) is still pasted while
        // (223, 149) is live again, and (316, 74) is pasted while (317, 9) is not. A rectangle
        // that is moved or resized by a pixel at such an edge changes the expected source.
        int x, y;
        bool pasted;
    } points[] = {{8, 8, true},    {223, 139, true}, {223, 9, true},  {316, 74, true},  {0, 0, true},
                  {229, 8, true},  {7, 148, true},   {229, 148, true}, {224, 134, true}, {229, 139, true},
                  {317, 9, false}, {223, 149, false}, {230, 0, false},  {100, 160, false}, {300, 150, false}};
    for (const auto& point : points) {
        // Pixels are stored row by row, 320 to a row, so the point (8, 8) is at 8 * 320 + 8 =
        // 2568.
        const std::size_t at = static_cast<std::size_t>(point.y) * 320 + static_cast<std::size_t>(point.x);
        const std::uint8_t expected = point.pasted ? event.pixels[at] : live.pixels[at];
        EXPECT_EQ(scene.frame.pixels[at], expected) << point.x << "," << point.y;
    }
    // The point checks would also pass if both reference pictures were identical. At least one
    // pixel must differ from the live picture to prove that something was pasted.
    std::size_t pasted = 0;
    for (std::size_t at = 0; at < scene.frame.pixels.size(); ++at) {
        if (scene.frame.pixels[at] != live.pixels[at]) ++pasted;
    }
    EXPECT_GT(pasted, 0u);
}

TEST(DetachedEvents, aWatchedStoreIntoTheLiveFlagsFailsTheNextCheck) {
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, detachedSignCamera(),
                     detachedSignRegion());
    VornEventFlow& flow = *play.flow;
    detachedBeginSign(play);
    ASSERT_TRUE(flow.suspended);
    // The event never writes flag 200, so the refusal below does not depend on a clash with flag
    // 7. A change anywhere in the watched flags is enough.
    play.journey.flags.set(0, 200);  // behind the journey's back
    const std::uint64_t generation = flow.suspended->generation;
    EXPECT_EQ(test::thrownBy([&] {
                  test::detachedEventWork(play, [&](VornEventFlow& work) {
                      work.resumePending(generation, detachedAcknowledge());
                  });
              }),
              "preparation owner preimage changed");
    // The failure lasts: the guard stays poisoned, and the candidate's flag 7 does not reach the
    // live flags.
    EXPECT_TRUE(flow.encounter->guard->poisoned);
    EXPECT_FALSE(play.journey.flags.isSet(0, kDetachedFlag));
}

// All three refusals give the same message. The two raised inside event work also poison the
// guard, while for the direct call the test checks only that no candidate was left behind.
TEST(DetachedEvents, aCandidateIsRefusedWhereNoneMayBegin) {
    const struct {
        const char* name;
        std::function<void(JourneyPlay&)> arrange;
    } cases[] = {
        {"a candidate exists", [](JourneyPlay& play) { detachedBeginSign(play); }},
        {"no journey composition", [](JourneyPlay& play) { play.flow->journeyComposition = {}; }},
    };
    for (const auto& c : cases) {
        JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, detachedSignCamera(),
                         detachedSignRegion());
        // The arrangement runs before the refused call and in event work of its own, so the first
        // case meets a candidate left by an earlier, finished piece of work.
        c.arrange(play);
        EXPECT_EQ(test::thrownBy([&] {
                      test::detachedEventWork(play, [](VornEventFlow& flow) {
                          flow.beginDetachedEvent(VornRegionalInteraction::Other, false);
                      });
                  }),
                  "Zizezur Event candidate is unavailable")
            << c.name;
        // The exception leaves through the event work, which poisons the guard, so each case needs
        // a journey of its own.
        EXPECT_TRUE(play.flow->encounter->guard->poisoned) << c.name;
    }
    // Outside the journey's event work there is no publication to prepare under.
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, detachedSignCamera(),
                     detachedSignRegion());
    EXPECT_EQ(test::thrownBy([&] { play.flow->beginDetachedEvent(VornRegionalInteraction::Other, false); }),
              "Zizezur Event candidate is unavailable");
    EXPECT_FALSE(play.flow->transition);
}

TEST(DetachedEvents, resultsThatCannotRunLeaveANoticeAndDropTheCandidate) {
    const struct {
        const char* name;
        VornManualEventResult result;
        const char* notice;
    } cases[] = {
        {"no event", VornManualEventNoEvent{}, "Door or grate: not supported yet"},
        {"special interaction", VornManualSpecialInteractionUnsupported{9}, "Door or grate: not supported yet"},
        {"execution error", VornEventExecutionError{}, "This Event is not supported yet"},
    };
    for (const auto& c : cases) {
        JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, detachedSignCamera(),
                         detachedSignRegion());
        const auto flagsBefore = play.journey.flags.flags.plain();
        test::detachedEventWork(play, [&](VornEventFlow& flow) {
            flow.beginDetachedEvent(VornRegionalInteraction::Other, false);  // the candidate the result belongs to
            // The result that beginDetachedEvent returned is ignored and a chosen one is handed
            // over instead, so each outcome can be tried on the same candidate without an event
            // that really produces it.
            flow.prepareDetachedResult(c.result);
        });
        EXPECT_FALSE(play.flow->transition) << c.name;
        EXPECT_EQ(play.flow->encounter->actionNotice, c.notice) << c.name;
        EXPECT_EQ(play.flow->terminalNoticePending, 1u) << c.name;
        // The event had already run as far as its text on the candidate, so unchanged live flags
        // show that its grant was dropped along with the candidate.
        EXPECT_EQ(play.journey.flags.flags.plain(), flagsBefore) << c.name;
    }
}

TEST(DetachedEvents, aResumeWithoutItsRetainedSuspensionIsRefused) {
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, detachedSignCamera(),
                     detachedSignRegion());
    VornEventFlow& flow = *play.flow;
    detachedBeginSign(play);
    ASSERT_TRUE(flow.suspended);
    // Only the continuation is removed. The candidate and the suspended state stay, so the refusal
    // can come from nothing else.
    flow.transition->retainedContinuation.reset();
    VornPresentationResponse refusal{VornPresentationResponse::Signal::no};
    EXPECT_EQ(test::thrownBy([&] {
                  test::detachedEventWork(play, [&](VornEventFlow& work) {
                      // The call goes straight to resumeDetachedEvent with the suspended state, so
                      // no generation is involved and the missing continuation is what it runs
                      // into.
                      work.resumeDetachedEvent(work.suspended->state, refusal);
                  });
              }),
              "Detached Event resume has no retained suspension");
    // The answer's mark was recorded before the refusal.
    EXPECT_TRUE(flow.transition->stopSignalled);
    EXPECT_TRUE(flow.encounter->guard->poisoned);
}

TEST(DetachedEvents, anAutomaticStartNeedsTheTriggerBitUnlessTheJourneyAsksForTheEvent) {
    // Kind 0 gives no event and kind 2 runs it to its suspension, although the cell, the facing
    // and the call are the same both times.
    for (const std::uint32_t kind : {0u, 2u}) {
        JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, detachedSignCamera(),
                         detachedSignRegion());
        play.flow->encounter->explorationEventKind = kind;
        // The result is declared outside the work so that it can be examined once the work has
        // ended.
        VornManualEventResult result;
        test::detachedEventWork(play, [&](VornEventFlow& flow) {
            result = flow.beginDetachedEvent(VornRegionalInteraction::Other, true);
        });
        // A candidate remains even when the result is no event, so a caller must still pass that
        // result on to have the candidate dropped.
        ASSERT_TRUE(play.flow->transition) << kind;
        EXPECT_TRUE(play.flow->transition->automaticStart) << kind;
        // (5, 9) carries no automatic-trigger bit.
        EXPECT_EQ(std::holds_alternative<VornManualEventNoEvent>(result), kind != 2) << kind;
        EXPECT_EQ(std::holds_alternative<VornEventExecutionSuspended>(result), kind == 2) << kind;
    }
}

TEST(DetachedEvents, regionalResourcesMustStillEqualWhatTheJourneyPublished) {
    JourneyPlay play;
    VornEventFlow& flow = *play.flow;
    // The first check runs on unchanged resources. It passes and leaves the admitted spell names
    // on the guard, so the failure below comes from the altered name alone.
    flow.validateRegionalEvents();
    EXPECT_TRUE(flow.encounter->guard->current());
    EXPECT_TRUE(flow.encounter->guard->spellNames.has_value());

    // One of the 77 names differs from the admitted list.
    flow.encounter->learnedSpellNameProvider = [] {
        VornLearnedSpellNames names = fixtures::JourneySetupFiles::spellNames();
        // One added letter at index 40 is enough, so the comparison covers the text of the names
        // and not just how many there are.
        names.names[40] += "x";
        return names;
    };
    EXPECT_EQ(test::thrownBy([&] { flow.validateRegionalEvents(); }), "Learned spell names changed");
    EXPECT_TRUE(flow.encounter->guard->poisoned);

    // A second journey is needed because the first one's guard is now poisoned and could hide the
    // reason for this refusal.
    JourneyPlay missing;
    missing.flow->encounter->learnedSpellNameProvider = {};
    EXPECT_EQ(test::thrownBy([&] { missing.flow->validateRegionalEvents(); }),
              "Learned spell name provider unavailable");
}

}  // namespace
}  // namespace kestrin
