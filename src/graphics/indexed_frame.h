// The 8-bit indexed picture that every screen draws into and hands to the
// platform layer's frame loop: size, palette indices row by row, a 256-colour
// RGB palette and an optional sealed snapshot whose address is the frame's
// identity. A plain value; it knows nothing of the layers above graphics.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrin {

struct IndexedFrame {
    static constexpr std::size_t kPaletteBytes = 768;

    std::int32_t width = 0;
    std::int32_t height = 0;
    // width × height palette indices, top row first, left to right.
    std::vector<std::uint8_t> pixels;
    // 256 entries of red, green, blue; entry 0 first.
    std::array<std::uint8_t, kPaletteBytes> palette{};
    // Immutable snapshot standing for this frame in the frame loop; two frames
    // sharing one snapshot are the same frame. Empty when not sealed.
    std::shared_ptr<const IndexedFrame> sealed;

    IndexedFrame() = default;
    IndexedFrame(std::int32_t width, std::int32_t height);

    // Positive size and exactly width × height pixel bytes.
    bool valid() const noexcept;

    // Makes the snapshot: a shared copy of this frame with no snapshot of its
    // own, stored in `sealed` and returned so it can be put on copies too.
    std::shared_ptr<const IndexedFrame> seal();

    // The picture the frame loop shows for this frame: the snapshot when
    // sealed, otherwise the frame itself.
    const IndexedFrame& shown() const noexcept { return sealed ? *sealed : *this; }
};

}  // namespace kestrin
