// Decoding one compressed 320 by 200 cutscene picture (target: at most 2 ms).
// Two pictures: a scene of bands and scattered detail, coded mostly with
// matches, and noise, coded almost only with literals (the slow case, which
// also rebuilds the tree). Items are output pixels.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "front/compressed_frame.h"
#include "support/front/compressed_frame_writer.h"

namespace {

std::vector<unsigned char> frameDecodePicture(bool noise) {
    std::mt19937 random(23);  // fixed so every run decodes the same picture
    std::vector<unsigned char> picture(64000);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const unsigned band = unsigned((i % 320) / 9 + (i / 320) / 6) % 48;
        picture[i] = static_cast<unsigned char>(noise ? random() : band + (random() % 13 == 0 ? 90 : 0));
    }
    return kestrin::test::compressVornFrame(picture);
}

void frameDecode(benchmark::State& state, bool noise) {
    const std::vector<unsigned char> stream = frameDecodePicture(noise);
    for (auto _ : state) benchmark::DoNotOptimize(kestrin::decodeVornCompressedFrame(stream));
    state.SetItemsProcessed(state.iterations() * 64000);
}

void BM_FrameDecodeScene(benchmark::State& state) { frameDecode(state, false); }
void BM_FrameDecodeNoise(benchmark::State& state) { frameDecode(state, true); }

}  // namespace

BENCHMARK(BM_FrameDecodeScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameDecodeNoise)->Unit(benchmark::kMicrosecond);
