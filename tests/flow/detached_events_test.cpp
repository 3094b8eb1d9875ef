// Detached regional events of a journey: an event runs on a candidate copy
// of the world, party, camera and flags, suspends for the player, is shown
// over the live scene and reaches the live owners only when its answer
// publishes it in one step; refusals and stale owners on the way.
#include <gtest/gtest.h>

#include <cstdint>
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

constexpr std::int32_t kDetachedFlag = 7;

// The region whose event at (5, 9), facing north, grants game flag 7 and
// then waits for the player to acknowledge two lines of text, which ends it.
SyntheticRegion detachedSignRegion() {
    SyntheticRegion region;
    region.regionEvents[0] = fixtures::evtPairs({5, 9, 0, 0}, 0x0C, {{0, 0}, {20, kDetachedFlag}, {0, 0}});
    region.regionEvents.push_back(fixtures::evtDisplayTwoLines({5, 9, 0, 1}, 16, 17));
    return region;
}

VornCamera detachedSignCamera() { return VornCamera(SyntheticRegion::kRegion, 5, 9, VornDirection::North); }

// The sign's event begun and driven as the interaction key does it.
void detachedBeginSign(JourneyPlay& play) {
    test::detachedEventWork(play, [&](VornEventFlow& flow) {
        VornManualEventResult result = flow.beginDetachedEvent(VornRegionalInteraction::Other, false);
        flow.drive(std::move(result), false, false, VornEventFlow::OrdinaryCause::Refresh, false);
    });
}

VornPresentationResponse detachedAcknowledge() {
    VornPresentationResponse response{VornPresentationResponse::Signal::acknowledged};
    response.playerInput = true;
    return response;
}

TEST(DetachedEvents, aSuspendedEventLeavesTheLiveOwnersAloneUntilItsAnswerPublishesIt) {
    JourneyPlay play(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney, detachedSignCamera(),
                     detachedSignRegion());
    VornEventFlow& flow = *play.flow;
    const VornCamera cameraBefore = play.journey.camera;
    const auto flagsBefore = play.journey.flags.flags.plain();
    const auto partyBefore = VornRestoreGuard::PartyPreimage(play.journey.party);

    detachedBeginSign(play);
    ASSERT_TRUE(flow.transition);
    ASSERT_TRUE(flow.suspended);
    EXPECT_TRUE(flow.transition->dispatchTracked);
    EXPECT_TRUE(flow.transition->retainedContinuation);
    EXPECT_TRUE(flow.journeyEventState);
    EXPECT_EQ(play.journey.camera, cameraBefore);
    EXPECT_EQ(play.journey.flags.flags.plain(), flagsBefore);
    EXPECT_TRUE(partyBefore.matches(play.journey.party));
    EXPECT_TRUE(flow.encounter->guard->current());

    const std::uint64_t generation = flow.suspended->generation;
    test::detachedEventWork(play, [&](VornEventFlow& work) {
        EXPECT_TRUE(work.resumePending(generation, detachedAcknowledge()));
    });
    EXPECT_FALSE(flow.transition);
    EXPECT_FALSE(flow.suspended);
    EXPECT_TRUE(flow.detachedPresentationPending);
    EXPECT_TRUE(play.journey.flags.isSet(0, kDetachedFlag));
    EXPECT_EQ(play.journey.camera, cameraBefore);
    EXPECT_TRUE(flow.encounter->guard->current());
}

}  // namespace
}  // namespace kestrin
