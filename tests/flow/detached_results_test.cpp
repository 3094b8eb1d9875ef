// Presenting a detached regional event that fails after the event ran: the
// failures that may be abandoned quietly drop the candidate and leave the
// journey a notice, every other failure keeps the event, marked defective,
// with the frame the player saw before.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "data/sprite_preflight.h"
#include "flow/event_flow_screens.h"
#include "support/events/event_file.h"
#include "support/flow/detached_work.h"
#include "support/flow/journey_play.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;
using test::JourneyPlay;

// A journey at (5, 9) facing north whose event there grants flag 8 and then
// waits for the player on two lines of text.
std::unique_ptr<JourneyPlay> resultsSuspendedPlay() {
    // The grant comes before the text here too, so the candidate holds flag 8 while the live flags
    // do not. The tests below use that difference to see whether anything was published.
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::evtPairs({5, 9, 0, 0}, 0x0C, {{0, 0}, {20, 8}, {0, 0}});
    region.regionEvents.push_back(fixtures::evtDisplayTwoLines({5, 9, 0, 1}, 16, 17));
    auto play = std::make_unique<JourneyPlay>(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                                              VornCamera(SyntheticRegion::kRegion, 5, 9, VornDirection::North),
                                              region);
    test::detachedEventWork(*play, [](VornEventFlow& flow) {
        // A wait is held beside the event so that the tests can see what becomes of it: a quiet
        // abandonment clears it with the candidate, while the host's abandonment leaves it in
        // place.
        flow.manualInput = VornEventFlow::ManualInput{WaitAction{}};
        // The event stops at its text, so the returned journey has both a candidate and a
        // suspension, and any failure reported to it comes after the event's grant has run.
        flow.drive(flow.beginDetachedEvent(VornRegionalInteraction::Other, false), false, false,
                   VornEventFlow::OrdinaryCause::Refresh, false);
    });
    return play;
}

// The three failures have different types but one outcome. The detailed text goes to the error
// log, while the player gets the same fixed sentence each time.
TEST(DetachedResults, anAbandonableFailureDropsTheEventAndLeavesANotice) {
    const struct {
        const char* name;
        std::function<void(VornEventFlow&)> fail;
        const char* text;
    } cases[] = {
        {"sprite preflight",
         [](VornEventFlow& flow) { flow.presentationFailed(VornSpritePreflightError("M16 sprite preflight: bad")); },
         "M16 sprite preflight: bad"},
        {"out of range", [](VornEventFlow& flow) { flow.presentationFailed(std::out_of_range("no frame 9")); },
         "no frame 9"},
        {"presentation defect",
         [](VornEventFlow& flow) { flow.presentationFailed(VornEventFlow::PresentationDefect("stale view")); },
         "stale view"},
    };
    for (const auto& c : cases) {
        auto play = resultsSuspendedPlay();
        VornEventFlow& flow = *play->flow;
        ASSERT_TRUE(flow.transition) << c.name;
        // The same flow.frame is drawn here and again after the failure, so a difference between
        // the two pictures comes from the notice and not from a new scene.
        const IndexedFrame before = flow.drawMainScreenNotice(flow.frame);
        const auto flagsBefore = play->journey.flags.flags.plain();
        // The capture surrounds the failure alone, because the log is compared as a whole and a
        // line from the setup would break the match.
        testing::internal::CaptureStderr();
        c.fail(flow);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, std::string("Event presentation abandoned: ") + c.text + "\n") << c.name;
        EXPECT_FALSE(flow.transition) << c.name;
        EXPECT_FALSE(flow.suspended) << c.name;
        // The held wait goes too. Were it kept, it would still be there for a later step although
        // the event it accompanied is gone.
        EXPECT_FALSE(flow.manualInput) << c.name;
        EXPECT_EQ(flow.encounter->playerNotice(), "Unable to display this Event: not supported yet") << c.name;
        EXPECT_EQ(flow.terminalNoticePending, 1u) << c.name;
        // The notice shows on the next frame; nothing of the event was published.
        EXPECT_NE(flow.drawMainScreenNotice(flow.frame).pixels, before.pixels) << c.name;
        EXPECT_EQ(play->journey.flags.flags.plain(), flagsBefore) << c.name;
        EXPECT_FALSE(play->journey.flags.isSet(0, 8)) << c.name;
    }
}

