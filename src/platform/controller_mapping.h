// Game-controller mapping: which key each controller control stands for on
// the current screen, the synthetic SDL key event that the keyboard path maps
// back to that key, the tracker that turns buttons, sticks and triggers into
// key transitions and clicks, and the character set of controller text entry.
// Pure logic without SDL calls; SdlController drives it from SDL's events.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/vorn_keyboard.h"
#include "input/input_action.h"
#include "input/input_context.h"

namespace kestrin {

enum class ControllerControl : std::int32_t {
    Up = 0, Down = 1, Left = 2, Right = 3, A = 4, B = 5, X = 6, Y = 7,
    LeftShoulder = 8, RightShoulder = 9, LeftTrigger = 10, Back = 11,
    LeftStick = 12, RightStick = 13, Start = 14,
};
inline constexpr int kControllerControlCount = 15;

// The control of an SDL game-controller button, none for Guide and others.
std::optional<ControllerControl> buttonControl(int button);

// What the controller needs to know of the current input context.
struct ControllerContext {
    std::uint64_t generation = 0;
    MainScreen screen = MainScreen::None;
    bool hasDialog = false;
    bool textEntry = false;      // the dialog takes text and the controller may type it
    bool wordEntry = false;      // letters and spaces besides digits
    bool acceptsEnter = false;
    bool acceptsEscape = false;
    bool acceptsYesNo = false;
    std::string name;            // key-table name; empty: no lookup
    std::shared_ptr<const VornKeyboard> keyboard;
};

struct ControllerKeyChange {
    std::int32_t sym = 0;
    std::int32_t scancode = 0;
    std::uint16_t mod = 0;
    bool down = false;
    bool operator==(const ControllerKeyChange&) const = default;
};

struct ControllerKeyEvent {
    std::int32_t sym = 0;
    std::int32_t scancode = 0;
    std::uint16_t mod = 0;
    bool operator==(const ControllerKeyEvent&) const = default;
};

struct ControllerTypedKey {
    ControllerKeyEvent key;
    std::string text;
    bool operator==(const ControllerTypedKey&) const = default;
};

struct ControllerTextPress {
    ControllerControl control = ControllerControl::Up;
    ControllerContext context;
};

namespace vorn_controller_input {
struct NamedKey {
    unsigned inputKey;
    std::int32_t sym;
    std::int32_t scancode;
};
// Keys the controller posts by name, in lookup order.
extern const std::array<NamedKey, 9> kNamedKeys;
}  // namespace vorn_controller_input

ControllerContext vornControllerContext(const InputContext& context, std::shared_ptr<const VornKeyboard> keyboard);
std::optional<unsigned> vornControllerKey(ControllerControl control, const ControllerContext& context);
std::optional<ControllerKeyEvent> vornControllerKeyEvent(unsigned key, const ControllerContext& context);

// Same text dialog: both take text with equal word entry, name, screen and
// keyboard object; the generation is not compared.
bool sameEntry(const ControllerContext& a, const ControllerContext& b);
std::vector<unsigned char> vornControllerCharacters(const ControllerContext& context);
std::optional<ControllerTypedKey> vornControllerTypedKey(unsigned char ch, const ControllerContext& context);

// Held state of all controllers; turns their transitions into synthetic key
// changes. Not synchronised: SdlController guards it with its lock.
class ControllerTracker {
public:
    struct Instance {
        std::array<bool, 32> buttons{};
        ControllerControl direction = ControllerControl::Up;
        bool directionActive = false;
        std::int32_t leftX = 0;
        std::int32_t leftY = 0;
        bool leftTrigger = false;
        bool rightTrigger = false;
        std::int32_t rightX = 0;
        std::int32_t rightY = 0;
    };
    using Context = std::optional<ControllerContext>;

    std::vector<ControllerKeyChange> button(std::int32_t instance, int button, bool down, const Context& context);
    std::vector<ControllerKeyChange> axis(std::int32_t instance, int axis, std::int32_t value, const Context& context);
    std::vector<ControllerKeyChange> removed(std::int32_t instance);
    std::vector<ControllerKeyChange> releaseAll();

    void change(ControllerControl control, bool down, const Context& context, std::vector<ControllerKeyChange>& changes);
    void release(Instance& instance, std::vector<ControllerKeyChange>& changes);

    std::vector<ControllerTextPress> takeTextPresses();
    std::vector<bool> takeClicks();
    bool idle() const;
    std::pair<std::int32_t, std::int32_t> pointerAxes() const;

private:
    void click(bool press);

    std::map<std::int32_t, Instance> instances_;
    std::array<int, kControllerControlCount> holders_{};
    std::array<std::optional<ControllerKeyEvent>, kControllerControlCount> keys_{};
    std::map<std::int32_t, int> scancodeHolders_;
    int controlKeys_ = 0;
    std::vector<ControllerTextPress> textPresses_;
    std::vector<bool> clicks_;
    int clickSources_ = 0;
};

}  // namespace kestrin
