// Speed of the frame loop's upload conversion: a 320 × 200 indexed frame
// through its palette to 32-bit pixels, against a plain memcpy of the same
// 256,000 output bytes, and of finding what a cursor step changed in it.
#include "platform/frame_upload.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

kestrin::IndexedFrame sampleFrame() {
    kestrin::IndexedFrame frame(320, 200);
    // A fixed pseudo-random picture so the table lookups do not run in order.
    std::uint32_t seed = 12345;
    for (std::uint8_t& pixel : frame.pixels) {
        seed = seed * 1103515245u + 12345u;
        pixel = static_cast<std::uint8_t>(seed >> 16);
    }
    for (std::size_t i = 0; i < frame.palette.size(); ++i) frame.palette[i] = static_cast<std::uint8_t>(i * 7);
    return frame;
}

void BM_PaletteConversion(benchmark::State& state) {
    const kestrin::IndexedFrame frame = sampleFrame();
    std::vector<std::uint32_t> out(frame.pixels.size());
    for (auto _ : state) {
        kestrin::convertIndexedPixels(frame, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 256000);
}
BENCHMARK(BM_PaletteConversion);

// The path taken on processors without AVX2, measured here on any machine.
void BM_PaletteConversionScalar(benchmark::State& state) {
    const kestrin::IndexedFrame frame = sampleFrame();
    std::vector<std::uint32_t> out(frame.pixels.size());
    for (auto _ : state) {
        kestrin::convertIndexedPixelsScalar(frame, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 256000);
}
BENCHMARK(BM_PaletteConversionScalar);

// Every upload compares the new picture with the last one; a blinking
// cursor changes one glyph near the bottom.
void BM_ChangedAreaOfACursorStep(benchmark::State& state) {
    const kestrin::IndexedFrame frame = sampleFrame();
    std::vector<std::uint32_t> before(frame.pixels.size());
    kestrin::convertIndexedPixels(frame, before.data());
    std::vector<std::uint32_t> after = before;
    for (int y = 180; y < 188; ++y) {
        for (int x = 200; x < 206; ++x) after[static_cast<std::size_t>(y) * 320 + x] ^= 0x00FFFFFFu;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(kestrin::changedFrameArea(before, after, 320, 200));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 256000);
}
BENCHMARK(BM_ChangedAreaOfACursorStep);

void BM_CopyOfOutputBytes(benchmark::State& state) {
    std::vector<std::uint32_t> source(64000, 0xFF102030u);
    std::vector<std::uint32_t> out(64000);
    for (auto _ : state) {
        std::memcpy(out.data(), source.data(), 256000);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 256000);
}
BENCHMARK(BM_CopyOfOutputBytes);

}  // namespace
