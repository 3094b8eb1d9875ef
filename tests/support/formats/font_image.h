// Writer of synthetic original font images ("fnt") for tests: glyphs drawn as
// small pictures of 2-bit pixels, stored as little-endian row words, and the
// advance tables, in the English single-bank layout (4352 bytes, or longer
// with padding) or the Russian two-bank layout (8704 bytes). The default font
// draws every glyph as one dot at its top-left pixel, so a rendered text shows
// exactly where each glyph went; tests draw their own shapes where they need
// them. `legible()` draws real letters instead, converted from the graphics
// library's built-in fixed font, for installations a person looks at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace kestrin::fixtures {

using Bytes = std::vector<std::uint8_t>;

// Pixel values 0 to 3, index row * 8 + column.
using GlyphPicture = std::array<std::uint8_t, 64>;

// Rows of '.' (0) and '1' to '3'; rows and columns left out are 0.
GlyphPicture glyphPicture(std::initializer_list<std::string_view> rows);
// The 16 stored bytes: each row a little-endian word, pixel x at bits 2x.
Bytes glyphRows(const GlyphPicture& picture);

struct FntImage {
    // Default advances: the first bank's codes, then the Russian second bank's.
    static constexpr std::array<std::uint8_t, 2> kAdvance{6, 5};
    static constexpr std::array<std::uint8_t, 2> kUpperAdvance{7, 6};
    // The table entry of the space, which the font must ignore.
    static constexpr std::uint8_t kSpaceTableAdvance = 9;

    // By size 0 or 1, then by code. English images write codes 0 to 127.
    std::array<std::array<GlyphPicture, 256>, 2> glyphs{};
    std::array<std::array<std::uint8_t, 256>, 2> advances{};

    FntImage();
    // Every code the built-in fixed font draws, fitted into the 8 by 8 cell
    // (capitals from the top row; g, p, q and y one row higher, since the
    // text writer lowers them by one). Size 0 keeps the fixed pen advance of
    // 6; size 1 is proportional: its glyphs start at column 0 and advance
    // by their ink width plus one. Codes without a glyph stay blank; the
    // second bank (codes 128 to 255) takes the Latin-1 glyphs where the
    // font has them and its box elsewhere.
    static FntImage legible();

    void set(int size, std::uint8_t code, std::initializer_list<std::string_view> rows, std::uint8_t advance);

    // At least 4352 bytes; bytes past the first 4352 are 0xEE.
    Bytes english(std::size_t length = 4352) const;
    Bytes russian() const;
};

}  // namespace kestrin::fixtures
