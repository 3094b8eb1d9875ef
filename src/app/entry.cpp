// Mode dispatch: global options, the player launch with its log and report,
// the console commands and the preparation every launched run shares.
#include "app/entry.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "app/application.h"
#include "app/command_line.h"
#include "app/diagnostics.h"
#include "app/language_setup.h"
#include "app/owned_cfg.h"
#include "app/player_translation.h"
#include "app/sound_setup.h"
#include "app/usage.h"
#include "app/version.h"
#include "data/russian_translation.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "front/setup_screen.h"
#include "data/game_folder_fault.h"
#include "host/file_lock.h"
#include "host/player_lock.h"
#include "host/player_log.h"
#include "host/player_paths.h"
#include "host/run_channel.h"
#include "host/system.h"
#include "platform/sdl_window.h"
#include "platform/window_placement.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

struct GlobalOptions {
    std::optional<fs::path> uiData;
    std::optional<fs::path> soundConfiguration;
    std::optional<fs::path> russian;
    std::optional<std::uint32_t> wallClock;
};

// Exactly what the option accepts: 1 to 10 decimal digits, at most 4294967295.
std::optional<std::uint32_t> dosSeconds(const std::string& text) {
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFULL) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// One option pass: finds every occurrence of `name`, stores its value through
// `take` (false: the value is refused) and erases the pair. False after
// writing `message` when the option is repeated or its value is missing,
// empty, option-like or refused.
template <class Take>
bool takeOption(std::vector<std::string>& arguments, const char* name, const char* message, bool& taken,
                Take take) {
    for (std::size_t i = 1; i < arguments.size();) {
        if (arguments[i] != name) {
            ++i;
            continue;
        }
        if (taken || i + 1 >= arguments.size() || arguments[i + 1].empty() || vornBeginsWithDashes(arguments[i + 1]) ||
            !take(arguments[i + 1])) {
            std::cerr << message;
            return false;
        }
        taken = true;
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                        arguments.begin() + static_cast<std::ptrdiff_t>(i + 2));
    }
    return true;
}

bool takeGlobalOptions(std::vector<std::string>& arguments, GlobalOptions& options) {
    bool taken = false;
    if (!takeOption(arguments, "--ui-data",
                    "--ui-data requires one nonempty installed uncompressed English VORN.DAT path\n", taken,
                    [&](const std::string& value) {
                        options.uiData = fs::path(value);
                        return true;
                    })) {
        return false;
    }
    if (arguments.size() < 2) {
        return true;
    }
    taken = false;
    if (!takeOption(arguments, "--vorn-cfg", "--vorn-cfg requires one nonempty configuration file path\n", taken,
                    [&](const std::string& value) {
                        options.soundConfiguration = fs::path(value);
                        return true;
                    })) {
        return false;
    }
    if (arguments.size() < 2) {
        return true;
    }
    taken = false;
    if (!takeOption(arguments, "--russian", "--russian requires one nonempty Russian translation folder\n", taken,
                    [&](const std::string& value) {
                        options.russian = fs::path(value);
                        return true;
                    })) {
        return false;
    }
    if (arguments.size() < 2) {
        return true;
    }
    taken = false;
    return takeOption(arguments, "--wall-clock", "--wall-clock requires one unsigned 32-bit DOS seconds value\n",
                      taken, [&](const std::string& value) {
                          options.wallClock = dosSeconds(value);
                          return options.wallClock.has_value();
                      });
}

// One player run of the chosen folder. As a process of its own, so that a
// game that crashes ends only itself; where the program cannot be started
// again (no /proc), in this one.
struct LaunchedRun {
    int status = 0;
    VornRunRecord record;
};

LaunchedRun launchGame(const std::string& program, const fs::path& folder) {
    LaunchedRun launched;
    VornChildRun child = vornRunAsChild({program, folder.string()});
    if (!child.started) {
        launched.status = runWithArguments({program, folder.string()}, &launched.record);
        return launched;
    }
    launched.record = std::move(child.record);
    launched.status = child.status;
    if (child.signal != 0) {
        // A close passed on to the game that ended it before it could close
        // its window ends the program as a close does; any other signal is
        // the game's own end, shown on the Failure page.
        launched.status = child.closePassedOn ? 0 : 128 + child.signal;
    }
    return launched;
}

// The setup screen until the player leaves it or a chosen folder runs to a
// clean end; a failed run brings the screen back on its Failure page, with
// what that run itself wrote.
int launcherLoop(const std::string& program) {
    try {
        VornSetupScreen screen;
        while (true) {
            const std::optional<fs::path> folder = screen.run();
            if (!folder) return 0;
            const LaunchedRun run = launchGame(program, *folder);
            if (run.status == 0) return 0;
            screen.failed(run.status, run.record);
        }
    } catch (const std::exception& e) {
        std::cerr << "Kestrin setup failed: " << e.what() << '\n';
        return 1;
    }
}

