// The X error handlers. What word of a window gone means for each of the
// program's windows; then, as children of this binary under a virtual X
// server of their own (an ended process is what they look for): a window
// the program destroyed itself and a wake-up sent to it afterwards, logged
// once with the run going on (and the process ended without the handler);
// a window's run whose window another client destroys, ending as a close;
// an error about a window the program never made, or any other error,
// ending the process as the X library does; and the connection killed by
// another client, logged in the player log before the process ends.
#include "platform/x_errors.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "host/player_log.h"
#include "host/player_paths.h"
#include "platform/sdl_window.h"
#include "support/host/scoped_env.h"
#include "support/host/text_lines.h"
#include "support/platform/real_window.h"
#include "support/platform/x_window.h"

namespace kestrin {
namespace {

// A generous limit for each wait below; none is reached unless a step fails.
constexpr std::chrono::milliseconds kXeLimit{30'000};

// The lines the handlers log, and the one the X library's own handler
// prints before it ends the process.
constexpr const char* kXeIgnored = "X error ignored, the window is already gone: ";
constexpr const char* kXeOutside = "The window was destroyed from outside (window ";
constexpr const char* kXeLost = "Lost the connection to the X display ";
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

// One step of the program's windows: a window made, about to be destroyed
// by the program, an error about it, or the server's notice that it was
// destroyed; the last two with the verdict they must give and, after each
// step, whether the window counts as destroyed from outside.
struct XeStep {
    enum Kind { Made, Destroying, Error, Notice } kind;
    unsigned long window;
    SdlOwnXWindows::Gone verdict = SdlOwnXWindows::Gone::NotOurs;
    bool outside = false;
};

struct XeStory {
    const char* name;
    std::vector<XeStep> steps;
};

TEST(XErrors, theProgramsWindowsTellWhatAWindowGoneMeans) {
    using G = SdlOwnXWindows::Gone;
    constexpr unsigned long a = 0x400002, b = 0x400008;
    const std::vector<XeStory> stories = {
        {"a window never made", {{XeStep::Error, a, G::NotOurs}, {XeStep::Notice, a, G::NotOurs}}},
        {"no window at all", {{XeStep::Made, 0}, {XeStep::Error, 0, G::NotOurs}}},
        {"destroyed by the program, then a late request",
         {{XeStep::Made, a},
          {XeStep::Destroying, a},
          {XeStep::Notice, a, G::AlreadyTold},
          {XeStep::Error, a, G::DestroyedByUs},
          {XeStep::Error, a, G::AlreadyTold}}},
        {"destroyed by another client, told by an error",
         {{XeStep::Made, a},
          {XeStep::Error, a, G::DestroyedOutside, true},
          {XeStep::Notice, a, G::AlreadyTold, true},
          {XeStep::Destroying, a, G::NotOurs, true},
          {XeStep::Error, a, G::AlreadyTold, true}}},
        {"destroyed by another client, told by the notice",
         {{XeStep::Made, a},
          {XeStep::Notice, a, G::DestroyedOutside, true},
          {XeStep::Error, a, G::AlreadyTold, true},
          {XeStep::Destroying, a, G::NotOurs, true},
          {XeStep::Error, a, G::AlreadyTold, true}}},
        {"only the destroyed window counts",
         {{XeStep::Made, a},
          {XeStep::Made, b},
          {XeStep::Error, b, G::DestroyedOutside, true},
          {XeStep::Destroying, a},
          {XeStep::Error, a, G::DestroyedByUs}}},
        {"a window the program replaced",
         {{XeStep::Made, a}, {XeStep::Destroying, a}, {XeStep::Made, b}, {XeStep::Error, a, G::DestroyedByUs}}},
        {"an id that comes back names the new window",
         {{XeStep::Made, a},
          {XeStep::Destroying, a},
          {XeStep::Error, a, G::DestroyedByUs},
          {XeStep::Made, a},
          {XeStep::Error, a, G::DestroyedOutside, true}}},
        {"an id that comes back after the outside destruction",
         {{XeStep::Made, a},
          {XeStep::Notice, a, G::DestroyedOutside, true},
          {XeStep::Made, a},
          {XeStep::Notice, a, G::DestroyedOutside, true}}},
        {"destroyed by the program without being made",
         {{XeStep::Destroying, a}, {XeStep::Error, a, G::DestroyedByUs}}},
    };
    for (const XeStory& story : stories) {
        SdlOwnXWindows windows;
        for (std::size_t i = 0; i < story.steps.size(); ++i) {
            const XeStep& step = story.steps[i];
            switch (step.kind) {
            case XeStep::Made:
                windows.made(step.window);
                break;
            case XeStep::Destroying:
                windows.destroying(step.window);
                break;
            case XeStep::Error:
                EXPECT_EQ(windows.errorAbout(step.window), step.verdict) << story.name << ", step " << i;
                break;
            case XeStep::Notice:
                EXPECT_EQ(windows.destroyed(step.window), step.verdict) << story.name << ", step " << i;
                break;
            }
            EXPECT_EQ(windows.destroyedOutside(step.window), step.outside) << story.name << ", step " << i;
        }
    }
}

TEST(XErrors, theProgramsWindowsAreRememberedUpToTheLimit) {
    // The oldest window is forgotten first: an error about it is a fault
    // again, while the rest are still known.
    using G = SdlOwnXWindows::Gone;
    SdlOwnXWindows windows;
    constexpr std::size_t kMade = SdlOwnXWindows::kRemembered + 1;
    for (unsigned long i = 1; i <= kMade; ++i) windows.made(i << 8);
    EXPECT_EQ(windows.errorAbout(1ul << 8), G::NotOurs);
    EXPECT_EQ(windows.errorAbout(2ul << 8), G::DestroyedOutside);
    EXPECT_EQ(windows.errorAbout(static_cast<unsigned long>(kMade) << 8), G::DestroyedOutside);
    // A window made again takes no second place: making it anew forgets
    // none of the others.
    windows.made(3ul << 8);
    EXPECT_EQ(windows.errorAbout(4ul << 8), G::DestroyedOutside);
}

// The window of the loop that runs: the current one of its OpenGL renderer,
// or else the only one there is.
SDL_Window* xeLoopWindow() {
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) return window;
    for (Uint32 id = 1; id < 256; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    }
    return nullptr;
}

std::string xeHex(unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

// The race of a window change, made sure: the program marks its window as
// destroyed and destroys it over SDL's own connection, the loop waits,
// another thread pushes an event (so SDL sends its wake-up to the window
// over its second connection), and the video stops, which reads that
// connection's errors back. `xWindow` is the window that went.
void xeWakeUpSentToAWindowTheProgramDestroyed(unsigned long& xWindow) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("Kestrin X error test", 0, 0, 320, 200, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    xWindow = sdlOwnXWindow(window);
    ASSERT_NE(xWindow, 0u) << "not an X window";
    const Uint32 type = SDL_RegisterEvents(1);
    ASSERT_NE(type, static_cast<Uint32>(-1));
    {
        // SDL's own wake-up now goes nowhere: the knock ends the wait.
        const test::XLoopKnock knock(window);
        ASSERT_TRUE(knock.made());
        sdlDestroyingXWindow(xWindow);
        ASSERT_TRUE(test::destroyXWindowOnItsConnection(window));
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
    xeWakeUpSentToAWindowTheProgramDestroyed(xWindow);
    std::cout << "the process went on\n";
}

TEST(XeChild, DISABLED_aWindowTheProgramDestroyedIsLoggedOnceAndTheRunGoesOn) {
    test::PlayerEnvironment player;
    unsigned long xWindow = 0;
    std::vector<test::XErrorSpy::Seen> seen;
    {
        const VornPlayerLog log;
        sdlInstallXErrorHandlers();
        const test::XErrorSpy spy;
        xeWakeUpSentToAWindowTheProgramDestroyed(xWindow);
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
    const std::string logText = test::readFileBytes(vornLogFile());
    const std::vector<std::string> logged = test::linesWith(logText, kXeIgnored);
    ASSERT_EQ(logged.size(), 1u) << logText;
    EXPECT_NE(logged[0].find("BadWindow"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("window " + xeHex(xWindow)), std::string::npos) << logged[0];
    EXPECT_TRUE(test::linesWith(logText, kXeOutside).empty()) << logText;
}

// A thread that waits until the loop's window is known (`shown`) and the
// loop `loop` waits for an event, then acts on that window as another
// client does; it gives up when either takes longer than the limit.
std::thread xeWhenTheLoopWaits(const std::atomic<unsigned long>& shown, pid_t loop,
                               std::function<void(unsigned long)> act) {
    return std::thread([&shown, loop, act = std::move(act)] {
        const auto deadline = std::chrono::steady_clock::now() + kXeLimit;
        while (shown.load() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (shown.load() != 0 && test::waitUntilThreadPollsWithTimeout(loop, kXeLimit)) act(shown.load());
    });
}

// A run that never finishes by itself, short of twice the limit from
// `start`; `timedOut`, when given, says whether it came to that.
std::function<bool()> xeUnfinished(std::chrono::steady_clock::time_point start, bool* timedOut = nullptr) {
    return [start, timedOut] {
        const bool over = std::chrono::steady_clock::now() - start > 2 * kXeLimit;
        if (timedOut) *timedOut = over;
        return over;
    };
}

// How a window destroyed by another client reaches the program: by the
// server's notice and by errors about the window, as it comes, or by one
// of them alone.
enum class XeTold { Both, NoticeAlone, ErrorAlone };

// A window's run whose X window another client destroys once the loop
// waits. With the notice cut off (SDL's window-manager events stopped) an
// error about the window tells it: the run's title, changed once the window
// is gone, is one request that surely meets it. Returns what the run
// returned; `xWindow` is the window that went.
bool xeRunWhoseWindowIsDestroyedElsewhere(XeTold told, unsigned long& xWindow) {
    std::atomic<unsigned long> shown{0};
    std::atomic<bool> destroyed{false};
    bool timedOut = false;
    IndexedFrame frame(320, 200);
    frame.seal();
    SdlWindow::FrameUpdateHandler handler;
    handler.beginCycle = [&](std::uint64_t) {
        if (shown.load() != 0) return;
        SDL_Window* window = xeLoopWindow();
        const unsigned long id = window ? test::xWindowOf(window) : 0;
        if (id == 0) return;
        if (told == XeTold::ErrorAlone) {
            SDL_SetEventFilter(nullptr, nullptr);
            SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
        }
        shown = id;
    };
    handler.finished = xeUnfinished(std::chrono::steady_clock::now(), &timedOut);
    const std::function<std::string()> title = [&] {
        return destroyed ? std::string("Kestrin X error test, window gone") : std::string("Kestrin X error test");
    };
    std::atomic<bool> acted{false};
    std::thread other = xeWhenTheLoopWaits(shown, gettid(), [&](unsigned long window) {
        acted = test::destroyXWindowElsewhere(window);
        destroyed = true;
    });
    bool result = false;
    {
        // Installed after the program's handler and before the run's video
        // starts, so that SDL chains to it.
        sdlInstallXErrorHandlers();
        const test::XErrorSpy spy(told == XeTold::NoticeAlone ? test::XErrorSpy::Pass::AllButWindowGone
                                                              : test::XErrorSpy::Pass::All);
        result = SdlWindow{}.showInteractive(frame, "Kestrin X error test", handler, {}, {}, title);
    }
    other.join();
    xWindow = shown.load();
    EXPECT_TRUE(acted) << "the window was never destroyed";
    EXPECT_FALSE(timedOut) << "the run went on without its window";
    return result;
}

void xeRunEndsAsAClose(XeTold told) {
    test::PlayerEnvironment player;
    unsigned long xWindow = 0;
    bool result = false;
    {
        const VornPlayerLog log;
        result = xeRunWhoseWindowIsDestroyedElsewhere(told, xWindow);
    }
    EXPECT_TRUE(result) << "a close ends the run with true";
    const std::string logText = test::readFileBytes(vornLogFile());
    const std::vector<std::string> logged = test::linesWith(logText, kXeOutside);
    ASSERT_EQ(logged.size(), 1u) << logText;
    EXPECT_NE(logged[0].find(kXeOutside + xeHex(xWindow) + ")"), std::string::npos) << logged[0];
    EXPECT_TRUE(test::linesWith(logText, kXeIgnored).empty()) << logText;
    std::cout << "the process went on\n";
}

TEST(XeChild, DISABLED_aWindowDestroyedElsewhereEndsTheRunAsAClose) { xeRunEndsAsAClose(XeTold::Both); }

TEST(XeChild, DISABLED_theServersNoticeAloneTellsAWindowDestroyedElsewhere) {
    xeRunEndsAsAClose(XeTold::NoticeAlone);
}

TEST(XeChild, DISABLED_anErrorAloneTellsAWindowDestroyedElsewhere) { xeRunEndsAsAClose(XeTold::ErrorAlone); }

// A window's run, which installs the handlers before its video starts;
// they stay when the video stops.
void xeRunAWindow() {
    IndexedFrame frame(320, 200);
    frame.seal();
    SdlWindow::FrameUpdateHandler handler;
    handler.finished = [] { return true; };
    ASSERT_TRUE(SdlWindow{}.showInteractive(frame, "Kestrin X error test", handler));
}

TEST(XeChild, DISABLED_anErrorAboutAWindowNeverMadeEndsTheProcess) {
    xeRunAWindow();
    ASSERT_TRUE(test::destroyXWindowElsewhere(kXeNoWindow));
    std::cout << "the process went on\n";
}

TEST(XeChild, DISABLED_anyOtherErrorEndsTheProcess) {
    xeRunAWindow();
    // Another install, as the next window's start makes, must not make the
    // handler its own predecessor.
    sdlInstallXErrorHandlers();
    ASSERT_TRUE(test::makeXRequestWithBadValue());
    std::cout << "the process went on\n";
}

TEST(XeChild, DISABLED_aKilledConnectionIsLoggedBeforeTheProcessEnds) {
    // The player's folders are the ones the parent reads back.
    const char* display = std::getenv("DISPLAY");
    std::cout << "display [" << (display ? display : "") << "]\n";
    const VornPlayerLog log;
    IndexedFrame frame(320, 200);
    frame.seal();
    std::atomic<unsigned long> shown{0};
    SdlWindow::FrameUpdateHandler handler;
    handler.beginCycle = [&](std::uint64_t) {
        SDL_Window* window = xeLoopWindow();
        if (shown.load() == 0 && window) shown = test::xWindowOf(window);
    };
    handler.finished = xeUnfinished(std::chrono::steady_clock::now());
    std::thread other = xeWhenTheLoopWaits(shown, gettid(), [](unsigned long window) { test::killXClientOf(window); });
    SdlWindow{}.showInteractive(frame, "Kestrin X error test", handler);
    other.join();
    std::cout << "the process went on\n";
}

// Skips where no virtual X server is installed.
#define XE_REQUIRE_STARTED(run)                                                                              \
    do {                                                                                                     \
        if ((run).serverMissing()) GTEST_SKIP() << "no virtual X server is installed: " << (run).skipReason; \
        ASSERT_TRUE((run).started) << (run).skipReason;                                                      \
    } while (false)

TEST(RealWindow, anXErrorAboutAWindowTheProgramDestroyedIsLoggedAndTheRunGoesOn) {
    // The fault itself, so that the case below is known to meet it.
    const test::XvfbChildren without =
        test::runChildrenUnderXvfb("XeChild.DISABLED_withoutTheHandlerAWindowGoneEndsTheProcess");
    XE_REQUIRE_STARTED(without);
    EXPECT_EQ(without.exitStatus, 1) << without.output;
    EXPECT_NE(without.output.find(std::string(kXeFatal) + "BadWindow"), std::string::npos) << without.output;
    EXPECT_EQ(without.output.find("the process went on"), std::string::npos) << without.output;

    const test::XvfbChildren with =
        test::runChildrenUnderXvfb("XeChild.DISABLED_aWindowTheProgramDestroyedIsLoggedOnceAndTheRunGoesOn");
    XE_REQUIRE_STARTED(with);
    EXPECT_TRUE(with.succeeded) << with.output;
    EXPECT_NE(with.output.find("[  PASSED  ] 1 test."), std::string::npos) << with.output;
    EXPECT_EQ(test::linesWith(with.output, kXeIgnored).size(), 1u) << with.output;
    EXPECT_EQ(with.output.find(kXeFatal), std::string::npos) << with.output;
}

TEST(RealWindow, aWindowDestroyedByAnotherClientEndsTheRunAsItsClose) {
    for (const char* child : {"XeChild.DISABLED_aWindowDestroyedElsewhereEndsTheRunAsAClose",
                              "XeChild.DISABLED_theServersNoticeAloneTellsAWindowDestroyedElsewhere",
                              "XeChild.DISABLED_anErrorAloneTellsAWindowDestroyedElsewhere"}) {
        const test::XvfbChildren run = test::runChildrenUnderXvfb(child);
        XE_REQUIRE_STARTED(run);
        EXPECT_TRUE(run.succeeded) << child << "\n" << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << child << "\n" << run.output;
        EXPECT_NE(run.output.find("the process went on"), std::string::npos) << child << "\n" << run.output;
        EXPECT_EQ(test::linesWith(run.output, kXeOutside).size(), 1u) << child << "\n" << run.output;
        EXPECT_EQ(run.output.find(kXeFatal), std::string::npos) << child << "\n" << run.output;
    }
}

struct XeFatalCase {
    const char* child;
    const char* error;
};

TEST(RealWindow, anyOtherXErrorStillEndsTheRunAsTheXLibraryDoes) {
    // A window gone that the program never made is a fault of the program's
    // like any other error.
    const std::vector<XeFatalCase> cases = {
        {"XeChild.DISABLED_anErrorAboutAWindowNeverMadeEndsTheProcess", "BadWindow"},
        {"XeChild.DISABLED_anyOtherErrorEndsTheProcess", "BadValue"},
    };
    for (const XeFatalCase& c : cases) {
        const test::XvfbChildren run = test::runChildrenUnderXvfb(c.child);
        XE_REQUIRE_STARTED(run);
        EXPECT_EQ(run.exitStatus, 1) << c.child << "\n" << run.output;
        EXPECT_NE(run.output.find(std::string(kXeFatal) + c.error), std::string::npos) << c.child << "\n"
                                                                                        << run.output;
        EXPECT_EQ(run.output.find("the process went on"), std::string::npos) << c.child << "\n" << run.output;
        EXPECT_TRUE(test::linesWith(run.output, kXeIgnored).empty()) << c.child << "\n" << run.output;
        EXPECT_TRUE(test::linesWith(run.output, kXeOutside).empty()) << c.child << "\n" << run.output;
    }
}

TEST(RealWindow, aLostXConnectionIsLoggedAndEndsTheRunWithOne) {
    const test::XvfbChildren run = test::runChildrenUnderXvfb("XeChild.DISABLED_aKilledConnectionIsLoggedBeforeTheProcessEnds");
    XE_REQUIRE_STARTED(run);
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_EQ(run.output.find("the process went on"), std::string::npos) << run.output;
    const std::vector<std::string> displays = test::linesWith(run.output, "display [");
    ASSERT_EQ(displays.size(), 1u) << run.output;
    const std::string display = displays[0].substr(9, displays[0].size() - 10);
    ASSERT_FALSE(display.empty()) << run.output;
    // The player log holds the reason, as the launcher shows it after a
    // failed run.
    const std::vector<std::string> logged = test::linesWith(run.playerLog, kXeLost);
    ASSERT_EQ(logged.size(), 1u) << "player log:\n" << run.playerLog << "\noutput:\n" << run.output;
    EXPECT_EQ(logged[0], kXeLost + display + "; Kestrin ends.") << logged[0];
}

#undef XE_REQUIRE_STARTED

}  // namespace
}  // namespace kestrin
