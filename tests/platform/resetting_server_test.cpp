// The frame loop on an X server that resets when its last client leaves, as
// X servers do by default (no window manager, nothing else connected). Each
// run stops the video at its end, which closes that last connection, so the
// next run's start meets the server in its reset; the start must wait for the
// display rather than refuse it. The test starts its own virtual server
// (xvfb-run, without -noreset) and re-runs this binary inside it for the
// window case below. Skipped only where no virtual server is installed.
#include "platform/sdl_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>

#include "host/system.h"
#include "platform/window_placement.h"
#include "support/host/scoped_env.h"
#include "support/host/scoped_signal.h"
#include "support/host/text_lines.h"
#include "support/platform/real_window.h"

namespace kestrin {
namespace {

constexpr int kResetStarts = 50;
constexpr int kNamedDriverStarts = 30;

IndexedFrame resetTestFrame() {
    IndexedFrame frame(320, 200);
    std::fill(frame.pixels.begin(), frame.pixels.end(), std::uint8_t{1});
    frame.palette[3] = 200;
    frame.seal();
    return frame;
}

// Many windows in a row, each opened and closed again by one run of the
// loop, as a player's launch goes from the intro to the title to the game.
// Returns how many starts were refused, and what they said. The test
// process gets its broken-pipe disposition back at the end.
int refusedStartsInARow(int starts, std::string& said) {
    // As the program does at start-up: a write to a connection the server
    // dropped in its reset fails, rather than ending this process.
    const test::ScopedSignalDisposition brokenPipe(SIGPIPE);
    hostFailBrokenPipeWrites();
    placementMemory().current = WindowPlacement{};
    int refused = 0;
    for (int start = 1; start <= starts; ++start) {
        SdlWindow::FrameUpdateHandler handler;
        std::string driver;
        handler.beginCycle = [&driver](std::uint64_t) {
            const char* current = SDL_GetCurrentVideoDriver();
            driver = current ? current : "";
        };
        handler.finished = [] { return true; };
        // What a start says goes to the log as it is said, so that a start
        // that ends the process leaves its last words there too.
        std::cerr << "start " << start << "\n";
        const bool shown = SdlWindow{}.showInteractive(resetTestFrame(), "Kestrin reset test", handler);
        if (!shown || driver != "x11") {
            ++refused;
            said += "start " + std::to_string(start) + " (driver \"" + driver + "\") was refused\n";
        }
    }
    return refused;
}

// SDL looks for the display on its own, as in a player's run: with none to
// open it would settle on its off-screen driver.
TEST(ResettingServerChild, DISABLED_everyStartInARowOpensItsWindow) {
    test::ScopedEnv env;
    env.set("SDL_VIDEODRIVER", std::nullopt);
    std::string said;
    const int refused = refusedStartsInARow(kResetStarts, said);
    std::cout << "refused " << refused << " of " << kResetStarts << " starts\n";
    EXPECT_EQ(refused, 0) << said;
}

// A player who names the X driver gets no fallback at all: the start fails
// outright while the server resets.
TEST(ResettingServerChild, DISABLED_aNamedDriverOpensEveryWindowInARow) {
    test::ScopedEnv env;
    env.set("SDL_VIDEODRIVER", "x11");
    std::string said;
    const int refused = refusedStartsInARow(kNamedDriverStarts, said);
    std::cout << "refused " << refused << " of " << kNamedDriverStarts << " starts with the driver named\n";
    EXPECT_EQ(refused, 0) << said;
}

// The starts make the program's broken-pipe choice for their own sake; the
// tests after them in this process get the disposition they had before, here
// an ignored signal rather than the default, so that a reset to the default
// would not pass.
TEST(ResettingServerStarts, leaveTheBrokenPipeDispositionAsTheyFoundIt) {
    const test::ScopedSignalDisposition outer(SIGPIPE);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    ASSERT_EQ(sigaction(SIGPIPE, &ignored, nullptr), 0);
    const struct sigaction before = test::signalDisposition(SIGPIPE);
    std::string said;
    EXPECT_EQ(refusedStartsInARow(0, said), 0);
    EXPECT_TRUE(test::sameDisposition(test::signalDisposition(SIGPIPE), before));
}

TEST(RealWindow, aServerThatResetsWhenIdleOpensEveryWindowInARow) {
    test::XvfbRun how;
    how.reset = test::XvfbReset::WhenIdle;
    const test::XvfbChildren run = test::runChildrenUnderXvfb("ResettingServerChild.*", how);
    if (run.serverMissing()) GTEST_SKIP() << "no virtual X server is installed: " << run.skipReason;
    ASSERT_TRUE(run.started) << run.skipReason;
    EXPECT_TRUE(run.succeeded) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 2 tests."), std::string::npos) << run.output;
    EXPECT_TRUE(test::unexpectedXErrorLines(run.output).empty()) << run.output;
    // How many starts were refused, not the children's whole report, which
    // is shown only when they failed.
    for (const std::string& line : test::linesWith(run.output, "refused ")) std::cout << line << '\n';
}

}  // namespace
}  // namespace kestrin
