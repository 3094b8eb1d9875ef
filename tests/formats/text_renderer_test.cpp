// What both rendering modes share: refusals of bad frames and boxes, glyph
// pixels and placement (descenders, high-bit folding in English, the second bank in
// Russian), escapes and literal text, the untouched input frame, the notice
// hook, random texts; then the two windows drawn to exact pixels.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/generated_dialog_drawing.h"
#include "formats/text_renderer.h"
#include "host/diagnostic_notice.h"
#include "support/host/thrown_message.h"
#include "text_test_support.h"

namespace kestrin {
namespace {

using fixtures::FntImage;
using namespace text_test;

class TextBothModes : public ::testing::TestWithParam<bool>, protected TextRendering {
protected:
    TextBothModes() : TextRendering(GetParam()) {}
    bool original() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Modes, TextBothModes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "original" : "layout"; });

TEST_P(TextBothModes, refusesBadFramesAndBoxes) {
    const std::string badFrame = "Invalid framebuffer for Vorn text";
    const std::string badBounds = "Invalid Vorn text bounds";
    const auto withRect = [&](int left, int top, int right, int bottom) {
        VornTextRenderOptions o = options;
        o.rect.left = left;
        o.rect.top = top;
        o.rect.right = right;
        o.rect.bottom = bottom;
        return o;
    };
    IndexedFrame empty;
    IndexedFrame shortPixels = blankFrame();
    shortPixels.pixels.pop_back();
    const struct {
        const IndexedFrame* frame;
        VornTextRenderOptions options;
        std::string message;
    } cases[] = {
        {&empty, options, badFrame},
        {&shortPixels, options, badFrame},
        {&frame, withRect(-1, 0, 10, 10), badBounds},
        {&frame, withRect(0, -1, 10, 10), badBounds},
        {&frame, withRect(0, 0, 321, 10), badBounds},
        {&frame, withRect(0, 0, 10, 201), badBounds},
        {&frame, withRect(10, 0, 10, 10), badBounds},
        {&frame, withRect(0, 10, 10, 9), badBounds},
        {&frame, withRect(0, 0, 320, 200), "<no exception>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::thrownBy([&] { VornTextRenderer(dotted).render(*c.frame, "A", c.options); }), c.message)
            << c.options.rect.left << "," << c.options.rect.top << "," << c.options.rect.right << ","
            << c.options.rect.bottom;
    }
    EXPECT_THROW(VornTextRenderer(dotted).render(empty, "", options), std::invalid_argument);
}

TEST_P(TextBothModes, emptyTextGivesTheFrameAndTheStartingState) {
    options.rect.fontSize = 1;
    options.rect.color = 7;
    options.rect.alignment = 2;
    const VornTextRenderResult result = render("");
    ASSERT_EQ(result.frames.size(), 1u);
    EXPECT_EQ(result.frames[0].pixels, frame.pixels);
    EXPECT_EQ(result.pageEnds, std::vector<std::uint64_t>{0});
    EXPECT_TRUE(result.diagnostics.empty());
    if (original()) {
        EXPECT_EQ(result.x, 10);
        EXPECT_EQ(result.y, 20);
        EXPECT_EQ(result.fontSize, 1);
        EXPECT_EQ(result.color, 7);
        EXPECT_EQ(result.alignment, 2);
    } else {
        EXPECT_EQ(result.x, 0);
        EXPECT_EQ(result.y, 0);
        EXPECT_EQ(result.fontSize, 0);
        EXPECT_EQ(result.color, 0);
        EXPECT_EQ(result.alignment, 0);
    }
}

TEST_P(TextBothModes, drawsOverACopyAndKeepsTheFrame) {
    frame.seal();
    const IndexedFrame before = frame;
    const VornTextRenderResult result = render("AB");
    EXPECT_EQ(frame.pixels, before.pixels);
    ASSERT_EQ(result.frames.size(), 1u);
    EXPECT_EQ(result.frames[0].palette, frame.palette);
    EXPECT_EQ(result.frames[0].sealed, frame.sealed);
    EXPECT_EQ(dots(result.frames[0]), (std::vector<Dot>{{10, 20, 25}, {16, 20, 25}}));
}

// Every non-zero pixel value takes the text colour; only original mode has
// the start-up colours.
TEST_P(TextBothModes, drawsEveryGlyphPixelInTheTextColor) {
    FntImage image;
    image.set(0, 'A', {"1..3", ".22.", "3..1"}, 5);
    const VornFontFormat shaped(image.english(), VornLanguage::english);
    for (const bool startup : {false, true}) {
        options.startupColors = startup;
        const std::uint8_t color = original() && startup ? 31 : 33;
        const IndexedFrame drawn = render(shaped, "\x0C" "05A").frames[0];
        EXPECT_EQ(picture(drawn, 10, 20, 8, 8, {{kBackground, '.'}, {color, '#'}}),
                  (std::vector<std::string>{"#..#....", ".##.....", "#..#....", "........", "........", "........",
                                            "........", "........"}))
            << startup;
        EXPECT_EQ(dots(drawn).size(), 6u);
    }
}

TEST_P(TextBothModes, descendersSitOneRowLower) {
    const VornTextRenderResult result = render("agpqyz");
    EXPECT_EQ(dots(result.frames[0]), (std::vector<Dot>{{10, 20, 25}, {40, 20, 25}, {16, 21, 25}, {22, 21, 25},
                                                        {28, 21, 25}, {34, 21, 25}}));
}

// English reads the low seven bits of every byte, so 0x8A is a new line and
// 0xC1 draws "A"; Russian draws both from the second bank.
TEST_P(TextBothModes, highBitsFoldInEnglishOnly) {
    FntImage image;
    image.set(0, 'A', {"11", "11"}, 6);
    image.set(0, 0xC1, {"2"}, 7);
    const std::map<std::uint8_t, char> legend{{kBackground, '.'}, {25, '#'}};
    const VornFontFormat english(image.english(), VornLanguage::english);
    const IndexedFrame englishFrame = render(english, "\xC1\x8A\xC1").frames[0];
    EXPECT_EQ(picture(englishFrame, 10, 20, 8, 12, legend),
              (std::vector<std::string>{"##......", "##......", "........", "........", "........", "........",
                                        "........", "........", "........", "........", "##......", "##......"}));

    const VornFontFormat russian(image.russian(), VornLanguage::russian);
    const IndexedFrame russianFrame = render(russian, "\xC1\x8A\xC1").frames[0];
    EXPECT_EQ(dots(russianFrame), (std::vector<Dot>{{10, 20, 25}, {17, 20, 25}, {24, 20, 25}}));
}

TEST_P(TextBothModes, escapesDrawEveryByteAsAGlyph) {
    // 0x0A escaped is a glyph, not a line break.
    EXPECT_EQ(dots(render("A\x1F\x1F\nB").frames[0]), (std::vector<Dot>{{10, 20, 25}, {16, 20, 25}, {22, 20, 25}}));

    std::string every;
    for (int c = 0; c < 256; ++c) every.push_back(char(c));
    const std::string literal = vornLiteralText(every);
    EXPECT_EQ(vornVisibleLength(literal), 256u);
    options.rect = {0, 0, 320, 200, 0, 0, -1, 0, 0, 0, false};
    const VornTextRenderResult result = render(literal);
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_EQ(result.pageEnds.back(), literal.size());
    // Plain 0x20 never draws; the escaped 0xA0 (a space in English) draws
    // its glyph only in original mode.
    EXPECT_EQ(dots(result.frames[0]).size(), original() ? 255u : 254u);
}

TEST_P(TextBothModes, callsTheNoticeHookForUnsupportedTexts) {
    static std::vector<std::string> noticed;
    noticed.clear();
    const DiagnosticNoticeSink saved = diagnosticNoticeSink;
    diagnosticNoticeSink = [](const std::string& text) { noticed.push_back(text); };
    render("Plain text");
    render("Bashing is not supported yet.");
    IndexedFrame empty;
    EXPECT_THROW(VornTextRenderer(dotted).render(empty, "Also not supported yet", options), std::invalid_argument);
    diagnosticNoticeSink = saved;
    EXPECT_EQ(noticed, (std::vector<std::string>{"Bashing is not supported yet.", "Also not supported yet"}));
    diagnosticNoticeSink = nullptr;
    EXPECT_NO_THROW(render("not supported yet"));
    diagnosticNoticeSink = saved;
}

// Game texts come from files: random bytes never crash or hang. Layout mode
// reports problems as diagnostics; original mode may refuse the markup.
TEST_P(TextBothModes, survivesRandomTexts) {
    std::mt19937 random(20240611);  // fixed seed: the same texts every run
    const VornFontFormat russian(FntImage().russian(), VornLanguage::russian);
    for (int round = 0; round < 400; ++round) {
        std::string text(random() % 300, '\0');
        for (char& c : text) c = char(random() % 4 == 0 ? random() % 32 : random() % 256);
        options.rect.color = std::uint8_t(random() % 40);
        options.rect.alignment = int(random() % 3);
        options.stopAtBottom = random() % 2;
        options.paginate = random() % 2;
        for (const VornFontFormat* font : {static_cast<const VornFontFormat*>(&dotted), &russian}) {
            try {
                const VornTextRenderResult result = render(*font, text);
                EXPECT_FALSE(result.frames.empty());
                EXPECT_EQ(result.frames.size(), result.pageEnds.size());
                for (const std::uint64_t end : result.pageEnds) EXPECT_LE(end, text.size());
            } catch (const std::invalid_argument&) {
                EXPECT_TRUE(original()) << "layout mode threw for round " << round;
            }
        }
    }
}

// Windows drawn with an empty text; the layout fixture is switched to
// original mode where needed.
using TextWindow = TextMode<false>;

TEST_F(TextWindow, layoutWindowRingsLeaveNoFillOnASixPixelBox) {
    options.rect = {100, 50, 106, 56, 100, 50, -1, 0, 0, 0, true};  // the box stands in for empty bounds
    EXPECT_EQ(picture(first(""), 99, 49, 8, 8, {{kBackground, '.'}, {164, 'L'}, {151, 'S'}, {153, 'F'}}),
              (std::vector<std::string>{
                  "........",
                  ".LLLLLS.",
                  ".LLLLSS.",
                  ".LLLSSS.",
                  ".LLLSSS.",
                  ".LLSSSS.",
                  ".LSSSSS.",
                  "........",
              }));
}

TEST_F(TextWindow, layoutWindowFillsInsideTheRingsOverTheWindowBounds) {
    options.rect.windowed = true;
    options.windowBounds = {0, 10, 9, 18};
    EXPECT_EQ(picture(first(""), 0, 9, 10, 10, {{kBackground, '.'}, {164, 'L'}, {151, 'S'}, {153, 'F'}}),
              (std::vector<std::string>{
                  "..........",
                  "LLLLLLLLS.",
                  "LLLLLLLSS.",
                  "LLLLLLSSS.",
                  "LLLFFFSSS.",
                  "LLLFFFSSS.",
                  "LLLSSSSSS.",
                  "LLSSSSSSS.",
                  "LSSSSSSSS.",
                  "..........",
              }));
}

// The original outline over the whole 320 by 200 frame, checked against a
// placement written out here: corners, 38 top and bottom edge tiles cycling
// through their variants, 23 tiles down each side, and the interior fill.
TEST_F(TextWindow, originalOutlineTilesTheWholeFrame) {
    namespace drawing = generated_dialog_drawing;
    options.original = true;
    options.rect = {0, 0, 320, 200, 0, 0, -1, 0, 0, 0, true};
    options.windowBounds = {0, 0, 320, 200};
    const IndexedFrame drawn = first("");

    IndexedFrame expected = blankFrame();
    const auto put = [&](std::size_t tile, int x, int y) {
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                const std::uint8_t v = drawing::kWindowSymbols[tile][std::size_t(r * 8 + c)];
                if (v != 0) expected.pixels[std::size_t((y + r) * 320 + x + c)] = v;
            }
        }
    };
    for (int i = 0; i < 38; ++i) put(std::size_t(1 + i % 4), 8 + 8 * i, 0);
    for (int i = 0; i < 38; ++i) put(std::size_t(15 + i % 4), 8 + 8 * i, 192);
    for (int i = 0; i < 23; ++i) put(std::size_t(6 + i % 4), 0, 8 + 8 * i);
    for (int i = 0; i < 23; ++i) put(std::size_t(10 + i % 4), 312, 8 + 8 * i);
    put(0, 0, 0);
    put(5, 312, 0);
    put(14, 0, 192);
    put(19, 312, 192);
    for (int y = 8; y < 192; ++y) {
        for (int x = 8; x < 312; ++x) expected.pixels[std::size_t(y * 320 + x)] = 153;
    }
    EXPECT_EQ(drawn.pixels, expected.pixels);

    // A few pixels from the tile table itself, so that a mistyped table
    // cannot pass by agreeing with itself.
    const auto at = [&](int x, int y) { return drawn.pixels[std::size_t(y * 320 + x)]; };
    EXPECT_EQ(at(0, 0), kBackground);  // transparent corner
    EXPECT_EQ(at(2, 0), 0xA8);
    EXPECT_EQ(at(7, 7), 0x9B);
    EXPECT_EQ(at(8, 2), 0x99);  // top edge, variant 0
    EXPECT_EQ(at(18, 6), 0x9C);  // top edge, variant 1
    EXPECT_EQ(at(319, 3), 0xAC);  // top-right corner
    EXPECT_EQ(at(0, 16), 0xAC);  // left edge, variant 1
    EXPECT_EQ(at(318, 199), kBackground);
    EXPECT_EQ(at(317, 199), 0xAC);
    EXPECT_EQ(at(8, 195), 0x99);  // bottom edge, variant 0
}

TEST_F(TextWindow, originalOutlineClipsToItsBoundsAndTheFrame) {
    options.original = true;
    options.rect = {0, 0, 320, 200, 0, 0, -1, 0, 0, 0, true};
    // Smaller than one tile: the four corners overlap and are cut at the bounds.
    options.windowBounds = {100, 100, 105, 106};
    const IndexedFrame small = first("");
    EXPECT_FALSE(dots(small).empty());
    for (const Dot& dot : dots(small)) {
        EXPECT_TRUE(dot.x >= 100 && dot.x < 105 && dot.y >= 100 && dot.y < 106) << dot.x << "," << dot.y;
    }

    // Bounds far past the frame draw only what lies inside it.
    options.windowBounds = {-2000000000, -2000000000, 2000000000, 2000000000};
    const IndexedFrame huge = first("");
    EXPECT_EQ(huge.pixels, std::vector<std::uint8_t>(320 * 200, 153));
}

