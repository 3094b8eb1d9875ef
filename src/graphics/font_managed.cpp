// The managed-surface side of the font interface: a character drawn on a
// managed surface goes to its inner plain surface and the touched box is
// reported dirty, so derived sprite surfaces learn what text changed.
#include "graphics/font.h"
#include "graphics/managed_surface.h"

namespace Graphics {

void fontMarkDirty(ManagedSurface *dst, const Common::Rect &area) { dst->addDirtyRect(area); }

void Font::drawChar(ManagedSurface *dst, uint32 chr, int x, int y, uint32 color) const {
	drawChar(dst->surfacePtr(), chr, x, y, color);
	Common::Rect box = getBoundingBox(chr);
	box.translate((int16)x, (int16)y);
	dst->addDirtyRect(box);
}

void Font::drawAlphaChar(ManagedSurface *dst, uint32 chr, int x, int y, uint32 color) const {
	drawAlphaChar(dst->surfacePtr(), chr, x, y, color);
	Common::Rect box = getBoundingBox(chr);
	box.translate((int16)x, (int16)y);
	dst->addDirtyRect(box);
}

} // namespace Graphics
