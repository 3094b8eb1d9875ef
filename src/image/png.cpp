// The PNG decoder and writer without an image library behind them.
#include "image/png.h"

namespace Image {

PNGDecoder::PNGDecoder()
    : _palette(0), _skipSignature(false), _keepTransparencyPaletted(false), _hasTransparentColor(false),
      _transparentColor(0), _outputSurface(nullptr) {}

PNGDecoder::~PNGDecoder() {
	destroy();
}

void PNGDecoder::destroy() {
	if (_outputSurface) {
		_outputSurface->free();
		delete _outputSurface;
		// A null pointer lets destroy() run again, as it does when the destructor follows an
		// explicit call or a load.
		_outputSurface = nullptr;
	}
	_palette.clear();
}

bool PNGDecoder::loadStream(Common::SeekableReadStream &stream) {
	(void)stream;
	// The old image goes before the refusal, so after any call getSurface() is null and the
	// palette empty. The stream is not read, so its position stays put for the next format tried.
	destroy();
	return false;
}

Graphics::PixelFormat PNGDecoder::getByteOrderRgbaPixelFormat(bool isAlpha) {
	return isAlpha ? Graphics::PixelFormat::createFormatRGBA32(true) : Graphics::PixelFormat::createFormatRGB24();
}

bool writePNG(Common::WriteStream &out, const Graphics::Surface &input, const byte *palette, uint paletteCount) {
	(void)out;
	(void)input;
	(void)palette;
	(void)paletteCount;
	return false;
}

bool writePNG(Common::WriteStream &out, const Graphics::Surface &input, const Graphics::Palette &palette) {
	return writePNG(out, input, palette.data(), palette.size());
}

} // End of namespace Image
