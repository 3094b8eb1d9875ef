// BDF text writer for tests.
#include "support/graphics/bdf_writer.h"

namespace kestrin::test {

std::string writeBdf(const BdfFontFields &fields) {
	std::string out = "STARTFONT 2.1\nFONT -test-font\nSIZE 8 75 75\n";
	// An empty optional drops the whole line, while a set one is written as it stands, so
	// malformed values reach the reader unchanged.
	if (fields.boundingBox)
		out += "FONTBOUNDINGBOX " + *fields.boundingBox + "\n";
	out += "STARTPROPERTIES 6\n";
	if (fields.familyName)
		out += "FAMILY_NAME \"" + *fields.familyName + "\"\n";
	if (fields.slant)
		out += "SLANT \"" + *fields.slant + "\"\n";
	if (fields.pixelSize)
		out += "PIXEL_SIZE " + *fields.pixelSize + "\n";
	if (fields.ascent)
		out += "FONT_ASCENT " + *fields.ascent + "\n";
	if (fields.descent)
		out += "FONT_DESCENT " + *fields.descent + "\n";
	if (fields.defaultChar)
		out += "DEFAULT_CHAR " + *fields.defaultChar + "\n";
	out += "ENDPROPERTIES\n";
	for (const std::string &line : fields.extraHeaderLines)
		out += line + "\n";
	// The count follows the glyph list, so it agrees with the STARTCHAR blocks written from that
	// list.
	out += "CHARS " + std::to_string(fields.glyphs.size()) + "\n";
	for (const BdfGlyphSpec &g : fields.glyphs) {
		out += "STARTCHAR " + g.name + "\n";
		if (g.encoding)
			out += "ENCODING " + std::to_string(*g.encoding) + "\n";
		out += "SWIDTH 500 0\n";
		if (g.dwidth)
			out += "DWIDTH " + *g.dwidth + "\n";
		if (g.bbx)
			out += "BBX " + *g.bbx + "\n";
		// Without hasBitmap the rows are skipped as well, even if the glyph has some.
		if (g.hasBitmap) {
			out += "BITMAP\n";
			for (const std::string &row : g.rows)
				out += row + "\n";
		}
		// These follow the bitmap rows directly, so an extra line can also act as a surplus row.
		for (const std::string &line : g.extraLines)
			out += line + "\n";
		out += "ENDCHAR\n";
	}
	out += "ENDFONT";
	if (fields.newlineAfterEndFont)
		out += "\n";
	return out;
}

// For example, bdfGlyph(66, 7) gives the name "g66", ENCODING 66 and DWIDTH "7 0", with the
// default rows and no BBX line.
BdfGlyphSpec bdfGlyph(int encoding, int advance) {
	BdfGlyphSpec g;
	g.name = "g" + std::to_string(encoding);
	g.encoding = encoding;
	g.dwidth = std::to_string(advance) + " 0";
	return g;
}

} // namespace kestrin::test
