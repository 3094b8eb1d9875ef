// The Training visit over a real journey in the start town (Hollin map 28,
// whose training ground teaches below level 10): the quote's outcomes and
// price, the level and the days a visit publishes, the restock of a day
// that turns onto day 11, the frame authority and the boundary codes in the
// order the steps report them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "flow/journey/continuations.h"
#include "flow/journey/encounter_flow.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/flow/journey_setup.h"
#include "support/flow/service_town.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::FlowJourney;
using fixtures::JourneyStart;
using fixtures::SyntheticRegion;
using TrainingCode = VornTrainingBoundary;

// Far more experience than any level below 10 asks for.
constexpr std::uint32_t kTrainingPlenty = 4'000'000;

// One member's record in the start party.
struct TrainingMember {
    std::uint8_t level = 1;
    std::uint32_t experience = 0;
    std::uint8_t asleep = 0;
};

// A new game's journey in the start town with the given members (roster 0
// onwards), gold and day, held by a journey event as a map event holds it.
struct TrainingTown {
    explicit TrainingTown(const std::vector<TrainingMember>& members, std::uint32_t gold = 10'000,
                          std::uint16_t day = 1, std::uint32_t bankGold = 5'000)
        : journey(JourneyStart::NewGame, trainingRegion(members, gold)), flow(journey.build()) {
        // A new game starts on day 1 with nothing banked: the day and the
        // balance are put there as a publication would.
        publish([&] {
            journey.party.serviceEconomy->bank.gold = bankGold;
            journey.party.gameplayContext->day = day;
        });
        flow.publishPhase(VornEncounterFlow::kIdlePhase);
        flow.beginJourneyEvent(true);
        flow.trainingBoundaryObserver = [this](TrainingCode code) { seen.push_back(code); };
    }

    static SyntheticRegion trainingRegion(const std::vector<TrainingMember>& members, std::uint32_t gold) {
        SyntheticRegion region;
        for (std::size_t i = 0; i < members.size(); ++i) {
            fixtures::ChrRecord& record = region.roster.records[i];
            record.levelPermanent = members[i].level;
            record.experience = members[i].experience;
            record.conditions[8] = members[i].asleep;
            record.endurancePermanent = 15;
            record.currentHp = 1;
        }
        region.party.gold = gold;
        return region;
    }

    // Changes the live party outside any step, the guard following it.
    void publish(const std::function<void()>& change) {
        change();
        flow.guard = std::make_shared<VornRestoreGuard>(*journey.world, journey.party, journey.camera,
                                                         journey.flags);
        flow.guard->adoptJourneyCoordination();
    }

    // Begins and admits the visit.
    void open() {
        ASSERT_TRUE(flow.beginTraining([] {}));
        ASSERT_TRUE(flow.serviceTrainingPreparation());
    }

    // Quotes, confirms and publishes the level of the member at `lane`.
    void train(std::uint64_t lane) {
        flow.quoteTraining(lane);
        ASSERT_EQ(flow.training->quote.status, 0u);
        flow.confirmTraining();
        while (!flow.serviceTrainingLevel()) {
        }
    }

    // Departs, calling again while the owed day is still being serviced;
    // the number of calls.
    int depart() {
        int calls = 1;
        while (!flow.departTraining()) {
            ++calls;
        }
        return calls;
    }

    const VornCharacter& member(std::uint8_t id) const { return journey.party.roster.at(id); }
    std::uint32_t gold() const { return journey.party.purse->gold; }
    // Days since day 0 of the year (one year has 100 days).
    std::uint32_t dayNumber() const {
        return journey.party.gameplayContext->year * 100u + journey.party.gameplayContext->day;
    }

    FlowJourney journey;
    VornEncounterFlow& flow;
    std::vector<TrainingCode> seen;
};

TEST(VornTrainingVisit, quoteOutcomesFollowTheLimitThenExperienceThenConditionThenGold) {
    struct Case {
        const char* name;
        TrainingMember member;
        std::uint32_t gold;
        std::uint32_t status;
    };
    const std::vector<Case> cases = {
        {"level 7 pays ten times its square", {7, kTrainingPlenty, 0}, 490, 0},
        {"the limit comes before experience and gold", {10, 0, 0}, 0, 2},
        {"above the limit", {12, kTrainingPlenty, 0}, 10'000, 2},
        {"experience still needed", {3, 0, 0}, 10'000, 3},
        {"asleep", {3, kTrainingPlenty, 1}, 10'000, 4},
        {"one gold short", {7, kTrainingPlenty, 0}, 489, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrainingTown town({c.member}, c.gold);
        town.open();
        town.flow.quoteTraining(0);
        EXPECT_EQ(town.flow.training->quote.status, c.status);
        if (c.status != 2) {
            EXPECT_EQ(town.flow.training->quote.cost, 10u * c.member.level * c.member.level);
        }
        EXPECT_EQ(town.flow.training->quoteConfirmable, c.status == 0);
        EXPECT_EQ(town.flow.training->member, 0u);
    }
}

TEST(VornTrainingVisit, eachMembersFirstLevelCostsADayAndTheDepartureOneMore) {
    TrainingTown town({{7, kTrainingPlenty}, {2, kTrainingPlenty}});
    town.open();
    const std::uint32_t startDay = town.dayNumber();
    const std::uint32_t startGold = town.gold();

    town.train(0);
    EXPECT_EQ(town.member(0).levelPermanent, 8);
    EXPECT_EQ(town.gold(), startGold - 490);
    EXPECT_EQ(town.dayNumber(), startDay + 1);
    EXPECT_EQ(town.flow.training->trainedMembers, 1u);
    EXPECT_TRUE(town.flow.training->levelPublished);

    // A second level of the same member costs gold but no day.
    town.train(0);
    EXPECT_EQ(town.member(0).levelPermanent, 9);
    EXPECT_EQ(town.gold(), startGold - 490 - 640);
    EXPECT_EQ(town.dayNumber(), startDay + 1);

    town.train(1);
    EXPECT_EQ(town.member(1).levelPermanent, 3);
    EXPECT_EQ(town.gold(), startGold - 490 - 640 - 40);
    EXPECT_EQ(town.dayNumber(), startDay + 2);
    EXPECT_EQ(town.flow.training->trainedMembers, 3u);

    town.depart();
    EXPECT_EQ(town.dayNumber(), startDay + 3);
    EXPECT_EQ(town.journey.party.gameplayContext->minutes, 480);
    EXPECT_FALSE(town.flow.training);
    EXPECT_TRUE(town.flow.settlementHold);
    EXPECT_EQ(town.journey.world->session.journeyPhase, VornEncounterFlow::kEventPhase);
    EXPECT_EQ(town.flow.boundary.slots[7], 0u);
    EXPECT_TRUE(town.flow.current(town.flow.ticket()));
}

TEST(VornTrainingVisit, aTrainingDayOntoDayElevenRestocksAndPaysInterest) {
    TrainingTown town({{4, kTrainingPlenty}}, 10'000, 10, 5'000);
    town.open();
    const VornServiceEconomy before = *town.journey.party.serviceEconomy;
    const VornJourneyRandomState random = *town.journey.world->session.gameplayRandom;
    town.train(0);
    const VornServiceEconomy& after = *town.journey.party.serviceEconomy;
    EXPECT_EQ(town.journey.party.gameplayContext->day, 11);
    EXPECT_EQ(after.bank.gold, 5'000u + 50u);  // a day's interest: one percent
    EXPECT_FALSE(after == before);             // the wares were drawn anew
    EXPECT_GT(town.journey.world->session.gameplayRandom->draws.get(), random.draws.get());

    // The departure's own day (11 to 12) is no restock day.
    const VornServiceEconomy published = after;
    EXPECT_EQ(town.depart(), 1);
    EXPECT_EQ(town.journey.party.gameplayContext->day, 12);
    EXPECT_TRUE(*town.journey.party.serviceEconomy == published);
}

TEST(VornTrainingVisit, aDepartureOntoARestockDayTakesSeveralCallsAndPublishesOnce) {
    TrainingTown town({{1, 0}}, 10'000, 10, 100);
    town.open();
    const std::uint64_t flowBefore = town.flow.flowGeneration;
    const int calls = town.depart();
    EXPECT_GT(calls, 1);
    EXPECT_EQ(town.journey.party.gameplayContext->day, 11);
    EXPECT_EQ(town.journey.party.serviceEconomy->bank.gold, 101u);
    // Each call that did not finish moved nothing: one publication of the
    // day and one of the arrival.
    EXPECT_EQ(town.flow.flowGeneration, flowBefore + 2);
}

TEST(VornTrainingVisit, framesMustBeConsumedBeforeTheNextQuote) {
    TrainingTown town({{3, kTrainingPlenty}});
    town.open();
    auto frame = std::make_shared<const IndexedFrame>();
    auto other = std::make_shared<const IndexedFrame>();
    EXPECT_EQ(test::thrownBy([&] { town.flow.authorizeTrainingFrame(0, frame); }),
              "Training frame authority unavailable");
    town.flow.authorizeTrainingFrame(5, frame);
    EXPECT_EQ(test::thrownBy([&] { town.flow.quoteTraining(0); }), "Training quote authority unavailable");
    EXPECT_EQ(test::thrownBy([&] { town.flow.departTraining(); }), "Training departure authority unavailable");
    EXPECT_FALSE(town.flow.consumeTrainingFrame(5, other));
    EXPECT_FALSE(town.flow.consumeTrainingFrame(4, frame));
    EXPECT_TRUE(town.flow.consumeTrainingFrame(5, frame));
    EXPECT_FALSE(town.flow.training->frame);
    town.flow.quoteTraining(0);
    EXPECT_EQ(town.flow.training->quote.status, 0u);
}

TEST(VornTrainingVisit, stepsReportTheirBoundariesInOrder) {
    TrainingTown town({{3, kTrainingPlenty}});
    town.open();
    town.train(0);
    town.depart();
    using C = TrainingCode;
    const std::vector<C> expected = {C::Opening,         C::ReservationBuilt,   C::ReservationCheck, C::Admitted,
                                     C::Quoted,          C::ReservationCheck,   C::LevelStaged,      C::LevelPublished,
                                     C::DepartureStaged, C::DeparturePublished, C::ArrivalClassified};
    EXPECT_EQ(town.seen, expected);
}

TEST(VornTrainingVisit, refusalsAndAuthorityErrors) {
    TrainingTown town({{3, kTrainingPlenty}, {3, 0}});
    // No visit yet: nothing to admit, nothing to quote.
    EXPECT_FALSE(town.flow.serviceTrainingPreparation());
    EXPECT_EQ(test::thrownBy([&] { town.flow.quoteTraining(0); }), "Training quote authority unavailable");
    town.open();
    EXPECT_FALSE(town.flow.beginTraining([] {}));  // one visit at a time
    EXPECT_EQ(test::thrownBy([&] { town.flow.quoteTraining(6); }), "Training quote authority unavailable");
    EXPECT_EQ(test::thrownBy([&] { town.flow.confirmTraining(); }), "Training confirmation authority unavailable");
    town.flow.quoteTraining(1);  // short of experience: not confirmable
    EXPECT_EQ(test::thrownBy([&] { town.flow.confirmTraining(); }), "Training confirmation authority unavailable");
    EXPECT_FALSE(town.flow.serviceTrainingLevel());  // nothing prepared

    // A party change between quote and confirmation breaks the reservation.
    town.flow.quoteTraining(0);
    town.publish([&] { town.journey.party.gameplayContext->minutes = 481; });
    EXPECT_EQ(test::thrownBy([&] { town.flow.confirmTraining(); }), "Mandatory Training departure changed");
    EXPECT_FALSE(town.flow.busy);
}

TEST(VornTrainingVisit, aSecondHalfDepartureReloadsTheTownOnce) {
    fixtures::ServiceTown town(fixtures::ServiceTownRegion::umbraneTownCamera());
    town.openEvent();
    ASSERT_TRUE(town.flow.beginTraining([] {}));
    ASSERT_TRUE(town.flow.serviceTrainingPreparation());
    const std::uint16_t day = town.journey.party.gameplayContext->day;
    EXPECT_TRUE(town.flow.departTraining());
    EXPECT_EQ(town.journey.party.gameplayContext->day, day + 1);
    EXPECT_EQ(town.journey.camera.map, fixtures::ServiceTownRegion::kUmbraneTown);
    EXPECT_EQ(town.flow.eventFile.identity, fixtures::ServiceTownRegion::kUmbraneTown);
    EXPECT_FALSE(town.flow.training);
    EXPECT_TRUE(town.flow.guard->current());
}

TEST(VornTrainingVisit, artThatThrowsLeavesNoVisit) {
    TrainingTown town({{3, kTrainingPlenty}});
    EXPECT_EQ(test::thrownBy([&] { town.flow.beginTraining([] { throw std::runtime_error("art failed"); }); }),
              "art failed");
    EXPECT_FALSE(town.flow.pendingTraining);
    EXPECT_FALSE(town.flow.busy);
    EXPECT_TRUE(town.flow.beginTraining([] {}));
}

}  // namespace
}  // namespace kestrin
