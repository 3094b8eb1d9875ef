// Map events of a journey driven through the controller's input as a player
// meets them: the interaction key begins the event in front of the party on
// a detached copy, the event's windows lie over the live scene, and the
// answer publishes the whole event in one step; an NPC page's face draws
// from the copy's random state and is published with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "audio/audio.h"
#include "flow/event_flow_screens.h"
#include "input/presentation_clock.h"
#include "model/restore_guard.h"
#include "support/audio/engine_data.h"
#include "support/audio/test_output.h"
#include "support/events/event_file.h"
#include "support/flow/journey_play.h"
#include "support/flow/play_session.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;
using test::JourneyPlay;

constexpr std::int32_t kJourneyEventFlag = 7;

// The region whose event at (5, 9), facing north, grants game flag 7 and
// then waits for the player to acknowledge two lines of text.
SyntheticRegion journeyEventSignRegion() {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::evtPairs({5, 9, 0, 0}, 0x0C, {{0, 0}, {20, kJourneyEventFlag}, {0, 0}});
    region.regionEvents.push_back(fixtures::evtDisplayTwoLines({5, 9, 0, 1}, 16, 17));
    return region;
}

VornCamera journeyEventCamera() { return VornCamera(SyntheticRegion::kRegion, 5, 9, VornDirection::North); }

JourneyPlay journeyEventPlay(const SyntheticRegion& region) {
    return JourneyPlay(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, journeyEventCamera(),
                       region);
}

std::size_t journeyEventPixel(int x, int y) { return static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x); }

TEST(JourneyEvents, anEventSuspendedOnATextReachesTheLiveOwnersOnlyWithItsAnswer) {
    JourneyPlay play = journeyEventPlay(journeyEventSignRegion());
    VornEventFlow& flow = *play.flow;
    play.redraw();
    // Copies of the live owners as the player left them.
    const auto randomBefore = play.journey.world->session.gameplayRandom;
    const VornCamera cameraBefore = play.journey.camera;
    const auto flagsBefore = play.journey.flags.flags.plain();
    const VornRestoreGuard::PartyPreimage partyBefore(play.journey.party);

    const IndexedFrame shown = play.press(InteractionAction{});
    ASSERT_TRUE(flow.suspended);
    ASSERT_TRUE(flow.transition);
    EXPECT_EQ(flow.suspended->state.pending->request.kind, VornPresentationKind::bottomText6);
    EXPECT_EQ(flow.encounter->journeyPhase(), VornEncounterFlow::kEventPhase);
    // The suspended run already holds the flag; the live owners do not.
    EXPECT_TRUE(flow.suspended->state.flags.isSet(0, kJourneyEventFlag));
    EXPECT_EQ(play.journey.world->session.gameplayRandom, randomBefore);
    EXPECT_EQ(play.journey.camera, cameraBefore);
    EXPECT_EQ(play.journey.flags.flags.plain(), flagsBefore);
    EXPECT_TRUE(partyBefore.matches(play.journey.party));

    // The event's scene is pasted into the live one, and its text window
    // lies over both.
    const IndexedFrame live = test::paintFlowScene(play.journey.camera, flow.ordinaryTick);
    const IndexedFrame event = test::paintDetachedScene(flow.suspended->state.camera, flow.ordinaryTick);
    ASSERT_EQ(shown.pixels.size(), live.pixels.size());
    EXPECT_EQ(shown.pixels[journeyEventPixel(2, 2)], event.pixels[journeyEventPixel(2, 2)]);
    EXPECT_EQ(shown.pixels[journeyEventPixel(4, 100)], event.pixels[journeyEventPixel(4, 100)]);
    EXPECT_EQ(shown.pixels[journeyEventPixel(300, 120)], live.pixels[journeyEventPixel(300, 120)]);
    EXPECT_NE(event.pixels[journeyEventPixel(2, 2)], live.pixels[journeyEventPixel(2, 2)]);
    std::size_t window = 0;
    for (std::size_t at = 0; at < shown.pixels.size(); ++at) {
        if (shown.pixels[at] != live.pixels[at] && shown.pixels[at] != event.pixels[at]) ++window;
    }
    EXPECT_GT(window, 0u);

    // Other commands do not move the party while the event waits.
    play.press(NavigationAction{NavigationAction::Forward});
    EXPECT_TRUE(flow.suspended);
    EXPECT_EQ(play.journey.camera, cameraBefore);
    EXPECT_EQ(play.journey.flags.flags.plain(), flagsBefore);

    play.press(AcknowledgeAction{});
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.transition);
    EXPECT_NE(flow.encounter->journeyPhase(), VornEncounterFlow::kEventPhase);
    EXPECT_TRUE(play.journey.flags.isSet(0, kJourneyEventFlag));
    EXPECT_EQ(play.journey.camera, cameraBefore);
    EXPECT_TRUE(flow.encounter->guard->current());
    EXPECT_FALSE(flow.closed);
}

TEST(JourneyEvents, aStoreIntoTheLiveFlagsBehindTheJourneysBackFailsTheAnswer) {
    JourneyPlay play = journeyEventPlay(journeyEventSignRegion());
    VornEventFlow& flow = *play.flow;
    play.redraw();
    play.press(InteractionAction{});
    ASSERT_TRUE(flow.suspended);

    // A host hook that runs inside the answer's journey work stores into the
    // live flags once, with the mutation watch told, but unpublished.
    bool stored = false;
    flow.journeyWorkHook = [&] {
        if (stored) return;
        stored = true;
        play.journey.flags.set(0, 200);
    };
    EXPECT_EQ(test::thrownBy([&] { play.press(AcknowledgeAction{}); }), "preparation owner preimage changed");
    EXPECT_TRUE(stored);
    EXPECT_TRUE(flow.encounter->guard->poisoned);
    EXPECT_FALSE(play.journey.flags.isSet(0, kJourneyEventFlag));
    EXPECT_FALSE(flow.dispatching);
}

TEST(JourneyEvents, theInteractionKeyBeginsNoEventWhereNoneStands) {
    SyntheticRegion region = journeyEventSignRegion();
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                     VornCamera(SyntheticRegion::kRegion, 5, 9, VornDirection::South), region);
    VornEventFlow& flow = *play.flow;
    play.redraw();
    const auto flagsBefore = play.journey.flags.flags.plain();
    play.press(InteractionAction{});
    EXPECT_FALSE(flow.suspended);
    EXPECT_FALSE(flow.transition);
    EXPECT_NE(flow.encounter->journeyPhase(), VornEncounterFlow::kEventPhase);
    EXPECT_EQ(play.journey.flags.flags.plain(), flagsBefore);
    EXPECT_FALSE(flow.closed);
    // The journey goes on taking commands.
    const VornCamera before = play.journey.camera;
    play.press(NavigationAction{NavigationAction::TurnLeft});
    EXPECT_NE(play.journey.camera.facing, before.facing);
}

}  // namespace
}  // namespace kestrin
