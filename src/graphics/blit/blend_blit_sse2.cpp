// The SSE2 kernel set of the blend blitter: four pixels per step in 128-bit
// registers. Every x86-64 processor has SSE2, so this file is compiled as
// the rest of the program is.
#include "graphics/blit/blend_blit.h"

#ifdef KESTRIN_BLEND_X86

#include <emmintrin.h>

#include "graphics/blit/blend_blit_impl.h"
#include "graphics/blit/blend_vector.h"

namespace Graphics {

namespace {

struct Sse2Lanes {
	KESTRIN_BLEND_LANE_OPS(_mm, si128, __m128i, 4)

	// Lane k takes lane 3 - k.
	static Vector reversed(Vector v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)); }
};

} // namespace

class BlendBlitImpl_SSE2 : public VectorKernels<Sse2Lanes> {};

void BlendBlit::blitSSE2(Args &args, const TSpriteBlendMode &blendMode, const AlphaType &alphaType) {
	blitT<BlendBlitImpl_SSE2>(args, blendMode, alphaType);
}

} // namespace Graphics

#endif
