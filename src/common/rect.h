// 16-bit screen geometry: points and rectangles whose right and bottom edges
// are exclusive. Surfaces, blits, fonts and sprite drawing pass clip areas,
// frame boxes and positions in them. All arithmetic is int16 and wraps.
#ifndef COMMON_RECT_H
#define COMMON_RECT_H

#include "common/types.h"

namespace Common {

// The derived struct passes itself as ConcretePoint, so the operators take and return that type
// instead of this base.
template<typename T, typename ConcretePoint>
struct PointBase {
	T x;
	T y;

	constexpr PointBase() : x(0), y(0) {}
	constexpr PointBase(T x1, T y1) : x(x1), y(y1) {}

	bool operator==(const ConcretePoint &p) const { return x == p.x && y == p.y; }
	bool operator!=(const ConcretePoint &p) const { return !(*this == p); }

	// The operands are promoted to int, so the result is cast back to T: for int16, 32767 + 1
	// becomes -32768.
	ConcretePoint operator+(const ConcretePoint &delta) const { return ConcretePoint((T)(x + delta.x), (T)(y + delta.y)); }
	ConcretePoint operator-(const ConcretePoint &delta) const { return ConcretePoint((T)(x - delta.x), (T)(y - delta.y)); }
};

struct Point : public PointBase<int16, Point> {
	constexpr Point() : PointBase() {}
	constexpr Point(int16 x1, int16 y1) : PointBase(x1, y1) {}
};

// clip() and the four-edge constructor require left <= right and top <= bottom, while the setters,
// moveTo() and translate() check nothing.
template<typename T, typename ConcreteRect, typename ConcretePoint>
struct RectBase {
	// Stored y before x, whereas the constructors take x before y: x1 goes to left and y1 to top.
	T top, left;
	T bottom, right;

	constexpr RectBase() : top(0), left(0), bottom(0), right(0) {}
	constexpr RectBase(T w, T h) : top(0), left(0), bottom(h), right(w) {}
	RectBase(T x1, T y1, T x2, T y2) : top(y1), left(x1), bottom(y2), right(x2) {
		assert(isValidRect());
	}

	T width() const { return (T)(right - left); }
	T height() const { return (T)(bottom - top); }
	void setWidth(T aWidth) { right = (T)(left + aWidth); }
	void setHeight(T aHeight) { bottom = (T)(top + aHeight); }

	// Equal opposite edges are valid and also empty; only reversed edges are invalid.
	bool isValidRect() const { return left <= right && top <= bottom; }
	bool isEmpty() const { return left >= right || top >= bottom; }

	bool contains(T x, T y) const { return left <= x && x < right && top <= y && y < bottom; }
	bool contains(const ConcretePoint &p) const { return contains(p.x, p.y); }
	bool contains(const ConcreteRect &r) const {
		return left <= r.left && r.right <= right && top <= r.top && r.bottom <= bottom;
	}

	// The comparisons are strict, so rectangles that merely share an edge, such as 0..10 and
	// 10..20, do not intersect.
	bool intersects(const ConcreteRect &r) const {
		return left < r.right && r.left < right && top < r.bottom && r.top < bottom;
	}

	bool operator==(const ConcreteRect &r) const {
		return top == r.top && left == r.left && bottom == r.bottom && right == r.right;
	}
	bool operator!=(const ConcreteRect &r) const { return !(*this == r); }

	// Brings each edge inside r; a rectangle wholly outside r ends up empty
	// on r's border.
	void clip(const ConcreteRect &r) {
		assert(isValidRect());
		assert(r.isValidRect());

		// Both edges of an axis are clamped to both bounds of r. With left 5, right 10 and r
		// spanning 20 to 30, left and right both become 20, which gives width 0 and not reversed
		// edges.
		if (top < r.top)
			top = r.top;
		else if (top > r.bottom)
			top = r.bottom;

		if (left < r.left)
			left = r.left;
		else if (left > r.right)
			left = r.right;

		if (bottom > r.bottom)
			bottom = r.bottom;
		else if (bottom < r.top)
			bottom = r.top;

		if (right > r.right)
			right = r.right;
		else if (right < r.left)
			right = r.left;
	}

	void clip(T maxw, T maxh) { clip(ConcreteRect(0, 0, maxw, maxh)); }

	// The bounding box of both, empty rectangles included.
	void extend(const ConcreteRect &r) {
		left = MIN(left, r.left);
		right = MAX(right, r.right);
		top = MIN(top, r.top);
		bottom = MAX(bottom, r.bottom);
	}

	void moveTo(T x, T y) {
		// The far edges are computed first, from the old top and left; assigning those earlier
		// would make the offset zero and lose the size.
		bottom = (T)(bottom + (y - top));
		right = (T)(right + (x - left));
		top = y;
		left = x;
	}

	void moveTo(const ConcretePoint &p) { moveTo(p.x, p.y); }

	void translate(T dx, T dy) {
		left = (T)(left + dx);
		right = (T)(right + dx);
		top = (T)(top + dy);
		bottom = (T)(bottom + dy);
	}

	ConcretePoint origin() const { return ConcretePoint(left, top); }
};

struct Rect : public RectBase<int16, Rect, Point> {
	constexpr Rect() : RectBase() {}
	constexpr Rect(int16 w, int16 h) : RectBase(w, h) {}
	Rect(int16 x1, int16 y1, int16 x2, int16 y2) : RectBase(x1, y1, x2, y2) {}
};

} // namespace Common

#endif
