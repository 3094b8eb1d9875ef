// BDF fonts: reading BDF text (with every refusal and its message), glyph
// lookup and clipped drawing, the binary cache and scaling.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/stream.h"
#include "graphics/fonts/bdf.h"
#include "graphics/surface.h"
#include "support/common/test_system.h"
#include "support/common/warning_capture.h"
#include "support/graphics/bdf_writer.h"
#include "support/graphics/canvas.h"

namespace {

using Graphics::BdfBoundingBox;
using Graphics::BdfFont;
using Graphics::BdfFontData;
using kestrin::test::bdfGlyph;
using kestrin::test::BdfFontFields;
using kestrin::test::BdfGlyphSpec;
using kestrin::test::WarningCapture;
using kestrin::test::writeBdf;

// Returns null when the loader refuses the text. The stream only borrows the string, and callers
// mostly pass a temporary, so the font has to copy whatever it keeps; its glyphs are read long
// after both are gone.
std::unique_ptr<BdfFont> load(const std::string &text) {
	Common::MemoryReadStream stream(reinterpret_cast<const byte *>(text.data()), (uint32)text.size());
	return std::unique_ptr<BdfFont>(BdfFont::loadFont(stream));
}

// Same contract as load, for the binary cache: null means refused, and nothing in the font may
// point into the given bytes.
std::unique_ptr<BdfFont> loadCache(const std::vector<byte> &bytes) {
	Common::MemoryReadStream stream(bytes.data(), (uint32)bytes.size());
	return std::unique_ptr<BdfFont>(BdfFont::loadFromCache(stream));
}

using kestrin::test::Canvas;

TEST(BdfFontLoad, minimalFontLoadsWithoutTables) {
	WarningCapture warnings;
	auto font = load(writeBdf(BdfFontFields()));
	ASSERT_TRUE(font);
	EXPECT_TRUE(warnings.warnings().empty());
	const BdfFontData &d = font->getFontData();
	EXPECT_STREQ(d.familyName, "Test");
	EXPECT_STREQ(d.fontSlant, "R");
	EXPECT_EQ(d.fontSize, 8);
	EXPECT_EQ(d.fontAscent, 6);
	// The height is ascent plus descent, 6 + 2 = 8.
	EXPECT_EQ(d.fontHeight, 8);
	EXPECT_EQ(d.maxCharWidth, 6);
	EXPECT_EQ(d.defaultBox, (BdfBoundingBox{6, 8, 0, -2}));
	EXPECT_EQ(d.firstChar, 65);
	EXPECT_EQ(d.charCount, 1u);
	EXPECT_EQ(d.defaultChar, -1);
	// The only glyph has the font's own width and box, so neither table is kept. A null table
	// means that the common value applies, which is why 'A' still measures 6 below.
	EXPECT_EQ(d.charAdvances, nullptr);
	EXPECT_EQ(d.charBoxes, nullptr);
	EXPECT_EQ(font->getCharWidth('A'), 6);
}

TEST(BdfFontLoad, glyphRangeTablesAndDefaultCharacter) {
	BdfFontFields fields;
	fields.glyphs.clear();
	for (int c = 65; c <= 90; ++c)
		fields.glyphs.push_back(bdfGlyph(c, c == 77 ? 8 : 6));
	fields.glyphs.push_back(bdfGlyph(300));
	fields.defaultChar = "32";
	auto font = load(writeBdf(fields));
	ASSERT_TRUE(font);
	const BdfFontData &d = font->getFontData();
	EXPECT_EQ(d.firstChar, 65);
	// The count covers the whole code range and not the glyphs read: 90 - 65 + 1 = 26.
	EXPECT_EQ(d.charCount, 26u);
	// 32 has no glyph in 65..90, and code 300 was dropped.
	EXPECT_EQ(d.defaultChar, -1);
	// The maximum comes from the widest glyph, code 77 with 8. The other glyphs are 6 wide, so one
	// width no longer serves all of them and the advance table has to stay.
	EXPECT_EQ(d.maxCharWidth, 8);
	ASSERT_NE(d.charAdvances, nullptr);
	EXPECT_EQ(d.charAdvances[0], 6);
	EXPECT_EQ(d.charAdvances[77 - 65], 8);
	EXPECT_EQ(d.charBoxes, nullptr);
	EXPECT_EQ(font->getCharWidth('M'), 8);
	// Without a default character a missing code measures maxCharWidth.
	EXPECT_EQ(font->getCharWidth('a'), 8);
	EXPECT_LT(font->mapToIndex('a'), 0);

	fields.defaultChar = "66";
	font = load(writeBdf(fields));
	ASSERT_TRUE(font);
	EXPECT_EQ(font->getFontData().defaultChar, 66);
	// Codes just below and just above the range both map to the default character's slot, 66 - 65
	// = 1, while 90, the last code inside, keeps its own slot 25.
	EXPECT_EQ(font->mapToIndex(64), 1);
	EXPECT_EQ(font->mapToIndex(65 + 26), 1);
	EXPECT_EQ(font->mapToIndex(90), 25);
}

TEST(BdfFontLoad, glyphWithoutAdvanceKeepsTheTableWith255) {
	BdfFontFields fields;
	BdfGlyphSpec noAdvance = bdfGlyph(66);
	noAdvance.dwidth.reset();
	fields.glyphs.push_back(noAdvance);
	auto font = load(writeBdf(fields));
	ASSERT_TRUE(font);
	// The missing advance is stored as 255 at index 66 - 65 = 1. That differs from the width of
	// 'A', so the table cannot be dropped.
	ASSERT_NE(font->getFontData().charAdvances, nullptr);
	EXPECT_EQ(font->getFontData().charAdvances[1], 255);
}

TEST(BdfFontLoad, ownBoxesKeepTheBoxTableAndLaterDefinitionsReplace) {
	BdfFontFields fields;
	BdfGlyphSpec small = bdfGlyph(66);
	// The box is 3 wide and 2 high at offset 1, 0, so the glyph needs two rows of one byte.
	small.bbx = "3 2 1 0";
	small.rows = {"E0", "A0"};
	fields.glyphs.push_back(small);
	BdfGlyphSpec again = bdfGlyph(65, 5);
	again.rows = {"00", "00", "00", "00", "00", "00", "00", "80"};
	fields.glyphs.push_back(again);
	fields.extraHeaderLines = {"FAMILY_NAME \"Other\" name\"", "SLANT \"I\""};

	WarningCapture warnings;
	auto font = load(writeBdf(fields));
	ASSERT_TRUE(font);
	EXPECT_EQ(warnings.warnings(), (std::vector<std::string>{"BdfFont::loadFont: Duplicated FAMILY_NAME",
	                                                         "BdfFont::loadFont: Duplicated SLANT"}));
	const BdfFontData &d = font->getFontData();
	// The value runs from the first quote to the last one on the line, so the quote in the middle
	// stays part of the name. The repeated properties only warn, and the later value wins.
	EXPECT_STREQ(d.familyName, "Other\" name");
	EXPECT_STREQ(d.fontSlant, "I");
	ASSERT_NE(d.charBoxes, nullptr);
	EXPECT_EQ(d.charBoxes[1], (BdfBoundingBox{3, 2, 1, 0}));
	// The second 'A' replaced the first one.
	EXPECT_EQ(d.charAdvances[0], 5);
	EXPECT_EQ(d.glyphBitmaps[0][7], 0x80);
}

TEST(BdfFontLoad, doubleBitmapKeepsTheSecond) {
	BdfFontFields fields;
	// The first glyph already has a bitmap, so these lines give it a second one. The rows start
	// again from the top, which puts 01 in row 0 and 0f in row 7, and the glyph still loads with a
	// warning.
	fields.glyphs[0].extraLines = {"BITMAP", "01", "02", "03", "04", "05", "06", "07", "0f"};
	WarningCapture warnings;
	auto font = load(writeBdf(fields));
	ASSERT_TRUE(font);
	EXPECT_EQ(warnings.warnings(), (std::vector<std::string>{"Bdf::loadCharacter(): Double BITMAP definitions"}));
	EXPECT_EQ(font->getFontData().glyphBitmaps[0][0], 0x01);
	EXPECT_EQ(font->getFontData().glyphBitmaps[0][7], 0x0F);
}

TEST(BdfFontLoad, nonHexDigitsCountAsZero) {
	BdfFontFields fields;
	// A digit that is not hexadecimal spoils only its own half of the byte: "Fz" becomes F0 and
	// "zF" becomes 0F. Upper and lower case are both read.
	fields.glyphs[0].rows = {"Fz", "zF", "a0", "0A", "00", "00", "00", "00"};
	auto font = load(writeBdf(fields));
	ASSERT_TRUE(font);
	const byte *bits = font->getFontData().glyphBitmaps[0];
	EXPECT_EQ(bits[0], 0xF0);
	EXPECT_EQ(bits[1], 0x0F);
	EXPECT_EQ(bits[2], 0xA0);
	EXPECT_EQ(bits[3], 0x0A);
}

// One way to break a valid font. The change is a plain function pointer, so the lambdas in the
// table must not capture anything.
struct RefusalCase {
	const char *name;
	void (*change)(BdfFontFields &);
	std::vector<std::string> warnings;
};

// Rows start from the default valid fields and break one thing. A fault inside a glyph usually
// gives two messages, the glyph reader's and then the font reader's with the character's code;
// "noBitmap" gives only the second. When adding a row, list the messages in the order they appear.
const RefusalCase kRefusals[] = {
	{"fontBoundingBox", [](BdfFontFields &s) { s.boundingBox = "6 8 x"; },
	 {"BdfFont::loadFont: Invalid FONTBOUNDINGBOX"}},
	{"pixelSize", [](BdfFontFields &s) { s.pixelSize = "big"; }, {"BdfFont::loadFont: Invalid PIXEL_SIZE"}},
	{"ascent", [](BdfFontFields &s) { s.ascent = ""; }, {"BdfFont::loadFont: Invalid FONT_ASCENT"}},
	{"descent", [](BdfFontFields &s) { s.descent = "-"; }, {"BdfFont::loadFont: Invalid FONT_DESCENT"}},
	{"defaultChar", [](BdfFontFields &s) { s.defaultChar = "x"; }, {"BdfFont::loadFont: Invalid DEFAULT_CHAR"}},
	{"familyName", [](BdfFontFields &s) { s.extraHeaderLines = {"FAMILY_NAME \"open"}; },
	 {"BdfFont::loadFont: Invalid FAMILY_NAME"}},
	{"slant", [](BdfFontFields &s) { s.extraHeaderLines = {"SLANT \"R"}; }, {"BdfFont::loadFont: Invalid SLANT"}},
	{"missingAscent", [](BdfFontFields &s) { s.ascent.reset(); },
	 {"BdfFont::loadFont: Invalid ascent or descent"}},
	{"negativeDescent", [](BdfFontFields &s) { s.descent = "-1"; },
	 {"BdfFont::loadFont: Invalid ascent or descent"}},
	// Numbers saturate at the int range; a height beyond it is refused.
	{"heightPastIntRange", [](BdfFontFields &s) { s.descent = "22222222222222222"; },
	 {"BdfFont::loadFont: Invalid ascent or descent"}},
	{"noGlyphs", [](BdfFontFields &s) { s.glyphs.clear(); }, {"BdfFont::loadFont: No glyphs found"}},
	{"onlyGlyphOutsideRange", [](BdfFontFields &s) { s.glyphs[0].encoding = 300; },
	 {"BdfFont::loadFont: No glyphs found"}},
	{"endFontWithoutLineEnd", [](BdfFontFields &s) { s.newlineAfterEndFont = false; },
	 {"BdfFont::loadFont: Premature end of file"}},
	{"encoding", [](BdfFontFields &s) { s.glyphs[0].extraLines = {"ENCODING sixty"}; },
	 {"BdfFont::loadCharacter: Invalid ENCODING", "BdfFont::loadFont: Character 65 invalid"}},
	{"dwidth", [](BdfFontFields &s) { s.glyphs[0].dwidth = "6"; },
	 {"BdfFont::loadCharacter: Invalid DWIDTH", "BdfFont::loadFont: Character 65 invalid"}},
	{"yAdvance", [](BdfFontFields &s) { s.glyphs[0].dwidth = "6 2"; },
	 {"BdfFont::loadCharacter: Character 65 has an y advance of 2", "BdfFont::loadFont: Character 65 invalid"}},
	{"xAdvance", [](BdfFontFields &s) { s.glyphs[0].dwidth = "-3 0"; },
	 {"BdfFont::loadCharacter: Character 65 has an x advance of -3", "BdfFont::loadFont: Character 65 invalid"}},
	{"bbx", [](BdfFontFields &s) { s.glyphs[0].bbx = "1 2 3"; },
	 {"BdfFont::loadCharacter: Invalid BBX", "BdfFont::loadFont: Character 65 invalid"}},
	{"pixelLineTrailingSpace", [](BdfFontFields &s) { s.glyphs[0].rows[3] = "88 "; },
	 {"BdfFont::loadCharacter: Pixel line has wrong size", "BdfFont::loadFont: Character 65 invalid"}},
	{"pixelLineTooLong", [](BdfFontFields &s) { s.glyphs[0].rows[0] = "F800"; },
	 {"BdfFont::loadCharacter: Pixel line has wrong size", "BdfFont::loadFont: Character 65 invalid"}},
	{"noBitmap", [](BdfFontFields &s) { s.glyphs[0].hasBitmap = false; }, {"BdfFont::loadFont: Character 65 invalid"}},
	// A box of another size after the bitmap would make drawing read past it.
	{"boxChangedAfterBitmap", [](BdfFontFields &s) { s.glyphs[0].extraLines = {"BBX 16 8 0 -2"}; },
	 {"BdfFont::loadCharacter: Invalid BBX", "BdfFont::loadFont: Character 65 invalid"}},
};

class BdfFontRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(BdfFontRefusal, returnsNullWithTheMessages) {
	BdfFontFields fields;
	GetParam().change(fields);
	WarningCapture warnings;
	EXPECT_FALSE(load(writeBdf(fields)));
	// The whole list is compared, so an additional warning fails the case just as a missing one
	// does.
	EXPECT_EQ(warnings.warnings(), GetParam().warnings);
}

// The case name becomes part of the test name, so names in the table must be unique and made of
// letters, digits and underscores; GoogleTest accepts nothing else.
INSTANTIATE_TEST_SUITE_P(All, BdfFontRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase> &i) { return std::string(i.param.name); });

TEST(BdfFontLoad, glyphCutShortByTheEndOfTheText) {
	std::string text = writeBdf(BdfFontFields());
	// Cuts right after the first of two "88" rows. The text ends on a complete line, so it is the
	// missing rows that are refused and not a half-read one.
	text = text.substr(0, text.find("88\n88\n") + 3);
	WarningCapture warnings;
	EXPECT_FALSE(load(text));
	EXPECT_EQ(warnings.warnings(), (std::vector<std::string>{"BdfFont::loadCharacter: Premature end of file",
	                                                         "BdfFont::loadFont: Character 65 invalid"}));
}

TEST(BdfFontLoad, survivesEveryTruncationAndRandomBytes) {
	BdfFontFields fields;
	fields.glyphs.push_back(bdfGlyph(66, 7));
	const std::string text = writeBdf(fields);
	WarningCapture warnings;
	// Covers prefixes from the empty text to the one that lacks only its last character. That last
	// one is refused too, because the end of the font needs its line end.
	for (size_t n = 0; n < text.size(); ++n)
		EXPECT_FALSE(load(text.substr(0, n))) << n;

	// Fixed seed: the same mutations every run.
	std::mt19937 random(1234);
	for (int round = 0; round < 300; ++round) {
		std::string mutated = text;
		for (int k = 0; k < 6; ++k)
			mutated[random() % mutated.size()] = (char)(random() % 256);
		// The result is not checked, because changed text may still be a valid font. The point is
		// that reading and freeing it does not crash.
		load(mutated);
		std::string noise(random() % 400, '\0');
		for (char &c : noise)
			c = (char)(random() % 256);
		// Random bytes alone hardly ever form a keyword. The two lines in front bring the reader
		// to a glyph's bitmap first, so the noise is tried there as well.
		load("STARTCHAR x\nBITMAP\n" + noise);
		load(noise);
	}
}

