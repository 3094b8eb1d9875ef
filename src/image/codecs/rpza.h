// Apple Video ("rpza"): 4 × 4 blocks of RGB555 colours, skipped, filled with
// one colour, blended from four colours derived from two, or painted with
// sixteen; with setDither, indices into a given palette through the
// QuickTime ordered dither.
#ifndef IMAGE_CODECS_RPZA_H
#define IMAGE_CODECS_RPZA_H

#include "graphics/palette.h"
#include "image/codecs/codec.h"

namespace Image {

class RPZADecoder : public Codec {
public:
	RPZADecoder(uint16 width, uint16 height);
	~RPZADecoder() override;

	const Graphics::Surface *decodeFrame(Common::SeekableReadStream &stream) override;
	Graphics::PixelFormat getPixelFormat() const override { return _format; }

	bool containsPalette() const override { return !_ditherPalette.empty(); }
	const byte *getPalette() override;
	bool hasDirtyPalette() const override { return _dirtyPalette; }
	bool canDither(DitherType type) const override { return type == kDitherTypeQT; }
	void setDither(DitherType type, const byte *palette) override;

private:
	template<typename BlockWriter>
	void decodeFrameTmpl(Common::SeekableReadStream &stream, const BlockWriter &writer);

	Graphics::PixelFormat _format;
	Graphics::Surface *_surface;
	Graphics::Palette _ditherPalette;
	bool _dirtyPalette;
	byte *_colorMap;
	uint16 _width, _height;
	uint16 _blockWidth, _blockHeight;
};

} // End of namespace Image

#endif
