// The walk an event takes before its first instruction in a journey or
// detached world: every control-flow path from the start line is decoded,
// and the event is refused as a whole when any reachable instruction, operand
// or address is one the interpreter cannot publish there. Nothing runs and
// nothing changes except the world's map and object-file caches.
#pragma once

#include <cstdint>
#include <optional>

#include "events/event_execution.h"
#include "events/event_script.h"
#include "model/world.h"

namespace kestrin {

// Empty when the event may run. `value` is the dispatch count the refusal
// carries. Failures of the world's map and object-file loading pass through.
std::optional<VornEventExecutionError> preflightEvent(VornWorld& world, const VornEventScript& script,
                                                      const VornCamera& camera, std::uint32_t line,
                                                      std::uint64_t value);

}  // namespace kestrin