// A font with the single glyph 'A' and no tables: the zeroed struct leaves the names, advances and
// boxes null, so width and box come from the common values. The bitmaps are borrowed, so the
// caller's array has to outlive the font, and the font must be created with DisposeAfterUse::NO or
// it would free memory it does not own.
BdfFontData boxFont(const byte *const *bitmaps) {
	BdfFontData d{};
	d.maxCharWidth = 6;
	d.fontHeight = 8;
	d.fontSize = 8;
	d.defaultBox = {6, 8, 0, -2};
	d.fontAscent = 6;
	d.firstChar = 65;
	d.defaultChar = -1;
	d.charCount = 1;
	d.glyphBitmaps = bitmaps;
	return d;
}

// The outline of a box 6 wide and 8 high. The top bit is the leftmost pixel: FC sets columns 0 to
// 5, and 84 sets columns 0 and 5.
const byte kBoxGlyph[] = {0xFC, 0x84, 0x84, 0x84, 0x84, 0x84, 0x84, 0xFC};

TEST(BdfFontDraw, clipsAtTheLeftAndTopEdges) {
	const byte *bitmaps[] = {kBoxGlyph};
	BdfFont font(boxFont(bitmaps), DisposeAfterUse::NO);

	Canvas left(8, 8);
	// At x = -2 the glyph's columns 0 and 1 fall off the surface. Column 5 lands on 3, so row 1
	// shows only the right side of the box.
	font.drawChar(&left.surface, 'A', -2, 0, 1);
	EXPECT_EQ(left.row(0), "####....");
	EXPECT_EQ(left.row(1), "...#....");

	// The glyph's top is row ty + ascent - yOffset - height = ty; with ty -3
	// its first three rows are skipped.
	Canvas top(8, 8);
	font.drawChar(&top.surface, 'A', 1, -3, 1);
	EXPECT_EQ(top.row(0), ".#....#.");
	EXPECT_EQ(top.row(4), ".######.");
	EXPECT_EQ(top.row(5), "........");

	// The small surface cuts both the right and the bottom: two of six columns and four of eight
	// rows remain, so the closing row of the box is not reached.
	Canvas right(4, 4);
	font.drawChar(&right.surface, 'A', 2, 0, 1);
	EXPECT_EQ(right.row(0), "..##");
	EXPECT_EQ(right.row(3), "..#.");

	// Codes without a glyph and without a default character draw nothing.
	Canvas none(8, 8);
	font.drawChar(&none.surface, 'B', 0, 0, 1);
	// 8 is the first column, and on the next line the first row, past the surface. A bound that is
	// off by one would write outside the pixels here.
	font.drawChar(&none.surface, 'A', 8, 0, 1);
	font.drawChar(&none.surface, 'A', 0, 8, 1);
	EXPECT_EQ(none.pixels, std::vector<byte>(64, 0));
}

