// The gameplay calendar: the successor time and the marks of the day passed,
// the pending 05:00 turn, the canonical checks and the end of time.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/gameplay_calendar.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

// Sets only the time and the pending turn; the other fields keep their defaults, which have to
// pass the canonical check for the steps below to run.
VornGameplayContext calendarAt(std::uint16_t year, std::uint16_t day, std::uint16_t minutes, bool newDay) {
    VornGameplayContext context;
    context.year = year;
    context.day = day;
    context.minutes = minutes;
    context.newDay = newDay;
    return context;
}

// The steps are initialized by position, so the order of these fields must match the order of the
// values in the table.
struct CalendarStep {
    std::string name;
    VornGameplayContext from;
    std::uint64_t advance;
    // Expected successor time and marks.
    std::uint16_t year, day, minutes;
    bool newDay;
    // The period mark is a flag and stays 1 even for a whole year, while days, years, mornings and
    // evenings are counts. The last field describes the new state, not the time passed: it is 1
    // when the turn is pending and the clock stands at 05:00 or later.
    std::uint64_t periodCrossed, days, years, mornings, evenings, morningDue;
};

TEST(GameplayCalendar, advancesTimeAndCountsTheMarksPassed) {
    // A mark counts when the advance reaches it, not when it starts there: from 299 one minute
    // lands on 300 and counts a morning, while from 300 one minute counts none. A year has 100
    // days of 1440 minutes, so two days from day 99 end on day 1 of the next year. After 144000
    // minutes the day number is the same again, and the new-day flag stays false although 100 days
    // were counted.
    const std::vector<CalendarStep> steps{
        {"nothing at 05:00 with the turn pending", calendarAt(610, 4, 300, true), 0,  //
         610, 4, 300, true, 0, 0, 0, 0, 0, 1},
        {"nothing before 05:00", calendarAt(610, 4, 299, true), 0,  //
         610, 4, 299, true, 0, 0, 0, 0, 0, 0},
        {"nothing after the turn was taken", calendarAt(610, 4, 600, false), 0,  //
         610, 4, 600, false, 0, 0, 0, 0, 0, 0},
        {"midnight at the year end", calendarAt(5, 99, 1439, false), 1,  //
         6, 0, 0, true, 1, 1, 1, 0, 0, 0},
        {"onto 05:00", calendarAt(610, 4, 299, true), 1,  //
         610, 4, 300, true, 0, 0, 0, 1, 0, 1},
        {"from 05:00 on", calendarAt(610, 4, 300, false), 1,  //
         610, 4, 301, false, 0, 0, 0, 0, 0, 0},
        {"onto 08:00", calendarAt(610, 4, 479, false), 1,  //
         610, 4, 480, false, 1, 0, 0, 0, 0, 0},
        {"short of 16:00", calendarAt(610, 4, 480, false), 479,  //
         610, 4, 959, false, 0, 0, 0, 0, 0, 0},
        {"onto 16:00", calendarAt(610, 4, 959, false), 1,  //
         610, 4, 960, false, 1, 0, 0, 0, 0, 0},
        {"a period from midnight", calendarAt(610, 4, 0, false), 480,  //
         610, 4, 480, false, 1, 0, 0, 1, 0, 0},
        {"onto 21:00", calendarAt(610, 4, 1259, false), 1,  //
         610, 4, 1260, false, 0, 0, 0, 0, 1, 0},
        {"from 21:00 on", calendarAt(610, 4, 1260, false), 1,  //
         610, 4, 1261, false, 0, 0, 0, 0, 0, 0},
        {"a day from 04:59", calendarAt(610, 4, 299, false), 1440,  //
         610, 5, 299, true, 1, 1, 0, 1, 1, 0},
        {"a service day at noon", calendarAt(610, 4, 720, false), 1440,  //
         610, 5, 720, true, 1, 1, 0, 1, 1, 1},
        {"two days into the next year", calendarAt(610, 99, 600, false), 2880,  //
         611, 1, 600, true, 1, 2, 1, 2, 2, 1},
        {"a whole year keeps the day number", calendarAt(610, 3, 600, false), 144000,  //
         611, 3, 600, false, 1, 100, 1, 100, 100, 0},
    };
    for (const CalendarStep& s : steps) {
        SCOPED_TRACE(s.name);
        const VornTimePreparation r = vornPrepareTime(s.from, s.advance);
        EXPECT_EQ(r.context.year, s.year);
        EXPECT_EQ(r.context.day, s.day);
        EXPECT_EQ(r.context.minutes, s.minutes);
        EXPECT_EQ(r.context.newDay, s.newDay);
        EXPECT_EQ(r.periodCrossed, s.periodCrossed);
        EXPECT_EQ(r.days, s.days);
        EXPECT_EQ(r.years, s.years);
        EXPECT_EQ(r.mornings, s.mornings);
        EXPECT_EQ(r.evenings, s.evenings);
        EXPECT_EQ(r.morningDue, s.morningDue);
    }
}

TEST(GameplayCalendar, copiesEverythingButTheTime) {
    VornGameplayContext from = calendarAt(700, 50, 1000, false);
    // These fields get distinct values so that one that is dropped, reset or swapped in the result
    // shows up in the comparison.
    from.difficulty = VornDifficulty::Warrior;
    from.ctr24 = 17;
    from.effects[1] = 1;
    from.effects[8] = 9;
    from.lightResistances[0] = 33;
    from.lightResistances[5] = 44;
    from.rested = true;
    const VornGameplayContext copy = from;
    const VornTimePreparation r = vornPrepareTime(from, 10000);
    EXPECT_EQ(from, copy);  // the input is left alone
    VornGameplayContext expected = from;
    // Minute 1000 plus 10000 is 11000, which is seven days of 1440 and 920 minutes over, so day 50
    // becomes 57.
    expected.day = 57;
    expected.minutes = 1000 + 10000 - 7 * 1440;
    expected.newDay = true;
    EXPECT_EQ(r.context, expected);
}

TEST(GameplayCalendar, refusesToRunPastTheLastYear) {
    // This is the last minute of the last day in the largest year that 16 bits hold. Advancing by
    // 0 is still allowed.
    const VornGameplayContext last = calendarAt(65535, 99, 1439, false);
    EXPECT_EQ(vornPrepareTime(last, 0).context, last);
    // The largest 64-bit advance is tried as well, because adding it to the current time could
    // wrap around to a small value and look valid.
    for (const std::uint64_t advance : {std::uint64_t{1}, std::numeric_limits<std::uint64_t>::max()}) {
        EXPECT_THROW(vornPrepareTime(last, advance), std::overflow_error);
        EXPECT_EQ(test::thrownBy([&] { vornPrepareTime(last, advance); }), "Gameplay calendar year overflow");
    }
    // From the first instant, the whole range but one minute fits.
    EXPECT_EQ(vornPrepareTime(calendarAt(0, 0, 0, false), 9'437'183'999).context.year, 65535);
    EXPECT_THROW(vornPrepareTime(calendarAt(0, 0, 0, false), 9'437'184'000), std::overflow_error);
}

TEST(GameplayCalendar, refusesNoncanonicalContexts) {
    struct Case {
        std::string name;
        std::function<void(VornGameplayContext&)> change;
    };
    // Each case breaks one field of an otherwise valid context. Counter 24, day 100 and minute
    // 1440 are the first values past their ranges, which start at 0.
    const std::vector<Case> cases{
        {"seed 1", [](VornGameplayContext& c) { c.seed = 1; }},
        {"difficulty 2", [](VornGameplayContext& c) { c.difficulty = static_cast<VornDifficulty>(2); }},
        {"counter 24", [](VornGameplayContext& c) { c.ctr24 = 24; }},
        {"day 100", [](VornGameplayContext& c) { c.day = 100; }},
        {"minute 1440", [](VornGameplayContext& c) { c.minutes = 1440; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornGameplayContext context = calendarAt(610, 0, 480, false);
        c.change(context);
        EXPECT_THROW(vornPrepareTime(context, 1), std::invalid_argument);
        EXPECT_EQ(test::thrownBy([&] { vornPrepareTime(context, 1); }), "Noncanonical gameplay calendar");
        // The regional check answers false for the same contexts instead of throwing.
        EXPECT_FALSE(vornRegionalContext(context));
    }
}

TEST(GameplayCalendar, regionalContextAllowsOnlyAnAutomapFlag) {
    VornGameplayContext context = calendarAt(610, 0, 480, false);
    EXPECT_TRUE(vornRegionalContext(context));
    // Effect 1 may be 0 or 1 and nothing higher, as the 2 below shows.
    context.effects[1] = 1;
    context.effects[5] = 200;  // amounts are no concern here
    EXPECT_TRUE(vornRegionalContext(context));
    context.effects[1] = 2;
    EXPECT_FALSE(vornRegionalContext(context));
}

}  // namespace
}  // namespace kestrin
