// Speed of the indoor wall sampling as the scene builder uses it every indoor
// frame: the 44 wall positions of a camera near a map corner (so that some
// positions cross into the neighbours), their maze bits and the thin-wall
// test, on cached maps without overrides. The program counts the heap
// allocations made on that path: the counter "allocations" must stay 0.
#include <benchmark/benchmark.h>

#include "model/world.h"
#include "support/common/allocation_count.h"
#include "support/formats/map_values.h"
#include "support/model/world_loaders.h"
#include "view/indoor_scene.h"

namespace kestrin {
namespace {

void BM_indoorWallSamplingFrame(benchmark::State& state) {
    fixtures::CountingLoaders loaders;
    const VornMapIdentity home{VornSide::Hollin, 1};
    loaders.maps[home] = fixtures::MapValue::indoor(home)
                             .neighbour(VornDirection::North, 2)
                             .neighbour(VornDirection::East, 3)
                             .indoorWalls(13, 13, {5, 1, 0, 3})
                             .build();
    loaders.maps[{VornSide::Hollin, 2}] =
        fixtures::MapValue::indoor({VornSide::Hollin, 2}).neighbour(VornDirection::East, 4).build();
    loaders.maps[{VornSide::Hollin, 3}] = fixtures::MapValue::indoor({VornSide::Hollin, 3}).build();
    loaders.maps[{VornSide::Hollin, 4}] = fixtures::MapValue::indoor({VornSide::Hollin, 4}).build();
    const auto world = loaders.world(false);
    const VornCamera camera(home, 13, 13, VornDirection::North);
    const VornIndoorScene scene;
    scene.thinWall(*world, camera);  // loads and caches every map the view reaches
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = test::allocationCount();
        const VornIndoorWallSamples samples = scene.sampleWalls(*world, camera, true);
        const VornMazeBits bits = buildMazeBits(samples);
        const bool thin = sampledThinWall(*world, camera, samples);
        allocations += test::allocationCount() - before;
        benchmark::DoNotOptimize(bits);
        benchmark::DoNotOptimize(thin);
    }
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_indoorWallSamplingFrame);

}  // namespace
}  // namespace kestrin
