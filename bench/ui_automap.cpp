// Speed of the automap: a fully explored indoor map joined to itself on
// every side, with walls on every side of every cell and surfaces on every
// other cell, drawn whole (1,089 commands at most) through a callback that
// paints a tile-sized block per command. The map is redrawn at every blink
// of the party marker while the automap is open. The commands alone are
// measured beside it.
#include <benchmark/benchmark.h>

#include <string>

#include "support/ui/automap_maps.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/automap.h"

namespace kestrin {
namespace {

// A 10 by 8 block, the size of a map cell on the automap.
void automapBenchTile(IndexedFrame& frame, const std::string&, std::int32_t index, int x, int y) {
    for (int dy = 0; dy < 8; ++dy) {
        for (int dx = 0; dx < 10; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            if (px >= 0 && py >= 0 && px < frame.width && py < frame.height) {
                frame.pixels[std::size_t(py * frame.width + px)] = std::uint8_t(index);
            }
        }
    }
}

fixtures::MapValue automapBenchMap() {
    fixtures::MapValue map = test::automapExploredMap();
    map.dat.neighbours = {test::kAutomapIndoor.number, test::kAutomapIndoor.number, test::kAutomapIndoor.number,
                          test::kAutomapIndoor.number};
    return map;
}

void BM_AutomapDraw(benchmark::State& state) {
    test::AutomapWorld w({automapBenchMap()});
    const VornCamera camera{test::kAutomapIndoor, 8, 8, VornDirection::North};
    const IndexedFrame base = test::dialogBaseFrame();
    const std::size_t commands = vornMapCommands(*w.world, camera, 4).size();
    if (commands < 1000) state.SkipWithError("the map draws too few commands");
    std::uint64_t tick = 4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawVornMap(*w.world, camera, base, test::dialogFont(), test::dialogDosText(),
                                             automapBenchTile, tick, "Hall"));
        tick = tick == 4 ? 7 : 4;  // marker shown and hidden in turn
    }
    state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_AutomapDraw)->Unit(benchmark::kMicrosecond);

void BM_AutomapCommands(benchmark::State& state) {
    test::AutomapWorld w({automapBenchMap()});
    const VornCamera camera{test::kAutomapIndoor, 8, 8, VornDirection::North};
    for (auto _ : state) benchmark::DoNotOptimize(vornMapCommands(*w.world, camera, 4));
}
BENCHMARK(BM_AutomapCommands)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin
