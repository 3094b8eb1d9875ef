// Tests of caption resources (records, offsets, bounds, the first-side
// intro's first record) and of the Russian texts laid over the cutscene data
// from a synthetic translated executable, alone and through `installed`.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "data/russian_translation.h"
#include "front/cutscene_data.h"
#include "support/data/error_text.h"
#include "support/data/russian_folder.h"
#include "support/front/cutscene_exe.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

using test::messageOf;

// Feeds hand-built byte vectors to the caption parser and a synthetic translated executable to the
// Russian overlay, then compares results or error texts. Caption parsing goes from raw bytes to
// parallel lists of offsets and records, which record() then guards by index, emptiness and
// length. The overlay tests start from a copy of parsed English data, so the English original
// stays at hand to show what a refused translation left alone. The last test takes the same
// overlay through an installation on disk.
const std::string kCaptionsMalformed = "Malformed cutscene captions";
const std::string kCaptionRecordInvalid = "Invalid cutscene caption record";
const std::string kCaptionsRussianRefused = "Russian cutscene text unavailable: different translated VORN.EXE";

// Copies the string's full length, embedded NULs included, and appends no terminator. Callers with
// NULs inside must therefore pass an explicit length to std::string, since a bare literal would
// stop at its first NUL.
std::vector<std::uint8_t> captionBytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Parses the default fixture afresh on each call, so a test may alter its copy without affecting
// another.
VornCutsceneData captionsEnglishData() {
    return VornCutsceneData::parse(test::CutsceneExe{}.build(), test::cutsceneCfg());
}

