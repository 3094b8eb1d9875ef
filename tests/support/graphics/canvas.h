// An 8-bit surface over a vector of pixels, for the font and text tests to
// draw on and read back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "graphics/pixelformat.h"
#include "graphics/surface.h"

namespace kestrin::test {

struct Canvas {
	std::vector<byte> pixels;
	Graphics::Surface surface;
	Canvas(int w = 120, int h = 10) : pixels((size_t)(w * h), 0) {
		surface.init((int16)w, (int16)h, (int16)w, pixels.data(), Graphics::PixelFormat::createFormatCLUT8());
	}
	byte at(int x, int y) const { return pixels[(size_t)(y * surface.w + x)]; }
	// Row y, '#' for ink and '.' for none.
	std::string row(int y) const {
		std::string s;
		for (int x = 0; x < surface.w; ++x)
			s += at(x, y) ? '#' : '.';
		return s;
	}
	// First and last row with any ink, or -1.
	std::pair<int, int> inkRows() const {
		int first = -1, last = -1;
		for (int y = 0; y < surface.h; ++y)
			for (int x = 0; x < surface.w; ++x)
				if (at(x, y)) {
					if (first < 0)
						first = y;
					last = y;
				}
		return {first, last};
	}
};

} // namespace kestrin::test
