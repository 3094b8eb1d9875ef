// Conditional verdicts and the confirmation answer of the flow-control kinds.
#include "events/event_flow_steps.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "events/event_publication.h"
#include "model/party_state.h"
#include "model/world.h"

namespace kestrin {

namespace {

using FlowKind = VornEventExecutionErrorKind;

// The condition action that is answered by the player instead of by a probe of party or flag
// values. The step tests for it to suspend, and the resume tests for it again.
constexpr std::uint8_t kConfirmationAction = 44;
constexpr std::int32_t kMonsterCells = 31;  // a monster off 0..31 has left the map

// A detached world of journey mode 0 with a retained random state: the only
// world whose event draws can be replayed.
bool flowDrawsAllowed(const VornWorld& world) {
    return world.detached && world.session.journeyMode == 0u && world.session.gameplayRandom.has_value();
}

}  // namespace

// Refusals 1 to 3 have fixed kinds; all other codes, including the 0 a caller starts with, take
// the kind the caller passes as `otherwise`.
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

// Probes the value once for each recipient and folds the results into one verdict. The residue
// passes from one recipient to the next, so their order matters. A true result does not end the
// loop, because a later recipient can still be refused. With no recipients nothing holds and the
// verdict is Fails.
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
        // A refusal ends the evaluation at once and discards what earlier recipients gave, even a
        // true result. The action and value are appended to the message so that the failing
        // instruction can be recognised.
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
        // The comparison must see the residue left before this probe, so it is updated only
        // afterwards. Swapping the two lines would compare against this recipient's own leftovers.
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
    // One true result outweighs undecided ones, and an undecided one outweighs false: false,
    // undecided, true gives Holds, while false, undecided gives Undecided.
    verdict.outcome = held        ? VornConditionVerdict::Outcome::Holds
                      : undecided ? VornConditionVerdict::Outcome::Undecided
                                  : VornConditionVerdict::Outcome::Fails;
    return verdict;
}

// Turns the answer into a number and compares it as a condition would: 0 for yes, 1 for an
// acknowledgement and 2 for every other answer to a yes/no question. With value 0 and Equal, yes
// holds (0 == 0) and no does not (2 == 0); with AtLeast both hold. An unknown comparison never
// holds.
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

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventExit&) { return step.complete(); }

// A confirmation suspends here and is finished by vornEventResumeConfirmation; every other action
// is decided at once. Holds jumps to the instruction's line, Fails moves on to the following one,
// and the other two verdicts become errors.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventConditional& kind) {
    VornEventExecutionState& state = step.state;
    if (kind.action == kConfirmationAction) {
        // Values above 1 are refused before a request is built, since only two forms exist: 0 asks
        // yes or no, 1 asks for an acknowledgement.
        if (kind.value > 1) {
            return step.failure(FlowKind::UnsupportedConditionAction, "condition action 44 supports only values 0 and 1");
        }
        VornPresentationRequest request;
        request.kind = VornPresentationKind::confirmation;
        request.requirement = kind.value == 0 ? VornPresentationResponseRequirement::yesNo
                                              : VornPresentationResponseRequirement::acknowledge;
        request.map = state.address.map;
        if (step.source != nullptr) request.source = *step.source;
        request.datumM = state.markedStart ? 1 : 0;
        // The comparison, action, value and target line travel with the suspended state, because
        // the resume has only these and the answer to decide the branch from.
        return step.suspend(std::move(request), 2,
                            VornEventResumeData{static_cast<std::uint32_t>(kind.comparison), kind.action, kind.value,
                                                kind.line});
    }
    // This comes after the confirmation branch, so a confirmation is not bound by it. Only the
    // sides must agree; the map numbers may differ.
    if (state.address.map.side != state.camera.map.side) {
        return step.failure(FlowKind::UnsupportedExecutionContext, "Condition requires one side");
    }
    const VornEventValueOwners owners{step.party, state.flags, state.camera, state.stepByte};
    const std::vector<std::uint64_t> recipients = step.eventRecipients();
    const VornConditionVerdict verdict =
        vornEvaluateCondition(owners, kind, recipients, step.source != nullptr ? step.source->offset : 0);
    switch (verdict.outcome) {
        case VornConditionVerdict::Outcome::Refused:
            return step.failure(verdict.kind, verdict.message);
        case VornConditionVerdict::Outcome::Holds:
            step.jumpToLine(kind.line);
            return std::nullopt;
        case VornConditionVerdict::Outcome::Undecided:
            return step.failure(FlowKind::UnsupportedConditionAction,
                                "condition depends on an uninitialised original value");
        case VornConditionVerdict::Outcome::Fails:
            break;
    }
    if (auto error = step.advanceSequentially("conditional fallthrough")) return std::move(*error);
    return std::nullopt;
}

