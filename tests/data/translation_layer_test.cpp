// Merging translated members with their CD counterparts: each format's rule,
// its refusals with their exact texts, and what of each side is served.
#include <gtest/gtest.h>

#include "data/translation_layer.h"
#include "support/data/cc_archive_file.h"
#include "support/data/error_text.h"
#include "support/data/russian_folder.h"

namespace {

using kestrin::VornLayerFormat;
using kestrin::vornLayerMerge;
using kestrin::test::Bytes;
using kestrin::test::CcMember;
using kestrin::test::messageOf;

// Builds the whole exception text, so a test that compares it pins both the format's name and the
// reason. `name` has to be spelled as vornLayerFormatName returns it, capitals included.
std::string refusal(const char* name, const char* detail) {
    return std::string("Russian ") + name + " entry does not keep the CD structure: " + detail;
}

// A sprite of `frames` frames whose cell offsets all point at its last byte.
Bytes sprite(std::size_t frames, std::uint8_t fill = 0x11) {
    return kestrin::test::smallSprite(frames, fill, 8);
}

// Byte i is seed + 13 * i + i / 251, cut to eight bits: with seed 3 it starts 3, 16, 29. The i /
// 251 term keeps the bytes from repeating every 256. Two patterns with different seeds differ at
// every index, so a merged byte shows which side it came from.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 13 + i / 251);
    }
    return bytes;
}

// The array follows the numeric values of the enum, so a reordered or inserted format fails here.
// 10 is the first value past the named ones.
TEST(LayerFormatNames, nameEveryFormat) {
    const char* names[] = {"Event text", "map name",           "string table",  "picture",     "raw picture",
                           "font",       "New Game container", "monster table", "mirror list", "kept CD"};
    for (std::uint32_t v = 0; v < 10; ++v) {
        EXPECT_STREQ(kestrin::vornLayerFormatName(static_cast<VornLayerFormat>(v)), names[v]);
    }
    EXPECT_STREQ(kestrin::vornLayerFormatName(static_cast<VornLayerFormat>(10)), "unknown");
    // A value outside the enum is refused even with both inputs empty, and the message then
    // carries the fallback name.
    EXPECT_EQ(messageOf([] { vornLayerMerge(static_cast<VornLayerFormat>(42), {}, {}); }),
              refusal("unknown", "unknown format"));
}

// The count compared is the number of zero bytes; lengths may differ. The explicit sizes are
// needed because a plain literal would end at its first zero: "one", zero, "two", zero makes 8
// bytes. `more` has one further zero, which counts as a third, empty string.
TEST(LayerMergeStrings, keepTheStringCountAndServeTheTranslation) {
    const Bytes cd = kestrin::test::bytesOf(std::string("one\0two\0", 8));
    const Bytes ru = kestrin::test::bytesOf(std::string("odin\0dva\0", 9));
    const Bytes more = kestrin::test::bytesOf(std::string("odin\0dva\0\0", 10));
    const struct {
        VornLayerFormat format;
        const char* name;
    } formats[] = {{VornLayerFormat::EventText, "Event text"},
                   {VornLayerFormat::MapName, "map name"},
                   {VornLayerFormat::StringTable, "string table"}};
    for (const auto& f : formats) {
        EXPECT_EQ(vornLayerMerge(f.format, cd, ru), ru);
        EXPECT_EQ(messageOf([&] { vornLayerMerge(f.format, cd, more); }),
                  refusal(f.name, "string count differs"));
    }
    // Without a zero on either side both counts are 0, so text with no terminator passes and is
    // served unchanged.
    EXPECT_EQ(vornLayerMerge(VornLayerFormat::EventText, {}, kestrin::test::bytesOf("no zero")),
              kestrin::test::bytesOf("no zero"));
    // A lone zero is already one string, against none in the empty CD member.
    EXPECT_EQ(messageOf([&] { vornLayerMerge(VornLayerFormat::EventText, {}, Bytes{0}); }),
              refusal("Event text", "string count differs"));
}

