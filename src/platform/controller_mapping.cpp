// Controller controls to keys and key events, the held-state tracker with its
// stick and trigger hysteresis, and the character set of controller typing.
#include "platform/controller_mapping.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "platform/keyboard_mapping.h"
#include "input/input_keys.h"

namespace kestrin {

namespace vorn_controller_input {
// Table order matters when a keyboard is set: vornControllerKeyEvent then returns the first entry
// whose remapped value is the wanted key. Without a keyboard it looks an entry up by its inputKey
// alone.
const std::array<NamedKey, 9> kNamedKeys = {{
    {InputKey::Up, SDLK_UP, SDL_SCANCODE_UP},
    {InputKey::Down, SDLK_DOWN, SDL_SCANCODE_DOWN},
    {InputKey::Left, SDLK_LEFT, SDL_SCANCODE_LEFT},
    {InputKey::Right, SDLK_RIGHT, SDL_SCANCODE_RIGHT},
    {InputKey::PageUp, SDLK_PAGEUP, SDL_SCANCODE_PAGEUP},
    {InputKey::PageDown, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    {InputKey::Enter, SDLK_RETURN, SDL_SCANCODE_RETURN},
    {InputKey::Escape, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
    {InputKey::Tab, SDLK_TAB, SDL_SCANCODE_TAB},
}};
}  // namespace vorn_controller_input

namespace {

// The gap between press and hold stops a value that hovers near one threshold from toggling the
// control. The comparisons are strict, so 16384 is the first value that presses and 10922 the
// first, coming down, that releases.
constexpr std::int32_t kStickPress = 16383;   // a deflection this far presses
constexpr std::int32_t kStickHold = 10922;    // a held press lasts down to this
constexpr std::int32_t kStickSlack = 6554;    // sideways tolerance of a held direction

// US character of a key at an SDL scan code (letters lower case), 0 when the
// key has none. Covers the letters, the digits row, space and punctuation.
unsigned usCharacter(int scancode) {
    if (scancode == SDL_SCANCODE_SPACE) return ' ';
    // SDL numbers the letter scan codes from 4 for A to 29 for Z without a gap, so plain offset
    // arithmetic works. The digits run 1 to 9 and then 0, which is why 0 has its own case below.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'a' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    switch (scancode) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_MINUS: return '-';
    case SDL_SCANCODE_EQUALS: return '=';
    case SDL_SCANCODE_LEFTBRACKET: return '[';
    case SDL_SCANCODE_RIGHTBRACKET: return ']';
    case SDL_SCANCODE_BACKSLASH: return '\\';
    case SDL_SCANCODE_SEMICOLON: return ';';
    case SDL_SCANCODE_APOSTROPHE: return '\'';
    case SDL_SCANCODE_GRAVE: return '`';
    case SDL_SCANCODE_COMMA: return ',';
    case SDL_SCANCODE_PERIOD: return '.';
    case SDL_SCANCODE_SLASH: return '/';
    default: return 0;
    }
}

// The physical keys the controller may post under a Russian layout: scan
// codes 4 to 56 without Return, Escape, Backspace and Tab.
template <typename F>
void forEachPhysicalKey(F f) {
    // Keys are visited in ascending scan code order, and the walk ends as soon as f returns true.
    // A search therefore settles on the lowest matching scan code, while a callback that returns
    // false sees every key.
    for (int scancode = 4; scancode <= 56; ++scancode) {
        if (scancode >= 40 && scancode <= 43) continue;
        const unsigned ch = usCharacter(scancode);
        // Scan code 50, for one, lies in the range but has no character in usCharacter, so it is
        // passed over.
        if (ch == 0) continue;
        if (f(scancode, ch)) return;
    }
}

// Asks the keyboard mapping as if the key had been pressed with its US symbol. SDL key codes of
// printable keys equal their ASCII values, so the cast of ch is enough.
unsigned russianCharacter(const VornKeyboard& keyboard, int scancode, unsigned ch, bool shift) {
    return vornRussianDosCode(keyboard, static_cast<SDL_Keycode>(ch), static_cast<SDL_Scancode>(scancode),
                              shift ? KMOD_LSHIFT : 0);
}

// The pointer refers into the context's own string, so it must not outlive the context or a change
// of its name. An empty name becomes null, meaning no table lookup.
const char* nameOf(const ControllerContext& context) {
    return context.name.empty() ? nullptr : context.name.c_str();
}

// Widened to 64 bits first, because the absolute value of the lowest 32-bit integer does not fit
// in 32 bits.
std::int64_t magnitude(std::int32_t v) { return std::llabs(static_cast<std::int64_t>(v)); }

}  // namespace

std::optional<ControllerControl> buttonControl(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return ControllerControl::A;
    case SDL_CONTROLLER_BUTTON_B: return ControllerControl::B;
    case SDL_CONTROLLER_BUTTON_X: return ControllerControl::X;
    case SDL_CONTROLLER_BUTTON_Y: return ControllerControl::Y;
    case SDL_CONTROLLER_BUTTON_BACK: return ControllerControl::Back;
    case SDL_CONTROLLER_BUTTON_START: return ControllerControl::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return ControllerControl::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return ControllerControl::RightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return ControllerControl::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return ControllerControl::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return ControllerControl::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return ControllerControl::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return ControllerControl::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return ControllerControl::Right;
    default: return std::nullopt;
    }
}

ControllerContext vornControllerContext(const InputContext& input, std::shared_ptr<const VornKeyboard> keyboard) {
    ControllerContext context;
    context.generation = input.generation;
    context.screen = input.screen;
    context.keyboard = std::move(keyboard);
    if (const DialogInput* dialog = input.dialog.get()) {
        context.hasDialog = true;
        // wordEntry is derived from textEntry, so it can never be true when the controller may not
        // type.
        context.textEntry = dialog->acceptsText && !dialog->noControllerText;
        context.wordEntry = context.textEntry && dialog->extendedText;
        context.acceptsEnter = dialog->anyKey || dialog->accepts(InputKey::Enter);
        context.acceptsEscape = dialog->anyKey || dialog->accepts(InputKey::Escape);
        context.acceptsYesNo = dialog->accepts('y') && dialog->accepts('n');
        context.name = dialog->name ? dialog->name : "";
    } else {
        // Without a dialog nothing limits the keys, so A and B resolve to plain Enter and Escape
        // if vornControllerKey reaches its last switch. acceptsYesNo keeps its default of false.
        context.acceptsEnter = true;
        context.acceptsEscape = true;
        context.name = vornKeyTableName(input);
    }
    return context;
}

// The checks run from special to general: directions first, then a main screen without a dialog,
// then text entry, and last the plain dialog keys. An empty result means the control has no key in
// this context.
std::optional<unsigned> vornControllerKey(ControllerControl control, const ControllerContext& context) {
    using C = ControllerControl;
    switch (control) {
    case C::Up: case C::Down: case C::Left: case C::Right:
        if (context.hasDialog && context.textEntry) return std::nullopt;
        // Depends on InputKey numbering Up, Down, Left and Right consecutively in the order of
        // ControllerControl: Right is 3, so it yields InputKey::Up + 3. Reordering either enum
        // breaks the directions.
        return InputKey::Up + static_cast<unsigned>(control);
    default: break;
    }
    if (!context.hasDialog && context.screen != MainScreen::None) {
        const bool combat = context.screen == MainScreen::Combat;
        switch (control) {
        case C::A: return combat ? 'a' : ' ';
        case C::B: return InputKey::Escape;
        case C::X: return 'c';
        case C::Y: return combat ? 'f' : 's';
        case C::LeftShoulder: return combat ? std::nullopt : std::optional<unsigned>(InputKey::ControlLeft);
        case C::RightShoulder: return combat ? std::nullopt : std::optional<unsigned>(InputKey::ControlRight);
        case C::LeftTrigger: return 'b';
        case C::Back: return 'r';
        case C::LeftStick: return 'w';
        case C::RightStick: return 'm';
        case C::Start: return InputKey::Tab;
        default: return std::nullopt;
        }
    }
    // Only confirm and cancel have keys here. ControllerTracker::change queues the D-pad, A and B
    // as text presses before it asks for a key, so this answer matters to callers that ask
    // directly.
    if (context.textEntry) {
        if (control == C::A) return InputKey::Enter;
        if (control == C::B) return InputKey::Escape;
        return std::nullopt;
    }
    switch (control) {
    case C::A:
        // Enter wins when the dialog takes it. A dialog that takes y and n but not Enter gets 'y',
        // and one that takes neither still gets Enter. B works the same way with Escape and 'n'.
        if (context.acceptsEnter) return InputKey::Enter;
        return context.acceptsYesNo ? 'y' : InputKey::Enter;
    case C::B:
        if (context.acceptsEscape) return InputKey::Escape;
        return context.acceptsYesNo ? 'n' : InputKey::Escape;
    case C::LeftShoulder: return InputKey::PageUp;
    case C::RightShoulder: return InputKey::PageDown;
    case C::Start: return InputKey::Tab;
    default: return std::nullopt;
    }
}

// Works backwards from the wanted key to a key press. Without a keyboard the answer is computed
// directly; with one, candidate presses are run through the same remapping until one produces the
// key.
std::optional<ControllerKeyEvent> vornControllerKeyEvent(unsigned key, const ControllerContext& context) {
    const VornKeyboard* keyboard = context.keyboard.get();
    if (!keyboard) {
        // The strafe keys get scan codes of their own so that the loop's held
        // keys never confuse them with the plain arrows.
        if (key == InputKey::ControlLeft) return ControllerKeyEvent{SDLK_LEFT, 104, KMOD_LCTRL};
        if (key == InputKey::ControlRight) return ControllerKeyEvent{SDLK_RIGHT, 105, KMOD_LCTRL};
        if (key == InputKey::Space) return ControllerKeyEvent{SDLK_SPACE, SDL_SCANCODE_SPACE, 0};
        // Subtracting 93 turns the letter into its SDL scan code: 'a' is 97 and gives 4, 'z' is
        // 122 and gives 29.
        if (key >= 'a' && key <= 'z') {
            return ControllerKeyEvent{static_cast<std::int32_t>(key), static_cast<std::int32_t>(key) - 93, 0};
        }
        for (const auto& named : vorn_controller_input::kNamedKeys) {
            if (named.inputKey == key) return ControllerKeyEvent{named.sym, named.scancode, 0};
        }
        return std::nullopt;
    }
    const char* name = nameOf(context);
    for (const auto& named : vorn_controller_input::kNamedKeys) {
        // The comparison is on the remapped result, so the key posted can differ from the key
        // asked for when the table of this context swaps keys. Named keys are tried before
        // character keys.
        if (vornRemapKey(keyboard, name, named.inputKey) == key) return ControllerKeyEvent{named.sym, named.scancode, 0};
    }
    std::optional<ControllerKeyEvent> found;
    // The unshifted pass covers all keys before any shifted one, so Shift is used only when no
    // plain key gives the result.
    for (bool shift : {false, true}) {
        forEachPhysicalKey([&](int scancode, unsigned ch) {
            const unsigned dos = russianCharacter(*keyboard, scancode, ch, shift);
            if (vornRemapKey(keyboard, name, vornInputKeyOfDosCode(dos)) != key) return false;
            // The symbol posted is the US character of the physical key, not the Russian one,
            // because the mapping takes the US symbol and the scan code as its input.
            found = ControllerKeyEvent{static_cast<std::int32_t>(ch), scancode,
                                       static_cast<std::uint16_t>(shift ? KMOD_LSHIFT : 0)};
            return true;
        });
        if (found) return found;
    }
    return std::nullopt;
}

bool sameEntry(const ControllerContext& a, const ControllerContext& b) {
    return a.textEntry && b.textEntry && a.wordEntry == b.wordEntry && a.name == b.name &&
           a.screen == b.screen && a.keyboard == b.keyboard;
}

// The order of the result is letters, space, digits. With word entry and no keyboard that is 26 +
// 1 + 10 = 37 characters; without word entry only the ten digits remain.
std::vector<unsigned char> vornControllerCharacters(const ControllerContext& context) {
    std::vector<unsigned char> characters;
    if (context.wordEntry) {
        if (context.keyboard) {
            // Marking codes in a table removes duplicates and lets the loop below emit the letters
            // in ascending code order rather than in the order of the physical keys.
            std::array<bool, 256> seen{};
            forEachPhysicalKey([&](int scancode, unsigned ch) {
                const unsigned c = russianCharacter(*context.keyboard, scancode, ch, false);
                // Keeps only the upper half of the code page, so digits and ASCII punctuation that
                // keys produce do not end up among the letters.
                if (c >= 128 && c <= 255) seen[c] = true;
                return false;
            });
            for (unsigned c = 128; c < 256; ++c) {
                if (seen[c]) characters.push_back(static_cast<unsigned char>(c));
            }
        } else {
            for (unsigned char c = 'A'; c <= 'Z'; ++c) characters.push_back(c);
        }
        characters.push_back(' ');
    }
    for (unsigned char c = '0'; c <= '9'; ++c) characters.push_back(c);
    return characters;
}

std::optional<ControllerTypedKey> vornControllerTypedKey(unsigned char ch, const ControllerContext& context) {
    if (!context.keyboard) {
        const std::string text(1, static_cast<char>(ch));
        // The symbol is the lower-case letter and the text the capital: 'A' is 65 and gives symbol
        // 97, scan code 4 and text "A". For digits, '1' is 49 and gives scan code 30.
        if (ch >= 'A' && ch <= 'Z') return ControllerTypedKey{{ch + 32, ch - 61, 0}, text};
        if (ch >= '1' && ch <= '9') return ControllerTypedKey{{ch, ch - 19, 0}, text};
        if (ch == '0') return ControllerTypedKey{{'0', SDL_SCANCODE_0, 0}, text};
        if (ch == ' ') return ControllerTypedKey{{' ', SDL_SCANCODE_SPACE, 0}, text};
        return std::nullopt;
    }
    std::optional<ControllerTypedKey> found;
    // Only unshifted keys are searched, the same set vornControllerCharacters draws its letters
    // from. A character no such key produces gives an empty result.
    forEachPhysicalKey([&](int scancode, unsigned us) {
        if (russianCharacter(*context.keyboard, scancode, us, false) != ch) return false;
        // No text: the character comes from the Russian mapping of the key.
        found = ControllerTypedKey{{static_cast<std::int32_t>(us), scancode, 0}, std::string()};
        return true;
    });
    return found;
}

std::vector<ControllerKeyChange> ControllerTracker::button(std::int32_t instance, int button, bool down,
                                                           const Context& context) {
    std::vector<ControllerKeyChange> changes;
    const auto control = buttonControl(button);
    // Checked before instances_ is touched, so a button without a control creates no entry, and
    // the index stays inside the 32 flags.
    if (!control || button < 0 || button >= 32) return changes;
    Instance& state = instances_[instance];
    // A repeated report of the same state is dropped. Without this, change would count one button
    // twice and its key would stay held after the release.
    if (state.buttons[button] != down) {
        state.buttons[button] = down;
        change(*control, down, context, changes);
    }
    return changes;
}

std::vector<ControllerKeyChange> ControllerTracker::axis(std::int32_t instance, int axis, std::int32_t value,
                                                         const Context& context) {
    std::vector<ControllerKeyChange> changes;
    if (axis < 0 || axis > 5) return changes;
    Instance& state = instances_[instance];
    switch (axis) {
    // The right stick produces no key changes; its position is only stored for pointerAxes.
    case SDL_CONTROLLER_AXIS_RIGHTX: state.rightX = value; return changes;
    case SDL_CONTROLLER_AXIS_RIGHTY: state.rightY = value; return changes;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: {
        // The threshold depends on the current state: 20000 presses, 12000 then keeps the trigger
        // held, 10922 releases it, and 12000 does not press it again.
        const bool held = value > (state.leftTrigger ? kStickHold : kStickPress);
        if (held != state.leftTrigger) {
            state.leftTrigger = held;
            change(ControllerControl::LeftTrigger, held, context, changes);
        }
        return changes;
    }
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: {
        const bool held = value > (state.rightTrigger ? kStickHold : kStickPress);
        if (held != state.rightTrigger) {
            state.rightTrigger = held;
            // The right trigger stands for a click rather than a key, so it goes to the click
            // queue and leaves changes empty.
            click(held);
        }
        return changes;
    }
    default: break;
    }
    (axis == SDL_CONTROLLER_AXIS_LEFTX ? state.leftX : state.leftY) = value;
    // The 64-bit copies let the values be negated and added to below without overflow.
    const std::int64_t x = state.leftX;
    const std::int64_t y = state.leftY;
    if (state.directionActive) {
        std::int64_t along = 0;
        std::int64_t across = 0;
        switch (state.direction) {
        // SDL's vertical axis grows downwards, so Up is the negated y. along is the deflection in
        // the held direction and goes negative when the stick crosses to the other side.
        case ControllerControl::Up: along = -y; across = x; break;
        case ControllerControl::Down: along = y; across = x; break;
        case ControllerControl::Left: along = -x; across = y; break;
        default: along = x; across = y; break;
        }
        const std::int64_t side = std::llabs(across);
        // Keeps a held direction through sloppy diagonals. With Right held at x = 12000, y = 18000
        // passes because it is within 12000 + 6554 = 18554; y = 19000 does not, and Down takes
        // over.
        if (along > kStickHold && (side <= kStickPress || side <= along + kStickSlack)) return changes;
    }
    std::optional<ControllerControl> next;
    const std::int64_t ax = std::llabs(x);
    const std::int64_t ay = std::llabs(y);
    if (ax > kStickPress || ay > kStickPress) {
        // A tie goes to the vertical axis: x and y both at 20000 give Down.
        if (ax > ay) next = x < 0 ? ControllerControl::Left : ControllerControl::Right;
        else next = y < 0 ? ControllerControl::Up : ControllerControl::Down;
    }
    const std::optional<ControllerControl> previous =
        state.directionActive ? std::optional<ControllerControl>(state.direction) : std::nullopt;
    if (next == previous) return changes;
    // The old direction is released before the new one is pressed, so the changes come out in that
    // order and the two never overlap.
    if (previous) change(*previous, false, context, changes);
    state.directionActive = next.has_value();
    if (next) {
        state.direction = *next;
        change(*next, true, context, changes);
    }
    return changes;
}

std::vector<ControllerKeyChange> ControllerTracker::removed(std::int32_t instance) {
    std::vector<ControllerKeyChange> changes;
    const auto it = instances_.find(instance);
    if (it == instances_.end()) return changes;
    // Must come before the erase, since release works on the entry itself. Controls that another
    // controller also holds stay down, because change counts holders across all controllers.
    release(it->second, changes);
    instances_.erase(it);
    return changes;
}

// Text presses and clicks already queued are not dropped; they remain until takeTextPresses and
// takeClicks collect them.
std::vector<ControllerKeyChange> ControllerTracker::releaseAll() {
    std::vector<ControllerKeyChange> changes;
    for (auto& [id, state] : instances_) release(state, changes);
    instances_.clear();
    return changes;
}

// Undoes each hold of one controller separately. A D-pad button and the stick can both hold the
// same direction, and each added its own count, so each has to take it off. No context is needed,
// as releases use the key stored at the press.
void ControllerTracker::release(Instance& state, std::vector<ControllerKeyChange>& changes) {
    for (int b = 0; b < 32; ++b) {
        if (!state.buttons[b]) continue;
        if (const auto control = buttonControl(b)) change(*control, false, std::nullopt, changes);
    }
    if (state.directionActive) change(state.direction, false, std::nullopt, changes);
    if (state.leftTrigger) change(ControllerControl::LeftTrigger, false, std::nullopt, changes);
    if (state.rightTrigger) click(false);
    // Clears the flags so that a second release of the same state would not take the counts down
    // again.
    state = Instance{};
}

// Sits between physical controls and posted keys and counts on two levels: holders_ per control
// and scancodeHolders_ per key. A key goes down with its first holder and up with its last,
// whichever controllers they belong to.
void ControllerTracker::change(ControllerControl control, bool down, const Context& context,
                               std::vector<ControllerKeyChange>& changes) {
    const auto c = static_cast<std::size_t>(control);
    if (down) {
        // Counted before the context is checked, so a press that posts nothing still balances its
        // later release. D-pad Up together with stick Up makes the count 2 but posts one key.
        if (++holders_[c] != 1) return;
        if (!context) return;
        // Relies on the directions, A and B being the lowest values of ControllerControl, 0 to 5.
        const bool textControl = control <= ControllerControl::B;  // the D-pad, A and B
        if (context->textEntry && textControl) {
            // The context is copied with the press, so whoever takes it later sees the dialog it
            // was meant for. keys_ stays empty for this control, so its release posts no key.
            textPresses_.push_back(ControllerTextPress{control, *context});
            return;
        }
        const auto key = vornControllerKey(control, *context);
        // The event is remembered so the release matches the press even if the screen or dialog
        // has changed in between.
        keys_[c] = key ? vornControllerKeyEvent(*key, *context) : std::nullopt;
        if (const auto& event = keys_[c]) {
            if (++scancodeHolders_[event->scancode] == 1) {
                changes.push_back({event->sym, event->scancode, event->mod, true});
            }
            if (event->mod & KMOD_CTRL) ++controlKeys_;
        }
        return;
    }
    // A release without a counted press is ignored, which keeps the count from going negative.
    if (holders_[c] == 0) return;
    if (--holders_[c] != 0) return;
    // Copied before the slot is reset, since the rest of the release still needs it.
    const auto event = keys_[c];
    keys_[c].reset();
    if (!event) return;
    const auto it = scancodeHolders_.find(event->scancode);
    if (it != scancodeHolders_.end() && --it->second == 0) {
        scancodeHolders_.erase(it);
        changes.push_back({event->sym, event->scancode, event->mod, false});
    }
    // Strafe keys carry Ctrl only as a modifier, with no Ctrl press posted here. Once the last of
    // them is up, an explicit Ctrl release follows the arrow's own release.
    if ((event->mod & KMOD_CTRL) && controlKeys_ > 0 && --controlKeys_ == 0) {
        changes.push_back({SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0, false});
    }
}

// Right triggers of several controllers act as one button: only the first press queues true and
// only the last release queues false.
void ControllerTracker::click(bool press) {
    if (press) {
        if (++clickSources_ == 1) clicks_.push_back(true);
    } else if (clickSources_ > 0 && --clickSources_ == 0) {
        clicks_.push_back(false);
    }
}

// The exchange leaves the queue empty, so each press is handed out once.
std::vector<ControllerTextPress> ControllerTracker::takeTextPresses() { return std::exchange(textPresses_, {}); }

std::vector<bool> ControllerTracker::takeClicks() { return std::exchange(clicks_, {}); }

// A control counts as held even when it posted no key, for example one pressed without a context.
bool ControllerTracker::idle() const {
    for (int h : holders_) {
        if (h != 0) return false;
    }
    return scancodeHolders_.empty();
}

// Both axes come from one controller, the one with the larger single-axis deflection, and are
// never mixed. Starting at -1 lets a centred stick qualify; on a tie the lower instance id wins,
// as the map is ordered. With no controllers the result is 0, 0.
std::pair<std::int32_t, std::int32_t> ControllerTracker::pointerAxes() const {
    std::pair<std::int32_t, std::int32_t> best{0, 0};
    std::int64_t bestMagnitude = -1;
    for (const auto& [id, state] : instances_) {
        const std::int64_t m = std::max(magnitude(state.rightX), magnitude(state.rightY));
        if (m > bestMagnitude) {
            bestMagnitude = m;
            best = {state.rightX, state.rightY};
        }
    }
    return best;
}

}  // namespace kestrin