// Must be called with a pending presentation in the state, as it is dereferenced unchecked. It is
// copied before the reset, which would otherwise destroy the request and resume data still read
// below.
VornEventStepOutcome vornEventResumeConfirmation(VornEventStep& step, const VornPresentationResponse& answer) {
    VornEventExecutionState& state = step.state;
    const VornEventPendingPresentation pending = *state.pending;
    state.pending.reset();
    const VornEventResumeData data = pending.resumeData.value_or(VornEventResumeData{});
    const VornPresentationResponseRequirement requirement = pending.request.requirement;
    if (vornConfirmationHolds(data.comparison, data.value, requirement, answer)) {
        const std::uint32_t line = state.address.line;
        // An acknowledged "value 1" question onto the next line reads as a
        // plain fall-through.
        if (data.action == kConfirmationAction && data.value == 1 &&
            requirement == VornPresentationResponseRequirement::acknowledge && line <= 254 && data.line == line + 1) {
            step.advanceUnchecked();
        } else {
            step.jumpToLine(data.line);
        }
        return std::nullopt;
    }
    if (auto error = step.advanceLine("conditional fallthrough line overflow")) return std::move(*error);
    return std::nullopt;
}

// Jumps when the monster is gone, meaning that either coordinate lies outside 0..31, and falls
// through while it is still on the map.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventIfMapFlag& kind) {
    const VornMapIdentity map = step.state.camera.map;
    const std::vector<VornActor>& monsters = step.world.session.monsters(map);
    const VornObjectFile& objects = step.world.objectFile(map);
    // The live table must match the object file's in size before a monster number is used as an
    // index into it.
    if (monsters.size() != objects.entities.monsters.size()) {
        return step.failure(FlowKind::UnsupportedExecutionContext, "IfMapFlag requires the staged monster table");
    }
    const auto present = [](const VornActor& actor) {
        return actor.x.get() >= 0 && actor.x.get() <= kMonsterCells && actor.y.get() >= 0 &&
               actor.y.get() <= kMonsterCells;
    };
    bool jump = false;
    // 255 asks about the whole table: the jump is taken only when no monster is present, which is
    // also the case for an empty table.
    if (kind.monster == 255) {
        jump = std::none_of(monsters.begin(), monsters.end(), present);
    } else {
        // Monster numbers start at zero, so a map with 10 monsters accepts 0 to 9.
        if (kind.monster >= monsters.size()) {
            return step.failure(FlowKind::UnsupportedOperand, "IfMapFlag monster is beyond the map's monster count");
        }
        jump = !present(monsters[kind.monster]);
    }
    if (!jump) {
        if (auto error = step.advanceSequentially("IfMapFlag")) return std::move(*error);
        return std::nullopt;
    }
    // A negative line ends the event. It must be caught before the conversion, which would turn -1
    // into 4294967295.
    if (kind.line < 0) return step.complete();
    step.jumpToLine(static_cast<std::uint32_t>(kind.line));
    return std::nullopt;
}

// Both refusals come before the draw, so a refused instruction does not advance the random
// sequence.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventJumpRandom& kind) {
    const auto [range, value, line] = kind.values;
    if (range < 1) {
        return step.failure(FlowKind::UnsupportedOperand, "JumpRnd range below one divides by zero");
    }
    if (!flowDrawsAllowed(step.world)) {
        return step.failure(FlowKind::UnsupportedExecutionContext, "JumpRnd draws require a detached Event");
    }
    const std::uint32_t drawn = step.drawEventRandom(1, static_cast<std::uint32_t>(range));
    // Comparing as signed 64-bit numbers keeps a negative value from matching a large unsigned
    // one. With range 6 and value 3, only a draw of 3 jumps.
    if (static_cast<std::int64_t>(drawn) == value) {
        // A negative line is refused by the next turn's domain check.
        step.jumpToLine(static_cast<std::uint32_t>(line));
        return std::nullopt;
    }
    if (auto error = step.advanceSequentially("JumpRnd")) return std::move(*error);
    return std::nullopt;
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventGotoRandom& kind) {
    if (!flowDrawsAllowed(step.world)) {
        return step.failure(FlowKind::UnsupportedExecutionContext, "GotoRandom requires a detached Journey RNG");
    }
    const std::uint32_t drawn = step.drawEventRandom(1, static_cast<std::uint32_t>(kind.lines.size()));
    // The draw starts at one and the list at zero, so with three lines a draw of 1 picks the first
    // entry and 3 the last.
    const std::int32_t line = kind.lines.at(drawn - 1);
    // Here a negative entry is a valid way to end the event, unlike in JumpRnd, which passes its
    // line on unchecked.
    if (line < 0) return step.complete();
    step.jumpToLine(static_cast<std::uint32_t>(line));
    return std::nullopt;
}

}  // namespace kestrin
