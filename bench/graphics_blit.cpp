// Speed of the managed-surface blits: a 320 x 200 CLUT8 blit between managed
// surfaces against a plain memcpy of its 64,000 bytes (the baseline), and a
// format conversion of the same size for reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/managed_surface.h"

namespace {

void fillPattern(Graphics::ManagedSurface &s) {
	byte *p = static_cast<byte *>(s.getPixels());
	const size_t bytes = (size_t)s.pitch * s.h;
	for (size_t i = 0; i < bytes; ++i)
		p[i] = (byte)(i * 7 + 3);
}

void BM_Memcpy64000(benchmark::State &state) {
	std::vector<byte> src(64000, 1), dst(64000, 0);
	for (auto _ : state) {
		memcpy(dst.data(), src.data(), src.size());
		benchmark::DoNotOptimize(dst.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed((int64_t)state.iterations() * 64000);
}
BENCHMARK(BM_Memcpy64000);

void BM_ManagedBlitClut8(benchmark::State &state) {
	Graphics::ManagedSurface src(320, 200);
	Graphics::ManagedSurface dst(320, 200);
	fillPattern(src);
	for (auto _ : state) {
		dst.blitFrom(src, Common::Point(0, 0));
		benchmark::DoNotOptimize(dst.getPixels());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed((int64_t)state.iterations() * 64000);
}
BENCHMARK(BM_ManagedBlitClut8);

void BM_SimpleBlitClut8(benchmark::State &state) {
	Graphics::ManagedSurface src(320, 200);
	Graphics::ManagedSurface dst(320, 200);
	fillPattern(src);
	for (auto _ : state) {
		dst.simpleBlitFrom(src);
		benchmark::DoNotOptimize(dst.getPixels());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed((int64_t)state.iterations() * 64000);
}
BENCHMARK(BM_SimpleBlitClut8);

// 320 x 200 RGB565 into RGBA8888 through the generic per-pixel path.
void BM_ConvertRGB565ToRGBA32(benchmark::State &state) {
	const Graphics::PixelFormat rgb565(2, 5, 6, 5, 0, 11, 5, 0, 0);
	Graphics::ManagedSurface src(320, 200, rgb565);
	Graphics::ManagedSurface dst(320, 200, Graphics::PixelFormat::createFormatRGBA32());
	fillPattern(src);
	for (auto _ : state) {
		dst.simpleBlitFrom(src);
		benchmark::DoNotOptimize(dst.getPixels());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed((int64_t)state.iterations() * 64000);
}
BENCHMARK(BM_ConvertRGB565ToRGBA32);

// 320 x 200 palette indices expanded to 32-bit through a palette map.
void BM_ExpandClut8ToRGBA32(benchmark::State &state) {
	Graphics::ManagedSurface src(320, 200);
	std::vector<byte> pal(768);
	for (size_t i = 0; i < pal.size(); ++i)
		pal[i] = (byte)i;
	src.setPalette(pal.data(), 0, 256);
	fillPattern(src);
	Graphics::ManagedSurface dst(320, 200, Graphics::PixelFormat::createFormatRGBA32());
	for (auto _ : state) {
		dst.simpleBlitFrom(src);
		benchmark::DoNotOptimize(dst.getPixels());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed((int64_t)state.iterations() * 64000);
}
BENCHMARK(BM_ExpandClut8ToRGBA32);

} // namespace