TEST(BdfFontDraw, extremeMetricsAndPensStayOffTheSurface) {
	const byte *bitmaps[] = {kBoxGlyph};
	BdfFontData data = boxFont(bitmaps);
	// With the pen at y = 5 the sum 5 + ascent no longer fits in 32 bits. If it wrapped to a
	// negative number the glyph could be placed wrongly; computed in full, it lies far below the
	// surface and nothing is drawn.
	data.fontAscent = INT32_MAX - 1;
	BdfFont tall(data, DisposeAfterUse::NO);
	BdfFont plain(boxFont(bitmaps), DisposeAfterUse::NO);
	Canvas canvas(8, 8);
	tall.drawChar(&canvas.surface, 'A', 0, 5, 1);
	// Both ends of the int range for the pen, where adding the glyph's width, height or offset
	// would overflow in plain int arithmetic.
	plain.drawChar(&canvas.surface, 'A', INT32_MAX, INT32_MAX, 1);
	plain.drawChar(&canvas.surface, 'A', INT32_MIN, INT32_MIN, 1);
	EXPECT_EQ(canvas.pixels, std::vector<byte>(64, 0));
}

TEST(BdfFontDraw, writesTwoAndFourBytePixels) {
	const byte *bitmaps[] = {kBoxGlyph};
	BdfFont font(boxFont(bitmaps), DisposeAfterUse::NO);
	// The buffer starts with a value other than zero, so a pixel written as 0 would show. Index 6
	// is the column right of the glyph, and index 9 is row 1, column 1, inside the outline; both
	// must stay as they were.
	std::vector<uint16> p16(64, 0x1111);
	Graphics::Surface s16;
	s16.init(8, 8, 16, p16.data(), Graphics::PixelFormat(2, 5, 6, 5, 0, 11, 5, 0, 0));
	font.drawChar(&s16, 'A', 0, 0, 0xABCD);
	EXPECT_EQ(p16[0], 0xABCD);
	EXPECT_EQ(p16[6], 0x1111);
	EXPECT_EQ(p16[9], 0x1111);

	std::vector<uint32> p32(64, 0);
	Graphics::Surface s32;
	s32.init(8, 8, 32, p32.data(), Graphics::PixelFormat::createFormatARGB32());
	// Drawn at x = 1, the top row fills columns 1 to 6 and leaves 7 alone. The value has four
	// different bytes, so a swapped or shortened write would be noticed.
	font.drawChar(&s32, 'A', 1, 0, 0x12345678);
	EXPECT_EQ(p32[1], 0x12345678u);
	EXPECT_EQ(p32[6], 0x12345678u);
	EXPECT_EQ(p32[7], 0u);
}