// The translation may add frames, as 12 against 10 shows, and is then served whole. Fewer frames
// are refused, since the CD's frame numbers must still exist.
TEST(LayerMergePicture, acceptsNoFewerFramesAndChecksBothDirectories) {
    EXPECT_EQ(vornLayerMerge(VornLayerFormat::Picture, sprite(10), sprite(12, 0x22)), sprite(12, 0x22));
    EXPECT_EQ(vornLayerMerge(VornLayerFormat::Picture, sprite(1), sprite(1, 0x22)), sprite(1, 0x22));

    Bytes cellOutside = sprite(3);
    // The index starts after the 2-byte frame count and holds two 2-byte cells per frame. The
    // fifth cell is thus at 2 + 2 * 4 = 10, the first cell of the third frame. An offset equal to
    // the size is one past the last byte, the smallest one that must be refused.
    cellOutside[2 + 2 * 4] = static_cast<std::uint8_t>(cellOutside.size());  // fifth cell = size
    // Two frames need 2 + 2 * 4 = 10 bytes of count and index, and 9 are given, so the check is
    // tested one byte short.
    Bytes countOnly = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // needs 10 bytes
    // Apart from the first case, each one damages a single side, and the detail must name that
    // side. The four zero bytes show that a CD sprite with a frame count of 0 is reported as a
    // truncated index.
    const struct {
        Bytes cd, translated;
        const char* detail;
    } cases[] = {
        {sprite(10), sprite(9), "fewer frames than the CD"},
        {sprite(2), Bytes{0x01}, "translated sprite has no frame count"},
        {Bytes{}, sprite(2), "CD sprite has no frame count"},
        {Bytes{0x00, 0x00, 0x00, 0x00}, sprite(2), "CD sprite index is truncated"},
        {sprite(2), countOnly, "translated sprite index is truncated"},
        {cellOutside, sprite(3), "CD sprite cell lies outside the resource"},
        {sprite(3), cellOutside, "translated sprite cell lies outside the resource"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { vornLayerMerge(VornLayerFormat::Picture, c.cd, c.translated); }),
                  refusal("picture", c.detail));
    }
}

TEST(LayerMergeRawPicture, needsTwoFullFrames) {
    // 320 * 200 = 64000, one byte per pixel. The fills 1 and 2 tell the sides apart, so the merge
    // must return the translated one.
    const Bytes cd(64000, 1), ru(64000, 2);
    EXPECT_EQ(vornLayerMerge(VornLayerFormat::RawPicture, cd, ru), ru);
    // The size must match exactly: one byte too many is refused on either side, and one too few on
    // the translated side.
    for (const auto& pair : {std::pair{Bytes(64001, 1), ru}, std::pair{cd, Bytes(64001, 2)},
                             std::pair{cd, Bytes(63999, 2)}}) {
        // Named references: clang 14 cannot capture structured bindings in a lambda.
        const Bytes& a = pair.first;
        const Bytes& b = pair.second;
        EXPECT_EQ(messageOf([&] { vornLayerMerge(VornLayerFormat::RawPicture, a, b); }),
                  refusal("raw picture", "not a 320x200 frame"));
    }
}

