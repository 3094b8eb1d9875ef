// ISO9660 reader: record decoding rules, directory listings, and the volume
// scan that finds the three archives, including damaged and hostile volumes.
#include "data/iso9660_volume.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/data/error_text.h"
#include "support/data/installation_files.h"
#include "support/data/iso_volume.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using iso9660::IsoEntry;
using test::IsoRecord;
using test::IsoVolume;
using test::IsoVolumeEntry;
using test::messageOf;

// The result points into the string and is valid only while that string lives. Passing a temporary
// is fine within one call, because it lasts until the end of the full expression.
const auto* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A valid record that the tests damage in one place. The nine-character default identifier is odd
// in length and needs no padding, so the record is 33 + 9 = 42 bytes long, a number the length
// cases below rely on.
IsoRecord fileRecord(std::string id = "VORN.CC;1") {
    IsoRecord r;
    r.identifier = std::move(id);
    r.extent = 20;
    r.size = 100;
    return r;
}

// Here available is only the count the reader is told; the string really holds the record and 64
// zero bytes. The default volume has 64 blocks, which sets the limit for the extent cases.
IsoEntry decode(const IsoRecord& r, std::uint64_t available = 2048, std::uint64_t volumeBytes = 64 * 2048) {
    const std::string bytes = r.encode() + std::string(64, '\0');
    return iso9660::record(bytesOf(bytes), available, volumeBytes);
}

// Runs the volume scan over a logical track stored as a plain file.
class VolumeFile {
public:
    explicit VolumeFile(const std::string& bytes) {
        test::writeBytes(temp_.path() / "track", bytes);
        // The file must be written before this line, because the record describes a file that is
        // already on disk.
        file_ = ReadOnlyDataFile::plain(temp_.path() / "track");
    }
    std::unique_ptr<ReadOnlyDataStream> open() const { return file_.open(); }
    // The temporary stream lives until the scan has returned, and the entries are returned by
    // value, so nothing refers to the closed stream afterwards.
    std::array<IsoEntry, 3> scan() const { return iso9660::scanArchives(*open()); }

private:
    test::TempFolder temp_;
    ReadOnlyDataFile file_;
};

// Gives the text of the scan's exception, or "(no exception)" when the volume is accepted; the
// tests for accepted variants compare with that text.
std::string scanMessage(const std::string& volume) {
    return messageOf([&] { VolumeFile(volume).scan(); });
}

TEST(IsoBothEndianTest, returnsLittleEndianCopyWhenBothAgree) {
    // The field holds the number twice, little-endian first: 0x0800 is stored as 00 08 08 00.
    EXPECT_EQ(iso9660::both16(bytesOf(test::both16(0x0800))), 0x0800);
    EXPECT_EQ(iso9660::both32(bytesOf(test::both32(0x12345678))), 0x12345678u);
    std::string bad16 = test::both16(1);
    // Byte 3 is the low byte of the big-endian copy, so the copies now read 1 and 2.
    bad16[3] = 2;
    EXPECT_EQ(messageOf([&] { iso9660::both16(bytesOf(bad16)); }), "ISO9660 both-endian 16-bit mismatch");
    std::string bad32 = test::both32(1);
    // Byte 4 is the high byte of the big-endian copy, which becomes 0x01000001 while the
    // little-endian copy stays 1.
    bad32[4] = 1;
    EXPECT_EQ(messageOf([&] { iso9660::both32(bytesOf(bad32)); }), "ISO9660 both-endian 32-bit mismatch");
}

