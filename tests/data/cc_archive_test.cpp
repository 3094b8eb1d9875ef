// CC archive format: member ids, the index codec in both directions, lookups
// of the archive base, the strict readers and the direct archive reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "common/fatal.h"
#include "common/file.h"
#include "data/cc_archive.h"
#include "data/cc_direct_archive.h"
#include "data/cc_readers.h"
#include "support/common/memory_archive.h"
#include "support/data/cc_archive_file.h"
#include "support/data/error_text.h"

namespace {

using KV::Shared::Vorn::BaseCCArchive;
using KV::Shared::Vorn::CCArchive;
using KV::Shared::Vorn::CCEntry;
using kestrin::test::Bytes;
using kestrin::test::bytesOf;
using kestrin::test::CcMember;
using kestrin::test::ccArchive;
using kestrin::test::messageOf;

// Checks how CC archives turn names into 16-bit ids, scramble their index and hand out members.
// The tests build images in memory from lists of members, some with false offsets or sizes, and
// pass them to the base class, to the strict functions or to the direct reader, which opens its
// file through the global search set. Strict functions throw, and messageOf turns the exception
// into text; the base class and the direct reader end the process, so their failures run as death
// tests. The archives look members up by id, so neither letter case nor the folder of a name
// matters.
std::uint16_t idOf(const char* name) { return BaseCCArchive::convertNameToId(Common::Path(name)); }

// Exposes loadIndex and the table, serves no members.
class TableArchive : public BaseCCArchive {
public:
    // The stream lives only as long as this constructor, so loadIndex must have filled the table
    // by the time it returns. Callers may therefore pass a temporary image.
    explicit TableArchive(const Bytes& image) {
        Common::MemoryReadStream stream(image.data(), static_cast<std::uint32_t>(image.size()));
        loadIndex(stream);
    }
    // Starts with an empty table, which a test fills through entries() before it saves.
    TableArchive() = default;
    // Returns the live table, not a copy, so that a test can append or resize records before
    // saveIndex reads them.
    Common::Array<CCEntry>& entries() { return _index; }
    // Null is enough here, because the tests using this class look only at ids, offsets and sizes.
    Common::SeekableReadStream* createReadStreamForMember(const Common::Path&) const override {
        return nullptr;
    }
};

// Returns everything saveIndex wrote, the two count bytes included. A refused save counts as a
// test failure, so a table that must be refused has to call saveIndex directly.
Bytes saved(TableArchive& table) {
    Bytes out;
    kestrin::test::VectorWriteStream stream(out);
    EXPECT_TRUE(table.saveIndex(stream));
    return out;
}

// The hashed ids fit a 16-bit sum over the upper-case letters: start with the first letter, then
// for each further one rotate right by 7 and add it. For "abc" that gives 0x41, then 0x8200 + 0x42
// = 0x8242, then 0x8504 + 0x43 = 0x8547. "2a0c" is four hex digits and is its own id, while "2A0G"
// has a G and is hashed.
TEST(CcNameId, followsTheNameRule) {
    const struct {
        const char* name;
        std::uint16_t id;
    } cases[] = {
        {"abc", 0x8547},  {"ABC", 0x8547},      {"a", 0x41},           {"2A0G", 0xF14C},
        {"2a0c", 0x2A0C}, {"2A0C", 0x2A0C},     {"ffff", 0xFFFF},      {"some/dir/abc", 0x8547},
        {"x.", 0xFFFF},   {"dir/name.", 0xFFFF}, {"maze.chr", 0xD621},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idOf(c.name), c.id) << c.name;
    }
    // Only exactly four hex digits are taken as a number.
    EXPECT_NE(idOf("2a0c0"), 0x2A0C);
    // Three digits are not padded to four; they are hashed like any other name.
    EXPECT_NE(idOf("a0c"), 0x0A0C);
    // An empty name shares 0xFFFF with names ending in a dot, and the hex name "ffff" gives the
    // same id.
    EXPECT_EQ(BaseCCArchive::convertNameToId(Common::Path()), 0xFFFF);
}

