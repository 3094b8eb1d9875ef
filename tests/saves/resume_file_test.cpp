// The resume point's files beside the ten slots: their names, the crash-safe
// write that leaves exactly one of them and never touches a slot, the newest
// found, their state for the title, and the saves of other copies of the
// game data (other data ids' folders) looked up beside this copy's folder.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "saves/save_file.h"
#include "saves/save_format.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// A private user folder and a plain installation, with its managed folder.
struct ResumeSite {
    // Declared first because members are initialised in declaration order and game is built from
    // env.root().
    test::PlayerEnvironment env;
    fs::path game = env.root() / "game";
    GameInstallation installation;
    fs::path slots;

    ResumeSite() {
        fs::create_directories(game);
        test::writeFileBytes(game / "VORN.CC", "vorn archive");
        installation.root = game;
        installation.vornPath = game / "VORN.CC";
        installation.vorn = ReadOnlyDataFile::plain(game / "VORN.CC");
        installation.dataDirectories = {game};
        // Comes last because the managed folder is worked out from the installation, whose root,
        // archive and data directories are filled in above.
        slots = VornSaveFile::createSlotDirectory(installation, env.root() / "protected", std::nullopt);
    }

    VornSaveResourceSignature signature() const { return VornSaveFile::fingerprint(installation); }

    // Encodes a save that carries this installation's own signature. Tests vary the name so that
    // the bytes on disk tell which write landed.
    std::vector<std::uint8_t> bytes(const char* name, std::uint32_t crcChange = 0) const {
        VornSaveSnapshot snapshot = test::saveSnapshot();
        snapshot.signature = signature();
        // An XOR with 0 leaves the signature matching. With 1 it flips the lowest bit, so the CRC
        // is sure to differ from this installation's and the save counts as another copy's. The
        // signature has to be assigned first, or the change would be overwritten.
        snapshot.signature.vornCrc ^= crcChange;
        snapshot.name = std::string(name);
        return VornSaveFormat::encode(snapshot);
    }

    // Needs no file at the path yet: tests use the result both for the first write and for setting
    // up files by hand.
    fs::path resume(std::uint32_t slot) const {
        return VornSaveFile::resolve(VornSaveFile::resumePath(slots, slot), installation);
    }

    // What every file of a folder holds, by name.
    static std::map<std::string, std::string> files(const fs::path& folder) {
        // Directory iteration has no fixed order. The map sorts by name, so two listings can be
        // compared whole, and a stray or missing file shows up as a difference.
        std::map<std::string, std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            found[entry.path().filename().string()] = test::readFileBytes(entry.path());
        }
        return found;
    }
};

// Copies the whole range, so zero bytes inside an encoded save are kept and comparisons cover its
// full length.
std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ResumeFile, itsNameCarriesTheSlotAndIsNoSlotsName) {
    EXPECT_EQ(VornSaveFile::resumePath("/saves", 0), fs::path("/saves/resume-0.kvsave"));
    EXPECT_EQ(VornSaveFile::resumePath("/saves", 9), fs::path("/saves/resume-9.kvsave"));
    EXPECT_EQ(test::thrownBy([] { VornSaveFile::resumePath("/saves", 10); }), "Save slot must be in 0..9");
    // Directories before the name are ignored, but the name itself must match exactly, case
    // included, with a single digit. "resume-33kvsave" is as long as a valid name and has a digit
    // in the right place, so it is refused for its missing dot alone. An empty {} stands for no
    // slot.
    const std::map<std::string, std::optional<std::uint32_t>> names{
        {"resume-0.kvsave", 0u},    {"resume-7.kvsave", 7u},          {"/a/b/resume-3.kvsave", 3u},
        {"resume-10.kvsave", {}},   {"resume-x.kvsave", {}},          {"slot-3.kvsave", {}},
        {"Resume-3.kvsave", {}},    {"resume-3.kvsave.tmp-1-1", {}}, {"resume-3.KVSAVE", {}},
        {"resume-.kvsave", {}},     {"resume-33kvsave", {}},
    };
    for (const auto& [name, slot] : names) EXPECT_EQ(VornSaveFile::resumeSlot(name), slot) << name;
}

