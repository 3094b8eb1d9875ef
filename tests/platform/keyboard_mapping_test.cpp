// Keyboard mapping: DOS codes of the US and Russian modes, input keys, and the
// actions each key gives on every kind of screen and in dialogs.
#include "platform/keyboard_mapping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "input/input_keys.h"

namespace kestrin {
namespace {

// Builds SDL key-down events by hand and checks what the keyboard mapping makes of them. One event
// can be read at three levels: dosCode gives its DOS code, inputKey folds that into the key that
// screens and dialogs compare with, and keyAction turns it into an action according to the
// InputContext. The Russian tests install a layout with KeyboardLayoutScope; the mapping functions
// take no layout argument but read the active one, so a scope has to live as long as the checks
// that need it. The US tests expect no layout to be active.
SDL_KeyboardEvent key(SDL_Keycode sym, std::uint16_t mod = 0, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    SDL_KeyboardEvent event{};
    event.type = SDL_KEYDOWN;
    event.state = SDL_PRESSED;
    event.keysym.sym = sym;
    event.keysym.mod = mod;
    event.keysym.scancode = scancode;
    return event;
}

// Makes failure messages readable: the variant's index comes first, then the value for the four
// kinds unpacked here. DialogKeyAction{27} ends in "key 27". Actions that carry something else,
// such as SelectMemberAction, show their index alone, so look at the table row for the slot or
// member.
std::string describeKeyAction(const std::optional<InputAction>& action) {
    if (!action) return "nothing";
    std::string text = "index " + std::to_string(action->index());
    if (auto* nav = std::get_if<NavigationAction>(&*action)) text += " kind " + std::to_string(nav->kind);
    if (auto* k = std::get_if<ExplorationKeyAction>(&*action)) text += " key " + std::to_string(k->key);
    if (auto* k = std::get_if<DialogKeyAction>(&*action)) text += " key " + std::to_string(k->key);
    // The cast keeps bytes above 127 positive where char is signed: 0xA0 prints as 160, not -96.
    if (auto* t = std::get_if<TextInputAction>(&*action)) text += " text " + std::to_string(static_cast<unsigned char>(t->text[0]));
    return text;
}

InputContext screenInput(MainScreen screen) {
    InputContext context;
    context.screen = screen;
    return context;
}

TEST(KeyboardMapping, usDosCodes) {
    struct Case { SDL_Keycode sym; std::uint16_t mod; unsigned dos; };
    // Letters give their capital's code with or without Shift or Caps Lock, and Control turns them
    // into 1 to 26. Control also beats Shift: 5 with both stays '5'. Function, lock and cursor
    // keys drop by 64 under Control, so F1 goes from 201 to 137 and Left from 240 to 176. Keypad
    // digits act as cursor keys, except 5, which types '5', or '%' (37) with Shift. A code of 0
    // means the key has no DOS code.
    const Case cases[] = {
        {SDLK_a, 0, 65}, {SDLK_a, KMOD_LSHIFT, 65}, {SDLK_a, KMOD_CAPS, 65}, {SDLK_z, 0, 90},
        {SDLK_a, KMOD_LCTRL, 1}, {SDLK_z, KMOD_RCTRL, 26},
        {SDLK_0, 0, '0'}, {SDLK_9, 0, '9'}, {SDLK_0, KMOD_LSHIFT, ')'}, {SDLK_1, KMOD_RSHIFT, '!'},
        {SDLK_2, KMOD_LSHIFT, '@'}, {SDLK_6, KMOD_LSHIFT, '^'}, {SDLK_9, KMOD_LSHIFT, '('},
        {SDLK_5, KMOD_LCTRL, '5'}, {SDLK_5, KMOD_LCTRL | KMOD_LSHIFT, '5'},
        {SDLK_QUOTE, 0, '\''}, {SDLK_QUOTE, KMOD_LSHIFT, '"'}, {SDLK_COMMA, KMOD_LSHIFT, '<'},
        {SDLK_MINUS, 0, '-'}, {SDLK_MINUS, KMOD_LSHIFT, '-'}, {SDLK_PERIOD, KMOD_LSHIFT, '>'},
        {SDLK_SLASH, KMOD_LSHIFT, '?'}, {SDLK_SEMICOLON, KMOD_LSHIFT, ':'}, {SDLK_EQUALS, 0, '='},
        {SDLK_EQUALS, KMOD_LSHIFT, '+'}, {SDLK_LEFTBRACKET, KMOD_LSHIFT, '{'},
        {SDLK_BACKSLASH, KMOD_LSHIFT, '|'}, {SDLK_RIGHTBRACKET, KMOD_LSHIFT, '}'},
        {SDLK_BACKQUOTE, KMOD_LSHIFT, '~'},
        {SDLK_LEFTBRACKET, KMOD_LCTRL, 27}, {SDLK_BACKSLASH, KMOD_LCTRL, 28},
        {SDLK_RIGHTBRACKET, KMOD_LCTRL, 29}, {SDLK_BACKQUOTE, KMOD_LCTRL, 32},
        {SDLK_COMMA, KMOD_LCTRL, ','}, {SDLK_EQUALS, KMOD_LCTRL | KMOD_LSHIFT, '='},
        {SDLK_TAB, 0, 9}, {SDLK_RETURN, KMOD_LSHIFT, 13}, {SDLK_BACKSPACE, KMOD_LCTRL, 8},
        {SDLK_ESCAPE, 0, 27}, {SDLK_SPACE, KMOD_LCTRL, 32},
        {SDLK_F1, 0, 201}, {SDLK_F10, KMOD_LSHIFT, 210}, {SDLK_F1, KMOD_LCTRL, 137}, {SDLK_F10, KMOD_RCTRL, 146},
        {SDLK_CAPSLOCK, 0, 252}, {SDLK_CAPSLOCK, KMOD_LCTRL, 188},
        {SDLK_SCROLLLOCK, KMOD_LSHIFT, 250}, {SDLK_SCROLLLOCK, KMOD_LCTRL, 186},
        {SDLK_NUMLOCKCLEAR, 0, 251}, {SDLK_NUMLOCKCLEAR, KMOD_LCTRL, 187},
        {SDLK_INSERT, 0, 224}, {SDLK_KP_0, KMOD_LCTRL, 160},
        {SDLK_HOME, 0, 220}, {SDLK_KP_7, KMOD_LCTRL, 156}, {SDLK_END, 0, 221}, {SDLK_KP_1, KMOD_LCTRL, 157},
        {SDLK_PAGEUP, 0, 222}, {SDLK_KP_9, KMOD_LCTRL, 158}, {SDLK_PAGEDOWN, 0, 223}, {SDLK_KP_3, KMOD_LCTRL, 159},
        {SDLK_LEFT, 0, 240}, {SDLK_KP_4, 0, 240}, {SDLK_LEFT, KMOD_LCTRL, 176},
        {SDLK_RIGHT, 0, 241}, {SDLK_KP_6, KMOD_LCTRL, 177}, {SDLK_UP, KMOD_LSHIFT, 242},
        {SDLK_KP_8, KMOD_LCTRL, 178}, {SDLK_DOWN, 0, 243}, {SDLK_KP_2, KMOD_RCTRL, 179},
        {SDLK_KP_5, 0, 53}, {SDLK_KP_5, KMOD_LSHIFT, 37}, {SDLK_KP_5, KMOD_LCTRL, 53},
        {SDLK_KP_5, KMOD_LCTRL | KMOD_LSHIFT, 53},
        {SDLK_KP_DIVIDE, 0, 47}, {SDLK_KP_MULTIPLY, KMOD_LCTRL, 42}, {SDLK_KP_MINUS, 0, 45},
        {SDLK_KP_PLUS, KMOD_LSHIFT, 43}, {SDLK_KP_ENTER, 0, 13}, {SDLK_KP_EQUALS, 0, 61},
        {SDLK_DELETE, 0, 0}, {SDLK_F11, 0, 0}, {SDLK_F12, 0, 0}, {SDLK_PRINTSCREEN, 0, 0},
        {SDLK_PAUSE, 0, 0}, {SDLK_KP_PERIOD, 0, 0}, {SDLK_LSHIFT, 0, 0}, {SDLK_RALT, 0, 0},
        {SDLK_HASH, 0, 0},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row, named by
    // key and modifier.
    for (const Case& c : cases) {
        EXPECT_EQ(dosCode(key(c.sym, c.mod)), c.dos) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
}

TEST(KeyboardMapping, inputKeysFoldLettersAndMoveFunctionAndCursorKeys) {
    struct Case { SDL_Keycode sym; std::uint16_t mod; unsigned input; };
    // Letters become lower case (65 to 97), and F1 to F9 move from 201..209 to 256..264, while F10
    // has no input key at all. The cursor keys do not move by one fixed step: Up goes from 242 to
    // 272, but Left from 240 to 274. Control variants such as 137 and 176, and Insert at 224, keep
    // their DOS codes.
    const Case cases[] = {
        {SDLK_a, 0, 97}, {SDLK_a, KMOD_LSHIFT, 97}, {SDLK_a, KMOD_CAPS, 97},
        {SDLK_F1, 0, 256}, {SDLK_F9, 0, 264}, {SDLK_F10, 0, 0}, {SDLK_F1, KMOD_LCTRL, 137},
        {SDLK_HOME, 0, 278}, {SDLK_END, 0, 279}, {SDLK_PAGEUP, 0, 276}, {SDLK_PAGEDOWN, 0, 277},
        {SDLK_LEFT, 0, 274}, {SDLK_RIGHT, 0, 275}, {SDLK_UP, 0, 272}, {SDLK_DOWN, 0, 273},
        {SDLK_LEFT, KMOD_LCTRL, 176}, {SDLK_RIGHT, KMOD_RCTRL, 177}, {SDLK_INSERT, 0, 224},
        {SDLK_1, KMOD_LSHIFT, '!'}, {SDLK_RETURN, 0, 13},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inputKey(key(c.sym, c.mod)), c.input) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
}

TEST(KeyboardMapping, screenKeysOnEveryMainScreen) {
    using A = std::optional<InputAction>;
    // An empty optional: the key gives no action on that screen.
    const A none;
    auto exploreKey = [](unsigned k) { return A(ExplorationKeyAction{k}); };
    struct Case { SDL_Keycode sym; std::uint16_t mod; A title, exploration, combat; };
    // The exploration screen passes keys it has no action for as ExplorationKeyAction with the
    // input key, so F7 arrives as 262 (256 + 6) and Control+A as 1. The other two screens give
    // nothing for such keys. The same key may also differ by screen: B blocks on the title and in
    // combat but bashes in exploration. Slots and members count from 0, so 1 picks slot 0 and F6
    // member 5. F10 and Delete have input key 0 and so do nothing anywhere.
    const Case cases[] = {
        {SDLK_TAB, 0, ControlPanelAction{}, ControlPanelAction{}, ControlPanelAction{}},
        {SDLK_RETURN, 0, AcknowledgeAction{}, exploreKey(13), none},
        {SDLK_ESCAPE, 0, CancelInteractionAction{}, CancelInteractionAction{}, CancelInteractionAction{}},
        {SDLK_SPACE, 0, InteractionAction{true, false}, InteractionAction{true, false}, none},
        {SDLK_EQUALS, 0, ToggleAutomapAction{}, ToggleAutomapAction{}, ToggleAutomapAction{}},
        {SDLK_1, 0, SelectInventorySlotAction{0}, exploreKey('1'), SelectInventorySlotAction{0}},
        {SDLK_9, 0, SelectInventorySlotAction{8}, exploreKey('9'), SelectInventorySlotAction{8}},
        {SDLK_0, 0, none, exploreKey('0'), none},
        {SDLK_a, 0, none, exploreKey('a'), AttackAction{}},
        {SDLK_b, 0, BlockAction{}, BashAction{}, BlockAction{}},
        {SDLK_c, 0, CastSpellAction{}, CastSpellAction{}, CastSpellAction{}},
        {SDLK_d, 0, DismissAction{}, DismissAction{}, none},
        {SDLK_e, 0, none, exploreKey('e'), none},
        {SDLK_f, 0, none, exploreKey('f'), QuickFightAction{}},
        {SDLK_i, 0, InfoAction{}, InfoAction{}, InfoAction{}},
        {SDLK_m, 0, MapAction{}, MapAction{}, MapAction{}},
        {SDLK_n, 0, NoAction{}, exploreKey('n'), none},
        {SDLK_o, 0, none, exploreKey('o'), QuickFightOptionsAction{}},
        {SDLK_q, 0, QuickReferenceAction{}, QuickReferenceAction{}, QuickReferenceAction{}},
        {SDLK_r, 0, RestAction{}, RestAction{}, RevisitCompletedAction{}},
        {SDLK_s, 0, ShootAction{}, ShootAction{}, none},
        {SDLK_u, 0, UseItemAction{}, exploreKey('u'), UseItemAction{}},
        {SDLK_v, 0, QuestsAction{}, QuestsAction{}, none},
        {SDLK_w, 0, WaitAction{}, WaitAction{}, WaitAction{}},
        {SDLK_y, KMOD_LSHIFT, YesAction{}, exploreKey('y'), none},
        {SDLK_LEFT, KMOD_LCTRL, NavigationAction{4}, NavigationAction{4}, NavigationAction{4}},
        {SDLK_RIGHT, KMOD_RCTRL, NavigationAction{5}, NavigationAction{5}, NavigationAction{5}},
        {SDLK_F9, 0, SaveGameAction{}, SaveGameAction{}, SaveGameAction{}},
        {SDLK_UP, 0, NavigationAction{2}, NavigationAction{2}, NavigationAction{2}},
        {SDLK_KP_2, 0, NavigationAction{3}, NavigationAction{3}, NavigationAction{3}},
        {SDLK_LEFT, 0, NavigationAction{0}, NavigationAction{0}, NavigationAction{0}},
        {SDLK_RIGHT, 0, NavigationAction{1}, NavigationAction{1}, NavigationAction{1}},
        {SDLK_F1, 0, SelectMemberAction{0}, SelectMemberAction{0}, SelectMemberAction{0}},
        {SDLK_F6, 0, SelectMemberAction{5}, SelectMemberAction{5}, SelectMemberAction{5}},
        {SDLK_F7, 0, none, exploreKey(262), none},
        {SDLK_F8, 0, none, exploreKey(263), none},
        {SDLK_F10, 0, none, none, none},
        {SDLK_HOME, 0, none, exploreKey(278), none},
        {SDLK_a, KMOD_LCTRL, none, exploreKey(1), none},
        {SDLK_DELETE, 0, none, none, none},
    };
    for (const Case& c : cases) {
        // MainScreen::None stands for the title column. This array and the next run in parallel,
        // so a new screen needs its entry at the same place in both, and the loop bound raised;
        // the index is what the message prints as the screen.
        const MainScreen screens[] = {MainScreen::None, MainScreen::Exploration, MainScreen::Combat};
        const A* expected[] = {&c.title, &c.exploration, &c.combat};
        for (int i = 0; i < 3; ++i) {
            const A got = keyAction(key(c.sym, c.mod), screenInput(screens[i]));
            EXPECT_EQ(got, *expected[i]) << SDL_GetKeyName(c.sym) << " mod " << c.mod << " screen " << i
                                         << ": got " << describeKeyAction(got) << ", want " << describeKeyAction(*expected[i]);
        }
    }
}

// A dialog taking `keys`, any key (`anyKey`) or every key raw (`raw`).
std::shared_ptr<DialogInput> dialog(std::vector<std::uint32_t> keys, bool anyKey, bool raw) {
    // Only the fields that decide the plain dialog rule are set. Dialogs with text entry or a name
    // are built in the tests that need them.
    auto d = std::make_shared<DialogInput>();
    d->keys = std::move(keys);
    d->anyKey = anyKey;
    d->rawKeys = raw;
    return d;
}

TEST(KeyboardMapping, dialogRule) {
    using A = std::optional<InputAction>;
    struct Case { std::shared_ptr<DialogInput> dialog; SDL_Keycode sym; A expected; };
    // Keys are matched as input keys, not DOS codes: Y is listed as lower-case 'y' though its DOS
    // code is 'Y', and F6 as 261 (256 + 5). A listed key is delivered as itself before anyKey is
    // considered. Raw keys come ahead of the acknowledgement, so with both flags set Escape
    // arrives as 27. F10 has no input key, and even a raw dialog gets nothing for it.
    const Case cases[] = {
        {dialog({'y', 'n', 27}, false, false), SDLK_y, DialogKeyAction{'y'}},
        {dialog({'y', 'n', 27}, false, false), SDLK_ESCAPE, DialogKeyAction{27}},
        // unlisted key, no anyKey, no text entry: nothing, whatever the screen
        {dialog({'y', 'n', 27}, false, false), SDLK_r, A()},
        {dialog({'y', 'n', 27}, false, false), SDLK_F9, A()},
        // anyKey without raw keys: an unlisted key acknowledges, even Escape
        {dialog({'y'}, true, false), SDLK_ESCAPE, AcknowledgeAction{}},
        {dialog({'y'}, true, false), SDLK_y, DialogKeyAction{'y'}},
        {dialog({}, true, true), SDLK_ESCAPE, DialogKeyAction{27}},
        {dialog({}, true, true), SDLK_UP, DialogKeyAction{272}},
        {dialog({256, 261}, false, false), SDLK_F6, DialogKeyAction{261}},
        {dialog({}, true, true), SDLK_F10, A()},
    };
    // The results must be the same on each screen, since an open dialog replaces the screen's own
    // bindings. Otherwise R would rest and F9 would save behind a yes/no question.
    for (MainScreen screen : {MainScreen::None, MainScreen::Exploration, MainScreen::Combat}) {
        for (const Case& c : cases) {
            InputContext context = screenInput(screen);
            context.dialog = c.dialog;
            const A got = keyAction(key(c.sym), context);
            EXPECT_EQ(got, c.expected) << SDL_GetKeyName(c.sym) << ": got " << describeKeyAction(got);
        }
    }
}

// On a game's screens Tab asks for the control panel over any dialog that
// does not take Tab itself, an acknowledgement among them; a page that reads
// raw keys keeps it, as it keeps every key. Elsewhere (the title, a
// cutscene) a dialog keeps its rule.
TEST(KeyboardMapping, tabAsksForTheControlPanelOverAGamesDialogs) {
    using A = std::optional<InputAction>;
    struct Case { std::shared_ptr<DialogInput> dialog; bool game; A expected; };
    // Tab's input key is 9. A dialog that lists 9 or reads raw keys gets it even in a game; in the
    // other game rows the panel comes before both the "unlisted key gives nothing" rule and
    // anyKey's acknowledgement.
    const Case cases[] = {
        {dialog({'y', 'n', 27}, false, false), true, ControlPanelAction{}},
        {dialog({'y', 'n', 27}, false, false), false, A()},
        {dialog({'y'}, true, false), true, ControlPanelAction{}},
        {dialog({'y'}, true, false), false, AcknowledgeAction{}},
        {dialog({}, true, true), true, DialogKeyAction{9}},
        {dialog({9, 27}, false, false), true, DialogKeyAction{9}},
    };
    for (const Case& c : cases) {
        InputContext context = screenInput(MainScreen::None);
        context.dialog = c.dialog;
        // This flag alone separates the game rows from the others: the screen stays None
        // throughout, so the panel rule cannot be depending on the screen.
        context.tabOpensPanel = c.game;
        const A got = keyAction(key(SDLK_TAB), context);
        EXPECT_EQ(got, c.expected) << "game " << c.game << ": got " << describeKeyAction(got);
    }
}

TEST(KeyboardMapping, textKeysTypeLowerCasePrintables) {
    auto d = std::make_shared<DialogInput>();
    d->acceptsText = true;
    // Backspace, Enter and Escape are listed, so they reach the dialog as keys while printable
    // ones are typed. Up, with input key 272, is neither listed nor printable and is swallowed.
    d->keys = {8, 13, 27};
    InputContext context;
    context.dialog = d;
    context.textKeys = true;
    EXPECT_EQ(keyAction(key(SDLK_a, KMOD_LSHIFT), context), InputAction(TextInputAction{"a"}));
    EXPECT_EQ(keyAction(key(SDLK_1, KMOD_LSHIFT), context), InputAction(TextInputAction{"!"}));
    EXPECT_EQ(keyAction(key(SDLK_SPACE), context), InputAction(TextInputAction{" "}));
    EXPECT_EQ(keyAction(key(SDLK_RETURN), context), InputAction(DialogKeyAction{13}));
    EXPECT_EQ(keyAction(key(SDLK_BACKSPACE), context), InputAction(DialogKeyAction{8}));
    EXPECT_EQ(keyAction(key(SDLK_UP), context), std::nullopt);
    // Without the context's text keys the dialog rule applies.
    context.textKeys = false;
    // 'a' is not among 8, 13 and 27 and anyKey was not set, so the key is dropped although the
    // dialog accepts text.
    EXPECT_EQ(keyAction(key(SDLK_a), context), std::nullopt);
}

TEST(KeyboardMapping, reservedKeys) {
    // Either Alt with either Enter toggles fullscreen. Enter without Alt has to stay free, because
    // dialogs and screens receive it as key 13.
    EXPECT_TRUE(fullscreenToggleKey(SDLK_RETURN, KMOD_LALT));
    EXPECT_TRUE(fullscreenToggleKey(SDLK_KP_ENTER, KMOD_RALT));
    EXPECT_FALSE(fullscreenToggleKey(SDLK_RETURN, 0));
    EXPECT_FALSE(fullscreenToggleKey(SDLK_RETURN, KMOD_LCTRL));
    EXPECT_FALSE(fullscreenToggleKey(SDLK_SPACE, KMOD_LALT));
    EXPECT_TRUE(pictureFilterKey(SDLK_F11));
    EXPECT_FALSE(pictureFilterKey(SDLK_F12));
}

// A small Russian layout: the F, Q and [ keys type Cyrillic letters, and the
// exploration screen maps the letter on F to the bash key.
std::shared_ptr<VornKeyboard> russianKeys() {
    // The indices are PC keyboard scan codes, not SDL's: F is 33 here while SDL_SCANCODE_F is 9,
    // so the mapping has to convert before it looks a letter up. The letters are code page 866
    // bytes.
    auto keyboard = std::make_shared<VornKeyboard>();
    keyboard->scancodeLetters[33] = 0xA0;  // F: а
    keyboard->scancodeLetters[16] = 0xA9;  // Q: й
    keyboard->scancodeLetters[26] = 0xE5;  // [: х
    keyboard->scancodeLetters[53] = 0xAE;  // /: о
    // Key tables are found by name: the exploration screen uses "MAIN", a dialog its own name. The
    // repeated 0xA0 makes the order of the pairs visible, since F must come out as 'b' and not
    // 'c'.
    keyboard->screens["MAIN"].translations = {{0xA0, 'b'}, {0xA0, 'c'}};
    keyboard->screens["INN"].translations = {{0xA9, 'e'}};
    return keyboard;
}

TEST(KeyboardMapping, russianDosCodes) {
    KeyboardLayoutScope scope(russianKeys());
    struct Case { SDL_Keycode sym; SDL_Scancode scancode; std::uint16_t mod; unsigned dos; };
    // Shift capitalises the Cyrillic letters, whose two lower-case ranges lie at different
    // distances from their capitals: 0xA0 becomes 0x80, but 0xE5 becomes 0x95. For digits and
    // punctuation the modifiers trade places with the US mode: Control+1 gives '!' and Shift+1
    // stays '1'. Control on a lettered punctuation key skips the letter, so [ gives '{', while F,
    // which has no such sign, keeps 0xA0. Latin letters without a Cyrillic one stay capitals.
    const Case cases[] = {
        {SDLK_f, SDL_SCANCODE_F, 0, 0xA0}, {SDLK_f, SDL_SCANCODE_F, KMOD_LSHIFT, 0x80},
        {SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL, 0xA0},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 0, 0xE5},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LSHIFT, 0x95},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, '{'},
        {SDLK_SLASH, SDL_SCANCODE_SLASH, 0, 0xAE},
        {SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_LCTRL, '?'},
        // the scan code, not the key code, decides: a layout that reports 'w'
        // at the F position still types the letter of F
        {SDLK_w, SDL_SCANCODE_F, 0, 0xA0},
        {SDLK_z, SDL_SCANCODE_Z, 0, 'Z'}, {SDLK_z, SDL_SCANCODE_Z, KMOD_LSHIFT, 'Z'},
        {SDLK_1, SDL_SCANCODE_1, 0, '1'}, {SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT, '1'},
        {SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL, '!'}, {SDLK_0, SDL_SCANCODE_0, KMOD_LCTRL, ')'},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LCTRL, '+'}, {SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LCTRL, '-'},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, KMOD_LCTRL, '"'}, {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 0, '\''},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LCTRL, 32},
        // fallback on the key code: no Control variants
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL, 240}, {SDLK_F1, SDL_SCANCODE_F1, 0, 201},
        {SDLK_F10, SDL_SCANCODE_F10, KMOD_LCTRL, 210}, {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, 13},
        {SDLK_KP_5, SDL_SCANCODE_KP_5, 0, 53}, {SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_LSHIFT, 53},
        {SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_LCTRL, 37}, {SDLK_HOME, SDL_SCANCODE_HOME, KMOD_LCTRL, 220},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dosCode(key(c.sym, c.mod, c.scancode)), c.dos) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
}

