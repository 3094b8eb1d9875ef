// One step of an event kind run outside the interpreter loop: the detached
// event world and party, an interpreter with empty hooks, empty providers,
// an execution state standing on Hollin map 3 at (3, 4) line 2 with member 0
// selected, and the source location of the record being run. A test calls a
// step, and to stand in for the answer to a pending step 6 takes the
// suspended state back with its pending presentation cleared (`resumed`).
#pragma once

#include <cstdint>
#include <vector>

#include "events/event_interpreter.h"
#include "events/event_step.h"
#include "support/model/detached_event_party.h"

namespace kestrin::fixtures {

struct EventStepRig {
    explicit EventStepRig(const std::vector<std::uint8_t>& identities = {2, 5, 7}, std::uint32_t seed = 77);

    // A step over the rig's state with a fresh draw budget of 64.
    VornEventStep step();
    // The suspension of an outcome (a test failure and an empty value for
    // anything else).
    static VornEventExecutionSuspended suspended(const VornEventStepOutcome& outcome);
    // The error of an outcome, likewise.
    static VornEventExecutionError error(const VornEventStepOutcome& outcome);
    // Takes the suspended state as the rig's state with the pending
    // presentation cleared, as the interpreter does before it runs the same
    // record again.
    void resumed(const VornEventExecutionSuspended& suspension);

    VornCharacter& member(std::size_t position) { return owners.member(position); }

    DetachedEventParty owners;
    VornEventInterpreter interpreter;
    VornEventInterpreter::ScriptProvider scripts;
    VornEventInterpreter::TextProvider texts;
    VornEventExecutionState state;
    VornEventSourceLocation source;
};

}  // namespace kestrin::fixtures
