// Drawing primitives: the shape algorithms through a recording target (so
// the exact points and spans show), and the plain-surface target's clipping.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graphics/primitives.h"
#include "graphics/surface.h"

namespace {

using PlotPoint = std::pair<int, int>;

// Records every plotted point; spans and fills fall back to the base
// behaviour and so end in points too.
class PointRecorder : public Graphics::Primitives {
public:
	// Keeps plotting order and repeated points, which some tests compare directly. set() drops
	// both where the covered area is what matters.
	std::vector<PlotPoint> points;
	// Ignores the colour and the data pointer, so the tests can pass nullptr as the target.
	void drawPoint(int x, int y, uint32, void *) override { points.emplace_back(x, y); }
	std::set<PlotPoint> set() const { return std::set<PlotPoint>(points.begin(), points.end()); }
};

// A character picture of the points drawn into a w x h area.
std::vector<std::string> picture(const std::set<PlotPoint> &pts, int w, int h) {
	// One string per row, indexed by y first. Points outside the area are left out silently, so
	// tests that care about them must look at the set as well.
	std::vector<std::string> rows((size_t)h, std::string((size_t)w, '.'));
	for (const PlotPoint &p : pts)
		if (p.first >= 0 && p.first < w && p.second >= 0 && p.second < h)
			rows[(size_t)p.second][(size_t)p.first] = '#';
	return rows;
}

TEST(Primitives, lineSteps) {
	PointRecorder r;
	// A line whose ends coincide still plots its one point.
	r.drawLine(0, 0, 0, 0, 1, nullptr);
	EXPECT_EQ(r.points, (std::vector<PlotPoint>{{0, 0}}));

	PointRecorder fwd, back;
	// Over three steps y gains 1/3 each: 1/3 is below half, 2/3 is above, so the row changes at x
	// = 2. The reverse line is compared as a set, since its plotting order may differ.
	fwd.drawLine(0, 0, 3, 1, 1, nullptr);
	back.drawLine(3, 1, 0, 0, 1, nullptr);
	EXPECT_EQ(fwd.points, (std::vector<PlotPoint>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
	EXPECT_EQ(fwd.set(), back.set());

	PointRecorder steep;
	// x gains 1/4 per row. At y = 2 the error is exactly half and x stays; at y = 3 it is 3/4 and
	// x moves to 2.
	steep.drawLine(1, 0, 2, 4, 1, nullptr);
	// The error must pass half a step (strictly) before the minor axis moves.
	EXPECT_EQ(steep.points, (std::vector<PlotPoint>{{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}));
}

TEST(Primitives, spansIncludeBothEndsInEitherOrder) {
	PointRecorder r;
	// The ends are put in ascending order before plotting, so the points run from 2 to 5 although
	// 5 was given first.
	r.drawHLine(5, 2, 7, 1, nullptr);
	EXPECT_EQ(r.points, (std::vector<PlotPoint>{{2, 7}, {3, 7}, {4, 7}, {5, 7}}));
	PointRecorder v;
	v.drawVLine(1, 3, 1, 1, nullptr);
	EXPECT_EQ(v.points, (std::vector<PlotPoint>{{1, 1}, {1, 2}, {1, 3}}));
}

TEST(Primitives, thickLines) {
	PointRecorder pen;
	// A pen 2 wide and 1 high draws the whole line twice, the second time shifted right by 1.
	// Shared points such as (1, 0) are plotted twice, which would matter for a target that blends.
	pen.drawThickLine(0, 0, 3, 1, 2, 1, 1, nullptr);
	EXPECT_EQ(pen.points, (std::vector<PlotPoint>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}));

	PointRecorder vertical;
	// A width of 3 is centred on the line, covering columns 9 to 11 around x = 10.
	vertical.drawThickLine2(10, 5, 10, 9, 3, 1, nullptr);
	std::set<PlotPoint> expected;
	for (int x = 9; x <= 11; ++x)
		for (int y = 5; y <= 9; ++y)
			expected.insert({x, y});
	EXPECT_EQ(vertical.set(), expected);

	PointRecorder horizontal;
	// An even width cannot be centred: for row 3 and width 2, rows 2 and 3 are filled. The ends
	// are given right to left and still cover x = 1 to 4.
	horizontal.drawThickLine2(4, 3, 1, 3, 2, 1, nullptr);
	EXPECT_EQ(picture(horizontal.set(), 6, 5),
	          (std::vector<std::string>{"......", "......", ".####.", ".####.", "......"}));

	// Mostly horizontal: vertical spans of int(2 * sqrt(17) / 4) = 2 points
	// from row y - 1, stepping down a row at x = 2.
	PointRecorder slanted;
	slanted.drawThickLine2(0, 0, 4, 1, 2, 1, nullptr);
	EXPECT_EQ(picture(slanted.set(), 5, 3), (std::vector<std::string>{"#####", "..###", "....."}));
	// The picture cannot show row -1, so the upper point of the first span is checked in the set.
	// Five columns of two points make the ten counted next.
	EXPECT_EQ(slanted.set().count({0, -1}), 1u);
	EXPECT_EQ(slanted.points.size(), 10u);
}

TEST(PrimitivesDeath, penAndRectanglePreconditions) {
	PointRecorder r;
	// Each failing call runs in a child process, so r stays usable for the next one. The bad
	// inputs are a pen of width 0, a line thickness of 0 and a box whose left equals its right.
	EXPECT_DEATH(r.drawThickLine(0, 0, 1, 1, 0, 1, 1, nullptr), "penX > 0 && penY > 0");
	EXPECT_DEATH(r.drawThickLine2(0, 0, 0, 5, 0, 1, nullptr), "isValidRect");
	EXPECT_DEATH(r.drawRoundRect(Common::Rect(3, 3, 3, 8), 1, 1, false, nullptr), "isValidRect");
}

TEST(Primitives, rectangles) {
	PointRecorder outline;
	// Right and bottom are exclusive here: Rect(0, 0, 4, 3) covers 4 x 3 pixels. drawRect1 below
	// takes them as inclusive and needs Rect(0, 0, 3, 2) for the same picture.
	outline.drawRect(Common::Rect(0, 0, 4, 3), 1, nullptr);
	EXPECT_EQ(picture(outline.set(), 5, 4), (std::vector<std::string>{"####.", "#..#.", "####.", "....."}));

	// The inclusive outline touches each corner once.
	PointRecorder inclusive;
	inclusive.drawRect1(Common::Rect(0, 0, 3, 2), 1, nullptr);
	// Equal counts mean that no point was plotted twice, corners included.
	EXPECT_EQ(inclusive.points.size(), inclusive.set().size());
	EXPECT_EQ(picture(inclusive.set(), 5, 4), (std::vector<std::string>{"####.", "#..#.", "####.", "....."}));

	PointRecorder filled, filled1;
	filled.drawFilledRect(Common::Rect(1, 1, 3, 3), 1, nullptr);
	filled1.drawFilledRect1(Common::Rect(1, 1, 3, 3), 1, nullptr);
	// The same rectangle fills 2 x 2 = 4 points when its far edges are exclusive and 3 x 3 = 9
	// when they are inclusive.
	EXPECT_EQ(filled.set().size(), 4u);
	EXPECT_EQ(filled1.set().size(), 9u);
}

TEST(Primitives, roundRectangles) {
	PointRecorder outline;
	outline.drawRoundRect(Common::Rect(0, 0, 9, 7), 2, 1, false, nullptr);
	// Arc 2 on a 9 by 7 box: the corners are cut by one pixel, the edges
	// end at the last plotted step of the arc.
	EXPECT_EQ(picture(outline.set(), 9, 7), (std::vector<std::string>{
	                                             ".#######.",
	                                             "#.......#",
	                                             "#.......#",
	                                             "#.......#",
	                                             "#.......#",
	                                             "#.......#",
	                                             ".#######.",
	                                         }));
	PointRecorder filled;
	filled.drawRoundRect(Common::Rect(0, 0, 9, 7), 2, 1, true, nullptr);
	EXPECT_EQ(picture(filled.set(), 9, 7), (std::vector<std::string>{
	                                            ".#######.",
	                                            "#########",
	                                            "#########",
	                                            "#########",
	                                            "#########",
	                                            "#########",
	                                            ".#######.",
	                                        }));
	// A larger arc rounds more.
	PointRecorder round;
	round.drawRoundRect(Common::Rect(0, 0, 12, 9), 4, 1, false, nullptr);
	// With arc 4 the top edge is three pixels shorter at each end, against one pixel with arc 2.
	// Row 4 is the middle of the nine rows and shows the two sides alone.
	EXPECT_EQ(picture(round.set(), 12, 9)[0], "...######...");
	EXPECT_EQ(picture(round.set(), 12, 9)[4], "#..........#");
	// Taller than wide: the same shape turned.
	PointRecorder tall;
	tall.drawRoundRect(Common::Rect(0, 0, 7, 9), 2, 1, false, nullptr);
	std::set<PlotPoint> turned;
	for (const PlotPoint &p : outline.set())
		turned.insert({p.second, p.first});
	EXPECT_EQ(tall.set(), turned);
}

TEST(Primitives, polygonScanFillsBelowTheApexAndClipsToTheBox) {
	// The apex is (4, 0) and the base runs from (0, 4) to (8, 4), so row y spans 4 - y to 4 + y.
	// Row 0, holding just the apex, stays empty.
	const int xs[] = {4, 8, 0};
	const int ys[] = {0, 4, 4};
	PointRecorder r;
	r.drawPolygonScan(xs, ys, 3, Common::Rect(0, 0, 9, 5), 1, nullptr);
	EXPECT_EQ(picture(r.set(), 9, 5), (std::vector<std::string>{
	                                       ".........",
	                                       "...###...",
	                                       "..#####..",
	                                       ".#######.",
	                                       "#########",
	                                   }));
	PointRecorder clipped;
	// The box's right edge counts as inside but its bottom does not: row 3 would span 1 to 7 and
	// is cut to 2 to 6, while row 4 is not drawn.
	clipped.drawPolygonScan(xs, ys, 3, Common::Rect(2, 0, 6, 4), 1, nullptr);
	EXPECT_EQ(picture(clipped.set(), 9, 5), (std::vector<std::string>{
	                                             ".........",
	                                             "...###...",
	                                             "..#####..",
	                                             "..#####..",
	                                             ".........",
	                                         }));
}

TEST(Primitives, ellipses) {
	PointRecorder a, b;
	a.drawEllipse(0, 0, 4, 2, 1, false, nullptr);
	// The same box given from the opposite corner. Both corners are inclusive, so it is 5 x 3
	// pixels.
	b.drawEllipse(4, 2, 0, 0, 1, false, nullptr);
	EXPECT_EQ(a.set(), b.set());
	EXPECT_EQ(picture(a.set(), 5, 3), (std::vector<std::string>{".###.", "#...#", ".###."}));

	PointRecorder filled;
	filled.drawEllipse(0, 0, 6, 4, 1, true, nullptr);
	EXPECT_EQ(picture(filled.set(), 7, 5),
	          (std::vector<std::string>{"..###..", ".#####.", "#######", ".#####.", "..###.."}));

	// A box one pixel wide: the closing steps draw the column out from the
	// middle while the rows apart stay below the height.
	PointRecorder thin;
	thin.drawEllipse(0, 0, 0, 4, 1, false, nullptr);
	// The column grows from row 2 to rows 1 and 3, and the end rows 0 and 4 stay empty.
	EXPECT_EQ(picture(thin.set(), 1, 5), (std::vector<std::string>{".", "#", "#", "#", "."}));
}

TEST(SurfacePrimitives, drawIntoEachPixelSizeAndClip) {
	std::vector<byte> p8(16, 0);
	Graphics::Surface s8;
	// The third argument is the pitch in bytes: 4 pixels take 4 bytes here, 8 in the 16-bit
	// surface and 16 in the 32-bit one.
	s8.init(4, 4, 4, p8.data(), Graphics::PixelFormat::createFormatCLUT8());
	// The target is passed as an untyped pointer on each call, so the compiler cannot check that
	// the template's type matches the surface's pixel size; the test pairs them by hand.
	Graphics::SurfacePrimitives<unsigned char> prim8;
	// The line starts and ends outside the surface. Of its points (-2, -2) to (5, 5), those from 0
	// to 3 remain, at offsets 0, 5, 10 and 15.
	prim8.drawLine(-2, -2, 5, 5, 7, &s8);
	EXPECT_EQ(p8, (std::vector<byte>{7, 0, 0, 0, 0, 7, 0, 0, 0, 0, 7, 0, 0, 0, 0, 7}));
	// Clipping has to test x and y separately: offset 4 is inside the buffer but belongs to row 1,
	// and row -1 would lie before its start.
	prim8.drawPoint(4, 0, 9, &s8);
	prim8.drawPoint(0, -1, 9, &s8);
	// Inclusive edges make this box one row high; columns 2 and 3 are drawn and 4 to 9 are
	// clipped.
	prim8.drawFilledRect1(Common::Rect(2, 0, 9, 0), 3, &s8);
	EXPECT_EQ(p8[0], 7);
	EXPECT_EQ(p8[2], 3);
	EXPECT_EQ(p8[3], 3);

	std::vector<uint16> p16(16, 0);
	Graphics::Surface s16;
	s16.init(4, 4, 8, p16.data(), Graphics::PixelFormat(2, 5, 6, 5, 0, 11, 5, 0, 0));
	Graphics::SurfacePrimitives<unsigned short> prim16;
	// The outline covers columns -1 to 2 and rows 1 to 9, so its left and bottom edges are off the
	// surface. What remains is the top edge at offsets 4 to 6 and the right edge in column 2,
	// reaching offset 14 in the last row. Offset 9 is inside the outline and stays 0.
	prim16.drawRect(Common::Rect(-1, 1, 3, 10), 0xBEEF, &s16);
	EXPECT_EQ(p16[4], 0xBEEF);
	EXPECT_EQ(p16[6], 0xBEEF);
	EXPECT_EQ(p16[7], 0);
	EXPECT_EQ(p16[9], 0);
	EXPECT_EQ(p16[14], 0xBEEF);

	std::vector<uint32> p32(16, 0);
	Graphics::Surface s32;
	s32.init(4, 4, 16, p32.data(), Graphics::PixelFormat::createFormatARGB32());
	Graphics::SurfacePrimitives<unsigned int> prim32;
	// Offset 5 is pixel (1, 1), inside the 4 x 4 ellipse; offset 0 is the corner, which the curve
	// leaves out.
	prim32.drawEllipse(0, 0, 3, 3, 0xDEADBEEF, true, &s32);
	EXPECT_EQ(p32[5], 0xDEADBEEFu);
	EXPECT_EQ(p32[0], 0u);
}

} // namespace
