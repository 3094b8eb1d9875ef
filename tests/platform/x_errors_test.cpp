// The X side of the window, as children of this binary under a virtual X
// server of their own (an ended process is what they look for): a window
// the program destroyed itself and a wake-up sent to it afterwards, logged
// once with the run going on (and the process ended without the handler);
// a window another client destroys, ending the run as a close however the
// program hears of it (the server's notice, an error, a GLX request), and
// also when it goes the moment it is made, as SDL makes its renderer,
// before it is shown, as the program destroys it, or in the moment a
// screen hands over; an error that follows such a loss inside SDL's making, which says
// so; a notice of a destruction that another client forged, which ends
// nothing; a drag from a window that closed, a paste to one and errors of
// the program's own, logged with the run going on (the size of a window
// gone reading as none for any library that asks); the connection killed by
// another client, logged in the player log before the process ends; and a
// game controller plugged in before the start, opened on every screen. The
// record behind the verdicts is tried in x_window_record_test.cpp.
#include "platform/x_errors.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/player_log.h"
#include "host/player_paths.h"
#include "platform/sdl_window.h"
#include "platform/window_placement.h"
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
constexpr const char* kXeOther = "X error ignored: ";
constexpr const char* kXeOutside = "The window was destroyed from outside (window ";
constexpr const char* kXeLost = "Lost the connection to the X display ";
constexpr const char* kXeFatal = "X Error of failed request:  ";
constexpr const char* kXeWentOn = "the process went on";

// The core protocol's BadWindow error and SendEvent request.
constexpr int kXeBadWindow = 3;
constexpr int kXeSendEvent = 25;

// An id that names no window: the last client slot of the server, which no
// client of the virtual server holds.
constexpr unsigned long kXeNoWindow = 0x1FFFFFFE;

