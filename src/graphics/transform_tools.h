// Transform arithmetic of rotated and zoomed images: where a point lands, the
// bounding rectangle of a transformed image and the hotspot inside it. The
// surfaces' rotate-and-zoom copies and the managed surface's transforms size
// their results with newRect.
#ifndef GRAPHICS_TRANSFORM_TOOLS_H
#define GRAPHICS_TRANSFORM_TOOLS_H

#include "common/rect.h"
#include "common/types.h"
#include "graphics/transform_struct.h"

namespace Math {

// Degrees to radians in single precision (the float nearest pi / 180); the
// rotating blits pass an unsigned degree count.
template<typename T>
inline float deg2rad(T degrees) {
	return (float)degrees * 0.017453292f;
}

} // namespace Math

namespace Graphics {

struct FloatPoint {
	float x;
	float y;

	FloatPoint() : x(0), y(0) {}
	FloatPoint(float x1, float y1) : x(x1), y(y1) {}
	FloatPoint(const Common::Point &p) : x(p.x), y(p.y) {}
};

namespace TransformTools {

// The point zoomed (per cent), turned by rotation degrees and mirrored.
FloatPoint transformPoint(FloatPoint point, const float rotation, const Common::Point &zoom,
                          const bool mirrorX = false, const bool mirrorY = false);

// The rectangle the transformed oldRect covers, relative to the transform's
// hotspot; newHotspot (when given) receives where that hotspot lies inside it.
Common::Rect newRect(const Common::Rect &oldRect, const TransformStruct &transform, Common::Point *newHotspot);

} // namespace TransformTools

} // namespace Graphics

#endif
