// Fixture writer for the pictures, palettes and sprites a cutscene plays:
// every RAW picture is a grid of flat colour blocks and every sprite frame one
// flat block, their colours derived from the resource's name (and the frame),
// so a shown frame tells which resource drew where. The painters draw the
// same art into an expected picture the way the sprite decoder places a
// solid cell: scaled by its keep masks, centred, cut at the frame's edges.
// Also writes caption resources of the test's own records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::test {

struct CutsceneBlockArt {
    static constexpr int kBlockWidth = 64;   // columns of one RAW block
    static constexpr int kBlockHeight = 40;  // rows of one RAW block
    static constexpr int kSpriteWidth = 32;  // a multiple of 16, so scaling keeps whole mask cycles
    static constexpr int kSpriteHeight = 16;
    static constexpr std::uint32_t kSpriteFrames = 72;

    // RAW: 64,000 bytes of 5 by 5 blocks, colours 1..60.
    static std::vector<std::uint8_t> raw(const std::string& name);
    static std::uint8_t rawColour(const std::string& name, int x, int y);
    // Palette: 768 bytes, each below 64.
    static std::vector<std::uint8_t> palette(const std::string& name);
    // Sprite file of kSpriteFrames frames, each one solid block, colours 64..253.
    static std::vector<std::uint8_t> sprite(const std::string& name);
    static std::uint8_t spriteColour(const std::string& name, std::uint32_t frame);

    // Paints frame `frame` of sprite `name` at (x, y) with scale 0..15 into a
    // 320 x 200 picture. Rows above the top edge are cut.
    static void paintSprite(std::vector<std::uint8_t>& pixels, const std::string& name, std::uint32_t frame, int x,
                            int y, int scale = 0);
    // The rows and columns a scale keeps of 16: the decoder's keep masks.
    static int keptOfSixteen(int scale);

    // A caption resource: the records one after another, each closed by a NUL.
    static std::vector<std::uint8_t> captions(const std::vector<std::string>& records);
};

}  // namespace kestrin::test
