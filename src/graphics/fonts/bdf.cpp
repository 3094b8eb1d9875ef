// BDF fonts: glyph metrics and drawing, the BDF text reader, the binary font
// cache and the scaler. Everything that comes from a file is checked before
// it sizes a buffer or indexes a table; failures warn and return null.
//
// Cache file layout (numbers big-endian):
//   0   4  magic "VLFC"
//   4   4  version, 1
//   8   2  maxCharWidth
//   10  1  fontHeight
//   11  4  defaultBox width, height, xOffset (signed), yOffset (signed)
//   15  1  fontAscent
//   16  2  firstChar
//   18  2  defaultChar (signed, so -1 survives)
//   20  2  charCount
//   22  …  per slot: 4-byte size, then that many bitmap bytes (0: no glyph)
//   …   1  0xFF when charCount advance bytes follow, else 0
//   …   1  0xFF when charCount boxes (4 bytes each) follow, else 0
#include "graphics/fonts/bdf.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "common/fatal.h"
#include "common/file.h"
#include "graphics/surface.h"

namespace Graphics {

// The record's pointers are taken over as they are, without copying the tables. With
// DisposeAfterUse::YES the destructor deletes them, so each one must come from new[] and have no
// other owner.
BdfFont::BdfFont(const BdfFontData &data, DisposeAfterUse::Flag dispose) : _data(data), _dispose(dispose) {}

// Without DisposeAfterUse::YES the tables belong to someone else and stay untouched. Otherwise
// each slot's bitmap goes before the array that holds the pointers; empty slots are null, which
// delete[] accepts.
BdfFont::~BdfFont() {
	if (_dispose != DisposeAfterUse::YES)
		return;
	if (_data.glyphBitmaps) {
		for (uint32 i = 0; i < _data.charCount; ++i)
			delete[] _data.glyphBitmaps[i];
	}
	delete[] _data.glyphBitmaps;
	delete[] _data.charAdvances;
	delete[] _data.charBoxes;
	delete[] _data.familyName;
	delete[] _data.fontSlant;
}

// Turns a character code into a table slot. With firstChar 32 and 95 slots, 65 gives slot 33. A
// code outside the range, or one whose slot holds no bitmap, gives the default character's slot.
// That slot is not checked here: defaultChar -1 with firstChar 32 gives -33, so callers must test
// the range before indexing.
int BdfFont::mapToIndex(uint32 chr) const {
	const uint32 first = (uint32)_data.firstChar;
	if (chr < first || chr - first >= _data.charCount || !_data.glyphBitmaps[chr - first])
		return _data.defaultChar - _data.firstChar;
	return (int)(chr - first);
}

// A font whose glyphs share one advance has no charAdvances table, and maxCharWidth is then the
// width of each character. The same value is the answer when the slot is out of range, where
// drawChar paints nothing.
int BdfFont::getCharWidth(uint32 chr) const {
	const int slot = mapToIndex(chr);
	// The slot range is checked too: a default character read from a file
	// may lie outside the tables.
	if (_data.charAdvances && slot >= 0 && (uint32)slot < _data.charCount)
		return _data.charAdvances[slot];
	return _data.maxCharWidth;
}

// Places the glyph box relative to the baseline, which lies fontAscent rows below ty, clips it to
// the surface and lets drawCharIntern store the pixels. With ty 10, ascent 12, yOffset -2 and
// height 9 the first row is 10 + 12 + 2 - 9 = 15.
void BdfFont::drawChar(Surface *dst, uint32 chr, int tx, int ty, uint32 color) const {
	assert(dst != 0);
	assert(dst->format.bytesPerPixel == 1 || dst->format.bytesPerPixel == 2 || dst->format.bytesPerPixel == 4);

	const int slot = mapToIndex(chr);
	if (slot < 0 || (uint32)slot >= _data.charCount)
		return;
	// The slot may be the default character's, and that one can be empty as well, so the bitmap is
	// tested again after mapToIndex.
	const byte *src = _data.glyphBitmaps[slot];
	if (!src)
		return;

	// Without a box table every glyph has the default box. The row size must come from the same
	// box as the bitmap, because the rows are addressed by it.
	const BdfBoundingBox &box = _data.charBoxes ? _data.charBoxes[slot] : _data.defaultBox;
	const int bytesPerRow = (box.width + 7) / 8;

	// Placed in 64 bits: a font read from a file may carry any ascent, and the
	// pen may stand anywhere.
	int64 top = (int64)ty + _data.fontAscent - box.yOffset - box.height;
	int64 rows = box.height;
	// Rows above the surface are skipped in the source as well: with top -3 and height 9, six rows
	// remain and src moves on by three rows. The rows are counted before src moves, so a glyph
	// wholly above the surface returns first.
	if (top < 0) {
		rows += top;
		if (rows <= 0)
			return;
		src += -top * bytesPerRow;
		top = 0;
	}
	// For a glyph that starts below the surface this makes rows zero or negative, which the next
	// test catches.
	if (top + rows > dst->h)
		rows = dst->h - top;
	if (rows <= 0)
		return;

	int64 left = (int64)tx + box.xOffset;
	int64 firstColumn = 0;
	int64 columns = box.width;
	// The left clip cannot move src, since columns are bits inside a byte. It is passed on as the
	// first column instead: left -3 with width 8 gives firstColumn 3 and 5 columns, so bits 3 to 7
	// are drawn from surface column 0.
	if (left < 0) {
		firstColumn = -left;
		columns = box.width + left;
		left = 0;
	}
	if (left + columns > dst->w)
		columns = dst->w - left;
	if (columns <= 0)
		return;

	// Clipped to the surface, every value fits an int again.
	byte *ptr = static_cast<byte *>(dst->getBasePtr((int)left, (int)top));
	const int h = (int)rows;
	const int minX = (int)firstColumn;
	const int maxX = (int)(firstColumn + columns - 1);
	// The pixel size picks the drawCharIntern instance and color is cut to that size. The assert
	// at the top leaves only 4 bytes for the default case.
	switch (dst->format.bytesPerPixel) {
	case 1:
		drawCharIntern<uint8>(ptr, dst->pitch, src, h, box.width, minX, maxX, (uint8)color);
		break;
	case 2:
		drawCharIntern<uint16>(ptr, dst->pitch, src, h, box.width, minX, maxX, (uint16)color);
		break;
	default:
		drawCharIntern<uint32>(ptr, dst->pitch, src, h, box.width, minX, maxX, color);
		break;
	}
}

namespace {

// Converts from the BDF form, where yOffset counts upwards from the baseline to the bottom of the
// box, to a rectangle whose y runs down from the top of the line. Ascent 12, yOffset -2 and height
// 9 give top 5 and bottom 14.
Common::Rect bdfBoxToRect(int ascent, const BdfBoundingBox &box) {
	return Common::Rect((int16)box.xOffset, (int16)(ascent - box.yOffset - box.height),
	                    (int16)(box.xOffset + box.width), (int16)(ascent - box.yOffset));
}

// The inverse of bdfBoxToRect for the same ascent: top 5 and height 9 under ascent 12 give back
// yOffset -2. The casts do not check anything, so the caller must have made sure that the values
// fit.
BdfBoundingBox rectToBdfBox(int ascent, const Common::Rect &rect) {
	BdfBoundingBox box;
	box.width = (uint8)rect.width();
	box.height = (uint8)rect.height();
	box.xOffset = (int8)rect.left;
	box.yOffset = (int8)(ascent - rect.top - rect.height());
	return box;
}

// Scales a glyph box about the given origins. False when the scaled box
// does not fit the box fields, so that no rectangle or bitmap is built from
// wrapped values.
bool scaleBdfBoundingBox(int srcAscent, int srcX, int srcY, int dstAscent, int dstX, int dstY,
                         const BdfBoundingBox &box, float scale, BdfBoundingBox &out) {
	const Common::Rect r = bdfBoxToRect(srcAscent, box);
	// Left and top are rounded down, right and bottom up, so the result covers the whole scaled
	// box. At scale 1.5 about the baseline (ascent 10 to 15), a box with left 1, right 6, top 3
	// and bottom 10 becomes left 1, right 9, top 4 and bottom 15: width 8, height 11, yOffset 0.
	const float left = std::floor((float)(r.left - srcX) * scale + (float)dstX);
	const float top = std::floor((float)(r.top - srcY) * scale + (float)dstY);
	const float right = std::ceil((float)(r.right - srcX) * scale + (float)dstX);
	const float bottom = std::ceil((float)(r.bottom - srcY) * scale + (float)dstY);
	// The limits are those of the uint8 and int8 box fields, tested on the floats because the
	// casts below would already have wrapped. dstAscent - bottom is the future yOffset.
	if (!(right - left <= 255.0f && bottom - top <= 255.0f && left >= -128.0f && left <= 127.0f &&
	      (float)dstAscent - bottom >= -128.0f && (float)dstAscent - bottom <= 127.0f))
		return false;
	out = rectToBdfBox(dstAscent, Common::Rect((int16)left, (int16)top, (int16)right, (int16)bottom));
	return true;
}

// A character that is no hex digit counts as 0, so a bitmap row of the right length with a stray
// character loads with blank pixels there instead of failing.
int hexToInt(char c) {
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return 0;
}

// Reads count white-space separated decimal numbers after the first
// prefixLength characters, as "%d" would; out-of-range values are clamped.
bool scanInts(const Common::String &line, uint32 prefixLength, int *out, int count) {
	// The line must hold at least prefixLength characters; the callers ensure it by testing the
	// prefix first. On failure the numbers before the bad one are already stored in out, and text
	// after the last wanted number is ignored.
	const char *p = line.c_str() + prefixLength;
	for (int n = 0; n < count; ++n) {
		while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
			++p;
		bool negative = false;
		if (*p == '+' || *p == '-') {
			negative = (*p == '-');
			++p;
		}
		if (*p < '0' || *p > '9')
			return false;
		long long value = 0;
		while (*p >= '0' && *p <= '9') {
			// Once the value has passed INT_MAX no more digits are added, so it stays below 10 *
			// 2^31 and cannot overflow a long long. The digits are still consumed, otherwise the
			// rest of a long number would be read as the next one.
			if (value < (long long)INT_MAX + 1)
				value = value * 10 + (*p - '0');
			++p;
		}
		if (negative)
			value = -value;
		out[n] = (int)(value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : value));
	}
	return true;
}

// Frees the glyphs but not the pointer array itself, which the caller deletes. count must not
// exceed the length of that array.
void freeBitmaps(byte **bitmaps, uint32 count) {
	if (!bitmaps)
		return;
	for (uint32 i = 0; i < count; ++i)
		delete[] bitmaps[i];
}

// The source needs no terminator, since the length is given. The copy comes from new[], as the
// destructors that delete the names expect.
char *copyText(const char *begin, uint32 length) {
	char *text = new char[length + 1];
	memcpy(text, begin, length);
	text[length] = 0;
	return text;
}

// Reads the lines of one glyph up to "ENDCHAR"; returns its bitmap, or null
// when it has none or a line fails.
byte *loadCharacter(Common::SeekableReadStream &stream, int &encoding, int &advance, BdfBoundingBox &box) {
	// encoding, advance and box are written as their lines are read, so they keep what was read
	// even when null is returned; loadFont relies on the encoding in that case. box comes in as
	// the font's default box and stays so for a glyph without a BBX line.
	byte *bitmap = nullptr;
	BdfBoundingBox bitmapBox = box;

	while (true) {
		Common::String line = stream.readLine();
		if (stream.err() || stream.eos()) {
			warning("BdfFont::loadCharacter: Premature end of file");
			delete[] bitmap;
			return nullptr;
		}
		line.trim();

		if (line.hasPrefix("ENCODING ")) {
			if (!scanInts(line, 9, &encoding, 1)) {
				warning("BdfFont::loadCharacter: Invalid ENCODING");
				delete[] bitmap;
				return nullptr;
			}
		} else if (line.hasPrefix("DWIDTH ")) {
			int v[2];
			if (!scanInts(line, 7, v, 2)) {
				warning("BdfFont::loadCharacter: Invalid DWIDTH");
				delete[] bitmap;
				return nullptr;
			}
			// A glyph record has room for a horizontal advance only, so a vertical one makes the
			// glyph invalid.
			if (v[1] != 0) {
				warning("BdfFont::loadCharacter: Character %d has an y advance of %d", encoding, v[1]);
				delete[] bitmap;
				return nullptr;
			}
			if (v[0] < 0) {
				warning("BdfFont::loadCharacter: Character %d has an x advance of %d", encoding, v[0]);
				delete[] bitmap;
				return nullptr;
			}
			advance = v[0];
		} else if (line.hasPrefix("BBX ")) {
			int v[4];
			if (!scanInts(line, 4, v, 4)) {
				warning("BdfFont::loadCharacter: Invalid BBX");
				delete[] bitmap;
				return nullptr;
			}
			box.width = (uint8)v[0];
			box.height = (uint8)v[1];
			box.xOffset = (int8)v[2];
			box.yOffset = (int8)v[3];
			// The bitmap was sized by the box in force when it was read; a
			// later box of another size would make drawing read past it.
			if (bitmap && (box.width != bitmapBox.width || box.height != bitmapBox.height)) {
				warning("BdfFont::loadCharacter: Invalid BBX");
				delete[] bitmap;
				return nullptr;
			}
		} else if (line == "BITMAP") {
			// Rows are padded to whole bytes: a width of 9 needs 2 bytes, hence 4 hex digits per
			// row. The size comes from the box as it stands now, so a BBX line is expected before
			// BITMAP.
			const uint32 bytesPerRow = (box.width + 7) / 8;
			if (bitmap) {
				warning("Bdf::loadCharacter(): Double BITMAP definitions");
				delete[] bitmap;
			}
			bitmapBox = box;
			// The additional byte keeps the allocation non-empty for a box without area. Such a
			// glyph still has a non-null bitmap, which is what marks a character as present.
			bitmap = new byte[bytesPerRow * box.height + 1]();
			byte *dst = bitmap;
			for (int y = 0; y < box.height; ++y) {
				Common::String row = stream.readLine();
				if (stream.err() || stream.eos()) {
					warning("BdfFont::loadCharacter: Premature end of file");
					delete[] bitmap;
					return nullptr;
				}
				if (row.size() != bytesPerRow * 2) {
					warning("BdfFont::loadCharacter: Pixel line has wrong size");
					delete[] bitmap;
					return nullptr;
				}
				// Two digits make one byte, the first being the left four pixels: "A3" becomes
				// 0xA3.
				for (uint32 i = 0; i < bytesPerRow; ++i)
					*dst++ = (byte)((hexToInt(row[i * 2]) << 4) | hexToInt(row[i * 2 + 1]));
			}
		} else if (line == "ENDCHAR") {
			// This is null when no BITMAP line came before ENDCHAR, so the caller sees a glyph
			// without a bitmap as a failed one.
			return bitmap;
		}
	}
}

// Owns the tables of a font being read until they are handed to the font.
struct BdfBuild {
	byte **bitmaps = nullptr;
	byte *advances = nullptr;
	BdfBoundingBox *boxes = nullptr;
	char *familyName = nullptr;
	char *slant = nullptr;
	// The number of slots in bitmaps. The destructor walks that many entries, so it must change
	// together with the array.
	uint32 count = 0;

