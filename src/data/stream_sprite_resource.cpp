// Engine-free monster effects: the covered pixels of each cell are those that
// a plain draw writes identically over a 0 background and over a 255
// background; the effect's pixel rule runs on them in row-major order, one
// generator draw pair per covered pixel for scatter and dither.
#include "data/stream_sprite_resource.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace kestrin {

using namespace KV::Shared::Vorn;

namespace {

constexpr std::uint32_t kScatter = 0x200;
constexpr std::uint32_t kShade = 0x300;
constexpr std::uint32_t kDither = 0x500;
// The effects serve table indexes 0 to 3 only.
constexpr std::uint32_t kHighIndexBits = 0x1C;
// The scatter's vertical limit under the bottom clip.
constexpr int kClippedBottom = 140;
// The scene window's columns for a scene-clipped scatter.
constexpr int kSceneLeft = 8;
constexpr int kSceneRight = 223;

bool servedEffect(std::uint32_t flags) {
    if (flags & kHighIndexBits) return false;
    return (flags & 0xE00) == kScatter || (flags & 0xF00) == kDither;
}

void fill(XSurface& surface, std::uint8_t value) {
    for (int y = 0; y < surface.h; ++y)
        std::memset(surface.getBasePtr(0, y), value, static_cast<std::size_t>(surface.w));
}

// `area` clipped to the surface.
void fillArea(XSurface& surface, Common::Rect area, std::uint8_t value) {
    area.clip(Common::Rect(static_cast<int16>(surface.w), static_cast<int16>(surface.h)));
    for (int y = area.top; y < area.bottom; ++y)
        std::memset(surface.getBasePtr(area.left, y), value, static_cast<std::size_t>(area.width()));
}

}  // namespace

CoverageSurface::CoverageSurface(int width, int height) {
    create(static_cast<int16>(width), static_cast<int16>(height));
    resetCoverage();
}

void CoverageSurface::addDirtyRect(const Common::Rect& r) {
    if (r.isEmpty()) return;
    if (touched_.isEmpty())
        touched_ = r;
    else
        touched_.extend(r);
}

struct StreamSpriteResource::EffectScratch {
    EffectScratch(int width, int height) : onBlack(width, height), onWhite(width, height) {}

    CoverageSurface onBlack;  // filled with 0 where no draw is pending
    CoverageSurface onWhite;  // filled with 255 likewise
    bool clean = false;       // false: both need a whole fill first
};

StreamSpriteResource::StreamSpriteResource() = default;
StreamSpriteResource::~StreamSpriteResource() = default;

std::pair<std::uint16_t, std::uint16_t> StreamSpriteResource::frameCells(int frame) const {
    const IndexEntry& entry = _index[static_cast<std::uint32_t>(frame)];
    return {entry._offset1, entry._offset2};
}

bool StreamSpriteResource::hasOverride(int frame) const {
    return !_index[static_cast<std::uint32_t>(frame)]._override.empty();
}

StreamSpriteResource::SingleCell::SingleCell(StreamSpriteResource& sprite, int frame, std::uint16_t cell)
    : sprite_(sprite), frame_(static_cast<std::uint32_t>(frame)) {
    IndexEntry& entry = sprite_._index[frame_];
    first_ = entry._offset1;
    second_ = entry._offset2;
    select(cell);
}

StreamSpriteResource::SingleCell::~SingleCell() {
    IndexEntry& entry = sprite_._index[frame_];
    entry._offset1 = first_;
    entry._offset2 = second_;
}

void StreamSpriteResource::SingleCell::select(std::uint16_t cell) {
    IndexEntry& entry = sprite_._index[frame_];
    entry._offset1 = cell;
    entry._offset2 = 0;
}

