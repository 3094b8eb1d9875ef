// The built program where no display can be opened: no SDL_VIDEODRIVER,
// DISPLAY naming an X server that does not exist and no Wayland display, as
// over a remote shell without forwarding (test::NoDisplay, which also keeps
// the desktop the tests may run on out of reach). SDL then settles on a video driver
// that shows nothing; the program must refuse it, say why and end with a
// failing status, rather than play on unseen. Both the game launch and the
// launcher are run, each with a limit on the wait for its end. Where nothing
// can answer, each window tries once: the display libraries' complaints come
// once per window. A display that holds its connections without answering
// is not tried again either.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kestrin_binary.h"
#include "support/app/process.h"
#include "support/host/scoped_env.h"
#include "support/platform/absent_display.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// Generous: a sanitized build on a busy machine starts slowly, and a run
// that gets this far without ending is running unseen.
constexpr std::chrono::seconds kNoDisplayEndLimit{90};

// The toolkit's own complaint when it looks for a Wayland display without a
// runtime folder.
constexpr const char* kNdRuntimeComplaint = "XDG_RUNTIME_DIR is invalid or not set";

struct NdRun {
    std::optional<int> status;
    std::string errors;
};

NdRun ndRunKestrin(const fs::path& root, const std::string& name, const std::vector<std::string>& arguments) {
    const fs::path out = root / (name + ".out");
    const fs::path err = root / (name + ".err");
    NdRun run;
    {
        test::BackgroundProcess process(test::kestrinBinary(), arguments, "kestrin", out, err);
        run.status = process.waitFor(kNoDisplayEndLimit);
    }
    run.errors = test::readFileBytes(err);
    return run;
}

TEST(NoDisplay, theGameAndTheLauncherSayNoDisplayOpenedAndFail) {
    test::PlayerEnvironment env;
    const test::NoDisplay noDisplay;
    ASSERT_TRUE(noDisplay.display().has_value()) << "every X display number from 20 to 97 is taken";
    const std::string display = *noDisplay.display();
    // What the system's display libraries keep at exit is not the program's.
    env.env().set("ASAN_OPTIONS", "detect_leaks=0");
    const fs::path game = env.root() / "game";
    test::PlayableInstallation{}.write(game);

    const std::string refusal = "SDL_Init failed: No display could be opened (DISPLAY=" + display +
                                ", WAYLAND_DISPLAY unset)\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        // Windows the run tries to open: the game's intro, then its title.
        std::size_t refusals;
        std::string lastLine;
    };
    // The game last: its player log is read afterwards.
    const std::vector<Case> cases = {
        // HOME is empty: no remembered or found folder, the launcher's first window.
        {"launcher", {}, 1, 1, "Kestrin setup failed: Setup presentation failed\n"},
        {"game", {game.string()}, 3, 2, "Title startup failed: Title presentation failed\n"},
    };
    // With a runtime folder (empty), and without one, where the toolkit
    // complains at every look for a Wayland display.
    for (const bool runtime : {false, true}) {
        test::ScopedEnv noRuntime;
        if (!runtime) noRuntime.set("XDG_RUNTIME_DIR", std::nullopt);
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (runtime ? "" : " without a runtime folder");
            const NdRun run = ndRunKestrin(env.root(), name, c.arguments);
            if (!run.status) {
                ADD_FAILURE() << name << " still ran unseen after " << kNoDisplayEndLimit.count()
                              << " s with no display; it wrote:\n"
                              << run.errors;
                continue;
            }
            EXPECT_EQ(*run.status, c.status) << name << ":\n" << run.errors;
            EXPECT_EQ(test::occurrences(run.errors, refusal), c.refusals) << name << ":\n" << run.errors;
            EXPECT_TRUE(run.errors.ends_with(c.lastLine)) << name << ":\n" << run.errors;
            // Once per window (where the toolkit complains at all), not once
            // per attempt.
            EXPECT_LE(test::occurrences(run.errors, kNdRuntimeComplaint), c.refusals) << name << ":\n"
                                                                                       << run.errors;
        }
    }
    // The player log keeps the reason, for the launcher's page of a failed run.
    const std::string log = test::readFileBytes(env.userFolder() / "logs" / "kestrin.log");
    EXPECT_NE(log.find(refusal), std::string::npos) << log;
}

// An X server at localhost's TCP port for display ":N" (where the X library
// goes when no socket of the display exists) that takes every connection and
// holds it for longer than a window's start tries a display again, then
// closes it without a word. Counts the connections.
class NdSilentServer {
public:
    // Listens for a display number from 40 up whose sockets and lock file
    // are absent and whose port is free; display() is none when there is no
    // such number. Other tests that run meanwhile name the absent display
    // counted down from 97 (test::NoDisplay), which is passed over: its runs
    // would find this server.
    NdSilentServer() {
        const std::optional<std::string> theirs = test::absentXDisplay();
        for (int n = 40; n <= 96 && !display_; ++n) {
            const std::string number = std::to_string(n);
            if (fs::exists("/tmp/.X11-unix/X" + number) || fs::exists("/tmp/.X" + number + "-lock")) continue;
            if (theirs == ":" + number) continue;
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd, 8) == 0) {
                listener_ = fd;
                display_ = ":" + number;
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
        if (display_) thread_ = std::thread([this] { serve(); });
    }
    ~NdSilentServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    NdSilentServer(const NdSilentServer&) = delete;
    NdSilentServer& operator=(const NdSilentServer&) = delete;

    const std::optional<std::string>& display() const { return display_; }
    int connections() const { return connections_; }

private:
    // Longer than the second in which a start tries again, so the attempt
    // that meets it has outlasted that second however fast the machine.
    static constexpr auto kHold = std::chrono::milliseconds(1500);

    void serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) != 1) continue;
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            ++connections_;
            const auto end = std::chrono::steady_clock::now() + kHold;
            while (!stop_ && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::close(connection);
        }
    }

    int listener_ = -1;
    std::optional<std::string> display_;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(NoDisplay, aDisplayThatHoldsItsConnectionsIsTriedOncePerWindow) {
    test::PlayerEnvironment env;
    const test::NoDisplay noDisplay;
    ASSERT_TRUE(noDisplay.display().has_value()) << "every X display number from 20 to 97 is taken";
    const NdSilentServer server;
    ASSERT_TRUE(server.display().has_value()) << "no X display number from 40 to 96 has a free TCP port";
    test::ScopedEnv serverDisplay;
    serverDisplay.set({{"DISPLAY", *server.display()}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    const fs::path game = env.root() / "game";
    test::PlayableInstallation{}.write(game);

    const NdRun run = ndRunKestrin(env.root(), "game", {game.string()});
    ASSERT_TRUE(run.status.has_value()) << "still running after " << kNoDisplayEndLimit.count() << " s:\n"
                                        << run.errors;
    EXPECT_EQ(*run.status, 3) << run.errors;
    const std::string refusal = "SDL_Init failed: No display could be opened (DISPLAY=" + *server.display() +
                                ", WAYLAND_DISPLAY unset)\n";
    EXPECT_EQ(test::occurrences(run.errors, refusal), 2u) << run.errors;
    // The intro's window and the title's: one connection each.
    EXPECT_EQ(server.connections(), 2) << run.errors;
}

}  // namespace
}  // namespace kestrin