	// Runs on each early return of the loaders and the scaler, which is why those need no cleanup
	// of their own. After release the pointers are null and it deletes nothing.
	~BdfBuild() {
		freeBitmaps(bitmaps, count);
		delete[] bitmaps;
		delete[] advances;
		delete[] boxes;
		delete[] familyName;
		delete[] slant;
	}

	// Moves everything into the record; nothing is freed afterwards.
	void release(BdfFontData &data) {
		data.glyphBitmaps = bitmaps;
		data.charAdvances = advances;
		data.charBoxes = boxes;
		data.familyName = familyName;
		data.fontSlant = slant;
		bitmaps = nullptr;
		advances = nullptr;
		boxes = nullptr;
		familyName = nullptr;
		slant = nullptr;
		count = 0;
	}
};

// The text between the opening quote at quotePos and the last quote of the
// line; false when the line has no closing quote.
bool quotedText(const Common::String &line, uint32 quotePos, char *&out) {
	// Searching for the last quote keeps quotes inside the text: "A "B" C" yields A "B" C. The
	// search starts behind the opening quote, so that one cannot be taken for the closing one.
	const char *begin = line.c_str() + quotePos + 1;
	const char *end = strrchr(begin, '"');
	if (!end)
		return false;
	out = copyText(begin, (uint32)(end - begin));
	return true;
}

} // namespace