std::string xeHex(unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

// The player log of this child, as written so far.
// The children keep a log as a run that has not found its game yet: its
// start copy.
std::string xeLog() { return test::readFileBytes(vornStartLogFile(vornLogFile())); }

// The race of a window change, made sure: the program marks its window as
// destroyed and destroys it over SDL's own connection, the loop waits,
// another thread pushes an event (so SDL sends its wake-up to the window
// over its second connection), SDL destroys the window once more, and the
// video stops, which reads that connection's errors back. `xWindow` is the
// window that went.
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
    // SDL destroys the window again, and that request's error is read back
    // at once, while SDL's connection is still the one watched: it comes
    // before any notice of the program's first destruction is read (no
    // filter reads them here).
    SDL_DestroyWindow(window);
    sdlTakeXEvents();
    sdlXVideoStopping();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(XeChild, DISABLED_withoutTheHandlerAWindowGoneEndsTheProcess) {
    unsigned long xWindow = 0;
    xeWakeUpSentToAWindowTheProgramDestroyed(xWindow);
    std::cout << kXeWentOn << "\n";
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
    const std::string logText = xeLog();
    const std::vector<std::string> logged = test::linesWith(logText, kXeIgnored);
    ASSERT_EQ(logged.size(), 1u) << logText;
    EXPECT_NE(logged[0].find("BadWindow"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("window " + xeHex(xWindow)), std::string::npos) << logged[0];
    EXPECT_TRUE(test::linesWith(logText, kXeOutside).empty()) << logText;
    EXPECT_TRUE(test::unexpectedXErrorLines(logText).empty()) << logText;
}

// A thread that waits until the loop's window is known (`shown`) and the
// loop `loop` waits for an event, then acts on that window as another
// client does; it gives up when either takes longer than the limit. One
// such thread serves each child below that acts once its loop waits.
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

// A screen in a window of its own: a 320 × 200 frame, each cycle noting the
// loop's X window once it is there (and calling `cycle`, when given), and
// not finishing by itself short of twice the limit.
struct XeScreen {
    IndexedFrame frame{320, 200};
    SdlWindow::FrameUpdateHandler handler;
    std::atomic<unsigned long> shown{0};
    bool timedOut = false;
    std::function<void(SDL_Window*)> cycle;

    XeScreen() {
        frame.seal();
        handler.beginCycle = [this](std::uint64_t) {
            SDL_Window* window = test::loopWindow();
            if (shown.load() == 0 && window) shown = test::xWindowOf(window);
            if (cycle) cycle(window);
        };
        handler.finished = xeUnfinished(std::chrono::steady_clock::now(), &timedOut);
    }
    bool run(const std::function<std::optional<IndexedFrame>()>& idle = {},
             const std::function<std::string()>& title = {}) {
        return SdlWindow{}.showInteractive(frame, "Kestrin X error test", handler, {}, idle, title);
    }
};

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
    XeScreen screen;
    std::atomic<bool> destroyed{false};
    if (told == XeTold::ErrorAlone) {
        screen.cycle = [](SDL_Window*) { SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE); };
    }
    const std::function<std::string()> title = [&] {
        return destroyed ? std::string("Kestrin X error test, window gone") : std::string("Kestrin X error test");
    };
    std::atomic<bool> acted{false};
    std::thread other = xeWhenTheLoopWaits(screen.shown, gettid(), [&](unsigned long window) {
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
        result = screen.run({}, title);
    }
    other.join();
    xWindow = screen.shown.load();
    EXPECT_TRUE(acted) << "the window was never destroyed";
    EXPECT_FALSE(screen.timedOut) << "the run went on without its window";
    return result;
}

// The log of a run that ended as the close of its window `xWindow`: one
// line says so, and no X error line but of a window known gone.
void xeExpectEndedAsAClose(const std::string& logText, unsigned long xWindow) {
    const std::vector<std::string> logged = test::linesWith(logText, kXeOutside);
    ASSERT_EQ(logged.size(), 1u) << logText;
    EXPECT_NE(logged[0].find(kXeOutside + xeHex(xWindow) + ")"), std::string::npos) << logged[0];
    EXPECT_TRUE(test::unexpectedXErrorLines(logText).empty()) << logText;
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
    xeExpectEndedAsAClose(xeLog(), xWindow);
    std::cout << kXeWentOn << "\n";
}

TEST(XeChild, DISABLED_aWindowDestroyedElsewhereEndsTheRunAsAClose) { xeRunEndsAsAClose(XeTold::Both); }

TEST(XeChild, DISABLED_theServersNoticeAloneTellsAWindowDestroyedElsewhere) {
    xeRunEndsAsAClose(XeTold::NoticeAlone);
}

TEST(XeChild, DISABLED_anErrorAloneTellsAWindowDestroyedElsewhere) { xeRunEndsAsAClose(XeTold::ErrorAlone); }

TEST(XeChild, DISABLED_aGlxRequestAloneTellsAWindowDestroyedElsewhere) {
    // A GLX request about the window is the only word of its destruction:
    // the notice is cut off and the core protocol's errors about a window
    // gone stop at the spy. The request binds a GLX context to the window,
    // which the server grants while the window stands and answers with
    // GLX's bad drawable error once it is gone.
    test::PlayerEnvironment player;
    XeScreen screen;
    std::optional<test::XGlxContext> glx;
    std::atomic<bool> destroyed{false};
    std::atomic<bool> acted{false};
    bool asked = false;
    screen.cycle = [&](SDL_Window* window) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
        // Made at the first cycle with a window, before the loop first
        // waits, and so before the other client acts.
        if (!glx && window) glx.emplace(window);
        if (glx && destroyed && !asked) {
            asked = true;
            EXPECT_FALSE(glx->bind()) << "bound to a window that is gone";
        }
    };
    std::thread other = xeWhenTheLoopWaits(screen.shown, gettid(), [&](unsigned long window) {
        acted = test::destroyXWindowElsewhere(window);
        destroyed = true;
    });
    bool result = false;
    std::vector<test::XErrorSpy::Seen> seen;
    {
        const VornPlayerLog log;
        sdlInstallXErrorHandlers();
        const test::XErrorSpy spy(test::XErrorSpy::Pass::AllButWindowGone);
        result = screen.run();
        seen = spy.seen();
    }
    other.join();
    ASSERT_TRUE(glx.has_value()) << "the loop never had a window";
    ASSERT_NE(glx->glxErrorBase(), 0) << "the server has no GLX";
    EXPECT_TRUE(glx->boundAsMade()) << "the context was not bound while the window stood";
    EXPECT_TRUE(acted) << "the window was never destroyed";
    EXPECT_TRUE(asked) << "no GLX request followed the destruction";
    EXPECT_FALSE(screen.timedOut) << "the run went on without its window";
    EXPECT_TRUE(result) << "a close ends the run with true";
    // GLX's bad drawable code, counted from the extension's first error.
    constexpr int kGlxBadDrawable = 2;
    bool glxError = false;
    for (const test::XErrorSpy::Seen& error : seen) {
        glxError = glxError || (error.request == glx->glxMajorOpcode() &&
                                error.error == glx->glxErrorBase() + kGlxBadDrawable && error.resource == screen.shown);
    }
    EXPECT_TRUE(glxError) << seen.size() << " errors, none of them GLX's about the window";
    const std::string logText = xeLog();
    xeExpectEndedAsAClose(logText, screen.shown.load());
    // The program named the error by GLX's name for it.
    const std::vector<std::string> named = test::linesWith(
        logText, kXeIgnored + std::string("GLXBadDrawable in request ") + std::to_string(glx->glxMajorOpcode()) + ".");
    ASSERT_EQ(named.size(), 1u) << logText;
    EXPECT_NE(named[0].find("window " + xeHex(screen.shown.load())), std::string::npos) << named[0];
    std::cout << kXeWentOn << "\n";
}

