// The managed save slots: the slot folder per data id, resolution against
// the installation, the re-validating writes and the state of one slot.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "saves/save_file.h"
#include "saves/save_format.h"
#include "saves/save_io.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Operation = VornSaveFile::Operation;

// A private user folder and a plain installation in its own game folder.
struct SlotSite {
    // Declared first, so it is built before the constructor body asks for its root and destroyed
    // after the members that hold paths under it.
    test::PlayerEnvironment env;
    fs::path game;
    GameInstallation installation;

    // An empty argument puts the game in its own folder under the private root, and any other path
    // is used as given. The archives are written before the installation opens them.
    explicit SlotSite(fs::path gameFolder = {}) {
        game = gameFolder.empty() ? env.root() / "game" : gameFolder;
        fs::create_directories(game / "data");
        test::writeFileBytes(game / "VORN.CC", "vorn archive");
        test::writeFileBytes(game / "UMBR.CC", "umbr archive");
        installation.root = game;
        installation.vornPath = game / "VORN.CC";
        installation.umbrPath = game / "UMBR.CC";
        installation.vorn = ReadOnlyDataFile::plain(game / "VORN.CC");
        installation.umbr = ReadOnlyDataFile::plain(game / "UMBR.CC");
        // Both the game folder and its data folder are listed, since the resolution test tries a
        // save in each of them.
        installation.dataDirectories = {game, game / "data"};
    }

    // Computed afresh on every call, so a test that replaces a file of the installation gets the
    // new signature from the next call.
    VornSaveResourceSignature signature() const { return VornSaveFile::fingerprint(installation); }

    // A snapshot that belongs to this site's installation: the sample's signature is replaced by
    // the site's own. A null name gives a save without a name, the kind an unmanaged write accepts
    // and a managed one refuses.
    VornSaveSnapshot snapshot(const char* name) const {
        VornSaveSnapshot snapshot = test::saveSnapshot();
        snapshot.signature = signature();
        if (name != nullptr) {
            snapshot.name = std::string(name);
        } else {
            snapshot.name.reset();
        }
        return snapshot;
    }

    // The fixture names this folder but does not create it.
    fs::path protectedFolder() const { return env.root() / "protected"; }

    // Asks for the folder again on each call, so the answer follows the installation's present
    // data: the same path while the data is unchanged, another one after an archive is replaced.
    fs::path slots() const { return VornSaveFile::createSlotDirectory(installation, protectedFolder(), std::nullopt); }
};

std::vector<std::uint8_t> slotBytes(const VornSaveSnapshot& snapshot) { return VornSaveFormat::encode(snapshot); }

