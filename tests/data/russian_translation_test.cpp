// Opening a Russian translation folder: the substitution tables, file
// identification by name, size and CRC-32 (stand-ins and the release's own
// sizes), the copied members and substitution through the merge rules.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "common/path.h"
#include "data/cc_archive.h"
#include "data/russian_translation.h"
#include "support/data/crc_forge.h"
#include "support/data/error_text.h"
#include "support/data/russian_folder.h"
#include "support/host/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using kestrin::VornArchiveRole;
using kestrin::VornLayerFormat;
using kestrin::VornRussianTranslation;
using kestrin::VornTranslationError;
using kestrin::vornRussianEntries;
using kestrin::test::Bytes;
using kestrin::test::CcMember;
using kestrin::test::messageOf;
using kestrin::test::RussianFolder;

// The '\0' separator keeps the whole name as one path component, so no character in it is taken
// for a directory break. The id comes from the archive class's own conversion, so the checks below
// compare the tables with the ids used for lookups and not with a second copy of the rule.
std::uint16_t memberId(const char* name) {
    return KV::Shared::Vorn::BaseCCArchive::convertNameToId(Common::Path(name, '\0'));
}

// Linear search by exact, case-sensitive name; the first match wins. The pointer refers to a row
// inside the table that vornRussianEntries returns by reference, so nothing is copied or owned
// here. An unlisted name gives nullptr, which the absent-name checks rely on; callers that
// dereference the result at once must name a listed row.
const kestrin::VornLayerEntry* rowNamed(VornArchiveRole role, const std::string& name) {
    for (const auto& row : vornRussianEntries(role)) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

TEST(RussianTables, holdTheListedRowsWithIdsOfTheirNames) {
    // The row counts are written out by hand, 491 in all, so a row dropped from or added to a
    // table fails here even when its id is right.
    const struct {
        VornArchiveRole role;
        std::size_t rows;
    } tables[] = {{VornArchiveRole::Vorn, 105}, {VornArchiveRole::Umbr, 379}, {VornArchiveRole::Intro, 7}};
    for (const auto& t : tables) {
        const auto& rows = vornRussianEntries(t.role);
        EXPECT_EQ(rows.size(), t.rows);
        // Maps each id to the first row that carries it. emplace leaves an existing entry alone,
        // so on a duplicate id the iterator still leads to the earlier row and the two can be
        // compared.
        std::map<std::uint16_t, const kestrin::VornLayerEntry*> ids;
        for (const auto& row : rows) {
            const auto [first, added] = ids.emplace(row.id, &row);
            if (!added) {
                // Names whose ids collide must share one merge rule, so it
                // does not matter which row answers.
                const auto isString = [](VornLayerFormat f) {
                    return f == VornLayerFormat::EventText || f == VornLayerFormat::MapName ||
                           f == VornLayerFormat::StringTable;
                };
                EXPECT_TRUE(isString(row.format) && isString(first->second->format))
                    << row.name << " and " << first->second->name;
            }
            // A row with an empty name offers nothing to compute an id from, so its id cannot be
            // cross-checked. Such a row is accepted only as KeptCd.
            if (row.name[0] != '\0') {
                EXPECT_EQ(row.id, memberId(row.name)) << row.name;
            } else {
                EXPECT_EQ(row.format, VornLayerFormat::KeptCd);
            }
        }
    }
    // Comparing addresses shows that the role cast from 7 gets the very Intro table, not an equal
    // copy: the lookup falls back to it instead of failing.
    EXPECT_EQ(&vornRussianEntries(static_cast<VornArchiveRole>(7)), &vornRussianEntries(VornArchiveRole::Intro));

    // The one collision of the tables: both are string members.
    EXPECT_EQ(memberId("spells.vrn"), memberId("vorn0069.txt"));

    // operator[] starts a format at zero, so one without rows fails as a count of 0. The four
    // counts below add up to 365 of the 379 rows; the other 14 use formats not counted here,
    // MirrorList among them.
    std::map<VornLayerFormat, int> umbrFormats;
    for (const auto& row : vornRussianEntries(VornArchiveRole::Umbr)) {
        ++umbrFormats[row.format];
    }
    EXPECT_EQ(umbrFormats[VornLayerFormat::EventText], 130);
    EXPECT_EQ(umbrFormats[VornLayerFormat::MapName], 214);
    EXPECT_EQ(umbrFormats[VornLayerFormat::Picture], 18);
    EXPECT_EQ(umbrFormats[VornLayerFormat::KeptCd], 3);

    // These names must stay out of the table. A CD member with an unlisted id is served unchanged,
    // so adding one of them would change what substitute returns for it.
    for (const char* absent : {"aaze0005.txt", "aaze0013.txt", "aaze0076.txt", "aaze0077.txt"}) {
        EXPECT_EQ(rowNamed(VornArchiveRole::Vorn, absent), nullptr) << absent;
    }
    ASSERT_NE(rowNamed(VornArchiveRole::Vorn, "aaze0085.txt"), nullptr);
    ASSERT_NE(rowNamed(VornArchiveRole::Umbr, "aazex129.txt"), nullptr);
    ASSERT_NE(rowNamed(VornArchiveRole::Umbr, "title2i.int"), nullptr);
    // A name made of four hex digits stands for its own number: "2a0c" gives the id 0x2A0C.
    EXPECT_EQ(rowNamed(VornArchiveRole::Vorn, "2a0c")->id, 0x2A0C);
    EXPECT_EQ(rowNamed(VornArchiveRole::Umbr, "vornmirr.txt")->format, VornLayerFormat::MirrorList);
    EXPECT_EQ(rowNamed(VornArchiveRole::Intro, "fnt")->format, VornLayerFormat::Font);
}

// The order is part of the contract, since files are checked in table order and the first fault is
// the one reported. The fault cases further down also reach files by index: 0 is vorn.cc, 3 is
// vorn.dat and 4 is vorn.exe.
TEST(RussianTables, knowTheFilesOfTheReleaseInCheckingOrder) {
    // Written out here because the folder fixture forces its checksums from
    // the program's own table.
    const struct {
        const char* name;
        std::uint64_t size;
        std::uint32_t crc32;
    } expected[] = {
        {"vorn.cc", 13417817, 0x03AC657A}, {"umbr.cc", 11260653, 0x77E237E3}, {"intro.cc", 8985197, 0xEC52D29F},
        {"vorn.dat", 380928, 0x53496C03},  {"vorn.exe", 142257, 0x52021807},
    };
    const auto& files = kestrin::vornRussianKnownFiles();
    // This must be an ASSERT: the loop indexes both arrays with one counter, and a longer program
    // table would read past the end of expected.
    ASSERT_EQ(files.size(), std::size(expected));
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(files[i].name, expected[i].name);
        EXPECT_EQ(files[i].size, expected[i].size);
        EXPECT_EQ(files[i].crc32, expected[i].crc32);
    }
}

// Each test gets its own instance and so its own temporary folder. A usual test writes a
// RussianFolder with write, keeps the size and checksum table this returns, and passes that table
// to open in place of the release's own.
class RussianFolderTest : public ::testing::Test {
protected:
    // A subfolder of the temporary folder, so a test can delete and rewrite it, or put other files
    // beside it, without touching temp_ itself.
    fs::path folder() const { return temp_.path() / "ru"; }
    std::vector<kestrin::VornTranslationFile> write(const RussianFolder& fixture) {
        return fixture.write(folder());
    }
    // Opens the folder only for the text of the exception it raises; the translation object is
    // dropped.
    std::string openMessage(const std::vector<kestrin::VornTranslationFile>& files) {
        return messageOf([&] { VornRussianTranslation::open(folder(), files); });
    }

    kestrin::test::TempFolder temp_;
};

TEST_F(RussianFolderTest, opensAStandInFolderAndSubstitutesThroughTheMergeRules) {
    const auto files = write(RussianFolder{});
    const auto translation = VornRussianTranslation::open(folder(), files);
    ASSERT_TRUE(translation);
    EXPECT_EQ(translation->folder(), folder());
    EXPECT_EQ(translation->vornDatPath(), folder() / "vorn.dat");
    EXPECT_EQ(translation->vornExePath(), folder() / "vorn.exe");

    // Every listed member is held decoded.
    for (VornArchiveRole role : {VornArchiveRole::Vorn, VornArchiveRole::Umbr, VornArchiveRole::Intro}) {
        // Goes through translatedEntry, which returns the Russian bytes before any merge with a CD
        // member, so a decoding fault shows up here and not as a merge fault below.
        for (const CcMember& member : kestrin::test::russianMembers(role)) {
            ASSERT_EQ(translation->translatedEntry(role, *member.id), member.bytes) << member.name;
        }
    }

    const auto* text = rowNamed(VornArchiveRole::Umbr, "umbr0042.txt");
    // For this text format the CD member only serves to check the structure: the result is the
    // Russian payload itself, with none of the CD bytes in it.
    EXPECT_EQ(translation->substitute(VornArchiveRole::Umbr, text->id, kestrin::test::cdPayload(*text)),
              kestrin::test::russianPayload(*text));
    const auto* mirrors = rowNamed(VornArchiveRole::Umbr, "umbrmirr.txt");
    const Bytes cdMirrors = kestrin::test::cdPayload(*mirrors);
    const auto mergedMirrors = translation->substitute(VornArchiveRole::Umbr, mirrors->id, cdMirrors);
    ASSERT_TRUE(mergedMirrors);
    // The expected value comes from calling the merge directly with the same two inputs, so this
    // checks that substitute picks the right format and argument order, not the merge itself. The
    // inequality after it rules out a merge that merely hands the CD list back.
    EXPECT_EQ(*mergedMirrors,
              kestrin::vornLayerMerge(VornLayerFormat::MirrorList, cdMirrors, kestrin::test::russianPayload(*mirrors)));
    EXPECT_NE(*mergedMirrors, cdMirrors);

    // The intro font: one CD bank in, two banks out.
    const auto* font = rowNamed(VornArchiveRole::Intro, "fnt");
    const auto fontBytes = translation->substitute(VornArchiveRole::Intro, font->id, kestrin::test::cdPayload(*font));
    ASSERT_TRUE(fontBytes);
    EXPECT_EQ(fontBytes->size(), 8704u);

    // Kept CD members and members outside the table are served unchanged.
    EXPECT_FALSE(translation->substitute(VornArchiveRole::Umbr, 0x8BB8, Bytes{1, 2}));
    EXPECT_FALSE(translation->substitute(VornArchiveRole::Vorn, 0x9848, Bytes{1, 2}));
    EXPECT_FALSE(translation->substitute(VornArchiveRole::Vorn, memberId("maze.pty"), Bytes{1, 2}));
    // The Hollin table has no map names: an Umbrane-only id is not substituted there.
    EXPECT_FALSE(translation->substitute(VornArchiveRole::Vorn, text->id, Bytes{1, 2}));

    // A CD member of another shape is refused, not served.
    EXPECT_EQ(messageOf([&] { translation->substitute(VornArchiveRole::Umbr, text->id, Bytes{'a', 0, 'b', 0}); }),
              "Russian map name entry does not keep the CD structure: string count differs");

    // Unlike substitute, which answers an unlisted id with an empty result, translatedEntry
    // throws, so callers must ask it only for listed members. The text is checked here and the
    // exception type on its own below.
    EXPECT_EQ(messageOf([&] { translation->translatedEntry(VornArchiveRole::Intro, memberId("maze.pty")); }),
              "Entry is not substituted by the Russian translation");
    EXPECT_THROW(translation->translatedEntry(VornArchiveRole::Intro, memberId("maze.pty")), std::out_of_range);
}

