// Checked installed archives: admission with its member bounds, members
// served from the admitted bytes whatever becomes of the file, the index check
// of detection, metadata limits, Russian substitution with its per-archive
// cache, the New Game container, and damaged input.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <random>

#include "data/checked_archives.h"
#include "data/russian_translation.h"
#include "support/data/cc_archive_file.h"
#include "support/data/error_text.h"
#include "support/data/raw_image.h"
#include "support/data/russian_folder.h"
#include "support/host/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using kestrin::CheckedInstalledArchive;
using kestrin::InitialHollinArchive;
using kestrin::ReadOnlyDataFile;
using kestrin::UmbrMetadataArchive;
using kestrin::VornArchiveRole;
using kestrin::test::Bytes;
using kestrin::test::bytesOf;
using kestrin::test::CcMember;
using kestrin::test::ccArchive;
using kestrin::test::messageOf;

// Opens archives from files in a temporary folder and checks what is admitted, what is refused and
// which bytes the members return. Admission reads the whole source once and checks index and
// extents, so later reads depend on the admitted bytes and no longer on the file. A translation
// can be given along, which then replaces the payload of certain members when they are read. The
// plain New Game container is built straight from bytes and has its own rules and messages. The
// helper here takes ownership of a member stream and reports a null one as a failure.
Bytes readMember(Common::SeekableReadStream* stream) {
    std::unique_ptr<Common::SeekableReadStream> owned(stream);
    if (!owned) {
        ADD_FAILURE() << "no stream";
        return {};
    }
    Bytes bytes(static_cast<std::size_t>(owned->size()));
    if (!bytes.empty()) {
        EXPECT_EQ(owned->read(bytes.data(), static_cast<std::uint32_t>(bytes.size())), bytes.size());
    }
    return bytes;
}

// The '\0' separator means that the text is not split into folders; it stays one single name.
Common::Path name(const char* text) { return Common::Path(text, '\0'); }

