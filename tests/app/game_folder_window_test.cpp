// The game folder moved away while a game is played in a real X11 window:
// the built program under a virtual X server with real X input. A new game
// starts from the title; with the folder gone the control panel opens and
// saves into the game's slot, the panel closes, the folder comes back and a
// step is taken. The program goes on throughout and ends as the window
// closes; the save made while the folder was away loads. Then the folder
// renamed for good: a step, the panel's Save and Quit, the save loading in
// a new run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "front/title_flow.h"
#include "kestrin_binary.h"
#include "saves/save_file.h"
#include "support/app/process.h"
#include "support/app/title_window.h"
#include "support/host/scoped_env.h"
#include "support/platform/real_window.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TwCapture;
using test::TwMirror;
using test::TwProgram;
using test::TwRect;

// The first-person view, where a step shows.
const TwRect kGfwView{8, 8, 223, 139};

class GameFolderWindowChild : public test::TwPlayableChild {
protected:
    fs::path away = env.root() / "game-moved";

    void TearDown() override {
        if (fs::exists(away)) fs::rename(away, game);
    }

    // A new game from the title into slot 2, named "Ab": its first picture
    // settled into `start`, its first save written.
    void newGame(TwProgram& program, TwMirror& expected, std::optional<TwCapture>& start) {
        ASSERT_TRUE(test::twNewGameAb(program, expected));
        start = program.settled();
        ASSERT_TRUE(start) << program.unsettled();
    }

    // Tab over `from`, then the panel's Save: the panel shows, `written`
    // comes true and the save's word settles into `saved`.
    void panelSave(TwProgram& program, const TwCapture& from, const std::function<bool()>& written,
                   std::optional<TwCapture>& saved) {
        program.keys({"Tab"});
        const std::optional<TwCapture> panel = program.settledChange(from);
        ASSERT_TRUE(panel) << "no control panel: " << program.unsettled() << "\n" << program.output();
        program.keys({"e"});
        ASSERT_TRUE(program.waitsFor(written)) << "the slot was not written\n" << program.output();
        saved = program.settledChange(*panel);
        ASSERT_TRUE(saved) << "no word of the save: " << program.unsettled();
    }
};

TEST_F(GameFolderWindowChild, DISABLED_theFolderMovedDuringPlaySavesFromThePanelAndPlayGoesOnOnceItIsBack) {
    TwMirror expected(installation, fs::path(test::kestrinBinary()).parent_path());
    TwProgram program(test::kestrinBinary(), env.root(), {game.string()}, "folder");

    std::optional<TwCapture> start;
    ASSERT_NO_FATAL_FAILURE(newGame(program, expected, start));
    const fs::path slot = expected.slotDirectory() / "slot-2.kvsave";
    const std::string firstSave = test::readFileBytes(slot);

    // The folder goes; the panel opens and saves the game into its slot.
    fs::rename(game, away);
    std::optional<TwCapture> saved;
    ASSERT_NO_FATAL_FAILURE(
        panelSave(program, *start, [&] { return test::readFileBytes(slot) != firstSave; }, saved));
    program.keys({"x"});
    ASSERT_TRUE(program.settledChange(*saved)) << program.unsettled();
    program.keys({"Escape"});
    ASSERT_TRUE(program.getsOn());
    const std::optional<TwCapture> closed = program.settled();
    ASSERT_TRUE(closed) << program.unsettled();

    // The folder comes back, and a step west is drawn.
    fs::rename(away, game);
    program.keys({"Up"});
    ASSERT_TRUE(program.settledChange(*closed, {}, kGfwView)) << "no step: " << program.unsettled() << "\n"
                                                             << program.output();

    ASSERT_TRUE(test::sendWindowClose(program.window().id));
    EXPECT_EQ(program.waitForExit(60s), std::optional<int>(0)) << program.output();
    const std::string logged = test::readFileBytes(log);
    EXPECT_EQ(logged.find("Scene update failed"), std::string::npos) << logged;

    // The save made while the folder was away loads as a slot of this game.
    const VornSaveFile::Slot ready = VornSaveFile::inspectSlot(slot, VornSaveFile::fingerprint(installation));
    EXPECT_EQ(ready.status, VornSaveFile::Slot::Ready) << ready.message;
    const VornSaveSnapshot snapshot = VornSaveFile::read(slot);
    EXPECT_EQ(snapshot.name, std::optional<std::string>("Ab"));
    EXPECT_EQ(snapshot.camera, test::PlayableInstallation::startCamera());
}

