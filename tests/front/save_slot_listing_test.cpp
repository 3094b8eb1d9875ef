// The slot listing of the title menu and the control panel: ten slots read
// afresh, each failure kept to its own slot, and the checked slot paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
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
    // Declared first, so it is built before the paths that point into its root and destroyed after
    // them.
    test::PlayerEnvironment env;
    GameInstallation installation;
    fs::path fallbackRoot;
    fs::path directory;
    // Identifies the two archives written below. A save carrying it is listed as Ready, and one
    // whose signature differs is refused as foreign.
    VornSaveResourceSignature signature;

    // The order matters: the archives must exist before they are opened as data files, and the
    // installation must be filled in before the slot directory and the fingerprint are made from
    // it.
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
    // Builds a provider and calls it once. Tests about repeated reading keep a provider of their
    // own instead.
    VornSlotArray list() const { return vornSlotProvider(paths(), signature)(); }

    // Stamps the sample snapshot with this site's signature; without that the listing could take
    // it for a save of other game data.
    VornSaveSnapshot named(const std::string& name) const {
        VornSaveSnapshot snapshot = test::saveSnapshot();
        snapshot.signature = signature;
        snapshot.name = name;
        return snapshot;
    }
    // Takes the path from the provider, so the slot number and folder checks apply here as in the
    // listing.
    void save(std::uint32_t slot, const VornSaveSnapshot& snapshot) const {
        VornSaveFile::write(paths()(slot), snapshot, {}, true);
    }
    // Writes the data as it stands, without the save writer, so a test can plant a file that the
    // reader must refuse.
    void bytes(std::uint32_t slot, const std::vector<std::uint8_t>& data) const {
        test::writeFileBytes(VornSaveFile::slotPath(directory, slot), std::string(data.begin(), data.end()));
    }
};

// Checks every slot not named in the exceptions for all three signs of emptiness, so a failure
// that spills into a neighbour's status, snapshot or message is caught.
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
    // Flipping the lowest bit always gives a different checksum value, while the save itself stays
    // well formed. Only its origin is wrong.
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

// Both neighbours of the current version are refused, but the player is told different things: 25
// is Older, a status of its own, and 27 is Failed with the text for newer saves.
TEST(SaveSlotListing, formatVersionsOutsideTheCurrentOneAreOlderOrFailed) {
    struct Case {
        std::uint32_t version;
        std::uint32_t status;
        const char* message;
    };
    for (const Case c : {Case{25, Slot::Older, VornUnsupportedSave::kOlderText},
                         Case{27, Slot::Failed, VornUnsupportedSave::kNewerText}}) {
        // A new site for each case, so no file of the first case is left for the second.
        const SlotListingSite site;
        std::vector<std::uint8_t> bytes = VornSaveFormat::encode(site.named("Old"));
        // The version is stored low byte first from offset 8; only its two low bytes are changed
        // here.
        bytes[8] = static_cast<std::uint8_t>(c.version);
        bytes[9] = static_cast<std::uint8_t>(c.version >> 8);
        // Sealed again after the change, so that the refusal is about the version and not about
        // altered bytes.
        test::reseal(bytes);
        site.bytes(0, bytes);
        const VornSlotArray slots = site.list();
        EXPECT_EQ(slots[0].status, c.status) << c.version;
        EXPECT_FALSE(slots[0].snapshot.has_value()) << c.version;
        EXPECT_EQ(slots[0].message, c.message) << c.version;
        expectEmpty(slots, {0});
    }
}

// The damage is in the first slot and the good save in the last, so a listing that stopped at the
// failure would miss slot 9.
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

