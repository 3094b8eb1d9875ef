// Read-only data sources: plain and raw-track descriptions, the checks made
// at opening and while reading, identity texts, admission (the bytes read
// once, through every check, then served whatever becomes of the file), the
// admitted snapshot of a folder, and the case-insensitive name lookup.
#include "data/read_only_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include "data/game_folder_fault.h"
#include "support/data/cc_archive_file.h"
#include "support/data/error_text.h"
#include "support/data/installation_files.h"
#include "support/data/raw_image.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::messageOf;
using test::writeBytes;

// Reading ends at the stream's size, or at the first read that delivers nothing. That second exit
// turns a stream that stops early into a short result, which fails the caller's comparison,
// instead of an endless loop. A chunk of 0 leaves by the same exit.
std::string readAll(ReadOnlyDataStream& stream, std::uint64_t chunk = 1 << 20) {
    std::string out;
    std::string buffer(chunk, '\0');
    while (stream.position() < stream.size()) {
        const std::uint64_t got = stream.read(buffer.data(), chunk);
        if (got == 0) {
            break;
        }
        out.append(buffer, 0, got);
    }
    return out;
}

// Logical bytes of n sectors whose value tells where they came from.
std::string numberedUserData(std::size_t sectors) {
    std::string data(sectors * test::kUserData, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The product i * 13 alone repeats every 256 bytes, so each sector would hold the same
        // text and a read from the wrong sector would go unnoticed. Adding the sector number
        // shifts it: byte 0 of sector 0 is 0, byte 0 of sector 1 is 1. A byte depends only on its
        // index, so a shorter text is a prefix of a longer one.
        data[i] = static_cast<char>(i * 13 + i / test::kUserData);
    }
    return data;
}

// Offset and size count logical user bytes, while trackStart counts bytes of the image file. The
// image must already exist, because its current size is recorded as fileSize; tests that need a
// mismatch change that field afterwards. The path goes in as given, without being made canonical.
ReadOnlyDataFile rawDescription(const fs::path& image, std::uint64_t trackStart, std::uint64_t offset,
                                std::uint64_t size) {
    ReadOnlyDataFile file;
    file.path = image;
    file.mode = ReadOnlyDataFile::RawMode1;
    file.trackStart = trackStart;
    file.extentOffset = offset;
    file.size = size;
    file.fileSize = fs::file_size(image);
    return file;
}

TEST(ReadOnlyDataFileTest, plainDescribesWholeFileWithCanonicalPathAndIdentity) {
    TempFolder temp;
    writeBytes(temp.path() / "sub" / "x.bin", std::string(900, 'x'));
    // The detour through ".." must vanish from the stored path. The identity starts with that
    // path, so without this two spellings of one file would count as two sources.
    const ReadOnlyDataFile file = ReadOnlyDataFile::plain(temp.path() / "sub" / ".." / "sub" / "x.bin");
    const fs::path canonical = fs::weakly_canonical(temp.path() / "sub" / "x.bin");
    EXPECT_EQ(file.path, canonical);
    EXPECT_EQ(file.mode, ReadOnlyDataFile::Plain);
    EXPECT_EQ(file.trackStart, 0u);
    EXPECT_EQ(file.extentOffset, 0u);
    EXPECT_EQ(file.size, 900u);
    EXPECT_EQ(file.fileSize, 900u);
    EXPECT_EQ(file.identity(), canonical.string() + "|0|0|0|900");
}

TEST(ReadOnlyDataFileTest, plainOfMissingFileThrowsFileSystemError) {
    TempFolder temp;
    EXPECT_THROW(ReadOnlyDataFile::plain(temp.path() / "absent"), fs::filesystem_error);
}

TEST(ReadOnlyDataFileTest, identityPrintsEveryNumberUnpadded) {
    ReadOnlyDataFile file;
    file.path = "/d/img.bin";
    file.mode = 1;
    file.trackStart = 352800;
    // The largest 64-bit value shows that the number is printed as unsigned; a signed conversion
    // would give -1 here.
    file.extentOffset = 18446744073709551615ull;
    file.size = 0;
    file.fileSize = 77;  // not part of the identity
    EXPECT_EQ(file.identity(), "/d/img.bin|1|352800|18446744073709551615|0");
}

