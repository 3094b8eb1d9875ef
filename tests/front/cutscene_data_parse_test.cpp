// Tests of the cutscene data parser over synthetic executables: what it reads
// and where, each refusal with its exact message, the numbered accessors and
// the name lookups, and survival of damaged images.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "front/cutscene_data.h"
#include "support/data/crc_forge.h"
#include "support/data/error_text.h"
#include "support/front/cutscene_exe.h"

namespace kestrin {
namespace {

using test::CutsceneExe;
using test::cutsceneCfg;
using test::messageOf;

using test::kCutsceneMalformedCfg;
using test::kCutsceneUnavailable;

// Runs the whole path from fixture to parser: the image is built, its checksum is forced, and it
// is parsed with the default configuration. A refusal leaves here as an exception, so callers that
// expect one must wrap the call.
VornCutsceneData parsed(const CutsceneExe& exe = {}) {
    return VornCutsceneData::parse(exe.build(), cutsceneCfg());
}

// Returns the message of the exception that parsing raises. The parsed value itself is dropped, so
// this suits only images that are meant to be refused.
std::string refusal(const CutsceneExe& exe) {
    return messageOf([&] { parsed(exe); });
}

// Low byte first, as the executable stores its words: 0xBEEF becomes EF BE.
std::vector<std::uint8_t> le16(std::uint16_t value) {
    return {std::uint8_t(value & 0xFF), std::uint8_t(value >> 8)};
}

// A data-segment far pointer to file offset `file`.
std::vector<std::uint8_t> farPointerTo(std::uint32_t file, std::uint16_t segment = 0x1AA5) {
    // Inverts the loader's arithmetic, file = (segment + header paragraphs) * 16 + offset, with
    // 0x2E3 header paragraphs. With the default segment the base is (0x1AA5 + 0x2E3) * 16 =
    // 0x1D880, so file offset 0x1F8D1 gives offset 0x2051. Only the low 16 bits are emitted, so a
    // target must lie within 64 KiB above its segment's base to be reached.
    const std::uint32_t offset = file - (std::uint32_t(segment) + 0x2E3) * 16;
    // A far pointer holds the offset word first and the segment word second. Some patches below
    // rely on this order and replace one half alone, at the pointer's address or two bytes after
    // it.
    return {std::uint8_t(offset), std::uint8_t(offset >> 8), std::uint8_t(segment),
            std::uint8_t(segment >> 8)};
}

// Guards the fixture itself. If its size, checksum or header were off, the parser would refuse
// each image on identity, and the refusal tests further down would pass without reaching the check
// they name.
TEST(CutsceneDataFixture, isTheSizeAndChecksumOfTheSupportedExecutable) {
    const std::vector<std::uint8_t> image = CutsceneExe{}.build();
    EXPECT_EQ(image.size(), 137737u);
    EXPECT_EQ(test::crc32Of(image), 0xAF60A284u);
    EXPECT_EQ(image[0], 'M');
    // Bytes 8 and 9 of an MZ header give its length in 16-byte paragraphs. This is the same 0x2E3
    // that farPointerTo adds, so the two must change together.
    EXPECT_EQ(image[9] * 256 + image[8], 0x2E3);
}

TEST(CutsceneDataParse, readsTheFirstSideIntro) {
    const CutsceneExe exe;
    // The two device numbers differ from each other, so swapping them while reading the
    // configuration would show.
    const VornCutsceneData data = VornCutsceneData::parse(exe.build(), cutsceneCfg(6, 9));
    EXPECT_EQ(data.digitalDevice, 6u);
    EXPECT_EQ(data.musicDevice, 9u);
    EXPECT_FALSE(data.russian);
    EXPECT_EQ(data.hollinNames, exe.hollinNames);
    EXPECT_EQ(data.speechNames, exe.speechNames);
    // A literal next to the fixture comparison pins the value itself. The comparison alone would
    // still pass if the fixture's table were changed by mistake.
    EXPECT_EQ(data.speechNames[13], "sp13.voc");
    EXPECT_EQ(data.talkFrames, exe.talkFrames);
    EXPECT_EQ(data.talkDelays, exe.talkDelays);
    EXPECT_EQ(data.speechTalkRows, exe.speechTalkRows);
    EXPECT_EQ(data.pairFirst, exe.pairFirst);
    EXPECT_EQ(data.pairSecond, exe.pairSecond);
    EXPECT_EQ(data.pairCommon, exe.pairCommon);
    EXPECT_EQ(data.hollinText, exe.hollinText);
    // The literal is split because a hex escape takes every hex digit that follows it: written in
    // one piece, \x03c would be read as the single value 0x3C instead of byte 3 and the letter c.
    EXPECT_EQ(data.captionFormat, "\x03" "c%s");
    EXPECT_EQ(data.handFormat, "hand%02u.spr");
    EXPECT_EQ(data.marbleFormat, "marb%02u.spr");
}

TEST(CutsceneDataParse, readsTheSecondSideIntro) {
    const CutsceneExe exe;
    const VornCutsceneData::Umbrane umbrane = parsed(exe).umbrane;
    // Walks the fixture's list only, so the parsed list must be at least as long as that one; any
    // entries beyond it are not compared here.
    EXPECT_TRUE(std::equal(exe.umbraneNames.begin(), exe.umbraneNames.end(), umbrane.names.begin()));
    EXPECT_EQ(umbrane.names[VornCutsceneData::Umbrane::alternateSong], "song2.mus");
    EXPECT_EQ(umbrane.orbTitle, exe.orbTitle);
    // A negative entry shows that the table is read as signed numbers.
    EXPECT_EQ(umbrane.orbTitle[0][0], -10);
    EXPECT_EQ(umbrane.pyramidZoom, exe.pyramidZoom);
    EXPECT_EQ(umbrane.roomFirst, exe.roomFirst);
    EXPECT_EQ(umbrane.roomSecond, exe.roomSecond);
    EXPECT_EQ(umbrane.roomFrames, exe.roomFrames);
    EXPECT_EQ(umbrane.ballPath, exe.ballPath);
    // Events are stored biased in the executable; the data holds them unbiased.
    const VornCutsceneData::Umbrane::Cue bird6{80, 0xCFF3};
    // Step 80 is the highest that a bird cue may hold; the refusal table below tries 81.
    EXPECT_EQ(umbrane.birdCues[6], bird6);
    const VornCutsceneData::Umbrane::Cue tail4{32, 0xABD2};
    EXPECT_EQ(umbrane.logoTailCues[4], tail4);
    const VornCutsceneData::Umbrane::Cue logo2{36, 0xAB2E};
    EXPECT_EQ(umbrane.logoCues[2], logo2);
}

TEST(CutsceneDataParse, readsTheFirstSideEnding) {
    const CutsceneExe exe;
    const VornCutsceneData::Ending ending = parsed(exe).ending;
    EXPECT_EQ(ending.names, exe.endingNames);
    // The frame names come from a numbered pattern whose count starts at 1, so the first is 01 and
    // the last carries the count, 41. The pyramid and trio names start at 1 as well, which is why
    // index 5 is number 06 and index 2 is trio3.
    EXPECT_EQ(ending.castleFrames.front(), "cst01.raw");
    EXPECT_EQ(ending.castleFrames.back(), "cst41.raw");
    EXPECT_EQ(ending.pyramidFrames.back(), "pyr20.raw");
    EXPECT_EQ(ending.pyramidSprites[5], "pyra06.spr");
    EXPECT_EQ(ending.pyramidSpritesB[5], "pyrb06.spr");
    // Unlike the other patterns, the stages count from 0, so index and number agree.
    EXPECT_EQ(ending.stageNames[0], "stg0.raw");
    EXPECT_EQ(ending.stageNames[5], "stg5.raw");
    EXPECT_EQ(ending.trioSprites[2], "trio3");
    EXPECT_EQ(ending.kingVoices, exe.kingVoices);
    EXPECT_EQ(ending.destructionSteps, exe.destructionSteps);
    EXPECT_EQ(ending.throneA, exe.throneA);
    EXPECT_EQ(ending.throneB, exe.throneB);
    EXPECT_EQ(ending.throneC, exe.throneC);
    EXPECT_EQ(ending.pathA, exe.pathA);
    EXPECT_EQ(ending.pathB, exe.pathB);
    EXPECT_EQ(ending.paradeA, exe.paradeA);
    // A literal negative value again proves a signed read.
    EXPECT_EQ(ending.paradeB[7], -35);
    EXPECT_EQ(ending.startState, 5u);
    EXPECT_EQ(ending.textA, exe.textA);
    EXPECT_EQ(ending.textB, exe.textB);
    EXPECT_EQ(ending.randomSeed, exe.randomSeed);

    // The executable keeps the storm effects as pairs of index and effect, while the parsed data
    // holds a flat table of 42. The expected table starts zeroed, so an index that no pair names
    // must come out as 0.
    std::array<std::uint8_t, 42> storm{};
    for (const CutsceneExe::Storm& s : exe.storm) storm[s.index] = s.effect;
    EXPECT_EQ(ending.stormEffects, storm);
    EXPECT_EQ(ending.effectTracks, exe.effectTracks);
    EXPECT_EQ(ending.effectTracks[0][13], 34);
    EXPECT_EQ(ending.effectTracks[0][14], 0);  // the row's end mark

    // Each actor is reached through its slot: actorSlots[k] gives the slot, and that slot, not k,
    // selects the record, sprite number and sample. ASSERT ends the test at the first mismatch,
    // since one wrong slot would make the other checks of that actor fail too.
    for (std::size_t k = 0; k < ending.actors.size(); ++k) {
        const VornCutsceneData::Ending::Actor& actor = ending.actors[k];
        const std::uint8_t slot = exe.actorSlots[k];
        ASSERT_EQ(actor.slot, slot);
        ASSERT_EQ(actor.record, exe.actorRecord(slot));
        // Pads the sprite number to three digits by hand: 20 has two digits, so one zero goes in
        // front and the names become a020 and b020. The subtraction is unsigned, so a number of
        // four digits would wrap around; sprite numbers here stay below 90, the first that the
        // parser refuses.
        const std::string number = std::string(3 - std::to_string(exe.actorSprites[slot]).size(), '0') +
                                   std::to_string(exe.actorSprites[slot]);
        ASSERT_EQ(actor.spriteA, "a" + number);
        ASSERT_EQ(actor.spriteB, "b" + number);
        ASSERT_EQ(actor.sample, exe.actorSamples[slot] + ".voc");
    }
    // For this actor the position is 1, the slot 10 and the sprite 20. As all three differ, using
    // one in place of another cannot go unnoticed.
    EXPECT_EQ(ending.actors[1].slot, 10);
    EXPECT_EQ(ending.actors[1].spriteA, "a020");
    EXPECT_EQ(ending.actors[1].sample, "s10.voc");
}

TEST(CutsceneDataParse, readsBothEndingsOfTheSecondSideAndTheWorld) {
    const CutsceneExe exe;
    const VornCutsceneData data = parsed(exe);
    EXPECT_EQ(data.umbraneEnding.names, exe.umbraneEndingNames);
    // The count is exact: the refusal table tries both 120 and 122 names.
    EXPECT_EQ(data.umbraneEnding.names.size(), 121u);
    // Both sides' caption resources carry the one name the executable lists.
    EXPECT_EQ(data.hollinCaptions, "special.bin");
    EXPECT_EQ(data.umbraneCaptions, "special.bin");
    EXPECT_EQ(data.umbraneEnding.texts[0], "Score %010lu");
    EXPECT_EQ(data.umbraneEnding.texts[1], exe.umbraneEndingTexts[1]);
    EXPECT_EQ(data.umbraneEnding.lines, exe.umbraneEndingLines);
    EXPECT_EQ(data.worldEnding.names, exe.worldNames);
    EXPECT_EQ(data.worldEnding.formats[2], "\x03" "c%s waits");
    EXPECT_EQ(data.worldEnding.title, "\x03" "cThe World");
    // The expected texts are not numbered in a row, so a parser that took eight neighbouring
    // strings would fail here.
    const std::array<std::string, 8> texts{"World text 21", "World text 22", "World text 51",
                                           "World text 53", "World text 55", "World text 57",
                                           "World text 61", "World text 104"};
    EXPECT_EQ(data.worldEnding.texts, texts);
}

// Fields laid at literal offsets, independent of the fixture's own layout.
TEST(CutsceneDataParse, readsFieldsAtTheirFileOffsets) {
    CutsceneExe exe;
    // Patches are laid over the built image before its checksum is forced. Several hold the
    // highest value still accepted: talk frame 4, start state 7 and room frame 9, whose successors
    // 5, 8 and 10 are refused below. An offset written as an end less 2 addresses the 16-bit word
    // just before that end, such as ballPath[7][31].
    exe.patches = {{0x1F258, le16(0xBEEF)},        {0x1F53F, {4}},
                   {0x1F645, {'A', 'B', 0}},       {0x1D92C, {7}},
                   {0x13E36, le16(0x0102)},        {0x1FEB6 - 2, le16(0x8000)},
                   {0x1F8D1, {'Q', 0}},            {0x1FC72 - 2, le16(9)}};
    const VornCutsceneData data = parsed(exe);
    EXPECT_EQ(data.talkDelays[0][0], 0xBEEF);
    EXPECT_EQ(data.talkFrames[7][30], 4);
    EXPECT_EQ(data.hollinNames[0], "AB");
    EXPECT_EQ(data.ending.startState, 7u);
    EXPECT_EQ(data.ending.randomSeed[2], 0x0102);
    // The patched word 0x8000 is the lowest signed 16-bit value, so a read that did not extend the
    // sign would give 32768 here.
    EXPECT_EQ(data.umbrane.ballPath[7][31], -32768);
    EXPECT_EQ(data.ending.names[0], "Q");
    EXPECT_EQ(data.umbrane.roomFrames[35], 9);
}

// Each image below breaks the identity in one respect or is too short to have one, and each must
// give the same message. Where the checksum is forced after the change, it cannot be what refuses
// the image, so the check of the header has to do it.
TEST(CutsceneDataParse, refusesAnExecutableOfAnotherIdentityBeforeReadingIt) {
    const std::vector<std::uint8_t> good = CutsceneExe{}.build();
    const std::vector<std::uint8_t> cfg = cutsceneCfg();

    std::vector<std::uint8_t> changed = good;
    // The change is made after the image was built, so the checksum is not forced again and no
    // longer matches.
    changed[0x100] ^= 1;  // a byte no field uses: only the checksum sees it
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    std::vector<std::uint8_t> shorter = good;
    shorter.pop_back();
    CutsceneExe noMz;
    noMz.patches = {{0, {'Z', 'M'}}};  // checksum forced afresh
    CutsceneExe otherHeader;
    // Signature, size and checksum are all right here; only the header length is one paragraph
    // more than the expected 0x2E3, which would shift every file offset derived from a segment.
    otherHeader.patches = {{8, le16(0x2E4)}};
    CutsceneExe unforged;
    // Leaves the checksum as the laid-out bytes happen to give it, so an image with good fields is
    // still refused.
    unforged.forceCrc = false;

    // The empty image and the one of two bytes have no header length to read, so the parser must
    // settle the size before it looks at bytes 8 and 9.
    const std::vector<std::vector<std::uint8_t>> images{
        changed, longer, shorter, {}, {'M', 'Z'}, noMz.build(), otherHeader.build(), unforged.build()};
    for (const std::vector<std::uint8_t>& image : images) {
        EXPECT_EQ(messageOf([&] { VornCutsceneData::parse(image, cfg); }), kCutsceneUnavailable) << image.size();
    }
}

TEST(CutsceneDataParse, acceptsOnlyAConfigurationOf29Or30Bytes) {
    const std::vector<std::uint8_t> exe = CutsceneExe{}.build();
    // 28 and 31 are the neighbours of the accepted lengths. The executable is good throughout, and
    // the message differs from the one for a bad executable, so it is the configuration that is
    // refused.
    for (std::size_t size : {0, 6, 28, 31, 1024}) {
        EXPECT_EQ(messageOf([&] { VornCutsceneData::parse(exe, cutsceneCfg(6, 1, size)); }), kCutsceneMalformedCfg)
            << size;
    }
    // Both lengths must give the same device numbers, so the optional thirtieth byte does not
    // shift them.
    for (std::size_t size : {29, 30}) {
        const VornCutsceneData data = VornCutsceneData::parse(exe, cutsceneCfg(1, 5, size));
        EXPECT_EQ(data.digitalDevice, 1u);
        EXPECT_EQ(data.musicDevice, 5u);
    }
}

struct Refusal {
    // Labels a failure in the bounds test. In the text control test it is also the tail of the
    // expected message, so there its wording matters.
    const char* what;
    // Edits the fixture before it is built, so the forced checksum covers the edit and the parser
    // gets as far as the field.
    std::function<void(CutsceneExe&)> change;
};

// Every check of a field refuses the whole executable with the one message.
TEST(CutsceneDataParse, refusesEachFieldOutsideItsBounds) {
    // Most rows change one fixture field; those with patches overwrite built bytes, for states
    // that the fixture cannot express, such as a pointer into another segment. The rows for 120
    // and 122 ending names keep the total length, so only the count is wrong: joining two names
    // with a y puts one character where an end mark stood, and splitting one character off into a
    // new name spends a second character on the new end mark.
    const Refusal refusals[] = {
        {"talk frame above 4", [](CutsceneExe& e) { e.talkFrames[3][7] = 5; }},
        {"talk row above 7", [](CutsceneExe& e) { e.speechTalkRows[13] = 8; }},
        {"speech pointer in another segment", [](CutsceneExe& e) { e.patches = {{0x1F542, le16(0x1AA6)}}; }},
        {"speech pointer below its range", [](CutsceneExe& e) { e.patches = {{0x1F540, le16(0x1D3C)}}; }},
        {"speech pointer above its range", [](CutsceneExe& e) { e.patches = {{0x1F544, le16(0x1DC5)}}; }},
        {"speech name running into the names", [](CutsceneExe& e) { e.patches = {{0x1F63A, {'x'}}}; }},
        {"hollin name without its end", [](CutsceneExe& e) { e.patches = {{0x1F645, std::vector<std::uint8_t>(32, 'n')}}; }},
        {"caption format without %s", [](CutsceneExe& e) { e.captionFormat = "caption"; }},
        {"caption format with %d", [](CutsceneExe& e) { e.captionFormat = "%d"; }},
        {"caption format with a second conversion", [](CutsceneExe& e) { e.captionFormat = "%s%d"; }},
        {"caption format with %%", [](CutsceneExe& e) { e.captionFormat = "%s 100%%"; }},
        {"hand conversion elsewhere", [](CutsceneExe& e) { e.handFormat = "han%02u.spr"; }},
        {"hand conversion of another kind", [](CutsceneExe& e) { e.handFormat = "hand%02d.spr"; }},
        {"hand pattern with a later %", [](CutsceneExe& e) { e.handFormat = "hand%02u%s"; }},
        {"hand pattern with an earlier conversion", [](CutsceneExe& e) { e.handFormat = "%s%s%02u"; }},
        {"marble pattern with an earlier %n", [](CutsceneExe& e) { e.marbleFormat = "%n%n%02u"; }},
        {"an empty second-side name", [](CutsceneExe& e) { e.umbraneNames[5] = ""; e.umbraneNames[6] += 'x'; }},
        {"second-side names ending early", [](CutsceneExe& e) { e.umbraneNames[0].pop_back(); }},
        {"bird pattern changed", [](CutsceneExe& e) { e.umbraneNames[63] = "bird%02u.int"; }},
        {"drop pattern changed", [](CutsceneExe& e) { e.umbraneNames[64] = "drop%s.int"; }},
        {"fire pattern changed", [](CutsceneExe& e) { e.umbraneNames[82] = "wfire%n.int"; }},
        {"room frame above 9", [](CutsceneExe& e) { e.roomFrames[35] = 10; }},
        {"ball sprite frame above 3", [](CutsceneExe& e) { e.ballPath[1][0] = 4; }},
        {"ball sprite frame below 0", [](CutsceneExe& e) { e.ballPath[1][31] = -1; }},
        {"bird cue step above 80", [](CutsceneExe& e) { e.birdCues[6].step = 81; }},
        {"bird cue steps repeated", [](CutsceneExe& e) { e.birdCues[1].step = 0; }},
        {"bird cue event not allowed", [](CutsceneExe& e) { e.birdCues[0].event = 0xCFF4; }},
        {"bird cue raw event out of range", [](CutsceneExe& e) { e.birdCues[0].event = 0xD022; }},
        {"logo tail cue step above 41", [](CutsceneExe& e) { e.logoTailCues[5].step = 42; }},
        {"logo tail cue event of the logo", [](CutsceneExe& e) { e.logoTailCues[0].event = 0xAB35; }},
        {"logo cue step above 54", [](CutsceneExe& e) { e.logoCues[3].step = 55; }},
        {"logo cue event not allowed", [](CutsceneExe& e) { e.logoCues[3].event = 0xAB30; }},
        {"castle pattern with two conversions", [](CutsceneExe& e) { e.castlePattern = "c%02u%s"; }},
        {"castle pattern of another kind", [](CutsceneExe& e) { e.castlePattern = "c%2u.raw"; }},
        {"trio pattern taking a string", [](CutsceneExe& e) { e.trioPattern = "trio%s"; }},
        {"stage pattern without conversion", [](CutsceneExe& e) { e.stagePattern = "stage"; }},
        {"actor pattern of another width", [](CutsceneExe& e) { e.actorPatternA = "a%04d"; }},
        {"sample pattern taking a number", [](CutsceneExe& e) { e.samplePattern = "%d.voc"; }},
        {"pyramid sprite shorter than 4", [](CutsceneExe& e) { e.spritePattern = "p%02u"; }},
        {"destruction steps 0", [](CutsceneExe& e) { e.destructionSteps[0] = 0; }},
        {"destruction steps 33", [](CutsceneExe& e) { e.destructionSteps[5] = 33; }},
        {"start state 8", [](CutsceneExe& e) { e.startState = 8; }},
        {"king voice in another segment", [](CutsceneExe& e) { e.patches = {{0x1F88A, farPointerTo(0x1F896, 0x1AA4)}}; }},
        {"king voice past its range", [](CutsceneExe& e) { e.patches = {{0x1F892, le16(0x2034)}}; }},
        {"storm index 42", [](CutsceneExe& e) { e.storm[4].index = 42; }},
        {"storm effect 35", [](CutsceneExe& e) { e.storm[0].effect = 35; }},
        {"storm address not a push", [](CutsceneExe& e) { e.patches = {{0x8970 + 0x190, {0x68}}}; }},
        {"storm address below the code range", [](CutsceneExe& e) { e.patches = {{0xA8C4, le16(0x18C)}}; }},
        {"track address above the code range", [](CutsceneExe& e) { e.patches = {{0xA840, le16(0x6B6)}}; }},
        {"track effect 32", [](CutsceneExe& e) { e.effectTracks[3][0] = 32; }},
        {"actor slot 90", [](CutsceneExe& e) { e.actorSlots[72] = 90; }},
        {"actor sprite 90", [](CutsceneExe& e) { e.actorSprites[e.actorSlots[0]] = 90; }},
        {"actor sample past the data", [](CutsceneExe& e) { e.patches = {{0x1D94E + 4, farPointerTo(0x1F8D1)}}; }},
        {"actor sample before the data", [](CutsceneExe& e) { e.patches = {{0x1D94E + 4, farPointerTo(0x1D87C, 0x1AA4)}, {0x1D87C, {'a', 0}}}; }},
        {"actor sample without its end", [](CutsceneExe& e) { e.actorSamples[3] = std::string(32, 's'); }},
        {"a second-side ending name short", [](CutsceneExe& e) { e.umbraneEndingNames.back().pop_back(); }},
        {"120 second-side ending names", [](CutsceneExe& e) { auto& n = e.umbraneEndingNames; n[1] = n[0] + "y" + n[1]; n.erase(n.begin()); }},
        {"122 second-side ending names", [](CutsceneExe& e) { auto& n = e.umbraneEndingNames; n.push_back(n[0].substr(0, 1)); n[0] = n[0].substr(2); }},
        {"no caption resource among the second-side ending names", [](CutsceneExe& e) { e.umbraneEndingNames[60] = "special.bim"; }},
        {"second-side ending text past its range", [](CutsceneExe& e) { e.patches = {{0x2023E, farPointerTo(0x203DA)}}; }},
        {"second-side ending text before its range", [](CutsceneExe& e) { e.patches = {{0x20242, farPointerTo(0x1EFB6)}}; }},
        {"105 world names", [](CutsceneExe& e) { e.worldNames.pop_back(); }},
        {"an empty world name", [](CutsceneExe& e) { e.worldNames[40] = ""; }},
        {"world name 103 changed", [](CutsceneExe& e) { e.worldNames[103] = "black.pal"; }},
        {"world name 34 changed", [](CutsceneExe& e) { e.worldNames[34] = "cd3%d%c.eg2"; }},
        {"world format without %s", [](CutsceneExe& e) { e.worldNames[3] = "ends"; }},
        {"world name 24 changed", [](CutsceneExe& e) { e.worldNames[24] = "cd1%d1.eg2"; }},
        {"world name 27 changed", [](CutsceneExe& e) { e.worldNames[27] = "cd2%c3.eg2"; }},
        {"world name 28 changed", [](CutsceneExe& e) { e.worldNames[28] = "cd2%c1.eg2"; }},
        // Each row has its own end mark; another row's is an address like any other.
        {"track entry holding another row's end mark", [](CutsceneExe& e) { e.patches = {{0xA8B6, le16(0x4B2)}}; }},
        {"second-side ending text just below its range", [](CutsceneExe& e) { e.patches = {{0x2023E, farPointerTo(0x20245)}}; }},
        {"second-side ending text without its end", [](CutsceneExe& e) { e.patches = {{0x2023E, farPointerTo(0x20300)}}; }},
    };
    for (const Refusal& r : refusals) {
        // A fresh fixture for every row, so that a refusal comes from that row's change and not
        // from an earlier one.
        CutsceneExe exe;
        r.change(exe);
        EXPECT_EQ(refusal(exe), kCutsceneUnavailable) << r.what;
    }
}

// These faults are std::invalid_argument from the text control check, not the parser's own
// refusal, and must arrive with their type and wording intact. The rows place them in plain texts
// and in format strings alike.
TEST(CutsceneDataParse, passesTextControlFaultsOnUnchanged) {
    const std::string prefix = "Unsupported or malformed English DOS UI module: ";
    // Byte 3 must be followed by a known alignment letter: c is accepted elsewhere, x and q are
    // not, and at the very end of a string the letter is missing altogether. The palette literal
    // is split so that the escape \x0C does not take in the digits 40.
    const Refusal refusals[] = {
        {"unsupported control", [](CutsceneExe& e) { e.hollinText = "The \x0E tower"; }},
        {"alignment", [](CutsceneExe& e) { e.textA = "\x03x"; }},
        {"palette index", [](CutsceneExe& e) { e.textB = "\x0C" "40 red"; }},
        {"truncated alignment/outline", [](CutsceneExe& e) { e.captionFormat = "%s\x03"; }},
        {"unsupported control", [](CutsceneExe& e) { e.umbraneEndingTexts[1] = "\x1F"; }},
        {"unsupported control", [](CutsceneExe& e) { e.umbraneEndingLines[1] = "%s\x10"; }},
        {"unsupported control", [](CutsceneExe& e) { e.worldNames[1] = "%s\x11"; }},
        {"alignment", [](CutsceneExe& e) { e.worldNames[8] = "\x03q"; }},
        {"unsupported control", [](CutsceneExe& e) { e.worldNames[104] = "\x0F"; }},
    };
    for (const Refusal& r : refusals) {
        CutsceneExe exe;
        r.change(exe);
        try {
            parsed(exe);
            // Reached only if parsing did not throw. An exception of another type is not caught
            // below and fails the test by itself.
            ADD_FAILURE() << r.what << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), prefix + r.what);
        }
    }
}

