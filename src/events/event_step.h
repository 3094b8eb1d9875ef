// What a step of an event kind works with: the execution state, the party,
// the world, the providers and the publication of one interpreter call, the
// instruction being run, and the operations the kinds' steps share (failures,
// line advances and jumps, event draws, texts, recipients, the scene refresh,
// suspension and completion). A step returns nothing to let the loop take
// its next turn at the address it left in the state, or a result that ends
// the call. Each kind's step is an overload of vornEventStep; a kind without
// one falls to the template below and is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/event_execution.h"
#include "events/event_interpreter.h"
#include "events/event_kinds.h"

namespace kestrin {

using VornEventStepOutcome = std::optional<VornEventExecutionResult>;

struct VornEventStep {
    const VornEventInterpreter& interpreter;
    VornEventExecutionState& state;
    VornPartyState& party;
    VornWorld& world;
    const VornEventInterpreter::ScriptProvider& scripts;
    const VornEventInterpreter::TextProvider& texts;
    const VornEventPublication* publication;
    // The instruction being run (in a continuation, the pending request's).
    const VornEventSourceLocation* source = nullptr;
    // The consequence draws left to this interpreter call (damage servicing
    // passes draw from it); a run or resumption starts with 64.
    std::uint32_t drawBudget = 64;

    // An error with the dispatch count, the logical address and the
    // instruction's source, no target.
    VornEventExecutionError failure(VornEventExecutionErrorKind kind, std::string message) const;

    // LineOverflow "<kindName> sequential line overflow" at line 255, unless
    // a give-and-take or lock-picking exchange is in progress. Changes nothing.
    std::optional<VornEventExecutionError> checkSequentialAdvance(std::string_view kindName) const;
    // The same test, then line + 1 and origin 0.
    std::optional<VornEventExecutionError> advanceSequentially(std::string_view kindName);
    // Line + 1 and origin 0, or LineOverflow with `overflowMessage` at line 255.
    std::optional<VornEventExecutionError> advanceLine(std::string_view overflowMessage);
    // Line + 1 and origin 0 without the line-255 test: the next turn refuses
    // line 256 as outside the lookup domain.
    void advanceUnchecked();
    // Line := target, origin 1, the instruction becomes the transfer source.
    void jumpToLine(std::uint32_t line);

    // A draw in [lo, hi] from the detached world's retained journey random
    // state, whose continuation is retained again. std::invalid_argument
    // "Event draws require a detached Journey RNG" elsewhere.
    std::uint32_t drawEventRandom(std::uint32_t lo, std::uint32_t hi);

    // The text at `index`, else the table's first, else empty.
    static std::string eventText(const VornEventTextFile& texts, std::uint64_t index);
    // The active positions a step applies to.
    std::vector<std::uint64_t> eventRecipients() const;
    // Equal length and equal bytes after folding a..z to upper case.
    static bool sameWord(std::string_view a, std::string_view b);

    // The pending light and exploration refresh; unless forced it waits while
    // another window's text is on screen.
    void refreshScene(bool force);
    // The unforced refresh once per execution (until the event continues on
    // a destination map).
    void refreshSceneOnce();
    // The light and exploration of the party's place, whatever the scene
    // flags say; clears both flags.
    void prepareSceneLight();
    // The callback steps hand to rule functions for their FM effects.
    std::function<void(std::uint32_t)> fmForwarder() const;

    // Portrait stage 0 (effect 0) for a roster index below 30 whose bit in
    // the portrait mask is clear, setting the bit; nothing for any other.
    VornEventStepOutcome portraitEffectOnce(std::uint32_t rosterIndex);
    // Adds to the staged gold for value code 34, to the staged gems for any
    // other (32-bit wrap).
    void stageCurrency(std::uint32_t code, std::uint32_t amount);
    // The value codes settled once for the party instead of per recipient:
    // 21, 34, 35, 65, 66, 100, 101, 106.
    static bool partyWideValue(std::uint32_t code);

    // Stores the request as the pending presentation and returns the
    // suspended result.
    VornEventExecutionResult suspend(VornPresentationRequest request, std::uint32_t pendingStep,
                                     std::optional<VornEventResumeData> resumeData = std::nullopt);
    // Ends the event: treasure delivery, then the completed result.
    VornEventExecutionResult complete();

    // Travel (event_travel_steps.cpp).
    // Goes on at line 0 of the party camera's cell with that map's script,
    // as if the event had begun there; with `refresh`, the scene of the new
    // place is prepared first.
    std::optional<VornEventExecutionError> continueOnDestination(bool refresh);
    // Moves the party to a Hollin map and completes the event: to its run
    // destination facing east with `toRunDestination`, else to (12, 4)
    // facing west. std::invalid_argument with the transition's reason when
    // the destination is refused.
    VornEventExecutionResult finishWithTransition(std::uint16_t map, bool toRunDestination);
};

// A kind without a step of its own.
template <typename Kind>
VornEventStepOutcome vornEventStep(VornEventStep& step, const Kind&) {
    return step.failure(VornEventExecutionErrorKind::UnsupportedOpcode,
                        "decoded operation is outside the interpreter subset");
}

// Steps of the frame: the no-op records and the calls.
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventNone& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventCallEvent& kind);
VornEventStepOutcome vornEventStep(VornEventStep& step, const VornEventReturn& kind);

// The completion step (treasure delivery, then the final step); also the
// continuation of pending step 4.
VornEventExecutionResult vornEventCompletion(VornEventStep& step);

}  // namespace kestrin
