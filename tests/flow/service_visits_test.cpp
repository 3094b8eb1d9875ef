// Town-service visits over real journeys in the service towns: opening with
// the reserved day, admission into the service phase, frames, departure with
// the day published once and the arrival after it, and the publication of
// the service art's random draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/journey/continuations.h"
#include "flow/program_state.h"
#include "flow/services/service_map_reload.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "rules/actor_approach.h"
#include "support/flow/service_town.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::ServiceTown;
using fixtures::ServiceTownRegion;
using fixtures::SyntheticRegion;
using Code = VornSmithBoundary;
using Visit = VornEncounterFlow::SmithContinuation;

// Index of the boundary slot that holds the visit's work id from admission to departure. The slot
// reads 0 before admission and after the visit has left.
constexpr std::size_t kServiceVisitSlot = 7;

// Each call builds a new object. The frame test depends on that: two results have equal pixels but
// different addresses.
std::shared_ptr<const IndexedFrame> serviceVisitFrame() {
    auto frame = std::make_shared<IndexedFrame>();
    frame->width = 2;
    frame->height = 1;
    frame->pixels = {1, 2};
    return frame;
}

// A visit of `kind` opened and admitted in `town`.
void serviceVisitAdmit(ServiceTown& town, std::uint8_t kind) {
    town.openEvent();
    // ASSERT needs a function returning void, and a failure leaves only this helper, not the test
    // that called it.
    ASSERT_TRUE(town.flow.beginSmith([] {}, kind));
    std::uint64_t revision = 0;
    ASSERT_TRUE(town.flow.serviceSmithPreparation(revision));
}

// Departs, calling again while the day service asks for it; the calls made.
int serviceVisitDepart(ServiceTown& town) {
    // Starts at 1 because the call in the loop condition is counted before its result is known. A
    // departure that succeeds at once gives 1; one false followed by true gives 2.
    int calls = 1;
    while (!town.flow.departSmith()) {
        ++calls;
    }
    return calls;
}

// The context a day later, from the calendar's rules: 1440 minutes more is
// the same minute of the next day (days 0..99, then the next year); the
// 05:00 turn is dropped once the day is past it.
VornGameplayContext serviceVisitNextDay(VornGameplayContext context) {
    // Day 99 is the last of the year, so year 5, day 99 becomes year 6, day 0.
    if (context.day == 99) {
        context.day = 0;
        context.year = static_cast<std::uint16_t>(context.year + 1);
    } else {
        context.day = static_cast<std::uint16_t>(context.day + 1);
    }
    // The flag is cleared here but never set: from minute 300 on it becomes false, and up to 299
    // it is passed through as given.
    if (context.minutes > 299) {
        context.newDay = false;
    }
    return context;
}

std::uint32_t serviceVisitGrown(std::uint32_t amount) {
    // The division truncates before the addition, so 1200 grows to 1212, while any amount below
    // 100 stays as it is.
    return amount + amount / 100;  // a day of bank interest
}

