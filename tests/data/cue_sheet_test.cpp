// Cue sheet data-track reader: where the data track lies in its image, the
// three archive extents in it, the strict sheet rules and their messages, and
// the resolution of FILE strings.
#include "data/cue_sheet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/data/cue_refusals.h"
#include "support/data/error_text.h"
#include "support/data/installation_files.h"
#include "support/data/iso_volume.h"
#include "support/data/raw_image.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::cueText;
using test::messageOf;
using test::writeBytes;

// Reads a source through its own stream, so the result is the archive's user data and not the raw
// sectors around it. A short read fails the test but still returns the buffer, zero-filled where
// nothing arrived.
std::string readAll(const ReadOnlyDataFile& file) {
    auto stream = file.open();
    std::string out(stream->size(), '\0');
    EXPECT_EQ(stream->read(out.data(), out.size()), out.size());
    return out;
}

// Built on first use and shared by the tests, which must therefore copy it before changing a byte.
const std::string& volume() {
    static const std::string bytes = test::IsoVolume{}.build();
    return bytes;
}

// One block of user data fills one raw sector, and one raw sector is one cue frame, so this count
// also serves as an index time.
std::size_t volumeSectors() { return volume().size() / test::kUserData; }

// GoogleTest makes a new fixture for each test, so every test starts with its own temp_ folder.
// Sheets and images are written there by the test itself; nothing is set up in advance.
class CueSheetTest : public ::testing::Test {
protected:
    fs::path dir() const { return temp_.path(); }
    fs::path sheet() const { return temp_.path() / "game1.ins"; }

    // The default image: the data track alone, or behind `leadSectors` of
    // audio and followed by `tailSectors` of audio.
    void writeImage(const std::string& name = "GAME1.BIN", std::size_t leadSectors = 0,
                    std::size_t tailSectors = 0) {
        writeBytes(dir() / name, test::audioSectors(leadSectors) + test::rawMode1Track(volume()) +
                                     test::audioSectors(tailSectors));
    }
    // Replaces the sheet and reports the outcome as text: the exception's message, or "(no
    // exception)" when the sheet is accepted. The image is not touched, so a test has to write it
    // beforehand.
    std::string run(const std::vector<std::string>& lines) {
        writeBytes(sheet(), cueText(lines));
        return messageOf([&] { cueSource(sheet()); });
    }

private:
    test::TempFolder temp_;
};

TEST_F(CueSheetTest, describesTheArchivesAsExtentsOfTheRawDataTrack) {
    writeImage();
    writeBytes(sheet(), test::dataCueSheet());
    const CueArchiveSources sources = cueSource(sheet());
    const fs::path image = fs::weakly_canonical(dir() / "GAME1.BIN");
    test::IsoLayout layout;
    // Builds the default volume a second time just to learn its block numbers. This works only as
    // long as the build gives the same layout as the one behind volume().
    test::IsoVolume{}.build(&layout);
    const char* names[] = {"VORN.CC;1", "UMBR.CC;1", "INTRO.CC;1"};
    const std::string contents[] = {test::defaultVornCc(), test::defaultUmbrCc(), test::defaultIntroCc()};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(sources[i].path, image);
        EXPECT_EQ(sources[i].mode, ReadOnlyDataFile::RawMode1);
        EXPECT_EQ(sources[i].trackStart, 0u);
        // Extent offsets count user data at 2048 bytes a block, as if the sector headers were not
        // there: block 20 would give 40960. trackStart, by contrast, is a position in the raw file
        // with its 2352-byte sectors.
        EXPECT_EQ(sources[i].extentOffset, layout.fileBlocks.at(names[i]) * 2048ull);
        EXPECT_EQ(sources[i].size, contents[i].size());
        EXPECT_EQ(sources[i].fileSize, fs::file_size(image));
        EXPECT_EQ(readAll(sources[i]), contents[i]);
    }
    // The second entry point has to give the same three sources, compared field by field through
    // their equality.
    EXPECT_EQ(readCueCdArchives(sheet()), sources);
}

// Two seconds of 75 frames are 150 sectors, and 150 * 2352 = 352800. The image gets exactly 150
// audio sectors in front, so a wrong start would land outside the volume's first sector and the
// archive could not be read back.
TEST_F(CueSheetTest, anIndexOfTwoSecondsStartsTheTrackAtByte352800) {
    writeImage("GAME1.BIN", 150);
    EXPECT_EQ(run({"FILE \"GAME1.BIN\" BINARY", "TRACK 01 MODE1/2352", "INDEX 01 00:02:00"}), "(no exception)");
    const CueArchiveSources sources = cueSource(sheet());
    EXPECT_EQ(sources[0].trackStart, 352800u);
    EXPECT_EQ(readAll(sources[0]), test::defaultVornCc());
}

