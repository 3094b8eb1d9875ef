// The operations the event kinds' steps share, and the steps of the frame
// itself: the no-op records, CallEvent and Return.
#include "events/event_step.h"

#include <stdexcept>
#include <utility>

#include "events/event_publication.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/combat_random.h"

namespace kestrin {

namespace {

using Kind = VornEventExecutionErrorKind;

// Moves the execution state from instruction to instruction and supplies the helpers that event
// kinds share for errors, random draws, recipients, the scene refresh and suspension. A step
// leaves the next address in the state and returns nothing, or returns a result that ends the
// call. The state's jumped field tells how the address was reached: in sequence, by a jump or by a
// call. Jumps and calls also store the current source if there is one, while Return clears it.
// CallEvent and Return work as a pair through the state's stack of call frames.
constexpr std::uint32_t kLastLine = 255;
constexpr std::uint8_t kPlainNoOpOpcode = 0x2F;
constexpr std::uint32_t kSequential = 0;
constexpr std::uint32_t kJumped = 1;
constexpr std::uint32_t kCalled = 2;

// Folds a to z only and does not depend on the locale; other bytes, including those above 127,
// compare as they are.
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

VornEventExecutionError VornEventStep::failure(VornEventExecutionErrorKind kind, std::string message) const {
    VornEventExecutionError error;
    error.kind = kind;
    error.message = std::move(message);
    error.instructions = state.dispatchCount;
    error.address = state.address;
    // The location is copied, so the error does not depend on how long the object behind the
    // pointer lives.
    if (source != nullptr) error.source = *source;
    return error;
}

std::optional<VornEventExecutionError> VornEventStep::checkSequentialAdvance(std::string_view kindName) const {
    if (state.address.line == kLastLine && !state.giveTake && !state.lockProgress) {
        return failure(Kind::LineOverflow, std::string(kindName) + " sequential line overflow");
    }
    return std::nullopt;
}

std::optional<VornEventExecutionError> VornEventStep::advanceSequentially(std::string_view kindName) {
    if (auto error = checkSequentialAdvance(kindName)) return error;
    advanceUnchecked();
    return std::nullopt;
}

std::optional<VornEventExecutionError> VornEventStep::advanceLine(std::string_view overflowMessage) {
    if (state.address.line == kLastLine) return failure(Kind::LineOverflow, std::string(overflowMessage));
    advanceUnchecked();
    return std::nullopt;
}

void VornEventStep::advanceUnchecked() {
    ++state.address.line;
    state.jumped = kSequential;
}

void VornEventStep::jumpToLine(std::uint32_t line) {
    state.address.line = line;
    state.jumped = kJumped;
    if (source != nullptr) state.source = *source;
}

std::uint32_t VornEventStep::drawEventRandom(std::uint32_t lo, std::uint32_t hi) {
    const auto& retained = world.session.gameplayRandom;
    // All three conditions are tested before anything is drawn, so a refused draw leaves the
    // retained random state as it was.
    if (!world.detached || world.session.journeyMode != 0u || !retained.has_value()) {
        throw std::invalid_argument("Event draws require a detached Journey RNG");
    }
    VornCombatRandom random(*retained);
    const std::uint32_t value = random.range(lo, hi);
    // The draw ran on a local generator built from the retained state. Without storing the
    // continuation, the next draw would start from the same state and repeat itself.
    world.retainEventRandom(random.continuation());
    return value;
}

std::string VornEventStep::eventText(const VornEventTextFile& texts, std::uint64_t index) {
    if (const std::string* text = texts.stringAt(index)) return *text;
    if (const std::string* first = texts.stringAt(0)) return *first;
    return {};
}

std::vector<std::uint64_t> VornEventStep::eventRecipients() const {
    if (state.allMembers) {
        const std::size_t count = party.party.members.size();
        std::vector<std::uint64_t> positions;
        for (std::size_t i = 0; i < count; ++i) positions.push_back(i);
        // An empty party still yields position 0, so the list is never empty; a caller must not
        // take an entry as proof that a member exists. With three members the list is 0, 1, 2.
        if (positions.empty()) positions.push_back(0);
        return positions;
    }
    return {state.selectedMember.value_or(0)};
}

bool VornEventStep::sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

void VornEventStep::refreshScene(bool force) {
    VornScenePresentation& scene = world.presentation;
    if (!scene.refreshRequested || scene.refreshing) return;
    // Returning here leaves refreshRequested set, so a later call can still do the work. An unset
    // hook never delays the refresh.
    if (!force && interpreter.windowHook && interpreter.windowHook()) return;
    prepareSceneLight();
}

void VornEventStep::prepareSceneLight() {
    VornScenePresentation& scene = world.presentation;
    const VornSceneLight light = world.lightAfterScenePreparation(party, state.camera);
    world.recordExploration(light.exploredTiles);
    if (party.gameplayContext.has_value()) {
        // Only entry 0 of the light resistances changes; the edited copy goes back as one store of
        // the whole context.
        VornGameplayContext context = *party.gameplayContext;
        context.lightResistances[0] = light.light;
        party.gameplayContext = context;
    }
    // The flags are cleared last, so if a call above throws, a requested refresh stays requested.
    scene.refreshing = false;
    scene.refreshRequested = false;
}

void VornEventStep::refreshSceneOnce() {
    if (state.damageStarted) return;
    refreshScene(false);
    // Set even when refreshScene returned early, for example behind an open window; later calls
    // then do nothing until the flag is cleared.
    state.damageStarted = true;
}

std::function<void(std::uint32_t)> VornEventStep::fmForwarder() const {
    // Captures the interpreter and publication pointers rather than the step, so the callback may
    // outlive the step but not those two objects.
    return [interpreter = &interpreter, publication = publication](std::uint32_t effect) {
        interpreter->emitFmEffect(publication, effect);
    };
}

VornEventExecutionResult VornEventStep::suspend(VornPresentationRequest request, std::uint32_t pendingStep,
                                                std::optional<VornEventResumeData> resumeData) {
    // The pending presentation is stored before the result is built from the state, so the
    // suspended result includes it. The request is copied here and moved only afterwards.
    state.pending = VornEventPendingPresentation{request, pendingStep, resumeData};
    return VornEventExecutionSuspended{state, std::move(request)};
}

VornEventExecutionResult VornEventStep::complete() { return vornEventCompletion(*this); }

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventNone&) {
    if (step.source != nullptr && step.source->opcode == kPlainNoOpOpcode) {
        step.advanceUnchecked();
        return std::nullopt;
    }
    if (auto error = step.advanceLine("sequential event line overflow")) return std::move(*error);
    return std::nullopt;
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventCallEvent& call) {
    VornEventExecutionState& state = step.state;
    const VornEventExecutionAddress target{state.address.map, call.x, call.y, call.line};
    const auto callFailure = [&](Kind kind, const char* message) {
        VornEventExecutionError error = step.failure(kind, message);
        error.target = target;
        return error;
    };
    if (call.x < 0 || call.y < 0) {
        return callFailure(Kind::InvalidCallTarget, "negative CallEvent target has no raw lookup mapping");
    }
    // With 64 frames pending the next call is refused, which also bounds an event that keeps
    // calling itself.
    if (state.callFrames.size() >= VornEventExecutionState::kCallFrames) {
        return callFailure(Kind::CallStackOverflow, "event call stack exceeded 64 pending calls");
    }
    if (state.address.line == kLastLine) return callFailure(Kind::LineOverflow, "CallEvent return line overflow");
    VornEventExecutionAddress back = state.address;
    ++back.line;
    state.callFrames.push_back({back});
    state.address = target;
    state.jumped = kCalled;
    if (step.source != nullptr) state.source = *step.source;
    return std::nullopt;
}

VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventReturn&) {
    VornEventExecutionState& state = step.state;
    if (state.callFrames.empty()) return step.failure(Kind::InvalidReturn, "Return requires a pending CallEvent");
    // The address must be copied out before pop_back destroys the frame. The line was already
    // advanced when the call pushed it, so it is not incremented again, and the arrival counts as
    // sequential.
    state.address = state.callFrames.back().address;
    state.callFrames.pop_back();
    state.jumped = kSequential;
    state.source.reset();
    return std::nullopt;
}

}  // namespace kestrin
