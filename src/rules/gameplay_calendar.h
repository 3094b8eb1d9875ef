// The gameplay calendar: 1440 minutes a day, 100 days a year, years 0 to
// 65,535, kept in the gameplay context. Every action that costs time asks for
// the successor context and for the marks of the day the advance passed; the
// caller applies what it is responsible for (the 05:00 turn, the restock) and
// publishes the successor.
#pragma once

#include <cstdint>

#include "rules/gameplay_context.h"

namespace kestrin {

struct VornTimePreparation {
    VornGameplayContext context;      // the successor
    std::uint64_t periodCrossed = 0;  // 1: a 480-minute mark (00:00, 08:00, 16:00) was reached
    std::uint64_t days = 0;           // midnights passed
    std::uint64_t years = 0;          // year changes passed
    std::uint64_t mornings = 0;       // 05:00 instants passed
    std::uint64_t evenings = 0;       // 21:00 instants passed
    std::uint64_t morningDue = 0;     // 1: the successor's 05:00 turn is due now
};

// The successor of `context` after `minutes`. Throws std::invalid_argument
// "Noncanonical gameplay calendar" or std::overflow_error "Gameplay calendar
// year overflow" (the advance would reach year 65,536). Pure.
VornTimePreparation vornPrepareTime(const VornGameplayContext& context, std::uint64_t minutes);

// The context is canonical and its automap byte is 0 or 1: the regional
// rules accept it. Never throws.
bool vornRegionalContext(const VornGameplayContext& context);

}  // namespace kestrin
