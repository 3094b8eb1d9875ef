// Cinepak decoding. The strips and the surface are made by the first frame
// and kept, so codebooks and pixels carry over from frame to frame. Sizes
// from the stream are never trusted: a chunk is cut to the bytes that
// remain, a chunk shorter than its own header ends the frame, blocks are
// clipped to the surface, and strips beyond those the first frame declared
// (or beyond kMaxStrips) are ignored.
#include "image/codecs/cinepak.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "common/debug.h"
#include "common/fatal.h"
#include "image/codecs/cinepak_tables.h"
#include "image/codecs/dither.h"

namespace Image {

namespace {

uint32 readUint24BE(Common::SeekableReadStream &stream) {
	// The high byte is read in a statement of its own because C++ does not fix the order in which
	// the two operands of | are evaluated.
	const uint32 high = stream.readByte();
	return (high << 16) | stream.readUint16BE();
}

int16 toInt16(int32 v) {
	return (int16)CLIP<int32>(v, 0, 0x7FFF);
}

// Flag bits come from big-endian 32-bit words, most significant bit first;
// a word is read only when the payload still holds 4 bytes.
class FlagBits {
public:
	FlagBits(Common::SeekableReadStream &stream, int64 end) : _stream(stream), _end(end) {}

	bool next(bool &bit) {
		// Words are fetched only when needed, from the stream's current position, because they lie
		// between the entries or indices they govern. The caller must therefore have read
		// everything belonging to the previous 32 flags first.
		if (_left == 0) {
			if (_end - _stream.pos() < 4)
				return false;
			_word = _stream.readUint32BE();
			_left = 32;
		}
		bit = (_word & 0x80000000) != 0;
		_word <<= 1;
		_left--;
		return true;
	}

private:
	Common::SeekableReadStream &_stream;
	const int64 _end;
	uint32 _word = 0;
	int _left = 0;
};

// Which variant and half of the VFW lookup words each place of a 4 × 4 block uses.
struct VfwSlot {
	byte variant;
	bool high;
};
constexpr VfwSlot kVfwSlots[4][4] = {
    {{1, false}, {1, true}, {0, false}, {0, true}},
    {{0, false}, {0, true}, {1, false}, {1, true}},
    {{1, true}, {0, false}, {0, true}, {1, false}},
    {{0, true}, {1, false}, {1, true}, {0, false}},
};

// The entry and luma of block pixel (row, col): a v1 block paints one entry
// with a luma per quadrant, a v4 block one entry per quadrant with a luma
// per pixel of it.
inline int quadrantOf(int row, int col) {
	// Quadrants count left to right, then down: row 2, column 1 is quadrant 2.
	return (row / 2) * 2 + col / 2;
}
inline int lumaIndex(bool v1, int row, int col) {
	// At row 2, column 3 a v1 block uses luma 3, its quadrant, while a v4 block uses luma 1 of
	// that quadrant's entry.
	return v1 ? quadrantOf(row, col) : (row % 2) * 2 + col % 2;
}

} // End of anonymous namespace

CinepakDecoder::CinepakDecoder(int bitsPerPixel)
    : _y(0), _bitsPerPixel(bitsPerPixel), _ditherPalette(0), _dirtyPalette(false), _colorMap(nullptr),
      _ditherType(kDitherTypeUnset) {
	memset(&_curFrame, 0, sizeof(_curFrame));
	_pixelFormat = bitsPerPixel == 8 ? Graphics::PixelFormat::createFormatCLUT8() : getDefaultYUVFormat();

	// The table replaces clamping in entryToRGB. Its zero point is at 512, so sums from -512 to
	// 511 can index it directly. With luma 0 to 255 and chroma -128 to 127 the sums run from -256
	// to 509 at the widest.
	for (int i = 0; i < 1024; i++)
		_clipTableBuf[i] = (byte)(i <= 512 ? 0 : (i <= 767 ? i - 512 : 255));
	_clipTable = _clipTableBuf + 512;
}

CinepakDecoder::~CinepakDecoder() {
	if (_curFrame.surface) {
		_curFrame.surface->free();
		delete _curFrame.surface;
	}
	delete[] _curFrame.strips;
	delete[] _colorMap;
}

const Graphics::Surface *CinepakDecoder::decodeFrame(Common::SeekableReadStream &stream) {
	_curFrame.flags = stream.readByte();
	_curFrame.length = readUint24BE(stream);
	_curFrame.width = stream.readUint16BE();
	_curFrame.height = stream.readUint16BE();
	_curFrame.stripCount = stream.readUint16BE();

	if (!_curFrame.strips) {
		_curFrame.allocatedStrips = MIN<uint16>(_curFrame.stripCount, kMaxStrips);
		// The parentheses zero the strips, so a vector that names an entry no chunk has loaded yet
		// paints defined values.
		_curFrame.strips = new CinepakStrip[_curFrame.allocatedStrips]();
		for (uint16 s = 0; s < _curFrame.allocatedStrips; s++) {
			CinepakStrip &strip = _curFrame.strips[s];
			if (_ditherType == kDitherTypeUnset)
				continue;
			// Painting with dither reads only these tables, so they have to match the zeroed
			// codebooks before any chunk loads an entry.
			for (int e = 0; e < 256; e++) {
				ditherCodebookEntry(strip.v1_codebook[e], kV1, strip.v1_dither, e);
				ditherCodebookEntry(strip.v4_codebook[e], kV4, strip.v4_dither, e);
			}
		}
	}

	debugC(4, 0, "Cinepak Frame: Width = %d, Height = %d, Strip Count = %d", _curFrame.width, _curFrame.height,
	       _curFrame.stripCount);

	// Some streams put a word (0xFE00 with 4 more bytes) between the frame
	// header and the first strip.
	if (_curFrame.length != (uint32)stream.size()) {
		// A word other than 0xFE00 is given back, as the start of the first strip, when the stream
		// size is a multiple of the frame length.
		if (stream.readUint16BE() == 0xFE00)
			stream.readUint32BE();
		else if (_curFrame.length != 0 && (stream.size() % _curFrame.length) == 0)
			stream.seek(-2, 1);
	}

	// The surface is made once, in the pixel format set at that moment. An output format or dither
	// therefore has to be chosen before the first frame, and later frames do not resize the
	// surface.
	if (!_curFrame.surface) {
		if (!pictureFits(_curFrame.width, _curFrame.height, _pixelFormat.bytesPerPixel)) {
			warning("Cinepak frame of %dx%d is too large to decode", _curFrame.width, _curFrame.height);
			return nullptr;
		}
		_curFrame.surface = new Graphics::Surface();
		_curFrame.surface->create((int16)_curFrame.width, (int16)_curFrame.height, _pixelFormat);
	}

	_y = 0;
	for (uint16 i = 0; i < _curFrame.stripCount && i < _curFrame.allocatedStrips; i++) {
		CinepakStrip &strip = _curFrame.strips[i];
		// With flag bit 0 clear, a strip starts from the codebooks of the strip above. This must
		// come before its chunks, as a selective chunk replaces only some entries. The dither
		// tables are derived from the codebooks and have to move with them.
		if (i > 0 && !(_curFrame.flags & 1)) {
			const CinepakStrip &prev = _curFrame.strips[i - 1];
			memcpy(strip.v1_codebook, prev.v1_codebook, sizeof(strip.v1_codebook));
			memcpy(strip.v4_codebook, prev.v4_codebook, sizeof(strip.v4_codebook));
			memcpy(strip.v1_dither, prev.v1_dither, sizeof(strip.v1_dither));
			memcpy(strip.v4_dither, prev.v4_dither, sizeof(strip.v4_dither));
		}

		strip.id = stream.readUint16BE();
		const uint16 stripSize = stream.readUint16BE();
		// The stored size includes the 12-byte strip header; a smaller one counts as an empty
		// strip, as the subtraction would otherwise wrap to a huge length.
		strip.length = stripSize < 12 ? 0 : (uint16)(stripSize - 12);
		stream.readUint32BE(); // top and left
		const uint16 stripHeight = stream.readUint16BE();
		stream.readUint16BE(); // width
		// The strip is placed below the previous ones and spans the frame's width; the position
		// and width in its header are read only to get past them.
		strip.rect = Common::Rect(0, toInt16(_y), toInt16(_curFrame.width), toInt16(_y + stripHeight));

		const int64 stripEnd = stream.pos() + strip.length;
		while (stream.pos() < stripEnd && !stream.eos()) {
			const byte chunkId = stream.readByte();
			if (stream.eos())
				break;
			const uint32 chunkSize = readUint24BE(stream);
			// The size includes the chunk's own 4-byte header, so a smaller value would wrap in
			// the subtraction below.
			if (chunkSize < 4) {
				warning("Cinepak chunk %02x is shorter than its header", chunkId);
				return _curFrame.surface;
			}
			const int64 start = stream.pos();
			// A chunk of size 100 with only 50 bytes left after its header gets a payload of 50,
			// not 96.
			const uint32 payloadSize = (uint32)std::min<int64>(chunkSize - 4, stream.size() - start);

			// In codebook ids, bit 1 selects v1 over v4, bit 0 marks a selective update and bit 2
			// marks 4-byte entries. In vector ids, bit 0 adds a flag that can skip a block, and
			// bit 1 makes every block v1 without a flag to say so.
			switch (chunkId) {
			case 0x20:
			case 0x21:
			case 0x24:
			case 0x25:
				loadCodebook(stream, i, kV4, chunkId, payloadSize);
				break;
			case 0x22:
			case 0x23:
			case 0x26:
			case 0x27:
				loadCodebook(stream, i, kV1, chunkId, payloadSize);
				break;
			case 0x30:
			case 0x31:
			case 0x32:
				decodeVectors(stream, i, chunkId, payloadSize);
				break;
			default:
				warning("Unknown Cinepak chunk ID %02x", chunkId);
				return _curFrame.surface;
			}

			// The loaders may stop early or leave bytes unread; going to the payload's end lines
			// the stream up with the next chunk header.
			if (stream.pos() != start + payloadSize)
				stream.seek(start + payloadSize);
		}
		_y += stripHeight;
	}
	return _curFrame.surface;
}

void CinepakDecoder::loadCodebook(Common::SeekableReadStream &stream, uint16 strip, CodebookKind kind, byte chunkId,
                                  uint32 chunkSize) {
	CinepakStrip &s = _curFrame.strips[strip];
	CinepakCodebook *codebook = kind == kV1 ? s.v1_codebook : s.v4_codebook;
	byte *dither = kind == kV1 ? s.v1_dither : s.v4_dither;
	const int64 end = stream.pos() + chunkSize;
	const bool selective = chunkId & 0x01;
	const int entrySize = (chunkId & 0x04) ? 4 : 6;
	FlagBits flags(stream, end);

	for (int i = 0; i < 256; i++) {
		// An entry whose flag is clear keeps its old value and takes no bytes from the stream.
		if (selective) {
			bool load;
			if (!flags.next(load))
				return;
			if (!load)
				continue;
		}
		// A partial entry is not read: the entries loaded so far stand and the rest keep their old
		// values.
		if (end - stream.pos() < entrySize)
			return;
		CinepakCodebook &entry = codebook[i];
		stream.read(entry.y, 4);
		if (entrySize == 6) {
			entry.u = (int8)stream.readByte();
			entry.v = (int8)stream.readByte();
		} else {
			// Without chroma, entryToRGB gives red, green and blue all equal to the luma.
			entry.u = entry.v = 0;
		}
		// The table must follow its entry at once, since paintBlock does not look at the codebooks
		// while dithering.
		if (_ditherType != kDitherTypeUnset)
			ditherCodebookEntry(entry, kind, dither, i);
	}
}

void CinepakDecoder::decodeVectors(Common::SeekableReadStream &stream, uint16 strip, byte chunkId,
                                   uint32 chunkSize) {
	const CinepakStrip &s = _curFrame.strips[strip];
	const int64 end = stream.pos() + chunkSize;
	FlagBits flags(stream, end);

	for (int y = s.rect.top; y < s.rect.bottom; y += 4) {
		for (int x = s.rect.left; x < s.rect.right; x += 4) {
			bool bit;
			if (chunkId & 0x01) {
				if (!flags.next(bit))
					return;
				// A skipped block keeps the pixels of the frame before, which is why the surface
				// outlives a frame.
				if (!bit)
					continue;
			}
			bool v4 = false;
			if (!(chunkId & 0x02)) {
				if (!flags.next(bit))
					return;
				v4 = bit;
			}

			byte index[4];
			// A v4 block has one index per quadrant; a v1 block has a single index for all 16
			// pixels.
			const int count = v4 ? 4 : 1;
			if (end - stream.pos() < count)
				return;
			stream.read(index, count);
			paintBlock(s, x, y, v4, index);
		}
	}
}

void CinepakDecoder::entryToRGB(const CinepakCodebook &entry, int luma, byte &r, byte &g, byte &b) const {
	const int y = entry.y[luma];
	// With luma 100, u 20 and v -10, red is 100 - 20 = 80, green is 100 - 10 + 10 = 100 and blue
	// is 100 + 40 = 140.
	r = _clipTable[y + (entry.v << 1)];
	g = _clipTable[y - (entry.u >> 1) - entry.v];
	b = _clipTable[y + (entry.u << 1)];
}

void CinepakDecoder::paintBlock(const CinepakStrip &strip, int x, int y, bool v4, const byte index[4]) {
	Graphics::Surface &surface = *_curFrame.surface;
	const int bpp = surface.format.bytesPerPixel;
	const bool dithered = !_ditherPalette.empty();
	const bool palettized = _bitsPerPixel == 8;
	if (!dithered && !palettized && bpp != 2 && bpp != 4)
		return;

	// Blocks at the right and bottom edges are clipped: on a surface 10 pixels wide, the block at
	// x = 8 paints only two columns.
	for (int row = 0; row < 4 && y + row < surface.h; row++) {
		for (int col = 0; col < 4 && x + col < surface.w; col++) {
			byte *dst = static_cast<byte *>(surface.getBasePtr(x + col, y + row));
			const int q = quadrantOf(row, col);
			// Both tables hold four planes of 256 entries with 4 bytes each. Index 5 of a v4 block
			// at row 3, column 2 lies in quadrant 3, at 3 × 1024 + 5 × 4 + 2 = 3094. The layout
			// must match what ditherCodebookEntry writes.
			if (dithered) {
				*dst = v4 ? strip.v4_dither[q * 1024 + index[q] * 4 + (row % 2) * 2 + col % 2]
				          : strip.v1_dither[row * 1024 + index[0] * 4 + col];
				continue;
			}
			const CinepakCodebook &entry = v4 ? strip.v4_codebook[index[q]] : strip.v1_codebook[index[0]];
			const int luma = lumaIndex(!v4, row, col);
			// At 8 bits the luma value is itself the palette index, so no colour conversion takes
			// place.
			if (palettized) {
				*dst = entry.y[luma];
				continue;
			}
			byte r, g, b;
			entryToRGB(entry, luma, r, g, b);
			const uint32 color = surface.format.RGBToColor(r, g, b);
			if (bpp == 2) {
				const uint16 c16 = (uint16)color;
				memcpy(dst, &c16, 2);
			} else {
				memcpy(dst, &color, 4);
			}
		}
	}
}

byte CinepakDecoder::ditherPixel(const CinepakCodebook &entry, int luma, int row, int col) const {
	if (_ditherType == kDitherTypeQT) {
		byte r, g, b;
		entryToRGB(entry, luma, r, g, b);
		return _colorMap[quickTimeDitherOffset(col, row) + makeQuickTimeDitherColor(r, g, b)];
	}
	// Video for Windows: the three lookup words of the place's variant, one
	// half of their union as a 10-bit index.
	const VfwSlot slot = kVfwSlots[row][col];
	// The casts turn signed chroma into a table index from 0 to 255, so -1 reads entry 255.
	const uint32 word = s_yLookup[entry.y[luma]][slot.variant] | s_uLookup[(byte)entry.u][slot.variant] |
	                    s_vLookup[(byte)entry.v][slot.variant];
	const uint32 index = slot.high ? word >> 16 : word & 0xFFFF;
	// The cap keeps the index inside the 1024 entries that setDither makes for this type.
	return _colorMap[MIN<uint32>(index, 1023)];
}

void CinepakDecoder::ditherCodebookEntry(const CinepakCodebook &entry, CodebookKind kind, byte *table,
                                         int index) const {
	// Row and column are places within the block, so each entry is dithered in advance for every
	// place it can be painted at.
	if (kind == kV1) {
		// The whole block, row r at r × 1024.
		for (int row = 0; row < 4; row++)
			for (int col = 0; col < 4; col++)
				table[row * 1024 + index * 4 + col] = ditherPixel(entry, lumaIndex(true, row, col), row, col);
		return;
	}
	// The entry's 2 × 2 pattern at each of the four quadrant places.
	for (int q = 0; q < 4; q++)
		for (int dr = 0; dr < 2; dr++)
			for (int dc = 0; dc < 2; dc++)
				table[q * 1024 + index * 4 + dr * 2 + dc] =
				    ditherPixel(entry, dr * 2 + dc, (q / 2) * 2 + dr, (q % 2) * 2 + dc);
}

bool CinepakDecoder::setOutputPixelFormat(const Graphics::PixelFormat &format) {
	if (_bitsPerPixel == 8)
		return format.isCLUT8();
	// These are the only pixel sizes paintBlock can write as converted colour.
	if (format.bytesPerPixel != 2 && format.bytesPerPixel != 4)
		return false;
	_pixelFormat = format;
	return true;
}

const byte *CinepakDecoder::getPalette() {
	_dirtyPalette = false;
	return _ditherPalette.data();
}

bool CinepakDecoder::canDither(DitherType type) const {
	return (type == kDitherTypeVideoForWindows || type == kDitherTypeQT) && _bitsPerPixel == 24;
}

void CinepakDecoder::setDither(DitherType type, const byte *palette) {
	// Callers have to ask canDither first; this state is only meant for 24-bit streams.
	assert(canDither(type));

	delete[] _colorMap;
	_colorMap = nullptr;
	// A palette that is not empty is also what switches paintBlock to the dither tables.
	_ditherPalette.resize(256, false);
	_ditherPalette.set(palette, 0, 256);
	_dirtyPalette = true;
	_pixelFormat = Graphics::PixelFormat::createFormatCLUT8();
	_ditherType = type;

	if (type == kDitherTypeQT) {
		// The decoder owns this table from here on and releases it with delete[], like the one
		// made below.
		_colorMap = DitherCodec::createQuickTimeDitherTable(palette, 256);
		return;
	}
	_colorMap = new byte[1024];
	for (int i = 0; i < 1024; i++) {
		// Each of the 1024 indices leads to a default palette colour, and the map stores the
		// nearest colour of the caller's palette. The search is done once here, so ditherPixel
		// needs only a lookup.
		const auto &color = s_defaultPalette[s_defaultPaletteLookup[i]];
		_colorMap[i] = _ditherPalette.findBestColor(color[0], color[1], color[2], Graphics::kColorDistancePlain);
	}
}

} // End of namespace Image
