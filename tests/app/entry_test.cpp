// The program's spine as a player meets it at the ends of a run: the log of
// the last run that reached play kept through any number of starts that
// found no game, the run's last line in a player's words, and a failed
// start told in the player's sentence before the reader's own line.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "app/entry.h"
#include "data/game_folder_fault.h"
#include "kestrin_binary.h"
#include "support/app/session_installation.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::readFileBytes;

TEST(Entry, theExitStatusesAreSaidInAPlayersWords) {
    const struct {
        int status;
        const char* line;
    } cases[] = {
        {0, "Kestrin ends with exit status 0: the game was closed."},
        {1, "Kestrin ends with exit status 1: Kestrin failed before play began."},
        {2, "Kestrin ends with exit status 2: the game folder could not be found."},
        {3, "Kestrin ends with exit status 3: the title or a game could not start."},
        {4, "Kestrin ends with exit status 4: a running game stopped on a fault."},
        {-5, "Kestrin ends with exit status -5: the game ended with an error."},
    };
    for (const auto& c : cases) EXPECT_EQ(vornRunEndLine(c.status), c.line);
}

// A fault of the game folder: what the player reads first, the reader's own
// line (with the file's key, for a report) after it; any other failure is
// its line alone.
TEST(Entry, aStartThatFailsOnTheGameFolderSaysThePlayersSentenceFirst) {
    const fs::path game = "/games/vorn";
    const VornGameFolderError damaged(VornGameFolderFault::Kind::Damaged, game / "GAME" / "INTRO.CC",
                                      "CC member payload is truncated: /games/vorn/GAME/INTRO.CC|0|0|0|548165");
    std::ostringstream told;
    vornTellStartFailure(told, "Title startup failed", damaged, game);
    EXPECT_EQ(told.str(),
              "A game file is damaged: GAME/INTRO.CC\n"
              "Title startup failed: CC member payload is truncated: /games/vorn/GAME/INTRO.CC|0|0|0|548165\n");
    told.str("");
    vornTellStartFailure(told, "Kestrin failed", std::runtime_error("Malformed VORN.CFG"), game);
    EXPECT_EQ(told.str(), "Kestrin failed: Malformed VORN.CFG\n");
}

class EntryRuns : public ::testing::Test {
protected:
    EntryRuns() { test::SessionInstallation().write(game); }

    fs::path logs() const { return env.userFolder() / "logs"; }

    // The game in play: its window's event loop takes SIGTERM (SDL's handler).
    static bool inPlay(test::BackgroundProcess& run) {
        const auto end = std::chrono::steady_clock::now() + 90s;
        while (std::chrono::steady_clock::now() < end && run.running()) {
            if (run.catches(SIGTERM)) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    test::PlayerEnvironment env;
    fs::path game = env.root() / "game";
};

// A played run, then a mistyped folder twice: the played run's log is still
// the log, the last start is its start copy, and each log ends with the
// run's end in a player's words.
TEST_F(EntryRuns, aPlayedRunsLogSurvivesStartsThatFindNoGame) {
    test::BackgroundProcess played(test::kestrinBinary(), {game.string()}, "kestrin", env.root() / "played.out");
    ASSERT_TRUE(inPlay(played)) << readFileBytes(env.root() / "played.out");
    played.terminate();
    ASSERT_EQ(played.waitFor(60s), std::optional<int>(0));
    const std::string playedLog = readFileBytes(logs() / "kestrin.log");
    EXPECT_TRUE(playedLog.ends_with("\nKestrin ends with exit status 0: the game was closed.\n")) << playedLog;

    for (const char* typo : {"gmae", "game2"}) {
        const test::ProcessResult start = test::kestrin({(env.root() / typo).string()});
        EXPECT_EQ(start.status, 2) << start.err;
        EXPECT_NE(start.err.find("No Vorn installation found: " + (env.root() / typo).string() + "\n"),
                  std::string::npos)
            << start.err;
    }
    EXPECT_EQ(readFileBytes(logs() / "kestrin.log"), playedLog);
    EXPECT_FALSE(fs::exists(logs() / "kestrin-previous.log"));
    const std::string start = readFileBytes(logs() / "kestrin-start.log");
    EXPECT_NE(start.find("game2"), std::string::npos) << start;
    EXPECT_EQ(start.find("gmae"), std::string::npos) << start;
    EXPECT_TRUE(start.ends_with("\nKestrin ends with exit status 2: the game folder could not be found.\n")) << start;

    // The next run that reaches play keeps the played one as the run before.
    test::BackgroundProcess next(test::kestrinBinary(), {game.string()}, "kestrin", env.root() / "next.out");
    ASSERT_TRUE(inPlay(next));
    next.terminate();
    ASSERT_EQ(next.waitFor(60s), std::optional<int>(0));
    EXPECT_EQ(readFileBytes(logs() / "kestrin-previous.log"), playedLog);
    EXPECT_FALSE(fs::exists(logs() / "kestrin-start.log"));
}

}  // namespace
}  // namespace kestrin
