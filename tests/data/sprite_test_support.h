// Shared helpers of the sprite tests: the background every surface starts
// with, the transparent marker of expected pictures, and reading a surface's
// pixels for comparison.
#pragma once

#include <vector>

#include "data/xsurface.h"

namespace kestrin::sprite_test {

constexpr int kBg = 0xEE;
constexpr int T = -1;

inline KV::Shared::Vorn::XSurface surfaceOf(int w, int h, int fill = kBg) {
    KV::Shared::Vorn::XSurface s(w, h);
    s.clear(static_cast<uint32>(fill));
    return s;
}

// The surface's pixels, row after row.
inline std::vector<int> pixelsOf(const Graphics::ManagedSurface& s) {
    std::vector<int> out;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) out.push_back(static_cast<int>(s.getPixel(x, y)));
    return out;
}

// Expected pixels: the picture's opaque pixels over the background.
inline std::vector<int> over(const std::vector<int>& picture) {
    std::vector<int> out;
    for (int v : picture) out.push_back(v == T ? kBg : v);
    return out;
}

}  // namespace kestrin::sprite_test