// Checks both ends of each range and the width of the numbers: hand and bird names pad to two
// digits, while drop and fire names take the bare number.
TEST(CutsceneDataAccessors, numberTheirPatternsWithinRange) {
    const VornCutsceneData data = parsed();
    EXPECT_EQ(data.hand(0), "hand00.spr");
    EXPECT_EQ(data.hand(15), "hand15.spr");
    EXPECT_EQ(data.marble(1), "marb01.spr");
    EXPECT_EQ(data.marble(4), "marb04.spr");
    EXPECT_EQ(data.umbrane.bird(3), "bird03.int");
    EXPECT_EQ(data.umbrane.bird(11), "bird11.int");
    EXPECT_EQ(data.umbrane.drop(4), "drop4.int");
    EXPECT_EQ(data.umbrane.fire(2), "wfire2.int");

    // The nearest numbers outside each range. Hand numbers start at 0, so they have an upper
    // neighbour only; the others start at 1, which makes 0 their lower one.
    const std::function<std::string()> outside[] = {
        [&] { return data.hand(16); },          [&] { return data.marble(0); },
        [&] { return data.marble(5); },         [&] { return data.umbrane.bird(0); },
        [&] { return data.umbrane.bird(12); },  [&] { return data.umbrane.drop(0); },
        [&] { return data.umbrane.drop(5); },   [&] { return data.umbrane.fire(0); },
        [&] { return data.umbrane.fire(8); },
    };
    for (const auto& call : outside) EXPECT_EQ(messageOf([&] { call(); }), kCutsceneUnavailable);
}

// A pattern changed after parsing still never reaches a formatter unchecked,
// and a name too long for the 32-byte buffer is refused.
TEST(CutsceneDataAccessors, refusePatternsThatNoLongerHoldTheirConversion) {
    // Not const, because the fields are public and are overwritten below. The accessors must
    // therefore check a pattern at each use and cannot rely on the check made while parsing.
    VornCutsceneData data = parsed();
    // The right conversion stands at the same position as in hand%02u.spr, since %s%s is as long
    // as hand. Looking at that position alone would accept it, and the two %s would then take
    // arguments that were not passed.
    data.handFormat = "%s%s%02u";
    // Formatted, this is 4 letters, 2 digits and 26 more characters, 32 in all; with the
    // terminating zero it needs 33 bytes.
    data.marbleFormat = "marb%02u" + std::string(26, 'x');  // 32 characters
    data.umbrane.names[VornCutsceneData::Umbrane::birdPattern] = "bird%n";
    data.worldEnding.names[24] = "cd1%s1.eg2";
    EXPECT_EQ(messageOf([&] { data.hand(1); }), kCutsceneUnavailable);
    EXPECT_EQ(messageOf([&] { data.marble(1); }), kCutsceneUnavailable);
    EXPECT_EQ(messageOf([&] { data.umbrane.bird(1); }), kCutsceneUnavailable);
    EXPECT_EQ(messageOf([&] { data.worldEnding.cd(1, 0); }), kCutsceneUnavailable);
    // One character fewer gives 31, which fills the buffer exactly once the terminating zero is
    // added.
    data.marbleFormat = "marb%02u" + std::string(25, 'x');  // exactly 31 characters
    EXPECT_EQ(data.marble(2).size(), 31u);
}

