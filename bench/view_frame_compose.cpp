// Speed of a whole gameplay frame as the session composes it every
// exploration frame: an indoor map walled all around, six members with
// Direction Sense, the minimap open, sprites cached as in play (one frame is
// composed before timing). The composition reads both visual metadata tables
// again through the checked archive, as it does in play.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/asset_source.h"
#include "model/party_state.h"
#include "model/world.h"
#include "support/formats/map_values.h"
#include "support/model/world_loaders.h"
#include "support/view/frame_art.h"
#include "support/view/view_installation.h"
#include "view/map_composer.h"

namespace kestrin {
namespace {

void BM_composeIndoorFrame(benchmark::State& state) {
    fixtures::ViewInstallation data;
    fixtures::FrameArt::install(data);
    std::vector<fixtures::FrameArtSprite> scene{{"town.sky", 4, 215, 60}, {"town.gnd", 4, 215, 73},
                                                {"stown.swl", 60, 40, 90}, {"sky.sky", 4, 215, 60},
                                                {"night.sky", 4, 215, 60}};
    for (int i = 1; i <= 4; ++i) {
        scene.push_back({"ftown" + std::to_string(i) + ".fwl", 60, 60, 80});
    }
    fixtures::FrameArt::installBlocks(data, scene);

    const VornMapIdentity home{VornSide::Hollin, 3};
    fixtures::MapValue value = fixtures::MapValue::indoor(home);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; x += 2) {
            value.indoorWalls(x, y, {0, 1, 0, 1});
        }
    }
    VornMap map = value.build();
    for (VornMapCell& cell : map.geometry.cells) {
        cell.exploredBit = 1;
    }
    fixtures::CountingLoaders loaders;
    loaders.maps[home] = map;
    loaders.objects[home] = fixtures::objectFileValue(home);
    const auto world = loaders.world();

    VornPartyState party;
    std::vector<std::uint8_t> members;
    for (std::uint8_t id = 0; id < 6; ++id) {
        party.roster.characters[id].identity = id;
        party.roster.characters[id].skills[6] = 1;
        members.push_back(id);
    }
    party.party.members = members;
    party.gameplayContext.emplace().effects[1] = 1;
    party.gameplayContext->minutes = 600;

    fixtures::ViewSource sources;
    VornAssetSource& source = sources.openScene(data);
    const HollinMapComposer composer;
    const VornCamera camera(home, 7, 7, VornDirection::North);
    std::uint64_t step = 0;
    composer.compose(source, *world, party, camera, {}, nullptr, step, nullptr, std::nullopt);
    for (auto _ : state) {
        bool animated = false;
        IndexedFrame frame = composer.compose(source, *world, party, camera, {}, nullptr, ++step, &animated,
                                              std::nullopt);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_composeIndoorFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrin
