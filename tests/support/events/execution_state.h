// A suspended execution state for the tests of continuations and
// publications: a small script on Hollin map 3, the party at (3, 4) facing
// north on line 0, one instruction dispatched and a plain text request
// pending. Each test changes only the member it is about.
#pragma once

#include <cstdint>
#include <vector>

#include "events/event_execution.h"
#include "support/events/event_file.h"

namespace kestrin::fixtures {

inline constexpr VornMapIdentity kExecutionMap{VornSide::Hollin, 3};

// The script's records as parsed from evtFile(records), on kExecutionMap
// under its usual resource name.
VornEventScript executionScript(const std::vector<EvtRecord>& records);

// Records of the default script: a display at (3, 4) line 0 and one at
// (3, 4) line 1, both for any facing.
std::vector<EvtRecord> executionRecords();

VornEventExecutionState suspendedExecution();

}  // namespace kestrin::fixtures
