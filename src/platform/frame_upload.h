// Conversion of an 8-bit indexed frame to the opaque 32-bit ARGB pixels of
// the frame loop's streaming texture. The hot path of every upload.
#pragma once

#include <cstdint>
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

}  // namespace kestrin
