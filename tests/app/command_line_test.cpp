// The program's command line, run as a child process: the global options and
// their refusals, --version, the usage texts, the console command failures
// and the player launch with its log and installation report.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/diagnostics.h"
#include "app/usage.h"
#include "audio/sound_config.h"
#include "kestrin_binary.h"
#include "support/app/session_installation.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::kestrin;
using test::PlayerEnvironment;
using test::ProcessResult;

const char* const kUiData = "--ui-data requires one nonempty installed uncompressed English VORN.DAT path\n";
const char* const kVornCfg = "--vorn-cfg requires one nonempty configuration file path\n";
const char* const kRussian = "--russian requires one nonempty Russian translation folder\n";
const char* const kWallClock = "--wall-clock requires one unsigned 32-bit DOS seconds value\n";

TEST(CommandLine, versionAloneAfterTheGlobalOptions) {
    PlayerEnvironment env;
    const ProcessResult plain = kestrin({"--version"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "Kestrin 0.20.1\n");
    EXPECT_EQ(plain.err, "");

    const ProcessResult afterOption = kestrin({"--ui-data", "/x/VORN.DAT", "--version"});
    EXPECT_EQ(afterOption.status, 0);
    EXPECT_EQ(afterOption.out, "Kestrin 0.20.1\n");

    const ProcessResult extra = kestrin({"--version", "more"});
    EXPECT_EQ(extra.status, 1);
    EXPECT_EQ(extra.out, "");
    EXPECT_EQ(extra.err, "Wrong number of arguments for --version\n" + vornFullUsage("kestrin"));
}

TEST(CommandLine, helpAnswersOnStandardOutputAndUnknownOptionsAreRefused) {
    PlayerEnvironment env;
    const std::string usage = vornFullUsage("kestrin");
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--wall-clock", "5", "--help"}, 0, usage, ""},
        // What was not understood comes first, then the usage.
        {{"--help", "more"}, 1, "", "Wrong number of arguments for --help\n" + usage},
        {{"-h", "more"}, 1, "", "Wrong number of arguments for -h\n" + usage},
        {{"--helpme"}, 1, "", "Unknown option: --helpme\n" + usage},
        {{"--helpme", "--ui-data", "/x/VORN.DAT", "x"}, 1, "", "Unknown option: --helpme\n" + usage},
        {{"--inspect-party", "/g", "1"}, 1, "", "Wrong number of arguments for --inspect-party\n" + usage},
        // Only global options: nothing to name.
        {{"--ui-data", "/x/VORN.DAT"}, 1, "", usage},
    };
    for (const auto& c : cases) {
        const ProcessResult run = kestrin(c.arguments);
        const std::string shown = c.arguments.back();
        EXPECT_EQ(run.status, c.status) << shown;
        EXPECT_EQ(run.out, c.out) << shown;
        EXPECT_EQ(run.err, c.err) << shown;
    }
    // "-h" is not taken for a game folder, alone or with more: no player log
    // is started.
    EXPECT_FALSE(fs::exists(env.userFolder() / "logs"));
}

// The help a player reads: every way to run the program, the launcher and
// the player's console commands among them, each line naming the program as
// it was started, in one column.
TEST(CommandLine, helpListsEveryRunWithTheProgramAsStartedInOneColumn) {
    PlayerEnvironment env;
    const std::string program = "/opt/games/kestrin/build/release/src/kestrin";
    const ProcessResult run = test::runProcess(test::kestrinBinary(), {"--help"}, program);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& help = run.out;
    ASSERT_EQ(help.rfind("Usage: " + program + "\n", 0), 0u) << help;
    for (const char* tail : {" <game-dir>", " --version\n", " --diagnostics <game-dir>\n", " --sound-setup <game-dir> [",
                             " --language-setup [", " --help\n", " --new-game <game-dir>", " --event-fixture ",
                             " --load-game <game-dir> <save-path>\n", " --render-map <game-dir>"}) {
        EXPECT_NE(help.find("\n       " + program + tail), std::string::npos) << tail << "\n" << help;
    }
    EXPECT_NE(help.find("Without arguments Kestrin opens the \"Kestrin setup\" window"), std::string::npos);
    EXPECT_NE(help.find("--help (or -h)"), std::string::npos);
    // Every line that names the program starts it in the column after
    // "Usage: ", and no line names it as "kestrin" alone.
    std::size_t begin = 0;
    int naming = 0;
    while (begin < help.size()) {
        const std::size_t end = help.find('\n', begin);
        ASSERT_NE(end, std::string::npos) << "the help ends with a line feed";
        const std::string line = help.substr(begin, end - begin);
        begin = end + 1;
        std::string rest = line;
        const std::size_t at = line.find(program);
        if (at != std::string::npos) {
            ++naming;
            EXPECT_EQ(at, 7u) << line;
            EXPECT_TRUE(line.rfind("Usage: ", 0) == 0 || line.rfind("       /", 0) == 0) << line;
            rest.erase(at, program.size());
        }
        EXPECT_EQ(rest.find("kestrin"), std::string::npos) << line;
    }
    EXPECT_EQ(naming, 16);
}

