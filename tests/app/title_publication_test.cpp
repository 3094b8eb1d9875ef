// A new game's first save published into its slot by the title loop's
// publication callback, over a loop state set up by hand as the loop sets
// it up (session installation on disk, managed slots, asset source, font,
// audio engine, title flow), with the real slot writer failing chosen steps
// through its own fault hook and the real title host showing the failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/session_setup.h"
#include "app/title_loop.h"
#include "audio/audio.h"
#include "data/installation_detector.h"
#include "formats/asset_source.h"
#include "formats/font_format.h"
#include "front/screen_hosts.h"
#include "front/title_flow.h"
#include "host/system.h"
#include "platform/sdl_window.h"
#include "saves/save_file.h"
#include "support/app/session_installation.h"
#include "support/app/title_showing.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using PublishScreen = VornTitleFlow::Screen;
using Operation = VornSaveFile::Operation;

// The game's words for a full disk, as this installation's UI texts hold them.
constexpr const char* kPublishNewSpace = "Disk full";
constexpr std::uint32_t kPublishSlot = 2;
constexpr std::uint32_t kPublishRetry = 'r';
constexpr std::uint32_t kPublishGiveUp = 27;

// What the failure screen showed each time, seen as it opened.
struct PublishShowing {
    PublishScreen screen = PublishScreen::Title;
    std::string notice;
};

// The loop's state over a session installation in a private home, headless;
// the title answers each showing with the next of `answers` (keys given to
// the flow on presented frames, then the real host), none closing it.
struct PublishRig {
    test::PlayerEnvironment player;
    test::ScopedEnv drivers;
    test::SessionInstallation data;
    VornProgramState program{VornWallClock::fixed(0)};
    Application application;
    VornTitleReach reach;
    std::unique_ptr<VornTitleLoop> loop;
    std::vector<std::vector<std::uint32_t>> answers;
    std::vector<PublishShowing> showings;
    std::function<void()> onShow;  // runs as each showing opens

    PublishRig() {
        drivers.set("SDL_VIDEODRIVER", "dummy");
        drivers.set("SDL_AUDIODRIVER", "dummy");
        application.state = &program;
        reach.title = [this](VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio) {
            const std::size_t showing = showings.size();
            showings.push_back({flow.screen, flow.noticeText});
            if (onShow) onShow();
            return answer(flow, source, audio, showing < answers.size() ? answers[showing] : std::vector<std::uint32_t>{});
        };
        const fs::path folder = player.root() / "game";
        data.module.setText("NEW_SPACE", kPublishNewSpace);
        data.write(folder);
        loop = std::make_unique<VornTitleLoop>(application, reach, folder);
        const VornInstallationDetector detector{application.uiData, application.soundConfiguration,
                                                application.translation};
        std::optional<GameInstallation> found = detector.detect(folder);
        if (!found) throw std::logic_error("the session installation was not detected");
        loop->installation = std::move(*found);
        loop->fallbackRoot = vornProtectedFolder();
        loop->slotDirectory = VornSaveFile::createSlotDirectory(loop->installation, loop->fallbackRoot, std::nullopt);
        loop->fingerprint = VornSaveFile::fingerprint(loop->installation);
        loop->assets = std::make_unique<VornAssetSource>(loop->installation, 320, 200);
        program.audio =
            VornAudio::installed(loop->installation, *loop->assets, SdlWindow::presentationNanoseconds(), true, {});
        loop->font = std::make_unique<VornFontFormat>(
            loop->assets->readArchiveResource("fnt", VornSceneArchive::UmbrOnly), loop->assets->language());
        loop->makeTitleFlow(VornSoundOptions{});
        // The player chose a new game in slot 2 on this title.
        std::uint64_t now = SdlWindow::presentationNanoseconds();
        test::presentTitle(*loop->title, now);
        loop->entry.kind = VornSessionEntry::Kind::NewGame;
        loop->entry.slot = kPublishSlot;
    }

    static std::optional<VornSessionEntry> answer(VornTitleFlow& flow, VornAssetSource& source, VornAudio& audio,
                                                  const std::vector<std::uint32_t>& keys) {
        return test::showTitleWithKeys(flow, source, audio, keys);
    }

    fs::path slotFile() const { return VornSaveFile::slotPath(loop->slotDirectory, kPublishSlot); }

    // The slot file as the title panel lists it.
    VornSaveFile::Slot listed() const { return VornSaveFile::inspectSlot(slotFile(), loop->fingerprint); }