// A hangup or quit signal closed the run as SIGTERM does; the log says so.
void tellCloseSignal() {
    if (const int signal = hostCloseSignal(true)) std::cerr << hostCloseSignalLine(signal) << '\n' << std::flush;
}

int runRequest(const Application& application, const VornCommandRequest& request) {
    return std::visit(
        [&](const auto& value) -> int {
            using Request = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Request, VornCommandRefusal>) {
                std::cerr << value.text;
                return 1;
            } else if constexpr (std::is_same_v<Request, VornPlayerLaunchRequest>) {
                SdlWindow::rememberPlacement(windowPlacementFile());
                return application.run(value.folder);
            } else if constexpr (std::is_same_v<Request, VornInspectPartyRequest>) {
                return application.inspectParty(value.folder);
            } else if constexpr (std::is_same_v<Request, VornInspectMapRequest>) {
                return application.inspectMap(value.folder, value.map);
            } else if constexpr (std::is_same_v<Request, VornInspectEventsRequest>) {
                return application.inspectEvents(value.folder, value.map, value.x, value.y, value.facing, value.all);
            } else if constexpr (std::is_same_v<Request, VornNewGameRequest>) {
                return application.newGame(value.folder, value.difficulty, value.saveFile);
            } else if constexpr (std::is_same_v<Request, VornEventFixtureRequest>) {
                return application.eventFixture(value.folder, value.camera, value.seed);
            } else if constexpr (std::is_same_v<Request, VornMonsterFixtureRequest>) {
                return application.monsterFixture(value.folder, value.fixture, value.seed);
            } else if constexpr (std::is_same_v<Request, VornJourneyRegionRequest>) {
                return application.journeyRegion(value.folder, value.seed, value.saveFile);
            } else if constexpr (std::is_same_v<Request, VornLoadGameRequest>) {
                return application.loadGame(value.folder, value.saveFile);
            } else {
                static_assert(std::is_same_v<Request, VornRenderMapRequest>);
                return application.renderMap(value.folder, value.map, value.x, value.y, value.facing);
            }
        },
        request);
}

struct Run {
    bool player = false;
    const std::vector<std::string>& arguments;
    std::vector<const char*> argv;
    GlobalOptions& options;
    // Why the settings' translation was refused; the title shows it.
    std::string languageNotice = {};
};

// Steps from the console commands to the mode itself, under the dispatcher's
// failure handler. The state, translation and application live in the
// caller's frame so that they outlast a failure reported there.
int dispatch(Run& run, std::optional<VornProgramState>& state,
             std::shared_ptr<const VornRussianTranslation>& translation, std::optional<Application>& application) {
    const int argc = static_cast<int>(run.argv.size());
    const auto& argv = run.argv;
    const std::string first = argc >= 2 ? argv[1] : "";

    if (argc == 2 && first == "--version") {
        std::cout << kKestrinVersion << '\n' << std::flush;
        return 0;
    }
    if (argc >= 2 && first == "--sound-setup") {
        return vornSoundSetupCommand(run.arguments);
    }
    if (argc >= 2 && first == "--diagnostics") {
        if (argc != 3) {
            throw std::runtime_error("Usage: kestrin --diagnostics <game-dir>");
        }
        std::cout << vornDiagnostics(fs::path(run.arguments[2]), run.options.soundConfiguration,
                                     run.options.uiData.value_or(fs::path()))
                  << std::flush;
        return 0;
    }
    if (argc >= 2 && first == "--language-setup") {
        return vornLanguageSetupCommand(run.arguments);
    }

    std::optional<VornWallClock> clock;
    if (run.player) {
        const VornDiagnosticsReport report = vornDiagnosticsReport(
            fs::path(run.arguments[1]), run.options.soundConfiguration, run.options.uiData.value_or(fs::path()));
        std::cout << report.text << std::flush;
        // The game is there: this run's log is the one a later start keeps.
        if (report.usable) vornLogPlayBegins();
        run.options.soundConfiguration = vornPlayerCfg(run.options.soundConfiguration);
        clock = vornSystemWallClock();
    } else {
        clock = VornWallClock::fixed(run.options.wallClock.value_or(0));
    }

    state.emplace(*clock);

    if (!run.player && run.options.wallClock) {
        std::cout << "Wall clock: fixed " << *run.options.wallClock << '\n' << std::flush;
    }

    if (run.options.russian) {
        translation = VornRussianTranslation::open(*run.options.russian);
        if (!run.player && translation) {
            std::cout << "Language: Russian (" << translation->folder().string() << ")\n" << std::flush;
        }
    } else if (run.player) {
        // A translation the settings ask for that cannot be opened: the game
        // plays in English, and says so here and on its title.
        std::string refused;
        translation = vornPlayerTranslation(&refused);
        if (!refused.empty()) {
            run.languageNotice = refused;
            std::cerr << refused << "; the game plays in English.\n";
        }
    }

    const std::optional<fs::path> settingsFile = vornSettingsFile();
    application.emplace(Application{&*state, run.options.uiData.value_or(fs::path()), settingsFile,
                                    run.options.soundConfiguration.value_or(fs::path()), translation});
    application->startNotice = run.languageNotice;
    state->loadProgress(settingsFile);

    return runRequest(*application, vornParseCommandLine(run.arguments));
}

}  // namespace

