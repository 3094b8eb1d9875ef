// Video-1 block decoding. Within a block the sixteen pixels are numbered row
// by row from the block's bottom row up, left to right; flag bit k belongs to
// pixel k. Every read is checked against the bytes left first, and a frame
// that runs short stops where it is.
#include "image/codecs/msvideo1.h"

#include <cstring>

#include "common/fatal.h"
#include "image/codecs/dither.h"

namespace Image {

MSVideo1Decoder::MSVideo1Decoder(uint16 width, uint16 height, byte bitsPerPixel) : _bitsPerPixel(bitsPerPixel) {
	_surface = new Graphics::Surface();
	_surface->create((int16)width, (int16)height,
	                 bitsPerPixel == 8 ? Graphics::PixelFormat::createFormatCLUT8() : createFormatRGB555());
}

MSVideo1Decoder::~MSVideo1Decoder() {
	_surface->free();
	delete _surface;
}

namespace {

// Reports and refuses a read of n bytes that the frame does not hold.
bool haveBytes(Common::SeekableReadStream &stream, int n) {
	if (stream.pos() + n > stream.size()) {
		warning("MS Video-1: Stream out of bounds (%d >= %d) d%d", (int)(stream.pos() + n), (int)stream.size(), n);
		return false;
	}
	return true;
}

template<typename Pixel>
Pixel readColor(Common::SeekableReadStream &stream);

template<>
byte readColor<byte>(Common::SeekableReadStream &stream) {
	return stream.readByte();
}

template<>
uint16 readColor<uint16>(Common::SeekableReadStream &stream) {
	return stream.readUint16LE();
}

} // End of anonymous namespace

template<typename Pixel>
void MSVideo1Decoder::decodeFrameTmpl(Common::SeekableReadStream &stream) {
	const int blocksWide = _surface->w / 4;
	const int blocksHigh = _surface->h / 4;
	// A skip code of zero blocks asks for -1 further blocks: every block
	// left in the frame is skipped.
	int skipBlocks = 0;

	for (int blockRow = blocksHigh - 1; blockRow >= 0; blockRow--) {
		const int bottom = blockRow * 4 + 3;
		for (int blockX = 0; blockX < blocksWide; blockX++) {
			if (skipBlocks) {
				if (skipBlocks > 0)
					skipBlocks--;
				continue;
			}
			if (!haveBytes(stream, 2))
				return;
			const byte a = stream.readByte();
			const byte b = stream.readByte();
			if ((b & 0xFC) == 0x84) {
				skipBlocks = ((b - 0x84) << 8) + a - 1;
				continue;
			}

			Pixel colors[8];
			uint16 flags = 0;
			int colorCount;
			if constexpr (sizeof(Pixel) == 1) {
				if (b < 0x80) {
					colorCount = 2;
				} else if (b >= 0x90) {
					colorCount = 8;
				} else {
					colorCount = 1;
					colors[0] = (Pixel)a;
				}
				if (colorCount > 1) {
					if (!haveBytes(stream, colorCount))
						return;
					for (int i = 0; i < colorCount; i++)
						colors[i] = readColor<Pixel>(stream);
				}
			} else {
				if (b >= 0x80) {
					colorCount = 1;
					colors[0] = (Pixel)((b << 8) | a);
				} else {
					if (!haveBytes(stream, 4))
						return;
					colors[0] = readColor<Pixel>(stream);
					colors[1] = readColor<Pixel>(stream);
					colorCount = 2;
					// A first colour with bit 15 set announces six more.
					if (colors[0] & 0x8000) {
						if (!haveBytes(stream, 12))
							return;
						for (int i = 2; i < 8; i++)
							colors[i] = readColor<Pixel>(stream);
						colorCount = 8;
					}
				}
			}
			if (colorCount > 1)
				flags = (uint16)((b << 8) | a);

			for (int k = 0; k < 16; k++) {
				const int r = k / 4, c = k % 4;
				const int set = (flags >> k) & 1;
				Pixel value;
				if (colorCount == 1)
					value = colors[0];
				else if (colorCount == 2)
					value = colors[set ? 0 : 1];
				else
					value = colors[2 * ((r >= 2 ? 2 : 0) + (c >= 2 ? 1 : 0)) + (set ? 0 : 1)];
				void *dst = _surface->getBasePtr(blockX * 4 + c, bottom - r);
				memcpy(dst, &value, sizeof(Pixel));
			}
		}
	}
}

const Graphics::Surface *MSVideo1Decoder::decodeFrame(Common::SeekableReadStream &stream) {
	if (_bitsPerPixel == 8)
		decodeFrameTmpl<byte>(stream);
	else
		decodeFrameTmpl<uint16>(stream);
	return _surface;
}

} // End of namespace Image
