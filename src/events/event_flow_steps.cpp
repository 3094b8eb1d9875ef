// Conditional verdicts and the confirmation answer of the flow-control kinds.
#include "events/event_flow_steps.h"

#include <optional>
#include <variant>

namespace kestrin {

VornEventExecutionErrorKind vornRefusalKind(VornEventRefusal refusal, VornEventExecutionErrorKind otherwise) {
    switch (refusal) {
        case 1:
            return VornEventExecutionErrorKind::InvalidFlagIndex;
        case 2:
            return VornEventExecutionErrorKind::UnsupportedExecutionContext;
        case 3:
            return VornEventExecutionErrorKind::EmptyParty;
        default:
            return otherwise;
    }
}

VornConditionVerdict vornEvaluateCondition(const VornEventValueOwners& owners, const VornEventConditional& condition,
                                           std::span<const std::uint64_t> recipients, std::uint64_t recordOffset) {
    VornEventResidue residue{VornEventResidue::kLowKnown, static_cast<std::uint32_t>(recordOffset)};
    bool held = false;
    bool undecided = false;
    for (std::uint64_t position : recipients) {
        std::string message;
        VornEventRefusal refusal = 0;
        const std::optional<VornEventProbe> probe =
            vornEventProbe(owners, condition.action, condition.value, position, message, &refusal);
        if (!probe) {
            VornConditionVerdict verdict;
            verdict.outcome = VornConditionVerdict::Outcome::Refused;
            verdict.kind = vornRefusalKind(refusal, VornEventExecutionErrorKind::UnsupportedConditionAction);
            verdict.message = (message.empty() ? std::string("condition action is outside the interpreter subset")
                                               : message) +
                              " (action " + std::to_string(condition.action) + ", value " +
                              std::to_string(condition.value) + ")";
            return verdict;
        }
        const std::optional<bool> result =
            vornEventCompare(*probe, residue, condition.value, static_cast<std::uint32_t>(condition.comparison));
        residue = vornEventAfterProbe(*probe, residue);
        if (!result) {
            undecided = true;
        } else if (*result) {
            held = true;
        }
    }
    VornConditionVerdict verdict;
    verdict.outcome = held        ? VornConditionVerdict::Outcome::Holds
                      : undecided ? VornConditionVerdict::Outcome::Undecided
                                  : VornConditionVerdict::Outcome::Fails;
    return verdict;
}

bool vornConfirmationHolds(std::uint32_t comparison, std::uint32_t value,
                           VornPresentationResponseRequirement requirement, const VornPresentationResponse& answer) {
    std::uint32_t counted = 2;
    if (requirement == VornPresentationResponseRequirement::acknowledge) {
        counted = 1;
    } else if (const auto* signal = std::get_if<VornPresentationResponse::Signal>(&answer.value);
               signal && *signal == VornPresentationResponse::Signal::yes) {
        counted = 0;
    }
    switch (static_cast<VornEventComparison>(comparison)) {
        case VornEventComparison::AtLeast:
            return counted >= value;
        case VornEventComparison::Equal:
            return counted == value;
        case VornEventComparison::AtMost:
            return value >= counted;
        default:
            return false;
    }
}

}  // namespace kestrin
