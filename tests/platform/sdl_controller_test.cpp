// SDL controller support under the dummy video driver: the event watch turns
// pushed controller events into queued key events and clicks, and the text
// entry machine types one step per input context.
#include "platform/sdl_controller.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrin {
namespace {

// Drains SDL's queue and writes the key and text events as a short script:
// "+sym" key down, "-sym" key up, "'text'" text input.
std::string drain() {
    SDL_PumpEvents();
    std::string script;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            script += (event.type == SDL_KEYDOWN ? "+" : "-") + std::to_string(event.key.keysym.sym) + " ";
        } else if (event.type == SDL_TEXTINPUT) {
            script += "'" + std::string(event.text.text) + "' ";
        }
    }
    return script;
}

class SdlControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SdlController::instance().configure(true);
        ASSERT_TRUE(SdlController::instance().enabled());
        drain();
    }
    void TearDown() override {
        SdlController::instance().publish(std::nullopt);
        SdlController::instance().releaseAll();  // also ends the text entry
        SdlController::instance().configure(false);
        drain();
        SDL_Quit();
    }

    static ControllerContext textContext(bool words) {
        auto dialog = std::make_shared<DialogInput>();
        dialog->acceptsText = true;
        dialog->extendedText = words;
        dialog->keys = {8, 13, 27};
        dialog->name = "ENTRY";
        InputContext input;
        input.dialog = dialog;
        return vornControllerContext(input, nullptr);
    }

    static void pushButton(int button, bool down, SDL_JoystickID which = 0) {
        SDL_Event event{};
        event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        event.cbutton.which = which;
        event.cbutton.button = static_cast<Uint8>(button);
        event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
    }

    static void pushAxis(int axis, Sint16 value, SDL_JoystickID which = 0) {
        SDL_Event event{};
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.which = which;
        event.caxis.axis = static_cast<Uint8>(axis);
        event.caxis.value = value;
        SDL_PushEvent(&event);
    }

    // One frame: the loop takes a new context, and the screen takes whatever
    // it was sent.
    static std::string frame(bool taken = true) {
        SdlController& controller = SdlController::instance();
        controller.acquired();
        const std::string posted = drain();
        if (taken && !posted.empty()) controller.delivered(TextInputAction{"x"});
        return posted;
    }

    static void press(ControllerControl control, const ControllerContext& context) {
        SdlController::instance().type(ControllerTextPress{control, context});
    }
};

TEST_F(SdlControllerTest, watchPostsKeysForControllerEvents) {
    InputContext input;
    input.screen = MainScreen::Exploration;
    SdlController::instance().publish(vornControllerContext(input, nullptr));
    pushButton(SDL_CONTROLLER_BUTTON_A, true);
    pushButton(SDL_CONTROLLER_BUTTON_A, false);
    pushButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    pushButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    EXPECT_EQ(drain(), "+32 -32 +1073741904 -1073741904 -1073742048 ");
}

TEST_F(SdlControllerTest, rightTriggerQueuesClicksAndRightStickMovesThePointer) {
    SdlController& controller = SdlController::instance();
    pushAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
    pushAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    pushAxis(SDL_CONTROLLER_AXIS_RIGHTX, -12000);
    drain();
    EXPECT_EQ(controller.takeClicks(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(controller.takeClicks().empty());
    EXPECT_EQ(controller.pointerAxes(), (std::pair<std::int32_t, std::int32_t>{-12000, 0}));
    controller.configure(false);
    EXPECT_EQ(controller.pointerAxes(), (std::pair<std::int32_t, std::int32_t>{0, 0}));
    EXPECT_TRUE(controller.takeClicks().empty());
}

TEST_F(SdlControllerTest, releaseAllLiftsHeldKeys) {
    InputContext input;
    input.screen = MainScreen::Combat;
    SdlController::instance().publish(vornControllerContext(input, nullptr));
    pushButton(SDL_CONTROLLER_BUTTON_Y, true);
    EXPECT_EQ(drain(), "+102 ");
    SdlController::instance().releaseAll();
    EXPECT_EQ(drain(), "-102 ");
    pushButton(SDL_CONTROLLER_BUTTON_Y, false);  // already released
    EXPECT_EQ(drain(), "");
}

TEST_F(SdlControllerTest, digitsEntryStepsAndWrapsThroughTheDigits) {
    const ControllerContext context = textContext(false);
    SdlController::instance().publish(context);
    press(ControllerControl::Up, context);
    EXPECT_EQ(frame(), "+48 '0' -48 ");
    press(ControllerControl::Up, context);  // replaces the shown "0" with "1"
    EXPECT_EQ(frame(), "+8 -8 ");
    EXPECT_EQ(frame(), "+49 '1' -49 ");
    press(ControllerControl::Down, context);
    press(ControllerControl::Down, context);  // overwrites the queued character
    EXPECT_EQ(frame(), "+8 -8 ");
    EXPECT_EQ(frame(), "+57 '9' -57 ");  // "0" wrapped round to "9"
    EXPECT_EQ(frame(), "");
}

TEST_F(SdlControllerTest, rightKeepsACharacterAndLeftDropsAQueuedOne) {
    const ControllerContext context = textContext(true);
    SdlController::instance().publish(context);
    press(ControllerControl::Up, context);
    press(ControllerControl::Right, context);
    press(ControllerControl::Up, context);  // starts again at the first character
    EXPECT_EQ(frame(), "+97 'A' -97 ");
    EXPECT_EQ(frame(), "+97 'A' -97 ");
    press(ControllerControl::Right, context);
    press(ControllerControl::Up, context);
    press(ControllerControl::Left, context);  // the queued character goes, no Backspace
    EXPECT_EQ(frame(), "");
    press(ControllerControl::Left, context);  // nothing queued: a Backspace
    EXPECT_EQ(frame(), "+8 -8 ");
    press(ControllerControl::A, context);
    EXPECT_EQ(frame(), "+13 -13 ");
}

TEST_F(SdlControllerTest, anUntakenCharacterIsDroppedButEnterStays) {
    SdlController& controller = SdlController::instance();
    const ControllerContext context = textContext(false);
    controller.publish(context);
    press(ControllerControl::Up, context);
    press(ControllerControl::Right, context);
    press(ControllerControl::Up, context);
    press(ControllerControl::A, context);
    EXPECT_EQ(frame(false), "+48 '0' -48 ");
    // the next acquisition finds the step untaken: characters and Backspaces
    // go, Enter is posted
    EXPECT_EQ(frame(), "+13 -13 ");
    EXPECT_EQ(frame(), "");
}

TEST_F(SdlControllerTest, entryEndsOnEnterAndOnAnotherDialog) {
    SdlController& controller = SdlController::instance();
    const ControllerContext context = textContext(false);
    controller.publish(context);
    press(ControllerControl::Up, context);
    controller.delivered(DialogKeyAction{13});
    EXPECT_EQ(frame(), "");  // ended: the queued "0" is gone

    press(ControllerControl::Up, context);
    ControllerContext other = textContext(true);
    controller.publish(other);
    EXPECT_EQ(frame(), "");  // the published dialog is another entry

    // a new frame of the same dialog keeps the entry
    controller.publish(context);
    press(ControllerControl::Up, context);
    ControllerContext later = context;
    later.generation = 5;
    controller.publish(later);
    EXPECT_EQ(frame(), "+48 '0' -48 ");
}

TEST_F(SdlControllerTest, aFreshEntryDoesNotEraseTheTextOfAnother) {
    SdlController& controller = SdlController::instance();
    const ControllerContext first = textContext(false);
    controller.publish(first);
    press(ControllerControl::Up, first);
    EXPECT_EQ(frame(), "+48 '0' -48 ");
    // the dialog goes away without Enter; a new one opens
    const ControllerContext second = textContext(true);
    controller.publish(second);
    press(ControllerControl::Up, second);
    EXPECT_EQ(frame(), "+97 'A' -97 ");
}

TEST_F(SdlControllerTest, textPressesFromTheWatchFeedTheEntry) {
    const ControllerContext context = textContext(false);
    SdlController::instance().publish(context);
    pushButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    pushButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    EXPECT_EQ(drain(), "");  // no direct key
    EXPECT_EQ(frame(), "+57 '9' -57 ");
}

}  // namespace
}  // namespace kestrin
