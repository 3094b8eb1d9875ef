// The title's Load and New game when the game folder has gone or changed
// since the title admitted it: the session starts all the same, over the
// installation the title admitted (its asset source and its bytes), and
// nothing is told. A session that cannot start or go on on damaged data is
// told on the title in the player's words, and the run goes on.
#include <gtest/gtest.h>

#include <cstdint>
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
#include "support/playable/playable_installation.h"
#include "support/data/file_open_watch.h"
#include "support/data/folder_faults.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/platform/queued_quit.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

struct GftShowing {
    VornTitleFlow::Screen screen;
    std::string notice;
    VornTitleFlow::Screen back;  // where the key that puts a notice away leads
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
    // Files of the installation the run opened once the change was made (the
    // change's own writes not counted), and their names.
    std::uint64_t opens = 0;
    std::vector<std::string> opened;
    bool changed = false;
};

class GameFolderTitle : public ::testing::Test {
protected:
    GameFolderTitle() {
        if (std::getenv("SDL_VIDEODRIVER") == nullptr) drivers_.set("SDL_VIDEODRIVER", "dummy");
        if (std::getenv("SDL_AUDIODRIVER") == nullptr) drivers_.set("SDL_AUDIODRIVER", "dummy");
        installation_ = data_.write(game());
        application_.state = &program_;
        // The intro seen before: the loop plays its short form.
        program_.umbraneIntroSeen = true;
    }

    fs::path game() const { return player_.root() / "game"; }
    const GameInstallation& installation() const { return installation_; }

    // The loop without its intro: the first showing of the title chooses
    // `entry` after `change` was made to the folder; every later one quits.
    // With `intro`, the loop plays its start-up intro, and `change` is made
    // as the intro starts instead. Sessions go back to the title and answer
    // `status`; `session`, when given, is what each session does to its
    // outcome, and answers the status.
    GftRun run(const VornSessionEntry& entry, const std::function<void()>& change, int status = 0,
               std::function<int(VornSessionOutcome&)> session = {}, bool intro = false) {
        GftRun result;
        test::FileOpenWatch opens({game() / "GAME", game() / "WORLD"});
        const auto makeChange = [&] {
            opens.takeOpens();  // what the set-up read, the admission among it
            if (change) change();
            opens.takeOpens();  // the change's own
            result.changed = true;
        };
        VornTitleReach reach;
        if (intro) {
            reach.cutsceneStart = [&](const VornCutscene&) {
                if (!result.changed) makeChange();
            };
        }
        reach.gameplay = [&result, status, session](const VornGameplayRequest& request) {
            ++result.sessions;
            const GameInstallation& given = request.assets->installation();
            result.admitted.push_back(vornAdmitted(given));
            const auto stream = given.vorn->open();
            std::string bytes(stream->size(), '\0');
            stream->read(bytes.data(), bytes.size());
            result.vornBytes.push_back(bytes);
            // Back to the title, which shows again.
            request.outcome->kind = VornSessionOutcome::Kind::Title;
            if (session) return session(*request.outcome);
            return status;
        };
        reach.title = [&](VornTitleFlow& flow, VornAssetSource& source,
                          VornAudio& audio) -> std::optional<VornSessionEntry> {
            result.showings.push_back({flow.screen, flow.noticeText, flow.noticeReturn});
            if (result.showings.size() > 1) {
                // The real title host shows it again, its music and all,
                // until the window is closed.
                const test::QueuedQuit quit;
                return showTitle(flow, source, audio);
            }
            if (!intro) makeChange();
            return entry;
        };
        const test::StreamCapture err(std::cerr);
        result.status = vornTitleSession(application_, game(), std::nullopt, intro,
                                         VornSessionOutcome::Kind::HollinEnding, reach);
        result.err = err.text();
        result.opens = opens.takeOpens(&result.opened);
        return result;
    }