TEST_F(CueSheetTest, theFirstAudioIndexInTheSameFileEndsTheDataTrack) {
    // The audio track begins right after the volume; INDEX 00 wins over INDEX 01.
    writeImage("GAME1.BIN", 0, 300);
    const std::size_t n = volumeSectors();
    // Turns a sector count into minutes, seconds and frames, with 75 frames a second and 4500 a
    // minute. For 4651 that is 4651 / 4500 = 1, 62 % 60 = 2 and 4651 % 75 = 1, printed as
    // 01:02:01.
    const auto time = [](std::size_t frames) {
        char text[32];
        std::snprintf(text, sizeof text, "%02zu:%02zu:%02zu", frames / 4500, frames / 75 % 60, frames % 75);
        return std::string(text);
    };
    const std::vector<std::string> head = {"FILE \"GAME1.BIN\" BINARY", "TRACK 01 MODE1/2352", "INDEX 01 00:00:00",
                                           "TRACK 02 AUDIO"};
    // Appends the index lines under test to a sheet that has just opened audio track 02 in the
    // data track's own file, the situation in which an audio index can end the data track.
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> lines = head;
        lines.insert(lines.end(), tail.begin(), tail.end());
        return run(lines);
    };
    EXPECT_EQ(with({"INDEX 00 " + time(n), "INDEX 01 " + time(n + 150)}), "(no exception)");
    EXPECT_EQ(with({"INDEX 01 " + time(n)}), "(no exception)");
    // One sector short of the volume: the track is too small for it.
    EXPECT_EQ(with({"INDEX 00 " + time(n - 1), "INDEX 01 " + time(n)}), "ISO9660 volume exceeds data track");
    // Without an audio index 00 or 01 the track runs to the end of the file;
    // only the volume's own blocks are read, so that passes too.
    EXPECT_EQ(with({"INDEX 02 " + time(n)}), "(no exception)");
}

TEST_F(CueSheetTest, acceptsTheLayoutsRealSheetsUse) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    };
    // Only GAME1.BIN exists in the folder, so these cases also show that audio files named by a
    // sheet need not be present. Once a FILE line opens another file, the rules relax: track 02
    // may repeat, INDEX 00 99:99:99 passes despite its impossible seconds and frames, and metadata
    // such as CATALOG is accepted.
    const Case cases[] = {
        {"lower and mixed case keywords", {"file \"GAME1.BIN\" binary", "Track 01 mode1/2352", "index 01 00:00:00"}},
        {"remarks and blank lines anywhere",
         {"REM GENRE Game", "", "rem x", "FILE \"GAME1.BIN\" BINARY", "  \t", "TRACK 01 MODE1/2352", "Rem",
          "INDEX 01 00:00:00"}},
        {"index 00 before and index 02 after the data index",
         {"FILE \"GAME1.BIN\" BINARY", "TRACK 01 MODE1/2352", "INDEX 00 00:00:00", "INDEX 01 00:00:00",
          "INDEX 02 00:00:10"}},
        {"numbers starting high with gaps",
         {"FILE \"GAME1.BIN\" BINARY", "TRACK 5 MODE1/2352", "INDEX 01 00:00:00", "FILE \"T9.WAV\" WAVE",
          "TRACK 9 AUDIO", "INDEX 01 00:00:00"}},
        {"audio tracks in files of their own, with any metadata and numbers",
         {"FILE \"GAME1.BIN\" BINARY", "TRACK 01 MODE1/2352", "INDEX 01 00:00:00", "FILE \"T2.WAV\" WAVE",
          "TRACK 02 AUDIO", "FLAGS DCP", "PREGAP 00:02:00", "TITLE \"Song\"", "INDEX 01 00:00:00",
          "FILE \"T3.WAV\" WAVE", "TRACK 02 AUDIO", "INDEX 00 99:99:99", "INDEX 01 00:00:00", "POSTGAP 00:02:00"}},
        {"metadata after the data track inside an audio track of its file",
         {"FILE \"GAME1.BIN\" BINARY", "TRACK 01 MODE1/2352", "INDEX 01 00:00:00", "FILE \"T2.BIN\" BINARY",
          "CATALOG 0000000000000"}},
        {"carriage returns", {"FILE \"GAME1.BIN\" BINARY\r", "TRACK 01 MODE1/2352\r", "INDEX 01 00:00:00\r"}},
    };
    writeImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.lines), "(no exception)");
    }
}

