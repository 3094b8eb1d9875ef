// Blits into managed surfaces: clipping and dirty reports, colour keys of
// managed sources, masks, palette mapping, flips, scaling and blending.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "common/fatal.h"
#include "graphics/managed_surface.h"
#include "support/common/warning_capture.h"
#include "support/graphics/pixel_formats.h"

namespace {

using Common::Point;
using Common::Rect;
using Graphics::ManagedSurface;
using Graphics::Palette;
using Graphics::PixelFormat;

using kestrin::test::kRGBA;

// Overrides addDirtyRect without calling the base version, so reports are collected in call order
// and go no further.
class RecordingSurface : public ManagedSurface {
public:
	using ManagedSurface::ManagedSurface;
	std::vector<Rect> dirty;
	void addDirtyRect(const Rect &r) override { dirty.push_back(r); }
};

// Reads a single byte, so it suits 1-byte-per-pixel surfaces; wider formats in these tests cast
// the pointer themselves. It does no bounds check, so x and y must lie inside the surface.
byte at(const ManagedSurface &s, int x, int y) { return *(const byte *)s.getBasePtr(x, y); }

// A w x h 8-bit source whose pixel (x, y) is y * 16 + x + 1 (never 0).
void fillNumbered(ManagedSurface &s, int w, int h) {
	// Allocates the pixels before the loop writes them. The cast below keeps the low byte, so
	// values repeat in larger sources: with w above 16, (16, 0) and (0, 1) both hold 17.
	s.create((int16)w, (int16)h);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			*(byte *)s.getBasePtr(x, y) = (byte)(y * 16 + x + 1);
}

TEST(ManagedBlitTest, blitFromClipsLeftEdgeAndReportsUnclippedRect) {
	ManagedSurface src;
	fillNumbered(src, 10, 10);
	RecordingSurface dst;
	dst.create(320, 200);
	// create() reports the whole surface as dirty; dropping that entry lets the size check below
	// count the blit's report alone.
	dst.dirty.clear();
	// With x = -3, source columns 0 to 2 fall off the left edge and columns 3 to 9 land on x = 0
	// to 6. Column 7 is therefore the first one the blit must leave at 0.
	dst.blitFrom(src, Point(-3, 5));
	for (int y = 0; y < 10; ++y) {
		for (int x = 0; x < 7; ++x)
			EXPECT_EQ(at(dst, x, y + 5), at(src, x + 3, y));
		EXPECT_EQ(at(dst, 7, y + 5), 0);
	}
	ASSERT_EQ(dst.dirty.size(), 1u);
	// The report covers the full 10 x 10 source at its requested position: right = -3 + 10 = 7,
	// bottom = 5 + 10 = 15. The left edge stays negative although drawing was clipped.
	EXPECT_EQ(dst.dirty[0], Rect(-3, 5, 7, 15));
}

TEST(ManagedBlitTest, blitFromManagedSourceWithKeySkipsKeyedPixels) {
	ManagedSurface src(2, 1);
	*(byte *)src.getBasePtr(1, 0) = 4;
	// Pixel (0, 0) still holds the 0 it was created with, so it matches this key, while the 4 next
	// to it does not.
	src.setTransparentColor(0);
	ManagedSurface dst(2, 1);
	// A background of 9 differs from both source values, so a skipped pixel can be told from one
	// that was drawn.
	dst.clear(9);
	dst.blitFrom(src);
	EXPECT_EQ(at(dst, 0, 0), 9);
	EXPECT_EQ(at(dst, 1, 0), 4);
}

TEST(ManagedBlitTest, transBlitKeySubstitutionByForm) {
	// Source transparent colour 5; pixel values 0 and 5.
	ManagedSurface src(2, 1);
	*(byte *)src.getBasePtr(1, 0) = 5;
	src.setTransparentColor(5);
	struct Case {
		const char *form;
		uint32 key;
		int expect0, expect1; // destination after the blit, starting at 9
	};
	// Shows which key argument makes each form use the source's own key, 5. "rect+pos" does so for
	// 0, so the 0 pixel is drawn and the 5 is skipped. The other three take 0 literally, skipping
	// the 0 pixel and drawing the 5, and fall back to the source's key when given 0xFFFFFFFF.
	const Case cases[] = {
		{"rect+pos", 0, 0, 9},
		{"pos", 0, 9, 5},
		{"rect+rect", 0, 9, 5},
		{"whole", 0, 9, 5},
		{"pos", 0xFFFFFFFF, 0, 9},
		{"rect+rect", 0xFFFFFFFF, 0, 9},
		{"whole", 0xFFFFFFFF, 0, 9},
	};
	for (const Case &c : cases) {
		// Each case needs a fresh destination, since pixels left by an earlier case would hide a
		// wrongly skipped one.
		ManagedSurface dst(2, 1);
		dst.clear(9);
		// Converted to std::string because == between two char pointers would compare addresses,
		// not text.
		const std::string form = c.form;
		if (form == "rect+pos")
			dst.transBlitFrom(src, src.getBounds(), Point(0, 0), c.key);
		else if (form == "pos")
			dst.transBlitFrom(src, Point(0, 0), c.key);
		else if (form == "rect+rect")
			dst.transBlitFrom(src, src.getBounds(), dst.getBounds(), c.key);
		else
			dst.transBlitFrom(src, c.key);
		EXPECT_EQ(at(dst, 0, 0), c.expect0) << c.form << " " << c.key;
		EXPECT_EQ(at(dst, 1, 0), c.expect1) << c.form << " " << c.key;
	}
}

TEST(ManagedBlitTest, transBlitTranslatesIndicesOnlyBetweenManagedPalettes) {
	// Three entries: black, (10, 20, 30) and a red of 250. The destination palette shares the
	// first two, has blue at index 2 and a slightly different red at index 3.
	const byte srcPal[] = {0, 0, 0, 10, 20, 30, 250, 0, 0};
	const byte dstPal[] = {0, 0, 0, 10, 20, 30, 0, 0, 255, 255, 0, 0};
	ManagedSurface src(3, 1);
	src.setPalette(srcPal, 0, 3);
	for (int x = 0; x < 3; ++x)
		*(byte *)src.getBasePtr(x, 0) = (byte)x;

	ManagedSurface dst(3, 1);
	dst.setPalette(dstPal, 0, 4);
	// 7 is not an expected result of any pixel, so a pixel that was not written would show.
	dst.clear(7);
	// The source has no transparent colour set, so this key leaves nothing out and even index 0 is
	// drawn over the 7.
	dst.transBlitFrom(src, 0xFFFFFFFF);
	EXPECT_EQ(at(dst, 0, 0), 0);
	EXPECT_EQ(at(dst, 1, 0), 1); // same colour, same index
	EXPECT_EQ(at(dst, 2, 0), 3); // nearest colour: the red at index 3

	// A plain source is never translated.
	ManagedSurface plainDst(3, 1);
	plainDst.setPalette(dstPal, 0, 4);
	// Both surfaces have palettes here too, and the source's is even passed along, but the source
	// arrives as a raw surface. Index 2 is copied as it is, although it means red in one palette
	// and blue in the other.
	plainDst.transBlitFrom(src.rawSurface(), 0xFF, false, 0xFF, src.getPalette());
	EXPECT_EQ(at(plainDst, 2, 0), 2);
}

TEST(ManagedBlitTest, wholeSourceTransBlitStretches) {
	ManagedSurface src;
	fillNumbered(src, 160, 100);
	ManagedSurface dst(320, 200);
	// No destination rectangle is given, so 160 x 100 pixels are stretched over the full 320 x 200
	// and each source pixel covers a 2 x 2 block.
	dst.transBlitFrom(src.rawSurface(), 0xFFFF);
	// Mixes even and odd coordinates with two opposite corners. For example, (100, 51) must show
	// source pixel (50, 25), and (319, 199) the last one, (159, 99).
	for (const Point p : {Point(0, 0), Point(1, 1), Point(2, 0), Point(319, 199), Point(100, 51)})
		EXPECT_EQ(at(dst, p.x, p.y), at(src, p.x / 2, p.y / 2)) << p.x << "," << p.y;
}

TEST(ManagedBlitTest, transBlitFlippedMirrorsPartOfSource) {
	ManagedSurface src;
	fillNumbered(src, 6, 2);
	ManagedSurface dst(3, 1);
	// The rectangle picks columns 2 to 4 of row 1, holding 19, 20 and 21. Mirroring happens within
	// that part, not within the whole 6-pixel row, so the destination reads 21, 20, 19.
	dst.transBlitFrom(src, Rect(2, 1, 5, 2), Point(0, 0), 0xFFFF, true);
	EXPECT_EQ(at(dst, 0, 0), at(src, 4, 1));
	EXPECT_EQ(at(dst, 1, 0), at(src, 3, 1));
	EXPECT_EQ(at(dst, 2, 0), at(src, 2, 1));
}

TEST(ManagedBlitTest, transBlitBlendsWithGlobalAlpha) {
	ManagedSurface src(1, 1, kRGBA);
	*(uint32 *)src.getBasePtr(0, 0) = kRGBA.ARGBToColor(255, 255, 0, 0);
	ManagedSurface dst(1, 1, kRGBA);
	*(uint32 *)dst.getBasePtr(0, 0) = kRGBA.ARGBToColor(255, 0, 0, 0);
	// The arguments after the position are key 0, no flip and a global alpha of 128. The source
	// pixel is opaque, so its packed value is not 0 and the key does not drop it. Red 255 over
	// black at 128 of 255 gives 128, and the destination stays opaque.
	dst.transBlitFrom(src, Point(0, 0), 0, false, 128);
	uint8 a, r, g, b;
	kRGBA.colorToARGB(*(uint32 *)dst.getBasePtr(0, 0), a, r, g, b);
	EXPECT_EQ(r, 128);
	EXPECT_EQ(a, 255);
}

TEST(ManagedBlitTest, simpleBlitAlphaZeroAndOffSurfaceReportNothing) {
	ManagedSurface src;
	fillNumbered(src, 4, 4);
	RecordingSurface dst;
	dst.create(8, 8);
	dst.dirty.clear();
	// Three blits that draw nothing: alpha 0, a position just past the right edge (x = 8 on a
	// width of 8), and one ending exactly at the left edge (-4 + 4 = 0).
	dst.simpleBlitFrom(src, 0, false, 0);
	dst.simpleBlitFrom(src, Point(8, 0));
	dst.simpleBlitFrom(src, Point(-4, 0));
	EXPECT_TRUE(dst.dirty.empty());
	EXPECT_EQ(at(dst, 0, 0), 0);
	dst.simpleBlitFrom(src, Point(6, 6));
	ASSERT_EQ(dst.dirty.size(), 1u);
	// Here the report is clipped, unlike that of blitFrom: 4 x 4 pixels at (6, 6) would end at 10,
	// but the rectangle stops at 8. Destination (7, 7) is source (1, 1).
	EXPECT_EQ(dst.dirty[0], Rect(6, 6, 8, 8));
	EXPECT_EQ(at(dst, 7, 7), at(src, 1, 1));
}

TEST(ManagedBlitTest, simpleBlitMapsPaletteAndFlips) {
	ManagedSurface src(2, 2);
	// Index 1 is red, 2 green and 3 blue. Source pixel (1, 1) is never written below, so it keeps
	// index 0, black.
	const byte pal[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
	src.setPalette(pal, 0, 4);
	*(byte *)src.getBasePtr(0, 0) = 1;
	*(byte *)src.getBasePtr(1, 0) = 2;
	*(byte *)src.getBasePtr(0, 1) = 3;
	ManagedSurface dst(2, 2, kRGBA);
	dst.simpleBlitFrom(src);
	EXPECT_EQ(*(uint32 *)dst.getBasePtr(0, 0), kRGBA.RGBToColor(255, 0, 0));
	EXPECT_EQ(*(uint32 *)dst.getBasePtr(0, 1), kRGBA.RGBToColor(0, 0, 255));

	// Flipping both ways sends (x, y) to (1 - x, 1 - y): red moves from (0, 0) to (1, 1), green
	// from (1, 0) to (0, 1) and blue from (0, 1) to (1, 0).
	dst.simpleBlitFrom(src, Graphics::FLIP_HV);
	EXPECT_EQ(*(uint32 *)dst.getBasePtr(1, 1), kRGBA.RGBToColor(255, 0, 0));
	EXPECT_EQ(*(uint32 *)dst.getBasePtr(0, 1), kRGBA.RGBToColor(0, 255, 0));
	EXPECT_EQ(*(uint32 *)dst.getBasePtr(1, 0), kRGBA.RGBToColor(0, 0, 255));

	// The source's colour key (index 0) leaves the destination alone.
	src.setTransparentColor(0);
	// A filler that matches none of the palette colours, so an untouched pixel stands out. The key
	// is compared with the source's index, not with the converted colour.
	dst.clear(0x12345678);
	dst.simpleBlitFrom(src);
	EXPECT_EQ(*(uint32 *)dst.getBasePtr(1, 1), 0x12345678u);
	EXPECT_EQ(*(uint32 *)dst.getBasePtr(1, 0), kRGBA.RGBToColor(0, 255, 0));
}

TEST(ManagedBlitTest, maskBlitDrawsWhereMaskIsSet) {
	ManagedSurface src;
	fillNumbered(src, 3, 1);
	ManagedSurface mask(3, 1);
	*(byte *)mask.getBasePtr(1, 0) = 1;
	ManagedSurface dst(3, 1);
	dst.clear(9);
	// Mask pixels 0 and 2 are still zero from creation, so just the middle pixel is drawn and its
	// neighbours keep the 9.
	dst.maskBlitFrom(src, mask);
	EXPECT_EQ(at(dst, 0, 0), 9);
	EXPECT_EQ(at(dst, 1, 0), at(src, 1, 0));
	EXPECT_EQ(at(dst, 2, 0), 9);
}

TEST(ManagedBlitTest, maskOfAnotherSizeStops) {
	// The statement runs in a child process, because the error ends the process with code 1. The
	// log watcher is installed inside it so the message reaches the output the pattern is matched
	// against, and it does not affect the other tests.
	EXPECT_EXIT(
		{
			Common::setLogWatcher(kestrin::test::printLogMessage);
			ManagedSurface src(3, 1);
			ManagedSurface mask(2, 1);
			ManagedSurface dst(3, 1);
			dst.maskBlitFrom(src, mask);
		},
		::testing::ExitedWithCode(1), "^Surface::maskBlitFrom: mask dimensions do not match src!\n$");
}

TEST(ManagedBlitTest, transBlitRefusesThreeBytePixels) {
	// The source's 3-byte format alone is enough to stop the blit; the destination has the default
	// 1-byte format.
	EXPECT_EXIT(
		{
			Common::setLogWatcher(kestrin::test::printLogMessage);
			ManagedSurface src(1, 1, PixelFormat::createFormatRGB24());
			ManagedSurface dst(1, 1);
			dst.transBlitFrom(src);
		},
		::testing::ExitedWithCode(1), "^Surface::transBlitFrom: bytesPerPixel must be 1, 2, or 4!\n$");
}

TEST(ManagedBlitTest, blitFromScalesConvertsAndBlends) {
	// 2 x 1 RGBA source: opaque red, half-transparent blue.
	ManagedSurface src(2, 1, kRGBA);
	*(uint32 *)src.getBasePtr(0, 0) = kRGBA.ARGBToColor(255, 255, 0, 0);
	*(uint32 *)src.getBasePtr(1, 0) = kRGBA.ARGBToColor(128, 0, 0, 255);
	// The arguments are bytes per pixel, then bits for R, G, B, A, then their shifts. There are no
	// alpha bits, so the source's alpha can act through blending but is not stored.
	const PixelFormat rgb565(2, 5, 6, 5, 0, 11, 5, 0, 0);
	ManagedSurface dst(4, 2, rgb565);
	dst.clear(rgb565.RGBToColor(0, 255, 0));
	// Doubling both directions makes each source pixel a 2 x 2 block: red fills columns 0 and 1,
	// the blended blue columns 2 and 3.
	dst.blitFrom(src, src.getBounds(), Rect(0, 0, 4, 2));
	auto pixel = [&](int x, int y) { return *(const uint16 *)dst.getBasePtr(x, y); };
	// Full red packs to 31 << 11 = 0xF800; being opaque, it replaces the green completely.
	EXPECT_EQ(pixel(0, 0), 0xF800);
	EXPECT_EQ(pixel(1, 1), 0xF800);
	// Blend over opaque green: ((255 - 128) * 255) * 0x10201 >> 24 = 127 green, 128 blue.
	EXPECT_EQ(pixel(2, 0), rgb565.RGBToColor(0, 127, 128));
	// In 565 the blend packs to 127 >> 2 = 31 for green and 128 >> 3 = 16 for blue, that is
	// 0x03F0. Both rows are sampled to cover the vertical doubling.
	EXPECT_EQ(pixel(3, 1), rgb565.RGBToColor(0, 127, 128));
}

} // namespace