class CheckedArchiveTest : public ::testing::Test {
protected:
    // Writes or replaces a file in the test folder. Calling it again with the same name changes a
    // file that an archive was opened from, which several tests rely on.
    fs::path put(const std::string& file, const Bytes& bytes) {
        const fs::path path = temp_.path() / file;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    ReadOnlyDataFile source(const std::string& file, const Bytes& bytes) {
        return ReadOnlyDataFile::plain(put(file, bytes));
    }
    // Uses the file name bad.cc each time, and refusals end with the identity of the file. An
    // expected text must therefore be built from that same path.
    std::string admissionMessage(const Bytes& bytes) {
        const ReadOnlyDataFile file = source("bad.cc", bytes);
        return messageOf([&] { CheckedInstalledArchive(file, VornArchiveRole::Vorn, nullptr); });
    }

    kestrin::test::TempFolder temp_;
};

// Null as the translation means that members are served as decoded, with no substitution.
TEST_F(CheckedArchiveTest, servesDecodedMembersThatOutliveTheArchive) {
    const Bytes image = ccArchive({CcMember("abc", "hello"), CcMember("empty", ""),
                                   CcMember("2a0c", Bytes{0x00, 0x35, 0xFF})});
    auto archive = std::make_unique<CheckedInstalledArchive>(source("vorn.cc", image), VornArchiveRole::Vorn,
                                                             nullptr);
    EXPECT_EQ(archive->role(), VornArchiveRole::Vorn);
    EXPECT_EQ(readMember(archive->createReadStreamForMember(name("ABC"))), bytesOf("hello"));
    EXPECT_EQ(readMember(archive->createReadStreamForMember(name("empty"))), Bytes{});
    EXPECT_EQ(archive->createReadStreamForMember(name("missing")), nullptr);
    EXPECT_TRUE(archive->hasFile(name("2A0C")));
    Common::ArchiveMemberList list;
    EXPECT_EQ(archive->listMembers(list), 0);

    // The stream is taken before the archive is destroyed and read afterwards, so it must own its
    // bytes or share them; a bare pointer into the archive would dangle here.
    std::unique_ptr<Common::SeekableReadStream> kept(archive->createReadStreamForMember(name("2a0c")));
    archive.reset();
    EXPECT_EQ(readMember(kept.release()), (Bytes{0x00, 0x35, 0xFF}));
}

TEST_F(CheckedArchiveTest, readsAnArchiveWrittenByHandInTheStoredForm) {
    // One entry, id 0x0041 (the name "a"), offset 10, size 3, as the game
    // stores it: the index bytes 41 00 0A 00 00 03 00 00 scrambled with the
    // key 0xAC growing by 0x67, and the payload "hey" XORed with 0x35.
    const Bytes image = {0x01, 0x00,                                      // count
                         0x65, 0x7B, 0x24, 0xC7, 0x2E, 0x15, 0xBA, 0xE0,  // entry 0
                         0x5D, 0x50, 0x4C};                               // payload
    // To decode a byte, rotate it left by 2 and add its key: 0x65 becomes 0x95, and 0x95 + 0xAC =
    // 0x141, which is 0x41 in eight bits. The first payload byte is 0x5D ^ 0x35 = 0x68, the letter
    // h.
    const CheckedInstalledArchive archive(source("hand.cc", image), VornArchiveRole::Vorn, nullptr);
    ASSERT_EQ(archive.index().size(), 1u);
    EXPECT_EQ(archive.index()[0]._id, 0x0041);
    EXPECT_EQ(archive.index()[0]._offset, 10u);
    EXPECT_EQ(archive.index()[0]._size, 3u);
    EXPECT_EQ(readMember(archive.createReadStreamForMember(name("A"))), bytesOf("hey"));

    // The stored reserved byte 0xE0 is the one value that decodes to zero there.
    Bytes reserved = image;
    // Byte 9 is the last of the record, with the key 0xAC + 7 * 0x67, which is 0x7D in eight bits.
    // 0xE0 rotated gives 0x83 and 0x83 + 0x7D wraps to 0, while 0xE1 gives 0x87 and ends at 4.
    reserved[9] = 0xE1;
    const std::string message = admissionMessage(reserved);
    EXPECT_EQ(message, "Invalid CC reserved index byte: " + ReadOnlyDataFile::plain(temp_.path() / "bad.cc").identity());
}

TEST_F(CheckedArchiveTest, readsThroughARawDiscImageExtent) {
    // The archive lies in the user data of a raw MODE1/2352 track, after a
    // sector of other data, and spans sector boundaries.
    Bytes big(3000);
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<std::uint8_t>(i);
    }
    // The image has 2 + 16 + 5 + 3000 = 3023 bytes. Starting at user byte 2048 it fills the second
    // sector of the track and runs on into the third, so one member crosses the boundary.
    const Bytes image = ccArchive({CcMember("abc", "hello"), CcMember("big", big)});
    const std::string track =
        kestrin::test::rawMode1Track(std::string(2048, 'x') + kestrin::test::textOf(image));
    ReadOnlyDataFile file;
    file.path = put("disc.bin", bytesOf(track));
    file.mode = ReadOnlyDataFile::RawMode1;
    // The offset counts user data, not raw bytes: 2048 skips exactly one sector, although that
    // sector takes 2352 bytes in the file. In the same way, size is the length of the archive and
    // fileSize that of the raw track.
    file.extentOffset = 2048;
    file.size = image.size();
    file.fileSize = track.size();
    CheckedInstalledArchive archive(file, VornArchiveRole::Intro, nullptr);
    EXPECT_EQ(readMember(archive.createReadStreamForMember(name("big"))), big);
}