// A part number becomes a letter and a series digit: the letter is part modulo 26, and the digit
// is part / 26 + 1. Part 66 of scene 3 is 2 * 26 + 14, so the letter is o and the digit 3. Scene 2
// departs from this at its last part, 34, which has the fixed name cd2end.eg2.
TEST(CutsceneDataAccessors, nameTheFramesOfTheCdScenes) {
    const VornCutsceneData::WorldEnding world = parsed().worldEnding;
    struct Case {
        std::uint32_t scene, part;
        const char* name;
    };
    const Case cases[] = {
        {1, 0, "cd1a1.eg2"},  {1, 3, "cd1d1.eg2"},  {2, 0, "cd2a1.eg2"},  {2, 25, "cd2z1.eg2"},
        {2, 26, "cd2a2.eg2"}, {2, 33, "cd2h2.eg2"}, {2, 34, "cd2end.eg2"}, {3, 0, "cd3a1.eg2"},
        {3, 27, "cd3b2.eg2"}, {3, 66, "cd3o3.eg2"},
    };
    for (const Case& c : cases) EXPECT_EQ(world.cd(c.scene, c.part), c.name) << c.scene << "," << c.part;
    // The first part past the end of each scene, which makes 4, 35 and 67 the part counts,
    // followed by the scene numbers on either side of 1 to 3.
    const std::pair<std::uint32_t, std::uint32_t> outside[] = {{1, 4}, {2, 35}, {3, 67}, {0, 0}, {4, 0}};
    for (const auto& pair : outside) {
        const std::uint32_t scene = pair.first, part = pair.second;
        EXPECT_EQ(messageOf([&] { world.cd(scene, part); }), kCutsceneUnavailable) << scene << "," << part;
    }
}

