// Fixture writer for sprite files: frames of one or two cells, each cell
// encoded from a plain 8-bit picture (−1 marks a transparent pixel) into the
// row layout the sprite decoder reads: a run of empty rows becomes a skip,
// leading transparency the row's x offset, and the rest repeats, pair
// repeats, transparent runs and literals. Defaults give a valid one-frame,
// one-cell file; a cell may carry hand-written row bytes or override its
// header fields to make broken files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "support/data/cc_archive_file.h"

namespace kestrin::test {

struct SpritePicture {
    int width = 0;
    int height = 0;
    std::vector<int> pixels;  // row after row; −1 is transparent

    SpritePicture() = default;
    SpritePicture(int w, int h, std::vector<int> values) : width(w), height(h), pixels(std::move(values)) {}
    static SpritePicture solid(int w, int h, int value) {
        return SpritePicture(w, h, std::vector<int>(static_cast<std::size_t>(w * h), value));
    }
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

struct SpriteCell {
    std::uint16_t xOffset = 0;
    std::uint16_t yOffset = 0;
    SpritePicture picture = SpritePicture::solid(2, 2, 7);
    bool literalsOnly = false;                 // encode every pixel run as literals
    std::optional<Bytes> rows;                 // raw row bytes in place of the encoded picture
    std::optional<std::uint16_t> width;        // header width instead of the picture's
    std::optional<std::uint16_t> height;       // header height instead of the picture's
};

struct SpriteFrame {
    SpriteCell first;
    std::optional<SpriteCell> second;
};

struct SpriteFile {
    std::vector<SpriteFrame> frames{SpriteFrame{}};
    std::optional<std::uint16_t> frameCount;   // stored count instead of the real one
    // Stored cell offsets instead of the real ones, by frame (first, second).
    std::vector<std::pair<std::optional<std::uint16_t>, std::optional<std::uint16_t>>> offsetOverrides;

    Bytes build() const;
    // Where each frame's cells were placed (second 0 when none), by the last build.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> cellOffsets() const;
};

// The rows of one picture as the decoder reads them (no cell header).
// Throws std::invalid_argument for a row longer than 255 bytes.
Bytes encodeSpriteRows(const SpritePicture& picture, bool literalsOnly = false);

// Shortcut: a one-frame file of one cell at (xOffset, yOffset).
Bytes spriteOf(const SpritePicture& picture, std::uint16_t xOffset = 0, std::uint16_t yOffset = 0);

}  // namespace kestrin::test
