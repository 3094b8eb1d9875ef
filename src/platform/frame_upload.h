// Conversion of an 8-bit indexed frame to the opaque 32-bit ARGB pixels of
// the frame loop's streaming texture, and the area in which two converted
// pictures differ. The hot path of every upload.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "graphics/indexed_frame.h"

namespace kestrin {

// Writes 0xFF000000 | red << 16 | green << 8 | blue of each pixel's palette
// entry into `out`, which must hold width × height values. The frame must be
// valid.
void convertIndexedPixels(const IndexedFrame& frame, std::uint32_t* out);

// The same conversion on the portable path the above takes where the processor
// lacks AVX2; reachable directly so tests and benchmarks cover it on any machine.
void convertIndexedPixelsScalar(const IndexedFrame& frame, std::uint32_t* out);

// The same into a buffer that is resized only when the pixel count changes.
void convertIndexedPixels(const IndexedFrame& frame, std::vector<std::uint32_t>& out);

// A rectangle of frame pixels: columns x … x + w − 1, rows y … y + h − 1.
struct FrameArea {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const FrameArea&) const = default;
};

// The smallest rectangle outside which `before` and `after`, pictures of
// width × height pixels in rows, are equal; none when they are equal. A
// `before` of another size (nothing known yet) differs everywhere.
std::optional<FrameArea> changedFrameArea(const std::vector<std::uint32_t>& before,
                                          const std::vector<std::uint32_t>& after, int width, int height);

// The smallest rectangle that holds both; an empty area (no width or no
// height) adds nothing.
FrameArea uniteFrameAreas(const FrameArea& a, const FrameArea& b);

// The part of an area inside a frame of width × height pixels; an empty
// area when none is.
FrameArea clipFrameArea(const FrameArea& area, int width, int height);

}  // namespace kestrin
