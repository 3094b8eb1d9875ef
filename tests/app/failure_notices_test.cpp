// What the player reads when a save fails, a slot cannot be read or the
// sound cannot play, laid out on the game's error scroll with the playable
// installation's module and font, as each screen composes it: the title's
// failed first save with its question, the control panel's and the Inn's
// notice, the ending's retry scroll, the slot chooser's notice (the same
// cause reading the same on each), and the
// notices of the sound device, the MT-32 and CD speech. Every one must take
// the scroll's one page whole (it throws "Original dialog layout overflow"
// otherwise), with no folder of the player's in it.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/frame_handler.h"
#include "app/title_loop.h"
#include "audio/mt32.h"
#include "flow/actions/shoot_candidate.h"
#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "host/player_paths.h"
#include "host/system.h"
#include "platform/sdl_audio.h"
#include "flow/event_flow.h"
#include "saves/save_failure.h"
#include "saves/save_io.h"
#include "saves/save_snapshot.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/playable/playable_installation.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

struct FnInstallation {
    FnInstallation()
        : dosText(data.session.module.build()), font(data.session.vornMember("fnt"), VornLanguage::english) {}

    test::PlayableInstallation data;
    VornDosText dosText;
    VornFontFormat font;
};

const FnInstallation& fnInstalled() {
    static const FnInstallation installed;
    return installed;
}

void fnScroll(const std::string& what, const std::string& text) {
    try {
        drawVornErrorScroll(IndexedFrame(320, 200), fnInstalled().font, text, false);
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << e.what() << "\n" << text;
    }
}

// A failure of every cause as the writer makes it, each naming a data
// folder of 200 characters, and failures of no known cause.
std::vector<std::shared_ptr<std::exception>> fnFailures() {
    const std::string folder = "/" + std::string(200, 'f') + "/Kestrin/Saves/0000000000bc614e-1a2b3c4d-no-umbrane";
    const auto saveError = [](VornSaveError error) { return std::make_shared<VornSaveError>(std::move(error)); };
    return {
        saveError(saveio::error("Write save file", ENOSPC)),
        saveError(saveio::error("Create temporary save " + folder + "/slot-1.kvsave", EACCES)),
        saveError(saveio::error("Create managed save directory " + folder, EROFS)),
        saveError(saveio::error("Open save directory " + folder, ENOENT)),
        saveError(VornSaveError(VornSaveFault::FolderDamaged,
                                hostFolderRefusal("Save parent directory must already exist", folder, ENOTDIR),
                                ENOTDIR)),
        saveError(VornSaveError(VornSaveFault::NetworkDisk,
                                "Save path must be on a local Windows filesystem: " + folder + " (network file system)")),
        saveError(VornSaveError(VornSaveFault::WriterBusy, hostErrorMessage("Acquire save writer mutex", EWOULDBLOCK),
                                EWOULDBLOCK)),
        saveError(saveio::error("Flush save file " + folder, EIO)),
        saveError(saveio::error("Write save file " + folder, EUCLEAN)),
        saveError(VornSaveError(VornSaveFault::FolderDamaged, "Managed save directory identity changed")),
        saveError(VornSaveError(VornSaveFault::ForeignSave, "Save target belongs to different game data")),
        saveError(VornSaveError(VornSaveFault::DamagedSave, "Kestrin save: payload checksum mismatch")),
        saveError(VornSaveError(VornSaveFault::SlotChanged, "Save slot changed since it was listed: " + folder)),
        saveError(VornSaveError(VornSaveFault::InsideGame, "Cannot save inside the commercial game installation")),
        saveError(VornSaveError(VornSaveFault::NoDataFolder, vornRelativeDataFolder("relhome/.local/share"))),
        std::make_shared<VornUnsupportedSave>(false),
        std::make_shared<std::runtime_error>("Injected write failure " + folder),
        std::make_shared<std::logic_error>("Save boundary is unavailable"),
    };
}

