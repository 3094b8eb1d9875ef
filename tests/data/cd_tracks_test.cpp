// CD audio track lists: one entry per track in sheet order with its file and
// INDEX 01 position, and the stricter rules this reader applies to a sheet.
#include "data/cd_tracks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/data/cue_refusals.h"
#include "support/data/error_text.h"
#include "support/data/installation_files.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::cueText;
using test::messageOf;
using test::writeBytes;

// Writes small cue sheets into a temporary folder and checks the track list or the refusal that
// comes back. Each read replaces the sheet on disk and parses it from there, so file names in the
// sheet are resolved against the same folder. SetUp creates the data image first, because a data
// track whose file is absent is refused, while an absent audio file is accepted. The refusal cases
// share one short valid sheet and change it in one place each, so that the message can be traced
// to that change.
class CdTracksTest : public ::testing::Test {
protected:
    void SetUp() override { writeBytes(dir() / "GAME2.BIN", "data track bytes"); }
    fs::path dir() const { return temp_.path(); }
    fs::path sheet() const { return temp_.path() / "game2.ins"; }
    // Overwrites the sheet on every call, so one test can try many sheets in turn. The disc number
    // comes from the caller, not from the sheet.
    std::vector<VornCdTrack> read(const std::vector<std::string>& lines, unsigned disc = 2) {
        writeBytes(sheet(), cueText(lines));
        return readVornCdTracks(sheet(), disc);
    }
    std::string message(const std::vector<std::string>& lines, unsigned disc = 2) {
        return messageOf([&] { read(lines, disc); });
    }

private:
    test::TempFolder temp_;
};

// The sheet writes its paths with backslashes and other letter cases than the disk, yet the result
// has the spelling found on disk. REM lines and blank lines are skipped, keywords match in any
// case, and track numbers may jump from 2 to 7. Starts are counted in frames of 1/75 second:
// 00:02:00 is 2 * 75 = 150 and 01:00:00 is 60 * 75 = 4500.
TEST_F(CdTracksTest, listsEveryTrackInSheetOrderWithItsFileAndStart) {
    fs::create_directories(dir() / "Audio");
    writeBytes(dir() / "Audio" / "Track02.wav", "x");
    const std::vector<VornCdTrack> tracks =
        read({"REM disc two", "FILE \"GAME2.BIN\" BINARY", "  TRACK 01 MODE1/2352", "    INDEX 01 00:00:00",
              "FILE \"audio\\TRACK02.WAV\" WAVE", "  TRACK 02 AUDIO", "    INDEX 01 00:02:00", "",
              "FILE \"audio\\Track07.ogg\" ANYTHING", "  track 7 audio", "    index 01 01:00:00"});
    const std::vector<VornCdTrack> expected = {
        {2, 1, false, dir() / "GAME2.BIN", 0, ""},
        {2, 2, true, dir() / "Audio" / "Track02.wav", 150, ""},
        // Absent audio files keep the name as written under the folders found.
        {2, 7, true, dir() / "Audio" / "Track07.ogg", 4500, ""},
    };
    EXPECT_EQ(tracks, expected);
}

// The highest accepted time is 999 * 4500 + 59 * 75 + 74 = 4499999 frames. T1.WAV is never
// created, which an audio track allows. A fourth digit in the minutes still parses as a number but
// is refused by the range check.
TEST_F(CdTracksTest, indexTimesUpTo999Minutes) {
    const auto start = [&](const std::string& time) {
        return read({"FILE \"T1.WAV\" WAVE", "TRACK 01 AUDIO", "INDEX 01 " + time}).at(0).start;
    };
    EXPECT_EQ(start("00:00:00"), 0u);
    EXPECT_EQ(start("999:59:74"), 4499999u);
    EXPECT_EQ(message({"FILE \"T1.WAV\" WAVE", "TRACK 01 AUDIO", "INDEX 01 1000:00:00"}), "Invalid CD track index");
}