// Collects the glyphs in 256 slots indexed by code until ENDFONT, then works out the height, drops
// tables that hold nothing beyond the defaults, and cuts the slots down to the range in use. Lines
// it does not know are skipped. The caller owns the returned font.
BdfFont *BdfFont::loadFont(Common::SeekableReadStream &stream) {
	BdfFontData font;
	memset(&font, 0, sizeof(font));
	// -1 stands for "not given". A font without FONT_ASCENT or FONT_DESCENT therefore fails the
	// check after the loop, while a missing DEFAULT_CHAR is allowed.
	font.fontAscent = -1;
	font.defaultChar = -1;
	int descent = -1;

	BdfBuild build;
	build.count = 256;
	build.bitmaps = new byte *[256]();
	build.advances = new byte[256]();
	build.boxes = new BdfBoundingBox[256]();

	while (true) {
		const Common::String line = stream.readLine();
		if (stream.err() || stream.eos()) {
			warning("BdfFont::loadFont: Premature end of file");
			return nullptr;
		}

		if (line.hasPrefix("FONTBOUNDINGBOX ")) {
			int v[4];
			if (!scanInts(line, 16, v, 4)) {
				warning("BdfFont::loadFont: Invalid FONTBOUNDINGBOX");
				return nullptr;
			}
			font.defaultBox.width = (uint8)v[0];
			font.defaultBox.height = (uint8)v[1];
			font.defaultBox.xOffset = (int8)v[2];
			font.defaultBox.yOffset = (int8)v[3];
		} else if (line.hasPrefix("PIXEL_SIZE ")) {
			if (!scanInts(line, 11, &font.fontSize, 1)) {
				warning("BdfFont::loadFont: Invalid PIXEL_SIZE");
				return nullptr;
			}
		} else if (line.hasPrefix("FONT_ASCENT ")) {
			if (!scanInts(line, 12, &font.fontAscent, 1)) {
				warning("BdfFont::loadFont: Invalid FONT_ASCENT");
				return nullptr;
			}
		} else if (line.hasPrefix("FONT_DESCENT ")) {
			if (!scanInts(line, 13, &descent, 1)) {
				warning("BdfFont::loadFont: Invalid FONT_DESCENT");
				return nullptr;
			}
		} else if (line.hasPrefix("DEFAULT_CHAR ")) {
			if (!scanInts(line, 13, &font.defaultChar, 1)) {
				warning("BdfFont::loadFont: Invalid DEFAULT_CHAR");
				return nullptr;
			}
		} else if (line.hasPrefix("STARTCHAR ")) {
			// A copy, so that a BBX line changes this glyph's box and leaves the default for the
			// glyphs that follow.
			BdfBoundingBox box = font.defaultBox;
			int encoding = -1;
			int advance = -1;
			byte *bitmap = loadCharacter(stream, encoding, advance, box);

			// Only the codes 0 to 255 are kept; others are dropped quietly.
			if (encoding < 0 || encoding > 255) {
				delete[] bitmap;
				continue;
			}
			// Reached only for codes that are kept, so a wide glyph outside 0 to 255 does not
			// raise the maximum.
			if (advance > font.maxCharWidth)
				font.maxCharWidth = advance;
			// The range test comes first, so a broken glyph with a code outside 0 to 255 is
			// dropped like any other, while one inside the range makes the whole load fail.
			if (!bitmap) {
				warning("BdfFont::loadFont: Character %d invalid", encoding);
				return nullptr;
			}
			// When a code occurs twice the later glyph wins; the earlier bitmap has to be freed
			// before its pointer is overwritten.
			delete[] build.bitmaps[encoding];
			build.bitmaps[encoding] = bitmap;
			build.advances[encoding] = (byte)advance;
			build.boxes[encoding] = box;
		} else if (line.hasPrefix("FAMILY_NAME \"")) {
			char *name = nullptr;
			if (!quotedText(line, 12, name)) {
				warning("BdfFont::loadFont: Invalid FAMILY_NAME");
				return nullptr;
			}
			// A repeated name is only worth a warning, and the last one is kept. SLANT is handled
			// the same way.
			if (build.familyName) {
				warning("BdfFont::loadFont: Duplicated FAMILY_NAME");
				delete[] build.familyName;
			}
			build.familyName = name;
		} else if (line.hasPrefix("SLANT \"")) {
			char *slant = nullptr;
			if (!quotedText(line, 6, slant)) {
				warning("BdfFont::loadFont: Invalid SLANT");
				return nullptr;
			}
			if (build.slant) {
				warning("BdfFont::loadFont: Duplicated SLANT");
				delete[] build.slant;
			}
			build.slant = slant;
		} else if (line == "ENDFONT") {
			break;
		}
	}

	// The height is their sum, so it must fit too.
	if (font.fontAscent < 0 || descent < 0 || font.fontAscent > INT_MAX - descent) {
		warning("BdfFont::loadFont: Invalid ascent or descent");
		return nullptr;
	}
	font.fontHeight = font.fontAscent + descent;

	// Finds the first and last code with a glyph and whether the per-glyph tables say anything
	// new. Empty slots are left out of the comparison, as their zeroed entries would make each
	// font with a gap look irregular.
	int first = -1;
	int last = -1;
	bool fixedAdvances = true;
	bool fixedBoxes = true;
	for (int i = 0; i < 256; ++i) {
		if (!build.bitmaps[i])
			continue;
		if (first < 0)
			first = i;
		last = i;
		if (build.advances[i] != font.maxCharWidth)
			fixedAdvances = false;
		if (build.boxes[i] != font.defaultBox)
			fixedBoxes = false;
	}
	if (last < 0) {
		warning("BdfFont::loadFont: No glyphs found");
		return nullptr;
	}

	// getCharWidth answers maxCharWidth when this table is missing, so dropping it changes no
	// width. In the same way drawChar uses defaultBox when there are no boxes.
	if (fixedAdvances) {
		delete[] build.advances;
		build.advances = nullptr;
	}
	if (fixedBoxes) {
		delete[] build.boxes;
		build.boxes = nullptr;
	}
	// A default character outside the kept range could not be mapped to a slot. With -1 its slot
	// turns out negative, and unmapped characters are simply not drawn.
	if (font.defaultChar < first || font.defaultChar > last)
		font.defaultChar = -1;

	font.firstChar = first;
	font.charCount = (uint32)(last - first + 1);
	// Moves the used range to slot 0: codes 32 to 126 leave 95 slots. Only the pointers are
	// copied, so the old array is deleted without its glyphs; the slots cut off are all null and
	// nothing is lost with them.
	if (font.charCount < 256) {
		byte **bitmaps = new byte *[font.charCount];
		memcpy(bitmaps, build.bitmaps + first, font.charCount * sizeof(byte *));
		delete[] build.bitmaps;
		build.bitmaps = bitmaps;
		if (build.advances) {
			byte *advances = new byte[font.charCount];
			memcpy(advances, build.advances + first, font.charCount);
			delete[] build.advances;
			build.advances = advances;
		}
		if (build.boxes) {
			BdfBoundingBox *boxes = new BdfBoundingBox[font.charCount];
			memcpy(boxes, build.boxes + first, font.charCount * sizeof(BdfBoundingBox));
			delete[] build.boxes;
			build.boxes = boxes;
		}
		// Keeps the count in step with the shorter bitmap array, which is the length the
		// destructor would walk.
		build.count = font.charCount;
	}

	build.release(font);
	return new BdfFont(font, DisposeAfterUse::YES);
}