// Writes the bytes directly, past all checks of the save code, so that damaged, foreign and
// unnamed files can be placed in a slot.
void slotFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    test::writeFileBytes(file, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t> slotRead(const fs::path& file) {
    const std::string text = test::readFileBytes(file);
    // The iterator pair picks the range constructor, which turns each char into the unsigned byte
    // of the same bits.
    return {text.begin(), text.end()};
}

// A valid file whose format version is changed (and the file resealed).
std::vector<std::uint8_t> slotVersion(std::vector<std::uint8_t> bytes, std::uint32_t version) {
    // The low 16 bits of the version go in low byte first: 25 is stored as 0x19 at offset 8 and
    // 0x00 at offset 9.
    bytes[8] = static_cast<std::uint8_t>(version);
    bytes[9] = static_cast<std::uint8_t>(version >> 8);
    // Sealing comes after the change, so that it works on the final bytes and the file differs
    // from a good one in its version.
    test::reseal(bytes);
    return bytes;
}

TEST(SaveSlots, theManagedFolderIsPerDataIdUnderTheDataFolder) {
    SlotSite site;
    const fs::path slots = site.slots();
    // The data folder is made canonical first because the slot path comes back with its links
    // resolved; a private root reached through a link would otherwise compare unequal.
    EXPECT_EQ(slots, fs::canonical(site.env.data()) / "Kestrin" / "Saves" / VornSaveFile::dataId(site.signature()));
    // Asking again when the folder already exists is no error and gives the same path.
    EXPECT_EQ(site.slots(), slots);
    // Another copy of the game data gets a folder of its own.
    test::writeFileBytes(site.game / "VORN.CC", "vorn archive, changed");
    // The file must be opened again after the rewrite, so that the installation describes the new
    // contents (21 bytes instead of 12) and the signature changes with them.
    site.installation.vorn = ReadOnlyDataFile::plain(site.game / "VORN.CC");
    EXPECT_NE(site.slots(), slots);
}

// A game kept in the home folder protects an ancestor of the data folder;
// the managed tree stays usable, and only it.
TEST(SaveSlots, aGameFolderAboveTheDataFolderStillAllowsSlots) {
    SlotSite site;
    // The whole private root now counts as the installation, so the player's home and data folders
    // both lie inside protected ground.
    site.installation.root = site.env.root();
    site.installation.dataDirectories.push_back(site.env.root());
    const fs::path slots = site.slots();
    // The two empty arguments at the end are the step hook and the state check, which later tests
    // fill in.
    VornSaveFile::writeSlot(slots, 0, site.snapshot("Home"), site.installation, site.protectedFolder(), {}, {});
    EXPECT_EQ(VornSaveFile::inspectSlot(VornSaveFile::slotPath(slots, 0), site.signature()).status,
              VornSaveFile::Slot::Ready);
    // The same installation still refuses an ordinary save in the home folder, so the allowance
    // covers the managed slots and not everything below the root.
    EXPECT_EQ(test::thrownBy([&] { VornSaveFile::resolve(site.env.home() / "x.kvsave", site.installation); }),
              "Cannot save inside the commercial game installation");
}

TEST(SaveSlots, resolutionRefusesEveryFolderOfTheInstallation) {
    SlotSite site;
    fs::create_directories(site.env.root() / "ui");
    fs::create_directories(site.env.root() / "disc");
    test::writeFileBytes(site.env.root() / "ui" / "VORN.DAT", "ui");
    test::writeFileBytes(site.env.root() / "disc" / "game.iso", "iso");
    // The interface module and the intro lie outside the game folder, so their refusals must come
    // from the folders of these two files and not from the root or the data directories.
    site.installation.uiModule = ReadOnlyDataFile::plain(site.env.root() / "ui" / "VORN.DAT");
    site.installation.intro = ReadOnlyDataFile::plain(site.env.root() / "disc" / "game.iso");
    for (const fs::path& folder : {site.game, site.game / "data", site.env.root() / "ui", site.env.root() / "disc"}) {
        EXPECT_EQ(test::thrownBy([&] { VornSaveFile::resolve(folder / "x.kvsave", site.installation); }),
                  "Cannot save inside the commercial game installation")
            << folder;
    }
    // The parent of all four refused folders is allowed: protection reaches down from a folder of
    // the installation, not up to what contains it.
    EXPECT_NO_THROW(VornSaveFile::resolve(site.env.root() / "x.kvsave", site.installation));
}

TEST(SaveSlots, inspectionGivesEachStatus) {
    SlotSite site;
    const fs::path slots = site.slots();
    const fs::path file = VornSaveFile::slotPath(slots, 3);
    const std::vector<std::uint8_t> named = slotBytes(site.snapshot("Slot"));
    // One differing field of the signature is enough to make a save foreign; everything else
    // matches the good file.
    VornSaveSnapshot foreign = site.snapshot("Slot");
    foreign.signature.umbrPresent = false;

    // Asking for the slot folder creates no slot files, so a slot that was not written yet reads
    // as empty and not as failed.
    EXPECT_EQ(VornSaveFile::inspectSlot(file, site.signature()).status, VornSaveFile::Slot::Empty);
    slotFile(file, named);
    const VornSaveFile::Slot ready = VornSaveFile::inspectSlot(file, site.signature());
    EXPECT_EQ(ready.status, VornSaveFile::Slot::Ready);
    ASSERT_TRUE(ready.snapshot.has_value());
    EXPECT_EQ(ready.snapshot->name, std::optional<std::string>("Slot"));
    EXPECT_TRUE(ready.message.empty());

    std::vector<std::uint8_t> damaged = named;
    // Neither this change nor the cut below is resealed, so both files must be refused as damaged.
    damaged.back() ^= 0xFF;
    std::vector<std::uint8_t> truncated = named;
    truncated.resize(truncated.size() - 7);
    const struct {
        std::vector<std::uint8_t> bytes;
        std::uint32_t status;
        std::string message;  // empty: the decoder's own text
        VornSaveFault cause;
    } cases[] = {
        {slotBytes(foreign), VornSaveFile::Slot::Failed, "Save belongs to different game data",
         VornSaveFault::ForeignSave},
        {slotBytes(site.snapshot(nullptr)), VornSaveFile::Slot::Failed, "Managed save has no validated name",
         VornSaveFault::UnnamedSave},
        {slotVersion(named, 25), VornSaveFile::Slot::Older,
         "This save was created by an older Kestrin build and is no longer supported.", VornSaveFault::OlderSave},
        {slotVersion(named, 27), VornSaveFile::Slot::Failed,
         "This save was created by a newer or unsupported Kestrin build.", VornSaveFault::NewerSave},
        {damaged, VornSaveFile::Slot::Failed, "", VornSaveFault::DamagedSave},
        {truncated, VornSaveFile::Slot::Failed, "", VornSaveFault::DamagedSave},
    };
    // Each case overwrites the same slot file, so every inspection has to read the file anew.
    for (const auto& c : cases) {
        slotFile(file, c.bytes);
        const VornSaveFile::Slot slot = VornSaveFile::inspectSlot(file, site.signature());
        EXPECT_EQ(slot.status, c.status) << slot.message;
        EXPECT_EQ(slot.cause.fault, c.cause) << slot.message;
        // The foreign and the unnamed file decode well, yet their contents are withheld like those
        // of a damaged one.
        EXPECT_FALSE(slot.snapshot.has_value());
        if (c.message.empty()) {
            // The expected text comes from decoding the same bytes, so the test pins that
            // inspection passes the decoder's message on unchanged, without fixing its wording
            // here.
            EXPECT_EQ(slot.message, test::thrownBy([&] { VornSaveFormat::decode(c.bytes); }));
        } else {
            EXPECT_EQ(slot.message, c.message);
        }
    }
    // The file has to go first, because a directory cannot be created over a regular file. A slot
    // name taken by a folder must be reported as a failure, not as an empty slot.
    fs::remove(file);
    fs::create_directory(file);
    const VornSaveFile::Slot folder = VornSaveFile::inspectSlot(file, site.signature());
    EXPECT_EQ(folder.status, VornSaveFile::Slot::Failed);
    EXPECT_EQ(folder.cause.fault, VornSaveFault::FolderDamaged);
}

TEST(SaveSlots, writesReValidateTheFileTheyReplace) {
    SlotSite site;
    const fs::path target = VornSaveFile::slotPath(site.slots(), 1);
    const VornSaveSnapshot fresh = site.snapshot("Fresh");
    const std::vector<std::uint8_t> named = slotBytes(site.snapshot("Before"));
    VornSaveSnapshot foreign = site.snapshot("Other");
    // Flipping one bit of the checksum is enough to make the target another installation's save.
    foreign.signature.vornCrc ^= 1;
    std::vector<std::uint8_t> damaged = named;
    damaged[20] ^= 0xFF;
    // The table pairs what is in the target with the outcome. An older save may be replaced, a
    // newer one may not, and the same unnamed file is refused or replaced depending on the managed
    // flag alone.
    const struct {
        const char* what;
        std::vector<std::uint8_t> existing;
        bool managed;
        std::string message;  // empty: accepted
        VornSaveFault cause;
    } cases[] = {
        {"older", slotVersion(named, 25), true, "", VornSaveFault::Unknown},
        {"newer", slotVersion(named, 27), true, "This save was created by a newer or unsupported Kestrin build.",
         VornSaveFault::NewerSave},
        {"damaged", damaged, true, test::thrownBy([&] { VornSaveFormat::decode(damaged); }),
         VornSaveFault::DamagedSave},
        {"foreign", slotBytes(foreign), true, "Save target belongs to different game data", VornSaveFault::ForeignSave},
        {"unnamed, managed", slotBytes(site.snapshot(nullptr)), true, "Managed target has no validated name",
         VornSaveFault::UnnamedSave},
        {"unnamed, unmanaged", slotBytes(site.snapshot(nullptr)), false, "", VornSaveFault::Unknown},
    };
    for (const auto& c : cases) {
        slotFile(target, c.existing);
        // Stays at its default when nothing is thrown, which is why the accepted cases expect the
        // Unknown fault.
        VornSaveCause cause;
        const std::string got = test::thrownBy([&] {
            try {
                VornSaveFile::write(target, fresh, {}, c.managed);
            } catch (const std::exception& e) {
                // The cause is read while the exception is in flight, then the exception is thrown
                // on so that its message is captured too. One write thus checks both.
                cause = vornSaveCause(e);
                throw;
            }
        });
        // The helper returns this marker text when the work throws nothing.
        EXPECT_EQ(got, c.message.empty() ? "<no exception>" : c.message) << c.what;
        EXPECT_EQ(cause.fault, c.cause) << c.what;
        // A refused write must leave the target byte for byte as it was; an accepted one must
        // leave exactly the new save's encoding.
        EXPECT_EQ(slotRead(target), c.message.empty() ? slotBytes(fresh) : c.existing) << c.what;
    }
    // The last case left a named save in the target, so this refusal is about the new snapshot and
    // not about the file it would replace.
    EXPECT_EQ(test::thrownBy([&] { VornSaveFile::write(target, site.snapshot(nullptr), {}, true); }),
              "Managed save requires a name");
    EXPECT_NO_THROW(VornSaveFile::write(target, site.snapshot(nullptr), {}, false));
    EXPECT_EQ(VornSaveFile::read(target), site.snapshot(nullptr));
}

TEST(SaveSlots, aSlotFolderSwappedForALinkMidWriteIsRefused) {
    SlotSite site;
    const fs::path slots = site.slots();
    const fs::path file = VornSaveFile::slotPath(slots, 2);
    const VornSaveSnapshot before = site.snapshot("Before");
    // Puts a real save in the slot first, so that the test can show it survives the refused write.
    VornSaveFile::writeSlot(slots, 2, before, site.installation, site.protectedFolder(), {}, {});
    const fs::path elsewhere = site.env.root() / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path moved = site.env.root() / "moved";
    const std::string got = test::thrownBy([&] {
        VornSaveFile::writeSlot(slots, 2, site.snapshot("After"), site.installation, site.protectedFolder(),
                                [&](Operation step) {
                                    // The swap waits for the close step, when the write is already
                                    // under way and its earlier look at the folder has become out
                                    // of date.
                                    if (step == Operation::Close) {
                                        fs::rename(slots, moved);
                                        fs::create_directory_symlink(elsewhere, slots);
                                    }
                                    // False lets the step go on; true would make it fail, as the
                                    // folder flush test below does.
                                    return false;
                                },
                                {});
    });
    EXPECT_EQ(got, "Managed save directory identity changed");
    // The earlier save went along with the renamed folder and must be intact there.
    EXPECT_EQ(VornSaveFile::read(moved / "slot-2.kvsave"), before);
    // Nothing may have been written through the link into the folder it points to.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // The abandoned write must leave no other file beside the old save, although the folder no
    // longer has the path it was opened under.
    for (const fs::directory_entry& entry : fs::directory_iterator(moved)) {
        EXPECT_EQ(entry.path().filename(), "slot-2.kvsave");
    }
}

TEST(SaveSlots, theStateCheckGuardsEveryStep) {
    SlotSite site;
    const fs::path slots = site.slots();
    const VornSaveSnapshot before = site.snapshot("Before");
    int checks = 0;
    VornSaveFile::writeSlot(slots, 5, before, site.installation, site.protectedFolder(), {}, [&] { ++checks; });
    // Before and after resolving, around each of the eight step questions of
    // a one-chunk write, and at the end.
    EXPECT_EQ(checks, 2 + 2 * 8 + 1);

    int calls = 0;
    try {
        VornSaveFile::writeSlot(slots, 5, site.snapshot("After"), site.installation, site.protectedFolder(), {}, [&] {
            // Calls 1 and 2 surround the resolving, 3 and 4 the first step question, 5 and 6 the
            // second. The sixth call therefore stops a write that has begun but not replaced the
            // slot.
            if (++calls == 6) {
                throw std::logic_error("Save permission changed");
            }
        });
        FAIL() << "state change ignored";
    } catch (const std::runtime_error& e) {
        // The check throws a logic_error, which is no runtime_error, so this handler is reached
        // only if the write reports the failure as a runtime_error with the same text.
        EXPECT_STREQ(e.what(), "Save permission changed");
    }
    EXPECT_EQ(VornSaveFile::read(VornSaveFile::slotPath(slots, 5)), before);
}

// Runs `work` in another process, as another copy of the program on the same
// player's folder would: what it writes is nothing this process saw.
void slotsOtherCopy(const std::function<void()>& work) {
    // The child starts with a copy of this process's memory, and whatever it records afterwards
    // stays in the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No exception may leave the child, or it would unwind into a second copy of the test
        // runner. Leaving by _exit also skips the destructors of the test's objects and the exit
        // handlers, which belong to the parent.
        try {
            work();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    // Waiting here makes the other copy's work complete before the test goes on. A failed
    // assertion returns from this helper but does not end the calling test.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Two copies on one slot: a save another copy made there since this one
// listed or wrote the slot is never overwritten silently. The refusal says
// so; once told, the next save of this copy goes over it, as it does over a
// slot it has listed since.
TEST(SaveSlots, aSaveAnotherCopyMadeSinceTheListingIsNotOverwrittenSilently) {
    SlotSite site;
    const fs::path slots = site.slots();
    const fs::path file = VornSaveFile::slotPath(slots, 6);
    const auto writeOurs = [&](const char* name) {
        VornSaveFile::writeSlot(slots, 6, site.snapshot(name), site.installation, site.protectedFolder(), {}, {});
    };
    const auto theirs = [&](const char* name) {
        slotsOtherCopy([&] {
            VornSaveFile::writeSlot(slots, 6, site.snapshot(name), site.installation, site.protectedFolder(), {},
                                    {});
        });
    };
    // Tries a save of this copy and gives the fault it was refused with. Unknown stands for a
    // write that went through, so a call can also change the slot.
    const auto refusal = [&](const char* name) {
        try {
            writeOurs(name);
        } catch (const std::exception& e) {
            return vornSaveCause(e).fault;
        }
        return VornSaveFault::Unknown;
    };

    // Listed empty, then made by the other copy.
    EXPECT_EQ(VornSaveFile::inspectSlot(file, site.signature()).status, VornSaveFile::Slot::Empty);
    theirs("Theirs");
    EXPECT_EQ(refusal("Ours"), VornSaveFault::SlotChanged);
    // The refusal must leave the other copy's save in place.
    EXPECT_EQ(VornSaveFile::read(file).name, std::optional<std::string>("Theirs"));
    writeOurs("Ours");  // told once: this save goes over it
    EXPECT_EQ(VornSaveFile::read(file).name, std::optional<std::string>("Ours"));

    // Written by this copy, then saved over by the other one.
    theirs("Theirs again");
    EXPECT_EQ(refusal("Ours again"), VornSaveFault::SlotChanged);
    EXPECT_EQ(VornSaveFile::read(file).name, std::optional<std::string>("Theirs again"));

    // Listed again after the other copy's save: the listing shows it, and
    // the next save goes over what it showed.
    theirs("Theirs once more");
    EXPECT_EQ(VornSaveFile::inspectSlot(file, site.signature()).snapshot->name,
              std::optional<std::string>("Theirs once more"));
    // Called without a handler, so a refusal here would fail the test as an uncaught exception.
    writeOurs("Ours at last");
    EXPECT_EQ(VornSaveFile::read(file).name, std::optional<std::string>("Ours at last"));

    // A save deleted since goes unmourned: nobody's save is in the slot, and
    // this copy's save goes there, as into a slot that was empty all along.
    slotsOtherCopy([&] { fs::remove(file); });
    // Unknown here means that the write was accepted; the next line confirms what it left.
    EXPECT_EQ(refusal("Ours after all"), VornSaveFault::Unknown);
    EXPECT_EQ(VornSaveFile::read(file).name, std::optional<std::string>("Ours after all"));
    theirs("Theirs at the end");
    // Accepting the write into the emptied slot does not switch the guard off: a later save by the
    // other copy is noticed again.
    EXPECT_EQ(refusal("Ours"), VornSaveFault::SlotChanged);
}

// A save whose publication fails once the new file is in place (the
// folder flush after the rename) is in the slot all the same: it is this
// copy's own, and the next save goes over it unasked.
TEST(SaveSlots, aSaveInPlaceStaysOursWhenItsFolderFlushFails) {
    SlotSite site;
    const fs::path slots = site.slots();
    const fs::path file = VornSaveFile::slotPath(slots, 2);
    const auto write = [&](const char* name, const VornSaveFile::StepHook& hook) {
        VornSaveFile::writeSlot(slots, 2, site.snapshot(name), site.installation, site.protectedFolder(), hook, {});
    };
    EXPECT_EQ(VornSaveFile::inspectSlot(file, site.signature()).status, VornSaveFile::Slot::Empty);
    write("First", {});
    // The hook answers true at the published step alone, so every step before it succeeds and the
    // failure falls after the new file has taken its place.
    EXPECT_EQ(test::thrownBy([&] { write("Flushed late", [](Operation step) { return step == Operation::Published; }); }),
              "Publish save file: injected failure");
    // The call threw, yet the slot already holds the new save.
    EXPECT_EQ(VornSaveFile::read(file).name, std::optional<std::string>("Flushed late"));
    // No listing comes between the failed call and this one, so the write passes only if the
    // failed save was still remembered as this copy's own.
    EXPECT_NO_THROW(write("Next", {}));
    EXPECT_EQ(VornSaveFile::read(file).name, std::optional<std::string>("Next"));
}

}  // namespace
}  // namespace kestrin
