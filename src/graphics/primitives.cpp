// The shape algorithms of Primitives and the plain-surface target. Shapes
// end in the point and span slots; the surface target maps those onto the
// surface's own clipped line and fill operations.
#include "graphics/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/fatal.h"
#include "graphics/surface.h"

namespace Graphics {

// Walks one pixel at a time along the axis with the larger distance and keeps the error of the
// other axis in err, so the line has no gaps. A tie does not step, so direction matters: (0,0) to
// (2,1) passes through (1,0), but (2,1) to (0,0) passes through (1,1).
void Primitives::drawLine(int x0, int y0, int x1, int y1, uint32 color, void *data) {
	const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
	// Swapping the coordinates makes x the longer axis, so one loop serves all slopes; the
	// drawPoint calls below must swap them back.
	if (steep) {
		std::swap(x0, y0);
		std::swap(x1, y1);
	}
	const int dx = std::abs(x1 - x0);
	const int dy = std::abs(y1 - y0);
	int err = 0;
	int x = x0, y = y0;
	const int xstep = x0 < x1 ? 1 : -1;
	const int ystep = y0 < y1 ? 1 : -1;

	if (steep)
		drawPoint(y, x, color, data);
	else
		drawPoint(x, y, color, data);
	// From (0,0) to (5,2), dx is 5 and dy is 2: err becomes 2, 4 (y steps, leaving -1), 1, 3 (y
	// steps, leaving -2) and 0, so the rows are 0, 0, 1, 1, 2, 2. When both ends coincide the loop
	// does not run and the point above is the whole line.
	while (x != x1) {
		x += xstep;
		err += dy;
		if (2 * err > dx) {
			y += ystep;
			err -= dx;
		}
		if (steep)
			drawPoint(y, x, color, data);
		else
			drawPoint(x, y, color, data);
	}
}

void Primitives::drawHLine(int x1, int x2, int y, uint32 color, void *data) {
	if (x2 < x1)
		std::swap(x1, x2);
	for (int x = x1; x <= x2; ++x)
		drawPoint(x, y, color, data);
}

void Primitives::drawVLine(int x, int y1, int y2, uint32 color, void *data) {
	if (y2 < y1)
		std::swap(y1, y2);
	for (int y = y1; y <= y2; ++y)
		drawPoint(x, y, color, data);
}

// Repeats the thin line at every pen offset, so the thickness grows right and down from the given
// points rather than around them. Pixels shared by neighbouring copies are drawn more than once.
void Primitives::drawThickLine(int x0, int y0, int x1, int y1, int penX, int penY, uint32 color, void *data) {
	assert(penX > 0 && penY > 0);
	if (penX == 1 && penY == 1) {
		drawLine(x0, y0, x1, y1, color, data);
		return;
	}
	for (int i = 0; i < penX; ++i)
		for (int j = 0; j < penY; ++j)
			drawLine(x0 + i, y0 + j, x1 + i, y1 + j, color, data);
}

// Upright and level lines become one filled rectangle; slanted ones are built from vertical or
// horizontal spans placed along the longer axis. The walk runs towards the larger coordinate, so
// swapping the two ends gives the same pixels.
void Primitives::drawThickLine2(int x1, int y1, int x2, int y2, int thick, uint32 color, void *data) {
	const int dx = std::abs(x2 - x1);
	const int dy = std::abs(y2 - y1);

	if (dx == 0) {
		// With x1 = 10, a thickness of 3 covers columns 9 to 11 and a thickness of 4 covers 8 to
		// 11. The -1 on the right edge is needed because drawFilledRect1 includes it. Two equal
		// points also end up here, not in the dy test.
		const int xx = x1 - thick / 2;
		drawFilledRect1(Common::Rect((int16)xx, (int16)MIN(y1, y2), (int16)(xx + thick - 1), (int16)MAX(y1, y2)),
		                color, data);
		return;
	}
	if (dy == 0) {
		const int yy = y1 - thick / 2;
		drawFilledRect1(Common::Rect((int16)MIN(x1, x2), (int16)yy, (int16)MAX(x1, x2), (int16)(yy + thick - 1)),
		                color, data);
		return;
	}

	const double length = std::sqrt((double)dx * dx + (double)dy * dy);
	if (dy <= dx) {
		// The spans are vertical, not perpendicular to the line, so they must be longer than thick
		// by the factor length / dx. For dx 4, dy 3 and thick 4, length is 5 and each span is 5
		// pixels high. A thickness of 0 gives spans of one pixel.
		const int wid = thick ? (int)(thick * length / dx) : 1;
		// The sign of d tells whether y steps in the next column. For dx 4 and dy 3 it starts at 2
		// with increments 6 and -2, then goes 0, -2, 4, 2: y steps in columns 1, 2 and 4, three
		// times in all, and so ends on the far point.
		int d = 2 * dy - dx;
		const int incr1 = 2 * dy;
		const int incr2 = 2 * (dy - dx);
		int x, y, dir, xend;
		if (x1 <= x2) {
			x = x1;
			y = y1;
			dir = 1;
			xend = x2;
		} else {
			x = x2;
			y = y2;
			dir = -1;
			xend = x1;
		}
		// dir is -1 when the ends were exchanged, which turns the sign of y2 - y1 to match the
		// walk. From (4,0) to (0,3) the walk starts at (0,3), and 3 * -1 makes y go up the screen.
		const int ystep = (y2 - y1) * dir > 0 ? 1 : -1;
		drawVLine(x, y - wid / 2, y - wid / 2 + wid - 1, color, data);
		while (x < xend) {
			++x;
			if (d < 0) {
				d += incr1;
			} else {
				y += ystep;
				d += incr2;
			}
			drawVLine(x, y - wid / 2, y - wid / 2 + wid - 1, color, data);
		}
	} else {
		// The same method with the axes exchanged: rows are walked, and the horizontal spans are
		// lengthened by length / dy.
		const int wid = thick ? (int)(thick * length / dy) : 1;
		int d = 2 * dx - dy;
		const int incr1 = 2 * dx;
		const int incr2 = 2 * (dx - dy);
		int x, y, dir, yend;
		if (y1 <= y2) {
			x = x1;
			y = y1;
			dir = 1;
			yend = y2;
		} else {
			x = x2;
			y = y2;
			dir = -1;
			yend = y1;
		}
		const int xstep = (x2 - x1) * dir > 0 ? 1 : -1;
		drawHLine(x - wid / 2, x - wid / 2 + wid - 1, y, color, data);
		while (y < yend) {
			++y;
			if (d < 0) {
				d += incr1;
			} else {
				x += xstep;
				d += incr2;
			}
			drawHLine(x - wid / 2, x - wid / 2 + wid - 1, y, color, data);
		}
	}
}

void Primitives::drawFilledRect(const Common::Rect &rect, uint32 color, void *data) {
	for (int y = rect.top; y < rect.bottom; ++y)
		drawHLine(rect.left, rect.right - 1, y, color, data);
}

void Primitives::drawFilledRect1(const Common::Rect &rect, uint32 color, void *data) {
	for (int y = rect.top; y <= rect.bottom; ++y)
		drawHLine(rect.left, rect.right, y, color, data);
}

// The horizontal and vertical edges both include the corners, so these are drawn twice; a target
// whose drawPoint combines with the old pixel would show it.
void Primitives::drawRect(const Common::Rect &rect, uint32 color, void *data) {
	drawHLine(rect.left, rect.right - 1, rect.top, color, data);
	drawHLine(rect.left, rect.right - 1, rect.bottom - 1, color, data);
	drawVLine(rect.left, rect.top, rect.bottom - 1, color, data);
	drawVLine(rect.right - 1, rect.top, rect.bottom - 1, color, data);
}

// Here right and bottom are themselves drawn. The horizontal edges leave out the corners, which
// belong to the vertical ones.
void Primitives::drawRect1(const Common::Rect &rect, uint32 color, void *data) {
	drawHLine(rect.left + 1, rect.right - 1, rect.top, color, data);
	drawHLine(rect.left + 1, rect.right - 1, rect.bottom, color, data);
	drawVLine(rect.left, rect.top, rect.bottom, color, data);
	drawVLine(rect.right, rect.top, rect.bottom, color, data);
}

// Converts exclusive edges to the inclusive ones that drawRoundRect1 works with.
void Primitives::drawRoundRect(const Common::Rect &rect, int arc, uint32 color, bool filled, void *data) {
	drawRoundRect1(Common::Rect(rect.left, rect.top, (int16)(rect.right - 1), (int16)(rect.bottom - 1)), arc, color,
	               filled, data);
}

// Traces a quarter circle once and mirrors each step into all four corners, then fills in the
// straight part between the arcs. The arc starts at the sides and moves towards the top and
// bottom, or, when the box is not wider than high, the same with the axes exchanged. An arc of 0
// runs one step and gives a plain rectangle.
void Primitives::drawRoundRect1(const Common::Rect &rect, int arc, uint32 color, bool filled, void *data) {
	const int r = arc;
	const int left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
	int x = -r, y = 0, err = 2 - 2 * r;
	int lastX = 0, lastY = 0;

	// One step of the quarter circle; true when the arc is finished.
	auto step = [&](int shift) {
		// Both tests need the error from before the y step, while the second also looks at the
		// updated one. For r = 2 the drawn (x, y) pairs are (-2,0), (-2,1) and (-1,2): two
		// full-width rows, then the top row inset by one pixel.
		const int saved = err;
		if (saved <= y) {
			++y;
			err += 2 * y + 1;
		}
		if (saved > x || err > y) {
			++x;
			err += 2 * x + 1;
		}
		return (shift != 0 && y > shift) || x >= 0;
	};

	if (rect.height() < rect.width()) {
		// The edges are inclusive, so stop is the distance between the two rows where the arcs
		// begin. When it is negative the arcs would overlap, and shift moves their starting rows
		// together: height 10 with r = 8 gives stop -6 and shift 3, so both begin at top + 5.
		const int stop = rect.height() - 2 * r;
		const int shift = stop < 0 ? -(stop / 2) : 0;
		do {
			const int upper = top + r - y - shift;
			const int lower = bottom - r + y + shift;
			if (filled) {
				drawHLine(left + r + x, right - r - x, upper, color, data);
				drawHLine(left + r + x, right - r - x, lower, color, data);
			} else {
				drawPoint(left + r + x, upper, color, data);
				drawPoint(right - r - x, upper, color, data);
				drawPoint(left + r + x, lower, color, data);
				drawPoint(right - r - x, lower, color, data);
				lastX = x;
				lastY = y;
			}
		} while (!step(shift));
		if (!filled) {
			// step has already moved x and y on when the loop ends, so the last drawn position is
			// taken from lastX and lastY. This line closes the gap between the left and right
			// arcs.
			drawHLine(left + r + lastX, right - r - lastX, top + r - lastY - shift, color, data);
			drawHLine(left + r + lastX, right - r - lastX, bottom - r + lastY + shift, color, data);
		}
		// Starts at 1 and ends before stop because the arc loop has already drawn rows top + r and
		// bottom - r.
		for (int i = 1; i < stop; ++i) {
			const int row = top + r + i;
			if (filled) {
				drawHLine(left, right, row, color, data);
			} else {
				drawPoint(left, row, color, data);
				drawPoint(right, row, color, data);
			}
		}
	} else {
		const int stop = rect.width() - 2 * r;
		const int shift = stop < 0 ? -(stop / 2) : 0;
		do {
			const int leftColumn = left + r - y - shift;
			const int rightColumn = right - r + y + shift;
			if (filled) {
				drawVLine(leftColumn, top + r + x, bottom - r - x, color, data);
				drawVLine(rightColumn, top + r + x, bottom - r - x, color, data);
			} else {
				drawPoint(leftColumn, top + r + x, color, data);
				drawPoint(leftColumn, bottom - r - x, color, data);
				drawPoint(rightColumn, top + r + x, color, data);
				drawPoint(rightColumn, bottom - r - x, color, data);
				lastX = x;
				lastY = y;
			}
		} while (!step(shift));
		if (!filled) {
			drawVLine(left + r - lastY - shift, top + r + lastX, bottom - r - lastX, color, data);
			drawVLine(right - r + lastY + shift, top + r + lastX, bottom - r - lastX, color, data);
		}
		for (int i = 1; i < stop; ++i) {
			const int column = left + r + i;
			if (filled) {
				drawVLine(column, top, bottom, color, data);
			} else {
				drawPoint(column, top, color, data);
				drawPoint(column, bottom, color, data);
			}
		}
	}
}

// For each row, collects where the polygon's edges cross it, sorts the crossings and fills between
// them in pairs, the even-odd rule. The outline is closed implicitly: j starts at the last vertex,
// so the first edge joins last and first.
void Primitives::drawPolygonScan(const int *polyX, const int *polyY, int npoints, const Common::Rect &bbox,
                                 uint32 color, void *data) {
	if (npoints <= 0)
		return;
	std::vector<int> crossings((size_t)npoints, 0);
	for (int y = bbox.top; y < bbox.bottom; ++y) {
		int count = 0;
		int j = npoints - 1;
		for (int i = 0; i < npoints; ++i) {
			// An edge counts for rows above its smaller y up to and including its larger y. A
			// vertex where the outline passes through a row thus counts once, which keeps the
			// crossings even, and a level edge never matches, so the division below cannot be by
			// zero. A square from y 0 to 4 fills rows 1 to 4.
			if ((polyY[i] < y && y <= polyY[j]) || (polyY[j] < y && y <= polyY[i])) {
				crossings[(size_t)count++] =
				    (int)(polyX[i] + (polyX[j] - polyX[i]) * ((double)(y - polyY[i]) / (polyY[j] - polyY[i])) + 0.5);
			}
			j = i;
		}
		std::sort(crossings.begin(), crossings.begin() + count);
		for (int k = 0; k + 1 < count; k += 2) {
			int a = crossings[(size_t)k];
			int b = crossings[(size_t)k + 1];
			// The crossings are sorted, so all later pairs lie beyond the right edge too, whereas
			// a pair left of the box may be followed by visible ones.
			if (a >= bbox.right)
				break;
			if (b <= bbox.left)
				continue;
			a = MAX<int>(a, bbox.left);
			b = MIN<int>(b, bbox.right);
			drawHLine(a, b, y, color, data);
		}
	}
}

// Starts at the widest row or rows in the middle and works outwards to top and bottom at once,
// narrowing left and right as the error term demands, so the four quadrants stay mirror images.
void Primitives::drawEllipse(int x0, int y0, int x1, int y1, uint32 color, bool filled, void *data) {
	// 64-bit terms: the products of squared radii pass 32 bits for large boxes.
	const int64 a = std::abs(x1 - x0);
	const int64 b = std::abs(y1 - y0);
	const int64 b1 = b & 1;
	int64 dx = 4 * (1 - a) * b * b;
	int64 dy = 4 * (b1 + 1) * a * a;
	int64 err = dx + dy + b1 * a * a;
	int left = MIN(x0, x1);
	int right = MAX(x0, x1);
	// An even b has one middle row, an odd b has two: b = 4 puts both yDown and yUp at offset 2, b
	// = 5 puts them at 3 and 2.
	int yDown = MIN(y0, y1) + (int)((b + 1) / 2);
	int yUp = yDown - (int)b1;
	const int64 a8 = 8 * a * a;
	const int64 b8 = 8 * b * b;

	do {
		if (filled) {
			drawHLine(left, right, yDown, color, data);
			drawHLine(left, right, yUp, color, data);
		} else {
			drawPoint(right, yDown, color, data);
			drawPoint(left, yDown, color, data);
			drawPoint(left, yUp, color, data);
			drawPoint(right, yUp, color, data);
		}
		const int64 e2 = 2 * err;
		// e2 is fixed before either step, but the second test also reads the err just changed. For
		// a 4 by 4 box the rows at offsets 2, 1 and 3 span columns 0 to 4, and rows 0 and 4 span 1
		// to 3.
		if (e2 <= dy) {
			++yDown;
			--yUp;
			dy += a8;
			err += dy;
		}
		if (e2 >= dx || 2 * err > dy) {
			++left;
			--right;
			dx += b8;
			err += dx;
		}
	} while (right >= left);

	// Flat ellipses end before reaching their tips.
	while (yDown - yUp < b) {
		// The loop above ended by stepping left and right past each other, so left - 1 and right +
		// 1 are the last columns it drew.
		if (filled) {
			drawHLine(left - 1, left - 1, yDown, color, data);
			drawHLine(right + 1, right + 1, yDown, color, data);
			drawHLine(left - 1, left - 1, yUp, color, data);
			drawHLine(right + 1, right + 1, yUp, color, data);
		} else {
			drawPoint(left - 1, yDown, color, data);
			drawPoint(right + 1, yDown, color, data);
			drawPoint(left - 1, yUp, color, data);
			drawPoint(right + 1, yUp, color, data);
		}
		++yDown;
		--yUp;
	}
}

// data must point to a Surface whose pixel size equals that of T, since T sets how many bytes are
// stored; drawOnSurface makes that match.
template<typename T>
void SurfacePrimitives<T>::drawPoint(int x, int y, uint32 color, void *data) {
	Surface *s = static_cast<Surface *>(data);
	// The shape algorithms do no clipping of their own, so this test keeps stray points from
	// writing outside the buffer.
	if (x >= 0 && x < s->w && y >= 0 && y < s->h)
		*static_cast<T *>(s->getBasePtr(x, y)) = (T)color;
}

template<typename T>
void SurfacePrimitives<T>::drawHLine(int x1, int x2, int y, uint32 color, void *data) {
	static_cast<Surface *>(data)->hLine(x1, y, x2, color);
}

template<typename T>
void SurfacePrimitives<T>::drawVLine(int x, int y1, int y2, uint32 color, void *data) {
	static_cast<Surface *>(data)->vLine(x, y1, y2, color);
}

template<typename T>
void SurfacePrimitives<T>::drawFilledRect(const Common::Rect &rect, uint32 color, void *data) {
	static_cast<Surface *>(data)->fillRect(rect, color);
}

template<typename T>
void SurfacePrimitives<T>::drawFilledRect1(const Common::Rect &rect, uint32 color, void *data) {
	// fillRect leaves out the right and bottom edges, so both are moved out by one to keep them
	// in.
	static_cast<Surface *>(data)->fillRect(
	    Common::Rect(rect.left, rect.top, (int16)(rect.right + 1), (int16)(rect.bottom + 1)), color);
}

// The member bodies exist only in this source file, and the header declares these three as extern
// templates; another pixel type would need its own line here and there.
template class SurfacePrimitives<unsigned char>;
template class SurfacePrimitives<unsigned short>;
template class SurfacePrimitives<unsigned int>;

} // namespace Graphics

