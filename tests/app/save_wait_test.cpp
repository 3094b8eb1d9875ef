// A save's wait on screen for the writer lock another copy holds, the one
// rule the title's first save and the control panel's Save share: the wait
// shows on the flow for the writer's patience in all, counted from the try
// the player asked for; a retry from the wait's screen goes on with what is
// left; a try asked anew, however an earlier wait ended, has the whole
// patience again. On a clock of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/save_wait.h"
#include "front/title_flow_rig.h"
#include "saves/save_error.h"
#include "saves/save_failure.h"
#include "saves/save_io.h"
#include "support/host/stream_capture.h"

namespace kestrin {
namespace {

using Screen = VornTitleFlow::Screen;
using std::chrono::seconds;

constexpr std::uint64_t kSwNanosecondsPerSecond = 1'000'000'000;

struct SaveWaitRig {
    test::TitleFlowRig rig;
    test::TitleFlowHost host{rig.services(true)};
    std::chrono::steady_clock::time_point now{};
    VornSaveWait wait{[this] { return now; }};
    VornSessionEntry retry;
    const VornSaveError busy{VornSaveFault::WriterBusy, "Acquire save writer mutex failed"};

    SaveWaitRig() {
        retry.kind = VornSessionEntry::Kind::PanelSave;
        retry.slot = 4;
    }
    VornTitleFlow& flow() { return *host.flow; }
    // The patience the flow was handed, in whole seconds.
    std::uint64_t patience() { return flow().waitPatience / kSwNanosecondsPerSecond; }
};

TEST(SaveWait, aWaitGoesOnFromItsScreenAndASaveAskedAnewWaitsTheWholePatience) {
    const std::uint64_t whole = static_cast<std::uint64_t>(seconds(saveio::kWriterLockPatience).count());
    test::StreamCapture err(std::cerr);
    SaveWaitRig w;

    // Asked from the panel: the wait shows, the whole patience ahead.
    ASSERT_TRUE(w.wait.waitOrTell(w.flow(), w.busy, w.retry));
    EXPECT_EQ(w.flow().screen, Screen::SaveWaiting);
    EXPECT_EQ(w.flow().noticeText, kVornSaveWaitText);
    EXPECT_EQ(w.patience(), whole);
    // The flow's retry after 4 s, the lock still held: what is left.
    w.now += seconds(4);
    ASSERT_TRUE(w.wait.waitOrTell(w.flow(), w.busy, w.retry));
    EXPECT_EQ(w.patience(), whole - 4);

    // The session tells something else over the wait (a fault the save met
    // on its way out); the player saves again 30 s later into a held lock:
    // a wait of its own, not one spent before it began.
    w.flow().panelFailure("Something else.");
    w.now += seconds(30);
    ASSERT_TRUE(w.wait.waitOrTell(w.flow(), w.busy, w.retry));
    EXPECT_EQ(w.flow().screen, Screen::SaveWaiting);
    EXPECT_EQ(w.patience(), whole);

    // Its patience spent, the refusal is the caller's to tell.
    w.now += saveio::kWriterLockPatience;
    EXPECT_FALSE(w.wait.waitOrTell(w.flow(), w.busy, w.retry));
    EXPECT_FALSE(w.flow().waitEnded);
    EXPECT_NE(err.text().find("Save waits for another copy: Acquire save writer mutex failed"), std::string::npos)
        << err.text();
}

TEST(SaveWait, aWaitThePlayerStoppedOrAnotherRefusalIsTold) {
    SaveWaitRig w;
    test::StreamCapture err(std::cerr);
    // Any refusal but the lock's is told at once.
    EXPECT_FALSE(w.wait.waitOrTell(w.flow(), std::runtime_error("Disk on fire"), w.retry));
    EXPECT_FALSE(w.wait.waitOrTell(
        w.flow(), VornSaveError(VornSaveFault::System, "Write save file failed", 28), w.retry));
    EXPECT_NE(w.flow().screen, Screen::SaveWaiting);

    // Escape on the wait: the flow's retry is told, not waited for again.
    ASSERT_TRUE(w.wait.waitOrTell(w.flow(), w.busy, w.retry));
    w.host.present();
    ASSERT_TRUE(w.host.key(27).has_value());
    ASSERT_TRUE(w.flow().waitEnded);
    w.now += seconds(1);
    EXPECT_FALSE(w.wait.waitOrTell(w.flow(), w.busy, w.retry));
    EXPECT_FALSE(w.flow().waitEnded);

    // A stopped wait left marked on a flow never stops the next save's.
    w.flow().panelFailure("Another save running: not saved.");
    w.flow().waitEnded = true;
    EXPECT_TRUE(w.wait.waitOrTell(w.flow(), w.busy, w.retry));
    EXPECT_FALSE(w.flow().waitEnded);
}

}  // namespace
}  // namespace kestrin