// Three kinds of failure in one listing: a system error with its errno, a plain exception without
// one, and a folder where the file should be. Each must be told in its own slot while the other
// seven stay empty.
TEST(SaveSlotListing, aSlotFailingItsPathChecksIsFailedAlone) {
    const SlotListingSite site;
    // A folder in place of the slot file is no ordinary file.
    fs::create_directories(VornSaveFile::slotPath(site.directory, 4));
    int asked = 0;
    const VornSlotProvider provider = vornSlotProvider(
        [&](std::uint32_t slot) {
            ++asked;
            // The errno travels with the exception: the listing keeps ENOENT in the slot's cause
            // and words the message from it, leaving out the path.
            if (slot == 2) throw saveio::error("Open save directory /saves", ENOENT);
            if (slot == 3) throw std::runtime_error("path refused");
            return site.paths()(slot);
        },
        site.signature);
    const VornSlotArray slots = provider();
    // Ten calls show that the loop went on after the throws at slots 2 and 3 and asked for no slot
    // twice.
    EXPECT_EQ(asked, 10);
    EXPECT_EQ(slots[2].status, Slot::Failed);
    EXPECT_EQ(slots[2].message, "Saves folder missing: this save cannot be read.");
    EXPECT_EQ(slots[2].cause, (VornSaveCause{VornSaveFault::System, ENOENT}));
    EXPECT_EQ(slots[3].status, Slot::Failed);
    // An exception that carries no known cause gets the general text; its own words, "path
    // refused", do not reach the player.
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
    // Must be in place before the first listing, since the line is written to the error stream
    // then.
    const test::StreamCapture capture(std::cerr);
    // Two listings of ten slots give twenty failed slots, against the single log line expected
    // below.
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
    // A reverse search limited to position 0 is a test for the prefix; anything after it on the
    // line is left open.
    EXPECT_EQ(log.rfind("Saves folder cannot be read: " + why, 0), 0u) << log;
}

TEST(SaveSlotListing, everyCallReadsTheSlotsAgain) {
    const SlotListingSite site;
    // One provider serves both calls, so the save written between them shows up only if the slots
    // are read on each call and not when the provider is made.
    const VornSlotProvider provider = vornSlotProvider(site.paths(), site.signature);
    EXPECT_EQ(provider()[6].status, Slot::Empty);
    site.save(6, site.named("Later"));
    EXPECT_EQ(provider()[6].status, Slot::Ready);
}

TEST(SaveSlotListing, thePathProviderChecksTheSlotNumberAndFolders) {
    const SlotListingSite site;
    EXPECT_EQ(site.paths()(7), VornSaveFile::slotPath(site.directory, 7));
    // 10 is the first number past the range, so this pins the upper bound.
    EXPECT_EQ(test::thrownBy([&] { site.paths()(10); }), "Save slot must be in 0..9");
    // A slot folder inside the game folder fails the installation check.
    const VornSlotPathProvider inside = vornSlotPathProvider(site.installation.root, site.installation,
                                                             site.fallbackRoot);
    // The refusal comes when a path is asked for. Making the provider on such a folder does not
    // throw.
    EXPECT_THROW(inside(0), std::exception);
}

// --- the resume point and the saves of other copies ---------------------------------

// Sets a file's time of writing to `seconds` after the epoch.
void listingWrittenAt(const fs::path& file, long long seconds) {
    const auto system = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    // The file clock may count from another epoch than the system clock, so the time is converted
    // and not copied as a number.
    fs::last_write_time(file, std::chrono::file_clock::from_sys(system));
}

// The local time of the tests' own: UTC, whatever the machine's zone.
class ListingUtc {
public:
    ListingUtc() {
        env_.set("TZ", "UTC");
        // The C library keeps the zone it read earlier; without this call the new TZ value might
        // not be used.
        tzset();
    }
    ~ListingUtc() { tzset(); }

private:
    test::ScopedEnv env_;
};

// 3 May 2024 14:05:00 UTC.
constexpr long long kListingMay3 = 1714745100;

TEST(SaveSlotListing, theWhenOfAFileIsItsLocalDayAndTime) {
    const ListingUtc utc;
    SlotListingSite site;
    const fs::path file = site.env.root() / "written.kvsave";
    test::writeFileBytes(file, "x");
    listingWrittenAt(file, kListingMay3);
    EXPECT_EQ(vornWrittenWhen(file), "3 May 14:05");
    // 205 days after 3 May is 24 November, and taking off 14 hours and 5 minutes gives midnight,
    // where the hour must still show two digits. The first case shows that a one-digit day is not
    // padded.
    listingWrittenAt(file, kListingMay3 + 205 * 86400 - 14 * 3600 - 5 * 60);  // 24 Nov, 00:00
    EXPECT_EQ(vornWrittenWhen(file), "24 Nov 00:00");
    // A file that is not there gives an empty text, not an exception.
    EXPECT_EQ(vornWrittenWhen(site.env.root() / "missing.kvsave"), "");
}

