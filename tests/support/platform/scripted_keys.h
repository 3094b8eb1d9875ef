// Key presses pushed into a running frame loop: a frame handler wrapped so
// that, from its fifth cycle on, every fifth cycle presses and releases the
// next key (an SDL key code, or a pause), and the cycle after the last key queues a quit.
// Keys pushed this way arrive after the loop's start-up flush of type-ahead.
//
// With a `ScriptedClock` every cycle first moves that clock 50 ms on, so a
// screen that reads its time from it sees the same times run after run,
// however fast the machine is.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sdl_window.h"

namespace kestrin::test {

// A script entry that presses nothing: the screen gets that turn's time.
constexpr std::int32_t kScriptedPause = 0;

// SDL key codes the scripts press: keys without a character carry SDL's
// scancode flag over their scancode; the rest are their characters.
constexpr std::int32_t scriptedScancodeKey(std::int32_t scancode) { return 0x40000000 | scancode; }
// F1 to F12 by their number.
constexpr std::int32_t scriptedFunctionKey(int n) { return scriptedScancodeKey(57 + n); }

constexpr std::int32_t kScriptedRight = scriptedScancodeKey(79);
constexpr std::int32_t kScriptedLeft = scriptedScancodeKey(80);
constexpr std::int32_t kScriptedUp = scriptedScancodeKey(82);
constexpr std::int32_t kScriptedDown = scriptedScancodeKey(81);
constexpr std::int32_t kScriptedF1 = scriptedFunctionKey(1);
constexpr std::int32_t kScriptedF2 = scriptedFunctionKey(2);
constexpr std::int32_t kScriptedF9 = scriptedFunctionKey(9);
constexpr std::int32_t kScriptedSpace = ' ';
constexpr std::int32_t kScriptedEnter = '\r';
constexpr std::int32_t kScriptedTab = '\t';
constexpr std::int32_t kScriptedEscape = 27;
constexpr std::int32_t kScriptedYes = 'y';
constexpr std::int32_t kScriptedNo = 'n';
// The journey's wait, and the quick fight of a member's turn.
constexpr std::int32_t kScriptedWait = 'w';
constexpr std::int32_t kScriptedQuickFight = 'f';

// One script entry is taken every this many loop cycles.
constexpr std::uint64_t kScriptedCyclesPerKey = 5;

// Whether `cycle` is the last loop cycle before the next script entry goes in.
constexpr bool lastCycleBeforeScriptedKey(std::uint64_t cycle) {
    return cycle % kScriptedCyclesPerKey == kScriptedCyclesPerKey - 1;
}

struct ScriptedClock {
    std::uint64_t nanoseconds = 1'000'000'000;
    std::uint64_t milliseconds() const { return nanoseconds / 1'000'000; }
};

// Pushes `key` into the platform queue as a keyboard gives it while text
// input is on: the press, the text of a printable key and the release. The
// program takes the text only while a text field is open, so elsewhere the
// key is the press alone, as it is when text input is off.
void pushScriptedKey(std::int32_t key);

// `keys` (and `clock`, when given) must outlive the returned handler's use.
SdlWindow::FrameUpdateHandler scriptedKeys(const SdlWindow::FrameUpdateHandler& handler,
                                           const std::vector<std::int32_t>& keys, ScriptedClock* clock = nullptr);

}  // namespace kestrin::test
