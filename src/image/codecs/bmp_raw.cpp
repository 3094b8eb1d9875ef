// Raw DIB rows. Rows are padded to 4 bytes (2 bytes at 1 bit); they are
// stored bottom-up except at 1 bit and, with the top-down flag, at 8 bits.
// Bytes missing at the end of the data read as zero.
#include "image/codecs/bmp_raw.h"

#include <cstring>
#include <vector>

#include "common/fatal.h"
#include "image/codecs/dither.h"

namespace Image {

BitmapRawDecoder::BitmapRawDecoder(int width, int height, int bitsPerPixel, bool ignoreAlpha, bool flip)
    : _width(width), _height(height), _bitsPerPixel(bitsPerPixel), _ignoreAlpha(ignoreAlpha), _flip(flip) {
	// The casts need both sizes to be at most 32767, which the caller has to ensure.
	_surface.create((int16)width, (int16)height, getPixelFormat());
}

BitmapRawDecoder::~BitmapRawDecoder() {
	_surface.free();
}

bool BitmapRawDecoder::supportsDepth(int bitsPerPixel) {
	// Keep this list in step with getPixelFormat, which ends the program for a depth it does not
	// know.
	switch (bitsPerPixel) {
	case 1:
	case 4:
	case 8:
	case 16:
	case 24:
	case 32:
		return true;
	default:
		return false;
	}
}

Graphics::PixelFormat BitmapRawDecoder::getPixelFormat() const {
	switch (_bitsPerPixel) {
	case 1:
	case 4:
	case 8:
		return Graphics::PixelFormat::createFormatCLUT8();
	case 16:
		return createFormatRGB555();
	case 24:
		return Graphics::PixelFormat::createFormatBGR24();
	case 32:
		return Graphics::PixelFormat::createFormatBGRA32(!_ignoreAlpha);
	default:
		error("Unhandled BMP raw %dbpp", _bitsPerPixel);
	}
}

const Graphics::Surface *BitmapRawDecoder::decodeFrame(Common::SeekableReadStream &stream) {
	int rowSize;
	// Sizes round up to whole bytes: 10 pixels take 2 bytes at 1 bit and 5 bytes at 4 bits.
	if (_bitsPerPixel == 1)
		rowSize = (_width + 7) / 8;
	else if (_bitsPerPixel == 4)
		rowSize = (_width + 1) / 2;
	else
		rowSize = _width * (_bitsPerPixel / 8);
	int padding;
	// For example, 5 pixels at 24 bits take 15 bytes and 1 byte of padding.
	if (_bitsPerPixel == 1)
		padding = (rowSize & 1) ? 1 : 0;
	else
		padding = (rowSize & 3) ? 4 - (rowSize & 3) : 0;

	std::vector<byte> row(rowSize);
	for (int i = 0; i < _height; i++) {
		// The buffer is reused, so without this a short read would repeat pixels of the row
		// before.
		std::fill(row.begin(), row.end(), 0);
		stream.read(row.data(), (uint32)rowSize);
		skipOrEnd(stream, (uint32)padding);

		int y;
		if (_bitsPerPixel == 1 || (_bitsPerPixel == 8 && _flip))
			y = i;
		else
			y = _height - 1 - i;
		byte *dst = static_cast<byte *>(_surface.getBasePtr(0, y));

		// The leftmost pixel is the highest bit, and a set bit becomes index 15, not 1.
		if (_bitsPerPixel == 1) {
			for (int x = 0; x < _width; x++)
				dst[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 0x0F : 0x00;
		} else if (_bitsPerPixel == 4) {
			// The high half of each byte is the left pixel of its pair.
			for (int x = 0; x < _width; x++)
				dst[x] = (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
		} else {
			// This fits because getPixelFormat gives the surface as many bytes per pixel as the
			// stored depth.
			memcpy(dst, row.data(), rowSize);
		}
	}
	// The surface stays the decoder's own: the next call overwrites it and the destructor frees
	// it.
	return &_surface;
}

} // End of namespace Image
