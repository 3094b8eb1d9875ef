// The journey's event work and transitions: the detached event record, the
// settling of the journey's next step before a frame, the terrain
// transition's detached destination and the candidate's integrity check.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "flow/event_flow_screens.h"
#include "support/flow/journey_play.h"

namespace kestrin {
namespace {

using test::JourneyPlay;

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
    play.flow->transition = std::move(candidate);
    play.flow.reset();  // the flow destroys its candidate with it
}

}  // namespace
}  // namespace kestrin
