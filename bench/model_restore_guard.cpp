// Speed of the restore guard's hot paths with a real guard registered over a
// world with cached maps: its watches cover the live owners and the cached
// maps. Measured: an event party copy of a full party into a fresh party
// state (every store announced to those watches), one currency test of the
// guard (the comparison of the owners, of the cached maps when they may have
// changed, and the rebuild of the owners' ranges), and the making of a
// successor guard that inherits the guard's resources, with 8 and with 512
// cached maps: it must cost the same however many maps are cached.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/restore_guard.h"
#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/model/characters.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

struct GuardBench {
    explicit GuardBench(std::uint16_t cachedMaps = 8) {
        for (std::uint16_t number = 1; number <= cachedMaps; ++number) {
            const VornMapIdentity identity{VornSide::Hollin, number};
            auto map = fixtures::MapValue::indoor(identity);
            for (int event = 0; event < 40; ++event) {
                map.event(event % 16, event / 16, 0, 0, 0x14, {1, 10});
            }
            loaders.maps[identity] = map.build();
        }
        world = loaders.world(false);
        for (std::uint16_t number = 1; number <= cachedMaps; ++number) {
            world->map({VornSide::Hollin, number});
        }
        for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
            VornCharacter& character = live.roster.characters[slot];
            character = test::plainCharacter();
            character.name = "Member " + std::to_string(slot);
            for (std::size_t item = 0; item < 9; ++item) {
                test::putItem(character.weapons, item, 3, static_cast<std::uint8_t>(item + 1));
            }
        }
        live.party.members = std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5};
        live.gameplayContext.emplace();
        live.purse = VornPurse{1000, 10};
        live.serviceEconomy.emplace();
        live.worldFlags.emplace();
        guard = std::make_unique<VornRestoreGuard>(*world, live, camera, flags);
        candidate = loaders.world(false);
        candidate->detached = true;
    }

    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    std::unique_ptr<VornWorld> candidate;
    VornPartyState live;
    VornCamera camera;
    VornGameFlags flags;
    std::unique_ptr<VornRestoreGuard> guard;
};

void BM_CopyEventPartyUnderAGuard(benchmark::State& state) {
    GuardBench bench;
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<VornPartyState>();
        state.ResumeTiming();
        bench.candidate->copyEventParty(bench.live, *copy);
        benchmark::DoNotOptimize(copy.get());
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
    state.counters["ranges"] = static_cast<double>(bench.guard->watch.rangeCapacity());
}
BENCHMARK(BM_CopyEventPartyUnderAGuard)->Unit(benchmark::kMicrosecond);

void BM_GuardCurrent(benchmark::State& state) {
    GuardBench bench;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.guard->current());
    }
    state.counters["ranges"] = static_cast<double>(bench.guard->watch.rangesInForce());
}
BENCHMARK(BM_GuardCurrent)->Unit(benchmark::kMicrosecond);

// As a flow renews its guard: each new guard inherits from the one it then
// replaces. A block allocated after the guards keeps the room they free in
// use for the next one, so that the allocator does not hand it back to the
// system and fault it in again (that would measure the allocator).
void BM_SuccessorGuard(benchmark::State& state) {
    GuardBench bench(static_cast<std::uint16_t>(state.range(0)));
    auto held = std::make_unique<VornRestoreGuard>(*bench.world, bench.live, bench.camera, bench.flags);
    held->retainResources(*bench.guard);
    const std::vector<char> pin(1 << 20);
    for (auto _ : state) {
        auto next = std::make_unique<VornRestoreGuard>(*bench.world, bench.live, bench.camera, bench.flags);
        next->retainResources(*held);
        benchmark::DoNotOptimize(next->current());
        held = std::move(next);
    }
    benchmark::DoNotOptimize(pin.data());
    state.counters["admitted maps"] = static_cast<double>(held->admittedMaps.size());
}
BENCHMARK(BM_SuccessorGuard)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin
