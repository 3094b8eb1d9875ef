// Text layout shared by every font: widths, aligned drawing with ellipsis,
// bounding boxes and word wrapping, written once over byte and UTF-32
// strings; plus the 1-bit glyph kernel and the coverage-based glyph scaler.
// Fonts are reached only through their virtual operations, so kerning and
// glyph shapes stay theirs.
#include "graphics/font.h"

#include "common/fatal.h"
#include "common/util.h"
#include "graphics/surface.h"

namespace Graphics {

// Defined beside the managed surface: reports the area a string drawing
// touched as dirty.
void fontMarkDirty(ManagedSurface *dst, const Common::Rect &area);

namespace {

// The character code of position i: bytes unsigned, code points as they are.
inline uint32 charAt(const Common::String &s, uint32 i) { return (byte)s[i]; }
inline uint32 charAt(const Common::U32String &s, uint32 i) { return (uint32)s[i]; }

// The narrowing undoes charAt's unsigned widening: a byte 0xE9 is read as code 233 and stored
// again as the same byte.
inline void appendChar(Common::String &s, uint32 c) { s += (char)c; }
inline void appendChar(Common::U32String &s, uint32 c) { s += (char32_t)c; }

// Sums pen advances rather than inked pixels. Kerning depends on the previous character, with 0
// standing for none at the start; the drawing and bounding box loops start from the same 0, so
// measured and drawn positions agree. An empty string gives 0.
template<class StringType>
int stringWidth(const Font &font, const StringType &str) {
	int width = 0;
	uint32 last = 0;
	for (uint32 i = 0; i < str.size(); ++i) {
		const uint32 cur = charAt(str, i);
		width += font.getCharWidth(cur) + font.getKerningOffset(last, cur);
		last = cur;
	}
	return width;
}

// Keeps the start and the end of a string too wide for w and replaces its
// middle with "...". A trailing "..." of the text itself is dropped first so
// that the result never shows two ellipses.
template<class StringType>
StringType handleEllipsis(const Font &font, const StringType &input, int w) {
	StringType s = input;
	int width = stringWidth(font, s);
	const uint32 len = s.size();

	// Requiring more than three characters leaves a text that is nothing but "..." alone and keeps
	// the index subtractions from wrapping. Text that fits once its own dots are gone is returned
	// without any ellipsis.
	if (len > 3 && width > w && charAt(s, len - 1) == '.' && charAt(s, len - 2) == '.' && charAt(s, len - 3) == '.') {
		s.deleteLastChar();
		s.deleteLastChar();
		s.deleteLastChar();
		width = stringWidth(font, s);
	}
	if (width <= w)
		return s;

	StringType dots;
	appendChar(dots, '.');
	appendChar(dots, '.');
	appendChar(dots, '.');
	const int ellipsisWidth = stringWidth(font, dots);
	// Zero or negative when the field is no wider than the dots. No character of positive width
	// then enters the head, and a field narrower than the dots still gets them whole.
	const int halfWidth = (w - ellipsisWidth) / 2;

	StringType result;
	int running = 0;
	uint32 last = 0;
	uint32 i = 0;
	for (; i < s.size(); ++i) {
		const uint32 cur = charAt(s, i);
		const int charWidth = font.getCharWidth(cur) + font.getKerningOffset(last, cur);
		if (running + charWidth > halfWidth)
			break;
		running += charWidth;
		last = cur;
		appendChar(result, cur);
	}
	result += dots;

	// What must vanish after the head so that head, dots and tail fit. With 10-pixel characters,
	// no kerning, w = 100 and 15 characters: the half is 35, so the head keeps 3; the excess is
	// 150 + 30 - 100 = 80, so 8 are skipped and the last 4 stay, giving 10 characters or 100
	// pixels.
	int excess = width + ellipsisWidth - w;
	last = '.';
	for (; i < s.size() && excess > 0; ++i) {
		const uint32 cur = charAt(s, i);
		excess -= font.getCharWidth(cur) + font.getKerningOffset(last, cur);
		last = cur;
	}
	for (; i < s.size(); ++i)
		appendChar(result, charAt(s, i));
	return result;
}

// Moves the pen with the same alignment, kerning and right-edge test as drawStringImpl, so that
// the box matches what gets drawn; a change to either loop needs the same change in the other. If
// no glyph counts, the default rectangle is returned.
template<class StringType>
Common::Rect boundingBoxImpl(const Font &font, const StringType &str, int x, int y, int w, TextAlign align,
                             int deltax, bool useEllipsis) {
	if (w == 0) {
		if (useEllipsis)
			warning("Font::getBoundingBox: Requested ellipsis when no width was specified");
		if (align != kAlignLeft)
			warning("Font::getBoundingBox: Requested text alignment when no width was specified");
		// Both need a real width: against a width of 0, shortening would cut the text down to its
		// dots and right alignment would shift it left by its full length.
		useEllipsis = false;
		align = kAlignLeft;
	}

	const StringType text = useEllipsis ? handleEllipsis(font, str, w) : str;
	const int leftX = x;
	// A glyph box may end one pixel beyond the field: with x = 10 and w = 50 a right edge of 61
	// still counts. Without a width the limit is the largest int, so the loop runs through the
	// whole text.
	const int rightX = w ? (x + w + 1) : 0x7FFFFFFF;
	const int width = stringWidth(font, text);

	if (align == kAlignCenter)
		x = x + (w - width) / 2;
	else if (align == kAlignRight)
		x = x + w - width;
	x += deltax;

	// The first counted glyph replaces the box instead of extending it, which keeps the default
	// rectangle out of the union.
	bool first = true;
	Common::Rect bbox;
	uint32 last = 0;
	for (uint32 i = 0; i < text.size(); ++i) {
		const uint32 cur = charAt(text, i);
		x += font.getKerningOffset(last, cur);
		last = cur;

		Common::Rect charBox = font.getBoundingBox(cur);
		if (x + charBox.right > rightX)
			break;
		if (x + charBox.right >= leftX) {
			charBox.translate((int16)x, (int16)y);
			if (first) {
				bbox = charBox;
				first = false;
			} else {
				bbox.extend(charBox);
			}
		}
		x += font.getCharWidth(cur);
	}
	return bbox;
}

template<class SurfaceType, class StringType>
void drawStringImpl(const Font &font, SurfaceType *dst, const StringType &text, int x, int y, int w, uint32 color,
                    TextAlign align, int deltax, bool noWidthLimit, bool alpha) {
	assert(dst != 0);

	// Clamped at 0 so that glyphs ending left of the surface are skipped even when the field
	// itself starts at a negative x.
	const int leftX = MAX(x, 0);
	const int rightX = x + w + 1;
	const int width = stringWidth(font, text);

	if (align == kAlignCenter)
		x = x + (w - width) / 2;
	else if (align == kAlignRight)
		x = x + w - width;
	// Applied after both edges are fixed, so the offset slides the text inside a field that stays
	// where it is.
	x += deltax;

	uint32 last = 0;
	for (uint32 i = 0; i < text.size(); ++i) {
		const uint32 cur = charAt(text, i);
		x += font.getKerningOffset(last, cur);
		last = cur;

		const Common::Rect charBox = font.getBoundingBox(cur);
		// The first glyph past the right edge ends the drawing, whereas glyphs left of the field
		// are passed over while the pen still advances. Right-aligned text too wide for its field
		// therefore shows its end. noWidthLimit lifts just the right edge; w still governs the
		// alignment.
		if (!noWidthLimit && x + charBox.right > rightX)
			break;
		if (x + charBox.right >= leftX) {
			if (alpha)
				font.drawAlphaChar(dst, cur, x, y, color);
			else
				font.drawChar(dst, cur, x, y, color);
		}
		x += font.getCharWidth(cur);
	}
}

template<class StringType>
void drawPlain(const Font &font, Surface *dst, const StringType &str, int x, int y, int w, uint32 color,
               TextAlign align, int deltax, bool useEllipsis, bool noWidthLimit, bool alpha) {
	const StringType text = useEllipsis ? handleEllipsis(font, str, w) : str;
	drawStringImpl(font, dst, text, x, y, w, color, align, deltax, noWidthLimit, alpha);
}

template<class StringType>
void drawManaged(const Font &font, ManagedSurface *dst, const StringType &str, int x, int y, int w, uint32 color,
                 TextAlign align, int deltax, bool useEllipsis, bool noWidthLimit, bool alpha) {
	const StringType text = useEllipsis ? handleEllipsis(font, str, w) : str;
	drawStringImpl(font, dst, text, x, y, w, color, align, deltax, noWidthLimit, alpha);
	// The unshortened text is passed along with useEllipsis because getBoundingBox does the
	// shortening itself. A width of 0 reports no area.
	if (w != 0)
		fontMarkDirty(dst, font.getBoundingBox(str, x, y, w, align, deltax, useEllipsis, false));
}

// Collects wrapped lines and the widest width; add() hands the caller's
// line, flag and width back empty.
template<class StringType>
struct WordWrapper {
	Common::Array<StringType> &lines;
	Common::Array<bool> &lineContinuation;
	int widest;

	WordWrapper(Common::Array<StringType> &l, Common::Array<bool> &lc) : lines(l), lineContinuation(lc), widest(0) {}

	void clear() {
		lines.clear();
		lineContinuation.clear();
		widest = 0;
	}

	// The width is the caller's running total and is trusted as given, not measured again. All
	// three arguments are references, so their values must be stored before the resets.
	void add(StringType &line, bool &continued, int &width) {
		if (width > widest)
			widest = width;
		lines.push_back(line);
		lineContinuation.push_back(continued);
		line.clear();
		continued = false;
		width = 0;
	}
};

// A carriage return followed by a line feed, and a lone carriage return,
// both become one line feed.
template<class StringType>
StringType normalizeLineEnds(const StringType &str) {
	StringType out;
	for (uint32 i = 0; i < str.size(); ++i) {
		uint32 c = charAt(str, i);
		if (c == '\r') {
			if (i + 1 < str.size() && charAt(str, i + 1) == '\n')
				++i;
			c = '\n';
		}
		appendChar(out, c);
	}
	return out;
}

// Greedy wrapping: line holds text already settled, word the piece still being read, including the
// space before it. A word joins the line at the next space or at the end. With 10-pixel characters
// and a target of 50, "ab cdef" reaches 50 at the "d", so "ab" is stored, the space is dropped
// from " c", and the second line becomes "cdef". initWidth counts as already used on the first
// line.
template<class StringType>
int wordWrapImpl(const Font &font, const StringType &input, int maxWidth, Common::Array<StringType> &lines,
                 Common::Array<bool> &lineContinuation, int initWidth, uint32 mode) {
	WordWrapper<StringType> wrapper(lines, lineContinuation);
	const StringType str = normalizeLineEnds(input);

	int targetMaxLineWidth = maxWidth;
	if (mode & kWrapEvenLines) {
		int fullTextWidth = initWidth;
		uint32 last = 0;
		for (uint32 i = 0; i < str.size(); ++i) {
			uint32 c = charAt(str, i);
			if (c == '\n') {
				if (mode & kWrapOnNewlines) {
					// Explicit line breaks that are to be kept rule out balancing; mode is a local
					// copy, so the caller's value is unaffected.
					mode &= ~(uint32)kWrapEvenLines;
					break;
				}
				c = ' ';
			}
			fullTextWidth += font.getCharWidth(c) + font.getKerningOffset(last, c);
			last = c;
		}
		if (mode & kWrapEvenLines) {
			// Ten spaces of slack per line; when that slack alone is wider
			// than maxWidth no line count helps, and maxWidth is the target.
			const int slack = 10 * font.getCharWidth(' ');
			// Tries one more line each round until a share plus slack fits. With a text width of
			// 598, spaces of 4 and maxWidth 300, the targets are 640, 340 and then 240, which is
			// taken. The share falls to 0 at the latest when the line count passes the text width,
			// so the loop ends.
			for (int lineCount = 1;; ++lineCount) {
				const int share = (fullTextWidth + 2) / lineCount;
				targetMaxLineWidth = share + slack;
				if (targetMaxLineWidth <= maxWidth)
					break;
				if (share <= 0) {
					targetMaxLineWidth = maxWidth;
					break;
				}
			}
		}
	}

	// Empties the caller's arrays, so results of an earlier call do not accumulate.
	wrapper.clear();

	StringType line;
	StringType word;
	int lineWidth = initWidth;
	int wordWidth = 0;
	bool continued = false;
	uint32 last = 0;

	for (uint32 i = 0; i < str.size(); ++i) {
		uint32 c = charAt(str, i);
		if (c == '\n' && !(mode & kWrapOnNewlines))
			c = ' ';

		const int charWidth = font.getCharWidth(c) + font.getKerningOffset(last, c);
		last = c;
		const bool space = Common::isSpace((int)c);
		// Reaching the target already counts as too wide, so with 10-pixel characters and a target
		// of 50 a line takes four of them.
		bool wouldExceed = lineWidth + wordWidth + charWidth >= targetMaxLineWidth;
		// With this mode a space never ends a line by its width, so a run of spaces may carry the
		// line past the target.
		if ((mode & kWrapAllowTrailingSpace) && space)
			wouldExceed = false;

		if (space) {
			line += word;
			lineWidth += wordWidth;
			word.clear();
			wordWidth = 0;
			// The space or newline that ends a line is not stored. Two newlines in a row store an
			// empty line, which preserves blank lines. A space that does not end the line falls
			// through and starts the next word.
			if ((c == '\n' && (mode & kWrapOnNewlines)) || wouldExceed) {
				wrapper.add(line, continued, lineWidth);
				continue;
			}
		}

		if (wouldExceed) {
			// Only non-space characters get here, since a space that would exceed has already
			// ended its line. With a positive initWidth the line may still be empty: an empty
			// first line is then stored and the word moves down whole.
			if (lineWidth > 0) {
				wrapper.add(line, continued, lineWidth);
				// These spaces separated the word from the line just stored and must not indent
				// the new one. The width is measured afresh because the new first character also
				// loses its kerning.
				while (!word.empty() && Common::isSpace((int)charAt(word, 0))) {
					word.deleteChar(0);
					wordWidth = stringWidth(font, word);
				}
				// The word was nothing but spaces, so the current character opens the new line.
				// Its width is computed again with 0 as predecessor, since charWidth holds the
				// kerning against the dropped space.
				if (word.empty()) {
					wordWidth = font.getKerningOffset(0, c) + font.getCharWidth(c);
					appendChar(word, c);
					continue;
				}
			} else if (!word.empty()) {
				// The word alone is wider than a line: it is cut here.
				continued = true;
				wrapper.add(word, continued, wordWidth);
			}
		}

		// Also reached by a single character wider than the target when line and word are both
		// empty: it is accepted anyway, so the loop always moves forward.
		wordWidth += charWidth;
		appendChar(word, c);
	}

	line += word;
	lineWidth += wordWidth;
	// A trailing newline adds no further empty line, and empty text with initWidth 0 stores
	// nothing and returns 0.
	if (lineWidth > 0)
		wrapper.add(line, continued, lineWidth);

	return wrapper.widest;
}

} // namespace

// Resolves the direction-dependent alignments: start becomes right and end becomes left for
// right-to-left text. Other values pass through, and the layout code above tests just for center
// and right.
TextAlign convertTextAlignH(TextAlign align, bool rtl) {
	switch (align) {
	case kAlignStart:
		return rtl ? kAlignRight : kAlignLeft;
	case kAlignEnd:
		return rtl ? kAlignLeft : kAlignRight;
	default:
		return align;
	}
}

// Each glyph row starts on a new byte, highest bit leftmost, so a width of 10 takes two bytes per
// row. minX and maxX are inclusive glyph columns, and ptr must address the pixel for column minX,
// not column 0. The caller does the clipping, and T must match the surface's pixel size.
template<typename T>
void drawCharIntern(byte *ptr, uint pitch, const byte *src, int h, int width, int minX, int maxX, const T color) {
	byte data = 0;
	while (h-- > 0) {
		for (int x = 0; x < width; ++x) {
			if (!(x % 8))
				data = *src++;
			// Columns outside the range are still shifted through, which keeps the bits aligned
			// and src at the start of the next row.
			if (x >= minX && x <= maxX && (data & 0x80))
				reinterpret_cast<T *>(ptr)[x - minX] = color;
			data <<= 1;
		}
		ptr += pitch;
	}
}

// The template body lives in this source file, so other files can link only against the types
// instantiated here.
template void drawCharIntern<uint8>(byte *, uint, const byte *, int, int, int, int, const uint8);
template void drawCharIntern<uint16>(byte *, uint, const byte *, int, int, int, int, const uint16);
template void drawCharIntern<uint32>(byte *, uint, const byte *, int, int, int, int, const uint32);

// Built from advance width and font height, not from the glyph's set pixels.
Common::Rect Font::getBoundingBox(uint32 chr) const {
	return Common::Rect((int16)getCharWidth(chr), (int16)getFontHeight());
}

// Gives the glyph full alpha and the rest of its box the same color with zero alpha. With an alpha
// loss of 0 and a shift of 24 the mask is 0xFF000000. The fill must come first, and it replaces
// whatever the box held before.
void Font::drawAlphaChar(Surface *dst, uint32 chr, int x, int y, uint32 color) const {
	const uint32 alphaMask = ((uint32)0xFF >> dst->format.aLoss) << dst->format.aShift;
	Common::Rect box = getBoundingBox(chr);
	box.translate((int16)x, (int16)y);
	dst->fillRect(box, color & ~alphaMask);
	drawChar(dst, chr, x, y, color | alphaMask);
}

int Font::getStringWidth(const Common::String &str) const { return stringWidth(*this, str); }
int Font::getStringWidth(const Common::U32String &str) const { return stringWidth(*this, str); }

void Font::drawString(Surface *dst, const Common::String &str, int x, int y, int w, uint32 color, TextAlign align,
                      int deltax, bool useEllipsis, bool noWidthLimit) const {
	drawPlain(*this, dst, str, x, y, w, color, align, deltax, useEllipsis, noWidthLimit, false);
}
void Font::drawString(Surface *dst, const Common::U32String &str, int x, int y, int w, uint32 color,
                      TextAlign align, int deltax, bool useEllipsis, bool noWidthLimit) const {
	drawPlain(*this, dst, str, x, y, w, color, align, deltax, useEllipsis, noWidthLimit, false);
}
void Font::drawString(ManagedSurface *dst, const Common::String &str, int x, int y, int w, uint32 color,
                      TextAlign align, int deltax, bool useEllipsis, bool noWidthLimit) const {
	drawManaged(*this, dst, str, x, y, w, color, align, deltax, useEllipsis, noWidthLimit, false);
}
void Font::drawString(ManagedSurface *dst, const Common::U32String &str, int x, int y, int w, uint32 color,
                      TextAlign align, int deltax, bool useEllipsis, bool noWidthLimit) const {
	drawManaged(*this, dst, str, x, y, w, color, align, deltax, useEllipsis, noWidthLimit, false);
}

void Font::drawAlphaString(Surface *dst, const Common::String &str, int x, int y, int w, uint32 color,
                           TextAlign align, int deltax, bool useEllipsis, bool noWidthLimit) const {
	drawPlain(*this, dst, str, x, y, w, color, align, deltax, useEllipsis, noWidthLimit, true);
}
void Font::drawAlphaString(Surface *dst, const Common::U32String &str, int x, int y, int w, uint32 color,
                           TextAlign align, int deltax, bool useEllipsis, bool noWidthLimit) const {
	drawPlain(*this, dst, str, x, y, w, color, align, deltax, useEllipsis, noWidthLimit, true);
}
void Font::drawAlphaString(ManagedSurface *dst, const Common::String &str, int x, int y, int w, uint32 color,
                           TextAlign align, int deltax, bool useEllipsis, bool noWidthLimit) const {
	drawManaged(*this, dst, str, x, y, w, color, align, deltax, useEllipsis, noWidthLimit, true);
}
void Font::drawAlphaString(ManagedSurface *dst, const Common::U32String &str, int x, int y, int w, uint32 color,
                           TextAlign align, int deltax, bool useEllipsis, bool noWidthLimit) const {
	drawManaged(*this, dst, str, x, y, w, color, align, deltax, useEllipsis, noWidthLimit, true);
}

Common::Rect Font::getBoundingBox(const Common::String &str, int x, int y, const int w, TextAlign align, int deltax,
                                  bool useEllipsis, bool noWidthLimit) const {
	(void)noWidthLimit;
	return boundingBoxImpl(*this, str, x, y, w, align, deltax, useEllipsis);
}
Common::Rect Font::getBoundingBox(const Common::U32String &str, int x, int y, const int w, TextAlign align,
                                  int deltax, bool useEllipsis, bool noWidthLimit) const {
	(void)noWidthLimit;
	return boundingBoxImpl(*this, str, x, y, w, align, deltax, useEllipsis);
}

// The continuation flags are collected and thrown away, so callers of this overload cannot tell a
// cut word from an ordinary line end.
int Font::wordWrapText(const Common::String &str, int maxWidth, Common::Array<Common::String> &lines, int initWidth,
                       uint32 mode) const {
	Common::Array<bool> scratch;
	return wordWrapImpl(*this, str, maxWidth, lines, scratch, initWidth, mode);
}
int Font::wordWrapText(const Common::U32String &str, int maxWidth, Common::Array<Common::U32String> &lines,
                       int initWidth, uint32 mode) const {
	Common::Array<bool> scratch;
	return wordWrapImpl(*this, str, maxWidth, lines, scratch, initWidth, mode);
}
int Font::wordWrapText(const Common::U32String &str, int maxWidth, Common::Array<Common::U32String> &lines,
                       Common::Array<bool> &lineContinuation, int initWidth, uint32 mode) const {
	return wordWrapImpl(*this, str, maxWidth, lines, lineContinuation, initWidth, mode);
}

// Draws the glyph at source size, sums its coverage per target pixel and writes the thresholded
// result back as 0 or 1. The scratch surface needs one byte per pixel and room for both sizes. The
// map is read in rows of width but filled in rows of (int)(srcWidth * scale), so the two must be
// equal, and grayMapSize must cover all entries.
void Font::scaleSingleGlyph(Surface *scratch, int *grayMap, int grayMapSize, int width, int height, int xOffset,
                            int yOffset, int grayLevel, uint32 chr, int srcHeight, int srcWidth, float scale) const {
	scratch->fillRect(Common::Rect(0, 0, scratch->w, scratch->h), 0);
	drawChar(scratch, chr, xOffset, yOffset, 1);
	for (int i = 0; i < grayMapSize; ++i)
		grayMap[i] = 0;
	magnifyGray(scratch, grayMap, srcWidth, srcHeight, scale);
	// The scratch surface is overwritten only now, after its source pixels have been counted. A
	// fully covered entry holds srcWidth * srcHeight, so for an 8 x 8 source the maximum is 64 and
	// a grayLevel of 32 demands more than half.
	int *entry = grayMap;
	for (int row = 0; row < height; ++row) {
		for (int col = 0; col < width; ++col) {
			byte *pixel = static_cast<byte *>(scratch->getBasePtr(col, row));
			*pixel = (*entry++ > grayLevel) ? 1 : 0;
		}
	}
}

// Counts pixels of exactly 1, the color scaleSingleGlyph draws with; other values add nothing.
void Font::magnifyGray(Surface *surface, int *grayMap, int srcWidth, int srcHeight, float scale) {
	for (int y = 0; y < srcHeight; ++y) {
		for (int x = 0; x < srcWidth; ++x) {
			if (*static_cast<const byte *>(surface->getBasePtr(x, y)) == 1)
				countupScore(grayMap, x, y, srcWidth, srcHeight, scale);
		}
	}
}

// Integer units avoid rounding in the areas. With w = 4 and scale 1.5, newW is 6, and source
// column 1 spans units 6 to 12: it covers 2 units of target column 1 and 4 of column 2, together
// its full 6.
void Font::countupScore(int *grayMap, int x, int y, int w, int h, float scale) {
	const int newW = (int)((float)w * scale);
	const int newH = (int)((float)h * scale);
	// A source pixel spans newW x newH units of a grid in which a target
	// pixel spans w x h units; each target entry sums the covered area.
	const int x1 = x * newW;
	const int x2 = x1 + newW;
	const int y1 = y * newH;
	const int y2 = y1 + newH;
	// Start rounds down and end rounds up, so partly covered targets are included. The last source
	// pixel ends at h * newH, which keeps i below newH, and j likewise below newW. A target size
	// of 0 runs no iterations.
	for (int i = y1 / h; i < (y2 + h - 1) / h; ++i) {
		for (int j = x1 / w; j < (x2 + w - 1) / w; ++j) {
			const int coverX = MIN(x2, (j + 1) * w) - MAX(x1, j * w);
			const int coverY = MIN(y2, (i + 1) * h) - MAX(y1, i * h);
			grayMap[j + newW * i] += coverX * coverY;
		}
	}
}

} // namespace Graphics