    // The playable installation: it holds the start-up intro.
    test::PlayableInstallation data_;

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

// Each fault of the folder after admission, made at the title before its
// Load or New game, and the folder moved as the start-up intro starts (the
// intro plays in real time, so one fault stands for all there: every one is
// read from the same admitted bytes): the intro plays, the session starts
// over the admitted installation, nothing is told and no file of the
// installation is opened again.
TEST_F(GameFolderTitle, loadAndNewGameWithTheFolderBrokenAfterAdmissionStartOverTheAdmittedInstallation) {
    const std::string original = test::readFileBytes(game() / "GAME" / "VORN.CC");
    struct When {
        const char* what;
        test::FolderFault fault;
        VornSessionEntry::Kind kind;
        bool intro;
    };
    std::vector<When> whens;
    for (const test::FolderFault fault : test::folderFaults()) {
        whens.push_back({"Load", fault, VornSessionEntry::Kind::LoadSlot, false});
        whens.push_back({"New game", fault, VornSessionEntry::Kind::NewGame, false});
    }
    whens.push_back({"the start-up intro, then New game", test::FolderFault::Moved, VornSessionEntry::Kind::NewGame,
                     true});
    for (const When& when : whens) {
        SCOPED_TRACE(std::string(test::folderFaultName(when.fault)) + " at " + when.what);
        test::BrokenGameFolder folder(game(), game().string() + ".away");
        const GftRun result = run(gftEntry(when.kind), [&] { folder.make(when.fault); }, 0, {}, when.intro);
        folder.putBack();
        EXPECT_TRUE(result.changed);
        EXPECT_EQ(result.status, 0) << result.err;
        ASSERT_EQ(result.sessions, 1) << result.err;
        EXPECT_TRUE(result.admitted[0]);
        EXPECT_EQ(result.vornBytes[0], original);
        ASSERT_EQ(result.showings.size(), 2u) << result.err;
        EXPECT_EQ(result.showings[1].notice, "");
        EXPECT_EQ(result.err.find("Game folder fault"), std::string::npos) << result.err;
        EXPECT_EQ(result.opens, 0u) << result.opened.front();
    }
}

// A game that cannot start on damaged data (a new game, or a load from the
// title or the panel) or that cannot go on goes back to the title, which
// tells the sentence and whose next key shows the menu; the run goes on.
TEST_F(GameFolderTitle, aGameThatCannotStartOrGoOnOnDamagedDataIsToldOnTheTitle) {
    const std::string sentence = "A game file is damaged: GAME/VORN.CC";
    struct Case {
        const char* what;
        VornSessionEntry::Kind kind;
        int status;
        VornSessionOutcome::Kind outcome;
    };
    const Case cases[] = {
        {"a new game that cannot start", VornSessionEntry::Kind::NewGame, 3, VornSessionOutcome::Kind::Quit},
        {"a load that cannot start", VornSessionEntry::Kind::LoadSlot, 3, VornSessionOutcome::Kind::Quit},
        {"a game that cannot go on", VornSessionEntry::Kind::NewGame, 0, VornSessionOutcome::Kind::Title},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GftRun result = run(gftEntry(c.kind), {}, 0, [&c, &sentence](VornSessionOutcome& outcome) {
            outcome.kind = c.outcome;
            outcome.notice = sentence;
            return c.status;
        });
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.sessions, 1);
        ASSERT_EQ(result.showings.size(), 2u) << result.err;
        EXPECT_EQ(result.showings[1].screen, VornTitleFlow::Screen::Notice);
        EXPECT_EQ(result.showings[1].notice, sentence);
        EXPECT_EQ(result.showings[1].back, VornTitleFlow::Screen::Menu);
    }
    // A load the panel handed over that cannot start is told the same way.
    int sessions = 0;
    const GftRun handed = run(gftEntry(VornSessionEntry::Kind::NewGame), {}, 0,
                              [&sessions, &sentence](VornSessionOutcome& outcome) {
                                  if (++sessions == 1) {
                                      outcome.kind = VornSessionOutcome::Kind::Continue;
                                      outcome.entry = gftEntry(VornSessionEntry::Kind::LoadSlot);
                                      return 0;
                                  }
                                  outcome.notice = sentence;
                                  return 3;
                              });
    EXPECT_EQ(handed.status, 0) << handed.err;
    EXPECT_EQ(handed.sessions, 2);
    ASSERT_EQ(handed.showings.size(), 2u) << handed.err;
    EXPECT_EQ(handed.showings[1].notice, sentence);
    // A failure that is no damage of the data (a programmer's error) still
    // ends the run.
    const GftRun failed = run(gftEntry(VornSessionEntry::Kind::NewGame), {}, 3);
    EXPECT_EQ(failed.status, 3);
}

}  // namespace
}  // namespace kestrin
