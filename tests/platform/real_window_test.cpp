// The frame loop in a real X11 window: the test starts a virtual X server
// with xvfb-run, re-runs this binary inside it for the window cases below,
// and those read the presented pixels back from the server's own framebuffer
// file. Checks 4:3 scaling and palette of a known 320 × 200 frame, the CRT
// filter's shader path (or its fallback text), and a window of any size
// going on: resized by another program to one pixel wide and back, sent a
// forged notice of a size it never had, or asked for full screen where no
// window manager grants it, and the server's key events as SDL reads them.
// Skipped, saying why, only where no display server can be started.
#include "platform/sdl_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_placement.h"
#include "platform/x_errors.h"
#include "support/platform/real_window.h"
#include "support/platform/x_window.h"

namespace kestrin {
namespace {

using test::ScreenImage;

// Quadrants of palette indices 1 to 4 with these colours.
constexpr std::uint32_t kTopLeft = 0xC80000;
constexpr std::uint32_t kTopRight = 0x000096;
constexpr std::uint32_t kBottomLeft = 0x00B400;
constexpr std::uint32_t kBottomRight = 0x5A5A5A;

IndexedFrame quadrants() {
    IndexedFrame frame(320, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            frame.pixels[static_cast<std::size_t>(y) * 320 + x] =
                static_cast<std::uint8_t>(1 + (x >= 160 ? 1 : 0) + (y >= 100 ? 2 : 0));
        }
    }
    const std::uint32_t colours[] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    for (int i = 0; i < 4; ++i) {
        frame.palette[static_cast<std::size_t>(i + 1) * 3] = static_cast<std::uint8_t>(colours[i] >> 16);
        frame.palette[static_cast<std::size_t>(i + 1) * 3 + 1] = static_cast<std::uint8_t>(colours[i] >> 8);
        frame.palette[static_cast<std::size_t>(i + 1) * 3 + 2] = static_cast<std::uint8_t>(colours[i]);
    }
    frame.seal();
    return frame;
}

// Runs the loop until `ready` accepts the screen (polled every DOS tick for
// at most `cycles` turns, by default about twenty seconds: a busy machine is
// slow to show the first frame), and returns the last screen read with the
// window's position on it, and what the run wrote on standard error, which
// still reaches the child's output.
struct Capture {
    std::optional<ScreenImage> screen;
    int windowX = 0, windowY = 0;
    bool matched = false;
    bool result = false;
    std::string errors;
};

Capture runAndCapture(const std::function<bool(const ScreenImage&, int, int)>& ready, std::uint64_t cycles = 400) {
    Capture capture;
    SdlWindow::FrameUpdateHandler handler;
    std::uint64_t turns = 0;
    handler.beginCycle = [&](std::uint64_t cycle) {
        turns = cycle;
        if (cycle < 2 || capture.matched) return;
        SDL_Window* window = test::loopWindow();
        if (!window) return;
        SDL_GetWindowPosition(window, &capture.windowX, &capture.windowY);
        capture.screen = ScreenImage::read(test::xvfbScreenFile());
        if (capture.screen && ready(*capture.screen, capture.windowX, capture.windowY)) capture.matched = true;
    };
    handler.finished = [&] { return capture.matched || turns > cycles; };
    testing::internal::CaptureStderr();
    capture.result = SdlWindow{}.showInteractive(quadrants(), "Kestrin window test", handler);
    capture.errors = testing::internal::GetCapturedStderr();
    // Written through, so that the parent's net sees the run's X error lines.
    std::cerr << capture.errors << std::flush;
    return capture;
}

// The window's size is taken from the stored windowed size: 960 × 600, so
// the 4:3 picture is 800 × 600 at x 80.
void placeWindow(PictureFilter filter) {
    placementMemory().current = WindowPlacement{};
    placementMemory().current.width = 960;
    placementMemory().current.height = 600;
    placementMemory().current.filter = filter;
}

// Whether the 4:3 picture of placeWindow's window shows on the screen, the
// window's corner at (wx, wy).
bool showsThePicture(const ScreenImage& s, int wx, int wy) {
    return s.rgb(wx + 470, wy + 290) == kTopLeft && s.rgb(wx + 490, wy + 310) == kBottomRight;
}

TEST(RealWindowChild, DISABLED_presentsAKnownFrameAtFourByThree) {
    placeWindow(PictureFilter::Off);
    const Capture capture = runAndCapture(showsThePicture);
    ASSERT_TRUE(capture.result) << capture.errors;
    ASSERT_TRUE(capture.screen) << "no framebuffer image";
    ASSERT_TRUE(capture.matched) << "the frame never reached the screen";
    const ScreenImage& s = *capture.screen;
    const int x = capture.windowX, y = capture.windowY;
    struct Probe {
        int x, y;
        std::uint32_t rgb;
    };
    const Probe probes[] = {
        {40, 300, 0}, {78, 300, 0}, {882, 300, 0}, {930, 300, 0},   // bars left and right of the picture
        {82, 2, kTopLeft}, {470, 290, kTopLeft}, {490, 290, kTopRight}, {877, 2, kTopRight},
        {82, 597, kBottomLeft}, {470, 310, kBottomLeft}, {490, 310, kBottomRight}, {877, 597, kBottomRight},
    };
    for (const Probe& p : probes) EXPECT_EQ(s.rgb(x + p.x, y + p.y), p.rgb) << p.x << "," << p.y;
    // Each frame column is 2.5 output pixels wide: the colour changes between
    // output columns 477 and 483, around the picture's middle at 480.
    EXPECT_EQ(s.rgb(x + 477, y + 50), kTopLeft);
    EXPECT_EQ(s.rgb(x + 483, y + 50), kTopRight);
}

TEST(RealWindowChild, DISABLED_crtFilterShadesThePictureOrSaysWhyNot) {
    placeWindow(PictureFilter::CrtVga);
    const Capture capture = runAndCapture([](const ScreenImage& s, int wx, int wy) {
        return s.rgb(wx + 300, wy + 150) != 0 && s.rgb(wx + 300, wy + 150) != 0xFFFFFFFF;
    });
    ASSERT_TRUE(capture.result) << capture.errors;
    ASSERT_TRUE(capture.matched) << "the frame never reached the screen";
    const ScreenImage& s = *capture.screen;
    const int x = capture.windowX, y = capture.windowY;
    if (capture.errors.find("CRT unavailable") != std::string::npos) {
        // The fallback: plain picture and the one message.
        EXPECT_EQ(capture.errors.rfind("CRT unavailable: ", 0), 0u) << capture.errors;
        EXPECT_NE(capture.errors.find(". Showing the unfiltered picture.\n"), std::string::npos) << capture.errors;
        EXPECT_EQ(s.rgb(x + 300, y + 150), kTopLeft);
        std::cout << "CRT filter unavailable on this display: " << capture.errors;
        return;
    }
    EXPECT_EQ(capture.errors, "");
    // The aperture mask dims every second output column of a flat area.
    const std::uint32_t a = s.rgb(x + 300, y + 150);
    const std::uint32_t b = s.rgb(x + 301, y + 150);
    EXPECT_NE(a, b);
    EXPECT_EQ(a & 0x00FFFF, 0u) << std::hex << a;  // still pure red
    EXPECT_GT(a >> 16, 0x80u) << std::hex << a;
    EXPECT_EQ(s.rgb(x + 40, y + 300), 0u);  // bars stay black
}

// The size SDL holds for the loop's window.
std::pair<int, int> loopWindowSize() {
    int w = 0, h = 0;
    if (SDL_Window* window = test::loopWindow()) SDL_GetWindowSize(window, &w, &h);
    return {w, h};
}

// Turns enough for the steps below on a busy machine, about a minute.
constexpr std::uint64_t kSizeTurns = 1200;

// Another program resizes the window to one pixel wide, too narrow for any
// 4:3 picture, and back: the run goes on through a presentation at that
// width, and draws its picture again once the window is wide.
TEST(RealWindowSizeChild, DISABLED_aWindowOnePixelWideGoesOnAndDrawsAgain) {
    placeWindow(PictureFilter::Off);
    enum class Step { Shown, Narrowed, Narrow, Widened };
    Step step = Step::Shown;
    std::uint64_t turn = 0, narrowSince = 0;
    bool pictureGone = false;
    const Capture capture = runAndCapture(
        [&](const ScreenImage& s, int wx, int wy) {
            ++turn;
            const unsigned long xWindow = test::xWindowOf(test::loopWindow());
            switch (step) {
                case Step::Shown:
                    if (showsThePicture(s, wx, wy) && test::resizeXWindowElsewhere(xWindow, 1, 300)) {
                        step = Step::Narrowed;
                    }
                    return false;
                case Step::Narrowed:
                    // SDL took the new size: the loop presents at it before
                    // the next turn.
                    if (loopWindowSize() == std::pair{1, 300}) {
                        narrowSince = turn;
                        step = Step::Narrow;
                    }
                    return false;
                case Step::Narrow:
                    if (turn == narrowSince) return false;
                    pictureGone = !showsThePicture(s, wx, wy);
                    if (test::resizeXWindowElsewhere(xWindow, 960, 600)) step = Step::Widened;
                    return false;
                case Step::Widened:
                    return loopWindowSize() == std::pair{960, 600} && showsThePicture(s, wx, wy);
            }
            return false;
        },
        kSizeTurns);
    EXPECT_TRUE(capture.result) << capture.errors;
    EXPECT_EQ(capture.errors.find("SDL presentation failed"), std::string::npos) << capture.errors;
    ASSERT_TRUE(step == Step::Widened) << "the run ended before the window was one pixel wide and back";
    EXPECT_TRUE(pictureGone) << "the screen kept the wide picture in the narrow window's place";
    EXPECT_TRUE(capture.matched) << "the picture never came back";
}

// A key event SDL took, as the loop would read it.
struct SeenKey {
    Uint32 type = 0;
    SDL_Keycode sym = 0;
    int repeat = 0;
    bool operator==(const SeenKey&) const = default;
};

void PrintTo(const SeenKey& key, std::ostream* out) {
    *out << (key.type == SDL_KEYDOWN ? "down " : "up ") << SDL_GetKeyName(key.sym) << (key.repeat ? " (repeat)" : "");
}

std::vector<SeenKey> takeSeenKeys() {
    sdlTakeXEvents();
    std::vector<SeenKey> seen;
    SDL_Event events[32];
    const int count = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP);
    for (int i = 0; i < count; ++i) seen.push_back({events[i].type, events[i].key.keysym.sym, events[i].key.repeat});
    return seen;
}