TEST(LayerMergeFont, keepsTheEnglishBankOfTheCdFont) {
    const Bytes cd = pattern(4352, 3);
    Bytes ru = pattern(8704, 99);
    // The CD font has four areas of 2048, 2048, 128 and 128 bytes, 4352 in all. The two-bank font
    // doubles each area with the English half first, which makes 8704. The four copies therefore
    // land at 0, 4096, 8192 and 8448, and the pattern stays in the halves between them.
    std::copy(cd.begin(), cd.begin() + 2048, ru.begin());
    std::copy(cd.begin() + 2048, cd.begin() + 4096, ru.begin() + 4096);
    std::copy(cd.begin() + 4096, cd.begin() + 4224, ru.begin() + 8192);
    std::copy(cd.begin() + 4224, cd.begin() + 4352, ru.begin() + 8448);
    EXPECT_EQ(vornLayerMerge(VornLayerFormat::Font, cd, ru), ru);

    // The Russian bank lies in the ranges that are not compared.
    for (std::size_t free : {2048u, 4095u, 6144u, 8191u, 8320u, 8447u, 8576u, 8703u}) {
        Bytes changed = ru;
        // Flipping all eight bits changes the byte whatever its value was, so each probe is a real
        // difference.
        changed[free] ^= 0xFF;
        EXPECT_NO_THROW(vornLayerMerge(VornLayerFormat::Font, cd, changed)) << free;
    }
    // The first and last byte of each compared range. Together with the free offsets above they
    // fix all the borders, for example 2047 compared and 2048 not.
    for (std::size_t kept : {0u, 2047u, 4096u, 6143u, 8192u, 8319u, 8448u, 8575u}) {
        Bytes changed = ru;
        changed[kept] ^= 0xFF;
        EXPECT_EQ(messageOf([&] { vornLayerMerge(VornLayerFormat::Font, cd, changed); }),
                  refusal("font", "English bank differs from the CD font"))
            << kept;
    }
    // In turn: a two-bank font in the CD's place, a one-bank font in the translation's place, and
    // a CD font one byte too long.
    for (const auto& pair : {std::pair{ru, ru}, std::pair{cd, cd}, std::pair{Bytes(4353), ru}}) {
        const Bytes& a = pair.first;
        const Bytes& b = pair.second;
        EXPECT_EQ(messageOf([&] { vornLayerMerge(VornLayerFormat::Font, a, b); }),
                  refusal("font", "not a one-bank CD font and a two-bank translated font"));
    }
}

// maze.chr goes in last, and the merge test relies on that to find it by counting back from the
// container's end.
Bytes container(const Bytes& mazeChr, const std::string& other = "other") {
    return kestrin::test::ccArchive({CcMember("maze.pty", other), CcMember("maze.chr", mazeChr)}, false);
}

// Character records are 354 bytes long, and the first 16 of each come from the translation. The
// two maze.pty members differ in length, so maze.chr starts at different offsets on the two sides
// and has to be located separately in each. The result keeps the CD's size and its maze.pty.
TEST(LayerMergeNewGame, takesTheCharacterHeadsFromTheTranslation) {
    const Bytes cdChr = pattern(354 * 3, 1);
    const Bytes ruChr = pattern(354 * 3, 77);
    const Bytes cd = container(cdChr, "cd party");
    const Bytes ru = container(ruChr, "a longer translated party");

    const Bytes merged = vornLayerMerge(VornLayerFormat::NewGameContainer, cd, ru);
    ASSERT_EQ(merged.size(), cd.size());
    const std::size_t chrAt = cd.size() - cdChr.size();
    Bytes expected = cd;
    for (std::size_t k = 0; k < 3; ++k) {
        // For k = 1 this replaces bytes 354 to 369 of the member; 370 to 707 remain the CD's.
        std::copy(ruChr.begin() + 354 * k, ruChr.begin() + 354 * k + 16, expected.begin() + chrAt + 354 * k);
    }
    EXPECT_EQ(merged, expected);
}

TEST(LayerMergeNewGame, refusesMismatchedOrMisplacedCharacters) {
    const Bytes chr = pattern(354 * 2, 1);
    CcMember outside("maze.chr", chr);
    outside.offset = 30;  // its 708 bytes run past the container
    // `message` is the complete text and not a detail, because the last two refusals carry the
    // archive's own wording without the "Russian ..." prefix. The 355-byte case has equal sizes on
    // both sides and still fails, since 355 is not a multiple of 354.
    const struct {
        Bytes cd, translated;
        std::string message;
    } cases[] = {
        {container(chr), container(pattern(354 * 3, 1)),
         refusal("New Game container", "maze.chr extent differs or leaves the block")},
        {container(pattern(355, 1)), container(pattern(355, 1)),
         refusal("New Game container", "maze.chr extent differs or leaves the block")},
        {container(chr), kestrin::test::ccArchive({CcMember("maze.pty", "x"), outside}, false),
         refusal("New Game container", "maze.chr extent differs or leaves the block")},
        {kestrin::test::ccArchive({CcMember("maze.pty", "x")}, false), container(chr),
         refusal("New Game container", "maze.chr is missing")},
        {container(chr), Bytes{0x01}, "Truncated CC index count"},
        {container(chr),
         kestrin::test::ccArchive({CcMember("maze.chr", chr), CcMember("maze.chr", chr)}, false),
         "Ambiguous CC member ID"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { vornLayerMerge(VornLayerFormat::NewGameContainer, c.cd, c.translated); }),
                  c.message);
    }
}

