// The cell decoder's output over a fixed corpus of random pictures, drawn
// with every drawer, scale, mirroring, enlargement and clip, folded into one
// checksum (pixels, result and changed rectangles). It was pinned when the
// decoder's inner loops were rewritten for speed and agreed with the plain
// loops before them on three times this corpus: any change to what the
// decoder draws shows here, and the focused tests beside it say where.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "data/kv_engine.h"
#include "data/sprites.h"
#include "support/common/test_system.h"
#include "support/data/dirty_surface.h"
#include "support/data/sprite_writer.h"

namespace {

using namespace KV::Shared::Vorn;
using kestrin::test::Bytes;
using kestrin::test::SpritePicture;

using PinSurface = kestrin::test::DirtyRecordingSurface;

SpritePicture pinPicture(std::mt19937& rng, int w, int h) {
    std::vector<int> px;
    while (static_cast<int>(px.size()) < w * h) {
        const int len = static_cast<int>(rng() % 12) + 1;
        const int kind = static_cast<int>(rng() % 5);
        const int v = static_cast<int>(rng() % 256);
        for (int k = 0; k < len; ++k)
            px.push_back(kind == 0 ? -1 : kind == 1 ? v : kind == 2 ? (k % 2 ? v : v ^ 0x55)
                         : kind == 3 ? ((v + k) & 0xFF) : static_cast<int>(rng() % 256));
    }
    px.resize(static_cast<std::size_t>(w * h));
    return SpritePicture(w, h, px);
}

// The random drawers need the engine; it is installed for the test only.
struct PinEngine {
    PinEngine() { KV::g_engine = engine.get(); }
    ~PinEngine() { KV::g_engine = nullptr; }
    PinEngine(const PinEngine&) = delete;
    PinEngine& operator=(const PinEngine&) = delete;
    kestrin::test::ScopedTestSystem system;
    std::unique_ptr<KV::KVEngine> engine = std::make_unique<KV::KVEngine>();
};

TEST(SpriteOutputPin, aFixedCorpusDrawsAsPinned) {
    PinEngine pin;
    KV::KVEngine* engine = pin.engine.get();
    std::mt19937 rng(77);  // fixed: the corpus is what the checksum pins
    std::uint64_t hash = 1469598103934665603ULL;
    const auto mix = [&](std::uint64_t v) { hash = (hash ^ v) * 1099511628211ULL; };
    const std::vector<std::uint32_t> drawers = {0, 0x700, 0x100, 0x105, 0x10F, 0x200, 0x201, 0x205, 0x300,
                                                0x400, 0x401, 0x404, 0x500, 0x502, 0x600, 0x603, 0x60F};
    int draws = 0;
    for (int round = 0; round < 200; ++round) {
        const int w = static_cast<int>(rng() % 90) + 1;
        const int h = static_cast<int>(rng() % 40) + 1;
        // One draw per statement: compilers order the arguments of a call
        // differently, and the corpus must not depend on which one built it.
        const SpritePicture picture = pinPicture(rng, w, h);
        const auto xOffset = static_cast<std::uint16_t>(rng() % 9);
        const auto yOffset = static_cast<std::uint16_t>(rng() % 9);
        const Bytes file = kestrin::test::spriteOf(picture, xOffset, yOffset);
        const std::uint16_t offset = static_cast<std::uint16_t>(file[2] | (file[3] << 8));
        for (int variant = 0; variant < 24; ++variant) {
            constexpr int sw = 120;
            constexpr int sh = 80;
            PinSurface s(sw, sh);
            auto* bg = static_cast<std::uint8_t*>(s.getPixels());
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x)
                    bg[y * s.pitch + x] = static_cast<std::uint8_t>((x * 7 + y * 13 + 1) & 0xFF);
            const auto posX = static_cast<int16>(static_cast<int>(rng() % 150) - 40);
            const auto posY = static_cast<int16>(static_cast<int>(rng() % 100) - 30);
            const Common::Point pos(posX, posY);
            Common::Rect bounds(0, 0, sw, sh);
            if (rng() % 3 == 0) {
                const int16 l = static_cast<int16>(rng() % 60), t = static_cast<int16>(rng() % 40);
                const auto right = static_cast<int16>(l + rng() % 60);
                const auto bottom = static_cast<int16>(t + rng() % 40);
                bounds = Common::Rect(l, t, right, bottom);
            }
            std::uint32_t flags = drawers[rng() % drawers.size()];
            if (rng() % 2) flags |= FLAG_HORIZ_FLIPPED;
            if (rng() % 5 == 0) flags |= FLAG_SCENE_CLIPPED;
            int scale = static_cast<int>(rng() % 16);
            if (rng() % 4 == 0) scale = 0;
            if (rng() % 5 == 0) scale |= SCALE_ENLARGE;
            const bool byRuns = rng() % 4 != 0;
            // Scatter and dither draw from the engine's random source: reseeded per draw.
            engine->getRandomSource().setSeed(static_cast<std::uint32_t>(round * 100 + variant));
            const bool drawn =
                byRuns ? SpriteResource::drawSprite(file.data(), file.size(), s, offset, pos, bounds, flags, scale)
                       : SpriteResource::drawSpriteByColumns(file.data(), file.size(), s, offset, pos, bounds, flags,
                                                             scale);
            mix(drawn);
            const auto* px = static_cast<const std::uint8_t*>(s.getPixels());
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x) mix(px[y * s.pitch + x]);
            for (const Common::Rect& r : s.rects) {
                mix(static_cast<std::uint64_t>(r.left + 1000));
                mix(static_cast<std::uint64_t>(r.top + 1000));
                mix(static_cast<std::uint64_t>(r.right + 1000));
                mix(static_cast<std::uint64_t>(r.bottom + 1000));
            }
            ++draws;
        }
    }
    EXPECT_EQ(draws, 4800);
    EXPECT_EQ(hash, 0xefc9688704416e50ULL);
}

}  // namespace
