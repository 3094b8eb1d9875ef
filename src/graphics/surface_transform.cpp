// Scaled and rotated copies of plain and managed surfaces: a new surface of
// the target size in the same format, filled by the scaling or rotating
// kernels. A managed copy also takes the transparent colour and palette.
#include "graphics/blit/blit_scale.h"
#include "graphics/managed_surface.h"
#include "graphics/surface.h"
#include "graphics/transform_tools.h"

namespace Graphics {

namespace {

// Just src.format is handed to the kernels, so target must already have been created in that
// format; its width and height set the scale.
void scaleInto(Surface &target, const Surface &src, bool filtering, byte flip) {
	byte *dst = static_cast<byte *>(target.getPixels());
	const byte *pixels = static_cast<const byte *>(src.getPixels());
	if (filtering)
		scaleBlitBilinear(dst, pixels, target.pitch, src.pitch, target.w, target.h, src.w, src.h, src.format, flip);
	else
		scaleBlit(dst, pixels, target.pitch, src.pitch, target.w, target.h, src.w, src.h, src.format, flip);
}

// newHotspot is the place in target where the source's hotspot lands. It has to come from the same
// newRect call that sized target, or the image would be drawn shifted.
void rotoscaleInto(Surface &target, const Surface &src, const TransformStruct &transform,
                   const Common::Point &newHotspot, bool filtering) {
	byte *dst = static_cast<byte *>(target.getPixels());
	const byte *pixels = static_cast<const byte *>(src.getPixels());
	if (filtering)
		rotoscaleBlitBilinear(dst, pixels, target.pitch, src.pitch, target.w, target.h, src.w, src.h, src.format,
		                      transform, newHotspot);
	else
		rotoscaleBlit(dst, pixels, target.pitch, src.pitch, target.w, target.h, src.w, src.h, src.format, transform,
		              newHotspot);
}

} // namespace

Surface *Surface::scale(int16 newWidth, int16 newHeight, bool filtering, byte flip) const {
	Surface *target = new Surface();
	target->create(newWidth, newHeight, format);
	scaleInto(*target, *this, filtering, flip);
	return target;
}

Surface *Surface::rotoscale(const TransformStruct &transform, bool filtering) const {
	Common::Point newHotspot;
	// With the rectangle starting at 0, 0 the hotspot counts from the surface's top left corner.
	// The result serves for its size alone: 100 x 50 at 200 per cent without a turn needs 200 x
	// 100.
	const Common::Rect rect = TransformTools::newRect(Common::Rect(0, 0, w, h), transform, &newHotspot);
	Surface *target = new Surface();
	target->create(rect.width(), rect.height(), format);
	rotoscaleInto(*target, *this, transform, newHotspot, filtering);
	return target;
}

// Gives target the settings that the pixel kernels do not carry over. A transparent colour that is
// not set, or a palette that is absent, leaves the target's own state alone.
void ManagedSurface::copyLookTo(ManagedSurface &target) const {
	if (transparentColorSet)
		target.setTransparentColor(transparentColor);
	if (hasPalette())
		target.setPalette(palette->data(), 0, palette->size());
}

ManagedSurface *ManagedSurface::scale(int16 newWidth, int16 newHeight, bool filtering, byte flip) const {
	ManagedSurface *target = new ManagedSurface();
	target->create(newWidth, newHeight, format);
	// The kernels work on the inner plain surfaces and are not told of the transparent colour or
	// the palette; copyLookTo adds those afterwards.
	scaleInto(*target->surfacePtr(), innerSurface, filtering, flip);
	copyLookTo(*target);
	return target;
}

ManagedSurface *ManagedSurface::rotoscale(const TransformStruct &transform, bool filtering) const {
	Common::Point newHotspot;
	const Common::Rect rect = TransformTools::newRect(getBounds(), transform, &newHotspot);
	ManagedSurface *target = new ManagedSurface();
	target->create(rect.width(), rect.height(), format);
	rotoscaleInto(*target->surfacePtr(), innerSurface, transform, newHotspot, filtering);
	copyLookTo(*target);
	return target;
}

} // namespace Graphics
