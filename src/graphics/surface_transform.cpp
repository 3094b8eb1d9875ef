// The plain surface's scaled and rotated copies: a zero-filled surface of the
// target size in the same format, filled by the scaling or rotating kernels.
#include "graphics/blit/blit_scale.h"
#include "graphics/surface.h"
#include "graphics/transform_tools.h"

namespace Graphics {

Surface *Surface::scale(int16 newWidth, int16 newHeight, bool filtering, byte flip) const {
	Surface *target = new Surface();
	target->create(newWidth, newHeight, format);
	if (filtering)
		scaleBlitBilinear(static_cast<byte *>(target->pixels), static_cast<const byte *>(pixels), target->pitch,
		                  pitch, target->w, target->h, w, h, format, flip);
	else
		scaleBlit(static_cast<byte *>(target->pixels), static_cast<const byte *>(pixels), target->pitch, pitch,
		          target->w, target->h, w, h, format, flip);
	return target;
}

Surface *Surface::rotoscale(const TransformStruct &transform, bool filtering) const {
	Common::Point newHotspot;
	const Common::Rect rect = TransformTools::newRect(Common::Rect(0, 0, w, h), transform, &newHotspot);
	Surface *target = new Surface();
	target->create(rect.width(), rect.height(), format);
	if (filtering)
		rotoscaleBlitBilinear(static_cast<byte *>(target->pixels), static_cast<const byte *>(pixels), target->pitch,
		                      pitch, target->w, target->h, w, h, format, transform, newHotspot);
	else
		rotoscaleBlit(static_cast<byte *>(target->pixels), static_cast<const byte *>(pixels), target->pitch, pitch,
		              target->w, target->h, w, h, format, transform, newHotspot);
	return target;
}

} // namespace Graphics
