// The developer session modes as the built program runs them: the start-up
// transcript of each mode, ended from outside as the desktop ends a program,
// and the failures each mode reports before a window opens. Every run has
// its own home and data folder and headless drivers.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kestrin_binary.h"
#include "support/app/process.h"
#include "app/application.h"
#include "app/fresh_journey.h"
#include "app/session_setup.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "support/app/scripted_session.h"
#include "support/app/session_installation.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/saves/save_snapshots.h"
#include "saves/save_format.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::ProcessResult;
using test::kScriptedF9;

// Generous: a sanitized build under load starts a session in seconds.
constexpr std::chrono::seconds kRunsStartLimit{120};
constexpr std::chrono::seconds kRunsEndLimit{60};

// `text` with every `from` replaced by `to`.
std::string runsReplaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// `text` without its lines that start with `prefix`.
std::string runsWithoutLines(const std::string& text, const std::string& prefix) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(start, prefix.size(), prefix) != 0) kept += text.substr(start, end - start);
        start = end;
    }
    return kept;
}

class DeveloperModeRuns : public ::testing::Test {
protected:
    DeveloperModeRuns() {
        env_.env().set("SDL_VIDEODRIVER", "dummy");
        env_.env().set("SDL_AUDIODRIVER", "dummy");
    }
    fs::path root() const { return env_.root(); }
    fs::path game() const { return env_.root() / "game"; }

    // Runs the program until its session waits for input, ends it with
    // SIGTERM (SDL turns it into a quit) and gives its transcript: the exit
    // status, the standard output and the error stream, with the temporary
    // folder as "<tmp>" and without the fingerprint timing line. A run that
    // never gets that far, or does not end, is killed and fails with what it
    // wrote so far.
    std::string transcript(const std::vector<std::string>& arguments) {
        const fs::path out = root() / "run.out";
        const fs::path err = root() / "run.err";
        std::optional<int> status;
        {
            test::BackgroundProcess run(test::kestrinBinary(), arguments, "kestrin", out, err);
            // SDL takes SIGTERM over when its event queue comes up; from then
            // on the signal is a quit that the frame loop sees.
            const auto startLimit = std::chrono::steady_clock::now() + kRunsStartLimit;
            while (!run.catches(SIGTERM) && run.running() && std::chrono::steady_clock::now() < startLimit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            run.terminate();
            status = run.waitFor(kRunsEndLimit);
        }
        std::string text = "status " + (status ? std::to_string(*status) : std::string("none (killed)")) + "\n" +
                           "--- out\n" + test::readFileBytes(out) + "--- err\n" + test::readFileBytes(err);
        text = runsWithoutLines(runsReplaced(text, root().string(), "<tmp>"), "Archive fingerprints: ");
        EXPECT_TRUE(status.has_value()) << text;
        return text;
    }

    static std::string expected(const std::string& name) {
        return test::readFileBytes(fs::path(KESTRIN_SOURCE_DIR) / "tests/app/expected" / name);
    }

    test::PlayerEnvironment env_;
};

TEST_F(DeveloperModeRuns, failuresEndTheRunWithTheirStatusAndLine) {
    test::SessionInstallation hollinOnly;
    hollinOnly.writeUmbr = false;
    hollinOnly.write(root() / "hollin");
    test::SessionInstallation{}.write(game());
    const std::string g = game().string();
    const std::string inside = (game() / "GAME" / "inside.kvsave").string();
    // A save whose payload no longer matches its checksum, named relative to
    // the run's working folder: the error names it absolute.
    std::vector<std::uint8_t> damaged = VornSaveFormat::encode(test::saveSnapshot());
    damaged[100] ^= 1;
    test::writeFileBytes(root() / "damaged.kvsave", std::string(damaged.begin(), damaged.end()));
    // An existing folder without game data fails detection itself.
    fs::create_directories(root() / "bare");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string errStart;
        std::string errPart;
    };
    const std::vector<Case> cases = {
        {{"--journey-region", (root() / "hollin").string()}, 3, "Gameplay startup failed", ""},
        {{"--monster-fixture", "255", g}, 3, "Gameplay startup failed", ""},
        {{"--new-game", g, "--save-file", inside},
         3,
         "Gameplay startup failed [" + inside + "]: ",
         "Cannot save inside the commercial game installation"},
        {{"--journey-region", g, "--save-file", inside},
         3,
         "Gameplay startup failed [" + inside + "]: ",
         "Cannot save inside the commercial game installation"},
        {{"--load-game", g, "damaged.kvsave"},
         3,
         "Gameplay startup failed [" + (root() / "damaged.kvsave").string() +
             "]: Kestrin save: payload checksum mismatch\n",
         ""},
        {{"--render-map", (root() / "bare").string()},
         3,
         "Gameplay startup failed: No complete CD source (VORN.CC, UMBR.CC and INTRO.CC required; sources are "
         "never mixed)\n",
         ""},
    };
    for (const Case& c : cases) {
        const ProcessResult run = test::kestrin(c.arguments, root());
        EXPECT_EQ(run.status, c.status) << c.arguments[0] << '\n' << run.err;
        EXPECT_TRUE(run.err.starts_with(c.errStart)) << c.arguments[0] << '\n' << run.err;
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << c.arguments[0] << '\n' << run.err;
        EXPECT_FALSE(fs::exists(inside));
    }
}