// Another program sends the window notices that it is 30000 × 30000 (a
// ConfigureNotify of its own making), a hundred in one go, while the window
// keeps its size: SDL goes by the true size, asked of the server once for
// them all, and the picture, painted over, is drawn again at that size. Key
// and button events it sends the window are not the player's: SDL never
// sees them. Of the server's own key events, a key pressed again in the same
// millisecond after another key (a program typing "ana") is pressed again,
// after its release; only a release and a press of the same key next to
// each other, as the server's auto-repeat sends them, make a repeat.
TEST(RealWindowSizeChild, DISABLED_aForgedSizeNoticeGivesWayToTheTrueSize) {
    placeWindow(PictureFilter::Off);
    bool forged = false, whitened = false, forgedInput = false, keysPut = false;
    std::vector<SeenKey> typed, held;
    std::pair<int, int> windowSize, outputSize;
    unsigned long requests = 0;
    int inputEvents = -1;
    std::optional<std::pair<int, int>> windowEventSize;
    const Capture capture = runAndCapture(
        [&](const ScreenImage& s, int wx, int wy) {
            if (forged) return showsThePicture(s, wx, wy);
            if (!showsThePicture(s, wx, wy)) return false;
            SDL_Window* window = test::loopWindow();
            const unsigned long xWindow = test::xWindowOf(window);
            forged = test::forgeXSizeNotices(xWindow, 30000, 30000, 100);
            if (!forged) return false;
            forgedInput = test::forgeXInput(xWindow);
            // A notice taken through XWindowEvent, as SDL may take one,
            // names the true size too.
            windowEventSize = test::xWindowEventSize(window);
            // The notices were sent before the forger's own round trip
            // ended: this round trip reads them through SDL (one request of
            // its own).
            const unsigned long before = test::xNextRequestOf(window);
            sdlTakeXEvents();
            requests = test::xNextRequestOf(window) - before;
            inputEvents = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) +
                          SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP);
            windowSize = loopWindowSize();
            SDL_GetRendererOutputSize(SDL_GetRenderer(window), &outputSize.first, &outputSize.second);
            keysPut = test::putBackXKeys(window, {{true, 'a', 1000}, {false, 'a', 1000}, {true, 'n', 1000},
                                                  {false, 'n', 1000}, {true, 'a', 1000}, {false, 'a', 1000}});
            typed = takeSeenKeys();
            keysPut = keysPut && test::putBackXKeys(window, {{true, 'a', 2000}, {false, 'a', 2500},
                                                             {true, 'a', 2500}, {false, 'a', 2600}});
            held = takeSeenKeys();
            whitened = test::whitenXWindowElsewhere(xWindow);
            return false;
        },
        kSizeTurns);
    EXPECT_TRUE(capture.result) << capture.errors;
    ASSERT_TRUE(forged) << "no notice was sent";
    EXPECT_TRUE(forgedInput);
    EXPECT_EQ(inputEvents, 0);
    EXPECT_LE(requests, 3u) << "a round trip for each forged notice";
    EXPECT_EQ(windowEventSize, (std::pair{960, 600}));
    EXPECT_EQ(windowSize, (std::pair{960, 600}));
    EXPECT_EQ(outputSize, (std::pair{960, 600}));
    EXPECT_TRUE(keysPut);
    const SeenKey aDown{SDL_KEYDOWN, SDLK_a, 0}, aUp{SDL_KEYUP, SDLK_a, 0};
    EXPECT_EQ(typed, (std::vector<SeenKey>{aDown, aUp, {SDL_KEYDOWN, SDLK_n, 0}, {SDL_KEYUP, SDLK_n, 0}, aDown, aUp}));
    EXPECT_EQ(held, (std::vector<SeenKey>{aDown, {SDL_KEYDOWN, SDLK_a, 1}, aUp}));
    EXPECT_TRUE(whitened);
    EXPECT_TRUE(capture.matched) << "the picture never came back";
}

