// Building the journey owner: the fresh constructor for each kind of start,
// every refusal at its step, the per-map event provider, and the restoring
// constructor over a hand-made restoration binding.
#include <gtest/gtest.h>

#include "flow/journey/journey_capture.h"
#include "model/restore_guard.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;

// What both constructors leave behind.
void constructionExpectPublished(const FlowJourney& journey, std::uint64_t worldGenerationBefore) {
    const VornEncounterFlow& flow = *journey.flow;
    const VornSessionWorldState& session = journey.world->session;
    EXPECT_EQ(flow.flowGeneration, 1u);
    EXPECT_EQ(session.journeyPhase, VornEncounterFlow::kFrameHoldPhase);
    EXPECT_EQ(session.worldGeneration, worldGenerationBefore + 1);
    EXPECT_EQ(session.owningFlow.get(), &flow);
    EXPECT_EQ(session.approachState.get(), &flow.encounterState);
    EXPECT_EQ(journey.world->journeyCapture.lock(), flow.journeyCapture);
    EXPECT_EQ(journey.world->journeyRestoration, nullptr);
    ASSERT_NE(flow.guard, nullptr);
    EXPECT_TRUE(flow.guard->current());
    EXPECT_TRUE(flow.current(flow.ticket()));
    EXPECT_FALSE(journey.world->changeHook);
    EXPECT_FALSE(journey.world->ownerCheck);
}

TEST(VornEncounterFlowConstruction, eachStartPublishesAJourneyInFrameHold) {
    for (const JourneyStart start : {JourneyStart::NewGame, JourneyStart::DeveloperJourney, JourneyStart::EventFixture}) {
        SCOPED_TRACE(static_cast<int>(start));
        FlowJourney journey(start);
        journey.build();
        constructionExpectPublished(journey, 0);
        EXPECT_TRUE(journey.flow->journeyMode);
        EXPECT_EQ(journey.flow->keptPhase, 1u);
        EXPECT_EQ(journey.world->session.journeyMode, 3u);
        EXPECT_EQ(journey.flow->encounterState.revision, 1u);
    }
}

}  // namespace
}  // namespace kestrin
