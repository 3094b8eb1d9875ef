// Uncompressed device-independent bitmap rows (BMP compression 0 and 3, and
// QuickTime "raw "): 1, 4 and 8 bits become palette indices, 16, 24 and 32
// bits are copied as they are stored (RGB555, blue-green-red, and
// blue-green-red-alpha bytes).
#ifndef IMAGE_CODECS_BMP_RAW_H
#define IMAGE_CODECS_BMP_RAW_H

#include "image/codecs/codec.h"

namespace Image {

class BitmapRawDecoder : public Codec {
public:
	// The depth must be 1, 4, 8, 16, 24 or 32; anything else ends the
	// program (the factories refuse such depths first).
	BitmapRawDecoder(int width, int height, int bitsPerPixel, bool ignoreAlpha, bool flip = false);
	~BitmapRawDecoder() override;

	const Graphics::Surface *decodeFrame(Common::SeekableReadStream &stream) override;
	Graphics::PixelFormat getPixelFormat() const override;

	static bool supportsDepth(int bitsPerPixel);

private:
	Graphics::Surface _surface;
	int _width, _height;
	int _bitsPerPixel;
	bool _ignoreAlpha;
	bool _flip; // 8-bit rows run top-down
};

} // End of namespace Image

#endif
