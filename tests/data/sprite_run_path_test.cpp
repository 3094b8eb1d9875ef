// Tests of the decoder's run path: unscaled plain draws copy whole runs into
// the target row, and must leave exactly the pixels and changed rectangle the
// per-column walk leaves, for every opcode, mirroring, each clip edge, and
// every draw that falls back to the walk (scales, enlargement, drawers).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/sprites.h"
#include "support/data/dirty_surface.h"
#include "support/data/sprite_writer.h"

namespace {

using namespace KV::Shared::Vorn;
using kestrin::test::Bytes;
using kestrin::test::SpriteFile;
using kestrin::test::SpritePicture;

using RunPathSurface = kestrin::test::DirtyRecordingSurface;

struct RunPathOutcome {
    bool drawn = false;
    int w = 0;
    int h = 0;
    std::vector<int> pixels;
    std::vector<Common::Rect> rects;
};

// Draws the file's first cell on a surface with a pattern no two
// neighbouring pixels share, so a transparent pixel or a shift shows.
RunPathOutcome runPathDraw(bool byRuns, const Bytes& file, int w, int h, Common::Point pos,
                           std::optional<Common::Rect> bounds, std::uint32_t flags, int scale) {
    RunPathSurface s(static_cast<int16>(w), static_cast<int16>(h));
    auto* background = static_cast<std::uint8_t*>(s.getPixels());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) background[y * s.pitch + x] = static_cast<std::uint8_t>((x * 7 + y * 13 + 1) & 0xFF);
    s.rects.clear();
    const std::uint16_t offset = static_cast<std::uint16_t>(file[2] | (file[3] << 8));
    const Common::Rect r = bounds.value_or(Common::Rect(0, 0, static_cast<int16>(w), static_cast<int16>(h)));
    RunPathOutcome out;
    out.drawn = byRuns ? SpriteResource::drawSprite(file.data(), file.size(), s, offset, pos, r, flags, scale)
                       : SpriteResource::drawSpriteByColumns(file.data(), file.size(), s, offset, pos, r, flags,
                                                             scale);
    out.w = s.w;
    out.h = s.h;
    const auto* pixels = static_cast<const std::uint8_t*>(s.getPixels());
    for (int y = 0; y < s.h; ++y)
        out.pixels.insert(out.pixels.end(), pixels + y * s.pitch, pixels + y * s.pitch + s.w);
    out.rects = s.rects;
    return out;
}

void runPathExpectSame(const Bytes& file, int w, int h, Common::Point pos, std::optional<Common::Rect> bounds,
                    std::uint32_t flags, int scale) {
    const RunPathOutcome runs = runPathDraw(true, file, w, h, pos, bounds, flags, scale);
    const RunPathOutcome columns = runPathDraw(false, file, w, h, pos, bounds, flags, scale);
    EXPECT_EQ(runs.drawn, columns.drawn);
    ASSERT_EQ(runs.w, columns.w);
    ASSERT_EQ(runs.h, columns.h);
    if (runs.pixels != columns.pixels) {
        int differ = 0;
        int first = -1;
        for (std::size_t i = 0; i < runs.pixels.size(); ++i)
            if (runs.pixels[i] != columns.pixels[i]) {
                if (first < 0) first = static_cast<int>(i);
                ++differ;
            }
        ADD_FAILURE() << differ << " pixels differ; first at (" << first % runs.w << ", " << first / runs.w
                      << "): runs " << runs.pixels[static_cast<std::size_t>(first)] << ", columns "
                      << columns.pixels[static_cast<std::size_t>(first)];
    }
    ASSERT_EQ(runs.rects.size(), columns.rects.size());
    for (std::size_t i = 0; i < runs.rects.size(); ++i) {
        EXPECT_EQ(runs.rects[i].left, columns.rects[i].left);
        EXPECT_EQ(runs.rects[i].top, columns.rects[i].top);
        EXPECT_EQ(runs.rects[i].right, columns.rects[i].right);
        EXPECT_EQ(runs.rects[i].bottom, columns.rects[i].bottom);
    }
}

// One row's bytes: the length byte, then the x offset and the opcodes.
Bytes runPathRow(std::initializer_list<std::uint8_t> body) {
    Bytes row(body.size() + 1);
    row[0] = static_cast<std::uint8_t>(body.size());
    std::copy(body.begin(), body.end(), row.begin() + 1);
    return row;
}

// A 24-pixel-wide cell with every opcode: literals, a repeat, a
// transparent gap, pairs, a back-reference, ramps that wrap past 255 and
// pass through −1, runs that leave the cell on the right (or, mirrored, on
// the left), and a skip of two rows.
Bytes runPathOpcodeCell() {
    Bytes rows;
    const auto add = [&](const Bytes& row) { rows.insert(rows.end(), row.begin(), row.end()); };
    add(runPathRow({2, 0x04, 30, 31, 32, 33, 34, 0x42, 40, 0xA2, 0x81, 50, 51}));
    // Four literals, a back-reference to them (distance 7), two ramps.
    add(runPathRow({0, 0x03, 60, 61, 62, 63, 0x60, 7, 0, 0xCF, 250, 0xE5, 1}));
    add({0, 1});
    add(runPathRow({20, 0x07, 70, 71, 72, 73, 74, 75, 76, 77}));
    add(runPathRow({0, 0x5F, 80}));
    add(runPathRow({5, 0xA0, 0x00, 90}));
    SpriteFile file;
    file.frames[0].first.rows = rows;
    file.frames[0].first.width = 24;
    file.frames[0].first.height = 7;
    file.frames[0].first.xOffset = 1;
    file.frames[0].first.yOffset = 2;
    return file.build();
}

// A picture of runs, repeats, pairs and transparent gaps, fixed by its seed.
SpritePicture runPathPicture(std::mt19937& rng, int w, int h) {
    std::vector<int> px;
    while (static_cast<int>(px.size()) < w * h) {
        const int len = static_cast<int>(rng() % 9) + 1;
        const int kind = static_cast<int>(rng() % 4);
        const int v = static_cast<int>(rng() % 256);
        for (int k = 0; k < len; ++k)
            px.push_back(kind == 0 ? -1 : kind == 1 ? v : kind == 2 ? (k % 2 ? v : v ^ 0x55)
                                                                    : static_cast<int>(rng() % 256));
    }
    px.resize(static_cast<std::size_t>(w * h));
    return SpritePicture(w, h, px);
}

struct RunPathPlacement {
    const char* name;
    int w, h;
    Common::Point pos;
    std::optional<Common::Rect> bounds;
    std::uint32_t flags;
};

TEST(SpriteRunPath, matchesTheColumnWalkForEveryPlacementScaleFlipAndDrawer) {
    std::mt19937 rng(11);  // fixed: the same picture every run
    const std::vector<std::pair<const char*, Bytes>> sprites = {
        {"every opcode", runPathOpcodeCell()},
        {"written picture", kestrin::test::spriteOf(runPathPicture(rng, 37, 23), 3, 1)},
    };
    const std::vector<RunPathPlacement> placements = {
        {"inside", 64, 48, Common::Point(10, 10), std::nullopt, 0},
        {"cut by the left edge", 64, 48, Common::Point(-9, 5), std::nullopt, 0},
        {"cut by the right edge", 64, 48, Common::Point(45, 5), std::nullopt, 0},
        {"cut by the top edge", 64, 48, Common::Point(5, -6), std::nullopt, 0},
        {"cut by the bottom edge", 64, 48, Common::Point(5, 40), std::nullopt, 0},
        {"bounds cut every side", 64, 48, Common::Point(3, 3), Common::Rect(9, 6, 20, 9), 0},
        {"bounds one column wide", 64, 48, Common::Point(3, 3), Common::Rect(12, 0, 13, 48), 0},
        {"empty bounds", 64, 48, Common::Point(3, 3), Common::Rect(12, 5, 12, 9), 0},
        {"scene window", 232, 146, Common::Point(-4, 2), std::nullopt, FLAG_SCENE_CLIPPED},
        {"scene window, right side", 232, 146, Common::Point(205, 130), std::nullopt, FLAG_SCENE_CLIPPED},
        {"grown surface", 4, 4, Common::Point(0, 0), std::nullopt, FLAG_RESIZE},
        {"wholly outside", 64, 48, Common::Point(120, 3), std::nullopt, 0},
    };
    const std::vector<int> scales = {3, 8, 15, SCALE_ENLARGE, SCALE_ENLARGE | 5};
    // Plain, an unknown drawer (drawn plainly), recolour, threshold, XOR and
    // shade (which draws nothing here).
    const std::vector<std::uint32_t> drawers = {0, 0x700, 0xF00, 0x100 | 5, 0x400 | 1, 0x600 | 3, 0x300};
    // Every scale with the plain drawer, every drawer unscaled: what decides
    // between the two paths.
    std::vector<std::pair<int, std::uint32_t>> draws;
    for (int scale : scales) draws.emplace_back(scale, 0u);
    for (std::uint32_t drawer : drawers) draws.emplace_back(0, drawer);
    for (const auto& [spriteName, file] : sprites)
        for (const RunPathPlacement& p : placements)
            for (const auto& [scale, drawer] : draws)
                for (std::uint32_t flip : {0u, static_cast<std::uint32_t>(FLAG_HORIZ_FLIPPED)}) {
                    SCOPED_TRACE(std::string(spriteName) + ", " + p.name + ", scale " + std::to_string(scale) +
                                 (flip ? ", mirrored" : "") + ", drawer " + std::to_string(drawer));
                    runPathExpectSame(file, p.w, p.h, p.pos, p.bounds, p.flags | flip | drawer, scale);
                }
}