// Writes the layout described at the top, which loadFromCache reads in the same order. The family
// name, slant and font size are not stored. Height and ascent take one byte each, so they must lie
// in 0 to 255 to come back unchanged.
bool BdfFont::cacheFontData(const BdfFont &font, const Common::Path &filename) {
	Common::DumpFile cacheFile;
	if (!cacheFile.open(filename)) {
		warning("BdfFont::cacheFontData: Couldn't open file '%s' for writing", filename.toString().c_str());
		return false;
	}

	const BdfFontData &data = font._data;
	cacheFile.writeUint32BE(MKTAG('V', 'L', 'F', 'C'));
	cacheFile.writeUint32BE(1);
	cacheFile.writeUint16BE((uint16)data.maxCharWidth);
	cacheFile.writeByte((byte)data.fontHeight);
	cacheFile.writeByte(data.defaultBox.width);
	cacheFile.writeByte(data.defaultBox.height);
	cacheFile.writeSByte(data.defaultBox.xOffset);
	cacheFile.writeSByte(data.defaultBox.yOffset);
	cacheFile.writeByte((byte)data.fontAscent);
	cacheFile.writeUint16BE((uint16)data.firstChar);
	cacheFile.writeUint16BE((uint16)data.defaultChar);
	cacheFile.writeUint16BE((uint16)data.charCount);

	for (uint32 i = 0; i < data.charCount; ++i) {
		const byte *bitmap = data.glyphBitmaps[i];
		if (!bitmap) {
			cacheFile.writeUint32BE(0);
			continue;
		}
		// Must choose the box as drawChar does, because the reader works out the size again from
		// the box and refuses a glyph whose size differs. A 9 by 12 box gives 12 * 2 = 24 bytes.
		const BdfBoundingBox &box = data.charBoxes ? data.charBoxes[i] : data.defaultBox;
		const uint32 size = box.height * ((box.width + 7) / 8);
		cacheFile.writeUint32BE(size);
		cacheFile.write(bitmap, size);
	}

	if (data.charAdvances) {
		cacheFile.writeByte(0xFF);
		cacheFile.write(data.charAdvances, data.charCount);
	} else {
		cacheFile.writeByte(0x00);
	}

	if (data.charBoxes) {
		cacheFile.writeByte(0xFF);
		for (uint32 i = 0; i < data.charCount; ++i) {
			const BdfBoundingBox &box = data.charBoxes[i];
			cacheFile.writeByte(box.width);
			cacheFile.writeByte(box.height);
			cacheFile.writeSByte(box.xOffset);
			cacheFile.writeSByte(box.yOffset);
		}
	} else {
		cacheFile.writeByte(0x00);
	}

	// Flushing comes before the error test so that a failure in writing out buffered data is part
	// of the result.
	cacheFile.flush();
	return !cacheFile.err();
}

