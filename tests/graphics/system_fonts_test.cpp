// The two built-in fonts: their records, the measurements callers rely on,
// the composed accented letters and drawing into 1- and 4-byte surfaces.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/fonts/system_fonts.h"
#include "graphics/surface.h"
#include "support/graphics/canvas.h"

namespace {

using Graphics::BdfFont;
using Graphics::BdfFontData;
using Graphics::PixelFormat;

using kestrin::test::Canvas;

// The creators run only while a pointer is still null, because the globals outlive one test and
// the four-byte drawing test below may have filled the small font's first. Keep the guard so that
// the tests hold in any order.
TEST(SystemFonts, creatorsFillTheGlobalPointersOnce) {
	if (!Graphics::g_sysfont)
		Graphics::create_g_sysfont();
	if (!Graphics::g_sysfont_big)
		Graphics::create_g_sysfont_big();
	ASSERT_NE(Graphics::g_sysfont, nullptr);
	ASSERT_NE(Graphics::g_sysfont_big, nullptr);
	EXPECT_EQ(Graphics::g_sysfont->getFontHeight(), 12);
	EXPECT_EQ(Graphics::g_sysfont_big->getFontHeight(), 12);
	EXPECT_EQ(Graphics::g_sysfont->getFontAscent(), 9);
	EXPECT_EQ(Graphics::g_sysfont_big->getFontAscent(), 11);
}

TEST(SystemFonts, recordsHoldTheStoredValues) {
	const BdfFontData &f = Graphics::kSysFontData;
	EXPECT_STREQ(f.familyName, "Clean");
	EXPECT_STREQ(f.fontSlant, "R");
	EXPECT_EQ(f.maxCharWidth, 6);
	EXPECT_EQ(f.fontSize, 12);
	EXPECT_EQ(f.defaultBox, (Graphics::BdfBoundingBox{6, 12, 0, -3}));
	EXPECT_EQ(f.firstChar, 0);
	EXPECT_EQ(f.defaultChar, 0);
	EXPECT_EQ(f.charCount, 384u);
	// Null tables mean the font has no measurements per glyph: the maximum width and the default
	// box stand for every code, as the six-by-twelve test below shows.
	EXPECT_EQ(f.charAdvances, nullptr);
	EXPECT_EQ(f.charBoxes, nullptr);

	const BdfFontData &b = Graphics::kSysFontBigData;
	EXPECT_STREQ(b.familyName, "Sans");
	EXPECT_STREQ(b.fontSlant, "R");
	EXPECT_EQ(b.maxCharWidth, 13);
	EXPECT_EQ(b.fontHeight, 12);
	EXPECT_EQ(b.fontSize, 14);
	EXPECT_EQ(b.defaultBox, (Graphics::BdfBoundingBox{15, 20, -2, -5}));
	EXPECT_EQ(b.fontAscent, 11);
	// One slot fewer than the fixed font, so the last code with a glyph of its own is 382 and 383
	// already falls back.
	EXPECT_EQ(b.charCount, 383u);
	ASSERT_NE(b.charAdvances, nullptr);
	ASSERT_NE(b.charBoxes, nullptr);
}

// Codes 1 to 31 and 127 to 159 have no glyph. Code 0 has one because it is the default character,
// drawn in place of whatever is missing.
bool hasGlyph(uint32 code) { return code == 0 || (code >= 32 && code <= 126) || code >= 160; }

TEST(SystemFonts, glyphsExistExactlyForTheDocumentedCodes) {
	const BdfFontData *records[] = {&Graphics::kSysFontData, &Graphics::kSysFontBigData};
	for (const BdfFontData *r : records) {
		int present = 0;
		for (uint32 c = 0; c < r->charCount; ++c) {
			EXPECT_EQ(r->glyphBitmaps[c] != nullptr, hasGlyph(c)) << "code " << c;
			present += r->glyphBitmaps[c] != nullptr;
		}
		// The gaps are 31 + 33 = 64 codes, which leaves 320 glyphs in the fixed font and 319 in
		// the proportional one.
		EXPECT_EQ(present, (int)r->charCount - 64) << r->familyName;
	}
}

TEST(SystemFonts, fixedFontMeasuresEveryCodeAsSixByTwelve) {
	// The record is a shared constant that other tests read too, so the font must not dispose of
	// it.
	BdfFont font(Graphics::kSysFontData, DisposeAfterUse::NO);
	// The list mixes real glyphs with empty slots (1, 127) and codes past the table (384, 5000);
	// falling back must not change the measurements.
	for (uint32 c : {0u, 1u, 65u, 127u, 200u, 383u, 384u, 5000u}) {
		EXPECT_EQ(font.getCharWidth(c), 6) << c;
		EXPECT_EQ(font.getBoundingBox(c), Common::Rect(6, 12)) << c;
	}
	// 383 is the last glyph of the fixed font and has its own slot.
	EXPECT_EQ(font.mapToIndex(383), 383);
	EXPECT_EQ(font.mapToIndex(384), 0);
}

TEST(SystemFonts, fixedFontCapitalAStandsOnRowsTwoToEight) {
	BdfFont font(Graphics::kSysFontData, DisposeAfterUse::NO);
	Canvas c(6, 12);
	font.drawChar(&c.surface, 'A', 0, 0, 7);
	// Rows count from the top of the cell. With an ascent of 9 the baseline lies under row 8, so a
	// capital of seven rows fills 2 to 8.
	EXPECT_EQ(c.inkRows(), std::make_pair(2, 8));
	for (int y = 0; y < 12; ++y)
		for (int x = 0; x < 6; ++x)
			EXPECT_TRUE(c.at(x, y) == 0 || c.at(x, y) == 7);
}

TEST(SystemFonts, fixedFontAccentsSitAboveAndBelowTheBase) {
	BdfFont font(Graphics::kSysFontData, DisposeAfterUse::NO);
	Canvas plain(6, 12), accented(6, 12), cedilla(6, 12);
	font.drawChar(&plain.surface, 'A', 0, 0, 1);
	font.drawChar(&accented.surface, 196, 0, 0, 1);
	font.drawChar(&cedilla.surface, 199, 0, 0, 1);
	// The plain letter starts at row 2, so its mark has rows 0 and 1 to itself.
	EXPECT_EQ(accented.inkRows().first, 0);
	// The base letter is kept unchanged under its mark.
	for (int y = 2; y < 12; ++y)
		for (int x = 0; x < 6; ++x)
			EXPECT_EQ(accented.at(x, y), plain.at(x, y));
	// Rows 9 and 10 lie below the baseline and still inside the twelve-row cell.
	EXPECT_EQ(cedilla.inkRows().second, 10);
}

TEST(SystemFonts, proportionalFontTellingGlyphs) {
	const BdfFontData &b = Graphics::kSysFontBigData;
	struct Row {
		uint32 code;
		int advance;
		Graphics::BdfBoundingBox box;
	};
	// A box is width, height, x offset and y offset, the last counted up from the baseline. Code
	// 196 is the A's nine rows plus two for the mark, which just reaches the ascent of 11; code
	// 255 starts three rows below the baseline and ends at 12 - 3 = 9.
	const Row rows[] = {
		{0, 9, {7, 9, 1, 0}},      {32, 4, {1, 1, 0, 0}},    {65, 8, {8, 9, 0, 0}},
		{105, 3, {2, 9, 0, 0}},    {109, 11, {10, 7, 0, 0}}, {196, 8, {8, 11, 0, 0}},
		{255, 8, {7, 12, 0, -3}},
	};
	for (const Row &r : rows) {
		EXPECT_EQ(b.charAdvances[r.code], r.advance) << r.code;
		EXPECT_EQ(b.charBoxes[r.code], r.box) << r.code;
	}
	// Equal advances keep columns of numbers aligned.
	for (uint32 digit = '0'; digit <= '9'; ++digit) {
		EXPECT_EQ(b.charAdvances[digit], 7) << digit;
		EXPECT_EQ(b.charBoxes[digit].height, 9) << digit;
		EXPECT_EQ(b.charBoxes[digit].yOffset, 0) << digit;
	}
	EXPECT_EQ(b.charAdvances[198], 13);
	EXPECT_EQ(b.charAdvances[338], 13);
	// These marks hang below the letter: 14 rows from -5 end at 9, the height of a plain capital.
	for (uint32 code : {290u, 310u, 342u}) {
		EXPECT_EQ(b.charBoxes[code].height, 14) << code;
		EXPECT_EQ(b.charBoxes[code].yOffset, -5) << code;
	}
}

TEST(SystemFonts, proportionalFontTablesStayInTheirRanges) {
	const BdfFontData &b = Graphics::kSysFontBigData;
	int widest = 0;
	for (uint32 c = 0; c < b.charCount; ++c) {
		const Graphics::BdfBoundingBox &box = b.charBoxes[c];
		// An empty slot must hold zeros in both tables. The fallback happens in the font's lookup,
		// not in the record, so code 1 reads 0 here but measures 9 through the font.
		if (!b.glyphBitmaps[c]) {
			EXPECT_EQ(b.charAdvances[c], 0) << c;
			EXPECT_EQ(box, (Graphics::BdfBoundingBox{0, 0, 0, 0})) << c;
			continue;
		}
		EXPECT_GE(b.charAdvances[c], 3) << c;
		EXPECT_LE(b.charAdvances[c], 13) << c;
		EXPECT_GE(box.width, 1) << c;
		EXPECT_LE(box.width, 11) << c;
		EXPECT_GE(box.height, 1) << c;
		EXPECT_LE(box.height, 14) << c;
		EXPECT_GE(box.xOffset, -2) << c;
		EXPECT_LE(box.xOffset, 1) << c;
		EXPECT_GE(box.yOffset, -5) << c;
		EXPECT_LE(box.yOffset, 8) << c;
		// Nothing reaches above the ascent or below the descent.
		EXPECT_LE(box.yOffset + box.height, 11) << c;
		widest = std::max(widest, (int)b.charAdvances[c]);
	}
	// The stored maximum must be reached by some glyph, not merely be an upper bound.
	EXPECT_EQ(widest, b.maxCharWidth);
}

TEST(SystemFonts, proportionalFontFallsBackToTheDottedBox) {
	BdfFont font(Graphics::kSysFontBigData, DisposeAfterUse::NO);
	EXPECT_EQ(font.getCharWidth(1), 9);
	EXPECT_EQ(font.getCharWidth(' '), 4);
	// 383 is one past the last slot of the proportional font.
	EXPECT_EQ(font.getCharWidth(383), 9);
	EXPECT_EQ(font.mapToIndex(383), 0);

	Canvas missing(12, 14), box(12, 14);
	font.drawChar(&missing.surface, 1, 0, 0, 1);
	font.drawChar(&box.surface, 0, 0, 0, 1);
	EXPECT_EQ(missing.pixels, box.pixels);
	// The box's corners are inked, its centre is not.
	EXPECT_EQ(box.at(1, 2), 1);
	// The box {7, 9, 1, 0} covers columns 1 to 7, and with the ascent of 11 it covers rows 11 - 9
	// = 2 to 10. Its centre is therefore column 4, row 6.
	EXPECT_EQ(box.at(7, 10), 1);
	EXPECT_EQ(box.at(4, 6), 0);
}

TEST(SystemFonts, drawsIntoAFourBytePictureLeavingOtherPixels) {
	if (!Graphics::g_sysfont)
		Graphics::create_g_sysfont();
	const int w = Graphics::g_sysfont->getCharWidth('H') + 4;
	const int h = Graphics::g_sysfont->getFontHeight() + 4;
	std::vector<uint32> pixels((size_t)(w * h), 0xE0101010);
	Graphics::Surface s;
	// The pitch is in bytes: ten pixels of four bytes make 40.
	s.init((int16)w, (int16)h, (int16)(w * 4), pixels.data(), PixelFormat(4, 8, 8, 8, 8, 16, 8, 0, 24));
	Graphics::g_sysfont->drawChar(&s, 'H', 2, 2, 0xFFF0F0F0);
	int ink = 0;
	for (uint32 p : pixels) {
		EXPECT_TRUE(p == 0xE0101010 || p == 0xFFF0F0F0);
		ink += p == 0xFFF0F0F0;
	}
	// H: two stems of seven rows and a bar of three more pixels.
	EXPECT_EQ(ink, 17);
	// The H's ink starts at row 2 of its cell, and the cell at (2, 2), so its top left pixel is at
	// row 4, column 2: index 4 * 10 + 2 = 42.
	EXPECT_EQ(pixels[(size_t)((2 + 2) * w + 2)], 0xFFF0F0F0u);
}

} // namespace
