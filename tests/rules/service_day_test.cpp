// The service-day reservation: days with and without the generation, the
// sliced departure, the proofs and every rebind with its refusals.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "rules/combat_random.h"
#include "rules/service_day.h"
#include "support/rules/rule_checks.h"
#include "support/rules/town_economy.h"

namespace kestrin {
namespace {

// The year is fixed at 610 so that a turn of the year can be read off as 611. Minutes count from
// midnight, so 600 is ten in the morning.
VornGameplayContext serviceDayContext(std::uint16_t day, std::uint16_t minutes) {
    VornGameplayContext context;
    context.year = 610;
    context.day = day;
    context.minutes = minutes;
    return context;
}

// The default balances make interest easy to follow: one percent of 1000 gold is 10, while one
// percent of 7 gems is less than a whole gem and adds nothing.
VornServiceEconomy serviceDayEconomy(std::uint32_t gold = 1000, std::uint32_t gems = 7) {
    VornServiceEconomy economy;
    economy.bank = VornBankBalances{gold, gems};
    return economy;
}

VornJourneyRandomState serviceDayRandom(std::uint64_t draws = 40) {
    VornJourneyRandomState state;
    // The constructor refuses a state that is not marked valid. The draw count matters too,
    // because a deferred generation needs room left in it.
    state.valid = true;
    state.state = 0x1234567u;
    state.draws = draws;
    return state;
}

// The default charge of 1440 minutes is one full day, so the clock time stays and the day moves on
// by one. The final true lets a needed generation be deferred instead of leaving the candidate
// unready.
VornServiceDayCandidate serviceDayVisit(std::uint16_t day, std::uint16_t minutes, bool bank = false,
                                        VornScriptServiceCharge charge = 1440) {
    return VornServiceDayCandidate(serviceDayContext(day, minutes), serviceDayEconomy(), serviceDayRandom(), charge,
                                   bank, true);
}

// Services with budget 64 until finished; the number of calls.
int serviceDayDepart(VornServiceDayCandidate& candidate) {
    // The bound turns a departure that never ends into a test failure instead of a hang. Counting
    // from 1 makes a departure that finishes at once return 1.
    for (int calls = 1; calls < 10000; ++calls) {
        if (candidate.service(64, {}, {})) {
            return calls;
        }
    }
    ADD_FAILURE() << "the departure never finished";
    return 0;
}

// Without a generation the candidate is complete from the start: the first service call returns
// true, and neither the economy nor the random state moves.
TEST(VornServiceDay, aPlainDayAdvancesWithoutGeneration) {
    for (const auto& [day, next] : {std::pair{5, 6}, std::pair{99, 0}}) {
        SCOPED_TRACE(day);
        VornServiceDayCandidate candidate = serviceDayVisit(static_cast<std::uint16_t>(day), 600);
        EXPECT_EQ(int{candidate.after.day}, next);
        EXPECT_EQ(int{candidate.after.minutes}, 600);
        EXPECT_FALSE(candidate.generationNeeded);
        EXPECT_FALSE(candidate.deferred);
        EXPECT_NO_THROW(candidate.validateComplete());
        EXPECT_TRUE(candidate.service(64, {}, {}));
        EXPECT_FALSE(candidate.generationStarted);
        EXPECT_EQ(candidate.afterEconomy, candidate.beforeEconomy);
        EXPECT_EQ(candidate.departureRandom(), serviceDayRandom());
    }
    // Days run from 0 to 99, so 99 + 1 wraps to 0 and carries into the year.
    EXPECT_EQ(int{serviceDayVisit(99, 600).after.year}, 611);
}

// Construction only reserves the restock: validateReservation passes while validateComplete still
// refuses. Repeated service calls do the work within their budget, and the new economy appears as
// a whole at the last one.
TEST(VornServiceDay, aRestockDayIsDeferredThenGeneratedInSlices) {
    for (const bool bank : {false, true}) {
        SCOPED_TRACE(bank);
        VornServiceDayCandidate candidate = serviceDayVisit(10, 600, bank);
        EXPECT_TRUE(candidate.generationNeeded);
        EXPECT_TRUE(candidate.deferred);
        EXPECT_NO_THROW(candidate.validateReservation());
        EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { candidate.validateComplete(); }),
                  "Service-day generation is deferred");
        EXPECT_EQ(candidate.departureRandom(), serviceDayRandom());

