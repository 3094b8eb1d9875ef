// Glyphs of the proportional built-in font: capitals, digits and ascenders
// 9 rows above the baseline, an x-height of 7 rows and descenders of 3, each
// glyph with its own box and advance. Letters and digits are drawn here;
// accented letters are composed from them; the remaining symbols come from
// the fixed-width font's drawings, stretched to the taller rows and trimmed
// to their ink.
#include "graphics/fonts/fixed_font_art.h"
#include "graphics/fonts/glyph_art.h"
#include "graphics/fonts/system_fonts.h"

namespace Graphics {

namespace {

using namespace GlyphArt;

// Builds the whole font during compilation, so the record at the end only points into constant
// tables. A glyph array indexed by character code is filled in stages: converted fixed-font
// drawings, this file's own drawings, blanks, then accented letters, which need their bases in
// place. The finished array is measured and packed into one run of bytes. Three further passes
// over the same array derive the bitmap pointers, advances and boxes, so slot i means the same
// character in every table.
constexpr int kSansCount = 383;
// Serves both as the font's ascent and as the ceiling for marks in compose(). A capital fills rows
// 0 to 8, so a two-row mark with a gap would need 9 + 1 + 2 = 12 rows and sits directly on the
// letter instead, while a one-row macron needs 11 and keeps its gap.
constexpr int kAscent = 11;

// One hand-drawn glyph, with the same arguments that makeGlyph() takes. The bitmap's width and
// height are measured from the art, so only its position and advance are stated.
struct SansArt {
	uint16 code;
	int8 left;
	// Lowest art row relative to the baseline: g has ten rows from -3, so its top row is 6, level
	// with the other x-height letters.
	int8 bottom;
	// For example, B is 6 wide at left 0 and advances 7. Explicit values override this, as for A,
	// whose 8 columns advance 8.
	int8 advance; // 0: left + width + 1
	// Exactly one space between rows: an extra space would count as a blank row and make the glyph
	// taller. Glyph holds at most 16 rows and 16 columns.
	const char *rows;
};

// Entries replace the fixed font's drawing of the same code. Letters used as bases in
// kCompositions pass their shape, box and advance on to their accented forms, so editing one
// changes those too.
constexpr SansArt kSansArt[] = {
	{0, 1, 0, 9, "#.#.#.# ....... #.....# ....... #.....# ....... #.....# ....... #.#.#.#"},
	{48, 0, 0, 7, ".####. #....# #...## #..#.# #.#..# ##...# #....# #....# .####."},
	{49, 0, 0, 7, "..##.. .#.#.. #..#.. ...#.. ...#.. ...#.. ...#.. ...#.. ######"},
	{50, 0, 0, 7, ".####. #....# .....# ....#. ...#.. ..#... .#.... #..... ######"},
	{51, 0, 0, 7, ".####. #....# .....# .....# ..###. .....# .....# #....# .####."},
	{52, 0, 0, 7, "....#. ...##. ..#.#. .#..#. #...#. ###### ....#. ....#. ....#."},
	{53, 0, 0, 7, "###### #..... #..... #####. .....# .....# .....# #....# .####."},
	{54, 0, 0, 7, "..###. .#.... #..... #####. #....# #....# #....# #....# .####."},
	{55, 0, 0, 7, "###### .....# ....#. ....#. ...#.. ...#.. ..#... ..#... ..#..."},
	{56, 0, 0, 7, ".####. #....# #....# #....# .####. #....# #....# #....# .####."},
	{57, 0, 0, 7, ".####. #....# #....# #....# .##### .....# .....# ....#. .###.."},
	{65, 0, 0, 8, "...##... ...##... ..#..#.. ..#..#.. .#....#. .######. #......# #......# #......#"},
	{66, 0, 0, 0, "#####. #....# #....# #....# #####. #....# #....# #....# #####."},
	{67, 0, 0, 0, "..####. .#....# #...... #...... #...... #...... #...... .#....# ..####."},
	{68, 0, 0, 0, "#####.. #....#. #.....# #.....# #.....# #.....# #.....# #....#. #####.."},
	{69, 0, 0, 0, "###### #..... #..... #..... #####. #..... #..... #..... ######"},
	{70, 0, 0, 0, "###### #..... #..... #..... #####. #..... #..... #..... #....."},
	{71, 0, 0, 0, "..####. .#....# #...... #...... #..#### #.....# #.....# .#....# ..####."},
	{72, 0, 0, 0, "#.....# #.....# #.....# #.....# ####### #.....# #.....# #.....# #.....#"},
	{73, 1, 0, 3, "# # # # # # # # #"},
	{74, 0, 0, 0, "....# ....# ....# ....# ....# ....# #...# #...# .###."},
	{75, 0, 0, 0, "#....#. #...#.. #..#... #.#.... ##..... #.#.... #..#... #...#.. #....#."},
	{76, 0, 0, 0, "#..... #..... #..... #..... #..... #..... #..... #..... ######"},
	{77, 0, 0, 0, "#.......# ##.....## #.#...#.# #.#...#.# #..#.#..# #..#.#..# #...#...# #...#...# #.......#"},
	{78, 0, 0, 0, "#.....# ##....# #.#...# #.#...# #..#..# #...#.# #...#.# #....## #.....#"},
	{79, 0, 0, 0, "..####.. .#....#. #......# #......# #......# #......# #......# .#....#. ..####.."},
	{80, 0, 0, 0, "#####. #....# #....# #....# #####. #..... #..... #..... #....."},
	{81, 0, 0, 0, "..####.. .#....#. #......# #......# #......# #...#..# #....#.# .#....#. ..####.#"},
	{82, 0, 0, 0, "#####.. #....#. #....#. #....#. #####.. #...#.. #....#. #....#. #.....#"},
	{83, 0, 0, 0, ".####. #....# #..... #..... .####. .....# .....# #....# .####."},
	{84, 0, 0, 0, "####### ...#... ...#... ...#... ...#... ...#... ...#... ...#... ...#..."},
	{85, 0, 0, 0, "#.....# #.....# #.....# #.....# #.....# #.....# #.....# .#...#. ..###.."},
	{86, 0, 0, 0, "#.....# #.....# .#...#. .#...#. .#...#. ..#.#.. ..#.#.. ...#... ...#..."},
	{87, 0, 0, 0, "#.......# #.......# #...#...# #...#...# .#.#.#.#. .#.#.#.#. .#.#.#.#. ..#...#.. ..#...#.."},
	{88, 0, 0, 0, "#.....# .#...#. .#...#. ..#.#.. ...#... ..#.#.. .#...#. .#...#. #.....#"},
	{89, 0, 0, 0, "#.....# .#...#. .#...#. ..#.#.. ...#... ...#... ...#... ...#... ...#..."},
	{90, 0, 0, 0, "####### ......# .....#. ....#.. ...#... ..#.... .#..... #...... #######"},
	{97, 0, 0, 0, ".####. .....# .....# .##### #....# #...## .###.#"},
	{98, 0, 0, 0, "#..... #..... #.###. ##...# #....# #....# #....# ##...# #.###."},
	{99, 0, 0, 0, ".###. #...# #.... #.... #.... #...# .###."},
	{100, 0, 0, 0, ".....# .....# .###.# #...## #....# #....# #....# #...## .###.#"},
	{101, 0, 0, 0, ".####. #....# #....# ###### #..... #....# .####."},
	{102, 0, 0, 0, "..## .#.. .#.. #### .#.. .#.. .#.. .#.. .#.."},
	{103, 0, -3, 0, ".###.# #...## #....# #....# #....# #...## .###.# .....# #....# .####."},
	{104, 0, 0, 0, "#..... #..... #.###. ##...# #....# #....# #....# #....# #....#"},
	{105, 0, 0, 3, ".# .. ## .# .# .# .# .# .#"},
	{106, -1, -3, 3, "..# ... .## ..# ..# ..# ..# ..# ..# ..# ..# ##."},
	{107, 0, 0, 0, "#..... #..... #...#. #..#.. #.#... ##.... #.#... #..#.. #...#."},
	{108, 1, 0, 3, "# # # # # # # # #"},
	{109, 0, 0, 11, "#.###..##. ##...##..# #....#...# #....#...# #....#...# #....#...# #....#...#"},
	{110, 0, 0, 0, "#.###. ##...# #....# #....# #....# #....# #....#"},
	{111, 0, 0, 0, ".####. #....# #....# #....# #....# #....# .####."},
	{112, 0, -3, 0, "#.###. ##...# #....# #....# #....# ##...# #.###. #..... #..... #....."},
	{113, 0, -3, 0, ".###.# #...## #....# #....# #....# #...## .###.# .....# .....# .....#"},
	{114, 0, 0, 0, "#.## ##.. #... #... #... #... #..."},
	{115, 0, 0, 0, ".#### #.... #.... .###. ....# ....# ####."},
	{116, 0, 0, 0, ".#.. .#.. #### .#.. .#.. .#.. .#.. .#.. ..##"},
	{117, 0, 0, 0, "#....# #....# #....# #....# #....# #...## .###.#"},
	{118, 0, 0, 0, "#.....# #.....# .#...#. .#...#. ..#.#.. ..#.#.. ...#..."},
	{119, 0, 0, 0, "#...#...# #...#...# #...#...# .#.#.#.#. .#.#.#.#. ..#...#.. ..#...#.."},
	{120, 0, 0, 0, "#....# .#..#. ..##.. ..##.. ..##.. .#..#. #....#"},
	{121, 0, -3, 0, "#.....# #.....# .#...#. .#...#. ..#.#.. ..#.#.. ...#... ...#... ..#.... ##....."},
	{122, 0, 0, 0, "###### ....#. ...#.. ..#... .#.... #..... ######"},
	{175, 0, 8, 0, "#####"},
	{198, 1, 0, 13, "....####### ...#.#..... ...#.#..... ..#..#..... ..#..###### .######.... .#...#..... #....#..... #....######"},
	{230, 0, 0, 11, ".###..###. ....##...# ....#....# .######### #...#..... #...##...# .###..###."},
	{305, 0, 0, 3, "## .# .# .# .# .# .#"},
	{338, 1, 0, 13, "..######### .#....#.... #.....#.... #.....#.... #.....##### #.....#.... #.....#.... .#....#.... ..#########"},
	{339, 0, 0, 11, ".####.###. #....#...# #....#...# #....##### #....#.... #....#...# .####.###."},
};

// Marks are drawn without side padding because compose() centres them by their measured width: a
// 3-wide circumflex over the 6-wide a starts at column (6 - 3) / 2 = 1.
constexpr const char *sansMarkArt(Mark m) {
	switch (m) {
	case kGrave: return "#. .#";
	case kAcute: return ".# #.";
	case kCircumflex: return ".#. #.#";
	case kTilde: return ".#.# #.#.";
	case kDiaeresis: return "#.#";
	case kRing: return "## ##";
	case kMacron: return "###";
	case kBreve: return "#..# .##.";
	case kDotAbove: return "#";
	case kDoubleAcute: return ".#.# #.#.";
	case kCaron: return "#.# .#.";
	case kCedilla: return ".#. ..# ##.";
	case kOgonek: return "#.. .##";
	// The blank top row is the gap under the letter, since compose() puts marks below directly
	// against the base. On a letter standing on the baseline the box reaches row -5.
	case kCommaBelow: return ".. .# .# .# #.";
	default: return "#";
	}
}

// Rows above the baseline that a row d of the fixed font's cell (d = 0 just
// above the baseline) becomes: rows 1 and 3 are doubled, so the fixed
// font's x-height of 5 and capital height of 7 become 7 and 9.
constexpr int stretchedRows(int d, int *out) {
	// Rows at and below the baseline keep their position, so descenders are not lengthened.
	if (d <= 0) {
		out[0] = d;
		return 1;
	}
	// Indexed by d, which must not exceed 8. The jumps from 1 to 3 and from 4 to 6 leave room for
	// the second copies of rows 1 and 3.
	constexpr int firstOf[] = {0, 1, 3, 4, 6, 7, 8, 9, 10};
	out[0] = firstOf[d];
	if (d == 1 || d == 3) {
		out[1] = firstOf[d] + 1;
		return 2;
	}
	return 1;
}

// Redraws a fixed-cell glyph on the taller grid, then crops it to its ink, which turns a
// fixed-width drawing into a proportional one.
constexpr Glyph fromFixedArt(const CellArt &a) {
	// Ink by row above the baseline (-3 to 10) and column 0 to 5.
	bool ink[14][6] = {};
	const auto masks = artMasks<12>(a.rows);
	for (int i = 0; i < 12 && a.top + i < 12; ++i) {
		// Cell row 8 is the one just above the baseline. A capital's top at cell row 2 gives d = 6
		// and lands on row 8, the ninth row; cell row 11 gives -3, which is index 0 of ink.
		const int d = 8 - (a.top + i);
		int ys[2] = {0, 0};
		const int n = stretchedRows(d, ys);
		for (int k = 0; k < n; ++k)
			for (int x = 0; x < 6; ++x)
				if (masks[i] & (0x8000 >> x))
					ink[ys[k] + 3][x] = true;
	}
	// The limits start inverted, so the first inked pixel sets all four and maxX stays -1 when
	// there is none.
	int minX = 6, maxX = -1, minY = 14, maxY = -1;
	for (int y = 0; y < 14; ++y)
		for (int x = 0; x < 6; ++x)
			if (ink[y][x]) {
				minX = x < minX ? x : minX;
				maxX = x > maxX ? x : maxX;
				minY = y < minY ? y : minY;
				maxY = y > maxY ? y : maxY;
			}
	// Art without ink becomes a blank glyph that is still present, so it advances the pen instead
	// of falling back to the default character.
	if (maxX < 0)
		return makeGlyph(".", 0, 0, 4);

	Glyph g;
	g.present = true;
	g.left = 0;
	// Undoes the offset of 3 that keeps the row indices of ink non-negative.
	g.bottom = minY - 3;
	g.width = maxX - minX + 1;
	g.height = maxY - minY + 1;
	g.advance = g.width + 1;
	// Thin strokes get a blank column on either side.
	if (g.width == 1) {
		g.left = 1;
		g.advance = 3;
	}
	// Glyph rows run top down while ink runs bottom up, and column minX moves to bit 15.
	for (int row = 0; row < g.height; ++row) {
		const int y = maxY - row;
		for (int x = minX; x <= maxX; ++x)
			if (ink[y][x])
				g.rows[row] |= (uint16)(0x8000 >> (x - minX));
	}
	return g;
}

constexpr bool isDrawn(uint16 code) {
	for (const SansArt &a : kSansArt)
		if (a.code == code)
			return true;
	return false;
}

// The order of the stages matters: later ones overwrite earlier ones, and compositions read glyphs
// that must already be final.
constexpr std::array<Glyph, kSansCount> buildGlyphs() {
	std::array<Glyph, kSansCount> glyphs{};
	for (const CellArt &a : kFixedArt)
		if (a.code < kSansCount && !isDrawn(a.code))
			glyphs[a.code] = fromFixedArt(a);
	for (const SansArt &a : kSansArt)
		glyphs[a.code] = makeGlyph(a.rows, a.left, a.bottom, a.advance);
	// Spaces have a one-pixel box without ink.
	glyphs[32] = makeGlyph(".", 0, 0, 4);
	glyphs[160] = makeGlyph(".", 0, 0, 4);
	for (const Composition &c : kCompositions) {
		if (c.code >= kSansCount)
			continue;
		// Position and advance are placeholders: compose() works out the mark's place and takes
		// the advance from the base.
		Glyph mark = makeGlyph(sansMarkArt(c.mark), 0, 0, 0);
		// No base in the table is itself a composed code, so the order of its entries does not
		// matter.
		const Glyph &base = glyphs[c.base];
		glyphs[c.code] = compose(base, mark, c.mark, kAscent);
	}
	return glyphs;
}

constexpr std::array<Glyph, kSansCount> kGlyphsAll = buildGlyphs();
// Has to be a constant because it sizes the packed array through a template argument.
constexpr int kTotalBytes = totalBytes<kSansCount>(kGlyphsAll);
constexpr std::array<byte, kTotalBytes> kSansBitmapBytes = packBitmaps<kTotalBytes, kSansCount>(kGlyphsAll);

// Walks the slots in the same order and with the same bytesOf() steps as packBitmaps(); if the two
// differed, later glyphs would point into the wrong bitmap. A 9-row A takes 9 bytes, a 9-wide M
// takes 18. Absent slots stay null, which marks them as having no glyph.
constexpr std::array<const byte *, kSansCount> pointGlyphs() {
	std::array<const byte *, kSansCount> out{};
	int at = 0;
	for (int i = 0; i < kSansCount; ++i) {
		if (!kGlyphsAll[i].present)
			continue;
		out[i] = kSansBitmapBytes.data() + at;
		at += bytesOf(kGlyphsAll[i]);
	}
	return out;
}

constexpr std::array<byte, kSansCount> advancesOf() {
	std::array<byte, kSansCount> out{};
	for (int i = 0; i < kSansCount; ++i)
		out[i] = kGlyphsAll[i].present ? (byte)kGlyphsAll[i].advance : 0;
	return out;
}

// Left and bottom can be negative, as for j with -1 and -3, hence the signed casts. Absent slots
// keep an empty box.
constexpr std::array<BdfBoundingBox, kSansCount> boxesOf() {
	std::array<BdfBoundingBox, kSansCount> out{};
	for (int i = 0; i < kSansCount; ++i) {
		const Glyph &g = kGlyphsAll[i];
		if (g.present)
			out[i] = BdfBoundingBox{(uint8)g.width, (uint8)g.height, (int8)g.left, (int8)g.bottom};
	}
	return out;
}

constexpr std::array<const byte *, kSansCount> kSansBitmaps = pointGlyphs();
constexpr std::array<byte, kSansCount> kAdvances = advancesOf();
constexpr std::array<BdfBoundingBox, kSansCount> kBoxes = boxesOf();

} // namespace

// The first code is 0, so codes are used directly as slots, as buildGlyphs() assumes. The maximum
// width is entered by hand and has to follow the widest advance, now the 13 of codes 198 and 338.
const BdfFontData kSysFontBigData = {
	"Sans",            // familyName
	"R",               // fontSlant
	13,                // maxCharWidth
	12,                // fontHeight
	14,                // fontSize
	{15, 20, -2, -5},  // defaultBox
	kAscent,           // fontAscent
	0,                 // firstChar
	0,                 // defaultChar
	kSansCount,            // charCount
	kSansBitmaps.data(),   // glyphBitmaps
	kAdvances.data(),  // charAdvances
	kBoxes.data(),     // charBoxes
};

} // namespace Graphics
