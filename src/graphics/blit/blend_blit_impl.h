// The per-pixel blend formulas of every blend mode and the dispatch that
// turns one call's mode, alpha type, tint and scaling into one loop instance.
// Included by the three kernel files only. The formulas are the reference:
// the generic set applies them to every pixel and the vector sets to the
// pixels left over after their groups.
//
// A pixel is addressed by byte: 0 alpha, 1 blue, 2 green, 3 red. Weights use
// products and right shifts by 8, 16 or 24, never division by 255, and the
// additive sums wrap modulo 256: these are the blitter's own results.
#ifndef GRAPHICS_BLIT_BLEND_BLIT_IMPL_H
#define GRAPHICS_BLIT_BLEND_BLIT_IMPL_H

#include <cstring>

#include "common/types.h"
#include "graphics/blit/blend_blit.h"

namespace Graphics {

class BlendBlitImpl_Base {
public:
	enum { kA = 0, kB = 1, kG = 2, kR = 3 };

	// The tint bytes the formulas use; 255 where the flag says the tint
	// leaves that part alone.
	template<bool rgbModulated, bool alphaModulated>
	struct BaseBlend {
		byte tintA, tintR, tintG, tintB;

		explicit BaseBlend(uint32 tintColor)
		    : tintA(alphaModulated ? (byte)tintColor : 255), tintR(rgbModulated ? (byte)(tintColor >> 24) : 255),
		      tintG(rgbModulated ? (byte)(tintColor >> 16) : 255), tintB(rgbModulated ? (byte)(tintColor >> 8) : 255) {}

		// The tint byte of colour channel c (kB, kG or kR).
		uint32 tint(int c) const { return c == kB ? tintB : c == kG ? tintG : tintR; }

		// The source alpha as weighted by the tint: at most 254 when modulated.
		uint32 effectiveAlpha(const byte *in) const {
			return alphaModulated ? ((uint32)tintA * in[kA]) >> 8 : in[kA];
		}

		// The amount that an additive or multiply fill applies to colour channel c.
		uint32 fillWeight(int c) const {
			if (!rgbModulated)
				return tintA;
			return tintA == 255 ? tint(c) : (tint(c) * tintA) >> 8;
		}

		// The colour that the additive and multiply modes apply for source
		// channel c at effective alpha a (a > 0).
		uint32 weightedColor(const byte *in, int c, uint32 a) const {
			if (a == 255)
				return rgbModulated ? (tint(c) * in[c]) >> 8 : in[c];
			return rgbModulated ? (a * tint(c) * in[c]) >> 16 : (in[c] * a) >> 8;
		}
	};

	template<bool rgbModulated, bool alphaModulated>
	struct AlphaBlend : BaseBlend<rgbModulated, alphaModulated> {
		explicit AlphaBlend(uint32 tintColor) : BaseBlend<rgbModulated, alphaModulated>(tintColor) {}

		void normal(const byte *in, byte *out) const {
			const uint32 a = this->effectiveAlpha(in);
			if (a == 0)
				return;
			out[kA] = 255;
			const uint32 k = 255 - a;
			for (int c = kB; c <= kR; ++c) {
				if (a == 255)
					out[c] = (byte)(rgbModulated ? (this->tint(c) * in[c]) >> 8 : in[c]);
				else if (rgbModulated)
					out[c] = (byte)(((k * out[c]) >> 8) + ((in[c] * a * this->tint(c)) >> 16));
				else
					out[c] = (byte)((out[c] * k + in[c] * a) >> 8);
			}
		}

		// No shortcut for an opaque tint: white comes out as 254.
		void fill(byte *out) const {
			const uint32 k = 255 - this->tintA;
			out[kA] = 255;
			for (int c = kB; c <= kR; ++c) {
				if (rgbModulated)
					out[c] = (byte)(((k * out[c]) >> 8) + ((this->tint(c) * this->tintA * 255) >> 16));
				else
					out[c] = (byte)((out[c] * k + this->tintA * 255u) >> 8);
			}
		}
	};

	template<bool rgbModulated, bool alphaModulated>
	struct AdditiveBlend : BaseBlend<rgbModulated, alphaModulated> {
		explicit AdditiveBlend(uint32 tintColor) : BaseBlend<rgbModulated, alphaModulated>(tintColor) {}

		void normal(const byte *in, byte *out) const {
			const uint32 a = this->effectiveAlpha(in);
			if (a == 0)
				return;
			for (int c = kB; c <= kR; ++c)
				out[c] = (byte)(out[c] + this->weightedColor(in, c, a));
		}

		void fill(byte *out) const {
			if (this->tintA == 0)
				return;
			for (int c = kB; c <= kR; ++c)
				out[c] = (byte)(out[c] + this->fillWeight(c));
		}
	};