TEST(KeyboardMapping, russianModeDerivesAMissingScanCodeFromTheKeyCode) {
    // SDL's key map exists once video is up, as it is in the frame loop.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    KeyboardLayoutScope scope(russianKeys());
    EXPECT_EQ(dosCode(key(SDLK_f, 0, SDL_SCANCODE_UNKNOWN)), 0xA0u);
    // 600 lies past SDL's 512 scan codes, so it has to count as missing and not be used as an
    // index. The key code Q then leads to 0xA9, and Shift makes it 0x89.
    EXPECT_EQ(dosCode(key(SDLK_q, KMOD_LSHIFT, static_cast<SDL_Scancode>(600))), 0x89u);
    // SDL counts subsystem starts, so this balances the one above without closing video for
    // another user of it.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(KeyboardMapping, russianRemapByKeyTableName) {
    KeyboardLayoutScope scope(russianKeys());
    InputContext main = screenInput(MainScreen::Exploration);
    // the first pair whose Russian key matches wins
    EXPECT_EQ(inputKey(key(SDLK_f, 0, SDL_SCANCODE_F), main), unsigned{'b'});
    // The translation comes before the screen's bindings: F turns into 'b', and 'b' bashes in
    // exploration.
    EXPECT_EQ(keyAction(key(SDLK_f, 0, SDL_SCANCODE_F), main), InputAction(BashAction{}));
    // Without a context there is no table to look in, so the Cyrillic code comes back as it is.
    EXPECT_EQ(inputKey(key(SDLK_f, 0, SDL_SCANCODE_F)), 0xA0u);
    // another screen has no table: the key stays
    EXPECT_EQ(inputKey(key(SDLK_f, 0, SDL_SCANCODE_F), screenInput(MainScreen::Combat)), 0xA0u);

    auto inn = std::make_shared<DialogInput>();
    inn->name = "INN";
    inn->keys = {'e'};
    InputContext dialog;
    dialog.dialog = inn;
    // A dialog's list is matched after translation: Q types 0xA9, the INN table makes it 'e', and
    // only 'e' is listed.
    EXPECT_EQ(keyAction(key(SDLK_q, 0, SDL_SCANCODE_Q), dialog), InputAction(DialogKeyAction{'e'}));
    // a dialog without a name looks nothing up
    auto unnamed = std::make_shared<DialogInput>(*inn);
    // The copy still lists 'e', so the missing name is the only difference from the dialog above.
    unnamed->name = nullptr;
    dialog.dialog = unnamed;
    EXPECT_EQ(inputKey(key(SDLK_q, 0, SDL_SCANCODE_Q), dialog), 0xA9u);

    // Control+Left turns instead of strafing in the Russian mode
    EXPECT_EQ(keyAction(key(SDLK_LEFT, KMOD_LCTRL, SDL_SCANCODE_LEFT), main), InputAction(NavigationAction{0}));
}

