// The blending blitter's constants that the graphics library uses before any
// blend runs: its one pixel format (0xRRGGBBAA in a 32-bit word) and the 8.8
// fixed-point source step of a scaled blend.
#ifndef GRAPHICS_BLIT_BLEND_BLIT_H
#define GRAPHICS_BLIT_BLEND_BLIT_H

#include "common/types.h"
#include "graphics/pixelformat.h"

namespace Graphics {

class BlendBlit {
public:
	static constexpr PixelFormat getSupportedPixelFormat() { return PixelFormat(4, 8, 8, 8, 8, 24, 16, 8, 0); }

	// srcSize * 256 / dstSize, truncating toward zero; 256 is one source pixel
	// per destination pixel. A destination of 0 pixels takes no step.
	static int getScaleFactor(int srcSize, int dstSize) { return dstSize ? (srcSize * 256) / dstSize : 0; }
};

} // namespace Graphics

#endif
