// Sprite files: the frame directory read at load, every cell refused or
// decoded whole when a frame is drawn with the game's scales, flips, clip
// windows and engine-free pixel drawers.
#include <algorithm>

#include "common/stream.h"
#include "data/sprites.h"
#include "fuzz_target.h"
#include "support/data/sprite_writer.h"

namespace kestrin::fuzz {
namespace {

using namespace KV::Shared::Vorn;

struct Draw {
    std::uint32_t flags;
    int scale;
};

// Plain, mirrored and shrunk, enlarged inside the scene window, clipped at
// the bottom, and through the shading drawer. No caller grows its target
// (FLAG_RESIZE), and the scatter and dither drawers need the engine.
constexpr Draw kDraws[] = {
    {0, 0},
    {FLAG_HORIZ_FLIPPED, 5},
    {FLAG_SCENE_CLIPPED, SCALE_ENLARGE | 2},
    {FLAG_BOTTOM_CLIPPED | FLAG_HORIZ_FLIPPED, SCALE_ENLARGE},
    {0x300 | 2, 9},
};

void run(Input input) {
    Common::MemoryReadStream stream(input.data(), static_cast<std::uint32_t>(input.size()));
    SpriteResource sprite;
    if (!sprite.load(stream)) return;
    SpriteResource::_clippedBottom = 120;
    const int frames = static_cast<int>(std::min<std::size_t>(sprite.size(), 16));
    for (int frame = 0; frame < frames; ++frame) {
        sprite.getFrameSize(frame);
        for (const Draw& draw : kDraws) {
            XSurface surface(64, 48);
            sprite.draw(surface, frame, Common::Point(-3, 5), draw.flags, draw.scale);
        }
    }
}

std::vector<Bytes> seeds() {
    using test::SpriteCell;
    using test::SpriteFrame;
    using test::SpritePicture;
    const auto cell = [](std::uint16_t x, std::uint16_t y, SpritePicture picture) {
        SpriteCell made;
        made.xOffset = x;
        made.yOffset = y;
        made.picture = std::move(picture);
        return made;
    };
    test::SpriteFile twoCells;
    twoCells.frames = {SpriteFrame{cell(2, 1, SpritePicture(4, 3, {1, -1, 2, 2, 3, 3, 3, 3, -1, -1, 4, 5})),
                                   cell(0, 4, SpritePicture::solid(9, 2, 6))},
                       SpriteFrame{cell(0, 0, SpritePicture(3, 6, std::vector<int>(18, -1))), std::nullopt}};
    test::SpriteFile literal;
    literal.frames[0].first.literalsOnly = true;
    literal.frames[0].first.picture = SpritePicture(5, 2, {1, 2, 3, 4, 5, 5, 4, 3, 2, 1});
    return {test::SpriteFile{}.build(), twoCells.build(), literal.build()};
}

const Registration registered({"sprites", run, seeds, 64 * 1024 + 64});

}  // namespace
}  // namespace kestrin::fuzz
