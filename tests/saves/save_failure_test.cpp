// The causes of failed saves and unreadable slots, told in a player's words:
// the writer's real refusals (a missing folder, a file where the folder
// should be, a folder swapped while saving, the writer lock kept by another
// writer, no data folder) and the failures it builds for the system errors
// no test can make happen (a full disk, a read-only disk, EIO, a network
// disk), each read from the cause it carries as a value and turned into its
// sentence; folders whose names read like other causes; and the line the
// notice leaves in the log.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/player_paths.h"
#include "host/system.h"
#include "saves/save_failure.h"
#include "saves/save_file.h"
#include "saves/save_io.h"
#include "saves/save_snapshot.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Refusal = VornSaveRefusal;
using Operation = VornSaveFile::Operation;

// This text is passed in as the full-disk sentence, so a cause of no space is expected to come
// back as exactly this string, while the other causes get sentences that do not depend on it.
constexpr const char* kSfFullDisk = "Disk full: the game was not saved.";

// What `action` throws: its cause and its message.
std::pair<VornSaveCause, std::string> sfFailureOf(const std::function<void()>& action) {
    // Only standard exceptions are turned into a result. Anything else thrown by the action leaves
    // the helper and fails the calling test by itself.
    try {
        action();
    } catch (const std::exception& failure) {
        // The cause is read through the base class, so an ordinary `std::logic_error` yields one
        // too and is expected to end as `Other`. The message is copied into the pair before the
        // exception is destroyed.
        return {vornSaveCause(failure), failure.what()};
    }
    // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
    // here and the caller gets a default cause with an empty message.
    ADD_FAILURE() << "no failure";
    return {};
}

// Sixteen bytes of value 1, not a real save: these tests look at why a write fails, not at what it
// stores. The parentheses matter, as braces would make a vector of the two bytes 16 and 1.
const std::vector<std::uint8_t> kSfBytes(16, 1);

// A saves folder of its own in a private home, and the writes of the real
// writer into it.
struct SfSite {
    // Must stay the first member: the two paths below are initialized from its root, and members
    // are initialized in the order they are declared.
    test::PlayerEnvironment env;
    fs::path folder = env.root() / "Saves";
    // Only a path. The constructor does not create this folder, so a case that needs something
    // inside it has to make it first.
    fs::path game = env.root() / "game";

    SfSite() { fs::create_directories(folder); }

    // Resolving can already throw, for instance when the folder is a file. A case that wants the
    // write itself to fail therefore takes the target while the folder is intact and damages the
    // folder afterwards.
    fs::path target() const { return saveio::resolve(folder / "slot-0.kvsave", game); }
    // The hook is asked at the writer's steps. Answering true makes that step fail, answering
    // false lets it go on, and an empty hook changes nothing.
    static void write(const fs::path& target, const VornSaveFile::StepHook& hook = {}) {
        saveio::write(target, kSfBytes, {}, hook);
    }
};

// One row of the table: how to provoke or build a failure, and what must be told about it both
// when saving and when reading a slot.
struct SfCase {
    const char* name;
    // Gets the row's own site by reference, because many rows delete, replace or lock something in
    // it before they fail.
    std::function<std::pair<VornSaveCause, std::string>(SfSite&)> failure;
    Refusal refusal;
    std::string saved;  // what a failed save says
    std::string read;   // what a slot that cannot be read says
};

