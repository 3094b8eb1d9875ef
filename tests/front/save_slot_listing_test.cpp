// The slot listing of the title menu and the control panel: ten slots read
// afresh, each failure kept to its own slot, and the checked slot paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "front/save_slot_listing.h"
#include "saves/save_failure.h"
#include "saves/save_format.h"
#include "saves/save_io.h"
#include "saves/save_snapshot.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/host/thrown_message.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Slot = VornSaveFile::Slot;

// A private user folder, a plain installation and the values a title session
// keeps alive for its providers.
struct SlotListingSite {
    test::PlayerEnvironment env;
    GameInstallation installation;
    fs::path fallbackRoot;
    fs::path directory;
    VornSaveResourceSignature signature;

    SlotListingSite() {
        const fs::path game = env.root() / "game";
        fs::create_directories(game);
        test::writeFileBytes(game / "VORN.CC", "vorn archive");
        test::writeFileBytes(game / "UMBR.CC", "umbr archive");
        installation.root = game;
        installation.vornPath = game / "VORN.CC";
        installation.umbrPath = game / "UMBR.CC";
        installation.vorn = ReadOnlyDataFile::plain(game / "VORN.CC");
        installation.umbr = ReadOnlyDataFile::plain(game / "UMBR.CC");
        installation.dataDirectories = {game};
        fallbackRoot = env.root() / "fallback";
        directory = VornSaveFile::createSlotDirectory(installation, fallbackRoot, std::nullopt);
        signature = VornSaveFile::fingerprint(installation);
    }

    VornSlotPathProvider paths() const { return vornSlotPathProvider(directory, installation, fallbackRoot); }
    VornSlotArray list() const { return vornSlotProvider(paths(), signature)(); }

    VornSaveSnapshot named(const std::string& name) const {
        VornSaveSnapshot snapshot = test::saveSnapshot();
        snapshot.signature = signature;
        snapshot.name = name;
        return snapshot;
    }
    void save(std::uint32_t slot, const VornSaveSnapshot& snapshot) const {
        VornSaveFile::write(paths()(slot), snapshot, {}, true);
    }
    void bytes(std::uint32_t slot, const std::vector<std::uint8_t>& data) const {
        test::writeFileBytes(VornSaveFile::slotPath(directory, slot), std::string(data.begin(), data.end()));
    }
};

void expectEmpty(const VornSlotArray& slots, std::initializer_list<std::uint32_t> except) {
    for (std::uint32_t n = 0; n < slots.size(); ++n) {
        if (std::find(except.begin(), except.end(), n) != except.end()) continue;
        EXPECT_EQ(slots[n].status, Slot::Empty) << "slot " << n;
        EXPECT_FALSE(slots[n].snapshot.has_value()) << "slot " << n;
        EXPECT_EQ(slots[n].message, "") << "slot " << n;
    }
}

TEST(SaveSlotListing, noSlotFilesGiveTenEmptySlots) {
    const SlotListingSite site;
    expectEmpty(site.list(), {});
}

TEST(SaveSlotListing, aReadySaveAndOneOfOtherGameDataAreTold) {
    const SlotListingSite site;
    site.save(3, site.named("Hero"));
    VornSaveSnapshot foreign = site.named("Elsewhere");
    foreign.signature.vornCrc ^= 1;
    site.save(5, foreign);

    const VornSlotArray slots = site.list();
    ASSERT_EQ(slots[3].status, Slot::Ready);
    ASSERT_TRUE(slots[3].snapshot.has_value());
    EXPECT_EQ(slots[3].snapshot->name, std::optional<std::string>("Hero"));
    EXPECT_EQ(slots[3].message, "");
    EXPECT_EQ(slots[5].status, Slot::Failed);
    EXPECT_FALSE(slots[5].snapshot.has_value());
    EXPECT_EQ(slots[5].message, "This save is of other game data.");
    EXPECT_EQ(slots[5].cause.fault, VornSaveFault::ForeignSave);
    expectEmpty(slots, {3, 5});
}

TEST(SaveSlotListing, formatVersionsOutsideTheCurrentOneAreOlderOrFailed) {
    struct Case {
        std::uint32_t version;
        std::uint32_t status;
        const char* message;
    };
    for (const Case c : {Case{25, Slot::Older, VornUnsupportedSave::kOlderText},
                         Case{27, Slot::Failed, VornUnsupportedSave::kNewerText}}) {
        const SlotListingSite site;
        std::vector<std::uint8_t> bytes = VornSaveFormat::encode(site.named("Old"));
        bytes[8] = static_cast<std::uint8_t>(c.version);
        bytes[9] = static_cast<std::uint8_t>(c.version >> 8);
        test::reseal(bytes);
        site.bytes(0, bytes);
        const VornSlotArray slots = site.list();
        EXPECT_EQ(slots[0].status, c.status) << c.version;
        EXPECT_FALSE(slots[0].snapshot.has_value()) << c.version;
        EXPECT_EQ(slots[0].message, c.message) << c.version;
        expectEmpty(slots, {0});
    }
}