// The good image is 2 + 16 bytes of index and two payload bytes, 20 in all. Each case breaks a
// single rule, and the message must name that rule and the file. Unlike the base class, admission
// refuses a doubled id anywhere in the index, even if nobody asks for it.
TEST_F(CheckedArchiveTest, admissionRefusesBrokenIndexesAndMembersTheFileCannotHold) {
    const Bytes good = ccArchive({CcMember("a", "1"), CcMember("b", "2")});
    Bytes reserved = good;
    kestrin::test::setReservedByte(reserved, 1, 0x80);
    CcMember overlap("b", "2");
    overlap.offset = 17;  // the last index byte
    CcMember offsetPast("b", "");
    // The size is 0, so this shows that an offset past the end is refused even when there is
    // nothing to read.
    offsetPast.offset = 0xFFFFFF;
    CcMember sizePast("b", "2");
    // The payload is the single byte at 19, so a size of 2 would end at 21, one past the file.
    sizePast.size = 2;
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {Bytes{}, "Truncated CC count: "},
        {Bytes{0x01}, "Truncated CC count: "},
        {Bytes{0x00, 0x00, 0x01, 0x02}, "Invalid CC index extent: "},
        {Bytes(good.begin(), good.begin() + 17), "Invalid CC index extent: "},
        {reserved, "Invalid CC reserved index byte: "},
        {ccArchive({CcMember("a", "1"), CcMember("b", "2"), CcMember::withId(0x41, bytesOf("3"))}),
         "Ambiguous CC member ID: "},
        // The index alone, or one payload byte short, is a damaged archive.
        {Bytes(good.begin(), good.begin() + 18), "CC member payload is truncated: "},
        {Bytes(good.begin(), good.end() - 1), "CC member payload is truncated: "},
        {ccArchive({CcMember("a", "1"), sizePast}), "CC member payload is truncated: "},
        {ccArchive({CcMember("a", "1"), offsetPast}), "CC member payload is truncated: "},
        {ccArchive({CcMember("a", "1"), overlap}), "CC member overlaps archive index: "},
    };
    for (const auto& c : cases) {
        const ReadOnlyDataFile file = source("bad.cc", c.bytes);
        EXPECT_EQ(admissionMessage(c.bytes), c.message + file.identity());
        // The exception type matters as well as the text, so that a caller can tell a damaged
        // archive from other errors.
        EXPECT_THROW(CheckedInstalledArchive(file, VornArchiveRole::Vorn, nullptr), kestrin::VornDamagedArchive);
    }
    // An empty member at the very end of the file is inside it.
    CcMember atEnd("atend", "");
    // Without a payload the member's offset equals the file size. That is still allowed for size
    // 0, whereas a larger offset is not.
    atEnd.writePayload = false;
    const CheckedInstalledArchive archive(source("end.cc", ccArchive({CcMember("a", "1"), atEnd})),
                                          VornArchiveRole::Vorn, nullptr);
    EXPECT_EQ(readMember(archive.createReadStreamForMember(name("atend"))), Bytes{});
}

// 0xFFFF entries is the most the 16-bit count can state. The ids run from 0 to 0xFFFE without
// repeats, and every member is empty, so the file is index only: 2 + 8 * 65535 = 524282 bytes.
TEST_F(CheckedArchiveTest, admitsManyEntriesWithDistinctIds) {
    std::vector<CcMember> members;
    for (std::uint32_t id = 0; id < 0xFFFF; ++id) {
        members.push_back(CcMember::withId(static_cast<std::uint16_t>(id), {}));
    }
    const CheckedInstalledArchive archive(source("many.cc", ccArchive(members)), VornArchiveRole::Vorn, nullptr);
    EXPECT_EQ(archive.index().size(), 0xFFFFu);
}