// Each failure as the writer or its file services make it, with the
// sentence its cause gives. A data folder of 200 characters named in the
// message appears in no sentence.
TEST(SaveFailure, theWritersFailuresAreToldFromTheirCause) {
    // The path is far longer than any sentence may be, so a sentence that took in part of the
    // message would not match its expected text.
    const std::string deep = "/" + std::string(200, 'f') + "/Kestrin/Saves/0000000000bc614e-1a2b3c4d-no-umbrane";
    // Wraps a ready-made error in the signature of the table. The inner lambda keeps its own copy
    // of the error, since the parameter is gone by the time the row runs, and it leaves the site
    // untouched.
    const auto built = [](VornSaveError error) {
        return [error](SfSite&) { return std::pair{error.cause(), std::string(error.what())}; };
    };
    // Some system errors have no sentence of their own and are told in the system's words if these
    // are short, else by number. When reading, "Disk quota exceeded" with 19 characters is used as
    // it is, while "No space left on device" with 23 becomes "System error 28". When saving, both
    // count as a full disk and give the caller's text.
    const std::vector<SfCase> cases = {
        {"the folder gone before the write",
         [](SfSite& site) {
             // Resolved while the folder still exists, so that the missing folder is met by the
             // write and not by the path check.
             const fs::path target = site.target();
             fs::remove_all(site.folder);
             return sfFailureOf([&] { SfSite::write(target); });
         },
         Refusal::FolderGone, "Saves folder missing: not saved.", "Saves folder missing: this save cannot be read."},
        {"a file where the folder should be",
         [](SfSite& site) {
             // Here the path check itself must refuse: the folder is already a file when the
             // target is resolved, and no write is reached.
             fs::remove_all(site.folder);
             test::writeFileBytes(site.folder, "not a folder");
             return sfFailureOf([&] { (void)saveio::resolve(site.folder / "slot-0.kvsave", site.game); });
         },
         Refusal::DamagedFolder, "Saves folder damaged: not saved.",
         "Saves folder damaged: this save cannot be read."},
        {"the folder swapped for a file while saving",
         [](SfSite& site) {
             // Unlike the row before, the target passes the check with a real folder in place. The
             // swap comes afterwards, so the write has to notice it.
             const fs::path target = site.target();
             fs::remove_all(site.folder);
             test::writeFileBytes(site.folder, "not a folder");
             return sfFailureOf([&] { SfSite::write(target); });
         },
         Refusal::DamagedFolder, "Saves folder damaged: not saved.",
         "Saves folder damaged: this save cannot be read."},
        {"a folder where the slot file should be",
         [](SfSite& site) {
             // Creates a directory under the slot's own file name. The saves folder is in order,
             // yet resolving the target must fail.
             fs::create_directories(site.folder / "slot-0.kvsave");
             return sfFailureOf([&] { (void)site.target(); });
         },
         Refusal::DamagedFolder, "Saves folder damaged: not saved.",
         "Saves folder damaged: this save cannot be read."},
        {"the writer lock kept by another writer",
         [](SfSite& site) {
             const fs::path lock = vornUserFolder(false) / "Kestrin-VornSaveWriter.lock";
             // Nothing has been written in this new site yet, so the lock's folder may not exist
             // and opening the lock file would fail.
             fs::create_directories(lock.parent_path());
             const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             // An flock belongs to the open file description, not to the process. The writer's own
             // descriptor for the same file is therefore refused, although both are in this
             // process.
             EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
             const fs::path target = site.target();
             // The hook answers true at `AwaitLock`, which ends the wait. This thread holds the
             // lock itself and releases it only after the write has returned, so waiting for it
             // could not succeed.
             auto failure = sfFailureOf(
                 [&] { SfSite::write(target, [](Operation step) { return step == Operation::AwaitLock; }); });
             ::close(held);
             return failure;
         },
         Refusal::Busy, "Another save running: not saved.", "Another save running: this save cannot be read."},
        {"no data folder",
         [](SfSite& site) {
             // Both variables have to go, since the data folder can be derived from either. The
             // site's folder was computed earlier and still exists, so the refusal comes from the
             // missing data folder alone.
             site.env.env().set("XDG_DATA_HOME", std::nullopt);
             site.env.env().set("HOME", std::nullopt);
             // The target is resolved inside the action, so a failure there would be caught as
             // well as one in the write.
             return sfFailureOf([&] { SfSite::write(site.target()); });
         },
         Refusal::FolderGone, "Saves folder missing: not saved.", "Saves folder missing: this save cannot be read."},
        {"inside the game folder",
         [](SfSite& site) {
             // The folder is created first so that the refusal is about its place inside the game
             // folder and not about a missing directory.
             fs::create_directories(site.game / "SAVES");
             return sfFailureOf([&] { (void)saveio::resolve(site.game / "SAVES" / "slot-0.kvsave", site.game); });
         },
         Refusal::InsideGame, "In the game folder: not saved.", "In the game folder: this save cannot be read."},
        {"full disk", built(saveio::error("Write save file " + deep, ENOSPC)), Refusal::OutOfSpace, kSfFullDisk,
         "System error 28: this save cannot be read."},
        {"quota", built(saveio::error("Create temporary save " + deep, EDQUOT)), Refusal::OutOfSpace, kSfFullDisk,
         "Disk quota exceeded: this save cannot be read."},
        {"permission", built(saveio::error("Create temporary save " + deep, EACCES)), Refusal::NoPermission,
         "No permission: not saved.", "No permission to read this save."},
        {"another user's folder", built(saveio::error("Create managed save directory " + deep, EPERM)),
         Refusal::NoPermission, "No permission: not saved.", "No permission to read this save."},
        {"read-only disk", built(saveio::error("Create temporary save " + deep, EROFS)), Refusal::ReadOnlyDisk,
         "Read-only disk: not saved.", "Read-only disk: this save cannot be read."},
        {"a link for the folder", built(saveio::error("Open save directory " + deep, ELOOP)), Refusal::DamagedFolder,
         "Saves folder damaged: not saved.", "Saves folder damaged: this save cannot be read."},
        {"network disk",
         built(VornSaveError(VornSaveFault::NetworkDisk,
                             "Save path must be on a local Windows filesystem: " + deep + " (network file system)")),
         Refusal::NetworkDisk, "Network disk: not saved.", "Network disk: this save cannot be read."},
        {"disk error", built(saveio::error("Flush save file " + deep, EIO)), Refusal::SystemError,
         "Input/output error: not saved.", "Input/output error: this save cannot be read."},
        {"a system error of long words", built(saveio::error("Write save file", EUCLEAN)), Refusal::SystemError,
         "System error " + std::to_string(EUCLEAN) + ": not saved.",
         "System error " + std::to_string(EUCLEAN) + ": this save cannot be read."},
        {"a save of other game data", built(VornSaveError(VornSaveFault::ForeignSave, "x")), Refusal::ForeignSave,
         "Foreign save in slot: not saved.", "This save is of other game data."},
        {"a damaged save", built(VornSaveError(VornSaveFault::DamagedSave, "Kestrin save: truncated input")),
         Refusal::DamagedSave, "Damaged save in slot: not saved.", "This save is damaged."},
        {"a newer save", [](SfSite&) { return sfFailureOf([] { throw VornUnsupportedSave(false); }); },
         Refusal::NewerSave, "Newer save in slot: not saved.", VornUnsupportedSave::kNewerText},
        {"an older save", [](SfSite&) { return sfFailureOf([] { throw VornUnsupportedSave(true); }); },
         Refusal::OlderSave, std::string(kVornUnknownSaveCause), VornUnsupportedSave::kOlderText},
        {"another copy saved there", built(VornSaveError(VornSaveFault::SlotChanged, "x")), Refusal::SlotChanged,
         "Saved by another copy: not saved.", "Saved by another copy: this save cannot be read."},
        {"an injected step failure",
         [](SfSite& site) {
             // A step failed by the hook carries no system error, so the general texts for unknown
             // causes are expected.
             return sfFailureOf([&] { SfSite::write(site.target(), [](Operation step) { return step == Operation::Write; }); });
         },
         Refusal::Other, std::string(kVornUnknownSaveCause), std::string(kVornUnknownReadCause)},
        {"a program fault", [](SfSite&) { return sfFailureOf([] { throw std::logic_error("Save boundary is unavailable"); }); },
         Refusal::Other, std::string(kVornUnknownSaveCause), std::string(kVornUnknownReadCause)},
    };
    for (const SfCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new site, because rows remove folders and unset environment variables
        // that the next row needs.
        SfSite site;
        const auto [cause, message] = c.failure(site);
        EXPECT_FALSE(message.empty());
        // The message serves only to explain a mismatch. The refusal and both sentences are
        // derived from the cause alone.
        EXPECT_EQ(vornSaveRefusal(cause), c.refusal) << message;
        EXPECT_EQ(vornSaveFailureSentence(cause, kSfFullDisk), c.saved) << message;
        EXPECT_EQ(vornSlotReadSentence(cause), c.read) << message;
        // One row of 33 characters holds every sentence of a cause.
        if (c.refusal != Refusal::OutOfSpace) {
            // "Saved by another copy: not saved." fills the 33 characters exactly. The full-disk
            // text is left out because the caller supplies it, and the one used here has 34. The
            // sentences for reading are not held to this limit.
            EXPECT_LE(c.saved.size(), 33u);
        }
    }
}