// Each case breaks one rule and names the exact message. The order of the checks matters where a
// sheet could fail in several ways, so a change in that order can show up here as a different
// message.
TEST_F(CueSheetTest, refusesSheetsOutsideTheStrictRules) {
    const std::string file = "FILE \"GAME1.BIN\" BINARY";
    const std::string data = "TRACK 01 MODE1/2352";
    const std::string index = "INDEX 01 00:00:00";
    // Two cases sit on 64-bit limits. 18446744073709551615 minutes fit the field, but converting
    // them to frames overflows, which is an invalid time. 1742889651712 minutes give
    // 7843003432704000 frames, which still fit; times 2352 they pass 2^64, which is an offset
    // overflow. One minute less would stay below it. Messages show the mode in lower case, drop a
    // trailing carriage return and keep the FILE string as written, backslash included.
    const test::CueRefusal cases[] = {
        {"track before file", {data, file, index}, "Cue TRACK precedes FILE"},
        {"file before the data index", {file, data, "FILE \"T2.WAV\" WAVE", index},
         "Data track has no INDEX 01 before next FILE"},
        {"track before the data index", {file, data, "TRACK 02 AUDIO"}, "Data track has no INDEX 01"},
        {"falling track numbers", {file, "TRACK 02 AUDIO", "INDEX 01 00:00:00", data, index}, "Invalid cue track order"},
        {"track 0", {file, "TRACK 00 MODE1/2352", index}, "Invalid cue track order"},
        {"2048-byte data track", {file, "TRACK 01 MODE1/2048", index}, "Unsupported cue data track format: mode1/2048"},
        {"mode 2", {file, "track 01 Mode2/2352", index}, "Unsupported cue data track format: mode2/2352"},
        {"data track in a wave file", {"FILE \"GAME1.BIN\" WAVE", data, index}, "Ambiguous or non-binary cue data track"},
        {"data track in a motorola file", {"FILE \"GAME1.BIN\" MOTOROLA", data, index},
         "Ambiguous or non-binary cue data track"},
        {"second data track", {file, data, index, "TRACK 02 MODE1/2352"}, "Ambiguous or non-binary cue data track"},
        {"index before track", {file, index}, "Cue INDEX precedes TRACK"},
        {"60 seconds", {file, data, "INDEX 01 00:60:00"}, "Invalid cue index time"},
        {"75 frames", {file, data, "INDEX 01 00:00:75"}, "Invalid cue index time"},
        {"frame count beyond 64 bits", {file, data, "INDEX 01 18446744073709551615:00:00"}, "Invalid cue index time"},
        {"byte position beyond 64 bits", {file, data, "INDEX 01 1742889651712:00:00"}, "Cue offset overflow"},
        {"second data index", {file, data, index, "INDEX 01 00:00:00"}, "Duplicate data INDEX 01"},
        {"catalog first", {"CATALOG 0000000000000", file, data, index},
         "Unsupported or malformed cue metadata: CATALOG 0000000000000"},
        {"pregap inside the data track", {file, data, "PREGAP 00:02:00", index},
         "Unsupported or malformed cue metadata: PREGAP 00:02:00"},
        {"title after the data index", {file, data, index, "TITLE x\r"}, "Unsupported or malformed cue metadata: TITLE x"},
        {"malformed track line", {file, "TRACK x MODE1/2352", index},
         "Unsupported or malformed cue metadata: TRACK x MODE1/2352"},
        {"audio only", {"FILE \"T1.WAV\" WAVE", "TRACK 01 AUDIO", "INDEX 01 00:00:00"}, "Incomplete cue data track"},
        {"empty sheet", {}, "Incomplete cue data track"},
        {"absolute image", {"FILE \"/tmp/GAME1.BIN\" BINARY", data, index}, "Cue image must be relative to its cue"},
        {"drive letter and slash", {"FILE \"C:/GAME1.BIN\" BINARY", data, index},
         "Cue image must be relative to its cue"},
        {"drive letter and backslash", {"FILE \"d:\\GAME1.BIN\" BINARY", data, index},
         "Cue image must be relative to its cue"},
        {"missing image", {"FILE \"sub\\NONE.BIN\" BINARY", data, index}, "Missing cue data image: sub\\NONE.BIN"},
        {"empty data track", {file, data, index, "TRACK 02 AUDIO", "INDEX 00 00:00:00"}, "Invalid raw data track extent"},
        {"audio index before the data track", {file, data, "INDEX 01 00:00:10", "TRACK 02 AUDIO", "INDEX 01 00:00:05"},
         "Invalid raw data track extent"},
        {"track past the file", {file, data, index, "TRACK 02 AUDIO", "INDEX 01 99:00:00"},
         "Invalid raw data track extent"},
    };
    writeImage();
    test::expectCueRefusals(cases, [&](const std::vector<std::string>& lines) { return run(lines); });
}

// Such lines have the right shape but a number that cannot be held, and they are reported like any
// unknown line. 4294967296 is 2^32 and 18446744073709551616 is 2^64, each the first value that no
// longer fits. The quoted line keeps its leading blanks and loses only the carriage return.
TEST_F(CueSheetTest, numbersTooWideForTheirFieldAreMalformedLines) {
    writeImage();
    const std::string file = "FILE \"GAME1.BIN\" BINARY";
    const std::string data = "TRACK 01 MODE1/2352";
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::string refused;  // the line the message names
    } cases[] = {
        {"track number", {file, "TRACK 99999999999999999999 MODE1/2352"}, "TRACK 99999999999999999999 MODE1/2352"},
        {"track number one past 32 bits", {file, "TRACK 4294967296 MODE1/2352"}, "TRACK 4294967296 MODE1/2352"},
        {"audio track number in the data file", {file, data, "INDEX 01 00:00:00", "  TRACK 99999999999999999999 AUDIO\r"},
         "  TRACK 99999999999999999999 AUDIO"},
        {"index number", {file, data, "INDEX 99999999999999999999 00:00:00"}, "INDEX 99999999999999999999 00:00:00"},
        {"minutes", {file, data, "INDEX 01 99999999999999999999:00:00"}, "INDEX 01 99999999999999999999:00:00"},
        {"minutes one past 64 bits", {file, data, "INDEX 01 18446744073709551616:00:00"},
         "INDEX 01 18446744073709551616:00:00"},
        {"seconds", {file, data, "INDEX 01 00:99999999999999999999:00"}, "INDEX 01 00:99999999999999999999:00"},
        {"frames", {file, data, "INDEX 1 0:0:99999999999999999999"}, "INDEX 1 0:0:99999999999999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(sheet(), cueText(c.lines));
        // Catches runtime_error and nothing wider. An std::out_of_range from a number conversion
        // is a logic_error, so it would escape and fail the test instead of passing for a refusal.
        try {
            cueSource(sheet());
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Unsupported or malformed cue metadata: " + c.refused);
        }
    }
    // The numbers of audio tracks in files of their own are never read.
    writeBytes(sheet(), cueText({file, data, "INDEX 01 00:00:00", "FILE \"T2.WAV\" WAVE",
                                 "TRACK 99999999999999999999 AUDIO", "INDEX 99999999999999999999 00:00:00"}));
    EXPECT_NO_THROW(cueSource(sheet()));
}

TEST_F(CueSheetTest, sheetSizeIsLimitedToOneMebibyte) {
    writeImage();
    std::string text = test::dataCueSheet();
    const std::string remark = "REM ";
    // Pads the sheet to exactly 1048576 bytes with one remark; the 1 subtracted is the newline.
    // With a 100-byte sheet that makes 1048471 letters: 100 + 4 + 1048471 + 1 = 1048576.
    text += remark + std::string(1024 * 1024 - text.size() - remark.size() - 1, 'x') + "\n";
    ASSERT_EQ(text.size(), 1024u * 1024u);
    writeBytes(sheet(), text);
    EXPECT_NO_THROW(cueSource(sheet()));
    // A single blank would be harmless as a line, so the size alone can cause this refusal.
    writeBytes(sheet(), text + " ");
    EXPECT_EQ(messageOf([&] { cueSource(sheet()); }), "Oversized cue metadata");
    // A sheet that does not exist surfaces as a filesystem error, not as one of the sheet
    // messages.
    EXPECT_THROW(cueSource(dir() / "none.ins"), fs::filesystem_error);
}

TEST_F(CueSheetTest, imagesThatAreNotWholeSectorsAreRefused) {
    // The sheet has no later audio index, so the track runs to the end of the file, and the extra
    // byte leaves a length that 2352 does not divide.
    writeBytes(dir() / "GAME1.BIN", test::rawMode1Track(volume()) + "x");
    EXPECT_EQ(run({"FILE \"GAME1.BIN\" BINARY", "TRACK 01 MODE1/2352", "INDEX 01 00:00:00"}),
              "Invalid raw data track extent");
}

