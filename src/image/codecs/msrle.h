// The Microsoft run-length encodings of BMP pixel data: RLE8 (compression 1)
// and RLE4 (compression 2). Both decode bottom-up into a CLUT8 surface whose
// indices refer to the bitmap's own palette; runs that pass a row's right
// edge continue on the row above, and nothing is written outside the picture.
#ifndef IMAGE_CODECS_MSRLE_H
#define IMAGE_CODECS_MSRLE_H

#include "image/codecs/codec.h"

namespace Image {

class MSRLEDecoder : public Codec {
public:
	MSRLEDecoder(uint16 width, uint16 height, byte bitsPerPixel);
	~MSRLEDecoder() override;

	// A depth other than 8 ends the program (the factory refuses it first).
	const Graphics::Surface *decodeFrame(Common::SeekableReadStream &stream) override;
	Graphics::PixelFormat getPixelFormat() const override { return Graphics::PixelFormat::createFormatCLUT8(); }

private:
	byte _bitsPerPixel;
	Graphics::Surface *_surface;
};

class MSRLE4Decoder : public Codec {
public:
	MSRLE4Decoder(uint16 width, uint16 height, byte bitsPerPixel);
	~MSRLE4Decoder() override;

	// A depth other than 4 ends the program (the factory refuses it first).
	const Graphics::Surface *decodeFrame(Common::SeekableReadStream &stream) override;
	Graphics::PixelFormat getPixelFormat() const override { return Graphics::PixelFormat::createFormatCLUT8(); }

private:
	byte _bitsPerPixel;
	Graphics::Surface *_surface;
};

} // End of namespace Image

#endif
