// Speed of cell sampling as the frame composer uses it: a hundred cells of an
// indoor logical map (its own quarter and its east, north and north-east
// neighbours) per iteration, on maps that are cached and carry no override,
// rule or recorded exploration, so every sample borrows the cached cell. The
// program counts the heap allocations made while sampling: the counter
// "allocations" must stay 0.
#include <benchmark/benchmark.h>

#include "model/world.h"
#include "support/common/allocation_count.h"
#include "support/formats/map_values.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

void BM_sampleCellHundredWithoutOverrides(benchmark::State& state) {
    fixtures::CountingLoaders loaders;
    const VornMapIdentity home{VornSide::Hollin, 1};
    loaders.maps[home] =
        fixtures::MapValue::indoor(home).neighbour(VornDirection::North, 2).neighbour(VornDirection::East, 3).build();
    loaders.maps[{VornSide::Hollin, 2}] =
        fixtures::MapValue::indoor({VornSide::Hollin, 2}).neighbour(VornDirection::East, 4).build();
    loaders.maps[{VornSide::Hollin, 3}] = fixtures::MapValue::indoor({VornSide::Hollin, 3}).build();
    loaders.maps[{VornSide::Hollin, 4}] = fixtures::MapValue::indoor({VornSide::Hollin, 4}).build();
    const auto world = loaders.world(false);
    world->sampleCell(home, 31, 31);
    world->sampleCell(home, 31, 0);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = test::allocationCount();
        for (int i = 0; i < 100; ++i) {
            const auto sample = world->sampleCell(home, 10 + i % 10, 10 + i / 10 * 2);
            benchmark::DoNotOptimize(sample);
        }
        allocations += test::allocationCount() - before;
    }
    state.SetItemsProcessed(state.iterations() * 100);
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_sampleCellHundredWithoutOverrides);

}  // namespace
}  // namespace kestrin
