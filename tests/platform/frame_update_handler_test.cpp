// Frame update handler: which callback receives an action, the default input
// context, and the default presentation clock.
#include "platform/sdl_window.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <stdexcept>
#include <string>

namespace kestrin {
namespace {

// Checks how a frame update handler picks one of its action callbacks, what an unset handler
// reports, and that the presentation clock advances. Each callback returns a frame of its own
// width, so the width of the frame that deliver hands back tells which one ran, while the call log
// shows the stamp and frame it was given.
IndexedFrame marked(std::int32_t width) { return IndexedFrame(width, 1); }

TEST(FrameUpdateHandler, stampSelectsTheActionCallback) {
    const auto shown = std::make_shared<const IndexedFrame>(1, 1);
    std::string calls;
    SdlWindow::FrameUpdateHandler all;
    all.action = [&](const InputAction&) { calls += "action;"; return marked(1); };
    all.actionAt = [&](const InputAction&, std::uint64_t stamp) {
        calls += "at " + std::to_string(stamp) + ";";
        return marked(2);
    };
    all.actionFor = [&](const InputAction&, std::uint64_t stamp, const SdlWindow::Frame& frame) {
        calls += "for " + std::to_string(stamp) + (frame == shown ? " shown;" : " other;");
        return marked(3);
    };
    EXPECT_EQ(all.deliver(WaitAction{}, 7, shown)->width, 3);
    // without a stamp every action goes to action, even when actionFor exists
    EXPECT_EQ(all.deliver(WaitAction{}, std::nullopt, shown)->width, 1);
    EXPECT_EQ(calls, "for 7 shown;action;");

    // Clearing callbacks on a copy walks down the order for stamped actions: actionFor, then
    // actionAt, then action.
    SdlWindow::FrameUpdateHandler stamped = all;
    stamped.actionFor = nullptr;
    EXPECT_EQ(stamped.deliver(WaitAction{}, 9, shown)->width, 2);
    stamped.actionAt = nullptr;
    EXPECT_EQ(stamped.deliver(WaitAction{}, 9, shown)->width, 1);

    SdlWindow::FrameUpdateHandler onlyFor;
    // actionFor alone counts as taking actions, yet without a stamp only action is tried, so
    // deliver has nothing to call and throws.
    onlyFor.actionFor = all.actionFor;
    EXPECT_TRUE(onlyFor.takesActions());
    try {
        onlyFor.deliver(WaitAction{}, std::nullopt, shown);
        FAIL() << "delivered without a callback";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Frame update handler takes no input actions");
    }
}

TEST(FrameUpdateHandler, defaultHandlerIsEmptyWithTheDefaultContext) {
    const SdlWindow::FrameUpdateHandler handler;
    EXPECT_FALSE(handler.takesActions());
    EXPECT_FALSE(handler.escapeNeedsCurrentStamp || handler.ignoreMouseButtons || handler.controlQuit);
    EXPECT_FALSE(handler.russianKeyboard);
    // With no inputContext callback the result is a plain InputContext, and the null frame is
    // accepted.
    const InputContext context = handler.contextFor(nullptr);
    EXPECT_EQ(context.memberCount, 6);
    EXPECT_FALSE(context.acceptsInput);

    SdlWindow::FrameUpdateHandler custom;
    custom.inputContext = [](const SdlWindow::Frame&) {
        InputContext c;
        c.generation = 42;
        return c;
    };
    EXPECT_EQ(custom.contextFor(nullptr).generation, 42u);
}

TEST(FrameUpdateHandler, copiesShareTheKeyboard) {
    SdlWindow::FrameUpdateHandler handler;
    handler.russianKeyboard = std::make_shared<const VornKeyboard>();
    const SdlWindow::FrameUpdateHandler copy = handler;
    EXPECT_EQ(copy.russianKeyboard, handler.russianKeyboard);
    // Two owners: the handler's pointer and the copy's. A keyboard duplicated on copying would
    // leave the count at 1.
    EXPECT_EQ(handler.russianKeyboard.use_count(), 2);
}

TEST(SdlWindowClock, presentationTimeMovesForwardWithoutVideo) {
    const std::uint64_t first = SdlWindow::presentationNanoseconds();
    // SDL_Delay waits at least the time asked, so 2 ms leaves room above the 1,000,000 ns expected
    // below.
    SDL_Delay(2);
    const std::uint64_t second = SdlWindow::presentationNanoseconds();
    EXPECT_GE(second - first, 1'000'000u);
}

}  // namespace
}  // namespace kestrin
