// The event interpreter: runs the script lines of one map cell from a line of
// the cell for the party's facing, dispatching each record's decoded kind to
// its step until the event completes, suspends for the player or fails. The
// object holds nothing but its host hooks: everything an event needs travels
// in the execution state it is handed, so a copied suspended state resumes
// exactly as the original would. Script problems come back as error values;
// only failures of the caller's authority (a journey without a publication,
// a stale publication guard) leave as exceptions. Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "events/event_execution.h"
#include "events/event_script.h"
#include "events/event_texts.h"
#include "events/presentation_request.h"
#include "model/game_flags.h"
#include "model/world_identity.h"

namespace kestrin {

class VornEventPublication;
class VornPartyState;
class VornWorld;

using VornEventExecuteResult = std::variant<VornEventExecutionCompleted, VornEventExecutionError>;

class VornEventInterpreter {
public:
    using ScriptProvider = std::function<VornEventScript(VornMapIdentity)>;
    using TextProvider = std::function<VornEventTextFile(VornMapIdentity)>;

    // Hooks of the host; an empty hook is skipped.
    std::function<bool()> stopHook;  // true completes the event at the next turn
    std::function<void(VornWorld&, const VornCamera&, bool)> sceneHook;
    std::function<bool()> windowHook;  // another window's text is on screen
    std::function<void(unsigned)> fmEffectHook;
    std::function<void(unsigned)> voiceHook;

    // Starts the event of the camera's cell at `line` with the camera's
    // facing as physical direction.
    VornEventExecutionResult begin(const VornCamera& camera, VornPartyState& party, const VornGameFlags& flags,
                                   VornWorld& world, const ScriptProvider& scripts, const TextProvider& texts,
                                   std::uint32_t line, const VornEventPublication* publication) const;
    // Runs a state with an optional answer; an error result carries the
    // receipt of the staged treasure it discarded.
    VornEventExecutionResult run(VornEventExecutionState state, const std::optional<VornPresentationResponse>& response,
                                 VornPartyState& party, VornWorld& world, const ScriptProvider& scripts,
                                 const TextProvider& texts, const VornEventPublication* publication) const;
    // Resumes a suspended state with the player's answer. A player's answer
    // to a request that needed one starts a fresh instruction budget.
    VornEventExecutionResult resume(const VornEventExecutionState& state, const VornPresentationResponse& response,
                                    VornPartyState& party, VornWorld& world, const ScriptProvider& scripts,
                                    const TextProvider& texts, const VornEventPublication* publication) const;
    // An event that must not need the player: a suspension becomes
    // PresentationRequired.
    VornEventExecuteResult execute(const VornCamera& camera, VornPartyState& party, const VornGameFlags& flags,
                                   VornWorld& world, const ScriptProvider& scripts) const;

    // Plays an FM effect through the publication's callback when it has one,
    // else through fmEffectHook; a failing callback is ignored.
    void emitFmEffect(const VornEventPublication* publication, unsigned effect) const;

    // The loop, with the resumption of a pending presentation first.
    VornEventExecutionResult runInstructions(VornEventExecutionState& state,
                                             const std::optional<VornPresentationResponse>& response,
                                             VornPartyState& party, VornWorld& world, const ScriptProvider& scripts,
                                             const TextProvider& texts,
                                             const VornEventPublication* publication) const;

private:
    static void checkEntry(const VornWorld& world, const VornEventPublication* publication);
};

// The magnitude of a signed 16-bit amount in the low half of an operand word
// (65536 minus the low half when bit 15 is set); none for a zero amount.
std::optional<std::uint32_t> vornEventWordDrawBound(std::uint32_t word);

}  // namespace kestrin
