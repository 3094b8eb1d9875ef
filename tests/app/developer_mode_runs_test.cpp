// The developer session modes as the built program runs them: the failures
// each mode reports before a window opens. Every run has its own home and
// data folder and headless drivers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrin_binary.h"
#include "support/app/process.h"
#include "support/app/session_installation.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::ProcessResult;

class DeveloperModeRuns : public ::testing::Test {
protected:
    DeveloperModeRuns() {
        env_.env().set("SDL_VIDEODRIVER", "dummy");
        env_.env().set("SDL_AUDIODRIVER", "dummy");
    }
    fs::path root() const { return env_.root(); }
    fs::path game() const { return env_.root() / "game"; }

    test::PlayerEnvironment env_;
};

TEST_F(DeveloperModeRuns, failuresEndTheRunWithTheirStatusAndLine) {
    test::SessionInstallation hollinOnly;
    hollinOnly.writeUmbr = false;
    hollinOnly.write(root() / "hollin");
    test::SessionInstallation{}.write(game());
    const std::string g = game().string();
    const std::string inside = (game() / "GAME" / "inside.kvsave").string();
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
    };
    for (const Case& c : cases) {
        const ProcessResult run = test::kestrin(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[0] << '\n' << run.err;
        EXPECT_TRUE(run.err.starts_with(c.errStart)) << c.arguments[0] << '\n' << run.err;
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << c.arguments[0] << '\n' << run.err;
        EXPECT_FALSE(fs::exists(inside));
    }
}

}  // namespace
}  // namespace kestrin
