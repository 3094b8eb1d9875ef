// The ordered dither of the QuickTime codecs: a 64 KB table of four
// 16384-entry sub-tables that maps a 14-bit colour (5 bits red, 5 green,
// 4 blue) to palette indices, sub-table 0 holding the nearest entry and
// sub-tables 1 to 3 successive choices that carry the error of the one
// before; pixels pick their sub-table from their place in a 4 × 4 pattern.
// DitherCodec wraps any codec and dithers its frames into a forced palette.
#ifndef IMAGE_CODECS_DITHER_H
#define IMAGE_CODECS_DITHER_H

#include "common/types.h"
#include "graphics/palette.h"
#include "image/codecs/codec.h"

namespace Image {

// The 14-bit dither index of an RGB colour; RGB554 pixels have this layout.
inline uint16 makeQuickTimeDitherColor(byte r, byte g, byte b) {
	return (uint16)(((r >> 3) << 9) | ((g >> 3) << 4) | (b >> 4));
}

// a + b − c, clamped to 0..255.
byte adjustColorRange(byte a, byte b, byte c);

// Where row y of a picture starts in the table (y & 3 picks the entry); each
// pixel to the right adds 0x4000, wrapping at 0x10000.
extern const uint16 colorTableOffsets[4];

// The table offset of the sub-table for column x of row y.
inline uint16 quickTimeDitherOffset(int x, int y) {
	return (uint16)(colorTableOffsets[y & 3] + (x & 3) * 0x4000);
}

// The 2-byte format whose pixels are dither indices (5/5/4 bits at 9/4/0).
Graphics::PixelFormat createFormatRGB554();
// RGB555: 2 bytes, 5/5/5 bits at shifts 10/5/0.
Graphics::PixelFormat createFormatRGB555();

class DitherCodec : public Codec {
public:
	DitherCodec(Codec *codec, DisposeAfterUse::Flag disposeAfterUse = DisposeAfterUse::YES);
	~DitherCodec() override;

	// A new 65536-byte table (delete[]) for count RGB triples.
	static byte *createQuickTimeDitherTable(const byte *palette, uint count);

	const Graphics::Surface *decodeFrame(Common::SeekableReadStream &stream) override;
	Graphics::PixelFormat getPixelFormat() const override;
	bool setOutputPixelFormat(const Graphics::PixelFormat &format) override;
	bool containsPalette() const override;
	const byte *getPalette() override;
	bool hasDirtyPalette() const override;
	bool canDither(DitherType type) const override;
	void setDither(DitherType type, const byte *palette) override;
	void setCodecAccuracy(CodecAccuracy accuracy) override;

private:
	DisposeAfterUse::Flag _disposeAfterUse;
	Codec *_codec;
	const byte *_srcPalette; // for palettized frames of a codec without a palette
	Graphics::Surface *_ditherFrame;
	Graphics::Palette _forcedDitherPalette;
	byte *_ditherTable;
	bool _dirtyPalette;
};

} // End of namespace Image

#endif