TEST(VornServiceVisits, aVisitOpensIsAdmittedAndDepartsWithItsDay) {
    ServiceTown town;
    VornEncounterFlow& flow = town.flow;
    town.openEvent();
    // These are copies, not references, because the departure publishes into the live objects they
    // are compared with.
    const VornGameplayContext before = *town.journey.party.gameplayContext;
    const VornServiceEconomy economy = *town.journey.party.serviceEconomy;
    const VornJourneyRandomState random = *town.journey.world->session.gameplayRandom;

    bool pendingDuringArt = false;
    int arts = 0;
    // The callback looks at the flow from inside the opening: the visit is already pending and the
    // flow is busy while the art runs, and busy is released by the time the call returns.
    ASSERT_TRUE(flow.beginSmith(
        [&] {
            ++arts;
            pendingDuringArt = flow.pendingSmith != nullptr && flow.busy;
        },
        Visit::kSmith));
    EXPECT_EQ(arts, 1);
    EXPECT_TRUE(pendingDuringArt);
    EXPECT_FALSE(flow.busy);
    // An opened visit sits in pendingSmith while smith stays null. Admission swaps the two, and
    // the work id and the departure candidate come into being only then.
    ASSERT_NE(flow.pendingSmith, nullptr);
    EXPECT_EQ(flow.smith, nullptr);
    EXPECT_EQ(flow.pendingSmith->workId, 0u);
    EXPECT_EQ(flow.pendingSmith->reservationSerial, 1u);
    // The following day is already worked out at opening, long before anything of it reaches the
    // party.
    EXPECT_EQ(flow.pendingSmith->reservation->after, serviceVisitNextDay(before));
    EXPECT_FALSE(flow.pendingSmith->departure.has_value());
    EXPECT_EQ(town.smithCodes, (std::vector<Code>{Code::Opening, Code::ReservationBuilt, Code::Reserved}));

    // An arbitrary mark. It must survive the call, since the preparation writes this argument for
    // a Temple visit and not for a Smith one.
    std::uint64_t revision = 77;
    const std::uint64_t templeRevision = town.journey.program.templePrices.revision;
    ASSERT_TRUE(flow.serviceSmithPreparation(revision));
    EXPECT_EQ(revision, 77u);  // not a Temple visit
    EXPECT_EQ(town.journey.program.templePrices.revision, templeRevision);
    ASSERT_NE(flow.smith, nullptr);
    EXPECT_EQ(flow.pendingSmith, nullptr);
    EXPECT_EQ(flow.world.session.journeyPhase, VornEncounterFlow::kServicePhase);
    EXPECT_NE(flow.smith->workId, 0u);
    // The slot and the visit must carry the same id.
    EXPECT_EQ(flow.boundary.slots[kServiceVisitSlot], flow.smith->workId);
    EXPECT_TRUE(flow.smith->departure.has_value());
    EXPECT_TRUE(flow.current(flow.ticket()));

    // Taken after admission, so the difference checked below counts the steps of the departure
    // alone.
    const std::uint64_t flowGeneration = flow.flowGeneration;
    // One call is enough here because no restock is owed; the deferred restock test covers the
    // departure that returns false first.
    ASSERT_TRUE(flow.departSmith());
    // The day, and nothing else: no restock is due and the stock and random
    // state stay as they were.
    EXPECT_EQ(*town.journey.party.gameplayContext, serviceVisitNextDay(before));
    // A second check that does not go through the helper. It relies on the fixture not starting on
    // day 99, where the day would wrap to 0.
    EXPECT_EQ(town.journey.party.gameplayContext->day, before.day + 1);
    EXPECT_TRUE(*town.journey.party.serviceEconomy == economy);
    EXPECT_EQ(*town.journey.world->session.gameplayRandom, random);
    EXPECT_EQ(flow.smith, nullptr);
    EXPECT_EQ(flow.boundary.slots[kServiceVisitSlot], 0u);
    EXPECT_EQ(flow.world.session.journeyPhase, VornEncounterFlow::kEventPhase);
    EXPECT_TRUE(flow.settlementPending);
    EXPECT_EQ(flow.flowGeneration, flowGeneration + 2);  // the day, then the arrival's phase
    EXPECT_TRUE(flow.current(flow.ticket()));
    // The codes were not cleared since the opening, so this is the whole visit in order. A changed
    // or repeated step shows up here.
    EXPECT_EQ(town.smithCodes,
              (std::vector<Code>{Code::Opening, Code::ReservationBuilt, Code::Reserved, Code::AdmissionCheck,
                                 Code::Admitted, Code::DepartureStaged, Code::DeparturePublished,
                                 Code::DepartureReady, Code::ArrivalClassified}));
}