TEST_F(RussianFolderTest, findsNamesWithoutRegardToCaseAndIgnoresExtraFiles) {
    RussianFolder fixture;
    // Maps a file's table name to the name it gets on disk; files not listed here keep their table
    // name.
    fixture.names = {{"vorn.cc", "VORN.CC"}, {"vorn.exe", "Vorn.Exe"}};
    const auto files = write(fixture);
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the folder is opened.
    std::ofstream(folder() / "readme.txt") << "extra";
    fs::create_directory(folder() / "extra.cc");
    const auto translation = VornRussianTranslation::open(folder(), files);
    // The returned path carries the spelling found on disk. Rebuilding it from the table name
    // would point to no file on a case-sensitive file system.
    EXPECT_EQ(translation->vornExePath(), folder() / "Vorn.Exe");
}

TEST_F(RussianFolderTest, refusesTwoFilesOfOneNameNamingTheSecondListed) {
    RussianFolder fixture;
    const auto files = write(fixture);
    // Two names that differ only in case can exist side by side only on a case-sensitive file
    // system; elsewhere both name one file and copy_file fails.
    fs::copy_file(folder() / "vorn.cc", folder() / "VORN.CC");
    std::string second;
    int seen = 0;
    // Directory order is unspecified, so the test lists the folder itself to learn which of the
    // two comes second. This relies on open seeing the same order in an unchanged folder. The &&
    // short-circuits, so seen counts only the two matching names.
    for (const auto& entry : fs::directory_iterator(folder())) {
        const std::string name = entry.path().filename().string();
        if ((name == "vorn.cc" || name == "VORN.CC") && ++seen == 2) {
            second = entry.path().string();
        }
    }
    EXPECT_EQ(openMessage(files), "Ambiguous Russian translation file: " + second);
}

