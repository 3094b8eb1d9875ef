// Compile-time glyph drawing for the built-in fonts: glyphs are written as
// readable rows of '#' (ink) and '.' (blank), accented letters are composed
// from a base letter and a mark, and the results are packed at compile time
// into the 1-bit bitmap tables of a BdfFontData record, so the fonts live in
// read-only data. Only the built-in font sources include this.
#ifndef GRAPHICS_FONTS_GLYPH_ART_H
#define GRAPHICS_FONTS_GLYPH_ART_H

#include <array>

#include "common/types.h"

namespace Graphics {
namespace GlyphArt {

// Diacritic marks that accented letters are built from.
enum Mark {
	kNoMark,
	kGrave,
	kAcute,
	kCircumflex,
	kTilde,
	kDiaeresis,
	kRing,
	kMacron,
	kBreve,
	kDotAbove,
	kDoubleAcute,
	kCaron,
	kCedilla,    // below
	kOgonek,     // below, at the right
	kCommaBelow, // below
};

constexpr bool isBelow(Mark m) { return m == kCedilla || m == kOgonek || m == kCommaBelow; }

// One accented letter: its code, the code of its base letter and its mark.
struct Composition {
	uint16 code;
	uint16 base;
	Mark mark;
};

// Every accented letter of the Latin-1 supplement and Latin Extended-A that
// both fonts build from a base letter. The lower-case i's take the dotless
// i (305) as their base.
inline constexpr Composition kCompositions[] = {
	{192, 'A', kGrave}, {193, 'A', kAcute}, {194, 'A', kCircumflex}, {195, 'A', kTilde},
	{196, 'A', kDiaeresis}, {197, 'A', kRing}, {199, 'C', kCedilla}, {200, 'E', kGrave},
	{201, 'E', kAcute}, {202, 'E', kCircumflex}, {203, 'E', kDiaeresis}, {204, 'I', kGrave},
	{205, 'I', kAcute}, {206, 'I', kCircumflex}, {207, 'I', kDiaeresis}, {209, 'N', kTilde},
	{210, 'O', kGrave}, {211, 'O', kAcute}, {212, 'O', kCircumflex}, {213, 'O', kTilde},
	{214, 'O', kDiaeresis}, {217, 'U', kGrave}, {218, 'U', kAcute}, {219, 'U', kCircumflex},
	{220, 'U', kDiaeresis}, {221, 'Y', kAcute}, {224, 'a', kGrave}, {225, 'a', kAcute},
	{226, 'a', kCircumflex}, {227, 'a', kTilde}, {228, 'a', kDiaeresis}, {229, 'a', kRing},
	{231, 'c', kCedilla}, {232, 'e', kGrave}, {233, 'e', kAcute}, {234, 'e', kCircumflex},
	{235, 'e', kDiaeresis}, {236, 305, kGrave}, {237, 305, kAcute}, {238, 305, kCircumflex},
	{239, 305, kDiaeresis}, {241, 'n', kTilde}, {242, 'o', kGrave}, {243, 'o', kAcute},
	{244, 'o', kCircumflex}, {245, 'o', kTilde}, {246, 'o', kDiaeresis}, {249, 'u', kGrave},
	{250, 'u', kAcute}, {251, 'u', kCircumflex}, {252, 'u', kDiaeresis}, {253, 'y', kAcute},
	{255, 'y', kDiaeresis},
	{256, 'A', kMacron}, {257, 'a', kMacron}, {258, 'A', kBreve}, {259, 'a', kBreve},
	{260, 'A', kOgonek}, {261, 'a', kOgonek}, {262, 'C', kAcute}, {263, 'c', kAcute},
	{264, 'C', kCircumflex}, {265, 'c', kCircumflex}, {266, 'C', kDotAbove}, {267, 'c', kDotAbove},
	{268, 'C', kCaron}, {269, 'c', kCaron}, {270, 'D', kCaron}, {271, 'd', kCaron},
	{274, 'E', kMacron}, {275, 'e', kMacron}, {276, 'E', kBreve}, {277, 'e', kBreve},
	{278, 'E', kDotAbove}, {279, 'e', kDotAbove}, {280, 'E', kOgonek}, {281, 'e', kOgonek},
	{282, 'E', kCaron}, {283, 'e', kCaron}, {284, 'G', kCircumflex}, {285, 'g', kCircumflex},
	{286, 'G', kBreve}, {287, 'g', kBreve}, {288, 'G', kDotAbove}, {289, 'g', kDotAbove},
	{290, 'G', kCommaBelow}, {291, 'g', kAcute}, {292, 'H', kCircumflex}, {293, 'h', kCircumflex},
	{296, 'I', kTilde}, {297, 305, kTilde}, {298, 'I', kMacron}, {299, 305, kMacron},
	{300, 'I', kBreve}, {301, 305, kBreve}, {302, 'I', kOgonek}, {303, 'i', kOgonek},
	{304, 'I', kDotAbove}, {308, 'J', kCircumflex}, {309, 'j', kCircumflex}, {310, 'K', kCommaBelow},
	{311, 'k', kCommaBelow}, {313, 'L', kAcute}, {314, 'l', kAcute}, {315, 'L', kCommaBelow},
	{316, 'l', kCommaBelow}, {317, 'L', kCaron}, {318, 'l', kCaron}, {323, 'N', kAcute},
	{324, 'n', kAcute}, {325, 'N', kCommaBelow}, {326, 'n', kCommaBelow}, {327, 'N', kCaron},
	{328, 'n', kCaron}, {332, 'O', kMacron}, {333, 'o', kMacron}, {334, 'O', kBreve},
	{335, 'o', kBreve}, {336, 'O', kDoubleAcute}, {337, 'o', kDoubleAcute}, {340, 'R', kAcute},
	{341, 'r', kAcute}, {342, 'R', kCommaBelow}, {343, 'r', kCommaBelow}, {344, 'R', kCaron},
	{345, 'r', kCaron}, {346, 'S', kAcute}, {347, 's', kAcute}, {348, 'S', kCircumflex},
	{349, 's', kCircumflex}, {350, 'S', kCedilla}, {351, 's', kCedilla}, {352, 'S', kCaron},
	{353, 's', kCaron}, {354, 'T', kCedilla}, {355, 't', kCedilla}, {356, 'T', kCaron},
	{357, 't', kCaron}, {360, 'U', kTilde}, {361, 'u', kTilde}, {362, 'U', kMacron},
	{363, 'u', kMacron}, {364, 'U', kBreve}, {365, 'u', kBreve}, {366, 'U', kRing},
	{367, 'u', kRing}, {368, 'U', kDoubleAcute}, {369, 'u', kDoubleAcute}, {370, 'U', kOgonek},
	{371, 'u', kOgonek}, {372, 'W', kCircumflex}, {373, 'w', kCircumflex}, {374, 'Y', kCircumflex},
	{375, 'y', kCircumflex}, {376, 'Y', kDiaeresis}, {377, 'Z', kAcute}, {378, 'z', kAcute},
	{379, 'Z', kDotAbove}, {380, 'z', kDotAbove}, {381, 'Z', kCaron}, {382, 'z', kCaron},
};

// Art: rows separated by single spaces, top row first; '#' is ink.
constexpr int artRows(const char *art) {
	int rows = 1;
	for (const char *p = art; *p; ++p)
		rows += (*p == ' ');
	return rows;
}

constexpr int artWidth(const char *art) {
	int widest = 0, current = 0;
	for (const char *p = art;; ++p) {
		if (*p == ' ' || !*p) {
			widest = current > widest ? current : widest;
			current = 0;
			if (!*p)
				break;
		} else {
			++current;
		}
	}
	return widest;
}

// Row masks of the art, column 0 at bit 15.
template<int N>
constexpr std::array<uint16, N> artMasks(const char *art) {
	std::array<uint16, N> rows{};
	int row = 0, column = 0;
	for (const char *p = art; *p && row < N; ++p) {
		if (*p == ' ') {
			++row;
			column = 0;
			continue;
		}
		if (*p == '#' && column < 16)
			rows[row] |= (uint16)(0x8000 >> column);
		++column;
	}
	return rows;
}

// A glyph in pen coordinates: `bottom` is the lowest row above the baseline
// (negative below it), `left` the first column relative to the pen.
struct Glyph {
	bool present = false;
	int left = 0, bottom = 0, width = 0, height = 0, advance = 0;
	std::array<uint16, 16> rows{}; // top row first, column 0 at bit 15
};

constexpr Glyph makeGlyph(const char *art, int left, int bottom, int advance) {
	Glyph g;
	g.present = true;
	g.left = left;
	g.bottom = bottom;
	g.width = artWidth(art);
	g.height = artRows(art);
	g.advance = advance ? advance : left + g.width + 1;
	g.rows = artMasks<16>(art);
	return g;
}

// Ink of g at pen column x and baseline row y (y = 0 is the row just above
// the baseline).
constexpr bool inkAt(const Glyph &g, int x, int y) {
	const int column = x - g.left;
	const int row = g.bottom + g.height - 1 - y;
	if (column < 0 || column >= g.width || row < 0 || row >= g.height)
		return false;
	return (g.rows[row] & (0x8000 >> column)) != 0;
}

// Places mark above or below the base, centred on its box (an ogonek at its
// right edge); the box grows to hold both. A mark above keeps one blank row
// between itself and the letter unless that would reach past the ascent.
constexpr Glyph compose(const Glyph &base, Glyph mark, Mark kind, int ascent) {
	if (isBelow(kind)) {
		mark.bottom = base.bottom - mark.height;
	} else {
		const int top = base.bottom + base.height;
		mark.bottom = (top + 1 + mark.height <= ascent) ? top + 1 : top;
	}
	mark.left = (kind == kOgonek) ? base.left + base.width - mark.width : base.left + (base.width - mark.width) / 2;

	Glyph out;
	out.present = true;
	out.left = base.left < mark.left ? base.left : mark.left;
	const int right = base.left + base.width > mark.left + mark.width ? base.left + base.width : mark.left + mark.width;
	out.bottom = base.bottom < mark.bottom ? base.bottom : mark.bottom;
	const int top = base.bottom + base.height > mark.bottom + mark.height ? base.bottom + base.height
	                                                                       : mark.bottom + mark.height;
	out.width = right - out.left;
	out.height = top - out.bottom;
	out.advance = base.advance;
	for (int row = 0; row < out.height && row < 16; ++row) {
		const int y = out.bottom + out.height - 1 - row;
		for (int column = 0; column < out.width && column < 16; ++column) {
			const int x = out.left + column;
			if (inkAt(base, x, y) || inkAt(mark, x, y))
				out.rows[row] |= (uint16)(0x8000 >> column);
		}
	}
	return out;
}

constexpr int bytesOf(const Glyph &g) { return g.present ? g.height * ((g.width + 7) / 8) : 0; }

// The packed bitmap bytes of all glyphs, slot after slot.
template<int Total, int Count>
constexpr std::array<byte, Total> packBitmaps(const std::array<Glyph, Count> &glyphs) {
	std::array<byte, Total> out{};
	int at = 0;
	for (int i = 0; i < Count; ++i) {
		const Glyph &g = glyphs[i];
		if (!g.present)
			continue;
		const int bytesPerRow = (g.width + 7) / 8;
		for (int row = 0; row < g.height; ++row) {
			out[at + row * bytesPerRow] = (byte)(g.rows[row] >> 8);
			if (bytesPerRow > 1)
				out[at + row * bytesPerRow + 1] = (byte)(g.rows[row] & 0xFF);
		}
		at += bytesOf(g);
	}
	return out;
}

template<int Count>
constexpr int totalBytes(const std::array<Glyph, Count> &glyphs) {
	int total = 0;
	for (int i = 0; i < Count; ++i)
		total += bytesOf(glyphs[i]);
	return total;
}

} // namespace GlyphArt
} // namespace Graphics

#endif
