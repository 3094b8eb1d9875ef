// Main-screen pointer mapping: the fixed hot areas of the 320 × 200
// exploration and combat screens (automap, command panel, small button,
// movement arrows, combat target rows, portraits, first-person view) turn a
// click into an input action, and give the button to draw pressed for a
// click, an action or a key.
#pragma once

#include <optional>

#include "input/vorn_keyboard.h"
#include "input/input_action.h"

namespace kestrin {

// The action of a click at a frame position; `keyboard` is the active Russian
// layout (it moves the combat target rows) or null.
std::optional<InputAction> vornMainScreenClick(int x, int y, MainScreen screen, const VornKeyboard* keyboard);
// The button under a frame position.
std::optional<InputButton> vornMainScreenButtonAt(int x, int y, MainScreen screen);
// The button whose click gives the action.
std::optional<InputButton> vornMainScreenButton(const InputAction& action, MainScreen screen);
// The button to show pressed for a key press that produced `action` (or none).
std::optional<InputButton> vornMainScreenKeyButton(const std::optional<InputAction>& action, unsigned key,
                                                   MainScreen screen);

}  // namespace kestrin
