// Settings file: the strict reader, what it takes as damaged, the writers,
// the exact bytes and the modes written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iostream>
#include <string>

#include "host/settings.h"
#include "support/host/odd_files.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::readFileBytes;
using test::TempFolder;
using test::writeFileBytes;

// Checks the settings file from reading to rewriting, using real files in temporary folders.
// vornReadSettings gives either everything the text says or plain defaults, so one bad line costs
// the good ones too. vornWriteWon, vornWriteSeen and vornWriteLanguage start from what the reader
// makes of the present file, change their part and save all six lines; whatever the reader rejects
// is therefore lost at the next write. That is why the writers must refuse values the reader would
// not take back, and why a failed write must leave the old bytes. This text has the keys in the
// order the writers use.
const char kAllSix[] =
    "won=1\n"
    "umbrane_intro_seen=0\n"
    "umbrane_won=1\n"
    "world_won=0\n"
    "language=russian\n"
    "russian_translation=/games/ru\n";

VornSettings readText(const std::string& text) {
    TempFolder temp;
    writeFileBytes(temp.path() / "settings.ini", text);
    // The result is built before temp is destroyed, so the file is still there while it is read.
    return vornReadSettings(temp.path() / "settings.ini");
}

TEST(ReadSettings, acceptsTheFourForms) {
    // The expected values set only what differs from the defaults; keys missing from the shorter
    // forms must come out as defaults.
    VornSettings won;
    won.won = true;
    VornSettings seen;
    seen.umbrane_intro_seen = true;
    VornSettings four;
    four.won = true;
    four.world_won = true;
    VornSettings six;
    six.won = true;
    six.umbrane_won = true;
    six.language = VornLanguage::russian;
    six.russian_translation = "/games/ru";
    VornSettings english;
    english.russian_translation = "/games/ru";
    // The accepted sets have one, two, four or six keys. Their order is free, as the case starting
    // with russian_translation shows, and a folder may be kept while the language is English.
    const struct {
        const char* text;
        VornSettings expected;
    } cases[] = {
        {"won=1\n", won},
        {"won=1\r\n", won},
        {"umbrane_intro_seen=1\nwon=0\n", seen},
        {"won=1\numbrane_intro_seen=0\numbrane_won=0\nworld_won=1\n", four},
        {kAllSix, six},
        {"russian_translation=/games/ru\nlanguage=english\nwon=0\numbrane_intro_seen=0\n"
         "umbrane_won=0\nworld_won=0\n",
         english},
        {"won=0\numbrane_intro_seen=0\numbrane_won=0\nworld_won=0\nlanguage=english\n"
         "russian_translation=/a=b\n",
         [] {
             // Only the first "=" splits a line, so "russian_translation=/a=b" gives the folder
             // "/a=b".
             VornSettings s;
             s.russian_translation = "/a=b";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readText(c.text), c.expected) << c.text;
    }
}

TEST(ReadSettings, anyViolationGivesTheDefaults) {
    // Many of these texts hold a good won=1, so comparing with the defaults shows that nothing is
    // rescued from a damaged file. In "won=1\r\r\n" one carriage return is dropped and the value
    // left is "1\r", which is neither 0 nor 1.
    const char* cases[] = {
        "",
        "won=1",                               // no final line feed
        "won=1\numbrane_won=1\n",              // not one of the four key sets
        "won=1\nwon=1\n",                      // repeated key
        "Won=1\n",                             // case matters
        "won= 1\n",                            // spaces are part of the value
        "won =1\n",                            // ... and of the key
        "won=2\n",                             // only 0 or 1
        "won=1\n\n",                           // a line without "="
        "won=1\nextra=1\n",                    // unknown key
        "won=1\r\r\n",                         // only one carriage return is dropped
        "won=1\numbrane_intro_seen=0\numbrane_won=0\nworld_won=0\nlanguage=russian\n"
        "russian_translation=\n",              // Russian needs a folder
        "won=1\numbrane_intro_seen=0\numbrane_won=0\nworld_won=0\nlanguage=english\n"
        "russian_translation=games/ru\n",      // relative folder
        "won=1\numbrane_intro_seen=0\numbrane_won=0\nworld_won=0\nlanguage=English\n"
        "russian_translation=\n",
        "won=1\numbrane_intro_seen=0\numbrane_won=0\nworld_won=0\nlanguage=english\n"
        "russian_translation=/g\xff/ru\n",     // not UTF-8
    };
    for (const char* text : cases) {
        EXPECT_EQ(readText(text), VornSettings{}) << text;
    }
}

TEST(ReadSettings, missingOrUnreadableFileGivesTheDefaults) {
    TempFolder temp;
    EXPECT_EQ(vornReadSettings(temp.path() / "none.ini"), VornSettings{});
    EXPECT_FALSE(vornReadWon(temp.path() / "none.ini"));
}

// Anything but a regular file of a few kilobytes gives the defaults at once
// and says why, once; a link is not followed, even to a good file.
TEST(ReadSettings, aFileThatIsNoneOfTheWritersGivesTheDefaultsAndALine) {
    TempFolder temp;
    fs::path file;
    int kind = 0;
    for (const test::OddFileKind& odd : test::oddFileKinds()) {
        SCOPED_TRACE(odd.name);
        // A folder of its own each: the line is told once per file and cause.
        file = temp.path() / std::to_string(++kind) / "settings.ini";
        test::makeOddFile(file, odd.kind);
        test::StreamCapture err(std::cerr);
        EXPECT_EQ(vornReadSettings(file), VornSettings{});
        // The second read must give the defaults again but stay silent: the text compared below
        // holds the line a single time.
        EXPECT_EQ(vornReadSettings(file), VornSettings{});
        EXPECT_EQ(err.text(), "Settings file ignored, the defaults apply: " + file.string() + " " +
                                  test::oddFileFault(odd.kind, 16384) + "\n");
    }
    writeFileBytes(temp.path() / "good.ini", "won=1\n");
    // file still names the last odd file of the loop, and the link takes its place. The target
    // says won=1, so a false answer means the link was not followed.
    fs::remove(file);
    fs::create_symlink(temp.path() / "good.ini", file);
    test::StreamCapture err(std::cerr);
    EXPECT_FALSE(vornReadWon(file));
}

TEST(WriteSettings, writesAPrivateFileInPrivateFoldersWhateverTheUmask) {
    TempFolder temp;
    // A umask of 0 takes no bits away, so the modes below are the ones the writer asked for. Both
    // missing folders have to be private, not just the inner one.
    const test::ScopedUmask open(0);
    const fs::path file = temp.path() / "data" / "Kestrin" / "settings.ini";
    ASSERT_TRUE(vornWriteWon(file, VornWonKind::Hollin));
    EXPECT_EQ(test::modeOf(file), 0600u);
    EXPECT_EQ(test::modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(test::modeOf(file.parent_path().parent_path()), 0700u);
}

TEST(WriteSettings, roundTripsByteForByteAndCreatesTheFolder) {
    TempFolder temp;
    const fs::path file = temp.path() / "a" / "b" / "settings.ini";
    writeFileBytes(temp.path() / "source.ini", kAllSix);
    // kAllSix is already in the writers' order, so reading and writing must give the same bytes. A
    // shorter or reordered file would come back as six lines in that order.
    const VornSettings read = vornReadSettings(temp.path() / "source.ini");
    ASSERT_TRUE(writeSettings(file, read));
    EXPECT_EQ(readFileBytes(file), kAllSix);
    EXPECT_EQ(vornReadSettings(file), read);
    int count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++count;
    EXPECT_EQ(count, 1);  // no temporary file left behind
}

TEST(WriteSettings, writersChangeOneThingAndWriteAllSixLines) {
    TempFolder temp;
    const fs::path file = temp.path() / "settings.ini";
    // Starts from the two-key form: the first write keeps umbrane_intro_seen=1 and fills the
    // missing keys with defaults.
    writeFileBytes(file, "won=0\numbrane_intro_seen=1\n");
    ASSERT_TRUE(vornWriteWon(file, VornWonKind::Umbrane));
    EXPECT_EQ(readFileBytes(file),
              "won=0\numbrane_intro_seen=1\numbrane_won=1\nworld_won=0\nlanguage=english\nrussian_translation=\n");
    ASSERT_TRUE(vornWriteWon(file, static_cast<VornWonKind>(7)));  // any other kind is the World
    ASSERT_TRUE(vornWriteWon(file, VornWonKind::Hollin));
    ASSERT_TRUE(vornWriteSeen(file, false));
    // Each write built on the one before: kind 7 set world_won, Hollin set won, vornWriteSeen
    // cleared the intro, and umbrane_won=1 is left from the first write.
    EXPECT_EQ(readFileBytes(file),
              "won=1\numbrane_intro_seen=0\numbrane_won=1\nworld_won=1\nlanguage=english\nrussian_translation=\n");
    EXPECT_TRUE(vornReadWon(file));
}

TEST(WriteSettings, damagedFileIsReplacedByDefaultsPlusTheChange) {
    TempFolder temp;
    const fs::path file = temp.path() / "settings.ini";
    // These two keys are not an accepted set, so the file reads as defaults. Both ones are gone
    // after the write, which still succeeds.
    writeFileBytes(file, "won=1\numbrane_won=1\n");
    ASSERT_TRUE(vornWriteSeen(file, true));
    EXPECT_EQ(readFileBytes(file),
              "won=0\numbrane_intro_seen=1\numbrane_won=0\nworld_won=0\nlanguage=english\nrussian_translation=\n");
}

TEST(WriteLanguage, checksArgumentsBeforeWriting) {
    TempFolder temp;
    const fs::path file = temp.path() / "settings.ini";
    writeFileBytes(file, "won=1\n");
    EXPECT_FALSE(vornWriteLanguage(file, VornLanguage::russian, fs::path()));
    EXPECT_FALSE(vornWriteLanguage(file, VornLanguage::russian, "relative/ru"));
    // Written out, this folder would add a second "won=0" line, and the reader would then reject
    // the whole file for the repeated key.
    EXPECT_FALSE(vornWriteLanguage(file, VornLanguage::russian, "/ru\nwon=0"));
    // The reader drops one carriage return at a line's end, so this folder would come back as
    // "/ru". The check applies to English as well.
    EXPECT_FALSE(vornWriteLanguage(file, VornLanguage::english, "/ru\r"));
    EXPECT_EQ(readFileBytes(file), "won=1\n");

    // English needs no folder, so an empty one is fine here, and won=1 from the old file is
    // carried over.
    ASSERT_TRUE(vornWriteLanguage(file, VornLanguage::english, fs::path()));
    EXPECT_EQ(readFileBytes(file),
              "won=1\numbrane_intro_seen=0\numbrane_won=0\nworld_won=0\nlanguage=english\nrussian_translation=\n");
    ASSERT_TRUE(vornWriteLanguage(file, VornLanguage::russian, "/games/ru"));
    EXPECT_EQ(vornReadSettings(file).language, VornLanguage::russian);
    EXPECT_EQ(vornReadSettings(file).russian_translation, fs::path("/games/ru"));
}

TEST(WriteLanguage, folderThatIsNotUtf8IsRefusedSoProgressSurvives) {
    TempFolder temp;
    const fs::path file = temp.path() / "settings.ini";
    ASSERT_TRUE(vornWriteWon(file, VornWonKind::World));
    // The reader treats a file that is not UTF-8 as damaged, so saving this folder would lose
    // world_won at the next read.
    EXPECT_FALSE(vornWriteLanguage(file, VornLanguage::russian, "/games/\xc0ru"));
    VornSettings bad;
    bad.russian_translation = "/\xff";
    // writeSettings makes the same check itself, even with the language left at its default, so a
    // direct caller cannot get round it.
    EXPECT_FALSE(writeSettings(file, bad));
    EXPECT_TRUE(vornReadSettings(file).world_won);
}

TEST(WriteSettings, failureLeavesTheOldFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    TempFolder temp;
    const fs::path file = temp.path() / "settings.ini";
    writeFileBytes(file, "won=1\n");
    ::chmod(temp.path().c_str(), 0500);
    // Mode 0500 forbids new entries in the folder, while settings.ini itself could still be opened
    // for writing. The write fails because the new text goes to a temporary file first. The mode
    // is put back so that the folder can be emptied again.
    EXPECT_FALSE(vornWriteSeen(file, true));
    ::chmod(temp.path().c_str(), 0700);
    EXPECT_EQ(readFileBytes(file), "won=1\n");
}

TEST(WriteSettings, failedReplaceRemovesTheTemporary) {
    // A folder in the file's place makes the final rename fail, also for root.
    TempFolder temp;
    const fs::path file = temp.path() / "settings.ini";
    fs::create_directories(file / "inside");
    EXPECT_FALSE(vornWriteWon(file, VornWonKind::Hollin));
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    // The one entry allowed is the settings.ini folder; a temporary left beside it would make two.
    int count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(temp.path())) ++count;
    EXPECT_EQ(count, 1);
}

TEST(WriteSettings, parentThatIsAFileFails) {
    TempFolder temp;
    writeFileBytes(temp.path() / "blocker", "x");
    // The parent is a regular file, so no folder can be made there. The writer has to report that
    // as false, not as an exception.
    EXPECT_FALSE(vornWriteWon(temp.path() / "blocker" / "settings.ini", VornWonKind::Hollin));
}

}  // namespace
}  // namespace kestrin