        int completions = 0;
        int calls = 0;
        while (!candidate.service(64, {}, [&] { ++completions; })) {
            // Counts unfinished calls only, so the final successful call comes on top of it.
            ++calls;
            EXPECT_EQ(candidate.afterEconomy, candidate.beforeEconomy);  // nothing lands before the end
        }
        EXPECT_GT(calls, 1);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(int{candidate.after.day}, 11);
        EXPECT_EQ(int{candidate.after.minutes}, 600);
        // The generation pays one percent, 1000 to 1010, except during a bank visit, where the
        // interest waits for settleBank.
        EXPECT_EQ(candidate.afterEconomy.bank.gold, bank ? 1000u : 1010u);
        EXPECT_EQ(candidate.afterEconomy.bank.gems, 7u);
        EXPECT_NO_THROW(vornValidateMerchantWares(candidate.afterEconomy.wares));
        EXPECT_GT(candidate.departureRandom().draws, serviceDayRandom().draws);
        EXPECT_NO_THROW(candidate.validateComplete());
        // A finished day asks for nothing more.
        const VornJourneyRandomState departed = candidate.departureRandom();
        // Calling service again must not draw more random numbers or pay interest twice.
        EXPECT_TRUE(candidate.service(64, {}, {}));
        EXPECT_EQ(candidate.departureRandom(), departed);
    }
}

TEST(VornServiceDay, whichDaysRegenerate) {
    struct Case {
        std::uint16_t day;
        std::uint16_t minutes;
        VornScriptServiceCharge charge;
        bool generation;
        int nextDay;
    };
    // For charges up to a day, the day arrived at decides: 91, 1 and 11 restock, 0 and 13 do not.
    // From 300, a charge of 1000 reaches minute 1300 and stays in the day, while from 600 it
    // reaches 1600 and so minute 160 of day 13.
    const std::vector<Case> cases{
        {90, 0, 1440, true, 91},
        {99, 600, 1440, false, 0},  // 0 is not a restock day
        {0, 600, 1440, true, 1},
        {12, 600, 2880, true, 14},  // longer than a day always restocks
        {12, 600, 1000, false, 13},
        {12, 300, 1000, false, 12},  // the day does not change
        {10, 600, 1439, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.day << " " << c.minutes << " " << c.charge);
        const VornServiceDayCandidate candidate = serviceDayVisit(c.day, c.minutes, false, c.charge);
        EXPECT_EQ(int{candidate.after.day}, c.nextDay);
        EXPECT_EQ(bool{candidate.generationNeeded}, c.generation);
    }
}

TEST(VornServiceDay, theFiveOClockTurnSurvivesAnEarlyVisit) {
    // 240 minutes is four o'clock and 300 is five. A visit starting before five keeps the newDay
    // mark in the successor, while one starting at exactly five already clears it.
    VornGameplayContext early = serviceDayContext(5, 240);
    early.newDay = true;
    const VornServiceDayCandidate kept(early, serviceDayEconomy(), serviceDayRandom(), 1440, false, true);
    EXPECT_TRUE(kept.after.newDay);
    VornGameplayContext late = serviceDayContext(5, 300);
    late.newDay = true;
    const VornServiceDayCandidate cleared(late, serviceDayEconomy(), serviceDayRandom(), 1440, false, true);
    EXPECT_FALSE(cleared.after.newDay);
}

// With the last argument false, the generation is owed at once. Even validateReservation, which a
// deferred day passes, refuses until service has run to its end.
TEST(VornServiceDay, undeferredGenerationIsUnreadyUntilServiced) {
    VornServiceDayCandidate candidate(serviceDayContext(10, 600), serviceDayEconomy(), serviceDayRandom(), 1440,
                                      false, false);
    EXPECT_FALSE(candidate.ready);
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { candidate.validateReservation(); }),
              "Service-day departure is incomplete");
    serviceDayDepart(candidate);
    EXPECT_NO_THROW(candidate.validateComplete());
}