// The folder renamed after the title and never put back: a step to a place
// not drawn before, Tab, the panel's Save and Quit. The program ends as the
// player ends it, and the save made then loads in a new run.
TEST_F(GameFolderWindowChild, DISABLED_theFolderRenamedForGoodStillStepsSavesAndQuitsAndTheSaveLoadsAfter) {
    TwMirror expected(installation, fs::path(test::kestrinBinary()).parent_path());
    fs::path slot;
    {
        TwProgram program(test::kestrinBinary(), env.root(), {game.string()}, "folder");
        std::optional<TwCapture> start;
        ASSERT_NO_FATAL_FAILURE(newGame(program, expected, start));
        slot = expected.slotDirectory() / "slot-2.kvsave";

        // The folder goes for good; a step west reaches cells not drawn yet.
        fs::rename(game, away);
        program.keys({"Up"});
        const std::optional<TwCapture> stepped = program.settledChange(*start, {}, kGfwView);
        ASSERT_TRUE(stepped) << "no step: " << program.unsettled() << "\n" << program.output();

        // The panel opens on the first key and its Save writes the slot anew.
        fs::remove(slot);
        std::optional<TwCapture> saved;
        ASSERT_NO_FATAL_FAILURE(panelSave(program, *stepped, [&] { return fs::is_regular_file(slot); }, saved));

        // Quit from the panel, the folder still away.
        program.keys({"x"});
        ASSERT_TRUE(program.settledChange(*saved)) << program.unsettled();
        program.keys({"h"});
        ASSERT_TRUE(program.getsOn());
        program.keys({"y"});
        EXPECT_TRUE(program.waitForExit(60s).has_value()) << program.output();
        const std::string logged = test::readFileBytes(log);
        EXPECT_EQ(logged.find("Scene update failed"), std::string::npos) << logged;
    }

    // The save made then is of this game, one step west of the start.
    fs::rename(away, game);
    const VornSaveFile::Slot ready = VornSaveFile::inspectSlot(slot, VornSaveFile::fingerprint(installation));
    EXPECT_EQ(ready.status, VornSaveFile::Slot::Ready) << ready.message;
    const VornSaveSnapshot snapshot = VornSaveFile::read(slot);
    EXPECT_EQ(snapshot.name, std::optional<std::string>("Ab"));
    EXPECT_EQ(snapshot.camera.x, test::PlayableInstallation::startCamera().x - 1);

    // A new run, the folder back where the title found it, loads it.
    TwMirror again(installation, fs::path(test::kestrinBinary()).parent_path());
    TwProgram loading(test::kestrinBinary(), env.root(), {game.string()}, "load");
    ASSERT_TRUE(test::twToMenu(loading, again));
    ASSERT_TRUE(test::twPress(loading, again, "l", 'l', "the load chooser"));
    ASSERT_TRUE(test::twPress(loading, again, "e", 'e', "slot 2 selected"));
    loading.keys({"Return"});
    ASSERT_TRUE(loading.findGame()) << "no game view after the load\n" << loading.output();
    ASSERT_TRUE(test::sendWindowClose(loading.window().id));
    EXPECT_EQ(loading.waitForExit(60s), std::optional<int>(0)) << loading.output();
}

TEST(GameFolderWindow, theFolderMovedDuringPlayInARealWindow) {
    const test::XvfbChildren run = test::runChildrenUnderXvfb("GameFolderWindowChild.DISABLED_*");
    if (!run.started) GTEST_SKIP() << run.skipReason;
    EXPECT_TRUE(run.succeeded) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 2 tests."), std::string::npos) << run.output;
}

}  // namespace
}  // namespace kestrin
