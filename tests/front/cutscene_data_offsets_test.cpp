// Tests that pin every field of the cutscene data to the literal file offset
// and byte layout of the supported executable (and of VORN.CFG), written here
// by hand over the fixture's image. The fixture writer and the parser share
// their offsets, so only bytes laid at literal positions show a layout that
// both got wrong: a moved table, rows read as columns, a lost sign or a far
// pointer resolved against the wrong segment base.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "front/cutscene_data.h"
#include "support/front/cutscene_exe.h"

namespace kestrin {
namespace {

using test::CutsceneExe;
using Bytes = std::vector<std::uint8_t>;

// Lays known bytes at literal offsets over the fixture's image, parses it and checks that the
// expected field holds the expected value. The small helpers encode words, texts and far pointers
// in the executable's little-endian form, and a pin joins such patches to the check of the fields
// they should reach. Pins are parsed one by one, each on a fresh image, so one misplaced table
// cannot disturb another's result. Values are chosen so that a wrong sign, byte order or row
// length shows, and many sit at the edge of two neighbouring tables.
Bytes word(std::uint16_t value) {
    return {std::uint8_t(value & 0xFF), std::uint8_t(value >> 8)};
}

// The NUL is part of the patch, so a text shorter than the fixture's own ends where it should,
// without the old tail showing through.
Bytes text(const std::string& value) {
    Bytes bytes(value.begin(), value.end());
    bytes.push_back(0);
    return bytes;
}

// A far pointer as the executable stores it: offset word, then segment word.
Bytes farPointer(std::uint16_t segment, std::uint16_t offset) {
    // For example, segment 0x1AA5 and offset 0x1DC1 become the bytes C1 1D A5 1A.
    return {std::uint8_t(offset & 0xFF), std::uint8_t(offset >> 8), std::uint8_t(segment & 0xFF),
            std::uint8_t(segment >> 8)};
}

// The 0xEE filler makes a device id read from a wrong offset stand out. Low bytes come first, so
// the ids are 0x1234 at offset 0 and 0x5678 at offset 4.
Bytes cfg29() {
    Bytes cfg(29, 0xEE);
    cfg[0] = 0x34;
    cfg[1] = 0x12;
    cfg[4] = 0x78;
    cfg[5] = 0x56;
    return cfg;
}

// One layout claim: the patches to lay over the image and the check of the fields they must reach.
// The name appears in the failure trace.
struct Pin {
    const char* what;
    std::vector<CutsceneExe::Patch> patches;
    std::function<void(const VornCutsceneData&)> check;
};

// A refused image is recorded as a failure and the loop moves on, so one bad pin does not hide the
// results of those after it.
void expectPins(const std::vector<Pin>& pins) {
    for (const Pin& pin : pins) {
        SCOPED_TRACE(pin.what);
        // A new fixture per pin keeps patches from piling up; several pins leave other parts of
        // the image at the fixture's defaults.
        CutsceneExe exe;
        exe.patches = pin.patches;
        VornCutsceneData data;
        try {
            // The patched image must still satisfy the parser as a whole, so a patch has to leave
            // a valid value at its place.
            data = VornCutsceneData::parse(exe.build(), cfg29());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
            continue;
        }
        pin.check(data);
    }
}

TEST(CutsceneDataLayout, readsTheDeviceIdsAtConfigurationOffsetsZeroAndFour) {
    const VornCutsceneData data = VornCutsceneData::parse(CutsceneExe{}.build(), cfg29());
    EXPECT_EQ(data.digitalDevice, 0x1234u);
    EXPECT_EQ(data.musicDevice, 0x5678u);
}

TEST(CutsceneDataLayout, readsEveryFirstSideIntroNameAtItsOffset) {
    // Neighbouring offsets are at least 8 bytes apart, so the 3-byte patches below cannot overlap.
    const std::uint32_t offsets[26] = {
        0x1F645, 0x1F656, 0x1F677, 0x1F682, 0x1F68E, 0x1F697, 0x1F6A1, 0x1F6AA, 0x1F6B7,
        0x1F6BF, 0x1F6C7, 0x1F6D1, 0x1F6DC, 0x1F6E5, 0x1F6EE, 0x1F6FB, 0x1F708, 0x1F712,
        0x1F71C, 0x1F726, 0x1F730, 0x1F73A, 0x1F745, 0x1F74F, 0x1F7B3, 0x1F7BF};
    CutsceneExe exe;
    // The names run from A! to Z!, so a swapped or shifted entry shows which name was read in its
    // place.
    for (std::size_t i = 0; i < 26; ++i) exe.patches.push_back({offsets[i], text({char('A' + i), '!'})});
    const VornCutsceneData data = VornCutsceneData::parse(exe.build(), cfg29());
    for (std::size_t i = 0; i < 26; ++i) EXPECT_EQ(data.hollinNames[i], std::string({char('A' + i), '!'})) << i;
}

TEST(CutsceneDataLayout, readsEveryFirstSideEndingNameAtItsOffset) {
    // Not in ascending order: entries 3, 4 and 5 lie backwards.
    const std::uint32_t offsets[27] = {
        0x1F8D1, 0x1F8E9, 0x1F8F3, 0x1F93B, 0x1F92E, 0x1F924, 0x1F943, 0x1F94D, 0x1F957,
        0x1F964, 0x1F96E, 0x1F97A, 0x1F984, 0x1F990, 0x1F999, 0x1F9A2, 0x1F9AD, 0x1F9B8,
        0x1F9C3, 0x1F9CD, 0x1F9DA, 0x1F9E7, 0x1F9F1, 0x1F9FD, 0x1FA09, 0x1FA11, 0x1FA1C};
    // All the names go into one image, so two exchanged offsets fail at both indices.
    CutsceneExe exe;
    // The letter follows the index and not the address: entry 3 is d# at 0x1F93B, although entries
    // 4 and 5 lie below it. The last index, 26, goes one past z and gives an opening brace.
    for (std::size_t i = 0; i < 27; ++i) exe.patches.push_back({offsets[i], text({char('a' + i), '#'})});
    const VornCutsceneData data = VornCutsceneData::parse(exe.build(), cfg29());
    for (std::size_t i = 0; i < 27; ++i) EXPECT_EQ(data.ending.names[i], std::string({char('a' + i), '#'})) << i;
}

TEST(CutsceneDataLayout, readsTheFirstSideIntroTablesAndTextsAtTheirOffsets) {
    expectPins({
        // Data-segment offset 0x1DC1 is file offset 0x1D880 + 0x1DC1.
        {"speech name by far pointer", {{0x1F544, farPointer(0x1AA5, 0x1DC1)}, {0x1F641, text("ab")}},
         [](const VornCutsceneData& d) { EXPECT_EQ(d.speechNames[1], "ab"); }},
        {"speech talk row", {{0x1F585, {7}}},
         [](const VornCutsceneData& d) { EXPECT_EQ(d.speechTalkRows[13], 7); }},
        // Row-major: row 1 starts 31 bytes (words) in.
        {"talk frames by rows", {{0x1F467, {4}}, {0x1F449, {3}}},
         [](const VornCutsceneData& d) {
             // The table starts at 0x1F448, so 0x1F448 + 31 = 0x1F467 is the start of row 1 and
             // 0x1F449 is the second entry of row 0. Reading by columns would put these values
             // elsewhere.
             EXPECT_EQ(d.talkFrames[1][0], 4);
             EXPECT_EQ(d.talkFrames[0][1], 3);
         }},
        {"talk delays by rows", {{0x1F296, word(0xA55A)}, {0x1F25A, word(0x0102)}},
         [](const VornCutsceneData& d) {
             // The same shape in words: from 0x1F258, a row of 31 takes 62 bytes and row 1 starts
             // at 0x1F296. 0xA55A also has its top bit set, so it must be read unsigned.
             EXPECT_EQ(d.talkDelays[1][0], 0xA55A);
             EXPECT_EQ(d.talkDelays[0][1], 0x0102);
         }},
        {"pair tables", {{0x1F595, {0xF1}}, {0x1F596, {0xF2}}, {0x1F5B5, {0xF3}}},
         [](const VornCutsceneData& d) {
             // Three tables of 16 bytes follow one another. The last byte of the first and the
             // first byte of the second are adjacent, so a start that is off by one fails here.
             EXPECT_EQ(d.pairFirst[15], 0xF1);
             EXPECT_EQ(d.pairSecond[0], 0xF2);
             EXPECT_EQ(d.pairCommon[15], 0xF3);
         }},
        {"intro text", {{0x1F759, text("Tower")}},
         [](const VornCutsceneData& d) { EXPECT_EQ(d.hollinText, "Tower"); }},
        {"caption format", {{0x20F60, text("<%s>")}},
         [](const VornCutsceneData& d) { EXPECT_EQ(d.captionFormat, "<%s>"); }},
        {"hand and marble patterns", {{0x1F003, text("palm%02u")}, {0x1F010, text("ball%02u")}},
         [](const VornCutsceneData& d) {
             // The patterns are filled in when called, with the number padded to two digits.
             EXPECT_EQ(d.hand(7), "palm07");
             EXPECT_EQ(d.marble(3), "ball03");
         }},
    });
}

TEST(CutsceneDataLayout, readsTheSecondSideIntroAtItsOffsets) {
    expectPins({
        {"first consecutive name", {{0x1FEB8, {'v'}}},
         [](const VornCutsceneData& d) { EXPECT_EQ(d.umbrane.names[0].front(), 'v'); }},
        {"songs and loaded names",
         {{0x1EF83, text("songA")}, {0x1EF78, text("songB")}, {0x1F217, text("sprA")}, {0x1F202, text("sprB")}},
         [](const VornCutsceneData& d) {
             // In both pairs the lower index has the higher address, so reading them in address
             // order would exchange the names.
             EXPECT_EQ(d.umbrane.names[83], "songA");
             EXPECT_EQ(d.umbrane.names[84], "songB");
             EXPECT_EQ(d.umbrane.names[85], "sprA");
             EXPECT_EQ(d.umbrane.names[86], "sprB");
         }},
        {"orb title, signed, by rows", {{0x1FB78, word(0xFFFE)}},
         [](const VornCutsceneData& d) { EXPECT_EQ(d.umbrane.orbTitle[1][0], -2); }},
        {"pyramid zoom, unsigned, by rows", {{0x1FBC6, word(0x8001)}},
         [](const VornCutsceneData& d) { EXPECT_EQ(d.umbrane.pyramidZoom[1][0], 32769); }},
        {"room tables", {{0x1FC14, word(777)}, {0x1FC16, word(888)}, {0x1FC2A, word(9)}},
         [](const VornCutsceneData& d) {
             // Entry 9 ends the first table, right before entry 0 of the second at 0x1FC16. Ten
             // words further on, at 0x1FC2A, the frames begin.
             EXPECT_EQ(d.umbrane.roomFirst[9], 777);
             EXPECT_EQ(d.umbrane.roomSecond[0], 888);
             EXPECT_EQ(d.umbrane.roomFrames[0], 9);
         }},
        {"ball path, signed, by rows", {{0x1FCF6, word(3)}, {0x1FCB8, word(0xFF00)}},
         [](const VornCutsceneData& d) {
             // A row is 32 words: the table starts at 0x1FCB6 and row 1 lies 0x40 bytes on, at
             // 0x1FCF6. 0xFF00 must come out as -256 and not 65280.
             EXPECT_EQ(d.umbrane.ballPath[1][0], 3);
             EXPECT_EQ(d.umbrane.ballPath[0][1], -256);
         }},
        // Event words are stored 0xA8C0 below the event.
        {"bird cue", {{0xD60C, word(13)}, {0xD61A, word(0x2761)}},
         [](const VornCutsceneData& d) {
             // The stored 0x2761 plus 0xA8C0 gives 0xD021. First numbers and events are two
             // separate runs of words, so the halves of this cue lie 14 bytes apart, seven
             // entries.
             const VornCutsceneData::Umbrane::Cue cue{13, 0xD021};
             EXPECT_EQ(d.umbrane.birdCues[1], cue);
         }},
        {"logo tail cue", {{0xD626, word(1)}, {0xD632, word(0x312)}},
         [](const VornCutsceneData& d) {
             // 0x312 + 0xA8C0 = 0xABD2. The two words are 12 bytes apart here, as the runs have
             // six entries.
             const VornCutsceneData::Umbrane::Cue cue{1, 0xABD2};
             EXPECT_EQ(d.umbrane.logoTailCues[0], cue);
         }},
        {"logo cue", {{0xD644, word(50)}, {0xD64C, word(0x26E)}},
         [](const VornCutsceneData& d) {
             // 0x26E + 0xA8C0 = 0xAB2E. With runs of four entries, index 3 is the last cue, and
             // its first number stands right before the event run at 0xD646.
             const VornCutsceneData::Umbrane::Cue cue{50, 0xAB2E};
             EXPECT_EQ(d.umbrane.logoCues[3], cue);
         }},
    });
}

TEST(CutsceneDataLayout, readsTheFirstSideEndingAtItsOffsets) {
    expectPins({
        {"name patterns",
         {{0x1F8DA, text("k%02u")}, {0x1F8FC, text("p%02u")}, {0x1F909, text("abcd%02u")},
          {0x1F916, text("t%d")}, {0x1FA51, text("g%d")}},
         [](const VornCutsceneData& d) {
             // Most of these lists number from 1, so index 40 gives k41 and index 0 gives p01. The
             // stage names number from 0, so index 5 gives g5. The second sprite list uses the
             // same pattern with its fourth letter changed from d to b.
             EXPECT_EQ(d.ending.castleFrames[40], "k41");
             EXPECT_EQ(d.ending.pyramidFrames[0], "p01");
             EXPECT_EQ(d.ending.pyramidSprites[1], "abcd02");
             EXPECT_EQ(d.ending.pyramidSpritesB[1], "abcb02");
             EXPECT_EQ(d.ending.trioSprites[0], "t1");
             EXPECT_EQ(d.ending.stageNames[5], "g5");
         }},
        {"king voice by far pointer", {{0x1F88E, farPointer(0x1AA5, 0x2030)}, {0x1F8B0, text("kv")}},
         [](const VornCutsceneData& d) { EXPECT_EQ(d.ending.kingVoices[1], "kv"); }},
        {"destruction steps and seed", {{0x1F817, {2}}, {0x13E32, word(0x0A0B)}},
         [](const VornCutsceneData& d) {
             EXPECT_EQ(d.ending.destructionSteps[5], 2);
             EXPECT_EQ(d.ending.randomSeed[0], 0x0A0B);
         }},
        {"throne and path tables, signed",
         {{0x1F830, word(0xFFFF)}, {0x1F832, word(0x8000)}, {0x1F84E, word(5)},
          {0x1F876, word(0xFFF6)}, {0x1F878, word(11)}},
         [](const VornCutsceneData& d) {
             // Entry 12 of throneA and entry 0 of throneB are adjacent words, as are pathA entry 8
             // and pathB entry 0. 0xFFFF, 0x8000 and 0xFFF6 are negative when read as signed
             // words.
             EXPECT_EQ(d.ending.throneA[12], -1);
             EXPECT_EQ(d.ending.throneB[0], -32768);
             EXPECT_EQ(d.ending.throneC[1], 5);
             EXPECT_EQ(d.ending.pathA[8], -10);
             EXPECT_EQ(d.ending.pathB[0], 11);
         }},
        {"parade bytes, signed", {{0x1D923, {0x80}}, {0x1D924, {0x7F}}},
         [](const VornCutsceneData& d) {
             // Two adjacent bytes at the limits of the signed range: 0x80 is -128 and 0x7F is 127.
             EXPECT_EQ(d.ending.paradeA[7], -128);
             EXPECT_EQ(d.ending.paradeB[0], 127);
         }},
        {"texts", {{0x1FA5B, text("A")}, {0x1FAE3, text("B")}},
         [](const VornCutsceneData& d) {
             EXPECT_EQ(d.ending.textA, "A");
             EXPECT_EQ(d.ending.textB, "B");
         }},
        // Code address w is file offset w + 0x8970; 0x6A is "push imm8".
        {"storm effect", {{0xA8BA, word(0)}, {0xA8C4, word(0x6B4)}, {0x9024, {0x6A, 34}}},
         [](const VornCutsceneData& d) {
             // The word 0x6B4 leads to 0x6B4 + 0x8970 = 0x9024, where the operand after the push
             // opcode is the effect number, 34.
             EXPECT_EQ(d.ending.stormEffects[0], 34);
             EXPECT_EQ(d.ending.stormEffects[3], 0);  // the entry the index used to name
         }},
        {"effect tracks and their end marks",
         {{0xA8B8, word(0x6B2)}, {0x9022, {0x6A, 33}}, {0xA87C, word(0x4B2)}, {0xA85E, word(0x5B2)},
          {0xA840, word(0x6B5)}},
         [](const VornCutsceneData& d) {
             // 0x6B2 resolves to 0x9022 and its operand 33. Higher tracks lie lower in the file,
             // 30 bytes apart: 0xA87C, 0xA85E and 0xA840 are the first words of tracks 1, 2 and 3.
             EXPECT_EQ(d.ending.effectTracks[0][15], 33);
             // The words 0x4B2, 0x5B2 and 0x6B5 are end marks and read as effect 0. A mark does
             // not stop the reading of its track: track 3 still has 34 at index 1.
             EXPECT_EQ(d.ending.effectTracks[1][0], 0);
             EXPECT_EQ(d.ending.effectTracks[2][0], 0);
             EXPECT_EQ(d.ending.effectTracks[3][0], 0);
             EXPECT_EQ(d.ending.effectTracks[3][1], 34);
         }},
        // Slot 89's record is at 0x1D94E + 40 * 89; its far pointer need not
        // use the data segment, only land in the data.
        {"actor record, sprites and sample",
         {{0x1F810, {89}}, {0x1E737, {7}}, {0x1E73A, farPointer(0x1AA4, 0x1F54)}, {0x1F7C4, text("q")},
          {0x1FA38, text("A%03d")}, {0x1FA41, text("B%03d")}, {0x1FA4A, text("v/%s")}},
         [](const VornCutsceneData& d) {
             // The byte at 0x1F810 gives actor 72 its slot, and the slot selects the record:
             // 0x1D94E + 40 * 89 = 0x1E736.
             const VornCutsceneData::Ending::Actor& actor = d.ending.actors[72];
             EXPECT_EQ(actor.slot, 89);
             EXPECT_EQ(actor.record[0], 89);
             EXPECT_EQ(actor.record[1], 7);
             // The far pointer fills record bytes 4 to 7 as 54 1F A4 1A, so byte 6 is the low byte
             // of the segment.
             EXPECT_EQ(actor.record[6], 0xA4);
             // Record byte 1 is the number in both sprite names, so 7 becomes 007.
             EXPECT_EQ(actor.spriteA, "A007");
             EXPECT_EQ(actor.spriteB, "B007");
             // 0x1AA4 is one paragraph below the data segment, so the base drops by 16 to 0x1D870,
             // and adding 0x1F54 gives 0x1F7C4, where q was laid. The name then goes through the
             // v/%s pattern.
             EXPECT_EQ(actor.sample, "v/q");
         }},
    });
}

TEST(CutsceneDataLayout, readsBothLaterEndingsAtTheirOffsets) {
    expectPins({
        {"second-side ending names", {{0x203DA, {'U'}}},
         [](const VornCutsceneData& d) { EXPECT_EQ(d.umbraneEnding.names[0].front(), 'U'); }},
        {"second-side ending text by far pointer", {{0x20242, farPointer(0x1AA5, 0x2B50)}, {0x203D0, text("T")}},
         [](const VornCutsceneData& d) { EXPECT_EQ(d.umbraneEnding.texts[1], "T"); }},
        {"second-side ending lines", {{0x1EFB6, text("L%s")}, {0x1EFDB, text("M%s")}},
         [](const VornCutsceneData& d) {
             // The lines are kept as patterns, with %s still in place after parsing.
             EXPECT_EQ(d.umbraneEnding.lines[0], "L%s");
             EXPECT_EQ(d.umbraneEnding.lines[1], "M%s");
         }},
        {"world names", {{0x208C2, {'%', 's', ' ', 's', 'i', 'n', 'k', 's'}}},
         [](const VornCutsceneData& d) {
             // This patch has no NUL of its own: its 8 characters rely on the one already at that
             // place in the image. The same string must appear both as the first name and as the
             // first format.
             EXPECT_EQ(d.worldEnding.names[0], "%s sinks");
             EXPECT_EQ(d.worldEnding.formats[0], "%s sinks");
         }},
    });
}

}  // namespace
}  // namespace kestrin