// Alt+Enter as the keyboard sends it.
void pushAltEnter() {
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = SDLK_RETURN;
        event.key.keysym.scancode = SDL_SCANCODE_RETURN;
        event.key.keysym.mod = KMOD_LALT;
        SDL_PushEvent(&event);
    }
}

// The test's X server runs no window manager, so nothing can give the
// window the whole screen: Alt+Enter, twice, leaves the window its size and
// the picture fitted to it, says why on the picture each time and in the
// log once, and the placement keeps the window's own size, not the
// screen's.
TEST(RealWindowSizeChild, DISABLED_fullscreenThatNothingGrantsLeavesTheWindowAndItsPicture) {
    placeWindow(PictureFilter::Off);
    int presses = 0;
    std::uint64_t turn = 0, pressedAt = 0;
    std::vector<std::pair<int, int>> sizes;
    std::vector<int> labelled;  // the presses after which the label was seen
    const Capture capture = runAndCapture(
        [&](const ScreenImage& s, int wx, int wy) {
            ++turn;
            if (presses > 0 && turn == pressedAt + 1) sizes.push_back(loopWindowSize());
            // The label's dark box at the picture's top left (frame 6, 6)
            // over the red quadrant.
            if (presses > 0 && (labelled.empty() || labelled.back() != presses) &&
                s.rgb(wx + 80 + 15, wy + 18) != kTopLeft) {
                labelled.push_back(presses);
            }
            // A few turns after a press the picture has been drawn again.
            if (presses > 0 && turn < pressedAt + 4) return false;
            if (!showsThePicture(s, wx, wy)) return false;
            if (presses == 2) return true;
            pushAltEnter();
            ++presses;
            pressedAt = turn;
            return false;
        },
        kSizeTurns);
    EXPECT_TRUE(capture.result) << capture.errors;
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(capture.matched) << "the picture did not stay fitted to the window";
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{960, 600}, {960, 600}}));
    EXPECT_EQ(capture.errors, "Cannot change fullscreen mode: no window manager grants full screen\n");
    EXPECT_EQ(labelled, (std::vector<int>{1, 2}));
    const WindowPlacement& kept = placementMemory().current;
    EXPECT_FALSE(kept.fullscreen);
    EXPECT_EQ(std::pair(kept.width, kept.height), (std::pair{960, 600}));
}