// The messages separate two kinds of refusal. A line that the reader does not accept in its form
// is quoted back without its carriage return; a line of good form that breaks order or range gets
// a fixed message. So 60 seconds or 75 frames is an invalid index, while INDEX 00 or a one-digit
// INDEX 1 is unsupported.
TEST_F(CdTracksTest, refusesSheetsOutsideItsRules) {
    // This and the next two lines form a complete valid sheet, and the cases add, drop or replace
    // lines around them.
    const std::string file = "FILE \"GAME2.BIN\" BINARY";
    const std::string data = "TRACK 01 MODE1/2352";
    const std::string index = "INDEX 01 00:00:00";
    // This file does not exist on disk, but the cases using it are refused for their order, since
    // absent audio is allowed.
    const std::string wav = "FILE \"T2.WAV\" WAVE";
    // Each case holds a label, the sheet lines and the expected message. A FILE line that comes
    // before the INDEX of the track is reported differently from a TRACK line in the same place.
    // Track numbers must rise and stay within 1 to 99. 4294967296 is 2^32 and 18446744073709551616
    // is 2^64, each the first value that no longer fits its width.
    const test::CueRefusal cases[] = {
        {"pregap", {file, data, "PREGAP 00:02:00", index}, "Unsupported CD cue metadata: PREGAP 00:02:00"},
        {"postgap", {file, data, index, "POSTGAP 00:02:00"}, "Unsupported CD cue metadata: POSTGAP 00:02:00"},
        {"flags", {file, data, index, "FLAGS DCP\r"}, "Unsupported CD cue metadata: FLAGS DCP"},
        {"title", {"TITLE \"x\"", file, data, index}, "Unsupported CD cue metadata: TITLE \"x\""},
        {"performer", {file, data, index, "PERFORMER x"}, "Unsupported CD cue metadata: PERFORMER x"},
        {"catalog", {"CATALOG 1", file, data, index}, "Unsupported CD cue metadata: CATALOG 1"},
        {"isrc", {file, data, index, "ISRC x"}, "Unsupported CD cue metadata: ISRC x"},
        {"index 00", {file, data, "INDEX 00 00:00:00", index}, "Unsupported CD cue metadata: INDEX 00 00:00:00"},
        {"index 02", {file, data, index, "INDEX 02 00:00:01"}, "Unsupported CD cue metadata: INDEX 02 00:00:01"},
        {"index written with one digit", {file, data, "INDEX 1 00:00:00"},
         "Unsupported CD cue metadata: INDEX 1 00:00:00"},
        {"mode1/2048", {file, "TRACK 01 MODE1/2048", index}, "Unsupported CD cue metadata: TRACK 01 MODE1/2048"},
        {"mode2/2352", {file, "TRACK 01 MODE2/2352", index}, "Unsupported CD cue metadata: TRACK 01 MODE2/2352"},
        {"two tracks in one file", {file, data, index, "TRACK 02 AUDIO", "INDEX 01 00:10:00"},
         "CD audio requires separate-file cue tracks"},
        {"one file named in two letter cases", {file, data, index, "FILE \"game2.bin\" BINARY", "TRACK 02 AUDIO", index},
         "CD audio requires separate-file cue tracks"},
        {"index without track", {file, index}, "Invalid CD track index"},
        {"second index 01", {file, data, index, index}, "Invalid CD track index"},
        {"60 seconds", {file, data, "INDEX 01 00:60:00"}, "Invalid CD track index"},
        {"75 frames", {file, data, "INDEX 01 00:00:75"}, "Invalid CD track index"},
        {"track 100", {file, "TRACK 100 AUDIO", index}, "Invalid CD track order"},
        {"repeated number", {file, data, index, wav, "TRACK 01 AUDIO", index}, "Invalid CD track order"},
        {"track 0", {file, "TRACK 0 AUDIO", index}, "Invalid CD track order"},
        {"track before file", {data, index}, "Incomplete CD track"},
        {"track before the previous index", {file, data, "TRACK 02 AUDIO"}, "Incomplete CD track"},
        {"file before the previous index", {file, data, wav}, "CD track missing INDEX 01"},
        {"last track without index", {file, data, index, wav, "TRACK 02 AUDIO"}, "Incomplete CD cue sheet"},
        {"no track", {file}, "Incomplete CD cue sheet"},
        {"empty", {}, "Incomplete CD cue sheet"},
        {"missing data file", {"FILE \"NONE.BIN\" BINARY", data, index}, "Missing cue data image: NONE.BIN"},
        {"absolute data file", {"FILE \"/GAME2.BIN\" BINARY", data, index}, "Cue image must be relative to its cue"},
        // Numbers too wide for their fields make their lines unsupported.
        {"track number too wide", {file, "TRACK 99999999999999999999 MODE1/2352\r", index},
         "Unsupported CD cue metadata: TRACK 99999999999999999999 MODE1/2352"},
        {"track number one past 32 bits", {file, "TRACK 4294967296 AUDIO", index},
         "Unsupported CD cue metadata: TRACK 4294967296 AUDIO"},
        {"minutes too wide", {file, data, "INDEX 01 99999999999999999999:00:00"},
         "Unsupported CD cue metadata: INDEX 01 99999999999999999999:00:00"},
        {"seconds one past 64 bits", {file, data, "INDEX 01 00:18446744073709551616:00"},
         "Unsupported CD cue metadata: INDEX 01 00:18446744073709551616:00"},
        {"frames too wide", {file, data, "INDEX 01 00:00:99999999999999999999"},
         "Unsupported CD cue metadata: INDEX 01 00:00:99999999999999999999"},
    };
    test::expectCueRefusals(cases, [&](const std::vector<std::string>& lines) { return message(lines); });
}

// Only discs 1 and 2 are accepted, and this is checked before the file is touched: with disc 0 or
// 3 the absent sheet gives the cue message, with disc 1 a filesystem error.
TEST_F(CdTracksTest, discNumberAndSheetSizeAreCheckedFirst) {
    EXPECT_EQ(messageOf([&] { readVornCdTracks(dir() / "absent.ins", 0); }), "Invalid CD cue sheet");
    EXPECT_EQ(messageOf([&] { readVornCdTracks(dir() / "absent.ins", 3); }), "Invalid CD cue sheet");
    EXPECT_THROW(readVornCdTracks(dir() / "absent.ins", 1), fs::filesystem_error);
    // The sheet is one byte over 1 MiB and has only blank lines. If its size were not checked
    // first, it would be refused as an incomplete sheet instead.
    writeBytes(sheet(), std::string(1024 * 1024 + 1, '\n'));
    EXPECT_EQ(messageOf([&] { readVornCdTracks(sheet(), 2); }), "Invalid CD cue sheet");
}

}  // namespace
}  // namespace kestrin
