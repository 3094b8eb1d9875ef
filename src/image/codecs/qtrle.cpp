// QuickTime Animation decoding. Positions count in the padded layout: one
// byte per index at 1 (eight packed pixels), 2, 4 and 8 bits, one pixel at
// 16, 24 and 32 bits. Every read is checked against the stream and every
// write against the picture, in 64 bits and from below as well as above: a
// skip of 0 steps back one group, which on the first line would land before
// the picture.
#include "image/codecs/qtrle.h"

#include <cassert>
#include <cstring>

#include "common/fatal.h"
#include "image/codecs/dither.h"

namespace Image {

// Decodes run-length coded frames onto a surface that persists, so pixels a frame skips keep their
// earlier values. decodeFrame builds a Frame, a cursor over the stream and the picture, and hands
// it to decode1 for the 1-bit depths or to decodeLines for the rest. Both ask streamHas and
// pixelsFit before they read or write, and return on false, leaving what is already painted.
// setDither belongs before the first decodeFrame, because the surface takes its format once, when
// it is created.
struct QTRLEDecoder::Frame {
	Common::SeekableReadStream &stream;
	byte *pixels;
	int outBytes; // bytes of one position in the surface
	int64 limit;  // positions in the picture
	int64 rowPos;
	int lines;

	bool streamHas(int64 n) {
		if (stream.pos() + n > stream.size()) {
			warning("QTRLE Problem: stream out of bounds (%d > %d)", (int)(stream.pos() + n), (int)stream.size());
			return false;
		}
		return true;
	}

	bool pixelsFit(int64 pos, int64 n) {
		if (pos < 0 || pos + n > limit) {
			warning("QTRLE Problem: pixel ptr = %d, pixel limit = %d", (int)(pos + n), (int)limit);
			return false;
		}
		return true;
	}