TEST(VornServiceDay, constructionRefusals) {
    VornGameplayContext badCalendar = serviceDayContext(5, 600);
    // 99 is the last valid day, so 100 is just outside the calendar.
    badCalendar.day = 100;
    VornJourneyRandomState invalid = serviceDayRandom();
    invalid.valid = false;
    VornServiceEconomy badEconomy = serviceDayEconomy();
    badEconomy.wares[0][0][2][0] = VornItem{0, 1, 0, 0};
    // Calendar and random state are both bad here, and the message is about the random state, so
    // that check comes first. The next case repeats the bad calendar with a valid state to reach
    // its own message.
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] {
                  VornServiceDayCandidate(badCalendar, serviceDayEconomy(), invalid, 1440, false, true);
              }),
              "Invalid combat continuation");
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] {
                  VornServiceDayCandidate(badCalendar, serviceDayEconomy(), serviceDayRandom(), 1440, false, true);
              }),
              "Unsupported script service context");
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] {
                  VornServiceDayCandidate(serviceDayContext(5, 600), badEconomy, serviceDayRandom(), 1440, false, true);
              }),
              "Invalid current merchant economy");
    // 32768 is one more than the largest signed 16-bit value, and the charge must stay within that
    // range.
    EXPECT_THROW(VornServiceDayCandidate(serviceDayContext(5, 600), serviceDayEconomy(), serviceDayRandom(), 32768,
                                         false, true),
                 std::overflow_error);

    // Headroom for a deferred generation: 2560 draws.
    const std::uint64_t last = std::numeric_limits<std::uint64_t>::max() - 2560;
    // With exactly 2560 draws left below the counter's maximum, a deferred generation is still
    // accepted; with one fewer it is refused at construction rather than failing halfway through.
    EXPECT_NO_THROW(VornServiceDayCandidate(serviceDayContext(10, 600), serviceDayEconomy(), serviceDayRandom(last),
                                            1440, false, true));
    EXPECT_EQ(test::thrownAs<std::overflow_error>([&] {
                  VornServiceDayCandidate(serviceDayContext(10, 600), serviceDayEconomy(), serviceDayRandom(last + 1),
                                          1440, false, true);
              }),
              "Deferred service-day random capacity exhausted");
    // Without a generation the headroom does not matter.
    EXPECT_NO_THROW(VornServiceDayCandidate(serviceDayContext(5, 600), serviceDayEconomy(), serviceDayRandom(last + 1),
                                            1440, false, true));
}

// The candidate's fields are open to change, so validateReservation compares them again with what
// before and charge lead to. The four cases cover the context, a day still deferred, a day without
// generation and a finished one, each with its own message.
TEST(VornServiceDay, theProofCatchesTamperedSuccessors) {
    VornServiceDayCandidate plain = serviceDayVisit(5, 600);
    plain.after.minutes = 601;
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { plain.validateReservation(); }),
              "Service-day context successor changed");

    VornServiceDayCandidate deferred = serviceDayVisit(10, 600);
    // 1010 is what the finished generation will pay, but while the day is deferred even the right
    // balance is refused as too early.
    deferred.afterEconomy.bank.gold = 1010;
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { deferred.validateReservation(); }),
              "Deferred service-day reservation changed");

    VornServiceDayCandidate drawn = serviceDayVisit(5, 600);
    // A single draw is enough, because a day without generation must leave the random stream where
    // it was reserved.
    drawn.random.range(1, 6);
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { drawn.validateReservation(); }),
              "Nontriggering service-day successor changed");

    VornServiceDayCandidate generated = serviceDayVisit(10, 600);
    serviceDayDepart(generated);
    // Takes back the 10 gold of interest that the finished generation paid.
    generated.afterEconomy.bank.gold = 1000;
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { generated.validateReservation(); }),
              "Triggering service-day successor changed");
}