TEST(BdfFontDrawDeath, refusesThreeBytePixels) {
	const byte *bitmaps[] = {kBoxGlyph};
	BdfFont font(boxFont(bitmaps), DisposeAfterUse::NO);
	std::vector<byte> pixels(8 * 8 * 3);
	Graphics::Surface s;
	s.init(8, 8, 24, pixels.data(), Graphics::PixelFormat::createFormatRGB24());
	// The text is matched against the message of the assertion, so rewording that condition in the
	// drawing code breaks this test. It also needs a build with assertions on.
	EXPECT_DEATH(font.drawChar(&s, 'A', 0, 0, 1), "bytesPerPixel == 1");
	EXPECT_DEATH(font.drawChar((Graphics::Surface *)nullptr, 'A', 0, 0, 1), "dst != 0");
}

class BdfCache : public testing::Test {
protected:
	// Members are created in this order and destroyed in reverse, so the test system is there
	// before the directory and stays until the directory is gone.
	kestrin::test::ScopedTestSystem system;
	kestrin::test::TempDir dir;

	std::vector<byte> cacheOf(const BdfFont &font) {
		const Common::Path path((dir.path() + "/font.fcc").c_str(), '/');
		// EXPECT and not ASSERT, because an ASSERT may only be used in a function that returns
		// void. If the write fails, the test goes on with whatever was read.
		EXPECT_TRUE(BdfFont::cacheFontData(font, path));
		const std::string bytes = dir.readFile("font.fcc");
		return std::vector<byte>(bytes.begin(), bytes.end());
	}
};

