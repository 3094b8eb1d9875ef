// Shared helpers of the image tests: decoding a frame from bytes and reading
// a surface's pixels back for comparison.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/stream.h"
#include "graphics/surface.h"
#include "image/codecs/codec.h"

namespace kestrin::image_test {

using Bytes = std::vector<std::uint8_t>;

inline const Graphics::Surface *decode(Image::Codec &codec, const Bytes &bytes) {
	Common::MemoryReadStream stream(bytes.data(), static_cast<uint32>(bytes.size()));
	return codec.decodeFrame(stream);
}

// Pixel values of the rectangle (0, 0)–(w, h), row after row.
inline std::vector<uint32> pixelsOf(const Graphics::Surface &s, int w, int h) {
	std::vector<uint32> out;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			out.push_back(s.getPixel(x, y));
	return out;
}

inline std::vector<uint32> pixelsOf(const Graphics::Surface &s) {
	return pixelsOf(s, s.w, s.h);
}

inline std::vector<uint32> row(const Graphics::Surface &s, int y) {
	std::vector<uint32> out;
	for (int x = 0; x < s.w; x++)
		out.push_back(s.getPixel(x, y));
	return out;
}

} // namespace kestrin::image_test
