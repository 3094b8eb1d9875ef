// The BMP reader and writer. Everything the header says is checked before
// use: the header size, the depth, the palette size (at most 256 entries),
// the picture's size (surfaces are 16-bit signed and one picture has a byte
// budget) and the pixel data window, which must start inside the stream and
// is cut at its end. Rejections are warnings and a false result.
#include "image/bmp.h"

#include <algorithm>

#include "common/fatal.h"
#include "common/substream.h"

namespace Image {

BitmapDecoder::BitmapDecoder() : _codec(nullptr), _surface(nullptr), _palette(0) {}

BitmapDecoder::~BitmapDecoder() {
	destroy();
}

void BitmapDecoder::destroy() {
	delete _codec;
	_codec = nullptr;
	_surface = nullptr;
	_palette.clear();
}

bool BitmapDecoder::loadStream(Common::SeekableReadStream &stream) {
	destroy();

	uint32 imageOffset = 0;
	if (stream.readUint16BE() == 0x424D) { // "BM"
		stream.readUint32LE(); // file size
		stream.readUint16LE(); // reserved
		stream.readUint16LE(); // reserved
		imageOffset = stream.readUint32LE();
	} else {
		// A headerless DIB: the information header is the first thing.
		stream.seek(0);
	}

	const uint32 infoSize = stream.readUint32LE();
	if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124) {
		warning("Only Windows v1-v5 bitmaps are supported, unknown header: %d", (int)infoSize);
		return false;
	}

	const uint32 width = stream.readUint32LE();
	const int32 height = stream.readSint32LE();
	if (width == 0 || height == 0)
		return false;
	if (height < 0) {
		warning("Right-side up bitmaps not supported");
		return false;
	}
	if (width > 0x7FFF || height > 0x7FFF) {
		warning("Bitmaps wider or higher than 32767 pixels are not supported (%ux%d)", width, height);
		return false;
	}

	stream.readUint16LE(); // planes
	const uint16 bitsPerPixel = stream.readUint16LE();
	if (bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
		warning("%dbpp bitmaps not supported", bitsPerPixel);
		return false;
	}

	const uint32 compression = stream.readUint32BE();
	if (bitsPerPixel == 16 && compression != 0) {
		warning("only RGB555 raw mode supported for %dbpp bitmaps", bitsPerPixel);
		return false;
	}

	uint32 imageSize = stream.readUint32LE();
	stream.readUint32LE(); // horizontal resolution
	stream.readUint32LE(); // vertical resolution
	uint32 paletteColorCount = stream.readUint32LE();
	stream.readUint32LE(); // important colours
	skipOrEnd(stream, infoSize - 40);

	if (bitsPerPixel == 4 || bitsPerPixel == 8) {
		if (paletteColorCount == 0)
			paletteColorCount = bitsPerPixel == 8 ? 256 : 16;
		// Larger palettes cannot be indexed by the pixels.
		if (paletteColorCount > 256) {
			warning("A palette of %u colours is larger than %dbpp pixels can index", paletteColorCount, bitsPerPixel);
			return false;
		}
		_palette.resize(paletteColorCount, false);
		for (uint32 i = 0; i < paletteColorCount; i++) {
			byte entry[4] = {0, 0, 0, 0};
			stream.read(entry, 4);
			_palette.set(i, entry[2], entry[1], entry[0]);
		}
	}

	_codec = createBitmapCodec(compression, 0, (int)width, height, bitsPerPixel);
	if (!_codec)
		return false;

	const int64 streamSize = stream.size();
	if (imageOffset == 0)
		imageOffset = (uint32)stream.pos();
	if ((int64)imageOffset > streamSize) {
		warning("The bitmap's pixel data starts at %u, past its end at %d", imageOffset, (int)streamSize);
		destroy();
		return false;
	}
	if (imageSize == 0)
		imageSize = (uint32)(streamSize - imageOffset);
	// The window never reaches past the data there is.
	const uint32 imageEnd = (uint32)std::min<int64>((int64)imageOffset + imageSize, streamSize);

	Common::SeekableSubReadStream subStream(&stream, imageOffset, imageEnd, DisposeAfterUse::NO);
	_surface = _codec->decodeFrame(subStream);
	if (!_surface) {
		destroy();
		return false;
	}
	return true;
}

bool writeBMP(Common::WriteStream &out, const Graphics::Surface &input, const byte *palette, uint paletteCount) {
	const Graphics::PixelFormat bgr24 = Graphics::PixelFormat::createFormatBGR24();
	if (!palette)
		paletteCount = 0;

	Graphics::Surface *converted = nullptr;
	if (!input.format.isCLUT8()) {
		paletteCount = 0;
		if (input.format != bgr24)
			converted = input.convertTo(bgr24, palette, 256, nullptr, 0, Graphics::kDitherFloydSteinberg);
	}
	const Graphics::Surface *surface = converted ? converted : &input;

	const int bytesPerPixel = surface->format.bytesPerPixel;
	const uint32 rowSize = (uint32)surface->w * bytesPerPixel;
	const uint32 padding = (0u - rowSize) & 3;
	const uint32 imageSize = (rowSize + padding) * surface->h;
	const uint32 dataOffset = 54 + 4 * paletteCount;

	out.writeByte('B');
	out.writeByte('M');
	out.writeUint32LE(dataOffset + imageSize);
	out.writeUint16LE(0);
	out.writeUint16LE(0);
	out.writeUint32LE(dataOffset);
	out.writeUint32LE(40);
	out.writeUint32LE((uint32)surface->w);
	out.writeUint32LE((uint32)surface->h);
	out.writeUint16LE(1);
	out.writeUint16LE((uint16)(bytesPerPixel * 8));
	out.writeUint32LE(0);
	out.writeUint32LE(imageSize);
	out.writeUint32LE(0);
	out.writeUint32LE(0);
	out.writeUint32LE(paletteCount);
	out.writeUint32LE(paletteCount);

	for (uint i = 0; i < paletteCount; i++) {
		out.writeByte(palette[3 * i + 2]);
		out.writeByte(palette[3 * i + 1]);
		out.writeByte(palette[3 * i]);
		out.writeByte(0);
	}

	const byte zeros[3] = {0, 0, 0};
	for (int y = surface->h - 1; y >= 0; y--) {
		out.write(surface->getBasePtr(0, y), rowSize);
		out.write(zeros, padding);
	}
	if (converted) {
		converted->free();
		delete converted;
	}
	return true;
}

bool writeBMP(Common::WriteStream &out, const Graphics::Surface &input, const Graphics::Palette &palette) {
	return writeBMP(out, input, palette.data(), palette.size());
}

} // End of namespace Image