TEST(ReadOnlyDataStreamTest, plainReadsDeliverRemainingBytesAndStopAtSize) {
    TempFolder temp;
    writeBytes(temp.path() / "f", "0123456789");
    ReadOnlyDataFile file = ReadOnlyDataFile::plain(temp.path() / "f");
    // The extent is now "23456" inside a file of ten bytes. The recorded fileSize stays 10, so the
    // size check at opening still passes. After "234" a request for 16 bytes gets only "56",
    // although "789" follows in the file.
    file.extentOffset = 2;
    file.size = 5;
    auto stream = file.open();
    char buffer[16] = {};
    EXPECT_EQ(stream->read(buffer, 0), 0u);
    EXPECT_EQ(stream->read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "234");
    EXPECT_EQ(stream->read(buffer, 16), 2u);
    EXPECT_EQ(std::string(buffer, 2), "56");
    EXPECT_EQ(stream->position(), 5u);
    EXPECT_EQ(stream->read(buffer, 16), 0u);
}

TEST(ReadOnlyDataStreamTest, seekAllowsSizeButNotBeyond) {
    TempFolder temp;
    writeBytes(temp.path() / "f", "abcdef");
    auto stream = ReadOnlyDataFile::plain(temp.path() / "f").open();
    char c = 0;
    ASSERT_TRUE(stream->seek(4));
    EXPECT_EQ(stream->read(&c, 1), 1u);
    EXPECT_EQ(c, 'e');
    // The position just after the last byte is a valid one: reads there deliver 0. A refused seek
    // leaves the position where it was, so it is still 6 after the attempt at 7.
    EXPECT_TRUE(stream->seek(6));
    EXPECT_EQ(stream->read(&c, 1), 0u);
    EXPECT_FALSE(stream->seek(7));
    EXPECT_EQ(stream->position(), 6u);
}

TEST(ReadOnlyDataStreamTest, rawReadsUserDataAcrossSectorsAtTrackStart) {
    TempFolder temp;
    const std::string user = numberedUserData(3);
    // The track begins two raw sectors into the image. A read that ignored trackStart would meet
    // these filler bytes where the sync pattern belongs.
    const std::string lead(2 * test::kRawSector, '\x7E');  // bytes before the track
    writeBytes(temp.path() / "img", lead + test::rawMode1Track(user));
    // 20 bytes at logical 2040: 8 from sector 0, 12 from sector 1.
    auto stream = rawDescription(temp.path() / "img", lead.size(), 2040, 20).open();
    std::string got(20, '\0');
    EXPECT_EQ(stream->read(got.data(), 20), 20u);
    EXPECT_EQ(got, user.substr(2040, 20));

    // The whole track through odd-sized chunks.
    auto whole = rawDescription(temp.path() / "img", lead.size(), 0, user.size()).open();
    // 777 does not divide 2048, so reads straddle sector borders: the third covers logical bytes
    // 1554 to 2330 and crosses at 2048. The 6144 bytes take seven full reads and a last one of
    // 705.
    EXPECT_EQ(readAll(*whole, 777), user);
}

TEST(ReadOnlyDataStreamTest, rawSectorsWrittenByHandAreReadAtTheirFixedOffsets) {
    // Two MODE1/2352 sectors after 100 bytes of other data, built without the
    // fixture writer: sync, an address that is never checked, mode 1, user
    // data 'a'.. or 'b'.., and error-correction bytes that must never be read.
    std::string image(100, '\x5C');
    for (char fill : {'a', 'b'}) {
        std::string sector;
        // This appends a single char on purpose. As a string literal the zero byte would end the
        // text at once and nothing would be added.
        sector += '\x00';
        sector += std::string(10, '\xFF');
        sector += '\x00';
        sector += "\x99\x98\x97";
        sector += '\x01';
        for (int i = 0; i < 2048; ++i) {
            // The pattern has period 7 and 2044 is a multiple of 7, so byte 2043 is the seventh
            // letter, 'g', and bytes 2044 to 2047 are "abcd". Sector 1 starts again at 'b', which
            // gives "gabcd" followed by "bcdef".
            sector += static_cast<char>(fill + i % 7);
        }
        sector += std::string(288, '\xEE');
        // 12 sync bytes, 3 address bytes, 1 mode byte, 2048 user bytes and 288 error-correction
        // bytes make 2352. A slip in the hand-built layout stops the test here instead of showing
        // up as a wrong read.
        ASSERT_EQ(sector.size(), 2352u);
        image += sector;
    }
    TempFolder temp;
    writeBytes(temp.path() / "img", image);
    // Logical bytes 2043..2052: the last five of sector 0 and the first five of sector 1.
    auto stream = rawDescription(temp.path() / "img", 100, 2043, 10).open();
    std::string got(10, '\0');
    EXPECT_EQ(stream->read(got.data(), 10), 10u);
    EXPECT_EQ(got, "gabcdbcdef");

    // The extent needs the whole last sector, error-correction bytes included.
    writeBytes(temp.path() / "short", image.substr(0, image.size() - 1));
    const ReadOnlyDataFile cut = rawDescription(temp.path() / "short", 100, 2043, 10);
    EXPECT_EQ(messageOf([&] { cut.open(); }), "Truncated read-only source extent: " + cut.identity());
}

