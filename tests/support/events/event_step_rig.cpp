// The rig for steps run outside the interpreter loop.
#include "support/events/event_step_rig.h"

#include <gtest/gtest.h>

namespace kestrin::fixtures {

namespace {

constexpr VornMapIdentity kStepRigMap{VornSide::Hollin, 3};

}  // namespace

EventStepRig::EventStepRig(const std::vector<std::uint8_t>& identities, std::uint32_t seed)
    : owners(identities, seed) {
    state.camera = VornCamera(kStepRigMap, 3, 4, VornDirection::North);
    state.address = {kStepRigMap, 3, 4, 2};
    state.selectedMember = 0;
    state.dispatchCount = 3;
    source = VornEventSourceLocation{kStepRigMap, std::string("maze0003.evt"), 24, 3, 4, 4, 2, 0x16, 2};
}

VornEventStep EventStepRig::step() {
    VornEventStep step{interpreter, state, owners.party, *owners.world, scripts, texts, nullptr};
    // The step points at the rig's own `source` member, so it must not outlive the rig, and a
    // later change to `source` is seen through it.
    step.source = &source;
    return step;
}

VornEventExecutionSuspended EventStepRig::suspended(const VornEventStepOutcome& outcome) {
    if (outcome.has_value()) {
        if (const auto* suspension = std::get_if<VornEventExecutionSuspended>(&*outcome)) return *suspension;
        if (const auto* failure = std::get_if<VornEventExecutionError>(&*outcome)) {
            ADD_FAILURE() << "error: " << failure->message;
            return {};
        }
    }
    // Reached by an outcome that is empty and by one that holds neither alternative tested above.
    // ADD_FAILURE does not end the test, so the caller goes on with a default value.
    ADD_FAILURE() << "no suspension";
    return {};
}

VornEventExecutionError EventStepRig::error(const VornEventStepOutcome& outcome) {
    if (outcome.has_value()) {
        if (const auto* failure = std::get_if<VornEventExecutionError>(&*outcome)) return *failure;
    }
    ADD_FAILURE() << "no error";
    return {};
}

void EventStepRig::resumed(const VornEventExecutionSuspended& suspension) {
    // The pending presentation comes in with the copied state, so it can only be cleared after the
    // copy.
    state = suspension.state;
    state.pending.reset();
}

}  // namespace kestrin::fixtures
