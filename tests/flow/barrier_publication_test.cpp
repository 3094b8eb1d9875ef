// A barrier's trap injury published into a real journey of the synthetic
// region while the barrier's journey event runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "flow/journey/encounter_flow.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/typed_damage.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;

struct BarrierInjuryRig {
    BarrierInjuryRig() {
        journey.build();
        fixtures::showJourneyFrame(journey);
    }

    VornEncounterFlow& flow() { return *journey.flow; }
    VornPartyLanes<std::uint8_t> lanes() const { return journey.party.party.activeOrder(); }

    // A physical trap of `amount` on lane 0, resolved to its end.
    VornTypedDamageCandidate trap(std::int32_t amount) {
        const VornPartyLanes<std::uint8_t> order = lanes();
        VornTypedDamageCandidate hurt(VornEncounterFlow::activeCharacters(journey.party, order),
                                      VornEncounterFlow::activeInputs(journey.party, order), amount,
                                      VornDamageType::Physical, journey.party.gameplayContext->year.get(), 1u,
                                      VornDamageProtection{});
        vornServiceToEnd(hurt, random, 64);
        return hurt;
    }

    FlowJourney journey;
    VornCombatRandom random{5};
};

TEST(VornEncounterFlowBarrierPublication, aTrapInjuryReachesTheRosterAndTheGuardFollows) {
    BarrierInjuryRig rig;
    VornEncounterFlow& flow = rig.flow();
    flow.beginJourneyEvent(true);
    ASSERT_EQ(flow.journeyPhase(), VornEncounterFlow::kEventPhase);
    const std::uint8_t actor = rig.lanes().lanes[0];
    const VornCharacter before = rig.journey.party.roster.at(actor);
    VornTypedDamageCandidate hurt = rig.trap(3);
    ASSERT_LT(hurt.members[0].currentHp.get(), before.currentHp.get());
    // Only what a trap may change is taken.
    hurt.members[0].name = std::string("Changed");
    const std::uint64_t generation = flow.flowGeneration;
    const VornJourneyRandomState continuation = rig.random.continuation();

    flow.publishBarrierInjury(flow.ticket(), hurt, continuation);
    const VornCharacter& after = rig.journey.party.roster.at(actor);
    EXPECT_EQ(after.currentHp.get(), hurt.members[0].currentHp.get());
    EXPECT_EQ(after.name.get(), before.name.get());
    ASSERT_TRUE(rig.journey.world->session.gameplayRandom.has_value());
    EXPECT_EQ(*rig.journey.world->session.gameplayRandom, continuation);
    EXPECT_EQ(flow.flowGeneration, generation);
    EXPECT_EQ(flow.journeyPhase(), VornEncounterFlow::kEventPhase);
    EXPECT_TRUE(flow.current(flow.ticket()));
    EXPECT_FALSE(flow.failed);
}

TEST(VornEncounterFlowBarrierPublication, aTrapInjuryOutsideTheBarrierEventIsRefused) {
    struct Case {
        const char* name;
        bool event;
        bool busy;
    };
    for (const Case& c : {Case{"no event", false, false}, Case{"busy", true, true}}) {
        SCOPED_TRACE(c.name);
        BarrierInjuryRig rig;
        VornEncounterFlow& flow = rig.flow();
        if (c.event) {
            flow.beginJourneyEvent(true);
        }
        const VornTypedDamageCandidate hurt = rig.trap(3);
        const std::uint8_t actor = rig.lanes().lanes[0];
        const std::uint32_t hp = rig.journey.party.roster.at(actor).currentHp.get();
        flow.busy = c.busy;
        EXPECT_EQ(test::thrownWithKind(
                      [&] { flow.publishBarrierInjury(flow.ticket(), hurt, rig.random.continuation()); }),
                  "logic error: Barrier injury authority is absent or stale");
        EXPECT_EQ(rig.journey.party.roster.at(actor).currentHp.get(), hp);
        flow.busy = false;
    }
}

}  // namespace
}  // namespace kestrin
