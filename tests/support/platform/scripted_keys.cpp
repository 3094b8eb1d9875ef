// A frame handler that presses keys on chosen cycles.
#include "support/platform/scripted_keys.h"

#include <SDL.h>

namespace kestrin::test {

namespace {

// Turns a list of key codes into SDL events timed by the loop's cycle count. The wrapped handler
// first advances the optional clock, then runs the original cycle handler, and lastly pushes the
// entry that is due or, after the last one, a quit.
constexpr std::uint64_t kScriptedKeysCycleNanoseconds = 50'000'000;

}  // namespace

void pushScriptedKey(std::int32_t key) {
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.type = event.type;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&event);
        // 'y' (121) gives press, text and release; Enter (13) gives press and release only.
        // Scancode keys carry a high flag bit and so fall outside the range.
        if (down && key >= 32 && key < 127) {
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            text.text.type = SDL_TEXTINPUT;
            text.text.text[0] = static_cast<char>(key);
            SDL_PushEvent(&text);
        }
    }
}

SdlWindow::FrameUpdateHandler scriptedKeys(const SdlWindow::FrameUpdateHandler& handler,
                                           const std::vector<std::int32_t>& keys, ScriptedClock* clock) {
    SdlWindow::FrameUpdateHandler wrapped = handler;
    const auto inner = handler.beginCycle;
    // Only the address is kept, not a copy of the list.
    const std::vector<std::int32_t>* script = &keys;
    wrapped.beginCycle = [inner, script, clock](std::uint64_t cycle) {
        if (clock != nullptr) clock->nanoseconds += kScriptedKeysCycleNanoseconds;
        if (inner) inner(cycle);
        // Cycle 0 must stop here, as its index would wrap below zero.
        if (cycle == 0 || cycle % kScriptedCyclesPerKey != 0) return;
        // Cycle 5 takes entry 0 and cycle 10 entry 1; a script of two entries queues its quit on
        // cycle 15.
        const std::uint64_t index = cycle / kScriptedCyclesPerKey - 1;
        if (index < script->size()) {
            if ((*script)[index] == kScriptedPause) return;
            pushScriptedKey((*script)[index]);
        } else if (index == script->size()) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    };
    return wrapped;
}

}  // namespace kestrin::test