// Addresses are compared, not just text: the lookup must return a reference to the entry inside
// the data, which is valid only as long as that data lives.
TEST(CutsceneDataAccessors, resourceLookupsReturnTheStoredEntryOrNameTheMissingOne) {
    const VornCutsceneData data = parsed();
    const std::string& umbrane = data.umbraneEnding.resource(data.umbraneEnding.names[120].c_str());
    EXPECT_EQ(&umbrane, &data.umbraneEnding.names[120]);
    EXPECT_EQ(&data.worldEnding.resource("white.pal"), &data.worldEnding.names[103]);
    EXPECT_EQ(messageOf([&] { data.umbraneEnding.resource(""); }), "Missing Umbrane ending resource: ");
    EXPECT_EQ(messageOf([&] { data.umbraneEnding.resource("ue000.RAW"); }),
              "Missing Umbrane ending resource: ue000.RAW");
    // The beginning of a stored name, white.pal, must not count as a match.
    EXPECT_EQ(messageOf([&] { data.worldEnding.resource("white.pa"); }),
              "Missing World ending resource: white.pa");
}

// The parser accepts repeated names, so a lookup has to choose; it searches from the front, and
// index 50 wins over index 60.
TEST(CutsceneDataAccessors, resourceLookupReturnsTheFirstOfEqualEntries) {
    CutsceneExe exe;
    exe.worldNames[50] = "same.eg2";
    exe.worldNames[60] = "same.eg2";
    const VornCutsceneData data = parsed(exe);
    EXPECT_EQ(&data.worldEnding.resource("same.eg2"), &data.worldEnding.names[50]);
}

