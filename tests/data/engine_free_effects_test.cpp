// Engine-free monster effects: which flags are served, the shade rule with a
// passed palette, the seeded generator behind scatter and dither, coverage
// found by the two plain draws, and two-cell frames.
#include "data/stream_sprite_resource.h"

#include <gtest/gtest.h>

#include <random>

#include "data/kv_engine.h"
#include "sprite_test_support.h"
#include "support/data/error_text.h"
#include "support/data/sprite_writer.h"

namespace kestrin {
namespace {

using KV::Shared::Vorn::XSurface;
using sprite_test::pixelsOf;
using sprite_test::surfaceOf;
using test::Bytes;
using test::messageOf;
using test::SpriteCell;
using test::SpriteFile;
using test::SpritePicture;

using Palette = std::array<std::uint8_t, 768>;

// Sets all 768 bytes to 9, so no entry is black and a shade stays on the index it computes. A test
// that needs a black entry zeroes its three bytes afterwards.
Palette litPalette() {
    Palette palette;
    palette.fill(9);
    return palette;
}

class EngineFreeEffect : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(KV::g_engine, nullptr); }

    // Keeps its own copy of the bytes, because the stream only points into them and callers pass
    // temporaries. The reference returned is to the fixture's one sprite.
    StreamSpriteResource& load(const Bytes& bytes) {
        bytes_ = bytes;
        Common::MemoryReadStream stream(bytes_.data(), static_cast<uint32>(bytes_.size()));
        EXPECT_TRUE(sprite_.load(stream));
        return sprite_;
    }

private:
    Bytes bytes_;
    StreamSpriteResource sprite_;
};

TEST_F(EngineFreeEffect, servesScatterShadeAndDitherOfIndexZeroToThree) {
    StreamSpriteResource& sprite = load(test::spriteOf(SpritePicture::solid(2, 2, 5)));
    for (const std::uint32_t flags : {0x200u, 0x203u, 0x303u, 0x500u, 0x503u, 0xA203u, 0x6503u}) {
        XSurface target = surfaceOf(320, 200, 0);
        EXPECT_EQ(messageOf([&] { sprite.drawEngineFreeEffect(target, 0, {0, 0}, flags, 0, litPalette(), 1); }),
                  "(no exception)")
            << std::hex << flags;
    }
    // Refusals come from either part of the value: 0x204 and 0x504 name a served effect with index
    // 4, 0x210 with index 16, while 0x000, 0x100, 0x400, 0x600 and 0x800 name no served effect.
    for (const std::uint32_t flags : {0x000u, 0x100u, 0x204u, 0x210u, 0x400u, 0x504u, 0x600u, 0x800u}) {
        XSurface target = surfaceOf(320, 200, 0);
        EXPECT_EQ(messageOf([&] { sprite.drawEngineFreeEffect(target, 0, {0, 0}, flags, 0, litPalette(), 1); }),
                  "Invalid engine-free monster effect")
            << std::hex << flags;
        EXPECT_EQ(pixelsOf(target), pixelsOf(surfaceOf(320, 200, 0)));
    }
}

TEST_F(EngineFreeEffect, shadeMovesTheTargetsBrightnessPastBlackEntries) {
    StreamSpriteResource& sprite = load(test::spriteOf(SpritePicture::solid(1, 1, 0x03)));
    XSurface dark = surfaceOf(16, 16, 0x25);
    // Palette{} is zeroed, so each entry is black and the walk finds no brightness to stop at; the
    // pixel then keeps 0x25.
    sprite.drawEngineFreeEffect(dark, 0, {5, 5}, 0x301, 0, Palette{}, 1);
    EXPECT_EQ(pixelsOf(dark), pixelsOf(surfaceOf(16, 16, 0x25)));

    Palette palette = litPalette();
    palette[0x26 * 3] = palette[0x26 * 3 + 1] = palette[0x26 * 3 + 2] = 0;
    XSurface target = surfaceOf(16, 16, 0x25);
    // Index 1: (3 & 3) − 2 + 5 = 6, so 0x26, which is black: 0x27.
    sprite.drawEngineFreeEffect(target, 0, {5, 5}, 0x301, 0, palette, 1);
    EXPECT_EQ(target.getPixel(5, 5), 0x27u);
    // Index 3: (3 & 15) − 8 + 5 = 0, so 0x20.
    sprite.drawEngineFreeEffect(target, 0, {6, 5}, 0x303, 0, palette, 1);
    EXPECT_EQ(target.getPixel(6, 5), 0x20u);
    EXPECT_EQ(target.getPixel(4, 5), 0x25u);
}

TEST_F(EngineFreeEffect, ditherDrawsTwoTopHalvesPerCoveredPixel) {
    // A single pixel of 255 is covered as well (it matches in both plain draws).
    StreamSpriteResource& sprite = load(test::spriteOf(SpritePicture::solid(1, 1, 255)));
    int written = 0;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        // Repeats the draw's own seeding: the first generator output gives a and the second b,
        // each cut to its top 16 bits. One step then precedes the comparison; swapping the two or
        // skipping the step would predict other pixels.
        std::mt19937 generator(seed);
        std::uint16_t a = static_cast<std::uint16_t>(generator() >> 16);
        std::uint16_t b = static_cast<std::uint16_t>(generator() >> 16);
        KV::Shared::Vorn::spriteRandomStep(a, b);
        // Of the 65536 values b can take, 13106 lie above 0xCCCD, about one in five.
        const bool expected = b > 0xCCCD;
        XSurface target = surfaceOf(320, 200, 0);
        sprite.drawEngineFreeEffect(target, 0, {3, 3}, 0x503, 0, Palette{}, seed);
        EXPECT_EQ(target.getPixel(3, 3), expected ? 255u : 0u) << seed;
        written += expected;
    }
    // Both outcomes must occur among the 24 seeds; otherwise a draw that ignored the generator
    // could match every expectation.
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 24);
}

// The scratch surfaces are kept between draws: what one draw covered, with
// any drawer, mirroring or scale, must not count as covered for the next.
TEST_F(EngineFreeEffect, aDrawCoversOnlyWhatItsOwnCellsCover) {
    // A band 4 pixels wide around a 16 by 16 hole (-1). Coverage left over from an earlier draw
    // would show in the hole of a later one, which a solid picture would hide.
    std::vector<int> ring;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) ring.push_back((x < 4 || y < 4 || x >= 20 || y >= 20) ? 0x44 : -1);
    const Bytes file = test::spriteOf(SpritePicture(24, 24, ring), 3, 2);
    // The reference picture comes from a resource loaded for this one draw, so its scratch
    // surfaces hold nothing of another draw. Seed, palette and target match those used with the
    // kept resource.
    const auto fresh = [&](int x, int y, std::uint32_t flags, int scale) {
        StreamSpriteResource alone;
        Common::MemoryReadStream stream(file.data(), static_cast<uint32>(file.size()));
        EXPECT_TRUE(alone.load(stream));
        XSurface target = surfaceOf(320, 200, 0);
        alone.drawEngineFreeEffect(target, 0, {static_cast<int16>(x), static_cast<int16>(y)}, flags, scale,
                                   litPalette(), 7);
        return pixelsOf(target);
    };
    StreamSpriteResource& kept = load(file);
    struct Draw {
        int x, y;
        std::uint32_t flags;
        int scale;
    };
    // The positions overlap: before any shift by the cell, the first ring's right band spans x 60
    // to 63, inside the second's hole at x 48 to 63. Effect, scale and mirroring also change along
    // the list.
    const Draw draws[] = {{40, 40, 0x500, 0},  {44, 38, 0x200, 0},  {41, 43, 0x503, 5},
                          {50, 50, 0x501 | KV::Shared::Vorn::FLAG_HORIZ_FLIPPED, 0}, {39, 41, 0x202, 0}};
    for (const Draw& d : draws) {
        SCOPED_TRACE(d.flags);
        XSurface target = surfaceOf(320, 200, 0);
        kept.drawEngineFreeEffect(target, 0, {static_cast<int16>(d.x), static_cast<int16>(d.y)}, d.flags, d.scale,
                                  litPalette(), 7);
        EXPECT_EQ(pixelsOf(target), fresh(d.x, d.y, d.flags, d.scale));
    }
}