// A record is 8 bytes, low bytes first: id (2), offset (3), size (2) and a zero byte. Each byte
// has a running key subtracted and is then rotated right by 2. The key starts at 0xAC and grows by
// 0x67 modulo 256, so the second key is 0x113, cut to 0x13. The count before the records stays
// plain.
TEST(CcIndexWriter, writesLiteralScrambledRecords) {
    TableArchive empty;
    EXPECT_EQ(saved(empty), (Bytes{0x00, 0x00}));

    TableArchive one;
    CCEntry entry;
    // 4660 is 0x1234, so the decoded record must begin with 34 12.
    entry._id = 4660;
    entry._writeOffset = 0x12ABCDEF;  // only the low 24 bits are written
    entry._offset = 0x777777;         // the read offset plays no part in writing
    entry._size = 16;
    one.entries().push_back(entry);
    const Bytes out = saved(one);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(out[2], 0x22);  // (0x34 - 0xAC) = 0x88, rotated right by 2
    EXPECT_EQ(out[3], 0xFF);  // (0x12 - 0x13) = 0xFF under the second seed

    // The count is skipped because the key sequence starts at the first record byte; decoding from
    // the count on would shift every key by two places.
    Bytes plain(out.begin() + 2, out.end());
    KV::Shared::Vorn::decodeCcIndexBytes(plain.data(), plain.size());
    EXPECT_EQ(plain, (Bytes{0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x10, 0x00, 0x00}));
}

// The count field has 16 bits, so 0x10000 entries would be stored as 0. The refusal has to come
// before the first byte is written, otherwise a broken header would be left in the stream.
TEST(CcIndexWriter, refusesMoreEntriesThanTheCountHolds) {
    TableArchive table;
    table.entries().resize(0x10000);
    Bytes out;
    kestrin::test::VectorWriteStream stream(out);
    EXPECT_FALSE(table.saveIndex(stream));
    EXPECT_TRUE(out.empty());

    // 0xFFFF is the largest count that fits. The same stream is used again, so the size check
    // below also relies on the refused save having written nothing.
    table.entries().resize(0xFFFF);
    EXPECT_TRUE(table.saveIndex(stream));
    EXPECT_EQ(out.size(), 2u + 8u * 0xFFFF);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFF);
}