// Each case spoils one condition for opening a visit, and every refusal must return false without
// a trace instead of throwing.
TEST(VornServiceVisits, beginSmithRefusesWhatCannotOpen) {
    struct Case {
        const char* name;
        VornCamera at;
        std::uint8_t kind;
        bool openEvent;
    };
    const VornCamera quarter{VornMapIdentity{VornSide::Hollin, 29}, 5, 5, VornDirection::North};
    // Kind 5 is the number the outdoor test below calls kTraining and opens through beginTraining,
    // which is why beginSmith has to turn it down.
    const std::vector<Case> cases = {
        {"kind 5 is no visit", ServiceTownRegion::hollinTownCamera(), 5, true},
        {"no Tavern in this quarter", quarter, Visit::kTavern, true},
        {"no map event holds the journey", ServiceTownRegion::hollinTownCamera(), Visit::kSmith, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceTown town(c.at);
        if (c.openEvent) {
            town.openEvent();
        }
        // Read after the event is opened, so that whatever the opening of the event does to the
        // generation is not blamed on the refused visit.
        const std::uint64_t flowGeneration = town.flow.flowGeneration;
        bool artRan = false;
        EXPECT_FALSE(town.flow.beginSmith([&] { artRan = true; }, c.kind));
        EXPECT_FALSE(artRan);
        EXPECT_EQ(town.flow.smith, nullptr);
        EXPECT_EQ(town.flow.pendingSmith, nullptr);
        EXPECT_EQ(town.flow.flowGeneration, flowGeneration);
        // Not even the Opening code is reported, so the refusal comes before the first step of a
        // visit.
        EXPECT_TRUE(town.smithCodes.empty());
    }
}

TEST(VornServiceVisits, aSecondVisitWaitsForTheFirst) {
    ServiceTown town;
    town.openEvent();
    ASSERT_TRUE(town.flow.beginSmith([] {}, Visit::kBank));
    // Refused while the first visit is still pending, and the pending one keeps its own kind
    // instead of being replaced.
    EXPECT_FALSE(town.flow.beginSmith([] {}, Visit::kGuild));
    EXPECT_EQ(town.flow.pendingSmith->kind, Visit::kBank);
    std::uint64_t revision = 0;
    ASSERT_TRUE(town.flow.serviceSmithPreparation(revision));
    // Admission does not free the way either: an admitted visit blocks a new one just as a pending
    // one does.
    EXPECT_FALSE(town.flow.beginSmith([] {}, Visit::kGuild));
    EXPECT_FALSE(town.flow.serviceSmithPreparation(revision));  // nothing pending
}

TEST(VornServiceVisits, anArtFailureDropsThePendingVisit) {
    ServiceTown town;
    town.openEvent();
    // The exception reaches the caller unchanged, but the pending visit and the busy mark are
    // undone on the way out. Otherwise the journey could not open another visit.
    EXPECT_EQ(test::thrownBy([&] { town.flow.beginSmith([] { throw std::runtime_error("art broke"); }, 1); }),
              "art broke");
    EXPECT_EQ(town.flow.pendingSmith, nullptr);
    EXPECT_FALSE(town.flow.busy);
    // An empty std::function throws when it is called, so this failure arises at the same point as
    // the one above and must be cleaned up in the same way.
    EXPECT_THROW(town.flow.beginSmith({}, Visit::kSmith), std::bad_function_call);
    EXPECT_EQ(town.flow.pendingSmith, nullptr);
    // Nothing was published: the journey opens the next visit as before.
    EXPECT_TRUE(town.flow.beginSmith([] {}, Visit::kSmith));
}

TEST(VornServiceVisits, admissionRefusesAContextChangedSinceTheReservation) {
    ServiceTown town;
    town.openEvent();
    ASSERT_TRUE(town.flow.beginSmith([] {}, Visit::kSmith));
    // One minute is enough: the live context no longer equals the one the visit was reserved
    // against. The change is settled before the admission, and the reservation's own comparison
    // still catches it.
    town.journey.party.gameplayContext->minutes = town.journey.party.gameplayContext->minutes + 1;
    town.settle();
    std::uint64_t revision = 0;
    EXPECT_EQ(test::thrownBy([&] { town.flow.serviceSmithPreparation(revision); }),
              "Service-day reservation changed");
    EXPECT_EQ(town.flow.smith, nullptr);
    // Unlike a failure of the art, a refused admission keeps the visit pending. It is not
    // promoted, gets no slot, and busy is released.
    EXPECT_NE(town.flow.pendingSmith, nullptr);
    EXPECT_EQ(town.flow.boundary.slots[kServiceVisitSlot], 0u);
    EXPECT_FALSE(town.flow.busy);
}

TEST(VornServiceVisits, aTempleAdmissionPublishesTheNextPriceRevision) {
    ServiceTown town;
    VornTemplePriceState& prices = town.journey.program.templePrices;
    // A recognisable starting value: opening remembers 41, and admission publishes 42 to the
    // program, to the visit and to the caller's argument.
    prices.revision = 41;
    town.openEvent();
    ASSERT_TRUE(town.flow.beginSmith([] {}, Visit::kTemple));
    EXPECT_TRUE(town.flow.pendingSmith->templeVisit);
    EXPECT_EQ(town.flow.pendingSmith->templeRevision, 41u);
    std::uint64_t revision = 0;
    ASSERT_TRUE(town.flow.serviceSmithPreparation(revision));
    EXPECT_EQ(revision, 42u);
    EXPECT_EQ(prices.revision, 42u);
    EXPECT_EQ(town.flow.smith->templeRevision, 42u);
    // Revision and surcharges are published together, so the program and the visit must agree on
    // both.
    EXPECT_EQ(prices.surcharges, town.flow.smith->templeSurcharges);
}

TEST(VornServiceVisits, aStaleTemplePriceStateRefusesAdmission) {
    ServiceTown town;
    town.openEvent();
    ASSERT_TRUE(town.flow.beginSmith([] {}, Visit::kTemple));
    // Opening recorded the earlier revision. Admission compares it with the live one, and
    // admitting on a mismatch would overwrite the newer prices.
    town.journey.program.templePrices.revision += 1;  // another visit published prices meanwhile
    std::uint64_t revision = 5;
    EXPECT_EQ(test::thrownBy([&] { town.flow.serviceSmithPreparation(revision); }),
              "Temple price preparation is stale");
    // The caller's argument is written on success only, so the 5 must still be there.
    EXPECT_EQ(revision, 5u);
    EXPECT_EQ(town.flow.boundary.slots[kServiceVisitSlot], 0u);
}

TEST(VornServiceVisits, framesAreAuthorisedAndConsumedBeforeTheDeparture) {
    ServiceTown town;
    town.openEvent();
    ASSERT_TRUE(town.flow.beginSmith([] {}, Visit::kSmith));
    const auto shown = serviceVisitFrame();
    // The arguments are valid here and are accepted later on; what is missing is an admitted
    // visit.
    EXPECT_EQ(test::thrownBy([&] { town.flow.authorizeSmithFrame(3, shown); }),
              "Smith frame authority unavailable");  // still pending
    std::uint64_t revision = 0;
    ASSERT_TRUE(town.flow.serviceSmithPreparation(revision));
    // Generation 0 is what the visit holds when no frame is outstanding, so it cannot name a real
    // one. A null frame is refused with the same message.
    EXPECT_EQ(test::thrownBy([&] { town.flow.authorizeSmithFrame(0, shown); }), "Smith frame authority unavailable");
    EXPECT_EQ(test::thrownBy([&] { town.flow.authorizeSmithFrame(3, nullptr); }),
              "Smith frame authority unavailable");

    town.flow.authorizeSmithFrame(3, shown);
    EXPECT_EQ(town.flow.smith->frameGeneration, 3u);
    // An authorised frame that has not been consumed blocks the departure. The last line shows the
    // same call passing once the frame is gone.
    EXPECT_EQ(test::thrownBy([&] { town.flow.departSmith(); }), "Smith departure authority unavailable");
    // Generation and frame object must both match. A wrong number, or an equal frame at another
    // address, returns false and leaves the outstanding frame in place.
    EXPECT_FALSE(town.flow.consumeSmithFrame(4, shown));
    EXPECT_FALSE(town.flow.consumeSmithFrame(3, serviceVisitFrame()));  // equal pixels, another frame
    EXPECT_EQ(town.flow.smith->frame, shown);
    EXPECT_TRUE(town.flow.consumeSmithFrame(3, shown));
    EXPECT_EQ(town.flow.smith->frame, nullptr);
    EXPECT_EQ(town.flow.smith->frameGeneration, 0u);
    // Consuming works once: the first success reset the frame and its generation, so the same pair
    // no longer matches.
    EXPECT_FALSE(town.flow.consumeSmithFrame(3, shown));
    EXPECT_TRUE(town.flow.departSmith());
}

TEST(VornServiceVisits, aDeferredRestockTakesSeveralCallsAndPublishesTheDayOnce) {
    ServiceTown town;
    // The day after is day 11, a restock day: the stock is generated again
    // from the reserved random state.
    town.journey.party.gameplayContext->day = 10;
    // The day is changed and settled before the visit opens. Changing the context after the
    // reservation would make the admission throw.
    town.settle();
    serviceVisitAdmit(town, Visit::kSmith);
    const VornGameplayContext before = *town.journey.party.gameplayContext;
    const VornServiceEconomy economy = *town.journey.party.serviceEconomy;
    const VornJourneyRandomState random = *town.journey.world->session.gameplayRandom;
    const std::uint64_t flowGeneration = town.flow.flowGeneration;

    // A false result means that work is still owed, not that the departure failed. The visit
    // stays, and busy is released so that the caller can call again.
    EXPECT_FALSE(town.flow.departSmith());
    // Nothing is published while the day is still owed.
    EXPECT_EQ(*town.journey.party.gameplayContext, before);
    EXPECT_EQ(town.flow.flowGeneration, flowGeneration);
    EXPECT_NE(town.flow.smith, nullptr);
    EXPECT_FALSE(town.flow.busy);
    // The helper does not count the call above, so a result over 1 means at least three calls to
    // departSmith in all.
    EXPECT_GT(serviceVisitDepart(town), 1);

    EXPECT_EQ(*town.journey.party.gameplayContext, serviceVisitNextDay(before));
    EXPECT_EQ(town.journey.party.gameplayContext->day, 11);
    // Only the wares are compared, because the bank part of the economy changes as well and would
    // hide an unchanged stock.
    EXPECT_FALSE(town.journey.party.serviceEconomy->wares == economy.wares);
    // A Smith visit collects the day's interest too.
    EXPECT_EQ(town.journey.party.serviceEconomy->bank.gold, serviceVisitGrown(ServiceTownRegion::kBankGold));
    EXPECT_EQ(town.journey.party.serviceEconomy->bank.gems, serviceVisitGrown(ServiceTownRegion::kBankGems));
    // More than 64 new draws are required: from 10 draws the count would have to reach 75 or more.
    EXPECT_GT(town.journey.world->session.gameplayRandom->draws, random.draws + 64);
    const auto count = [&](Code code) { return std::count(town.smithCodes.begin(), town.smithCodes.end(), code); };
    // However many calls the departure takes, each of these steps is reported once, so the day
    // cannot be staged or published twice.
    EXPECT_EQ(count(Code::DayServiced), 1);
    EXPECT_EQ(count(Code::DepartureStaged), 1);
    EXPECT_EQ(count(Code::DeparturePublished), 1);
    // The same two steps as for a departure that finishes in one call; the calls that returned
    // false spent none.
    EXPECT_EQ(town.flow.flowGeneration, flowGeneration + 2);
}

TEST(VornServiceVisits, aBankVisitSettlesTheInterestAtDeparture) {
    ServiceTown town;
    town.journey.party.gameplayContext->day = 20;  // departs on day 21, a new ten-day period
    town.settle();
    serviceVisitAdmit(town, Visit::kBank);
    serviceVisitDepart(town);
    EXPECT_EQ(town.journey.party.gameplayContext->day, 21);
    // One day's interest turns 1200 into 1212. Seven gems earn nothing, because 7 / 100 is 0 in
    // whole numbers.
    EXPECT_EQ(town.journey.party.serviceEconomy->bank.gold, 1212u);
    EXPECT_EQ(town.journey.party.serviceEconomy->bank.gems, 7u);
}

// The flow generation is a 64-bit counter that the steps of a visit use up. Each step must refuse
// while enough values are left for what follows, or a visit could open and then be unable to
// leave.
TEST(VornServiceVisits, eachStepKeepsTheHeadroomItsDepartureNeeds) {
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        bool admitFirst;
        std::uint64_t flowGeneration;  // the first value refused
        std::function<void(VornEncounterFlow&)> step;
        const char* message;
    };
    // The reserve differs by step: admission is refused at 16 below the maximum and departure at 5
    // below. A quote is refused already at 17 below, since it must leave the values a departure
    // needs.
    const std::vector<Case> cases = {
        {"admission", false, kLast - 16,
         [](VornEncounterFlow& flow) {
             std::uint64_t revision = 0;
             flow.serviceSmithPreparation(revision);
         },
         "Smith admission authority exhausted"},
        {"item quote", true, kLast - 17,
         [](VornEncounterFlow& flow) {
             flow.quoteSmith(0, 1, VornInventoryCategory::Weapons, VornItemService::sell);
         },
         "Smith quote would consume mandatory departure authority"},
        {"departure", true, kLast - 5, [](VornEncounterFlow& flow) { flow.departSmith(); },
         "Reserved smith departure authority exhausted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceTown town;
        // The admission case needs a visit that is opened but not yet admitted; the other two act
        // on an admitted one.
        if (c.admitFirst) {
            serviceVisitAdmit(town, Visit::kSmith);
        } else {
            town.openEvent();
            ASSERT_TRUE(town.flow.beginSmith([] {}, Visit::kSmith));
        }
        // Set only after the setup, which would otherwise run into the limit itself. The guard is
        // rebased because the generation was written from outside the flow's own steps.
        town.flow.flowGeneration = c.flowGeneration;
        town.flow.rebaseGuard();
        const VornGameplayContext context = *town.journey.party.gameplayContext;
        EXPECT_EQ(test::thrownBy([&] { c.step(town.flow); }), c.message);
        // A refusal must cost nothing: generation and context are unchanged, busy is released and
        // the ticket is still current.
        EXPECT_EQ(town.flow.flowGeneration, c.flowGeneration);
        EXPECT_EQ(*town.journey.party.gameplayContext, context);
        EXPECT_FALSE(town.flow.busy);
        EXPECT_TRUE(town.flow.current(town.flow.ticket()));
    }
    // Opening refuses outright.
    ServiceTown town;
    town.openEvent();
    // Both sides of the opening limit are tried: 19 below the maximum returns false without
    // throwing, and 20 below opens. The same town serves for both because the refusal left nothing
    // pending.
    town.flow.flowGeneration = kLast - 19;
    town.flow.rebaseGuard();
    EXPECT_FALSE(town.flow.beginSmith([] {}, Visit::kSmith));
    EXPECT_EQ(town.flow.pendingSmith, nullptr);
    town.flow.flowGeneration = kLast - 20;
    town.flow.rebaseGuard();
    EXPECT_TRUE(town.flow.beginSmith([] {}, Visit::kSmith));
}

TEST(VornServiceVisits, aDepartureThatFailedAfterItsDayOnlyFinishesTheArrival) {
    ServiceTown town;
    serviceVisitAdmit(town, Visit::kSmith);
    const VornGameplayContext before = *town.journey.party.gameplayContext;
    // Makes the observer throw once, so the second departure can pass the same point.
    bool refuse = true;
    // Assigning here replaces any observer set before, so the lambda has to record the codes
    // itself for the comparison at the end.
    town.flow.serviceBoundaryObserver = [&](Code code) {
        town.smithCodes.push_back(code);
        // ArrivalClassified comes after DeparturePublished, so the new day is already out when
        // this throws.
        if (code == Code::ArrivalClassified && refuse) {
            refuse = false;
            throw std::runtime_error("screen gone");
        }
    };
    EXPECT_EQ(test::thrownBy([&] { town.flow.departSmith(); }), "screen gone");
    ASSERT_NE(town.flow.smith, nullptr);
    // The departed mark is what remains of the interrupted attempt: the visit still exists, but
    // its day must not be published again.
    EXPECT_TRUE(town.flow.smith->departed);
    EXPECT_EQ(*town.journey.party.gameplayContext, serviceVisitNextDay(before));
    EXPECT_FALSE(town.flow.busy);
    // Cleared so that the list below holds the steps of the second attempt alone.
    town.smithCodes.clear();

    EXPECT_TRUE(town.flow.departSmith());
    // Still one day later, not two: the codes contain neither DepartureStaged nor
    // DeparturePublished this time.
    EXPECT_EQ(*town.journey.party.gameplayContext, serviceVisitNextDay(before));
    EXPECT_EQ(town.smithCodes, (std::vector<Code>{Code::DepartureReady, Code::ArrivalClassified}));
    EXPECT_EQ(town.flow.smith, nullptr);
    EXPECT_EQ(town.flow.world.session.journeyPhase, VornEncounterFlow::kEventPhase);
}

TEST(VornServiceVisits, theReservationCheckFailsTheGuardOnAnyChange) {
    {
        ServiceTown town;
        serviceVisitAdmit(town, Visit::kSmith);
        // Changes the live economy under an admitted visit. Settling the town afterwards does not
        // help, since the check compares with what was reserved.
        town.journey.party.serviceEconomy->bank.gold = 1;
        town.settle();
        EXPECT_EQ(test::thrownBy([&] { town.flow.checkSmithReservation(); }),
                  "Complete Smith departure reservation changed");
        EXPECT_TRUE(town.flow.guard->poisoned);
    }
    {
        // A new town, because the first check has poisoned its guard.
        ServiceTown town;
        serviceVisitAdmit(town, Visit::kSmith);
        // Here the live state is untouched and the prepared departure itself is altered, which is
        // reported with a different message.
        town.flow.smith->departure->deferredService = !town.flow.smith->departure->deferredService;
        EXPECT_EQ(test::thrownBy([&] { town.flow.checkSmithReservation(); }),
                  "Complete Smith departure candidate changed");
        EXPECT_TRUE(town.flow.guard->poisoned);
    }
}

TEST(VornServiceVisits, serviceArtDrawsRebindTheReservedRandomState) {
    ServiceTown town;
    serviceVisitAdmit(town, Visit::kTavern);
    const VornJourneyRandomState before = *town.journey.world->session.gameplayRandom;
    VornJourneyRandomState after = before;
    // The values need not come from a real draw; they only have to differ from the state before.
    after.draws = before.draws + 3;
    after.state = before.state + 1;

    // One draw ahead of the live state. The first argument must equal the live random state, so
    // this one is refused and nothing moves.
    VornJourneyRandomState other = before;
    other.draws = before.draws + 1;
    const std::uint64_t flowGeneration = town.flow.flowGeneration;
    EXPECT_EQ(test::thrownBy([&] { town.flow.publishServiceAnimationRandom(other, after); }),
              "Service animation RNG authority changed");
    EXPECT_EQ(*town.journey.world->session.gameplayRandom, before);
    EXPECT_EQ(town.flow.flowGeneration, flowGeneration);

    town.flow.publishServiceAnimationRandom(before, after);
    EXPECT_EQ(*town.journey.world->session.gameplayRandom, after);
    // The new state has to reach the session, the reservation and the prepared departure together.
    // The reservation check and the departure after it work from those copies.
    EXPECT_EQ(town.flow.smith->reservation->reservedRandom, after);
    EXPECT_EQ(town.flow.smith->departure->random, after);
    // The visit keeps its first reservation: the random state is exchanged inside it, at the cost
    // of one generation.
    EXPECT_EQ(town.flow.smith->reservationSerial, 1u);
    EXPECT_EQ(town.flow.flowGeneration, flowGeneration + 1);
    // Called bare because success is silent; a throw would fail the test.
    town.flow.checkSmithReservation();
    serviceVisitDepart(town);
    // The departure must leave the drawn state standing and not bring back the one reserved at
    // opening.
    EXPECT_EQ(*town.journey.world->session.gameplayRandom, after);
}

TEST(VornServiceVisits, serviceArtDrawsNeedAVisit) {
    ServiceTown town;
    town.openEvent();
    const VornJourneyRandomState before = *town.journey.world->session.gameplayRandom;
    // The state passed is the live one, so the missing visit is the only reason left to refuse.
    EXPECT_EQ(test::thrownBy([&] { town.flow.publishServiceAnimationRandom(before, before); }),
              "Service animation owner unavailable");
    EXPECT_FALSE(town.flow.busy);
}

TEST(VornServiceVisits, theDepartureDayKeepsTheMorningTurnOnlyBeforeFive) {
    struct Case {
        std::uint16_t minutes;
        bool newDayAfter;
    };
    // Minute 299 is 04:59, 300 is 05:00 and 1439 is 23:59, the last minute of a day.
    for (const Case c : {Case{299, true}, Case{300, false}, Case{1439, false}}) {
        SCOPED_TRACE(c.minutes);
        VornGameplayContext context = ServiceTownRegion::region().context();
        context.minutes = c.minutes;
        // Starts as false, so a true result at 299 was set by the function and not carried over.
        context.newDay = false;
        const std::optional<VornGameplayContext> departure = vornPrepareSmithDeparture(context);
        ASSERT_TRUE(departure.has_value());
        EXPECT_EQ(departure->day, context.day + 1);
        EXPECT_EQ(departure->minutes, c.minutes);
        EXPECT_EQ(static_cast<bool>(departure->newDay), c.newDayAfter);
    }
    VornGameplayContext irregular = ServiceTownRegion::region().context();
    // The first value outside a day's 0 to 1439. The function returns no departure instead of
    // wrapping it to the next day.
    irregular.minutes = 1440;
    EXPECT_FALSE(vornPrepareSmithDeparture(irregular).has_value());
}

TEST(VornServiceVisits, aSecondHalfDepartureReloadsTheTownFirst) {
    ServiceTown town(ServiceTownRegion::umbraneTownCamera());
    serviceVisitAdmit(town, Visit::kSmith);
    // The reload must put the party back where it stood, so the camera is compared afterwards.
    const VornCamera at = town.journey.camera;
    town.flow.eventFile = VornEventFile{};  // the reload must not need the events again
    const std::uint64_t flowGeneration = town.flow.flowGeneration;
    serviceVisitDepart(town);
    EXPECT_EQ(town.journey.camera, at);
    // One step more than the two of a departure without a reload.
    EXPECT_EQ(town.flow.flowGeneration, flowGeneration + 3);  // the reload, the day, the arrival's phase
    EXPECT_TRUE(town.flow.current(town.flow.ticket()));
}

TEST(VornServiceVisits, aHollinDepartureReloadsNothing) {
    ServiceTown town;
    serviceVisitAdmit(town, Visit::kSmith);
    const std::uint64_t flowGeneration = town.flow.flowGeneration;
    // Called directly, so that the unchanged generation speaks for the reload alone and not for a
    // whole departure.
    town.flow.reloadServiceMap();
    EXPECT_EQ(town.flow.flowGeneration, flowGeneration);
    EXPECT_FALSE(town.flow.smith->serviceMapReloaded);
}

TEST(VornServiceVisits, aReloadInstallsOnlyTheDestinationsEvents) {
    ServiceTown town(ServiceTownRegion::umbraneTownCamera());
    serviceVisitAdmit(town, Visit::kSmith);
    // The provider ignores the map it is asked for and hands back events labelled with a fixed
    // identity, which the reload must reject.
    town.flow.eventFileProvider = [](VornMapIdentity) {
        VornEventFile events;
        events.identity = VornMapIdentity{VornSide::Umbrane, 36};
        return events;
    };
    const std::uint64_t flowGeneration = town.flow.flowGeneration;
    // The text passed in is the text expected in the exception, so the caller chooses how the
    // failure is reported.
    EXPECT_EQ(test::thrownBy([&] { town.flow.prepareServiceMapReload(true, "Service map Events identity changed"); }),
              "Service map Events identity changed");
    // The refusal comes before anything is installed: no generation is spent and the ticket stays
    // current.
    EXPECT_EQ(town.flow.flowGeneration, flowGeneration);
    EXPECT_TRUE(town.flow.current(town.flow.ticket()));
}

// A town event may open a visit on the outdoor region map too: every
// service, Training's included, is entered and left there, and the arrival
// is the outdoor classification around the party, with the walker two
// cells ahead in view.
TEST(VornServiceVisits, aVisitOnTheOutdoorRegionIsLeftWithTheOutdoorArrival) {
    constexpr std::uint8_t kTraining = 5;
    constexpr std::size_t kRegionWalker = 2;  // the region's placement 2
    const VornCamera field{SyntheticRegion::kRegion, 3, 5, VornDirection::North};
    // A new town for each kind, so that no visit starts from what the previous one left behind.
    for (const std::uint8_t kind : {Visit::kBank, Visit::kSmith, Visit::kGuild, Visit::kTemple, kTraining}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ServiceTown town(field);
        VornActor& walker = town.journey.world->session.mutableMonsters(SyntheticRegion::kRegion).at(kRegionWalker);
        walker.x = field.x;
        // With the party at 3, 5 facing north, the walker stands at 3, 7.
        walker.y = field.y + 2;
        town.settle();
        // Computed before the visit from the walker's placed position. The arrival has to produce
        // the same view, so it would differ if the visit disturbed the actors around the party.
        const VornActorView expected =
            VornActorApproach::classify(town.journey.world->session.regionalActors(field.map), field);
        // Makes sure the expected view really contains the walker; comparing two empty views would
        // prove nothing.
        ASSERT_TRUE(expected.inView[kRegionWalker]);
        town.openEvent();
        if (kind == kTraining) {
            ASSERT_TRUE(town.flow.beginTraining([] {}));
            ASSERT_TRUE(town.flow.serviceTrainingPreparation());
            // Training departs under the same rule as the other services: false means call again,
            // so the loop body is empty.
            while (!town.flow.departTraining()) {
            }
            EXPECT_EQ(town.flow.training, nullptr);
        } else {
            ASSERT_TRUE(town.flow.beginSmith([] {}, kind));
            std::uint64_t revision = 0;
            ASSERT_TRUE(town.flow.serviceSmithPreparation(revision));
            serviceVisitDepart(town);
            EXPECT_EQ(town.flow.smith, nullptr);
        }
        // Training and the other kinds share this slot, and both ways out must clear it.
        EXPECT_EQ(town.flow.boundary.slots[kServiceVisitSlot], 0u);
        EXPECT_EQ(town.flow.world.session.journeyPhase, VornEncounterFlow::kEventPhase);
        EXPECT_TRUE(town.flow.encounterResult.view == expected);
        EXPECT_EQ(town.journey.camera, field);
        EXPECT_TRUE(town.flow.current(town.flow.ticket()));
    }
}

}  // namespace
}  // namespace kestrin
