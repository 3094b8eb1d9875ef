// The event interpreter's entry points, the instruction loop with its limits
// and the resumption of a pending presentation.
#include "events/event_interpreter.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "events/event_arena.h"
#include "events/event_decoder.h"
#include "events/event_publication.h"
#include "events/event_flow_steps.h"
#include "events/event_party_steps.h"
#include "events/event_map_steps.h"
#include "events/event_preflight.h"
#include "events/event_step.h"
#include "events/event_text_steps.h"
#include "events/event_travel_steps.h"
#include "model/party_state.h"
#include "model/world.h"

namespace kestrin {

namespace {

using Kind = VornEventExecutionErrorKind;

// Checked on the 64-bit address fields before the fetch narrows them to eight bits. Without that
// check an x of 256 would become 0 and look up another square's records.
constexpr std::uint32_t kAddressDomain = 255;  // x, y and line of a record key
constexpr std::uint8_t kTownServiceOpcode = 0x11;
constexpr std::uint8_t kPlainNoOpOpcode = 0x2F;
// Value of state.jumped that makes an out-of-range address report InvalidCallTarget; with other
// values the same address reports InvalidJumpTarget.
constexpr std::uint32_t kCalled = 2;

// Stamps the error with the dispatch count and address that the state holds at the moment of the
// call, so call it before changing either. A target is passed when the address itself is what
// failed.
VornEventExecutionError frameError(const VornEventExecutionState& state, Kind kind, std::string message,
                                   std::optional<VornEventSourceLocation> source = std::nullopt,
                                   std::optional<VornEventExecutionAddress> target = std::nullopt) {
    VornEventExecutionError error;
    error.kind = kind;
    error.message = std::move(message);
    error.instructions = state.dispatchCount;
    error.address = state.address;
    error.source = std::move(source);
    error.target = std::move(target);
    return error;
}

// Takes a signed 64-bit value so that a negative coordinate is caught rather than wrapped: -1 and
// 256 are outside, 0 and 255 inside.
bool outsideDomain(std::int64_t value) { return value < 0 || value > kAddressDomain; }

// The damage step, the take-then-give step, GiveMulti's gives and its lock
// picking run over several turns on the same record; their turns are neither
// counted nor stoppable.
bool stepInProgress(const VornEventExecutionState& state) {
    return state.damageTargets.has_value() || state.giveTake.has_value() || state.itemGenerating ||
           state.lockProgress.has_value();
}

bool inJourney(const VornWorld& world) { return world.session.journeyMode == 3u; }

// Decides whether dispatching a record sets state.lineAdvanced. The opcode is tested first, so the
// plain no-op is excluded whatever kind it decoded to.
bool actsWhenDispatched(const VornEventKind& kind, std::uint8_t opcode) {
    if (opcode == kPlainNoOpOpcode) return false;
    if (const auto* select = std::get_if<VornEventSetCharacter>(&kind)) {
        // The value is read as a signed byte, so 0 to 7 count as acting and so do bytes from 128
        // up: 200 reads as -56. Values 8 to 127 do not count.
        return static_cast<std::int8_t>(select->value) <= 7;
    }
    return !(std::holds_alternative<VornEventNone>(kind) || std::holds_alternative<VornEventExit>(kind) ||
             std::holds_alternative<VornEventEndHollin>(kind) || std::holds_alternative<VornEventEndUmbrane>(kind) ||
             std::holds_alternative<VornEventEndWorld>(kind) || std::holds_alternative<VornEventConfirmWord>(kind) ||
             std::holds_alternative<VornEventTakeOrGive>(kind) || std::holds_alternative<VornEventFallToMap>(kind) ||
             std::holds_alternative<VornEventCdSpeech>(kind) || std::holds_alternative<VornEventTakeOrGiveTest>(kind));
}

// Decode errors other than the two unsupported kinds are all reported as MalformedInstruction.
Kind decodeErrorKind(VornEventDecodeErrorKind kind) {
    switch (kind) {
    case VornEventDecodeErrorKind::UnsupportedOpcode: return Kind::UnsupportedOpcode;
    case VornEventDecodeErrorKind::UnsupportedOperand: return Kind::UnsupportedOperand;
    default: return Kind::MalformedInstruction;
    }
}

// The continuation of the answered pending step: nothing lets the loop go on.
VornEventStepOutcome resumePending(VornEventStep& step, const VornPresentationResponse& answer) {
    // An empty result lets the instruction loop continue, while a value ends this run with that
    // outcome. The order of the tests matters, because some resume kinds are narrowed by the
    // request's arena or kind before the general cases are reached.
    VornEventExecutionState& state = step.state;
    const std::uint32_t pendingStep = state.pending->resumeKind;
    if (pendingStep == 4) return vornEventCompletion(step);
    // Tested ahead of the confirmation and text branches, so an arena request with resume kind 2
    // goes to the arena handler. Kind 10 is kept out and reaches the fall handler even when the
    // request has an arena.
    if (pendingStep != 10 && state.pending->request.arena) return vornEventArenaResume(step, answer);
    if (pendingStep == 2) return vornEventResumeConfirmation(step, answer);
    if (pendingStep == 3 || pendingStep == 7 || pendingStep == 8 || pendingStep == 9) {
        return vornEventResumeText(step, answer);
    }
    if (pendingStep == 10) return vornEventResumeFall(step);
    // Kind 1 has two meanings: an entrance request has its own handler, and any other request of
    // this kind completes the event in the switch below.
    if (pendingStep == 1 && state.pending->request.kind == VornPresentationKind::entrance) {
        return vornEventResumeEntrance(step);
    }
    // The handlers above are entered with the pending request still set. For the remaining kinds
    // it is cleared here, so the loop does not go on with an answered request in its state.
    state.pending.reset();
    switch (pendingStep) {
    case 0:  // the address was advanced when the step suspended
    case 5:  // a reward draw pause: the same record continues
    case 6:  // a damage pause: the interrupted step continues
        return std::nullopt;
    case 1: return step.complete();
    default:
        return step.failure(Kind::UnsupportedOpcode, "decoded operation is outside the interpreter subset");
    }
}

}  // namespace

// Throws instead of returning an error result. The callers invoke it outside any try block, so the
// exception reaches whoever entered the interpreter. Outside journey mode a null publication is
// accepted.
void VornEventInterpreter::checkEntry(const VornWorld& world, const VornEventPublication* publication) {
    if (inJourney(world) && publication == nullptr) {
        throw std::logic_error("Journey event requires live continuation authority");
    }
    if (publication != nullptr) publication->check();
}

VornEventExecutionResult VornEventInterpreter::begin(const VornCamera& camera, VornPartyState& party,
                                                     const VornGameFlags& flags, VornWorld& world,
                                                     const ScriptProvider& scripts, const TextProvider& texts,
                                                     std::uint32_t line,
                                                     const VornEventPublication* publication) const {
    checkEntry(world, publication);
    VornEventExecutionState state;
    const VornTreasureStaging& worldStaging = world.activeStaging->staging;
    state.treasureBase = worldStaging;
    state.baseHeldTreasure = worldStaging.gold != 0u || worldStaging.gems != 0u || worldStaging.ready;
    // Must follow the assignment of treasureBase, since the cleared base belongs to the state and
    // the event starts its own staging from it. Whether the world already held gold, gems or ready
    // treasure is kept apart in baseHeldTreasure.
    state.staging = state.clearedTreasureBase();
    state.address = {camera.map, camera.x, camera.y, line};
    state.direction = static_cast<std::uint8_t>(camera.facing);
    state.camera = camera;
    state.markedStart = camera.map == VornMapIdentity{VornSide::Umbrane, 29} && camera.x == 30 && camera.y == 20;
    // The loop runs over the state's own array, so the caller's flags must have at least as many
    // entries. The event then works from this copy.
    for (std::size_t i = 0; i < state.flags.flags.size(); ++i) state.flags.flags[i] = static_cast<bool>(flags.flags[i]);
    // With an empty party the selected member keeps its initial value, since index 0 would name
    // nobody.
    if (!party.party.members.empty()) state.selectedMember = 0;

    const auto fail = [&state](Kind kind, std::string message) -> VornEventExecutionResult {
        return frameError(state, kind, std::move(message));
    };
    const auto failed = [&state](Kind kind, const char* prefix, const std::exception& e) -> VornEventExecutionResult {
        return vornEventFailureCause(frameError(state, kind, std::string(prefix) + e.what()), e);
    };
    // The checks run from cheap to dependent: provider, camera, map, script, then object. An error
    // returned from here on in this method comes before any instruction has been dispatched.
    if (!scripts) return fail(Kind::ScriptLoadFailed, "script provider is absent");
    if (!world.eventCameraAdmitted(camera)) {
        return fail(Kind::InvalidInitialCamera, "initial camera is outside the supported Vorn map domain");
    }
    try {
        // Called for its exceptions alone, and the result is dropped. A map that cannot load is
        // thus reported as MapLoadFailed before the script is requested.
        world.map(camera.map);
    } catch (const std::exception& e) {
        return failed(Kind::MapLoadFailed, "failed to load initial map: ", e);
    }
    try {
        state.script = scripts(camera.map);
        // Inside the same try block as the load, so an exception from the publication is also
        // reported as ScriptLoadFailed.
        if (publication != nullptr) publication->script(*state.script);
    } catch (const std::exception& e) {
        return failed(Kind::ScriptLoadFailed, "failed to load initial event script: ", e);
    }
    // Records are later looked up by square and line in this script, so one belonging to another
    // map would run the wrong events without any lookup failing.
    if (state.script->identity != camera.map) {
        return fail(Kind::ScriptMapMismatch, "event script map ID differs from the requested map");
    }
    try {
        state.selectedObject = world.selectObject(camera);
    } catch (const std::exception& e) {
        return failed(Kind::ObjectLoadFailed, "failed to resolve interaction object: ", e);
    }
    return run(std::move(state), std::nullopt, party, world, scripts, texts, publication);
}

// Wraps the instruction loop so that an error result or a standard exception goes through the
// reward discard. Completed and suspended results pass through unchanged. The state is taken by
// value and lent to the loop by reference, so after a failure it shows how far the event got.
VornEventExecutionResult VornEventInterpreter::run(VornEventExecutionState state,
                                                   const std::optional<VornPresentationResponse>& response,
                                                   VornPartyState& party, VornWorld& world,
                                                   const ScriptProvider& scripts, const TextProvider& texts,
                                                   const VornEventPublication* publication) const {
    checkEntry(world, publication);
    const auto discarded = [&state](VornEventExecutionError error, VornRewardDiscard reason) {
        vornDiscardRewards(state.rewardReceipt, state.staging, state.clearedTreasureBase(), reason);
        // Copied after the discard call, so the error carries the receipt as it stands once the
        // discard has been handled.
        error.rewards = state.rewardReceipt;
        return error;
    };
    VornEventExecutionResult result;
    try {
        result = runInstructions(state, response, party, world, scripts, texts, publication);
    } catch (const std::exception& e) {
        // The reason separates the two ways of failing: Failed for an exception that escaped the
        // loop, ExecutionError for an error the loop returned itself.
        return discarded(vornEventFailureCause(frameError(state, Kind::PresentationFailed, e.what()), e),
                         VornRewardDiscard::Failed);
    }
    if (auto* error = std::get_if<VornEventExecutionError>(&result)) {
        return discarded(std::move(*error), VornRewardDiscard::ExecutionError);
    }
    return result;
}

VornEventExecutionResult VornEventInterpreter::resume(const VornEventExecutionState& state,
                                                      const VornPresentationResponse& response,
                                                      VornPartyState& party, VornWorld& world,
                                                      const ScriptProvider& scripts, const TextProvider& texts,
                                                      const VornEventPublication* publication) const {
    checkEntry(world, publication);
    // Works on a copy, so the caller's suspended state stays as it was even when the response is
    // rejected. Party and world are references, and changes to them are not undone here.
    VornEventExecutionState copy = state;
    // The budget counts instructions since the last player input. After 1000 instructions an
    // answer given by the player restarts the count at 0. A request that requires no response
    // leaves it at 1000, with 24 to go.
    if (copy.pending && response.playerInput &&
        copy.pending->request.requirement != VornPresentationResponseRequirement::none) {
        copy.sinceInput = 0;
    }
    return run(std::move(copy), response, party, world, scripts, texts, publication);
}

VornEventExecuteResult VornEventInterpreter::execute(const VornCamera& camera, VornPartyState& party,
                                                     const VornGameFlags& flags, VornWorld& world,
                                                     const ScriptProvider& scripts) const {
    VornEventExecutionResult result = begin(camera, party, flags, world, scripts, {}, 0, nullptr);
    if (auto* completed = std::get_if<VornEventExecutionCompleted>(&result)) return std::move(*completed);
    if (auto* error = std::get_if<VornEventExecutionError>(&result)) return std::move(*error);
    const auto& suspended = std::get<VornEventExecutionSuspended>(result);
    return frameError(suspended.state, Kind::PresentationRequired, "event execution requires a presentation response",
                      suspended.request.source);
}

void VornEventInterpreter::emitFmEffect(const VornEventPublication* publication, unsigned effect) const {
    try {
        // The publication's hook replaces the interpreter's own, so at most one of them is called.
        // With neither set the effect is dropped.
        if (publication != nullptr && publication->fxHook) {
            publication->fxHook(effect);
        } else if (fmEffectHook) {
            fmEffectHook(effect);
        }
    } catch (const std::exception&) {
        // A missing sound never stops an event.
    }
}

// First answers the pending request, if there is one, then handles one record per turn until a
// step or check yields an outcome. Steps move the event by changing the shared state, whose
// address is read afresh on each turn.
VornEventExecutionResult VornEventInterpreter::runInstructions(
    VornEventExecutionState& state, const std::optional<VornPresentationResponse>& response, VornPartyState& party,
    VornWorld& world, const ScriptProvider& scripts, const TextProvider& texts,
    const VornEventPublication* publication) const {
    if (publication != nullptr) publication->check();
    VornEventStep step{*this, state, party, world, scripts, texts, publication};

    // Request and response must come as a pair: a response with nothing pending, a missing
    // response and one of the wrong form are each refused before the pending step is resumed.
    if (!state.pending) {
        if (response) {
            return frameError(state, Kind::InvalidPresentationResponse, "execution has no pending presentation request");
        }
    } else {
        const VornPresentationRequest& request = state.pending->request;
        if (!response || !vornResponseMatches(request.requirement, *response)) {
            return frameError(state, Kind::InvalidPresentationResponse,
                              "response does not match the pending presentation request", request.source);
        }
        state.resumedFromLargeText = request.kind == VornPresentationKind::large;
        // A copy, because resuming may clear state.pending and destroy the request that holds the
        // original location.
        const VornEventSourceLocation answered = request.source;
        step.source = &answered;
        if (VornEventStepOutcome outcome = resumePending(step, *response)) return std::move(*outcome);
    }

    VornEventDecodeContext context;
    VornEventRecord effective;
    for (;;) {
        if (publication != nullptr) publication->execution(state);
        // Sampled before the step runs, so the turn that starts a multi-turn step is counted and
        // its later turns are not. A damage step spread over three turns adds one to the dispatch
        // count.
        const bool inProgress = stepInProgress(state);
        // A stop request ends the event as a completion rather than an error, so run does not
        // discard its rewards. It is polled between instructions and never in the middle of a
        // multi-turn step.
        if (!inProgress && stopHook && stopHook()) return step.complete();
        // A journey or detached event is refused as a whole before its first
        // effect when any path it could take is one this program cannot run.
        const VornCamera& camera = state.camera;
        if (state.dispatchCount == 0 && (inJourney(world) || world.detached) &&
            !(camera.x == 0 && camera.y == 0 && camera.facing == VornDirection::North)) {
            if (auto refusal = preflightEvent(world, *state.script, camera, state.address.line, state.dispatchCount)) {
                return std::move(*refusal);
            }
        }

        VornEventExecutionAddress& address = state.address;
        // Must precede the fetch, which casts all three fields to eight bits. The error names
        // state.source as its origin and the bad address as its target.
        if (outsideDomain(address.x) || outsideDomain(address.y) || outsideDomain(address.line)) {
            return frameError(state, state.jumped == kCalled ? Kind::InvalidCallTarget : Kind::InvalidJumpTarget,
                              "logical event address is outside the lookup domain", state.source, address);
        }
        // Square 0,0 with direction 0 serves as an end address: the event completes without a
        // lookup.
        if (address.x == 0 && address.y == 0 && state.direction == 0) return step.complete();

        // The fetch, through the script's index: records of the same key for
        // another facing before the match mark the other-direction flag.
        const VornEventScript& script = *state.script;
        const VornEventFetch fetched =
            script.fetch(static_cast<std::uint8_t>(address.x), static_cast<std::uint8_t>(address.y), state.direction,
                         static_cast<std::uint8_t>(address.line));
        if (fetched.otherDirection) state.directionMismatch = true;
        const std::optional<std::size_t> found = fetched.index;
        // Having no record at this line is the normal way for an event to run out, not an error.
        if (!found) return step.complete();

        state.source.reset();
        const VornEventRecord& stored = script.records()[*found];
        // The effective record in a buffer kept across turns: assigning
        // into it reuses its parameter storage.
        effective = stored;
        // The world may substitute another opcode for this map and record index. The parameters
        // stay those of the stored record, and the decoder is told of the change through
        // opcodeReplaced.
        effective.opcode = world.effectiveEventOpcode({address.map, *found}, stored.opcode);
        context.map = address.map;
        context.resource = script.resourceName;
        context.recordIndex = *found;
        context.serviceEventAdmitted = inJourney(world) || world.detached;
        context.opcodeReplaced = effective.opcode != stored.opcode;
        // Tests the effective opcode, so a replacement can bring a record under this rule or take
        // it out. Opcode 17 passes with a publication, or in a detached world whose journey mode
        // is 0.
        if (effective.opcode == kTownServiceOpcode && publication == nullptr &&
            !(world.detached && world.session.journeyMode == 0u)) {
            return frameError(state, Kind::UnsupportedOpcode, "opcode 17 is outside the supported decoder subset");
        }
        VornEventDecodeResult decoded = VornEventDecoder::decode(effective, context);
        if (const auto* error = std::get_if<VornEventDecodeError>(&decoded)) {
            return frameError(state, decodeErrorKind(error->kind), error->message, error->source);
        }
        const auto& instruction = std::get<VornDecodedEventInstruction>(decoded);

        // Compared before counting, so 1024 instructions may run without input and the next one is
        // refused. A step already in progress is exempt and can finish.
        if (!inProgress && state.sinceInput >= VornEventExecutionState::kInstructionBudget) {
            return frameError(state, Kind::InstructionLimitExceeded,
                              "event execution exceeded 1024 instructions without player input", instruction.source);
        }
        // Placed after decoding but before the counters and the step, so in journey mode a record
        // is decoded and then refused without being dispatched.
        if (inJourney(world)) {
            return frameError(state, Kind::UnsupportedExecutionContext, "Live Journey Event dispatch is not supported",
                              instruction.source);
        }
        if (!inProgress) {
            // Counted before the step runs, so an error raised by the step includes the failing
            // instruction in its total.
            ++state.dispatchCount;
            ++state.sinceInput;
            if (publication != nullptr) publication->dispatched(state, instruction);
        }
        // Set before the step runs and not cleared in this loop, so one acting instruction marks
        // the state for the turns that follow.
        if (actsWhenDispatched(instruction.instruction, instruction.source.opcode)) state.lineAdvanced = true;

        step.source = &instruction.source;
        // The decoded type selects the vornEventStep overload. An empty outcome starts another
        // turn at the address the step left behind, while a value ends this run as completed,
        // suspended or failed.
        VornEventStepOutcome outcome =
            std::visit([&step](const auto& kind) { return vornEventStep(step, kind); }, instruction.instruction);
        // The location belongs to this turn's decoded instruction, which is destroyed when the
        // turn ends, so the pointer must not outlive it.
        step.source = nullptr;
        if (outcome) return std::move(*outcome);
    }
}

// Treats the low 16 bits as a signed amount and returns its magnitude. 5 gives 5, 0xFFFF gives 1,
// 0x8000 gives 32768, and 0x10005 gives 5 because the upper bits are ignored. Zero has no bound
// and returns an empty value.
std::optional<std::uint32_t> vornEventWordDrawBound(std::uint32_t word) {
    const std::uint32_t amount = word & 0xFFFFu;
    if (amount == 0) return std::nullopt;
    return (amount & 0x8000u) != 0 ? 65536u - amount : amount;
}

}  // namespace kestrin