TEST(KeyboardMapping, russianTextEntry) {
    KeyboardLayoutScope scope(russianKeys());
    auto words = std::make_shared<DialogInput>();
    words->acceptsText = true;
    words->extendedText = true;
    words->keys = {8, 13, 27};
    // Both dialogs accept text and list the same keys; extendedText is the one field that
    // separates a word field from a digits field.
    auto digits = std::make_shared<DialogInput>(*words);
    digits->extendedText = false;
    InputContext context;
    using A = std::optional<InputAction>;
    // Makes a one-byte string from a DOS code. Text travels as single bytes here, so 0xA0 is one
    // character and not a UTF-8 sequence.
    auto text = [](unsigned char byte) { return A(TextInputAction{std::string(1, static_cast<char>(byte))}); };
    struct Case { bool word; SDL_Keycode sym; SDL_Scancode scancode; std::uint16_t mod; A expected; };
    // In a word field Left has to be caught before the typing rule, or its code 240 would be
    // entered as a letter. Control+A types 'A' because this mode has no Control codes for letters,
    // and Delete has DOS code 0, so it gives nothing. The digits field still takes 'Z' but refuses
    // codes such as 0xA0 and 210, and Left does not erase there.
    const Case cases[] = {
        {true, SDLK_f, SDL_SCANCODE_F, 0, text(0xA0)},
        {true, SDLK_f, SDL_SCANCODE_F, KMOD_LSHIFT, text(0x80)},
        {true, SDLK_z, SDL_SCANCODE_Z, 0, text('Z')},
        {true, SDLK_SPACE, SDL_SCANCODE_SPACE, 0, text(' ')},
        {true, SDLK_F1, SDL_SCANCODE_F1, 0, text(201)},  // every DOS code from 32 up is typed
        {true, SDLK_LEFT, SDL_SCANCODE_LEFT, 0, DialogKeyAction{8}},  // Left erases
        {true, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, DialogKeyAction{8}},
        {true, SDLK_RETURN, SDL_SCANCODE_RETURN, 0, DialogKeyAction{13}},
        {true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, DialogKeyAction{27}},
        {true, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, text('A')},
        {true, SDLK_DELETE, SDL_SCANCODE_DELETE, 0, A()},
        {false, SDLK_1, SDL_SCANCODE_1, 0, text('1')},
        {false, SDLK_z, SDL_SCANCODE_Z, 0, text('Z')},
        {false, SDLK_f, SDL_SCANCODE_F, 0, A()},  // Cyrillic is not typed into a digits field
        {false, SDLK_LEFT, SDL_SCANCODE_LEFT, 0, A()},
        {false, SDLK_RETURN, SDL_SCANCODE_RETURN, 0, DialogKeyAction{13}},
        {false, SDLK_F10, SDL_SCANCODE_F10, 0, A()},
    };
    for (const Case& c : cases) {
        context.dialog = c.word ? words : digits;
        const A got = keyAction(key(c.sym, c.mod, c.scancode), context);
        EXPECT_EQ(got, c.expected) << SDL_GetKeyName(c.sym) << (c.word ? " word" : " digits")
                                   << ": got " << describeKeyAction(got);
    }
}

TEST(KeyboardMapping, layoutScopeRestoresThePreviousLayout) {
    // Holds only if the scopes of tests run earlier in this process have put the layout back.
    EXPECT_FALSE(vornActiveKeyboard());
    auto outer = russianKeys();
    {
        // Scopes nest like a stack: each puts back what was active when it was made, so they must
        // end in reverse order, which the blocks ensure.
        KeyboardLayoutScope first(outer);
        {
            // A null layout is a valid setting, not "leave as is": it switches to the US mode,
            // where F gives 70 ('F') and not 0xA0.
            KeyboardLayoutScope second(nullptr);
            EXPECT_FALSE(vornActiveKeyboard());
            EXPECT_EQ(dosCode(key(SDLK_f, 0, SDL_SCANCODE_F)), 70u);
        }
        // Compares pointers, so the very same keyboard object must be active again, not an equal
        // one.
        EXPECT_EQ(vornActiveKeyboard(), outer);
    }
    EXPECT_FALSE(vornActiveKeyboard());
}

}  // namespace
}  // namespace kestrin