TEST(TextColors, startupTableDiffersInFourRows) {
    namespace drawing = generated_dialog_drawing;
    EXPECT_EQ(drawing::kTextColors[0], (drawing::TextColorRow{0, 25, 25, 25}));
    EXPECT_EQ(drawing::kTextColors[39], (drawing::TextColorRow{0, 219, 219, 219}));
    const std::map<std::size_t, std::uint8_t> startup{{5, 31}, {11, 66}, {38, 25}, {39, 49}};
    for (std::size_t c = 0; c < 40; ++c) {
        const auto it = startup.find(c);
        const std::uint8_t expected = it == startup.end() ? drawing::kTextColors[c][1] : it->second;
        EXPECT_EQ(drawing::kStartupTextColors[c], (drawing::TextColorRow{0, expected, expected, expected})) << c;
    }
}

TEST(LiteralText, escapesBytesOutsidePrintableAscii) {
    EXPECT_EQ(vornLiteralText("a\nb"), std::string("a\x1F\x1F\nb"));
    EXPECT_EQ(vornVisibleLength(std::string("a\x1F\x1F\nb")), 3u);
    EXPECT_EQ(vornLiteralText(" ~Az"), " ~Az");
    EXPECT_EQ(vornLiteralText(std::string("\x1F\x7F\x80\xFF", 4)),
              std::string("\x1F\x1F\x1F" "\x1F\x1F\x7F" "\x1F\x1F\x80" "\x1F\x1F\xFF", 12));
    EXPECT_EQ(vornLiteralText(""), "");
}

TEST(LiteralText, visibleLengthCountsAnEscapeOnce) {
    const struct {
        std::string text;
        std::uint64_t length;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\x0C" "07x", 4},  // controls and their arguments count
        {"\x1F\x1F", 2},  // an escape needs its third byte
        {"\x1F\x1F\x1F", 1},
        {"\x1F\x1F\x1F\x1F", 2},
        {"a\x1F\x1F\x1F\x1F\x1F" "b", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(vornVisibleLength(c.text), c.length) << c.text.size();
}

}  // namespace
}  // namespace kestrin
