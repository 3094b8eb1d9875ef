// Cinepak ("cvid"): frames of horizontal strips, each with two codebooks of
// 256 luma/chroma entries (v1 paints a 4 × 4 block from one entry, v4 from
// four entries, one per 2 × 2 quadrant). 8-bit data gives palette indices,
// other depths RGB in a 2- or 4-byte format, or, after setDither, indices
// into a given palette through the QuickTime or the Video for Windows dither.
//
// Frame header (big-endian):
//   0  1  flags; bit 0 clear: a strip starts from the previous strip's codebooks
//   1  3  frame length
//   4  2  width
//   6  2  height
//   8  2  strip count
// Strip: id (2), size including this 12-byte header (2), then top, left,
// height and width (2 each), of which only the height is used.
// Chunk: id (1), size with this 4-byte header (3), payload.
#ifndef IMAGE_CODECS_CINEPAK_H
#define IMAGE_CODECS_CINEPAK_H

#include "common/rect.h"
#include "graphics/palette.h"
#include "image/codecs/codec.h"

namespace Image {

struct CinepakCodebook {
	byte y[4];
	int8 u, v;
};

struct CinepakStrip {
	uint16 id;
	uint16 length; // stored size minus the strip header
	Common::Rect rect;
	CinepakCodebook v1_codebook[256], v4_codebook[256];
	// Row r of a v1 block from entry e at r × 1024 + e × 4; the 2 × 2
	// quadrant q of a v4 block from entry e at q × 1024 + e × 4.
	byte v1_dither[256 * 4 * 4], v4_dither[256 * 4 * 4];
};

struct CinepakFrame {
	byte flags;
	uint32 length;
	uint16 width;
	uint16 height;
	uint16 stripCount;
	CinepakStrip *strips;
	uint16 allocatedStrips;
	Graphics::Surface *surface;
};

class CinepakDecoder : public Codec {
public:
	explicit CinepakDecoder(int bitsPerPixel = 24);
	~CinepakDecoder() override;

	// Null when the first frame's picture is too large to create.
	const Graphics::Surface *decodeFrame(Common::SeekableReadStream &stream) override;
	Graphics::PixelFormat getPixelFormat() const override { return _pixelFormat; }
	bool setOutputPixelFormat(const Graphics::PixelFormat &format) override;

	bool containsPalette() const override { return !_ditherPalette.empty(); }
	const byte *getPalette() override;
	bool hasDirtyPalette() const override { return _dirtyPalette; }
	bool canDither(DitherType type) const override;
	void setDither(DitherType type, const byte *palette) override;

	// At most this many strips are kept; further strips of a frame are ignored.
	static constexpr uint16 kMaxStrips = 1024;

private:
	enum CodebookKind { kV1, kV4 };

	void loadCodebook(Common::SeekableReadStream &stream, uint16 strip, CodebookKind kind, byte chunkId,
	                  uint32 chunkSize);
	void decodeVectors(Common::SeekableReadStream &stream, uint16 strip, byte chunkId, uint32 chunkSize);
	// The dither patterns of one codebook entry, written into a strip's table.
	void ditherCodebookEntry(const CinepakCodebook &entry, CodebookKind kind, byte *table, int index) const;
	byte ditherPixel(const CinepakCodebook &entry, int luma, int row, int col) const;
	void entryToRGB(const CinepakCodebook &entry, int luma, byte &r, byte &g, byte &b) const;
	// Paints the v1 block of index[0] or the v4 block of index[0..3] at
	// (x, y), clipped to the surface.
	void paintBlock(const CinepakStrip &strip, int x, int y, bool v4, const byte index[4]);

	CinepakFrame _curFrame;
	int32 _y;
	int _bitsPerPixel;
	Graphics::PixelFormat _pixelFormat;
	Graphics::Palette _ditherPalette;
	bool _dirtyPalette;
	byte _clipTableBuf[1024];
	byte *_clipTable; // _clipTableBuf + 512: clamps -512..511 to 0..255
	byte *_colorMap;
	DitherType _ditherType;
};

} // End of namespace Image

#endif
