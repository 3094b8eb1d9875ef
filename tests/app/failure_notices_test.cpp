// What the player reads when a save fails, a slot cannot be read or the
// sound cannot play, laid out on the game's error scroll with the playable
// installation's module and font, as each screen composes it: the title's
// failed first save with its question, the control panel's and the Inn's
// notice, the ending's retry scroll, the slot chooser's notice, and the
// notices of the sound device, the MT-32 and CD speech. Every one must take
// the scroll's one page whole (it throws "Original dialog layout overflow"
// otherwise), with no folder of the player's in it.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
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
#include "saves/save_failure.h"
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

// A failure of every cause, each naming a data folder of 200 characters.
std::vector<std::string> fnFailures() {
    const std::string folder = "/" + std::string(200, 'f') + "/Kestrin/Saves/0000000000bc614e-1a2b3c4d-no-umbrane";
    return {
        hostErrorMessage("Write save file", ENOSPC),
        hostErrorMessage("Create temporary save " + folder + "/slot-1.kvsave", EACCES),
        hostErrorMessage("Create managed save directory " + folder, EROFS),
        hostErrorMessage("Open save directory " + folder, ENOENT),
        hostFolderRefusal("Save parent directory must already exist", folder, ENOTDIR),
        "Save path must be on a local Windows filesystem: " + folder + " (network file system)",
        hostErrorMessage("Acquire save writer mutex", EWOULDBLOCK),
        hostErrorMessage("Flush save file " + folder, EIO),
        hostErrorMessage("Write save file " + folder, EUCLEAN),
        "Managed save directory identity changed",
        "Save target belongs to different game data",
        "Cannot save inside the commercial game installation",
        vornRelativeDataFolder("relhome/.local/share"),
    };
}

TEST(FailureNotices, everySaveFailureIsShownWholeOnEveryScreenThatSavesAndNamesNoFolder) {
    const VornDosText& texts = fnInstalled().dosText;
    const std::string saveAsSpace(texts.scalar("SAVE_AS_SPACE"));
    for (const std::string& message : fnFailures()) {
        SCOPED_TRACE(message.substr(0, 60));
        const std::runtime_error failure(message);
        test::StreamCapture err(std::cerr);
        const std::string title = vornPublicationFailureText(failure, texts);
        const std::string panel = vornSaveFailureSentence(message, saveAsSpace);
        // The ending names the cause on the row above its retry line.
        const std::string ending = vornSaveRefusal(message) == VornSaveRefusal::Other
                                       ? std::string("Ending save failed.\nEnter: retry.")
                                       : vornSaveFailureSentence(message, "Disk full: not saved.") + "\nEnter: retry.";
        const std::string chooser = vornSlotReadSentence(message);
        fnScroll("title", title);
        fnScroll("control panel and Inn", panel);
        fnScroll("ending", ending);
        fnScroll("slot chooser", chooser);
        EXPECT_NE(err.text().find(message), std::string::npos);  // the log keeps the message
        for (const std::string& shown : {title, panel, ending, chooser}) {
            EXPECT_EQ(shown.find("fffff"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("system error"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("Local AppData"), std::string::npos) << shown;
        }
        EXPECT_TRUE(title.ends_with("Any key: retry. Escape: give up.") || title == texts.scalar("NEW_SPACE"))
            << title;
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