TEST(ResumeFile, aWriteLeavesOneResumePointAndNeverTouchesASlot) {
    ResumeSite site;
    const std::vector<std::uint8_t> slotSave = site.bytes("Slot");
    test::writeFileBytes(VornSaveFile::slotPath(site.slots, 2), text(slotSave));
    test::writeFileBytes(VornSaveFile::slotPath(site.slots, 5), text(slotSave));

    // The empty last argument means no step hook, so the write runs undisturbed. The second write,
    // for slot 5, is what must clear away resume-2, while the save in slot 2 stays.
    VornSaveFile::writeResume(site.resume(2), site.bytes("First"), {});
    VornSaveFile::writeResume(site.resume(5), site.bytes("Second"), {});
    const std::map<std::string, std::string> after = ResumeSite::files(site.slots);
    const std::map<std::string, std::string> expected{
        {"resume-5.kvsave", text(site.bytes("Second"))},
        {"slot-2.kvsave", text(slotSave)},
        {"slot-5.kvsave", text(slotSave)},
    };
    EXPECT_EQ(after, expected);

    // The same slot again replaces it in place.
    VornSaveFile::writeResume(site.resume(5), site.bytes("Third"), {});
    EXPECT_EQ(test::readFileBytes(site.resume(5)), text(site.bytes("Third")));
    // Three files are resume-5 and the two slot saves, so replacing a point in place adds nothing.
    EXPECT_EQ(ResumeSite::files(site.slots).size(), 3u);
}

TEST(ResumeFile, aWriteGoesOverADamagedOrForeignPointButNeverThroughALink) {
    ResumeSite site;
    const fs::path target = site.resume(1);
    // One earlier content is no save at all, the other a well-formed save whose CRC differs.
    // Neither may stop the write, so the outcome doesn't depend on what the old point held.
    for (const std::string& before : {std::string("not a save"), text(site.bytes("Other", 1))}) {
        test::writeFileBytes(target, before);
        VornSaveFile::writeResume(target, site.bytes("Fresh"), {});
        EXPECT_EQ(test::readFileBytes(target), text(site.bytes("Fresh")));
    }
    // A link put there since the path was checked is refused, and what it
    // points at stays as it was.
    const fs::path elsewhere = site.env.root() / "elsewhere.kvsave";
    test::writeFileBytes(elsewhere, "keep");
    // The ordinary file has to go first, since a symlink can't be created over an existing name.
    // The target path itself was resolved before the link existed.
    fs::remove(target);
    fs::create_symlink(elsewhere, target);
    EXPECT_EQ(test::thrownBy([&] { VornSaveFile::writeResume(target, site.bytes("Fresh"), {}); }),
              "Save target must be an ordinary local file");
    EXPECT_EQ(test::readFileBytes(elsewhere), "keep");
    // is_symlink looks at the entry itself without following it, so this shows that the refused
    // write didn't replace the link either.
    EXPECT_TRUE(fs::is_symlink(target));
}

TEST(ResumeFile, aFailedWriteKeepsTheLastPointAndLeavesNoTemporary) {
    ResumeSite site;
    const fs::path target = site.resume(4);
    VornSaveFile::writeResume(target, site.bytes("Kept"), {});
    for (const VornSaveFile::Operation failing :
         {VornSaveFile::Operation::Write, VornSaveFile::Operation::Flush, VornSaveFile::Operation::Replace}) {
        // Returning true makes the named step fail. Each round stops the write at a different
        // point: while writing, while flushing, and at the replacement.
        const VornSaveFile::StepHook hook = [failing](VornSaveFile::Operation step) { return step == failing; };
        EXPECT_FALSE(test::thrownBy([&] { VornSaveFile::writeResume(target, site.bytes("Lost"), hook); }).empty());
        EXPECT_EQ(test::readFileBytes(target), text(site.bytes("Kept")));
        // The one file left is the kept point, so a temporary left behind by any of the failed
        // steps would make the count 2.
        EXPECT_EQ(ResumeSite::files(site.slots).size(), 1u);
    }
}

TEST(ResumeFile, theNewestPointIsFoundAndRemovalSparesTheSlots) {
    ResumeSite site;
    // An empty folder, an empty path and a folder that doesn't exist all give no point instead of
    // an error.
    EXPECT_EQ(VornSaveFile::findResume(site.slots), std::nullopt);
    EXPECT_EQ(VornSaveFile::findResume(""), std::nullopt);
    EXPECT_EQ(VornSaveFile::findResume(site.env.root() / "missing"), std::nullopt);
    // Two left by a write cut short between its rename and its clean-up.
    test::writeFileBytes(site.resume(3), "older");
    test::writeFileBytes(site.resume(8), "newer");
    const auto now = fs::file_time_type::clock::now();
    // The times are set by hand because two writes in quick succession could get equal stamps.
    // Slot 8 wins first, then slot 3 once its time is moved an hour ahead, so the file time
    // decides and not the slot number.
    fs::last_write_time(site.resume(3), now - std::chrono::hours(1));
    fs::last_write_time(site.resume(8), now);
    EXPECT_EQ(VornSaveFile::findResume(site.slots), site.resume(8));
    fs::last_write_time(site.resume(3), now + std::chrono::hours(1));
    EXPECT_EQ(VornSaveFile::findResume(site.slots), site.resume(3));

    test::writeFileBytes(VornSaveFile::slotPath(site.slots, 3), "slot");
    const fs::path folder = VornSaveFile::resumePath(site.slots, 6);
    fs::create_directory(folder);
    VornSaveFile::removeResume(site.slots);
    // The folder named like slot 6's point is still there, so this also shows that a directory
    // isn't taken for a resume point.
    EXPECT_EQ(VornSaveFile::findResume(site.slots), std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(VornSaveFile::slotPath(site.slots, 3)));
    EXPECT_TRUE(fs::is_directory(folder));  // a folder of that name is never removed
}

