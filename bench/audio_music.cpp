// Music speed: one second (49,716 frames) of a busy stereo FM song pulled
// from the music source in 512-frame blocks (driver ticks, operation checks
// and the OPL3), against the same number of bare OPL3_Generate calls on a
// chip holding the same voices. The target is the ratio of the two.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <adplug/nukedopl.h>
}

#include "audio/fm_source.h"
#include "support/audio/fm_songs.h"

namespace {

using kestrin::VerovaDriver;
using kestrin::VornFmSource;

constexpr std::uint64_t kSecond = 49716;
constexpr std::uint64_t kBlock = 512;

void pullSecond(VornFmSource& source, std::vector<std::int16_t>& out) {
    for (std::uint64_t done = 0; done < kSecond; done += kBlock) {
        const std::uint64_t n = std::min(kBlock, kSecond - done);
        source.pull(out.data(), n);
    }
}

void BM_Opl3GenerateBaseline(benchmark::State& state) {
    // The registers a second of the song writes, so that the same voices sound.
    std::vector<VerovaDriver::Write> writes;
    VornFmSource recorder([&](const VerovaDriver::Write& w) { writes.push_back(w); }, {});
    recorder.initialize(kestrin::test::busyStereoDriver().shared(), 3);
    recorder.load(kestrin::test::busyStereoSong().shared(), true);
    std::vector<std::int16_t> out(2 * kBlock);
    pullSecond(recorder, out);

    auto chip = std::make_unique<opl3_chip>();
    OPL3_Reset(chip.get(), 49716);
    for (const VerovaDriver::Write& w : writes) {
        OPL3_WriteRegBuffered(chip.get(), static_cast<Bit16u>(w.reg), w.value);
    }
    std::int16_t frame[2];
    for (std::uint64_t i = 0; i < kSecond; ++i) {
        OPL3_Generate(chip.get(), frame);
    }
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < kSecond; ++i) {
            OPL3_Generate(chip.get(), frame);
            benchmark::DoNotOptimize(frame);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSecond));
}
BENCHMARK(BM_Opl3GenerateBaseline)->Unit(benchmark::kMillisecond);

void BM_FmSourcePull(benchmark::State& state) {
    VornFmSource source({}, {});
    source.initialize(kestrin::test::busyStereoDriver().shared(), 3);
    source.load(kestrin::test::busyStereoSong().shared(), true);
    std::vector<std::int16_t> out(2 * kBlock);
    pullSecond(source, out);
    for (auto _ : state) {
        pullSecond(source, out);
        benchmark::DoNotOptimize(out.data());
    }
    source.check();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSecond));
}
BENCHMARK(BM_FmSourcePull)->Unit(benchmark::kMillisecond);

}  // namespace
