// Key event to DOS code, input key and input action. The tables reproduce the
// DOS game's keyboard handler: Control variants of the special keys sit 64
// below their plain codes, function and cursor keys move to the 256 range as
// input keys, and letters fold to lower case.
#include "platform/keyboard_mapping.h"

#include <mutex>
#include <utility>

#include "input/input_keys.h"

namespace kestrin {

namespace vorn_russian_keys {

// A key event becomes a DOS code, then an input key, then, if a keyboard is installed, a remapped
// key, and at last an action chosen by the open dialog or the main screen. Without an installed
// keyboard the code comes from SDL's key symbol; with one it comes from the key's position,
// through the set-1 tables here, and falls back to the symbol. The installed keyboard is the
// shared state: it sits behind a mutex, and each event works on its own shared pointer to it. Text
// entry with a keyboard installed skips the remapping and reads the DOS code directly.
const std::array<std::uint8_t, 26> set1 = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A to M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N to Z
};

namespace {
// Builds the reverse of set1 with digits and punctuation added: the index is a set-1 code, the
// value the unshifted US character, with letters in upper case. Entries left at 0 mean the key has
// no character here.
constexpr std::array<std::uint8_t, 64> makePlain() {
    std::array<std::uint8_t, 64> table{};
    const char digits[] = "1234567890";
    // '1' lands at 2 and '0' at 11, the order in which set1Of numbers the digit row.
    for (int i = 0; i < 10; ++i) table[2 + i] = static_cast<std::uint8_t>(digits[i]);
    table[12] = '-';
    table[13] = '=';
    // The same numbers as set1. Change both together, or a letter key would find another letter's
    // character in this table.
    const std::uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) table[letters[i]] = static_cast<std::uint8_t>('A' + i);
    table[26] = '[';
    table[27] = ']';
    table[39] = ';';
    table[40] = '\'';
    table[41] = '`';
    table[43] = '\\';
    table[51] = ',';
    table[52] = '.';
    table[53] = '/';
    table[57] = ' ';
    return table;
}
}  // namespace

const std::array<std::uint8_t, 64> plain = makePlain();

}  // namespace vorn_russian_keys

namespace {

// A static inside the function is built on first use, so the lock is ready even for a call made
// while other globals are still being initialised.
std::mutex& keyboardLock() {
    static std::mutex lock;
    return lock;
}

// Hands out a reference to the shared slot itself, so the caller must hold keyboardLock() for as
// long as it uses it.
std::shared_ptr<const VornKeyboard>& keyboardSlot() {
    static std::shared_ptr<const VornKeyboard> keyboard;
    return keyboard;
}

// The mask covers the left and the right Control key; KMOD_SHIFT below does the same for Shift.
bool controlHeld(std::uint16_t mod) { return (mod & KMOD_CTRL) != 0; }
bool shiftHeld(std::uint16_t mod) { return (mod & KMOD_SHIFT) != 0; }

// Shifted symbol of a US punctuation key, 0 when the key is not one of them.
unsigned shiftedPunctuation(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_QUOTE: return '"';
    case SDLK_COMMA: return '<';
    // The value must not be 0: callers also take a nonzero result as the sign that the key is
    // punctuation, and minus would otherwise end up with no code.
    case SDLK_MINUS: return '-';  // the DOS game keeps minus with Shift
    case SDLK_PERIOD: return '>';
    case SDLK_SLASH: return '?';
    case SDLK_SEMICOLON: return ':';
    case SDLK_EQUALS: return '+';
    case SDLK_LEFTBRACKET: return '{';
    case SDLK_BACKSLASH: return '|';
    case SDLK_RIGHTBRACKET: return '}';
    case SDLK_BACKQUOTE: return '~';
    default: return 0;
    }
}

// Brackets and backslash give their ASCII control codes, for example '[' is 91 and 91 - 64 = 27,
// the same code as Escape. Other keys keep their plain symbol.
unsigned controlPunctuation(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_LEFTBRACKET: return 27;
    case SDLK_BACKSLASH: return 28;
    case SDLK_RIGHTBRACKET: return 29;
    case SDLK_BACKQUOTE: return 32;
    default: return static_cast<unsigned>(sym);
    }
}

// Plain DOS code of the special keys (Control variant 64 below), 0 otherwise.
unsigned specialKey(SDL_Keycode sym) {
    // Keypad digits share the codes of the cursor keys whatever the state of Num Lock. Keypad 5 is
    // absent because callers handle it themselves.
    switch (sym) {
    case SDLK_CAPSLOCK: return 252;
    case SDLK_SCROLLLOCK: return 250;
    case SDLK_NUMLOCKCLEAR: return 251;
    case SDLK_INSERT: case SDLK_KP_0: return 224;
    case SDLK_HOME: case SDLK_KP_7: return 220;
    case SDLK_END: case SDLK_KP_1: return 221;
    case SDLK_PAGEUP: case SDLK_KP_9: return 222;
    case SDLK_PAGEDOWN: case SDLK_KP_3: return 223;
    case SDLK_LEFT: case SDLK_KP_4: return 240;
    case SDLK_RIGHT: case SDLK_KP_6: return 241;
    case SDLK_UP: case SDLK_KP_8: return 242;
    case SDLK_DOWN: case SDLK_KP_2: return 243;
    default: return 0;
    }
}

// Keys whose code is the same with every modifier.
unsigned fixedKey(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_TAB: return 9;
    case SDLK_RETURN: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_KP_DIVIDE: return 47;
    case SDLK_KP_MULTIPLY: return 42;
    case SDLK_KP_MINUS: return 45;
    case SDLK_KP_PLUS: return 43;
    case SDLK_KP_ENTER: return 13;
    case SDLK_KP_EQUALS: return 61;
    default: return 0;
    }
}

// Set-1 code of an SDL scan code for the keys the Russian table covers; 0
// for other keys. The space bar is handled before this.
unsigned set1Of(SDL_Scancode scancode) {
    // SDL numbers the letter scan codes from A to Z without gaps, so the distance from A indexes
    // set1.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return vorn_russian_keys::set1[scancode - SDL_SCANCODE_A];
    }
    // SDL places 0 after 9, so key 1 gives 2, key 9 gives 10 and key 0 gives 11.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        return 2 + (scancode - SDL_SCANCODE_1);
    }
    switch (scancode) {
    case SDL_SCANCODE_MINUS: return 12;
    case SDL_SCANCODE_EQUALS: return 13;
    case SDL_SCANCODE_LEFTBRACKET: return 26;
    case SDL_SCANCODE_RIGHTBRACKET: return 27;
    case SDL_SCANCODE_BACKSLASH: return 43;
    case SDL_SCANCODE_SEMICOLON: return 39;
    case SDL_SCANCODE_APOSTROPHE: return 40;
    case SDL_SCANCODE_GRAVE: return 41;
    case SDL_SCANCODE_COMMA: return 51;
    case SDL_SCANCODE_PERIOD: return 52;
    case SDL_SCANCODE_SLASH: return 53;
    default: return 0;
    }
}

// US shifted symbol of a set-1 key for Control in the Russian mode; 0 when
// the key has none.
unsigned russianControlSymbol(unsigned s) {
    // The string starts at set-1 code 2: code 2 gives '!' and code 11 gives ')'. Minus, code 12,
    // has no entry, so the caller keeps its plain character.
    if (s >= 2 && s <= 11) return static_cast<unsigned char>("!@#$%^&*()"[s - 2]);
    switch (s) {
    case 13: return '+';
    case 26: return '{';
    case 27: return '}';
    case 39: return ':';
    case 40: return '"';
    case 41: return '~';
    case 43: return '|';
    case 51: return '<';
    case 52: return '>';
    case 53: return '?';
    default: return 0;
    }
}

// The lower-case letters lie in two separate runs while their capitals form one: 160 becomes 128,
// 175 becomes 143, 224 becomes 144 and 239 becomes 159. Codes outside both runs come back
// unchanged.
unsigned upperCyrillic(unsigned c) {
    if (c >= 160 && c <= 175) return c - 32;
    if (c >= 224 && c <= 239) return c - 80;
    return c;
}

// Key-code fallback of the Russian mode: no Control variants.
unsigned russianFallback(SDL_Keycode sym, std::uint16_t mod) {
    // Reached when the key's position gave neither a letter nor a plain character. Letters come
    // out in upper case, as in vornUsDosCode.
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<unsigned>(sym - SDLK_a + 'A');
    if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<unsigned>(sym);
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return 201 + static_cast<unsigned>(sym - SDLK_F1);
    if (shiftedPunctuation(sym) != 0) return static_cast<unsigned>(sym);
    if (sym == SDLK_KP_5) return controlHeld(mod) ? 37 : 53;
    if (const unsigned fixed = fixedKey(sym)) return fixed;
    return specialKey(sym);
}

