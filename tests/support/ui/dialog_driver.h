// A headless stand-in for the frame loop's dialog input: scripted key
// presses, clicks in frame pixels and typed text are turned into input
// actions by the rules the platform layer applies to a DialogInput (listed
// keys, any key, typed text, regions in order, any click, the outside key),
// handed to the screen, and recorded with the frames it returns and the
// button sprites shown pressed.
#pragma once

#include <cstdint>
#include <functional>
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
    // `input` gives the DialogInput of the screen as it stands now.
    DialogDriver(std::function<DialogInput()> input, std::function<IndexedFrame(const InputAction&)> handle);

    // Each returns whether the screen received an action.
    bool key(std::uint32_t key);
    bool click(int x, int y);
    // One TextInputAction per character, as text entry delivers them.
    bool type(const std::string& text);

    std::vector<InputAction> delivered;
    std::vector<IndexedFrame> frames;
    std::vector<InputButton> pressed;
    // A translated layout: key presses pass its table of the dialog's name.
    const VornKeyboard* keyboard = nullptr;

private:
    bool deliver(const InputAction& action, const DialogInput& dialog);

    std::function<DialogInput()> input_;
    std::function<IndexedFrame(const InputAction&)> handle_;
};

}  // namespace kestrin::test
