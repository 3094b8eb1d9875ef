// Speed of the blend kernel sets on a 320 x 200 RGBA32 picture: the normal
// alpha blend and the additive blend, unscaled and scaled, in the generic,
// SSE2 and AVX2 sets (a set the processor lacks is skipped).
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/blit/blend_blit.h"

namespace {

using Graphics::BlendBlit;

const uint32 kWidth = 320, kHeight = 200;

// Every kernel set goes through this one loop with identical pixels, so results differ only by
// kernel, blend mode and scale.
void runSet(benchmark::State &state, BlendBlit::BlitFunc func, Graphics::TSpriteBlendMode mode, int32 scale) {
	std::vector<uint32> src(kWidth * kHeight), dst(kWidth * kHeight);
	for (size_t i = 0; i < src.size(); ++i) {
		// The OR keeps the low byte of each source pixel at 0x40 or above, so it is never zero.
		src[i] = (uint32)(i * 2654435761u) | 0x40;
		dst[i] = (uint32)(i * 40503u);
	}
	for (auto _ : state) {
		// Both pitches are in bytes: 320 pixels of 4 bytes give 1280. The destination is filled
		// only once, so later iterations blend over earlier results.
		BlendBlit::Args args(reinterpret_cast<byte *>(dst.data()), reinterpret_cast<const byte *>(src.data()),
		                     kWidth * 4, kWidth * 4, 0, 0, kWidth, kHeight, scale, scale, 0, 0, 0xFFFFFFFF, 0);
		func(args, mode, Graphics::ALPHA_FULL);
		benchmark::DoNotOptimize(dst.data());
		benchmark::ClobberMemory();
	}
	// Counts 64,000 pixels per iteration at either scale.
	state.SetItemsProcessed((int64_t)state.iterations() * kWidth * kHeight);
}

void BM_BlendGeneric(benchmark::State &state) {
	runSet(state, BlendBlit::blitGeneric, (Graphics::TSpriteBlendMode)state.range(0), (int32)state.range(1));
}
// Each pair must keep the order blend mode, then scale, since range(0) and range(1) read them by
// position; 256 is unscaled.
BENCHMARK(BM_BlendGeneric)
    ->Args({Graphics::BLEND_NORMAL, 256})
    ->Args({Graphics::BLEND_ADDITIVE, 256})
    ->Args({Graphics::BLEND_NORMAL, 200});

#ifdef KESTRIN_BLEND_X86
void BM_BlendSSE2(benchmark::State &state) {
	runSet(state, BlendBlit::blitSSE2, (Graphics::TSpriteBlendMode)state.range(0), (int32)state.range(1));
}
BENCHMARK(BM_BlendSSE2)
    ->Args({Graphics::BLEND_NORMAL, 256})
    ->Args({Graphics::BLEND_ADDITIVE, 256})
    ->Args({Graphics::BLEND_NORMAL, 200});

void BM_BlendAVX2(benchmark::State &state) {
	// Checked at run time, before any AVX2 instruction can fault on a processor without them.
	if (!__builtin_cpu_supports("avx2")) {
		state.SkipWithError("the processor has no AVX2");
		return;
	}
	runSet(state, BlendBlit::blitAVX2, (Graphics::TSpriteBlendMode)state.range(0), (int32)state.range(1));
}
BENCHMARK(BM_BlendAVX2)
    ->Args({Graphics::BLEND_NORMAL, 256})
    ->Args({Graphics::BLEND_ADDITIVE, 256})
    ->Args({Graphics::BLEND_NORMAL, 200});
#endif

} // namespace
