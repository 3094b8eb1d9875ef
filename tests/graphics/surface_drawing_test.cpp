// The plain surface's shape front-ends and its scaled and rotated copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/fatal.h"
#include "graphics/surface.h"

namespace {

using Graphics::PixelFormat;

// Ties the pixel buffer to a scope: create allocates it and the destructor frees it, even when a
// fatal assertion leaves the test early.
struct Owned {
	Graphics::Surface s;
	Owned(int w, int h, const PixelFormat &f) { s.create((int16)w, (int16)h, f); }
	~Owned() { s.free(); }
	// Reads a single byte, so the result is a whole pixel only for one-byte formats.
	byte at(int x, int y) const { return *static_cast<const byte *>(s.getBasePtr(x, y)); }
};

// All shapes share one surface and overlap, so each uses its own colour; a check cannot pass on
// pixels left by an earlier shape.
TEST(SurfaceDrawing, frontEndsDrawWithTheMatchingPixelSize) {
	Owned s8(6, 6, PixelFormat::createFormatCLUT8());
	s8.s.drawLine(0, 0, 5, 5, 3);
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(s8.at(i, i), 3);
	// The 1 x 1 pen makes this an ordinary line, and the pixel checked is its end point, which
	// must be included.
	s8.s.drawThickLine(0, 5, 1, 5, 1, 1, 4);
	EXPECT_EQ(s8.at(1, 5), 4);
	s8.s.drawEllipse(0, 0, 4, 2, 5, true);
	EXPECT_EQ(s8.at(2, 1), 5);
	s8.s.drawRoundRect(Common::Rect(0, 0, 6, 6), 1, 6, false);
	EXPECT_EQ(s8.at(2, 0), 6);
	// The coordinates are parallel arrays, one x and one y per corner. They describe the triangle
	// (0, 0), (6, 0), (0, 6), and (1, 2) lies inside it because 1 + 2 is less than 6.
	const int xs[] = {0, 6, 0};
	const int ys[] = {0, 0, 6};
	s8.s.drawPolygonScan(xs, ys, 3, Common::Rect(0, 0, 6, 6), 7);
	EXPECT_EQ(s8.at(1, 2), 7);

	Owned s16(4, 4, PixelFormat(2, 5, 6, 5, 0, 11, 5, 0, 0));
	// The colour needs both bytes, so drawing with one-byte pixels would not give this value.
	s16.s.drawLine(0, 1, 3, 1, 0xABCD);
	EXPECT_EQ(*static_cast<const uint16 *>(s16.s.getBasePtr(3, 1)), 0xABCD);

	Owned s32(4, 4, PixelFormat::createFormatARGB32());
	// A pen two wide and one high turns the vertical line at x = 0 into columns 0 and 1. Column 2
	// must stay empty.
	s32.s.drawThickLine(0, 0, 0, 3, 2, 1, 0x01020304);
	EXPECT_EQ(*static_cast<const uint32 *>(s32.s.getBasePtr(1, 3)), 0x01020304u);
	EXPECT_EQ(*static_cast<const uint32 *>(s32.s.getBasePtr(2, 3)), 0u);
}

// Death tests match what the child process writes to stderr, so the message goes there. Passing it
// through "%s" keeps a percent sign in the text from being read as a format directive.
bool printError(const char *message) {
	fprintf(stderr, "%s", message);
	return true;
}

TEST(SurfaceDrawingDeath, threeBytePixelsEndTheProgram) {
	// The name is both the label of a failing case and part of the expected message, so it must
	// equal the method name. The lambdas capture nothing, which lets them convert to plain
	// function pointers.
	struct Case {
		const char *name;
		void (*draw)(Graphics::Surface &);
	};
	const Case cases[] = {
		{"drawLine", [](Graphics::Surface &s) { s.drawLine(0, 0, 1, 1, 1); }},
		{"drawThickLine", [](Graphics::Surface &s) { s.drawThickLine(0, 0, 1, 1, 1, 1, 1); }},
		{"drawRoundRect", [](Graphics::Surface &s) { s.drawRoundRect(Common::Rect(0, 0, 2, 2), 1, 1, false); }},
		{"drawPolygonScan",
		 [](Graphics::Surface &s) {
			 const int v[] = {0, 1, 0};
			 s.drawPolygonScan(v, v, 3, Common::Rect(0, 0, 2, 2), 1);
		 }},
		{"drawEllipse", [](Graphics::Surface &s) { s.drawEllipse(0, 0, 1, 1, 1, false); }},
	};
	for (const Case &c : cases) {
		// The handler is installed inside the statement, hence only in the child process; the test
		// program's own error handling is unchanged.
		EXPECT_EXIT(
		    {
			    Common::setErrorHandler(printError);
			    Owned s(2, 2, PixelFormat::createFormatRGB24());
			    c.draw(s.s);
		    },
		    testing::ExitedWithCode(1),
		    std::string("Surface::") + c.name + ": bytesPerPixel must be 1, 2, or 4, got 3")
		    << c.name;
	}
}

// scale returns a new surface that belongs to the caller. Each one needs free for its pixels and
// then delete for the object, in that order, because free is called on the object.
TEST(SurfaceTransform, scaledCopies) {
	Owned src(2, 2, PixelFormat::createFormatCLUT8());
	const byte values[] = {1, 2, 3, 4};
	src.s.copyRectToSurface(values, 2, 0, 0, 2, 2);

	Graphics::Surface *big = src.s.scale(4, 4);
	ASSERT_EQ(big->w, 4);
	ASSERT_EQ(big->h, 4);
	EXPECT_EQ(big->format, src.s.format);
	const std::vector<byte> expected = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
	EXPECT_EQ(std::vector<byte>(static_cast<byte *>(big->pixels), static_cast<byte *>(big->pixels) + 16), expected);
	big->free();
	delete big;

	// The third argument turns filtering on and the fourth is the flip mask. At equal size the
	// mirrored copy just swaps columns, so the 2 comes first.
	Graphics::Surface *mirrored = src.s.scale(2, 2, false, 1);
	EXPECT_EQ(*static_cast<byte *>(mirrored->getBasePtr(0, 0)), 2);
	mirrored->free();
	delete mirrored;

	// Filtering refuses 1-byte pixels and leaves the new surface zeroed.
	Graphics::Surface *filtered = src.s.scale(3, 3, true);
	EXPECT_EQ(*static_cast<byte *>(filtered->getBasePtr(0, 0)), 0);
	filtered->free();
	delete filtered;

	Owned wide(2, 1, PixelFormat::createFormatARGB32());
	*static_cast<uint32 *>(wide.s.getBasePtr(0, 0)) = 0x00000000;
	*static_cast<uint32 *>(wide.s.getBasePtr(1, 0)) = 0x64646464;
	// Going from two columns to three puts the middle one halfway between the sources: (0x00 +
	// 0x64) / 2 = 0x32 in every channel.
	Graphics::Surface *blended = wide.s.scale(3, 1, true);
	EXPECT_EQ(*static_cast<uint32 *>(blended->getBasePtr(1, 0)), 0x32323232u);
	blended->free();
	delete blended;
}

// The bounding box comes from the image's corners while the kernel turns
// pixel positions, so at an exact quarter turn the picture lands one column
// off and the source's top row falls outside the copy.
TEST(SurfaceTransform, rotatedCopyHasTheTurnedSizeAndSourcePixels) {
	Owned src(4, 2, PixelFormat::createFormatCLUT8());
	const byte values[] = {1, 2, 3, 4, 5, 6, 7, 8};
	src.s.copyRectToSurface(values, 4, 0, 0, 4, 2);
	Graphics::Surface *turned = src.s.rotoscale(Graphics::TransformStruct(100, 100, 90));
	// Inexact sines may widen the bounding box by one pixel.
	EXPECT_GE(turned->w, 2);
	EXPECT_LE(turned->w, 3);
	EXPECT_GE(turned->h, 4);
	EXPECT_LE(turned->h, 5);
	// Only the set of values is compared, not their places, because the box may be two or three
	// pixels wide. Zero marks background, which is why the source numbers start at 1.
	std::vector<byte> seen;
	for (int y = 0; y < turned->h; ++y)
		for (int x = 0; x < turned->w; ++x)
			if (byte v = *static_cast<byte *>(turned->getBasePtr(x, y)))
				seen.push_back(v);
	std::sort(seen.begin(), seen.end());
	EXPECT_EQ(seen, (std::vector<byte>{5, 6, 7, 8}));
	turned->free();
	delete turned;
}

} // namespace