TEST(ReadOnlyDataStreamTest, rawReadChecksEverySectorHeaderItTouches) {
    struct Case {
        const char* what;
        std::size_t byte;  // within sector 1
        char value;
    };
    // A valid header has a zero byte, ten 0xFF bytes and a zero byte, then the mode 1 at byte 15.
    // Each case breaks one byte of that, so a check that looked at only part of the sync pattern
    // would miss a case.
    const Case cases[] = {
        {"mode 2", 15, '\x02'},
        {"first sync byte", 0, '\x01'},
        {"middle sync byte", 5, '\x00'},
        {"last sync byte", 11, '\xFF'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        std::string image = test::rawMode1Track(numberedUserData(2));
        image[test::kRawSector + c.byte] = c.value;
        writeBytes(temp.path() / "img", image);
        // The extent takes 8 bytes from intact sector 0 and 12 from damaged sector 1. Opening
        // succeeds because it does not look at sector headers; the error appears when the read
        // reaches sector 1.
        const ReadOnlyDataFile file = rawDescription(temp.path() / "img", 0, 2040, 20);
        auto stream = file.open();
        std::string got(20, '\0');
        EXPECT_EQ(messageOf([&] { stream->read(got.data(), 20); }),
                  "Invalid MODE1/2352 sync or mode: " + file.identity());
        // The chunk from the good sector stays counted.
        EXPECT_EQ(stream->position(), 8u);
    }
}

TEST(ReadOnlyDataStreamTest, streamStaysUsableAfterAFailedRead) {
    TempFolder temp;
    std::string image = test::rawMode1Track(numberedUserData(2));
    image[test::kRawSector + 15] = '\x02';
    writeBytes(temp.path() / "img", image);
    auto stream = rawDescription(temp.path() / "img", 0, 0, 4096).open();
    std::string buffer(4096, '\0');
    // Sector 0 is good and sector 1 has the wrong mode, so the read fails partway. The stream must
    // not stay in a failed state: after a seek back into sector 0 it delivers the right bytes
    // again.
    EXPECT_THROW(stream->read(buffer.data(), 4096), std::runtime_error);
    ASSERT_TRUE(stream->seek(10));
    EXPECT_EQ(stream->read(buffer.data(), 5), 5u);
    EXPECT_EQ(buffer.substr(0, 5), numberedUserData(1).substr(10, 5));
}

TEST(ReadOnlyDataStreamTest, openingRefusesMissingChangedAndTruncatedFiles) {
    TempFolder temp;
    const fs::path img = temp.path() / "img";
    writeBytes(img, test::rawMode1Track(numberedUserData(2)));

    // The description is built from the existing image and its path is swapped afterwards, because
    // the helper itself would throw on a file that is absent.
    ReadOnlyDataFile missing = rawDescription(img, 0, 0, 10);
    missing.path = temp.path() / "absent";
    EXPECT_EQ(messageOf([&] { missing.open(); }), "Cannot open read-only source: " + missing.identity());

    // The ten-byte extent fits the file whichever way fileSize is altered. The refusal therefore
    // comes from comparing sizes, and a file that is larger than recorded is refused just like a
    // smaller one.
    ReadOnlyDataFile grown = rawDescription(img, 0, 0, 10);
    grown.fileSize += 1;
    EXPECT_EQ(messageOf([&] { grown.open(); }), "Read-only source size changed: " + grown.identity());

    ReadOnlyDataFile shrunk = rawDescription(img, 0, 0, 10);
    shrunk.fileSize -= 1;
    EXPECT_EQ(messageOf([&] { shrunk.open(); }), "Read-only source size changed: " + shrunk.identity());

    // Raw: the whole last sector, error-correction bytes included, must exist.
    std::string cut = test::rawMode1Track(numberedUserData(2));
    cut.pop_back();
    writeBytes(temp.path() / "cut", cut);
    // Logical byte 2048 is the first of sector 1, which ends at file byte 4704, and the file has
    // 4703. The next extent stays within sector 0, needs 2352 bytes and opens.
    const ReadOnlyDataFile raw = rawDescription(temp.path() / "cut", 0, 2048, 1);
    EXPECT_EQ(messageOf([&] { raw.open(); }), "Truncated read-only source extent: " + raw.identity());
    EXPECT_NO_THROW(rawDescription(temp.path() / "cut", 0, 0, 2048).open());

    // Plain: the extent must end inside the file.
    ReadOnlyDataFile plain = ReadOnlyDataFile::plain(img);
    // The size still covers the whole file, so moving the start by one byte puts the end one byte
    // past it.
    plain.extentOffset = 1;
    EXPECT_EQ(messageOf([&] { plain.open(); }), "Truncated read-only source extent: " + plain.identity());
}

TEST(ReadOnlyDataStreamTest, openingRefusesWhatIsNotARegularFileWithoutWaiting) {
    // A FIFO in a file's place once blocked the open until a writer came.
    TempFolder temp;
    const fs::path fifo = temp.path() / "VORN.CC";
    // No writer ever opens this FIFO, so an open that waits for one would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(temp.path() / "dir");
    for (const fs::path& path : {fifo, temp.path() / "dir"}) {
        SCOPED_TRACE(path.string());
        ReadOnlyDataFile file;
        file.path = path;
        // A FIFO and a folder give the same message as a missing file; callers cannot tell these
        // cases apart by the text.
        EXPECT_EQ(messageOf([&] { file.open(); }), "Cannot open read-only source: " + file.identity());
    }
}

TEST(ReadOnlyDataStreamTest, fileSizeZeroSkipsTheSizeCheckAndEmptyRawExtentOpens) {
    TempFolder temp;
    writeBytes(temp.path() / "img", "only a few bytes");
    // The file has 16 bytes, too few for even one raw sector. An empty extent touches no sector,
    // so no sector has to exist.
    ReadOnlyDataFile file = rawDescription(temp.path() / "img", 0, 0, 0);
    EXPECT_NO_THROW(file.open());
    // Zero stands for an unknown size. Compared literally with the 16 bytes on disk it would be
    // refused as a changed size.
    file.fileSize = 0;
    file.mode = ReadOnlyDataFile::Plain;
    file.size = 4;
    EXPECT_NO_THROW(file.open());
    file.mode = 7;  // anything but 1 reads as plain
    auto stream = file.open();
    char buffer[4];
    EXPECT_EQ(stream->read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "only");
}

TEST(ReadOnlyDataStreamTest, overflowingExtentsAreRefusedBeforeAnyRead) {
    TempFolder temp;
    writeBytes(temp.path() / "img", test::rawMode1Track(numberedUserData(1)));
    ReadOnlyDataFile file = rawDescription(temp.path() / "img", 0, 0, 0);

    // Offset plus size would wrap round to 0, and a wrapped end would look as if it lay inside the
    // file.
    file.extentOffset = UINT64_MAX;
    file.size = 1;
    EXPECT_EQ(messageOf([&] { file.open(); }), "Read-only source offset overflow");

    // Here offset plus size is exactly UINT64_MAX and fits. The last sector number is about 2^53,
    // though, and times 2352 it comes to about 1.15 × 2^64, so the step from logical to raw offset
    // overflows.
    file.extentOffset = UINT64_MAX - 10;
    file.size = 10;
    EXPECT_EQ(messageOf([&] { file.open(); }), "Raw source extent overflow");

    // last × 2352 fits, but the end of that sector does not.
    file.extentOffset = 0;
    file.size = 2048;
    // The extent is just sector 0, so its raw offset within the track is 0. Adding the 2352 bytes
    // of the sector to this track start passes the 64-bit limit.
    file.trackStart = UINT64_MAX - 100;
    EXPECT_EQ(messageOf([&] { file.open(); }), "Read-only source offset overflow");
}

// Ways a file is lost or changed after it was admitted: moved away, put out
// of reach (a folder in its place, which stops even the superuser), cut
// short, rewritten with other bytes of the same size, grown.
struct RodAfterAdmission {
    const char* what;
    // Applied to the path of an existing file. The lambdas in the table capture nothing, which is
    // what lets them convert to this plain function pointer.
    void (*change)(const fs::path&);
};
const RodAfterAdmission kRodChanges[] = {
    {"moved", [](const fs::path& f) { fs::rename(f, f.parent_path() / "elsewhere"); }},
    {"unreadable",
     [](const fs::path& f) {
         // The file has to go first, since a directory cannot be created under a name that a file
         // still holds.
         fs::remove(f);
         fs::create_directory(f);
     }},
    {"cut short", [](const fs::path& f) { fs::resize_file(f, 7); }},
    {"rewritten", [](const fs::path& f) { writeBytes(f, std::string(fs::file_size(f), 'w')); }},
    {"grown", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) + 1); }},
};