TEST_F(RussianFolderTest, reportsTheFirstFaultInTableOrder) {
    // Absolute parts of the expected messages are built from this path, and the disk step captures
    // it by value.
    const fs::path f = folder();
    // Each case breaks the default folder one way.
    const struct {
        const char* what;
        // Edits the description before anything is written. The table is then made from the edited
        // files, so a damaged archive still passes identification and the fault behind it is
        // reached.
        std::function<void(RussianFolder&)> fixture;
        // Edits the table after writing, so the files no longer match it. Adding 1 to the size
        // listed for vorn.exe makes it 26, while the message gives the 25 bytes found on disk.
        std::function<void(std::vector<kestrin::VornTranslationFile>&)> table;
        std::function<void()> disk;
        std::string message;
    } cases[] = {
        {"missing exe", [](RussianFolder& r) { r.omit = {"vorn.exe"}; }, {}, {},
         "Russian translation file missing: " + (f / "vorn.exe").string()},
        {"intro is a folder", [](RussianFolder& r) { r.omit = {"intro.cc"}; }, {},
         [f] { fs::create_directory(f / "INTRO.CC"); },
         "Russian translation file missing: " + (f / "INTRO.CC").string()},
        {"exe size", {}, [](auto& t) { t[4].size += 1; }, {},
         "Unknown Russian translation file (size 25): " + (f / "vorn.exe").string()},
        {"dat checksum", {}, [](auto& t) { t[3].crc32 ^= 1; }, {},
         "Unknown Russian translation file (checksum): " + (f / "vorn.dat").string()},
        {"vorn.cc before a later fault", [](RussianFolder& r) { r.omit = {"vorn.exe"}; },
         [](auto& t) { t[0].crc32 ^= 1; }, {},
         "Unknown Russian translation file (checksum): " + (f / "vorn.cc").string()},
        {"kept member absent",
         [](RussianFolder& r) {
             // Even a member that is kept from the CD must be present in the Russian archive,
             // although its bytes are not substituted.
             std::erase_if(r.umbr, [](const CcMember& m) { return m.id == 0x8BB8; });
         },
         {}, {}, "Russian translation entry missing from " + (f / "umbr.cc").string()},
        {"member past the end",
         [](RussianFolder& r) {
             // Only the declared size changes, to 65,535 bytes, which runs past the end of the
             // archive. Such an entry counts as absent and is not read short.
             r.intro[0].size = 0xFFFF;
         },
         {}, {}, "Russian translation entry missing from " + (f / "intro.cc").string()},
        {"member offset past the end",
         [](RussianFolder& r) {
             // Here the start itself, 16,777,215, lies outside the archive. The result is the same
             // as for an excessive size.
             r.intro[6].offset = 0xFFFFFF;
         },
         {}, {}, "Russian translation entry missing from " + (f / "intro.cc").string()},
        {"doubled id",
         [](RussianFolder& r) { r.intro.push_back(r.intro[6]); }, {}, {}, "Ambiguous CC member ID"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left; otherwise a file that this case omits would still be
        // there and the fault would not occur.
        fs::remove_all(f);
        RussianFolder fixture;
        // An empty std::function tests false. Calling one would throw std::bad_function_call, so
        // each optional step is guarded.
        if (c.fixture) {
            c.fixture(fixture);
        }
        auto files = write(fixture);
        if (c.table) {
            c.table(files);
        }
        // Runs last because it needs the folder that write has created.
        if (c.disk) {
            c.disk();
        }
        EXPECT_EQ(openMessage(files), c.message) << c.what;
    }
}

TEST_F(RussianFolderTest, unreadableIndexesFailWithTheIndexReadersMessages) {
    // The identification passes (the table is made from these bytes) but the
    // archive is no CC image: the index reader's failure comes through as it is.
    RussianFolder fixture;
    const auto good = write(fixture);
    // The length is given because the bytes contain a zero, at which a string built from the
    // literal alone would end.
    std::ofstream(folder() / "vorn.cc", std::ios::binary | std::ios::trunc) << std::string("\x09\x00\x01", 3);
    auto files = good;
    // Entry 0 is vorn.cc. Size and checksum are both brought in line with the new bytes; with
    // either left as it was, open would stop at identification and not reach the index.
    files[0].size = 3;
    files[0].crc32 = kestrin::test::crc32Of(std::string("\x09\x00\x01", 3));
    try {
        VornRussianTranslation::open(folder(), files);
        // FAIL returns from the test body and does not throw, so the handlers below do not see it.
        // The translation error is caught first, to keep it apart from the plain runtime_error
        // that is expected.
        FAIL() << "opened";
    } catch (const VornTranslationError&) {
        FAIL() << "reported as a translation error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid CC index extent");
    }
}

