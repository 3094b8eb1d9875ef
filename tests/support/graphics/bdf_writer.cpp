// BDF text writer for tests.
#include "support/graphics/bdf_writer.h"

namespace kestrin::test {

std::string writeBdf(const BdfFontSpec &spec) {
	std::string out = "STARTFONT 2.1\nFONT -test-font\nSIZE 8 75 75\n";
	if (spec.boundingBox)
		out += "FONTBOUNDINGBOX " + *spec.boundingBox + "\n";
	out += "STARTPROPERTIES 6\n";
	if (spec.familyName)
		out += "FAMILY_NAME \"" + *spec.familyName + "\"\n";
	if (spec.slant)
		out += "SLANT \"" + *spec.slant + "\"\n";
	if (spec.pixelSize)
		out += "PIXEL_SIZE " + *spec.pixelSize + "\n";
	if (spec.ascent)
		out += "FONT_ASCENT " + *spec.ascent + "\n";
	if (spec.descent)
		out += "FONT_DESCENT " + *spec.descent + "\n";
	if (spec.defaultChar)
		out += "DEFAULT_CHAR " + *spec.defaultChar + "\n";
	out += "ENDPROPERTIES\n";
	for (const std::string &line : spec.extraHeaderLines)
		out += line + "\n";
	out += "CHARS " + std::to_string(spec.glyphs.size()) + "\n";
	for (const BdfGlyphSpec &g : spec.glyphs) {
		out += "STARTCHAR " + g.name + "\n";
		if (g.encoding)
			out += "ENCODING " + std::to_string(*g.encoding) + "\n";
		out += "SWIDTH 500 0\n";
		if (g.dwidth)
			out += "DWIDTH " + *g.dwidth + "\n";
		if (g.bbx)
			out += "BBX " + *g.bbx + "\n";
		if (g.hasBitmap) {
			out += "BITMAP\n";
			for (const std::string &row : g.rows)
				out += row + "\n";
		}
		for (const std::string &line : g.extraLines)
			out += line + "\n";
		out += "ENDCHAR\n";
	}
	out += "ENDFONT";
	if (spec.newlineAfterEndFont)
		out += "\n";
	return out;
}

BdfGlyphSpec bdfGlyph(int encoding, int advance) {
	BdfGlyphSpec g;
	g.name = "g" + std::to_string(encoding);
	g.encoding = encoding;
	g.dwidth = std::to_string(advance) + " 0";
	return g;
}

} // namespace kestrin::test
