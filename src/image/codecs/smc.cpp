// Apple Graphics decoding. Block positions are plain offsets into the
// unpadded picture (row position plus column), so at widths that are not a
// multiple of 4 a block's right columns fall onto the next pixel row; pixels
// at or past the picture's end are not written, and repeats read only from
// inside the picture (anything before its start reads as index 0).
#include "image/codecs/smc.h"

#include <cstring>

#include "common/fatal.h"

namespace Image {

SMCDecoder::SMCDecoder(uint16 width, uint16 height) {
	_surface = new Graphics::Surface();
	_surface->create((int16)width, (int16)height, Graphics::PixelFormat::createFormatCLUT8());
	memset(_colorPairs, 0, sizeof(_colorPairs));
	memset(_colorQuads, 0, sizeof(_colorQuads));
	memset(_colorOctets, 0, sizeof(_colorOctets));
}

SMCDecoder::~SMCDecoder() {
	_surface->free();
	delete _surface;
}

namespace {

// The picture as one run of pixels with the block geometry over it.
class SmcPicture {
public:
	explicit SmcPicture(Graphics::Surface &s)
	    : _pixels(static_cast<byte *>(s.pixels)), _width(s.w), _size((int64)s.w * s.h) {}

	int64 size() const { return _size; }
	int width() const { return _width; }
	int64 offset(int64 block, int r, int c) const { return block + (int64)r * _width + c; }

