// The QuickTime dither table (a breadth-first fill from the palette's own
// colours, then three rounds of error carrying) and the dithering wrapper.
#include "image/codecs/dither.h"

#include <cassert>
#include <cstring>
#include <vector>

namespace Image {

// Turns decoded frames into indices of a forced palette by table lookup. setDither builds the
// table once, and decodeFrame then picks a reader for the frame's format, reduces each pixel to a
// 14-bit colour and looks that up in one of four sub-tables. An empty forced palette means no
// dithering here, and calls go to the wrapped codec. These row starts give sub-tables 0, 3, 1, 2
// for column 0, so each 4 × 4 block uses every sub-table once per row and once per column.
const uint16 colorTableOffsets[4] = {0x0000, 0xC000, 0x4000, 0x8000};

Graphics::PixelFormat createFormatRGB554() {
	return Graphics::PixelFormat(2, 5, 5, 4, 0, 9, 4, 0, 0);
}

Graphics::PixelFormat createFormatRGB555() {
	return Graphics::PixelFormat(2, 5, 5, 5, 0, 10, 5, 0, 0);
}

// Works in int because the sum can leave the byte range: 0x80 + 0x80 - 0x98 gives 0x68, while 0xF8
// + 0xF8 - 0x80 is clamped to 255.
byte adjustColorRange(byte a, byte b, byte c) {
	const int v = (int)a + (int)b - (int)c;
	return (byte)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

namespace {

constexpr int kDitherCells = 0x4000;
constexpr uint16 kWhite = 0x3FFF;

// Cells of the fill: 0 unassigned, otherwise (palette index << 8) | 1.
struct DitherFill {
	// The low byte marks a cell as taken, so palette index 0 (stored as 0x0001) differs from an
	// unassigned cell.
	uint16 cells[kDitherCells] = {};
	std::vector<uint16> queue;
	size_t head = 0;

	// The first colour to reach a cell keeps it.
	void offer(uint16 index, uint16 value) {
		if (cells[index] & 0xFF)
			return;
		cells[index] = value;
		queue.push_back(index);
	}
};

} // End of anonymous namespace

byte *DitherCodec::createQuickTimeDitherTable(const byte *palette, uint count) {
	byte *table = new byte[0x10000]();
	// Cells hold 8-bit palette indices; further entries cannot be named.
	if (count > 256)
		count = 256;
	// The table is still all zeros here, so without a palette every colour maps to index 0.
	if (!palette || count == 0)
		return table;

	DitherFill fill;
	fill.queue.reserve(kDitherCells);
	bool foundBlack = false, foundWhite = false;
	std::vector<uint16> seeds;
	for (uint i = 0; i < count; i++) {
		const uint16 c = makeQuickTimeDitherColor(palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]);
		const uint16 value = (uint16)((i << 8) | 1);
		// The extremes go to the last entry that has them; every other cell
		// to the first.
		if (c == 0) {
			// Black and white stay out of the seeds because they are queued separately below; a
			// duplicate only overwrites the cell and is not queued twice.
			fill.cells[0] = value;
			foundBlack = true;
		} else if (c == kWhite) {
			fill.cells[kWhite] = value;
			foundWhite = true;
		} else if (!(fill.cells[c] & 0xFF)) {
			fill.cells[c] = value;
			seeds.push_back(c);
		}
	}
	// Black spreads first, then white, then the other seeds in palette order.
	if (foundBlack)
		fill.queue.push_back(0);
	if (foundWhite)
		fill.queue.push_back(kWhite);
	fill.queue.insert(fill.queue.end(), seeds.begin(), seeds.end());

	// Each step changes one channel by one level, so a cell goes to the seed fewest steps away,
	// and ties go to the one queued earlier. A cell is queued at most once, which bounds the queue
	// at kDitherCells.
	while (fill.head < fill.queue.size()) {
		const uint16 c = fill.queue[fill.head++];
		const uint16 v = fill.cells[c];
		const int blue = c & 0x0F, green = (c >> 4) & 0x1F, red = (c >> 9) & 0x1F;
		// The range checks keep a step inside its channel: from 0x000F, adding 1 would give
		// 0x0010, which is green 1 and blue 0.
		if (blue < 15)
			fill.offer((uint16)(c + 1), v);
		if (blue > 0)
			fill.offer((uint16)(c - 1), v);
		if (green < 31)
			fill.offer((uint16)(c + 16), v);
		if (green > 0)
			fill.offer((uint16)(c - 16), v);
		if (red < 31)
			fill.offer((uint16)(c + 512), v);
		if (red > 0)
			fill.offer((uint16)(c - 512), v);
	}
	for (int i = 0; i < kDitherCells; i++)
		table[i] = (byte)(fill.cells[i] >> 8);

	// Sub-tables 1 to 3: each carries the error of the choice before it.
	for (int red = 0; red < 256; red += 8) {
		for (int green = 0; green < 256; green += 8) {
			for (int blue = 0; blue < 256; blue += 16) {
				const uint16 index = makeQuickTimeDitherColor((byte)red, (byte)green, (byte)blue);
				byte r = (byte)red, g = (byte)green, b = (byte)blue;
				byte p = table[index];
				for (int s = 1; s < 4; s++) {
					// The running colour gains wanted minus chosen each round. With red 0x80
					// wanted and 0x98 chosen, r becomes 0x68; if 0x60 is chosen next, r becomes
					// 0x88. The masks cut palette colours to the grid's precision, so a match
					// within one cell carries no error.
					r = adjustColorRange(r, (byte)red, palette[p * 3] & 0xF8);
					g = adjustColorRange(g, (byte)green, palette[p * 3 + 1] & 0xF8);
					b = adjustColorRange(b, (byte)blue, palette[p * 3 + 2] & 0xF0);
					// Looks only in sub-table 0, as the index stays below 0x4000, so the entries
					// written to the later sub-tables never feed back.
					p = table[makeQuickTimeDitherColor(r, g, b)];
					table[s * kDitherCells + index] = p;
				}
			}
		}
	}
	return table;
}

namespace {

struct ReadPalette {
	const byte *palette;
	uint16 operator()(const byte *pixel) const {
		const byte *c = palette + *pixel * 3;
		return makeQuickTimeDitherColor(c[0], c[1], c[2]);
	}
};

struct ReadRGB554 {
	uint16 operator()(const byte *pixel) const {
		uint16 v;
		memcpy(&v, pixel, 2);
		return v & 0x3FFF;
	}
};

struct ReadRGB555 {
	uint16 operator()(const byte *pixel) const {
		uint16 v;
		memcpy(&v, pixel, 2);
		// The shift drops the lowest blue bit and brings red and green to bits 9 and 4. The mask
		// removes bit 15 of the source, so 1555 pixels can use this reader too: 0xFFFF gives
		// 0x3FFF.
		return (v >> 1) & 0x3FFF;
	}
};

struct ReadRGB {
	Graphics::PixelFormat format;
	// Handles 2- and 4-byte pixels only; decodeFrame checks the size before choosing it.
	uint16 operator()(const byte *pixel) const {
		uint32 v = 0;
		if (format.bytesPerPixel == 2) {
			uint16 v16;
			memcpy(&v16, pixel, 2);
			v = v16;
		} else {
			memcpy(&v, pixel, 4);
		}
		byte r, g, b;
		format.colorToRGB(v, r, g, b);
		return makeQuickTimeDitherColor(r, g, b);
	}
};

// Loops over the size of dst, so src must be at least as large.
template<typename Reader>
void ditherQuickTimeFrame(const Graphics::Surface &src, Graphics::Surface &dst, const byte *table,
                          const Reader &read) {
	const int bpp = src.format.bytesPerPixel;
	for (int y = 0; y < dst.h; y++) {
		const byte *in = static_cast<const byte *>(src.getBasePtr(0, y));
		byte *out = static_cast<byte *>(dst.getBasePtr(0, y));
		uint16 offset = colorTableOffsets[y & 3];
		for (int x = 0; x < dst.w; x++) {
			out[x] = table[offset + read(in + x * bpp)];
			// The 16-bit wrap cycles the sub-tables: row 1 runs 0xC000, 0x0000, 0x4000, 0x8000.
			offset = (uint16)(offset + 0x4000);
		}
	}
}

} // End of anonymous namespace

DitherCodec::DitherCodec(Codec *codec, DisposeAfterUse::Flag disposeAfterUse)
    : _disposeAfterUse(disposeAfterUse), _codec(codec), _srcPalette(nullptr), _ditherFrame(nullptr),
      _forcedDitherPalette(0), _ditherTable(nullptr), _dirtyPalette(false) {
	assert(codec);
}

DitherCodec::~DitherCodec() {
	if (_disposeAfterUse == DisposeAfterUse::YES)
		delete _codec;
	delete[] _ditherTable;
	if (_ditherFrame) {
		_ditherFrame->free();
		delete _ditherFrame;
	}
}

const Graphics::Surface *DitherCodec::decodeFrame(Common::SeekableReadStream &stream) {
	const Graphics::Surface *frame = _codec->decodeFrame(stream);
	if (!frame || _forcedDitherPalette.empty())
		return frame;

	const byte *curPalette = _codec->containsPalette() ? _codec->getPalette() : _srcPalette;
	const Graphics::PixelFormat format = frame->format;
	// Indices into an identical palette are already right, so the frame passes through without a
	// copy.
	if (format.isCLUT8() && curPalette && memcmp(curPalette, _forcedDitherPalette.data(), 256 * 3) == 0)
		return frame;

	if (!_ditherFrame) {
		_ditherFrame = new Graphics::Surface();
		_ditherFrame->create(frame->w, frame->h, Graphics::PixelFormat::createFormatCLUT8());
	}
	// The dither surface keeps the size of the first dithered frame.
	Graphics::Surface src = *frame;
	// Clips a larger later frame to the dither surface; a smaller one repaints only its own area.
	src.w = MIN(src.w, _ditherFrame->w);
	src.h = MIN(src.h, _ditherFrame->h);
	Graphics::Surface dst = _ditherFrame->getSubArea(Common::Rect(src.w, src.h));

	const Graphics::PixelFormat argb1555(2, 5, 5, 5, 1, 10, 5, 0, 15);
	if (format.isCLUT8()) {
		if (!curPalette)
			return frame;
		ditherQuickTimeFrame(src, dst, _ditherTable, ReadPalette{curPalette});
	} else if (format == createFormatRGB554()) {
		ditherQuickTimeFrame(src, dst, _ditherTable, ReadRGB554());
	} else if (format == createFormatRGB555() || format == argb1555) {
		ditherQuickTimeFrame(src, dst, _ditherTable, ReadRGB555());
	} else if (format.bytesPerPixel == 2 || format.bytesPerPixel == 4) {
		ditherQuickTimeFrame(src, dst, _ditherTable, ReadRGB{format});
	} else {
		return frame;
	}
	return _ditherFrame;
}

Graphics::PixelFormat DitherCodec::getPixelFormat() const {
	if (_forcedDitherPalette.empty())
		return _codec->getPixelFormat();
	return Graphics::PixelFormat::createFormatCLUT8();
}

bool DitherCodec::setOutputPixelFormat(const Graphics::PixelFormat &format) {
	if (_forcedDitherPalette.empty())
		return _codec->setOutputPixelFormat(format);
	// Not forwarded, so the format setDither arranged with the wrapped codec stays in place.
	return format.isCLUT8();
}

bool DitherCodec::containsPalette() const {
	if (_forcedDitherPalette.empty())
		return _codec->containsPalette();
	return true;
}

const byte *DitherCodec::getPalette() {
	if (_forcedDitherPalette.empty())
		return _codec->getPalette();
	_dirtyPalette = false;
	return _forcedDitherPalette.data();
}

bool DitherCodec::hasDirtyPalette() const {
	if (_forcedDitherPalette.empty())
		return _codec->hasDirtyPalette();
	return _dirtyPalette;
}

bool DitherCodec::canDither(DitherType type) const {
	return _codec->canDither(type) || type == kDitherTypeQT;
}

void DitherCodec::setDither(DitherType type, const byte *palette) {
	// A codec that can dither by itself gets the job; the forced palette then stays empty and this
	// wrapper keeps forwarding.
	if (_codec->canDither(type)) {
		_codec->setDither(type, palette);
		return;
	}
	assert(type == kDitherTypeQT);
	// Allowed once only, since the table pointer is overwritten below without freeing an earlier
	// table.
	assert(_forcedDitherPalette.empty());

	_forcedDitherPalette.resize(256, false);
	_forcedDitherPalette.set(palette, 0, 256);
	_dirtyPalette = true;
	_ditherTable = createQuickTimeDitherTable(_forcedDitherPalette.data(), 256);
	// RGB554 pixels are table indices already, and RGB555 needs just a shift. If both are refused
	// the codec keeps its format, and decodeFrame chooses the reader from the frame itself.
	if (!_codec->setOutputPixelFormat(createFormatRGB554()))
		_codec->setOutputPixelFormat(createFormatRGB555());
}

void DitherCodec::setCodecAccuracy(CodecAccuracy accuracy) {
	_codec->setCodecAccuracy(accuracy);
}

} // End of namespace Image
