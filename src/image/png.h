// PNG files: no image library is linked, so the decoder refuses every
// stream and the writer writes nothing. Callers try a PNG first and fall
// back to another format.
#ifndef IMAGE_PNG_H
#define IMAGE_PNG_H

#include "common/stream.h"
#include "graphics/palette.h"
#include "graphics/surface.h"
#include "image/image_decoder.h"

namespace Image {

class PNGDecoder : public ImageDecoder {
public:
	PNGDecoder();
	~PNGDecoder() override;

	// Always false: PNG data cannot be decoded here.
	bool loadStream(Common::SeekableReadStream &stream) override;
	void destroy() override;
	const Graphics::Surface *getSurface() const override { return _outputSurface; }
	const Graphics::Palette &getPalette() const override { return _palette; }
	bool hasTransparentColor() const override { return _hasTransparentColor; }
	uint32 getTransparentColor() const override { return _transparentColor; }

	void setSkipSignature(bool skip) { _skipSignature = skip; }
	void setKeepTransparencyPaletted(bool keep) { _keepTransparencyPaletted = keep; }

	// Bytes red, green, blue, alpha with alpha; red, green, blue without.
	static Graphics::PixelFormat getByteOrderRgbaPixelFormat(bool isAlpha);

private:
	Graphics::Palette _palette;
	bool _skipSignature;
	bool _keepTransparencyPaletted;
	bool _hasTransparentColor;
	uint32 _transparentColor;
	Graphics::Surface *_outputSurface;
};

// Both write nothing and return false.
bool writePNG(Common::WriteStream &out, const Graphics::Surface &input, const byte *palette = nullptr,
              uint paletteCount = 0);
bool writePNG(Common::WriteStream &out, const Graphics::Surface &input, const Graphics::Palette &palette);

} // End of namespace Image

#endif
