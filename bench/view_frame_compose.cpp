// Speed of a whole gameplay frame as the session composes it every
// exploration frame, indoors and outdoors, each busy: every wall position
// (indoors) or every terrain place (outdoors) filled, objects, wall items, a
// dozen monsters showing effects, six members with Direction Sense and the
// minimap open. Sprites, the background, the palette and both visual
// metadata tables are kept as in play (one frame is composed before timing),
// so a timed frame opens no installed file; the whole-frame benchmarks count
// the opens and fail on any. A still indoor view (no monsters) shows what an
// animation step costs when it changes nothing. Besides the whole frame,
// its four parts are timed alone: the scene build, the drawing of its
// commands, the interface, and the snapshot with letter and minimap.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "formats/asset_source.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/monster_catalog.h"
#include "support/data/file_open_watch.h"
#include "support/data/scene_installation.h"
#include "support/formats/map_values.h"
#include "support/model/world_loaders.h"
#include "support/rules/monster_file.h"
#include "support/view/frame_art.h"
#include "support/view/view_installation.h"
#include "formats/map_resources.h"
#include "view/indoor_scene.h"
#include "view/interface_layers.h"
#include "view/map_composer.h"
#include "view/minimap.h"
#include "view/outdoor_scene.h"

namespace kestrin {
namespace {

constexpr VornMapIdentity kBenchIndoor{VornSide::Hollin, 3};
constexpr VornMapIdentity kBenchOutdoor{VornSide::Hollin, 6};
constexpr std::uint8_t kBenchImage = 9;

// Scene art at the sizes of the original view: the walls and ground fill
// large parts of the window.
std::vector<fixtures::FrameArtSprite> benchSceneArt() {
    std::vector<fixtures::FrameArtSprite> art{
        {"town.sky", 2, 215, 20},      {"sky.sky", 2, 215, 20},      {"night.sky", 2, 215, 20},
        {"town.gnd", 1, 215, 74},      {"water.out", 1, 215, 74},    {"ftown1.fwl", 12, 160, 116},
        {"ftown2.fwl", 12, 160, 116},  {"ftown3.fwl", 35, 104, 76},  {"ftown4.fwl", 35, 24, 24},
        {"stown.swl", 48, 24, 120},    {"012.pic", 1, 40, 30},       {"003.obj", 1, 60, 60, 100, 40},
        {"009.mon", 8, 60, 70, 100, 50}, {"009.att", 4, 60, 70, 100, 50}, {"grass.srf", 25, 100, 24},
        {"tflr.srf", 25, 100, 24},     {"ltree.wal", 3, 80, 90},     {"mount.wal", 3, 120, 90},
    };
    return art;
}

std::vector<VornActor> benchMonsters(VornMapIdentity map, const std::vector<std::array<int, 2>>& cells) {
    fixtures::MonRecord record = fixtures::MonRecord::combatProfileB();
    record.image = kBenchImage;
    const VornMonsterRecord parsed = VornMonsterFormat::parse(fixtures::monFile({record}))[0];
    std::vector<VornActor> actors;
    for (const auto& cell : cells) {
        VornActor actor;
        actor.identity = {map, actors.size()};
        actor.x = cell[0];
        actor.y = cell[1];
        actor.record = parsed;
        actor.hp = 20;
        actor.monsterId = 4;
        actors.push_back(actor);
    }
    return actors;
}

struct BenchFrame {
    fixtures::ViewInstallation data;
    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    fixtures::ViewSource sources;
    VornAssetSource* source = nullptr;
    HollinMapComposer composer;
    VornCamera camera;
    std::uint64_t step = 0;

