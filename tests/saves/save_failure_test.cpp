// The causes of failed saves and unreadable slots, told in a player's words:
// the messages the writer and the file services make, with the system error
// they carry, each read as its cause and its short sentence; the cause of a
// real refusal of a file standing where the saves folder should be; and the
// line the notice leaves in the log.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/player_paths.h"
#include "host/system.h"
#include "saves/save_failure.h"
#include "saves/save_io.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Refusal = VornSaveRefusal;

constexpr const char* kSfFullDisk = "Disk full: the game was not saved.";

struct SfCase {
    const char* name;
    std::string message;
    Refusal refusal;
    std::string saved;  // what a failed save says
    std::string read;   // what a slot that cannot be read says
};

TEST(SaveFailure, everyCauseHasItsSentenceAndNoPathOrSystemWording) {
    // A data folder of 200 characters: no sentence may carry it.
    const std::string folder = "/" + std::string(200, 'f') + "/Kestrin/Saves/0000000000bc614e-1a2b3c4d-no-umbrane";
    const std::vector<SfCase> cases = {
        {"full disk", hostErrorMessage("Write save file", ENOSPC), Refusal::OutOfSpace, kSfFullDisk,
         "System error 28: this save cannot be read."},
        {"quota", hostErrorMessage("Create temporary save", EDQUOT) + "; temporary cleanup failed: " + folder,
         Refusal::OutOfSpace, kSfFullDisk, "Disk quota exceeded: this save cannot be read."},
        {"permission", hostErrorMessage("Create temporary save", EACCES), Refusal::NoPermission,
         "No permission: not saved.", "No permission to read this save."},
        {"another user's folder", hostErrorMessage("Create managed save directory " + folder, EPERM),
         Refusal::NoPermission, "No permission: not saved.", "No permission to read this save."},
        {"writer lock of another user", hostErrorMessage("Create save writer mutex " + folder + "/x.lock", EACCES),
         Refusal::NoPermission, "No permission: not saved.", "No permission to read this save."},
        {"read-only disk", hostErrorMessage("Create temporary save", EROFS), Refusal::ReadOnlyDisk,
         "Read-only disk: not saved.", "Read-only disk: this save cannot be read."},
        {"a file for the folder", hostFolderRefusal("Save parent directory must already exist", folder, ENOTDIR),
         Refusal::DamagedFolder, "Saves folder damaged: not saved.",
         "Saves folder damaged: this save cannot be read."},
        {"a folder for the slot file", "Save target must be an ordinary local file", Refusal::DamagedFolder,
         "Saves folder damaged: not saved.", "Saves folder damaged: this save cannot be read."},
        {"the folder replaced while saving", "Managed save directory identity changed", Refusal::DamagedFolder,
         "Saves folder damaged: not saved.", "Saves folder damaged: this save cannot be read."},
        {"a link for the folder", hostErrorMessage("Open save directory " + folder, ELOOP), Refusal::DamagedFolder,
         "Saves folder damaged: not saved.", "Saves folder damaged: this save cannot be read."},
        {"the folder gone", hostErrorMessage("Open save directory " + folder, ENOENT), Refusal::FolderGone,
         "Saves folder missing: not saved.", "Saves folder missing: this save cannot be read."},
        {"no data folder", vornRelativeDataFolder("relhome/.local/share"), Refusal::FolderGone,
         "Saves folder missing: not saved.", "Saves folder missing: this save cannot be read."},
        {"network disk", "Save path must be on a local Windows filesystem: " + folder + " (network file system)",
         Refusal::NetworkDisk, "Network disk: not saved.",
         "Network disk: this save cannot be read."},
        {"outside this process's root",
         "Save path must be on a local Windows filesystem: " + folder + " (unreachable from this process)",
         Refusal::DamagedFolder, "Saves folder damaged: not saved.",
         "Saves folder damaged: this save cannot be read."},
        {"another writer", hostErrorMessage("Acquire save writer mutex", EWOULDBLOCK), Refusal::Busy,
         "Another save running: not saved.", "Another save running: this save cannot be read."},
        {"disk error", hostErrorMessage("Write save file", EIO) + "; " + hostErrorMessage("Close save file", ENOSPC),
         Refusal::OutOfSpace, kSfFullDisk, "Input/output error: this save cannot be read."},
        {"another system error", hostErrorMessage("Flush save file " + folder, EIO), Refusal::Other,
         "Input/output error: not saved.", "Input/output error: this save cannot be read."},
        {"a system error of long words", hostErrorMessage("Write save file", EUCLEAN), Refusal::Other,
         "System error " + std::to_string(EUCLEAN) + ": not saved.",
         "System error " + std::to_string(EUCLEAN) + ": this save cannot be read."},
        {"a fixed refusal", "Save target belongs to different game data", Refusal::Other,
         "Save target belongs to different game data", "Save target belongs to different game data"},
        {"a damaged save", "Save file was truncated while reading", Refusal::Other,
         "Save file was truncated while reading", "Save file was truncated while reading"},
    };
    for (const SfCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vornSaveRefusal(c.message), c.refusal);
        EXPECT_EQ(vornSaveFailureSentence(c.message, kSfFullDisk), c.saved);
        EXPECT_EQ(vornSlotReadSentence(c.message), c.read);
        // One row of 33 characters holds every sentence of a cause.
        if (c.refusal != Refusal::Other && c.refusal != Refusal::OutOfSpace) {
            EXPECT_LE(c.saved.size(), 33u);
        }
    }
}

TEST(SaveFailure, aFolderThatMerelyLooksLikeASystemErrorIsNoCause) {
    EXPECT_EQ(vornSaveRefusal("Open save directory /a (system error 13: mine) failed"), Refusal::Other);
    EXPECT_EQ(vornSaveRefusal(hostErrorMessage("Open save directory /a (system error 13: mine)", EROFS)),
              Refusal::ReadOnlyDisk);
}

TEST(SaveFailure, aFileWhereTheSavesFolderShouldBeIsADamagedFolder) {
    test::PlayerEnvironment env;
    const fs::path folder = env.root() / "Saves";
    test::writeFileBytes(folder, "not a folder");
    const std::string message = test::thrownBy([&] { saveio::resolve(folder / "slot-0.kvsave", env.root() / "game"); });
    EXPECT_EQ(vornSaveRefusal(message), Refusal::DamagedFolder) << message;
    EXPECT_EQ(vornSlotReadSentence(message), "Saves folder damaged: this save cannot be read.");
}

TEST(SaveFailure, aFolderWithoutWritePermissionRefusesTheSave) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root; the seams of the save paths cover it";
    test::PlayerEnvironment env;
    const fs::path folder = env.root() / "Saves";
    fs::create_directories(folder);
    const fs::path target = saveio::resolve(folder / "slot-0.kvsave", env.root() / "game");
    ::chmod(folder.c_str(), 0500);
    const std::vector<std::uint8_t> bytes(16, 1);
    const std::string message = test::thrownBy([&] { saveio::write(target, bytes, {}, {}); });
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(vornSaveRefusal(message), Refusal::NoPermission) << message;
}

TEST(SaveFailure, theNoticeLogsTheWholeMessage) {
    const std::string message = hostErrorMessage("Create temporary save /saves/slot-1.kvsave", EROFS);
    test::StreamCapture err(std::cerr);
    EXPECT_EQ(vornSaveFailureNotice(std::runtime_error(message), kSfFullDisk), "Read-only disk: not saved.");
    EXPECT_EQ(err.text(), "Save failed: " + message + "\n");
}

}  // namespace
}  // namespace kestrin
