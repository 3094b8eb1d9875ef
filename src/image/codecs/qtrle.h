// QuickTime Animation ("rle "): lines of skips, runs and literals at 1, 2, 4,
// 8, 16, 24 and 32 bits and the grey depths 33, 34, 36 and 40. Frames build
// on one another in one surface whose rows are padded to 4 pixels; with
// setDither, 16-, 24- and 32-bit frames become palette indices through the
// QuickTime ordered dither.
//
// Frame header (big-endian):
//   0  4  chunk size (ignored)
//   4  2  flags; bit 3 announces the line range below
//   6  2  start line     8  2  unused
//  10  2  line count    12  2  unused
#ifndef IMAGE_CODECS_QTRLE_H
#define IMAGE_CODECS_QTRLE_H

#include "graphics/palette.h"
#include "image/codecs/codec.h"

namespace Image {

class QTRLEDecoder : public Codec {
public:
	// The depth must be one QuickTime Animation knows; anything else ends
	// the program at the first frame (the factory refuses such depths first).
	QTRLEDecoder(uint16 width, uint16 height, byte bitsPerPixel);
	~QTRLEDecoder() override;

	const Graphics::Surface *decodeFrame(Common::SeekableReadStream &stream) override;
	Graphics::PixelFormat getPixelFormat() const override;

	bool containsPalette() const override { return !_ditherPalette.empty(); }
	const byte *getPalette() override;
	bool hasDirtyPalette() const override { return _dirtyPalette; }
	bool canDither(DitherType type) const override;
	void setDither(DitherType type, const byte *palette) override;

	static bool supportsDepth(int bitsPerPixel);

private:
	struct Frame;

	void decode1(Frame &frame);
	void decodeLines(Frame &frame, int unit, int groupBytes, bool dithered);

	byte _bitsPerPixel;
	Graphics::Surface *_surface;
	uint16 _width, _height;
	uint32 _paddedWidth;
	Graphics::Palette _ditherPalette;
	bool _dirtyPalette;
	byte *_colorMap;
};

} // End of namespace Image

#endif
