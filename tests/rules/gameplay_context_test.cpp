// The gameplay context's party-file form: reading with its checks in order,
// and writing back only the context's own bytes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rules/gameplay_context.h"
#include "support/formats/party_files.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::PtyFile;

// Gives the tests a file of just the context's length, whose fields they change before turning it
// into bytes. The refusal cases then cut those bytes shorter with resize.
PtyFile contextPartyFile() {
    PtyFile file;
    file.size = PtyFile::kContextSize;
    return file;
}

TEST(GameplayContextFormat, readsTheTimeWordsFromLiteralBytes) {
    // The last byte of the context, rested, sits at offset 658, so 659 bytes is the shortest input
    // parse accepts.
    std::vector<std::uint8_t> bytes(659, 0);
    // Four 16-bit words, low byte first: 6A 02 is 0x026A, year 618, and 2B 01 is 0x012B, minute
    // 299. That is the last minute for which newDay is true.
    const std::uint8_t time[] = {0x05, 0x00, 0x0A, 0x00, 0x6A, 0x02, 0x2B, 0x01};
    std::copy(std::begin(time), std::end(time), bytes.begin() + 610);
    const VornGameplayContext context = VornGameplayContextFormat::parse(bytes);
    EXPECT_EQ(context.seed, 0u);
    EXPECT_EQ(context.ctr24, 5);
    EXPECT_EQ(context.day, 10);
    EXPECT_EQ(context.year, 618);
    EXPECT_EQ(context.minutes, 299);
    EXPECT_TRUE(context.newDay);
    EXPECT_FALSE(context.rested);
}

TEST(GameplayContextFormat, readsEveryFieldAtItsOffset) {
    PtyFile file = contextPartyFile();
    file.context = {1, 5, 3, 4, 6, 7, 8, 9, 10, 1};  // effects 0..8, then difficulty
    // Each word is at an edge: 24 and 100 would be refused as counter and day, the year may fill
    // all 16 bits, and minute 300 is the first that is no longer a new day.
    file.timeContext = {23, 99, 65535, 300};
    file.partyCounters = {100, 200, 300, 400, 500, 600};
    file.rested = 1;
    file.food = 0xFFFF;  // neighbours of the context are no part of it
    const VornGameplayContext context = VornGameplayContextFormat::parse(file.bytes());
    EXPECT_EQ(context.difficulty, VornDifficulty::Warrior);
    EXPECT_EQ(context.effects, (std::array<std::uint8_t, 9>{1, 5, 3, 4, 6, 7, 8, 9, 10}));
    EXPECT_EQ(context.ctr24, 23);
    EXPECT_EQ(context.day, 99);
    EXPECT_EQ(context.year, 65535);
    EXPECT_EQ(context.minutes, 300);
    EXPECT_FALSE(context.newDay);
    EXPECT_EQ(context.lightResistances, (std::array<std::uint16_t, 6>{100, 200, 300, 400, 500, 600}));
    EXPECT_TRUE(context.rested);
}