TEST(CcIndexCodec, roundTripsEveryByteValueAtEveryKeyPhase) {
    Bytes bytes(256 * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Since 7 is odd, each block of 256 bytes holds every byte value once. The i / 256 term
        // raises the values by one from block to block, so the same key meets a different byte in
        // each of the three blocks.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    Bytes work = bytes;
    KV::Shared::Vorn::encodeCcIndexBytes(work.data(), work.size());
    // Without this check a codec that changed nothing would pass the round trip.
    EXPECT_NE(work, bytes);
    KV::Shared::Vorn::decodeCcIndexBytes(work.data(), work.size());
    EXPECT_EQ(work, bytes);
}

// Payloads follow the index in member order, so with four members the first starts at 2 + 8 * 4 =
// 34 and the second at 34 + 5 = 39. The first two members share the id 0x8547 on purpose.
TEST(CcArchiveBase, loadsTheIndexAndAnswersLookups) {
    const Bytes image = ccArchive({
        CcMember("abc", "first"),
        CcMember::withId(0x8547, bytesOf("second with the same id")),
        CcMember("2a0c", "container"),
        CcMember("empty", ""),
    });
    TableArchive archive(image);
    ASSERT_EQ(archive.index().size(), 4u);
    EXPECT_EQ(archive.index()[0]._offset, 2u + 8 * 4);
    EXPECT_EQ(archive.index()[0]._size, 5u);
    EXPECT_EQ(archive.index()[1]._offset, 2u + 8 * 4 + 5);
    EXPECT_EQ(archive.index()[3]._size, 0u);
    // Loading fills the read offset only; the write offset stays 0 until somebody sets it.
    EXPECT_EQ(archive.index()[3]._writeOffset, 0u);

    CCEntry entry;
    ASSERT_TRUE(archive.getHeaderEntry(Common::Path("ABC"), entry));
    EXPECT_EQ(entry._size, 5u) << "the first entry of a doubled id wins";
    EXPECT_TRUE(archive.getHeaderEntry(0x2A0C, entry));
    EXPECT_FALSE(archive.getHeaderEntry(0x1234, entry));

    // The folder is dropped and the four hex digits are taken as the id 0x2A0C.
    EXPECT_TRUE(archive.hasFile(Common::Path("dir/2A0C")));
    EXPECT_FALSE(archive.hasFile(Common::Path("missing")));
    Common::ArchiveMemberList list;
    // The index stores ids instead of names, so there is nothing to list, although the archive has
    // four entries.
    EXPECT_EQ(archive.listMembers(list), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(archive.getMember(Common::Path("abc")));
    EXPECT_FALSE(archive.getMember(Common::Path("missing")));

    // Id 0 in an empty table must be a miss, not a match with some zeroed record.
    TableArchive none;
    EXPECT_FALSE(none.getHeaderEntry(0, entry));
}

// The offset and size point far outside the image, which is accepted here because loading the
// index does not compare them with the payload.
TEST(CcArchiveBase, decodesTheWholeTwentyFourBitOffset) {
    CcMember far("far", "");
    far.offset = 0xFFFFFF;
    far.size = 0xFFFF;
    TableArchive archive(ccArchive({far}));
    EXPECT_EQ(archive.index()[0]._offset, 16777215u);
    EXPECT_EQ(archive.index()[0]._size, 0xFFFFu);
}

TEST(CcArchiveBaseDeath, shortIndexEndsTheProgramWithTheByteCount) {
    Bytes image = ccArchive({CcMember("a", ""), CcMember("b", "")});
    // Two entries need 16 index bytes, but only 8 + 3 = 11 are left. The message names the number
    // wanted, not the number found.
    image.resize(2 + 8 + 3);
    // EXPECT_EXIT runs the block in a child process and matches what it prints to stderr. The
    // handler is therefore set inside the block, where it prints the message and cannot affect
    // later tests.
    EXPECT_EXIT(
        {
            Common::setErrorHandler([](const char* message) {
                std::fputs(message, stderr);
                return true;
            });
            TableArchive archive(image);
        },
        ::testing::ExitedWithCode(1), "Failed to read 16 bytes from CC file");
}

// ccIndex checks that the index fits into the bytes, not that the payloads do. With two entries
// the index ends at 2 + 8 * 2 = 18, so 18 bytes pass and 17 are refused. A zero count followed by
// a further byte is refused too.
TEST(CcStrictIndex, decodesEntriesAndRefusesBadExtents) {
    const Bytes image = ccArchive({CcMember("abc", "xyz"), CcMember("2a0c", "")});
    const auto entries = kestrin::ccIndex(image.data(), image.size());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 0x8547);
    EXPECT_EQ(entries[0].offset, 18u);
    EXPECT_EQ(entries[0].size, 3u);
    EXPECT_EQ(entries[1].id, 0x2A0C);

    const Bytes indexOnly(image.begin(), image.begin() + 18);
    EXPECT_EQ(kestrin::ccIndex(indexOnly.data(), indexOnly.size()).size(), 2u);

    const struct {
        Bytes bytes;
        const char* message;
    } bad[] = {
        {{}, "Truncated CC index count"},
        {{0x01}, "Truncated CC index count"},
        {{0x00, 0x00, 0x01}, "Invalid CC index extent"},
        {Bytes(image.begin(), image.begin() + 17), "Invalid CC index extent"},
        {{0xFF, 0xFF, 0x00}, "Invalid CC index extent"},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(messageOf([&] { kestrin::ccIndex(c.bytes.data(), c.bytes.size()); }), c.message);
    }
}

// The strict index reader tolerates a nonzero last record byte, while the direct reader ends the
// program over it.
TEST(CcStrictIndex, ignoresReservedBytes) {
    Bytes image = ccArchive({CcMember("abc", "xyz")});
    kestrin::test::setReservedByte(image, 0, 0x5A);
    EXPECT_EQ(kestrin::ccIndex(image.data(), image.size()).size(), 1u);
}

// A doubled id is an error only when it is the one asked for: id 2 is still found although id 1
// occurs twice. An absent id gives null. This differs from getHeaderEntry, which takes the first
// match.
TEST(CcStrictIndex, findEntryRefusesAmbiguityOnlyForTheAskedId) {
    const std::vector<kestrin::CcEntry> entries = {{1, 10, 1}, {2, 20, 2}, {1, 30, 3}};
    EXPECT_EQ(messageOf([&] { kestrin::findEntry(entries, 1); }), "Ambiguous CC member ID");
    ASSERT_NE(kestrin::findEntry(entries, 2), nullptr);
    EXPECT_EQ(kestrin::findEntry(entries, 2)->offset, 20u);
    EXPECT_EQ(kestrin::findEntry(entries, 3), nullptr);
    EXPECT_EQ(kestrin::findEntry({}, 3), nullptr);
}

// A stream that claims more bytes than it delivers, or reports an error.
class LyingStream : public Common::SeekableReadStream {
public:
    LyingStream(std::int64_t claimed, std::uint32_t delivers, bool fails)
        : claimed_(claimed), delivers_(delivers), fails_(fails) {}
    bool err() const override { return fails_; }
    bool eos() const override { return false; }
    // Delivers at most delivers_ bytes per call and keeps no position, so a short read shows only
    // in the returned count; eos() stays false.
    std::uint32_t read(void* data, std::uint32_t size) override {
        const std::uint32_t n = size < delivers_ ? size : delivers_;
        std::memset(data, 'x', n);
        return n;
    }
    std::int64_t pos() const override { return 0; }
    std::int64_t size() const override { return claimed_; }
    bool seek(std::int64_t, int) override { return false; }

private:
    std::int64_t claimed_;
    std::uint32_t delivers_;
    bool fails_;
};

// The limit is 0xFFFF, the largest size an index record can hold. One byte more is refused by its
// claimed size, although the stream would deliver it all. A short read, a negative size or a set
// error flag counts as incomplete, even when the claimed size is 0.
TEST(CcStrictRead, readsWholeStreamsWithinTheCcSizeLimit) {
    Bytes full(0xFFFF, 7);
    Common::MemoryReadStream fits(full.data(), static_cast<std::uint32_t>(full.size()));
    EXPECT_EQ(kestrin::readBytes(fits, "big"), full);

    Common::MemoryReadStream empty(full.data(), 0);
    EXPECT_TRUE(kestrin::readBytes(empty, "none").empty());

    const struct {
        std::int64_t claimed;
        std::uint32_t delivers;
        bool fails;
        const char* message;
    } cases[] = {
        {0x10000, 0x10000, false, "Invalid CC resource size: member.bin"},
        {10, 9, false, "Incomplete resource read: member.bin"},
        {10, 10, true, "Incomplete resource read: member.bin"},
        {0, 0, true, "Incomplete resource read: member.bin"},
        {-1, 0, false, "Incomplete resource read: member.bin"},
    };
    for (const auto& c : cases) {
        LyingStream stream(c.claimed, c.delivers, c.fails);
        EXPECT_EQ(messageOf([&] { kestrin::readBytes(stream, "member.bin"); }), c.message) << c.claimed;
    }
}

// The archive name in the message is the label the caller passes. Member names match in any letter
// case.
TEST(CcStrictRead, openResourceNamesTheArchiveOfAMissingMember) {
    kestrin::test::MemoryArchive archive;
    archive.add("here.bin", std::string("abc"));
    auto stream = kestrin::openResource(archive, "HERE.BIN", "VORN.CC");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->size(), 3);
    EXPECT_EQ(messageOf([&] { kestrin::openResource(archive, "gone.bin", "VORN.CC"); }),
              "Missing resource in VORN.CC: gone.bin");
}

