// The built program where no display can be opened: no SDL_VIDEODRIVER,
// DISPLAY naming an X server that does not exist and no Wayland display, as
// over a remote shell without forwarding (test::NoDisplay, which also keeps
// the desktop the tests may run on out of reach). SDL then settles on a video driver
// that shows nothing; the program must refuse it, say why and end with a
// failing status, rather than play on unseen. Both the game launch and the
// launcher are run, each with a limit on the wait for its end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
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
    for (const Case& c : cases) {
        const fs::path out = env.root() / (std::string(c.name) + ".out");
        const fs::path err = env.root() / (std::string(c.name) + ".err");
        std::optional<int> status;
        {
            test::BackgroundProcess run(test::kestrinBinary(), c.arguments, "kestrin", out, err);
            status = run.waitFor(kNoDisplayEndLimit);
        }
        const std::string errors = test::readFileBytes(err);
        if (!status) {
            ADD_FAILURE() << c.name << " still ran unseen after " << kNoDisplayEndLimit.count()
                          << " s with no display; it wrote:\n"
                          << errors;
            continue;
        }
        EXPECT_EQ(*status, c.status) << c.name << ":\n" << errors;
        EXPECT_EQ(test::occurrences(errors, refusal), c.refusals) << c.name << ":\n" << errors;
        EXPECT_TRUE(errors.ends_with(c.lastLine)) << c.name << ":\n" << errors;
    }
    // The player log keeps the reason, for the launcher's page of a failed run.
    const std::string log = test::readFileBytes(env.userFolder() / "logs" / "kestrin.log");
    EXPECT_NE(log.find(refusal), std::string::npos) << log;
}

}  // namespace
}  // namespace kestrin
