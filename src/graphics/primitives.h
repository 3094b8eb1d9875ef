// Shape drawing in terms of a few per-pixel and per-span operations: lines,
// thick lines, rectangles, rounded rectangles, filled polygons and ellipses.
// Every operation passes an opaque `data` pointer unchanged to the point and
// span operations, so one set of shape algorithms serves any target; every
// call between operations goes through the virtual slots, so a target may
// replace the spans with faster ones. SurfacePrimitives<T> draws on a plain
// surface with pixels of type T.
#ifndef GRAPHICS_PRIMITIVES_H
#define GRAPHICS_PRIMITIVES_H

#include "common/rect.h"
#include "common/types.h"

namespace Graphics {

class Primitives {
public:
	virtual ~Primitives() {}

	virtual void drawPoint(int x, int y, uint32 color, void *data) = 0;
	// Bresenham; both end points are drawn.
	virtual void drawLine(int x0, int y0, int x1, int y1, uint32 color, void *data);
	// Both ends included, in either order.
	virtual void drawHLine(int x1, int x2, int y, uint32 color, void *data);
	virtual void drawVLine(int x, int y1, int y2, uint32 color, void *data);
	// The line drawn with a penX by penY rectangular pen (both above 0).
	virtual void drawThickLine(int x0, int y0, int x1, int y1, int penX, int penY, uint32 color, void *data);
	// A line whose thickness is measured across it.
	virtual void drawThickLine2(int x1, int y1, int x2, int y2, int thick, uint32 color, void *data);
	// Right and bottom exclusive.
	virtual void drawFilledRect(const Common::Rect &rect, uint32 color, void *data);
	// Right and bottom inclusive.
	virtual void drawFilledRect1(const Common::Rect &rect, uint32 color, void *data);
	virtual void drawRect(const Common::Rect &rect, uint32 color, void *data);
	virtual void drawRect1(const Common::Rect &rect, uint32 color, void *data);
	virtual void drawRoundRect(const Common::Rect &rect, int arc, uint32 color, bool filled, void *data);
	virtual void drawRoundRect1(const Common::Rect &rect, int arc, uint32 color, bool filled, void *data);
	// Scan-line fill of the polygon within bbox (right and bottom exclusive).
	virtual void drawPolygonScan(const int *polyX, const int *polyY, int npoints, const Common::Rect &bbox,
	                             uint32 color, void *data);
	// The ellipse inscribed in the box with corners (x0, y0) and (x1, y1).
	virtual void drawEllipse(int x0, int y0, int x1, int y1, uint32 color, bool filled, void *data);
};

struct Surface;

// data is the Graphics::Surface to draw on; T is its pixel (uint8, uint16 or
// uint32). Points outside the surface are ignored; spans and fills are
// clipped by the surface.
template<typename T>
class SurfacePrimitives : public Primitives {
public:
	void drawPoint(int x, int y, uint32 color, void *data) override;
	void drawHLine(int x1, int x2, int y, uint32 color, void *data) override;
	void drawVLine(int x, int y1, int y2, uint32 color, void *data) override;
	void drawFilledRect(const Common::Rect &rect, uint32 color, void *data) override;
	void drawFilledRect1(const Common::Rect &rect, uint32 color, void *data) override;
};

extern template class SurfacePrimitives<unsigned char>;
extern template class SurfacePrimitives<unsigned short>;
extern template class SurfacePrimitives<unsigned int>;

} // namespace Graphics

#endif