TEST(IsoRecordTest, decodesNamesExtentsAndKinds) {
    struct Case {
        std::string identifier;
        std::uint8_t flags;
        std::string name;
    };
    // Names lose a ";1" ending and have their ASCII letters lowered, so "VORN.CC;1" becomes
    // "vorn.cc". The one-byte names 0x00 and 0x01, which stand for the folder itself and its
    // parent, stay as they are.
    const Case cases[] = {
        {"VORN.CC;1", 0, "vorn.cc"},
        {"Intro.CC", 0, "intro.cc"},
        {"GAME", 2, "game"},
        {"GAME", 3, "game"},             // hidden folders are listed like others
        {"\xC4X.CC;1", 1, "\xC4x.cc"},   // bytes above 0x7F stay
        {std::string(1, '\0'), 2, std::string(1, '\0')},
        {"\x01", 2, "\x01"},
        {";1", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsoRecord r = fileRecord(c.identifier);
        r.flags = c.flags;
        const IsoEntry e = decode(r);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.extent, 20u);
        EXPECT_EQ(e.size, 100u);
        // Bit 1 of the flags marks a folder. Bit 0, hidden, has no effect on the decoded entry.
        EXPECT_EQ(e.directory, (c.flags & 2) != 0);
    }
}

TEST(IsoRecordTest, acceptsSystemUseBytesAndExtentsEndingAtTheVolumeEnd) {
    IsoRecord r = fileRecord();
    // System use bytes lie between the identifier and the end of the record. They make the record
    // longer but must not leak into the name.
    r.systemUse = "RRIP-like extra bytes";
    EXPECT_EQ(decode(r).name, "vorn.cc");
    // An empty extent may start exactly at the end: 64 * 2048 + 0 equals the volume size. Below,
    // 63 * 2048 + 2048 reaches the same limit with data.
    r.extent = 64;
    r.size = 0;
    EXPECT_EQ(decode(r).extent, 64u);
    r.extent = 63;
    r.size = 2048;
    EXPECT_EQ(decode(r).size, 2048u);
}

