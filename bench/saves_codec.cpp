// Speed of the save codec on a full snapshot (all thirty characters named and
// equipped, a head cache, 512 map states with full monster tables and
// overrides; about 450 KiB): encode, and decode, each with its validation.
// A restore guard stays registered the whole time, as during play, so that
// every watched store the decoder makes is checked against a live watch.
// Target: 5 ms each, excluding any fsync.
#include <benchmark/benchmark.h>

#include <memory>

#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "saves/save_format.h"
#include "support/model/world_loaders.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

struct CodecBench {
    CodecBench() : snapshot(test::largeSaveSnapshot()), bytes(VornSaveFormat::encode(snapshot)) {
        world = loaders.world(false);
        guard = std::make_unique<VornRestoreGuard>(*world, live, camera, flags);
    }

    VornSaveSnapshot snapshot;
    std::vector<std::uint8_t> bytes;
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornPartyState live;
    VornCamera camera;
    VornGameFlags flags;
    std::unique_ptr<VornRestoreGuard> guard;
};

void BM_SaveEncode(benchmark::State& state) {
    CodecBench bench;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = VornSaveFormat::encode(bench.snapshot);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bench.bytes.size());
}
BENCHMARK(BM_SaveEncode)->Unit(benchmark::kMillisecond);

void BM_SaveDecode(benchmark::State& state) {
    CodecBench bench;
    for (auto _ : state) {
        VornSaveSnapshot decoded = VornSaveFormat::decode(bench.bytes);
        benchmark::DoNotOptimize(&decoded);
    }
    state.counters["bytes"] = static_cast<double>(bench.bytes.size());
}
BENCHMARK(BM_SaveDecode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrin
