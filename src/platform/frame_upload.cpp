// Palette conversion of indexed frames through a 256-entry colour table.
#include "platform/frame_upload.h"

#include <array>

namespace kestrin {

void convertIndexedPixels(const IndexedFrame& frame, std::uint32_t* out) {
    std::array<std::uint32_t, 256> colours;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = 0xFF000000u | std::uint32_t{frame.palette[i * 3]} << 16 |
                     std::uint32_t{frame.palette[i * 3 + 1]} << 8 | std::uint32_t{frame.palette[i * 3 + 2]};
    }
    const std::uint8_t* in = frame.pixels.data();
    const std::size_t count = frame.pixels.size();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        out[i] = colours[in[i]];
        out[i + 1] = colours[in[i + 1]];
        out[i + 2] = colours[in[i + 2]];
        out[i + 3] = colours[in[i + 3]];
    }
    for (; i < count; ++i) out[i] = colours[in[i]];
}

void convertIndexedPixels(const IndexedFrame& frame, std::vector<std::uint32_t>& out) {
    if (out.size() != frame.pixels.size()) out.resize(frame.pixels.size());
    convertIndexedPixels(frame, out.data());
}

}  // namespace kestrin