TEST(ResumeFile, aPointIsInspectedAsASlotIs) {
    ResumeSite site;
    const fs::path file = site.resume(0);
    // Nothing has been written yet: a missing file is Empty, not a failure.
    EXPECT_EQ(VornSaveFile::inspectResume(file, site.signature()).status, VornSaveFile::Slot::Empty);
    test::writeFileBytes(file, text(site.bytes("Ab")));
    const VornSaveFile::Slot ready = VornSaveFile::inspectResume(file, site.signature());
    // Must stop the test on failure, because the next line reads through the snapshot.
    ASSERT_EQ(ready.status, VornSaveFile::Slot::Ready) << ready.message;
    EXPECT_EQ(ready.snapshot->name, std::optional<std::string>("Ab"));
    EXPECT_TRUE(ready.otherCopy.empty());

    // Content that can't be read as a save is reported as damaged. The save written next decodes
    // but has a changed CRC, and gets the separate foreign fault.
    test::writeFileBytes(file, "KVKSAVE");
    EXPECT_EQ(VornSaveFile::inspectResume(file, site.signature()).cause.fault, VornSaveFault::DamagedSave);
    test::writeFileBytes(file, text(site.bytes("Ab", 1)));
    EXPECT_EQ(VornSaveFile::inspectResume(file, site.signature()).cause.fault, VornSaveFault::ForeignSave);
    // The same file as another copy's: ready to be tried, and said where it lies.
    const VornSaveFile::Slot other = VornSaveFile::inspectOtherCopy(file);
    EXPECT_EQ(other.status, VornSaveFile::Slot::Ready);
    EXPECT_EQ(other.otherCopy, file);
    test::writeFileBytes(file, "KVKSAVE");
    const VornSaveFile::Slot damaged = VornSaveFile::inspectOtherCopy(file);
    EXPECT_EQ(damaged.status, VornSaveFile::Slot::Failed);
    // The path is given for a readable save alone. A damaged one still fails and leaves it empty.
    EXPECT_TRUE(damaged.otherCopy.empty());
}

TEST(ResumeFile, theSavesOfOtherCopiesLieInTheFoldersBeside) {
    ResumeSite site;
    // This copy's own slot and point must not turn up among the other copies' saves.
    test::writeFileBytes(VornSaveFile::slotPath(site.slots, 1), "own");
    test::writeFileBytes(VornSaveFile::resumePath(site.slots, 1), "own");
    const fs::path saves = site.slots.parent_path();
    const fs::path older = saves / "older-copy";
    const fs::path linked = saves / "linked-copy";
    fs::create_directories(older);
    fs::create_directories(site.env.root() / "outside");
    test::writeFileBytes(site.env.root() / "outside" / "slot-0.kvsave", "outside");
    // The linked folder holds a valid slot name, so following the link would list a save from
    // outside the saves folder.
    fs::create_directory_symlink(site.env.root() / "outside", linked);
    test::writeFileBytes(older / "slot-0.kvsave", "a");
    test::writeFileBytes(older / "slot-9.kvsave", "b");
    test::writeFileBytes(older / "resume-4.kvsave", "c");
    // The entries from here on must be passed over: a name that is neither slot nor point, a
    // directory with a slot's name, and a slot file lying directly in the saves folder.
    test::writeFileBytes(older / "notes.kvsave", "d");
    fs::create_directory(older / "slot-5.kvsave");
    test::writeFileBytes(saves / "slot-2.kvsave", "a file beside the folders");

    std::map<std::string, std::string> found;
    for (const VornSaveFile::OtherCopySave& save : VornSaveFile::otherCopySaves(site.slots)) {
        // Keyed by file name, so the order of the listing doesn't matter. An entry with neither
        // number would read "resume 99", which is outside 0..9 and can't match the expected map.
        found[save.file.filename().string()] =
            save.slot ? "slot " + std::to_string(*save.slot) : "resume " + std::to_string(save.resume.value_or(99));
        // Checked for each entry because the map alone could hide a second slot-0 from another
        // folder under the same key.
        EXPECT_EQ(save.file.parent_path(), older);
    }
    const std::map<std::string, std::string> expected{
        {"resume-4.kvsave", "resume 4"}, {"slot-0.kvsave", "slot 0"}, {"slot-9.kvsave", "slot 9"}};
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(VornSaveFile::otherCopySaves("").empty());
    // Here the parent folder is missing as well, and the result is still an empty list.
    EXPECT_TRUE(VornSaveFile::otherCopySaves(site.env.root() / "no" / "such").empty());
}

}  // namespace
}  // namespace kestrin
