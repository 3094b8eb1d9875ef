// The take-then-give step that the TakeOrGive family and the multi-give run
// for one party position: take a value and, when that worked, give one. Most
// takes and gives are plain value changes; the gives that draw, create items,
// let days pass or turn the year are done here with the world's retained
// random state, the event's treasure staging, the time rules and the year
// operation. A hit-point give first shows the member's portrait and finishes
// in a second call, which its progress record tells apart.
#pragma once

#include <cstdint>

#include "events/event_step.h"

namespace kestrin {

// Runs the step for one position. Nothing when it ended (read `progress`:
// stage 2, and failed when there was nothing to take or the give produced
// nothing); otherwise an error, or a suspension: the member's portrait
// before a hit-point give (stage 1, finished by the next call), or the notice
// that the party lacks gold, gems or food, after which the event ends.
VornEventStepOutcome vornEventTakeThenGive(VornEventStep& step, std::uint8_t takeMode, std::uint32_t takeAmount,
                                           std::uint8_t giveMode, std::uint32_t giveAmount, std::uint64_t position,
                                           VornEventGiveTakeProgress& progress);

}  // namespace kestrin
