// Tests of the sprite cell decoder: opcode pixels (hand-written row bytes),
// mirroring, mask scaling and enlargement, clip windows and surface edges,
// surface growth, the pixel drawers and their rules, dirty rectangles, the
// refusal of broken cells, and survival of random and mutated input.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/kv_engine.h"
#include "data/sprites.h"
#include "support/common/test_system.h"
#include "support/data/dirty_surface.h"
#include "support/common/warning_capture.h"
#include "sprite_test_support.h"
#include "support/data/sprite_writer.h"

namespace {

using namespace KV::Shared::Vorn;
using kestrin::test::Bytes;
using kestrin::test::SpriteCell;
using kestrin::test::SpriteFile;
using kestrin::test::SpritePicture;
using kestrin::test::WarningCapture;
using kestrin::sprite_test::kBg;
using kestrin::sprite_test::over;
using kestrin::sprite_test::pixelsOf;
using kestrin::sprite_test::surfaceOf;
using kestrin::sprite_test::T;

// A one-cell file whose cell is `width` × `height` with these raw rows.
Bytes cellWithRows(const Bytes& rows, std::uint16_t width, std::uint16_t height, std::uint16_t xOffset = 0,
                   std::uint16_t yOffset = 0) {
    SpriteFile file;
    SpriteCell& cell = file.frames[0].first;
    cell.rows = rows;
    cell.width = width;
    cell.height = height;
    cell.xOffset = xOffset;
    cell.yOffset = yOffset;
    return file.build();
}

// Draws the first cell of a file image (its offset read from the directory).
bool drawCell(const Bytes& file, XSurface& dest, Common::Point pos, std::uint32_t flags = 0, int scale = 0,
              std::optional<Common::Rect> bounds = std::nullopt) {
    const std::uint16_t offset = static_cast<std::uint16_t>(file[2] | (file[3] << 8));
    return SpriteResource::drawSprite(file.data(), file.size(), dest, offset, pos,
                                      bounds.value_or(Common::Rect(0, 0, dest.w, dest.h)), flags, scale);
}

// A picture whose every pixel differs: value 10 + y·w + x.
SpritePicture numbered(int w, int h) {
    std::vector<int> v;
    for (int i = 0; i < w * h; ++i) v.push_back(10 + i);
    return SpritePicture(w, h, v);
}

TEST(SpriteDecoder, handWrittenFileMatchesWriterAndDecodesExactly) {
    // Frame count 1; cell at 6 with no second cell; header x 1, width 4, y 2,
    // height 2. Row 0: x offset 0, three literals. Row 1: x offset 1, the
    // value 9 three times.
    const Bytes hand = {0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x02, 0x00, 0x02, 0x00,
                        0x05, 0x00, 0x02, 10,   11,   12,   0x03, 0x01, 0x40, 9};
    const SpritePicture picture(4, 2, {10, 11, 12, T, T, 9, 9, 9});
    EXPECT_EQ(kestrin::test::spriteOf(picture, 1, 2), hand);

    XSurface s = surfaceOf(6, 5);
    ASSERT_TRUE(drawCell(hand, s, Common::Point(0, 0)));
    EXPECT_EQ(pixelsOf(s), over({T, T, T,  T,  T,  T,   //
                                 T, T, T,  T,  T,  T,   //
                                 T, 10, 11, 12, T, T,   //
                                 T, T,  9,  9,  9, T,   //
                                 T, T,  T,  T,  T, T}));
}

struct RowCase {
    const char* name;
    Bytes body;  // the row's bytes after its length byte
    int width;
    bool flipped;
    std::vector<int> expected;  // one row, T where nothing is drawn
};

TEST(SpriteDecoder, opcodesProduceTheirPixels) {
    const std::vector<RowCase> cases = {
        {"literals after an x offset", {2, 0x01, 5, 6}, 5, false, {T, T, 5, 6, T}},
        {"repeat n + 3", {0, 0x41, 7}, 5, false, {7, 7, 7, 7, T}},
        {"pair repeated n + 2 times", {0, 0x80, 1, 2}, 5, false, {1, 2, 1, 2, T}},
        {"transparent run keeps the background", {0, 0x00, 5, 0xA1, 0x00, 6}, 4, false, {5, T, T, 6}},
        {"ramp of pattern 2 climbs by one", {0, 0xC8, 50}, 4, false, {50, 51, 52, T}},
        {"ramp of pattern 8 steps 0 then -1", {0, 0xE1, 50}, 4, false, {50, 50, 49, 49}},
        {"ramp reaching -1 is transparent", {0, 0xF0, 3}, 3, false, {3, 1, T}},
        // The back-reference copies the literals and its own opcode byte,
        // then decoding resumes right after the distance.
        {"back-reference before its operand",
         {0, 0x02, 20, 21, 22, 0x60, 6, 0, 0x40, 5},
         10,
         false,
         {20, 21, 22, 20, 21, 22, 0x60, 5, 5, 5}},
        {"mirrored row starts in the last column", {0, 0x02, 1, 2, 3}, 5, true, {T, T, 3, 2, 1}},
        {"mirrored row with an x offset", {1, 0x01, 1, 2}, 5, true, {T, T, 2, 1, T}},
        {"x offset only: an empty row", {3}, 4, false, {T, T, T, T}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rows = {static_cast<std::uint8_t>(c.body.size())};
        rows.insert(rows.end(), c.body.begin(), c.body.end());
        const Bytes file = cellWithRows(rows, static_cast<std::uint16_t>(c.width), 1);
        XSurface s = surfaceOf(c.width, 1);
        ASSERT_TRUE(drawCell(file, s, Common::Point(0, 0), c.flipped ? FLAG_HORIZ_FLIPPED : 0));
        EXPECT_EQ(pixelsOf(s), over(c.expected));
    }
}

TEST(SpriteDecoder, skipRowAccountsForRowsAndMovesDown) {
    // Row 0 drawn, then a skip of 3 + 1 rows, then one more row: 6 rows.
    const Bytes rows = {3, 0, 0x40, 4, 0, 3, 3, 0, 0x40, 8};
    const Bytes file = cellWithRows(rows, 3, 6);
    XSurface s = surfaceOf(3, 7);
    ASSERT_TRUE(drawCell(file, s, Common::Point(0, 0)));
    EXPECT_EQ(pixelsOf(s), over({4, 4, 4, T, T, T, T, T, T, T, T, T, T, T, T, 8, 8, 8, T, T, T}));
}

TEST(SpriteDecoder, writerPicturesRoundTripAtScaleZero) {
    std::mt19937 rng(7);  // fixed: the pictures must be the same on every run
    for (int round = 0; round < 20; ++round) {
        const int w = 1 + static_cast<int>(rng() % 40);
        const int h = 1 + static_cast<int>(rng() % 12);
        std::vector<int> px;
        for (int i = 0; i < w * h; ++i) {
            const unsigned r = rng() % 8;
            px.push_back(r < 2 ? T : r < 5 ? 3 : static_cast<int>(rng() % 256));
        }
        SpritePicture picture(w, h, px);
        for (bool literals : {false, true}) {
            SpriteFile file;
            file.frames[0].first.picture = picture;
            file.frames[0].first.literalsOnly = literals;
            XSurface s = surfaceOf(w, h);
            ASSERT_TRUE(drawCell(file.build(), s, Common::Point(0, 0)));
            ASSERT_EQ(pixelsOf(s), over(px)) << "round " << round;
        }
    }
}

TEST(SpriteDecoder, scaleMasksDropRowsAndColumnsAndCentre) {
    struct Case {
        int scale;
        int w, h;
        std::vector<int> expected;
    };
    std::vector<int> one(32, T);
    one[7] = 10;
    // Scale 8 (0xAAAA) keeps every other column and row; the 4-wide cell is
    // 2 wide, centred by (4 − 2) / 2 = 1. Scale 15 (0x8000) keeps one in 16:
    // a 16-wide cell becomes 1 wide, centred by (16 − 1) / 2 = 7.
    const std::vector<Case> cases = {
        {8, 4, 4, {T, 10, 12, T, T, 18, 20, T, T, T, T, T, T, T, T, T}},
        {15, 16, 2, one},
        {0, 2, 2, {10, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        XSurface s = surfaceOf(c.w, c.h);
        ASSERT_TRUE(drawCell(kestrin::test::spriteOf(numbered(c.w, c.h)), s, Common::Point(0, 0), 0, c.scale));
        EXPECT_EQ(pixelsOf(s), over(c.expected));
    }
}

TEST(SpriteDecoder, scaledValueCountsRotatedOutBits) {
    std::uint16_t mask = 0xAAAA;
    EXPECT_EQ(SpriteResource::getScaledVal(0, mask), 0);
    EXPECT_EQ(mask, 0xAAAA);
    EXPECT_EQ(SpriteResource::getScaledVal(3, mask), 2);
    EXPECT_EQ(mask, 0x5555);
    mask = 0x8000;
    EXPECT_EQ(SpriteResource::getScaledVal(33, mask), 3);  // two full turns and the top bit
    EXPECT_EQ(mask, 0x0001);
}

TEST(SpriteDecoder, enlargeDrawsTwoByTwoBlocksAndDropsThoseOffTheSurface) {
    const SpritePicture picture(2, 2, {1, 2, 3, 4});
    XSurface s = surfaceOf(5, 5);
    ASSERT_TRUE(drawCell(kestrin::test::spriteOf(picture), s, Common::Point(0, 0), 0, SCALE_ENLARGE));
    EXPECT_EQ(pixelsOf(s), over({1, 1, 2, 2, T,  //
                                 1, 1, 2, 2, T,  //
                                 3, 3, 4, 4, T,  //
                                 3, 3, 4, 4, T,  //
                                 T, T, T, T, T}));
    // At the bottom-right corner only the block's top-left pixel fits.
    XSurface edge = surfaceOf(3, 3);
    ASSERT_TRUE(drawCell(kestrin::test::spriteOf(SpritePicture(1, 1, {9})), edge, Common::Point(2, 2), 0,
                         SCALE_ENLARGE));
    EXPECT_EQ(pixelsOf(edge), over({T, T, T, T, T, T, T, T, 9}));
}

TEST(SpriteDecoder, clipsAtSurfaceEdgesAndBounds) {
    const SpritePicture picture = numbered(4, 3);
    const Bytes file = kestrin::test::spriteOf(picture);
    // Hanging off the top-left and the right and bottom edges.
    XSurface s = surfaceOf(3, 2);
    ASSERT_TRUE(drawCell(file, s, Common::Point(-2, -1)));
    EXPECT_EQ(pixelsOf(s), over({16, 17, T, 20, 21, T}));
    XSurface r = surfaceOf(3, 2);
    ASSERT_TRUE(drawCell(file, r, Common::Point(1, 0)));
    EXPECT_EQ(pixelsOf(r), over({T, 10, 11, T, 14, 15}));
    // Bounds narrower than the surface.
    XSurface b = surfaceOf(4, 3);
    ASSERT_TRUE(drawCell(file, b, Common::Point(0, 0), 0, 0, Common::Rect(1, 1, 3, 2)));
    EXPECT_EQ(pixelsOf(b), over({T, T, T, T, T, 15, 16, T, T, T, T, T}));
    // Bounds larger than the surface stop at the surface.
    XSurface big = surfaceOf(2, 2);
    ASSERT_TRUE(drawCell(file, big, Common::Point(0, 0), 0, 0, Common::Rect(0, 0, 300, 300)));
    EXPECT_EQ(pixelsOf(big), over({10, 11, 14, 15}));
}

TEST(SpriteDecoder, sceneClipKeepsToTheSceneWindow) {
    const Bytes file = kestrin::test::spriteOf(SpritePicture::solid(240, 160, 5));
    XSurface s = surfaceOf(320, 200);
    ASSERT_TRUE(drawCell(file, s, Common::Point(0, 0), FLAG_SCENE_CLIPPED));
    EXPECT_EQ(s.getPixel(7, 8), static_cast<uint32>(kBg));
    EXPECT_EQ(s.getPixel(8, 7), static_cast<uint32>(kBg));
    EXPECT_EQ(s.getPixel(8, 8), 5u);
    EXPECT_EQ(s.getPixel(222, 140), 5u);
    EXPECT_EQ(s.getPixel(223, 140), static_cast<uint32>(kBg));
    EXPECT_EQ(s.getPixel(222, 141), static_cast<uint32>(kBg));
}

TEST(SpriteDecoder, resizeGrowsTheTargetToTheCell) {
    SpriteFile file;
    file.frames[0].first.picture = SpritePicture(2, 1, {3, 4});
    file.frames[0].first.xOffset = 3;
    file.frames[0].first.yOffset = 1;
    XSurface s = surfaceOf(1, 1);
    ASSERT_TRUE(drawCell(file.build(), s, Common::Point(0, 0), FLAG_RESIZE));
    ASSERT_EQ(s.w, 5);
    ASSERT_EQ(s.h, 2);
    EXPECT_EQ(pixelsOf(s), std::vector<int>({0, 0, 0, 0, 0, 0, 0, 0, 3, 4}));
    // A target that is already large enough is kept as it is.
    XSurface large = surfaceOf(6, 3);
    ASSERT_TRUE(drawCell(file.build(), large, Common::Point(0, 0), FLAG_RESIZE));
    EXPECT_EQ(large.w, 6);
    EXPECT_EQ(large.getPixel(0, 0), static_cast<uint32>(kBg));
}

TEST(SpriteDecoder, pixelDrawersTransformTheSourceValue) {
    struct Case {
        std::uint32_t flags;
        int source;
        int expected;
    };
    const std::vector<Case> cases = {
        {0x100 | 0, 0x23, (0x23 & 15) + 48},      // recolour: mask then offset
        {0x100 | 21, 0xFF, (0xFF & 7) + 238},
        {0x400 | 0, 0x13, kBg},                    // threshold 4: low nibble 3 is dropped
        {0x400 | 0, 0x14, 0x14},
        {0x400 | 3, 0x1C, kBg},                    // threshold 13
        {0x600 | 3, 0x41, 0x41 ^ 8},               // XOR
        {0x700, 0x41, 0x41},                       // unknown drawers draw plainly
        {0x300, 0x41, kBg},                        // shading without a platform palette
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        XSurface s = surfaceOf(1, 1);
        ASSERT_TRUE(drawCell(kestrin::test::spriteOf(SpritePicture(1, 1, {c.source})), s, Common::Point(0, 0),
                             c.flags));
        EXPECT_EQ(static_cast<int>(s.getPixel(0, 0)), c.expected);
    }
}

TEST(SpriteDecoder, enlargedDrawerAppliesToTheWholeBlock) {
    XSurface s = surfaceOf(2, 2);
    ASSERT_TRUE(drawCell(kestrin::test::spriteOf(SpritePicture(1, 1, {0x41})), s, Common::Point(0, 0), 0x603,
                         SCALE_ENLARGE));
    EXPECT_EQ(pixelsOf(s), std::vector<int>(4, 0x41 ^ 8));
}

TEST(SpriteDecoder, randomStepMatchesHandWorkedValues) {
    struct Case {
        std::uint16_t a, b, a2, b2;
    };
    // a = 0x8001, b = 3: carry 1; a = 0x10002 − 3 − 1 = 0xFFFE; b rotated
    // through the carry twice: 0x8001, then 0xC000; XOR a gives 0x3FFE.
    const std::vector<Case> cases = {{0x8001, 0x0003, 0xFFFE, 0x3FFE}, {0, 0, 0, 0}, {1, 0, 2, 2}};
    for (const Case& c : cases) {
        std::uint16_t a = c.a;
        std::uint16_t b = c.b;
        spriteRandomStep(a, b);
        EXPECT_EQ(a, c.a2);
        EXPECT_EQ(b, c.b2);
    }
}

TEST(SpriteDecoder, shadeRuleMovesBrightnessAndSkipsBlackEntries) {
    std::vector<std::uint8_t> palette(768, 0x40);
    palette[0x25 * 3] = palette[0x25 * 3 + 1] = palette[0x25 * 3 + 2] = 0;
    struct Case {
        std::uint8_t dest, v;
        std::uint16_t m, o;
        std::uint8_t expected;
    };
    const std::vector<Case> cases = {
        {0x24, 3, 1, 1, 0x24},  // (3 & 1) − 1 + 4 = 4
        {0x25, 3, 1, 1, 0x26},  // lands on black 0x25 and steps to 0x26
        {0x20, 0, 15, 8, 0x20},  // negative: the ramp's darkest entry
        {0x2F, 15, 15, 8, 0x2F}, // above 15: the ramp's brightest
        {0x23, 7, 7, 4, 0x26},   // 7 − 4 + 3 = 6
    };
    for (const Case& c : cases) {
        std::uint8_t d = c.dest;
        SpriteResource::drawPixel3(d, c.v, c.m, c.o, palette.data());
        EXPECT_EQ(d, c.expected) << int(c.dest);
    }
    // All black from the result upward: stops at 255.
    std::vector<std::uint8_t> black(768, 0);
    std::uint8_t d = 0xF3;
    SpriteResource::drawPixel3(d, 0, 1, 0, black.data());
    EXPECT_EQ(d, 0xFF);
}

TEST(SpriteDecoder, ditherWritesOnlyAboveTheThreshold) {
    // From (1, 0) the step gives b = 2: below every threshold.
    std::uint8_t d = 9;
    std::uint16_t a = 1, b = 0;
    SpriteResource::drawPixel5(d, 4, a, b, 1);
    EXPECT_EQ(d, 4);
    d = 9;
    a = 1;
    b = 0;
    SpriteResource::drawPixel5(d, 4, a, b, DRAWER5_THRESHOLD[0]);
    EXPECT_EQ(d, 9);
}

class SpriteEngineDrawers : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<KV::KVEngine>();
        engine->getRandomSource().setSeed(1234);  // fixed: the drawn pixels must repeat
        KV::g_engine = engine.get();
    }
    void TearDown() override { KV::g_engine = nullptr; }

    kestrin::test::ScopedTestSystem system;
    std::unique_ptr<KV::KVEngine> engine;
};

TEST_F(SpriteEngineDrawers, scatterIndexOneMovesEveryPixelUpAndLeftByThree) {
    // Index 1 masks the random bits away: both offsets are DRAWER2_DELTA[0] = −3.
    const Bytes file = kestrin::test::spriteOf(SpritePicture(2, 1, {7, 8}), 5, 5);
    XSurface s = surfaceOf(10, 10);
    ASSERT_TRUE(drawCell(file, s, Common::Point(0, 0), 0x201));
    XSurface expected = surfaceOf(10, 10);
    *static_cast<byte*>(expected.getBasePtr(2, 2)) = 7;
    *static_cast<byte*>(expected.getBasePtr(3, 2)) = 8;
    EXPECT_EQ(pixelsOf(s), pixelsOf(expected));
}

TEST_F(SpriteEngineDrawers, scatterStaysInsideBoundsAndDitherRepeatsForOneSeed) {
    const Bytes file = kestrin::test::spriteOf(SpritePicture::solid(20, 20, 3));
    XSurface s = surfaceOf(20, 20);
    ASSERT_TRUE(drawCell(file, s, Common::Point(0, 0), 0x200, 0, Common::Rect(4, 4, 16, 16)));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (s.getPixel(x, y) == 3u) {
                // The area runs from (4, 4) to (16, 15) as a span of memory.
                const int at = y * 20 + x;
                EXPECT_TRUE(at >= 4 * 20 + 4 && at < 15 * 20 + 16) << x << "," << y;
            }

    std::vector<std::vector<int>> runs;
    for (int k = 0; k < 2; ++k) {
        engine->getRandomSource().setSeed(99);
        XSurface d = surfaceOf(20, 20);
        ASSERT_TRUE(drawCell(file, d, Common::Point(0, 0), 0x500));
        runs.push_back(pixelsOf(d));
    }
    EXPECT_EQ(runs[0], runs[1]);
    const auto drawn = std::count(runs[0].begin(), runs[0].end(), 3);
    EXPECT_GT(drawn, 200);  // threshold 0x3333: most pixels are written
    EXPECT_LT(drawn, 400);
}

TEST(SpriteDecoderDeath, randomDrawersWithoutAnEngineStop) {
    const Bytes file = kestrin::test::spriteOf(SpritePicture(1, 1, {1}));
    XSurface s = surfaceOf(1, 1);
    EXPECT_DEATH(drawCell(file, s, Common::Point(0, 0), 0x200), "engine != nullptr");
    EXPECT_DEATH(drawCell(file, s, Common::Point(0, 0), 0x500), "engine != nullptr");
}

TEST(SpriteDecoderDeath, scaleIndexSixteenStops) {
    const Bytes file = kestrin::test::spriteOf(SpritePicture(1, 1, {1}));
    XSurface s = surfaceOf(1, 1);
    EXPECT_DEATH(drawCell(file, s, Common::Point(0, 0), 0, 16), "\\(scale & SCALE_MASK\\) < 16");
}

using DirtySurface = kestrin::test::DirtyRecordingSurface;

TEST(SpriteDecoder, reportsTheChangedRectangle) {
    const Bytes file = kestrin::test::spriteOf(SpritePicture(3, 2, {T, 1, T, 2, T, T}), 2, 1);
    DirtySurface s(10, 10);
    s.rects.clear();
    ASSERT_TRUE(SpriteResource::drawSprite(file.data(), file.size(), s, 6, Common::Point(0, 0),
                                           Common::Rect(0, 0, 10, 10), 0, 0));
    ASSERT_EQ(s.rects.size(), 1u);
    EXPECT_EQ(s.rects[0], Common::Rect(2, 1, 4, 3));
    // Enlarged blocks are covered whole.
    s.rects.clear();
    ASSERT_TRUE(SpriteResource::drawSprite(file.data(), file.size(), s, 6, Common::Point(0, 0),
                                           Common::Rect(0, 0, 10, 10), 0, SCALE_ENLARGE));
    ASSERT_EQ(s.rects.size(), 1u);
    EXPECT_EQ(s.rects[0], Common::Rect(2, 1, 6, 5));
    // Nothing drawn, nothing reported.
    s.rects.clear();
    ASSERT_TRUE(SpriteResource::drawSprite(file.data(), file.size(), s, 6, Common::Point(50, 50),
                                           Common::Rect(0, 0, 10, 10), 0, 0));
    EXPECT_TRUE(s.rects.empty());
}

struct Refusal {
    const char* name;
    Bytes file;
    std::uint32_t flags;
    std::string warning;
};

TEST(SpriteDecoder, refusesBrokenCellsWithoutDrawing) {
    // Every broken cell follows two good rows: the whole cell must be refused.
    const Bytes good = {3, 0, 0x40, 4, 3, 0, 0x40, 4};
    auto withRow = [&](const Bytes& row, std::uint16_t width = 6) {
        Bytes rows = good;
        rows.insert(rows.end(), row.begin(), row.end());
        return cellWithRows(rows, width, 3);
    };
    // A row of `count` repeats of 34 pixels from x offset xo.
    auto repeats = [](std::uint8_t xo, int count) {
        Bytes row = {static_cast<std::uint8_t>(1 + 2 * count), xo};
        for (int k = 0; k < count; ++k) row.insert(row.end(), {0x5F, 1});
        return row;
    };
    Bytes truncatedHeader = kestrin::test::spriteOf(SpritePicture(1, 1, {1}));
    truncatedHeader.resize(10);
    Bytes lengthMissing = withRow({});
    Bytes skipMissing = withRow({0});
    Bytes rowShort = withRow({4, 0, 0x02, 1});
    const std::vector<Refusal> cases = {
        {"header past the end", truncatedHeader, 0,
         "Sprite cell at offset 6: its header lies past the end of the 10-byte file image"},
        {"wider than the work line", cellWithRows(good, 641, 2), 0,
         "Sprite cell at offset 6: width 641 exceeds the decoder's 640-pixel work line"},
        {"row length missing", lengthMissing, 0,
         "Sprite cell at offset 6 refused: a row length lies past the end of the file image"},
        {"skip count missing", skipMissing, 0,
         "Sprite cell at offset 6 refused: a row skip count lies past the end of the file image"},
        {"row bytes missing", rowShort, 0,
         "Sprite cell at offset 6 refused: a row runs past the end of the file image"},
        {"literal operands cross the row", withRow({3, 0, 0x02, 1}), 0,
         "Sprite cell at offset 6 refused: an opcode's operands cross the end of its row"},
        {"pair operand crosses the row", withRow({3, 0, 0x80, 1}), 0,
         "Sprite cell at offset 6 refused: an opcode's operands cross the end of its row"},
        {"run past the work line's end", withRow(repeats(255, 12)), 0,
         "Sprite cell at offset 6 refused: a run leaves the decoder's work line"},
        {"mirrored run past the work line's start", withRow(repeats(0, 10), 1), FLAG_HORIZ_FLIPPED,
         "Sprite cell at offset 6 refused: a run leaves the decoder's work line"},
        {"back-reference before the image", withRow({4, 0, 0x60, 0x40, 0x00}), 0,
         "Sprite cell at offset 6 refused: a back-reference reaches outside the file image"},
        {"back-reference past the end", withRow({4, 0, 0x7F, 0x01, 0x00}), 0,
         "Sprite cell at offset 6 refused: a back-reference reaches outside the file image"},
        {"drawer index outside its table", kestrin::test::spriteOf(SpritePicture(1, 1, {1})), 0x104 | 24,
         "Sprite draw refused: drawer 0x100 has no index 28"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        WarningCapture warnings;
        XSurface s = surfaceOf(8, 4);
        EXPECT_FALSE(drawCell(c.file, s, Common::Point(0, 0), c.flags));
        EXPECT_EQ(pixelsOf(s), std::vector<int>(32, kBg));
        ASSERT_EQ(warnings.warnings().size(), 1u);
        EXPECT_EQ(warnings.warnings()[0], c.warning);
    }
}

// A loaded image walks each cell once per mirroring: a cell sound when drawn
// as stored but unsound mirrored is still refused mirrored after a plain
// draw passed, and a refused cell stays refused.
TEST(SpriteDecoder, aLoadedCellIsWalkedForEachMirroring) {
    // One row of ten 34-pixel repeats from x offset 0 in a one-pixel-wide
    // cell: inside the work line as stored, before its start mirrored.
    Bytes row = {21, 0};
    for (int k = 0; k < 10; ++k) row.insert(row.end(), {0x5F, 1});
    const Bytes file = cellWithRows(row, 1, 1);
    SpriteResource sprite;
    Common::MemoryReadStream stream(file.data(), static_cast<uint32>(file.size()));
    ASSERT_TRUE(sprite.load(stream));

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        WarningCapture warnings;
        XSurface plain = surfaceOf(4, 2);
        sprite.draw(plain, 0, Common::Point(0, 0));
        EXPECT_EQ(pixelsOf(plain), std::vector<int>({1, kBg, kBg, kBg, kBg, kBg, kBg, kBg}));
        XSurface mirrored = surfaceOf(4, 2);
        sprite.draw(mirrored, 0, Common::Point(0, 0), FLAG_HORIZ_FLIPPED);
        EXPECT_EQ(pixelsOf(mirrored), std::vector<int>(8, kBg));
        ASSERT_EQ(warnings.warnings().size(), 1u);
        EXPECT_EQ(warnings.warnings()[0], "Sprite cell at offset 6 refused: a run leaves the decoder's work line");
    }
}

TEST(SpriteDecoder, refusesTargetsItCannotDrawOn) {
    const Bytes file = kestrin::test::spriteOf(SpritePicture(1, 1, {1}), 0x7FFF, 0);
    WarningCapture warnings;
    XSurface wide(2, 2, Graphics::PixelFormat(2, 5, 6, 5, 0, 11, 5, 0, 0));
    EXPECT_FALSE(drawCell(file, wide, Common::Point(0, 0)));
    XSurface small = surfaceOf(1, 1);
    EXPECT_FALSE(drawCell(file, small, Common::Point(0, 0), FLAG_RESIZE));
    EXPECT_EQ(small.w, 1);
    EXPECT_EQ(warnings.warnings(), std::vector<std::string>({
                                       "Sprite draw refused: the target is not an 8-bit surface",
                                       "Sprite cell at offset 6: a surface of 32768 by 1 pixels cannot be made",
                                   }));
}

// Random bytes and mutations of valid files, drawn with assorted flags: the
// decoder must stay inside its buffers (the sanitizers watch) and finish.
TEST(SpriteDecoder, survivesRandomAndMutatedInput) {
    std::mt19937 rng(20240611);  // fixed: a failure must reproduce
    SpriteFile valid;
    valid.frames[0].first.picture = numbered(30, 12);
    valid.frames.push_back({});
    valid.frames[1].first.picture = SpritePicture::solid(50, 20, 9);
    valid.frames[1].second = SpriteCell{};
    const Bytes base = valid.build();
    const std::uint32_t flagSets[] = {0,
                                      FLAG_HORIZ_FLIPPED,
                                      FLAG_SCENE_CLIPPED | FLAG_BOTTOM_CLIPPED,
                                      0x105,
                                      0x603 | FLAG_HORIZ_FLIPPED};
    const int scales[] = {0, 3, 8, 15, SCALE_ENLARGE, SCALE_ENLARGE | 9};
    WarningCapture quiet;
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes;
        if (round % 3 == 0) {
            bytes.resize(rng() % 200);
            for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
            if (bytes.size() >= 2) bytes[1] = 0;  // keep frame counts small enough to reach cells
        } else {
            bytes = base;
            const int edits = 1 + static_cast<int>(rng() % 6);
            for (int e = 0; e < edits; ++e) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
            if (round % 3 == 2) bytes.resize(rng() % (bytes.size() + 1));
        }
        SpriteResource sprite;
        Common::MemoryReadStream stream(bytes.data(), static_cast<uint32>(bytes.size()));
        sprite.load(stream);
        XSurface s = surfaceOf(64, 48);
        const int frames = static_cast<int>(std::min<std::size_t>(sprite.size(), 4));
        for (int f = 0; f < frames; ++f) {
            const Common::Point pos(static_cast<int16>(static_cast<int>(rng() % 80) - 20),
                                    static_cast<int16>(static_cast<int>(rng() % 60) - 20));
            sprite.draw(s, f, pos, flagSets[rng() % 5], scales[rng() % 6]);
            sprite.getFrameSize(f);
        }
    }
}

}  // namespace