TEST(VornServiceDay, richBalancesKeepTheirInterestProof) {
    // Both balances stop at the 32-bit maximum instead of wrapping. The gems are the smallest
    // balance to need this: one percent, rounded down, is 42524428, and the sum of 4294967296 is
    // one more than fits.
    VornServiceDayCandidate candidate(serviceDayContext(10, 600), serviceDayEconomy(4294967295u, 4252442868u),
                                      serviceDayRandom(), 1440, false, true);
    serviceDayDepart(candidate);
    EXPECT_EQ(candidate.afterEconomy.bank.gold, 4294967295u);
    EXPECT_EQ(candidate.afterEconomy.bank.gems, 4294967295u);
    EXPECT_NO_THROW(candidate.validateComplete());
}

// The second argument of service runs again and again during the work, and the third once at the
// end. By recording the guard count, the third shows when it ran and that it ran a single time.
TEST(VornServiceDay, guardsWatchTheWork) {
    VornServiceDayCandidate candidate = serviceDayVisit(10, 600);
    int guards = 0;
    std::vector<int> order;
    while (!candidate.service(64, [&] { ++guards; }, [&] { order.push_back(guards); })) {
    }
    EXPECT_GT(guards, 100);  // once per call and once per draw
    ASSERT_EQ(order.size(), 1u);

    VornServiceDayCandidate failing = serviceDayVisit(10, 600);
    int failingGuards = 0;
    int afterThrow = -1;
    const auto refuse = [&] {
        // The count is taken before the throw, so the check below can tell guard runs before the
        // refusal from the one after it.
        afterThrow = failingGuards;
        throw std::runtime_error("state moved");
    };
    EXPECT_THROW(
        while (!failing.service(64, [&] { ++failingGuards; }, refuse)) {}, std::runtime_error);
    EXPECT_EQ(failingGuards, afterThrow + 1);  // the guard runs once more after the refusal
    EXPECT_TRUE(failing.generationStarted);
    EXPECT_TRUE(failing.deferred);
    // An exception from the completion callback leaves the day started but still deferred, and
    // none of the generated economy has landed.
    EXPECT_EQ(failing.afterEconomy, failing.beforeEconomy);
}

// A deferred day, one slice serviced.
VornServiceDayCandidate serviceDayStarted() {
    VornServiceDayCandidate candidate = serviceDayVisit(10, 600);
    // One budget of 64 must not be enough; otherwise callers would test a finished day instead of
    // one in the middle of its generation.
    EXPECT_FALSE(candidate.service(64, {}, {}));
    return candidate;
}

TEST(VornServiceDay, paidTempleDaysAndUpgrades) {
    // A second paid day doubles the charge to 2880 and moves the arrival from day 13 to day 14. A
    // charge longer than a day always restocks, so a plain day becomes a deferred one.
    const VornServiceDayCandidate paid = serviceDayVisit(12, 600).addTemplePaidDay();
    EXPECT_EQ(int{paid.charge}, 2880);
    EXPECT_EQ(int{paid.after.day}, 14);
    EXPECT_TRUE(paid.generationNeeded);
    EXPECT_TRUE(paid.deferred);
    EXPECT_FALSE(paid.bankVisit);

    const VornServiceDayCandidate upgraded = serviceDayVisit(12, 600).upgradeTemplePaid();
    EXPECT_EQ(int{upgraded.charge}, 2880);
    EXPECT_EQ(int{upgraded.after.day}, 14);
    EXPECT_TRUE(upgraded.deferred);
    // The upgrade also works on a day that was already deferred: 10 + 2 = 12, with the reservation
    // still valid.
    const VornServiceDayCandidate upgradedDeferred = serviceDayVisit(10, 600).upgradeTemplePaid();
    EXPECT_EQ(int{upgradedDeferred.after.day}, 12);
    EXPECT_NO_THROW(upgradedDeferred.validateReservation());
    // This visit already holds two days, and an upgrade starts from a reservation of exactly one.
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { paid.upgradeTemplePaid(); }),
              "Temple upgrade requires a complete one-day reservation");

    // Paid days grow the charge until it no longer reads as a positive minute count.
    VornServiceDayCandidate growing = serviceDayVisit(12, 600);
    // Starts at 2 because the visit already carries its first day. 22 days make 31680 minutes,
    // still within a signed 16-bit value, while a 23rd would make 33120 and is refused.
    for (int day = 2; day <= 22; ++day) {
        growing = growing.addTemplePaidDay();
    }
    EXPECT_EQ(int{growing.charge}, 22 * 1440);
    EXPECT_THROW(growing.addTemplePaidDay(), std::overflow_error);

    // Once the first slice has run, the length of the stay can no longer change, since the
    // generation was begun for the old reservation.
    EXPECT_EQ(test::thrownAs<std::logic_error>([] { serviceDayStarted().addTemplePaidDay(); }),
              "Temple payment followed departure generation");
}

