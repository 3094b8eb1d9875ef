// Speed of the automap: a fully explored indoor map joined to itself on
// every side, with walls on every side of every cell and surfaces on every
// other cell, drawn whole (1,089 commands at most) through the game's sprite
// path: each command is a dialog sprite drawn by the asset source from the
// installed archives, as the session's sprite hook draws it (tile sprites
// from the map's tile archive, the rest from its scene archive). The map is
// redrawn at every blink of the party marker while the automap is open. The
// commands alone are measured beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "formats/asset_source.h"
#include "formats/map_resources.h"
#include "support/data/scene_installation.h"
#include "support/data/sprite_writer.h"
#include "support/host/scoped_env.h"
#include "support/ui/automap_maps.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/automap.h"

namespace kestrin {
namespace {

fixtures::MapValue automapBenchMap() {
    fixtures::MapValue map = test::automapExploredMap();
    map.dat.neighbours = {test::kAutomapIndoor.number, test::kAutomapIndoor.number, test::kAutomapIndoor.number,
                          test::kAutomapIndoor.number};
    return map;
}

// Every sprite the commands name, with as many frames as they use: tile
// frames are 10 by 8 blocks (a map cell) with a transparent corner, the
// others 12 by 12; each frame its own colour.
test::Bytes automapBenchSprite(const std::string& name, int frames) {
    const bool tile = name.ends_with(".til");
    const int w = tile ? 10 : 12;
    const int h = tile ? 8 : 12;
    test::SpriteFile file;
    file.frames.clear();
    for (int f = 0; f < frames; ++f) {
        std::vector<int> pixels(static_cast<std::size_t>(w * h), 16 + f % 200);
        pixels[0] = -1;
        test::SpriteFrame frame;
        frame.first.picture = test::SpritePicture(w, h, pixels);
        file.frames.push_back(frame);
    }
    return file.build();
}

struct AutomapBench {
    test::AutomapWorld w{{automapBenchMap()}};
    const VornCamera camera{test::kAutomapIndoor, 8, 8, VornDirection::North};
    test::TempFolder folder;
    GameInstallation installation;
    std::unique_ptr<VornAssetSource> source;
    VornMapSpriteCallback sprite;

    AutomapBench() {
        std::map<std::string, int> frames;
        for (const std::uint64_t tick : {4, 7}) {
            for (const VornMapDrawCommand& command : vornMapCommands(*w.world, camera, tick)) {
                frames[command.name] = std::max(frames[command.name], command.frame + 1);
            }
        }
        test::SceneInstallation scene;
        scene.writeUi = false;  // no UI text is needed
        for (const auto& [name, count] : frames) scene.vorn.emplace_back(name, automapBenchSprite(name, count));
        installation = scene.write(folder.path());
        source = std::make_unique<VornAssetSource>(installation, 320, 200);
        const VornMapResourceDescriptor resources = vornMapResources(camera.map);
        sprite = [this, resources](IndexedFrame& target, const std::string& name, std::int32_t index, int x, int y) {
            const VornSceneArchive archive =
                name.size() > 3 && name.ends_with(".til") ? resources.tileArchive : resources.sceneArchive;
            source->drawDialogSprite(target, name.c_str(), static_cast<std::uint32_t>(index), x, y, archive, 0, 0);
        };
    }
};

void BM_AutomapDraw(benchmark::State& state) {
    AutomapBench bench;
    const IndexedFrame base = test::dialogBaseFrame();
    const std::size_t commands = vornMapCommands(*bench.w.world, bench.camera, 4).size();
    if (commands < 1000) state.SkipWithError("the map draws too few commands");
    std::uint64_t tick = 4;
    // The first drawings read and decode the sprites; play keeps them.
    for (const std::uint64_t first : {4, 7}) {
        benchmark::DoNotOptimize(drawVornMap(*bench.w.world, bench.camera, base, test::dialogFont(),
                                             test::dialogDosText(), bench.sprite, first, "Hall"));
    }
    const std::uint64_t loads = bench.source->spriteLoadCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawVornMap(*bench.w.world, bench.camera, base, test::dialogFont(),
                                             test::dialogDosText(), bench.sprite, tick, "Hall"));
        tick = tick == 4 ? 7 : 4;  // marker shown and hidden in turn
    }
    if (bench.source->spriteLoadCount() != loads) state.SkipWithError("sprites were decoded again");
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
