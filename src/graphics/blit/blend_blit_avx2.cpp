// The AVX2 kernel set of the blend blitter: eight pixels per step in 256-bit
// registers. The program must run on processors without AVX2, so only the
// code below the target switch is compiled for AVX2, and all of it is
// internal to this file; the shared per-pixel formulas and the dispatch are
// included before the switch and stay generic. The blitter enters this set
// only after the processor (or the host system) has reported AVX2.
#include "graphics/blit/blend_blit.h"

#ifdef KESTRIN_BLEND_X86

#include <immintrin.h>

#include "graphics/blit/blend_blit_impl.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "graphics/blit/blend_vector.h"

namespace Graphics {

namespace {

struct Avx2Lanes {
	KESTRIN_BLEND_LANE_OPS(_mm256, si256, __m256i, 8)

	// Lane k takes lane 7 - k: reversed inside each 128-bit half, then the halves swapped.
	static Vector reversed(Vector v) {
		return _mm256_permute4x64_epi64(_mm256_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(1, 0, 3, 2));
	}
};

} // namespace

class BlendBlitImpl_AVX2 : public VectorKernels<Avx2Lanes> {};

} // namespace Graphics

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace Graphics {

void BlendBlit::blitAVX2(Args &args, const TSpriteBlendMode &blendMode, const AlphaType &alphaType) {
	blitT<BlendBlitImpl_AVX2>(args, blendMode, alphaType);
}

} // namespace Graphics

#endif