TEST(IsoRecordTest, refusesEveryLayoutOutsideThePlainOne) {
    struct Case {
        const char* what;
        std::function<void(IsoRecord&)> change;
        // The number of bytes the reader may use from the start of the record, as when a record
        // lies near the end of a block.
        std::uint64_t available;
        std::string message;
    };
    const std::string malformed = "Malformed ISO9660 directory record";
    const std::string interleaved = "Unsupported ISO9660 extended/interleaved/multi-extent record";
    const std::string flagsOrSequence = "Unsupported ISO9660 directory flags or volume sequence";
    const std::string version = "Unsupported ISO9660 file version";
    const std::string outside = "ISO9660 extent outside volume";
    // The length cases follow from the 42-byte default record. 41 bytes available or a length of
    // 41 cuts off the identifier's last byte, and "AB" needs 33 + 2 + 1 = 36 bytes with its
    // padding, so 35 is refused. For the extents, 63 * 2048 + 2049 ends one byte past a volume of
    // 64 blocks.
    const Case cases[] = {
        {"33 bytes available", [](IsoRecord&) {}, 33, malformed},
        {"length 33", [](IsoRecord& r) { r.length = 33; }, 2048, malformed},
        {"length beyond available", [](IsoRecord&) {}, 41, malformed},
        {"odd identifier past length", [](IsoRecord& r) { r.length = 41; }, 2048, malformed},
        {"empty identifier", [](IsoRecord& r) { r.identifier.clear(); }, 2048, malformed},
        {"even identifier without room for padding",
         [](IsoRecord& r) { r.identifier = "AB"; r.length = 35; }, 2048, malformed},
        {"extended attributes", [](IsoRecord& r) { r.extendedAttributeLength = 1; }, 2048, interleaved},
        {"file unit size", [](IsoRecord& r) { r.fileUnitSize = 1; }, 2048, interleaved},
        {"interleave gap", [](IsoRecord& r) { r.interleaveGap = 1; }, 2048, interleaved},
        {"multi-extent", [](IsoRecord& r) { r.flags = 0x80; }, 2048, interleaved},
        {"flag bit 2", [](IsoRecord& r) { r.flags = 4; }, 2048, flagsOrSequence},
        {"volume sequence 2", [](IsoRecord& r) { r.volumeSequence = 2; }, 2048, flagsOrSequence},
        {"padding byte", [](IsoRecord& r) { r.identifier = "GAME"; r.padding = 1; }, 2048,
         "Invalid ISO9660 filename padding"},
        {"extent past volume", [](IsoRecord& r) { r.extent = 65; r.size = 0; }, 2048, outside},
        {"size past volume", [](IsoRecord& r) { r.extent = 63; r.size = 2049; }, 2048, outside},
        {"huge extent", [](IsoRecord& r) { r.extent = 0xFFFFFFFF; }, 2048, outside},
        {"folder with version", [](IsoRecord& r) { r.identifier = "GAME;1"; r.flags = 2; }, 2048, version},
        {"version 2", [](IsoRecord& r) { r.identifier = "VORN.CC;2"; }, 2048, version},
        {"version 1 and more", [](IsoRecord& r) { r.identifier = "VORN.CC;1;1"; }, 2048, version},
        {"bare semicolon", [](IsoRecord& r) { r.identifier = "VORN.CC;"; }, 2048, version},
        {"slash", [](IsoRecord& r) { r.identifier = "A/B;1"; }, 2048, "Malformed ISO9660 filename"},
        {"backslash", [](IsoRecord& r) { r.identifier = "A\\B"; }, 2048, "Malformed ISO9660 filename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh valid record, so the one change made to it is what causes
        // the message.
        IsoRecord r = fileRecord();
        c.change(r);
        EXPECT_EQ(messageOf([&] { decode(r, c.available); }), c.message);
    }
}

TEST(IsoRecordTest, bothEndianFieldsOfARecordAreChecked) {
    std::string bytes = fileRecord().encode();
    // The extent fills bytes 2 to 9, little-endian copy first. Byte 9 was 20, so the copies now
    // say 20 and 1.
    bytes[9] = 1;  // big-endian copy of the extent
    EXPECT_EQ(messageOf([&] { iso9660::record(bytesOf(bytes), 2048, 1 << 20); }),
              "ISO9660 both-endian 32-bit mismatch");
    bytes = fileRecord().encode();
    // The sequence number fills bytes 28 to 31, so the copies now say 1 and 7.
    bytes[31] = 7;  // big-endian copy of the volume sequence number
    EXPECT_EQ(messageOf([&] { iso9660::record(bytesOf(bytes), 2048, 1 << 20); }),
              "ISO9660 both-endian 16-bit mismatch");
}

// A directory of one block at block 1 of a two-block volume, from raw bytes.
std::string directoryMessage(const std::string& block, std::uint32_t size = 2048) {
    // Block 0 is filler. The listing starts at block 1, so an error of one block in the offset
    // would read zeros and miss the records.
    std::string volume(2048, '\0');
    volume += block;
    // Pads the directory block with zeros, or cuts off whatever runs past it, so the file is
    // exactly two blocks long.
    volume.resize(4096, '\0');
    return messageOf([&] {
        VolumeFile file(volume);
        auto stream = file.open();
        // The volume is declared as 64 blocks although the file has two. The sample records point
        // at block 20 and would otherwise be refused as outside the volume before the padding
        // rules are reached.
        iso9660::directory(*stream, IsoEntry{"d", 1, size, true}, 64 * 2048);
    });
}

TEST(IsoDirectoryTest, zeroPaddingEndsABlockAndAnythingElseThereIsRefused) {
    // Each record takes 33 + 3 = 36 bytes, so the entries end at byte 72.
    std::string block = fileRecord("A;1").encode() + fileRecord("B;1").encode();
    EXPECT_EQ(directoryMessage(block), "(no exception)");
    // A directory shorter than its block is walked only up to its size.
    EXPECT_EQ(directoryMessage(block + "junk", static_cast<std::uint32_t>(block.size())),
              "(no exception)");

    std::string stray = block;
    // The zero at byte 72 ends the records of this block, and from there on the rest must be zero
    // too. The stray byte at 99 breaks that rule.
    stray.resize(100, '\0');
    stray[99] = 1;
    EXPECT_EQ(directoryMessage(stray), "Nonzero ISO9660 directory padding");

    // 52 records of 39 bytes leave 20 bytes in the block; the first is nonzero.
    std::string tail;
    for (int i = 0; i < 52; ++i) {
        // The added "0" keeps the names F00 to F51 at three characters, so with three system use
        // bytes every record is 33 + 3 + 3 = 39 bytes.
        IsoRecord r = fileRecord((i < 10 ? "F0" : "F") + std::to_string(i));
        r.systemUse = "SUA";
        tail += r.encode();
    }
    ASSERT_EQ(tail.size(), 2028u);
    EXPECT_EQ(directoryMessage(tail + std::string(20, '\0')), "(no exception)");
    // 0x22 is read as a record length of 34, but only 20 bytes are left in the block. The error is
    // therefore a malformed record and not nonzero padding.
    tail += std::string(1, '\x22') + std::string(19, '\0');
    EXPECT_EQ(directoryMessage(tail), "Malformed ISO9660 directory record");
}

TEST(IsoDirectoryTest, refusesFilesEmptyAndOversizedDirectories) {
    VolumeFile file(std::string(4096, '\0'));
    auto stream = file.open();
    const std::string message = "Invalid or oversized ISO9660 directory";
    EXPECT_EQ(messageOf([&] { iso9660::directory(*stream, IsoEntry{"f", 1, 2048, false}, 4096); }), message);
    EXPECT_EQ(messageOf([&] { iso9660::directory(*stream, IsoEntry{"d", 1, 0, true}, 4096); }), message);
    // One byte above 16 MiB. The volume is declared as 2^40 bytes so that the size limit for
    // directories, not the end of the volume, is what refuses it.
    EXPECT_EQ(messageOf([&] { iso9660::directory(*stream, IsoEntry{"d", 0, 16 * 1024 * 1024 + 1, true}, 1ull << 40); }),
              message);
}

TEST(IsoDirectoryTest, namesCollideAfterLowerCasingAndVersionRemoval) {
    IsoVolume volume;
    // "vorn.cc" differs from the "VORN.CC;1" already present, and the two become equal only after
    // decoding. Duplicates must therefore be looked for among decoded names.
    volume.game.push_back(IsoVolumeEntry::file("vorn.cc", "again"));
    EXPECT_EQ(scanMessage(volume.build()), "Duplicate ISO9660 directory name: vorn.cc");

    IsoVolume twoSelves;
    // The volume builder adds entries for the folder itself and its parent by default, so this is
    // a second entry for the folder itself.
    IsoVolumeEntry self = IsoVolumeEntry::folder(std::string(1, '\0'));
    twoSelves.game.push_back(self);
    try {
        VolumeFile(twoSelves.build()).scan();
        FAIL() << "two self entries accepted";
    } catch (const std::runtime_error& e) {
        // The name is the byte 0x00, which ends the C text of the message.
        EXPECT_EQ(std::string(e.what()), "Duplicate ISO9660 directory name: ");
    }
}

TEST(IsoDirectoryTest, aLargeDirectoryOfDistinctNamesIsListedInLinearTime) {
    // A pairwise duplicate check would take minutes here.
    IsoVolume volume;
    // Most of these records take 42 bytes, 48 to a block, so the directory is about 1250 blocks or
    // 2.5 MB and stays under the 16 MiB limit. Comparing all pairs would mean about 1.8 billion
    // comparisons.
    for (int i = 0; i < 60000; ++i) {
        volume.game.push_back(IsoVolumeEntry::file("F" + std::to_string(i) + ";1", ""));
    }
    const auto entries = VolumeFile(volume.build()).scan();
    EXPECT_EQ(entries[0].name, "vorn.cc");
}

TEST(IsoVolumeScanTest, findsTheArchivesOfTheGameFolder) {
    test::IsoLayout layout;
    const std::string volume = IsoVolume{}.build(&layout);
    const auto entries = VolumeFile(volume).scan();
    EXPECT_EQ(entries[0].name, "vorn.cc");
    EXPECT_EQ(entries[1].name, "umbr.cc");
    EXPECT_EQ(entries[2].name, "intro.cc");
    // The layout's map uses the identifiers as written to the disc, with version, while the
    // entries carry decoded names.
    EXPECT_EQ(entries[0].extent, layout.fileBlocks.at("VORN.CC;1"));
    EXPECT_EQ(entries[0].size, test::defaultVornCc().size());
    EXPECT_EQ(entries[1].size, test::defaultUmbrCc().size());
    EXPECT_EQ(entries[2].extent, layout.fileBlocks.at("INTRO.CC;1"));
    // Cutting the bytes out of the volume at extent * 2048 checks that the entry really points at
    // the archive and not merely at the block the builder recorded. The ull suffix makes the
    // product 64 bits wide.
    EXPECT_EQ(volume.substr(entries[2].extent * 2048ull, entries[2].size), test::defaultIntroCc());
    // Pinned layout: descriptors at 16 and 17, root at 18, GAME at 19, files after.
    EXPECT_EQ(layout.rootBlock, 18u);
    EXPECT_EQ(layout.gameBlock, 19u);
    EXPECT_EQ(entries[0].extent, 20u);
}

TEST(IsoVolumeScanTest, acceptsTheVariantsTheGameDiscsMayShow) {
    struct Case {
        const char* what;
        std::function<void(IsoVolume&)> change;
    };
    // Each change must leave a volume the scan accepts. The descriptors list gives type numbers in
    // order from block 16, and the terminator is controlled by a separate switch, so it does not
    // appear in the list.
    const Case cases[] = {
        {"supplementary before primary", [](IsoVolume& v) { v.descriptors = {2, 1}; }},
        {"boot record, primary, partition, supplementary", [](IsoVolume& v) { v.descriptors = {0, 1, 3, 2}; }},
        {"mixed-case game folder", [](IsoVolume& v) { v.root = {IsoVolumeEntry::folder("Game")}; }},
        {"names without version",
         [](IsoVolume& v) {
             // These one-byte files are not real archives. The scan only locates entries and does
             // not look at their contents.
             v.game = {IsoVolumeEntry::file("VORN.CC", "a"), IsoVolumeEntry::file("UMBR.CC", "b"),
                       IsoVolumeEntry::file("INTRO.CC", "c")};
         }},
        {"hidden archive", [](IsoVolume& v) { v.game[1].record.flags = 1; }},
        {"empty archive", [](IsoVolume& v) { v.game[2].data.clear(); }},
        {"long records with system use",
         [](IsoVolume& v) { for (auto& e : v.game) e.record.systemUse = std::string(40, 'S'); }},
        {"volume smaller than the track", [](IsoVolume& v) { v.extraBlocks = 5; }},
        {"no self and parent entries", [](IsoVolume& v) { v.selfAndParent = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IsoVolume volume;
        c.change(volume);
        // Checks acceptance only; the names, extents and sizes are compared in the test of the
        // default volume above.
        EXPECT_EQ(scanMessage(volume.build()), "(no exception)");
    }
}

TEST(IsoVolumeScanTest, refusesEverythingElseWithItsMessage) {
    struct Case {
        const char* what;
        std::function<void(IsoVolume&)> change;
        std::string message;
    };
    // An empty descriptor list leaves the terminator alone, so the volume ends without a primary.
    // The case with 256 descriptors has a valid primary first but no terminator, and the scan must
    // give up by count instead of running on into the folder blocks.
    const Case cases[] = {
        {"second primary", [](IsoVolume& v) { v.descriptors = {1, 1}; }, "Ambiguous ISO9660 primary volumes"},
        {"type 4 after primary", [](IsoVolume& v) { v.descriptors = {1, 4}; },
         "Unsupported ISO9660 volume descriptor type"},
        {"type 254", [](IsoVolume& v) { v.descriptors = {254, 1}; }, "Unsupported ISO9660 volume descriptor type"},
        {"terminator first", [](IsoVolume& v) { v.descriptors = {}; }, "Incomplete ISO9660 volume descriptors"},
        {"no terminator in 256 descriptors",
         [](IsoVolume& v) { v.descriptors.assign(256, 2); v.descriptors[0] = 1; v.terminator = false; },
         "Incomplete ISO9660 volume descriptors"},
        {"block size 512", [](IsoVolume& v) { v.blockSize = 512; }, "Unsupported ISO9660 block size or volume layout"},
        {"volume set of 2", [](IsoVolume& v) { v.volumeSetSize = 2; }, "Unsupported ISO9660 block size or volume layout"},
        {"sequence 2", [](IsoVolume& v) { v.volumeSequence = 2; }, "Unsupported ISO9660 block size or volume layout"},
        {"structure version 2", [](IsoVolume& v) { v.fileStructureVersion = 2; },
         "Unsupported ISO9660 block size or volume layout"},
        {"empty volume", [](IsoVolume& v) { v.volumeBlocks = 0; }, "ISO9660 volume exceeds data track"},
        {"volume past the track", [](IsoVolume& v) { v.volumeBlocks = 1000; }, "ISO9660 volume exceeds data track"},
        {"root record with system use",
         [](IsoVolume& v) {
             // The primary descriptor has a fixed space of 34 bytes for the root record: 33 plus
             // the one-byte identifier. One system use byte makes it 35, which is refused there
             // although records in ordinary folders may be longer.
             IsoRecord root;
             root.identifier = std::string(1, '\0');
             root.flags = 2;
             root.extent = 18;
             root.size = 2048;
             root.systemUse = "S";
             v.rootRecord = root;
         },
         "Malformed ISO9660 directory record"},
        {"root is a file",
         [](IsoVolume& v) {
             // The flags are left without the folder bit, so the record decodes as a file and is
             // refused when it is to be listed as a directory.
             IsoRecord root;
             root.identifier = std::string(1, '\0');
             root.extent = 18;
             root.size = 2048;
             v.rootRecord = root;
         },
         "Invalid or oversized ISO9660 directory"},
        {"no game folder", [](IsoVolume& v) { v.root.clear(); }, "Missing ISO9660 source entry: game"},
        {"game is a file", [](IsoVolume& v) { v.root = {IsoVolumeEntry::file("GAME", "x")}; },
         "Wrong ISO9660 entry type: game"},
        {"no intro.cc", [](IsoVolume& v) { v.game.pop_back(); }, "Missing ISO9660 source entry: intro.cc"},
        {"vorn.cc is a folder", [](IsoVolume& v) { v.game[0] = IsoVolumeEntry::folder("VORN.CC"); },
         "Wrong ISO9660 entry type: vorn.cc"},
        {"archive version 2", [](IsoVolume& v) { v.game[1].record.identifier = "UMBR.CC;2"; },
         "Unsupported ISO9660 file version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IsoVolume volume;
        c.change(volume);
        EXPECT_EQ(scanMessage(volume.build()), c.message);
    }
}

TEST(IsoVolumeScanTest, refusesBrokenDescriptorsAndShortTracks) {
    std::string volume = IsoVolume{}.build();
    std::string badId = volume;
    // Bytes 1 to 5 of a descriptor hold "CD001"; this turns the mark into "CD002".
    badId[16 * 2048 + 5] = '2';
    EXPECT_EQ(scanMessage(badId), "Invalid ISO9660 volume descriptor");
    std::string badVersion = volume;
    // Block 17 is the terminator. Its header is checked as well, so a bad version there is refused
    // even after a valid primary.
    badVersion[17 * 2048 + 6] = 2;
    EXPECT_EQ(scanMessage(badVersion), "Invalid ISO9660 volume descriptor");
    std::string badSize = volume;
    // The volume size fills bytes 80 to 87, so this flips a bit in the last byte of its big-endian
    // copy.
    badSize[16 * 2048 + 87] ^= 1;
    EXPECT_EQ(scanMessage(badSize), "ISO9660 both-endian 32-bit mismatch");
    // Keeps only blocks 0 to 15, so the track ends exactly where the first descriptor should
    // begin.
    EXPECT_EQ(scanMessage(volume.substr(0, 16 * 2048)), "Missing ISO9660 volume descriptor");
    IsoVolume unterminated;
    unterminated.terminator = false;
    const std::string noEnd = unterminated.build();
    // Without a terminator the scan runs into the root folder's block.
    EXPECT_EQ(scanMessage(noEnd), "Invalid ISO9660 volume descriptor");
    // A track that ends right after a valid primary.
    IsoVolume shortTrack;
    shortTrack.terminator = false;
    // The track is cut to 17 blocks below, so the volume size and the root extent must both end at
    // block 17. If either went further, the primary itself would be refused and the missing next
    // descriptor would not be reached. The root points at the descriptor's own block, which is
    // never listed.
    shortTrack.volumeBlocks = 17;
    IsoRecord root;
    root.identifier = std::string(1, '\0');
    root.flags = 2;
    root.extent = 16;
    root.size = 2048;
    shortTrack.rootRecord = root;
    EXPECT_EQ(scanMessage(shortTrack.build().substr(0, 17 * 2048)), "Missing ISO9660 volume descriptor");
}

// A file record written byte by byte, without the fixture's encoder, so that
// a field offset shared wrongly by writer and reader would show.
std::string literalRecord() {
    std::string r;
    r += '\x28';                                      // 0: record length 40
    r += '\x00';                                      // 1: extended attribute length
    // The explicit length is needed because the text contains zero bytes, and a plain C string
    // would stop at the first of them.
    r += std::string("\x14\x00\x00\x00\x00\x00\x00\x14", 8);  // 2: extent 20, both-endian
    r += std::string("\x64\x00\x00\x00\x00\x00\x00\x64", 8);  // 10: size 100, both-endian
    r += std::string(7, '\x00');                      // 18: date and time
    r += '\x01';                                      // 25: flags, hidden
    r += '\x00';                                      // 26: file unit size
    r += '\x00';                                      // 27: interleave gap
    r += std::string("\x01\x00\x00\x01", 4);          // 28: volume sequence 1, both-endian
    r += '\x06';                                      // 32: identifier length
    r += "A.CC;1";                                    // 33: identifier
    r += '\x00';                                      // 39: padding after an even identifier
    return r;
}

TEST(IsoRecordTest, decodesARecordWrittenByHandAtItsFixedOffsets) {
    const std::string good = literalRecord();
    ASSERT_EQ(good.size(), 40u);
    const IsoEntry entry = iso9660::record(bytesOf(good), 2048, 64 * 2048);
    EXPECT_EQ(entry.name, "a.cc");
    EXPECT_EQ(entry.extent, 20u);
    EXPECT_EQ(entry.size, 100u);
    EXPECT_FALSE(entry.directory);

    struct Case {
        std::size_t offset;
        char value;
        std::string message;
    };
    const std::string interleaved = "Unsupported ISO9660 extended/interleaved/multi-extent record";
    // Each case changes one byte. An identifier length of 8 needs 33 + 8 + 1 = 42 bytes in a
    // 40-byte record. Byte 5 is the high byte of the little-endian extent, so changing it breaks
    // the agreement of the two copies before the extent's range matters.
    const Case cases[] = {
        {1, '\x01', interleaved},
        {25, '\x80', interleaved},
        {26, '\x01', interleaved},
        {27, '\x01', interleaved},
        {25, '\x04', "Unsupported ISO9660 directory flags or volume sequence"},
        {31, '\x02', "ISO9660 both-endian 16-bit mismatch"},
        {39, 'X', "Invalid ISO9660 filename padding"},
        {32, '\x08', "Malformed ISO9660 directory record"},
        {5, '\x01', "ISO9660 both-endian 32-bit mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::string bad = good;
        bad[c.offset] = c.value;
        EXPECT_EQ(messageOf([&] { iso9660::record(bytesOf(bad), 2048, 64 * 2048); }), c.message);
    }
    std::string folder = good;
    folder[25] = '\x02';
    // "GAME" and its padding byte make the record 33 + 4 + 1 = 38 bytes, which is the 0x26 set
    // below. The replacement keeps the string at 40 bytes, so the last two zeros lie outside the
    // record.
    folder.replace(33, 6, "GAME\0\0", 6);
    folder[32] = '\x04';
    folder[0] = '\x26';
    EXPECT_TRUE(iso9660::record(bytesOf(folder), 2048, 64 * 2048).directory);
}

TEST(IsoVolumeScanTest, readsThePrimaryDescriptorAtItsFixedOffsets) {
    const std::string volume = IsoVolume{}.build();
    const std::size_t primary = 16 * 2048;
    // The fields as the disc format places them.
    EXPECT_EQ(volume[primary], '\x01');
    EXPECT_EQ(volume.substr(primary + 1, 5), "CD001");
    // Block size 2048 is 0x0800, stored as 00 08 and again as 08 00.
    EXPECT_EQ(volume.substr(primary + 128, 4), std::string("\x00\x08\x08\x00", 4));
    EXPECT_EQ(volume.substr(primary + 120, 4), std::string("\x01\x00\x00\x01", 4));
    EXPECT_EQ(volume.substr(primary + 124, 4), std::string("\x01\x00\x00\x01", 4));
    // The root record starts at byte 156 with its length, 34. Its extent follows two bytes later,
    // and its flags are at 156 + 25.
    EXPECT_EQ(volume[primary + 156], '\x22');
    EXPECT_EQ(volume[primary + 158], '\x12');  // root directory at block 18
    EXPECT_EQ(volume[primary + 881], '\x01');
    EXPECT_EQ(volume[17 * 2048], '\xFF');

    using Patch = std::pair<std::size_t, std::string>;  // offset in the primary, new bytes
    struct Case {
        const char* what;
        std::vector<Patch> patches;
        std::string message;
    };
    const std::string layout = "Unsupported ISO9660 block size or volume layout";
    const std::string block512("\x00\x02\x02\x00", 4);
    // These repeat refusals from the table above, but patch finished bytes. An offset that the
    // builder and the reader both had wrong would pass there and fail here.
    const Case cases[] = {
        {"block size 512", {{128, block512}}, layout},
        {"volume set of 2", {{120, std::string("\x02\x00\x00\x02", 4)}}, layout},
        {"sequence 2", {{124, std::string("\x02\x00\x00\x02", 4)}}, layout},
        {"structure version 2", {{881, "\x02"}}, layout},
        {"volume size 0", {{80, std::string(8, '\0')}}, "ISO9660 volume exceeds data track"},
        {"root record of 35 bytes", {{156, "\x23"}}, "Malformed ISO9660 directory record"},
        {"root record says a file", {{156 + 25, std::string(1, '\0')}}, "Invalid or oversized ISO9660 directory"},
        // A damaged copy is reported as such even beside a wrong block size.
        {"wrong block size and damaged set size", {{128, block512}, {120, std::string("\x01\x00\x00\x02", 4)}},
         "ISO9660 both-endian 16-bit mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string changed = volume;
        for (const Patch& patch : c.patches) {
            // Each patch replaces as many bytes as it brings, so the descriptor keeps its length
            // and later offsets stay right.
            changed.replace(primary + patch.first, patch.second.size(), patch.second);
        }
        EXPECT_EQ(scanMessage(changed), c.message);
    }
}

TEST(IsoVolumeScanTest, survivesTruncatedAndRandomlyDamagedVolumes) {
    const std::string volume = IsoVolume{}.build();
    std::mt19937 random(1234);  // fixed seed: the same damage on every run
    for (int round = 0; round < 300; ++round) {
        std::string damaged = volume;
        if (round % 3 == 0) {
            // Every third round first cuts the volume to a random length, which may be 0. The loop
            // below tests for an empty string because a remainder by zero would be undefined.
            damaged.resize(random() % volume.size());
        }
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips && !damaged.empty(); ++i) {
            // Aim most damage at the descriptors and directories.
            const std::size_t span = std::min<std::size_t>(damaged.size(), 20 * 2048);
            damaged[random() % span] = static_cast<char>(random());
        }
        try {
            // Either result is allowed, since damage can hit bytes the scan does not use. What
            // must not happen is a crash, an endless loop or an exception of another type, which
            // would leave the handler and fail the test.
            VolumeFile(damaged).scan();
        } catch (const std::runtime_error&) {
        }
    }
    // 40 blocks are enough to reach the first descriptor at block 16, so the noise is refused for
    // its content and not because the track is too short. The generator carries on from the rounds
    // above, so changing them changes this noise too.
    std::string noise(40 * 2048, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    EXPECT_EQ(scanMessage(noise), "Invalid ISO9660 volume descriptor");
}

}  // namespace
}  // namespace kestrin