TEST(LayerMergeMonsters, keepRecordDataAndTakeTranslatedNames) {
    const Bytes cd = pattern(60 * 61, 5);
    const Bytes ru = pattern(60 * 61, 200);
    const Bytes merged = vornLayerMerge(VornLayerFormat::MonsterTable, cd, ru);
    ASSERT_EQ(merged.size(), cd.size());
    for (std::size_t r = 0; r < 61; ++r) {
        for (std::size_t i = 0; i < 60; ++i) {
            const std::size_t at = 60 * r + i;
            // In each 60-byte record the first 16 bytes are the translated name. For r = 2, offset
            // 135 is the last translated byte and 136 is the CD's again.
            ASSERT_EQ(merged[at], i < 16 ? ru[at] : cd[at]) << at;
        }
    }
    // Zero records on both sides is a valid table and merges to an empty one.
    EXPECT_TRUE(vornLayerMerge(VornLayerFormat::MonsterTable, {}, {}).empty());
    // 61 records against 60, then two tables of equal size whose 61 bytes are not whole 60-byte
    // records.
    for (const auto& pair : {std::pair{cd, Bytes(60 * 60)}, std::pair{Bytes(61), Bytes(61)}}) {
        const Bytes& a = pair.first;
        const Bytes& b = pair.second;
        EXPECT_EQ(messageOf([&] { vornLayerMerge(VornLayerFormat::MonsterTable, a, b); }),
                  refusal("monster table", "record count differs"));
    }
}

// A mirror record has 32 bytes: a word of 28, taken from the translation, and 4 destination bytes,
// kept from the CD. The translation may have fewer records; the third one here stays entirely the
// CD's.
TEST(LayerMergeMirrors, replaceWordsOfTheTranslatedRecordsOnly) {
    const Bytes cd = pattern(32 * 3, 9);
    Bytes ru = pattern(32 * 2, 140);
    // The last byte of the word field still counts as its terminator.
    ru[27] = 0;
    ru[32 + 5] = 0;
    const Bytes merged = vornLayerMerge(VornLayerFormat::MirrorList, cd, ru);
    Bytes expected = cd;
    std::copy(ru.begin(), ru.begin() + 28, expected.begin());
    std::copy(ru.begin() + 32, ru.begin() + 60, expected.begin() + 32);
    EXPECT_EQ(merged, expected);

    Bytes unterminated = ru;
    unterminated[32 + 5] = 1;
    // The pattern could hold zeros of its own in the second word, so each one is replaced and the
    // word surely has no terminator.
    for (std::size_t i = 32; i < 60; ++i) {
        unterminated[i] = unterminated[i] ? unterminated[i] : 1;
    }
    unterminated[60] = 0;  // a zero in the destination bytes does not end the word
    EXPECT_EQ(messageOf([&] { vornLayerMerge(VornLayerFormat::MirrorList, cd, unterminated); }),
              refusal("mirror list", "unterminated mirror word"));
    // In turn: more translated records than the CD has, a CD list of 33 bytes, and a translated
    // list of 31, neither of them whole 32-byte records.
    for (const auto& pair : {std::pair{cd, Bytes(32 * 4)}, std::pair{Bytes(33), Bytes(32)},
                             std::pair{cd, Bytes(31)}}) {
        const Bytes& a = pair.first;
        const Bytes& b = pair.second;
        EXPECT_EQ(messageOf([&] { vornLayerMerge(VornLayerFormat::MirrorList, a, b); }),
                  refusal("mirror list", "record count differs"));
    }
}

// The translation is not looked at for this format; even its different length is no refusal.
TEST(LayerMergeKeptCd, servesTheCdBytes) {
    EXPECT_EQ(vornLayerMerge(VornLayerFormat::KeptCd, Bytes{1, 2, 3}, Bytes{4}), (Bytes{1, 2, 3}));
}

}  // namespace