// Follows one resume file through its states: absent, readable, readable with a place that has no
// name, and damaged. The same provider is asked each time, so each answer comes from the file as
// it is then.
TEST(SaveSlotListing, theResumeOfferNamesTheGameItsPlaceAndWhen) {
    const ListingUtc utc;
    SlotListingSite site;
    std::vector<VornMapIdentity> asked;
    std::string place = "Hollin";
    const VornResumeOfferProvider offer = vornResumeOfferProvider(site.directory, site.signature,
                                                                  [&](VornMapIdentity map) {
                                                                      asked.push_back(map);
                                                                      // The place is captured by reference, so the test
                                                                      // can change the answer, or make the lookup throw,
                                                                      // between two offers.
                                                                      if (place == "throw") throw std::runtime_error("no name");
                                                                      return place;
                                                                  });
    EXPECT_EQ(offer(), std::nullopt);

    const fs::path file = VornSaveFile::resumePath(site.directory, 6);
    const std::vector<std::uint8_t> bytes = VornSaveFormat::encode(site.named("Ab"));
    test::writeFileBytes(file, std::string(bytes.begin(), bytes.end()));
    // Set after the write, because writing the file gives it the current time.
    listingWrittenAt(file, kListingMay3);
    std::optional<VornResumeOffer> found = offer();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->text, "Resume Ab, Hollin, 3 May 14:05");
    EXPECT_EQ(found->file, file);
    EXPECT_EQ(found->slot, 6u);
    EXPECT_EQ(found->state.status, Slot::Ready);
    // An empty path here marks the save as this copy's own.
    EXPECT_TRUE(found->state.otherCopy.empty());
    // One lookup in all: the earlier call, which found no file, did not ask for a place.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], test::saveSnapshot().camera.map);

    // A place without a name is named by its map's number.
    for (const std::string& nameless : {std::string(), std::string("throw")}) {
        place = nameless;
        // An empty name and a throwing lookup end the same way, so a failed lookup costs the offer
        // its place name but not the offer itself.
        EXPECT_EQ(offer()->text, "Resume Ab, Map " + std::to_string(test::saveSnapshot().camera.map.number) +
                                     ", 3 May 14:05");
    }

    // One that cannot be read is still offered, to be told as a slot is.
    const test::StreamCapture err(std::cerr);
    test::writeFileBytes(file, "KVKSAVE");
    listingWrittenAt(file, kListingMay3);
    found = offer();
    ASSERT_TRUE(found.has_value());
    // Neither name nor place can be read from the damaged file, but its time of writing comes from
    // the file system and is still told.
    EXPECT_EQ(found->text, "Resume Unavailable, 3 May 14:05");
    EXPECT_EQ(found->state.status, Slot::Failed);
    EXPECT_EQ(found->state.message, "This save is damaged.");
}

TEST(SaveSlotListing, theShortOfferFitsTheLaunchersRow) {
    const ListingUtc utc;
    SlotListingSite site;
    const fs::path file = site.env.root() / "resume-1.kvsave";
    test::writeFileBytes(file, "x");
    listingWrittenAt(file, kListingMay3);
    VornResumeOffer offer;
    offer.file = file;
    offer.state = VornSaveFile::Slot{};
    // Without a readable snapshot the short text leaves out the day as well, unlike the full text.
    EXPECT_EQ(vornResumeShortText(offer), "Resume Unavailable");
    offer.state.status = Slot::Ready;
    offer.state.snapshot = site.named("Ab");
    EXPECT_EQ(vornResumeShortText(offer), "Resume Ab, 3 May");
    // Ten characters are the most a name may take. "Aldricsonn" has ten and stays whole;
    // "Aldricsonne" has eleven and is cut to its first eight and two dots, which is ten again.
    for (const auto& [name, shown] : {std::pair<const char*, const char*>{"Aldricsonn", "Aldricsonn"},
                                      std::pair<const char*, const char*>{"Aldricsonne", "Aldricso.."}}) {
        offer.state.snapshot->name = name;
        EXPECT_EQ(vornResumeShortText(offer), std::string("Resume ") + shown + ", 3 May");
    }
}