// The archive reads its source whole when it is made and serves every member
// from those bytes: the file rewritten (index or payload), cut short or gone
// afterwards changes nothing a read returns.
TEST_F(CheckedArchiveTest, servesTheBytesItAdmittedWhateverBecomesOfTheFile) {
    const Bytes image = ccArchive({CcMember("abc", "hello"), CcMember("def", "world")});
    const fs::path path = put("vorn.cc", image);
    const CheckedInstalledArchive archive(ReadOnlyDataFile::plain(path), VornArchiveRole::Vorn, nullptr);
    // The archive's own file record must report that the source has been read in.
    EXPECT_TRUE(archive.file().admitted());

    Bytes otherIndex = image;
    // Byte 5 is the middle byte of the first entry's offset, so a reader that loaded the index
    // again would look for "abc" in the wrong place.
    otherIndex[5] ^= 0x01;
    Bytes otherPayload = image;
    otherPayload.back() ^= 0x01;
    // The changes run in this order and build on each other. Removal has to come last, because
    // resize_file needs the file to exist.
    const std::vector<std::function<void()>> changes = {
        [&] { put("vorn.cc", otherIndex); },
        [&] { put("vorn.cc", otherPayload); },
        [&] { fs::resize_file(path, 3); },
        [&] { fs::remove(path); },
    };
    // Both members are read after every change. The first change moves only the first entry and
    // the second alters only the last payload byte, so a single member would not show both.
    for (std::size_t k = 0; k < changes.size(); ++k) {
        changes[k]();
        EXPECT_EQ(readMember(archive.createReadStreamForMember(name("abc"))), bytesOf("hello")) << k;
        EXPECT_EQ(readMember(archive.createReadStreamForMember(name("def"))), bytesOf("world")) << k;
    }
}

// Detection proves an index without reading the members: over a disc image
// whose sector after the index is broken the index passes, while admitting
// the archive reads every sector through the sector checks and refuses it.
TEST_F(CheckedArchiveTest, anIndexCheckReadsOnlyTheIndexWhileAdmissionReadsEverySector) {
    // The index takes 2 + 8 * 4 = 34 bytes and lies in the first sector, while the payloads of
    // 12000 bytes reach into the sixth.
    std::vector<CcMember> members;
    for (int k = 0; k < 4; ++k) members.push_back(CcMember::withId(static_cast<std::uint16_t>(k), Bytes(3000, 'a')));
    const Bytes image = ccArchive(members);
    std::string track = kestrin::test::rawMode1Track(std::string(image.begin(), image.end()));
    // A raw sector begins with 12 sync bytes and 3 address bytes, so byte 15 holds the mode.
    // Sectors count from 0, so 3 is the fourth.
    track[kestrin::test::kRawSector * 3 + 15] = 0x02;  // the fourth sector's mode byte
    ReadOnlyDataFile file;
    file.path = put("disc.bin", Bytes(track.begin(), track.end()));
    file.mode = ReadOnlyDataFile::RawMode1;
    file.size = image.size();
    file.fileSize = track.size();

    // messageOf returns this text when the call did not throw, so here it means that the index was
    // accepted.
    EXPECT_EQ(messageOf([&] { CheckedInstalledArchive::checkIndex(file); }), "(no exception)");
    EXPECT_EQ(messageOf([&] { CheckedInstalledArchive(file, VornArchiveRole::Vorn, nullptr); }),
              "Invalid MODE1/2352 sync or mode: " + file.identity());
    // The index check refuses what admission refuses in the index, in its words.
    Bytes noCount = image;
    // With a count of 0 the index would end after two bytes, but the file goes on, which is an
    // error of the index.
    noCount[0] = noCount[1] = 0;
    const ReadOnlyDataFile broken = source("bad.cc", noCount);
    // Both messages contain the file's identity. They can be equal only because admissionMessage
    // writes the same bytes to the same bad.cc.
    EXPECT_EQ(messageOf([&] { CheckedInstalledArchive::checkIndex(broken); }), admissionMessage(noCount));
}