struct OptionCase {
    std::vector<std::string> arguments;
    const char* message;
};

class GlobalOptionErrors : public ::testing::TestWithParam<OptionCase> {};

TEST_P(GlobalOptionErrors, writeTheOptionsMessage) {
    PlayerEnvironment env;
    const ProcessResult run = kestrin(GetParam().arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, GetParam().message);
    // Refused before any log is opened.
    EXPECT_FALSE(fs::exists(env.userFolder() / "logs"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlobalOptionErrors,
    ::testing::Values(OptionCase{{"/games/world", "--ui-data"}, kUiData},
                      OptionCase{{"--ui-data", "", "/games/world"}, kUiData},
                      OptionCase{{"--ui-data", "a", "/games/world", "--ui-data", "b"}, kUiData},
                      OptionCase{{"--ui-data", "--russian", "x"}, kUiData},
                      // An earlier option's error wins wherever it stands.
                      OptionCase{{"--russian", "", "--ui-data"}, kUiData},
                      OptionCase{{"--vorn-cfg", "--x", "/games/world"}, kVornCfg},
                      OptionCase{{"/games/world", "--russian", "a", "--russian", "b"}, kRussian},
                      OptionCase{{"--wall-clock", "4294967296"}, kWallClock},
                      OptionCase{{"--wall-clock", "00000000001"}, kWallClock},
                      OptionCase{{"--wall-clock", "+5"}, kWallClock},
                      OptionCase{{"--wall-clock", "-1"}, kWallClock},
                      OptionCase{{"--wall-clock", "1e3"}, kWallClock},
                      OptionCase{{"--wall-clock", " 5"}, kWallClock},
                      OptionCase{{"--wall-clock", "1", "--wall-clock", "2"}, kWallClock},
                      OptionCase{{"--wall-clock", "0", "/games/world"},
                                 "--wall-clock requires a developer entry mode\n"}));

TEST(CommandLine, wallClockOfADeveloperRunIsAnnouncedBeforeTheUsage) {
    PlayerEnvironment env;
    const ProcessResult largest = kestrin({"--wall-clock", "4294967295"});
    EXPECT_EQ(largest.status, 1);
    EXPECT_EQ(largest.out, "Wall clock: fixed 4294967295\n");
    EXPECT_EQ(largest.err, vornFullUsage("kestrin"));

    const ProcessResult zeros = kestrin({"--wall-clock", "0000000005", "--unknown-mode"});
    EXPECT_EQ(zeros.out, "Wall clock: fixed 5\n");
    EXPECT_EQ(zeros.err, "Unknown option: --unknown-mode\n" + vornFullUsage("kestrin"));

    const ProcessResult without = kestrin({"--unknown-mode"});
    EXPECT_EQ(without.out, "");
    EXPECT_EQ(without.status, 1);
}

TEST(CommandLine, anUnknownOptionIsNamedBeforeTheUsageWithTheProgramAsGiven) {
    PlayerEnvironment env;
    const ProcessResult run = test::runProcess(test::kestrinBinary(), {"--inspect-nothing"}, "./bin/kestrin");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Unknown option: --inspect-nothing\n" + vornFullUsage("./bin/kestrin"));
    EXPECT_NE(run.err.find("\nUsage: ./bin/kestrin\n       ./bin/kestrin <game-dir>"), std::string::npos) << run.err;
}

TEST(CommandLine, diagnosticsNeedsExactlyOneFolder) {
    PlayerEnvironment env;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--diagnostics"}, std::vector<std::string>{"--diagnostics", "a", "b"}}) {
        const ProcessResult run = kestrin(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Kestrin failed: Usage: kestrin --diagnostics <game-dir>\n");
    }
}

TEST(CommandLine, failuresOfADeveloperRunAreReportedOnce) {
    PlayerEnvironment env;
    const ProcessResult run = kestrin({"--russian", (env.root() / "none").string(), "--inspect-party", "x"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Kestrin failed: Russian translation folder not found: " + (env.root() / "none").string() + "\n");
}

TEST(CommandLine, withoutArgumentsTheLauncherFailsLoudly) {
    PlayerEnvironment env;
    env.env().set("KESTRIN_PLAYER_DIR", "relative/player");
    const ProcessResult relative = kestrin({});
    EXPECT_EQ(relative.status, 1);
    EXPECT_EQ(relative.out, "");
    EXPECT_EQ(relative.err, "Kestrin setup failed: KESTRIN_PLAYER_DIR must be absolute\n");

    // A window that cannot open is a failure, not the player leaving.
    env.env().set("KESTRIN_PLAYER_DIR", (env.root() / "player").string());
    env.env().set("SDL_VIDEODRIVER", "no-such-driver");
    const ProcessResult unshown = kestrin({});
    EXPECT_EQ(unshown.status, 1);
    EXPECT_EQ(unshown.out, "");
    EXPECT_NE(unshown.err.find("SDL_Init failed: "), std::string::npos) << unshown.err;
    EXPECT_TRUE(unshown.err.ends_with("Kestrin setup failed: Setup presentation failed\n")) << unshown.err;
}

// An existing folder without game data fails at the title's detection.
TEST(PlayerLaunch, writesTheReportIntoTheLogBeforeTheTitle) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "game";
    fs::create_directories(game);
    test::writeFileBytes(env.userFolder() / "logs" / "kestrin.log", "the run before\n");

    const ProcessResult run = kestrin({game.string(), "--ui-data", (game / "VORN.DAT").string()});
    EXPECT_EQ(run.status, 3);
    // The report of this folder with the given UI data, as the command prints it.
    const ProcessResult report = kestrin({"--diagnostics", game.string(), "--ui-data", (game / "VORN.DAT").string()});
    EXPECT_EQ(report.status, 0);
    // The log's date line is shown on the console too, then the report, and
    // last the run's end.
    const std::string end = "Kestrin ends with exit status 3: the title or a game could not start.\n";
    ASSERT_EQ(run.out.rfind("date: ", 0), 0u) << run.out;
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), report.out + end);
    const std::string refusal =
        "Title startup failed: No complete CD source (VORN.CC, UMBR.CC and INTRO.CC required; sources are never "
        "mixed)\n";
    EXPECT_EQ(run.err, refusal);

    // No game there: the run keeps its log as the start copy, and the log
    // of the run before stays the log.
    const std::string log = test::readFileBytes(env.userFolder() / "logs" / "kestrin-start.log");
    ASSERT_EQ(log.rfind("date: ", 0), 0u) << log;
    const std::size_t firstLineEnd = log.find('\n');
    EXPECT_EQ(firstLineEnd, std::string("date: 2025-01-01 00:00:00").size());
    EXPECT_EQ(log.substr(firstLineEnd + 1), report.out + refusal + end);
    EXPECT_EQ(test::readFileBytes(env.userFolder() / "logs" / "kestrin.log"), "the run before\n");
    EXPECT_FALSE(fs::exists(env.userFolder() / "logs" / "kestrin-previous.log"));
}

TEST(PlayerLaunch, anExtraArgumentGivesTheReportThenTheGeneralUsage) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "game";
    fs::create_directories(game);
    const ProcessResult run = kestrin({game.string(), "extra"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\nversion: Kestrin 0.20.1\n"), std::string::npos);
    EXPECT_EQ(run.err, vornGeneralUsage());
}

TEST(PlayerLaunch, aDamagedOwnedConfigurationStopsTheLaunch) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "game";
    fs::create_directories(game);
    test::writeFileBytes(env.userFolder() / "VORN.CFG", "short");
    const ProcessResult run = kestrin({game.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\ncfg.error: "), std::string::npos);
    EXPECT_EQ(run.err, "Kestrin failed: " + (env.userFolder() / "VORN.CFG").string() +
                           ": Malformed VORN.CFG: expected 29 or 30 bytes\n");
    // The log is closed only after the failure line, which it keeps too
    // (with the private folder masked).
    const std::string logged =
        "\nKestrin failed: %LOCALAPPDATA%/Kestrin/VORN.CFG: Malformed VORN.CFG: expected 29 or 30 bytes\n"
        "Kestrin ends with exit status 1: Kestrin failed before play began.\n";
    const std::string log = test::readFileBytes(env.userFolder() / "logs" / "kestrin-start.log");
    ASSERT_GE(log.size(), logged.size());
    EXPECT_EQ(log.substr(log.size() - logged.size()), logged);
}

TEST(PlayerLaunch, anEmptyFolderArgumentGivesTheReportThenTheGeneralUsage) {
    PlayerEnvironment env;
    const ProcessResult run = kestrin({""});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\nversion: Kestrin 0.20.1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\ngame.folder: \n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, vornGeneralUsage());
    EXPECT_TRUE(fs::exists(env.userFolder() / "logs" / "kestrin-start.log"));
}

// A data folder the program cannot find stops the launch; one where a file
// stands for the program's own folder or its saves folder does not: the
// folder and the cause are named, so that the player knows what to fix, and
// the game goes on to its intro and title (a new game's save then says why
// it cannot be written), until the desktop closes it.
TEST(PlayerLaunch, anUnusableDataFolderIsNamedWithItsCause) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "game";
    test::SessionInstallation().write(game);
    fs::create_directories(env.data());
    const fs::path data = fs::canonical(env.data());
    const std::string notFolder = " (system error 20: Not a directory)";
    const std::string noHome = ": neither HOME nor an absolute XDG_DATA_HOME is set";
    const struct {
        const char* what;
        fs::path file;     // a regular file stands here
        bool withoutHome;  // HOME and XDG_DATA_HOME unset
        std::optional<int> status;  // none: the game goes on
        std::string err;
    } cases[] = {
        {"a file named Kestrin", data / "Kestrin", false, std::nullopt,
         "Saves folder unavailable: Save parent directory must already exist: " + (data / "Kestrin").string() +
             notFolder},
        {"a file named Saves", data / "Kestrin" / "Saves", false, std::nullopt,
         "Saves folder unavailable: Save parent directory must already exist: " +
             (data / "Kestrin" / "Saves").string() + notFolder},
        {"no home", {}, true, 1, "Kestrin failed: Cannot resolve Local AppData" + noHome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data / "Kestrin");
        test::ScopedEnv unset;
        if (!c.file.empty()) {
            test::writeFileBytes(c.file, "not a folder");
        }
        if (c.withoutHome) {
            unset.set("HOME", std::nullopt);
            unset.set("XDG_DATA_HOME", std::nullopt);
        }
        if (c.status) {
            // Without a data folder there is no log either, and the run
            // says so before it says why it stops.
            const ProcessResult run = kestrin({game.string()});
            EXPECT_EQ(run.status, *c.status);
            EXPECT_EQ(run.err, "No log is kept for this run: Cannot resolve Local AppData" + noHome + ".\n" + c.err +
                                   "\n");
            continue;
        }
        const fs::path err = env.root() / "launch.err";
        test::BackgroundProcess run(test::kestrinBinary(), {game.string()}, "kestrin", env.root() / "launch.out",
                                    err);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (test::readFileBytes(err).find(c.err + "\n") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline && run.running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_NE(test::readFileBytes(err).find(c.err + "\n"), std::string::npos) << test::readFileBytes(err);
        EXPECT_TRUE(run.running()) << test::readFileBytes(err);
        run.terminate();
        EXPECT_TRUE(run.waitFor(std::chrono::seconds(60)).has_value());
    }
}

// Also: a folder that does not exist is no installation, before any window.
TEST(PlayerLaunch, globalOptionsMayStandBeforeTheFolder) {
    PlayerEnvironment env;
    const fs::path game = env.root() / "game";
    const fs::path ui = env.root() / "ui" / "VORN.DAT";
    const ProcessResult run = kestrin({"--ui-data", ui.string(), game.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "No Vorn installation found: " + game.string() + "\n");
    const ProcessResult report = kestrin({"--diagnostics", game.string(), "--ui-data", ui.string()});
    ASSERT_EQ(run.out.rfind("date: ", 0), 0u) << run.out;
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1),
              report.out + "Kestrin ends with exit status 2: the game folder could not be found.\n");
}

TEST(ConsoleCommands, runBeforeTheClockTheTranslationAndTheSettings) {
    PlayerEnvironment env;
    const fs::path empty = env.root() / "empty";
    fs::create_directories(empty);
    const std::string plain = kestrin({"--diagnostics", empty.string()}).out;
    // Neither the fixed clock's notice nor a translation that cannot be
    // opened reaches a console command; the global options are still taken out.
    const ProcessResult report = kestrin(
        {"--wall-clock", "5", "--diagnostics", "--russian", (env.root() / "none").string(), empty.string()});
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.err, "");
    EXPECT_EQ(report.out, plain);

    const ProcessResult language = kestrin({"--language-setup", "--wall-clock", "7", "--russian", "/none"});
    EXPECT_EQ(language.status, 0) << language.err;
    EXPECT_EQ(language.out, "language: english\nlanguage.translation: \n");
    EXPECT_FALSE(fs::exists(env.userFolder() / "logs"));
}

TEST(Hex, lowerCaseWithoutPadding) {
    EXPECT_EQ(vornSoundHex(0), "0x0");
    EXPECT_EQ(vornSoundHex(0x220), "0x220");
    EXPECT_EQ(vornSoundHex(0x22f), "0x22f");
    EXPECT_EQ(vornSoundHex(0xFFFFFFFFu), "0xffffffff");
}

}  // namespace
}  // namespace kestrin