	byte read(int64 block, int r, int c) const {
		const int64 o = offset(block, r, c);
		return (o >= 0 && o < _size) ? _pixels[o] : 0;
	}
	void write(int64 block, int r, int c, byte value) {
		const int64 o = offset(block, r, c);
		if (o >= 0 && o < _size)
			_pixels[o] = value;
	}
	void copyBlock(int64 to, int64 from) {
		for (int r = 0; r < 4; r++)
			for (int c = 0; c < 4; c++)
				write(to, r, c, read(from, r, c));
	}

private:
	byte *_pixels;
	int _width;
	int64 _size;
};

// The colours of a two-, four- or eight-colour opcode: read into the
// table's next slot (which then advances, wrapping at 256), or named by an
// index into the table.
const byte *takeColors(Common::SeekableReadStream &stream, byte *table, int size, byte &next, bool load) {
	if (!load)
		return table + stream.readByte() * size;
	byte *slot = table + next * size;
	memset(slot, 0, size);
	stream.read(slot, size);
	next++;
	return slot;
}

} // End of anonymous namespace

const Graphics::Surface *SMCDecoder::decodeFrame(Common::SeekableReadStream &stream) {
	SmcPicture pic(*_surface);
	const int width = pic.width();
	const uint32 chunkSize = stream.readUint32BE() & 0x00FFFFFF;
	if (chunkSize != (uint32)stream.size())
		warning("MOV chunk size != SMC chunk size (%d != %d); ignoring SMC chunk size", (int)stream.size(),
		        (int)chunkSize);

	int64 blocksLeft = (int64)((width + 3) / 4) * ((_surface->h + 3) / 4);
	int64 rowPos = 0;
	int col = 0;
	byte pairIndex = 0, quadIndex = 0, octetIndex = 0;

	// Moves to the next block; false, with a warning, once more blocks were
	// painted than the picture holds.
	auto advance = [&]() {
		col += 4;
		if (col >= width) {
			col = 0;
			rowPos += 4 * width;
		}
		if (--blocksLeft < 0) {
			warning("block counter just went negative (this should not happen)");
			return false;
		}
		return true;
	};

	// Paints n blocks, each from the 16 pixels (row by row) that fill gives
	// it; false once the picture has no block left.
	auto paintBlocks = [&](int n, auto fill) {
		for (int i = 0; i < n; i++) {
			byte pixels[16];
			fill(pixels);
			for (int p = 0; p < 16; p++)
				pic.write(rowPos + col, p / 4, p % 4, pixels[p]);
			if (!advance())
				return false;
		}
		return true;
	};

	while (blocksLeft > 0) {
		if (stream.pos() > stream.size()) {
			warning("SMC decoder just went out of bounds (stream ptr = %d, chunk size = %d)", (int)stream.pos(),
			        (int)stream.size());
			break;
		}
		// At the end of the data every opcode would read as 0, a skip of one
		// block, until the blocks run out: the rest of the picture stays.
		if (stream.pos() == stream.size())
			break;
		if (rowPos >= pic.size()) {
			warning("SMC decoder just went out of bounds (row ptr = %d, size = %d)", (int)rowPos, (int)pic.size());
			break;
		}

		const byte opcode = stream.readByte();
		const int type = opcode & 0xF0;
		int n;
		if (type < 0x80)
			n = (opcode & 0x10) ? stream.readByte() + 1 : (opcode & 0x0F) + 1;
		else
			n = (opcode & 0x0F) + 1;

		switch (type) {
		case 0x00:
		case 0x10:
			for (int i = 0; i < n; i++)
				if (!advance())
					return _surface;
			break;

		case 0x20:
		case 0x30: {
			if (rowPos == 0 && col == 0) {
				warning("encountered repeat block opcode (%02X) but no blocks rendered yet", type);
				break;
			}
			const int64 prev = col == 0 ? rowPos - 4 * width + width - 4 : rowPos + col - 4;
			for (int i = 0; i < n; i++) {
				pic.copyBlock(rowPos + col, prev);
				if (!advance())
					return _surface;
			}
			break;
		}

		case 0x40:
		case 0x50: {
			if (rowPos == 0 && col < 8) {
				warning("encountered repeat block opcode (%02X) but not enough blocks rendered yet", type);
				break;
			}
			int64 first, second;
			if (col == 0)
				first = rowPos - 4 * width + width - 8;
			else if (col == 4)
				first = rowPos - 4 * width + (width - 4);
			else
				first = rowPos + col - 8;
			if (col == 0)
				second = rowPos - 4 * width + (width - 4);
			else
				second = rowPos + col - 4;
			for (int i = 0; i < 2 * n; i++) {
				pic.copyBlock(rowPos + col, (i & 1) ? second : first);
				if (!advance())
					return _surface;
			}
			break;
		}

		case 0x60:
		case 0x70: {
			const byte color = stream.readByte();
			if (!paintBlocks(n, [&](byte *pixels) { memset(pixels, color, 16); }))
				return _surface;
			break;
		}

		case 0x80:
		case 0x90: {
			const byte *pair = takeColors(stream, _colorPairs, 2, pairIndex, type == 0x80);
			// 16 flag bits, one per pixel from the most significant down.
			const bool ok = paintBlocks(n, [&](byte *pixels) {
				const uint16 flags = stream.readUint16BE();
				for (int p = 0; p < 16; p++)
					pixels[p] = pair[(flags >> (15 - p)) & 1];
			});
			if (!ok)
				return _surface;
			break;
		}

		case 0xA0:
		case 0xB0: {
			const byte *quad = takeColors(stream, _colorQuads, 4, quadIndex, type == 0xA0);
			// 2 flag bits per pixel.
			const bool ok = paintBlocks(n, [&](byte *pixels) {
				const uint32 flags = stream.readUint32BE();
				for (int p = 0; p < 16; p++)
					pixels[p] = quad[(flags >> (30 - 2 * p)) & 3];
			});
			if (!ok)
				return _surface;
			break;
		}

		case 0xC0:
		case 0xD0: {
			const byte *octet = takeColors(stream, _colorOctets, 8, octetIndex, type == 0xC0);
			// Two 24-bit words of 3-bit colour numbers from 6 bytes: rows 0
			// and 1, then rows 2 and 3.
			const bool ok = paintBlocks(n, [&](byte *pixels) {
				byte b[6];
				memset(b, 0, sizeof(b));
				stream.read(b, 6);
				const uint32 upper = ((uint32)(READ_BE_UINT16(b) >> 4) << 12) | (READ_BE_UINT16(b + 2) >> 4);
				const uint32 lower = ((uint32)(READ_BE_UINT16(b + 4) >> 4) << 12) | ((uint32)(b[1] & 0x0F) << 8) |
				                     ((uint32)(b[3] & 0x0F) << 4) | (b[5] & 0x0F);
				for (int p = 0; p < 16; p++)
					pixels[p] = octet[((p < 8 ? upper : lower) >> (21 - 3 * (p % 8))) & 7];
			});
			if (!ok)
				return _surface;
			break;
		}

		case 0xE0:
			if (!paintBlocks(n, [&](byte *pixels) {
				    memset(pixels, 0, 16);
				    stream.read(pixels, 16);
			    }))
				return _surface;
			break;

		default:
			warning("0xF0 opcode seen in SMC chunk (contact the developers)");
			break;
		}
	}
	return _surface;
}

} // End of namespace Image