// Each mode's start-up, as two runs and a checked-in transcript show it.
TEST_F(DeveloperModeRuns, startUpTranscriptsAreTheSameRunAfterRun) {
    test::SessionInstallation{}.write(game());
    const std::string g = game().string();
    const std::string target = (root() / "journey.kvsave").string();
    // A journey saved by F9 in the journey region, for load game.
    const fs::path resume = root() / "resume.kvsave";
    {
        VornProgramState program{VornWallClock::fixed(0)};
        Application application;
        application.state = &program;
        VornGameplayRequest request;
        request.folder = game();
        request.startCamera = vornRegionalEntryCamera();
        request.entry = 3;
        request.combatSeed = 5;
        request.savePath = resume;
        const test::ScriptedSessionRun saved = test::scriptedSession(application, request, {kScriptedF9});
        ASSERT_EQ(saved.status, 0) << saved.err;
        ASSERT_TRUE(fs::exists(resume)) << saved.out << saved.err;
    }
    struct Case {
        const char* file;
        std::vector<std::string> arguments;  // after --wall-clock
        // A new game seeds its journey from the random device: its random
        // state and draw count are left out.
        bool randomSeed = false;
    };
    const std::vector<Case> cases = {
        {"mode_render_map.txt", {"--render-map", g}},
        {"mode_render_map_28.txt", {"--render-map", g, "28", "3", "4", "north"}},
        {"mode_journey_region.txt", {"--journey-region", "--combat-seed", "5", g, "--save-file", target}},
        {"mode_event_fixture.txt", {"--event-fixture", g, "23", "5", "9", "north"}},
        {"mode_monster_fixture.txt", {"--monster-fixture", "2", g, "--record", "1", "--combat-seed", "3"}},
        {"mode_load_game.txt", {"--load-game", g, resume.string()}},
        {"mode_new_game.txt", {"--new-game", g, "--difficulty", "warrior", "--save-file", target}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--wall-clock", "86400"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto seedFree = [&c](std::string text) {
            static const std::regex random("RNG=[0-9]+ draws=[0-9]+");
            return c.randomSeed ? std::regex_replace(text, random, "RNG=<random> draws=<random>") : text;
        };
        const std::string first = seedFree(transcript(arguments));
        const std::string second = seedFree(transcript(arguments));
        EXPECT_EQ(first, second) << c.file;
        if (first != expected(c.file)) {
            ADD_FAILURE() << c.file << " differs from the checked-in transcript; this run's is in tests/app_actual";
            test::writeFileBytes(fs::path(KESTRIN_BINARY_DIR) / "tests/app_actual" / c.file, first);
        }
    }
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace kestrin
