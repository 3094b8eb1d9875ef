// The save file's container and its top-level payload: the literal layout of
// a minimal save, round trips, and every refusal of the header and the
// top-level items, each with its exact message.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "saves/save_format.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Offsets of the minimal save (one member "Ann", no maps, no head cache).
constexpr std::size_t kFormatRosterCount = 54;  // roster count, then the records
// These offsets count from the start of the file, header included, and hold only for the minimal
// save. A longer roster record or a changed field order moves all that follow.
constexpr std::size_t kFormatSound = 8140;
constexpr std::size_t kFormatSong = 9104;
constexpr std::size_t kFormatJourney = 9105;
// The header takes 20 bytes, which leaves a payload of 17179 bytes, 0x431B. That is the length
// expected as 1B 43 00 00 in the header below.
constexpr std::size_t kFormatSize = 17199;

// The unsupported-version error is itself a standard exception, so it must be caught first. Its
// prefix lets a case tell a refused version from a damaged file.
std::string formatFailure(const Bytes& bytes) {
    try {
        VornSaveFormat::decode(bytes);
    } catch (const VornUnsupportedSave& e) {
        return std::string("unsupported: ") + e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
    // Success is a text as well, so a patch that is wrongly accepted shows up as an ordinary
    // mismatch.
    return "decoded";
}

std::string encodeFailure(const VornSaveSnapshot& snapshot) {
    try {
        VornSaveFormat::encode(snapshot);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "encoded";
}

TEST(SaveFormat, minimalSaveHasItsLiteralLayout) {
    const Bytes bytes = VornSaveFormat::encode(test::saveSnapshot());
    ASSERT_EQ(bytes.size(), kFormatSize);
    // Eight magic bytes, the version 26 at offset 8, the side at 10, a reserved zero at 11, then
    // the payload length, lowest byte first.
    const Bytes head{0x4B, 0x56, 0x4B, 0x53, 0x41, 0x56, 0x45, 0x00,
                     0x1A, 0x00, 0x00, 0x00, 0x1B, 0x43, 0x00, 0x00};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16), head);
    // 0x1E is 30, the only roster count the decoder accepts, as 29 and 31 are refused below.
    EXPECT_EQ(bytes[kFormatRosterCount], 0x1E);
    EXPECT_EQ(Bytes(bytes.begin() + kFormatSound, bytes.begin() + kFormatSound + 4), (Bytes{1, 1, 0, 1}));
    EXPECT_EQ(bytes[kFormatSong], 0);
    EXPECT_EQ(Bytes(bytes.begin() + kFormatJourney, bytes.begin() + kFormatJourney + 5),
              (Bytes{0x03, 0x09, 0x00, 0x0E, 0x00}));
    // The name ends the file: a length byte of 4 and then its characters, with no terminator.
    EXPECT_EQ(Bytes(bytes.end() - 5, bytes.end()), (Bytes{0x04, 'S', 'l', 'o', 't'}));
    // Camera: side, map 23, x, y, facing; then one member, slot 0.
    EXPECT_EQ(Bytes(bytes.begin() + 46, bytes.begin() + 54), (Bytes{0, 23, 0, 9, 11, 3, 1, 0}));
    EXPECT_EQ(VornSaveFormat::decode(bytes), test::saveSnapshot());
}

TEST(SaveFormat, largeSnapshotRoundTripsEveryMember) {
    const VornSaveSnapshot snapshot = test::largeSaveSnapshot();
    const Bytes bytes = VornSaveFormat::encode(snapshot);
    EXPECT_GT(bytes.size(), 6u * 65536u);
    const VornSaveSnapshot decoded = VornSaveFormat::decode(bytes);
    EXPECT_EQ(decoded, snapshot);
    // Encoding the decoded save again must give the same bytes, which also catches a difference
    // that comparing the snapshots would overlook.
    EXPECT_EQ(VornSaveFormat::encode(decoded), bytes);
}

// A patch of a valid minimal save, and whether the header is resealed after.
struct FormatPatch {
    const char* name;
    std::function<void(Bytes&)> patch;
    // With a new seal the length and checksum fit the patched payload, so the decoder gets as far
    // as the item under test. Without one the case tests the header checks themselves.
    bool reseal;
    std::string expected;
};

// The name's length byte and the name sit at the very end of the minimal save.
void formatReplaceName(Bytes& bytes, const std::string& name, std::size_t length) {
    // Five bytes are the old length byte and the four letters of "Slot", so this works only on an
    // unpatched minimal save.
    bytes.resize(bytes.size() - 5);
    // Given apart from the name so that the two can disagree, as in the case that claims 5 bytes
    // and supplies 4.
    bytes.push_back(static_cast<std::uint8_t>(length));
    bytes.insert(bytes.end(), name.begin(), name.end());
}