// The limit is inclusive: a member of 100 bytes passes with 100 and is refused with 99. Too large
// a member throws, whereas an absent one gives nullopt, so callers must handle the two separately.
TEST_F(CheckedArchiveTest, metadataReadsAreLimited) {
    const Bytes image = ccArchive({CcMember("mae.vrn", Bytes(100, 'm'))});
    const fs::path path = put("umbr.cc", image);
    const UmbrMetadataArchive archive(ReadOnlyDataFile::plain(path), nullptr);
    EXPECT_EQ(archive.role(), VornArchiveRole::Umbr);
    EXPECT_EQ(archive.readMetadataChecked("mae.vrn", 100), Bytes(100, 'm'));
    EXPECT_EQ(messageOf([&] { archive.readMetadataChecked("mae.vrn", 99); }), "Oversized UMBR.CC/mae.vrn");
    // The source is not read again, absent member or not.
    fs::remove(path);
    EXPECT_EQ(archive.readMetadataChecked("absent.vrn", 100), std::nullopt);
    EXPECT_EQ(archive.readMetadataChecked("mae.vrn", 100), Bytes(100, 'm'));
}

class CheckedArchiveRussianTest : public CheckedArchiveTest {
protected:
    // Writes a complete translation folder below the test folder and opens it. The list of files
    // returned by write is handed on to open, so both calls must name the same folder.
    std::shared_ptr<const kestrin::VornRussianTranslation> openTranslation() {
        const auto files = kestrin::test::RussianFolder{}.write(temp_.path() / "ru");
        return kestrin::VornRussianTranslation::open(temp_.path() / "ru", files);
    }
};

// Goes through every table row of each role. A row with a name must return what the translation
// makes of the CD payload, or the CD payload itself if there is no substitute. A row without a
// name keeps the CD bytes, and so does a member that is missing from the table.
TEST_F(CheckedArchiveRussianTest, servesMergedMembersAndKeepsTheRest) {
    const auto translation = openTranslation();
    for (VornArchiveRole role : {VornArchiveRole::Vorn, VornArchiveRole::Umbr, VornArchiveRole::Intro}) {
        auto members = kestrin::test::cdMembers(role);
        members.push_back(CcMember("maze.pty", "cd only"));
        const CheckedInstalledArchive archive(source("cd.cc", ccArchive(members)), role, translation);
        for (const auto& row : kestrin::vornRussianEntries(role)) {
            char byId[5];
            // Four hex digits are taken as the id itself, which is the way to reach a row that has
            // no name. The buffer holds the four digits and the end mark.
            std::snprintf(byId, sizeof byId, "%04X", row.id);
            const Bytes served =
                readMember(archive.createReadStreamForMember(name(row.name[0] != '\0' ? row.name : byId)));
            const Bytes cd = kestrin::test::cdPayload(row);
            if (row.name[0] == '\0') {
                ASSERT_EQ(served, cd) << "kept CD member " << byId;
                continue;
            }
            // The test asks the translation directly with the same role, id and CD bytes, so it
            // compares the archive with the merge rule and not with a fixed text.
            const auto expected = translation->substitute(role, row.id, cd);
            ASSERT_EQ(served, expected ? *expected : cd) << row.name;
        }
        EXPECT_EQ(readMember(archive.createReadStreamForMember(name("maze.pty"))), bytesOf("cd only"));
    }
    // Spot checks of what the merge produced.
    const CheckedInstalledArchive intro(source("intro.cc", ccArchive(kestrin::test::cdMembers(VornArchiveRole::Intro))),
                                        VornArchiveRole::Intro, translation);
    EXPECT_EQ(readMember(intro.createReadStreamForMember(name("fnt"))).size(), 8704u);
    // The length 15 is given because the text has 14 characters and the closing zero belongs to
    // the member.
    EXPECT_EQ(readMember(intro.createReadStreamForMember(name("special.bin"))), bytesOf(std::string("ru special.bin\0", 15)));
}

