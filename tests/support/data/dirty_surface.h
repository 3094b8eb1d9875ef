// An 8-bit sprite surface that records every rectangle a draw marks dirty,
// so tests can check what a draw claims to have changed.
#pragma once

#include <vector>

#include "data/sprites.h"

namespace kestrin::test {

class DirtyRecordingSurface : public KV::Shared::Vorn::XSurface {
public:
    using XSurface::XSurface;
    void addDirtyRect(const Common::Rect& r) override { rects.push_back(r); }
    std::vector<Common::Rect> rects;
};

}  // namespace kestrin::test
