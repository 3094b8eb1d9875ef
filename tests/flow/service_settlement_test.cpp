// A detached event that opens a town service: what the event did before the
// service (its prelude) is published when it suspends, and its continuation
// is held for exactly one settlement owner, which resumes it once.
#include <gtest/gtest.h>

#include <memory>

#include "flow/event_flow_screens.h"
#include "support/events/event_file.h"
#include "support/flow/detached_work.h"
#include "support/flow/journey_play.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;
using test::JourneyPlay;

// The event record sets this flag and the first test reads it back, so both go through one
// constant.
constexpr std::int32_t kSettlementFlag = 9;

// A journey standing on the region's smith (3, 5), whose automatic event
// first grants flag 9 (the prelude) and then opens the smith.
std::unique_ptr<JourneyPlay> settlementPlay() {
    SyntheticRegion region;
    // Both records carry 3, 5, 4 and differ in the fourth number, 0 here and 1 in the next. That
    // order puts the flag before the service.
    region.regionEvents[1] = fixtures::evtPairs({3, 5, 4, 0}, 0x0C, {{0, 0}, {20, kSettlementFlag}, {0, 0}});
    region.regionEvents.push_back(fixtures::EvtRecord{3, 5, 4, 1, 17, {1}});
    auto play = std::make_unique<JourneyPlay>(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                                              VornCamera(SyntheticRegion::kRegion, 3, 5, VornDirection::North),
                                              region);
    // The drive happens inside the helper, so each test receives a play that is already suspended
    // at the service with no owner claimed.
    test::detachedEventWork(*play, [](VornEventFlow& flow) {
        flow.drive(flow.beginDetachedEvent(VornRegionalInteraction::Smith, true), true, false,
                   VornEventFlow::OrdinaryCause::Refresh, false);
    });
    return play;
}

TEST(ServiceSettlement, theSmithsPreludeIsPublishedAndItsContinuationHeld) {
    auto play = settlementPlay();
    VornEventFlow& flow = *play->flow;
    EXPECT_FALSE(flow.transition);
    // Fatal on failure, because the lambda further down dereferences the suspended state.
    ASSERT_TRUE(flow.suspended);
    EXPECT_TRUE(flow.serviceContinuation);
    // The flag is readable while the event is still suspended, so publishing it did not wait for
    // the continuation.
    EXPECT_TRUE(play->journey.flags.isSet(0, kSettlementFlag));
    EXPECT_TRUE(flow.encounter->guard->current());
    // Only its settlement owner may resume it.
    EXPECT_EQ(test::thrownBy([&] {
                  test::detachedEventWork(*play, [&](VornEventFlow& work) {
                      // The generation passed is the pending one, so the refusal comes from the
                      // route taken and not from a stale number.
                      work.resumePending(work.suspended->generation, VornPresentationResponse{});
                  });
              }),
              "Service Event continuation may only resume through its settlement owner");
}

TEST(ServiceSettlement, oneOwnerClaimsTheContinuationAndResumesItOnce) {
    auto play = settlementPlay();
    VornEventFlow& flow = *play->flow;
    // Owners are told apart by address, not by value: both ints hold 0, yet only the address of
    // the first is accepted after the claim.
    const int smith = 0;
    const int temple = 0;
    flow.claimServiceContinuation(&smith);
    flow.claimServiceContinuation(&smith);  // the same owner again
    EXPECT_EQ(test::thrownBy([&] { flow.claimServiceContinuation(&temple); }),
              "Service Event continuation cannot acquire this settlement owner");
    EXPECT_EQ(test::thrownBy([&] { flow.claimServiceContinuation(nullptr); }),
              "Service Event continuation cannot acquire this settlement owner");
    // Neither refused claim disturbed the binding.
    EXPECT_EQ(flow.serviceSettlementOwner, &smith);

    EXPECT_EQ(test::thrownBy([&] { flow.requireServiceSettlementEntry(&temple); }),
              "Service Event settlement owner is absent or stale");
    flow.requireServiceSettlementEntry(&smith);
    EXPECT_EQ(&flow.requireServiceSettlementOwner(&smith), play->journey.world.get());
    // The entry check that passed just above is refused once detached work is running, even for
    // the right owner. A caller has to make that check before starting the work.
    test::detachedEventWork(*play, [&](VornEventFlow& work) {
        EXPECT_EQ(test::thrownBy([&] { work.requireServiceSettlementEntry(&smith); }),
                  "Service Event settlement cannot be entered recursively");
        const VornManualEventResult result = work.resumeOwnedServiceEvent(&smith);
        EXPECT_TRUE(std::holds_alternative<VornManualEventCompleted>(result));
        EXPECT_FALSE(work.serviceContinuation);
        // The owner is still the right one here. What blocks the second resume is that the first
        // one used up the continuation.
        EXPECT_EQ(test::thrownBy([&] { work.resumeOwnedServiceEvent(&smith); }),
                  "Service Event continuation was already consumed or is not authorized");
    });
}

TEST(ServiceSettlement, aChangedContinuationCannotBeClaimedOrResumed) {
    auto play = settlementPlay();
    VornEventFlow& flow = *play->flow;
    const int smith = 0;
    flow.suspended->state.sinceInput += 1;  // the pending state no longer matches what was held
    EXPECT_EQ(test::thrownBy([&] { flow.claimServiceContinuation(&smith); }),
              "Detached Event continuation preimage changed");
    // A refused claim leaves no owner behind.
    EXPECT_EQ(flow.serviceSettlementOwner, nullptr);

    // The second half needs a fresh play, because here the claim must succeed before the state
    // changes. The mismatch is then found by the resume, which also poisons the guard.
    auto bound = settlementPlay();
    bound->flow->claimServiceContinuation(&smith);
    bound->flow->suspended->state.sinceInput += 1;
    EXPECT_EQ(test::thrownBy([&] {
                  test::detachedEventWork(*bound,
                                          [&](VornEventFlow& work) { work.resumeOwnedServiceEvent(&smith); });
              }),
              "Event continuation or resource preimage changed");
    EXPECT_TRUE(bound->flow->encounter->guard->poisoned);
}

}  // namespace
}  // namespace kestrin