int SDLCALL countButtonReleases(void* count, SDL_Event* event) {
    if (event->type == SDL_MOUSEBUTTONUP) ++*static_cast<std::atomic<int>*>(count);
    return 0;
}

// A click costs no request of SDL's own: SDL would grab the pointer at each
// press and wait for the server's answer, and a flood of clicks then held
// the close behind it for many seconds. Without that grab the server's own
// sends the release to the window, and every click arrives.
TEST(RealWindowSizeChild, DISABLED_clicksCostNoRequestOfTheirOwn) {
    placeWindow(PictureFilter::Off);
    constexpr int kClicks = 200;
    std::atomic<int> releases{0};
    bool watching = false;
    bool clicked = false;
    unsigned long before = 0, after = 0;
    const Capture capture = runAndCapture([&](const ScreenImage& s, int wx, int wy) {
        if (!watching) {
            SDL_AddEventWatch(countButtonReleases, &releases);
            watching = true;
        }
        SDL_Window* window = test::loopWindow();
        if (!clicked) {
            if (!showsThePicture(s, wx, wy)) return false;
            before = test::xNextRequestOf(window);
            clicked = test::clickXWindowByXTest(test::xWindowOf(window), kClicks);
            return !clicked;
        }
        if (releases.load() < kClicks) return false;
        after = test::xNextRequestOf(window);
        return true;
    });
    if (watching) SDL_DelEventWatch(countButtonReleases, &releases);
    EXPECT_TRUE(capture.result) << capture.errors;
    ASSERT_TRUE(clicked) << "no XTest on this server";
    EXPECT_EQ(releases.load(), kClicks);
    // A press may change the window's user time; a grab costs four more.
    EXPECT_LT(after - before, 2u * kClicks) << after - before << " requests";
}

TEST(RealWindow, framesReachAnXServerScaledAndFiltered) {
    const test::XvfbChildren run = test::runChildrenUnderXvfb("RealWindowChild.*");
    if (!run.started) GTEST_SKIP() << run.skipReason;
    EXPECT_TRUE(run.succeeded) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 2 tests."), std::string::npos) << run.output;
    EXPECT_TRUE(test::unexpectedXErrorLines(run.output).empty()) << run.output;
    // The children's report is shown only when they failed: a passing run
    // prints no second report, whose lines a reader of the log would take
    // for this run's.
}

TEST(RealWindow, aWindowOfAnySizeGoesOnAndDrawsItsPictureAgain) {
    test::XvfbRun how;
    how.limit = std::chrono::seconds(240);
    const test::XvfbChildren run = test::runChildrenUnderXvfb("RealWindowSizeChild.*", how);
    if (!run.started) GTEST_SKIP() << run.skipReason;
    EXPECT_FALSE(run.timedOut()) << run.output;
    EXPECT_TRUE(run.succeeded) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 4 tests."), std::string::npos) << run.output;
    EXPECT_TRUE(test::unexpectedXErrorLines(run.output).empty()) << run.output;
}

}  // namespace
}  // namespace kestrin