// A NUL both ends a record and fixes the next offset. In A, NUL, NUL, B, NUL the records start at
// 0, 2 and 3, and the adjacent NULs keep an empty record between them, so later indices do not
// shift.
TEST(CutsceneCaptions, splitsRecordsAtEveryNulWithTheirOffsets) {
    const auto parsed = VornCutsceneData::captions(captionBytes(std::string("A\0\0B\0", 5)), VornLanguage::english);
    EXPECT_EQ(parsed.offsets, (std::vector<std::uint16_t>{0, 2, 3}));
    EXPECT_EQ(parsed.records, (std::vector<std::string>{"A", "", "B"}));

    // A lone NUL is well formed and yields one empty record; it is record() that refuses to hand
    // it out.
    const auto single = VornCutsceneData::captions({0}, VornLanguage::english);
    EXPECT_EQ(single.offsets, (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(single.records, (std::vector<std::string>{""}));
    // The empty text would fit a bound of 1 with its NUL, so the refusal at 1 and above comes from
    // emptiness and not from length.
    for (std::uint32_t bound : {0u, 1u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(messageOf([&] { single.record(0, bound); }), kCaptionRecordInvalid) << bound;
    }

    // The largest resource keeps its last record's offset in 16 bits.
    std::vector<std::uint8_t> largest(65535, 'x');
    // The second record begins just after this NUL, at 65533, holds the single x there and ends at
    // the NUL in byte 65534.
    largest[65532] = 0;
    largest.back() = 0;
    const auto big = VornCutsceneData::captions(largest, VornLanguage::english);
    EXPECT_EQ(big.offsets, (std::vector<std::uint16_t>{0, 65533}));
    EXPECT_EQ(big.records[1], "x");
}

TEST(CutsceneCaptions, refusesMalformedResourcesAndBadControlCodes) {
    // All NULs, so termination is not at issue: 65536 bytes is one more than the largest size
    // accepted above.
    std::vector<std::uint8_t> oversized(65536, 0);
    for (const auto& bytes : {std::vector<std::uint8_t>{}, captionBytes("no terminator"), oversized}) {
        EXPECT_EQ(messageOf([&] { VornCutsceneData::captions(bytes, VornLanguage::english); }),
                  kCaptionsMalformed)
            << bytes.size();
    }
    // An alignment code needs c, l or r after it.
    EXPECT_THROW(VornCutsceneData::captions(captionBytes(std::string("ok\0\x03x\0", 6)), VornLanguage::english),
                 std::invalid_argument);
    // 0x83 is a letter to the Russian rules but an alignment code to the English ones.
    const auto cyrillic = captionBytes(std::string("\x83\x41\0", 3));
    EXPECT_EQ(VornCutsceneData::captions(cyrillic, VornLanguage::russian).records[0], "\x83\x41");
    // Under the English rules the byte after 0x83 must be c, l or r, and 0x41 is a capital A.
    EXPECT_THROW(VornCutsceneData::captions(cyrillic, VornLanguage::english), std::invalid_argument);
}

// The bound counts the terminating NUL: abc takes 4 bytes, so it passes at 4 and fails at 3, while
// de passes at 3 and fails at 2.
TEST(CutsceneCaptions, recordChecksIndexEmptinessAndBound) {
    const auto parsed = VornCutsceneData::captions(captionBytes(std::string("abc\0\0de\0", 8)), VornLanguage::english);
    struct Case {
        std::uint32_t index;
        std::uint32_t bound;
        const char* expected;  // nullptr: refused
    };
    // Index 1 is the empty record between the two texts. Index 3 is one past the end, and
    // 0xFFFFFFFF checks that a huge index is refused instead of wrapping round.
    const Case cases[] = {
        {0, 4, "abc"}, {0, 3, nullptr}, {0, 1000, "abc"}, {1, 1000, nullptr},
        {2, 3, "de"},  {2, 2, nullptr}, {3, 1000, nullptr}, {0xFFFFFFFF, 1000, nullptr},
    };
    for (const Case& c : cases) {
        if (c.expected) {
            EXPECT_EQ(parsed.record(c.index, c.bound), c.expected) << c.index << "/" << c.bound;
        } else {
            // The refusals share one message, whether index, emptiness or bound is the cause.
            EXPECT_EQ(messageOf([&] { parsed.record(c.index, c.bound); }), kCaptionRecordInvalid)
                << c.index << "/" << c.bound;
        }
    }
}

TEST(CutsceneCaptions, firstCaptionNeedsItsNulWithinEightHundredBytes) {
    // Index 799 is the 800th byte, the last place the NUL may stand, which leaves a text of 799
    // characters.
    std::vector<std::uint8_t> at799(900, 'y');
    at799[799] = 0;
    EXPECT_EQ(VornCutsceneData::firstCaption(at799, VornLanguage::english), std::string(799, 'y'));
    // One byte later the NUL is out of reach, although the resource itself goes on to 900 bytes.
    std::vector<std::uint8_t> at800(900, 'y');
    at800[800] = 0;
    // A short resource is searched only as far as it goes.
    for (const auto& bytes : {at800, std::vector<std::uint8_t>{}, captionBytes("short")}) {
        EXPECT_EQ(messageOf([&] { VornCutsceneData::firstCaption(bytes, VornLanguage::english); }),
                  VornCutsceneData::kUnavailable)
            << bytes.size();
    }
    // A NUL in first place is found within reach, so this is reported as an empty record and not
    // as unavailable data.
    EXPECT_EQ(messageOf([&] { VornCutsceneData::firstCaption(captionBytes(std::string("\0next\0", 6)), VornLanguage::english); }),
              "Empty Hollin intro caption record");
    // Nothing terminates the trailing rest, and that does not matter here: the text ends at the
    // first NUL.
    EXPECT_EQ(VornCutsceneData::firstCaption(captionBytes(std::string("Hi\0rest", 7)), VornLanguage::english), "Hi");
    EXPECT_THROW(VornCutsceneData::firstCaption(captionBytes(std::string("\x03q\0", 3)), VornLanguage::english),
                 std::invalid_argument);
}

// The order of the pointers below must match the order of fixture.texts, because the loop pairs
// them by index: entry 1 is the caption format, 12 the world title and 20 the last world text.
TEST(CutsceneRussianText, replacesTheTwentyOneTextsAndNothingElse) {
    const VornCutsceneData english = captionsEnglishData();
    const test::RussianCutsceneExe fixture;
    // The overlay works in place, so it gets a copy and the English data remains for the
    // comparisons at the end.
    VornCutsceneData data = english;
    data.applyRussianText(fixture.build());

    EXPECT_TRUE(data.russian);
    const std::vector<const std::string*> fields{
        &data.hollinText, &data.captionFormat, &data.ending.textA, &data.ending.textB,
        &data.umbraneEnding.texts[0], &data.umbraneEnding.texts[1], &data.umbraneEnding.lines[0],
        &data.umbraneEnding.lines[1], &data.worldEnding.formats[0], &data.worldEnding.formats[1],
        &data.worldEnding.formats[2], &data.worldEnding.formats[3], &data.worldEnding.title,
        &data.worldEnding.texts[0], &data.worldEnding.texts[1], &data.worldEnding.texts[2],
        &data.worldEnding.texts[3], &data.worldEnding.texts[4], &data.worldEnding.texts[5],
        &data.worldEnding.texts[6], &data.worldEnding.texts[7]};
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(*fields[i], fixture.texts[i].text) << i;

    // Names, patterns and tables stay the English executable's.
    EXPECT_EQ(data.worldEnding.names, english.worldEnding.names);
    EXPECT_EQ(data.umbraneEnding.names, english.umbraneEnding.names);
    EXPECT_EQ(data.hollinNames, english.hollinNames);
    EXPECT_EQ(data.handFormat, english.handFormat);
    EXPECT_EQ(data.ending.castleFrames, english.ending.castleFrames);
    EXPECT_EQ(data.ending.randomSeed, english.ending.randomSeed);
}

// Pins the identity and a text to literal bytes of the written image.
TEST(CutsceneRussianText, fixtureLaysTheKnownBytes) {
    const auto image = test::RussianCutsceneExe{}.build();
    ASSERT_EQ(image.size(), 142257u);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 2), (std::vector<std::uint8_t>{'M', 'Z'}));
    // The header size in paragraphs, low byte first: 0x02BE, or 0x2BE0 bytes before the load
    // image.
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 8, image.begin() + 10), (std::vector<std::uint8_t>{0xBE, 0x02}));
    // Two far pointers, offset word before segment word: 19AF:2968 and 19AF:2A53. With the header
    // added, the first resolves to 0x19AF0 + 0x2BE0 + 0x2968 = 0x1F038, the byte right after this
    // pair.
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 0x1F030, image.begin() + 0x1F038),
              (std::vector<std::uint8_t>{0x68, 0x29, 0xAF, 0x19, 0x53, 0x2A, 0xAF, 0x19}));
    // The text opens with the alignment code 0x03 and its c, followed by the %s that a replacement
    // has to keep.
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 0x1FCCA, image.begin() + 0x1FCD0),
              (std::vector<std::uint8_t>{0x03, 'c', '%', 's', ' ', 0xA2}));
}

