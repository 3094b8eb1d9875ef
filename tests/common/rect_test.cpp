// Rectangles and points: construction, validity and emptiness, clipping in
// every direction, extending, moving, and the checked preconditions.
#include <gtest/gtest.h>

#include "common/rect.h"

namespace {

using Common::Point;
using Common::Rect;

// (left, top)-(right, bottom) as text, for readable failures.
std::string edges(const Rect &r) {
	// The coordinates are widened to int for printing. Right and bottom are exclusive, so
	// (0,0)-(10,20) covers x 0..9 and y 0..19.
	return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
		std::to_string(r.bottom) + ")";
}

TEST(RectTest, constructionAndSize) {
	const Rect r(10, 20);
	EXPECT_EQ(edges(r), "(0,0)-(10,20)");
	EXPECT_EQ(r.width(), 10);
	EXPECT_EQ(r.height(), 20);
	EXPECT_EQ(edges(Rect()), "(0,0)-(0,0)");

	// Equal left and right edges are allowed: the rectangle is valid but empty. Only crossed edges
	// are invalid.
	const Rect thin(5, 5, 5, 9);
	EXPECT_TRUE(thin.isValidRect());
	EXPECT_TRUE(thin.isEmpty());
	EXPECT_EQ(thin.width(), 0);
	EXPECT_FALSE(Rect(0, 0, 1, 1).isEmpty());
}

TEST(RectTest, clipBringsEveryEdgeInside) {
	const Rect screen(320, 200);
	// Each edge is clamped on its own. A rectangle wholly outside therefore collapses onto the
	// nearest border: 400 and 500 both become 320, which leaves width 0 but a valid rectangle.
	const struct {
		Rect r;
		const char *expected;
	} cases[] = {
		{Rect(0, 0, 100, 50), "(0,0)-(100,50)"},
		{Rect(300, 10, 400, 20), "(300,10)-(320,20)"},
		{Rect(-10, -5, 10, 5), "(0,0)-(10,5)"},
		{Rect(400, 10, 500, 20), "(320,10)-(320,20)"},   // wholly right
		{Rect(-50, 10, -20, 20), "(0,10)-(0,20)"},       // wholly left
		{Rect(10, 250, 20, 300), "(10,200)-(20,200)"},   // wholly below
		{Rect(10, -30, 20, -10), "(10,0)-(20,0)"},       // wholly above
		{Rect(-100, -100, 1000, 1000), "(0,0)-(320,200)"},
	};
	for (const auto &c : cases) {
		// clip changes the rectangle in place, so a copy keeps the original for the failure text.
		Rect r = c.r;
		r.clip(screen);
		EXPECT_EQ(edges(r), c.expected) << edges(c.r);
		EXPECT_TRUE(r.isValidRect());
	}
	Rect r(300, 190, 330, 210);
	// The short form clips to (0,0)-(width,height).
	r.clip(320, 200);
	EXPECT_EQ(edges(r), "(300,190)-(320,200)");
}

TEST(RectTest, extendMoveAndTranslate) {
	Rect a(0, 0, 10, 10);
	// The result encloses both: right is max(10, 20), bottom is max(10, 8).
	a.extend(Rect(5, 5, 20, 8));
	EXPECT_EQ(edges(a), "(0,0)-(20,10)");

	Rect m(10, 10, 20, 30);
	// moveTo keeps the size of 10 by 20, so the far corner is (3+10, 4+20).
	m.moveTo(3, 4);
	EXPECT_EQ(edges(m), "(3,4)-(13,24)");

	m.translate(-3, 6);
	EXPECT_EQ(edges(m), "(0,10)-(10,30)");
}

TEST(RectTest, arithmeticWrapsInSixteenBits) {
	Rect r(32000, 0, 32767, 1);
	r.translate(1000, 0);
	// 32000 + 1000 = 33000, and 33000 - 65536 = -32536. Both edges wrap, so left stays below
	// right.
	EXPECT_EQ(r.left, -32536);
	EXPECT_EQ(r.right, -31769);
}

TEST(RectTest, containsAndIntersects) {
	const Rect r(10, 10, 20, 20);
	EXPECT_TRUE(r.contains(10, 10));
	EXPECT_FALSE(r.contains(20, 10)); // right edge is exclusive
	EXPECT_TRUE(r.contains(Point(19, 19)));
	// The two share only the point (19,19). In the next check they merely touch at x = 20, which
	// does not count.
	EXPECT_TRUE(r.intersects(Rect(19, 19, 30, 30)));
	EXPECT_FALSE(r.intersects(Rect(20, 10, 30, 20)));
}

TEST(PointTest, difference) {
	const Point d = Point(5, 7) - Point(2, 10);
	EXPECT_EQ(d.x, 3);
	EXPECT_EQ(d.y, -3);
	EXPECT_EQ(Point().x, 0);
	EXPECT_EQ(Point().y, 0);
}

TEST(RectDeathTest, invalidRectanglesEndTheProgram) {
	EXPECT_DEATH(Rect(10, 0, 5, 5), "isValidRect\\(\\)");
	EXPECT_DEATH(Rect(0, 10, 5, 5), "isValidRect\\(\\)");
	Rect inverted;
	// Writing a field runs no check, so left 5 with right 0 goes unnoticed until clip tests it.
	inverted.left = 5; // invalid, built field by field
	EXPECT_DEATH(Rect(0, 0, 10, 10).clip(inverted), "r.isValidRect\\(\\)");
	// Here the argument is valid, so it is the rectangle's own check that fires.
	EXPECT_DEATH(inverted.clip(Rect(10, 10)), "isValidRect\\(\\)");
}

} // namespace
