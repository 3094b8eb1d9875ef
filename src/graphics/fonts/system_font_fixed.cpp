// Glyphs of the fixed-width built-in font: a 6 by 12 cell, 9 rows above the
// baseline and 3 below, every glyph advancing 6 pixels. Capitals and digits
// stand on rows 2 to 8, the x-height starts at row 4 and descenders reach
// row 10. Accented letters are composed from their base letter: marks above
// take the two rows over the base's first inked row, marks below rows 9-10.
#include "graphics/fonts/fixed_font_art.h"
#include "graphics/fonts/glyph_art.h"
#include "graphics/fonts/system_fonts.h"

namespace Graphics {

namespace {

using namespace GlyphArt;

constexpr int kCount = 384;
constexpr int kCellRows = 12;

// Two rows each; marks above sit over the base's first inked row, marks
// below on rows 9 and 10.
constexpr const char *markArt(Mark m) {
	switch (m) {
	case kGrave: return ".#... ..#..";
	case kAcute: return "...#. ..#..";
	case kCircumflex: return "..#.. .#.#.";
	case kTilde: return ".##.# #.##.";
	case kDiaeresis: return ".#.#. .....";
	case kRing: return ".###. .#.#.";
	case kMacron: return ".###. .....";
	case kBreve: return "#...# .###.";
	case kDotAbove: return "..#.. .....";
	case kDoubleAcute: return "..#.# .#.#.";
	case kCaron: return ".#.#. ..#..";
	case kCedilla: return "..#.. .##..";
	case kOgonek: return "..#.. ...##";
	case kCommaBelow: return "..#.. .#...";
	default: return ".....";
	}
}

struct Cells {
	std::array<bool, kCount> present{};
	std::array<std::array<byte, kCellRows>, kCount> rows{};
};

constexpr std::array<byte, kCellRows> cellOf(int top, const char *art) {
	std::array<byte, kCellRows> cell{};
	const auto masks = artMasks<kCellRows>(art);
	for (int i = 0; i < kCellRows && top + i < kCellRows; ++i)
		cell[top + i] = (byte)(masks[i] >> 8);
	return cell;
}

constexpr Cells buildCells() {
	Cells cells;
	for (const CellArt &a : kFixedArt) {
		cells.present[a.code] = true;
		cells.rows[a.code] = cellOf(a.top, a.rows);
	}
	for (const Composition &c : kCompositions) {
		std::array<byte, kCellRows> cell = cells.rows[c.base];
		int firstInk = 0;
		while (firstInk < kCellRows && !cell[firstInk])
			++firstInk;
		const int markTop = isBelow(c.mark) ? 9 : (firstInk >= 2 ? firstInk - 2 : 0);
		const auto mark = cellOf(markTop, markArt(c.mark));
		for (int r = 0; r < kCellRows; ++r)
			cell[r] |= mark[r];
		cells.present[c.code] = true;
		cells.rows[c.code] = cell;
	}
	return cells;
}

constexpr Cells kCells = buildCells();

constexpr int countGlyphs() {
	int n = 0;
	for (int i = 0; i < kCount; ++i)
		n += kCells.present[i];
	return n;
}

constexpr int kGlyphs = countGlyphs();

constexpr std::array<byte, kGlyphs * kCellRows> packCells() {
	std::array<byte, kGlyphs * kCellRows> out{};
	int at = 0;
	for (int i = 0; i < kCount; ++i) {
		if (!kCells.present[i])
			continue;
		for (int r = 0; r < kCellRows; ++r)
			out[at++] = kCells.rows[i][r];
	}
	return out;
}

constexpr std::array<byte, kGlyphs * kCellRows> kBitmapBytes = packCells();

constexpr std::array<const byte *, kCount> pointCells() {
	std::array<const byte *, kCount> out{};
	int at = 0;
	for (int i = 0; i < kCount; ++i) {
		if (!kCells.present[i])
			continue;
		out[i] = kBitmapBytes.data() + at;
		at += kCellRows;
	}
	return out;
}

constexpr std::array<const byte *, kCount> kBitmaps = pointCells();

} // namespace

const BdfFontData kSysFontData = {
	"Clean",           // familyName
	"R",               // fontSlant
	6,                 // maxCharWidth
	12,                // fontHeight
	12,                // fontSize
	{6, 12, 0, -3},    // defaultBox
	9,                 // fontAscent
	0,                 // firstChar
	0,                 // defaultChar
	kCount,            // charCount
	kBitmaps.data(),   // glyphBitmaps
	nullptr,           // charAdvances
	nullptr,           // charBoxes
};

} // namespace Graphics
