// Caption images for the picture: a text in the built-in fixed-width system
// font on a translucent dark box, drawn by the frame loop over the picture.
#include "platform/sdl_crt_filter.h"

namespace kestrin {

LabelImage pictureFilterLabelImage(std::string_view text) {
    LabelImage image;
    if (text.empty()) return image;
    image.width = static_cast<std::int32_t>(text.size()) * 6 + 4;
    image.height = 16;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0xE0101010u);
    return image;
}

}  // namespace kestrin
