// RLE8 and RLE4 decoding. The output position is an offset into the surface
// buffer: row y, column x, where x may run past the row's end into the row
// below it in memory (the row above in the picture). The bound is the end of
// the picture's last surface row, and every write is checked against it and
// against the top of the picture.
#include "image/codecs/msrle.h"

#include <cstring>

#include "common/fatal.h"

namespace Image {

namespace {

// The write position of a run-length decoder.
class RleCursor {
public:
	explicit RleCursor(Graphics::Surface &surface)
	    : _surface(surface), _x(0), _y(surface.h - 1),
	      _end((int64)(surface.h - 1) * surface.pitch + surface.w) {}

	// Whether a run or literal group may be decoded here: not once the
	// position is above the picture (what names it in the warning).
	bool inPicture(const char *what) const {
		if (_y >= 0)
			return true;
		warning("MS RLE Codec: %s data is beyond picture bounds", what);
		return false;
	}
	// Whether count pixels from here stay inside the picture.
	bool fits(int64 count) const { return _y >= 0 && offset() + count <= _end; }
	byte *pixels() { return static_cast<byte *>(_surface.pixels) + offset(); }
	void advance(int64 count) { _x += count; }

	// The escape codes: 0 ends the line, 1 the picture, 2 moves right by dx
	// and up by dy. False when decoding ends.
	bool escape(byte code, Common::SeekableReadStream &stream) {
		if (code == 0) {
			_x = 0;
			_y--;
			return true;
		}
		if (code == 1)
			return false;
		_x += stream.readByte();
		_y -= stream.readByte();
		if (_y < 0) {
			warning("MS RLE Codec: Skip beyond picture bounds");
			return false;
		}
		return true;
	}

private:
	int64 offset() const { return (int64)_y * _surface.pitch + _x; }

	Graphics::Surface &_surface;
	int64 _x;
	int64 _y;
	const int64 _end;
};

Graphics::Surface *createIndexedSurface(uint16 width, uint16 height) {
	Graphics::Surface *surface = new Graphics::Surface();
	surface->create((int16)width, (int16)height, Graphics::PixelFormat::createFormatCLUT8());
	return surface;
}

void freeSurface(Graphics::Surface *surface) {
	surface->free();
	delete surface;
}

} // End of anonymous namespace

MSRLEDecoder::MSRLEDecoder(uint16 width, uint16 height, byte bitsPerPixel)
    : _bitsPerPixel(bitsPerPixel), _surface(createIndexedSurface(width, height)) {}

MSRLEDecoder::~MSRLEDecoder() {
	freeSurface(_surface);
}

const Graphics::Surface *MSRLEDecoder::decodeFrame(Common::SeekableReadStream &stream) {
	if (_bitsPerPixel != 8)
		error("Unhandled %d bit Microsoft RLE encoding", _bitsPerPixel);

	RleCursor out(*_surface);
	byte pair[2];
	while (stream.read(pair, 2) == 2) {
		const byte count = pair[0], value = pair[1];
		if (count) {
			if (!out.inPicture("Run"))
				return _surface;
			if (out.fits(count)) {
				memset(out.pixels(), value, count);
				out.advance(count);
			}
		} else if (value < 3) {
			if (!out.escape(value, stream))
				return _surface;
		} else {
			if (!out.inPicture("Copy"))
				return _surface;
			if (!out.fits(value)) {
				if (stream.pos() + value >= stream.size())
					break;
				skipOrEnd(stream, value + (value & 1));
			} else {
				stream.read(out.pixels(), value);
				if (value & 1)
					skipOrEnd(stream, 1);
				out.advance(value);
			}
		}
	}
	warning("MS RLE Codec: No end-of-picture code");
	return _surface;
}

MSRLE4Decoder::MSRLE4Decoder(uint16 width, uint16 height, byte bitsPerPixel)
    : _bitsPerPixel(bitsPerPixel), _surface(createIndexedSurface(width, height)) {}

MSRLE4Decoder::~MSRLE4Decoder() {
	freeSurface(_surface);
}

const Graphics::Surface *MSRLE4Decoder::decodeFrame(Common::SeekableReadStream &stream) {
	if (_bitsPerPixel != 4)
		error("Unhandled %d bit Microsoft RLE encoding", _bitsPerPixel);

	RleCursor out(*_surface);
	byte count;
	while (stream.read(&count, 1) == 1) {
		if (count) {
			// Past the last row nothing can be written: stop as RLE8 does.
			if (!out.inPicture("Run"))
				return _surface;
			if (!out.fits(count)) {
				skipOrEnd(stream, 1);
				continue;
			}
			const byte color = stream.readByte();
			byte *dst = out.pixels();
			for (int i = 0; i < count; i++)
				dst[i] = (i & 1) ? (color & 0x0F) : (color >> 4);
			out.advance(count);
			continue;
		}

		const byte code = stream.readByte();
		if (code < 3) {
			if (!out.escape(code, stream))
				return _surface;
		} else {
			if (!out.inPicture("Copy"))
				return _surface;
			const int bytes = (code + 1) / 2;
			const int pad = bytes & 1;
			if (!out.fits(code)) {
				skipOrEnd(stream, bytes + pad);
				continue;
			}
			byte data[128];
			memset(data, 0, sizeof(data));
			stream.read(data, bytes);
			skipOrEnd(stream, pad);
			byte *dst = out.pixels();
			for (int i = 0; i < code; i++)
				dst[i] = (i & 1) ? (data[i / 2] & 0x0F) : (data[i / 2] >> 4);
			out.advance(code);
		}
	}
	warning("MS RLE Codec: No end-of-picture code");
	return _surface;
}

} // End of namespace Image