    static VornSaveSnapshot snapshot(const std::string& name) {
        VornSaveSnapshot s = test::saveSnapshot();
        s.name = name;
        return s;
    }

    VornSaveSnapshot snapshotOfThisGame(const std::string& name) const {
        VornSaveSnapshot s = snapshot(name);
        s.signature = loop->fingerprint;
        return s;
    }
};

// Fails the first write step with `error`, then lets every step through.
VornSaveFile::StepHook publishFailOnce(std::function<void()> error, int* calls) {
    return [error = std::move(error), calls](Operation step) {
        if (step != Operation::Write || (*calls)++ > 0) return false;
        error();
        return false;
    };
}

TEST(TitlePublication, aFailedWriteIsShownOnTheTitleAndARetryWritesTheSameSnapshot) {
    struct Case {
        const char* name;
        std::function<void()> error;
        bool fullDisk;
        std::string shown;  // the system's text; empty: the game's NEW_SPACE text
    };
    const std::vector<Case> cases = {
        {"a full disk",
         [] { throw HostSystemFailure("Write save file", ENOSPC); }, true, ""},
        {"another failure", [] { throw std::runtime_error("Save device went away"); }, false,
         "Save failed: see the log.\nAny key: retry. Escape: give up."},
        // Permission denied, which a test run as root cannot meet on disk.
        {"permission denied",
         [] { throw HostSystemFailure("Create temporary save /saves/slot-2.kvsave", EACCES); },
         false, "No permission: not saved.\nAny key: retry. Escape: give up."},
        {"a read-only disk", [] { throw HostSystemFailure("Create temporary save", EROFS); },
         false, "Read-only disk: not saved.\nAny key: retry. Escape: give up."},
    };
    for (const Case& c : cases) {
        PublishRig rig;
        int writes = 0;
        rig.reach.publicationFault = publishFailOnce(c.error, &writes);
        rig.answers = {{kPublishRetry}};
        const VornSaveSnapshot published = rig.snapshotOfThisGame("Ab");
        int checks = 0;
        const bool answer = vornSlotPublication(*rig.loop)(published, [&checks] { ++checks; });

        EXPECT_TRUE(answer) << c.name;
        ASSERT_EQ(rig.showings.size(), 1u) << c.name;
        EXPECT_EQ(rig.showings[0].screen, PublishScreen::PublicationFailure) << c.name;
        // The field as the UI texts hold it, padding and all.
        const std::string newSpace(rig.loop->assets->uiText().scalar("NEW_SPACE"));
        ASSERT_TRUE(newSpace.starts_with(kPublishNewSpace)) << newSpace;
        const std::string expected = c.fullDisk ? newSpace : c.shown;
        EXPECT_EQ(rig.showings[0].notice, expected) << c.name;
        if (c.fullDisk) {
            EXPECT_EQ(rig.showings[0].notice.find("system error"), std::string::npos) << rig.showings[0].notice;
        }
        const VornSaveFile::Slot slot = rig.listed();
        ASSERT_EQ(slot.status, VornSaveFile::Slot::Ready) << c.name << ": " << slot.message;
        ASSERT_TRUE(slot.snapshot);
        EXPECT_EQ(*slot.snapshot, published) << c.name;
        EXPECT_FALSE(rig.loop->closedDuringPublication) << c.name;
        EXPECT_GT(checks, 6) << c.name;  // around every step of both writes
    }
}