TEST(SaveSlotListing, anotherCopysResumePointIsOfferedWhenThisCopyHasNone) {
    const ListingUtc utc;
    SlotListingSite site;
    const VornResumeOfferProvider offer =
        vornResumeOfferProvider(site.directory, site.signature, [](VornMapIdentity) { return "Hollin"; });
    VornSaveSnapshot foreign = site.named("Old");
    foreign.signature.vornCrc ^= 1;
    const std::vector<std::uint8_t> bytes = VornSaveFormat::encode(foreign);
    // The folders of other copies lie beside this copy's own, under one parent.
    const fs::path saves = site.directory.parent_path();
    fs::path newest;
    for (const auto& [copy, at] : {std::pair<const char*, long long>{"copy-a", kListingMay3},
                                   std::pair<const char*, long long>{"copy-b", kListingMay3 + 60}}) {
        fs::create_directories(saves / copy);
        const fs::path file = VornSaveFile::resumePath(saves / copy, 1);
        test::writeFileBytes(file, std::string(bytes.begin(), bytes.end()));
        listingWrittenAt(file, at);
        // Overwritten in each round, so it ends as the file of copy-b, which is a minute younger
        // than that of copy-a.
        newest = file;
    }
    std::optional<VornResumeOffer> found = offer();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file, newest);
    // For another copy's save this holds the path of the file itself, the same one the offer
    // names.
    EXPECT_EQ(found->state.otherCopy, newest);
    EXPECT_EQ(found->text, "Resume Old, Hollin, 3 May 14:06");
    // This copy's own comes first, however old.
    const std::vector<std::uint8_t> own = VornSaveFormat::encode(site.named("Mine"));
    const fs::path mine = VornSaveFile::resumePath(site.directory, 2);
    test::writeFileBytes(mine, std::string(own.begin(), own.end()));
    // An hour older than both of the others, so choosing by time alone would pick the wrong file.
    listingWrittenAt(mine, kListingMay3 - 3600);
    found = offer();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file, mine);
    EXPECT_TRUE(found->state.otherCopy.empty());
}

// Counting and listing follow different rules: every slot file of another copy counts, readable or
// not, but only a readable one can be the newest of its slot.
TEST(SaveSlotListing, otherCopiesAreCountedAndTheirNewestReadableSaveListed) {
    SlotListingSite site;
    const fs::path saves = site.directory.parent_path();
    VornSaveSnapshot foreign = site.named("Old");
    foreign.signature.vornCrc ^= 1;
    const std::vector<std::uint8_t> bytes = VornSaveFormat::encode(foreign);
    // Plants one slot file in a sibling copy's folder, dates it and returns its path. It can be
    // called again for the same copy, since creating a folder that exists does nothing.
    const auto put = [&](const char* copy, std::uint32_t slot, const std::string& data, long long at) {
        fs::create_directories(saves / copy);
        const fs::path file = VornSaveFile::slotPath(saves / copy, slot);
        test::writeFileBytes(file, data);
        listingWrittenAt(file, at);
        return file;
    };
    const std::string save(bytes.begin(), bytes.end());
    put("copy-a", 2, save, kListingMay3);
    const fs::path newer = put("copy-b", 2, save, kListingMay3 + 60);
    put("copy-c", 2, "KVKSAVE", kListingMay3 + 120);  // newest, but unreadable
    const fs::path only = put("copy-c", 7, save, kListingMay3);
    test::writeFileBytes(VornSaveFile::resumePath(saves / "copy-a", 2), save);  // not a slot: not counted
    site.save(2, site.named("Mine"));  // this copy's own are never counted

    const VornOtherCopies copies = vornOtherCopiesProvider(site.directory)();
    // The four are slot 2 of copy-a, copy-b and copy-c, and slot 7 of copy-c. The damaged one is
    // among them.
    EXPECT_EQ(copies.saves, 4u);
    for (std::uint32_t n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        if (n == 2 || n == 7) {
            EXPECT_EQ(copies.newest[n].status, Slot::Ready);
            // In slot 2 the file of copy-c is the youngest but cannot be read, so the next
            // youngest, that of copy-b, takes its place.
            EXPECT_EQ(copies.newest[n].otherCopy, n == 2 ? newer : only);
        } else {
            EXPECT_EQ(copies.newest[n].status, Slot::Empty);
        }
    }
    // One save takes the singular noun and verb, and a larger number the plural of both.
    EXPECT_EQ(vornOtherCopiesSentence(1), "1 save was made with another copy of the game.");
    EXPECT_EQ(vornOtherCopiesSentence(4), "4 saves were made with another copy of the game.");
}

}  // namespace
}  // namespace kestrin