// Several cases fix the order of the checks. A wrong side is reported without a new seal, so the
// checksum does not cover the header. Version 25 with a damaged payload is reported as damage, so
// the checksum is checked before the version is refused.
TEST(SaveFormat, headerAndTopLevelRefusals) {
    const std::string p = "Kestrin save: ";
    // A short file is judged by the bytes it has: one correct magic byte is truncated input, but
    // three bytes with a wrong first one are an unrecognized format. The size limit is 4194304
    // bytes inclusive, so a file of just that size fails later, on its contents.
    const std::vector<FormatPatch> cases = {
        {"empty", [](Bytes& b) { b.clear(); }, false, p + "truncated input"},
        {"magic prefix", [](Bytes& b) { b.resize(7); }, false, p + "truncated input"},
        {"one magic byte", [](Bytes& b) { b.resize(1); }, false, p + "truncated input"},
        {"first byte differs", [](Bytes& b) { b.resize(3); b[0] = 'X'; }, false, p + "unrecognized format"},
        {"last magic byte", [](Bytes& b) { b[7] = 1; }, false, p + "unrecognized format"},
        {"oversized", [](Bytes& b) { b.resize(4194305); }, true, p + "save is oversized"},
        {"size limit itself passes", [](Bytes& b) { b.resize(4194304); }, true, p + "Invalid Journey suffix length"},
        {"side 2", [](Bytes& b) { b[10] = 2; }, false, p + "unsupported game side"},
        {"side disagrees", [](Bytes& b) { b[10] = 1; }, false, p + "Save side disagrees with camera"},
        {"reserved", [](Bytes& b) { b[11] = 1; }, false, p + "nonzero reserved byte"},
        {"one extra byte", [](Bytes& b) { b.push_back(0); }, false, p + "payload length does not match file length"},
        {"one extra byte resealed", [](Bytes& b) { b.push_back(0); }, true, p + "Invalid Journey suffix length"},
        {"damaged payload", [](Bytes& b) { b[100] ^= 1; }, false, p + "payload checksum mismatch"},
        {"version 25", [](Bytes& b) { b[8] = 25; }, false,
         std::string("unsupported: ") + VornUnsupportedSave::kOlderText},
        {"version 1", [](Bytes& b) { b[8] = 1; }, false,
         std::string("unsupported: ") + VornUnsupportedSave::kOlderText},
        {"version 0", [](Bytes& b) { b[8] = 0; }, false,
         std::string("unsupported: ") + VornUnsupportedSave::kNewerText},
        {"version 27", [](Bytes& b) { b[8] = 27; }, false,
         std::string("unsupported: ") + VornUnsupportedSave::kNewerText},
        {"version 25 damaged", [](Bytes& b) { b[8] = 25; b[100] ^= 1; }, false, p + "payload checksum mismatch"},
        {"absent archive size", [](Bytes& b) { b[33] = 1; }, true, p + "absent archive has nonzero signature"},
        {"absent archive crc", [](Bytes& b) { b[44] = 1; }, true, p + "absent archive has nonzero signature"},
        {"boolean 2", [](Bytes& b) { b[45] = 2; }, true, p + "invalid boolean byte"},
        {"seven members", [](Bytes& b) { b[52] = 7; }, true, p + "too many active members"},
        {"roster 29", [](Bytes& b) { b[kFormatRosterCount] = 29; }, true, p + "incorrect roster count"},
        {"roster 31", [](Bytes& b) { b[kFormatRosterCount] = 31; }, true, p + "incorrect roster count"},
        {"song 43", [](Bytes& b) { b[kFormatSong] = 43; }, true, p + "Invalid Umbrane song"},
        {"song on a Hollin map", [](Bytes& b) { b[kFormatSong] = 1; }, true, p + "Saved map music side/table mismatch"},
        {"name of 21 bytes", [](Bytes& b) { formatReplaceName(b, std::string(21, 'a'), 21); }, true,
         p + "invalid save name length"},
        {"name past the end", [](Bytes& b) { formatReplaceName(b, "Slot", 5); }, true, p + "invalid save name length"},
        {"name refused", [](Bytes& b) { formatReplaceName(b, " lot", 4); }, true, p + "invalid save name"},
        {"trailing byte after the name", [](Bytes& b) { formatReplaceName(b, "Slot1", 4); }, true,
         p + "Invalid Journey suffix length"},
    };
    for (const FormatPatch& c : cases) {
        // Encoded anew for each case, because the patch changes the bytes in place.
        Bytes bytes = VornSaveFormat::encode(test::saveSnapshot());
        c.patch(bytes);
        if (c.reseal) {
            test::reseal(bytes);
        }
        EXPECT_EQ(formatFailure(bytes), c.expected) << c.name;
    }
}