namespace Graphics {

namespace {

// Runs a shape on the surface with the primitives of its pixel size.
template<class Draw>
void drawOnSurface(Surface *surface, const char *name, Draw draw) {
	// Three-byte and formatless surfaces have no matching primitives and end in error(), with name
	// telling which operation was asked for.
	switch (surface->format.bytesPerPixel) {
	case 1: {
		SurfacePrimitives<unsigned char> primitives;
		draw(primitives);
		break;
	}
	case 2: {
		SurfacePrimitives<unsigned short> primitives;
		draw(primitives);
		break;
	}
	case 4: {
		SurfacePrimitives<unsigned int> primitives;
		draw(primitives);
		break;
	}
	default:
		error("Surface::%s: bytesPerPixel must be 1, 2, or 4, got %d", name, surface->format.bytesPerPixel);
	}
}

} // namespace

void Surface::drawLine(int x0, int y0, int x1, int y1, uint32 color) {
	// The surface passes itself as data, which the SurfacePrimitives slots cast back. Capturing by
	// reference works because drawOnSurface runs the lambda before it returns.
	drawOnSurface(this, "drawLine", [&](Primitives &p) { p.drawLine(x0, y0, x1, y1, color, this); });
}

void Surface::drawThickLine(int x0, int y0, int x1, int y1, int penX, int penY, uint32 color) {
	drawOnSurface(this, "drawThickLine",
	              [&](Primitives &p) { p.drawThickLine(x0, y0, x1, y1, penX, penY, color, this); });
}

void Surface::drawRoundRect(const Common::Rect &rect, int arc, uint32 color, bool filled) {
	drawOnSurface(this, "drawRoundRect", [&](Primitives &p) { p.drawRoundRect(rect, arc, color, filled, this); });
}

void Surface::drawPolygonScan(const int *polyX, const int *polyY, int npoints, const Common::Rect &bbox,
                              uint32 color) {
	drawOnSurface(this, "drawPolygonScan",
	              [&](Primitives &p) { p.drawPolygonScan(polyX, polyY, npoints, bbox, color, this); });
}

void Surface::drawEllipse(int x0, int y0, int x1, int y1, uint32 color, bool filled) {
	drawOnSurface(this, "drawEllipse", [&](Primitives &p) { p.drawEllipse(x0, y0, x1, y1, color, filled, this); });
}

} // namespace Graphics
