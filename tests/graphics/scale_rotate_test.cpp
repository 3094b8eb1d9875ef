// Scaling and rotating kernels, the transform arithmetic, the flood fill and
// the blend blitter's constants.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/blit/blend_blit.h"
#include "graphics/blit/blit_scale.h"
#include "graphics/colormasks.h"
#include "graphics/flood_fill.h"
#include "graphics/surface.h"
#include "graphics/transform_tools.h"
#include "support/graphics/pixel_formats.h"

namespace {

using Graphics::PixelFormat;
using Graphics::TransformStruct;

using kestrin::test::kClut;
// A pixel literal in this layout reads as alpha, red, green, blue from the top byte down, so
// 0x01020304 is alpha 1, red 2, green 3, blue 4.
const PixelFormat kPixel8888 = Graphics::createPixelFormat<8888>();
const PixelFormat k565 = Graphics::createPixelFormat<565>();

// One byte per pixel lets the widths double as pitches. The 0xEE fill matches no source value in
// these tests, so a pixel the kernel skipped shows up in the comparison.
std::vector<byte> scaleNearest(const std::vector<byte> &src, uint32 sw, uint32 sh, uint32 dw, uint32 dh, byte flip) {
	std::vector<byte> dst((size_t)(dw * dh), 0xEE);
	EXPECT_TRUE(Graphics::scaleBlit(dst.data(), src.data(), dw, sw, dw, dh, sw, sh, kClut, flip));
	return dst;
}

TEST(ScaleBlit, copiesAndMirrors) {
	const std::vector<byte> src = {1, 2, 3, 4, 5, 6};
	EXPECT_EQ(scaleNearest(src, 3, 2, 3, 2, 0), src);
	// Flip is a bit mask: 1 mirrors each row, 2 reverses the row order, and 3 does both, which for
	// this image is the byte sequence read backwards.
	EXPECT_EQ(scaleNearest(src, 3, 2, 3, 2, 1), (std::vector<byte>{3, 2, 1, 6, 5, 4}));
	EXPECT_EQ(scaleNearest(src, 3, 2, 3, 2, 2), (std::vector<byte>{4, 5, 6, 1, 2, 3}));
	EXPECT_EQ(scaleNearest(src, 3, 2, 3, 2, 3), (std::vector<byte>{6, 5, 4, 3, 2, 1}));
	// Only the height changes: whole rows.
	EXPECT_EQ(scaleNearest(src, 3, 2, 3, 4, 0), (std::vector<byte>{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}));
}

// The source column is x * sw / dw rounded down. For 4 to 3 that gives 0, 4/3 = 1 and 8/3 = 2,
// hence 10, 11, 12. Sampling at pixel centres would give columns 0, 2 and 3 instead.
TEST(ScaleBlit, picksSourceColumnsWithoutHalfPixelOffset) {
	const std::vector<byte> row = {10, 11, 12, 13};
	EXPECT_EQ(scaleNearest(row, 4, 1, 3, 1, 0), (std::vector<byte>{10, 11, 12}));
	EXPECT_EQ(scaleNearest(row, 4, 1, 8, 1, 0), (std::vector<byte>{10, 10, 11, 11, 12, 12, 13, 13}));
	// Mirroring reverses the columns already chosen: 4 to 2 picks columns 0 and 2, which come out
	// as 12, 10. Mirroring the source before sampling would give 13, 11.
	EXPECT_EQ(scaleNearest(row, 4, 1, 2, 1, 1), (std::vector<byte>{12, 10}));
}

TEST(ScaleBlit, everyPixelSize) {
	// Three-byte pixels 0x0A0B0C, 0x1A1B1C doubled horizontally.
	const std::vector<byte> rgb = {0x0C, 0x0B, 0x0A, 0x1C, 0x1B, 0x1A};
	std::vector<byte> out(12, 0);
	// Pitches are in bytes while sizes are in pixels: four output pixels of three bytes make 12,
	// two input pixels make 6.
	ASSERT_TRUE(Graphics::scaleBlit(out.data(), rgb.data(), 12, 6, 4, 1, 2, 1, PixelFormat::createFormatRGB24()));
	EXPECT_EQ(out, (std::vector<byte>{0x0C, 0x0B, 0x0A, 0x0C, 0x0B, 0x0A, 0x1C, 0x1B, 0x1A, 0x1C, 0x1B, 0x1A}));

	const std::vector<uint32> wide = {0x11111111, 0x22222222};
	std::vector<uint32> wideOut(2, 0);
	ASSERT_TRUE(Graphics::scaleBlit(reinterpret_cast<byte *>(wideOut.data()),
	                                reinterpret_cast<const byte *>(wide.data()), 8, 8, 2, 1, 2, 1, kPixel8888, 1));
	// Whole 32-bit pixels trade places; the bytes inside each keep their order.
	EXPECT_EQ(wideOut, (std::vector<uint32>{0x22222222, 0x11111111}));

	// Only the byte count is changed, so the refusal depends on the pixel size and not on the
	// channel layout.
	PixelFormat odd = kPixel8888;
	odd.bytesPerPixel = 5;
	std::vector<byte> big(20, 0), untouched(20, 0);
	EXPECT_FALSE(Graphics::scaleBlit(big.data(), untouched.data(), 20, 10, 4, 1, 2, 1, odd));
	EXPECT_EQ(big, untouched);
}

// An empty destination counts as success because there is nothing to draw, even though the ratio
// source / destination has no value. An empty source with a non-empty destination fails, since
// there is no pixel to sample. In both cases the destination keeps its 7s.
TEST(ScaleBlit, emptySizesNeverDivide) {
	std::vector<byte> dst(4, 7);
	const std::vector<byte> src = {1, 2, 3, 4};
	EXPECT_TRUE(Graphics::scaleBlit(dst.data(), src.data(), 4, 4, 0, 1, 4, 1, kClut));
	EXPECT_TRUE(Graphics::scaleBlit(dst.data(), src.data(), 4, 4, 4, 0, 4, 1, kClut));
	EXPECT_FALSE(Graphics::scaleBlit(dst.data(), src.data(), 4, 4, 4, 1, 0, 1, kClut));
	// A 16-bit format is used here because the bilinear kernel refuses one-byte pixels whatever
	// the sizes are, which would hide the result of the size check.
	EXPECT_TRUE(Graphics::scaleBlitBilinear(dst.data(), src.data(), 4, 4, 0, 0, 2, 1, k565));
	EXPECT_FALSE(Graphics::scaleBlitBilinear(dst.data(), src.data(), 4, 4, 2, 1, 0, 1, k565));
	EXPECT_EQ(dst, std::vector<byte>(4, 7));
}

// Runs the bilinear kernel on 32-bit pixels. Sizes are in pixels, and the pitches are four times
// the widths because the kernel takes them in bytes.
std::vector<uint32> bilinear8888(const std::vector<uint32> &src, uint32 sw, uint32 sh, uint32 dw, uint32 dh,
                                 byte flip = 0, const PixelFormat &fmt = kPixel8888) {
	std::vector<uint32> dst((size_t)(dw * dh), 0);
	EXPECT_TRUE(Graphics::scaleBlitBilinear(reinterpret_cast<byte *>(dst.data()),
	                                        reinterpret_cast<const byte *>(src.data()), dw * 4, sw * 4, dw, dh, sw,
	                                        sh, fmt, flip));
	return dst;
}

// The outer pixels of source and destination coincide, so the step is (2 - 1) / (3 - 1) = half a
// source pixel. Corners are copied unchanged, and the middle row and column fall exactly between
// two source pixels.
TEST(ScaleBlitBilinear, twoByTwoToThreeByThree) {
	// Channel values per corner (all four channels alike): 0, 100, 51, 255.
	auto grey = [](uint32 v) { return v * 0x01010101u; };
	const std::vector<uint32> src = {grey(0), grey(100), grey(51), grey(255)};
	const std::vector<uint32> out = bilinear8888(src, 2, 2, 3, 3);
	// Edge midpoints are the rounded-down means; the centre the mean of the
	// two row means: (50 + 153) / 2 = 101.
	const std::vector<uint32> expected = {grey(0), grey(50), grey(100), grey(25), grey(101),
	                                      grey(177), grey(51), grey(153), grey(255)};
	// Rounding down shows in three places: (0 + 51) / 2 = 25.5 gives 25, (100 + 255) / 2 = 177.5
	// gives 177, and the centre's 101.5 gives 101.
	EXPECT_EQ(out, expected);

	// Mirrored both ways the corners swap.
	const std::vector<uint32> flipped = bilinear8888(src, 2, 2, 3, 3, 3);
	EXPECT_EQ(flipped[0], grey(255));
	EXPECT_EQ(flipped[8], grey(0));
}

// With one output column the step (sw - 1) / (dw - 1) would divide by zero, so the column needs a
// rule of its own: the first source column, or the last one when mirrored. One output row likewise
// takes the first source row.
TEST(ScaleBlitBilinear, onePixelWideSamplesTheFirstColumn) {
	const std::vector<uint32> src = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
	EXPECT_EQ(bilinear8888(src, 3, 2, 1, 2), (std::vector<uint32>{0x10, 0x40}));
	EXPECT_EQ(bilinear8888(src, 3, 2, 1, 2, 1), (std::vector<uint32>{0x30, 0x60}));
	EXPECT_EQ(bilinear8888(src, 3, 2, 3, 1), (std::vector<uint32>{0x10, 0x20, 0x30}));
}

TEST(ScaleBlitBilinear, fixedAndRunTimeLayouts) {
	std::vector<byte> dst(8, 0);
	const std::vector<byte> src(8, 0);
	// One-byte pixels are palette indices, and the mean of two indices is not a colour between
	// them, so the kernel returns false.
	EXPECT_FALSE(Graphics::scaleBlitBilinear(dst.data(), src.data(), 2, 2, 2, 1, 2, 1, kClut));

	// Red 31 next to red 0 in 565: the fixed layout widens 31 to 248, so the
	// midpoint is 124 (packed back 15); a 565 layout that matches no fixed
	// layout (green at shift 0) widens with repetition to 255 -> 127 -> 15.
	const std::vector<uint16> reds = {0xF800, 0x0000};
	std::vector<uint16> mid(3, 0);
	ASSERT_TRUE(Graphics::scaleBlitBilinear(reinterpret_cast<byte *>(mid.data()),
	                                        reinterpret_cast<const byte *>(reds.data()), 6, 4, 3, 1, 2, 1, k565));
	EXPECT_EQ(mid[0], 0xF800);
	// Red sits in the top five bits of 565, so the shift isolates it: 248 / 2 = 124, and 124 >> 3
	// = 15.
	EXPECT_EQ(mid[1] >> 11, 15);
	EXPECT_EQ(mid[2], 0x0000);

	// Unblended pixels come out unchanged through the run-time format.
	const PixelFormat bgr565(2, 5, 6, 5, 0, 0, 5, 11, 0);
	// Equal neighbours make the blend itself neutral, so a changed value could come only from
	// unpacking and repacking the channels.
	const std::vector<uint16> same = {0x1234, 0x1234};
	std::vector<uint16> sameOut(3, 0);
	ASSERT_TRUE(Graphics::scaleBlitBilinear(reinterpret_cast<byte *>(sameOut.data()),
	                                        reinterpret_cast<const byte *>(same.data()), 6, 4, 3, 1, 2, 1, bgr565));
	EXPECT_EQ(sameOut, (std::vector<uint16>{0x1234, 0x1234, 0x1234}));
}

// A fixed ColorMasks layout works from its own shifts, while ColorMasks<0> takes the layout from
// the format passed in. The two also widen differently: red 31 becomes 31 << 3 = 248 in the first
// case and 248 | (31 >> 2) = 255 in the second.
TEST(ColorMasks, unpackByShiftsAndFormats) {
	uint8 a, r, g, b;
	Graphics::colorToARGBT<Graphics::ColorMasks<565>>(k565, 0xF800, a, r, g, b);
	EXPECT_EQ(r, 248);
	Graphics::colorToARGBT<Graphics::ColorMasks<0>>(k565, 0xF800, a, r, g, b);
	EXPECT_EQ(r, 255);
	// The 555 layout wins over the k565 argument. Red 255 >> 3 = 31 lands at bit 10 (0x7C00),
	// green 8 >> 3 = 1 at bit 5 (0x20) and blue 16 >> 3 = 2 at bit 0, together 0x7C22.
	EXPECT_EQ(Graphics::ARGBToColorT<Graphics::ColorMasks<555>>(k565, 0, 255, 8, 16), 0x7C22u);
	EXPECT_EQ(Graphics::ARGBToColorT<Graphics::ColorMasks<8888>>(kPixel8888, 1, 2, 3, 4), 0x01020304u);
	// 888 still occupies four bytes per pixel; it has no alpha bits, and its alpha shift is 0.
	EXPECT_EQ(Graphics::createPixelFormat<888>(), PixelFormat(4, 8, 8, 8, 0, 16, 8, 0, 0));
	EXPECT_EQ(Graphics::createPixelFormat<555>().rShift, 10);
}

// Turns one-byte pixels, with widths serving as pitches. The zero fill stands for background: a
// destination pixel whose source position lies outside the image is left at 0, so sources use
// non-zero values.
std::vector<byte> rotate(const std::vector<byte> &src, uint32 sw, uint32 sh, uint32 dw, uint32 dh,
                         const TransformStruct &t, Common::Point hotspot) {
	std::vector<byte> dst((size_t)(dw * dh), 0);
	EXPECT_TRUE(Graphics::rotoscaleBlit(dst.data(), src.data(), dw, sw, dw, dh, sw, sh, kClut, t, hotspot));
	return dst;
}

// Destination (x, y) reads source (y, 1 - x). The hotspot (1, 0) is where the source's origin
// lands, so the 1 appears at the top right with the 5 to its left.
TEST(RotoscaleBlit, quarterTurnClockwise) {
	// 4 x 2 source: top row 1 2 3 4, bottom row 5 6 7 8.
	const std::vector<byte> src = {1, 2, 3, 4, 5, 6, 7, 8};
	const TransformStruct quarter(100, 100, 90);
	// The top row becomes the right column, read downwards.
	EXPECT_EQ(rotate(src, 4, 2, 2, 4, quarter, Common::Point(1, 0)), (std::vector<byte>{5, 1, 6, 2, 7, 3, 8, 4}));
	// -90 and 270 turn alike.
	EXPECT_EQ(rotate(src, 4, 2, 2, 4, TransformStruct(100, 100, -90), Common::Point(1, 0)),
	          rotate(src, 4, 2, 2, 4, TransformStruct(100, 100, 270), Common::Point(1, 0)));
}

// An angle of 360 leaves the picture upright yet passes the kernel's assertion against the default
// angle, so zoom and mirroring can be checked alone. At 200 percent each destination step is half
// a source pixel: columns 0 and 1 read source column 0, columns 2 and 3 read column 1.
TEST(RotoscaleBlit, fullTurnZoomsAboutTheHotspot) {
	const std::vector<byte> src = {1, 2, 3, 4};
	EXPECT_EQ(rotate(src, 2, 2, 4, 4, TransformStruct(200, 200, 360), Common::Point(0, 0)),
	          (std::vector<byte>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
	// Mirrored horizontally.
	EXPECT_EQ(rotate(src, 2, 2, 2, 2, TransformStruct(100, 100, 360, 0, 0, 1), Common::Point(0, 0)),
	          (std::vector<byte>{2, 1, 4, 3}));
	// A zero zoom writes nothing and still succeeds.
	EXPECT_EQ(rotate(src, 2, 2, 2, 2, TransformStruct(0, 100, 90), Common::Point(0, 0)), std::vector<byte>(4, 0));
}

TEST(RotoscaleBlit, pixelSizesAndBilinearEdges) {
	const std::vector<byte> src = {1, 2, 3, 4};
	std::vector<byte> dst(16, 0);
	PixelFormat odd = kClut;
	odd.bytesPerPixel = 5;
	// Two separate refusals: the nearest kernel rejects a pixel size it has no code for, and the
	// bilinear one also rejects palette pixels, which it cannot blend.
	EXPECT_FALSE(Graphics::rotoscaleBlit(dst.data(), src.data(), 4, 2, 2, 2, 2, 2, odd, TransformStruct(100, 100, 90),
	                                     Common::Point()));
	EXPECT_FALSE(Graphics::rotoscaleBlitBilinear(dst.data(), src.data(), 4, 2, 2, 2, 2, 2, kClut,
	                                             TransformStruct(100, 100, 90), Common::Point()));

	// A one-pixel-high source gives the bilinear rotation nothing to blend.
	const std::vector<uint32> row = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
	std::vector<uint32> out(9, 0);
	EXPECT_TRUE(Graphics::rotoscaleBlitBilinear(reinterpret_cast<byte *>(out.data()),
	                                            reinterpret_cast<const byte *>(row.data()), 12, 12, 3, 3, 3, 1, kPixel8888,
	                                            TransformStruct(100, 100, 360), Common::Point()));
	EXPECT_EQ(out, std::vector<uint32>(9, 0));

	// An unturned 3 x 3 through the bilinear rotation: only the pixels whose
	// right and lower neighbours exist are written.
	const std::vector<uint32> square = {1, 2, 3, 4, 5, 6, 7, 8, 9};
	std::vector<uint32> copy(9, 0);
	EXPECT_TRUE(Graphics::rotoscaleBlitBilinear(reinterpret_cast<byte *>(copy.data()),
	                                            reinterpret_cast<const byte *>(square.data()), 12, 12, 3, 3, 3, 3,
	                                            kPixel8888, TransformStruct(100, 100, 360), Common::Point()));
	// The 3 and 6 lack a right neighbour, the 7 and 8 a lower one and the 9 both, so those five
	// places keep their zeros.
	EXPECT_EQ(copy, (std::vector<uint32>{1, 2, 0, 4, 5, 0, 0, 0, 0}));
}

// The kernel expects callers to send unturned images elsewhere and asserts on the default angle.
// The death test runs the call in a child process and matches the asserted expression in its
// output.
TEST(RotoscaleBlitDeath, unturnedTransformIsAProgrammingError) {
	const std::vector<byte> src = {1};
	std::vector<byte> dst(1);
	EXPECT_DEATH(Graphics::rotoscaleBlit(dst.data(), src.data(), 1, 1, 1, 1, 1, 1, kClut, TransformStruct(),
	                                     Common::Point()),
	             "_angle != kDefaultAngle");
}

// With y pointing down, a positive angle turns clockwise: (10, 0) goes to (0, 10). The tolerance
// absorbs the cosine of 90 degrees, which is not exactly zero in floating point.
TEST(TransformTools, transformPoint) {
	using Graphics::TransformTools::transformPoint;
	Graphics::FloatPoint p = transformPoint(Graphics::FloatPoint(10, 0), 90, Common::Point(100, 100));
	EXPECT_NEAR(p.x, 0, 1e-4);
	EXPECT_NEAR(p.y, 10, 1e-4);
	// Zoom is applied before the turn: x grows from 10 to 20 and is then rotated onto y. Zooming
	// afterwards would scale the zero x and leave y at 10.
	p = transformPoint(Graphics::FloatPoint(10, 0), 90, Common::Point(200, 100));
	EXPECT_NEAR(p.x, 0, 1e-4);
	EXPECT_NEAR(p.y, 20, 1e-4);
	// The two flags negate x and y separately; only the first is set here, so y keeps its sign.
	p = transformPoint(Graphics::FloatPoint(3, 4), 0, Common::Point(100, 100), true, false);
	EXPECT_FLOAT_EQ(p.x, -3);
	EXPECT_FLOAT_EQ(p.y, 4);
	EXPECT_FLOAT_EQ(Math::deg2rad(180u), 180.0f * 0.017453292f);
}

// Computes the box that encloses the transformed rectangle and writes the hotspot's position
// within that box through the pointer. The starting value (99, 99) shows that the old content is
// overwritten.
TEST(TransformTools, newRect) {
	Common::Point hotspot(99, 99);
	EXPECT_EQ(Graphics::TransformTools::newRect(Common::Rect(0, 0, 10, 20), TransformStruct(100, 100, 0), &hotspot),
	          Common::Rect(0, 0, 10, 20));
	EXPECT_EQ(hotspot, Common::Point(0, 0));
	// Edges scale about the hotspot (5, 5). Horizontally (0 - 5) * 2 + 5 = -5 and (10 - 5) * 2 + 5
	// = 15. Vertically 2.5 and 12.5 round outwards to 2 and 13, so no partly covered row is lost.
	EXPECT_EQ(Graphics::TransformTools::newRect(Common::Rect(0, 0, 10, 20), TransformStruct(200, 50, 0, 5, 5),
	                                            &hotspot),
	          Common::Rect(-5, 2, 15, 13));
	// The hotspot is measured from the new top left corner: 5 - (-5) = 10 and 5 - 2 = 3.
	EXPECT_EQ(hotspot, Common::Point(10, 3));
	// The hotspot pointer may be null when the caller has no use for it. Width and height swap in
	// a quarter turn, give or take a pixel from outward rounding of inexact sines.
	const Common::Rect turned =
	    Graphics::TransformTools::newRect(Common::Rect(0, 0, 4, 2), TransformStruct(100, 100, 90), nullptr);
	EXPECT_NEAR(turned.width(), 2, 1);
	EXPECT_NEAR(turned.height(), 4, 1);
}

// The scale factor is a fixed-point ratio in which 256 means one to one: 320 * 256 / 160 = 512,
// and 256 / 3 rounds down to 85. A zero divisor yields 0 instead of dividing.
TEST(BlendBlit, constants) {
	EXPECT_EQ(Graphics::BlendBlit::getScaleFactor(320, 160), 512);
	EXPECT_EQ(Graphics::BlendBlit::getScaleFactor(1, 3), 85);
	EXPECT_EQ(Graphics::BlendBlit::getScaleFactor(5, 0), 0);
	EXPECT_EQ(Graphics::BlendBlit::getSupportedPixelFormat(), PixelFormat(4, 8, 8, 8, 8, 24, 16, 8, 0));
}

// Builds a one-byte surface from text, '#' becoming 1 and anything else 0. There must be at least
// one row, and no row may be shorter than the first, whose length sets the width.
struct Grid {
	std::vector<byte> pixels;
	Graphics::Surface surface;
	explicit Grid(const std::vector<const char *> &rows) {
		const int w = (int)strlen(rows[0]);
		for (const char *r : rows)
			for (int x = 0; x < w; ++x)
				pixels.push_back(r[x] == '#' ? 1 : 0);
		// The surface points into the vector's storage, so this must follow the last push_back: a
		// later growth could move the buffer and leave the pointer dangling.
		surface.init((int16)w, (int16)rows.size(), (int16)w, pixels.data(), kClut);
	}
	// Turns pixels back into text. Data and pitch are parameters so that a mask with the same
	// dimensions but its own buffer can be drawn too. 'M' stands for 0xFF, 'o' for other values
	// such as the fill colour.
	std::vector<std::string> picture(const byte *data, int pitch) const {
		std::vector<std::string> out;
		for (int y = 0; y < surface.h; ++y) {
			std::string row;
			for (int x = 0; x < surface.w; ++x) {
				const byte v = data[y * pitch + x];
				row += v == 1 ? '#' : (v == 0 ? '.' : (v == 0xFF ? 'M' : 'o'));
			}
			out.push_back(row);
		}
		return out;
	}
};

// The top left pixel touches the region only diagonally, through (1, 1), so it stays unfilled. The
// pixel at (0, 2) is reached sideways from (1, 2).
TEST(FloodFill, fillsFourWayAndStopsAtDiagonalGaps) {
	Grid g({".#...", "#....", ".....", "#####"});
	Graphics::FloodFill fill(&g.surface, 0, 2);
	fill.addSeed(2, 0);
	fill.fill();
	EXPECT_EQ(g.picture(g.pixels.data(), 5), (std::vector<std::string>{".#ooo", "#oooo", "ooooo", "#####"}));
}

// The first seed sits on a wall, whose value 1 differs from the colour being replaced. The others
// lie one pixel beyond the left, right and bottom edges, where a missing bounds check would read
// outside the buffer.
TEST(FloodFill, seedsThatDoNotMatchOrLieOutsideChangeNothing) {
	Grid g({"..", "#."});
	Graphics::FloodFill fill(&g.surface, 0, 2);
	fill.addSeed(0, 1);
	fill.addSeed(-1, 0);
	fill.addSeed(2, 0);
	fill.addSeed(0, 2);
	fill.fill();
	EXPECT_EQ(g.picture(g.pixels.data(), 2), (std::vector<std::string>{"..", "#."}));
}

// The fourth argument selects mask mode, which goes with fillMask and getMask. The source pixels
// stay as they were, and the region is recorded as 0xFF in a separate surface. The two empty
// pixels at the lower right are walled off and stay unmarked.
TEST(FloodFill, maskModeMarksTheRegionOnly) {
	Grid g({"..#", ".##", "#.."});
	Graphics::FloodFill fill(&g.surface, 0, 2, true);
	fill.addSeed(0, 0);
	fill.fillMask();
	EXPECT_EQ(g.picture(g.pixels.data(), 3), (std::vector<std::string>{"..#", ".##", "#.."}));
	Graphics::Surface *mask = fill.getMask();
	ASSERT_NE(mask, nullptr);
	EXPECT_EQ(g.picture(static_cast<const byte *>(mask->getPixels()), mask->pitch),
	          (std::vector<std::string>{"MM.", "M..", "..."}));
}

// In the 2 x 2 image the 9 sits at the lower left, so the fill goes right and then down. The
// colour has four different bytes, so a narrower write would show.
TEST(FloodFill, widerPixelsAndAnUnsupportedSize) {
	std::vector<uint32> p32 = {5, 5, 9, 5};
	Graphics::Surface s;
	s.init(2, 2, 8, p32.data(), kPixel8888);
	Graphics::FloodFill fill(&s, 5, 0xABCDEF01);
	fill.addSeed(0, 0);
	fill.fill();
	EXPECT_EQ(p32, (std::vector<uint32>{0xABCDEF01, 0xABCDEF01, 9, 0xABCDEF01}));

	std::vector<byte> p24(12, 0);
	Graphics::Surface s24;
	s24.init(2, 2, 6, p24.data(), PixelFormat::createFormatRGB24());
	// Three-byte pixels end the process with exit code 1, so the fill is built and seeded inside
	// the child process that EXPECT_EXIT starts.
	EXPECT_EXIT(
	    {
		    Graphics::FloodFill bad(&s24, 0, 1);
		    bad.addSeed(0, 0);
	    },
	    testing::ExitedWithCode(1), "");
}

} // namespace
