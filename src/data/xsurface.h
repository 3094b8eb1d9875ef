// The 8-bit drawing surfaces of the sprite code: managed surfaces that the
// sprite decoder draws into and reports changed rectangles on. They add no
// state of their own; the dirty-rectangle hook is the place where a sprite
// target records what a draw changed.
#pragma once

#include "common/rect.h"
#include "graphics/managed_surface.h"

namespace KV::Shared::Vorn {

class BaseSurface : public Graphics::ManagedSurface {
public:
    using Graphics::ManagedSurface::ManagedSurface;
    BaseSurface() = default;
    ~BaseSurface() override = default;

    void addDirtyRect(const Common::Rect& r) override { Graphics::ManagedSurface::addDirtyRect(r); }
};

class XSurface : public BaseSurface {
public:
    using BaseSurface::BaseSurface;
    XSurface() = default;
    ~XSurface() override = default;
};

}  // namespace KV::Shared::Vorn