TEST(SpriteRunPath, drawsTheOpcodeCellAsPainted) {
    // Pinned independently of both paths: rows 0, 1 and 4 of the opcode
    // cell at scale 0, mirrored and not, drawn at (0, 0) with the cell's
    // offsets (1, 2).
    const Bytes file = runPathOpcodeCell();
    const std::vector<int> row0 = {-1, -1, 30, 31, 32, 33, 34, 40, 40, 40, 40, 40, -1, -1, -1,
                                   50, 51, 50, 51, 50, 51, -1, -1, -1};
    std::vector<int> row1 = {60, 61, 62, 63, 60, 61, 62, 63};
    for (int v = 250; v < 260; ++v) row1.push_back(v & 0xFF);
    for (int v : {1, 1, 0, 0, -1, -1}) row1.push_back(v);  // the last two ramp values fall outside
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "plain");
        const RunPathOutcome out =
            runPathDraw(true, file, 30, 12, Common::Point(0, 0), std::nullopt, mirrored ? FLAG_HORIZ_FLIPPED : 0, 0);
        for (int row = 0; row < 2; ++row) {
            const std::vector<int>& picture = row == 0 ? row0 : row1;
            for (int i = 0; i < 24; ++i) {
                const int column = 1 + (mirrored ? 23 - i : i);
                const int background = (column * 7 + (2 + row) * 13 + 1) & 0xFF;
                const int v = picture[static_cast<std::size_t>(i)];
                EXPECT_EQ(out.pixels[static_cast<std::size_t>((2 + row) * 30 + column)], v < 0 ? background : v)
                    << "row " << row << ", entry " << i;
            }
        }
        ASSERT_EQ(out.rects.size(), 1u);
        EXPECT_EQ(out.rects[0], Common::Rect(1, 2, 25, 9));
    }
}

TEST(SpriteRunPath, matchesTheColumnWalkOnRandomPictures) {
    std::mt19937 rng(29);  // fixed: a reproducible set of draws
    for (int round = 0; round < 300; ++round) {
        const int w = static_cast<int>(rng() % 50) + 1;
        const int h = static_cast<int>(rng() % 12) + 1;
        const Bytes file = kestrin::test::spriteOf(runPathPicture(rng, w, h), static_cast<std::uint16_t>(rng() % 4),
                                                   static_cast<std::uint16_t>(rng() % 4));
        const Common::Point pos(static_cast<int16>(static_cast<int>(rng() % 120) - 50),
                                static_cast<int16>(static_cast<int>(rng() % 50) - 20));
        const int16 left = static_cast<int16>(rng() % 40);
        const int16 top = static_cast<int16>(rng() % 20);
        const Common::Rect bounds(left, top, static_cast<int16>(left + rng() % 40),
                                  static_cast<int16>(top + rng() % 20));
        const std::uint32_t flags = rng() % 2 ? static_cast<std::uint32_t>(FLAG_HORIZ_FLIPPED) : 0u;
        SCOPED_TRACE("round " + std::to_string(round));
        runPathExpectSame(file, 64, 32, pos, rng() % 2 ? std::optional<Common::Rect>(bounds) : std::nullopt, flags, 0);
    }
}

}  // namespace