// SDL's video started as the loop starts it: the hold on SDL's events and
// the program's handlers first.
bool xeVideoStarted() {
    sdlHoldEvents();
    sdlInstallXErrorHandlers();
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Between the program's mark and the request that destroys its window SDL
// makes requests of its own on the window (here a new title, read back),
// and another client destroys the window in between: the server's notice
// bears a number past the mark, and only the program's failed destruction
// says whose doing it was. The window counts as destroyed from outside.
TEST(XeChild, DISABLED_aWindowDestroyedElsewhereAsTheProgramDestroysItEndsTheRun) {
    test::PlayerEnvironment player;
    unsigned long xWindow = 0;
    bool outside = false;
    {
        const VornPlayerLog log;
        ASSERT_TRUE(xeVideoStarted()) << SDL_GetError();
        SDL_Window* window = SDL_CreateWindow("Kestrin X error test", 0, 0, 320, 200, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        xWindow = sdlOwnXWindow(window);
        ASSERT_NE(xWindow, 0u) << "not an X window";
        sdlDestroyingXWindow(xWindow);
        SDL_SetWindowTitle(window, "Kestrin X error test, closing");
        sdlTakeXEvents();
        ASSERT_TRUE(test::destroyXWindowElsewhere(xWindow));
        sdlGuardedXWindowCall(xWindow, [window] { SDL_DestroyWindow(window); });
        sdlTakeXEvents();
        outside = sdlXWindowDestroyedOutside(xWindow);
        sdlXVideoStopping();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    EXPECT_TRUE(outside) << "the destruction passed for the program's own";
    xeExpectEndedAsAClose(xeLog(), xWindow);
    std::cout << kXeWentOn << "\n";
}

// A window that another client destroys the moment the server made it
// (before SDL could show it) or the moment it is shown. The run ends as its
// close and never waits for good.
void xeDestroyedOnArrival(test::XWindowDestroyerOnArrival::When when) {
    test::PlayerEnvironment player;
    const test::XWindowDestroyerOnArrival destroyer(when, 320, 200);
    ASSERT_TRUE(destroyer.watching());
    XeScreen screen;
    bool result = false;
    {
        const VornPlayerLog log;
        result = screen.run();
    }
    ASSERT_NE(destroyer.destroyed(), 0u) << "no window was destroyed";
    EXPECT_FALSE(screen.timedOut) << "the run went on without its window";
    EXPECT_TRUE(result) << "a close ends the run with true";
    xeExpectEndedAsAClose(xeLog(), destroyer.destroyed());
    std::cout << kXeWentOn << "\n";
}

TEST(XeChild, DISABLED_aWindowDestroyedAsItIsMadeEndsTheRun) {
    xeDestroyedOnArrival(test::XWindowDestroyerOnArrival::When::Made);
}

TEST(XeChild, DISABLED_aWindowDestroyedAsItIsShownEndsTheRun) {
    xeDestroyedOnArrival(test::XWindowDestroyerOnArrival::When::Shown);
}

// The moment between the program's last look at its window and SDL's
// showing it, made sure: another client destroys the window the program has
// just made, and the program shows it, as the loop's start does, before it
// read anything of that. SDL finds the window unmapped, maps it and waits
// for the server to say so, which the guard must end. The window is then
// hidden and destroyed as the loop's end does, and counts as destroyed from
// outside.
TEST(XeChild, DISABLED_aWindowDestroyedBeforeItIsShownIsNotWaitedFor) {
    test::PlayerEnvironment player;
    unsigned long xWindow = 0;
    bool outside = false;
    {
        const VornPlayerLog log;
        ASSERT_TRUE(xeVideoStarted()) << SDL_GetError();
        SDL_Window* window = sdlMakeXWindow(
            [] { return SDL_CreateWindow("Kestrin X error test", 0, 0, 320, 200, SDL_WINDOW_HIDDEN); }, xWindow);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_NE(xWindow, 0u) << "not an X window";
        ASSERT_TRUE(test::destroyXWindowElsewhere(xWindow));
        sdlGuardedXWindowCall(xWindow, [window] { SDL_ShowWindow(window); });
        sdlGuardedXWindowCall(xWindow, [window] { SDL_HideWindow(window); });
        sdlTakeXEvents();
        outside = sdlXWindowDestroyedOutside(xWindow);
        sdlDestroyingXWindow(xWindow);
        sdlGuardedXWindowCall(xWindow, [window] { SDL_DestroyWindow(window); });
        sdlTakeXEvents();
        sdlXVideoStopping();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    EXPECT_TRUE(outside) << "the window's loss went unnoticed";
    xeExpectEndedAsAClose(xeLog(), xWindow);
    std::cout << kXeWentOn << "\n";
}

// Windows that another client destroys a little after the server made
// each, `delays` after, at moments spread over SDL's making of the window,
// its OpenGL renderer and the loop's start. SDL and the GL library go on
// with what they made from the window (a context, graphics contexts, ids
// read from it): every run ends as its close, and each X error line that
// the loss brings says that the window is gone. Few enough runs that the
// process's lines stay under their bound.
void xeDestroyedSoonAfterItIsMade(const std::vector<std::chrono::microseconds>& delays) {
    test::PlayerEnvironment player;
    const VornPlayerLog log;
    std::size_t told = 0;
    for (const std::chrono::microseconds delay : delays) {
        SCOPED_TRACE("destroyed " + std::to_string(delay.count()) + " µs after it was made");
        const test::XWindowDestroyerOnArrival destroyer(test::XWindowDestroyerOnArrival::When::Made, 320, 200,
                                                        delay);
        ASSERT_TRUE(destroyer.watching());
        XeScreen screen;
        const bool result = screen.run();
        ASSERT_NE(destroyer.destroyed(), 0u) << "no window was destroyed";
        EXPECT_FALSE(screen.timedOut) << "the run went on without its window";
        EXPECT_TRUE(result) << "a close ends the run with true";
        // This run's part of the log.
        const std::string logText = xeLog();
        xeExpectEndedAsAClose(logText.substr(told), destroyer.destroyed());
        told = logText.size();
    }
    std::cout << kXeWentOn << "\n";
}

// Every half millisecond, where SDL makes the renderer on a fast machine.
TEST(XeChild, DISABLED_aWindowDestroyedAsItsRendererIsMadeEndsTheRun) {
    std::vector<std::chrono::microseconds> delays;
    for (int half = 0; half < 8; ++half) delays.emplace_back(half * 500);
    xeDestroyedSoonAfterItIsMade(delays);
}

// Further apart, up to where the loop runs on a slow one.
TEST(XeChild, DISABLED_aWindowDestroyedSoonAfterItIsMadeEndsTheRun) {
    std::vector<std::chrono::microseconds> delays;
    for (int ms : {4, 5, 6, 8, 10, 13, 16, 20}) delays.emplace_back(ms * 1000);
    xeDestroyedSoonAfterItIsMade(delays);
}

// What follows from a loss while SDL makes a window or its renderer, made
// sure: inside the making another client destroys the window, and then the
// program makes a graphics context for it on SDL's connection and frees it
// again, as the GL library does. The error that names the window goes to a
// handler of SDL's own, as SDL's OpenGL set-up installs one for a while
// (here the spy stops it), so the program first hears of the loss by the
// server's notice, still unread behind the freeing's error. The freeing's
// line says all the same that the window is gone, and names it.
TEST(XeChild, DISABLED_anErrorThatFollowsTheLossOfAWindowSdlMakesSaysSo) {
    test::PlayerEnvironment player;
    const VornPlayerLog log;
    sdlHoldEvents();
    sdlInstallXErrorHandlers();
    const test::XErrorSpy spy(test::XErrorSpy::Pass::AllButWindowGone);
    std::size_t told = 0;
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "as SDL puts a new window under it" : "as SDL makes it");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        bool lost = false;
        const auto lose = [&lost](SDL_Window* window) {
            lost = test::destroyXWindowElsewhere(test::xWindowOf(window)) && test::makeAndFreeXGraphicsContext(window);
        };
        unsigned long xWindow = 0;
        SDL_Window* window = sdlMakeXWindow(
            [&] {
                SDL_Window* made = SDL_CreateWindow("Kestrin X error test", 0, 0, 320, 200, SDL_WINDOW_HIDDEN);
                if (made && !replacing) lose(made);
                return made;
            },
            xWindow);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        if (replacing) xWindow = sdlReplacingXWindow(window, xWindow, [&] { lose(window); });
        ASSERT_NE(xWindow, 0u) << "not an X window";
        EXPECT_TRUE(lost) << "the window was not lost";
        sdlTakeXEvents();
        EXPECT_TRUE(sdlXWindowDestroyedOutside(xWindow)) << "the window's loss went unnoticed";
        sdlDestroyingXWindow(xWindow);
        sdlGuardedXWindowCall(xWindow, [window] { SDL_DestroyWindow(window); });
        sdlTakeXEvents();
        sdlXVideoStopping();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // This part's lines of the log.
        const std::string logText = xeLog();
        const std::string part = logText.substr(told);
        told = logText.size();
        xeExpectEndedAsAClose(part, xWindow);
        const std::vector<std::string> freed = test::linesWith(part, std::string(kXeIgnored) + "BadGC");
        ASSERT_EQ(freed.size(), 1u) << part;
        EXPECT_NE(freed[0].find("in request 60 (X_FreeGC), id 0x"), std::string::npos) << freed[0];
        EXPECT_NE(freed[0].find(", run after window " + xeHex(xWindow) + " was gone"), std::string::npos) << freed[0];
    }
    std::cout << kXeWentOn << "\n";
}

// Another client sends the program's window a notice of its destruction
// (the window stays), as any client can forge one. The program reads it and
// goes on; the run finishes by itself a turn later.
TEST(XeChild, DISABLED_aForgedNoticeOfTheWindowsDestructionEndsNothing) {
    test::PlayerEnvironment player;
    XeScreen screen;
    std::atomic<bool> forged{false};
    bool read = false;
    bool finishedItself = false;
    const auto timeOut = screen.handler.finished;
    screen.handler.finished = [&] {
        if (timeOut()) return true;
        if (!forged) return false;
        // The notice was sent before the forger's own round trip ended, so
        // this round trip reads it through the filter.
        if (!std::exchange(read, true)) {
            sdlTakeXEvents();
            return false;
        }
        finishedItself = true;
        return true;
    };
    std::thread other = xeWhenTheLoopWaits(screen.shown, gettid(), [&](unsigned long window) {
        forged = test::forgeXDestroyNotice(window);
    });
    bool result = false;
    {
        const VornPlayerLog log;
        result = screen.run();
    }
    other.join();
    EXPECT_TRUE(forged) << "no notice was sent";
    EXPECT_TRUE(finishedItself) << "the run ended before it finished by itself";
    EXPECT_TRUE(result);
    const std::string logText = xeLog();
    EXPECT_TRUE(test::linesWith(logText, kXeOutside).empty()) << logText;
    EXPECT_TRUE(test::unexpectedXErrorLines(logText).empty()) << logText;
    std::cout << kXeWentOn << "\n";
}

// The moment a screen hands over to the next: the first run's screen is
// done (as after the key that ends it) and, once the loop has read its
// last events, `act` reaches its window, which still exists. The next run,
// which never finishes by itself, must end at once as a close, without
// opening a window of its own.
void xeActedOnAsTheScreenEnds(const std::function<void(unsigned long)>& act, bool destroyed) {
    test::PlayerEnvironment player;
    bool first = false, second = false;
    bool secondTimedOut = false;
    unsigned long xWindow = 0, nextShown = 0;
    {
        const VornPlayerLog log;
        XeScreen ending;
        std::uint64_t cycles = 0;
        ending.cycle = [&](SDL_Window*) { ++cycles; };
        bool acted = false;
        ending.handler.finished = [&] {
            if (cycles < 3 || ending.shown.load() == 0) return false;
            if (!acted) act(ending.shown.load());
            acted = true;
            return true;
        };
        first = ending.run();
        xWindow = ending.shown.load();
        XeScreen next;
        second = next.run();
        secondTimedOut = next.timedOut;
        nextShown = next.shown.load();
    }
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(secondTimedOut) << "the close was lost: the next screen went on";
    EXPECT_EQ(nextShown, 0u) << "the next screen opened a window before it ended";
    const std::string logText = xeLog();
    if (destroyed) {
        xeExpectEndedAsAClose(logText, xWindow);
    } else {
        EXPECT_TRUE(test::linesWith(logText, kXeOutside).empty()) << logText;
        EXPECT_TRUE(test::unexpectedXErrorLines(logText).empty()) << logText;
    }
    std::cout << kXeWentOn << "\n";
}

TEST(XeChild, DISABLED_aCloseAsTheScreenEndsEndsTheNextRun) {
    xeActedOnAsTheScreenEnds([](unsigned long window) { test::sendWindowClose(std::to_string(window)); }, false);
}

TEST(XeChild, DISABLED_aDestructionAsTheScreenEndsEndsTheNextRun) {
    xeActedOnAsTheScreenEnds([](unsigned long window) { test::destroyXWindowElsewhere(window); }, true);
}

// A run whose loop, once it waits, is spoken to by another program on
// behalf of its window `gone`, which closed at once, as `speak` does; the run finishes once the
// error of the answer to that window was read back (`request`, with the
// window as its id), and the one line that tells of it is returned.
void xeAnswerToAWindowThatClosed(
    const std::function<bool(test::OtherXClient&, unsigned long window, unsigned long gone)>& speak,
                                 int request, const std::function<void(SDL_Window*)>& cycle = {}) {
    test::PlayerEnvironment player;
    test::OtherXClient other;
    ASSERT_TRUE(other.connected());
    const unsigned long gone = other.goneWindow();
    ASSERT_NE(gone, 0u);
    XeScreen screen;
    screen.cycle = cycle;
    std::vector<test::XErrorSpy::Seen> seen;
    bool answered = false;
    std::atomic<bool> spoken{false};
    bool result = false;
    {
        const VornPlayerLog log;
        sdlInstallXErrorHandlers();
        const test::XErrorSpy spy;
        const auto timeOut = screen.handler.finished;
        screen.handler.finished = [&] {
            for (const test::XErrorSpy::Seen& error : spy.seen()) {
                answered = answered || (error.request == request && error.resource == gone);
            }
            return answered || timeOut();
        };
        std::thread speaker = xeWhenTheLoopWaits(screen.shown, gettid(), [&](unsigned long window) {
            // Twice: the second answer's error is told no more.
            spoken = speak(other, window, gone) && speak(other, window, gone);
        });
        result = screen.run();
        speaker.join();
        seen = spy.seen();
    }
    EXPECT_TRUE(spoken) << "the other program could not speak to the window";
    EXPECT_TRUE(answered) << seen.size() << " errors, none of them the answer's";
    EXPECT_TRUE(result);
    EXPECT_FALSE(screen.timedOut);
    const std::string logText = xeLog();
    const std::vector<std::string> logged = test::linesWith(logText, kXeOther);
    ASSERT_EQ(logged.size(), 1u) << logText;
    EXPECT_NE(logged[0].find("BadWindow"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("id " + xeHex(gone)), std::string::npos) << logged[0];
    EXPECT_TRUE(test::linesWith(logText, kXeOutside).empty()) << logText;
    std::cout << kXeWentOn << "\n";
}

TEST(XeChild, DISABLED_aDragFromAWindowThatClosedIsLoggedAndTheRunGoesOn) {
    // The loop's window answers the drag's source with a message of its own.
    xeAnswerToAWindowThatClosed([](test::OtherXClient& other, unsigned long window,
                                   unsigned long gone) { return other.sendDragPosition(window, gone); },
                                kXeSendEvent);
}

TEST(XeChild, DISABLED_aPasteToAWindowThatClosedIsLoggedAndTheRunGoesOn) {
    // The clipboard's owner writes its text to the requestor's window
    // (ChangeProperty, request 18) and then tells it.
    constexpr int kXeChangeProperty = 18;
    bool copied = false;
    xeAnswerToAWindowThatClosed(
        [](test::OtherXClient& other, unsigned long, unsigned long gone) {
            const unsigned long owner = other.clipboardOwner();
            return owner != 0 && other.sendPasteRequest(owner, gone);
        },
        kXeChangeProperty, [&copied](SDL_Window*) {
            if (!copied) copied = SDL_SetClipboardText("Kestrin installation report") == 0;
        });
}

// The size of a window that is gone, asked by a library the process loaded
// at run time (as the software GL driver asks it of the window it draws to),
// reads as no size, not as whatever the asker's memory held.
TEST(XeChild, DISABLED_theSizeOfAWindowGoneReadsAsNoSize) {
    test::PlayerEnvironment player;
    test::XGeometryAnswer answer;
    {
        const VornPlayerLog log;
        sdlInstallXErrorHandlers();
        answer = test::askXGeometryAsALoadedLibrary(kXeNoWindow);
    }
    ASSERT_TRUE(answer.asked) << "no display, or no XGetGeometry to be found";
    EXPECT_FALSE(answer.succeeded);
    EXPECT_EQ(answer.width, 0u);
    EXPECT_EQ(answer.height, 0u);
    const std::string logText = xeLog();
    EXPECT_EQ(test::linesWith(logText, std::string(kXeOther) + "BadDrawable").size(), 1u) << logText;
    std::cout << kXeWentOn << "\n";
}

TEST(XeChild, DISABLED_theProgramsOwnErrorsAreLoggedBoundedAndTheRunGoesOn) {
    test::PlayerEnvironment player;
    {
        const VornPlayerLog log;
        // A run installs the handlers; they stay when its video stops.
        XeScreen screen;
        screen.handler.finished = [] { return true; };
        ASSERT_TRUE(screen.run());
        // Another install, as the next window's start makes, must not make
        // the handler its own predecessor.
        sdlInstallXErrorHandlers();
        ASSERT_TRUE(test::makeXRequestWithBadValue());
        ASSERT_TRUE(test::makeXRequestWithBadValue());
        ASSERT_TRUE(test::destroyXWindowElsewhere(kXeNoWindow));
        // Past the bound one line says that no more are told.
        for (unsigned long i = 0; i < static_cast<unsigned long>(kSdlXErrorLinesLogged); ++i) {
            ASSERT_TRUE(test::destroyXWindowElsewhere(kXeNoWindow - 2 - i));
        }
    }
    const std::string logText = xeLog();
    const std::vector<std::string> badValue = test::linesWith(logText, std::string(kXeOther) + "BadValue");
    ASSERT_EQ(badValue.size(), 1u) << logText;
    EXPECT_NE(badValue[0].find("in request 1 (X_CreateWindow)"), std::string::npos) << badValue[0];
    const std::vector<std::string> neverMade =
        test::linesWith(logText, std::string(kXeOther) + "BadWindow (invalid Window parameter) in request 4");
    ASSERT_FALSE(neverMade.empty()) << logText;
    EXPECT_NE(neverMade[0].find("in request 4 (X_DestroyWindow), id " + xeHex(kXeNoWindow)), std::string::npos)
        << neverMade[0];
    EXPECT_EQ(test::linesWith(logText, kXeOther).size(), static_cast<std::size_t>(kSdlXErrorLinesLogged)) << logText;
    EXPECT_EQ(test::linesWith(logText, "Further X errors are not logged.").size(), 1u) << logText;
    std::cout << kXeWentOn << "\n";
}

TEST(XeChild, DISABLED_aKilledConnectionIsLoggedBeforeTheProcessEnds) {
    // The player's folders are the ones the parent reads back.
    const char* display = std::getenv("DISPLAY");
    std::cout << "display [" << (display ? display : "") << "]\n";
    const VornPlayerLog log;
    XeScreen screen;
    std::thread other = xeWhenTheLoopWaits(screen.shown, gettid(), [](unsigned long window) { test::killXClientOf(window); });
    screen.run();
    other.join();
    std::cout << kXeWentOn << "\n";
}

TEST(XeChild, DISABLED_aControllerPluggedInBeforeTheStartIsOpenedOnEveryScreen) {
    // The pad is there before any part of SDL starts, as one plugged in
    // before the program; the controller support opens what it finds.
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1);
    ASSERT_GE(device, 0) << SDL_GetError();
    SdlWindow::useControllerSetting(true);
    for (const char* screenName : {"the first screen", "the screen after it"}) {
        XeScreen screen;
        bool opened = false;
        std::uint64_t cycles = 0;
        screen.cycle = [&](SDL_Window*) {
            ++cycles;
            opened = opened || SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(device)) != nullptr;
        };
        const auto timeOut = screen.handler.finished;
        // A few turns after the window shows: the pad's arrival, queued as
        // the support started, has been handled by then.
        screen.handler.finished = [&] { return opened || (cycles > 20 && screen.shown.load() != 0) || timeOut(); };
        EXPECT_TRUE(screen.run());
        EXPECT_TRUE(opened) << "the pad was not opened on " << screenName;
    }
    SdlWindow::useControllerSetting(false);
    SDL_JoystickDetachVirtual(device);
    std::cout << kXeWentOn << "\n";
}

// Skips where no virtual X server is installed.
#define XE_REQUIRE_STARTED(run)                                                                              \
    do {                                                                                                     \
        if ((run).serverMissing()) GTEST_SKIP() << "no virtual X server is installed: " << (run).skipReason; \
        ASSERT_TRUE((run).started) << (run).skipReason;                                                      \
    } while (false)

// A child that must pass and go on: one test passed, its last line printed,
// and no X error line but of a window known gone (unless `ownErrors`).
void xeExpectWentOn(const test::XvfbChildren& run, const char* child, bool ownErrors = false) {
    EXPECT_TRUE(run.succeeded) << child << "\n" << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << child << "\n" << run.output;
    EXPECT_NE(run.output.find(kXeWentOn), std::string::npos) << child << "\n" << run.output;
    EXPECT_EQ(run.output.find(kXeFatal), std::string::npos) << child << "\n" << run.output;
    if (!ownErrors) {
        EXPECT_TRUE(test::unexpectedXErrorLines(run.output).empty()) << child << "\n" << run.output;
    }
}

// Children that must not hang run with a limit far above what any takes.
test::XvfbRun xeLimited() {
    test::XvfbRun how;
    how.limit = std::chrono::seconds(240);
    return how;
}

TEST(RealWindow, anXErrorAboutAWindowTheProgramDestroyedIsLoggedAndTheRunGoesOn) {
    // The fault itself, so that the case below is known to meet it.
    const test::XvfbChildren without =
        test::runChildrenUnderXvfb("XeChild.DISABLED_withoutTheHandlerAWindowGoneEndsTheProcess");
    XE_REQUIRE_STARTED(without);
    EXPECT_EQ(without.exitStatus, 1) << without.output;
    EXPECT_NE(without.output.find(std::string(kXeFatal) + "BadWindow"), std::string::npos) << without.output;
    EXPECT_EQ(without.output.find(kXeWentOn), std::string::npos) << without.output;

    const char* child = "XeChild.DISABLED_aWindowTheProgramDestroyedIsLoggedOnceAndTheRunGoesOn";
    const test::XvfbChildren with = test::runChildrenUnderXvfb(child);
    XE_REQUIRE_STARTED(with);
    EXPECT_TRUE(with.succeeded) << with.output;
    EXPECT_NE(with.output.find("[  PASSED  ] 1 test."), std::string::npos) << with.output;
    EXPECT_EQ(test::linesWith(with.output, kXeIgnored).size(), 1u) << with.output;
    EXPECT_EQ(with.output.find(kXeFatal), std::string::npos) << with.output;
}

TEST(RealWindow, aWindowDestroyedByAnotherClientEndsTheRunAsItsClose) {
    for (const char* child : {"XeChild.DISABLED_aWindowDestroyedElsewhereEndsTheRunAsAClose",
                              "XeChild.DISABLED_theServersNoticeAloneTellsAWindowDestroyedElsewhere",
                              "XeChild.DISABLED_anErrorAloneTellsAWindowDestroyedElsewhere",
                              "XeChild.DISABLED_aWindowDestroyedElsewhereAsTheProgramDestroysItEndsTheRun",
                              "XeChild.DISABLED_aDestructionAsTheScreenEndsEndsTheNextRun",
                              "XeChild.DISABLED_aCloseAsTheScreenEndsEndsTheNextRun"}) {
        const test::XvfbChildren run = test::runChildrenUnderXvfb(child, xeLimited());
        XE_REQUIRE_STARTED(run);
        xeExpectWentOn(run, child);
    }
}

TEST(RealWindow, aGlxRequestAboutAWindowDestroyedByAnotherClientEndsTheRunAsItsClose) {
    // The server allows the child's indirect GLX context.
    const char* child = "XeChild.DISABLED_aGlxRequestAloneTellsAWindowDestroyedElsewhere";
    test::XvfbRun how = xeLimited();
    how.serverOptions = "+iglx";
    const test::XvfbChildren run = test::runChildrenUnderXvfb(child, how);
    XE_REQUIRE_STARTED(run);
    xeExpectWentOn(run, child);
}

TEST(RealWindow, aWindowDestroyedTheMomentItIsMadeEndsTheRunWithoutWaitingForGood) {
    for (const char* child : {"XeChild.DISABLED_aWindowDestroyedAsItIsMadeEndsTheRun",
                              "XeChild.DISABLED_aWindowDestroyedAsItsRendererIsMadeEndsTheRun",
                              "XeChild.DISABLED_aWindowDestroyedSoonAfterItIsMadeEndsTheRun",
                              "XeChild.DISABLED_aWindowDestroyedBeforeItIsShownIsNotWaitedFor",
                              "XeChild.DISABLED_aWindowDestroyedAsItIsShownEndsTheRun"}) {
        const test::XvfbChildren run = test::runChildrenUnderXvfb(child, xeLimited());
        XE_REQUIRE_STARTED(run);
        EXPECT_FALSE(run.timedOut()) << child << " waited for good\n" << run.output;
        xeExpectWentOn(run, child);
    }
}

TEST(RealWindow, anXErrorThatFollowsTheLossOfTheWindowSaysTheWindowIsGone) {
    const char* child = "XeChild.DISABLED_anErrorThatFollowsTheLossOfAWindowSdlMakesSaysSo";
    const test::XvfbChildren run = test::runChildrenUnderXvfb(child, xeLimited());
    XE_REQUIRE_STARTED(run);
    xeExpectWentOn(run, child);
}

TEST(RealWindow, aForgedNoticeOfTheWindowsDestructionEndsNothing) {
    const char* child = "XeChild.DISABLED_aForgedNoticeOfTheWindowsDestructionEndsNothing";
    const test::XvfbChildren run = test::runChildrenUnderXvfb(child, xeLimited());
    XE_REQUIRE_STARTED(run);
    xeExpectWentOn(run, child);
}

TEST(RealWindow, anXErrorOfAnyOtherKindIsLoggedAndTheRunGoesOn) {
    // SDL's answers to other programs' windows that closed first (a drag's
    // source, a paste's requestor), and errors the program makes itself.
    for (const char* child : {"XeChild.DISABLED_aDragFromAWindowThatClosedIsLoggedAndTheRunGoesOn",
                              "XeChild.DISABLED_aPasteToAWindowThatClosedIsLoggedAndTheRunGoesOn",
                              "XeChild.DISABLED_theProgramsOwnErrorsAreLoggedBoundedAndTheRunGoesOn",
                              "XeChild.DISABLED_theSizeOfAWindowGoneReadsAsNoSize"}) {
        const test::XvfbChildren run = test::runChildrenUnderXvfb(child, xeLimited());
        XE_REQUIRE_STARTED(run);
        xeExpectWentOn(run, child, true);
        EXPECT_TRUE(test::linesWith(run.output, kXeOutside).empty()) << child << "\n" << run.output;
    }
}

TEST(RealWindow, aLostXConnectionIsLoggedAndEndsTheRunWithOne) {
    const test::XvfbChildren run = test::runChildrenUnderXvfb("XeChild.DISABLED_aKilledConnectionIsLoggedBeforeTheProcessEnds");
    XE_REQUIRE_STARTED(run);
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_EQ(run.output.find(kXeWentOn), std::string::npos) << run.output;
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

TEST(RealWindow, aControllerPluggedInBeforeTheStartIsOpenedOnAnXServer) {
    const char* child = "XeChild.DISABLED_aControllerPluggedInBeforeTheStartIsOpenedOnEveryScreen";
    const test::XvfbChildren run = test::runChildrenUnderXvfb(child, xeLimited());
    XE_REQUIRE_STARTED(run);
    xeExpectWentOn(run, child);
}

#undef XE_REQUIRE_STARTED

}  // namespace
}  // namespace kestrin
