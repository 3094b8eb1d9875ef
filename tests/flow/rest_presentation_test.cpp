// A rest's shown frames and its waking: presenting a rest frame marks the
// rest presented and sets its next deadline (two timer ticks ahead, or the
// next point of the dream's 70 Hz grid while a fade runs), and waking leaves
// the scene to be redrawn with the party's ability to go on recorded.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "flow/journey/continuations.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/flow/journey_setup.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;
using Resting = VornEncounterFlow::RestContinuation;

constexpr std::uint32_t kRestShownResting = 3;  // the long sleep
constexpr std::uint32_t kRestShownRested = 6;   // the waking scroll

// The start town's party with the given conditions (16 for none), every
// sheet attribute healthy, resting under a finished Super Shelter.
struct RestShown {
    explicit RestShown(const std::vector<std::uint8_t>& conditions = {16, 16})
        : journey(JourneyStart::NewGame, shownRegion(conditions)), flow(journey.build()) {
        flow.publishPhase(VornEncounterFlow::kIdlePhase);
        // The new game's start clears the files' conditions: set them now.
        for (std::size_t i = 0; i < conditions.size(); ++i) {
            if (conditions[i] < 16) {
                journey.party.roster.at(i).conditions[conditions[i]] = 1;
            }
        }
        flow.casting = std::make_unique<VornEncounterFlow::CastingContinuation>();
        flow.casting->shelterRest = true;
        flow.casting->workId = flow.boundary.hold(VornCombatBoundary::Work::Casting);
        flow.retainJourney();
        flow.rebaseGuard();
        if (!flow.beginRest([] { return IndexedFrame(320, 200); },
                            [] { return std::array<std::uint64_t, 2>{400'000'000, 600'000'000}; }, true)) {
            throw std::runtime_error("the rest did not begin");
        }
    }

    static fixtures::SyntheticRegion shownRegion(const std::vector<std::uint8_t>& conditions) {
        fixtures::SyntheticRegion region;
        region.party.members.fill(0xFF);
        for (std::size_t i = 0; i < conditions.size(); ++i) {
            fixtures::ChrRecord& record = region.roster.records[i];
            record.mightPermanent = record.intellectPermanent = record.personalityPermanent = 60;
            record.endurancePermanent = record.speedPermanent = record.accuracyPermanent = 60;
            record.luckPermanent = 60;
            record.currentHp = 1;
            region.party.members[i] = static_cast<std::uint8_t>(i);
        }
        region.party.memberCount = region.party.memberCountMirror = static_cast<std::uint8_t>(conditions.size());
        region.party.food = 20;
        return region;
    }

    // Prepares and presents a frame of the rest at the clock's time.
    void show() {
        ASSERT_TRUE(flow.prepareJourneyFrame(flow.ticket(), [] {}, false, false));
        ASSERT_TRUE(flow.presentJourney(flow.ticket()));
    }

    // Steps the rest until it asks the player (stage 6).
    void wake() {
        for (int i = 0; i < 2000 && flow.rest && flow.rest->stage != kRestShownRested; ++i) {
            flow.rest->presented = true;
            journey.milliseconds += 300;
            flow.lastFineTime = journey.milliseconds * 1'000'000ULL;
            flow.serviceRest();
        }
    }

    FlowJourney journey;
    VornEncounterFlow& flow;
};

TEST(RestPresentationTest, aShownRestFrameSetsTheNextStepTwoTimerTicksAhead) {
    RestShown rest;
    ASSERT_EQ(rest.flow.rest->stage, kRestShownResting);
    rest.flow.rest->presented = false;
    rest.journey.milliseconds = 1000;
    rest.show();
    EXPECT_TRUE(rest.flow.rest->presented);
    EXPECT_EQ(rest.flow.rest->pulseDeadline, 1099u);  // two ticks of 18.2065 Hz after one second
    EXPECT_EQ(rest.flow.journeyPhase(), VornEncounterFlow::kFrameHoldPhase);  // the rest keeps its phase
}

struct RestShownDream {
    std::uint32_t step;
    std::uint64_t milliseconds;
    std::uint64_t deadline;  // ns
};

TEST(RestPresentationTest, aShownDreamFadeWaitsForTheNextPointOfTheSeventyHertzGrid) {
    const RestShownDream cases[] = {
        {0, 1000, 1'014'285'715},  // 71/70 s, rounded up
        {1, 1000, 1'014'285'715},
        {6, 2001, 2'014'285'715},
        {7, 3, 14'285'715},
        {2, 1000, 5},  // the pause before the first sample keeps its deadline
        {4, 1000, 5},
    };
    for (const RestShownDream& c : cases) {
        SCOPED_TRACE(testing::Message() << "dream step " << c.step);
        RestShown rest;
        rest.flow.rest->stage = Resting::kDreaming;
        rest.flow.rest->dreamStep = c.step;
        rest.flow.rest->dreamDeadline = 5;
        rest.journey.milliseconds = c.milliseconds;
        rest.show();
        EXPECT_EQ(rest.flow.rest->dreamDeadline, c.deadline);
    }
}

TEST(RestPresentationTest, wakingAsksForANewSceneAndRecordsWhetherTheArrivalStopsTheParty) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> conditions;
        bool stopped;
    };
    const Case cases[] = {
        {"everyone wakes", {16, 16}, false},
        {"nobody can act", {13, 14}, true},  // Dead and Stone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestShown rest(c.conditions);
        rest.flow.manualStepResult = true;
        rest.flow.arrivalStopped = !c.stopped;
        rest.wake();
        ASSERT_TRUE(rest.flow.rest);
        ASSERT_EQ(rest.flow.rest->stage, kRestShownRested);
        EXPECT_TRUE(rest.journey.world->presentation.refreshRequested);
        EXPECT_FALSE(rest.journey.world->presentation.refreshing);
        EXPECT_FALSE(rest.flow.manualStepResult);  // the rested party needs no rest
        EXPECT_EQ(rest.flow.arrivalStopped, c.stopped);
        EXPECT_FALSE(rest.flow.terrainArrival.has_value());  // no fall in the town
    }
}

}  // namespace
}  // namespace kestrin
