// Plain surfaces: buffers, sub-areas, rectangle copies, lines and fills,
// scrolling, mirroring, alpha detection and the blit clipping rule.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/surface.h"
#include "support/graphics/pixel_formats.h"

namespace {

using Common::Rect;
using Graphics::PixelFormat;
using Graphics::Surface;

using kestrin::test::kClut;
using kestrin::test::kRGBA;
using kestrin::test::kRGB565;

// An owned surface whose pixel (x, y) holds y * 16 + x (1 byte per pixel).
struct NumberedSurface {
	Surface s;
	// In hex the value reads as row digit, then column digit: 0x23 is row 2, column 3. Each pixel
	// is unique only while width and height stay at 16 or less.
	NumberedSurface(int w, int h) {
		s.create((int16)w, (int16)h, kClut);
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				*(byte *)s.getBasePtr(x, y) = (byte)(y * 16 + x);
	}
	~NumberedSurface() { s.free(); }
	int at(int x, int y) const { return *(const byte *)s.getBasePtr(x, y); }
};

// Rows are packed, so the pitch is the width times the pixel size. free also resets size and
// format, not just the pointer.
TEST(SurfaceTest, createAllocatesZeroedPackedPixels) {
	Surface s;
	s.create(4, 3, kClut);
	EXPECT_EQ(s.pitch, 4);
	ASSERT_NE(s.pixels, nullptr);
	for (int i = 0; i < 12; ++i)
		EXPECT_EQ(((byte *)s.pixels)[i], 0);
	s.free();
	EXPECT_EQ(s.pixels, nullptr);
	EXPECT_EQ(s.w, 0);
	EXPECT_EQ(s.format, PixelFormat());

	// With a zero width no buffer is allocated and the pitch is 0, but the height is kept. Code
	// that sees a non-zero height must therefore not assume there are pixels.
	s.create(0, 5, kRGBA);
	EXPECT_EQ(s.pixels, nullptr);
	EXPECT_EQ(s.w, 0);
	EXPECT_EQ(s.h, 5);
	EXPECT_EQ(s.pitch, 0);
	s.free();
}

// init only points at the caller's buffer; the vector still owns it, so free is not called. Pixel
// (2, 3) lies 3 * 24 + 2 * 4 = 80 bytes in, which is element 20 of the 32-bit buffer.
TEST(SurfaceTest, initWrapsForeignBufferAndAddressesIt) {
	std::vector<uint32> buffer(6 * 4, 0xE0101010u);
	Surface s;
	s.init(6, 4, 6 * 4, buffer.data(), kRGBA);
	EXPECT_EQ(s.getBasePtr(2, 3), (byte *)buffer.data() + 3 * 24 + 2 * 4);
	buffer[3 * 6 + 2] = 0x11223344u;
	EXPECT_EQ(s.getPixel(2, 3), 0x11223344u);
}

// The same four bytes are read through each format, the first byte being the least significant, as
// on a little-endian host. The bytes beyond the pixel size must not leak into the result.
TEST(SurfaceTest, getPixelReadsEverySize) {
	byte raw[4] = {0x11, 0x22, 0x33, 0x44};
	const PixelFormat formats[] = {kClut, kRGB565, PixelFormat::createFormatRGB24(), kRGBA};
	const uint32 expected[] = {0x11, 0x2211, 0x332211, 0x44332211};
	for (int i = 0; i < 4; ++i) {
		Surface s;
		s.init(1, 1, 4, raw, formats[i]);
		EXPECT_EQ(s.getPixel(0, 0), expected[i]) << i;
	}
}

// The rectangle is cut to the surface, so (-2, -3, 5, 4) becomes (0, 0, 5, 4) and starts at the
// parent's first pixel. The result owns nothing and is valid only as long as the parent's buffer.
TEST(SurfaceTest, subAreaIsClippedAndSharesPixels) {
	NumberedSurface n(10, 10);
	Surface sub = n.s.getSubArea(Rect(-2, -3, 5, 4));
	EXPECT_EQ(sub.w, 5);
	EXPECT_EQ(sub.h, 4);
	EXPECT_EQ(sub.pixels, n.s.pixels);

	NumberedSurface small(3, 3);
	Surface sub2 = small.s.getSubArea(Rect(1, 1, 9, 9));
	EXPECT_EQ(sub2.w, 2);
	EXPECT_EQ(sub2.h, 2);
	// The pitch stays the parent's 3 although the area is two pixels wide; without it the second
	// row would start at the wrong pixel.
	EXPECT_EQ(sub2.pitch, 3);
	*(byte *)sub2.getBasePtr(0, 0) = 0xAA;
	EXPECT_EQ(small.at(1, 1), 0xAA);
}

// The sub-area has a pitch of 5, while the copy is packed to 3. Its pixel (2, 1) comes from row 2,
// column 3 of the original, hence 0x23.
TEST(SurfaceTest, copyFromMakesIndependentCopy) {
	NumberedSurface n(5, 4);
	Surface sub = n.s.getSubArea(Rect(1, 1, 4, 3));
	Surface copy;
	copy.copyFrom(sub);
	EXPECT_EQ(copy.pitch, 3);
	EXPECT_NE(copy.pixels, sub.pixels);
	EXPECT_EQ(copy.getPixel(0, 0), 0x11u);
	EXPECT_EQ(copy.getPixel(2, 1), 0x23u);
	copy.free();
}

// 565 carries no alpha, so converted pixels come out opaque. Full five-bit red and six-bit green
// widen to 255, not to 248 or 252.
TEST(SurfaceTest, convertFromChangesFormat) {
	uint16 px[2] = {0xF800, 0x07E0};
	Surface src;
	src.init(2, 1, 4, px, kRGB565);
	Surface dst;
	dst.convertFrom(src, kRGBA);
	EXPECT_EQ(dst.getPixel(0, 0), 0xFF0000FFu);
	EXPECT_EQ(dst.getPixel(1, 0), 0xFF00FF00u);
	dst.free();
}

TEST(SurfaceTest, copyRectToSurfaceCopiesAndKeys) {
	Surface dst;
	dst.create(4, 4, kClut);
	const byte src[6] = {1, 0, 2, 3, 0, 4};
	dst.copyRectToSurface(src, 3, 1, 1, 3, 2);
	EXPECT_EQ(dst.getPixel(1, 1), 1u);
	EXPECT_EQ(dst.getPixel(3, 2), 4u);
	EXPECT_EQ(dst.getPixel(0, 1), 0u);

	// Filling with 9 first separates a skipped pixel from a copied 0, since both would read 0 on a
	// fresh surface.
	dst.fillRect(dst.getRect(), 9);
	dst.copyRectToSurfaceWithKey(src, 3, 1, 1, 3, 2, 0);
	EXPECT_EQ(dst.getPixel(2, 1), 9u); // key 0 left the destination alone
	EXPECT_EQ(dst.getPixel(3, 1), 2u);

	NumberedSurface n(4, 4);
	// This overload takes a source rectangle, whose corner (2, 1) goes to the destination's (0,
	// 0): row 1, column 2 is 0x12.
	dst.copyRectToSurface(n.s, 0, 0, Rect(2, 1, 4, 3));
	EXPECT_EQ(dst.getPixel(0, 0), 0x12u);
	EXPECT_EQ(dst.getPixel(1, 1), 0x23u);
	dst.free();
}

// Copies are not clipped: the caller must pass a rectangle that fits. Here 2 + 3 = 5 exceeds the
// width 4, and row 4 is one past the last. The plus sign is escaped because the expected text is a
// regular expression.
TEST(SurfaceTest, copyRectOutsideSurfaceAsserts) {
	Surface dst;
	dst.create(4, 4, kClut);
	const byte src[16] = {};
	EXPECT_DEATH(dst.copyRectToSurface(src, 4, 2, 0, 3, 1), "width > 0 && destX \\+ width <= w");
	EXPECT_DEATH(dst.copyRectToSurface(src, 4, 0, 4, 1, 1), "destY >= 0 && destY < h");
	dst.free();
}

TEST(SurfaceTest, linesAreClippedAndIncludeBothEnds) {
	Surface s;
	s.create(6, 4, kClut);
	// The ends are given in reverse and one lies outside: 8 to 3 is put in order and cut to 3 to
	// 5.
	s.hLine(8, 2, 3, 7);
	for (int x = 0; x < 6; ++x)
		EXPECT_EQ(s.getPixel(x, 2), x >= 3 ? 7u : 0u) << x;
	// A line above the surface must draw nothing, which the check of (0, 0) below confirms.
	s.hLine(0, -1, 5, 5);
	s.vLine(1, 10, -3, 4);
	for (int y = 0; y < 4; ++y)
		EXPECT_EQ(s.getPixel(1, y), 4u);
	EXPECT_EQ(s.getPixel(0, 0), 0u);
	s.free();
}

// 0x1212 consists of two equal bytes, so it can be filled bytewise, while 0x1234 needs a fill
// pixel by pixel. Both must give the same shape, cut to the surface.
TEST(SurfaceTest, fillRectUsesEitherFillAndClips) {
	for (uint32 color : {0x1212u, 0x1234u}) {
		Surface s;
		s.create(5, 3, kRGB565);
		s.fillRect(Rect(1, 1, 9, 9), color);
		EXPECT_EQ(s.getPixel(0, 0), 0u);
		EXPECT_EQ(s.getPixel(1, 1), color);
		EXPECT_EQ(s.getPixel(4, 2), color);
		// A rectangle entirely outside must leave the earlier fill alone; after clipping nothing
		// of it remains.
		s.fillRect(Rect(10, 10, 20, 20), 0xFFFF);
		EXPECT_EQ(s.getPixel(4, 2), color);
		s.free();
	}
	Surface s;
	s.create(2, 1, kRGBA);
	s.fillRect(s.getRect(), 0x01020304);
	EXPECT_EQ(s.getPixel(1, 0), 0x01020304u);
	s.free();
}

// Right and bottom are exclusive: the 1 x 1 frame sets exactly one pixel, and the frame (0, 0, 4,
// 3) has its last corner at (3, 2).
TEST(SurfaceTest, frameRectDrawsOutline) {
	Surface s;
	s.create(5, 5, kClut);
	s.frameRect(Rect(2, 2, 3, 3), 1);
	int set = 0;
	for (int y = 0; y < 5; ++y)
		for (int x = 0; x < 5; ++x)
			set += s.getPixel(x, y) != 0;
	EXPECT_EQ(set, 1);
	s.frameRect(Rect(0, 0, 4, 3), 2);
	EXPECT_EQ(s.getPixel(3, 2), 2u);
	EXPECT_EQ(s.getPixel(1, 1), 0u);
	s.free();
}

TEST(SurfaceTest, unsupportedPixelSizeStopsFills) {
	byte buffer[9] = {};
	Surface s;
	s.init(3, 1, 9, buffer, PixelFormat::createFormatRGB24());
	s.hLine(0, 5, 2, 1); // misses the surface: returns before the size check
	EXPECT_EXIT(s.fillRect(s.getRect(), 1), ::testing::ExitedWithCode(1), "");
	EXPECT_EXIT(s.vLine(0, 0, 0, 1), ::testing::ExitedWithCode(1), "");
}

TEST(SurfaceTest, moveScrollsRowsAndColumns) {
	NumberedSurface n(4, 10);
	// Arguments are dx, dy and the number of rows taking part. Moving down by 3 puts row 0 in row
	// 3 and row 6 in row 9. The vacated rows are not cleared, so row 2 keeps its own values.
	n.s.move(0, 3, 10);
	EXPECT_EQ(n.at(0, 3), 0x00);
	EXPECT_EQ(n.at(1, 9), 0x61);
	EXPECT_EQ(n.at(1, 2), 0x21); // untouched

	NumberedSurface m(4, 10);
	// A shift larger than the height leaves nothing to move, and the contents stay as they are.
	m.s.move(0, 12, 10);
	EXPECT_EQ(m.at(0, 9), 0x90);

	NumberedSurface d(4, 2);
	// Moving left by one makes each column take the value to its right.
	d.s.move(-1, 0, 2);
	EXPECT_EQ(d.at(0, 0), 0x01);
	EXPECT_EQ(d.at(2, 1), 0x13);
	EXPECT_EQ(d.at(3, 1), 0x13); // vacated column keeps its old value
}

TEST(SurfaceTest, flipsMirrorTheRectangle) {
	NumberedSurface n(5, 8);
	// Rows 2 to 5 swap in pairs, 2 with 5 and 3 with 4. The bottom edge is exclusive, and row 1
	// just above the rectangle must not change.
	n.s.flipVertical(Rect(0, 2, 5, 6));
	EXPECT_EQ(n.at(0, 2), 0x50);
	EXPECT_EQ(n.at(0, 3), 0x40);
	EXPECT_EQ(n.at(0, 4), 0x30);
	EXPECT_EQ(n.at(0, 5), 0x20);
	EXPECT_EQ(n.at(0, 1), 0x10);

	NumberedSurface h(5, 2);
	h.s.flipHorizontal(Rect(0, 0, 5, 1));
	EXPECT_EQ(h.at(0, 0), 0x04);
	EXPECT_EQ(h.at(2, 0), 0x02); // middle of an odd row stays
	EXPECT_EQ(h.at(4, 0), 0x00);
	EXPECT_EQ(h.at(0, 1), 0x10);

	// Four-byte pixels are swapped as units; reversing single bytes would turn the 3 into
	// 0x03000000.
	uint32 wide[3] = {1, 2, 3};
	Surface s;
	s.init(3, 1, 12, wide, kRGBA);
	s.flipHorizontal(Rect(0, 0, 3, 1));
	EXPECT_EQ(wide[0], 3u);
	EXPECT_EQ(wide[2], 1u);
}

// The result depends on the alpha values found: all 255 is opaque, a mix of 0 and 255 is binary,
// and a single value in between makes it full.
TEST(SurfaceTest, detectAlphaClassifiesPixels) {
	uint32 px[4];
	Surface s;
	s.init(2, 2, 8, px, kRGBA);
	for (uint32 &p : px)
		p = 0xFF000000u;
	EXPECT_EQ(s.detectAlpha(), Graphics::ALPHA_OPAQUE);
	px[1] = 0x00000000u;
	EXPECT_EQ(s.detectAlpha(), Graphics::ALPHA_BINARY);
	px[3] = 0x80000000u;
	EXPECT_EQ(s.detectAlpha(), Graphics::ALPHA_FULL);
	px[0] = 0x80000000u;
	EXPECT_EQ(s.detectAlpha(), Graphics::ALPHA_FULL);
	// The same bytes are read again through a format without alpha bits. What lies in the top byte
	// then no longer counts, and the surface is opaque.
	s.init(2, 2, 8, px, PixelFormat::createFormatRGBA32(false));
	EXPECT_EQ(s.detectAlpha(), Graphics::ALPHA_OPAQUE);
}

TEST(SurfaceTest, applyColorKeyAndSetAlphaWorkOnOwnPixels) {
	uint32 px[2] = {0xFF0000FFu, 0x8000FF00u}; // red opaque, green half
	Surface s;
	s.init(2, 1, 8, px, kRGBA);
	// The key match gets alpha 0 but keeps its colour bits. With the last argument true the other
	// pixels are forced to full alpha, so green goes from 0x80 to 0xFF.
	EXPECT_TRUE(s.applyColorKey(255, 0, 0, true));
	EXPECT_EQ(px[0], 0x000000FFu);
	EXPECT_EQ(px[1], 0xFF00FF00u);
	// The flag makes setAlpha pass over fully transparent pixels; otherwise the pixel just keyed
	// out would reappear at alpha 0x40.
	EXPECT_TRUE(s.setAlpha(0x40, true));
	EXPECT_EQ(px[0], 0x000000FFu);
	EXPECT_EQ(px[1], 0x4000FF00u);

	Surface noAlpha;
	noAlpha.init(2, 1, 8, px, PixelFormat::createFormatRGBA32(false));
	EXPECT_FALSE(noAlpha.applyColorKey(0, 0, 0));
	EXPECT_FALSE(noAlpha.setAlpha(0));
}

TEST(SurfaceTest, clipMovesSourceWithDestination) {
	Surface s;
	// Clipping uses only the surface's size, so a null pixel pointer is enough.
	s.init(10, 10, 10, nullptr, kClut);
	struct Case {
		Rect src, dst;
		byte flip;
		bool visible;
		Rect srcOut, dstOut;
	};
	// Whatever is cut from the destination is cut from the source as well. Three columns lost on
	// the left move the source to 3..10, but when mirrored they come off its right side, leaving
	// 0..7. A destination that merely touches an edge, starting at 10 or ending at 0, is not
	// visible.
	const Case cases[] = {
		{Rect(0, 0, 10, 5), Rect(-3, 0, 7, 5), 0, true, Rect(3, 0, 10, 5), Rect(0, 0, 7, 5)},
		{Rect(0, 0, 10, 5), Rect(-3, 0, 7, 5), 1, true, Rect(0, 0, 7, 5), Rect(0, 0, 7, 5)},
		{Rect(0, 0, 4, 4), Rect(8, 8, 12, 12), 0, true, Rect(0, 0, 2, 2), Rect(8, 8, 10, 10)},
		{Rect(0, 0, 4, 4), Rect(8, 8, 12, 12), 2, true, Rect(0, 2, 2, 4), Rect(8, 8, 10, 10)},
		{Rect(0, 0, 4, 4), Rect(10, 0, 14, 4), 0, false, Rect(), Rect()},
		{Rect(0, 0, 4, 4), Rect(-4, 0, 0, 4), 0, false, Rect(), Rect()},
	};
	for (const Case &c : cases) {
		// clip changes both rectangles in place, so it works on copies and the table stays
		// constant.
		Rect src = c.src, dst = c.dst;
		// The two sizes are the extents within which a mirrored source rectangle is reflected. The
		// vertical flip case has a source 4 high, so 5 - 1 = 4 is passed, and rows 0..2 become 4 -
		// 2 = 2 to 4 - 0 = 4.
		EXPECT_EQ(s.clip(src, dst, 10, 5 + (c.flip & 2 ? -1 : 0), c.flip), c.visible);
		if (c.visible) {
			EXPECT_EQ(src, c.srcOut) << src.left << "," << src.top << "," << src.right << "," << src.bottom;
			EXPECT_EQ(dst, c.dstOut);
		}
	}
}

} // namespace
