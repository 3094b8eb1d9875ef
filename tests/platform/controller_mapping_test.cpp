// Game-controller mapping: contexts, control-to-key tables, key events that
// the keyboard path maps back to the same key, and the tracker's holders,
// stick directions, trigger hysteresis, clicks and pointer.
#include "platform/controller_mapping.h"

#include <gtest/gtest.h>

#include "platform/keyboard_mapping.h"
#include "input/input_keys.h"

namespace kestrin {
namespace {

using C = ControllerControl;

// Builds the context for a bare main screen: no dialog, and a null keyboard, which stands for
// having no layout table. The many tests that only care about the screen start from here.
ControllerContext screenContext(MainScreen screen) {
    InputContext input;
    input.screen = screen;
    return vornControllerContext(input, nullptr);
}

// Builds the context for a dialog through the same conversion the screens use, leaving the screen
// and generation of the input context at their defaults. The defaults describe a nameless dialog
// that accepts just the listed keys. A null name comes out as an empty context name, which a later
// test checks.
ControllerContext dialogContext(std::vector<std::uint32_t> keys, bool anyKey = false, bool text = false,
                                bool words = false, const char* name = nullptr,
                                std::shared_ptr<const VornKeyboard> keyboard = nullptr) {
    auto dialog = std::make_shared<DialogInput>();
    dialog->keys = std::move(keys);
    dialog->anyKey = anyKey;
    dialog->acceptsText = text;
    dialog->extendedText = words;
    dialog->name = name;
    InputContext input;
    input.dialog = dialog;
    return vornControllerContext(input, std::move(keyboard));
}

// Checks the translation from SDL button numbers to controls. Guide and Misc1 are real SDL buttons
// with no control, so they give an empty result just as an unknown number does.
TEST(ControllerMapping, buttonsToControls) {
    EXPECT_EQ(buttonControl(SDL_CONTROLLER_BUTTON_A), C::A);
    EXPECT_EQ(buttonControl(SDL_CONTROLLER_BUTTON_BACK), C::Back);
    EXPECT_EQ(buttonControl(SDL_CONTROLLER_BUTTON_GUIDE), std::nullopt);
    EXPECT_EQ(buttonControl(SDL_CONTROLLER_BUTTON_START), C::Start);
    EXPECT_EQ(buttonControl(SDL_CONTROLLER_BUTTON_LEFTSTICK), C::LeftStick);
    EXPECT_EQ(buttonControl(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), C::RightShoulder);
    EXPECT_EQ(buttonControl(SDL_CONTROLLER_BUTTON_DPAD_UP), C::Up);
    EXPECT_EQ(buttonControl(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), C::Right);
    EXPECT_EQ(buttonControl(SDL_CONTROLLER_BUTTON_MISC1), std::nullopt);
    // 40 lies beyond SDL's button list; an out-of-range number must give an empty result, not be
    // used as an index.
    EXPECT_EQ(buttonControl(40), std::nullopt);
}

// Checks which flags the conversion derives from a screen, from a dialog's key list and from its
// text settings. The key and tracker tests below depend on these flags.
TEST(ControllerMapping, contextFromInputContext) {
    const ControllerContext combat = screenContext(MainScreen::Combat);
    EXPECT_EQ(combat.name, "COMBAT");
    EXPECT_TRUE(combat.acceptsEnter && combat.acceptsEscape);
    EXPECT_FALSE(combat.hasDialog || combat.textEntry || combat.acceptsYesNo);
    // With neither a screen nor a dialog the context still gets a name, so code that looks up
    // tables by name has an entry to use.
    EXPECT_EQ(screenContext(MainScreen::None).name, "YESNO");

    // 27 is Escape and 13 is Enter. The list holds y, n and 27 but not 13, so Escape is accepted
    // and Enter is not.
    const ControllerContext yesNo = dialogContext({'y', 'n', 27}, false, false, false, "YESNO");
    EXPECT_TRUE(yesNo.hasDialog && yesNo.acceptsYesNo && yesNo.acceptsEscape);
    EXPECT_FALSE(yesNo.acceptsEnter);
    EXPECT_EQ(yesNo.name, "YESNO");

    // anyKey grants Enter and Escape even with an empty key list, but it does not turn the dialog
    // into a yes/no question.
    const ControllerContext any = dialogContext({}, true);
    EXPECT_TRUE(any.acceptsEnter && any.acceptsEscape);
    EXPECT_FALSE(any.acceptsYesNo);
    EXPECT_EQ(any.name, "");

    // Both letters are needed: y without n does not make a yes/no dialog.
    EXPECT_FALSE(dialogContext({'y'}).acceptsYesNo);
    const ControllerContext digits = dialogContext({8, 13}, false, true);
    EXPECT_TRUE(digits.textEntry);
    EXPECT_FALSE(digits.wordEntry);
    EXPECT_TRUE(dialogContext({}, false, true, true).wordEntry);
    // word entry only counts with text entry
    EXPECT_FALSE(dialogContext({}, false, false, true).wordEntry);

    // noControllerText overrides acceptsText, so a dialog that takes typed text can still opt out
    // of controller text entry.
    auto noText = std::make_shared<DialogInput>();
    noText->acceptsText = true;
    noText->noControllerText = true;
    InputContext input;
    input.dialog = noText;
    // The generation has to pass through the conversion unchanged, which an unusual value such as
    // 77 makes visible.
    input.generation = 77;
    const ControllerContext folder = vornControllerContext(input, nullptr);
    EXPECT_FALSE(folder.textEntry);
    EXPECT_EQ(folder.generation, 77u);
}

// Checks the key of each control in four situations. An empty result means that the control has no
// key there, which differs from returning key 0.
TEST(ControllerMapping, controlKeysByContext) {
    using K = std::optional<unsigned>;
    const K none;
    // The four contexts match the columns of the table: exploration, combat, a text dialog, and
    // everything else. The title context has no screen and stands for that last column.
    const ControllerContext e = screenContext(MainScreen::Exploration);
    const ControllerContext c = screenContext(MainScreen::Combat);
    const ControllerContext t = dialogContext({8, 13, 27}, false, true);
    const ControllerContext title = screenContext(MainScreen::None);
    struct Case { C control; K exploration, combat, text, other; };
    // Codes 272 to 275 are the arrows and 276 and 277 are Page Up and Page Down, as the key event
    // test below shows. The letters are ASCII: in combat A gives 97, 'a', and Y gives 102, 'f'. In
    // the text column only A and B keep a key, Enter and Escape.
    const Case cases[] = {
        {C::Up, 272u, 272u, none, 272u}, {C::Down, 273u, 273u, none, 273u},
        {C::Left, 274u, 274u, none, 274u}, {C::Right, 275u, 275u, none, 275u},
        {C::A, 32u, 97u, 13u, 13u}, {C::B, 27u, 27u, 27u, 27u},
        {C::X, 99u, 99u, none, none}, {C::Y, 115u, 102u, none, none},
        {C::LeftShoulder, 176u, none, none, 276u}, {C::RightShoulder, 177u, none, none, 277u},
        {C::LeftTrigger, 98u, 98u, none, none}, {C::Back, 114u, 114u, none, none},
        {C::LeftStick, 119u, 119u, none, none}, {C::RightStick, 109u, 109u, none, none},
        {C::Start, 9u, 9u, none, 9u},
    };
    for (const Case& k : cases) {
        // The control's number is printed on failure, since every row runs through the same four
        // checks and the line alone would not tell which row failed.
        const int i = static_cast<int>(k.control);
        EXPECT_EQ(vornControllerKey(k.control, e), k.exploration) << "control " << i;
        EXPECT_EQ(vornControllerKey(k.control, c), k.combat) << "control " << i;
        EXPECT_EQ(vornControllerKey(k.control, t), k.text) << "control " << i;
        EXPECT_EQ(vornControllerKey(k.control, title), k.other) << "control " << i;
    }
    // A and B in dialogs: Enter and Escape first, then y and n
    const ControllerContext yesNo = dialogContext({'y', 'n'});
    // 121 is 'y' and 110 is 'n'. The dialog lists neither 13 nor 27, so A and B fall through to
    // the yes/no letters.
    EXPECT_EQ(vornControllerKey(C::A, yesNo), 121u);
    EXPECT_EQ(vornControllerKey(C::B, yesNo), 110u);
    // When the dialog lists none of the four keys, A and B still send Enter and Escape and do not
    // go dead.
    const ControllerContext neither = dialogContext({'x'});
    EXPECT_EQ(vornControllerKey(C::A, neither), 13u);
    EXPECT_EQ(vornControllerKey(C::B, neither), 27u);
    // A and B are decided separately. 13 is listed, so A is Enter even though y is available; 27
    // is not, so B moves on to 'n'.
    const ControllerContext both = dialogContext({13, 'y', 'n'});
    EXPECT_EQ(vornControllerKey(C::A, both), 13u);
    EXPECT_EQ(vornControllerKey(C::B, both), 110u);
    EXPECT_EQ(vornControllerKey(C::LeftShoulder, both), 276u);
    // a dialog on a main screen uses the dialog column
    auto dialog = std::make_shared<DialogInput>();
    // Exploration alone would give 32 for A. Getting 121 proves that an open dialog takes
    // precedence over the screen beneath it.
    dialog->keys = {'y', 'n'};
    InputContext onMain;
    onMain.screen = MainScreen::Exploration;
    onMain.dialog = dialog;
    EXPECT_EQ(vornControllerKey(C::A, vornControllerContext(onMain, nullptr)), 121u);
}

// Checks the sym, scancode and modifier chosen for a key when the context has no layout table.
TEST(ControllerMapping, keyEventsWithoutALayout) {
    const ControllerContext e = screenContext(MainScreen::Exploration);
    using E = std::optional<ControllerKeyEvent>;
    struct Case { unsigned key; E expected; };
    // Letters run in step with SDL's scancodes, so 'a' is 4 and 'z' is 4 + 25 = 29. Keys 176 and
    // 177 need Ctrl with an arrow, while 274 and 275 are the same arrows without it. Digits, 278
    // and 0 yield no event here; digits are produced by the typed key function tested further
    // down.
    const Case cases[] = {
        {176, ControllerKeyEvent{SDLK_LEFT, 104, KMOD_LCTRL}},
        {177, ControllerKeyEvent{SDLK_RIGHT, 105, KMOD_LCTRL}},
        {32, ControllerKeyEvent{SDLK_SPACE, 44, 0}},
        {'a', ControllerKeyEvent{'a', 4, 0}}, {'z', ControllerKeyEvent{'z', 29, 0}},
        {272, ControllerKeyEvent{SDLK_UP, 82, 0}}, {273, ControllerKeyEvent{SDLK_DOWN, 81, 0}},
        {274, ControllerKeyEvent{SDLK_LEFT, 80, 0}}, {275, ControllerKeyEvent{SDLK_RIGHT, 79, 0}},
        {276, ControllerKeyEvent{SDLK_PAGEUP, 75, 0}}, {277, ControllerKeyEvent{SDLK_PAGEDOWN, 78, 0}},
        {13, ControllerKeyEvent{SDLK_RETURN, 40, 0}}, {27, ControllerKeyEvent{SDLK_ESCAPE, 41, 0}},
        {9, ControllerKeyEvent{SDLK_TAB, 43, 0}},
        {'1', E()}, {278, E()}, {0, E()},
    };
    for (const Case& c : cases) EXPECT_EQ(vornControllerKeyEvent(c.key, e), c.expected) << c.key;
}

// A Russian layout whose letters stand on F and [, with the exploration
// screen answering the letter on F for 'c' and Enter remapped in a dialog.
std::shared_ptr<VornKeyboard> russianLayout() {
    // The table is indexed by PC set 1 scan codes, where F is 33, and not by SDL scancodes, where
    // F is 9. Mixing the two numberings would put the letters on other keys.
    auto keyboard = std::make_shared<VornKeyboard>();
    keyboard->scancodeLetters[33] = 0xA0;  // F
    keyboard->scancodeLetters[26] = 0xE5;  // [
    keyboard->scancodeLetters[16] = 0xA9;  // Q
    // On the exploration screen the letter 0xA0 is turned into 'c', so 0xA0 itself can no longer
    // be produced there. Combat has no such entry, and the tests use that difference.
    keyboard->screens["MAIN"].translations = {{0xA0, 'c'}};
    return keyboard;
}

TEST(ControllerMapping, keyEventsMapBackToTheirKeyThroughTheKeyboardPath) {
    // Whatever event is posted, the keyboard mapping must read the same key.
    auto layout = russianLayout();
    // Each case pairs a context with a key that must survive the round trip from key to event and
    // back to key. The later rows carry the Russian layout, the earlier ones none.
    struct Case { ControllerContext context; unsigned key; };
    const Case cases[] = {
        {screenContext(MainScreen::Exploration), 176}, {screenContext(MainScreen::Exploration), 177},
        {screenContext(MainScreen::Exploration), 32}, {screenContext(MainScreen::Exploration), 'w'},
        {screenContext(MainScreen::Combat), 'f'}, {screenContext(MainScreen::None), 13},
        {screenContext(MainScreen::None), 276}, {dialogContext({'y', 'n'}), 'n'},
        {vornControllerContext([] { InputContext i; i.screen = MainScreen::Exploration; return i; }(), layout), 'c'},
        {vornControllerContext([] { InputContext i; i.screen = MainScreen::Exploration; return i; }(), layout), 272},
        {vornControllerContext([] { InputContext i; i.screen = MainScreen::Combat; return i; }(), layout), 0xA0},
        {vornControllerContext([] { InputContext i; i.screen = MainScreen::Combat; return i; }(), layout), 0x95},
        {vornControllerContext([] { InputContext i; i.screen = MainScreen::Combat; return i; }(), layout), 'w'},
    };
    for (const Case& c : cases) {
        const auto event = vornControllerKeyEvent(c.key, c.context);
        // A fatal check, because the event is dereferenced just below.
        ASSERT_TRUE(event) << "no event for " << c.key;
        // inputKey receives no layout as an argument, so the layout of this case is put in force
        // for the scope of one iteration. Without it the Russian cases would be read back with the
        // wrong table.
        KeyboardLayoutScope scope(c.context.keyboard);
        SDL_KeyboardEvent key{};
        key.keysym.sym = event->sym;
        key.keysym.scancode = static_cast<SDL_Scancode>(event->scancode);
        key.keysym.mod = event->mod;
        // The input context is rebuilt from the controller context. Only the screen and the
        // presence of a dialog are carried over; the dialog's key list stays empty.
        InputContext input;
        input.screen = c.context.screen;
        if (c.context.hasDialog) {
            auto dialog = std::make_shared<DialogInput>();
            input.dialog = dialog;
        }
        EXPECT_EQ(inputKey(key, input), c.key) << "key " << c.key;
    }
}

// Checks which event wins when a layout offers several ways to reach a key, and which keys cannot
// be reached at all.
TEST(ControllerMapping, russianKeyEventsPreferNamedKeysThenUnshiftedKeys) {
    auto layout = russianLayout();
    InputContext input;
    input.screen = MainScreen::Exploration;
    const ControllerContext main = vornControllerContext(input, layout);
    // physical keys are tried in scan-code order: the plain C key answers 'c'
    // before the F key, whose letter the screen also remaps to 'c'
    EXPECT_EQ(vornControllerKeyEvent('c', main), (ControllerKeyEvent{'c', SDL_SCANCODE_C, 0}));
    EXPECT_EQ(vornControllerKeyEvent(0xA0, main), std::nullopt);  // remapped away on this screen
    // a shifted digit is not reachable: Shift keeps ASCII in the Russian mode
    EXPECT_EQ(vornControllerKeyEvent('!', main), std::nullopt);
    // 0x80 is what F gives with Shift, so the event carries the left Shift modifier. The screen's
    // translation covers only 0xA0 and leaves this letter alone.
    EXPECT_EQ(vornControllerKeyEvent(0x80, main), (ControllerKeyEvent{'f', SDL_SCANCODE_F, KMOD_LSHIFT}));
    // Enter is found by name, so a layout that only replaces letters does not affect it.
    EXPECT_EQ(vornControllerKeyEvent(13, main), (ControllerKeyEvent{SDLK_RETURN, SDL_SCANCODE_RETURN, 0}));
    // the strafe keys cannot be reached under a Russian layout
    EXPECT_EQ(vornControllerKeyEvent(176, main), std::nullopt);
}

// The D-pad and the left stick both feed the Up control. The key goes down with the first holder
// and comes up with the last, so overlapping sources never repeat a press or release it early.
TEST(ControllerTracker, twoSourcesOfOneControlGiveOneKeyPress) {
    ControllerTracker tracker;
    const auto context = std::optional<ControllerContext>(screenContext(MainScreen::Exploration));
    const ControllerKeyChange upDown{SDLK_UP, 82, 0, true};
    const ControllerKeyChange upUp{SDLK_UP, 82, 0, false};
    EXPECT_EQ(tracker.button(3, SDL_CONTROLLER_BUTTON_DPAD_UP, true, context), std::vector{upDown});
    // SDL's vertical stick axis is negative upwards, so -20000 means Up. The D-pad already holds
    // the control, hence no second press.
    EXPECT_TRUE(tracker.axis(3, SDL_CONTROLLER_AXIS_LEFTY, -20000, context).empty());
    EXPECT_TRUE(tracker.button(3, SDL_CONTROLLER_BUTTON_DPAD_UP, true, context).empty());  // unchanged state
    EXPECT_TRUE(tracker.button(3, SDL_CONTROLLER_BUTTON_DPAD_UP, false, context).empty());
    // The D-pad has let go but the stick still holds Up, so the tracker is not idle until the axis
    // returns to 0.
    EXPECT_FALSE(tracker.idle());
    EXPECT_EQ(tracker.axis(3, SDL_CONTROLLER_AXIS_LEFTY, 0, context), std::vector{upUp});
    EXPECT_TRUE(tracker.idle());
}

// Both strafe keys share one Ctrl modifier. Its release has to wait for the last of them, or the
// strafe still held would turn into a plain arrow.
TEST(ControllerTracker, shoulderStrafeReleasesItsControlModifier) {
    ControllerTracker tracker;
    const auto context = std::optional<ControllerContext>(screenContext(MainScreen::Exploration));
    EXPECT_EQ(tracker.button(0, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true, context),
              (std::vector<ControllerKeyChange>{{SDLK_LEFT, 104, KMOD_LCTRL, true}}));
    EXPECT_EQ(tracker.button(0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true, context),
              (std::vector<ControllerKeyChange>{{SDLK_RIGHT, 105, KMOD_LCTRL, true}}));
    // Control stays down while the other strafe is held
    EXPECT_EQ(tracker.button(0, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false, context),
              (std::vector<ControllerKeyChange>{{SDLK_LEFT, 104, KMOD_LCTRL, false}}));
    // The arrow is released first, still with Ctrl in its modifier, and then Ctrl gets a release
    // event of its own. Without that second event Ctrl would stay down after the strafing ended.
    EXPECT_EQ(tracker.button(0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false, context),
              (std::vector<ControllerKeyChange>{{SDLK_RIGHT, 105, KMOD_LCTRL, false},
                                                {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0, false}}));
}

// Walks one stick through presses, diagonals and releases. Each call changes one axis and the
// tracker remembers the other, so the order of the calls matters: every expectation builds on the
// position left by the earlier ones.
TEST(ControllerTracker, stickDirectionsWithHysteresis) {
    ControllerTracker tracker;
    const auto context = std::optional<ControllerContext>(screenContext(MainScreen::Exploration));
    using V = std::vector<ControllerKeyChange>;
    const ControllerKeyChange downPress{SDLK_DOWN, 81, 0, true};
    // within 16383 nothing is pressed
    EXPECT_TRUE(tracker.axis(1, SDL_CONTROLLER_AXIS_LEFTX, -16383, context).empty());
    // A direction needs more than 16383 to start, so -20000 presses Left where -16383 did not.
    EXPECT_EQ(tracker.axis(1, SDL_CONTROLLER_AXIS_LEFTX, -20000, context), (V{{SDLK_LEFT, 80, 0, true}}));
    // sideways slack: along 20000 keeps Left with an across value of 20000
    EXPECT_TRUE(tracker.axis(1, SDL_CONTROLLER_AXIS_LEFTY, 20000, context).empty());
    // flipping to (20000, 20000) loses Left; the tie counts as vertical
    EXPECT_EQ(tracker.axis(1, SDL_CONTROLLER_AXIS_LEFTX, 20000, context), (V{{SDLK_LEFT, 80, 0, false}, downPress}));
    // (20000, 11000): along 11000 exceeds 10922, but across 20000 exceeds
    // both 16383 and 11000 + 6554
    EXPECT_EQ(tracker.axis(1, SDL_CONTROLLER_AXIS_LEFTY, 11000, context),
              (V{{SDLK_DOWN, 81, 0, false}, {SDLK_RIGHT, 79, 0, true}}));
    // a held Right survives a drop to 11000 and ends at 10922
    tracker.axis(1, SDL_CONTROLLER_AXIS_LEFTY, 0, context);
    // Starting Right would take more than 16383, but it is already held and so lasts while the
    // value stays above 10922. The gap keeps a stick resting near the threshold from flickering.
    EXPECT_TRUE(tracker.axis(1, SDL_CONTROLLER_AXIS_LEFTX, 11000, context).empty());
    EXPECT_EQ(tracker.axis(1, SDL_CONTROLLER_AXIS_LEFTX, 10922, context), (V{{SDLK_RIGHT, 79, 0, false}}));
    EXPECT_TRUE(tracker.idle());
    // -32768 is the lowest axis value, and its magnitude does not fit in 16 signed bits. It must
    // be negated in a wider type to count as a full push.
    EXPECT_EQ(tracker.axis(1, SDL_CONTROLLER_AXIS_LEFTY, -32768, context), (V{{SDLK_UP, 82, 0, true}}));
    // releaseAll returns the release events for what is still held, so that the caller can post
    // them and no key stays stuck.
    EXPECT_EQ(tracker.releaseAll(), (V{{SDLK_UP, 82, 0, false}}));
}

// The left trigger acts as a key and the right trigger as a mouse button. Clicks are queued apart
// from the key changes and fetched with takeClicks.
TEST(ControllerTracker, triggersUseHysteresisAndRightTriggerClicks) {
    ControllerTracker tracker;
    const auto context = std::optional<ControllerContext>(screenContext(MainScreen::Combat));
    // The trigger presses at 16384 and releases at 10922. On the way down 12000 and 10923 keep it
    // held, although neither would be enough to press it.
    EXPECT_TRUE(tracker.axis(0, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16383, context).empty());
    EXPECT_EQ(tracker.axis(0, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384, context),
              (std::vector<ControllerKeyChange>{{'b', 5, 0, true}}));
    EXPECT_TRUE(tracker.axis(0, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 12000, context).empty());
    EXPECT_TRUE(tracker.axis(0, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 10923, context).empty());
    EXPECT_EQ(tracker.axis(0, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 10922, context),
              (std::vector<ControllerKeyChange>{{'b', 5, 0, false}}));

    // two right triggers are one click source
    tracker.axis(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000, context);
    tracker.axis(1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000, context);
    tracker.axis(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 12000, context);  // still held
    tracker.axis(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, context);
    // True is a press and false a release. Pad 0 has let go, but pad 1 still holds the button, so
    // the four calls above leave a single press in the queue.
    EXPECT_EQ(tracker.takeClicks(), std::vector<bool>{true});
    // Unplugging the last pad that holds the trigger must also end the click, otherwise the mouse
    // button would stay down.
    tracker.removed(1);
    EXPECT_EQ(tracker.takeClicks(), std::vector<bool>{false});
    // Taking the clicks empties the queue, so each one is delivered once.
    EXPECT_TRUE(tracker.takeClicks().empty());
}

// Holders are recorded per pad instance, so removing one pad releases only what no other pad is
// holding.
TEST(ControllerTracker, removedInstanceReleasesEverythingItHeld) {
    ControllerTracker tracker;
    const auto context = std::optional<ControllerContext>(screenContext(MainScreen::Exploration));
    tracker.button(5, SDL_CONTROLLER_BUTTON_X, true, context);
    tracker.button(6, SDL_CONTROLLER_BUTTON_X, true, context);  // another pad holds it too
    tracker.axis(5, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000, context);
    // Pad 5 held both X and the left trigger. Only 'b' is released, because pad 6 still holds X
    // and with it 'c'.
    EXPECT_EQ(tracker.removed(5), (std::vector<ControllerKeyChange>{{'b', 5, 0, false}}));
    EXPECT_EQ(tracker.removed(6), (std::vector<ControllerKeyChange>{{'c', 6, 0, false}}));
    EXPECT_TRUE(tracker.idle());
    // Removing a pad that holds nothing is harmless and returns no changes.
    EXPECT_TRUE(tracker.removed(6).empty());
}

// A press made without a context sends no key. The release must follow what the press did and not
// what the context would say now; otherwise a key that never went down would get a release.
TEST(ControllerTracker, noPublishedContextPressesNothing) {
    ControllerTracker tracker;
    EXPECT_TRUE(tracker.button(0, SDL_CONTROLLER_BUTTON_A, true, std::nullopt).empty());
    // the release of a control that pressed no key posts nothing either
    const auto context = std::optional<ControllerContext>(screenContext(MainScreen::Exploration));
    EXPECT_TRUE(tracker.button(0, SDL_CONTROLLER_BUTTON_A, false, context).empty());
    EXPECT_TRUE(tracker.idle());
    // A number outside SDL's button list and a button without a control are both ignored, even
    // with a valid context.
    EXPECT_TRUE(tracker.button(0, 32, true, context).empty());
    EXPECT_TRUE(tracker.button(0, SDL_CONTROLLER_BUTTON_GUIDE, true, context).empty());
}

// In text entry the presses go into a separate queue instead of becoming key changes, so the text
// picker can interpret them.
TEST(ControllerTracker, textDialogsCollectPressesInsteadOfKeys) {
    ControllerTracker tracker;
    const auto context = std::optional<ControllerContext>(dialogContext({8, 13, 27}, false, true));
    EXPECT_TRUE(tracker.button(0, SDL_CONTROLLER_BUTTON_DPAD_UP, true, context).empty());
    EXPECT_TRUE(tracker.button(0, SDL_CONTROLLER_BUTTON_A, true, context).empty());
    // Neither Up nor Start has a key in a text dialog, yet Up is queued and Start is dropped.
    // Having no key is therefore not what decides whether a press is collected.
    EXPECT_TRUE(tracker.button(0, SDL_CONTROLLER_BUTTON_START, true, context).empty());  // no key in text entry
    const auto presses = tracker.takeTextPresses();
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].control, C::Up);
    EXPECT_EQ(presses[1].control, C::A);
    // Each press carries the context it was made in, so it can still be matched to its text entry
    // when it is read later.
    EXPECT_TRUE(presses[1].context.textEntry);
    EXPECT_TRUE(tracker.takeTextPresses().empty());
}

// The pointer follows a single pad, the one whose right stick is pushed furthest. It works without
// a context, since moving the pointer needs no key lookup.
TEST(ControllerTracker, pointerFollowsTheLargestRightStick) {
    ControllerTracker tracker;
    EXPECT_EQ(tracker.pointerAxes(), (std::pair<std::int32_t, std::int32_t>{0, 0}));
    tracker.axis(1, SDL_CONTROLLER_AXIS_RIGHTX, 9000, std::nullopt);
    tracker.axis(2, SDL_CONTROLLER_AXIS_RIGHTY, -9000, std::nullopt);  // equal: the earlier stays
    EXPECT_EQ(tracker.pointerAxes(), (std::pair<std::int32_t, std::int32_t>{9000, 0}));
    tracker.axis(2, SDL_CONTROLLER_AXIS_RIGHTY, -9001, std::nullopt);
    // At 9001 the second pad exceeds 9000 and takes over both axes. The result is (0, -9001) and
    // not a mix of the two sticks, which would be (9000, -9001).
    EXPECT_EQ(tracker.pointerAxes(), (std::pair<std::int32_t, std::int32_t>{0, -9001}));
}

// Checks which characters the picker offers, and in what order: digits only, or letters, a space
// and then digits for word entry.
TEST(ControllerText, characterSets) {
    const auto digits = vornControllerCharacters(dialogContext({}, false, true));
    EXPECT_EQ(std::string(digits.begin(), digits.end()), "0123456789");
    const auto words = vornControllerCharacters(dialogContext({}, false, true, true));
    EXPECT_EQ(std::string(words.begin(), words.end()), "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789");
    const auto russian = vornControllerCharacters(dialogContext({}, false, true, true, "NAME", russianLayout()));
    // Under a layout its letters replace the Latin ones and are sorted by character code. Scan
    // code order would have given 0xA9, 0xE5, 0xA0 instead.
    EXPECT_EQ(russian, (std::vector<unsigned char>{0xA0, 0xA9, 0xE5, ' ', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
}

// Checks the key event and the text that together stand for one picked character. A character
// outside the offered set gives no result.
TEST(ControllerText, typedKeys) {
    const ControllerContext plain = dialogContext({}, false, true, true);
    using T = std::optional<ControllerTypedKey>;
    // The letter's case is carried by the text alone: the event is a plain 'a' key without Shift,
    // and the text is "A".
    EXPECT_EQ(vornControllerTypedKey('A', plain), (T(ControllerTypedKey{{'a', 4, 0}, "A"})));
    EXPECT_EQ(vornControllerTypedKey('Z', plain), (T(ControllerTypedKey{{'z', 29, 0}, "Z"})));
    EXPECT_EQ(vornControllerTypedKey('1', plain), (T(ControllerTypedKey{{'1', 30, 0}, "1"})));
    EXPECT_EQ(vornControllerTypedKey('9', plain), (T(ControllerTypedKey{{'9', 38, 0}, "9"})));
    // SDL places 0 after 9, so the digits 1 to 9 have scancodes 30 to 38 and 0 has 39. Computing
    // 30 plus the digit minus 1 would fail for 0.
    EXPECT_EQ(vornControllerTypedKey('0', plain), (T(ControllerTypedKey{{'0', 39, 0}, "0"})));
    EXPECT_EQ(vornControllerTypedKey(' ', plain), (T(ControllerTypedKey{{' ', 44, 0}, " "})));
    // Lower case letters are not in the offered set, so 'a' is refused while 'A' works.
    EXPECT_EQ(vornControllerTypedKey('a', plain), T());
    const ControllerContext russian = dialogContext({}, false, true, true, "NAME", russianLayout());
    // With a layout the text stays empty and the key event alone identifies the character, here
    // 0xE5 on the [ key.
    EXPECT_EQ(vornControllerTypedKey(0xE5, russian), (T(ControllerTypedKey{{'[', SDL_SCANCODE_LEFTBRACKET, 0}, ""})));
    EXPECT_EQ(vornControllerTypedKey('7', russian), (T(ControllerTypedKey{{'7', SDL_SCANCODE_7, 0}, ""})));
    // The layout has no key for 0xEF, so there is nothing to type.
    EXPECT_EQ(vornControllerTypedKey(0xEF, russian), T());
}

// sameEntry tells whether two contexts belong to the same text entry. A new generation alone must
// not count as a new entry, while a change of word mode, name, keyboard or text entry does.
TEST(ControllerText, sameEntryIgnoresTheGeneration) {
    ControllerContext a = dialogContext({}, false, true, false, "BANK_AMOUNT");
    ControllerContext b = a;
    b.generation = 99;
    EXPECT_TRUE(sameEntry(a, b));
    b.wordEntry = true;
    EXPECT_FALSE(sameEntry(a, b));
    // Resetting to a before each change leaves just one field different, so each check proves that
    // this field alone matters.
    b = a;
    b.name = "OTHER";
    EXPECT_FALSE(sameEntry(a, b));
    b = a;
    b.keyboard = russianLayout();
    EXPECT_FALSE(sameEntry(a, b));
    b = a;
    b.textEntry = false;
    EXPECT_FALSE(sameEntry(a, b));
}

}  // namespace
}  // namespace kestrin
