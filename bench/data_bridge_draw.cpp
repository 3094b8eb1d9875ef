// Drawing through the resource bridge on its 320 by 200 framebuffer, both
// parts of gameplay frame composition: a cached monster sprite drawn plainly
// (after its first request the sprite is only looked up), and the same sprite
// with the engine-free dither, scatter and shade effects, which draw it twice
// into scratch surfaces to find the pixels it covers.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "data/veltra_bridge.h"
#include "support/data/scene_installation.h"
#include "support/data/small_formats.h"
#include "support/data/sprite_writer.h"
#include "support/host/scoped_env.h"

namespace {

using kestrin::VeltraVornBridge;
using kestrin::VornSceneArchive;
using kestrin::VornSpriteDrawOptions;
namespace test = kestrin::test;

// A 96 by 96 monster: an opaque disc of varied pixels on a transparent
// ground; fixed seed so every run draws the same picture.
test::Bytes monster() {
    std::mt19937 rng(11);
    constexpr int kSide = 96;
    std::vector<int> px;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kSide / 2;
            const int dy = y - kSide / 2;
            px.push_back(dx * dx + dy * dy < 46 * 46 ? static_cast<int>(rng() % 64) + 16 : -1);
        }
    return test::spriteOf(test::SpritePicture(kSide, kSide, px));
}

struct Scene {
    test::TempFolder folder;
    std::unique_ptr<VeltraVornBridge> bridge;

    Scene() {
        test::SceneInstallation scene;
        scene.vorn = {test::CcMember("monster.mon", monster()),
                      test::CcMember("scene.pal", test::sixBitPalette([](int index, int) {
                                         return static_cast<std::uint8_t>(index % 64);
                                     }))};
        bridge = std::make_unique<VeltraVornBridge>(scene.write(folder.path()), 320, 200);
        bridge->loadPalette("scene.pal", VornSceneArchive::Vorn);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void draw(benchmark::State& state, std::uint32_t effect) {
    VeltraVornBridge& bridge = *scene().bridge;
    VornSpriteDrawOptions options;
    options.effect = effect;
    options.effectSeed = 3;
    bridge.drawSprite("monster.mon", 0, 112, 40, options);  // decoded and cached here
    for (auto _ : state) {
        bridge.drawSprite("monster.mon", 0, 112, 40, options);
        benchmark::ClobberMemory();
    }
    if (bridge.spriteLoadCount() != 1) state.SkipWithError("the sprite was decoded again");
}

void BM_CachedSpriteDraw(benchmark::State& state) { draw(state, 0x000); }
void BM_DitherEffect(benchmark::State& state) { draw(state, 0x500); }
void BM_ScatterEffect(benchmark::State& state) { draw(state, 0x200); }
void BM_ShadeEffect(benchmark::State& state) { draw(state, 0x301); }

BENCHMARK(BM_CachedSpriteDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DitherEffect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScatterEffect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadeEffect)->Unit(benchmark::kMicrosecond);

}  // namespace