TEST_F(CueSheetTest, volumeAndSectorErrorsOfTheImagePassThrough) {
    test::IsoVolume twoPrimaries;
    // Two descriptors of type 1 make two primary volumes, and the reader refuses to choose between
    // them.
    twoPrimaries.descriptors = {1, 1};
    writeBytes(dir() / "GAME1.BIN", test::rawMode1Track(twoPrimaries.build()));
    writeBytes(sheet(), test::dataCueSheet());
    EXPECT_EQ(messageOf([&] { cueSource(sheet()); }), "Ambiguous ISO9660 primary volumes");

    test::IsoVolume noGame;
    // The volume itself stays valid; with an empty root, the lookup fails at the first path
    // component, game.
    noGame.root.clear();
    writeBytes(dir() / "GAME1.BIN", test::rawMode1Track(noGame.build()));
    EXPECT_EQ(messageOf([&] { cueSource(sheet()); }), "Missing ISO9660 source entry: game");

    std::string image = test::rawMode1Track(volume());
    // Byte 15 of a raw sector is its mode, after 12 sync bytes and 3 address bytes. Sector 16 is
    // where ISO9660 descriptors begin, so the changed byte is at 16 * 2352 + 15 = 37647 and is met
    // by the first volume read.
    image[16 * test::kRawSector + 15] = 2;  // the primary descriptor's sector
    writeBytes(dir() / "GAME1.BIN", image);
    // The message ends with the size of the whole volume, not of one archive: the failure comes
    // while the volume is being examined, before any archive extent is known.
    EXPECT_EQ(messageOf([&] { cueSource(sheet()); }),
              "Invalid MODE1/2352 sync or mode: " + fs::weakly_canonical(dir() / "GAME1.BIN").string() + "|1|0|0|" +
                  std::to_string(volume().size()));
}

// The string in the sheet may differ from the disk in case and separator, but the returned path
// carries the spelling found on disk. Parent steps start from the folder of the sheet, so
// ../images from Disc/Sheets leads to Disc/Images.
TEST_F(CueSheetTest, fileStringsResolveWithBackslashesCaseAndParentFolders) {
    fs::create_directories(dir() / "Disc" / "Images");
    writeBytes(dir() / "Disc" / "Images" / "Game1.Bin", test::rawMode1Track(volume()));
    writeBytes(sheet(), cueText({"FILE \"disc\\IMAGES\\GAME1.BIN\" BINARY", "TRACK 01 MODE1/2352",
                                 "INDEX 01 00:00:00"}));
    EXPECT_EQ(cueSource(sheet())[0].path, fs::weakly_canonical(dir() / "Disc" / "Images" / "Game1.Bin"));

    const fs::path nested = dir() / "Disc" / "Sheets" / "game1.ins";
    writeBytes(nested, cueText({"FILE \"../images/game1.bin\" BINARY", "TRACK 01 MODE1/2352", "INDEX 01 00:00:00"}));
    EXPECT_EQ(cueSource(nested)[0].path, fs::weakly_canonical(dir() / "Disc" / "Images" / "Game1.Bin"));

    // Adds a folder images next to Images, which needs a case-sensitive file system. The sheet's
    // spelling now equals one of the two exactly, and it is still refused: an exact match does not
    // win over another that differs only in case.
    writeBytes(dir() / "Disc" / "images" / "other", "x");
    EXPECT_EQ(messageOf([&] { cueSource(nested); }),
              "Ambiguous case-insensitive source name: " + (dir() / "Disc").string() + "/images");
}