// The direct reader finds its file through the search set.
class CcDirectArchiveTest : public ::testing::Test {
protected:
    // SearchMan is global, so entries left by other tests are cleared first. The false argument
    // keeps ownership with the fixture; otherwise the search set would delete a member object.
    // Files added to files_ later are still found through it.
    void SetUp() override {
        SearchMan.clear();
        SearchMan.add("cc_files", &files_, 0, false);
    }
    // Must run before files_ is destroyed, or the search set would keep a dangling pointer.
    void TearDown() override { SearchMan.remove("cc_files"); }

    kestrin::test::MemoryArchive files_;
};

// Takes ownership of the stream and must not be given null, because it asks for the size without a
// check.
std::string readAll(Common::SeekableReadStream* stream) {
    std::unique_ptr<Common::SeekableReadStream> owned(stream);
    std::string text(static_cast<std::size_t>(owned->size()), '\0');
    if (!text.empty()) {
        owned->read(text.data(), static_cast<std::uint32_t>(text.size()));
    }
    return text;
}

// The flag of CCArchive, like the last argument of ccArchive, concerns the payload only; the index
// is scrambled in both cases. Payload bytes are XORed with 0x35, so the stored form of 00 35 is 35
// 00, which is what the raw reader returns.
TEST_F(CcDirectArchiveTest, readsEncodedAndPlainMembers) {
    files_.add("enc.cc", ccArchive({CcMember("abc", "hello"), CcMember("zero", Bytes{0x00, 0x35}),
                                    CcMember("empty", "")}));
    files_.add("plain.cc", ccArchive({CcMember("abc", "hello")}, false));

    CCArchive encoded(Common::Path("enc.cc"), true);
    EXPECT_EQ(readAll(encoded.createReadStreamForMember(Common::Path("ABC"))), "hello");
    EXPECT_EQ(readAll(encoded.createReadStreamForMember(Common::Path("abc"))), "hello");
    EXPECT_EQ(readAll(encoded.createReadStreamForMember(Common::Path("zero"))), std::string("\x00\x35", 2));
    EXPECT_EQ(readAll(encoded.createReadStreamForMember(Common::Path("empty"))), "");
    EXPECT_EQ(encoded.createReadStreamForMember(Common::Path("missing")), nullptr);

    // Stored bytes read without decoding: the 0x35 key shows.
    CCArchive raw(Common::Path("enc.cc"), false);
    EXPECT_EQ(readAll(raw.createReadStreamForMember(Common::Path("zero"))), std::string("\x35\x00", 2));

    CCArchive plain(Common::Path("plain.cc"), false);
    EXPECT_EQ(readAll(plain.createReadStreamForMember(Common::Path("abc"))), "hello");
}