TEST_F(BdfCache, roundTripKeepsGlyphsTablesAndMetrics) {
	BdfFontFields fields;
	BdfGlyphSpec small = bdfGlyph(67, 4);
	// A width of 9 needs two bytes a row, and code 67 leaves 66 without a glyph. One font so
	// covers a wide glyph, an empty slot, a negative offset and both tables.
	small.bbx = "9 2 -1 1";
	small.rows = {"FF80", "8080"};
	fields.glyphs.push_back(small);
	fields.defaultChar = "65";
	auto font = load(writeBdf(fields));
	ASSERT_TRUE(font);

	const std::vector<byte> bytes = cacheOf(*font);
	// Header: magic, version, width 6, height 8, box 6 8 0 -2, ascent 6,
	// first 65, default 65, three slots.
	const std::vector<byte> header = {'V', 'L', 'F', 'C', 0, 0, 0, 1, 0, 6, 8, 6, 8, 0, 0xFE, 6, 0, 65, 0, 65, 0, 3};
	ASSERT_GT(bytes.size(), header.size());
	EXPECT_EQ(std::vector<byte>(bytes.begin(), bytes.begin() + 22), header);
	// 'A' 8 bytes, 'B' none, 'C' 2 rows of 2 bytes, then both tables.
	EXPECT_EQ(bytes.size(), 22u + 4 + 8 + 4 + 4 + 4 + 1 + 3 + 1 + 12);

	auto back = loadCache(bytes);
	ASSERT_TRUE(back);
	const BdfFontData &a = font->getFontData();
	const BdfFontData &b = back->getFontData();
	EXPECT_EQ(b.familyName, nullptr);
	EXPECT_EQ(b.fontSlant, nullptr);
	// The header has no field for the size or the names. A font read back therefore has its height
	// as its size, and null names.
	EXPECT_EQ(b.fontSize, a.fontHeight);
	EXPECT_EQ(b.maxCharWidth, a.maxCharWidth);
	EXPECT_EQ(b.fontHeight, a.fontHeight);
	EXPECT_EQ(b.fontAscent, a.fontAscent);
	EXPECT_EQ(b.defaultBox, a.defaultBox);
	EXPECT_EQ(b.firstChar, a.firstChar);
	EXPECT_EQ(b.defaultChar, a.defaultChar);
	ASSERT_EQ(b.charCount, a.charCount);
	ASSERT_NE(b.charAdvances, nullptr);
	ASSERT_NE(b.charBoxes, nullptr);
	for (uint32 i = 0; i < a.charCount; ++i) {
		EXPECT_EQ(b.charAdvances[i], a.charAdvances[i]);
		EXPECT_EQ(b.charBoxes[i], a.charBoxes[i]);
		// Slot 1 has to be null on both sides. The check also guards the two copies below, which
		// read through the pointers of slots 0 and 2.
		ASSERT_EQ(b.glyphBitmaps[i] == nullptr, a.glyphBitmaps[i] == nullptr);
	}
	EXPECT_EQ(std::vector<byte>(b.glyphBitmaps[0], b.glyphBitmaps[0] + 8),
	          std::vector<byte>(a.glyphBitmaps[0], a.glyphBitmaps[0] + 8));
	EXPECT_EQ(std::vector<byte>(b.glyphBitmaps[2], b.glyphBitmaps[2] + 4),
	          (std::vector<byte>{0xFF, 0x80, 0x80, 0x80}));
}