// The cause is the failure's value: folders named like the writer's own
// refusals or like system errors change no sentence, in the failures the
// writer really makes in them and in those it makes for the errors no test
// can cause.
TEST(SaveFailure, aFolderNamedLikeAnotherCauseChangesNoSentence) {
    // Only the sentence for a failed save is compared here. The misleading folder name ends up in
    // the message, which must have no influence.
    const struct {
        const char* name;
        std::function<std::pair<VornSaveCause, std::string>(SfSite&)> failure;
        std::string saved;
    } cases[] = {
        {"an input/output error in a Local AppData backup",
         [](SfSite&) {
             // The path contains words that also occur in other refusals, but the error is EIO and
             // must be told as such.
             const VornSaveError error =
                 saveio::error("Write save file /home/ann/Local AppData backup/Kestrin/Saves/x/slot-1.kvsave", EIO);
             return std::pair{error.cause(), std::string(error.what())};
         },
         "Input/output error: not saved."},
        {"no permission under a folder named for a full disk",
         [](SfSite&) {
             // The folder name puts "system error 28" into the message ahead of the real error.
             // Anything that searched the text for a number would report a full disk instead of
             // EACCES.
             const VornSaveError error = saveio::error(
                 "Rename save file /srv/saves (system error 28: No space left on device)/x", EACCES);
             return std::pair{error.cause(), std::string(error.what())};
         },
         "No permission: not saved."},
        {"a folder gone under one named like a refusal of a slot file",
         [](SfSite& site) {
             const fs::path named = site.folder / "Save target must be an ordinary local file";
             // The oddly named folder is real and only its child "gone" is missing, so the right
             // answer is a missing folder and not a refusal of the slot file.
             fs::create_directories(named);
             return sfFailureOf([&] { (void)saveio::resolve(named / "gone" / "slot-0.kvsave", site.game); });
         },
         "Saves folder missing: not saved."},
        {"a file for the folder under one named for a full disk",
         [](SfSite& site) {
             const fs::path named = site.folder / "saves (system error 28: No space left on device)";
             fs::create_directories(named);
             // The file "x" stands where the slot's folder should be, which is damage to the
             // folder, whatever the parent's name says about space.
             test::writeFileBytes(named / "x", "not a folder");
             return sfFailureOf([&] { (void)saveio::resolve(named / "x" / "slot-0.kvsave", site.game); });
         },
         "Saves folder damaged: not saved."},
        {"a folder gone under one named for the lock",
         [](SfSite& site) {
             const fs::path named = site.folder / "Acquire save writer mutex failed (system error 11: Resource "
                                                  "temporarily unavailable)";
             fs::create_directories(named);
             const fs::path target = saveio::resolve(named / "slot-0.kvsave", site.game);
             // Removed only after the target was resolved, so the write fails on the missing
             // folder while the path in its message reads like a lock failure.
             fs::remove_all(named);
             return sfFailureOf([&] { SfSite::write(target); });
         },
         "Saves folder missing: not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SfSite site;
        const auto [cause, message] = c.failure(site);
        // A mismatch prints the whole message, which shows the folder name that led the sentence
        // astray.
        EXPECT_EQ(vornSaveFailureSentence(cause, kSfFullDisk), c.saved) << message;
    }
}

// The writer's failure path adds its clean-up notes to the message and keeps
// the cause of the step that failed.
TEST(SaveFailure, theWritersCleanUpNotesKeepTheCause) {
    SfSite site;
    const fs::path target = site.target();
    const auto [cause, message] = sfFailureOf([&] {
        // Two failures are staged in one write. The step hook leaves a marker file when the
        // replace step comes up, the check then finds the marker and throws EROFS, and the
        // clean-up that follows is made to fail by the same hook.
        saveio::write(target, kSfBytes,
                      [&] {
                          // Without the marker the check lets the write go on, so it cannot stop
                          // the writer before the replace step.
                          if (!fs::exists(site.folder / "swapped")) return;
                          throw saveio::error("Publish save file " + target.string(), EROFS);
                      },
                      [&](Operation step) {
                          // Returns false for the replace step itself, so the failure comes from
                          // the check and not from the hook.
                          if (step == Operation::Replace) test::writeFileBytes(site.folder / "swapped", "x");
                          return step == Operation::CleanUpTemporary;
                      });
    });
    EXPECT_NE(message.find("; temporary cleanup failed: "), std::string::npos) << message;
    // The cause must still be the EROFS of the first failure and not the failed clean-up. The
    // extra parentheses keep the macro from splitting the braces at their comma.
    EXPECT_EQ(cause, (VornSaveCause{VornSaveFault::System, EROFS}));
}

TEST(SaveFailure, aFolderWithoutWritePermissionRefusesTheSave) {
    // Root may write into the folder whatever its mode, so the write would succeed and the test
    // would fail for no good reason.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root; the table builds the writer's failure";
    SfSite site;
    const fs::path target = site.target();
    ::chmod(site.folder.c_str(), 0500);
    // Mode 0500 still allows listing and entering the folder but not creating a file in it. The
    // helper catches the exception, so the mode is set back below before anything is judged and
    // the folder can be removed again.
    const auto [cause, message] = sfFailureOf([&] { SfSite::write(target); });
    ::chmod(site.folder.c_str(), 0700);
    EXPECT_EQ(vornSaveRefusal(cause), Refusal::NoPermission) << message;
}

// The log has the whole message, then the player's sentence on a line of its
// own (a sentence of several lines, as the game's full-disk text, on one).
TEST(SaveFailure, theNoticeLogsTheWholeMessageAndThePlayersSentence) {
    const VornSaveError failure = saveio::error("Create temporary save /saves/slot-1.kvsave", EROFS);
    // Has to be in place before the notice is made, since the notice writes to `std::cerr` as it
    // returns the sentence.
    test::StreamCapture err(std::cerr);
    EXPECT_EQ(vornSaveFailureNotice(failure, kSfFullDisk), "Read-only disk: not saved.");
    EXPECT_EQ(err.text(), "Save failed: " + std::string(failure.what()) + "\nGame not saved: Read-only disk: not saved.\n");

    const VornSaveError full = saveio::error("Write save file /saves/slot-1.kvsave", ENOSPC);
    test::StreamCapture fullErr(std::cerr);
    // The returned sentence keeps its line break for the player. Only the logged copy has it
    // replaced by a space.
    EXPECT_EQ(vornSaveFailureNotice(full, "Disk full.\nFree some space."), "Disk full.\nFree some space.");
    // The leading line break in the searched text proves that the sentence starts a line of its
    // own after the full message.
    EXPECT_NE(fullErr.text().find("\nGame not saved: Disk full. Free some space.\n"), std::string::npos)
        << fullErr.text();
}

// Slots are counted from 0 in the code and from 1 in the log, so slot 2 is logged as slot 3.
TEST(SaveFailure, aSaveWrittenIsLoggedWithItsSlotFromOneAndItsName) {
    VornSaveSnapshot snapshot;
    snapshot.name = "Ab";
    test::StreamCapture err(std::cerr);
    vornLogSlotSaved(2, snapshot);
    EXPECT_EQ(err.text(), "Game saved in slot 3: Ab\n");
}

}  // namespace
}  // namespace kestrin
