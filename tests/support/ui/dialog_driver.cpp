// The dialog driver over the real frame loop.
#include "support/ui/dialog_driver.h"

#include <SDL.h>

#include <stdexcept>

#include "input/input_keys.h"
#include "platform/sdl_controller.h"
#include "platform/sdl_window.h"
#include "platform/window_placement.h"
#include "support/ui/dialog_pictures.h"

namespace kestrin::test {

namespace {

// The SDL key code of an input-key code; 0 for none.
SDL_Keycode dialogDriverKeycode(std::uint32_t key) {
    // SDL names letter keys by their lower-case codes. This must come before the ASCII line, which
    // would pass 'A' through unchanged as 65 instead of 97.
    if (key >= 'A' && key <= 'Z') return static_cast<SDL_Keycode>(key - 'A' + 'a');
    if (key >= 8 && key <= 126) return static_cast<SDL_Keycode>(key);  // ASCII keys share SDL's codes
    if (key >= InputKey::F1 && key <= InputKey::F9) return SDLK_F1 + static_cast<SDL_Keycode>(key - InputKey::F1);
    switch (key) {
    case InputKey::Up: return SDLK_UP;
    case InputKey::Down: return SDLK_DOWN;
    case InputKey::Left: return SDLK_LEFT;
    case InputKey::Right: return SDLK_RIGHT;
    case InputKey::PageUp: return SDLK_PAGEUP;
    case InputKey::PageDown: return SDLK_PAGEDOWN;
    case InputKey::Home: return SDLK_HOME;
    case InputKey::End: return SDLK_END;
    default: return 0;
    }
}

void dialogDriverPushKey(SDL_Keycode sym, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    SDL_PushEvent(&event);
}

// SDL drops it by itself while the loop has text entry off.
void dialogDriverPushText(const std::string& text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Copies at most the size of the event's fixed buffer, terminator included, so longer text is
    // cut.
    SDL_strlcpy(event.text.text, text.c_str(), sizeof(event.text.text));
    SDL_PushEvent(&event);
}

// The loop's only window while it runs.
SDL_Window* dialogDriverWindow() {
    // SDL numbers its windows from 1 and the driver is never told the id, so it takes the first
    // one that exists.
    for (Uint32 id = 1; id < 4096; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    }
    return nullptr;
}

// Takes a point of the 320 by 200 picture and turns it into window coordinates. Without a window
// or renderer it pushes nothing.
void dialogDriverPushClick(int x, int y) {
    SDL_Window* window = dialogDriverWindow();
    SDL_Renderer* renderer = window ? SDL_GetRenderer(window) : nullptr;
    int winW = 0, winH = 0, outW = 0, outH = 0;
    if (!renderer || SDL_GetRendererOutputSize(renderer, &outW, &outH) != 0) return;
    SDL_GetWindowSize(window, &winW, &winH);
    // A point off the picture has no place in the window: nothing is clicked.
    const auto point = frameToWindow(x, y, winW, winH, outW, outH, 320, 200, PictureAspect::FourByThree);
    if (!point) return;
    // Press and release go into the queue together at the same point, so a click is a single step.
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.type = event.type;
        event.button.windowID = SDL_GetWindowID(window);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = point->x;
        event.button.y = point->y;
        SDL_PushEvent(&event);
    }
}

void dialogDriverPushButton(int button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.type = event.type;
    event.cbutton.button = static_cast<Uint8>(button);
    event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

}  // namespace

DialogDriver::DialogDriver(std::function<DialogInput()> input, std::function<IndexedFrame(const InputAction&)> handle)
    : shown(dialogBaseFrame()), input_(std::move(input)), handle_(std::move(handle)) {}

bool DialogDriver::run(const std::vector<Step>& steps, bool controller) {
    // A driver already chosen in the environment is kept; otherwise the dummy driver lets the loop
    // run without a display.
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Default window settings: the 4:3 picture whose mapping clicks go through.
    const WindowPlacement saved = placementMemory().current;
    // The placement memory is shared by the whole process, so the settings saved above are put
    // back once the loop returns, before a failure is thrown.
    placementMemory().current = WindowPlacement{};
    placementMemory().current.controller = controller;

    // `delivered` grows across runs, so the result compares against its size at the start of this
    // one.
    const std::size_t before = delivered.size();
    // A fake clock, 50 ms a cycle, always due: no iteration waits for a tick.
    std::uint64_t clock = 1'000'000'000;
    // Steps go on every other cycle from the second on: the loop has set text
    // entry for the presented frame and presented the previous step's answer.
    const std::uint64_t last = 2 * steps.size() + 2;
    bool done = false;
    SdlWindow::FrameUpdateHandler handler;
    handler.beginCycle = [&](std::uint64_t cycle) {
        clock += 50'000'000;
        // Step n runs on cycle 2n and the loop ends on the second cycle after the last step,
        // leaving time for its answer: two steps run on cycles 2 and 4, and cycle 6 finishes.
        if (cycle >= last) done = true;
        // At cycle 0 the unsigned subtraction wraps to a huge number, which the size check
        // rejects, so no step runs there.
        if (cycle % 2 == 0 && cycle / 2 - 1 < steps.size()) steps[cycle / 2 - 1]();
    };
    handler.nextDeadline = [&] { return std::optional<std::uint64_t>(clock); };
    handler.presentationNow = [&] { return clock; };
    handler.finished = [&] { return done; };
    // Asks input_ again for every context, so the dialog's input always reflects what the handled
    // actions have changed.
    handler.inputContext = [this](const SdlWindow::Frame&) {
        InputContext context;
        context.generation = 1 + delivered.size();  // every answer moves the screen on
        context.acceptsInput = true;
        context.dialog = std::make_shared<DialogInput>(input_());
        return context;
    };
    handler.action = [this](const InputAction& action) -> std::optional<IndexedFrame> {
        // The action is recorded before it is handled, and the frame after. Once handle_ returns,
        // entry i of `frames` is the answer to entry i of `delivered`.
        delivered.push_back(action);
        frames.push_back(handle_(action));
        shown = frames.back();
        return shown;
    };
    handler.drawButtonFeedback = [this](IndexedFrame& frame, const InputButton& button) {
        // The optional hook draws first, so the frame stored in pressedFrames includes what it
        // drew.
        if (drawPressed) drawPressed(frame, button);
        pressed.push_back(button);
        pressedFrames.push_back(frame);
    };
    handler.russianKeyboard = keyboard;
    const bool ran = SdlWindow{}.showInteractive(shown, "Kestrin dialog", handler);
    // The controller is a shared instance, so it is switched off again before the next run.
    if (controller) SdlController::instance().configure(false);
    placementMemory().current = saved;
    if (!ran) throw std::runtime_error("the frame loop failed while driving a dialog");
    return delivered.size() > before;
}

bool DialogDriver::key(std::uint32_t key) {
    const SDL_Keycode sym = dialogDriverKeycode(key);
    if (sym == 0) throw std::invalid_argument("no keyboard key gives input key " + std::to_string(key));
    return run({[sym] {
        dialogDriverPushKey(sym, true);
        // A printable key also sends its character between press and release, as a keyboard does.
        // 'A' therefore types "a", and Enter (13) sends no text.
        if (sym >= 32 && sym <= 126) dialogDriverPushText(std::string(1, static_cast<char>(sym)));
        dialogDriverPushKey(sym, false);
    }});
}

bool DialogDriver::click(int x, int y) {
    return run({[x, y] { dialogDriverPushClick(x, y); }});
}

bool DialogDriver::type(const std::string& text) {
    std::vector<Step> steps;
    // Each char is a step of its own, so the screen can answer one before the next arrives: three
    // letters go in on cycles 2, 4 and 6.
    for (const char c : text) steps.push_back([c] { dialogDriverPushText(std::string(1, c)); });
    return run(steps);
}

bool DialogDriver::controllerButton(int button) {
    // Press and release are separate steps, two cycles apart, so the loop can present a frame
    // while the button is held.
    return run({[button] { dialogDriverPushButton(button, true); }, [button] { dialogDriverPushButton(button, false); }},
               true);
}

}  // namespace kestrin::test
