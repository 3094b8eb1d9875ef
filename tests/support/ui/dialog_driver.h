// Runs a dialog screen through the real frame loop, headless (SDL's dummy
// video driver): each scripted step pushes real SDL events — key presses,
// left clicks at frame pixels mapped into the window, typed text, controller
// buttons — so the platform's input mapping decides which input actions the
// screen gets. The actions delivered, the frames returned and the buttons the
// loop drew pressed are recorded. Every call runs one loop over the screen's
// current picture and closes it again once the step's input was handled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/indexed_frame.h"
#include "input/dialog_input.h"
#include "input/input_action.h"
#include "input/vorn_keyboard.h"

namespace kestrin::test {

class DialogDriver {
public:
    // `input` gives the DialogInput of the screen as it stands now; `handle`
    // takes one action and returns the screen's next 320 × 200 frame.
    DialogDriver(std::function<DialogInput()> input, std::function<IndexedFrame(const InputAction&)> handle);

    // Each returns whether the screen received an action.
    // An input-key code (input/input_keys.h), pressed and released as the key
    // of a US keyboard that gives it; a printable key also types its character
    // while the loop has text entry on, as a real keyboard does.
    bool key(std::uint32_t key);
    // A left click at frame pixel (x, y).
    bool click(int x, int y);
    // One text-entry event per character, each on a freshly presented frame.
    bool type(const std::string& text);
    // A game-controller button (SDL_CONTROLLER_BUTTON_…), pressed and
    // released, with controller support switched on for the run.
    bool controllerButton(int button);

    std::vector<InputAction> delivered;
    std::vector<IndexedFrame> frames;
    // Buttons the loop showed pressed, and the pictures it showed them in.
    std::vector<InputButton> pressed;
    std::vector<IndexedFrame> pressedFrames;
    // The picture on screen when a step starts: the last frame returned, at
    // first this one (the test pattern frame unless a test sets it).
    IndexedFrame shown;
    // A translated layout, installed for the runs as the game installs it.
    std::shared_ptr<const VornKeyboard> keyboard;
    // The screen's drawer of a button's pressed look, handed to the loop as
    // its button feedback; without one the pressed frames stay unchanged.
    std::function<void(IndexedFrame&, const InputButton&)> drawPressed;

private:
    // One step: the events pushed on one presented frame.
    using Step = std::function<void()>;
    bool run(const std::vector<Step>& steps, bool controller = false);

    std::function<DialogInput()> input_;
    std::function<IndexedFrame(const InputAction&)> handle_;
};

}  // namespace kestrin::test