void StreamSpriteResource::drawEngineFreeEffect(XSurface& dest, int frame, const Common::Point& pos,
                                                std::uint32_t flags, int scale,
                                                const std::array<std::uint8_t, 768>& palette, std::uint32_t seed) {
    if (!servedEffect(flags)) throw std::invalid_argument("Invalid engine-free monster effect");
    if (frame < 0 || static_cast<std::size_t>(frame) >= size())
        throw std::out_of_range("Missing sprite frame in " + std::string(getFilename().toString().c_str()));

    const int width = dest.w;
    const int height = dest.h;
    if (!scratch_ || scratch_->onBlack.w != width || scratch_->onBlack.h != height)
        scratch_ = std::make_unique<EffectScratch>(width, height);
    CoverageSurface& onBlack = scratch_->onBlack;
    CoverageSurface& onWhite = scratch_->onWhite;
    std::mt19937 generator(seed);
    const std::uint32_t index = flags & DRAWER_INDEX_MASK;
    const std::uint32_t effect = flags & DRAWER_MASK;
    const bool paletteLit = std::any_of(palette.begin(), palette.end(), [](std::uint8_t b) { return b != 0; });
    // A resized scratch surface would no longer match the target, so the
    // plain draws never grow them.
    const std::uint32_t plainFlags = flags & ~0xFFFu & ~FLAG_RESIZE;

    const auto [first, second] = frameCells(frame);
    const bool replaced = hasOverride(frame);
    const int passes = second == 0 || replaced ? 1 : 2;

    const auto drawRandomPair = [&generator]() {
        std::uint16_t a = static_cast<std::uint16_t>(generator() >> 16);
        std::uint16_t b = static_cast<std::uint16_t>(generator() >> 16);
        spriteRandomStep(a, b);
        return b;
    };
    const unsigned scatterMask = static_cast<unsigned>(DRAWER2_MASK1[index] & DRAWER2_MASK2[index]);
    const bool sceneClipped = (flags & FLAG_SCENE_CLIPPED) != 0;
    const bool bottomClipped = (flags & FLAG_BOTTOM_CLIPPED) != 0;
    const int txLow = sceneClipped ? kSceneLeft : 0;
    const int txHigh = sceneClipped ? kSceneRight : width;
    const int tyHigh = bottomClipped ? kClippedBottom : height;

    SingleCell narrowed(*this, frame, first);
    for (int pass = 0; pass < passes; ++pass) {
        narrowed.select(pass == 0 ? first : second);
        if (!scratch_->clean) {
            fill(onBlack, 0);
            fill(onWhite, 255);
        }
        scratch_->clean = false;
        onBlack.resetCoverage();
        onWhite.resetCoverage();
        draw(onBlack, frame, pos, plainFlags, scale);
        draw(onWhite, frame, pos, plainFlags, scale);

        // Only what the plain draws touched can be covered; a replacement
        // picture reports nothing, so its whole surface is scanned.
        Common::Rect scan = onBlack.touched();
        if (!onWhite.touched().isEmpty()) {
            if (scan.isEmpty())
                scan = onWhite.touched();
            else
                scan.extend(onWhite.touched());
        }
        if (replaced) scan = Common::Rect(static_cast<int16>(width), static_cast<int16>(height));
        scan.clip(Common::Rect(static_cast<int16>(width), static_cast<int16>(height)));

        for (int y = scan.top; y < scan.bottom; ++y) {
            const std::uint8_t* a = static_cast<const std::uint8_t*>(onBlack.getBasePtr(0, y));
            const std::uint8_t* b = static_cast<const std::uint8_t*>(onWhite.getBasePtr(0, y));
            std::uint8_t* target = static_cast<std::uint8_t*>(dest.getBasePtr(0, y));
            for (int x = scan.left; x < scan.right; ++x) {
                if (a[x] != b[x]) continue;
                const std::uint8_t v = a[x];
                if (effect == kShade) {
                    if (paletteLit)
                        drawPixel3(target[x], v, DRAWER3_MASK[index], DRAWER3_OFFSET[index], palette.data());
                    continue;
                }
                const std::uint16_t r = drawRandomPair();
                if (effect == kDither) {
                    if (r > DRAWER5_THRESHOLD[index]) target[x] = v;
                    continue;
                }
                const int tx = x + DRAWER2_DELTA[(r & scatterMask) >> 1];
                if (tx < txLow || tx >= txHigh || tx >= width) continue;
                const int ty = y + DRAWER2_DELTA[(((r >> 8) & 0xFFu) & scatterMask) >> 1];
                if (ty < 0 || ty >= tyHigh || ty >= height) continue;
                *static_cast<std::uint8_t*>(dest.getBasePtr(tx, ty)) = v;
            }
        }
        // The plain draws report every pixel they write, except a
        // replacement picture, which is put back by a whole fill next time.
        if (!replaced) {
            fillArea(onBlack, onBlack.touched(), 0);
            fillArea(onWhite, onWhite.touched(), 255);
            scratch_->clean = true;
        }
    }
}

}  // namespace kestrin
