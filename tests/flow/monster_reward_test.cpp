// The treasure of monsters killed outside combat over a real journey of the
// synthetic region: when a reward may start, the delivery's steps, the
// receipt that credits the purse and empties the staging, and the failures
// that close the journey.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "flow/actions/shoot_candidate.h"
#include "flow/journey/encounter_flow.h"
#include "model/world.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::SyntheticRegion;

// Any nonzero id would do here: an emptied weapon slot reads id 0 after the receipt, so a nonzero
// one marks a slot as taken, both in the staging and in the members' packs.
constexpr std::uint8_t kRewardSword = 5;

// A built developer journey at the region's entry with nothing in view.
struct RewardRig {
    RewardRig() {
        journey.build();
        fixtures::showJourneyFrame(journey);
    }

    VornEncounterFlow& flow() { return *journey.flow; }
    VornTreasureStagingState& staging() { return *journey.world->activeStaging; }
    // Stages what killed monsters left; the flow takes it as its own.
    void stage(std::uint32_t gold, std::uint32_t gems, std::uint32_t swords = 0, std::uint8_t recipient = 0) {
        VornTreasureStaging& staged = staging().staging;
        staged.gold = gold;
        staged.gems = gems;
        staged.recipient = recipient;
        for (std::uint32_t i = 0; i < swords; ++i) {
            staged.weapons[i].id = kRewardSword;
        }
        // Only items need the ready flag. Gold or gems alone start a reward with it false, as
        // stage(120, 7, 0, 2) does.
        staged.ready = swords != 0;
        // The new revision marks the staging as written, and retainJourney() then makes the flow
        // accept the write. Callers that alter the party or a shown monster outside the flow rely
        // on such a call too.
        ++staging().revision;
        flow().retainJourney();
    }
    // A party without a purse reads as a default one, so balances can be compared before and after
    // a credit.
    VornPurse purse() const { return journey.party.purse.has_value() ? *journey.party.purse : VornPurse{}; }
    std::vector<std::uint64_t> effects() const {
        std::vector<std::uint64_t> numbers;
        for (const VornJourneySoundRequest& request : journey.sounds) {
            if (request.operation == VornJourneySoundOperation::Effect) {
                numbers.push_back(request.number);
            }
        }
        return numbers;
    }
    // Advances the delivery until every entry is decided.
    void deliverAll() {
        // A finished delivery must not be advanced again, because advanceMonsterReward() throws in
        // that phase; the loop therefore checks the phase before each call. The bound of 100 turns
        // a delivery that never ends into a failed assertion instead of a hang.
        for (int i = 0; i < 100 && flow().delivery.phase.get() != VornDeliveryPhase::Finished; ++i) {
            flow().advanceMonsterReward();
        }
        // A fatal assertion in a helper returns from the helper only, so the calling test still
        // runs its next lines after a failure here.
        ASSERT_EQ(flow().delivery.phase.get(), VornDeliveryPhase::Finished);
    }

    FlowJourney journey;
};