// The last argument says whether a missing file is tolerated. With true, the parts found take
// their spelling from disk, and from the first missing part on the string is kept as written,
// giving Music/Absent/T3.wav. With false, a missing part is an error.
TEST_F(CueSheetTest, relativeImageWalksComponentsAndKeepsMissingOnesAsWritten) {
    fs::create_directories(dir() / "Music");
    writeBytes(dir() / "Music" / "Track02.wav", "x");
    EXPECT_EQ(relativeImage(sheet(), "music\\track02.WAV", true), dir() / "Music" / "Track02.wav");
    EXPECT_EQ(relativeImage(sheet(), "music/Absent/T3.wav", true), dir() / "Music" / "Absent" / "T3.wav");
    EXPECT_EQ(relativeImage(sheet(), "Music//Track02.wav", false), dir() / "Music" / "Track02.wav");
    // A trailing slash asks for a folder, so Music is accepted here, while the same name without
    // the slash must be a regular file and is refused below. The doubled slash above counts as
    // one.
    EXPECT_EQ(relativeImage(sheet(), "MUSIC/", false), dir() / "Music");
    EXPECT_EQ(messageOf([&] { relativeImage(sheet(), "music", false); }),
              "Source entry has wrong file type: " + (dir() / "Music").string());
    EXPECT_EQ(messageOf([&] { relativeImage(sheet(), "Track02.wav", false); }), "Missing cue data image: Track02.wav");
}

TEST_F(CueSheetTest, fileStringsThatAreNotUtf8FailWithTheConversionError) {
    // 0xFF never occurs in UTF-8, and a lone 0xC3 is a lead byte without its continuation.
    // Tolerating missing files does not help: the conversion error is thrown with either flag.
    EXPECT_THROW(relativeImage(sheet(), "bad\xFF.bin", true), fs::filesystem_error);
    EXPECT_THROW(relativeImage(sheet(), "\xC3", false), fs::filesystem_error);
    // The same lead byte with its continuation is valid, and the name is found although the
    // extension differs in case.
    writeBytes(dir() / "\xC3\xA9.bin", "x");
    EXPECT_EQ(relativeImage(sheet(), "\xC3\xA9.BIN", false), dir() / "\xC3\xA9.bin");
}

// Changes the working folder for one test and restores it.
class WorkingFolder {
public:
    // The old folder is saved in the initializer, before the body changes it. The working folder
    // belongs to the whole process, so tests sharing that process must not run in parallel threads
    // with this one.
    explicit WorkingFolder(const fs::path& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
    // Runs on early returns and exceptions too, and before the fixture's temp_ is destroyed, so
    // the process is no longer inside the temporary folder by then.
    ~WorkingFolder() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

// A sheet path without a folder part must not add anything to the result: the image comes back as
// plain T2.wav. In the last case sub does not exist; it is cancelled against the first parent step
// by name alone, which leaves ../Game1.bin.
TEST_F(CueSheetTest, sheetsNamedWithoutAFolderResolveInTheWorkingFolder) {
    fs::create_directories(dir() / "work");
    writeBytes(dir() / "Game1.bin", "x");
    writeBytes(dir() / "work" / "T2.wav", "x");
    WorkingFolder here(dir() / "work");
    EXPECT_EQ(relativeImage("game1.ins", "t2.WAV", false), fs::path("T2.wav"));
    EXPECT_EQ(relativeImage("game1.ins", "../game1.bin", false), fs::path("..") / "Game1.bin");
    EXPECT_EQ(relativeImage("sub/game1.ins", "../../game1.bin", false), fs::path("..") / "Game1.bin");
}

TEST_F(CueSheetTest, survivesRandomSheets) {
    writeImage();
    // The lines are valid by themselves or nearly so, which lets random orders get past the first
    // check and reach the deeper ones. 99:59:74 is the largest two-digit time, frame 449999, a
    // valid time far into a file.
    const std::vector<std::string> lines = {
        "FILE \"GAME1.BIN\" BINARY", "FILE \"GAME1.BIN\" WAVE", "FILE \"T2.WAV\" WAVE", "TRACK 01 MODE1/2352",
        "TRACK 02 AUDIO", "TRACK 03 AUDIO", "TRACK 01 MODE2/2352", "INDEX 01 00:00:00", "INDEX 00 00:00:10",
        "INDEX 01 00:00:20", "INDEX 01 99:59:74", "REM x", "", "TITLE x", "FILE \"../x\" BINARY", "INDEX 02 00:01:00"};
    std::mt19937 random(7);  // fixed seed: the same sheets on every run
    for (int i = 0; i < 300; ++i) {
        std::vector<std::string> sheetLines;
        // Zero to eight lines. Zero gives the empty sheet, and an accepted one needs at least
        // three: FILE, TRACK and INDEX 01 in that order.
        const int count = static_cast<int>(random() % 9);
        for (int l = 0; l < count; ++l) {
            sheetLines.push_back(lines[random() % lines.size()]);
        }
        // The returned message is dropped on purpose, since both acceptance and refusal are fine
        // here.
        run(sheetLines);  // any outcome but a crash
    }
}

}  // namespace
}  // namespace kestrin