// The text before the bar must equal the whole prefix in any letter case, so "subx" fails. A name
// without a bar is looked up directly, even though the archive has a prefix.
TEST_F(CcDirectArchiveTest, prefixSelectsNamesBeforeTheBar) {
    files_.add("pre.cc", ccArchive({CcMember("abc", "hello")}));
    CCArchive archive(Common::Path("pre.cc"), Common::String("SuB"), true);
    CCEntry entry;
    EXPECT_TRUE(archive.getHeaderEntry(Common::Path("SUB|abc"), entry));
    EXPECT_TRUE(archive.getHeaderEntry(Common::Path("sub|ABC"), entry));
    EXPECT_FALSE(archive.getHeaderEntry(Common::Path("other|abc"), entry));
    EXPECT_FALSE(archive.getHeaderEntry(Common::Path("subx|abc"), entry));
    EXPECT_TRUE(archive.getHeaderEntry(Common::Path("abc"), entry));
    EXPECT_EQ(readAll(archive.createReadStreamForMember(Common::Path("SUB|abc"))), "hello");

    // Without a prefix the bar is part of the name.
    CCArchive unprefixed(Common::Path("pre.cc"), true);
    EXPECT_FALSE(unprefixed.getHeaderEntry(Common::Path("sub|abc"), entry));
}

