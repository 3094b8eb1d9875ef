// Original mode: the markup failures, digit arguments
// with their quirks, alignment of measured segments (including the width
// correction of a segment wrapped at a space), wrapping at spaces, stopping at
// the bottom with the first byte not drawn, and the background controls.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "formats/text_renderer.h"
#include "support/host/thrown_message.h"
#include "text_test_support.h"

namespace kestrin {
namespace {

using namespace text_test;

using TextOriginal = TextMode<true>;

TEST_F(TextOriginal, refusesMarkupItCannotDraw) {
    const std::string unsupported = "Unsupported original dialog control";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"A\x0E", unsupported},
        {"A\x8E", unsupported},
        {std::string("\0", 1), unsupported},
        {"A\x1F" "B", unsupported},
        {"\x1F\x1F", unsupported},
        {"A\x03", "Truncated original alignment"},
        {"A\x08", "Truncated original outline"},
        {"\x0C" "45", "Invalid original text palette"},
        {"A\x0C" "99", "Invalid original text palette"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::thrownBy([&] { render(c.text); }), c.message) << c.text;
        EXPECT_THROW(render(c.text), std::invalid_argument);
    }
}

TEST_F(TextOriginal, startingColorBeyondTheTableFailsOnTheFirstGlyph) {
    options.rect.color = 40;
    EXPECT_THROW(render("A"), std::out_of_range);
    EXPECT_THROW(render("  \x06"), std::out_of_range);
    EXPECT_NO_THROW(render(" \x0A "));
    EXPECT_EQ(render("\x0C" "05A").color, 5);
}

TEST_F(TextOriginal, readsColorArguments) {
    options.rect.color = 7;
    const struct {
        std::string text;
        std::uint8_t color;
        std::vector<Dot> dots;
    } cases[] = {
        {"\x0C" "d", 0, {}},
        {"\x0C" " 5", 5, {}},
        {"\x0C" "12", 12, {}},
        {"\x0C" "5", 0, {}},  // the text ends inside the argument
        {"\x0C" "0xA", 0, {{10, 20, 25}}},  // "x" is consumed with the argument
        {"\x0C" "39A\x0C" "dB", 0, {{10, 20, 219}, {16, 20, 25}}},
    };
    for (const auto& c : cases) {
        const VornTextRenderResult result = render(c.text);
        EXPECT_EQ(result.color, c.color) << c.text;
        EXPECT_EQ(dots(result.frames[0]), c.dots) << c.text;
    }
}

TEST_F(TextOriginal, positionsThePen) {
    const struct {
        std::string text;
        int x;
        int y;
        std::vector<Dot> dots;
    } cases[] = {
        {"\x09" "050A", 66, 20, {{60, 20, 25}}},
        // An invalid argument counts as -1; the byte after the "x" is drawn.
        {"\x09" "01xAB", 21, 20, {{15, 20, 25}}},
        {"\x09" "1", 9, 20, {}},
        {"\x09" "999", 110, 20, {}},
        {"\x0B" "030A", 16, 50, {{10, 50, 25}}},
        {"\x0B" "  5A", 16, 25, {{10, 25, 25}}},
        {"\x0B" "999", 10, 120, {}},
    };
    for (const auto& c : cases) {
        const VornTextRenderResult result = render(c.text);
        EXPECT_EQ(result.x, c.x) << c.text;
        EXPECT_EQ(result.y, c.y) << c.text;
        EXPECT_EQ(dots(result.frames[0]), c.dots) << c.text;
    }
}

TEST_F(TextOriginal, reportsTheStateWhereItStopped) {
    const VornTextRenderResult result = render("\x03r\x0C" "12\x02");
    EXPECT_EQ(result.alignment, 2);
    EXPECT_EQ(result.color, 12);
    EXPECT_EQ(result.fontSize, 1);
    EXPECT_EQ(result.pageEnds, std::vector<std::uint64_t>{6});
    // Size 1: five-pixel advances and nine-pixel lines.
    EXPECT_EQ(dots(first("\x02" "AB\nC")), (std::vector<Dot>{{10, 20, 25}, {15, 20, 25}, {10, 29, 25}}));
}

TEST_F(TextOriginal, alignsSegments) {
    const std::string fifteen = repeat('A', 15);
    const struct {
        std::string text;
        std::uint8_t centerAdjust;
        std::vector<int> first;   // dot columns of line 1
        std::vector<int> second;  // and of line 2
    } cases[] = {
        {"\x03" "cAB", 0, {54, 60}, {}},
        {"\x03" "cAB", 3, {56, 62}, {}},
        {"\x03" "rAB", 0, {97, 103}, {}},
        {"\x03" "rAB", 3, {97, 103}, {}},
        {"A\x03" "cB", 0, {10, 13}, {}},  // centred on the pen away from the left
        {"A\x09" "050\x03rB", 0, {10, 53}, {}},
        // Erasing a space takes one pixel off the width.
        {"\x03" "rAB\x08 C", 0, {92, 98, 101}, {}},
        // Wrapped at the space: its width and one more pixel are left out.
        {"\x03" "c" + fifteen + " BB", 0, steps(16, 6, 15), {54, 60}},
        {"\x03" "c" + fifteen + " BB", 4, steps(16, 6, 15), {56, 62}},
        // The alignment byte is compared whole: 0xE3 is not "c".
        {"\x03\xE3" "AB", 0, {10, 16}, {}},
    };
    for (const auto& c : cases) {
        options.centerAdjust = c.centerAdjust;
        expectLines(c.text, {c.first, c.second}, ", adjust " + std::to_string(c.centerAdjust));
    }
}

// The box is 100 pixels wide; glyphs advance 6. A segment overflows once its
// measure reaches the right edge.
TEST_F(TextOriginal, wrapsAtSpacesOrBeforeTheOverflow) {
    const std::string fifteen = repeat('A', 15);
    const struct {
        std::string text;
        std::vector<int> first;
        std::vector<int> second;
    } cases[] = {
        {fifteen + " BBBBB", steps(10, 6, 15), steps(10, 6, 5)},
        {fifteen + "  BBBBB", steps(10, 6, 15), steps(10, 6, 5)},
        // A space right after the segment's first byte is still a wrap point.
        {"A " + repeat('B', 17), {10}, steps(10, 6, 16)},
        // Erasing a space measures two pixels back, so the last "A" fits.
        {fifteen + "\x08 \x08 AA", steps(10, 6, 16), {}},
        {repeat('A', 20), steps(10, 6, 16), steps(10, 6, 4)},
        // A word that does not fit after a position moves whole.
        {"\x09" "050" + repeat('A', 9), {}, steps(10, 6, 9)},
        // An escaped space is no wrap point; it draws its glyph.
        {fifteen + "\x1F\x1F BBBBB", [] { auto xs = steps(10, 6, 15); xs.push_back(100); return xs; }(),
         steps(10, 6, 5)},
        // 0x06 draws the space glyph and ends the measured segment.
        {"A\x06" "B", {10, 16, 20}, {}},
        // Erasing a space steps back three pixels.
        {"AB\x08 C", {10, 16, 19}, {}},
    };
    for (const auto& c : cases) expectLines(c.text, {c.first, c.second});
}

// Lines are 10 pixels high: with the bottom at 49 the line at y 40 still
// fits (40 + 10 - 1 is not past it); at 48 its glyphs are still not clipped
// (40 + 7 is below it).
TEST_F(TextOriginal, stopsAtTheFirstLinePastTheBottom) {
    options.rect.bottom = 49;
    options.stopAtBottom = true;
    VornTextRenderResult result = render("A\nB\nC\nD\nE");
    EXPECT_EQ(result.pageEnds, std::vector<std::uint64_t>{6});
    EXPECT_EQ(result.y, 50);
    EXPECT_EQ(dots(result.frames[0]), (std::vector<Dot>{{10, 20, 25}, {10, 30, 25}, {10, 40, 25}}));
    EXPECT_TRUE(result.diagnostics.empty());

    options.stopAtBottom = false;
    options.rect.bottom = 48;
    result = render("A\nB\nC\nD\nE");
    EXPECT_EQ(result.pageEnds, std::vector<std::uint64_t>{9});
    EXPECT_EQ(dots(result.frames[0]).size(), 3u);
    EXPECT_EQ(result.diagnostics, (std::vector<std::string>(2, "Original dialog text clipped vertically")));

    // Wrapping and taking a new line before a word stop the same way.
    options.stopAtBottom = true;
    options.rect.bottom = 35;
    EXPECT_EQ(render(repeat('A', 15) + " BBBBB").pageEnds, std::vector<std::uint64_t>{16});
    result = render("\x09" "050" + repeat('A', 9));
    EXPECT_EQ(result.pageEnds, std::vector<std::uint64_t>{4});
    EXPECT_TRUE(dots(result.frames[0]).empty());
}