// Damage anywhere in the read region, with the checksum forced to match, ends
// in one of the two refusals and never in a crash or a hang.
TEST(CutsceneDataParse, survivesDamagedImagesWithAForgedChecksum) {
    const std::vector<std::uint8_t> good = CutsceneExe{}.build();
    const std::vector<std::uint8_t> cfg = cutsceneCfg();
    std::mt19937 random(20240611);  // fixed seed: the same damage every run
    // Both bounds are inclusive, and 0x20FA0 lies inside the image of 0x21A09 bytes, so a write
    // cannot miss it. How a distribution maps the generator's output is left to the standard
    // library, so another library may produce other damage from the same seed.
    std::uniform_int_distribution<std::size_t> position(0x8000, 0x20FA0);
    std::uniform_int_distribution<int> value(0, 255);
    int refused = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<std::uint8_t> image = good;
        // Up to 40 bytes change: a position may be drawn twice, and a drawn value may equal the
        // old one.
        for (int k = 0; k < 40; ++k) image[position(random)] = std::uint8_t(value(random));
        // Must follow the damage. Otherwise the checksum would refuse every image and the code
        // that reads the fields would not run on damaged data.
        test::forceCrc32(image, CutsceneExe::kCrcFiller, CutsceneExe::kCrc);
        try {
            VornCutsceneData::parse(image, cfg);
        } catch (const std::runtime_error& e) {
            // A std::runtime_error must carry the one refusal message; a std::invalid_argument,
            // caught separately below, is a text control fault. Any other exception fails the
            // test.
            EXPECT_EQ(e.what(), kCutsceneUnavailable);
            ++refused;
        } catch (const std::invalid_argument&) {
            ++refused;
        }
    }
    // An accepted image is no failure, because damage may fall on bytes whose change is still
    // valid. At least one refusal is required, to show that the damage reaches fields the parser
    // checks.
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace kestrin
