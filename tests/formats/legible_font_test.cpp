// The legible font image (real letters converted from the built-in fixed
// font) as the font reader takes it, in both layouts and both sizes, and as
// the text writer draws it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formats/font_format.h"
#include "formats/text_renderer.h"
#include "support/formats/font_image.h"

namespace kestrin {
namespace {

using fixtures::FntImage;

int lfInk(const VornFontFormat::Glyph& glyph) {
    int ink = 0;
    for (const std::uint8_t pixel : glyph.pixels) ink += pixel != 0 ? 1 : 0;
    return ink;
}

// The lowest row holding ink, or -1.
int lfBottom(const VornFontFormat::Glyph& glyph) {
    int bottom = -1;
    for (int i = 0; i < 64; ++i) {
        if (glyph.pixels[std::size_t(i)] != 0) bottom = i / 8;
    }
    return bottom;
}

TEST(LegibleFont, everyPrintableCodeIsALetterShapeInBothLayoutsAndSizes) {
    const FntImage image = FntImage::legible();
    const VornFontFormat english(image.english(), VornLanguage::english);
    const VornFontFormat russian(image.russian(), VornLanguage::russian);
    for (const VornFontFormat* font : {&english, &russian}) {
        for (const VornFontSize size : {VornFontSize::size0, VornFontSize::size1}) {
            std::set<std::array<std::uint8_t, 64>> shapes;
            for (unsigned code = 33; code <= 126; ++code) {
                const VornFontFormat::Glyph glyph = font->glyph(std::uint8_t(code), size);
                // A shape, not a dot: even '.' and '\'' have several pixels.
                EXPECT_GE(lfInk(glyph), 2) << "code " << code;
                shapes.insert(glyph.pixels);
            }
            // No two printable characters look alike.
            EXPECT_EQ(shapes.size(), 94u);
        }
    }
    // The second bank carries the Latin-1 letters.
    EXPECT_GT(lfInk(russian.glyph(0xC9, VornFontSize::size0)), lfInk(russian.glyph('E', VornFontSize::size0)));
}

TEST(LegibleFont, sizeZeroIsFixedAndSizeOneIsNarrowerAndProportional) {
    const VornFontFormat font(FntImage::legible().english(), VornLanguage::english);
    for (const char code : {'i', 'm', 'A', '1'}) {
        EXPECT_EQ(font.advance(std::uint8_t(code), VornFontSize::size0), 6) << code;
    }
    EXPECT_LT(font.advance('i', VornFontSize::size1), font.advance('m', VornFontSize::size1));
    EXPECT_LE(font.advance('m', VornFontSize::size1), 6);
    // Narrow glyphs start at the left edge.
    const VornFontFormat::Glyph l = font.glyph('l', VornFontSize::size1);
    bool firstColumn = false;
    for (int row = 0; row < 8; ++row) firstColumn = firstColumn || l.pixels[std::size_t(row * 8)] != 0;
    EXPECT_TRUE(firstColumn);
}

// Capitals and the x-height letters stand on row 6; g, p, q and y keep their
// tails in the cell by standing one row higher (the writer lowers them by
// one); j keeps both its dot and its tail.
TEST(LegibleFont, descendersAndBaselineLineUp) {
    const VornFontFormat font(FntImage::legible().english(), VornLanguage::english);
    const auto glyph = [&](char c) { return font.glyph(std::uint8_t(c), VornFontSize::size0); };
    for (const char c : {'A', 'H', 'a', 'x', 'm'}) EXPECT_EQ(lfBottom(glyph(c)), 6) << c;
    for (const char c : {'g', 'p', 'q', 'y', 'j', ','}) EXPECT_EQ(lfBottom(glyph(c)), 7) << c;
    const VornFontFormat::Glyph j = glyph('j');
    bool dot = false;
    for (int x = 0; x < 8; ++x) dot = dot || j.pixels[std::size_t(x)] != 0;
    EXPECT_TRUE(dot);
}

TEST(LegibleFont, aRenderedLineCoversManyPixelsInEveryRowOfTheLetters) {
    const VornFontFormat font(FntImage::legible().english(), VornLanguage::english);
    const VornTextRenderer renderer(font);
    IndexedFrame frame(320, 200);
    VornTextRenderOptions options;
    options.rect = {0, 0, 320, 200};
    options.original = true;
    const auto ink = [&](const std::string& text) {
        const IndexedFrame drawn = renderer.render(frame, text, options).frames.at(0);
        std::set<int> rows;
        std::size_t count = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (drawn.pixels[std::size_t(y * 320 + x)] != frame.pixels[std::size_t(y * 320 + x)]) {
                    ++count;
                    rows.insert(y);
                }
            }
        }
        return std::make_pair(count, rows.size());
    };
    const auto [count, rows] = ink("Hollin 28 text 20");
    EXPECT_GT(count, 120u);
    EXPECT_GE(rows, 7u);
    // Different letters draw differently, the same letters alike.
    const auto pixelsOf = [&](const std::string& text) { return renderer.render(frame, text, options).frames.at(0).pixels; };
    EXPECT_NE(pixelsOf("A"), pixelsOf("B"));
    EXPECT_NE(pixelsOf("l"), pixelsOf("I"));
    EXPECT_EQ(pixelsOf("A"), pixelsOf("A"));
}

}  // namespace
}  // namespace kestrin
