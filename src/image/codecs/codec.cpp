// The codec defaults and the two tag factories. The factories are the one
// place where a picture's depth and size are checked before a codec exists:
// a depth the chosen codec cannot decode, or a picture too large to create,
// is a warning and a null codec rather than a codec that would end the
// program or allocate without bound.
#include "image/codecs/codec.h"

#include "common/fatal.h"
#include "common/str.h"
#include "image/codecs/bmp_raw.h"
#include "image/codecs/cinepak.h"
#include "image/codecs/msrle.h"
#include "image/codecs/msvideo1.h"
#include "image/codecs/qtrle.h"
#include "image/codecs/rpza.h"
#include "image/codecs/smc.h"

namespace Image {

bool pictureFits(int64 width, int64 height, int bytesPerPixel) {
	if (width < 0 || height < 0 || width > 0x7FFF || height > 0x7FFF)
		return false;
	return width * height * bytesPerPixel <= kMaxPictureBytes;
}

Graphics::PixelFormat Codec::getDefaultYUVFormat() {
	return Graphics::PixelFormat::createFormatRGBA32(true);
}

namespace {

int64 padTo4(int64 v) {
	return (v + 3) & ~(int64)3;
}

// Whether the codec's surface can be made: the picture's own size, or rounded
// up to whole 4-pixel rows or blocks for the codecs that pad it.
bool checkPicture(int width, int height, int bytesPerPixel, bool padWidth = false, bool padHeight = false) {
	const int64 w = padWidth ? padTo4(width) : width;
	const int64 h = padHeight ? padTo4(height) : height;
	if (width <= 0 || height <= 0 || !pictureFits(w, h, bytesPerPixel)) {
		warning("A picture of %dx%d pixels cannot be decoded", width, height);
		return false;
	}
	return true;
}

Codec *missingCodec(const char *name) {
	warning("createBitmapCodec(): %s codec is not compiled", name);
	return nullptr;
}

Codec *createRawCodec(int width, int height, int bitsPerPixel, bool ignoreAlpha, bool flip) {
	if (!BitmapRawDecoder::supportsDepth(bitsPerPixel)) {
		warning("Unhandled BMP raw %dbpp", bitsPerPixel);
		return nullptr;
	}
	if (!checkPicture(width, height, (bitsPerPixel + 7) / 8))
		return nullptr;
	return new BitmapRawDecoder(width, height, bitsPerPixel, ignoreAlpha, flip);
}

} // End of anonymous namespace

Codec *createBitmapCodec(uint32 tag, uint32 streamTag, int width, int height, int bitsPerPixel) {
	(void)streamTag;
	switch (tag) {
	case 0x00000000:
	case 0x03000000: // bit fields: the masks are never read
		return createRawCodec(width, height, bitsPerPixel, false, false);
	case 0x01000000:
	case 0x02000000: {
		const int depth = tag == 0x01000000 ? 8 : 4;
		if (bitsPerPixel != depth) {
			warning("Unhandled %d bit Microsoft RLE encoding", bitsPerPixel);
			return nullptr;
		}
		if (!checkPicture(width, height, 1))
			return nullptr;
		if (depth == 8)
			return new MSRLEDecoder((uint16)width, (uint16)height, (byte)bitsPerPixel);
		return new MSRLE4Decoder((uint16)width, (uint16)height, (byte)bitsPerPixel);
	}
	case MKTAG('C', 'R', 'A', 'M'):
	case MKTAG('W', 'H', 'A', 'M'):
	case MKTAG('m', 's', 'v', 'c'):
		if (!checkPicture(width, height, 2))
			return nullptr;
		return new MSVideo1Decoder((uint16)width, (uint16)height, (byte)bitsPerPixel);
	case MKTAG('c', 'v', 'i', 'd'):
		// Cinepak takes its picture size from each frame and checks it there.
		return new CinepakDecoder(bitsPerPixel);
	case MKTAG('D', 'I', 'V', '3'):
	case MKTAG('M', 'P', '4', '3'):
	case MKTAG('d', 'i', 'v', '3'):
	case MKTAG('m', 'p', '4', '3'):
		return missingCodec("Microsoft MPEG-4 v3");
	case MKTAG('D', 'U', 'C', 'K'):
	case MKTAG('d', 'u', 'c', 'k'):
		return missingCodec("TrueMotion1");
	case MKTAG('I', 'V', '3', '2'):
		return missingCodec("Indeo 3");
	case MKTAG('I', 'V', '4', '1'):
	case MKTAG('I', 'V', '4', '2'):
		return missingCodec("Indeo 4");
	case MKTAG('I', 'V', '5', '0'):
		return missingCodec("Indeo 5");
	case MKTAG('M', 'J', 'P', 'G'):
	case MKTAG('m', 'j', 'p', 'g'):
		return missingCodec("MJPEG");
	case MKTAG('X', 'x', 'a', 'n'):
		return missingCodec("Xan");
	case MKTAG('m', 'p', 'g', '2'):
		return missingCodec("MPEG2");
	default:
		if (tag & 0x00FFFFFF)
			warning("Unknown BMP/AVI compression format '%s'", Common::tag2string(tag).c_str());
		else
			warning("Unknown BMP/AVI compression format %d", (int)__builtin_bswap32(tag));
		return nullptr;
	}
}

Codec *createQuickTimeCodec(uint32 tag, int width, int height, int bitsPerPixel) {
	switch (tag) {
	case MKTAG('r', 'a', 'w', ' '):
		return createRawCodec(width, height, bitsPerPixel, true, true);
	case MKTAG('r', 'l', 'e', ' '):
		if (!QTRLEDecoder::supportsDepth(bitsPerPixel)) {
			warning("Unsupported QTRLE bits per pixel %d", bitsPerPixel);
			return nullptr;
		}
		if (!checkPicture(width, height, 4, true))
			return nullptr;
		return new QTRLEDecoder((uint16)width, (uint16)height, (byte)bitsPerPixel);
	case MKTAG('r', 'p', 'z', 'a'):
		if (!checkPicture(width, height, 2, true, true))
			return nullptr;
		return new RPZADecoder((uint16)width, (uint16)height);
	case MKTAG('s', 'm', 'c', ' '):
		if (!checkPicture(width, height, 1))
			return nullptr;
		return new SMCDecoder((uint16)width, (uint16)height);
	case MKTAG('c', 'v', 'i', 'd'):
		return new CinepakDecoder(bitsPerPixel);
	case MKTAG('I', 'V', '3', '2'):
		return missingCodec("Indeo 3");
	case MKTAG('Q', 'k', 'B', 'k'):
		return missingCodec("CDToons");
	case MKTAG('S', 'V', 'Q', '1'):
		return missingCodec("Sorenson Video 1");
	case MKTAG('j', 'p', 'e', 'g'):
		return missingCodec("JPEG");
	case MKTAG('S', 'V', 'Q', '3'):
		warning("Sorenson Video 3 not yet supported");
		return nullptr;
	default:
		warning("Unsupported QuickTime codec '%s'", Common::tag2string(tag).c_str());
		return nullptr;
	}
}

} // End of namespace Image