TEST(VornServiceDay, contextRebindsTakeOnlyPartyEffects) {
    const VornServiceDayCandidate candidate = serviceDayVisit(10, 600);
    VornGameplayContext blessed = candidate.before;
    blessed.effects[5] = 3;
    blessed.lightResistances[2] = 9;
    // The new effects have to reach both contexts; if after kept the old ones, validateReservation
    // would find that it no longer follows from before.
    const VornServiceDayCandidate rebound = candidate.rebindContext(blessed);
    EXPECT_EQ(int{rebound.before.effects[5]}, 3);
    EXPECT_EQ(int{rebound.after.effects[5]}, 3);
    EXPECT_NO_THROW(rebound.validateReservation());

    VornGameplayContext moved = candidate.before;
    moved.minutes = 601;
    VornGameplayContext rested = candidate.before;
    rested.rested = true;
    // A calendar change is refused, and so is a changed rested byte, although it does not touch
    // the date.
    for (const VornGameplayContext& changed : {moved, rested}) {
        EXPECT_EQ(test::thrownAs<std::logic_error>([&] { candidate.rebindContext(changed); }),
                  "Service effect rebind changed calendar or followed generation");
    }
    // The same effects were accepted above, so it is the started generation that causes this
    // refusal.
    EXPECT_EQ(test::thrownAs<std::logic_error>([&] { serviceDayStarted().rebindContext(blessed); }),
              "Service effect rebind changed calendar or followed generation");
}

TEST(VornServiceDay, purchasesRebindEvenDuringGeneration) {
    VornServiceEconomy stocked = serviceDayEconomy();
    stocked.wares = test::generatedMerchantWares(99u);
    // The item is copied before its slot is emptied, because the rebind needs it to check that the
    // new wares differ from the old by this sale alone.
    const VornItem item = stocked.wares[0][0][1][0];
    VornServiceEconomy bought = stocked;
    bought.wares[0][0][1][0] = VornItem{};
    vornCompactItems(bought.wares[0][0][1]);

    VornServiceDayCandidate candidate(serviceDayContext(10, 600), stocked, serviceDayRandom(), 1440, false, true);
    ASSERT_FALSE(candidate.service(64, {}, {}));
    const VornServiceDayCandidate rebound =
        candidate.rebindPurchase(bought, VornInventoryCategory::Armor, 0, item, 0, 0);
    EXPECT_EQ(rebound.beforeEconomy, bought);
    // The generation has not landed yet, so the purchase goes into both economies, while the stock
    // and random progress of the first slice carry over.
    EXPECT_EQ(rebound.afterEconomy, bought);
    EXPECT_EQ(rebound.stock, candidate.stock);  // progress kept
    EXPECT_EQ(rebound.random, candidate.random);

    // Stock that still holds the sold item is refused as well; the purchase has to show in the
    // wares.
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] {
                  candidate.rebindPurchase(stocked, VornInventoryCategory::Armor, 0, item, 0, 0);
              }),
              "Equipment Buy changed an unauthorized merchant record");

    // After the generation the generated wares stay the departure's.
    VornServiceDayCandidate generated(serviceDayContext(10, 600), stocked, serviceDayRandom(), 1440, false, true);
    serviceDayDepart(generated);
    const VornServiceDayCandidate late = generated.rebindPurchase(bought, VornInventoryCategory::Armor, 0, item, 0, 0);
    EXPECT_EQ(late.beforeEconomy, bought);
    // The purchase changes the shop as it stood during the visit. The finished generation has
    // already replaced those wares, so its result stays.
    EXPECT_EQ(late.afterEconomy, generated.afterEconomy);

    // Neither deferred nor serviced, this day is not ready, and a purchase has no valid departure
    // to attach to.
    VornServiceDayCandidate unready(serviceDayContext(10, 600), stocked, serviceDayRandom(), 1440, false, false);
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] {
                  unready.rebindPurchase(bought, VornInventoryCategory::Armor, 0, item, 0, 0);
              }),
              "Equipment Buy requires a complete purchase departure");
}

