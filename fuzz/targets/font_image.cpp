// The game's own bitmap font (the fnt resource) in both languages: every
// glyph and advance of both sizes.
#include <stdexcept>

#include "formats/font_format.h"
#include "fuzz_target.h"
#include "support/formats/font_image.h"

namespace kestrin::fuzz {
namespace {

// Builds the font from the same bytes once per language and reads all 256 codes in both sizes. The
// try block sits inside the language loop, so a refusal in one language still lets the other run.
// Exceptions other than std::invalid_argument leave the function.
void run(Input input) {
    for (const VornLanguage language : {VornLanguage::english, VornLanguage::russian}) {
        try {
            const VornFontFormat font(Bytes(input.begin(), input.end()), language);
            // The counter is an int because an 8-bit one would wrap to 0 and never reach 256.
            for (int code = 0; code < 256; ++code) {
                for (const VornFontSize size : {VornFontSize::size0, VornFontSize::size1}) {
                    font.glyph(static_cast<std::uint8_t>(code), size);
                    font.advance(static_cast<std::uint8_t>(code), size);
                }
            }
        } catch (const std::invalid_argument& e) {
            expectMessage(e, {"truncated Vorn fnt resource", "Russian text requires the two-bank Vorn fnt resource"});
        }
    }
}

std::vector<Bytes> seeds() {
    fixtures::FntImage font;
    font.set(0, 'A', {"1..1", ".23.", "3..3"}, 5);
    font.set(1, 0xC1, {"33", "..", "11"}, 3);
    return {font.english(), font.russian()};
}

const Registration registered({"font_image", run, seeds, 16 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