// The CD text "en" is one string. The other text has the same three bytes of length, but its
// second zero ends an additional empty string, so sizes alone would not tell the two apart.
TEST_F(CheckedArchiveRussianTest, asksTheTranslationOncePerMemberAndCachesNoRefusal) {
    const auto translation = openTranslation();
    const Bytes cdText = bytesOf(std::string("en\0", 3));
    const Bytes wrongText = bytesOf(std::string("e\0\0", 3));  // same size, one string more
    const auto image = [&](const Bytes& text) {
        return ccArchive({CcMember("special.bin", text), CcMember("other", "x")});
    };
    // Opened while the file still holds the valid text, so its first read gets the Russian member.
    const CheckedInstalledArchive archive(source("intro.cc", image(cdText)), VornArchiveRole::Intro, translation);
    const Bytes russian = readMember(archive.createReadStreamForMember(name("special.bin")));
    EXPECT_EQ(russian, bytesOf(std::string("ru special.bin\0", 15)));

    // The CD payload now breaks the rule, but the answer was kept.
    put("intro.cc", image(wrongText));
    EXPECT_EQ(readMember(archive.createReadStreamForMember(name("special.bin"))), russian);

    // A fresh archive asks again and is refused; the refusal is not kept, so
    // each read asks again, and other members still read.
    const CheckedInstalledArchive fresh(ReadOnlyDataFile::plain(temp_.path() / "intro.cc"), VornArchiveRole::Intro,
                                        translation);
    const std::string refusal = "Russian string table entry does not keep the CD structure: string count differs";
    // The call throws before delete gets a pointer. Should it return a stream by mistake, delete
    // frees it and the text comparison fails.
    EXPECT_EQ(messageOf([&] { delete fresh.createReadStreamForMember(name("special.bin")); }), refusal);
    EXPECT_EQ(messageOf([&] { delete fresh.createReadStreamForMember(name("special.bin")); }), refusal);
    // A refused member must not make the rest of the archive unusable.
    EXPECT_EQ(readMember(fresh.createReadStreamForMember(name("other"))), bytesOf("x"));
}

// The false argument writes payloads without the 0x35 step, as this archive returns them
// undecoded. An empty member gives an empty stream, while an absent one gives null.
TEST(InitialHollinArchive, servesPlainMembersAsViews) {
    const Bytes container = ccArchive({CcMember("maze.pty", "party"), CcMember("maze.chr", Bytes(354, 'c')),
                                       CcMember::withId(0x1234, bytesOf("first")), CcMember("zero", "")},
                                      false);
    const InitialHollinArchive archive(container);
    EXPECT_EQ(readMember(archive.createReadStreamForMember(name("MAZE.PTY"))), bytesOf("party"));
    EXPECT_EQ(readMember(archive.createReadStreamForMember(name("maze.chr"))), Bytes(354, 'c'));
    EXPECT_EQ(readMember(archive.createReadStreamForMember(name("zero"))), Bytes{});
    EXPECT_EQ(archive.createReadStreamForMember(name("absent")), nullptr);
}

// A doubled id is accepted here and the first entry wins, whereas CheckedInstalledArchive refuses
// such an index. The name "1234" is four hex digits and so stands for the id 0x1234.
TEST(InitialHollinArchive, takesTheFirstOfDoubledIds) {
    const Bytes container = ccArchive(
        {CcMember::withId(0x1234, bytesOf("first")), CcMember::withId(0x1234, bytesOf("second"))}, false);
    const InitialHollinArchive archive(container);
    EXPECT_EQ(readMember(archive.createReadStreamForMember(name("1234"))), bytesOf("first"));
}