TEST(VornServiceDay, bankTransfersAndSettlement) {
    const VornServiceDayCandidate visit = serviceDayVisit(10, 600, true);
    // Before the generation a transfer shows in both economies, so interest is later worked out on
    // the new 500 rather than the original 1000.
    const VornServiceDayCandidate moved = visit.rebindBank(serviceDayEconomy(500, 7));
    EXPECT_EQ(moved.beforeEconomy.bank.gold, 500u);
    EXPECT_EQ(moved.afterEconomy.bank.gold, 500u);

    // Settled before the departure: the interest is paid by the generation.
    VornServiceDayCandidate settled = moved.settleBank();
    // Settling ends the bank visit, so the generation no longer holds the interest back: 500 + 5 =
    // 505.
    EXPECT_FALSE(settled.bankVisit);
    serviceDayDepart(settled);
    EXPECT_EQ(settled.afterEconomy.bank.gold, 505u);

    // Settled after it: the interest is paid by the settlement.
    VornServiceDayCandidate departed = moved;
    serviceDayDepart(departed);
    // The bank visit is still open, so the generation restocks but pays nothing. The settlement
    // then adds the same 5, and both orders end at 505.
    EXPECT_EQ(departed.afterEconomy.bank.gold, 500u);
    EXPECT_EQ(departed.settleBank().afterEconomy.bank.gold, 505u);

    // One visit never was a bank visit and the other is already settled; both refuse a transfer
    // with the same message.
    for (const VornServiceDayCandidate& refusing : {serviceDayVisit(10, 600, false), visit.settleBank()}) {
        EXPECT_EQ(test::thrownAs<std::logic_error>([&] { refusing.rebindBank(serviceDayEconomy(500, 7)); }),
                  "Bank transfer changed stock or followed settlement");
    }
    VornServiceEconomy restocked = serviceDayEconomy(500, 7);
    // The balances are those of the transfer accepted above, so the changed wares alone cause the
    // refusal.
    restocked.wares = test::generatedMerchantWares(5u);
    EXPECT_EQ(test::thrownAs<std::logic_error>([&] { visit.rebindBank(restocked); }),
              "Bank transfer changed stock or followed settlement");
}

TEST(VornServiceDay, randomRebinds) {
    const VornServiceDayCandidate candidate = serviceDayVisit(10, 600);
    // The new state has to reach the reservation, the live generator and the departure together,
    // or the proof would compare two different streams.
    const VornServiceDayCandidate rebound = candidate.rebindRandom(serviceDayRandom(90));
    EXPECT_EQ(rebound.reservedRandom, serviceDayRandom(90));
    EXPECT_EQ(rebound.random.continuation(), serviceDayRandom(90));
    EXPECT_EQ(rebound.departureRandom(), serviceDayRandom(90));

    const std::uint64_t last = std::numeric_limits<std::uint64_t>::max() - 2560;
    EXPECT_NO_THROW(candidate.rebindRandom(serviceDayRandom(last)));
    // The 2560 draws reserved for the deferred generation must still fit after a rebind, so the
    // limit is the one checked at construction. Day 5 has no generation and accepts the same
    // state.
    EXPECT_EQ(test::thrownAs<std::overflow_error>([&] { candidate.rebindRandom(serviceDayRandom(last + 1)); }),
              "Service animation would consume reserved day RNG");
    EXPECT_NO_THROW(serviceDayVisit(5, 600).rebindRandom(serviceDayRandom(last + 1)));
    // After the first slice the generation depends on the stream it began with, so the stream can
    // no longer be exchanged.
    EXPECT_EQ(test::thrownAs<std::logic_error>([] { serviceDayStarted().rebindRandom(serviceDayRandom(90)); }),
              "Service animation followed retained day generation");
}

}  // namespace
}  // namespace kestrin