TEST(GameplayContextFormat, refusesBadFilesWithTheFirstFailedCheck) {
    struct Case {
        std::string name;
        std::function<void(PtyFile&)> change;
        std::size_t size;
        std::string message;
    };
    // Apart from the row that breaks both groups, each row breaks one thing, so its message can
    // come from one check only. The numbers refused are the first ones past their ranges: 1440 is
    // 24 * 60, one past the last minute of a day.
    const std::vector<Case> cases{
        {"one byte short", [](PtyFile&) {}, 658, "truncated encounter PTY context"},
        {"empty", [](PtyFile&) {}, 0, "truncated encounter PTY context"},
        {"difficulty 2", [](PtyFile& f) { f.context[9] = 2; }, 659, "invalid PTY difficulty/rested"},
        {"rested 2", [](PtyFile& f) { f.rested = 2; }, 659, "invalid PTY difficulty/rested"},
        {"difficulty before time",
         [](PtyFile& f) {
             // Difficulty and the time words are all bad here, and the difficulty message must
             // win. This row pins the order of the two checks.
             f.context[9] = 2;
             f.timeContext = {24, 100, 0, 1440};
         },
         659, "invalid PTY difficulty/rested"},
        {"counter 24", [](PtyFile& f) { f.timeContext[0] = 24; }, 659, "invalid PTY time context"},
        {"day 100", [](PtyFile& f) { f.timeContext[1] = 100; }, 659, "invalid PTY time context"},
        {"minute 1440", [](PtyFile& f) { f.timeContext[3] = 1440; }, 659, "invalid PTY time context"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyFile file = contextPartyFile();
        c.change(file);
        std::vector<std::uint8_t> bytes = file.bytes();
        // The size is applied after the fields are laid out, so the short rows are otherwise sound
        // files that lose their tail.
        bytes.resize(c.size);
        EXPECT_THROW(VornGameplayContextFormat::parse(bytes), std::invalid_argument);
        // A second call, because the check above sees only the exception's type and this one
        // compares its text.
        EXPECT_EQ(test::thrownBy([&] { VornGameplayContextFormat::parse(bytes); }), c.message);
    }
}

TEST(GameplayContextFormat, takesEffectsAsStored) {
    // An automap byte of 5 is no concern of the file form; the regional
    // checks refuse such a context later.
    PtyFile file = contextPartyFile();
    file.context[1] = 5;
    EXPECT_EQ(VornGameplayContextFormat::parse(file.bytes()).effects[1], 5);
}

TEST(GameplayContextFormat, writeChangesOnlyTheContextBytes) {
    // Longer than the context, so that a write past offset 658 would show too. The pattern varies
    // from byte to byte, which also reveals bytes that were moved or cleared.
    std::vector<std::uint8_t> bytes(812);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const std::vector<std::uint8_t> before = bytes;

    VornGameplayContext context;
    context.seed = 9;  // not in the file
    context.difficulty = VornDifficulty::Warrior;
    // Both bytes of each word differ, so a swapped byte order cannot pass. The values also lie
    // beyond what parse accepts (day 0x0304 is 772), which shows that writeDos stores the words
    // without checking their ranges.
    context.ctr24 = 0x0102;
    context.day = 0x0304;
    context.year = 0x0506;
    context.minutes = 0x0708;
    for (std::size_t i = 0; i < 9; ++i) {
        context.effects[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    for (std::size_t i = 0; i < 6; ++i) {
        context.lightResistances[i] = static_cast<std::uint16_t>(0xB0C0 + i);
    }
    context.rested = true;
    context.newDay = true;  // not in the file
    VornGameplayContextFormat::writeDos(bytes, context);

    // Start from the old bytes and patch in the context's own places. What is not patched must
    // survive, including the gap at 618 and 619 between the time words and the light resistances.
    std::vector<std::uint8_t> expected = before;
    for (std::size_t i = 0; i < 9; ++i) {
        expected[18 + i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    expected[27] = 1;
    const std::uint8_t time[] = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07};
    std::copy(std::begin(time), std::end(time), expected.begin() + 610);
    for (std::size_t i = 0; i < 6; ++i) {
        // Word i starts at 620 + 2 * i, low byte first: for i = 5 the value 0xB0C5 puts C5 at 630
        // and B0 at 631.
        expected[620 + 2 * i] = static_cast<std::uint8_t>(0xC0 + i);
        expected[621 + 2 * i] = 0xB0;
    }
    expected[658] = 1;
    EXPECT_EQ(bytes, expected);
}

TEST(GameplayContextFormat, writtenContextReadsBack) {
    VornGameplayContext context;
    context.seed = 7;
    context.ctr24 = 11;
    context.day = 42;
    context.year = 612;
    context.minutes = 100;
    context.effects[5] = 3;
    context.lightResistances[1] = 77;
    context.rested = true;
    std::vector<std::uint8_t> bytes = contextPartyFile().bytes();
    VornGameplayContextFormat::writeDos(bytes, context);
    VornGameplayContext expected = context;
    expected.seed = 0;         // not carried by the file
    expected.newDay = true;    // recomputed: minute 100 is before 05:00
    EXPECT_EQ(VornGameplayContextFormat::parse(bytes), expected);
}

TEST(GameplayContextFormat, writeRefusesAShortBufferAndLeavesIt) {
    std::vector<std::uint8_t> bytes(658, 0x5A);
    VornGameplayContext context;
    context.day = 3;
    EXPECT_THROW(VornGameplayContextFormat::writeDos(bytes, context), std::invalid_argument);
    // The buffer has now been through two refused writes. The comparison below therefore shows
    // that the size is checked before the first byte is stored.
    EXPECT_EQ(test::thrownBy([&] { VornGameplayContextFormat::writeDos(bytes, context); }),
              "Truncated DOS PTY context output");
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(658, 0x5A));
}

}  // namespace
}  // namespace kestrin
