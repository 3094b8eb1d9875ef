// The audio callback: one 512-frame device buffer at 48,000 Hz mixed by the
// engine while a busy FM song, a digital sample and a decoded CD buffer all
// play, through the real SDL converter streams. Target: at most 1 ms, and no
// allocation: the heap allocations the mixing thread makes inside the
// callback are counted (a replaced operator new) and reported per callback;
// any at all fails the run. Beside it, the same buffer from an engine at rest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/audio.h"
#include "audio/fm_source.h"
#include "support/audio/engine_data.h"
#include "support/audio/fm_songs.h"
#include "support/common/allocation_count.h"

namespace {

using namespace kestrin;

constexpr int kRate = 48'000;
constexpr std::uint64_t kFrames = 512;
constexpr std::uint64_t kOrigin = 1'000;

// A minute of a stereo tone at 44,100 Hz, as the worker would publish it.
std::vector<std::int16_t> minuteOfSpeech(const VornCdRequest&) {
    std::vector<std::int16_t> samples(2 * 44'100 * 60);
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        const auto v = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.01));
        samples[i] = v;
        samples[i + 1] = static_cast<std::int16_t>(-v);
    }
    return samples;
}

void BM_AudioRender512(benchmark::State& state) {
    test::AudioEngineBuilder builder;
    builder.origin = kOrigin;
    builder.output = false;
    builder.fm = std::make_shared<VornFmSource>(VornFmSource::WriteObserver{}, std::filesystem::path());
    builder.decoder = minuteOfSpeech;
    builder.resources.files["song.m"] = test::busyStereoSong().bytes();
    builder.resources.files["long.voc"] = test::vocFor(7, std::vector<std::uint8_t>(60'000, 0xA0));
    const auto audio = builder.make();
    if (!audio->prepareRender(kRate)) {
        state.SkipWithError("no SDL converter");
        return;
    }
    audio->requestSong("song.m", VornSceneArchive::Vorn, 0, kOrigin);
    audio->advance(kOrigin + 1);

    audio->cdTracks({test::audioCdExtent(75 * 300)});
    audio->retainCdCue(VornEventCdSpeech{2, 200, 5000});  // 48 s
    audio->startCd(kOrigin + 1);
    test::waitForCdDecode(*audio);

    std::vector<std::int16_t> out(2 * kFrames);
    std::uint64_t buffers = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        if (buffers++ % 256 == 0) {
            state.PauseTiming();
            audio->startDigital("long.voc", VornSceneArchive::Vorn, kOrigin + 1);  // 4 s of sample
            state.ResumeTiming();
        }
        std::fill(out.begin(), out.end(), std::int16_t{0});
        // Only this thread's allocations: the CD worker may run beside it.
        const std::uint64_t before = test::threadAllocationCount();
        audio->render(out.data(), kFrames, kRate);
        allocations += test::threadAllocationCount() - before;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocations_per_callback"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<std::uint64_t>(buffers, 1));
    if (allocations != 0) state.SkipWithError("the callback allocated");
}
BENCHMARK(BM_AudioRender512)->Unit(benchmark::kMicrosecond);

// The same buffer from an engine at rest: no music device (VORN.CFG says
// none), no speech, no sample. Silent sources are neither synthesised nor
// resampled, so this is the cost of a device buffer while the game rests.
void BM_AudioRenderAtRest512(benchmark::State& state) {
    test::AudioEngineBuilder builder;
    builder.origin = kOrigin;
    builder.output = false;
    builder.config.music = 0;
    const auto audio = builder.make();
    if (!audio->prepareRender(kRate)) {
        state.SkipWithError("no SDL converter");
        return;
    }
    std::vector<std::int16_t> out(2 * kFrames);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), std::int16_t{0});
        audio->render(out.data(), kFrames, kRate);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_AudioRenderAtRest512)->Unit(benchmark::kMicrosecond);

}  // namespace
