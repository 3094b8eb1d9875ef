// The gameplay calendar over the absolute minute count
// T = (year x 100 + day) x 1440 + minutes.
#include "rules/gameplay_calendar.h"

#include <stdexcept>

namespace kestrin {
namespace {

constexpr std::uint64_t kMinutesPerDay = 1440;
constexpr std::uint64_t kDaysPerYear = 100;
constexpr std::uint64_t kMinutesPerYear = kMinutesPerDay * kDaysPerYear;
// 65,536 years: the first instant whose year does not fit in 16 bits.
constexpr std::uint64_t kEndOfTime = kMinutesPerYear * 65536;
constexpr std::uint64_t kPeriod = 480;
constexpr std::uint64_t kMorning = 300;   // 05:00
constexpr std::uint64_t kEvening = 1260;  // 21:00

bool canonicalCalendar(const VornGameplayContext& context) {
    return context.seed == 0 && static_cast<std::uint8_t>(context.difficulty.get()) <= 1 && context.ctr24 <= 23 &&
           context.day <= 99 && context.minutes <= 1439;
}

// The number of daily instants at minute `mark` (mark, mark + 1440, ...) that
// are at most t.
std::uint64_t marksUpTo(std::uint64_t t, std::uint64_t mark) {
    return t < mark ? 0 : (t - mark) / kMinutesPerDay + 1;
}

}  // namespace

VornTimePreparation vornPrepareTime(const VornGameplayContext& context, std::uint64_t minutes) {
    if (!canonicalCalendar(context)) {
        throw std::invalid_argument("Noncanonical gameplay calendar");
    }
    VornTimePreparation result;
    result.context = context;
    const std::uint64_t old =
        (std::uint64_t{context.year} * kDaysPerYear + context.day) * kMinutesPerDay + context.minutes;
    if (minutes >= kEndOfTime - old) {
        throw std::overflow_error("Gameplay calendar year overflow");
    }
    result.periodCrossed = (context.minutes % kPeriod) + minutes >= kPeriod ? 1 : 0;
    const std::uint64_t now = old + minutes;
    result.days = now / kMinutesPerDay - old / kMinutesPerDay;
    result.years = now / kMinutesPerYear - old / kMinutesPerYear;
    result.mornings = marksUpTo(now, kMorning) - marksUpTo(old, kMorning);
    result.evenings = marksUpTo(now, kEvening) - marksUpTo(old, kEvening);

    VornGameplayContext& next = result.context;
    next.minutes = static_cast<std::uint16_t>(now % kMinutesPerDay);
    next.day = static_cast<std::uint16_t>(now / kMinutesPerDay % kDaysPerYear);
    next.year = static_cast<std::uint16_t>(now / kMinutesPerYear);
    // A new day number begins with its 05:00 turn pending; within the same
    // day number (also after whole years) the pending mark stays as it was.
    if (next.day != context.day) {
        next.newDay = true;
    }
    result.morningDue = next.newDay && next.minutes >= kMorning ? 1 : 0;
    return result;
}

bool vornRegionalContext(const VornGameplayContext& context) {
    return canonicalCalendar(context) && context.effects[1] <= 1;
}

}  // namespace kestrin
