// The developer modes of the built program on a playable installation, each
// run as a child process under the dummy video driver until its session is
// under way, then closed as the desktop closes a program: the console
// transcript, with the run's own folder and the measured time masked, is
// compared with the checked-in one (tests/app/expected/). The game folder
// comes out of every run unchanged.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kestrin_binary.h"
#include "support/app/process.h"
#include "support/host/folder_contents.h"
#include "support/host/scoped_env.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The checked-in transcript `name`; with KESTRIN_UPDATE_EXPECTED set,
// `actual` is written there first (review the difference before committing).
std::string transcriptExpected(const std::string& name, const std::string& actual) {
    const fs::path path = fs::path(KESTRIN_SOURCE_DIR) / "tests/app/expected" / name;
    if (std::getenv("KESTRIN_UPDATE_EXPECTED") != nullptr) std::ofstream(path, std::ios::binary) << actual;
    return test::readFileBytes(path);
}

class PlayableTranscripts : public ::testing::Test {
protected:
    PlayableTranscripts() {
        env_.env().set("SDL_VIDEODRIVER", "dummy");
        env_.env().set("SDL_AUDIODRIVER", "dummy");
        data.write(game());
    }

    fs::path game() const { return env_.root() / "game"; }

    // Runs the program until its session is under way, then asks it to end;
    // the masked transcript. The console is a file here, so the program's
    // lines arrive when it ends. SDL takes SIGTERM over when the session's
    // window (or its sound) comes up, after the session printed where it
    // starts; from then on the signal is a quit that the frame loop sees.
    // Before that the signal would kill the program with its lines unwritten.
    std::string transcript(const std::vector<std::string>& arguments) {
        const auto before = test::folderContents(game());
        const fs::path output = env_.root() / "output.txt";
        std::string text;
        std::optional<int> status;
        {
            test::BackgroundProcess process(test::kestrinBinary(), arguments, "kestrin", output);
            // Generous: a sanitized build on a busy machine starts slowly.
            const auto end = std::chrono::steady_clock::now() + 90s;
            while (!process.catches(SIGTERM) && process.running() && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(20ms);
            }
            EXPECT_TRUE(process.catches(SIGTERM)) << arguments[0] << ": the session never came up\n"
                                                  << test::readFileBytes(output);
            process.terminate();
            status = process.waitFor(60s);
        }
        EXPECT_EQ(status, 0) << arguments[0] << '\n' << test::readFileBytes(output);
        EXPECT_EQ(test::folderContents(game()), before) << "the game folder changed";
        text = test::readFileBytes(output);
        text = std::regex_replace(text, std::regex("Archive fingerprints: [0-9]+ ms"), "Archive fingerprints: <n> ms");
        // A new game draws its journey's seed afresh; a combat seed fixes it.
        if (std::find(arguments.begin(), arguments.end(), "--combat-seed") == arguments.end()) {
            text = std::regex_replace(text, std::regex(" RNG=[0-9]+ draws=[0-9]+"), " RNG=<seed> draws=<n>");
        }
        std::string::size_type at;
        const std::string root = env_.root().string();
        while ((at = text.find(root)) != std::string::npos) text.replace(at, root.size(), "<root>");
        return text;
    }

    test::PlayableInstallation data;

private:
    test::PlayerEnvironment env_;
};

TEST_F(PlayableTranscripts, eachModeStartsWhereTheInstallationSays) {
    const std::string g = game().string();
    struct Case {
        const char* file;
        std::vector<std::string> arguments;
        std::string start;  // the line that says where the session starts
    };
    const std::vector<Case> cases = {
        {"playable_new_game.txt",
         {"--new-game", g, "--save-file", (game().parent_path() / "new.kvsave").string()},
         "Map 28 (Hollin): camera X=18 Y=4 direction=3\nF9 saves and replaces <root>/new.kvsave\n"},
        {"playable_event_fixture.txt",
         {"--event-fixture", g, "28", "18", "4", "west", "--combat-seed", "9"},
         "Map 28 (Hollin): camera X=18 Y=4 direction=3\n"},
        {"playable_render_map.txt",
         {"--render-map", g, "28", "3", "4", "north"},
         "Map 28 (Hollin): camera X=3 Y=4 direction=0\nControls: "},
    };
    for (const Case& c : cases) {
        const std::string text = transcript(c.arguments);
        EXPECT_NE(text.find(c.start), std::string::npos) << c.file << '\n' << text;
        EXPECT_EQ(text, transcriptExpected(c.file, text)) << c.file;
    }
}

}  // namespace
}  // namespace kestrin
