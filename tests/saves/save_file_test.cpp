// Game-data identity and slot paths of the save-game layer; the identity of
// an admitted installation follows the bytes it admitted.
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <string>

#include "data/installation_detector.h"
#include "saves/save_file.h"
#include "support/data/installation_files.h"
#include "support/data/iso_volume.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// Takes the checksum straight from zlib over the whole string in one call, so a fingerprint made
// in several chunks is compared with an independent result.
std::uint32_t crcOf(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The contents are plain members so that a test can change one and call `installation` again to
// put the changed files on disk.
struct Archives {
    test::TempFolder temp;
    std::string vorn = std::string(200000, 'v');  // spans several read chunks
    std::string umbr = "umbrane bytes";
    std::string intro = "intro bytes";

    // Rewrites all three files at the same paths on each call. Records returned earlier point to
    // those paths too, so a later call also changes what they would read.
    GameInstallation installation(bool withUmbr = true) {
        test::writeFileBytes(temp.path() / "VORN.CC", vorn);
        test::writeFileBytes(temp.path() / "UMBR.CC", umbr);
        test::writeFileBytes(temp.path() / "INTRO.CC", intro);
        GameInstallation record;
        record.vorn = ReadOnlyDataFile::plain(temp.path() / "VORN.CC");
        record.vornPath = temp.path() / "VORN.CC";
        // Without it the record lacks the archive although UMBR.CC still lies in the folder, so
        // the fingerprint must follow the record and not the directory.
        if (withUmbr) {
            record.umbr = ReadOnlyDataFile::plain(temp.path() / "UMBR.CC");
            record.umbrPath = temp.path() / "UMBR.CC";
        }
        record.intro = ReadOnlyDataFile::plain(temp.path() / "INTRO.CC");
        return record;
    }
};

// Sizes are written as 16 hexadecimal digits and checksums as 8, so 12345678 becomes
// 0000000000bc614e. With both archives the id has 16 + 8 + 16 + 8 digits and three hyphens, 51
// characters in all.
TEST(SaveDataId, formatsBothArchivesOrNoUmbrane) {
    VornSaveResourceSignature signature;
    signature.vornSize = 12345678;
    signature.vornCrc = 0x1a2b3c4d;
    EXPECT_EQ(VornSaveFile::dataId(signature), "0000000000bc614e-1a2b3c4d-no-umbrane");
    signature.umbrPresent = true;
    signature.umbrSize = 0xABCDEF;
    signature.umbrCrc = 0x5;
    const std::string id = VornSaveFile::dataId(signature);
    EXPECT_EQ(id, "0000000000bc614e-1a2b3c4d-0000000000abcdef-00000005");
    EXPECT_EQ(id.size(), 51u);
}

TEST(SaveFingerprint, sizesAndCrcsOfTheTwoWorldArchives) {
    Archives archives;
    const VornSaveResourceSignature signature = VornSaveFile::fingerprint(archives.installation());
    EXPECT_EQ(signature.vornSize, archives.vorn.size());
    EXPECT_EQ(signature.vornCrc, crcOf(archives.vorn));
    EXPECT_TRUE(signature.umbrPresent);
    EXPECT_EQ(signature.umbrSize, archives.umbr.size());
    EXPECT_EQ(signature.umbrCrc, crcOf(archives.umbr));

    const VornSaveResourceSignature withoutUmbr = VornSaveFile::fingerprint(archives.installation(false));
    EXPECT_FALSE(withoutUmbr.umbrPresent);
    EXPECT_FALSE(withoutUmbr == signature);
    EXPECT_NE(VornSaveFile::dataId(withoutUmbr).find("-no-umbrane"), std::string::npos);
}

TEST(SaveFingerprint, onlyTheWorldArchivesCount) {
    Archives archives;
    const VornSaveResourceSignature before = VornSaveFile::fingerprint(archives.installation());
    archives.intro = "another intro";
    EXPECT_TRUE(VornSaveFile::fingerprint(archives.installation()) == before);
    // Flips one bit, 'r' to 's', and leaves the size as it was, so only the checksum can tell the
    // two archives apart.
    archives.umbr[3] ^= 1;
    EXPECT_FALSE(VornSaveFile::fingerprint(archives.installation()) == before);
}

TEST(SaveFingerprint, archivesReadFromADiscImage) {
    test::TempFolder temp;
    test::CdInstallation{}.write(temp.path());
    const std::optional<GameInstallation> installation =
        VornInstallationDetector{fs::path(), fs::path(), nullptr}.detect(temp.path());
    // Fatal, because the optional is dereferenced in the next line.
    ASSERT_TRUE(installation.has_value());
    const VornSaveResourceSignature signature = VornSaveFile::fingerprint(*installation);
    EXPECT_EQ(signature.vornSize, test::defaultVornCc().size());
    EXPECT_EQ(signature.vornCrc, crcOf(test::defaultVornCc()));
    EXPECT_TRUE(signature.umbrPresent);
    EXPECT_EQ(signature.umbrSize, test::defaultUmbrCc().size());
    EXPECT_EQ(signature.umbrCrc, crcOf(test::defaultUmbrCc()));
}

// Size and checksum mean nothing while the archive is absent, so leftovers in them must not make
// two signatures differ.
TEST(SaveFingerprint, signaturesWithoutUmbraneIgnoreItsFields) {
    VornSaveResourceSignature a;
    VornSaveResourceSignature b;
    b.umbrSize = 9;
    b.umbrCrc = 9;
    EXPECT_TRUE(a == b);
}

TEST(SaveFingerprint, anUnreadableArchivePropagates) {
    Archives archives;
    GameInstallation record = archives.installation();
    // Removed after the record was made, so the failure comes when the fingerprint reads the
    // bytes. It must throw and not return a signature of an empty or partial archive.
    fs::remove(archives.temp.path() / "VORN.CC");
    EXPECT_THROW(VornSaveFile::fingerprint(record), std::exception);
}

// The identity of an admitted installation is that of the bytes it admitted:
// the archives rewritten or gone afterwards change neither its fingerprint
// nor its data id, so the saves folder it names stays the one of the game
// being played.
TEST(SaveFingerprint, anAdmittedInstallationKeepsTheIdentityOfItsAdmittedBytes) {
    Archives archives;
    // Must happen before the files change: from here on the admitted record answers from the bytes
    // it took in.
    const GameInstallation admitted = vornAdmitInstallation(archives.installation());
    const VornSaveResourceSignature before = VornSaveFile::fingerprint(admitted);
    EXPECT_EQ(before.vornCrc, crcOf(archives.vorn));
    const test::TempFolder saves;
    const fs::path folder = VornSaveFile::createSlotDirectory(admitted, saves.path() / "program", saves.path());

    archives.vorn[7] ^= 1;
    archives.umbr += "longer";
    // Puts the changed archives on disk and shows that they do give another identity. Without
    // this, the unchanged fingerprint below would prove nothing.
    const VornSaveResourceSignature rewritten = VornSaveFile::fingerprint(archives.installation());
    EXPECT_FALSE(rewritten == before);
    EXPECT_TRUE(VornSaveFile::fingerprint(admitted) == before);
    // Asking again must lead to the same folder, as a changed id would separate a running game
    // from its saves.
    EXPECT_EQ(VornSaveFile::createSlotDirectory(admitted, saves.path() / "program", saves.path()), folder);
    EXPECT_EQ(folder.filename(), VornSaveFile::dataId(before));

    // Goes further than the rewrite: with the files gone, any read from disk would fail.
    fs::remove(archives.temp.path() / "VORN.CC");
    fs::remove(archives.temp.path() / "UMBR.CC");
    EXPECT_TRUE(VornSaveFile::fingerprint(admitted) == before);
}

TEST(SaveSlotPath, tenSlotsInTheFolder) {
    EXPECT_EQ(VornSaveFile::slotPath("/saves/id", 0), fs::path("/saves/id/slot-0.kvsave"));
    EXPECT_EQ(VornSaveFile::slotPath("/saves/id", 9), fs::path("/saves/id/slot-9.kvsave"));
    // Written out as a try block because the message is checked as well as the type. 10 is the
    // first number past the last slot, 9.
    try {
        VornSaveFile::slotPath("/saves/id", 10);
        FAIL() << "slot 10 accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Save slot must be in 0..9");
    }
}

}  // namespace
}  // namespace kestrin