TEST(ReadOnlyDataAdmissionTest, anAdmittedSourceServesItsBytesWhateverBecomesOfTheFile) {
    for (const RodAfterAdmission& change : kRodChanges) {
        SCOPED_TRACE(change.what);
        TempFolder temp;
        const std::string plainBytes = numberedUserData(3);
        writeBytes(temp.path() / "x.bin", plainBytes);
        const std::string image = test::rawMode1Track(numberedUserData(4));
        writeBytes(temp.path() / "disc.bin", image);
        const ReadOnlyDataFile plain = ReadOnlyDataFile::plain(temp.path() / "x.bin");
        // Logical bytes 100 to 5099 begin inside sector 0 and end inside sector 2 of four, so the
        // admitted bytes must be cut at both ends.
        const ReadOnlyDataFile raw = rawDescription(temp.path() / "disc.bin", 0, 100, 5000);
        // Admission returns a new description and leaves the one it was called on unadmitted. The
        // test relies on this below, where the original goes back to the file.
        const ReadOnlyDataFile admittedPlain = plain.admit();
        const ReadOnlyDataFile admittedRaw = raw.admit();
        EXPECT_FALSE(plain.admitted());
        EXPECT_TRUE(admittedPlain.admitted());
        // One source, admitted or not: the same description and identity.
        EXPECT_EQ(admittedPlain, plain);
        EXPECT_EQ(admittedRaw.identity(), raw.identity());
        EXPECT_EQ(admittedPlain.admit().bytes, admittedPlain.bytes);

        // Both admissions are complete before anything on disk changes. In the "moved" case the
        // second rename replaces the first file, as both go to the same name; nothing reads that
        // name later.
        change.change(temp.path() / "x.bin");
        change.change(temp.path() / "disc.bin");
        auto plainStream = admittedPlain.open();
        EXPECT_EQ(plainStream->size(), plainBytes.size());
        EXPECT_EQ(plainStream->identity(), plain.identity());
        EXPECT_EQ(readAll(*plainStream, 1000), plainBytes);
        auto rawStream = admittedRaw.open();
        EXPECT_EQ(readAll(*rawStream, 777), numberedUserData(4).substr(100, 5000));
        // Ten bytes remain of 5000, so a request for 20 delivers 10. Streams over admitted bytes
        // keep the same end rule as streams over a file.
        ASSERT_TRUE(rawStream->seek(4990));
        std::string tail(20, '\0');
        EXPECT_EQ(rawStream->read(tail.data(), tail.size()), 10u);
        // The description without its bytes meets the change at its next open.
        std::string fromFile = "(refused)";
        try {
            fromFile = readAll(*plain.open());
        } catch (const std::exception&) {
        }
        EXPECT_NE(fromFile, plainBytes);
    }
}

TEST(ReadOnlyDataAdmissionTest, admissionRefusesWhatOpeningRefusesAndReadsEverySector) {
    TempFolder temp;
    const fs::path img = temp.path() / "img";
    std::string image = test::rawMode1Track(numberedUserData(3));
    writeBytes(img, image);
    ReadOnlyDataFile grown = rawDescription(img, 0, 0, 10);
    grown.fileSize += 1;
    ReadOnlyDataFile missing = grown;
    missing.path = temp.path() / "absent";
    for (const ReadOnlyDataFile& file : {grown, missing}) {
        const std::string refusal = messageOf([&] { file.open(); });
        // Without this line, two calls that both succeeded would compare equal and the test would
        // prove nothing.
        EXPECT_NE(refusal, "(no exception)");
        EXPECT_EQ(messageOf([&] { file.admit(); }), refusal);
    }
    // Opening checks only the size; admission reads the whole extent and
    // checks every sector header in it, the last one as well as the first.
    image[2 * test::kRawSector] = '\x01';
    writeBytes(img, image);
    const ReadOnlyDataFile damaged = rawDescription(img, 0, 0, 3 * test::kUserData);
    EXPECT_NO_THROW(damaged.open());
    EXPECT_EQ(messageOf([&] { damaged.admit(); }), "Invalid MODE1/2352 sync or mode: " + damaged.identity());
    EXPECT_NO_THROW(rawDescription(img, 0, 0, 2 * test::kUserData).admit());
}

