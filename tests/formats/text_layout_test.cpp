// Layout mode: text colours, line breaks and empty lines, word wrapping with
// trailing spaces removed, alignment per line, pagination with its page
// ends, the markup diagnostics and what each skips, the clear-box control,
// and the width of a marked-up text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/text_renderer.h"
#include "text_test_support.h"

namespace kestrin {
namespace {

using namespace text_test;

using TextLayout = TextMode<false>;

TEST_F(TextLayout, mapsTextColorsThroughThePalette) {
    EXPECT_EQ(dots(first("\x0C" "39A")), (std::vector<Dot>{{10, 20, 219}}));
    EXPECT_EQ(dots(first("\x0C" "04A\x0C" "dB")), (std::vector<Dot>{{10, 20, 1}, {16, 20, 25}}));
    options.rect.color = 40;  // beyond the table: the first colour
    EXPECT_EQ(dots(first("A")), (std::vector<Dot>{{10, 20, 25}}));
}

TEST_F(TextLayout, emptyLinesAreTenPixelsHigh) {
    EXPECT_EQ(dots(first("A\n\nB")), (std::vector<Dot>{{10, 20, 25}, {10, 40, 25}}));
    EXPECT_EQ(dots(first("\x02" "A\n\nB")), (std::vector<Dot>{{10, 20, 25}, {10, 39, 25}}));
    EXPECT_EQ(dots(first("A\x02" "B\nC")), (std::vector<Dot>{{10, 20, 25}, {16, 20, 25}, {10, 30, 25}}));
    options.rect.startY = 30;
    EXPECT_EQ(dots(first("\n\x02" "A")), (std::vector<Dot>{{10, 40, 25}}));
}

// The box is 100 pixels wide; glyphs advance 6, spaces 4.
TEST_F(TextLayout, wrapsWholeWordsAndBreaksWordsWiderThanTheBox) {
    const std::string fifteen = repeat('A', 15);
    const struct {
        std::string text;
        std::vector<int> first;
        std::vector<int> second;
    } cases[] = {
        {fifteen + " BBBBB", steps(10, 6, 15), steps(10, 6, 5)},
        // Right alignment shows the spaces before the moved word are gone.
        {"\x03r" + fifteen + " BBBBB", steps(20, 6, 15), steps(80, 6, 5)},
        {"\x03r" + fifteen + "   BBBBB", steps(20, 6, 15), steps(80, 6, 5)},
        {repeat('A', 20), steps(10, 6, 16), steps(10, 6, 4)},
        // A literal space joins its neighbours into one word.
        {fifteen + "\x1F\x1F BBBBB", [] { auto xs = steps(10, 6, 15); xs.push_back(104); return xs; }(),
         steps(10, 6, 4)},
        {"AB CD", {10, 16, 26, 32}, {}},
    };
    for (const auto& c : cases) expectLines(c.text, {c.first, c.second});
}

TEST_F(TextLayout, alignsEachLine) {
    const struct {
        std::string text;
        int startAlignment;
        int centerX;
        std::vector<std::vector<int>> rows;  // dot columns of lines 1 to 3
    } cases[] = {
        {"\x03" "cAB", 0, -1, {{54, 60}, {}, {}}},
        {"\x03" "cA", 0, -1, {{57}, {}, {}}},
        {"\x03" "cAB", 0, 50, {{44, 50}, {}, {}}},
        {"\x03" "rAB", 0, -1, {{98, 104}, {}, {}}},
        {"A\x03" "rB", 0, -1, {{98, 104}, {}, {}}},  // the line being built
        {"\x03" "rA\nB", 0, -1, {{104}, {104}, {}}},
        {"A\n\x03" "rB\nC", 0, -1, {{10}, {104}, {104}}},
        {"A\n\x03" "lB", 2, -1, {{104}, {10}, {}}},
        {"\x03" "xA", 2, -1, {{10}, {}, {}}},
        {"\x03r\x03" "cA\nB", 0, -1, {{57}, {57}, {}}},
        {"\x03\xE3" "AB", 0, -1, {{54, 60}, {}, {}}},  // the byte is masked: "c"
    };
    for (const auto& c : cases) {
        options.rect.alignment = c.startAlignment;
        options.rect.centerX = c.centerX;
        expectLines(c.text, c.rows);
    }
}

TEST_F(TextLayout, paginatesByTheBoxHeight) {
    options.rect.bottom = 60;  // 40 pixels below the first line: four lines a page
    options.paginate = true;
    VornTextRenderResult result = render("1\n2\n3\n4\n5\n6");
    ASSERT_EQ(result.frames.size(), 2u);
    EXPECT_EQ(result.pageEnds, (std::vector<std::uint64_t>{8, 11}));
    EXPECT_EQ(dots(result.frames[0]), (std::vector<Dot>{{10, 20, 25}, {10, 30, 25}, {10, 40, 25}, {10, 50, 25}}));
    EXPECT_EQ(dots(result.frames[1]), (std::vector<Dot>{{10, 20, 25}, {10, 30, 25}}));

    // A page ends where the next non-empty line begins.
    result = render("1\n\n\n\n\n2");
    EXPECT_EQ(result.pageEnds, (std::vector<std::uint64_t>{6, 7}));

    // Less than 20 pixels: one line a page.
    options.rect.startY = 45;
    result = render("1\n2\n3");
    EXPECT_EQ(result.frames.size(), 3u);
    EXPECT_EQ(result.pageEnds, (std::vector<std::uint64_t>{2, 4, 5}));

    // Without pagination every line goes on one page, clipped at the bottom.
    options.paginate = false;
    options.rect.startY = 20;
    result = render("1\n2\n3\n4\n5\n6");
    ASSERT_EQ(result.frames.size(), 1u);
    EXPECT_EQ(result.pageEnds, (std::vector<std::uint64_t>{11}));
    EXPECT_EQ(dots(result.frames[0]).size(), 4u);
}

TEST_F(TextLayout, drawsTheWindowOnEveryPage) {
    options.rect.bottom = 40;
    options.rect.windowed = true;
    options.paginate = true;
    const VornTextRenderResult result = render("1\n2\n3");
    ASSERT_EQ(result.frames.size(), 2u);
    for (const IndexedFrame& page : result.frames) {
        EXPECT_EQ(page.pixels[20 * 320 + 11], 164);   // top ring beside the first glyph
        EXPECT_EQ(page.pixels[39 * 320 + 109], 151);  // bottom-right ring
        EXPECT_EQ(page.pixels[30 * 320 + 50], 153);   // fill
    }
}

// Each problem is reported in order and skips what the markup says; the
// count is the glyphs still drawn.
TEST_F(TextLayout, reportsMarkupProblemsAndSkipsTheirBytes) {
    const std::string unsupported = "Unsupported Vorn text control: 0x";
    const struct {
        std::string text;
        std::vector<std::string> diagnostics;
        std::size_t drawn;
    } cases[] = {
        {"A\x0E" "B", {unsupported + "0e"}, 1},
        {"A\x8E" "B", {unsupported + "0e"}, 1},
        {"A\x0E\x0E", {unsupported + "0e"}, 1},
        {std::string("A\0B", 3), {unsupported + "00"}, 1},
        {"A\x1F" "B", {unsupported + "1f"}, 1},
        {"A\x1F\x1F", {unsupported + "1f"}, 1},
        {"A\x04" "123B", {unsupported + "04"}, 2},
        {"A\x04" "1", {unsupported + "04"}, 1},
        {"A\x08" "BC", {unsupported + "08"}, 3},
        {"A\x03", {"Truncated Vorn alignment control"}, 1},
        {"\x07" "12xAB", {"Invalid Vorn background control"}, 2},
        {"\x07" " 12AB", {"Invalid Vorn background control"}, 4},
        {"\x07" "999AB", {}, 2},
        {"\x09" "12", {"Invalid Vorn X-position control"}, 2},
        {"\x0B" "1x3A", {"Invalid Vorn Y-position control"}, 2},
        {"\x0B" "999A", {}, 1},
        {"\x0C" "45AB", {"Invalid Vorn color control"}, 2},
        {"\x0C" "4", {"Invalid Vorn color control"}, 1},
        {"\x0C" " 5A", {"Invalid Vorn color control"}, 2},
        {"\x0C" "dA", {}, 1},
        {"A\x05\x01\x02" "B\x06" "C", {}, 3},
        {"\x04\x08\x0C" "x\x0E", {unsupported + "04", unsupported + "0e"}, 0},
    };
    for (const auto& c : cases) {
        const VornTextRenderResult result = render(c.text);
        EXPECT_EQ(result.diagnostics, c.diagnostics) << c.text;
        EXPECT_EQ(dots(result.frames[0]).size(), c.drawn) << c.text;
    }
}

TEST_F(TextLayout, clearBoxDropsEverythingBeforeIt) {
    EXPECT_EQ(dots(first("AAA\nBB\x0D" "C")), (std::vector<Dot>{{10, 20, 25}}));
    // The alignments start over with the current one.
    EXPECT_EQ(dots(first("\x03rA\n\x0D" "B\nC")), (std::vector<Dot>{{104, 20, 25}, {104, 30, 25}}));
}

TEST_F(TextLayout, measuresTheWidestLine) {
    std::vector<std::string> diagnostics{"earlier"};
    const struct {
        std::string text;
        VornFontSize size;
        int width;
    } cases[] = {
        {"", VornFontSize::size0, 0},
        {"A\n\nB", VornFontSize::size0, 6},
        {"AB CD \nE", VornFontSize::size0, 32},  // trailing spaces count
        {"AB CD \nE", VornFontSize::size1, 26},
        {"\x02" "AB\n\x01" "A", VornFontSize::size0, 10},
        {"\x0D" "AB\nABC\x0D" "A", VornFontSize::size0, 6},
        {"\x1F\x1F\nA", VornFontSize::size0, 12},
        {"A\x0E" "BBBB", VornFontSize::size0, 6},
    };
    for (const auto& c : cases) EXPECT_EQ(VornTextRenderer(dotted).textWidth(c.text, c.size, &diagnostics), c.width) << c.text;
    EXPECT_EQ(diagnostics, (std::vector<std::string>{"earlier", "Unsupported Vorn text control: 0x0e"}));
    EXPECT_EQ(VornTextRenderer(dotted).textWidth("A\x0E", VornFontSize::size0), 6);
}

}  // namespace
}  // namespace kestrin