// A key the dialog accepts by itself wins over the any-key rule, so it arrives as that key and not
// as a mere acknowledgement. Keys that match neither rule give no action.
std::optional<InputAction> dialogRule(const DialogInput& dialog, unsigned key) {
    if (dialog.accepts(key)) return DialogKeyAction{key};
    if (dialog.anyKey) {
        if (dialog.rawKeys) return DialogKeyAction{key};
        return AcknowledgeAction{};
    }
    return std::nullopt;
}

std::optional<InputAction> textOf(unsigned byte) {
    // Builds a string of exactly one byte, so a code above 127 stays a single DOS byte and is not
    // UTF-8.
    return TextInputAction{std::string(1, static_cast<char>(static_cast<unsigned char>(byte)))};
}

// Keys without a dialog, by main screen.
std::optional<InputAction> screenKey(unsigned k, MainScreen screen) {
    const bool none = screen == MainScreen::None;
    const bool exploration = screen == MainScreen::Exploration;
    const bool combat = screen == MainScreen::Combat;
    // The answer for keys without a meaning of their own on this screen: exploration receives the
    // key itself, other screens receive nothing.
    const std::optional<InputAction> key =
        exploration ? std::optional<InputAction>(ExplorationKeyAction{k}) : std::nullopt;
    // Applies on every main screen and gives member 0 for F1 up to 5 for F6.
    if (k >= InputKey::F1 && k <= InputKey::F6) return SelectMemberAction{k - InputKey::F1};
    // Letter cases are in lower case because vornInputKeyOfDosCode folds them; an upper-case case
    // label would not match a typed letter.
    switch (k) {
    case InputKey::Tab: return ControlPanelAction{};
    case InputKey::Enter:
        if (none) return AcknowledgeAction{};
        return key;
    case InputKey::Escape: return CancelInteractionAction{};
    case InputKey::Space:
        if (combat) return std::nullopt;
        return InteractionAction{true, false};
    case '=': return ToggleAutomapAction{};
    case 'a': return combat ? std::optional<InputAction>(AttackAction{}) : key;
    case 'b':
        if (exploration) return BashAction{};
        return BlockAction{};
    case 'c': return CastSpellAction{};
    case 'd': return combat ? std::nullopt : std::optional<InputAction>(DismissAction{});
    case 'f': return combat ? std::optional<InputAction>(QuickFightAction{}) : key;
    case 'i': return InfoAction{};
    case 'm': return MapAction{};
    case 'n': return none ? std::optional<InputAction>(NoAction{}) : key;
    case 'o': return combat ? std::optional<InputAction>(QuickFightOptionsAction{}) : key;
    case 'q': return QuickReferenceAction{};
    case 'r':
        if (combat) return RevisitCompletedAction{};
        return RestAction{};
    case 's': return combat ? std::nullopt : std::optional<InputAction>(ShootAction{});
    case 'u': return exploration ? key : std::optional<InputAction>(UseItemAction{});
    case 'v': return combat ? std::nullopt : std::optional<InputAction>(QuestsAction{});
    case 'w': return WaitAction{};
    case 'y': return none ? std::optional<InputAction>(YesAction{}) : key;
    case InputKey::ControlLeft: return NavigationAction{NavigationAction::StrafeLeft};
    case InputKey::ControlRight: return NavigationAction{NavigationAction::StrafeRight};
    case InputKey::F9: return SaveGameAction{};
    case InputKey::Up: return NavigationAction{NavigationAction::Forward};
    case InputKey::Down: return NavigationAction{NavigationAction::Back};
    case InputKey::Left: return NavigationAction{NavigationAction::TurnLeft};
    case InputKey::Right: return NavigationAction{NavigationAction::TurnRight};
    default: break;
    }
    // Slots count from 0: '1' gives 0 and '9' gives 8. '0' is outside the range and falls to the
    // general answer.
    if (k >= '1' && k <= '9') {
        if (exploration) return key;
        return SelectInventorySlotAction{k - '1'};
    }
    return key;
}

}  // namespace

// The pointer is copied under the lock, so a keyboard in use stays alive even if another thread
// installs a new one meanwhile.
std::shared_ptr<const VornKeyboard> vornActiveKeyboard() {
    std::lock_guard<std::mutex> guard(keyboardLock());
    return keyboardSlot();
}

