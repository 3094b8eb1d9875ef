// The steps of the event kinds that change the map the party is on: objects,
// wall items, cells and cell flags, event records, head indicators and
// spawns. Each checks what the interpreter owns and hands the change to one
// world operation; none shows anything.
#pragma once

#include "events/event_kinds.h"
#include "events/event_step.h"

namespace kestrin {

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventMoveObject& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventExchangeObjects& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventMoveWallObject& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventAlterMap& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventAlterCellFlag& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventAlterEvent& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventAlterHeads& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventRemove& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventMakeNothingHere& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventSpawn& kind);

}  // namespace kestrin
