// The bitmap font of the graphics library: glyphs are 1-bit bitmaps described
// by a BdfFontData record, which is either static data (the built-in system
// fonts), read from a BDF text font, read back from the compact binary cache
// or made by scaling another font. The font measures and draws characters;
// text layout comes from the Font base.
#ifndef GRAPHICS_FONTS_BDF_H
#define GRAPHICS_FONTS_BDF_H

#include "common/path.h"
#include "common/rect.h"
#include "common/stream.h"
#include "common/types.h"
#include "graphics/font.h"

namespace Graphics {

struct BdfBoundingBox {
	uint8 width;  // bitmap width in pixels
	uint8 height; // bitmap height in pixels
	int8 xOffset; // left edge relative to the pen position
	int8 yOffset; // bottom edge above the baseline (negative: below)

	bool operator==(const BdfBoundingBox &o) const {
		return width == o.width && height == o.height && xOffset == o.xOffset && yOffset == o.yOffset;
	}
	bool operator!=(const BdfBoundingBox &o) const { return !(*this == o); }
};

// Glyph bitmaps are box-height rows, top first, of (box-width + 7) / 8 bytes;
// the most significant bit is the leftmost pixel and a set bit is ink.
struct BdfFontData {
	const char *familyName; // or null
	const char *fontSlant;  // or null
	int maxCharWidth;       // the advance of every glyph when there is no advance table
	int fontHeight;         // ascent + descent
	int fontSize;           // nominal pixel size
	BdfBoundingBox defaultBox; // the box of every glyph when there is no box table
	int fontAscent;
	int firstChar;   // code of slot 0
	int defaultChar; // drawn for codes without a glyph; -1 for none
	uint32 charCount;
	const byte *const *glyphBitmaps;   // charCount entries, null where there is no glyph
	const byte *charAdvances;          // charCount entries, or null
	const BdfBoundingBox *charBoxes;   // charCount entries, or null
};

class BdfFont : public Font {
public:
	// Keeps a copy of the record, not of what it points to; with YES every
	// table, bitmap and name is deleted with the font.
	BdfFont(const BdfFontData &data, DisposeAfterUse::Flag dispose);
	~BdfFont() override;

	int getFontHeight() const override { return _data.fontHeight; }
	int getFontAscent() const override { return _data.fontAscent; }
	int getMaxCharWidth() const override { return _data.maxCharWidth; }
	int getCharWidth(uint32 chr) const override;

	using Font::drawChar;
	// The pen at x, the top of the ascent at y; clipped to the surface.
	void drawChar(Surface *dst, uint32 chr, int x, int y, uint32 color) const override;

	int getFontSize() const { return _data.fontSize; }
	const char *getFamilyName() const { return _data.familyName; }
	const char *getFontSlant() const { return _data.fontSlant; }
	const BdfFontData &getFontData() const { return _data; }

	// The glyph slot that draws chr: codes outside the font or without a
	// bitmap take the default character; negative when there is none.
	int mapToIndex(uint32 chr) const;

	// Readers and the scaler return a font owning its data, or null after a
	// warning.
	static BdfFont *loadFont(Common::SeekableReadStream &stream);
	static bool cacheFontData(const BdfFont &font, const Common::Path &filename);
	static BdfFont *loadFromCache(Common::SeekableReadStream &stream);
	static BdfFont *scaleFont(const BdfFont *src, int newSize);

private:
	BdfFontData _data;
	const DisposeAfterUse::Flag _dispose;
};

} // namespace Graphics

#endif
