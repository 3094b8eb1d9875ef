// The vector kernel sets of the blend blitter, written once over a table of
// lane operations: the SSE2 file instantiates them four pixels wide, the AVX2
// file eight pixels wide. Included only by those two files, after their lane
// table; everything here is internal to the including file, so the AVX2
// file's copies (compiled for AVX2) can never stand in for another file's.
// Include blend_blit_impl.h before this, and, in the AVX2 file, before
// switching the target: the per-pixel formulas must stay generic code.
//
// Each lane is one pixel 0xRRGGBBAA (alpha in bits 0 to 7). Every functor
// blends a group with its own lane arithmetic, which rounds differently
// from the per-pixel formulas in places; those differences are the
// blitter's results and are kept. Lanes that stay unchanged (an effective
// alpha of 0) are chosen by a compare mask, not a branch. Products that fit
// in 16 bits use the 16-bit multiplies, whose high halves stay 0 because
// every factor is below 65536 in the low half of its lane.
#ifndef GRAPHICS_BLIT_BLEND_VECTOR_H
#define GRAPHICS_BLIT_BLEND_VECTOR_H

#include <cstring>

#include "graphics/blit/blend_blit_impl.h"

// The lane operations of one register width, from the intrinsics' prefix
// (_mm, _mm256) and whole-register suffix (si128, si256). Lanes are 32 bits
// unless the name says 16.
#define KESTRIN_BLEND_LANE_OPS(prefix, whole, VectorType, pixels)                                              \
	typedef VectorType Vector;                                                                                 \
	static constexpr uint32 kPixels = pixels;                                                                  \
	static Vector load(const void *p) { return prefix##_loadu_##whole(static_cast<const Vector *>(p)); }     \
	static void store(void *p, Vector v) { prefix##_storeu_##whole(static_cast<Vector *>(p), v); }           \
	static Vector splat(uint32 v) { return prefix##_set1_epi32((int)v); }                                      \
	static Vector bitAnd(Vector a, Vector b) { return prefix##_and_##whole(a, b); }                            \
	static Vector bitOr(Vector a, Vector b) { return prefix##_or_##whole(a, b); }                              \
	/* (NOT a) AND b */                                                                                        \
	static Vector andNot(Vector a, Vector b) { return prefix##_andnot_##whole(a, b); }                         \
	static Vector add(Vector a, Vector b) { return prefix##_add_epi32(a, b); }                                 \
	static Vector sub(Vector a, Vector b) { return prefix##_sub_epi32(a, b); }                                 \
	template<int n>                                                                                            \
	static Vector shiftRight(Vector v) { return prefix##_srli_epi32(v, n); }                                   \
	template<int n>                                                                                            \
	static Vector shiftLeft(Vector v) { return prefix##_slli_epi32(v, n); }                                    \
	static Vector mulLow16(Vector a, Vector b) { return prefix##_mullo_epi16(a, b); }                          \
	/* The unsigned high half of each 16-bit product. */                                                       \
	static Vector mulHigh16(Vector a, Vector b) { return prefix##_mulhi_epu16(a, b); }                         \
	static Vector equal(Vector a, Vector b) { return prefix##_cmpeq_epi32(a, b); }                             \
	static Vector max16(Vector a, Vector b) { return prefix##_max_epi16(a, b); }

namespace Graphics {
namespace {

template<class Ops>
class VectorKernels : public BlendBlitImpl_Base {
	typedef typename Ops::Vector V;
	static constexpr uint32 N = Ops::kPixels;

	static V splat(uint32 v) { return Ops::splat(v); }
	static V alphaByte(V p) { return Ops::bitAnd(p, splat(0xFF)); }
	// The 8-bit channel at bit shift s, in the low byte of each lane.
	template<int s>
	static V channel(V p) {
		return Ops::bitAnd(Ops::template shiftRight<s>(p), splat(0xFF));
	}
	static V isZero(V v) { return Ops::equal(v, splat(0)); }
	// The lanes of keep where the mask is set, of computed elsewhere.
	static V select(V mask, V keep, V computed) {
		return Ops::bitOr(Ops::bitAnd(mask, keep), Ops::andNot(mask, computed));
	}
	// Blue and red of each lane side by side: blue in bits 0 to 7, red in 16 to 23.
	static V blueRed(V p) { return Ops::template shiftRight<8>(Ops::bitAnd(p, splat(0xFF00FF00))); }
	// A value below 256 in both 16-bit halves of its lane.
	static V doubled(V v) { return Ops::bitOr(v, Ops::template shiftLeft<16>(v)); }

	template<bool alphaModulated>
	static V effectiveAlpha(V src, byte tintA) {
		const V a = alphaByte(src);
		if (!alphaModulated)
			return a;
		return Ops::template shiftRight<8>(Ops::mulLow16(a, splat(tintA)));
	}

	// (tint × in × a) >> 16, exact: the first product fits in 16 bits.
	static V tintedWeight(V in, byte tint, V a) { return Ops::mulHigh16(Ops::mulLow16(in, splat(tint)), a); }

	// The three colour channels of one formula, each in its place: C::at<s>
	// computes the channel at bit shift s from the arguments and its tint byte.
	template<class C, class Tints, class... A>
	static V eachChannel(const Tints &tints, A... args) {
		return Ops::bitOr(Ops::bitOr(C::template at<8>(args..., tints.tintB), C::template at<16>(args..., tints.tintG)),
		                  C::template at<24>(args..., tints.tintR));
	}

	// The tinted alpha blend: (out × k + tint × ((a × in) >> 8)) >> 8, the sum at most 65025.
	struct AlphaTinted {
		template<int s>
		static V at(V src, V dst, V a, V k, byte tint) {
			const V weighted = Ops::template shiftRight<8>(Ops::mulLow16(a, channel<s>(src)));
			const V sum = Ops::add(Ops::mulLow16(channel<s>(dst), k), Ops::mulLow16(splat(tint), weighted));
			return Ops::template shiftLeft<s>(Ops::template shiftRight<8>(sum));
		}
	};

	// The weighted additive blend, each sum modulo 256.
	template<bool rgbModulated>
	struct Additive {
		template<int s>
		static V at(V src, V dst, V a, byte tint) {
			const V in = channel<s>(src);
			const V addend =
			    rgbModulated ? tintedWeight(in, tint, a) : Ops::template shiftRight<8>(Ops::mulLow16(a, in));
			return Ops::template shiftLeft<s>(Ops::bitAnd(Ops::add(channel<s>(dst), addend), splat(0xFF)));
		}
	};

	// The tinted multiply: (out × ((tint × in × a) >> 16)) >> 8.
	struct MultiplyTinted {
		template<int s>
		static V at(V src, V dst, V a, byte tint) {
			const V factor = tintedWeight(channel<s>(src), tint, a);
			return Ops::template shiftLeft<s>(Ops::template shiftRight<8>(Ops::mulLow16(channel<s>(dst), factor)));
		}
	};

	// The subtractive blend: out - ((inA × out × in × tint) >> 24), the
	// product of four bytes taken whole, held at 0 from below.
	struct Subtractive {
		template<int s>
		static V at(V src, V dst, V inA, byte tint) {
			const V out = channel<s>(dst);
			const V amount = Ops::template shiftRight<8>(
			    Ops::mulHigh16(Ops::mulLow16(inA, out), Ops::mulLow16(channel<s>(src), splat(tint))));
			return Ops::template shiftLeft<s>(Ops::max16(Ops::sub(out, amount), splat(0)));
		}
	};

public:
	template<bool rgbModulated, bool alphaModulated>
	struct AlphaBlend : BlendBlitImpl_Base::AlphaBlend<rgbModulated, alphaModulated> {
		explicit AlphaBlend(uint32 tintColor) : BlendBlitImpl_Base::AlphaBlend<rgbModulated, alphaModulated>(tintColor) {}

		// No copy at a = 255. Untinted, blue and red share one multiply, blue
		// and green lose the low bits of each product while red keeps them
		// to the sum.
		V simd(V src, V dst) const {
			const V a = effectiveAlpha<alphaModulated>(src, this->tintA);
			const V k = Ops::sub(splat(255), a);
			V colour;
			if (rgbModulated) {
				colour = eachChannel<AlphaTinted>(*this, src, dst, a, k);
			} else {
				const V br = Ops::add(Ops::template shiftRight<8>(Ops::mulLow16(blueRed(dst), doubled(k))),
				                      Ops::template shiftRight<8>(Ops::mulLow16(blueRed(src), doubled(a))));
				const V g = Ops::add(Ops::template shiftRight<8>(Ops::mulLow16(channel<16>(dst), k)),
				                     Ops::template shiftRight<8>(Ops::mulLow16(channel<16>(src), a)));
				colour = Ops::bitOr(Ops::bitAnd(Ops::template shiftLeft<8>(br), splat(0xFF00FF00)),
				                    Ops::template shiftLeft<16>(g));
			}
			return select(isZero(a), dst, Ops::bitOr(colour, splat(0xFF)));
		}
	};

	template<bool rgbModulated, bool alphaModulated>
	struct AdditiveBlend : BlendBlitImpl_Base::AdditiveBlend<rgbModulated, alphaModulated> {
		explicit AdditiveBlend(uint32 tintColor)
		    : BlendBlitImpl_Base::AdditiveBlend<rgbModulated, alphaModulated>(tintColor) {}

		// Untinted, the whole source colour is added for every alpha but 0.
		V simd(V src, V dst) const {
			V colour;
			V a;
			if (!rgbModulated && !alphaModulated) {
				a = alphaByte(src);
				const V green = splat(0xFF0000);
				const V g = Ops::bitAnd(Ops::add(Ops::bitAnd(src, green), Ops::bitAnd(dst, green)), green);
				const V br = Ops::bitAnd(Ops::template shiftLeft<8>(Ops::add(blueRed(src), blueRed(dst))),
				                         splat(0xFF00FF00));
				colour = Ops::bitOr(br, g);
			} else {
				a = effectiveAlpha<alphaModulated>(src, this->tintA);
				colour = eachChannel<Additive<rgbModulated>>(*this, src, dst, a);
			}
			return select(isZero(a), dst, Ops::bitOr(colour, alphaByte(dst)));
		}
	};

	template<bool rgbModulated, bool alphaModulated>
	struct MultiplyBlend : BlendBlitImpl_Base::MultiplyBlend<rgbModulated, alphaModulated> {
		explicit MultiplyBlend(uint32 tintColor)
		    : BlendBlitImpl_Base::MultiplyBlend<rgbModulated, alphaModulated>(tintColor) {}

		// Without alpha modulation no lane is kept (a source alpha of 0
		// blackens the colour) and the destination keeps its alpha; with it,
		// the result takes the source's alpha.
		V simd(V src, V dst) const {
			const V a = effectiveAlpha<alphaModulated>(src, this->tintA);
			V colour;
			if (rgbModulated) {
				colour = eachChannel<MultiplyTinted>(*this, src, dst, a);
			} else {
				// Blue and red factors (in × a) >> 8 side by side, then each
				// product's high byte is the channel.
				const V factors = Ops::bitAnd(Ops::template shiftRight<8>(Ops::mulLow16(blueRed(src), doubled(a))),
				                              splat(0x00FF00FF));
				const V br = Ops::bitAnd(Ops::mulLow16(blueRed(dst), factors), splat(0xFF00FF00));
				const V greenFactor = Ops::template shiftRight<8>(Ops::mulLow16(channel<16>(src), a));
				const V g = Ops::template shiftRight<8>(Ops::mulLow16(channel<16>(dst), greenFactor));
				colour = Ops::bitOr(br, Ops::template shiftLeft<16>(g));
			}
			if (!alphaModulated)
				return Ops::bitOr(colour, alphaByte(dst));
			return select(isZero(a), dst, Ops::bitOr(colour, alphaByte(src)));
		}
	};

	template<bool rgbModulated, bool alphaModulated>
	struct SubtractiveBlend : BlendBlitImpl_Base::SubtractiveBlend<rgbModulated, alphaModulated> {
		explicit SubtractiveBlend(uint32 tintColor)
		    : BlendBlitImpl_Base::SubtractiveBlend<rgbModulated, alphaModulated>(tintColor) {}

		// No lane is kept; untinted, the tint bytes are 255 and still enter the product.
		V simd(V src, V dst) const {
			return Ops::bitOr(eachChannel<Subtractive>(*this, src, dst, alphaByte(src)), splat(0xFF));
		}
	};

	template<bool rgbModulated, bool alphaModulated>
	struct BinaryBlend : BlendBlitImpl_Base::BinaryBlend<rgbModulated, alphaModulated> {
		explicit BinaryBlend(uint32 tintColor) : BlendBlitImpl_Base::BinaryBlend<rgbModulated, alphaModulated>(tintColor) {}

		V simd(V src, V dst) const { return select(isZero(alphaByte(src)), dst, Ops::bitOr(src, splat(0xFF))); }
	};

	template<bool rgbModulated, bool alphaModulated>
	struct OpaqueBlend : BlendBlitImpl_Base::OpaqueBlend<rgbModulated, alphaModulated> {
		explicit OpaqueBlend(uint32 tintColor) : BlendBlitImpl_Base::OpaqueBlend<rgbModulated, alphaModulated>(tintColor) {}

		V simd(V src, V) const { return Ops::bitOr(src, splat(0xFF)); }
	};

	// Groups of N pixels, then the rest of the row through the per-pixel
	// formulas. Unscaled and mirrored, each group reads the N source pixels
	// that end at the current read position and reverses them, so every
	// column gets the pixel the per-pixel walk gives it and no load reaches
	// past what that walk reads. Scaled, each lane is one 32-bit load from
	// the same position as the per-pixel walk; mirroring lives in the steps.
	template<template<bool, bool> class Blend, bool scaled, bool rgbModulated, bool alphaModulated>
	static void blitInnerLoop(BlendBlit::Args &args) {
		const Blend<rgbModulated, alphaModulated> blend(args.tintColor);
		const bool mirrored = (args.flipFlags & FLIP_H) != 0;
		const int32 groupBack = (int32)(N - 1) * 4;
		int32 yCounter = args.scaleYOffset;
		if (!scaled && mirrored)
			args.sourceRow -= groupBack;
		for (uint32 i = 0; i < args.height; ++i) {
			byte *out = args.destinationRow;
			uint32 j = 0;
			if (scaled) {
				const byte *rowStart = args.sourceRow + (ptrdiff_t)(yCounter / 256) * args.sourceRowStep;
				int32 x = args.scaleXOffset;
				for (; j + N <= args.width; j += N, out += N * 4) {
					uint32 lanes[N];
					for (uint32 k = 0; k < N; ++k)
						memcpy(&lanes[k], rowStart + (ptrdiff_t)((x + (int32)k * args.scaleX) / 256) * args.sourcePixelStep, 4);
					x += (int32)N * args.scaleX;
					Ops::store(out, blend.simd(Ops::load(lanes), Ops::load(out)));
				}
				blendScaledRun(blend, rowStart, x, args.scaleX, args.sourcePixelStep, out, args.width - j);
				yCounter += args.scaleY;
			} else {
				const byte *in = args.sourceRow;
				for (; j + N <= args.width; j += N, out += N * 4, in += (ptrdiff_t)N * args.sourcePixelStep) {
					V source = Ops::load(in);
					if (mirrored)
						source = Ops::reversed(source);
					Ops::store(out, blend.simd(source, Ops::load(out)));
				}
				if (mirrored)
					in += groupBack;
				blendRun(blend, in, args.sourcePixelStep, out, args.width - j);
				args.sourceRow += args.sourceRowStep;
			}
			args.destinationRow += args.destinationPitch;
		}
	}
};

} // namespace
} // namespace Graphics

#endif
