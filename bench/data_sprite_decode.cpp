// Decoding a full-screen sprite frame (320 by 200, runs, literals and
// transparent gaps, as scene pictures have them) into an 8-bit surface of
// the framebuffer's size; items are source pixels. Variants: plain, mirrored
// and at scale index 8. The plain and mirrored draws run once more through
// the decoder's per-column walk, the baseline of its run path.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "data/sprites.h"
#include "support/data/sprite_writer.h"

namespace {

using KV::Shared::Vorn::SpriteResource;
using KV::Shared::Vorn::XSurface;

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Rows of 20-pixel groups: a repeat of 12, four differing pixels and a
// transparent gap of 4; fixed seed so every run decodes the same picture.
const SpriteResource& sprite() {
    static SpriteResource resource = [] {
        std::mt19937 rng(5);
        std::vector<int> px;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; x += 20) {
                const int fill = static_cast<int>(rng() % 200);
                for (int k = 0; k < 12; ++k) px.push_back(fill);
                for (int k = 0; k < 4; ++k) px.push_back(static_cast<int>(rng() % 256) | 1);
                for (int k = 0; k < 4; ++k) px.push_back(-1);
            }
        const auto bytes = kestrin::test::spriteOf(kestrin::test::SpritePicture(kWidth, kHeight, px));
        static std::vector<std::uint8_t> keep = bytes;
        Common::MemoryReadStream stream(keep.data(), static_cast<uint32>(keep.size()));
        SpriteResource r;
        r.load(stream);
        return r;
    }();
    return resource;
}

void decode(benchmark::State& state, std::uint32_t flags, int scale) {
    const SpriteResource& s = sprite();
    XSurface target(kWidth, kHeight);
    target.clear(0);
    s.draw(target, 0, Common::Point(0, 0), flags, scale);
    int drawn = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) drawn += target.getPixel(x, y) != 0;
    if (drawn == 0) {
        state.SkipWithError("the benchmark picture did not decode");
        return;
    }
    for (auto _ : state) {
        s.draw(target, 0, Common::Point(0, 0), flags, scale);
        benchmark::DoNotOptimize(target.getPixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The same cell through the per-column walk, drawn cell by cell as draw does.
void decodeByColumns(benchmark::State& state, std::uint32_t flags) {
    const SpriteResource& s = sprite();
    XSurface target(kWidth, kHeight);
    target.clear(0);
    const Common::Rect bounds(0, 0, kWidth, kHeight);
    const std::uint16_t cell = static_cast<std::uint16_t>(s.data()[2] | (s.data()[3] << 8));
    for (auto _ : state) {
        SpriteResource::drawSpriteByColumns(s.data(), s.fileSize(), target, cell, Common::Point(0, 0), bounds,
                                            flags, 0);
        benchmark::DoNotOptimize(target.getPixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_SpriteDecodePlain(benchmark::State& state) { decode(state, 0, 0); }
void BM_SpriteDecodePlainByColumns(benchmark::State& state) { decodeByColumns(state, 0); }
void BM_SpriteDecodeMirroredByColumns(benchmark::State& state) {
    decodeByColumns(state, KV::Shared::Vorn::FLAG_HORIZ_FLIPPED);
}
void BM_SpriteDecodeMirrored(benchmark::State& state) {
    decode(state, KV::Shared::Vorn::FLAG_HORIZ_FLIPPED, 0);
}
void BM_SpriteDecodeHalfScale(benchmark::State& state) { decode(state, 0, 8); }

BENCHMARK(BM_SpriteDecodePlain);
BENCHMARK(BM_SpriteDecodePlainByColumns);
BENCHMARK(BM_SpriteDecodeMirrored);
BENCHMARK(BM_SpriteDecodeMirroredByColumns);
BENCHMARK(BM_SpriteDecodeHalfScale);

}  // namespace
