// Length checks of the original font image and the two layouts' glyph and
// advance lookups. The constructor's checks put every computed offset inside
// the image, so the queries read without further bounds checks.
#include "formats/font_format.h"

#include <stdexcept>
#include <utility>

namespace kestrin {
namespace {

// Eight rows of one 16-bit word.
constexpr std::size_t kGlyphBytes = 16;
constexpr std::size_t kBankBytes = 128 * kGlyphBytes;

bool small(VornFontSize size) { return size == VornFontSize::size1; }

}  // namespace

// `image` has been moved from by the time the body runs, so the checks must look at `bytes`.
VornFontFormat::VornFontFormat(std::vector<std::uint8_t> image, VornLanguage fontLanguage)
    : bytes(std::move(image)), language(fontLanguage) {
    if (bytes.size() < kEnglishBytes) throw std::invalid_argument("truncated Vorn fnt resource");
    if (language == VornLanguage::russian && bytes.size() != kRussianBytes) {
        throw std::invalid_argument("Russian text requires the two-bank Vorn fnt resource");
    }
}

// Space is answered before any table is read. The highest offsets are 0x10FF in English and 0x21FF
// in Russian, the last bytes of images of 4352 and 8704 bytes.
std::uint8_t VornFontFormat::advance(std::uint8_t code, VornFontSize size) const noexcept {
    const bool russian = language == VornLanguage::russian;
    const std::uint8_t key = russian ? code : std::uint8_t(code & 0x7F);
    if (key == 0x20) return small(size) ? 3 : 4;
    if (russian) return bytes[(small(size) ? 0x2100 : 0x2000) + key];
    return bytes[(small(size) ? 0x1080 : 0x1000) + key];
}

VornFontFormat::Glyph VornFontFormat::glyph(std::uint8_t code, VornFontSize size) const noexcept {
    std::size_t bank = small(size) ? kBankBytes : 0;
    if (language == VornLanguage::russian) {
        // Size selects a pair of banks and the code's high bit the bank within it. Size 1, code
        // 0x85 gives 4096 + 2048 + 16 * 5 = 6224.
        bank = (small(size) ? 2 * kBankBytes : 0) + (code >= 128 ? kBankBytes : 0);
    }
    const std::uint8_t* rows = bytes.data() + bank + kGlyphBytes * (code & 0x7F);
    Glyph glyph;
    for (std::size_t row = 0; row < 8; ++row) {
        const unsigned word = rows[2 * row] | unsigned(rows[2 * row + 1]) << 8;
        // A row word of 0x0006 gives pixel 0 the value 2, pixel 1 the value 1 and the rest 0.
        for (std::size_t x = 0; x < 8; ++x) glyph.pixels[row * 8 + x] = std::uint8_t((word >> (2 * x)) & 3);
    }
    glyph.advance = advance(code, size);
    return glyph;
}

}  // namespace kestrin
