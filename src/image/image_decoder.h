// The whole-image decoder interface: a decoder reads an image file from a
// stream into a surface and an optional palette, both of which it keeps
// until it is emptied, reloaded or destroyed.
#ifndef IMAGE_IMAGE_DECODER_H
#define IMAGE_IMAGE_DECODER_H

#include "common/stream.h"
#include "common/types.h"
#include "graphics/palette.h"
#include "graphics/surface.h"

namespace Image {

class ImageDecoder {
public:
	virtual ~ImageDecoder() {}

	virtual bool loadStream(Common::SeekableReadStream &stream) = 0;
	// Drops the decoded image; the decoder is empty again.
	virtual void destroy() = 0;
	virtual const Graphics::Surface *getSurface() const = 0;
	virtual const Graphics::Palette &getPalette() const = 0;
	virtual bool hasPalette() const { return !getPalette().empty(); }
	virtual bool hasTransparentColor() const { return false; }
	virtual uint32 getTransparentColor() const { return 0; }
	virtual const Graphics::Surface *getMask() const { return nullptr; }
	virtual bool hasMask() const { return getMask() != nullptr; }
};

} // End of namespace Image

#endif
