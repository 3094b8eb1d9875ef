// The game's original bitmap font, the "fnt" archive resource: an 8 by 8
// picture and a pen advance for every 8-bit character code in each of the
// font's two sizes. Everything drawn in the original style asks it; it is
// immutable once built and shared by reference.
//
// English image (one bank, at least 4352 bytes; later bytes are ignored):
//   offset  size  contents
//   0x0000  2048  glyphs of size 0, codes 0-127, 16 bytes each
//   0x0800  2048  glyphs of size 1, codes 0-127
//   0x1000   128  advances of size 0, one byte per code 0-127
//   0x1080   128  advances of size 1
// Codes 128 and above read as their low seven bits.
//
// Russian image (two banks, exactly 8704 bytes):
//   0x0000  2048  glyphs of size 0, codes 0-127
//   0x0800  2048  glyphs of size 0, codes 128-255
//   0x1000  2048  glyphs of size 1, codes 0-127
//   0x1800  2048  glyphs of size 1, codes 128-255
//   0x2000   256  advances of size 0, one byte per code 0-255
//   0x2100   256  advances of size 1
//
// A glyph is eight rows from the top, each a little-endian 16-bit word;
// pixel x (0 leftmost) is the two bits at 2x, so the leftmost pixel is the
// low two bits of the row's first byte. Pixel value 0 is transparent.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/vorn_language.h"

namespace kestrin {

// Size 1 is the narrower one (space 3 pixels against 4, lines 9 pixels high
// against 10). Every query reads 1 as size 1 and any other value as size 0.
enum class VornFontSize : std::int32_t {
    size0 = 0,
    size1 = 1,
};

class VornFontFormat {
public:
    static constexpr std::size_t kEnglishBytes = 4352;
    static constexpr std::size_t kRussianBytes = 8704;

    struct Glyph {
        // Pixel values 0 to 3, index row * 8 + column, top row first.
        std::array<std::uint8_t, 64> pixels{};
        std::uint8_t advance = 0;
    };

    // Takes the image over. Throws std::invalid_argument "truncated Vorn fnt
    // resource" below 4352 bytes, then "Russian text requires the two-bank
    // Vorn fnt resource" for a Russian font whose image is not 8704 bytes.
    VornFontFormat(std::vector<std::uint8_t> bytes, VornLanguage language);

    // Pen movement after the character. Space is fixed at 4 (size 0) or 3
    // (size 1) whatever the tables hold; in English any code whose low seven
    // bits are 0x20 is a space, in Russian only 0x20 is.
    std::uint8_t advance(std::uint8_t code, VornFontSize size) const noexcept;
    // Decodes the glyph afresh on every call; there is no cache.
    Glyph glyph(std::uint8_t code, VornFontSize size) const noexcept;

    const std::vector<std::uint8_t> bytes;
    const VornLanguage language;
};

}  // namespace kestrin
