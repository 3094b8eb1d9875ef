// Measuring and drawing every glyph slot of a font read from outside data,
// with the pen inside and across each edge of a small 8-bit surface.
#pragma once

#include <algorithm>
#include <vector>

#include "graphics/fonts/bdf.h"
#include "graphics/pixelformat.h"
#include "graphics/surface.h"

namespace kestrin::fuzz {

inline void drawEveryGlyph(const Graphics::BdfFont& font) {
    std::vector<byte> pixels(24 * 16, 0);
    Graphics::Surface surface;
    surface.init(24, 16, 24, pixels.data(), Graphics::PixelFormat::createFormatCLUT8());
    const Graphics::BdfFontData& data = font.getFontData();
    // One code below the font and one past it take the default character.
    const int last = data.firstChar + static_cast<int>(std::min<uint32>(data.charCount, 512));
    for (int code = data.firstChar - 1; code <= last; ++code) {
        const uint32 chr = static_cast<uint32>(code);
        font.getCharWidth(chr);
        for (const int x : {-5, 3, 20}) {
            for (const int y : {-6, 2, 12}) font.drawChar(&surface, chr, x, y, 7);
        }
    }
}

}  // namespace kestrin::fuzz
