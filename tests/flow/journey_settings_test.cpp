// Va Dovezi and the journey settings over a real journey: the ride to the
// start city's arrival place for the party's gems, its refusals and the
// failures that close the journey, and the automap and sound switches.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flow/journey/continuations.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/flow/journey_setup.h"
#include "support/host/thrown_message.h"
#include "support/rules/combat_journey.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;
using fixtures::SyntheticRegion;

// The two coordinates differ, so a ride that swapped x and y would fail the camera checks.
constexpr std::uint8_t kSettingsArrivalX = 7;
constexpr std::uint8_t kSettingsArrivalY = 12;

// The synthetic region with `gems` in the purse and the start city's arrival
// place at (7, 12).
SyntheticRegion settingsRegion(std::uint32_t gems) {
    SyntheticRegion region;
    region.party.gems = gems;
    // The arrival place is written into the town's data, not the region's, because the ride reads
    // it from the map it is heading for.
    region.townDat.arrivalX = kSettingsArrivalX;
    region.townDat.arrivalY = kSettingsArrivalY;
    return region;
}

// A developer journey at the region's entry, idle.
struct SettingsJourney {
    explicit SettingsJourney(std::uint32_t gems = 17)
        : journey(JourneyStart::DeveloperJourney, settingsRegion(gems)), flow(journey.build()) {
        // Publishing a phase makes earlier tickets stale, even when the phase stays the same, so
        // tests take their tickets after construction.
        flow.publishPhase(VornEncounterFlow::kIdlePhase);
    }

    std::uint32_t phase() const { return journey.world->session.journeyPhase; }
    // Slot 1 of the effects holds the automap switch: 0 is off and any other value counts as on.
    std::uint8_t automap() const { return journey.party.gameplayContext->effects[1].get(); }
    // Searches the whole list of sound requests, so it tells whether the effect was ever
    // requested, not when or how often. The operation is compared too, because another kind of
    // request could carry the same number.
    bool played(std::uint32_t effect) const {
        for (const VornJourneySoundRequest& sound : journey.sounds) {
            if (sound.operation == VornJourneySoundOperation::Effect && sound.number == effect) {
                return true;
            }
        }
        return false;
    }

    // Must stay declared before flow: members are initialised in declaration order, and flow is
    // bound to what journey.build() returns. Since flow is a reference, a copied SettingsJourney
    // would still drive the flow of the one it was copied from.
    FlowJourney journey;
    VornEncounterFlow& flow;
};

TEST(VornEncounterFlowVaDovezi, takesTheGemsAndCarriesThePartyToTheCityArrivalFacingEast) {
    SettingsJourney ride;
    // The ride has to start away from the town, otherwise the later map check would pass without
    // any movement.
    ASSERT_EQ(ride.journey.camera.map, SyntheticRegion::kRegion);
    const std::uint32_t gold = ride.journey.party.purse->gold.get();
    const std::uint64_t generation = ride.flow.flowGeneration;

    // The price is the whole purse of gems, not a fixed sum: 17 go in and 0 remain, while the gold
    // read beforehand stays as it was.
    ASSERT_TRUE(ride.flow.vaDovezi(ride.flow.ticket()));
    EXPECT_EQ(ride.journey.party.purse->gems.get(), 0U);
    EXPECT_EQ(ride.journey.party.purse->gold.get(), gold);
    EXPECT_EQ(ride.journey.camera.map, SyntheticRegion::kTown);
    EXPECT_EQ(ride.journey.camera.x, kSettingsArrivalX);
    EXPECT_EQ(ride.journey.camera.y, kSettingsArrivalY);
    EXPECT_EQ(ride.journey.camera.facing, VornDirection::East);
    EXPECT_TRUE(ride.played(51));
    // The event file has to change together with the camera's map, or the party would stand in the
    // town with the region's events.
    EXPECT_EQ(ride.flow.eventFile.identity, SyntheticRegion::kTown);
    // Moving the party, emptying the gems and swapping the event file count as one publication, so
    // the generation rises by exactly one.
    EXPECT_EQ(ride.flow.flowGeneration, generation + 1);
    EXPECT_FALSE(ride.flow.busy);
    EXPECT_FALSE(ride.flow.failed);
    EXPECT_TRUE(ride.flow.current(ride.flow.ticket()));
}

