// Apple Graphics ("smc "): 4 × 4 blocks of 8-bit indices, skipped, repeated
// from earlier blocks, filled, or painted from two, four or eight colours
// kept in tables that persist from frame to frame, or from sixteen.
#ifndef IMAGE_CODECS_SMC_H
#define IMAGE_CODECS_SMC_H

#include "image/codecs/codec.h"

namespace Image {

class SMCDecoder : public Codec {
public:
	SMCDecoder(uint16 width, uint16 height);
	~SMCDecoder() override;

	const Graphics::Surface *decodeFrame(Common::SeekableReadStream &stream) override;
	Graphics::PixelFormat getPixelFormat() const override { return Graphics::PixelFormat::createFormatCLUT8(); }

private:
	Graphics::Surface *_surface;
	byte _colorPairs[256 * 2];
	byte _colorQuads[256 * 4];
	byte _colorOctets[256 * 8];
};

} // End of namespace Image

#endif
