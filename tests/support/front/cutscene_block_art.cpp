// Flat-colour art for cutscene playback tests.
#include "support/front/cutscene_block_art.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>

#include "support/data/sprite_writer.h"

namespace kestrin::test {

namespace {

// Turns a resource name into flat-colour pictures, palettes and sprite frames that a test can work
// out again on its own. The name is hashed with 32-bit FNV-1a, and each colour is that hash plus a
// step for the block, byte or frame, reduced to a fixed range. `raw` and `sprite` build the
// resources, while `paintSprite` draws the same sprite colours into an expected picture, so both
// sides must keep using the same colour functions.
std::uint32_t blockArtSeed(const std::string& name) {
    std::uint32_t seed = 2166136261u;
    for (unsigned char c : name) seed = (seed ^ c) * 16777619u;
    return seed;
}

// The decoder's keep mask of each scale index: a set bit keeps that row or column.
constexpr std::array<std::uint16_t, 16> kBlockArtMasks{0xFFFF, 0xFFEF, 0xEFEF, 0xEFEE, 0xEEEE, 0xEEAE,
                                                       0xAEAE, 0xAEAA, 0xAAAA, 0xAA8A, 0x8A8A, 0x8A88,
                                                       0x8888, 0x8880, 0x8080, 0x8000};

}  // namespace

// Blocks count row by row, five to a row: (130, 85) lies in block 2 * 5 + 2 = 12. The step of 7
// gives neighbouring blocks different colours.
std::uint8_t CutsceneBlockArt::rawColour(const std::string& name, int x, int y) {
    const std::uint32_t block = std::uint32_t(y / kBlockHeight * 5 + x / kBlockWidth);
    return std::uint8_t(1 + (blockArtSeed(name) + block * 7) % 60);
}

std::vector<std::uint8_t> CutsceneBlockArt::raw(const std::string& name) {
    std::vector<std::uint8_t> pixels(64000);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) pixels[std::size_t(y * 320 + x)] = rawColour(name, x, y);
    }
    return pixels;
}

std::vector<std::uint8_t> CutsceneBlockArt::palette(const std::string& name) {
    std::vector<std::uint8_t> bytes(768);
    const std::uint32_t seed = blockArtSeed(name);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t((seed + i * 5) % 64);
    return bytes;
}

// The range starts above the 1..60 of `rawColour`, so a sprite pixel can't be mistaken for
// background.
std::uint8_t CutsceneBlockArt::spriteColour(const std::string& name, std::uint32_t frame) {
    return std::uint8_t(64 + (blockArtSeed(name) + frame * 11) % 190);
}

std::vector<std::uint8_t> CutsceneBlockArt::sprite(const std::string& name) {
    SpriteFile file;
    file.frames.clear();
    for (std::uint32_t frame = 0; frame < kSpriteFrames; ++frame) {
        SpriteFrame cells;
        cells.first.picture = SpritePicture::solid(kSpriteWidth, kSpriteHeight, spriteColour(name, frame));
        file.frames.push_back(cells);
    }
    return file.build();
}

// Equals 16 - `scale`: 16 at scale 0, 8 at scale 8, 1 at scale 15. `at` throws for a scale outside
// 0..15.
int CutsceneBlockArt::keptOfSixteen(int scale) {
    return std::popcount(kBlockArtMasks.at(std::size_t(scale)));
}

void CutsceneBlockArt::paintSprite(std::vector<std::uint8_t>& pixels, const std::string& name, std::uint32_t frame,
                                   int x, int y, int scale) {
    if (pixels.size() != 64000) throw std::logic_error("a cutscene picture is 320 x 200");
    // A solid cell keeps whole mask cycles: the kept columns close up and the
    // block is centred on the unscaled width; kept rows close up from the top.
    const int width = keptOfSixteen(scale) * kSpriteWidth / 16;
    const int height = keptOfSixteen(scale) * kSpriteHeight / 16;
    // At scale 4, 12 of 16 columns stay, so the width is 24 and the block starts 4 columns right
    // of `x`.
    const int left = x + (kSpriteWidth - width) / 2;
    const std::uint8_t colour = spriteColour(name, frame);
    // Clamping both loops to the picture lets a sprite lie partly or wholly outside; in the latter
    // case nothing is painted.
    for (int row = std::max(y, 0); row < std::min(y + height, 200); ++row) {
        for (int column = std::max(left, 0); column < std::min(left + width, 320); ++column) {
            pixels[std::size_t(row * 320 + column)] = colour;
        }
    }
}

std::vector<std::uint8_t> CutsceneBlockArt::captions(const std::vector<std::string>& records) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& record : records) {
        bytes.insert(bytes.end(), record.begin(), record.end());
        bytes.push_back(0);
    }
    return bytes;
}

}  // namespace kestrin::test