// Sends the fatal message to stderr, where EXPECT_EXIT looks for it. Call it inside the death
// statement, so that the handler is set in the child process only.
void printErrors() {
    Common::setErrorHandler([](const char* message) {
        std::fputs(message, stderr);
        return true;
    });
}

// Missing count bytes read as 0, so both files have a count of 0 and opening them is no error.
TEST_F(CcDirectArchiveTest, aFileTooShortForACountIsAnEmptyArchive) {
    files_.add("empty.cc", Bytes{});
    files_.add("zero.cc", Bytes{0x00});
    for (const char* file : {"empty.cc", "zero.cc"}) {
        SCOPED_TRACE(file);
        CCArchive archive{Common::Path(file), true};
        EXPECT_EQ(archive.index().size(), 0u);
        EXPECT_FALSE(archive.hasFile(Common::Path("abc")));
        EXPECT_EQ(archive.createReadStreamForMember(Common::Path("abc")), nullptr);
    }
}

TEST_F(CcDirectArchiveTest, brokenFilesEndTheProgramWithTheirMessage) {
    CcMember past("past", "abc");
    past.offset = 1000;
    CcMember longer("longer", "abc");
    // The payload has three bytes and is the last in the file, so reading four runs one byte past
    // the end.
    longer.size = 4;
    files_.add("bad.cc", ccArchive({past, longer}));
    Bytes reserved = ccArchive({CcMember("a", "")});
    kestrin::test::setReservedByte(reserved, 0, 1);
    files_.add("reserved.cc", reserved);
    files_.add("short.cc", Bytes{0x02, 0x00, 0x01});
    files_.add("lone.cc", Bytes{0x02});

    // The pattern is a regular expression inside a C string: four backslashes stand for a single
    // one in the message, which shows the path with a backslash.
    EXPECT_EXIT({ printErrors(); CCArchive a(Common::Path("dir/none.cc"), true); },
                ::testing::ExitedWithCode(1), "Could not open file - dir\\\\none.cc");
    EXPECT_EXIT({ printErrors(); CCArchive a(Common::Path("short.cc"), true); },
                ::testing::ExitedWithCode(1), "Failed to read 16 bytes from CC file");
    // A lone count byte is the low byte of the count; the missing one reads as 0.
    EXPECT_EXIT({ printErrors(); CCArchive a(Common::Path("lone.cc"), true); },
                ::testing::ExitedWithCode(1), "Failed to read 16 bytes from CC file");
    EXPECT_EXIT({ printErrors(); CCArchive a(Common::Path("reserved.cc"), true); },
                ::testing::ExitedWithCode(1), "Invalid CC reserved index byte in reserved.cc");
    // Opening succeeds in spite of the false extents, because this reader checks a member's offset
    // and size only when the member is read.
    CCArchive bad(Common::Path("bad.cc"), true);
    EXPECT_EXIT({ printErrors(); delete bad.createReadStreamForMember(Common::Path("past")); },
                ::testing::ExitedWithCode(1), "Failed to seek to 1000 bytes in CC file");
    EXPECT_EXIT({ printErrors(); delete bad.createReadStreamForMember(Common::Path("longer")); },
                ::testing::ExitedWithCode(1), "Failed to read 4 bytes in CC file");
}

TEST(CcStrictIndex, survivesRandomAndTruncatedImages) {
    // Seeded so a failure replays.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes(random() % 64);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        // Every second round gets a count from 0 to 7, which needs at most 2 + 8 * 7 = 58 bytes
        // and can fit into the 63 at most available. Plain noise would nearly always claim far too
        // many entries to get past the extent check.
        if (bytes.size() >= 2 && round % 2 == 0) {
            bytes[1] = 0;
            bytes[0] = static_cast<std::uint8_t>(bytes[0] % 8);
        }
        try {
            const auto entries = kestrin::ccIndex(bytes.data(), bytes.size());
            // An accepted index must lie wholly inside the given bytes. A runtime_error is a
            // proper refusal; any other exception fails the test.
            EXPECT_LE(2 + 8 * entries.size(), bytes.size());
        } catch (const std::runtime_error&) {
        }
    }
}

}  // namespace
