// Writes BDF font texts for tests. The defaults give a valid minimal font (a
// 6 by 8 cell, ascent 6, descent 2, one glyph 'A'); a test changes only the
// fields it is about, adds raw lines where it needs broken syntax, or cuts
// the text. Everything is written in memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrin::test {

struct BdfGlyphSpec {
	std::string name = "A";
	std::optional<int> encoding = 65;
	std::optional<std::string> dwidth = "6 0"; // text after "DWIDTH "
	std::optional<std::string> bbx;            // text after "BBX "; none: the font's box
	bool hasBitmap = true;
	// Hex rows after "BITMAP"; 8 rows of one byte by default (a box).
	std::vector<std::string> rows = {"F8", "88", "88", "88", "88", "88", "F8", "00"};
	// Raw lines inserted before "ENDCHAR".
	std::vector<std::string> extraLines;
};

struct BdfFontFields {
	std::optional<std::string> familyName = "Test";
	std::optional<std::string> slant = "R";
	std::optional<std::string> pixelSize = "8";
	std::optional<std::string> boundingBox = "6 8 0 -2";
	std::optional<std::string> ascent = "6";
	std::optional<std::string> descent = "2";
	std::optional<std::string> defaultChar; // none: no DEFAULT_CHAR line
	std::vector<std::string> extraHeaderLines;
	std::vector<BdfGlyphSpec> glyphs = {BdfGlyphSpec()};
	bool newlineAfterEndFont = true;
};

std::string writeBdf(const BdfFontFields &fields);

// A glyph of the default shape with the given code and advance.
BdfGlyphSpec bdfGlyph(int encoding, int advance = 6);

} // namespace kestrin::test
