// The resume point in a real X11 window: the built program under a virtual X
// server with real X input, on the playable installation. A new game of slot
// 3 ("Ab") takes three turns and a step, then its window is closed. The next
// start's menu offers "Resume Ab, Hollin, <when>" as the mirror shows it; R
// resumes, and the party stands where it stood, with the same view. The
// player's slots are as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "front/save_slot_listing.h"
#include "front/title_flow.h"
#include "kestrin_binary.h"
#include "saves/save_file.h"
#include "support/app/process.h"
#include "support/app/title_window.h"
#include "support/host/scoped_env.h"
#include "support/platform/real_window.h"
#include "support/playable/playable_extras.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PlayableInstallation;
using test::TwCapture;
using test::TwMirror;
using test::TwProgram;
using test::TwRect;

// The first-person view, where a turn and a step show.
const TwRect kRwView{8, 8, 223, 139};

class ResumePointWindowChild : public test::TwPlayableChild {
protected:
    // The program checks its save paths against its own folder.
    TwMirror mirror() const { return TwMirror(installation, fs::path(test::kestrinBinary()).parent_path()); }

    // A key whose lasting change shows in the view.
    ::testing::AssertionResult turn(TwProgram& program, std::optional<TwCapture>& frame, const std::string& key) {
        program.keys({key});
        const std::optional<TwCapture> next = program.settledChange(*frame, {}, kRwView);
        if (!next) return ::testing::AssertionFailure() << key << ": " << program.unsettled() << "\n" << program.output();
        frame = next;
        return ::testing::AssertionSuccess();
    }
};

TEST_F(ResumePointWindowChild, DISABLED_aGameLeftByClosingTheWindowResumesWhereThePartyStood) {
    TwMirror expected = mirror();
    const fs::path slots = expected.slotDirectory();
    std::optional<TwCapture> stood;
    std::string slotsAfterStart;
    {
        TwProgram program(test::kestrinBinary(), env.root(), {game.string()}, "play");
        ASSERT_TRUE(test::twNewGameAb(program, expected));
        std::optional<TwCapture> frame = program.settled();
        ASSERT_TRUE(frame) << program.unsettled();
        slotsAfterStart = test::readFileBytes(slots / "slot-2.kvsave");

        // A turn about, a step east and a turn north. The ground is drawn
        // mirrored on every other turn or step, and that alternation is not
        // saved (a game loaded starts it afresh, as a new one does): four
        // moves leave it as it starts.
        for (const char* key : {"Right", "Right", "Up", "Left"}) ASSERT_TRUE(turn(program, frame, key));
        stood = frame;
        ASSERT_TRUE(test::sendWindowClose(program.window().id));
        EXPECT_EQ(program.waitForExit(60s), std::optional<int>(0)) << program.output();
    }
    const std::optional<fs::path> point = VornSaveFile::findResume(slots);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->filename(), "resume-2.kvsave");
    EXPECT_EQ(test::readFileBytes(slots / "slot-2.kvsave"), slotsAfterStart);
    const std::string logged = test::readFileBytes(log);
    EXPECT_NE(logged.find("Game saved in slot 3: Ab\n"), std::string::npos) << logged;

    // The next start offers it beside the menu, and R resumes it.
    TwMirror again = mirror();
    TwProgram resuming(test::kestrinBinary(), env.root(), {game.string()}, "resume");
    ASSERT_TRUE(test::twToMenu(resuming, again));
    ASSERT_TRUE(again.button(VornTitleFlow::kResumeKey)) << "no resume row";
    resuming.keys({"r"});
    ASSERT_TRUE(resuming.findGame()) << "no game view after Resume\n" << resuming.output();
    const std::optional<TwCapture> resumed = resuming.settled();
    ASSERT_TRUE(resumed) << resuming.unsettled();
    // The sky's clouds alternate too, on their own beat: the view is
    // compared below the horizon, where the walls and the ground stand.
    const TwRect belowTheHorizon{kRwView.x1, 66, kRwView.x2, kRwView.y2};
    EXPECT_FALSE(test::twDiffers(*resumed, *stood, {}, belowTheHorizon))
        << test::twDifference(*resumed, *stood, {TwRect{kRwView.x1, kRwView.y1, kRwView.x2, 65}});
    ASSERT_TRUE(test::sendWindowClose(resuming.window().id));
    EXPECT_EQ(resuming.waitForExit(60s), std::optional<int>(0)) << resuming.output();
    const std::string output = resuming.wholeOutput();
    EXPECT_NE(output.find("Map 28 (Hollin): camera X=19 Y=4 direction=0\nResumed Ab\nGame resumed from slot 3: Ab\n"),
              std::string::npos)
        << resuming.output();
    EXPECT_EQ(test::readFileBytes(slots / "slot-2.kvsave"), slotsAfterStart);
}

TEST(ResumePointWindow, aGameLeftByClosingTheWindowResumesInARealWindow) {
    const test::XvfbChildren run = test::runChildrenUnderXvfb("ResumePointWindowChild.*");
    if (!run.started) GTEST_SKIP() << run.skipReason;
    EXPECT_TRUE(run.succeeded) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}

}  // namespace
}  // namespace kestrin
