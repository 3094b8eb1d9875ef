// The original font: length checks per language, glyph rows decoded from
// their little-endian words, bank and advance-table offsets of both layouts
// pinned with poked bytes, the fixed space advance, and the English
// high-bit folding.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/font_format.h"
#include "support/formats/font_image.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::Bytes;
using fixtures::FntImage;

// Builds font images as byte vectors, either all zero with a few poked bytes or through FntImage,
// hands them to VornFontFormat with a language, and checks the pixels and advances that glyph()
// and advance() return. The language picks the layout: English has two banks of 0x800 bytes and
// two advance tables of 0x80, together 4352 bytes, while Russian doubles both for 8704. Literal
// offsets pin the reader first; later tests rely on the fixture writer, which is itself checked
// against literal bytes.
constexpr auto kSize0 = VornFontSize::size0;
constexpr auto kSize1 = VornFontSize::size1;

// English takes 4352 bytes or more, while Russian takes exactly 8704: 8703 and 8705 both fail with
// the two-bank message. Below 4352 either language reports truncation.
TEST(FontFormat, checksLengthForEachLanguage) {
    const std::string truncated = "truncated Vorn fnt resource";
    const std::string oneBank = "Russian text requires the two-bank Vorn fnt resource";
    const struct {
        std::size_t length;
        VornLanguage language;
        std::string message;
    } cases[] = {
        {0, VornLanguage::english, truncated},
        {4351, VornLanguage::english, truncated},
        {4352, VornLanguage::english, "<no exception>"},
        {5000, VornLanguage::english, "<no exception>"},
        {8704, VornLanguage::english, "<no exception>"},
        {4000, VornLanguage::russian, truncated},  // the length check comes first
        {4352, VornLanguage::russian, oneBank},
        {8703, VornLanguage::russian, oneBank},
        {8705, VornLanguage::russian, oneBank},
        {8704, VornLanguage::russian, "<no exception>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::thrownBy([&] { VornFontFormat(Bytes(c.length, 0), c.language); }), c.message)
            << c.length << " bytes, language " << int(c.language);
    }
    // The table above compares text alone, so this block pins the type: an exception that is not a
    // std::invalid_argument would escape the handler and fail the test.
    try {
        VornFontFormat(Bytes(4351, 0), VornLanguage::english);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument&) {
    }
}

// Rows poked straight into the image: 1B 00 is 3, 2, 1 from the left, and the
// high byte holds the right half of the row.
TEST(FontFormat, decodesRowsFromLittleEndianWords) {
    Bytes image(4352, 0);
    // A glyph is 16 bytes, eight rows of two, so code 0x41 starts at 0x410.
    const std::size_t glyphA = 16 * 0x41;
    // 0x1B is 00 01 10 11 in binary; the lowest bit pair is the leftmost pixel, giving 3, 2, 1, 0.
    image[glyphA + 0] = 0x1B;
    image[glyphA + 1] = 0x00;
    image[glyphA + 14] = 0x00;  // row 7
    image[glyphA + 15] = 0xC4;  // pixels 5 = 1, 7 = 3
    const VornFontFormat font(image, VornLanguage::english);
    const VornFontFormat::Glyph glyph = font.glyph(0x41, kSize0);
    const std::vector<std::uint8_t> top(glyph.pixels.begin(), glyph.pixels.begin() + 8);
    const std::vector<std::uint8_t> bottom(glyph.pixels.begin() + 56, glyph.pixels.end());
    EXPECT_EQ(top, (std::vector<std::uint8_t>{3, 2, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bottom, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 0, 3}));
    for (std::size_t i = 8; i < 56; ++i) EXPECT_EQ(glyph.pixels[i], 0) << i;
}

TEST(FontFormat, writerStoresRowsAsLittleEndianWords) {
    // The expected bytes are the same ones the previous test pokes by hand, which ties the fixture
    // writer to the reader's format without running the reader.
    const Bytes rows = fixtures::glyphRows(fixtures::glyphPicture({"321", "", "", "", "", "", "", ".....1.3"}));
    EXPECT_EQ(rows, (Bytes{0x1B, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xC4}));
    EXPECT_EQ(FntImage().english().size(), 4352u);
    EXPECT_EQ(FntImage().english(5000).size(), 5000u);
    EXPECT_EQ(FntImage().russian().size(), 8704u);
}

// Each (layout, code, size) reads its glyph and advance from one place: the
// first pixel of the glyph and the advance byte are poked there, with every
// other byte zero.
TEST(FontFormat, readsEachBankAndAdvanceTableAtItsOffset) {
    // Russian splits each size into a low and a high bank but keeps one 256-entry advance table
    // per size. Code 0xC1 at size 1 therefore takes its glyph from 0x1800 + 0x410 = 0x1C10 and its
    // advance from 0x2100 + 0xC1 = 0x21C1.
    const struct {
        VornLanguage language;
        std::uint8_t code;
        VornFontSize size;
        std::size_t glyphAt;
        std::size_t advanceAt;
    } cases[] = {
        {VornLanguage::english, 0x41, kSize0, 0x0000 + 16 * 0x41, 0x1000 + 0x41},
        {VornLanguage::english, 0x41, kSize1, 0x0800 + 16 * 0x41, 0x1080 + 0x41},
        {VornLanguage::english, 0xC1, kSize0, 0x0000 + 16 * 0x41, 0x1000 + 0x41},
        {VornLanguage::english, 0xC1, kSize1, 0x0800 + 16 * 0x41, 0x1080 + 0x41},
        {VornLanguage::english, 0x05, kSize0, 0x0000 + 16 * 0x05, 0x1000 + 0x05},
        {VornLanguage::russian, 0x41, kSize0, 0x0000 + 16 * 0x41, 0x2000 + 0x41},
        {VornLanguage::russian, 0xC1, kSize0, 0x0800 + 16 * 0x41, 0x2000 + 0xC1},
        {VornLanguage::russian, 0x41, kSize1, 0x1000 + 16 * 0x41, 0x2100 + 0x41},
        {VornLanguage::russian, 0xC1, kSize1, 0x1800 + 16 * 0x41, 0x2100 + 0xC1},
        {VornLanguage::russian, 0xA0, kSize0, 0x0800 + 16 * 0x20, 0x2000 + 0xA0},
        {VornLanguage::russian, 0xA0, kSize1, 0x1800 + 16 * 0x20, 0x2100 + 0xA0},
        {VornLanguage::russian, 0x1F, kSize1, 0x1000 + 16 * 0x1F, 0x2100 + 0x1F},
    };
    for (const auto& c : cases) {
        Bytes image(c.language == VornLanguage::russian ? 8704 : 4352, 0);
        // 0x02 sets just the leftmost pixel of row 0 to 2. With the rest zero, a glyph or advance
        // read from a wrong offset gives 0.
        image[c.glyphAt] = 0x02;
        image[c.advanceAt] = 11;
        const VornFontFormat font(image, c.language);
        const VornFontFormat::Glyph glyph = font.glyph(c.code, c.size);
        EXPECT_EQ(glyph.pixels[0], 2) << std::hex << int(c.code) << " size " << int(c.size);
        EXPECT_EQ(font.advance(c.code, c.size), 11) << std::hex << int(c.code) << " size " << int(c.size);
        EXPECT_EQ(glyph.advance, 11);
    }
}

TEST(FontFormat, spaceAdvanceIsFixed) {
    FntImage image;
    // The table values differ from 4 and 3, so a space read from the table would show. English
    // 0xA0 folds onto 0x20 and is fixed too; Russian 0xA0 is a code of its own and keeps its 10
    // and 12.
    image.advances[0][0x20] = 9;
    image.advances[1][0x20] = 9;
    image.advances[0][0xA0] = 10;
    image.advances[1][0xA0] = 12;
    const VornFontFormat english(image.english(), VornLanguage::english);
    const VornFontFormat russian(image.russian(), VornLanguage::russian);
    EXPECT_EQ(english.advance(0x20, kSize0), 4);
    EXPECT_EQ(english.advance(0x20, kSize1), 3);
    EXPECT_EQ(english.advance(0xA0, kSize0), 4);
    EXPECT_EQ(english.advance(0xA0, kSize1), 3);
    EXPECT_EQ(russian.advance(0x20, kSize0), 4);
    EXPECT_EQ(russian.advance(0x20, kSize1), 3);
    EXPECT_EQ(russian.advance(0xA0, kSize0), 10);
    EXPECT_EQ(russian.advance(0xA0, kSize1), 12);
    EXPECT_EQ(english.glyph(0x20, kSize1).advance, 3);
}

TEST(FontFormat, englishReadsHighCodesAsTheirLowSevenBits) {
    FntImage image;
    image.set(0, 'A', {"1..1", ".23.", "3..2"}, 7);
    image.set(1, 'A', {"2"}, 4);
    const VornFontFormat font(image.english(), VornLanguage::english);
    for (const VornFontSize size : {kSize0, kSize1}) {
        const VornFontFormat::Glyph low = font.glyph(0x41, size);
        const VornFontFormat::Glyph high = font.glyph(0xC1, size);
        EXPECT_EQ(high.pixels, low.pixels);
        EXPECT_EQ(high.advance, low.advance);
    }
    // Equality alone would also hold for two blank glyphs, so the folded code is compared with the
    // picture as well.
    EXPECT_EQ(font.glyph(0xC1, kSize0).pixels, fixtures::glyphPicture({"1..1", ".23.", "3..2"}));
    EXPECT_EQ(font.glyph(0xC1, kSize0).advance, 7);
}

TEST(FontFormat, anySizeOtherThanOneIsSizeZero) {
    FntImage image;
    // The two sizes ink different columns: had an odd size value reached the size 1 bank, pixel 0
    // would be 0 and the advance 4.
    image.set(0, 'A', {"3"}, 7);
    image.set(1, 'A', {".3"}, 4);
    const VornFontFormat font(image.russian(), VornLanguage::russian);
    for (const int size : {0, 2, -1, 255}) {
        const auto asked = static_cast<VornFontSize>(size);
        EXPECT_EQ(font.advance('A', asked), 7) << size;
        EXPECT_EQ(font.advance(' ', asked), 4) << size;
        EXPECT_EQ(font.glyph('A', asked).pixels[0], 3) << size;
    }
    EXPECT_EQ(font.glyph('A', kSize1).pixels[1], 3);
}

}  // namespace
}  // namespace kestrin