TEST_F(EngineFreeEffect, oneSeedGivesOnePicture) {
    StreamSpriteResource& sprite = load(test::spriteOf(SpritePicture::solid(30, 30, 0x44)));
    const auto scatter = [&](std::uint32_t seed, std::uint32_t flags) {
        XSurface target = surfaceOf(320, 200, 0);
        sprite.drawEngineFreeEffect(target, 0, {100, 100}, flags, 0, Palette{}, seed);
        return pixelsOf(target);
    };
    EXPECT_EQ(scatter(5, 0x200), scatter(5, 0x200));
    EXPECT_NE(scatter(5, 0x200), scatter(6, 0x200));
    EXPECT_EQ(scatter(5, 0x500), scatter(5, 0x500));
    EXPECT_NE(scatter(5, 0x500), scatter(6, 0x500));

    // Index 0 moves each pixel by ±3 both ways, so nothing lands farther out.
    const std::vector<int> pixels = scatter(5, 0x200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (pixels[static_cast<std::size_t>(y * 320 + x)] != 0) {
                // Columns and rows 100 to 129 are covered; 100 − 3 = 97 and 129 + 3 = 132 are the
                // outermost a moved pixel can reach.
                EXPECT_TRUE(x >= 97 && x < 133 && y >= 97 && y < 133) << x << "," << y;
            }
}

TEST_F(EngineFreeEffect, scatterKeepsToTheClipWindows) {
    StreamSpriteResource& sprite = load(test::spriteOf(SpritePicture::solid(20, 20, 0x44)));
    XSurface target = surfaceOf(320, 200, 0);
    // The bridge sets the bottom edge before a bottom-clipped draw.
    KV::Shared::Vorn::SpriteResource::_clippedBottom = 140;
    // Covers x 0 to 19 and y 130 to 149, so the picture crosses the left edge at 8 and the bottom
    // edge at 140. The bottom edge is static: it outlives this sprite and keeps 140 afterwards.
    sprite.drawEngineFreeEffect(target, 0, {0, 130}, 0x200 | 0x2000 | 0x4000, 0, Palette{}, 3);
    int written = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (target.getPixel(x, y) != 0) {
                ++written;
                EXPECT_TRUE(x >= 8 && x < 223 && y < 140) << x << "," << y;
            }
    EXPECT_GT(written, 0);
}

TEST_F(EngineFreeEffect, twoCellsApplyTheEffectOncePerCell) {
    SpriteFile file;
    file.frames[0].first.picture = SpritePicture::solid(2, 1, 0x03);
    SpriteCell second;
    second.picture = SpritePicture::solid(1, 1, 0x03);
    file.frames[0].second = second;
    StreamSpriteResource& sprite = load(file.build());
    const auto cells = sprite.frameCells(0);
    XSurface target = surfaceOf(8, 8, 0x20);
    // The cells overlap at x = 2 only: the first pass takes pixels 2 and 3 from 0x20 to 0x21, the
    // second takes pixel 2 on to 0x22. The second pass thus has to read what the first one wrote.
    sprite.drawEngineFreeEffect(target, 0, {2, 2}, 0x301, 0, litPalette(), 1);
    // Each pass moves the brightness by (3 & 3) − 2 = 1.
    EXPECT_EQ(target.getPixel(2, 2), 0x22u);
    EXPECT_EQ(target.getPixel(3, 2), 0x21u);
    EXPECT_EQ(target.getPixel(4, 2), 0x20u);
    EXPECT_EQ(sprite.frameCells(0), cells);
    EXPECT_THROW(sprite.drawEngineFreeEffect(target, 1, {0, 0}, 0x301, 0, litPalette(), 1), std::out_of_range);
}

}  // namespace
}  // namespace kestrin