TEST_F(RussianFolderTest, refusesMissingFolders) {
    std::ofstream(temp_.path() / "plain") << "x";
    // A path that does not exist and one that names a regular file get the same message. This
    // check comes before any file is looked for, or the text would name vorn.cc.
    for (const fs::path& bad : {temp_.path() / "absent", temp_.path() / "plain"}) {
        EXPECT_EQ(messageOf([&] { VornRussianTranslation::open(bad); }),
                  "Russian translation folder not found: " + bad.string());
        EXPECT_THROW(VornRussianTranslation::open(bad), VornTranslationError);
    }
    // No folder at all is one still to choose: the message ends on no empty path.
    EXPECT_EQ(messageOf([&] { VornRussianTranslation::open(fs::path()); }),
              "No Russian translation folder chosen: choose the translation folder first");
    EXPECT_THROW(VornRussianTranslation::open(fs::path()), VornTranslationError);
}

TEST_F(RussianFolderTest, identifiesTheReleaseBySizeAndChecksum) {
    // Files of the release's exact sizes whose CRC-32 is forced to its values.
    RussianFolder fixture;
    // Writes the five files at full length, about 34 MB in all (34,186,852 bytes).
    fixture.fullSize = true;
    // The returned table is dropped on purpose: open is called without one below and so uses the
    // program's own list.
    write(fixture);
    const auto translation = VornRussianTranslation::open(folder());
    EXPECT_EQ(translation->vornDatPath(), folder() / "vorn.dat");
    EXPECT_EQ(fs::file_size(folder() / "vorn.cc"), 13417817u);

    // One byte less gives 142,257 - 1 = 142,256. The checksum no longer fits the listed length
    // either, but the message names the size, so size is compared first.
    Bytes exe = fixture.fileBytes("vorn.exe");
    exe.pop_back();
    std::ofstream(folder() / "vorn.exe", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
    EXPECT_EQ(messageOf([&] { VornRussianTranslation::open(folder()); }),
              "Unknown Russian translation file (size 142256): " + (folder() / "vorn.exe").string());
}

}  // namespace