    explicit BenchFrame(bool outdoor, bool monsters = true)
        : camera(outdoor ? kBenchOutdoor : kBenchIndoor, 7, 7, VornDirection::North) {
        fixtures::FrameArt::install(data);
        fixtures::FrameArt::installBlocks(data, benchSceneArt());
        fixtures::MapValue value =
            outdoor ? fixtures::MapValue::outdoor(kBenchOutdoor) : fixtures::MapValue::indoor(kBenchIndoor);
        std::vector<std::array<int, 2>> monsterCells;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                if (outdoor) {
                    value.outdoorLayers(x, y, {static_cast<std::uint8_t>(1 + (x + y) % 2),
                                               static_cast<std::uint8_t>(1 + (x * 3 + y) % 2), 0, 0});
                } else {
                    // Doors everywhere: they hide nothing, so every wall position is drawn.
                    value.indoorWalls(x, y, {1, 1, 1, 1});
                    value.cellFlags(x, y, 1);
                }
            }
        }
        if (outdoor) {
            value.surfaceKind(1, 2).surfaceKind(2, 2);
            value.dat.wallTypes[1] = 2;
            value.dat.wallTypes[2] = 1;
        } else {
            value.surfaceKind(1, 9);
        }
        // An object and a wall item in each cell ahead, three monsters in the
        // party's cell and three in each of the three cells straight ahead.
        std::uint8_t slot = 0;
        for (int dy = 0; dy <= 3; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                value.object(7 + dx, 7 + dy, slot, 3);
                value.wallItem(7 + dx, 7 + dy, slot, 12);
                ++slot;
            }
            for (int m = 0; m < 3; ++m) {
                monsterCells.push_back({7, 7 + dy});
            }
        }
        VornMap map = value.build();
        map.geometry.flags2 = static_cast<std::uint16_t>(map.geometry.flags2 & ~0x4000U);  // lit
        for (VornMapCell& cell : map.geometry.cells) {
            cell.exploredBit = 1;
        }
        loaders.maps[value.identity] = map;
        loaders.objects[value.identity] = fixtures::objectFileValue(value.identity, value.mob);
        world = loaders.world();
        if (!monsters) monsterCells.clear();
        world->session.stageMonsters(value.identity, benchMonsters(value.identity, monsterCells),
                                     monsterCells.size(), outdoor);

        std::vector<std::uint8_t> members;
        for (std::uint8_t id = 0; id < VornRoster::kSize; ++id) {
            party.roster.characters[id].identity = id;
        }
        for (std::uint8_t id = 0; id < 6; ++id) {
            party.roster.characters[id].skills[6] = 1;
            members.push_back(id);
        }
        party.party.members = members;
        party.gameplayContext.emplace().effects[1] = 1;
        party.gameplayContext->minutes = 600;

        source = &sources.openScene(data);
        compose();
        // Every monster shows an effect: recolour, scatter, shade, dither and XOR.
        std::uint32_t tint = 1;
        for (auto& [identity, entry] : world->presentation.monsters) {
            entry.effectTint = tint;
            entry.effectPhase = 1;
            tint = tint % 10 + 1;
        }
        compose();
    }

    IndexedFrame compose() {
        return composer.compose(*source, *world, party, camera, {}, nullptr, ++step, nullptr, std::nullopt);
    }
};

void composeFrames(benchmark::State& state, bool outdoor) {
    BenchFrame frame(outdoor);
    test::FileOpenWatch watch({test::SceneInstallation::archivePath(frame.sources.folder(), "VORN.CC").parent_path(),
                               test::SceneInstallation::worldFolder(frame.sources.folder())});
    for (auto _ : state) {
        IndexedFrame composed = frame.compose();
        benchmark::DoNotOptimize(composed);
    }
    const std::uint64_t opens = watch.takeOpens();
    state.counters["file_opens"] = static_cast<double>(opens);
    if (opens != 0) state.SkipWithError("an unchanged frame opened installed files");
}

void BM_composeIndoorFrame(benchmark::State& state) { composeFrames(state, false); }
BENCHMARK(BM_composeIndoorFrame)->Unit(benchmark::kMillisecond);

void BM_composeOutdoorFrame(benchmark::State& state) { composeFrames(state, true); }
BENCHMARK(BM_composeOutdoorFrame)->Unit(benchmark::kMillisecond);

// The same indoor view without its monsters: nothing in it moves, so an
// animation step over it changes nothing and finds its picture already drawn.
void BM_composeStillIndoorFrame(benchmark::State& state) {
    BenchFrame frame(false, false);
    for (auto _ : state) {
        IndexedFrame composed = frame.compose();
        benchmark::DoNotOptimize(composed);
    }
}
BENCHMARK(BM_composeStillIndoorFrame)->Unit(benchmark::kMillisecond);