BdfFont *BdfFont::loadFromCache(Common::SeekableReadStream &stream) {
	// A foreign file or another version gives null without a warning.
	if (stream.readUint32BE() != MKTAG('V', 'L', 'F', 'C'))
		return nullptr;
	if (stream.readUint32BE() != 1)
		return nullptr;

	BdfFontData data;
	memset(&data, 0, sizeof(data));
	data.maxCharWidth = stream.readUint16BE();
	data.fontHeight = stream.readByte();
	data.defaultBox.width = stream.readByte();
	data.defaultBox.height = stream.readByte();
	data.defaultBox.xOffset = stream.readSByte();
	data.defaultBox.yOffset = stream.readSByte();
	data.fontAscent = stream.readByte();
	data.firstChar = stream.readUint16BE();
	data.defaultChar = stream.readSint16BE();
	data.charCount = stream.readUint16BE();

	// One test covers all the header reads above, and it comes before any of their values sizes a
	// table.
	if (stream.err() || stream.eos())
		return nullptr;
	if (data.charCount == 0) {
		warning("BdfFont::loadFromCache(): Requested to load 0 characters font");
		return nullptr;
	}

	BdfBuild build;
	build.count = data.charCount;
	build.bitmaps = new byte *[data.charCount]();
	Common::Array<uint32> sizes;
	sizes.resize(data.charCount);

	for (uint32 i = 0; i < data.charCount; ++i) {
		const uint32 size = stream.readUint32BE();
		if (stream.err() || stream.eos())
			return nullptr;
		// The boxes follow the bitmaps in the file, so the sizes are kept until they can be
		// compared.
		sizes[i] = size;
		if (!size)
			continue;
		// A size from the file must not allocate more than the file holds.
		if ((int64)size > stream.size() - stream.pos())
			return nullptr;
		build.bitmaps[i] = new byte[size];
		if (stream.read(build.bitmaps[i], size) != size)
			return nullptr;
	}

	if (stream.readByte() == 0xFF) {
		build.advances = new byte[data.charCount];
		stream.read(build.advances, data.charCount);
	}
	if (stream.readByte() == 0xFF) {
		build.boxes = new BdfBoundingBox[data.charCount];
		for (uint32 i = 0; i < data.charCount; ++i) {
			build.boxes[i].width = stream.readByte();
			build.boxes[i].height = stream.readByte();
			build.boxes[i].xOffset = stream.readSByte();
			build.boxes[i].yOffset = stream.readSByte();
		}
	}
	// The reads of both tables are checked here together; on failure build frees what was
	// allocated.
	if (stream.err() || stream.eos())
		return nullptr;

	// Drawing reads box-height rows of each glyph, so every glyph must hold
	// exactly what its box needs.
	for (uint32 i = 0; i < data.charCount; ++i) {
		if (!build.bitmaps[i])
			continue;
		// The same choice of box and the same size formula as in cacheFontData.
		const BdfBoundingBox &box = build.boxes ? build.boxes[i] : data.defaultBox;
		const uint32 expected = box.height * ((box.width + 7) / 8);
		if (sizes[i] != expected) {
			warning("BdfFont::loadFromCache(): Character %u has %u bitmap bytes, its box needs %u", i, sizes[i],
			        expected);
			return nullptr;
		}
	}

	// The cache holds no font size, so the height takes its place. scaleFont divides by it: a
	// cached font of height 16 scaled to 24 gets a factor of 1.5.
	data.fontSize = data.fontHeight;
	build.release(data);
	return new BdfFont(data, DisposeAfterUse::YES);
}

// Builds a new font of its own and leaves src unchanged. Boxes and advances are scaled first,
// since the bitmaps are sized by the new boxes, and each target pixel is then looked up in the
// source glyph.
BdfFont *BdfFont::scaleFont(const BdfFont *src, int newSize) {
	if (!src) {
		warning("BdfFont::scaleFont(): Empty font reference in scale font");
		return nullptr;
	}
	const BdfFontData &s = src->_data;
	if (s.fontSize == 0) {
		warning("BdfFont::scaleFont(): Requested to scale 0 size font");
		return nullptr;
	}
	if (s.charCount == 0) {
		warning("BdfFont::scaleFont(): Requested to scale 0 characters font");
		return nullptr;
	}
	// A negative or zero scale would turn every box inside out.
	if (newSize <= 0 || s.fontSize < 0) {
		warning("BdfFont::scaleFont(): Requested to scale a font of size %d to size %d", s.fontSize, newSize);
		return nullptr;
	}

	// Size 12 to 18 gives 1.5, which takes an ascent of 10 to 15. The tests above keep the divisor
	// and the result above zero, as inv below needs.
	const float scale = (float)newSize / (float)s.fontSize;
	const int srcAscent = s.fontAscent;
	const int dstAscent = (int)std::round(scale * (float)srcAscent);

	BdfFontData data;
	memset(&data, 0, sizeof(data));
	data.maxCharWidth = (int)std::round((float)s.maxCharWidth * scale);
	data.fontHeight = (int)std::round((float)s.fontHeight * scale);
	data.fontSize = (int)std::round((float)s.fontSize * scale);
	const float boxValues[4] = {std::round((float)s.defaultBox.width * scale),
	                            std::round((float)s.defaultBox.height * scale),
	                            std::round((float)s.defaultBox.xOffset * scale),
	                            std::round((float)s.defaultBox.yOffset * scale)};
	// Tested while still floats, before the casts to the 8-bit fields could wrap.
	if (boxValues[0] > 255.0f || boxValues[1] > 255.0f || boxValues[2] < -128.0f || boxValues[2] > 127.0f ||
	    boxValues[3] < -128.0f || boxValues[3] > 127.0f) {
		warning("BdfFont::scaleFont(): Scaled glyph box does not fit");
		return nullptr;
	}
	data.defaultBox.width = (uint8)boxValues[0];
	data.defaultBox.height = (uint8)boxValues[1];
	data.defaultBox.xOffset = (int8)boxValues[2];
	data.defaultBox.yOffset = (int8)boxValues[3];
	data.fontAscent = dstAscent;
	// Codes and slots stay the same, so mapToIndex finds the same character in both fonts.
	data.firstChar = s.firstChar;
	data.defaultChar = s.defaultChar;
	data.charCount = s.charCount;

	BdfBuild build;
	build.count = s.charCount;
	// The names are copied rather than shared, because the new font deletes its own.
	if (s.familyName)
		build.familyName = copyText(s.familyName, (uint32)strlen(s.familyName));
	if (s.fontSlant)
		build.slant = copyText(s.fontSlant, (uint32)strlen(s.fontSlant));

	if (s.charBoxes) {
		build.boxes = new BdfBoundingBox[s.charCount];
		for (uint32 i = 0; i < s.charCount; ++i) {
			// The origin is the pen position on the baseline, at y srcAscent in the source and
			// dstAscent in the result. A glyph that stands on the baseline therefore still does
			// after scaling.
			if (!scaleBdfBoundingBox(srcAscent, 0, srcAscent, dstAscent, 0, dstAscent, s.charBoxes[i], scale,
			                         build.boxes[i])) {
				warning("BdfFont::scaleFont(): Scaled glyph box does not fit");
				return nullptr;
			}
		}
	}
	if (s.charAdvances) {
		build.advances = new byte[s.charCount];
		for (uint32 i = 0; i < s.charCount; ++i)
			build.advances[i] = (byte)std::round((float)s.charAdvances[i] * scale);
	}

	build.bitmaps = new byte *[s.charCount]();
	const float inv = 1.0f / scale;
	// Empty slots stay null, so a character missing in the source is missing in the result and
	// falls back to the default one.
	for (uint32 i = 0; i < s.charCount; ++i) {
		const byte *srcBitmap = s.glyphBitmaps[i];
		if (!srcBitmap)
			continue;
		const BdfBoundingBox &srcBox = s.charBoxes ? s.charBoxes[i] : s.defaultBox;
		const BdfBoundingBox &dstBox = build.boxes ? build.boxes[i] : data.defaultBox;
		const int srcPitch = (srcBox.width + 7) / 8;
		const int dstPitch = (dstBox.width + 7) / 8;
		byte *dstBitmap = new byte[dstPitch * dstBox.height + 1]();
		build.bitmaps[i] = dstBitmap;

		const Common::Rect dstRect = bdfBoxToRect(dstAscent, dstBox);
		const Common::Rect srcRect = bdfBoxToRect(srcAscent, srcBox);
		for (int y = 0; y < dstBox.height; ++y) {
			// Takes the source row under the centre of the target row, measured from the baseline.
			// At scale 1.5 with ascents 10 and 15, target row 6 gives (6.5 - 15) / 1.5 + 10 =
			// 4.33, so source row 4.
			const int sy = (int)std::floor(((float)(dstRect.top + y) + 0.5f - (float)dstAscent) * inv +
			                               (float)srcAscent);
			// The target box may be rounded larger than the exact scaled one, so a centre can fall
			// outside the source box. Those pixels stay 0 from the zeroed allocation, and the
			// source is not read out of bounds.
			if (sy < srcRect.top || sy >= srcRect.bottom)
				continue;
			const byte *srcRow = srcBitmap + (sy - srcRect.top) * srcPitch;
			for (int x = 0; x < dstBox.width; ++x) {
				// Columns are measured from the pen at x 0: at scale 1.5, target column 5 gives
				// 5.5 / 1.5 = 3.67, so source column 3.
				const int sx = (int)std::floor(((float)(dstRect.left + x) + 0.5f) * inv);
				if (sx < srcRect.left || sx >= srcRect.right)
					continue;
				const int column = sx - srcRect.left;
				// The leftmost pixel is the highest bit: column 10 is in byte 1 under the mask
				// 0x80 >> 2 = 0x20.
				if (srcRow[column / 8] & (0x80 >> (column % 8)))
					dstBitmap[y * dstPitch + x / 8] |= (byte)(0x80 >> (x % 8));
			}
		}
	}

	build.release(data);
	return new BdfFont(data, DisposeAfterUse::YES);
}

} // namespace Graphics