// Identity is checked before any text is stored. A flipped bit, an extra byte, a different header
// size, a wrong signature and an empty file give the same message, and the data stays English.
TEST(CutsceneRussianText, refusesAnotherExecutableBeforeChangingAnything) {
    const VornCutsceneData english = captionsEnglishData();
    const auto good = test::RussianCutsceneExe{}.build();
    auto changed = good;
    changed[0x1E8C8] ^= 1;
    auto longer = good;
    longer.push_back(0);
    test::RussianCutsceneExe header;
    // One paragraph more than the 0x2BE of the accepted image.
    header.headerParagraphs = 0x2BF;
    auto notMz = good;
    notMz[0] = 'Z';
    for (const auto& bytes : {changed, longer, header.build(), notMz, std::vector<std::uint8_t>{}}) {
        VornCutsceneData data = english;
        EXPECT_EQ(messageOf([&] { data.applyRussianText(bytes); }), kCaptionsRussianRefused) << bytes.size();
        EXPECT_FALSE(data.russian);
        EXPECT_EQ(data.captionFormat, english.captionFormat);
        EXPECT_EQ(data.hollinText, english.hollinText);
    }
}

// These images fail on what they contain, with the general message and not the one for a different
// executable. A replacement format must keep the conversions of the English text: none dropped,
// added or changed in type.
TEST(CutsceneRussianText, refusesReplacementsThatDoNotFit) {
    const VornCutsceneData english = captionsEnglishData();
    struct Case {
        const char* what;
        std::function<void(test::RussianCutsceneExe&)> change;
    };
    // The indices follow the field order of the replacement test above. In farPointers, entries 1
    // and 2 are the first pointer's segment and the second pointer's offset, 0x19AF and 0x2A53 in
    // the pinned image.
    const Case cases[] = {
        {"caption format drops its %s", [](auto& f) { f.texts[1].text = "\x03" "c\xa2"; }},
        {"score text adds a %d", [](auto& f) { f.texts[4].text = "%010lu %d"; }},
        {"world format swaps %s for %d", [](auto& f) { f.texts[9].text = "%d \xaf"; }},
        {"empty title", [](auto& f) { f.texts[12].text = ""; }},
        {"pointer segment", [](auto& f) { f.farPointers[1] = 0x19B0; }},
        {"pointer offset one off", [](auto& f) { f.farPointers[2] = 0x2A54; }},
        {"last text without NUL in reach",
         [](auto& f) {
             // The run of 1024 z bytes leaves no NUL within the search from the last text's
             // position.
             f.texts[20].text = "";
             f.patches.push_back({0x1DDC6, std::vector<std::uint8_t>(1024, 'z')});
         }},
    };
    for (const Case& c : cases) {
        test::RussianCutsceneExe fixture;
        c.change(fixture);
        VornCutsceneData data = english;
        EXPECT_EQ(messageOf([&] { data.applyRussianText(fixture.build()); }), VornCutsceneData::kUnavailable)
            << c.what;
        EXPECT_FALSE(data.russian) << c.what;
        // hollinText is the first text of the set, so finding it unchanged even when text 20 fails
        // shows that nothing is stored until the whole set has passed.
        EXPECT_EQ(data.hollinText, english.hollinText) << c.what;
    }
    // A bad control code keeps the control-code check's own error.
    test::RussianCutsceneExe badCode;
    // Text 13 is the first world text; q is not one of the letters allowed after 0x03.
    badCode.texts[13].text = "\x03q";
    VornCutsceneData data = english;
    EXPECT_THROW(data.applyRussianText(badCode.build()), std::invalid_argument);
    EXPECT_FALSE(data.russian);
}

TEST(CutsceneRussianText, installedAppliesTheTranslationsExecutable) {
    test::TempFolder folder;
    test::RussianFolder russian;
    const auto translated = test::RussianCutsceneExe{}.build();
    // The folder fixture must hold the translated executable before write() is called, as the
    // files it returns are what the translation is opened from.
    russian.vornExe.assign(translated.begin(), translated.end());
    const auto files = russian.write(folder.path() / "ru");
    GameInstallation installation = test::writeCutsceneInstallation(
        folder.path() / "game", test::CutsceneExe{}.build(), test::cutsceneCfg());
    installation.translation = VornRussianTranslation::open(folder.path() / "ru", files);

    const VornCutsceneData data = VornCutsceneData::installed(installation);
    EXPECT_TRUE(data.russian);
    EXPECT_EQ(data.captionFormat, test::RussianCutsceneExe{}.texts[1].text);
    // Built from the name tables, which the translation leaves in English.
    EXPECT_EQ(data.worldEnding.cd(3, 27), "cd3b2.eg2");
}

}  // namespace
}  // namespace kestrin
