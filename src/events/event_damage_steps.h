// The interpreter steps that show what an event does to the party, one
// presentation at a time: the damage step, which services a typed-damage
// candidate in budgeted passes and pauses after each member hit, at the end
// and whenever the budget runs out, and the portrait stage presentation that
// it and the give step use to show an effect on a member's portrait. Their
// progress lives in the execution state, so a copied state resumes alike.
#pragma once

#include <cstdint>

#include "events/event_step.h"

namespace kestrin {

// What a portrait presentation shows (the request's first portrait value).
enum class VornEventPortraitStage : std::uint32_t {
    BeforeGift = 0,  // before an event gives the member something
    Hit = 1,         // a member was just hit
    Finished = 2,    // the damage is finished
};

// Drives the damage in progress (the state's damage record, candidate and
// random source, all set by the kind that prepared it). Nothing once the
// finished damage has been shown: the record, candidate and random source
// are dropped and the calling kind moves on. Otherwise the suspension that
// brings the same record back after the answer (pending step 6).
VornEventStepOutcome vornEventDamageStep(VornEventStep& step);

// Asks the player to see a portrait stage: presentation kind 21 without an
// answer, carrying {stage, member, effect} as its portrait record; pending
// step 6. Calls the scene hook first when the interpreter has one.
VornEventExecutionResult vornEventPortraitStage(VornEventStep& step, VornEventPortraitStage stage,
                                               std::uint32_t member, std::uint32_t effect);

}  // namespace kestrin
