// Caption images for the picture: a text in the built-in fixed-width system
// font on a translucent dark box, drawn by the frame loop over the picture.
#include "graphics/fonts/system_fonts.h"
#include "graphics/pixelformat.h"
#include "graphics/surface.h"
#include "platform/sdl_crt_filter.h"

namespace kestrin {

namespace {
constexpr std::uint32_t kBackground = 0xE0101010u;  // alpha 0xE0, near-black grey
constexpr std::uint32_t kInk = 0xFFF0F0F0u;         // opaque light grey
constexpr int kMargin = 2;
}  // namespace

LabelImage pictureFilterLabelImage(std::string_view text) {
    LabelImage image;
    if (text.empty()) return image;
    if (!Graphics::g_sysfont) Graphics::create_g_sysfont();
    const Graphics::Font& font = *Graphics::g_sysfont;
    int width = 0;
    for (const char c : text) width += font.getCharWidth(static_cast<unsigned char>(c));
    image.width = width + 2 * kMargin;
    image.height = font.getFontHeight() + 2 * kMargin;
    image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), kBackground);

    Graphics::Surface surface;
    surface.init(static_cast<int16>(image.width), static_cast<int16>(image.height),
                 static_cast<int16>(image.width * 4), image.pixels.data(),
                 Graphics::PixelFormat(4, 8, 8, 8, 8, 16, 8, 0, 24));
    int x = kMargin;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        font.drawChar(&surface, code, x, kMargin, kInk);
        x += font.getCharWidth(code);
    }
    return image;
}

}  // namespace kestrin