TEST(FailureNotices, everySaveFailureIsShownWholeOnEveryScreenThatSavesAndNamesNoFolder) {
    const VornDosText& texts = fnInstalled().dosText;
    const std::string saveAsSpace(texts.scalar("SAVE_AS_SPACE"));
    for (const std::shared_ptr<std::exception>& failure : fnFailures()) {
        const std::string message = failure->what();
        SCOPED_TRACE(message.substr(0, 60));
        test::StreamCapture err(std::cerr);
        const std::string title = vornPublicationFailureText(*failure, texts);
        const std::string panel = vornSaveFailureNotice(*failure, saveAsSpace);
        const std::string inn = VornEventFlow::forcedSaveError(texts, *failure);
        const std::string ending = VornEventFlow::endingSaveError(*failure);
        const std::string chooser = vornSlotReadSentence(vornSaveCause(*failure));
        fnScroll("title", title);
        fnScroll("control panel", panel);
        fnScroll("Inn", inn);
        fnScroll("ending", ending);
        fnScroll("slot chooser", chooser);
        EXPECT_NE(err.text().find(message), std::string::npos);  // the log keeps the message
        for (const std::string& shown : {title, panel, inn, ending, chooser}) {
            EXPECT_EQ(shown.find("fffff"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("system error"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("Local AppData"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("Kestrin save:"), std::string::npos) << shown;
        }
        EXPECT_TRUE(ending.ends_with("\nEnter: retry. Escape: give up.")) << ending;
        if (vornIsOutOfSpace(*failure)) {
            EXPECT_EQ(title, texts.scalar("NEW_SPACE"));
            continue;
        }
        EXPECT_TRUE(title.ends_with(" Escape: give up.")) << title;
        // One cause, one sentence: the first row reads the same on every
        // screen that saves, an unknown cause included.
        const std::string sentence = panel;
        EXPECT_EQ(title.substr(0, title.find('\n')), sentence);
        EXPECT_EQ(inn, sentence);
        EXPECT_EQ(ending.substr(0, ending.find('\n')), sentence);
        if (vornSaveCause(*failure).fault == VornSaveFault::Unknown) {
            EXPECT_EQ(sentence, kVornUnknownSaveCause);
        }
    }
}

TEST(FailureNotices, theSoundNoticesAreShownWholeAndNameNoFolder) {
    test::PlayerEnvironment env;
    const VornMt32 mt32(env.root() / "roms");
    const std::string notices[] = {
        "Audio output unavailable. Continuing without sound.",
        mt32.notice(),
        "CD speech unavailable: Missing CD audio: Vorn (Track 02).ogg",
        "CD speech unavailable: Undecodable CD audio: track02.ogg",
        "CD speech unavailable: no installed audio track",
        "CD speech interrupted by output removal; text restored.",
    };
    EXPECT_EQ(mt32.notice(), "No MT-32 emulator here: the music stays silent.");
    for (const std::string& notice : notices) {
        fnScroll(notice, notice);
        EXPECT_EQ(notice.find("ROM"), std::string::npos) << notice;
        EXPECT_EQ(notice.find("AppData"), std::string::npos) << notice;
    }
    // The device's own text, reason and all, takes more than the scroll's
    // page: it is for the log.
    EXPECT_THROW(drawVornErrorScroll(IndexedFrame(320, 200), fnInstalled().font,
                                     SdlAudioDevice::failureText("failed to reopen the default output"), false),
                 std::exception);
}

// The refusals that reach the view as notices, as the code gives them: F9
// without a file to save into, and Shoot with no missile weapon ready.
TEST(FailureNotices, theRefusalNoticesOfTheViewAreShownWhole) {
    for (const char* notice : {kVornF9SlotGameNotice, kVornF9NoTargetNotice, kVornNoShooterNotice}) {
        fnScroll(notice, notice);
    }
}

}  // namespace
}  // namespace kestrin