// The saves folder itself going bad: a file standing where the folder of
// this game's slots was (as the title showed, or from the start, when it
// could not even be made), or where the whole saves folder should be. The
// failure is told in the player's words with retry or give up, the message
// goes to the log, and a retry once the folder is mended writes the slot.
TEST(TitlePublication, aSavesFolderThatIsNoFolderIsToldAndARetryAfterMendingItWrites) {
    struct Case {
        const char* name;
        bool atStartUp;  // the title never had its slot folder
        bool whole;      // "Saves" itself, not the slot folder in it
    };
    const Case cases[] = {
        {"the slot folder while the title shows", false, false},
        {"the slot folder from the start", true, false},
        {"the saves folder from the start", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PublishRig rig;
        const fs::path slots = rig.loop->slotDirectory;
        const fs::path blocked = c.whole ? slots.parent_path() : slots;
        fs::remove_all(blocked);
        test::writeFileBytes(blocked, "not a folder");
        if (c.atStartUp) rig.loop->slotDirectory.clear();
        rig.answers = {{kPublishRetry}};
        rig.onShow = [&blocked] {
            fs::remove(blocked);
            fs::create_directories(blocked);
        };
        const VornSaveSnapshot published = rig.snapshotOfThisGame("Ab");
        test::StreamCapture err(std::cerr);
        const bool answer = vornSlotPublication(*rig.loop)(published, {});
        EXPECT_TRUE(answer);
        ASSERT_EQ(rig.showings.size(), 1u);
        EXPECT_EQ(rig.showings[0].screen, PublishScreen::PublicationFailure);
        EXPECT_EQ(rig.showings[0].notice,
                  "Saves folder damaged: not saved.\nAny key: retry. Escape: give up.");
        EXPECT_NE(err.text().find("Save failed: "), std::string::npos) << err.text();
        EXPECT_NE(err.text().find(blocked.string()), std::string::npos) << err.text();
        EXPECT_EQ(rig.loop->slotDirectory, slots);
        const VornSaveFile::Slot slot = rig.listed();
        ASSERT_EQ(slot.status, VornSaveFile::Slot::Ready) << slot.message;
        EXPECT_EQ(*slot.snapshot, published);
    }
}

TEST(TitlePublication, givingUpOrClosingTheWindowAnswersFalse) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> keys;  // none: the window is closed
        bool closed;
    };
    const Case cases[] = {
        {"given up", {kPublishGiveUp}, false},
        {"closed", {}, true},
    };
    for (const Case& c : cases) {
        PublishRig rig;
        rig.reach.publicationFault = [](Operation step) { return step == Operation::Write; };
        rig.answers = {c.keys};
        const bool answer = vornSlotPublication(*rig.loop)(rig.snapshotOfThisGame("Ab"), {});
        EXPECT_FALSE(answer) << c.name;
        EXPECT_EQ(rig.loop->closedDuringPublication, c.closed) << c.name;
        ASSERT_EQ(rig.showings.size(), 1u) << c.name;
        EXPECT_EQ(rig.showings[0].notice, "Save failed: see the log.\nAny key: retry. Escape: give up.") << c.name;
        EXPECT_FALSE(fs::exists(rig.slotFile())) << c.name;
    }
}

TEST(TitlePublication, aSessionNoLongerCurrentBeforeTheFirstWriteLeavesTheSlotUntouched) {
    PublishRig rig;
    const VornSaveSnapshot earlier = rig.snapshotOfThisGame("Old");
    VornSaveFile::writeSlot(rig.loop->slotDirectory, kPublishSlot, earlier, rig.loop->installation,
                            rig.loop->fallbackRoot, {}, {});
    const std::string before = test::readFileBytes(rig.slotFile());
    bool hookAsked = false;
    rig.reach.publicationFault = [&hookAsked](Operation) {
        hookAsked = true;
        return false;
    };
    try {
        vornSlotPublication(*rig.loop)(rig.snapshotOfThisGame("New"),
                                       [] { throw std::runtime_error("Session is no longer current"); });
        ADD_FAILURE() << "published";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Session is no longer current");
    }
    EXPECT_FALSE(hookAsked);
    EXPECT_TRUE(rig.showings.empty());
    EXPECT_EQ(test::readFileBytes(rig.slotFile()), before);
    const std::vector<fs::path> left = {fs::directory_iterator(rig.loop->slotDirectory), fs::directory_iterator()};
    EXPECT_EQ(left.size(), 1u);  // no temporary file either
}

TEST(TitlePublication, aSessionThatStopsBeingCurrentWhileTheFailureIsShownEndsThePublication) {
    PublishRig rig;
    rig.reach.publicationFault = [](Operation step) { return step == Operation::Write; };
    rig.answers = {{kPublishRetry}};
    bool current = true;
    rig.onShow = [&current] { current = false; };
    try {
        vornSlotPublication(*rig.loop)(rig.snapshotOfThisGame("Ab"), [&current] {
            if (!current) throw std::runtime_error("Session is no longer current");
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Session is no longer current");
    }
    EXPECT_EQ(rig.showings.size(), 1u);  // no retry was written
    EXPECT_FALSE(rig.loop->closedDuringPublication);
    EXPECT_FALSE(fs::exists(rig.slotFile()));
}

}  // namespace
}  // namespace kestrin
