// Apple Video decoding, one loop over two block writers: 16-bit pixels as
// they are, or 8-bit indices through the dither table. Blocks run left to
// right, block rows top to bottom; the surface is made whole blocks large and
// then given the picture's own size. Bad opcodes and more blocks than the
// picture holds end the frame with a warning.
#include "image/codecs/rpza.h"

#include <cassert>
#include <cstring>

#include "common/fatal.h"
#include "image/codecs/dither.h"

namespace Image {

namespace {

// Writes 16-bit pixels.
struct BlockDecoderRaw {
	void put(byte *row, int col, int rowIndex, uint16 color) const {
		(void)rowIndex;
		memcpy(row + col * 2, &color, 2);
	}
};

// Writes the dither table's index for the pixel's place in the 4 × 4 pattern.
struct BlockDecoderDither {
	const byte *table;
	void put(byte *row, int col, int rowIndex, uint16 color) const {
		row[col] = table[quickTimeDitherOffset(col, rowIndex) + ((color >> 1) & 0x3FFF)];
	}
};

template<typename Writer>
void drawFillBlock(Graphics::Surface &s, int x, int y, uint16 color, const Writer &w) {
	for (int r = 0; r < 4; r++) {
		byte *row = static_cast<byte *>(s.getBasePtr(x, y + r));
		for (int c = 0; c < 4; c++)
			w.put(row, c, r, color);
	}
}

template<typename Writer>
void drawRawBlock(Graphics::Surface &s, int x, int y, const uint16 colors[16], const Writer &w) {
	for (int r = 0; r < 4; r++) {
		byte *row = static_cast<byte *>(s.getBasePtr(x, y + r));
		for (int c = 0; c < 4; c++)
			w.put(row, c, r, colors[r * 4 + c]);
	}
}

template<typename Writer>
void drawBlendBlock(Graphics::Surface &s, int x, int y, const uint16 colors[4], const byte indices[4],
                    const Writer &w) {
	for (int r = 0; r < 4; r++) {
		byte *row = static_cast<byte *>(s.getBasePtr(x, y + r));
		for (int c = 0; c < 4; c++)
			w.put(row, c, r, colors[(indices[r] >> (6 - 2 * c)) & 3]);
	}
}

// Mixes two 5-bit components: 11 parts of a and 21 of b, over 32.
uint16 mixColors(uint16 a, uint16 b, int weightA, int weightB) {
	uint16 result = 0;
	for (int shift = 0; shift <= 10; shift += 5) {
		const int ca = (a >> shift) & 0x1F, cb = (b >> shift) & 0x1F;
		result |= (uint16)(((weightA * ca + weightB * cb) >> 5) << shift);
	}
	return result;
}

} // End of anonymous namespace

RPZADecoder::RPZADecoder(uint16 width, uint16 height)
    : _format(createFormatRGB555()), _surface(nullptr), _ditherPalette(0), _dirtyPalette(false), _colorMap(nullptr),
      _width(width), _height(height), _blockWidth((uint16)((width + 3) >> 2)),
      _blockHeight((uint16)((height + 3) >> 2)) {}

RPZADecoder::~RPZADecoder() {
	if (_surface) {
		_surface->free();
		delete _surface;
	}
	delete[] _colorMap;
}

const byte *RPZADecoder::getPalette() {
	_dirtyPalette = false;
	return _ditherPalette.data();
}

void RPZADecoder::setDither(DitherType type, const byte *palette) {
	assert(canDither(type));
	_ditherPalette.resize(256, false);
	_ditherPalette.set(palette, 0, 256);
	_dirtyPalette = true;
	_format = Graphics::PixelFormat::createFormatCLUT8();
	delete[] _colorMap;
	_colorMap = DitherCodec::createQuickTimeDitherTable(palette, 256);
}

template<typename BlockWriter>
void RPZADecoder::decodeFrameTmpl(Common::SeekableReadStream &stream, const BlockWriter &writer) {
	const byte first = stream.readByte();
	if (first != 0xE1)
		warning("First RPZA chunk byte is 0x%02x instead of 0xe1", first);

	uint32 chunkSize = (uint32)stream.readByte() << 16;
	chunkSize |= stream.readUint16BE();
	if (chunkSize != (uint32)stream.size()) {
		warning("MOV chunk size != encoded chunk size; using MOV chunk size");
		chunkSize = (uint32)stream.size();
	}

	int32 blocksLeft = _blockWidth * _blockHeight;
	int x = 0, y = 0;
	// Takes one block from the count and reports where it lies; false, with
	// a warning, when the picture has no block left.
	auto nextBlock = [&](int &bx, int &by) {
		if (blocksLeft <= 0) {
			warning("rpza block counter just went negative (this should not happen)");
			return false;
		}
		blocksLeft--;
		bx = x;
		by = y;
		x += 4;
		if (x >= _blockWidth * 4) {
			x = 0;
			y += 4;
		}
		return true;
	};

	while (stream.pos() < chunkSize) {
		byte opcode = stream.readByte();
		int n = (opcode & 0x1F) + 1;
		uint16 colorA = 0, colorB;

		if (!(opcode & 0x80)) {
			colorA = (uint16)((opcode << 8) | stream.readByte());
			opcode = 0;
			// A next byte with bit 7 set makes this a four-colour block.
			const byte peek = stream.readByte();
			if (!stream.eos())
				stream.seek(-1, 1);
			if (peek & 0x80) {
				opcode = 0x20;
				n = 1;
			}
		}

		int bx, by;
		switch (opcode & 0xE0) {
		case 0x80:
			for (int i = 0; i < n; i++)
				if (!nextBlock(bx, by))
					return;
			break;
		case 0xA0:
			colorA = stream.readUint16BE();
			for (int i = 0; i < n; i++) {
				if (!nextBlock(bx, by))
					return;
				drawFillBlock(*_surface, bx, by, colorA, writer);
			}
			break;
		case 0xC0:
			colorA = stream.readUint16BE();
			[[fallthrough]];
		case 0x20: {
			colorB = stream.readUint16BE();
			uint16 colors[4];
			colors[0] = colorB & 0x7FFF;
			colors[3] = colorA & 0x7FFF;
			colors[1] = mixColors(colorA, colorB, 11, 21);
			colors[2] = mixColors(colorA, colorB, 21, 11);
			for (int i = 0; i < n; i++) {
				if (!nextBlock(bx, by))
					return;
				byte indices[4];
				memset(indices, 0, sizeof(indices));
				stream.read(indices, 4);
				drawBlendBlock(*_surface, bx, by, colors, indices, writer);
			}
			break;
		}
		case 0x00: {
			uint16 colors[16];
			colors[0] = colorA;
			for (int i = 1; i < 16; i++)
				colors[i] = stream.readUint16BE();
			if (!nextBlock(bx, by))
				return;
			drawRawBlock(*_surface, bx, by, colors, writer);
			break;
		}
		default:
			warning("Unknown opcode %02x in rpza chunk", opcode);
			return;
		}
	}
}

const Graphics::Surface *RPZADecoder::decodeFrame(Common::SeekableReadStream &stream) {
	if (!_surface) {
		_surface = new Graphics::Surface();
		_surface->create((int16)(_blockWidth * 4), (int16)(_blockHeight * 4), _format);
		// Whole blocks stay addressable; the picture is its own size.
		_surface->w = (int16)_width;
		_surface->h = (int16)_height;
	}
	if (_colorMap && _surface->format.bytesPerPixel == 1)
		decodeFrameTmpl(stream, BlockDecoderDither{_colorMap});
	else
		decodeFrameTmpl(stream, BlockDecoderRaw());
	return _surface;
}

} // End of namespace Image