TEST(VornEncounterFlowMonsterReward, nothingStartsWithoutTreasureOrWhileSomethingElseRuns) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because no case's lambda captures anything.
        void (*set)(RewardRig&);
    };
    const std::vector<Case> cases = {
        {"nothing staged", [](RewardRig&) {}},
        {"items without the ready flag",
         [](RewardRig& rig) {
             // The weapon is written directly, not through stage(), which would also set the ready
             // flag and remove the condition under test.
             rig.staging().staging.weapons[0].id = kRewardSword;
             rig.flow().retainJourney();
         }},
        {"a monster in view",
         [](RewardRig& rig) {
             // Gold is staged first, here and in the cases below, so that a reward could start and
             // only the added condition can hold it back.
             rig.stage(10, 0);
             VornActor& walker = rig.journey.world->session.mutableMonsters(SyntheticRegion::kRegion).at(0);
             // Two cells from the entry on the same row puts the walker in the party's view.
             walker.x = SyntheticRegion::kEntryX - 2;
             walker.y = SyntheticRegion::kEntryY;
             rig.flow().retainJourney();
         }},
        {"a reward running",
         [](RewardRig& rig) {
             rig.stage(10, 0);
             rig.flow().rewardActive = true;
         }},
        {"a shot still sweeping",
         [](RewardRig& rig) {
             rig.stage(10, 0);
             // The candidate's finishing flag is left unset. With the flag set a reward may start
             // during the shot, as the last test shows.
             rig.flow().shoot = std::make_unique<VornShootCandidate>();
         }},
        {"approach steps pending",
         [](RewardRig& rig) {
             rig.stage(10, 0);
             rig.flow().encounterState.pendingSteps = 1u;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RewardRig rig;
        c.set(rig);
        // A refused start must leave no trace, so the generation and phase are taken after the
        // case's setup and compared after the call.
        const std::uint64_t generation = rig.flow().flowGeneration;
        const std::uint32_t phase = rig.flow().journeyPhase();
        EXPECT_FALSE(rig.flow().beginMonsterReward());
        EXPECT_EQ(rig.flow().flowGeneration, generation);
        EXPECT_EQ(rig.flow().journeyPhase(), phase);
        EXPECT_TRUE(rig.flow().boundary.quiet());
    }
}

TEST(VornEncounterFlowMonsterReward, goldAndGemsAreCreditedAndTheStagingEmptiedButForItsRecipient) {
    RewardRig rig;
    // Recipient 2 differs from the default 0, so a recipient that survives the receipt can be told
    // from one that was reset.
    rig.stage(120, 7, 0, 2);
    const VornPurse before = rig.purse();
    // Read after stage() has raised it, this is the revision the reward must remember when it
    // starts.
    const std::uint64_t revision = rig.staging().revision;

    ASSERT_TRUE(rig.flow().beginMonsterReward());
    EXPECT_TRUE(rig.flow().rewardActive);
    EXPECT_EQ(rig.flow().journeyPhase(), VornEncounterFlow::kRewardPhase);
    EXPECT_FALSE(rig.flow().boundary.quiet());  // work slot 3 held
    EXPECT_EQ(rig.flow().rewardRevision, revision);
    EXPECT_EQ(rig.effects(), std::vector<std::uint64_t>{54});

    rig.deliverAll();
    rig.flow().acknowledgeMonsterReward();
    EXPECT_EQ(rig.purse().gold.get(), before.gold.get() + 120);
    EXPECT_EQ(rig.purse().gems.get(), before.gems.get() + 7);
    EXPECT_EQ(rig.staging().staging.gold.get(), 0u);
    EXPECT_EQ(rig.staging().staging.gems.get(), 0u);
    EXPECT_EQ(rig.staging().staging.recipient.get(), 2u);
    // Emptying the staging is itself one write, so the receipt raises the revision by exactly one.
    EXPECT_EQ(rig.staging().revision, revision + 1);
    EXPECT_FALSE(rig.flow().rewardActive);
    EXPECT_EQ(rig.flow().journeyPhase(), VornEncounterFlow::kFrameHoldPhase);
    EXPECT_TRUE(rig.flow().boundary.quiet());
    EXPECT_EQ(rig.flow().rewardWork, 0u);
    EXPECT_FALSE(rig.flow().failed);
}

TEST(VornEncounterFlowMonsterReward, theCreditSaturatesAtTheTopOfThePurse) {
    RewardRig rig;
    VornPurse full;
    // Adding 100 to a purse 5 below the maximum would wrap to 94 in 32 bits; the credit must stop
    // at the maximum instead. The gems, 3 + 4 = 7, show that one full balance does not affect the
    // other.
    full.gold = std::numeric_limits<std::uint32_t>::max() - 5;
    full.gems = 3;
    rig.journey.party.purse = full;
    rig.stage(100, 4);
    ASSERT_TRUE(rig.flow().beginMonsterReward());
    rig.deliverAll();
    rig.flow().acknowledgeMonsterReward();
    EXPECT_EQ(rig.purse().gold.get(), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(rig.purse().gems.get(), 7u);
}

TEST(VornEncounterFlowMonsterReward, stagedItemsWaitForTheirPresentationBeforeTheReceipt) {
    RewardRig rig;
    rig.stage(0, 0, 2);
    ASSERT_TRUE(rig.flow().beginMonsterReward());
    ASSERT_NE(rig.flow().delivery.phase.get(), VornDeliveryPhase::Finished);

    // A receipt that comes too early is refused without harm: it throws, but the reward stays
    // active, the generation is unchanged and the same delivery can still be completed below.
    const std::uint64_t generation = rig.flow().flowGeneration;
    EXPECT_EQ(test::thrownWithKind([&] { rig.flow().acknowledgeMonsterReward(); }),
              "logic error: Stale monster receipt");
    EXPECT_FALSE(rig.flow().failed);
    EXPECT_TRUE(rig.flow().rewardActive);
    EXPECT_EQ(rig.flow().flowGeneration, generation);

    rig.deliverAll();
    // Advancing past the end throws as well, yet the receipt that follows still succeeds.
    EXPECT_EQ(test::thrownWithKind([&] { rig.flow().advanceMonsterReward(); }),
              "logic error: Stale monster treasure phase");
    rig.flow().acknowledgeMonsterReward();
    EXPECT_FALSE(rig.staging().staging.ready.get());
    EXPECT_EQ(rig.staging().staging.weapons[0].id.get(), 0u);
}

TEST(VornEncounterFlowMonsterReward, everyPackFullWarnsAtTheStart) {
    RewardRig rig;
    const VornPartyLanes<std::uint8_t> order = rig.journey.party.party.activeOrder();
    // Only the first count lanes of the order are read.
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        VornCharacter& member = rig.journey.party.roster.at(order.lanes[lane]);
        // Every slot of all four packs is filled, leaving no member room for the staged sword.
        for (VornItemPack* pack : {&member.weapons, &member.armor, &member.accessories, &member.miscellaneous}) {
            for (VornItem& item : *pack) {
                item.id = kRewardSword;
            }
        }
    }
    rig.stage(0, 0, 1);
    ASSERT_TRUE(rig.flow().beginMonsterReward());
    EXPECT_EQ(rig.flow().delivery.phase.get(), VornDeliveryPhase::CapacityWarning);
    rig.deliverAll();
    rig.flow().acknowledgeMonsterReward();
    EXPECT_EQ(rig.flow().journeyPhase(), VornEncounterFlow::kFrameHoldPhase);
}

TEST(VornEncounterFlowMonsterReward, aStagingWrittenDuringTheRewardClosesTheJourney) {
    RewardRig rig;
    rig.stage(50, 0);
    ASSERT_TRUE(rig.flow().beginMonsterReward());
    rig.deliverAll();
    // Another staging write the journey took as its own.
    ++rig.staging().revision;
    // Retaining the journey keeps the flow from objecting to the write itself. What remains is the
    // revision remembered at the start, now one behind the staging, and the receipt refuses on
    // that.
    rig.flow().retainJourney();
    EXPECT_EQ(test::thrownWithKind([&] { rig.flow().acknowledgeMonsterReward(); }),
              "logic error: Stale pending treasure");
    // Unlike a receipt that is merely early, this mismatch is final: the flow is marked failed,
    // though it must not stay busy.
    EXPECT_TRUE(rig.flow().failed);
    EXPECT_FALSE(rig.flow().busy);
}

TEST(VornEncounterFlowMonsterReward, aRewardDuringAFinishingShotReturnsToTheShot) {
    RewardRig rig;
    rig.stage(30, 0);
    rig.flow().shoot = std::make_unique<VornShootCandidate>();
    // This flag is what separates the shot from the sweeping one that blocks a reward.
    rig.flow().shoot->finishing = true;
    ASSERT_TRUE(rig.flow().beginMonsterReward());
    // The shot waits while the reward runs.
    EXPECT_FALSE(rig.flow().serviceShoot());
    rig.deliverAll();
    rig.flow().acknowledgeMonsterReward();
    // With a shot still held, the receipt goes back to the shoot phase and not to the frame hold
    // phase that ends an ordinary reward.
    EXPECT_EQ(rig.flow().journeyPhase(), VornEncounterFlow::kShootPhase);
}

}  // namespace
}  // namespace kestrin