TEST_F(TextOriginal, erasesWithTheBackgroundColor) {
    const auto count = [](const IndexedFrame& drawn, std::uint8_t value, int left, int top, int right, int bottom) {
        std::size_t inside = 0;
        std::size_t outside = 0;
        for (const Dot& dot : dots(drawn)) {
            if (dot.color != value) continue;
            const bool in = dot.x >= left && dot.x < right && dot.y >= top && dot.y < bottom;
            (in ? inside : outside)++;
        }
        return std::make_pair(inside, outside);
    };
    // A span of 12 from the pen in background 5.
    const IndexedFrame span = render("\x07" "005A\x04" "012").frames[0];
    EXPECT_EQ(count(span, 5, 16, 20, 28, 30), std::make_pair(std::size_t{120}, std::size_t{0}));
    EXPECT_EQ(span.pixels[20 * 320 + 10], 25);
    // Right-aligned, the span ends at the pen: it covers both glyphs.
    options.rect.alignment = 2;
    const IndexedFrame back = render("AB\x04" "012").frames[0];
    EXPECT_EQ(count(back, 153, 97, 20, 109, 30), std::make_pair(std::size_t{120}, std::size_t{0}));
    EXPECT_EQ(dots(back).size(), 120u);
    options.rect.alignment = 0;
    EXPECT_EQ(dots(render("A\x04" "1x").frames[0]).size(), 1u);  // invalid span: nothing

    // Clearing fills the box and returns the pen to its top-left.
    const IndexedFrame cleared = render("\x07" "009AB\x0D" "C").frames[0];
    EXPECT_EQ(count(cleared, 9, 10, 20, 110, 120), std::make_pair(std::size_t{9999}, std::size_t{0}));
    EXPECT_EQ(cleared.pixels[20 * 320 + 10], 25);
    for (const std::string invalid : {"\x07" "300\x0D", "\x07" "1x\x0D"}) {
        EXPECT_EQ(count(render(invalid).frames[0], 153, 10, 20, 110, 120).first, 10000u) << invalid;
    }

    // Erasing a character steps back by its advance, draws it in the
    // background and leaves the pen there.
    const struct {
        std::string text;
        int x;
        std::vector<Dot> dots;
    } erased[] = {
        {"AB\x08" "B", 16, {{10, 20, 25}, {16, 20, 153}}},
        {"A\x08 ", 13, {{10, 20, 25}}},
        {"A\x08\x06", 12, {{10, 20, 25}, {12, 20, 153}}},
        {"\x08" "A", 10, {{10, 20, 153}}},
    };
    for (const auto& c : erased) {
        const VornTextRenderResult result = render(c.text);
        EXPECT_EQ(result.x, c.x) << c.text;
        EXPECT_EQ(dots(result.frames[0]), c.dots) << c.text;
    }
}

// The writer's reading of its markup, unit by unit, as vornMarkupUnit tells
// it: how many bytes each control takes (a digit argument ends after the
// first byte that is no digit or space, or at the end of the text), which
// units draw a glyph. Every glyph the writer draws (a fixed space among
// them) is one dot of the test font, so the dots count the glyph units.
TEST_F(TextOriginal, tellsEachUnitOfItsMarkupAsItDrawsIt) {
    struct Unit {
        std::size_t length;
        bool glyph;
    };
    const struct {
        std::string text;
        std::vector<Unit> units;
    } cases[] = {
        {"Ab", {{1, true}, {1, true}}},
        {"\x0C" "15A", {{3, false}, {1, true}}},
        {"\x0C" "dA", {{2, false}, {1, true}}},
        {"\x0C" "\xE4" "A", {{2, false}, {1, true}}},  // "d" in its low seven bits
        {"\x0C" "5A", {{3, false}}},                   // the letter ends the argument, taken with it
        {"\x09" "010A", {{4, false}, {1, true}}},
        {"\x09" " 1 A", {{4, false}, {1, true}}},       // a space counts as a digit
        {"\x07" "x01A", {{2, false}, {1, true}, {1, true}, {1, true}}},
        {"\x07" "01xA", {{4, false}, {1, true}}},
        {"\x04" "07", {{3, false}}},                    // cut short by the end of the text
        {"\x03" "cA", {{2, false}, {1, true}}},
        {"\x08" "AB", {{2, false}, {1, true}}},
        {"\x06" "\x0A" "\x05" "A", {{1, true}, {1, false}, {1, false}, {1, true}}},
        {"\x1F\x1F\x0A" "A", {{3, true}, {1, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::size_t at = 0;
        std::size_t glyphs = 0;
        for (const Unit& expected : c.units) {
            ASSERT_LT(at, c.text.size());
            const VornMarkupUnit unit = vornMarkupUnit(c.text, at, VornLanguage::english);
            EXPECT_EQ(unit.length, expected.length) << at;
            EXPECT_EQ(unit.glyph, expected.glyph) << at;
            at += unit.length;
            if (unit.glyph && unit.code != ' ') ++glyphs;  // a space only moves the pen
        }
        EXPECT_EQ(at, c.text.size());
        EXPECT_EQ(dots(first(c.text)).size(), glyphs);
    }
    // An escape is literal and names its byte; in Russian all eight bits
    // count, so 0x8C is a letter and no colour.
    const VornMarkupUnit escaped = vornMarkupUnit("\x1F\x1F\x0A", 0, VornLanguage::english);
    EXPECT_TRUE(escaped.literal);
    EXPECT_EQ(escaped.code, 0x0A);
    EXPECT_TRUE(vornMarkupUnit("\x8C" "15", 0, VornLanguage::russian).glyph);
    EXPECT_EQ(vornMarkupUnit("\x8C" "15", 0, VornLanguage::english).length, 3u);
}

}  // namespace
}  // namespace kestrin