TEST(VornEncounterFlowVaDovezi, aPartyWithoutAPurseGainsNone) {
    SettingsJourney ride;
    ride.journey.party.purse.reset();
    // The purse was removed directly on the party, not through the flow, so the flow has to retain
    // the edited state before a ticket is drawn from it.
    ride.flow.retainJourney();
    ASSERT_TRUE(ride.flow.vaDovezi(ride.flow.ticket()));
    // The ride must not create a purse holding zero gems where there was none; the optional stays
    // empty.
    EXPECT_FALSE(ride.journey.party.purse.has_value());
    EXPECT_EQ(ride.journey.camera.map, SyntheticRegion::kTown);
    EXPECT_TRUE(ride.flow.current(ride.flow.ticket()));
}

TEST(VornEncounterFlowVaDovezi, refusesUnlessTheJourneyMayChange) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each works only
        // on the journey it is handed.
        void (*prepare)(SettingsJourney&);
    };
    const std::vector<Case> cases = {
        {"frame hold", [](SettingsJourney& r) { r.flow.publishPhase(VornEncounterFlow::kFrameHoldPhase); }},
        {"work held", [](SettingsJourney& r) { r.flow.holdJourneyWork(VornCombatBoundary::Work::InventoryScreen); }},
        {"busy", [](SettingsJourney& r) { r.flow.busy = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own journey, since a held phase, held work or a set busy flag would
        // carry over into the next one.
        SettingsJourney ride;
        c.prepare(ride);
        // The ticket is drawn after the preparation, so it is the prepared state that causes the
        // refusal and not an outdated ticket.
        EXPECT_FALSE(ride.flow.vaDovezi(ride.flow.ticket()));
        EXPECT_EQ(ride.journey.party.purse->gems.get(), 17U);
        EXPECT_EQ(ride.journey.camera.map, SyntheticRegion::kRegion);
        EXPECT_FALSE(ride.flow.failed);
    }
    SettingsJourney ride;
    const VornEncounterFlow::Ticket stale = ride.flow.ticket();
    // The phase goes from idle to idle, so only the ticket's age can explain the refusal that
    // follows.
    ride.flow.publishPhase(VornEncounterFlow::kIdlePhase);
    EXPECT_FALSE(ride.flow.vaDovezi(stale));
    EXPECT_EQ(ride.journey.party.purse->gems.get(), 17U);
}

TEST(VornEncounterFlowVaDovezi, aRefusedArrivalPlaceIsAPlainRefusal) {
    SyntheticRegion region = settingsRegion(17);
    region.townDat.arrivalX = 200;  // off the map
    FlowJourney journey(JourneyStart::DeveloperJourney, region);
    VornEncounterFlow& flow = journey.build();
    flow.publishPhase(VornEncounterFlow::kIdlePhase);
    const std::uint64_t generation = flow.flowGeneration;
    EXPECT_FALSE(flow.vaDovezi(flow.ticket()));
    EXPECT_FALSE(flow.failed);
    EXPECT_FALSE(flow.busy);
    // An unchanged generation shows that the refusal published nothing, and the flow stays open
    // for a later attempt.
    EXPECT_EQ(flow.flowGeneration, generation);
    EXPECT_EQ(journey.camera.map, SyntheticRegion::kRegion);
    EXPECT_EQ(journey.party.purse->gems.get(), 17U);
    EXPECT_TRUE(flow.current(flow.ticket()));
}

TEST(VornEncounterFlowVaDovezi, aFailedPreparationClosesTheJourneyAndChangesNothing) {
    struct Case {
        // Serves both as the expected exception text and as the trace label of the case.
        const char* message;
        // The arrival's event file, asked for during the preparation.
        VornEncounterFlow::EventFileProvider (*provider)(SettingsJourney&);
    };
    const std::vector<Case> cases = {
        {"Va Dovezi Events identity changed",
         [](SettingsJourney& r) -> VornEncounterFlow::EventFileProvider {
             // Answers every request with the region's events, so the town's request gets a file
             // of the wrong identity. The region is captured by copy, which keeps the provider
             // independent of the factory call that made it.
             return [region = r.journey.files.region](VornMapIdentity) {
                 return region.events(SyntheticRegion::kRegion);
             };
         }},
        {"preparation owner preimage changed",
         [](SettingsJourney& r) -> VornEncounterFlow::EventFileProvider {
             // Returns the right file but alters the party's food on the way, so the only thing
             // wrong is that the party changed while the ride was being prepared.
             return [&r](VornMapIdentity identity) {
                 r.journey.party.food = static_cast<std::uint16_t>(r.journey.party.food.get() + 1);
                 return r.journey.files.region.events(identity);
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SettingsJourney ride;
        // Installed after the journey is built, so the faulty provider affects the ride and not
        // the set-up.
        ride.flow.eventFileProvider = c.provider(ride);
        EXPECT_EQ(test::thrownBy([&] { ride.flow.vaDovezi(ride.flow.ticket()); }), c.message);
        EXPECT_TRUE(ride.flow.failed);
        // The busy flag has to be cleared even though an exception leaves the call; failed and the
        // closed phase are what mark the journey as ended.
        EXPECT_FALSE(ride.flow.busy);
        EXPECT_EQ(ride.phase(), VornEncounterFlow::kClosedPhase);
        // Gems, camera and sound are all untouched, because the ride applies its changes only once
        // the preparation has succeeded.
        EXPECT_EQ(ride.journey.party.purse->gems.get(), 17U);
        EXPECT_EQ(ride.journey.camera.map, SyntheticRegion::kRegion);
        EXPECT_FALSE(ride.played(51));
    }
}

TEST(VornEncounterFlowVaDovezi, afterAFightItLeavesTheGemsAndHoldsTheFrame) {
    SettingsJourney ride;
    const std::uint64_t worldGeneration = ride.journey.world->session.worldGeneration;
    // Outside a retired fight's aftermath it is refused.
    EXPECT_FALSE(ride.flow.vaDoveziAfterCombat(ride.flow.ticket()));

    // Sets by hand the flag that marks the aftermath; the same call was refused just before
    // without it.
    ride.flow.transitionPending = true;
    ASSERT_TRUE(ride.flow.vaDoveziAfterCombat(ride.flow.ticket()));
    // This path charges nothing, because in a real fight combatVaDovezi has already taken the
    // gems.
    EXPECT_EQ(ride.journey.party.purse->gems.get(), 17U);
    EXPECT_EQ(ride.journey.camera.map, SyntheticRegion::kTown);
    EXPECT_EQ(ride.journey.camera.x, kSettingsArrivalX);
    // Ends in the frame hold, not in idle, and that phase refuses a further ordinary ride.
    EXPECT_EQ(ride.phase(), VornEncounterFlow::kFrameHoldPhase);
    EXPECT_EQ(ride.journey.world->session.worldGeneration, worldGeneration + 1);
    EXPECT_TRUE(ride.flow.current(ride.flow.ticket()));
}

TEST(VornEncounterFlowVaDovezi, inAFightTheFightTakesTheGemsAndTheRideFollowsItsRetirement) {
    SyntheticRegion region = fixtures::combatJourneyRegion();
    region.party.gems = 17;
    region.townDat.arrivalX = kSettingsArrivalX;
    region.townDat.arrivalY = kSettingsArrivalY;
    FlowJourney journey(JourneyStart::DeveloperJourney, region);
    VornEncounterFlow& flow = journey.build();
    VornCombat& combat = fixtures::attachJourneyFight(journey);
    ASSERT_TRUE(fixtures::runJourneyFight(journey, [&] { return combat.phase() == 1U; }));
    // The journey's own road is closed while the fight runs.
    EXPECT_FALSE(flow.vaDovezi(flow.ticket()));

    // The gems go at once, but the party does not travel yet: the fight only moves to phase 7 with
    // exit cause 3. Retirement then leaves vaDoveziPending set, and the ride itself follows in the
    // aftermath.
    ASSERT_TRUE(flow.combatVaDovezi(flow.ticket()));
    EXPECT_EQ(journey.party.purse->gems.get(), 0U);
    EXPECT_EQ(combat.phase(), 7U);
    EXPECT_EQ(combat.exitCause(), 3U);
    ASSERT_TRUE(flow.retireJourney(flow.ticket()));
    ASSERT_TRUE(flow.vaDoveziPending);

    // The exploration flow settles the aftermath: the party rides away.
    flow.transitionPending = true;
    ASSERT_TRUE(flow.vaDoveziAfterCombat(flow.ticket()));
    EXPECT_EQ(journey.camera.map, SyntheticRegion::kTown);
    EXPECT_EQ(journey.camera.x, kSettingsArrivalX);
    EXPECT_EQ(journey.camera.y, kSettingsArrivalY);
    EXPECT_EQ(journey.party.purse->gems.get(), 0U);
    const std::uint32_t phase = journey.world->session.journeyPhase;
    // The final phase depends on the encounter state at the arrival: an engagement of 1 gives the
    // engaged phase, anything else the frame hold.
    EXPECT_EQ(phase, flow.encounterState.engagement == 1 ? VornEncounterFlow::kEngagedPhase
                                                          : VornEncounterFlow::kFrameHoldPhase);
    EXPECT_TRUE(flow.current(flow.ticket()));
}

TEST(VornEncounterFlowSettings, inAFightTheSwitchesGoToTheCombat) {
    FlowJourney journey(JourneyStart::DeveloperJourney, fixtures::combatJourneyRegion());
    VornEncounterFlow& flow = journey.build();
    VornCombat& combat = fixtures::attachJourneyFight(journey);
    ASSERT_TRUE(fixtures::runJourneyFight(journey, [&] { return combat.phase() == 1U; }));
    const std::uint8_t automap = journey.party.gameplayContext->effects[1].get();
    const VornEncounterFlow::Ticket before = flow.ticket();
    const std::uint64_t generation = flow.flowGeneration;

    ASSERT_TRUE(flow.toggleAutomap(before));
    EXPECT_NE(journey.party.gameplayContext->effects[1].get(), automap);
    EXPECT_EQ(flow.flowGeneration, generation);  // the fight published it
    // The ticket goes stale although flowGeneration did not move, so a ticket's validity depends
    // on more than that counter.
    EXPECT_FALSE(flow.current(before));
    EXPECT_FALSE(flow.configureSound(before, VornSoundOptions{0, 0, 0, 0}));

    const VornSoundOptions quiet{0, 1, 0, 0};
    // A fresh ticket is needed because the automap toggle used up the previous one; the same kind
    // of call with the old ticket was just refused.
    ASSERT_TRUE(flow.configureSound(flow.ticket(), quiet));
    EXPECT_EQ(journey.party.soundOptions.get(), quiet);
    EXPECT_TRUE(flow.current(flow.ticket()));
}

TEST(VornEncounterFlowSettings, automapTogglesBackAndEachTogglePublishes) {
    SettingsJourney settings;
    const std::uint8_t first = settings.automap();
    const std::uint64_t generation = settings.flow.flowGeneration;
    const VornEncounterFlow::Ticket before = settings.flow.ticket();

    ASSERT_TRUE(settings.flow.toggleAutomap(before));
    EXPECT_NE(settings.automap(), first);
    EXPECT_FALSE(settings.flow.current(before));
    ASSERT_TRUE(settings.flow.toggleAutomap(settings.flow.ticket()));
    EXPECT_EQ(settings.automap(), first);
    // Two toggles restore the value but still count as two publications, so the generation tells
    // them apart from no change at all.
    EXPECT_EQ(settings.flow.flowGeneration, generation + 2);
    EXPECT_EQ(settings.phase(), VornEncounterFlow::kIdlePhase);
    EXPECT_TRUE(settings.flow.current(settings.flow.ticket()));

    // Any other value counts as on and toggles to 0.
    settings.journey.party.gameplayContext->effects[1] = 7;
    settings.flow.retainJourney();
    ASSERT_TRUE(settings.flow.toggleAutomap(settings.flow.ticket()));
    // Starting from 7 the result must be exactly 0; flipping only the lowest bit would give 6,
    // which still counts as on.
    EXPECT_EQ(settings.automap(), 0);
}

TEST(VornEncounterFlowSettings, soundOptionsArePublishedOnlyWhileTheJourneyMayChange) {
    SettingsJourney settings;
    const VornSoundOptions quiet{0, 0, 1, 0};
    ASSERT_TRUE(settings.flow.configureSound(settings.flow.ticket(), quiet));
    EXPECT_EQ(settings.journey.party.soundOptions.get(), quiet);
    EXPECT_TRUE(settings.flow.current(settings.flow.ticket()));

    settings.flow.publishPhase(VornEncounterFlow::kFrameHoldPhase);
    // Read after the phase is published, so the comparison below covers only the two refused
    // calls.
    const std::uint64_t generation = settings.flow.flowGeneration;
    EXPECT_FALSE(settings.flow.configureSound(settings.flow.ticket(), VornSoundOptions{}));
    EXPECT_FALSE(settings.flow.toggleAutomap(settings.flow.ticket()));
    // The options set while idle are still in place, so the refused call left no partial change.
    EXPECT_EQ(settings.journey.party.soundOptions.get(), quiet);
    EXPECT_EQ(settings.flow.flowGeneration, generation);
}

}  // namespace
}  // namespace kestrin