TEST(ReadOnlyDataAdmissionTest, aFileTooLargeToHoldIsRefusedUnread) {
    TempFolder temp;
    const fs::path huge = temp.path() / "huge.cc";
    writeBytes(huge, "");
    // One byte above 256 MiB.
    fs::resize_file(huge, (std::uint64_t{256} << 20) + 1);  // sparse: nothing is written
    const ReadOnlyDataFile file = ReadOnlyDataFile::plain(huge);
    // The exception object itself is needed, not just its message, because the fault is looked up
    // from it.
    try {
        file.admit();
        ADD_FAILURE() << "admitted";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Read-only source too large to admit: " + file.identity());
        const VornGameFolderFault* fault = vornGameFolderFault(e);
        ASSERT_NE(fault, nullptr);
        EXPECT_EQ(fault->kind(), VornGameFolderFault::Kind::Damaged);
    }
}

TEST(AdmittedFolderTest, listsOnceAndHoldsTheBytesOfEveryLooseFile) {
    TempFolder temp;
    const fs::path folder = temp.path() / "WORLD";
    writeBytes(folder / "VORN.DAT", "module");
    writeBytes(folder / "Inn.M", "song");
    writeBytes(folder / "big.bin", std::string(VornAdmittedFolder::kLooseBytes + 1, 'b'));
    writeBytes(folder / "edge.bin", std::string(VornAdmittedFolder::kLooseBytes, 'e'));
    // This folder's name differs from the song's only in case, so the test needs a file system
    // that keeps such names apart.
    fs::create_directories(folder / "INN.m");
    fs::create_symlink(folder / "VORN.DAT", folder / "link.dat");
    const auto admitted = VornAdmittedFolder::admit(folder);
    // With the folder gone, the checks below can be met only from what admission kept in memory.
    fs::remove_all(folder);

    EXPECT_EQ(admitted->path(), folder);
    // The directory, the link and the file too large to hold are counted along with the three
    // files that are held.
    EXPECT_EQ(admitted->entries().size(), 6u);
    const auto inn = admitted->matching("inn.m");
    ASSERT_EQ(inn.size(), 2u);
    // Unlike child, matching returns every name that fits instead of refusing an ambiguous one.
    // The loop tells the two apart by name, so it does not depend on their order.
    for (const VornAdmittedFolder::Entry* entry : inn) {
        if (entry->name == "Inn.M") {
            EXPECT_EQ(entry->type, fs::file_type::regular);
            EXPECT_EQ(test::textOf(entry->bytes()), "song");
        } else {
            EXPECT_EQ(entry->type, fs::file_type::directory);
        }
    }
    const auto link = admitted->matching("LINK.DAT");
    ASSERT_EQ(link.size(), 1u);
    // The link is listed under its own name but with the type and bytes of its target.
    EXPECT_EQ(link.front()->type, fs::file_type::regular);
    EXPECT_EQ(test::textOf(link.front()->bytes()), "module");
    // A file above the bound is listed with its size but never read.
    const auto big = admitted->matching("BIG.BIN");
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big.front()->file.size, VornAdmittedFolder::kLooseBytes + 1);
    EXPECT_FALSE(big.front()->file.admitted());
    // The bound is inclusive: a file of exactly kLooseBytes is held, one byte more is not.
    EXPECT_EQ(admitted->matching("edge.bin").front()->bytes().size(), VornAdmittedFolder::kLooseBytes);
    // VORN.DAT gives 6, Inn.M 4, the link 6 again for its target's bytes, and edge.bin the full
    // bound. The directory and big.bin add nothing.
    EXPECT_EQ(admitted->admittedBytes(), 6 + 4 + 6 + VornAdmittedFolder::kLooseBytes);
    EXPECT_TRUE(admitted->matching("absent").empty());
}

