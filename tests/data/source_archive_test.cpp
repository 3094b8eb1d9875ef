// The raw installed archives in the search set: names, listing, the Russian
// refusal, the raw stream's seeks and the runtime's registration.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "common/file.h"
#include "data/russian_translation.h"
#include "data/source_archive.h"
#include "support/data/error_text.h"
#include "support/data/russian_folder.h"
#include "support/host/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using kestrin::GameInstallation;
using kestrin::ReadOnlyDataFile;
using kestrin::SourceArchive;
using kestrin::test::messageOf;

// Builds small installations in a temporary folder. As a fixture member, temp_ outlives the
// archives and streams that a test creates, so their files stay in place while they are in use.
class SourceArchiveTest : public ::testing::Test {
protected:
    ReadOnlyDataFile file(const std::string& name, const std::string& bytes) {
        const fs::path path = temp_.path() / name;
        // The unnamed stream closes at the end of the statement, so the content is on disk before
        // the path is wrapped.
        std::ofstream(path, std::ios::binary) << bytes;
        return ReadOnlyDataFile::plain(path);
    }
    // The optional archives are left at their default when not asked for, which is how an
    // installation says that it lacks them. Vorn is present in each one.
    GameInstallation installation(bool umbr = true, bool intro = true) {
        GameInstallation result;
        result.vorn = file("VORN.CC", "vorn bytes");
        if (umbr) {
            // The Umbrane archive is given as a path and the other two as ReadOnlyDataFile, so the
            // tests cover both ways of supplying a source.
            result.umbrPath = temp_.path() / "UMBR.CC";  // a plain path only
            std::ofstream(result.umbrPath, std::ios::binary) << "umbr";
        }
        if (intro) {
            result.intro = file("INTRO.CC", "intro");
        }
        return result;
    }
    // Takes ownership of the stream, since createReadStreamForMember hands out a pointer that its
    // caller must delete. Owning it before the read frees it even if the read throws. The stream
    // must not be null.
    static std::string readAll(Common::SeekableReadStream* stream) {
        std::unique_ptr<Common::SeekableReadStream> owned(stream);
        std::string text(static_cast<std::size_t>(owned->size()), '\0');
        EXPECT_EQ(owned->read(text.data(), static_cast<std::uint32_t>(text.size())), text.size());
        return text;
    }

    kestrin::test::TempFolder temp_;
};

TEST_F(SourceArchiveTest, offersTheArchivesByLowerCaseBaseName) {
    const SourceArchive archive(installation());
    // Only the last path component counts, in any case: "some/dir/Vorn.cc" finds the same archive
    // as "vorn.cc".
    for (const char* yes : {"VORN.CC", "vorn.cc", "some/dir/Vorn.cc", "UMBR.cc", "intro.CC"}) {
        EXPECT_TRUE(archive.hasFile(Common::Path(yes))) << yes;
        EXPECT_TRUE(archive.getMember(Common::Path(yes))) << yes;
    }
    // The whole base name must match: an added suffix, a lost extension or a different one finds
    // nothing. An unknown name yields a null stream and no exception.
    for (const char* no : {"vorn.cc.bak", "gfx/x/image00.png", "vorn", "world/vorn.dat"}) {
        EXPECT_FALSE(archive.hasFile(Common::Path(no))) << no;
        EXPECT_FALSE(archive.getMember(Common::Path(no))) << no;
        EXPECT_EQ(archive.createReadStreamForMember(Common::Path(no)), nullptr) << no;
    }
    EXPECT_EQ(readAll(archive.createReadStreamForMember(Common::Path("VORN.CC"))), "vorn bytes");
    EXPECT_EQ(readAll(archive.createReadStreamForMember(Common::Path("umbr.cc"))), "umbr");
    EXPECT_EQ(readAll(archive.createReadStreamForMember(Common::Path("Intro.cc"))), "intro");
}

TEST_F(SourceArchiveTest, listsOnlyTheSuppliedArchivesInOrder) {
    const struct {
        bool umbr, intro;
        std::vector<std::string> names;
    } cases[] = {
        {true, true, {"vorn.cc", "umbr.cc", "intro.cc"}},
        {false, true, {"vorn.cc", "intro.cc"}},
        {false, false, {"vorn.cc"}},
    };
    for (const auto& c : cases) {
        const SourceArchive archive(installation(c.umbr, c.intro));
        Common::ArchiveMemberList list;
        // The return value is the number of members added and must agree with the list itself.
        EXPECT_EQ(archive.listMembers(list), static_cast<int>(c.names.size()));
        std::vector<std::string> names;
        for (const auto& member : list) {
            names.push_back(member->getName().c_str());
        }
        // Names come out in lower case although the files on disk are in upper case. An archive
        // that is left out does not disturb the order of the rest.
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(archive.hasFile(Common::Path("umbr.cc")), c.umbr);
    }
}

