// Microsoft Video-1 ("CRAM", "WHAM", "msvc"): 4 × 4 blocks of one, two or
// eight colours, or skipped, at 8 bits (indices into the bitmap's palette)
// or 16 bits (RGB555). Block rows run from the bottom of the picture up.
#ifndef IMAGE_CODECS_MSVIDEO1_H
#define IMAGE_CODECS_MSVIDEO1_H

#include "image/codecs/codec.h"

namespace Image {

class MSVideo1Decoder : public Codec {
public:
	MSVideo1Decoder(uint16 width, uint16 height, byte bitsPerPixel);
	~MSVideo1Decoder() override;

	const Graphics::Surface *decodeFrame(Common::SeekableReadStream &stream) override;
	Graphics::PixelFormat getPixelFormat() const override { return _surface->format; }

private:
	template<typename Pixel>
	void decodeFrameTmpl(Common::SeekableReadStream &stream);

	byte _bitsPerPixel;
	Graphics::Surface *_surface;
};

} // End of namespace Image

#endif