// The good container has 18 index bytes and 4 payload bytes, 22 in all. Messages carry no file
// identity, because the container comes from memory. One without members is refused as well.
TEST(InitialHollinArchive, refusesBrokenContainers) {
    const Bytes good = ccArchive({CcMember("a", "12"), CcMember("b", "34")}, false);
    Bytes reserved = good;
    kestrin::test::setReservedByte(reserved, 0, 1);
    CcMember pastEnd("b", "34");
    // The second payload starts at 20, so a size of 3 would end at 23, one byte past the
    // container.
    pastEnd.size = 3;
    CcMember inIndex("b", "34");
    // Byte 17 is the last one of the index; payloads may start at 18 at the earliest.
    inIndex.offset = 17;
    CcMember farOffset("b", "34");
    farOffset.offset = 0xFFFFFF;
    // Even an empty member must have its offset inside the container.
    farOffset.size = 0;
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {Bytes{0x01}, "Truncated Hollin initial container"},
        {Bytes{0x00, 0x00}, "Invalid Hollin initial index"},
        {Bytes(good.begin(), good.begin() + 17), "Invalid Hollin initial index"},
        {reserved, "Invalid reserved Hollin initial index byte"},
        {ccArchive({CcMember("a", "12"), pastEnd}, false), "Resource outside Hollin initial container"},
        {ccArchive({CcMember("a", "12"), inIndex}, false), "Resource outside Hollin initial container"},
        {ccArchive({CcMember("a", "12"), farOffset}, false), "Resource outside Hollin initial container"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { InitialHollinArchive archive(c.bytes); }), c.message);
    }
    // An entry ending exactly at the last byte is inside.
    CcMember exact("b", "34");
    // The offset is 22 - 2 = 20 and the size 2, so the member ends at 22, exactly the container's
    // size. The bound must accept equality.
    exact.offset = static_cast<std::uint32_t>(good.size() - 2);
    EXPECT_EQ(messageOf([&] { InitialHollinArchive archive(ccArchive({CcMember("a", "12"), exact}, false)); }),
              "(no exception)");
}

TEST_F(CheckedArchiveTest, survivesRandomArchives) {
    // Seeded so that a failure replays. Valid headers with random entries, and
    // plain noise, must only ever be refused with a message.
    std::mt19937 random(99);
    for (int round = 0; round < 300; ++round) {
        Bytes bytes(random() % 200);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        // Two rounds out of three get a count from 1 to 8 with a zero high byte, so that some
        // images pass the index checks and reach the extent checks. The third stays plain noise.
        if (bytes.size() >= 2 && round % 3 != 0) {
            const std::size_t count = 1 + random() % 8;
            bytes[0] = static_cast<std::uint8_t>(count);
            bytes[1] = 0;
            // Only records lying wholly inside the buffer are touched: the last byte of record j
            // is at 2 + 8 * j + 7. The helper stores the value that decodes to 0 there.
            for (std::size_t j = 0; j < count && 2 + 8 * j + 7 < bytes.size(); ++j) {
                kestrin::test::setReservedByte(bytes, j, 0);
            }
        }
        const ReadOnlyDataFile file = source("noise.cc", bytes);
        std::unique_ptr<CheckedInstalledArchive> archive;
        try {
            archive = std::make_unique<CheckedInstalledArchive>(file, VornArchiveRole::Vorn, nullptr);
        } catch (const std::runtime_error&) {
            // A refusal is a valid outcome and ends the round. An exception of another type would
            // escape and fail the test.
            continue;
        }
        // Every entry of an admitted archive is asked for by its id written as four hex digits.
        // The stream must exist and have the size given in the index.
        for (const auto& entry : archive->index()) {
            char id[5];
            std::snprintf(id, sizeof id, "%04X", entry._id);
            try {
                std::unique_ptr<Common::SeekableReadStream> stream(archive->createReadStreamForMember(name(id)));
                ASSERT_TRUE(stream);
                EXPECT_EQ(stream->size(), entry._size);
            } catch (const std::runtime_error&) {
            }
        }
        try {
            InitialHollinArchive container(bytes);
        } catch (const std::runtime_error&) {
        }
    }
}

}  // namespace
