// Keyboard mapping of the platform layer: one SDL key-down becomes a DOS key
// code, an input-key code and at most one input action under the current input
// context. The ordinary mode reads SDL key codes with a US layout; while a
// Russian keyboard is installed the physical key position is looked up in its
// table. The game controller reaches the game through the same functions.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "input/vorn_keyboard.h"
#include "input/input_action.h"
#include "input/input_context.h"

namespace kestrin {

namespace vorn_russian_keys {
// IBM PC scan-code set 1 code of each letter A to Z.
extern const std::array<std::uint8_t, 26> set1;
// Unshifted US character of each set-1 code 0 to 63 (letters upper case), 0
// where the key has none.
extern const std::array<std::uint8_t, 64> plain;
}  // namespace vorn_russian_keys

// The process-wide keyboard layout that the mapping reads; empty for English.
// The frame loop installs its handler's layout for one run.
std::shared_ptr<const VornKeyboard> vornActiveKeyboard();
// Installs a layout and returns the one it replaced.
std::shared_ptr<const VornKeyboard> vornInstallKeyboard(std::shared_ptr<const VornKeyboard> keyboard);

// Installs a layout for the lifetime of the scope, then restores the previous one.
class KeyboardLayoutScope {
public:
    explicit KeyboardLayoutScope(std::shared_ptr<const VornKeyboard> keyboard)
        : previous_(vornInstallKeyboard(std::move(keyboard))) {}
    ~KeyboardLayoutScope() { vornInstallKeyboard(std::move(previous_)); }
    KeyboardLayoutScope(const KeyboardLayoutScope&) = delete;
    KeyboardLayoutScope& operator=(const KeyboardLayoutScope&) = delete;

private:
    std::shared_ptr<const VornKeyboard> previous_;
};

// DOS key code of a key event under the active layout; 0 for keys without one.
unsigned dosCode(const SDL_KeyboardEvent& event);
// Input-key code of a key event, without context remapping.
unsigned inputKey(const SDL_KeyboardEvent& event);
// Input-key code after the active Russian layout's remap for the context.
unsigned inputKey(const SDL_KeyboardEvent& event, const InputContext& context);
// The action a key press gives under the context, if any.
std::optional<InputAction> keyAction(const SDL_KeyboardEvent& event, const InputContext& context);

// Either Alt with Return or keypad Enter: reserved by the frame loop.
bool fullscreenToggleKey(int sym, unsigned short mod);
// F11: reserved by the frame loop.
bool pictureFilterKey(int sym);

// Building blocks shared with the game controller.
// DOS code of the ordinary (US) mode.
unsigned vornUsDosCode(SDL_Keycode sym, std::uint16_t mod);
// DOS code of the Russian mode for a key at an SDL scan code.
unsigned vornRussianDosCode(const VornKeyboard& keyboard, SDL_Keycode sym, SDL_Scancode scancode,
                            std::uint16_t mod);
// Input-key code of a DOS code.
unsigned vornInputKeyOfDosCode(unsigned dos);
// A key put through the layout's key remap for a key-table name (no change
// without a layout or name, or for key 0).
unsigned vornRemapKey(const VornKeyboard* keyboard, const char* name, unsigned key);

}  // namespace kestrin