	template<bool rgbModulated, bool alphaModulated>
	struct MultiplyBlend : BaseBlend<rgbModulated, alphaModulated> {
		explicit MultiplyBlend(uint32 tintColor) : BaseBlend<rgbModulated, alphaModulated>(tintColor) {}

		void normal(const byte *in, byte *out) const {
			const uint32 a = this->effectiveAlpha(in);
			if (a == 0)
				return;
			for (int c = kB; c <= kR; ++c)
				out[c] = (byte)((out[c] * this->weightedColor(in, c, a)) >> 8);
		}

		void fill(byte *out) const {
			if (this->tintA == 0 || (!rgbModulated && this->tintA == 255))
				return;
			for (int c = kB; c <= kR; ++c)
				out[c] = (byte)((out[c] * this->fillWeight(c)) >> 8);
		}
	};

	// The tint's alpha plays no part: there is no alpha-modulated form.
	template<bool rgbModulated, bool alphaModulated>
	struct SubtractiveBlend : BaseBlend<rgbModulated, false> {
		static_assert(!alphaModulated, "subtractive blending ignores the tint's alpha");
		explicit SubtractiveBlend(uint32 tintColor) : BaseBlend<rgbModulated, false>(tintColor) {}

		void normal(const byte *in, byte *out) const {
			out[kA] = 255;
			const uint32 a = in[kA];
			if (a == 0)
				return;
			for (int c = kB; c <= kR; ++c) {
				uint32 amount;
				if (a == 255)
					amount = rgbModulated ? (in[c] * this->tint(c) * out[c]) >> 16 : (out[c] * in[c]) >> 8;
				else
					amount = rgbModulated ? (in[c] * this->tint(c) * out[c] * a) >> 24 : (a * out[c] * in[c]) >> 16;
				out[c] = (byte)(amount < out[c] ? out[c] - amount : 0);
			}
		}

		void fill(byte *out) const {
			out[kA] = 255;
			for (int c = kB; c <= kR; ++c) {
				const uint32 amount = rgbModulated ? (out[c] * this->tint(c)) >> 8 : out[c];
				out[c] = (byte)(amount < out[c] ? out[c] - amount : 0);
			}
		}
	};

	// A source pixel of any alpha but 0 is copied as opaque.
	template<bool rgbModulated, bool alphaModulated>
	struct BinaryBlend : BaseBlend<false, false> {
		static_assert(!rgbModulated && !alphaModulated, "binary copies take no tint");
		explicit BinaryBlend(uint32 tintColor) : BaseBlend<false, false>(tintColor) {}

		void normal(const byte *in, byte *out) const {
			if (in[kA] != 0)
				copyOpaque(in, out);
		}
	};

	// Every source pixel is copied as opaque, whatever its alpha.
	template<bool rgbModulated, bool alphaModulated>
	struct OpaqueBlend : BaseBlend<false, false> {
		static_assert(!rgbModulated && !alphaModulated, "opaque copies take no tint");
		explicit OpaqueBlend(uint32 tintColor) : BaseBlend<false, false>(tintColor) {}

		void normal(const byte *in, byte *out) const { copyOpaque(in, out); }
	};

	static void copyOpaque(const byte *in, byte *out) {
		uint32 pixel;
		memcpy(&pixel, in, 4);
		pixel |= 0xFF;
		memcpy(out, &pixel, 4);
	}

	// The per-pixel stage of a row: count pixels, the source read stepping
	// by step bytes (negative when mirrored).
	template<class Blend>
	static void blendRun(const Blend &blend, const byte *in, int32 step, byte *out, uint32 count) {
		for (uint32 j = 0; j < count; ++j, in += step, out += 4)
			blend.normal(in, out);
	}

