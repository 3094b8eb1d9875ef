// The title's Load and New game when the game folder has gone or changed
// since the title admitted it: the session starts all the same, over the
// installation the title admitted (its asset source and its bytes), and
// nothing is told. A session that reports the folder gone is told on the
// title in the player's words, and the run goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/session_setup.h"
#include "app/title_loop.h"
#include "data/game_installation.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "front/screen_hosts.h"
#include "formats/asset_source.h"
#include "front/title_flow.h"
#include "saves/save_file.h"
#include "support/app/session_installation.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/platform/queued_quit.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

struct GftShowing {
    VornTitleFlow::Screen screen;
    std::string notice;
};

struct GftRun {
    int status = -1;
    std::string err;
    int sessions = 0;
    std::vector<GftShowing> showings;
    // What each session was handed: the title's source over an admitted
    // installation, and the first half's bytes it holds.
    std::vector<bool> admitted;
    std::vector<std::string> vornBytes;
};

class GameFolderTitle : public ::testing::Test {
protected:
    GameFolderTitle() {
        if (std::getenv("SDL_VIDEODRIVER") == nullptr) drivers_.set("SDL_VIDEODRIVER", "dummy");
        if (std::getenv("SDL_AUDIODRIVER") == nullptr) drivers_.set("SDL_AUDIODRIVER", "dummy");
        installation_ = data_.write(game());
        application_.state = &program_;
    }

    fs::path game() const { return player_.root() / "game"; }
    const GameInstallation& installation() const { return installation_; }

    // The loop without its intro: the first showing of the title chooses
    // `entry` after `change` was made to the folder; every later one quits.
    // Sessions answer `status`.
    GftRun run(const VornSessionEntry& entry, const std::function<void()>& change, int status = 0) {
        GftRun result;
        VornTitleReach reach;
        reach.gameplay = [&result, status](const VornGameplayRequest& request) {
            ++result.sessions;
            const GameInstallation& given = request.assets->installation();
            result.admitted.push_back(vornAdmitted(given));
            const auto stream = given.vorn->open();
            std::string bytes(stream->size(), '\0');
            stream->read(bytes.data(), bytes.size());
            result.vornBytes.push_back(bytes);
            // Back to the title, which shows again.
            request.outcome->kind = VornSessionOutcome::Kind::Title;
            return status;
        };
        reach.title = [&](VornTitleFlow& flow, VornAssetSource& source,
                          VornAudio& audio) -> std::optional<VornSessionEntry> {
            result.showings.push_back({flow.screen, flow.noticeText});
            if (result.showings.size() > 1) {
                // The real title host shows it again, its music and all,
                // until the window is closed.
                const test::QueuedQuit quit;
                return showTitle(flow, source, audio);
            }
            if (change) change();
            return entry;
        };
        const test::StreamCapture err(std::cerr);
        result.status = vornTitleSession(application_, game(), std::nullopt, false,
                                         VornSessionOutcome::Kind::HollinEnding, reach);
        result.err = err.text();
        return result;
    }

    test::SessionInstallation data_;

private:
    test::PlayerEnvironment player_;
    test::ScopedEnv drivers_;
    GameInstallation installation_;
    VornProgramState program_{VornWallClock::fixed(0)};
    Application application_;
};

VornSessionEntry gftEntry(VornSessionEntry::Kind kind) {
    VornSessionEntry entry;
    entry.kind = kind;
    entry.slot = 3;
    entry.savePath = "/saves/slot-3.kvsave";
    return entry;
}

TEST_F(GameFolderTitle, loadAndNewGameWithTheFolderGoneOrChangedStartOverTheAdmittedInstallation) {
    const fs::path archive = game() / "GAME" / "VORN.CC";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo;
    };
    const std::string original = test::readFileBytes(archive);
    const Case cases[] = {
        {"moved", [&] { fs::rename(game(), game().string() + ".away"); },
         [&] { fs::rename(game().string() + ".away", game()); }},
        {"cut short", [&] { fs::resize_file(archive, original.size() / 2); },
         [&] { test::writeFileBytes(archive, original); }},
        {"rewritten", [&] { test::writeFileBytes(archive, std::string(original.size(), 'x')); },
         [&] { test::writeFileBytes(archive, original); }},
    };
    for (const Case& c : cases) {
        for (const VornSessionEntry::Kind kind : {VornSessionEntry::Kind::LoadSlot, VornSessionEntry::Kind::NewGame}) {
            SCOPED_TRACE(std::string(c.what) + (kind == VornSessionEntry::Kind::LoadSlot ? ", Load" : ", New game"));
            const GftRun result = run(gftEntry(kind), c.change);
            c.undo();
            EXPECT_EQ(result.status, 0) << result.err;
            ASSERT_EQ(result.sessions, 1) << result.err;
            EXPECT_TRUE(result.admitted[0]);
            EXPECT_EQ(result.vornBytes[0], original);
            ASSERT_EQ(result.showings.size(), 2u) << result.err;
            EXPECT_EQ(result.showings[1].notice, "");
            EXPECT_EQ(result.err.find("Game folder fault"), std::string::npos) << result.err;
        }
    }
}

TEST_F(GameFolderTitle, aFolderGoneBeforeTheSessionFindsItIsToldOnTheTitleNotEndingTheRun) {
    // The session finds no installation (status 2), as when the folder goes
    // between the title's look and the session's own.
    const GftRun result = run(gftEntry(VornSessionEntry::Kind::LoadSlot), {}, 2);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.sessions, 1);
    ASSERT_EQ(result.showings.size(), 2u);
    EXPECT_EQ(result.showings[1].screen, VornTitleFlow::Screen::Notice);
    EXPECT_EQ(result.showings[1].notice, "The game folder cannot be read: " + installation().root.string());
}

}  // namespace
}  // namespace kestrin