// The scene build alone, with the object visual resolver loaded as each
// composition loads it.
void BM_sceneBuild(benchmark::State& state) {
    BenchFrame frame(state.range(0) != 0);
    const VornSceneArchive counted = HollinMapComposer::frameCountArchive(frame.camera.map);
    const auto frameCounter = [&frame, counted](const std::string& name) {
        return frame.source->spriteFrameCount(name, counted);
    };
    for (auto _ : state) {
        VornObjectVisualResolver resolver;
        resolver.load(*frame.source);
        if (state.range(0) != 0) {
            auto commands = VornOutdoorScene{}.build(*frame.world, frame.camera, &resolver, nullptr, ++frame.step,
                                                     std::nullopt, false);
            benchmark::DoNotOptimize(commands);
        } else {
            auto commands = VornIndoorScene{}.build(*frame.world, frame.camera, &resolver, nullptr, ++frame.step,
                                                    std::nullopt, false, frameCounter);
            benchmark::DoNotOptimize(commands);
        }
    }
}
BENCHMARK(BM_sceneBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// How busy a command list is: its draws, monsters and monsters with effects.
template <typename Command, typename Actor>
void benchCount(benchmark::State& state, const std::vector<Command>& commands) {
    double actors = 0;
    double effects = 0;
    for (const Command& command : commands) {
        if (const auto* actor = std::get_if<Actor>(&command.draw)) {
            ++actors;
            effects += actor->effectFlags != 0 ? 1 : 0;
        }
    }
    state.counters["draws"] = static_cast<double>(commands.size());
    state.counters["monsters"] = actors;
    state.counters["effects"] = effects;
}

// The background and the built commands drawn into the scene surface.
void BM_sceneDrawing(benchmark::State& state) {
    const bool outdoor = state.range(0) != 0;
    BenchFrame frame(outdoor);
    VornObjectVisualResolver resolver;
    resolver.load(*frame.source);
    const VornSceneArchive archive = vornMapResources(frame.camera.map).sceneArchive;
    const HollinUiComposer ui;
    if (outdoor) {
        const auto commands = VornOutdoorScene{}.build(*frame.world, frame.camera, &resolver, nullptr, frame.step,
                                                       std::nullopt, false);
        benchCount<VornOutdoorDrawCommand, VornOutdoorActorDraw>(state, commands);
        for (auto _ : state) {
            ui.loadBackground(*frame.source, archive);
            frame.composer.drawOutdoorCommands(*frame.source, commands, archive);
        }
    } else {
        const VornSceneArchive counted = HollinMapComposer::frameCountArchive(frame.camera.map);
        const auto commands = VornIndoorScene{}.build(
            *frame.world, frame.camera, &resolver, nullptr, frame.step, std::nullopt, false,
            [&frame, counted](const std::string& name) { return frame.source->spriteFrameCount(name, counted); });
        benchCount<VornIndoorDrawCommand, VornIndoorActorDraw>(state, commands);
        for (auto _ : state) {
            ui.loadBackground(*frame.source, archive);
            frame.composer.drawIndoorCommands(*frame.source, commands, archive);
        }
    }
}
BENCHMARK(BM_sceneDrawing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Border, portraits, gems and buttons.
void BM_interface(benchmark::State& state) {
    BenchFrame frame(false);
    const VornSceneArchive archive = vornMapResources(frame.camera.map).sceneArchive;
    for (auto _ : state) {
        frame.composer.drawInterfaceLayers(*frame.source, frame.party, {}, &frame.world->presentation, archive);
    }
}
BENCHMARK(BM_interface)->Unit(benchmark::kMillisecond);

// The snapshot of the scene surface, the Direction Sense letter and the
// open minimap, drawn as the composition draws them.
void BM_snapshotWithMinimap(benchmark::State& state) {
    BenchFrame frame(state.range(0) != 0);
    const VornMapSpriteCallback sprite = [&frame](IndexedFrame& target, const std::string& name,
                                                  std::int32_t index, int x, int y) {
        frame.source->drawDialogSprite(target, name.c_str(), static_cast<std::uint32_t>(index), x, y,
                                       HollinMapComposer::minimapSpriteArchive(frame.camera.map, name), 0, 0);
    };
    for (auto _ : state) {
        IndexedFrame lettered = frame.composer.drawDirectionSense(*frame.source, frame.source->snapshot(), frame.party,
                                                                  frame.camera, frame.world->presentation);
        IndexedFrame composed =
            drawVornMinimap(*frame.world, frame.camera, lettered, true, sprite, frame.step, false);
        benchmark::DoNotOptimize(composed);
    }
}
BENCHMARK(BM_snapshotWithMinimap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrin
