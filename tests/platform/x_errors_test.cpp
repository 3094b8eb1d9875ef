// The X error handler. An SDL window whose X window another client destroys,
// then an event pushed while the loop waits, so that SDL sends its wake-up
// to the window that is gone, then the video stopped: without the handler
// the X library ends the process with 1, with it the log gets one line and
// the run goes on. Any other error still ends the process as before, also
// with the handler that a window's run installs. The cases run as children
// of this binary under a virtual X server of their own, since an ended
// process is what they look for.
#include "platform/x_errors.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/player_log.h"
#include "host/player_paths.h"
#include "platform/sdl_window.h"
#include "support/host/scoped_env.h"
#include "support/platform/real_window.h"
#include "support/platform/x_window.h"

namespace kestrin {
namespace {

// A generous limit for each wait below; none is reached unless a step fails.
constexpr std::chrono::milliseconds kXeLimit{30'000};

// The text the handler logs, and the one the X library's own handler
// prints before it ends the process.
constexpr const char* kXeLogged = "X error ignored, the window is already gone: ";
constexpr const char* kXeFatal = "X Error of failed request:  ";

// The core protocol's BadWindow error and SendEvent request.
constexpr int kXeBadWindow = 3;
constexpr int kXeSendEvent = 25;

// An id that names no window: the last client slot of the server, which no
// client of the virtual server holds.
constexpr unsigned long kXeNoWindow = 0x1FFFFFFE;

struct XeCode {
    int code;
    const char* name;
    bool gone;
};

TEST(XErrors, onlyAWindowOrDrawableGoneIsKept) {
    // The core protocol's codes, and an extension's first error code.
    const std::vector<XeCode> cases = {
        {3, "BadWindow", true},
        {9, "BadDrawable", true},
        {1, "BadRequest", false},
        {2, "BadValue", false},
        {4, "BadPixmap", false},
        {5, "BadAtom", false},
        {8, "BadMatch", false},
        {10, "BadAccess", false},
        {11, "BadAlloc", false},
        {13, "BadGC", false},
        {14, "BadIDChoice", false},
        {16, "BadLength", false},
        {17, "BadImplementation", false},
        {128, "an extension's first", false},
        {0, "no error", false},
    };
    for (const XeCode& c : cases) EXPECT_EQ(sdlXErrorMeansGone(c.code), c.gone) << c.name;
}

std::string xeHex(unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

// The lines of `text` that hold `what`.
std::vector<std::string> xeLinesWith(const std::string& text, const std::string& what) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(what) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

// The case of the issue, with the window gone for sure: another client
// destroys the window, the loop waits, another thread pushes an event (so
// SDL sends its wake-up to the window over its second connection), and the
// video stops, which reads that connection's errors back. `xWindow` is the
// window that went.
void xeWakeUpSentToAGoneWindow(unsigned long& xWindow) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("Kestrin X error test", 0, 0, 320, 200, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    xWindow = test::xWindowOf(window);
    ASSERT_NE(xWindow, 0u) << "not an X window";
    const Uint32 type = SDL_RegisterEvents(1);
    ASSERT_NE(type, static_cast<Uint32>(-1));
    {
        // SDL's own wake-up now goes nowhere: the knock ends the wait.
        const test::XLoopKnock knock(window);
        ASSERT_TRUE(knock.made());
        ASSERT_TRUE(test::destroyXWindowElsewhere(xWindow));
        const pid_t loop = gettid();
        std::atomic<bool> waiting{false};
        std::atomic<bool> pushed{false};
        std::thread pusher([&] {
            // Only a loop that waits is woken; an event pushed before the
            // wait is simply found there.
            waiting = test::waitUntilThreadPollsWithTimeout(loop, kXeLimit);
            SDL_Event event{};
            event.type = type;
            pushed = waiting && SDL_PushEvent(&event) == 1;
            knock.knock();
        });
        bool received = false;
        const auto deadline = std::chrono::steady_clock::now() + kXeLimit;
        while (!received && std::chrono::steady_clock::now() < deadline) {
            SDL_Event event{};
            if (SDL_WaitEventTimeout(&event, static_cast<int>(kXeLimit.count())) == 1) {
                received = event.type == type;
            }
        }
        pusher.join();
        EXPECT_TRUE(waiting) << "the loop never waited";
        EXPECT_TRUE(pushed) << SDL_GetError();
        EXPECT_TRUE(received);
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(XeChild, DISABLED_withoutTheHandlerAWindowGoneEndsTheProcess) {
    unsigned long xWindow = 0;
    xeWakeUpSentToAGoneWindow(xWindow);
    std::cout << "the process went on\n";
}

TEST(XeChild, DISABLED_aWindowGoneIsLoggedOnceAndTheRunGoesOn) {
    test::PlayerEnvironment player;
    unsigned long xWindow = 0;
    std::vector<test::XErrorSpy::Seen> seen;
    {
        const VornPlayerLog log;
        sdlInstallXErrorHandler();
        const test::XErrorSpy spy;
        xeWakeUpSentToAGoneWindow(xWindow);
        seen = spy.seen();
    }
    // The wake-up met the window gone, and so did SDL's own requests on it
    // as its video stopped: every error said so of that window.
    bool wakeUp = false;
    for (const test::XErrorSpy::Seen& error : seen) {
        EXPECT_EQ(error.error, kXeBadWindow) << "request " << error.request;
        EXPECT_EQ(error.resource, xWindow) << "request " << error.request;
        wakeUp = wakeUp || error.request == kXeSendEvent;
    }
    EXPECT_TRUE(wakeUp) << seen.size() << " errors, none of them the wake-up's";
    const std::vector<std::string> logged = xeLinesWith(test::readFileBytes(vornLogFile()), kXeLogged);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("BadWindow"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("window " + xeHex(xWindow)), std::string::npos) << logged[0];
}

TEST(XeChild, DISABLED_aWindowsRunKeepsTheHandlerForOtherErrorsToo) {
    // A window's run installs the handler before its video starts, and it
    // stays when the video stops.
    IndexedFrame frame(320, 200);
    frame.seal();
    SdlWindow::FrameUpdateHandler handler;
    handler.finished = [] { return true; };
    ASSERT_TRUE(SdlWindow{}.showInteractive(frame, "Kestrin X error test", handler));
    ASSERT_TRUE(test::destroyXWindowElsewhere(kXeNoWindow));
    std::cout << "went on after the window that was none\n";
    // Another install, as the next window's start makes, must not make the
    // handler its own predecessor.
    sdlInstallXErrorHandler();
    ASSERT_TRUE(test::makeXRequestWithBadValue());
    std::cout << "the process went on\n";
}

// Skips where no virtual X server is installed.
#define XE_REQUIRE_STARTED(run)                                                                              \
    do {                                                                                                     \
        if ((run).serverMissing()) GTEST_SKIP() << "no virtual X server is installed: " << (run).skipReason; \
        ASSERT_TRUE((run).started) << (run).skipReason;                                                      \
    } while (false)

TEST(RealWindow, anXErrorThatOnlySaysAWindowIsGoneIsLoggedAndTheRunGoesOn) {
    // The fault itself, so that the case below is known to meet it.
    const test::XvfbChildren without =
        test::runChildrenUnderXvfb("XeChild.DISABLED_withoutTheHandlerAWindowGoneEndsTheProcess");
    XE_REQUIRE_STARTED(without);
    EXPECT_EQ(without.exitStatus, 1) << without.output;
    EXPECT_NE(without.output.find(std::string(kXeFatal) + "BadWindow"), std::string::npos) << without.output;
    EXPECT_EQ(without.output.find("the process went on"), std::string::npos) << without.output;

    const test::XvfbChildren with =
        test::runChildrenUnderXvfb("XeChild.DISABLED_aWindowGoneIsLoggedOnceAndTheRunGoesOn");
    XE_REQUIRE_STARTED(with);
    EXPECT_TRUE(with.succeeded) << with.output;
    EXPECT_NE(with.output.find("[  PASSED  ] 1 test."), std::string::npos) << with.output;
    EXPECT_EQ(xeLinesWith(with.output, kXeLogged).size(), 1u) << with.output;
    EXPECT_EQ(with.output.find(kXeFatal), std::string::npos) << with.output;
}

TEST(RealWindow, anyOtherXErrorStillEndsTheRunAsTheXLibraryDoes) {
    const test::XvfbChildren run =
        test::runChildrenUnderXvfb("XeChild.DISABLED_aWindowsRunKeepsTheHandlerForOtherErrorsToo");
    XE_REQUIRE_STARTED(run);
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    const std::vector<std::string> logged = xeLinesWith(run.output, kXeLogged);
    ASSERT_EQ(logged.size(), 1u) << run.output;
    EXPECT_NE(logged[0].find("BadWindow"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("window " + xeHex(kXeNoWindow)), std::string::npos) << logged[0];
    EXPECT_NE(run.output.find("went on after the window that was none"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::string(kXeFatal) + "BadValue"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("the process went on"), std::string::npos) << run.output;
}

#undef XE_REQUIRE_STARTED

}  // namespace
}  // namespace kestrin
