// Transform arithmetic, all in single precision so that predicted rectangles
// match what the rotating kernels draw.
#include "graphics/transform_tools.h"

#include <cmath>

namespace Graphics {
namespace TransformTools {

// Zooms first, then turns about the origin and mirrors last, so a mirror flips the turned point.
// At 200 per cent and 90 degrees, (10, 0) becomes (20, 0) and then about (0, 20).
FloatPoint transformPoint(FloatPoint point, const float rotation, const Common::Point &zoom, const bool mirrorX,
                          const bool mirrorY) {
	const float angle = Math::deg2rad(rotation);
	const float x = (float)zoom.x * point.x / 100.0f;
	const float y = (float)zoom.y * point.y / 100.0f;
	FloatPoint out(std::cos(angle) * x - std::sin(angle) * y, std::sin(angle) * x + std::cos(angle) * y);
	if (mirrorX)
		out.x = -out.x;
	if (mirrorY)
		out.y = -out.y;
	return out;
}

Common::Rect newRect(const Common::Rect &oldRect, const TransformStruct &transform, Common::Point *newHotspot) {
	const Common::Point corners[4] = {Common::Point(oldRect.left, oldRect.top), Common::Point(oldRect.right, oldRect.top),
	                                  Common::Point(oldRect.left, oldRect.bottom),
	                                  Common::Point(oldRect.right, oldRect.bottom)};
	float minX = 0, maxX = 0, minY = 0, maxY = 0;
	for (int i = 0; i < 4; ++i) {
		// Corners are measured from the hotspot, which therefore lies at the origin and stays
		// there.
		const FloatPoint p = transformPoint(FloatPoint(corners[i] - transform._hotspot), (float)transform._angle,
		                                    transform._zoom);
		if (i == 0 || p.x < minX)
			minX = p.x;
		if (i == 0 || p.x > maxX)
			maxX = p.x;
		if (i == 0 || p.y < minY)
			minY = p.y;
		if (i == 0 || p.y > maxY)
			maxY = p.y;
	}
	// Since the hotspot is the origin, its offset inside the box is minus the rounded top left.
	// For 0, 0 to 100, 50 with hotspot 50, 25 at 200 per cent and no turn, the minima -100 and -50
	// give 100, 50.
	if (newHotspot)
		*newHotspot = Common::Point((int16)-std::floor(minX), (int16)-std::floor(minY));
	const int16 hx = transform._hotspot.x;
	const int16 hy = transform._hotspot.y;
	// Rounding outwards keeps partly covered pixels inside; adding the hotspot returns to the old
	// coordinates, in that example -50, -25 to 150, 75.
	return Common::Rect((int16)(std::floor(minX) + hx), (int16)(std::floor(minY) + hy),
	                    (int16)(std::ceil(maxX) + hx), (int16)(std::ceil(maxY) + hy));
}

} // namespace TransformTools
} // namespace Graphics