// The swap leaves the earlier keyboard in the parameter, which is returned so that the caller can
// put it back later. Installing null selects the US path.
std::shared_ptr<const VornKeyboard> vornInstallKeyboard(std::shared_ptr<const VornKeyboard> keyboard) {
    std::lock_guard<std::mutex> guard(keyboardLock());
    std::swap(keyboardSlot(), keyboard);
    return keyboard;
}

// Control is tested before Shift, so with both held the Control code wins. A result of 0 means the
// key has no DOS code.
unsigned vornUsDosCode(SDL_Keycode sym, std::uint16_t mod) {
    const bool control = controlHeld(mod);
    const bool shift = shiftHeld(mod);
    if (sym >= SDLK_a && sym <= SDLK_z) {
        // Caps Lock and Shift are ignored: the game reads upper case.
        if (control) return static_cast<unsigned>(sym - SDLK_a + 1);
        return static_cast<unsigned>(sym - SDLK_a + 'A');
    }
    if (sym >= SDLK_0 && sym <= SDLK_9) {
        // The string is indexed by the digit itself, so it starts with the symbol of 0: Shift with
        // 2 gives '@'.
        if (!control && shift) return static_cast<unsigned char>(")!@#$%^&*("[sym - SDLK_0]);
        return static_cast<unsigned>(sym);
    }
    if (const unsigned shifted = shiftedPunctuation(sym)) {
        if (control) return controlPunctuation(sym);
        return shift ? shifted : static_cast<unsigned>(sym);
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        const unsigned index = static_cast<unsigned>(sym - SDLK_F1);
        // F1 gives 201 plain and 137 with Control, F10 gives 210 and 146.
        return control ? 137 + index : 201 + index;
    }
    if (sym == SDLK_KP_5) return (!control && shift) ? 37 : 53;
    if (const unsigned fixed = fixedKey(sym)) return fixed;
    // Home is 220, so Control with Home gives 156. The fixed keys are answered before this and so
    // never lose 64.
    if (const unsigned special = specialKey(sym)) return control ? special - 64 : special;
    return 0;
}

unsigned vornRussianDosCode(const VornKeyboard& keyboard, SDL_Keycode sym, SDL_Scancode scancode,
                            std::uint16_t mod) {
    // A scan code of 0 or above 511 does not name a usable position, so SDL is asked which
    // position carries the symbol in the current layout.
    if (scancode == 0 || static_cast<unsigned>(scancode) > 511) scancode = SDL_GetScancodeFromKey(sym);
    if (scancode == SDL_SCANCODE_SPACE) return 32;
    const bool control = controlHeld(mod);
    const bool shift = shiftHeld(mod);
    if (const unsigned s = set1Of(scancode)) {
        // A nonzero letter means the installed keyboard has its own character at this position.
        // Shift is tested first here, so Shift with Control gives the capital and not the Control
        // symbol.
        if (const unsigned c = keyboard.letter(s)) {
            if (shift) return upperCyrillic(c);
            if (control) {
                const unsigned symbol = russianControlSymbol(s);
                return symbol != 0 ? symbol : c;
            }
            return c;
        }
        const unsigned p = s < vorn_russian_keys::plain.size() ? vorn_russian_keys::plain[s] : 0;
        if (p != 0) {
            // Shift alone does not alter these keys, and together with Control it also cancels the
            // symbol. Control with 1 gives '!', Shift with 1 stays '1'.
            if (!shift && control) {
                const unsigned symbol = russianControlSymbol(s);
                return symbol != 0 ? symbol : p;
            }
            return p;
        }
    }
    return russianFallback(sym, mod);
}

unsigned vornInputKeyOfDosCode(unsigned d) {
    // Maps 201 to 209 onto F1 to F9 by offset, which relies on consecutive input keys: 203 gives
    // F1 + 2.
    if (d >= 201 && d <= 209) return InputKey::F1 + (d - 201);
    switch (d) {
    case 210: return 0;  // F10 has no input key
    case 220: return InputKey::Home;
    case 221: return InputKey::End;
    case 222: return InputKey::PageUp;
    case 223: return InputKey::PageDown;
    case 240: return InputKey::Left;
    case 241: return InputKey::Right;
    case 242: return InputKey::Up;
    case 243: return InputKey::Down;
    default: break;
    }
    // Moves the DOS upper case to lower case, 'A' 65 to 97. Codes not named above, the Control
    // variants among them, pass through unchanged.
    if (d >= 'A' && d <= 'Z') return d + 32;
    return d;
}

