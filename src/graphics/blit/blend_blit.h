// The blending blitter: draws a rectangle of 32-bit pixels onto another
// 32-bit surface under a blend mode, optionally scaled by an 8.8 fixed-point
// step, mirrored on either axis and tinted, or fills a rectangle with a
// colour under a blend mode. Its one pixel format is 0xRRGGBBAA in a
// little-endian word (memory bytes A, B, G, R). The managed surface clips the
// rectangles and works out the steps and sub-pixel offsets; nothing here
// clips or checks formats.
//
// Three kernel sets do the pixel work: a generic one (one pixel at a time),
// SSE2 (four pixels per step) and AVX2 (eight). The vector sets blend whole
// groups with their own lane arithmetic, which rounds differently from the
// per-pixel formulas in places, and hand the pixels left over at a row's end
// to the per-pixel formulas; both results are kept as they are, so one row
// may hold pixels blended both ways. The set is chosen once per process.
#ifndef GRAPHICS_BLIT_BLEND_BLIT_H
#define GRAPHICS_BLIT_BLEND_BLIT_H

#include <atomic>

#include "common/types.h"
#include "graphics/blit.h"
#include "graphics/pixelformat.h"

class OSystem;

// The vector kernel sets exist only where the compiler can target them.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KESTRIN_BLEND_X86 1
#endif

namespace Graphics {

enum TSpriteBlendMode : int32 {
	BLEND_NORMAL = 0,      // source over destination
	BLEND_ADDITIVE = 1,    // the weighted source colour is added (each channel wraps modulo 256)
	BLEND_SUBTRACTIVE = 2, // the weighted product of source and destination is subtracted
	BLEND_MULTIPLY = 3,    // the destination is multiplied by the weighted source colour
};

class BlendBlit {
public:
	// One blit or fill as the inner loops walk it. The loops advance
	// destinationRow (and sourceRow when unscaled) in place.
	struct Args {
		bool rgbModulated;   // the tint's red, green and blue are not all 255
		bool alphaModulated; // the tint's alpha is not 255
		int32 startX;        // source column of the first pixel read on each row
		int32 startY;        // source row of the first row read
		int32 sourcePixelStep; // bytes per source pixel along a row: 4, or -4 when mirrored
		int32 sourceRowStep;   // the source pitch, negated when mirrored vertically
		const byte *sourceRow;
		byte *destinationRow;
		int32 scaleX;       // source step per destination pixel in 1/256 pixel; 256 unscaled
		int32 scaleY;
		int32 scaleXOffset; // source position of the first destination column, 1/256 pixel
		int32 scaleYOffset;
		uint32 destinationPitch;
		uint32 width;
		uint32 height;
		uint32 tintColor; // 0xRRGGBBAA; 0xFFFFFFFF is the neutral tint
		uint32 flipFlags; // bit 0 mirrors horizontally, bit 1 vertically

		Args(byte *destination, const byte *source, uint32 destinationPitch, uint32 sourcePitch, int32 posX,
		     int32 posY, uint32 width, uint32 height, int32 scaleX, int32 scaleY, int32 scaleXOffset,
		     int32 scaleYOffset, uint32 tintColor, uint32 flipFlags);
	};

	typedef void (*BlitFunc)(Args &, const TSpriteBlendMode &, const AlphaType &);
	typedef void (*FillFunc)(Args &, const TSpriteBlendMode &);

	static constexpr PixelFormat getSupportedPixelFormat() { return PixelFormat(4, 8, 8, 8, 8, 24, 16, 8, 0); }

	// srcSize * 256 / dstSize, truncating toward zero; 256 is one source pixel
	// per destination pixel. A destination of 0 pixels takes no step.
	static int getScaleFactor(int srcSize, int dstSize) { return dstSize ? (srcSize * 256) / dstSize : 0; }

	// Blends the source rectangle into the destination rectangle at (posX,
	// posY) of width × height; source points at the source rectangle's
	// top-left pixel. The callers guarantee that both rectangles lie inside
	// their buffers. A mode outside 0 to 3 ends the program.
	static void blit(byte *destination, const byte *source, uint32 destinationPitch, uint32 sourcePitch,
	                 int32 posX, int32 posY, uint32 width, uint32 height, int32 scaleX, int32 scaleY,
	                 int32 scaleXOffset, int32 scaleYOffset, uint32 tintColor, uint32 flipFlags,
	                 TSpriteBlendMode blendMode, AlphaType alphaType);

	// Blends color into width × height pixels from destination, always with
	// the generic set.
	static void fill(byte *destination, uint32 destinationPitch, uint32 width, uint32 height, uint32 color,
	                 TSpriteBlendMode blendMode);

	// The kernel set for a host system's answers to the processor features
	// SSE2 and AVX2; without a host system, the processor's own answers.
	// Asks and returns only: the choice is stored by the first blit.
	static BlitFunc chooseBlitFunc(OSystem *host);

	static void blitGeneric(Args &args, const TSpriteBlendMode &blendMode, const AlphaType &alphaType);
#ifdef KESTRIN_BLEND_X86
	static void blitSSE2(Args &args, const TSpriteBlendMode &blendMode, const AlphaType &alphaType);
	// Only for a processor with AVX2.
	static void blitAVX2(Args &args, const TSpriteBlendMode &blendMode, const AlphaType &alphaType);
#endif
	static void fillGeneric(Args &args, const TSpriteBlendMode &blendMode);

	// Null until the first non-empty blit and fill; then fixed for the
	// process. Atomic so that first calls on two threads may race safely.
	static std::atomic<BlitFunc> blitFunc;
	static std::atomic<FillFunc> fillFunc;

	// The dispatch shared by the kernel sets: picks one loop instance by
	// mode, alpha type, tint and scaling (blend_blit_impl.h).
	template<class Impl>
	static void blitT(Args &args, const TSpriteBlendMode &blendMode, const AlphaType &alphaType);
	template<class Impl>
	static void fillT(Args &args, const TSpriteBlendMode &blendMode);

	BlendBlit() = delete;
};

} // namespace Graphics

#endif
