// Sprite drawing through the resource bridge: option checks, the decoder's
// flags and scale, routing of the scatter, shade and dither effects to the
// engine-free path, object sprites, and dialog sprites with the loose program
// sprites' placeholder cells and top clipping.
#include <algorithm>
#include <stdexcept>

#include "data/game_folder_fault.h"
#include "data/sprite_preflight.h"
#include "data/veltra_bridge.h"
#include "data/veltra_bridge_impl.h"

namespace kestrin {

using KV::Shared::Vorn::SpriteResource;
using KV::Shared::Vorn::XSurface;

namespace {

constexpr int kNativeWidth = 320;
constexpr int kNativeHeight = 200;
constexpr std::uint32_t kMaxScale = 15;
constexpr std::uint32_t kMaxEffect = 0x6FF;
// The presentation flag of dialog draws; the decoder draws it plainly.
constexpr std::uint32_t kPresentationFlag = 0x800;
constexpr int kBottomClip = 140;
constexpr std::size_t kCellHeaderBytes = 8;

bool admittedEffect(std::uint32_t effect) {
    if (effect > kMaxEffect) return false;
    const std::uint32_t index = effect & 0xFF;
    switch (effect >> 8) {
    case 0: return index == 0;
    case 1: return index <= 23;
    case 6: return index <= 15;
    default: return index <= 3;
    }
}

// Positions reach the decoder as 16-bit coordinates.
bool fitsPoint(int x, int y) {
    return x >= INT16_MIN && x <= INT16_MAX && y >= INT16_MIN && y <= INT16_MAX;
}

unsigned le16(const std::uint8_t* p) {
    return static_cast<unsigned>(p[0] | (p[1] << 8));
}

bool nativeSize(const XSurface& surface) {
    return surface.w == kNativeWidth && surface.h == kNativeHeight;
}

// The frame's cells: the first always, the second when not 0.
std::vector<std::uint16_t> cellsOf(const StreamSpriteResource& sprite, int frame) {
    const auto [first, second] = sprite.frameCells(frame);
    std::vector<std::uint16_t> cells{first};
    if (second != 0) cells.push_back(second);
    return cells;
}

bool placeholder(const StreamSpriteResource& sprite, std::uint16_t cell) {
    return isVornPlaceholderCell(sprite.data(), sprite.fileSize(), cell);
}

// Placeholder cells of a loose program sprite are not drawn.
void drawWithoutPlaceholders(StreamSpriteResource& sprite, XSurface& scratch, int frame, const Common::Point& pos,
                             std::uint32_t flags, int scale) {
    const std::vector<std::uint16_t> cells = cellsOf(sprite, frame);
    if (std::none_of(cells.begin(), cells.end(), [&](std::uint16_t c) { return placeholder(sprite, c); })) {
        sprite.draw(scratch, frame, pos, flags, scale);
        return;
    }
    StreamSpriteResource::SingleCell narrowed(sprite, frame, cells.front());
    for (const std::uint16_t cell : cells) {
        if (placeholder(sprite, cell)) continue;
        narrowed.select(cell);
        sprite.draw(scratch, frame, pos, flags, scale);
    }
}

[[noreturn]] void damagedSprite(const VeltraVornBridge::Impl& impl, const StreamSpriteResource& sprite,
                                const char* message) {
    throwDamaged(impl.spriteSource(sprite), message);
}

// A loose program sprite drawn from above the frame's top edge: each cell's
// rows are counted past the clipped part record by record, drawn whole into
// two scratch strips, and the covered pixels copied in from the counted row.
// Records that do not fit are damage in the sprite's file.
void drawTopClipped(const VeltraVornBridge::Impl& impl, StreamSpriteResource& sprite, XSurface& scratch, int frame,
                    int x, int y) {
    const std::uint8_t* data = sprite.data();
    const std::size_t size = sprite.fileSize();
    const std::vector<std::uint16_t> cells = cellsOf(sprite, frame);
    StreamSpriteResource::SingleCell narrowed(sprite, frame, cells.front());
    for (const std::uint16_t cell : cells) {
        narrowed.select(cell);
        if (size < kCellHeaderBytes || cell > size - kCellHeaderBytes)
            damagedSprite(impl, sprite, "Truncated program sprite component");
        // Placeholders were never preflighted, and their height can exceed
        // what a surface can hold.
        if (placeholder(sprite, cell)) continue;
        const int yOffset = static_cast<int>(le16(data + cell + 4));
        const int height = static_cast<int>(le16(data + cell + 6));
        const int top = y + yOffset;
        if (top >= 0) {
            sprite.draw(scratch, frame, Common::Point(static_cast<int16>(x), static_cast<int16>(y)),
                        kPresentationFlag, 0);
            continue;
        }
        const int clipped = -top;
        if (clipped >= height) continue;

        int skipped = 0;
        std::size_t p = cell + kCellHeaderBytes;
        for (int k = 0; k < clipped - 1; ++k) {
            if (p >= size) damagedSprite(impl, sprite, "Truncated program sprite clip row");
            const std::size_t length = data[p];
            if (length > 0) {
                p += length + 1;
                skipped += 1;
            } else {
                if (p + 1 >= size) damagedSprite(impl, sprite, "Truncated program sprite clip skip");
                skipped += data[p + 1] + 1;
                p += 2;
            }
            if (p > size) damagedSprite(impl, sprite, "Program sprite clip row exceeds resource");
        }
        if (skipped > clipped) damagedSprite(impl, sprite, "Program sprite top clip exceeds component");

        // Only the rows that reach the frame are needed from the strips.
        const int shown = std::min(height - clipped, kNativeHeight);
        const int stripHeight = std::min(height, skipped + shown);
        XSurface onBlack(kNativeWidth, stripHeight);
        XSurface onWhite(kNativeWidth, stripHeight);
        onBlack.clear(0);
        onWhite.clear(255);
        const Common::Point at(static_cast<int16>(x), static_cast<int16>(-yOffset));
        sprite.draw(onBlack, frame, at, kPresentationFlag, 0);
        sprite.draw(onWhite, frame, at, kPresentationFlag, 0);
        for (int r = 0; r < shown; ++r) {
            const auto* a = static_cast<const std::uint8_t*>(onBlack.getBasePtr(0, skipped + r));
            const auto* b = static_cast<const std::uint8_t*>(onWhite.getBasePtr(0, skipped + r));
            auto* out = static_cast<std::uint8_t*>(scratch.getBasePtr(0, r));
            for (int c = 0; c < kNativeWidth; ++c)
                if (a[c] == b[c]) out[c] = a[c];
        }
    }
}

}  // namespace

void VeltraVornBridge::drawSprite(const std::string& name, std::uint64_t frame, int x, int y) {
    drawSpriteImpl(name, frame, x, y, VornSpriteDrawOptions{});
}

void VeltraVornBridge::drawSprite(const std::string& name, std::uint64_t frame, int x, int y,
                                  const VornSpriteDrawOptions& options) {
    drawSpriteImpl(name, frame, x, y, options);
}

void VeltraVornBridge::drawSceneSprite(const std::string& name, std::uint64_t frame, int x, int y,
                                       const VornSpriteDrawOptions& options) {
    drawSpriteImpl(name, frame, x, y, options);
}

void VeltraVornBridge::drawSpriteImpl(const std::string& name, std::uint64_t frame, int x, int y,
                                      const VornSpriteDrawOptions& options) {
    StreamSpriteResource* sprite = impl->drawable(name, std::nullopt, 0, options.archive);
    if (sprite == nullptr) return;
    if (frame >= sprite->size()) throw std::runtime_error("Missing sprite frame in " + name);
    if (options.scale > kMaxScale) throw std::runtime_error("Invalid sprite scale index");
    if (!admittedEffect(options.effect)) throw std::runtime_error("Invalid monster effect flags");
    if (!fitsPoint(x, y)) throw std::runtime_error("Invalid sprite position");

    std::uint32_t flags = options.effect;
    if (options.flipped) flags |= KV::Shared::Vorn::FLAG_HORIZ_FLIPPED;
    if (options.sceneClipped) flags |= KV::Shared::Vorn::FLAG_SCENE_CLIPPED;
    if (options.bottomClipped) {
        flags |= KV::Shared::Vorn::FLAG_BOTTOM_CLIPPED;
        SpriteResource::_clippedBottom = kBottomClip;
    }

    XSurface& surface = impl->surface;
    const int index = static_cast<int>(frame);
    const Common::Point pos(static_cast<int16>(x), static_cast<int16>(y));
    const bool engineFree = (flags & 0xE00) == 0x200 || (flags & 0xF00) == 0x500;
    if (engineFree) {
        // The shade reads the bridge palette, which belongs to this surface.
        if (options.enlarged || !nativeSize(surface))
            throw std::invalid_argument("Monster effect requires the native scene surface");
        sprite->drawEngineFreeEffect(surface, index, pos, flags, static_cast<int>(options.scale), impl->palette,
                                     options.effectSeed);
        return;
    }
    const int scale = options.enlarged ? KV::Shared::Vorn::SCALE_ENLARGE : static_cast<int>(options.scale);
    sprite->draw(surface, index, pos, flags, scale);
}

void VeltraVornBridge::drawObjectSprite(const std::string& name, std::uint64_t frame, int x, int y,
                                        const VornSpriteDrawOptions& options) {
    if (!nativeSize(impl->surface) || options.enlarged || x < -kNativeWidth || x > kNativeWidth ||
        y < -kNativeHeight || y > kNativeHeight || options.scale > kMaxScale)
        throw std::runtime_error("M16 sprite: unsupported framebuffer, anchor, or scale/enlargement");
    try {
        if (impl->drawable(name, frame, 0, options.archive) == nullptr) return;
    } catch (const std::runtime_error& e) {
        // The message names the object; a fault of the game folder keeps its cause.
        if (const VornGameFolderFault* fault = vornGameFolderFault(e)) {
            throw VornGameFolderError(fault->kind(), fault->file(), name + ": " + e.what());
        }
        throw std::runtime_error(name + ": " + e.what());
    }
    drawSpriteImpl(name, frame, x, y, options);
}

void VeltraVornBridge::drawDialogSprite(IndexedFrame& target, const char* name, std::uint32_t frame, int x, int y,
                                        VornSceneArchive archive, int scale, std::uint32_t flags) {
    if (target.width != kNativeWidth || target.height != kNativeHeight ||
        target.pixels.size() != static_cast<std::size_t>(kNativeWidth * kNativeHeight))
        throw std::invalid_argument("Invalid dialog sprite frame");
    if (static_cast<unsigned>(scale) > kMaxScale) throw std::invalid_argument("Invalid scene sprite scale");
    if ((flags & ~kPresentationFlag) != 0) throw std::invalid_argument("Invalid presentation sprite flags");
    if (!fitsPoint(x, y)) throw std::invalid_argument("Invalid dialog sprite position");
    if (name == nullptr) throw std::logic_error("Dialog sprite name is null");
    const std::string spriteName(name);

    StreamSpriteResource* sprite = impl->drawable(spriteName, frame, 0, archive);
    if (sprite == nullptr) return;
    const int index = static_cast<int>(frame);
    const Common::Point pos(static_cast<int16>(x), static_cast<int16>(y));
    if (!isProgramSelector(archive)) {
        // The preflighted frame cannot fail while it is drawn and the decoder
        // writes only the pixels it draws, so it draws straight into the
        // target's own pixels: the same result as a scratch copy, without
        // copying the frame in and out for every sprite.
        XSurface view;
        view.surfacePtr()->init(static_cast<int16>(kNativeWidth), static_cast<int16>(kNativeHeight), kNativeWidth,
                                target.pixels.data(), Graphics::PixelFormat::createFormatCLUT8());
        sprite->draw(view, index, pos, flags, scale);
        return;
    }
    // The loose-resource paths may fail halfway; the scratch keeps the
    // target untouched then.
    XSurface scratch;
    copyIntoScratch(target, scratch);
    if (flags == kPresentationFlag && y < 0 && scale == 0)
        drawTopClipped(*impl, *sprite, scratch, index, x, y);
    else
        drawWithoutPlaceholders(*sprite, scratch, index, pos, flags, scale);
    copyArea(scratch, target, Common::Rect(kNativeWidth, kNativeHeight));
}

void VeltraVornBridge::validateProjectile(const std::string& name, VornSceneArchive archive) {
    impl->sprite(name, std::nullopt, 3, archive);
}

void VeltraVornBridge::validateAttackMonster(const std::string& name, VornSceneArchive archive) {
    impl->sprite(name, std::nullopt, 4, archive);
}

void VeltraVornBridge::validateNormalMonster(const std::string& name, VornSceneArchive archive) {
    impl->sprite(name, std::nullopt, 8, archive);
}

std::uint64_t VeltraVornBridge::spriteFrameCount(const std::string& name, VornSceneArchive archive) {
    const std::uint64_t count = impl->sprite(name, std::nullopt, 0, archive)->size();
    if (count == 0) throw std::runtime_error("Empty sprite: " + name);
    for (std::uint64_t frame = 0; frame < count; ++frame) impl->sprite(name, frame, 0, archive);
    return count;
}

bool VeltraVornBridge::hasSceneResource(const std::string& name, VornSceneArchive archive) {
    return impl->sceneResource(name, archive).archive != nullptr;
}

}  // namespace kestrin