	// Turns a position into an address without a check, so pixelsFit must have accepted pos first.
	byte *at(int64 pos) { return pixels + pos * outBytes; }
};

// The padded width is the width rounded up to a multiple of 4: 5 becomes 8, and 8 stays 8.
QTRLEDecoder::QTRLEDecoder(uint16 width, uint16 height, byte bitsPerPixel)
    : _bitsPerPixel(bitsPerPixel), _surface(nullptr), _width(width), _height(height),
      _paddedWidth(((uint32)width + 3) & ~3u), _ditherPalette(0), _dirtyPalette(false), _colorMap(nullptr) {}

QTRLEDecoder::~QTRLEDecoder() {
	if (_surface) {
		_surface->free();
		delete _surface;
	}
	delete[] _colorMap;
}

bool QTRLEDecoder::supportsDepth(int bitsPerPixel) {
	switch (bitsPerPixel) {
	case 1:
	case 2:
	case 4:
	case 8:
	case 16:
	case 24:
	case 32:
	case 33:
	case 34:
	case 36:
	case 40:
		return true;
	default:
		return false;
	}
}

Graphics::PixelFormat QTRLEDecoder::getPixelFormat() const {
	// Dithering overrides the depth, since a 16-, 24- or 32-bit stream then yields one-byte
	// palette indices.
	if (!_ditherPalette.empty())
		return Graphics::PixelFormat::createFormatCLUT8();
	switch (_bitsPerPixel) {
	case 1:
	case 2:
	case 4:
	case 8:
	case 33:
	case 34:
	case 36:
	case 40:
		return Graphics::PixelFormat::createFormatCLUT8();
	case 16:
		return createFormatRGB555();
	case 24:
		return Graphics::PixelFormat::createFormatRGB24();
	case 32:
		return Graphics::PixelFormat::createFormatARGB32(true);
	default:
		error("Unsupported QTRLE bits per pixel %d", _bitsPerPixel);
	}
}

// Fetching the palette clears the dirty flag, so hasDirtyPalette must be asked first.
const byte *QTRLEDecoder::getPalette() {
	_dirtyPalette = false;
	return _ditherPalette.data();
}

bool QTRLEDecoder::canDither(DitherType type) const {
	return type == kDitherTypeQT && (_bitsPerPixel == 16 || _bitsPerPixel == 24 || _bitsPerPixel == 32);
}

void QTRLEDecoder::setDither(DitherType type, const byte *palette) {
	assert(canDither(type));
	_ditherPalette.resize(256, false);
	_ditherPalette.set(palette, 0, 256);
	_dirtyPalette = true;
	// The table depends on the palette, so a second call must replace it; the decoder owns it
	// until destruction.
	delete[] _colorMap;
	_colorMap = DitherCodec::createQuickTimeDitherTable(palette, 256);
}

// Here a code of 0 ends the frame and -1 is a run of one pair, unlike decodeLines, where 0
// introduces another skip and -1 ends the line.
void QTRLEDecoder::decode1(Frame &f) {
	int64 pos = 0;
	while (f.lines > 0) {
		if (!f.streamHas(2))
			return;
		const byte skip = f.stream.readByte();
		const int8 code = f.stream.readSByte();
		if (code == 0)
			return;
		if (skip & 0x80) {
			// A skip byte of 0x83 has bit 7 set, so it moves one row down and lands 2 * 3 = 6
			// positions from that row's start.
			f.lines--;
			f.rowPos += _paddedWidth;
			pos = f.rowPos + 2 * (skip & 0x7F);
		} else {
			pos += 2 * skip;
		}

		if (code < 0) {
			// Negation happens in int, so a code of -128 gives 128 without overflow.
			const int count = -code;
			if (!f.streamHas(2))
				return;
			byte pair[2];
			f.stream.read(pair, 2);
			if (!f.pixelsFit(pos, 2 * count))
				return;
			for (int i = 0; i < count; i++, pos += 2)
				memcpy(f.at(pos), pair, 2);
		} else {
			const int n = 2 * code;
			if (!f.streamHas(n) || !f.pixelsFit(pos, n))
				return;
			f.stream.read(f.at(pos), n);
			pos += n;
		}
	}
}

void QTRLEDecoder::decodeLines(Frame &f, int unit, int groupBytes, bool dithered) {
	// The grey depths 34, 36 and 40 are laid out as 2, 4 and 8 bits.
	const int depth = _bitsPerPixel > 32 ? _bitsPerPixel - 32 : _bitsPerPixel;
	int lineCounter = 0;
	int64 pos = 0;
	uint16 offset = 0;

	// Writes the unit positions of one group at pos.
	auto put = [&](const byte *group) {
		if (dithered) {
			uint16 index;
			// At 16 bits the shift drops blue's lowest bit, leaving a 14-bit index; at 32 bits
			// group[0], the alpha byte, is passed over.
			if (depth == 16)
				index = (uint16)((READ_BE_UINT16(group) >> 1) & 0x3FFF);
			else if (depth == 24)
				index = makeQuickTimeDitherColor(group[0], group[1], group[2]);
			else
				index = makeQuickTimeDitherColor(group[1], group[2], group[3]);
			*f.at(pos) = _colorMap[offset + index];
			// Moves to the table section for the next column; 16-bit wraparound brings the fifth
			// pixel back to the first one's section.
			offset = (uint16)(offset + 0x4000);
		} else if (depth == 2 || depth == 4) {
			byte *dst = f.at(pos);
			// Leftmost pixels sit in the high bits: at depth 2, byte 0x1B unpacks to 0, 1, 2, 3.
			const int perByte = 8 / depth;
			const int mask = (1 << depth) - 1;
			for (int i = 0; i < unit; i++)
				dst[i] = (byte)((group[i / perByte] >> (8 - depth * (i % perByte + 1))) & mask);
		} else if (depth == 16) {
			const uint16 color = READ_BE_UINT16(group);
			memcpy(f.at(pos), &color, 2);
		} else {
			memcpy(f.at(pos), group, groupBytes);
		}
		pos += unit;
	};

	while (f.lines > 0) {
		if (!f.streamHas(2))
			return;
		const int skip = f.stream.readByte();
		pos = f.rowPos + (int64)unit * (skip - 1);
		// Keeps the dither column in step with pos: a skip of 3 adds 0x8000, and a skip of 0
		// subtracts 0x4000, wrapping to the previous column's section.
		offset = (uint16)(colorTableOffsets[lineCounter] + (skip - 1) * 0x4000);

		for (;;) {
			if (!f.streamHas(1))
				return;
			const int8 code = f.stream.readSByte();
			if (code == -1) {
				f.rowPos += _paddedWidth;
				f.lines--;
				lineCounter = (lineCounter + 1) & 3;
				break;
			}
			if (code == 0) {
				if (!f.streamHas(1))
					return;
				pos += (int64)unit * (f.stream.readByte() - 1);
				continue;
			}

			byte group[4];
			if (code < 0) {
				const int count = -code;
				if (!f.streamHas(groupBytes))
					return;
				f.stream.read(group, groupBytes);
				if (!f.pixelsFit(pos, (int64)count * unit))
					return;
				for (int i = 0; i < count; i++)
					put(group);
			} else {
				if (!f.streamHas((int64)code * groupBytes) || !f.pixelsFit(pos, (int64)code * unit))
					return;
				for (int i = 0; i < code; i++) {
					f.stream.read(group, groupBytes);
					put(group);
				}
			}
		}
	}
}

const Graphics::Surface *QTRLEDecoder::decodeFrame(Common::SeekableReadStream &stream) {
	if (!_surface) {
		_surface = new Graphics::Surface();
		_surface->create((int16)_paddedWidth, (int16)_height, getPixelFormat());
		// The rows keep the padded pitch.
		_surface->w = (int16)_width;
	}

	// The limit counts the padding columns too, and lines starts as the full height for frames
	// without a line range.
	Frame f{stream, static_cast<byte *>(_surface->pixels), _surface->format.bytesPerPixel,
	        (int64)_paddedWidth * _height, 0, _height};
	if (stream.size() < 8)
		return _surface;
	stream.readUint32BE(); // chunk size
	const uint16 header = stream.readUint16BE();
	int64 startLine = 0;
	if (header & 0x0008) {
		if (stream.size() < 14)
			return _surface;
		startLine = stream.readUint16BE();
		stream.readUint16BE();
		f.lines = stream.readUint16BE();
		stream.readUint16BE();
	}
	// A start line below the picture is not refused here; pixelsFit stops the first write.
	f.rowPos = (int64)_paddedWidth * startLine;

	const bool dithered = !_ditherPalette.empty();
	switch (_bitsPerPixel) {
	case 1:
	case 33:
		decode1(f);
		break;
	case 2:
	case 34:
		// One group of 4 bytes holds 16 two-bit pixels; the later cases likewise pass positions
		// and bytes per group.
		decodeLines(f, 16, 4, false);
		break;
	case 4:
	case 36:
		decodeLines(f, 8, 4, false);
		break;
	case 8:
	case 40:
		decodeLines(f, 4, 4, false);
		break;
	case 16:
		decodeLines(f, 1, 2, dithered);
		break;
	case 24:
		decodeLines(f, 1, 3, dithered);
		break;
	case 32:
		decodeLines(f, 1, 4, dithered);
		break;
	default:
		error("Unsupported QTRLE bits per pixel %d", _bitsPerPixel);
	}
	return _surface;
}

} // End of namespace Image