TEST_F(SourceArchiveTest, refusesRawArchivesWhileRussianIsActive) {
    GameInstallation withRussian = installation();
    const auto files = kestrin::test::RussianFolder{}.write(temp_.path() / "ru");
    // Setting translation is all that makes Russian active; the archive files themselves are the
    // same as in the other tests.
    withRussian.translation = kestrin::VornRussianTranslation::open(temp_.path() / "ru", files);
    const SourceArchive archive(withRussian);
    // The archives can still be found and listed while Russian is active; only opening a stream is
    // refused.
    EXPECT_TRUE(archive.hasFile(Common::Path("VORN.CC")));
    EXPECT_TRUE(archive.getMember(Common::Path("intro.cc")));
    // The call is expected to throw before delete gets a pointer; if it did return a stream,
    // delete would free it. The message uses the lower-case base name, not the spelling asked for.
    EXPECT_EQ(messageOf([&] { delete archive.createReadStreamForMember(Common::Path("VORN.CC")); }),
              "Raw archive vorn.cc is not readable while Russian is active");
    EXPECT_EQ(messageOf([&] { delete archive.createReadStreamForMember(Common::Path("intro.cc")); }),
              "Raw archive intro.cc is not readable while Russian is active");
    // The name is looked up before the refusal, so an unknown file still gives null while Russian
    // is active.
    EXPECT_EQ(archive.createReadStreamForMember(Common::Path("other.cc")), nullptr);
}

TEST_F(SourceArchiveTest, rawStreamSeeksStayInsideTheSource) {
    const SourceArchive archive(installation());
    std::unique_ptr<Common::SeekableReadStream> stream(archive.createReadStreamForMember(Common::Path("vorn.cc")));
    ASSERT_EQ(stream->size(), 10);
    EXPECT_FALSE(stream->eos());

    // Whence is 0 for the start, 1 for the current position and 2 for the end. Position 10, just
    // after the last byte, is allowed, and the stream reports its end there without a read having
    // failed.
    EXPECT_TRUE(stream->seek(0, 2));
    EXPECT_EQ(stream->pos(), 10);
    EXPECT_TRUE(stream->eos());

    const struct {
        std::int64_t offset;
        int whence;
    } refused[] = {
        {1, 2}, {-1, 0}, {11, 0}, {-11, 2}, {0, 3}, {0, -1},
        {std::numeric_limits<std::int64_t>::max(), 2}, {std::numeric_limits<std::int64_t>::min(), 1},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(stream->seek(r.offset, r.whence)) << r.offset << " " << r.whence;
        EXPECT_EQ(stream->pos(), 10) << "a failed seek moves nothing";
    }
    // 10 - 4 = 6, the "y" of "vorn bytes". Only four bytes remain, so a request for eight returns
    // four.
    EXPECT_TRUE(stream->seek(-4, 1));
    char buffer[8] = {};
    EXPECT_EQ(stream->read(buffer, 8), 4u);
    EXPECT_EQ(std::string(buffer, 4), "ytes");
    EXPECT_TRUE(stream->seek(5, 0));
    EXPECT_EQ(stream->readByte(), 'b');
    // Neither a refused seek nor a read cut short by the end counts as an error; the flag is for
    // failures of the source.
    EXPECT_FALSE(stream->err());
}

TEST_F(SourceArchiveTest, readFailuresMarkTheStream) {
    const SourceArchive archive(installation());
    // The stream is opened while the file still has 10 bytes, so it goes on expecting that length
    // after the file is cut to one.
    std::unique_ptr<Common::SeekableReadStream> stream(archive.createReadStreamForMember(Common::Path("vorn.cc")));
    // The file changes size under the open stream's description.
    std::ofstream(temp_.path() / "VORN.CC", std::ios::binary | std::ios::trunc) << "v";
    char buffer[10];
    std::string failure;
    // The failure must show twice: as an exception from read and as the stream's error flag, which
    // stays set until clearErr. The text is kept so that the test can also fail when nothing is
    // thrown.
    try {
        stream->read(buffer, 10);
    } catch (const std::runtime_error& e) {
        failure = e.what();
    }
    ASSERT_FALSE(failure.empty()) << "the source read a shortened file without an error";
    EXPECT_TRUE(stream->err());
    stream->clearErr();
    EXPECT_FALSE(stream->err());
}

TEST_F(SourceArchiveTest, runtimeRegistersTheArchiveForItsLifetime) {
    // SearchMan is shared by the whole process. Archives left by another test could answer for
    // these names and hide a failed registration or removal.
    SearchMan.clear();
    {
        // The inner block ends the runtime's life before the last two checks, so they see what its
        // destructor leaves behind. The file opened below is declared later and is therefore
        // closed first.
        const kestrin::VeltraRuntime runtime(installation());
        ASSERT_TRUE(SearchMan.hasArchive("kestrin_input"));
        EXPECT_TRUE(Common::File::exists(Common::Path("VORN.CC")));
        Common::File file;
        // Opens by name through the search set, which shows that the archive is consulted and not
        // just registered. The size 5 is the length of "intro".
        ASSERT_TRUE(file.open(Common::Path("intro.cc")));
        EXPECT_EQ(file.size(), 5);
        EXPECT_FALSE(Common::File::exists(Common::Path("gfx/x/image00.png")));
    }
    EXPECT_FALSE(SearchMan.hasArchive("kestrin_input"));
    EXPECT_FALSE(Common::File::exists(Common::Path("VORN.CC")));
}

}  // namespace
