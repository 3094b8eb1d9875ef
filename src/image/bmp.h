// Windows BMP files: the reader parses the file and information headers and
// the palette and hands the pixel data to the codec its compression field
// selects, so raw, run-length, Video-1 and Cinepak bitmaps share one path;
// the writer stores any surface as an uncompressed 8- or 24-bit BMP.
//
// Layout as read (little-endian; a headerless DIB starts at offset 14):
//    0  2  "BM"              10  4  pixel data offset (0: after the palette)
//    2  4  file size         14  4  information header size: 40, 52, 56, 108, 124
//    6  4  reserved          18  4  width             22  4  height (signed)
//   26  2  planes            28  2  bits per pixel: 4, 8, 16, 24 or 32
//   30  4  compression, read as a big-endian tag
//   34  4  pixel data size (0: to the end)
//   38  8  resolutions       46  4  colours used (0: all)   50  4  important
//   54     rest of a larger header, skipped
//   then   4 bytes per palette entry (blue, green, red, 0), 4 and 8 bits only
#ifndef IMAGE_BMP_H
#define IMAGE_BMP_H

#include "common/stream.h"
#include "graphics/palette.h"
#include "graphics/surface.h"
#include "image/codecs/codec.h"
#include "image/image_decoder.h"

namespace Image {

class BitmapDecoder : public ImageDecoder {
public:
	BitmapDecoder();
	~BitmapDecoder() override;

	// The stream's position 0 is the start of the image.
	bool loadStream(Common::SeekableReadStream &stream) override;
	void destroy() override;
	const Graphics::Surface *getSurface() const override { return _surface; }
	const Graphics::Palette &getPalette() const override { return _palette; }

private:
	Codec *_codec;
	const Graphics::Surface *_surface;
	Graphics::Palette _palette;
};

// Writes an 8-bit surface with its palette, or any other surface as 24 bits
// (blue, green, red), bottom row first, rows padded to 4 bytes.
bool writeBMP(Common::WriteStream &out, const Graphics::Surface &input, const byte *palette, uint paletteCount);
bool writeBMP(Common::WriteStream &out, const Graphics::Surface &input, const Graphics::Palette &palette);

} // End of namespace Image

#endif