TEST(SaveSlotListing, aDamagedSlotDoesNotStopTheLaterSlots) {
    const SlotListingSite site;
    std::vector<std::uint8_t> bytes = VornSaveFormat::encode(site.named("Cut"));
    bytes.resize(bytes.size() / 2);
    site.bytes(0, bytes);
    site.save(9, site.named("Last"));

    const VornSlotArray slots = site.list();
    EXPECT_EQ(slots[0].status, Slot::Failed);
    // The reader's refusal in the player's words, not its own.
    EXPECT_EQ(slots[0].message, "This save is damaged.");
    EXPECT_EQ(slots[9].status, Slot::Ready);
    expectEmpty(slots, {0, 9});
}

TEST(SaveSlotListing, aSlotFailingItsPathChecksIsFailedAlone) {
    const SlotListingSite site;
    // A folder in place of the slot file is no ordinary file.
    fs::create_directories(VornSaveFile::slotPath(site.directory, 4));
    int asked = 0;
    const VornSlotProvider provider = vornSlotProvider(
        [&](std::uint32_t slot) {
            ++asked;
            if (slot == 2) throw saveio::error("Open save directory /saves", ENOENT);
            if (slot == 3) throw std::runtime_error("path refused");
            return site.paths()(slot);
        },
        site.signature);
    const VornSlotArray slots = provider();
    EXPECT_EQ(asked, 10);
    EXPECT_EQ(slots[2].status, Slot::Failed);
    EXPECT_EQ(slots[2].message, "Saves folder missing: this save cannot be read.");
    EXPECT_EQ(slots[2].cause, (VornSaveCause{VornSaveFault::System, ENOENT}));
    EXPECT_EQ(slots[3].status, Slot::Failed);
    EXPECT_EQ(slots[3].message, kVornUnknownReadCause);
    EXPECT_EQ(slots[4].status, Slot::Failed);
    EXPECT_EQ(slots[4].message, "Saves folder damaged: this save cannot be read.");
    expectEmpty(slots, {2, 3, 4});
}

// A saves folder that cannot be read fails all ten slots with its cause,
// told in the player's words; its message reaches the log once, not once
// per slot nor once per listing.
TEST(SaveSlotListing, aFolderThatCannotBeReadIsLoggedOnceForAllSlots) {
    // A folder no other test names: the log's memory of lines is the process's.
    const std::string why = "Open save directory /saves-of-the-once-test";
    const test::StreamCapture capture(std::cerr);
    for (int listing = 0; listing < 2; ++listing) {
        const VornSlotArray slots = vornUnavailableSlots(saveio::error(why, ENOENT));
        for (std::uint32_t n = 0; n < slots.size(); ++n) {
            EXPECT_EQ(slots[n].status, Slot::Failed) << "slot " << n;
            EXPECT_EQ(slots[n].message, "Saves folder missing: this save cannot be read.") << "slot " << n;
            EXPECT_EQ(slots[n].cause, (VornSaveCause{VornSaveFault::System, ENOENT})) << "slot " << n;
        }
    }
    const std::string log = capture.text();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.rfind("Saves folder cannot be read: " + why, 0), 0u) << log;
}

TEST(SaveSlotListing, everyCallReadsTheSlotsAgain) {
    const SlotListingSite site;
    const VornSlotProvider provider = vornSlotProvider(site.paths(), site.signature);
    EXPECT_EQ(provider()[6].status, Slot::Empty);
    site.save(6, site.named("Later"));
    EXPECT_EQ(provider()[6].status, Slot::Ready);
}

TEST(SaveSlotListing, thePathProviderChecksTheSlotNumberAndFolders) {
    const SlotListingSite site;
    EXPECT_EQ(site.paths()(7), VornSaveFile::slotPath(site.directory, 7));
    EXPECT_EQ(test::thrownBy([&] { site.paths()(10); }), "Save slot must be in 0..9");
    // A slot folder inside the game folder fails the installation check.
    const VornSlotPathProvider inside = vornSlotPathProvider(site.installation.root, site.installation,
                                                             site.fallbackRoot);
    EXPECT_THROW(inside(0), std::exception);
}

}  // namespace
}  // namespace kestrin
