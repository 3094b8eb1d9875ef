// Text layout of the font interface, measured with a test font whose every
// character is 6 pixels wide (optionally with kerning): widths, alignment,
// clipping, the middle ellipsis, bounding boxes, word wrapping, alpha
// characters, managed-surface dirty areas and the glyph coverage scaler.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "graphics/font.h"
#include "graphics/managed_surface.h"
#include "graphics/surface.h"
#include "support/common/warning_capture.h"
#include "support/graphics/canvas.h"

namespace {

using Graphics::TextAlign;
using kestrin::test::WarningCapture;

// Every character 6 wide and 8 high; drawing records (character, x) and
// paints the top-left pixel of the cell. With kerning, "AV" pulls V one
// pixel closer.
class CellFont : public Graphics::Font {
public:
	mutable std::vector<std::pair<uint32, int>> drawn;
	bool kerning = false;

	int getFontHeight() const override { return 8; }
	int getMaxCharWidth() const override { return 6; }
	int getCharWidth(uint32) const override { return 6; }
	int getKerningOffset(uint32 left, uint32 right) const override {
		return (kerning && left == 'A' && right == 'V') ? -1 : 0;
	}
	using Graphics::Font::drawChar;
	void drawChar(Graphics::Surface *dst, uint32 chr, int x, int y, uint32 color) const override {
		drawn.emplace_back(chr, x);
		if (x >= 0 && y >= 0 && x < dst->w && y < dst->h)
			*static_cast<byte *>(dst->getBasePtr(x, y)) = (byte)color;
	}

	std::string drawnText() const {
		std::string s;
		for (const auto &d : drawn)
			s += (char)d.first;
		return s;
	}
};

using kestrin::test::Canvas;

Common::String ellipsis(const CellFont &font, const char *text, int w) {
	// The ellipsis shows in what drawString draws with noWidthLimit.
	Canvas c(400, 10);
	font.drawn.clear();
	font.drawString(&c.surface, Common::String(text), 0, 0, w, 1, Graphics::kAlignLeft, 0, true, true);
	return Common::String(font.drawnText().c_str());
}

TEST(FontLayout, stringWidthSumsAdvancesAndKerning) {
	CellFont font;
	EXPECT_EQ(font.getStringWidth(Common::String("abc")), 18);
	EXPECT_EQ(font.getStringWidth(Common::U32String(U"\u00e9\u4e2d")), 12);
	font.kerning = true;
	EXPECT_EQ(font.getStringWidth(Common::String("AVA")), 17);
	EXPECT_EQ(font.getBoundingBox((uint32)'x'), Common::Rect(6, 8));
}

TEST(FontLayout, alignmentPlacesTheText) {
	struct Case {
		TextAlign align;
		int deltax;
		int firstX;
	};
	const Case cases[] = {
		{Graphics::kAlignLeft, 0, 10},   {Graphics::kAlignCenter, 0, 16}, {Graphics::kAlignRight, 0, 22},
		{Graphics::kAlignStart, 0, 10},  {Graphics::kAlignEnd, 0, 10},    {Graphics::kAlignCenter, -4, 12},
	};
	CellFont font;
	for (const Case &c : cases) {
		Canvas canvas;
		font.drawn.clear();
		font.drawString(&canvas.surface, Common::String("abc"), 10, 0, 30, 1, c.align, c.deltax);
		ASSERT_EQ(font.drawn.size(), 3u) << c.align;
		EXPECT_EQ(font.drawn[0].second, c.firstX) << c.align;
		EXPECT_EQ(font.drawn[2].second, c.firstX + 12) << c.align;
	}
}

TEST(FontLayout, drawingStopsAtTheBoxEdgeAndSkipsWhatLiesLeftOfZero) {
	CellFont font;
	Canvas canvas;
	font.drawString(&canvas.surface, Common::String("abcde"), 0, 0, 12, 1);
	EXPECT_EQ(font.drawnText(), "ab");

	font.drawn.clear();
	font.drawString(&canvas.surface, Common::String("abcde"), 0, 0, 12, 1, Graphics::kAlignLeft, 0, false, true);
	EXPECT_EQ(font.drawnText(), "abcde");

	// Characters whose right edge lies left of column 0 are not drawn.
	font.drawn.clear();
	font.drawString(&canvas.surface, Common::String("abcde"), -13, 0, 40, 1);
	EXPECT_EQ(font.drawnText(), "cde");
	EXPECT_EQ(font.drawn[0].second, -1);

	font.drawn.clear();
	font.drawString(&canvas.surface, Common::U32String(U"xy"), 5, 0, 20, 1);
	EXPECT_EQ(font.drawn, (std::vector<std::pair<uint32, int>>{{'x', 5}, {'y', 11}}));
}

TEST(FontLayout, ellipsisKeepsBothEnds) {
	CellFont font;
	EXPECT_EQ(ellipsis(font, "abcdefghij", 30), "a...j");
	EXPECT_EQ(ellipsis(font, "abcdefghij", 60), "abcdefghij");
	EXPECT_EQ(ellipsis(font, "abcdefghij", 42), "ab...ij");
	// A text that already ends with dots loses them first.
	EXPECT_EQ(ellipsis(font, "abcdefg...", 42), "abcdefg");
	EXPECT_EQ(ellipsis(font, "abcdefghij...", 30), "a...j");
	EXPECT_EQ(ellipsis(font, "...", 6), "...");
	// The drawing of a shortened text fits the box.
	Canvas canvas;
	font.drawn.clear();
	font.drawString(&canvas.surface, Common::U32String(U"abcdefghij"), 0, 0, 30, 1, Graphics::kAlignLeft, 0, true);
	EXPECT_EQ(font.drawnText(), "a...j");
}

TEST(FontLayout, boundingBoxOfAString) {
	CellFont font;
	WarningCapture warnings;
	EXPECT_EQ(font.getBoundingBox(Common::String("abcdefghij")), Common::Rect(0, 0, 60, 8));
	EXPECT_TRUE(warnings.warnings().empty());

	EXPECT_EQ(font.getBoundingBox(Common::String("abc"), 5, 3, 0, Graphics::kAlignRight, 0, true),
	          Common::Rect(5, 3, 23, 11));
	EXPECT_EQ(warnings.warnings(),
	          (std::vector<std::string>{"Font::getBoundingBox: Requested ellipsis when no width was specified",
	                                    "Font::getBoundingBox: Requested text alignment when no width was specified"}));

	EXPECT_EQ(font.getBoundingBox(Common::String("abc"), 10, 0, 30, Graphics::kAlignCenter),
	          Common::Rect(16, 0, 34, 8));
	EXPECT_EQ(font.getBoundingBox(Common::String("abcde"), 0, 0, 12), Common::Rect(0, 0, 12, 8));
	EXPECT_EQ(font.getBoundingBox(Common::U32String(U"abcdefghij"), 0, 0, 30, Graphics::kAlignLeft, 0, true),
	          Common::Rect(0, 0, 30, 8));
	EXPECT_EQ(font.getBoundingBox(Common::String("")), Common::Rect());
}

struct WrapCase {
	const char *text;
	int maxWidth;
	uint32 mode;
	int initWidth;
	std::vector<std::string> lines;
	int widest;
};

class FontWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(FontWrap, breaksLines) {
	const WrapCase &c = GetParam();
	CellFont font;
	Common::Array<Common::String> lines;
	const int widest = font.wordWrapText(Common::String(c.text), c.maxWidth, lines, c.initWidth, c.mode);
	std::vector<std::string> got;
	for (const Common::String &l : lines)
		got.push_back(l.c_str());
	EXPECT_EQ(got, c.lines);
	EXPECT_EQ(widest, c.widest);

	// The wide form agrees.
	Common::Array<Common::U32String> wide;
	EXPECT_EQ(font.wordWrapText(Common::U32String(c.text), c.maxWidth, wide, c.initWidth, c.mode), c.widest);
	EXPECT_EQ(wide.size(), lines.size());
}

const WrapCase kWrapCases[] = {
	{"ab cd ef", 40, 0, 0, {"ab cd", "ef"}, 30},
	{"ab cd ef", 100, 0, 0, {"ab cd ef"}, 48},
	{"ab cd ef", 40, 0, 18, {"ab", "cd ef"}, 30},
	{"a\n\nb", 100, Graphics::kWrapOnNewlines, 0, {"a", "", "b"}, 6},
	{"a\n\nb", 100, 0, 0, {"a  b"}, 24},
	{"a\r\n\rb", 100, Graphics::kWrapOnNewlines, 0, {"a", "", "b"}, 6},
	// A trailing space stays on the last line; no empty line follows it.
	{"ab cd ", 100, 0, 0, {"ab cd "}, 36},
	{"ab\n", 100, Graphics::kWrapOnNewlines, 0, {"ab"}, 12},
	// A space that would pass the width ends the line and is dropped,
	// unless trailing spaces are allowed.
	{"abcdef  gh", 42, 0, 0, {"abcdef", " gh"}, 36},
	{"abcdef  gh", 42, Graphics::kWrapAllowTrailingSpace, 0, {"abcdef ", "gh"}, 42},
	{"ab   cd", 40, 0, 0, {"ab  ", "cd"}, 24},
	{"aaaa bbbbbb cc dd", 90, 0, 0, {"aaaa bbbbbb cc", "dd"}, 84},
	// Even lines: the text is 174 wide; (174 + 2) / 2 + 10 spaces = 148 is
	// the first target within 200, so the line breaks before 148.
	{"aaaa bbbb cccc dddd eeee ffff", 200, Graphics::kWrapEvenLines, 0, {"aaaa bbbb cccc dddd eeee", "ffff"}, 144},
	{"aaaa bbbb cccc dddd eeee ffff", 200, 0, 0, {"aaaa bbbb cccc dddd eeee ffff"}, 174},
	// With line feeds honoured, even lines are not attempted.
	{"aaaa bbbb cccc dddd eeee\nffff", 200, Graphics::kWrapEvenLines | Graphics::kWrapOnNewlines, 0,
	 {"aaaa bbbb cccc dddd eeee", "ffff"}, 144},
};

INSTANTIATE_TEST_SUITE_P(Cases, FontWrap, testing::ValuesIn(kWrapCases));

TEST(FontLayout, wordWiderThanALineIsCutWithContinuationFlags) {
	CellFont font;
	Common::Array<Common::U32String> lines;
	Common::Array<bool> continued;
	const int widest = font.wordWrapText(Common::U32String("abcdefghijklm"), 30, lines, continued);
	ASSERT_EQ(lines.size(), 4u);
	EXPECT_EQ(lines[0], Common::U32String("abcd"));
	EXPECT_EQ(lines[3], Common::U32String("m"));
	EXPECT_EQ(continued.size(), 4u);
	EXPECT_TRUE(continued[0]);
	EXPECT_TRUE(continued[1]);
	EXPECT_TRUE(continued[2]);
	EXPECT_FALSE(continued[3]);
	EXPECT_EQ(widest, 24);
}

TEST(FontLayout, evenLinesEndWhenSlackAloneExceedsTheWidth) {
	CellFont font;
	Common::Array<Common::String> lines;
	// Ten spaces are 60 pixels, more than 50: the search falls back to 50.
	const int widest = font.wordWrapText(Common::String("ab cd ef gh"), 50, lines, 0, Graphics::kWrapEvenLines);
	EXPECT_EQ(lines.size(), 2u);
	EXPECT_LT(widest, 50);
}

TEST(FontLayout, convertTextAlignH) {
	using Graphics::convertTextAlignH;
	EXPECT_EQ(convertTextAlignH(Graphics::kAlignStart, true), Graphics::kAlignRight);
	EXPECT_EQ(convertTextAlignH(Graphics::kAlignStart, false), Graphics::kAlignLeft);
	EXPECT_EQ(convertTextAlignH(Graphics::kAlignEnd, true), Graphics::kAlignLeft);
	EXPECT_EQ(convertTextAlignH(Graphics::kAlignEnd, false), Graphics::kAlignRight);
	EXPECT_EQ(convertTextAlignH(Graphics::kAlignCenter, true), Graphics::kAlignCenter);
	EXPECT_EQ(convertTextAlignH(Graphics::kAlignInvalid, false), Graphics::kAlignInvalid);
}

TEST(FontLayout, alphaCharacterFillsItsBoxFirst) {
	CellFont font;
	Canvas c(10, 10);
	font.drawAlphaChar(&c.surface, 'a', 2, 1, 9);
	int painted = 0;
	for (byte p : c.pixels)
		painted += p == 9;
	EXPECT_EQ(painted, 6 * 8);

	// With alpha bits: the box gets the colour without alpha, the glyph with.
	std::vector<uint32> pixels(100, 0);
	Graphics::Surface s;
	s.init(10, 10, 40, pixels.data(), Graphics::PixelFormat::createFormatARGB32());
	const uint32 alpha = Graphics::PixelFormat::createFormatARGB32().ARGBToColor(255, 0, 0, 0);
	font.drawAlphaString(&s, Common::String("a"), 0, 0, 10, 0x12345678);
	EXPECT_EQ(pixels[0], 0x12345678u | alpha);
	EXPECT_EQ(pixels[1], 0x12345678u & ~alpha);
	EXPECT_EQ(pixels[6], 0u);
}

class DirtyAreaSurface : public Graphics::ManagedSurface {
public:
	DirtyAreaSurface() : Graphics::ManagedSurface(40, 10) {}
	std::vector<Common::Rect> dirty;
	void addDirtyRect(const Common::Rect &r) override { dirty.push_back(r); }
};

TEST(FontLayout, managedSurfaceDrawingReportsDirtyAreas) {
	CellFont font;
	DirtyAreaSurface surface;
	font.drawChar(&surface, 'a', 3, 1, 5);
	ASSERT_EQ(surface.dirty.size(), 1u);
	EXPECT_EQ(surface.dirty[0], Common::Rect(3, 1, 9, 9));
	EXPECT_EQ(*static_cast<byte *>(surface.surfacePtr()->getBasePtr(3, 1)), 5);

	// A string reports each character and then its whole box, computed from
	// the unshortened text; with w 0 the box is not reported.
	surface.dirty.clear();
	font.drawString(&surface, Common::String("abcdefghij"), 0, 0, 30, 1, Graphics::kAlignLeft, 0, true);
	ASSERT_EQ(surface.dirty.size(), 6u);
	EXPECT_EQ(surface.dirty.back(), Common::Rect(0, 0, 30, 8));

	surface.dirty.clear();
	font.drawString(&surface, Common::U32String(U"ab"), 0, 0, 0, 1, Graphics::kAlignLeft, 0, false, true);
	EXPECT_EQ(surface.dirty.size(), 2u);
}

TEST(FontLayoutDeath, drawingWithoutASurfaceStops) {
	CellFont font;
	EXPECT_DEATH(font.drawString((Graphics::Surface *)nullptr, Common::String("a"), 0, 0, 10, 1), "dst != 0");
}

TEST(FontGlyphScaling, coverageIsSummedPerTargetPixel) {
	int map[16] = {};
	// A 2 x 2 source doubled: pixel (0, 0) covers target entries 0, 1, 4 and
	// 5 fully, 2 x 2 units each.
	Graphics::Font::countupScore(map, 0, 0, 2, 2, 2.0f);
	const int expected[16] = {4, 4, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(map[i], expected[i]) << i;

	// scaleSingleGlyph redraws the character's top-left pixel as a block.
	CellFont font;
	Canvas scratch(4, 4);
	int gray[16];
	font.scaleSingleGlyph(&scratch.surface, gray, 16, 4, 4, 0, 0, 3, 'a', 2, 2, 2.0f);
	const std::vector<byte> block = {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	EXPECT_EQ(scratch.pixels, block);
}

} // namespace