int runWithArguments(std::vector<std::string> arguments, VornRunRecord* record) {
    if (arguments.empty()) {
        arguments.emplace_back("kestrin");
    }
    if (arguments.size() == 1) {
        const int status = launcherLoop(arguments[0]);
        tellCloseSignal();
        return status;
    }

    GlobalOptions options;
    if (!takeGlobalOptions(arguments, options)) {
        return 1;
    }
    // Asked for, the usage is an answer rather than a refusal; with more
    // arguments, a refusal that says so. Before the player launch, which
    // would take "-h" for a game folder.
    if (arguments.size() >= 2 && (arguments[1] == "--help" || arguments[1] == "-h")) {
        if (arguments.size() == 2) {
            std::cout << vornFullUsage(arguments[0]) << std::flush;
            return 0;
        }
        std::cerr << vornWrongArgumentsLine(arguments[1]) << vornFullUsage(arguments[0]) << std::flush;
        return 1;
    }

    Run run{false, arguments, {}, options};
    for (const std::string& argument : arguments) {
        run.argv.push_back(argument.c_str());
    }
    run.player = run.argv.size() >= 2 && !vornBeginsWithDashes(arguments[1]);

    std::unique_ptr<VornPlayerLock> lock;
    std::unique_ptr<VornPlayerLog> log;
    if (run.player) {
        if (options.wallClock) {
            std::cerr << "--wall-clock requires a developer entry mode\n";
            return 1;
        }
        // Before the log, which would move another live copy's log away.
        vornForgetNoLocks();
        lock = std::make_unique<VornPlayerLock>();
        if (const std::optional<long> other = lock->otherCopy()) {
            const std::string line = "Kestrin failed: " + vornAnotherCopyText(*other);
            std::cerr << line << '\n' << std::flush;
            VornRunRecord refused;
            refused.errorLines = {line};
            refused.lines = {line};
            if (record) *record = refused;
            vornSendRunRecord(refused);
            return 1;
        }
        log = std::make_unique<VornPlayerLog>();
        // The player lock's finding, now that the log takes it.
        vornTellNoLocks();
    } else {
        SdlWindow::useAspectSetting(windowPlacementFile());
    }

    int status = 1;
    {
        std::optional<VornProgramState> state;
        std::shared_ptr<const VornRussianTranslation> translation;
        std::optional<Application> application;
        try {
            status = dispatch(run, state, translation, application);
        } catch (const std::exception& e) {
            vornTellStartFailure(std::cerr, "Kestrin failed", e, run.player ? fs::path(arguments[1]) : fs::path());
            status = 1;
        } catch (...) {
            std::cerr << "Kestrin failed: unknown exception\n";
            status = 1;
        }
    }
    tellCloseSignal();
    std::cout << std::flush;
    if (log) {
        const VornRunRecord kept = log->record();
        if (record) *record = kept;
        vornSendRunRecord(kept);
        // The log's last line; the record, which the launcher shows beside
        // the exit status, goes without it.
        std::cout << vornRunEndLine(status) << '\n' << std::flush;
    }
    log.reset();
    return status;
}

std::string vornExitStatusMeaning(int status) {
    switch (status) {
        case 0:
            return "the game was closed.";
        case 1:
            return "Kestrin failed before play began.";
        case 2:
            return "the game folder could not be found.";
        case 3:
            return "the title or a game could not start.";
        case 4:
            return "a running game stopped on a fault.";
        default:
            return "the game ended with an error.";
    }
}

std::string vornRunEndLine(int status) {
    return "Kestrin ends with exit status " + std::to_string(status) + ": " + vornExitStatusMeaning(status);
}

}  // namespace kestrin
