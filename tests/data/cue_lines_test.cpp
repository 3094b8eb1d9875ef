// Cue line matchers: they must answer exactly as the anchored,
// case-insensitive patterns that define the sheet format. The reference here
// is std::regex on short generated lines (never on file text).
#include "data/cue_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace kestrin {
namespace {

// The name needs at least one character between the quotes and the type is a single run of
// non-blanks, so FILE "" BINARY and a second word after BINARY both fail.
const std::regex kFile(R"re(^\s*FILE\s+"([^"]+)"\s+(\S+)\s*$)re", std::regex::ECMAScript | std::regex::icase);
// Blanks between number and mode are optional here, which is why TRACK 1AUDIO matches with number
// 1 and mode AUDIO.
const std::regex kTrackAny(R"re(^\s*TRACK\s+([0-9]+)\s*(MODE[0-9]+/[0-9]+|AUDIO)\s*$)re",
                           std::regex::ECMAScript | std::regex::icase);
const std::regex kTrackCd(R"re(^\s*TRACK\s+([0-9]+)\s*(MODE1/2352|AUDIO)\s*$)re",
                          std::regex::ECMAScript | std::regex::icase);
const std::regex kIndex(R"re(^\s*INDEX\s+([0-9]+)\s+([0-9]+):([0-9]+):([0-9]+)\s*$)re",
                        std::regex::ECMAScript | std::regex::icase);

// Runs one line through the matchers and patterns in pairs. Each ASSERT makes both sides agree on
// whether the line matches, so m holds captures of that pattern whenever the fields are compared.
// A failed ASSERT only leaves this helper, not the calling test.
void expectSameAsPatterns(const std::string& line) {
    SCOPED_TRACE("line: [" + line + "]");
    std::smatch m;
    const auto file = cue::matchFile(line);
    ASSERT_EQ(file.has_value(), std::regex_match(line, m, kFile));
    if (file) {
        EXPECT_EQ(file->name, m[1].str());
        EXPECT_EQ(file->type, m[2].str());
    }
    const auto track = cue::matchTrack(line, true);
    ASSERT_EQ(track.has_value(), std::regex_match(line, m, kTrackAny));
    if (track) {
        EXPECT_EQ(track->number, m[1].str());
        EXPECT_EQ(track->mode, m[2].str());
    }
    // The false flag narrows the data modes to MODE1/2352: track 099 mode2/2336 has to match above
    // and be refused here.
    const auto cdTrack = cue::matchTrack(line, false);
    ASSERT_EQ(cdTrack.has_value(), std::regex_match(line, m, kTrackCd));
    if (cdTrack) {
        EXPECT_EQ(cdTrack->mode, m[2].str());
    }
    const auto index = cue::matchIndex(line);
    ASSERT_EQ(index.has_value(), std::regex_match(line, m, kIndex));
    if (index) {
        EXPECT_EQ(index->number, m[1].str());
        EXPECT_EQ(index->minutes, m[2].str());
        EXPECT_EQ(index->seconds, m[3].str());
        EXPECT_EQ(index->frames, m[4].str());
    }
}

TEST(CueLinesTest, handPickedLinesMatchAsThePatternsDo) {
    const char* lines[] = {
        "FILE \"GAME1.BIN\" BINARY",
        "  file   \"a b\\c.bin\"\tbinary  ",
        "FILE \"\" BINARY",
        "FILE \"x\"BINARY",
        "FILE \"x\" BINARY MOTOROLA",
        "FILE \"x\" \"y\"",
        "FILEX \"x\" BINARY",
        "FILE x BINARY",
        "TRACK 01 MODE1/2352",
        "TRACK 1AUDIO",
        "track 099 mode2/2336",
        "TRACK 01 MODE1/2048",
        "TRACK 01 MODE1/",
        "TRACK AUDIO",
        "TRACK 01 AUDIOX",
        "  INDEX 01 00:02:00 ",
        "INDEX 1 0:0:0",
        "INDEX 01 00:02",
        "INDEX01 00:00:00",
        "INDEX 01 00:00:00 x",
        "REM FILE \"x\" BINARY",
        "",
    };
    for (const char* line : lines) {
        expectSameAsPatterns(line);
    }
}

TEST(CueLinesTest, generatedLinesMatchAsThePatternsDo) {
    // Tokens are joined with no separator, so blanks appear only when drawn. The vertical tab and
    // carriage return count as \s, and the last token is a two-byte UTF-8 character.
    const std::vector<std::string> tokens = {
        "FILE", "file", "TRACK", "Track", "INDEX", "index", " ", "  ", "\t", "\v", "\r", "\"", "\"a b\"",
        "\"x.bin\"", "BINARY", "01", "7", "MODE1/2352", "mode2/2336", "MODE1/", "/", "AUDIO", "audio",
        "00:02:00", ":", "12", "x", "REM", "\xC3\xA9"};
    std::mt19937 random(99);  // fixed seed: the same lines on every run
    for (int i = 0; i < 4000; ++i) {
        std::string line;
        // Zero to seven tokens; zero gives the empty line.
        const int count = static_cast<int>(random() % 8);
        for (int t = 0; t < count; ++t) {
            line += tokens[random() % tokens.size()];
        }
        expectSameAsPatterns(line);
        // Stops at the first line that differs, since the helper's failed ASSERT would otherwise
        // let the loop go on.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// The patterns are left out here because std::regex may recurse once per character. The INDEX line
// goes wrong only at its last character, after a million digits have been accepted.
TEST(CueLinesTest, aMegabyteLineIsMatchedWithoutDeepRecursion) {
    const std::string name(1024 * 1024, 'n');
    const auto file = cue::matchFile("FILE \"" + name + "\" BINARY");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->name.size(), name.size());
    EXPECT_FALSE(cue::matchIndex("INDEX 01 " + std::string(1024 * 1024, '0') + ":00:0x").has_value());
}

// The limits are exact: 4294967295 fits in 32 bits and one more yields nullopt instead of wrapping
// to 0. Leading zeros don't count towards the width.
TEST(CueLinesTest, numbersBeyondTheirWidthAreNothing) {
    EXPECT_EQ(cue::toU32("4294967295"), 4294967295u);
    EXPECT_EQ(cue::toU32("4294967296"), std::nullopt);
    EXPECT_EQ(cue::toU64("0018446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(cue::toU64("18446744073709551616"), std::nullopt);
    EXPECT_EQ(cue::toU64("99999999999999999999"), std::nullopt);
}

// Narrower than \s: a carriage return is not blank here. REM is tested as a prefix, so REMARK is a
// remark too.
TEST(CueLinesTest, blankAndRemarkLines) {
    EXPECT_TRUE(cue::isBlankOrRemark(""));
    EXPECT_TRUE(cue::isBlankOrRemark(" \t "));
    EXPECT_TRUE(cue::isBlankOrRemark("\tRem anything"));
    EXPECT_TRUE(cue::isBlankOrRemark("REMARK"));
    EXPECT_FALSE(cue::isBlankOrRemark(" \r"));
    EXPECT_FALSE(cue::isBlankOrRemark("RE"));
    EXPECT_FALSE(cue::isBlankOrRemark("TITLE x"));
}

}  // namespace
}  // namespace kestrin
