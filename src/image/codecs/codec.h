// The frame codec interface of the image decoders: a codec turns one
// compressed frame of a known size and depth into a surface it owns, and may
// carry a palette of its own once it has been asked to dither. The two
// factories map compression tags (the BMP/AVI compression field, a QuickTime
// sample description) to new codecs; every rejected tag or picture is a
// warning and a null codec, never an exit.
#ifndef IMAGE_CODECS_CODEC_H
#define IMAGE_CODECS_CODEC_H

#include "common/stream.h"
#include "common/types.h"
#include "graphics/pixelformat.h"
#include "graphics/surface.h"

namespace Image {

// An accuracy hint; no codec here acts on it.
enum CodecAccuracy {
	kCodecAccuracyFast = 0,
	kCodecAccuracyDefault = 1,
	kCodecAccuracyAccurate = 2
};

// The most bytes one decoded picture may take. Headers can ask for pictures
// of 32767 × 32767 pixels at 4 bytes each; nothing this program shows comes
// close to this budget.
constexpr int64 kMaxPictureBytes = 64 << 20;

// True when a surface of width × height pixels of bytesPerPixel bytes can be
// created (both sides 0 to 32767) within kMaxPictureBytes.
bool pictureFits(int64 width, int64 height, int bytesPerPixel);

// Skips n bytes of frame data; a skip past the end lands at the end, which
// the decoding loops take as the end of the data.
inline void skipOrEnd(Common::SeekableReadStream &stream, uint32 n) {
	if (!stream.skip(n))
		stream.seek(0, 2);
}

class Codec {
public:
	enum DitherType {
		kDitherTypeUnset = 0,
		kDitherTypeVideoForWindows = 1,
		kDitherTypeQT = 2
	};

	Codec() {}
	virtual ~Codec() {}
	Codec(const Codec &) = delete;
	Codec &operator=(const Codec &) = delete;

	// Decodes one frame; the surface stays the codec's and lives until the
	// next frame or the codec's end. Null when the frame cannot be decoded.
	virtual const Graphics::Surface *decodeFrame(Common::SeekableReadStream &stream) = 0;
	virtual Graphics::PixelFormat getPixelFormat() const = 0;
	// Only the format the codec already gives is accepted.
	virtual bool setOutputPixelFormat(const Graphics::PixelFormat &format) { return format == getPixelFormat(); }
	virtual bool containsPalette() const { return false; }
	// 256 RGB triples owned by the codec; reading it clears the dirty flag.
	virtual const byte *getPalette() { return nullptr; }
	virtual bool hasDirtyPalette() const { return false; }
	virtual bool canDither(DitherType type) const {
		(void)type;
		return false;
	}
	// Only with a type for which canDither is true, before the first frame.
	virtual void setDither(DitherType type, const byte *palette) {
		(void)type;
		(void)palette;
	}
	virtual void setCodecAccuracy(CodecAccuracy accuracy) { (void)accuracy; }

	// The true-colour format of codecs that turn luma and chroma into RGB.
	// There is no host screen to ask, so it is red, green, blue, alpha bytes.
	static Graphics::PixelFormat getDefaultYUVFormat();
};

// A codec for a BMP or AVI compression field read as a big-endian tag, so
// the numeric compressions 0 to 3 arrive as 0x00000000 to 0x03000000. The
// stream tag is not used. Null, after a warning, for anything undecodable.
Codec *createBitmapCodec(uint32 tag, uint32 streamTag, int width, int height, int bitsPerPixel);
// A codec for a QuickTime sample description tag; null after a warning.
Codec *createQuickTimeCodec(uint32 tag, int width, int height, int bitsPerPixel);

} // End of namespace Image

#endif