TEST_F(BdfCache, missingDefaultCharacterSurvivesAsMinusOne) {
	auto font = load(writeBdf(BdfFontFields()));
	ASSERT_TRUE(font);
	const std::vector<byte> bytes = cacheOf(*font);
	// -1 is written as FF FF and has to come back as -1, not as character 65535.
	EXPECT_EQ(bytes[18], 0xFF);
	EXPECT_EQ(bytes[19], 0xFF);
	auto back = loadCache(bytes);
	ASSERT_TRUE(back);
	EXPECT_EQ(back->getFontData().defaultChar, -1);
	EXPECT_EQ(back->getFontData().charAdvances, nullptr);
	EXPECT_EQ(back->getFontData().charBoxes, nullptr);
}

TEST_F(BdfCache, refusesForeignDamagedAndInconsistentFiles) {
	auto font = load(writeBdf(BdfFontFields()));
	ASSERT_TRUE(font);
	const std::vector<byte> good = cacheOf(*font);
	WarningCapture warnings;

	std::vector<byte> magic = good;
	magic[0] = 'X';
	EXPECT_FALSE(loadCache(magic));
	std::vector<byte> version = good;
	version[7] = 2;
	EXPECT_FALSE(loadCache(version));
	// Another magic or version is refused without a warning. The refusals of an empty font and of
	// a wrong glyph size below do warn.
	EXPECT_TRUE(warnings.warnings().empty());

	for (size_t n = 0; n < good.size(); ++n)
		EXPECT_FALSE(loadCache(std::vector<byte>(good.begin(), good.begin() + (long)n))) << n;

	std::vector<byte> empty = good;
	empty[21] = 0;
	// Byte 21 is the low byte of the count, which was 1, so the file now promises no characters.
	EXPECT_FALSE(loadCache(empty));
	EXPECT_EQ(warnings.warnings().back(), "BdfFont::loadFromCache(): Requested to load 0 characters font");

	// A size that the file cannot hold is refused before anything is allocated.
	std::vector<byte> huge = good;
	// Byte 22 is the high byte of the first glyph's size, which turns 8 into FF000008.
	huge[22] = 0xFF;
	EXPECT_FALSE(loadCache(huge));

	// A glyph whose byte count does not match its box.
	std::vector<byte> shortGlyph(good.begin(), good.begin() + 22);
	// The glyph has size 4 and four bytes, then both table flags are off, so the file is complete
	// and only the size is wrong. The box of 6 by 8 needs one byte for each of its 8 rows.
	for (byte b : {0, 0, 0, 4, 1, 2, 3, 4, 0, 0})
		shortGlyph.push_back(b);
	warnings.clear();
	EXPECT_FALSE(loadCache(shortGlyph));
	EXPECT_EQ(warnings.warnings(),
	          (std::vector<std::string>{"BdfFont::loadFromCache(): Character 0 has 4 bitmap bytes, its box needs 8"}));
}

TEST_F(BdfCache, survivesRandomBytesAfterAValidHeader) {
	auto font = load(writeBdf(BdfFontFields()));
	ASSERT_TRUE(font);
	const std::vector<byte> good = cacheOf(*font);
	WarningCapture warnings;
	// Fixed seed: the same damage every run.
	std::mt19937 random(99);
	for (int round = 0; round < 500; ++round) {
		// The first 8 bytes, magic and version, stay valid; otherwise the reader would turn the
		// file down before looking at the damage. Odd rounds change a whole valid file, even
		// rounds put up to 199 random bytes behind the start.
		std::vector<byte> bytes(good.begin(), good.begin() + 8);
		if (round % 2) {
			// A valid file with a few bytes changed (header and tables included).
			bytes = good;
			for (int k = 0; k < 3; ++k)
				bytes[8 + random() % (bytes.size() - 8)] = (byte)(random() % 256);
		} else {
			const size_t length = random() % 200;
			for (size_t i = 0; i < length; ++i)
				bytes.push_back((byte)(random() % 256));
		}
		auto back = loadCache(bytes);
		if (back) {
			// Whatever loads can be measured and drawn without reading astray.
			Canvas c(16, 16);
			// The codes go up to 294, so they fall below, inside and above whatever range the
			// damaged header gives, and reach the default character path too.
			for (uint32 code = 0; code < 300; code += 7) {
				back->getCharWidth(code);
				back->drawChar(&c.surface, code, 2, 2, 1);
			}
		}
	}
}

TEST_F(BdfCache, unwritableTargetWarnsAndFails) {
	auto font = load(writeBdf(BdfFontFields()));
	ASSERT_TRUE(font);
	dir.makeDir("sub");
	WarningCapture warnings;
	// The target is an existing directory, so opening it as a file for writing fails.
	const std::string target = dir.path() + "/sub";
	EXPECT_FALSE(BdfFont::cacheFontData(*font, Common::Path(target.c_str(), '/')));
	EXPECT_EQ(warnings.warnings().back(),
	          "BdfFont::cacheFontData: Couldn't open file '" + target + "' for writing");
}

TEST(BdfFontScale, doublingTurnsEachPixelIntoABlock) {
	BdfFontFields fields;
	// Scaling goes by the ratio of the sizes, 24 / 12 = 2, and not by the height, which is 8 here.
	// The metrics, boxes and advances checked below are all doubled.
	fields.pixelSize = "12";
	BdfGlyphSpec small = bdfGlyph(66, 4);
	small.bbx = "2 2 1 1";
	small.rows = {"80", "40"};
	fields.glyphs.push_back(small);
	auto font = load(writeBdf(fields));
	ASSERT_TRUE(font);

	std::unique_ptr<BdfFont> big(BdfFont::scaleFont(font.get(), 24));
	ASSERT_TRUE(big);
	const BdfFontData &d = big->getFontData();
	EXPECT_EQ(d.fontSize, 24);
	EXPECT_EQ(d.fontAscent, 12);
	EXPECT_EQ(d.fontHeight, 16);
	EXPECT_EQ(d.maxCharWidth, 12);
	EXPECT_EQ(d.defaultBox, (BdfBoundingBox{12, 16, 0, -4}));
	EXPECT_STREQ(d.familyName, "Test");
	// The scaled font has its own copy of the name. With a shared pointer both fonts would free
	// the same memory.
	EXPECT_NE(d.familyName, font->getFontData().familyName);
	EXPECT_EQ(d.charAdvances[1], 8);
	EXPECT_EQ(d.charBoxes[0], (BdfBoundingBox{12, 16, 0, -4}));
	EXPECT_EQ(d.charBoxes[1], (BdfBoundingBox{4, 4, 2, 2}));

	Canvas c(16, 16);
	big->drawChar(&c.surface, 'B', 0, 0, 1);
	// The source glyph's pixels sit at rows 3 and 4 of its 6-row ascent
	// (top = 6 - 1 - 2 = 3), so the doubled ones fill rows 6 to 9.
	EXPECT_EQ(c.row(5), "................");
	// The first source pixel, column 0, becomes columns 0 and 1 of the box, moved right by the
	// doubled offset 2. The second, column 1 of the next row, lands on columns 4 and 5 in the same
	// way.
	EXPECT_EQ(c.row(6), "..##............");
	EXPECT_EQ(c.row(7), "..##............");
	EXPECT_EQ(c.row(8), "....##..........");
	EXPECT_EQ(c.row(9), "....##..........");
	EXPECT_EQ(c.row(10), "................");
}

TEST(BdfFontScale, refusals) {
	WarningCapture warnings;
	EXPECT_EQ(BdfFont::scaleFont(nullptr, 10), nullptr);
	EXPECT_EQ(warnings.warnings().back(), "BdfFont::scaleFont(): Empty font reference in scale font");

	const byte *bitmaps[] = {kBoxGlyph};
	BdfFontData data = boxFont(bitmaps);
	// The old size is the divisor of the ratio, so a font without one cannot be scaled.
	data.fontSize = 0;
	BdfFont sizeless(data, DisposeAfterUse::NO);
	EXPECT_EQ(BdfFont::scaleFont(&sizeless, 10), nullptr);
	EXPECT_EQ(warnings.warnings().back(), "BdfFont::scaleFont(): Requested to scale 0 size font");

	// Starts from a fresh font, so the size is 8 again and only the missing characters can cause
	// the refusal.
	data = boxFont(bitmaps);
	data.charCount = 0;
	BdfFont empty(data, DisposeAfterUse::NO);
	EXPECT_EQ(BdfFont::scaleFont(&empty, 10), nullptr);
	EXPECT_EQ(warnings.warnings().back(), "BdfFont::scaleFont(): Requested to scale 0 characters font");

	// A zero or negative size would turn the boxes inside out.
	BdfFont normal(boxFont(bitmaps), DisposeAfterUse::NO);
	EXPECT_EQ(BdfFont::scaleFont(&normal, 0), nullptr);
	EXPECT_EQ(warnings.warnings().back(), "BdfFont::scaleFont(): Requested to scale a font of size 8 to size 0");
	// 1000 / 8 = 125 would give a box 750 wide and 1000 high.
	EXPECT_EQ(BdfFont::scaleFont(&normal, 1000), nullptr);
	EXPECT_EQ(warnings.warnings().back(), "BdfFont::scaleFont(): Scaled glyph box does not fit");
}

} // namespace
