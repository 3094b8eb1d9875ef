// The decisions of the flow-control event kinds that do not depend on the
// interpreter's frame: a conditional's verdict over its recipients, the
// answer to the yes/no confirmation of condition action 44, and the kind an
// event value refusal is reported as. The interpreter's steps apply them to
// the execution state.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "events/event_execution.h"
#include "events/event_kinds.h"
#include "events/event_step.h"
#include "events/event_values.h"
#include "events/presentation_request.h"

namespace kestrin {

// A conditional (any action but 44) over its recipients.
struct VornConditionVerdict {
    enum class Outcome : std::uint32_t { Holds, Fails, Undecided, Refused };

    Outcome outcome = Outcome::Fails;
    // With Refused: the error the step fails with.
    VornEventExecutionErrorKind kind = VornEventExecutionErrorKind::UnsupportedConditionAction;
    std::string message;
};

// Probes every recipient in order (also after one held), seeding the residue
// with the low 32 bits of the executing record's file offset. The first
// refused probe decides at once; otherwise any true holds, else any undecided
// member leaves the verdict undecided.
VornConditionVerdict vornEvaluateCondition(const VornEventValueOwners& owners, const VornEventConditional& condition,
                                           std::span<const std::uint64_t> recipients, std::uint64_t recordOffset);

// The error kind of an event value refusal code: 1 invalid flag index, 2
// unsupported context, 3 empty party, any other `otherwise`.
VornEventExecutionErrorKind vornRefusalKind(VornEventRefusal refusal, VornEventExecutionErrorKind otherwise);

// Whether the answer to an action-44 confirmation satisfies the comparison.
// An acknowledgement (requirement 1) counts as 1; yes as 0, anything else 2.
bool vornConfirmationHolds(std::uint32_t comparison, std::uint32_t value,
                           VornPresentationResponseRequirement requirement, const VornPresentationResponse& answer);

// Steps of the flow-control kinds.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventExit& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventConditional& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventIfMapFlag& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventJumpRandom& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventGotoRandom& kind);
// The continuation of the action-44 confirmation (pending step 2).
VornEventStepOutcome vornEventResumeConfirmation(VornEventStep& step, const VornPresentationResponse& answer);

}  // namespace kestrin