// A runtime error is not among the failures that may be dropped. The candidate and its suspension
// stay, nothing is logged, and the player gets no notice.
TEST(DetachedResults, aRuntimeFailureKeepsTheEventMarkedDefective) {
    auto play = resultsSuspendedPlay();
    VornEventFlow& flow = *play->flow;
    ASSERT_TRUE(flow.suspended);
    const IndexedFrame shown = flow.frame;
    testing::internal::CaptureStderr();
    // presentationFailed returns the frame to show next. Here that is the frame already on screen,
    // so the player sees no change.
    const IndexedFrame next = flow.presentationFailed(std::runtime_error("picture decoder failed"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(flow.transition);
    EXPECT_TRUE(flow.transition->presentationDefective);
    EXPECT_TRUE(flow.suspended);
    EXPECT_EQ(next.pixels, shown.pixels);
    EXPECT_TRUE(flow.encounter->actionNotice.empty());
}

TEST(DetachedResults, aClosedFlowKeepsEvenAnAbandonableFailure) {
    auto play = resultsSuspendedPlay();
    VornEventFlow& flow = *play->flow;
    // The flow is closed only after the event has suspended. A logic error, the base class of the
    // out-of-range error dropped above, now takes the same path as a runtime error: the event is
    // kept and marked.
    flow.closed = true;
    flow.presentationFailed(std::logic_error("late"));
    ASSERT_TRUE(flow.transition);
    EXPECT_TRUE(flow.transition->presentationDefective);
}

// abandonPresentation is not the call that drops a detached event; abandonDetachedPresentation
// does that. Here the candidate, the suspension and the held wait must all survive.
TEST(DetachedResults, theHostsAbandonmentLeavesAJourneyAlone) {
    auto play = resultsSuspendedPlay();
    VornEventFlow& flow = *play->flow;
    flow.abandonPresentation();
    EXPECT_TRUE(flow.transition);
    EXPECT_TRUE(flow.suspended);
    EXPECT_TRUE(flow.manualInput);
}

// A result is checked against its candidate before it is prepared. This one reports a camera
// change that the candidate does not show, so it is refused and the guard is poisoned.
TEST(DetachedResults, aCompletionThatDisagreesWithItsCandidateIsRefused) {
    auto play = resultsSuspendedPlay();
    VornEventFlow& flow = *play->flow;
    VornManualEventCompleted moved;
    moved.cameraChanged = true;  // the candidate's camera never moved
    EXPECT_EQ(test::thrownBy([&] {
                  test::detachedEventWork(*play, [&](VornEventFlow& work) { work.prepareDetachedResult(moved); });
              }),
              "Event completion metadata or prelude boundary changed");
    EXPECT_TRUE(flow.encounter->guard->poisoned);
}

TEST(DetachedResults, aComposerLogicErrorAtTheDestinationBecomesAPresentationDefect) {
    auto play = resultsSuspendedPlay();
    VornEventFlow& flow = *play->flow;
    ASSERT_TRUE(flow.suspended);
    flow.manualInput.reset();  // no wait: straight to the destination frame
    // The composer is replaced only after the event has suspended, so the failure is met when the
    // answer completes the event, not while the event is being set up.
    flow.journeyComposition = [](VornWorld&, const VornPartyState&, const VornCamera&, std::uint64_t,
                                 VornMonsterAppearance) -> VornEventFlow::Composition {
        // An invalid argument is a logic error in the standard library. The test expects it to
        // come out as a PresentationDefect with the same text.
        throw std::invalid_argument("composer broke");
    };
    const std::uint64_t generation = flow.suspended->generation;
    // The catch names the exact type because the type is what is tested. If nothing is thrown this
    // stays false, and any other type leaves the test as an unexpected exception.
    bool defect = false;
    try {
        test::detachedEventWork(*play, [&](VornEventFlow& work) {
            VornPresentationResponse answer{VornPresentationResponse::Signal::acknowledged};
            answer.playerInput = true;
            work.resumePending(generation, answer);
        });
    } catch (const VornEventFlow::PresentationDefect& e) {
        defect = std::string(e.what()) == "composer broke";
    }
    EXPECT_TRUE(defect);
    // The completion stays recorded on the candidate; nothing was published.
    ASSERT_TRUE(flow.transition);
    // The event has finished on its candidate although its frame could not be made. Completion and
    // publication are separate steps, which is why flag 8 is still unset in the live journey.
    EXPECT_TRUE(flow.transition->completionRecorded);
    EXPECT_FALSE(play->journey.flags.isSet(0, 8));
    // Abandoning it is what the journey's event work does next.
    testing::internal::CaptureStderr();
    // A true return means that the candidate was dropped. The log line this writes is captured
    // only to keep it out of the test's output; its text is checked in the first test.
    EXPECT_TRUE(flow.abandonDetachedPresentation(VornEventFlow::PresentationDefect("composer broke")));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(flow.transition);
}

}  // namespace
}  // namespace kestrin