TEST(AdmittedFolderTest, aFolderThatCannotBeListedIsUnreadable) {
    TempFolder temp;
    writeBytes(temp.path() / "file", "x");
    // A missing folder and a regular file in its place give the same kind of fault, and the fault
    // names the path that was asked for.
    for (const fs::path& folder : {temp.path() / "absent", temp.path() / "file"}) {
        try {
            VornAdmittedFolder::admit(folder);
            ADD_FAILURE() << folder;
        } catch (const std::exception& e) {
            const VornGameFolderFault* fault = vornGameFolderFault(e);
            ASSERT_NE(fault, nullptr) << e.what();
            EXPECT_EQ(fault->kind(), VornGameFolderFault::Kind::Unreadable);
            EXPECT_EQ(fault->file(), folder);
        }
    }
}

TEST(LowerTest, lowersOnlyAsciiLetters) {
    EXPECT_EQ(lower("VoRN.cc"), "vorn.cc");
    // The characters @ and [ sit directly before 'A' and after 'Z', ` and { directly around the
    // small letters, so a range that is off by one would show. The two bytes above 0x7F must pass
    // through unchanged.
    EXPECT_EQ(lower("\xC4\xD6Z@[`{"), "\xC4\xD6z@[`{");
}

TEST(ChildTest, findsNamesWithoutRegardToCaseAndKeepsCaseOnDisk) {
    TempFolder temp;
    writeBytes(temp.path() / "VoRn.Cc", "x");
    fs::create_directories(temp.path() / "Game");
    // The last argument picks the wanted kind: true for a folder, false for a file.
    EXPECT_EQ(child(temp.path(), "vorn.cc", false), temp.path() / "VoRn.Cc");
    EXPECT_EQ(child(temp.path(), "GAME", true), temp.path() / "Game");
    // No match gives an empty path, and so does a parent that is absent or is itself a file.
    // Callers must test for empty, since nothing is thrown in these cases.
    EXPECT_TRUE(child(temp.path(), "umbr.cc", false).empty());
    EXPECT_TRUE(child(temp.path() / "absent", "x", false).empty());
    EXPECT_TRUE(child(temp.path() / "VoRn.Cc", "x", false).empty());
}

TEST(ChildTest, refusesAmbiguousNamesAndWrongKinds) {
    TempFolder temp;
    writeBytes(temp.path() / "WORLD" / "a", "x");
    fs::create_directories(temp.path() / "world");
    // Two names fit and neither is spelled exactly as asked, so there is no ground to prefer one.
    // The message carries the requested spelling, while the wrong-type messages below carry the
    // name found on disk.
    EXPECT_EQ(messageOf([&] { child(temp.path(), "World", true); }),
              "Ambiguous case-insensitive source name: " + temp.path().string() + "/World");

    writeBytes(temp.path() / "file", "x");
    EXPECT_EQ(messageOf([&] { child(temp.path(), "FILE", true); }),
              "Source entry has wrong file type: " + (temp.path() / "file").string());
    fs::create_directories(temp.path() / "dir");
    EXPECT_EQ(messageOf([&] { child(temp.path(), "dir", false); }),
              "Source entry has wrong file type: " + (temp.path() / "dir").string());
}

TEST(ChildTest, followsSymbolicLinksToDecideTheKind) {
    TempFolder temp;
    writeBytes(temp.path() / "real.cc", "x");
    fs::create_symlink(temp.path() / "real.cc", temp.path() / "LINK.CC");
    fs::create_symlink(temp.path() / "nowhere", temp.path() / "dangling");
    // The link's target decides the kind, but the returned path is the link's own and is not
    // resolved.
    EXPECT_EQ(child(temp.path(), "link.cc", false), temp.path() / "LINK.CC");
    // A dangling link does exist as a name, so it is reported as the wrong type and not as an
    // empty result.
    EXPECT_EQ(messageOf([&] { child(temp.path(), "dangling", false); }),
              "Source entry has wrong file type: " + (temp.path() / "dangling").string());
}

}  // namespace
}  // namespace kestrin
