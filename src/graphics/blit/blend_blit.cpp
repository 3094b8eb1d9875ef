// The blend blitter's entry points: the argument record, the one-time kernel
// choice, and the generic kernel set, which applies the per-pixel formulas
// to every pixel and runs every fill.
#include "graphics/blit/blend_blit.h"

#include "common/system.h"
#include "graphics/blit/blend_blit_impl.h"

namespace Graphics {

// Both pointers start null, and blit and fill each store their kernel on first use, so the
// processor test is not repeated for every rectangle once a choice is stored.
std::atomic<BlendBlit::BlitFunc> BlendBlit::blitFunc{nullptr};
std::atomic<BlendBlit::FillFunc> BlendBlit::fillFunc{nullptr};

// The tint holds alpha in its low byte and colour in the upper three. 0xFFFFFFFF leaves both
// modulation flags false, while 0xFFFFFF80 sets only alphaModulated.
BlendBlit::Args::Args(byte *destination, const byte *source, uint32 destinationPitch_, uint32 sourcePitch,
                      int32 posX, int32 posY, uint32 width_, uint32 height_, int32 scaleX_, int32 scaleY_,
                      int32 scaleXOffset_, int32 scaleYOffset_, uint32 tintColor_, uint32 flipFlags_)
    : rgbModulated((tintColor_ & 0xFFFFFF00) != 0xFFFFFF00), alphaModulated((tintColor_ & 0xFF) != 0xFF),
      startX(0), startY(0), sourcePixelStep(4), sourceRowStep((int32)sourcePitch), sourceRow(nullptr),
      destinationRow(nullptr), scaleX(scaleX_), scaleY(scaleY_), scaleXOffset(scaleXOffset_),
      scaleYOffset(scaleYOffset_), destinationPitch(destinationPitch_), width(width_), height(height_),
      tintColor(tintColor_), flipFlags(flipFlags_) {
	// Scales are source steps per destination pixel in 1/256 units: 256 is one to one, 128 doubles
	// the size and 512 skips every second source pixel.
	const bool scaled = !(scaleX == 256 && scaleY == 256);
	// A mirrored walk starts at the far end and steps back.
	if (flipFlags & FLIP_H) {
		sourcePixelStep = -4;
		// This is the source column under the last destination pixel. Width 10 at scaleX 128 gives
		// 9 * 128 / 256 = 4. Width must not be 0 here, or width - 1 wraps.
		startX = scaled ? (int32)(width - 1) * scaleX / 256 : (int32)(width - 1);
	}
	if (flipFlags & FLIP_V) {
		// The pitch is cast before it is negated so that the step is a signed value, which the row
		// arithmetic can widen and still move upwards.
		sourceRowStep = -(int32)sourcePitch;
		startY = scaled ? (int32)(height - 1) * scaleY / 256 : (int32)(height - 1);
	}
	// A fill has no source.
	if (source)
		sourceRow = source + (ptrdiff_t)startY * sourcePitch + (ptrdiff_t)startX * 4;
	// Flip flags leave the destination alone: it is written left to right and top down, and only
	// the source walk is reversed.
	destinationRow = destination + (ptrdiff_t)posY * destinationPitch + (ptrdiff_t)posX * 4;
}

BlendBlit::BlitFunc BlendBlit::chooseBlitFunc(OSystem *host) {
#ifdef KESTRIN_BLEND_X86
	// Without a host object the compiler's own processor query answers instead, so a blit works
	// before g_system is set.
	const bool sse2 = host ? host->hasFeature(OSystem::kFeatureCpuSSE2) : __builtin_cpu_supports("sse2");
	const bool avx2 = host ? host->hasFeature(OSystem::kFeatureCpuAVX2) : __builtin_cpu_supports("avx2");
	// AVX2 is tested first because processors that have it also report SSE2, which would otherwise
	// win.
	if (avx2)
		return blitAVX2;
	if (sse2)
		return blitSSE2;
#else
	(void)host;
#endif
	return blitGeneric;
}

void BlendBlit::blit(byte *destination, const byte *source, uint32 destinationPitch, uint32 sourcePitch,
                     int32 posX, int32 posY, uint32 width, uint32 height, int32 scaleX, int32 scaleY,
                     int32 scaleXOffset, int32 scaleYOffset, uint32 tintColor, uint32 flipFlags,
                     TSpriteBlendMode blendMode, AlphaType alphaType) {
	// An empty rectangle must leave before Args is built, since its mirrored start positions
	// subtract 1 from unsigned sizes.
	if (width == 0 || height == 0)
		return;
	BlitFunc func = blitFunc.load(std::memory_order_acquire);
	if (!func) {
		// Every thread arrives at the same choice, so a race only repeats it.
		func = chooseBlitFunc(g_system);
		blitFunc.store(func, std::memory_order_release);
	}
	// The kernel advances the row pointers inside this record, so a fresh one is needed for each
	// call.
	Args args(destination, source, destinationPitch, sourcePitch, posX, posY, width, height, scaleX, scaleY,
	          scaleXOffset, scaleYOffset, tintColor, flipFlags);
	func(args, blendMode, alphaType);
}

void BlendBlit::fill(byte *destination, uint32 destinationPitch, uint32 width, uint32 height, uint32 color,
                     TSpriteBlendMode blendMode) {
	if (width == 0 || height == 0)
		return;
	FillFunc func = fillFunc.load(std::memory_order_acquire);
	if (!func) {
		func = fillGeneric;
		fillFunc.store(func, std::memory_order_release);
	}
	// The fill colour travels as the tint. With a null source and no flip flags, the zero pitch,
	// scales and offsets go unused.
	Args args(destination, nullptr, destinationPitch, 0, 0, 0, width, height, 0, 0, 0, 0, color, 0);
	func(args, blendMode);
}

// One pixel at a time. Mirroring lives in the record's negative steps and
// start position; the scale counters grow by addition, so destination column
// j reads source column (scaleXOffset + j × scaleX) / 256.
class BlendBlitImpl_Default : public BlendBlitImpl_Base {
public:
	template<template<bool, bool> class Blend, bool scaled, bool rgbModulated, bool alphaModulated>
	static void blitInnerLoop(BlendBlit::Args &args) {
		const Blend<rgbModulated, alphaModulated> blend(args.tintColor);
		int32 yCounter = args.scaleYOffset;
		for (uint32 i = 0; i < args.height; ++i) {
			if (scaled) {
				// sourceRow stays fixed here and each row is found afresh from the counter. With
				// scaleY 128, offset 0 and height 4 the counter gives 0, 0, 1, 1; under FLIP_V the
				// start is row 1, so rows 1, 1, 0, 0 are read.
				const byte *rowStart = args.sourceRow + (ptrdiff_t)(yCounter / 256) * args.sourceRowStep;
				blendScaledRun(blend, rowStart, args.scaleXOffset, args.scaleX, args.sourcePixelStep,
				               args.destinationRow, args.width);
				yCounter += args.scaleY;
			} else {
				blendRun(blend, args.sourceRow, args.sourcePixelStep, args.destinationRow, args.width);
				// Unscaled, the pointer itself moves by one signed pitch, and the scale offsets
				// are not consulted.
				args.sourceRow += args.sourceRowStep;
			}
			args.destinationRow += args.destinationPitch;
		}
	}

	template<template<bool, bool> class Blend, bool rgbModulated, bool alphaModulated>
	static void fillInnerLoop(BlendBlit::Args &args) {
		const Blend<rgbModulated, alphaModulated> blend(args.tintColor);
		for (uint32 i = 0; i < args.height; ++i) {
			byte *out = args.destinationRow;
			for (uint32 j = 0; j < args.width; ++j, out += 4)
				blend.fill(out);
			args.destinationRow += args.destinationPitch;
		}
	}
};

// Chosen when the build lacks KESTRIN_BLEND_X86 or the processor reports neither SSE2 nor AVX2.
void BlendBlit::blitGeneric(Args &args, const TSpriteBlendMode &blendMode, const AlphaType &alphaType) {
	blitT<BlendBlitImpl_Default>(args, blendMode, alphaType);
}

void BlendBlit::fillGeneric(Args &args, const TSpriteBlendMode &blendMode) {
	fillT<BlendBlitImpl_Default>(args, blendMode);
}

} // namespace Graphics