// Without a keyboard, a table name or a key, the key comes back as it is; 0 in particular stays 0,
// which keyAction reads as no key.
unsigned vornRemapKey(const VornKeyboard* keyboard, const char* name, unsigned key) {
    if (keyboard == nullptr || name == nullptr || key == 0) return key;
    return keyboard->translate(name, key);
}

namespace {
// Takes the keyboard as an argument so that a caller can use one and the same keyboard for the DOS
// code and for the remapping that follows.
unsigned dosCodeWith(const VornKeyboard* keyboard, const SDL_KeyboardEvent& event) {
    if (keyboard) return vornRussianDosCode(*keyboard, event.keysym.sym, event.keysym.scancode, event.keysym.mod);
    return vornUsDosCode(event.keysym.sym, event.keysym.mod);
}
}  // namespace

unsigned dosCode(const SDL_KeyboardEvent& event) {
    // The temporary shared pointer lives until the whole expression ends, so the raw pointer stays
    // valid during the call.
    return dosCodeWith(vornActiveKeyboard().get(), event);
}

unsigned inputKey(const SDL_KeyboardEvent& event) { return vornInputKeyOfDosCode(dosCode(event)); }

unsigned inputKey(const SDL_KeyboardEvent& event, const InputContext& context) {
    // Held in a local so that both steps below see the same keyboard, even if another is installed
    // between them.
    const auto keyboard = vornActiveKeyboard();
    return vornRemapKey(keyboard.get(), vornKeyTableName(context),
                        vornInputKeyOfDosCode(dosCodeWith(keyboard.get(), event)));
}

std::optional<InputAction> keyAction(const SDL_KeyboardEvent& event, const InputContext& context) {
    const auto keyboard = vornActiveKeyboard();
    const DialogInput* dialog = context.dialog.get();
    if (keyboard && dialog && dialog->acceptsText) {
        // Russian text entry works on the DOS code so Cyrillic bytes survive.
        const unsigned d = vornRussianDosCode(*keyboard, event.keysym.sym, event.keysym.scancode,
                                              event.keysym.mod);
        // Enter, Escape and Backspace go to the dialog's own rules before any text check, since
        // 13, 27 and 8 are commands and not characters.
        if (d == 13 || d == 27 || d == 8) return dialogRule(*dialog, d);
        if (dialog->extendedText) {
            // Must come before the range test, which would otherwise enter 240 as a character.
            if (d == 240) return dialogRule(*dialog, InputKey::Backspace);  // Left erases
            if (d >= 32 && d <= 255) return textOf(d);
            return std::nullopt;
        }
        // A field without extended text takes ASCII only; other codes are turned into input keys
        // and offered to the dialog.
        if (d >= 32 && d <= 126) return textOf(d);
        const unsigned k = vornInputKeyOfDosCode(d);
        if (k == 0) return std::nullopt;
        return dialogRule(*dialog, k);
    }
    const unsigned k = vornRemapKey(keyboard.get(), vornKeyTableName(context),
                                    vornInputKeyOfDosCode(dosCodeWith(keyboard.get(), event)));
    // Stops keys without a code, such as F10, before an any-key dialog could take them for an
    // answer.
    if (k == 0) return std::nullopt;
    if (dialog) {
        // Here text is taken from the folded and remapped key, so an unremapped letter arrives in
        // lower case whether or not Shift is held.
        if (context.textKeys && dialog->acceptsText && k >= 32 && k <= 126) return textOf(k);
        // A page that reads raw keys keeps Tab for the event, which holds it
        // for after the page.
        if (k == InputKey::Tab && context.tabOpensPanel && !dialog->accepts(k) &&
            !(dialog->anyKey && dialog->rawKeys)) {
            return ControlPanelAction{};
        }
        return dialogRule(*dialog, k);
    }
    return screenKey(k, context.screen);
}

// Either Alt key counts, and further modifiers held with it do not matter.
bool fullscreenToggleKey(int sym, unsigned short mod) {
    return (mod & KMOD_ALT) != 0 && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER);
}

bool pictureFilterKey(int sym) { return sym == SDLK_F11; }

}  // namespace kestrin