	// The same for a scaled row: pixel j reads source column (x + j × scaleX) / 256,
	// rounding toward zero, from rowStart.
	template<class Blend>
	static void blendScaledRun(const Blend &blend, const byte *rowStart, int32 x, int32 scaleX, int32 step,
	                           byte *out, uint32 count) {
		for (uint32 j = 0; j < count; ++j, x += scaleX, out += 4)
			blend.normal(rowStart + (ptrdiff_t)(x / 256) * step, out);
	}
};

namespace BlendDispatch {

// Runs the loop instance of one functor family for the run-time flags.
template<class Impl, template<bool, bool> class Blend>
void blitFlags(BlendBlit::Args &args, bool scaled, bool rgbModulated, bool alphaModulated) {
	const int which = (scaled ? 4 : 0) | (rgbModulated ? 2 : 0) | (alphaModulated ? 1 : 0);
	switch (which) {
	case 0: Impl::template blitInnerLoop<Blend, false, false, false>(args); break;
	case 1: Impl::template blitInnerLoop<Blend, false, false, true>(args); break;
	case 2: Impl::template blitInnerLoop<Blend, false, true, false>(args); break;
	case 3: Impl::template blitInnerLoop<Blend, false, true, true>(args); break;
	case 4: Impl::template blitInnerLoop<Blend, true, false, false>(args); break;
	case 5: Impl::template blitInnerLoop<Blend, true, false, true>(args); break;
	case 6: Impl::template blitInnerLoop<Blend, true, true, false>(args); break;
	default: Impl::template blitInnerLoop<Blend, true, true, true>(args); break;
	}
}

// The families that exist only without alpha modulation (subtractive) or
// without any tint (binary, opaque).
template<class Impl, template<bool, bool> class Blend>
void blitColorFlag(BlendBlit::Args &args, bool scaled, bool rgbModulated) {
	const int which = (scaled ? 2 : 0) | (rgbModulated ? 1 : 0);
	switch (which) {
	case 0: Impl::template blitInnerLoop<Blend, false, false, false>(args); break;
	case 1: Impl::template blitInnerLoop<Blend, false, true, false>(args); break;
	case 2: Impl::template blitInnerLoop<Blend, true, false, false>(args); break;
	default: Impl::template blitInnerLoop<Blend, true, true, false>(args); break;
	}
}

template<class Impl, template<bool, bool> class Blend>
void blitUntinted(BlendBlit::Args &args, bool scaled) {
	if (scaled)
		Impl::template blitInnerLoop<Blend, true, false, false>(args);
	else
		Impl::template blitInnerLoop<Blend, false, false, false>(args);
}

template<class Impl, template<bool, bool> class Blend>
void fillFlags(BlendBlit::Args &args, bool rgbModulated, bool alphaModulated) {
	const int which = (rgbModulated ? 2 : 0) | (alphaModulated ? 1 : 0);
	switch (which) {
	case 0: Impl::template fillInnerLoop<Blend, false, false>(args); break;
	case 1: Impl::template fillInnerLoop<Blend, false, true>(args); break;
	case 2: Impl::template fillInnerLoop<Blend, true, false>(args); break;
	default: Impl::template fillInnerLoop<Blend, true, true>(args); break;
	}
}

} // namespace BlendDispatch

// Every decision is taken here once per call; the loops test none of them.
// The alpha type matters only for the normal mode with the neutral tint.
template<class Impl>
void BlendBlit::blitT(Args &args, const TSpriteBlendMode &blendMode, const AlphaType &alphaType) {
	const bool scaled = !(args.scaleX == 256 && args.scaleY == 256);
	const bool rgb = args.rgbModulated;
	const bool alpha = args.alphaModulated;
	const bool neutral = args.tintColor == 0xFFFFFFFF && blendMode == BLEND_NORMAL;
	if (neutral && alphaType == ALPHA_OPAQUE) {
		BlendDispatch::blitUntinted<Impl, Impl::template OpaqueBlend>(args, scaled);
	} else if (neutral && alphaType == ALPHA_BINARY) {
		BlendDispatch::blitUntinted<Impl, Impl::template BinaryBlend>(args, scaled);
	} else if (blendMode == BLEND_ADDITIVE) {
		BlendDispatch::blitFlags<Impl, Impl::template AdditiveBlend>(args, scaled, rgb, alpha);
	} else if (blendMode == BLEND_SUBTRACTIVE) {
		BlendDispatch::blitColorFlag<Impl, Impl::template SubtractiveBlend>(args, scaled, rgb);
	} else if (blendMode == BLEND_MULTIPLY) {
		BlendDispatch::blitFlags<Impl, Impl::template MultiplyBlend>(args, scaled, rgb, alpha);
	} else {
		assert(blendMode == BLEND_NORMAL);
		BlendDispatch::blitFlags<Impl, Impl::template AlphaBlend>(args, scaled, rgb, alpha);
	}
}

// Fills have no opaque or binary form and no shortcut for the neutral tint.
template<class Impl>
void BlendBlit::fillT(Args &args, const TSpriteBlendMode &blendMode) {
	const bool rgb = args.rgbModulated;
	const bool alpha = args.alphaModulated;
	if (blendMode == BLEND_ADDITIVE) {
		BlendDispatch::fillFlags<Impl, Impl::template AdditiveBlend>(args, rgb, alpha);
	} else if (blendMode == BLEND_SUBTRACTIVE) {
		if (rgb)
			Impl::template fillInnerLoop<Impl::template SubtractiveBlend, true, false>(args);
		else
			Impl::template fillInnerLoop<Impl::template SubtractiveBlend, false, false>(args);
	} else if (blendMode == BLEND_MULTIPLY) {
		BlendDispatch::fillFlags<Impl, Impl::template MultiplyBlend>(args, rgb, alpha);
	} else {
		assert(blendMode == BLEND_NORMAL);
		BlendDispatch::fillFlags<Impl, Impl::template AlphaBlend>(args, rgb, alpha);
	}
}

} // namespace Graphics

#endif
