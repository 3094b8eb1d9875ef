// Player runs as a player meets them, the program run as a child: a second
// copy started on the same player's files while the first plays, the
// terminal closed (SIGHUP) or a quit signal in play, and player files that
// are no files to read (a FIFO, a link to /dev/zero, a 1 GiB sparse file, a
// folder, a dangling link) at the start of a game and of the launcher. Each
// waits for the state it expects within a generous limit; none is timed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "kestrin_binary.h"
#include "support/app/session_installation.h"
#include "support/host/odd_files.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::BackgroundProcess;
using test::PlayerEnvironment;
using test::readFileBytes;

// Generous: a sanitized build on a busy machine starts slowly.
constexpr auto kStartLimit = 90s;

bool waitUntil(const std::function<bool()>& reached, std::chrono::seconds limit = kStartLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!reached()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class PlayerRuns : public ::testing::Test {
protected:
    PlayerRuns() { test::SessionInstallation().write(game); }

    fs::path log() const { return env.userFolder() / "logs" / "kestrin.log"; }
    std::string logged() const { return readFileBytes(log()); }

    // The game in play: its window's event loop takes SIGTERM (SDL's handler).
    ::testing::AssertionResult inPlay(BackgroundProcess& run) {
        if (waitUntil([&] { return run.catches(SIGTERM) || !run.running(); }) && run.catches(SIGTERM)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the game never came up\n" << logged();
    }

    PlayerEnvironment env;
    fs::path game = env.root() / "game";
};

// The second start is told who plays, ends with 1 and touches none of the
// first copy's files: its log stays where it is, and no previous copy is made.
TEST_F(PlayerRuns, aSecondCopyOnTheSamePlayersFilesIsToldAndTouchesNothing) {
    BackgroundProcess first(test::kestrinBinary(), {game.string()}, "kestrin", env.root() / "first.out");
    ASSERT_TRUE(inPlay(first));
    struct stat before {};
    ASSERT_EQ(::stat(log().c_str(), &before), 0);

    {
        // In the background, so that a second copy that plays fails the
        // test instead of keeping it waiting.
        BackgroundProcess second(test::kestrinBinary(), {game.string()}, "kestrin", env.root() / "second.out",
                                 env.root() / "second.err");
        EXPECT_EQ(second.waitFor(60s), std::optional<int>(1));
        EXPECT_EQ(readFileBytes(env.root() / "second.out"), "");
        EXPECT_EQ(readFileBytes(env.root() / "second.err"),
                  "Kestrin failed: Another copy of Kestrin plays for this player (process " +
                      std::to_string(first.pid()) + "); close it, then start again.\n");
    }
    struct stat after {};
    ASSERT_EQ(::stat(log().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(fs::exists(env.userFolder() / "logs" / "kestrin-previous.log"));
    EXPECT_EQ(logged().find("Another copy"), std::string::npos);

    first.terminate();
    EXPECT_EQ(first.waitFor(60s), std::optional<int>(0));
    // Once it has ended, the next start plays and keeps the first run's log.
    const std::string firstLog = logged();
    BackgroundProcess third(test::kestrinBinary(), {game.string()}, "kestrin", env.root() / "third.out");
    ASSERT_TRUE(inPlay(third));
    EXPECT_EQ(readFileBytes(env.userFolder() / "logs" / "kestrin-previous.log"), firstLog);
    third.terminate();
    EXPECT_EQ(third.waitFor(60s), std::optional<int>(0));
}

// The terminal the game was started from closing, or a quit signal, closes
// it as SIGTERM does: exit 0, the window's size kept, a line in the log.
TEST_F(PlayerRuns, aHangupOrQuitSignalInPlayClosesTheGameAndKeepsItsSettings) {
    const struct {
        int signal;
        const char* line;
    } cases[] = {
        {SIGHUP, "Kestrin closes on SIGHUP (the terminal it was started from closed), as when its window is closed.\n"},
        {SIGQUIT, "Kestrin closes on SIGQUIT, as when its window is closed.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        fs::remove(env.userFolder() / "window.ini");
        BackgroundProcess run(test::kestrinBinary(), {game.string()}, "kestrin", env.root() / "run.out");
        ASSERT_TRUE(inPlay(run));
        ::kill(run.pid(), c.signal);
        EXPECT_EQ(run.waitFor(60s), std::optional<int>(0)) << readFileBytes(env.root() / "run.out");
        EXPECT_NE(logged().find(c.line), std::string::npos) << logged();
        const std::string settings = readFileBytes(env.userFolder() / "window.ini");
        EXPECT_NE(settings.find("\nwidth="), std::string::npos) << settings;
        EXPECT_NE(settings.find("\nheight="), std::string::npos) << settings;
    }
}

// Window and settings files that are no files to read: the game comes up
// with the defaults at once, its log saying why, and closes as ever. The
// sound setup of Kestrin's own stops the start, saying why.
TEST_F(PlayerRuns, oddPlayerFilesGiveTheDefaultsWithoutAHang) {
    const fs::path window = env.userFolder() / "window.ini";
    const fs::path settings = env.userFolder() / "settings.ini";
    for (const test::OddFileKind& odd : test::oddFileKinds()) {
        SCOPED_TRACE(odd.name);
        test::makeOddFile(window, odd.kind);
        test::makeOddFile(settings, odd.kind);
        BackgroundProcess run(test::kestrinBinary(), {game.string()}, "kestrin", env.root() / "run.out");
        const std::string windowLine = "Window settings ignored, the defaults apply: " + window.string() + " " +
                                       test::oddFileFault(odd.kind, 65536) + "\n";
        const std::string settingsLine = "Settings file ignored, the defaults apply: " + settings.string() + " " +
                                         test::oddFileFault(odd.kind, 16384) + "\n";
        // The console has the lines as they were written (the log masks
        // the data folder).
        const auto console = [&] { return readFileBytes(env.root() / "run.out"); };
        ASSERT_TRUE(inPlay(run));
        EXPECT_TRUE(waitUntil([&] { return console().find(windowLine) != std::string::npos || !run.running(); }));
        run.terminate();
        EXPECT_EQ(run.waitFor(60s), std::optional<int>(0));
        const std::string text = console();
        EXPECT_NE(text.find(windowLine), std::string::npos) << text;
        EXPECT_NE(text.find(settingsLine), std::string::npos) << text;
        EXPECT_NE(logged().find("Window settings ignored, the defaults apply: %LOCALAPPDATA%/Kestrin/window.ini"),
                  std::string::npos);
    }
    fs::remove_all(window);
    fs::remove_all(settings);

    const fs::path cfg = env.userFolder() / "VORN.CFG";
    test::makeOddFile(cfg, test::OddFile::Fifo);
    const test::ProcessResult refused = test::kestrin({game.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Kestrin failed: Cannot read VORN.CFG: " + cfg.string() + " is a FIFO, not a file\n");
}

// The launcher reads the remembered folder and the window settings before
// its window opens: as FIFOs they are passed over and the window comes up.
TEST_F(PlayerRuns, theLauncherPassesOverARememberedFolderThatIsAFifo) {
    const fs::path remembered = env.userFolder() / "game-folder.txt";
    test::makeOddFile(remembered, test::OddFile::Fifo);
    test::makeOddFile(env.userFolder() / "window.ini", test::OddFile::Fifo);
    const fs::path err = env.root() / "launcher.err";
    BackgroundProcess launcher(test::kestrinBinary(), {}, "kestrin", env.root() / "launcher.out", err);
    ASSERT_TRUE(waitUntil([&] { return launcher.catches(SIGTERM) || !launcher.running(); }));
    ASSERT_TRUE(launcher.catches(SIGTERM)) << readFileBytes(err);
    launcher.terminate();
    EXPECT_EQ(launcher.waitFor(60s), std::optional<int>(0));
    EXPECT_NE(readFileBytes(err).find("Remembered game folder ignored, none is remembered: " + remembered.string() +
                                      " is a FIFO, not a file\n"),
              std::string::npos)
        << readFileBytes(err);
}

}  // namespace
}  // namespace kestrin