// Version 0 is below the current 26 and yet not called older: it gets the same answer as 27.
TEST(SaveFormat, unsupportedVersionsCarryTheOlderFlag) {
    for (const auto& [version, older] : std::vector<std::pair<std::uint8_t, bool>>{{25, true}, {0, false}, {27, false}}) {
        Bytes bytes = VornSaveFormat::encode(test::saveSnapshot());
        bytes[8] = version;
        try {
            VornSaveFormat::decode(bytes);
            // Reached only if the version was accepted. It does not throw, so the loop goes on to
            // the other versions.
            ADD_FAILURE() << "decoded version " << int{version};
        } catch (const VornUnsupportedSave& e) {
            EXPECT_EQ(e.older, older) << int{version};
        }
    }
}

// A length of zero means that there is no name, not an empty one. Encoding a snapshot without a
// name must give the same bytes, header included.
TEST(SaveFormat, nameLengthZeroGivesNoName) {
    Bytes bytes = VornSaveFormat::encode(test::saveSnapshot());
    formatReplaceName(bytes, "", 0);
    test::reseal(bytes);
    const VornSaveSnapshot decoded = VornSaveFormat::decode(bytes);
    EXPECT_FALSE(decoded.name.has_value());
    VornSaveSnapshot unnamed = test::saveSnapshot();
    unnamed.name.reset();
    EXPECT_EQ(VornSaveFormat::encode(unnamed), bytes);
}

// The stored code 0 is kept for no song, so song 41 is stored as 42. Since 43 is refused, 41 is
// the highest song.
TEST(SaveFormat, umbraneSongCodeIsTheSongPlusOne) {
    VornSaveSnapshot snapshot = test::saveSnapshot();
    snapshot.camera = VornCamera({VornSide::Umbrane, 50}, 3, 4, VornDirection::North);
    snapshot.umbraneSong = 41;
    Bytes bytes = VornSaveFormat::encode(snapshot);
    EXPECT_EQ(bytes[10], 1);
    EXPECT_EQ(bytes[kFormatSong], 42);
    EXPECT_EQ(VornSaveFormat::decode(bytes).umbraneSong, std::optional<std::uint8_t>(41));
    // An Umbrane map needs a song, as a Hollin map must have none. The byte lies in the payload,
    // so without a new seal the checksum would be reported instead.
    bytes[kFormatSong] = 0;
    test::reseal(bytes);
    EXPECT_EQ(formatFailure(bytes), "Kestrin save: Saved map music side/table mismatch");
}

// Twelve maps of 60000 overrides make 720000, more than the size limit can hold. Cutting back to
// ten maps leaves 600000, which fit and must still round trip, so a save near the limit is not
// refused too early.
TEST(SaveFormat, encodeRefusesAnOversizedSave) {
    VornSaveSnapshot snapshot = test::saveSnapshot();
    for (std::uint16_t map = 1; map <= 12; ++map) {
        VornSaveMapState& state = snapshot.mapStates.emplace_back();
        state.map = VornMapIdentity(VornSide::Hollin, map);
        for (std::uint16_t index = 0; index < 60000; ++index) {
            state.objectOverrides.push_back({index, 1, 1, false, 0});
        }
    }
    EXPECT_EQ(encodeFailure(snapshot), "Kestrin save: save is oversized");
    snapshot.mapStates.resize(10);
    EXPECT_EQ(VornSaveFormat::decode(VornSaveFormat::encode(snapshot)), snapshot);
}

// The encoder refuses the same 21 characters as the decoder but with another message, since it
// judges the name itself and not a stored length.
TEST(SaveFormat, encodeRefusesABadName) {
    VornSaveSnapshot snapshot = test::saveSnapshot();
    snapshot.name = std::string(21, 'a');
    EXPECT_EQ(encodeFailure(snapshot), "Kestrin save: invalid save name");
}

TEST(SaveFormat, decodeLeavesItsInputUnchanged) {
    Bytes bytes = VornSaveFormat::encode(test::saveSnapshot());
    bytes[kFormatRosterCount] = 29;
    // Sealed before the copy is taken, so the comparison covers the decoder alone. The seal also
    // lets decoding get past the header and fail at the roster count.
    test::reseal(bytes);
    const Bytes before = bytes;
    EXPECT_THROW(VornSaveFormat::decode(bytes), std::runtime_error);
    EXPECT_EQ(bytes, before);
}

}  // namespace
}  // namespace kestrin
