// Blended blits and fills of managed surfaces: clipping at every edge with
// the source following at sub-pixel precision, flips, the refused formats
// and colour modulations, the drawn rectangle, and the scaled and rotated
// copies with their palette and colour key.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "graphics/managed_surface.h"
#include "support/common/warning_capture.h"

namespace {

using Common::Point;
using Common::Rect;
using Graphics::ManagedSurface;
using Graphics::PixelFormat;

const PixelFormat kBlend = Graphics::BlendBlit::getSupportedPixelFormat();

uint32 blendRgba(uint32 r, uint32 g, uint32 b, uint32 a) { return r << 24 | g << 16 | b << 8 | a; }

const uint32 kBackground = blendRgba(1, 2, 3, 4);

// A blend-format surface of one colour that records the rectangles it is
// told of from now on.
class BlendCanvas : public ManagedSurface {
public:
	std::vector<Rect> dirty;
	BlendCanvas(int w, int h, uint32 colour = kBackground) : ManagedSurface(w, h, kBlend) {
		clear(colour);
		dirty.clear();
	}
	void addDirtyRect(const Rect &r) override { dirty.push_back(r); }
};

// Opaque pixels that carry their own column and row, so a copy shows where
// each destination pixel was read from.
void blendFillNumbered(ManagedSurface &s, int w, int h) {
	s.create((int16)w, (int16)h, kBlend);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			*(uint32 *)s.getBasePtr(x, y) = blendRgba(x, y, 0x5A, 255);
}

uint32 blendAt(const ManagedSurface &s, int x, int y) { return *(const uint32 *)s.getBasePtr(x, y); }

// The copies below use ALPHA_OPAQUE with the neutral tint: exact in every
// kernel set, so the pixels show the geometry alone.
TEST(ManagedBlendTest, leftEdgeCutStartsReadingInsideTheSource) {
	ManagedSurface src;
	blendFillNumbered(src, 100, 100);
	BlendCanvas dst(320, 200);
	dst.blendBlitFrom(src, Point(-30, 0), Graphics::FLIP_NONE, 0xFFFFFFFF, Graphics::BLEND_NORMAL,
	                  Graphics::ALPHA_OPAQUE);
	for (int x = 0; x < 71; ++x)
		ASSERT_EQ(blendAt(dst, x, 5), x < 70 ? blendRgba(x + 30, 5, 0x5A, 255) : kBackground) << x;
	ASSERT_EQ(dst.dirty.size(), 1u);
	EXPECT_EQ(dst.dirty[0], Rect(0, 0, 70, 100));
}

TEST(ManagedBlendTest, rightEdgeCutShortensTheSource) {
	ManagedSurface src;
	blendFillNumbered(src, 100, 100);
	BlendCanvas dst(320, 200);
	dst.blendBlitFrom(src, Point(250, 150), Graphics::FLIP_NONE, 0xFFFFFFFF, Graphics::BLEND_NORMAL,
	                  Graphics::ALPHA_OPAQUE);
	EXPECT_EQ(blendAt(dst, 249, 160), kBackground);
	EXPECT_EQ(blendAt(dst, 250, 150), blendRgba(0, 0, 0x5A, 255));
	EXPECT_EQ(blendAt(dst, 319, 199), blendRgba(69, 49, 0x5A, 255));
	ASSERT_EQ(dst.dirty.size(), 1u);
	EXPECT_EQ(dst.dirty[0], Rect(250, 150, 320, 200));
}

// A 50-pixel source doubled into 100 pixels at x = -3: the cut of three
// destination pixels is one and a half source pixels, so reading starts at
// source column 1 half a pixel in.
TEST(ManagedBlendTest, scaledLeftCutKeepsTheSubPixelOffset) {
	ManagedSurface src;
	blendFillNumbered(src, 50, 2);
	BlendCanvas dst(120, 4);
	dst.blendBlitFrom(src, Rect(0, 0, 50, 2), Rect(-3, 0, 97, 4), Graphics::FLIP_NONE, 0xFFFFFFFF,
	                  Graphics::BLEND_NORMAL, Graphics::ALPHA_OPAQUE);
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 98; ++x)
			ASSERT_EQ(blendAt(dst, x, y), x < 97 ? blendRgba((x + 3) / 2, y / 2, 0x5A, 255) : kBackground) << x << "," << y;
	ASSERT_EQ(dst.dirty.size(), 1u);
	EXPECT_EQ(dst.dirty[0], Rect(0, 0, 97, 4));
}

TEST(ManagedBlendTest, wholeSourceStretchesOverTheWholeDestination) {
	ManagedSurface src;
	blendFillNumbered(src, 4, 2);
	ManagedSurface dst(8, 6, kBlend);
	dst.blendBlitFrom(src, Graphics::FLIP_NONE, 0xFFFFFFFF, Graphics::BLEND_NORMAL, Graphics::ALPHA_OPAQUE);
	for (int y = 0; y < 6; ++y)
		for (int x = 0; x < 8; ++x)
			ASSERT_EQ(blendAt(dst, x, y), blendRgba(x / 2, y * Graphics::BlendBlit::getScaleFactor(2, 6) / 256, 0x5A, 255))
			    << x << "," << y;
}

TEST(ManagedBlendTest, flipsMirrorTheWholeSource) {
	ManagedSurface src;
	blendFillNumbered(src, 5, 3);
	for (int flip = 1; flip <= 3; ++flip) {
		ManagedSurface dst(5, 3, kBlend);
		dst.blendBlitFrom(src, Point(0, 0), flip, 0xFFFFFFFF, Graphics::BLEND_NORMAL, Graphics::ALPHA_OPAQUE);
		for (int y = 0; y < 3; ++y)
			for (int x = 0; x < 5; ++x)
				ASSERT_EQ(blendAt(dst, x, y), blendRgba((flip & 1) ? 4 - x : x, (flip & 2) ? 2 - y : y, 0x5A, 255))
				    << "flip " << flip << " at " << x << "," << y;
	}
}

// A clipped blit draws exactly the part of the unclipped picture that lies
// on the destination: the same placement on a surface with a wide margin is
// the reference. Random sizes, positions, steps and flips (fixed seed); an
// exactly sized source lets the sanitizer catch any read outside it. A
// mirrored axis that is also scaled starts its walk from an offset rounded
// afresh after the cut, so there the clipped picture may sit a source pixel
// or two off; only its extent is compared.
TEST(ManagedBlendTest, clippedBlitsShowTheVisiblePartOfTheWholePicture) {
	std::mt19937 rng(4112); // fixed seed: every run draws the same placements
	const int kMargin = 120;
	for (int round = 0; round < 300; ++round) {
		const int sw = 1 + rng() % 40, sh = 1 + rng() % 30;
		const int dw = 1 + rng() % 60, dh = 1 + rng() % 40;
		const int x = (int)(rng() % 90) - 45, y = (int)(rng() % 70) - 35;
		const int flip = rng() % 4;
		ManagedSurface src;
		blendFillNumbered(src, sw, sh);
		ManagedSurface dst(40, 30, kBlend), whole(40 + 2 * kMargin, 30 + 2 * kMargin, kBlend);
		dst.clear(kBackground);
		whole.clear(kBackground);
		const Rect srcRect(0, 0, (int16)sw, (int16)sh);
		dst.blendBlitFrom(src, srcRect, Rect(x, y, x + dw, y + dh), flip, 0xFFFFFFFF, Graphics::BLEND_NORMAL,
		                  Graphics::ALPHA_OPAQUE);
		whole.blendBlitFrom(src, srcRect, Rect(x + kMargin, y + kMargin, x + kMargin + dw, y + kMargin + dh), flip,
		                    0xFFFFFFFF, Graphics::BLEND_NORMAL, Graphics::ALPHA_OPAQUE);
		const bool exact = !((flip & 1) && dw != sw) && !((flip & 2) && dh != sh);
		for (int py = 0; py < 30; ++py)
			for (int px = 0; px < 40; ++px)
				ASSERT_EQ(exact ? blendAt(dst, px, py) : blendAt(dst, px, py) == kBackground,
				          exact ? blendAt(whole, px + kMargin, py + kMargin) : blendAt(whole, px + kMargin, py + kMargin) == kBackground)
				    << "source " << sw << "x" << sh << " into " << dw << "x" << dh << " at " << x << "," << y
				    << " flip " << flip << ", pixel " << px << "," << py;
	}
}

TEST(ManagedBlendTest, transparentModulationDrawsNothing) {
	ManagedSurface src;
	blendFillNumbered(src, 4, 4);
	BlendCanvas dst(4, 4);
	dst.blendBlitFrom(src, Point(0, 0), Graphics::FLIP_NONE, 0xFFFFFF00);
	EXPECT_TRUE(dst.dirty.empty());
	EXPECT_EQ(blendAt(dst, 1, 1), kBackground);
	EXPECT_EQ(src.blendBlitTo(dst, 0, 0, Graphics::FLIP_NONE, nullptr, 0xFFFFFF00), Rect());
	EXPECT_EQ(blendAt(dst, 1, 1), kBackground);
}

TEST(ManagedBlendTest, otherFormatsAreRefusedWithAWarning) {
	kestrin::test::WarningCapture capture;
	ManagedSurface clut(4, 4), rgba32;
	blendFillNumbered(rgba32, 4, 4);
	clut.clear(7);
	ManagedSurface target(4, 4, kBlend);
	target.clear(kBackground);

	target.blendBlitFrom(clut);
	clut.blendBlitFrom(rgba32);
	EXPECT_EQ(clut.blendBlitTo(target), Rect());
	EXPECT_EQ(rgba32.blendBlitTo(clut), Rect());
	clut.blendFillRect(Rect(0, 0, 2, 2), blendRgba(1, 1, 1, 128), Graphics::BLEND_NORMAL);

	EXPECT_EQ(capture.warnings(), (std::vector<std::string>{"ManagedSurface::blendBlitFrom only accepts RGBA32!",
	                                                "ManagedSurface::blendBlitFrom only accepts RGBA32!",
	                                                "ManagedSurface::blendBlitTo only accepts RGBA32!",
	                                                "ManagedSurface::blendBlitTo only accepts RGBA32!",
	                                                "ManagedSurface::blendFillRect only accepts RGBA32!"}));
	EXPECT_EQ(blendAt(target, 0, 0), kBackground);
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 4; ++x)
			ASSERT_EQ(*(const byte *)clut.getBasePtr(x, y), 7);
	EXPECT_TRUE(ManagedSurface::isBlendBlitPixelFormatSupported(kBlend, kBlend));
	EXPECT_FALSE(ManagedSurface::isBlendBlitPixelFormatSupported(kBlend, PixelFormat::createFormatARGB32()));
	EXPECT_FALSE(ManagedSurface::isBlendBlitPixelFormatSupported(PixelFormat::createFormatCLUT8(), kBlend));
}

TEST(ManagedBlendTest, blendBlitToAnswersTheDrawnSizeAndLeavesTheTargetUnreported) {
	ManagedSurface src;
	blendFillNumbered(src, 10, 10);
	BlendCanvas target(12, 12);
	const Rect part(2, 3, 6, 5);
	// A 4 × 2 part doubled to 8 × 4 at (6, 10): cut to 6 × 2 by the target.
	EXPECT_EQ(src.blendBlitTo(target, 6, 10, Graphics::FLIP_NONE, &part, 0xFFFFFFFF, 8, 4, Graphics::BLEND_NORMAL,
	                          Graphics::ALPHA_OPAQUE),
	          Rect(0, 0, 6, 2));
	EXPECT_TRUE(target.dirty.empty());
	for (int y = 10; y < 12; ++y)
		for (int x = 0; x < 12; ++x)
			ASSERT_EQ(blendAt(target, x, y), x < 6 ? kBackground : blendRgba(2 + (x - 6) / 2, 3 + (y - 10) / 2, 0x5A, 255))
			    << x << "," << y;
	EXPECT_EQ(blendAt(target, 6, 9), kBackground);
	// Wholly outside: nothing drawn.
	EXPECT_EQ(src.blendBlitTo(*target.surfacePtr(), 12, 0), Rect());
	EXPECT_EQ(src.blendBlitTo(*target.surfacePtr(), -10, 0), Rect());
	// The whole source at its own size.
	EXPECT_EQ(src.blendBlitTo(*target.surfacePtr(), 1, 1, Graphics::FLIP_NONE, nullptr, 0xFFFFFFFF, -1, -1,
	                          Graphics::BLEND_NORMAL, Graphics::ALPHA_OPAQUE),
	          Rect(0, 0, 10, 10));
	EXPECT_EQ(blendAt(target, 10, 10), blendRgba(9, 9, 0x5A, 255));
}

TEST(ManagedBlendTest, opaqueNormalFillIsAPlainFill) {
	BlendCanvas dst(6, 4);
	const uint32 colour = blendRgba(255, 255, 255, 255);
	dst.blendFillRect(Rect(-2, 1, 3, 9), colour, Graphics::BLEND_NORMAL);
	// The blend formula would give 254; the plain fill writes the colour itself.
	EXPECT_EQ(blendAt(dst, 0, 1), colour);
	EXPECT_EQ(blendAt(dst, 2, 3), colour);
	EXPECT_EQ(blendAt(dst, 3, 1), kBackground);
	EXPECT_EQ(blendAt(dst, 0, 0), kBackground);
	ASSERT_EQ(dst.dirty.size(), 1u);
	EXPECT_EQ(dst.dirty[0], Rect(-2, 1, 3, 9));
}

TEST(ManagedBlendTest, translucentFillBlendsInsideTheClippedRectangle) {
	BlendCanvas dst(6, 4, blendRgba(0, 0, 0, 255));
	dst.blendFillRect(Rect(4, -1, 9, 2), blendRgba(200, 100, 0, 128), Graphics::BLEND_NORMAL);
	// k = 127: ((127 × 0) >> 8) + ((t × 128 × 255) >> 16).
	EXPECT_EQ(blendAt(dst, 4, 0), blendRgba(99, 49, 0, 255));
	EXPECT_EQ(blendAt(dst, 5, 1), blendRgba(99, 49, 0, 255));
	EXPECT_EQ(blendAt(dst, 3, 0), blendRgba(0, 0, 0, 255));
	EXPECT_EQ(blendAt(dst, 4, 2), blendRgba(0, 0, 0, 255));
	ASSERT_EQ(dst.dirty.size(), 1u);
	EXPECT_EQ(dst.dirty[0], Rect(4, 0, 6, 2));
	// A colour of alpha 0 and a rectangle wholly outside do nothing.
	dst.blendFillRect(Rect(0, 0, 6, 4), blendRgba(200, 100, 0, 0), Graphics::BLEND_ADDITIVE);
	dst.blendFillRect(Rect(10, 10, 12, 12), blendRgba(200, 100, 0, 128), Graphics::BLEND_ADDITIVE);
	EXPECT_EQ(blendAt(dst, 0, 0), blendRgba(0, 0, 0, 255));
}

ManagedSurface palettedSurface() {
	ManagedSurface s(3, 2);
	for (int y = 0; y < 2; ++y)
		for (int x = 0; x < 3; ++x)
			*(byte *)s.getBasePtr(x, y) = (byte)(y * 3 + x + 1);
	const byte colours[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
	s.setPalette(colours, 0, 3);
	s.setTransparentColor(5);
	return s;
}

void expectSameLook(const ManagedSurface &copy, const ManagedSurface &original) {
	EXPECT_TRUE(copy.hasTransparentColor());
	EXPECT_EQ(copy.getTransparentColor(), original.getTransparentColor());
	ASSERT_TRUE(copy.hasPalette());
	ASSERT_EQ(copy.getPalette()->size(), original.getPalette()->size());
	EXPECT_EQ(0, memcmp(copy.getPalette()->data(), original.getPalette()->data(), original.getPalette()->size() * 3));
}

TEST(ManagedBlendTest, scaledCopyKeepsPaletteAndKey) {
	const ManagedSurface s = palettedSurface();
	ManagedSurface *doubled = s.scale(6, 4, false, Graphics::FLIP_H);
	ASSERT_EQ(doubled->w, 6);
	ASSERT_EQ(doubled->h, 4);
	EXPECT_EQ(doubled->format, s.format);
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 6; ++x)
			ASSERT_EQ(*(const byte *)doubled->getBasePtr(x, y), (byte)((y / 2) * 3 + (5 - x) / 2 + 1)) << x << "," << y;
	expectSameLook(*doubled, s);
	delete doubled;

	ManagedSurface plain(2, 2, kBlend);
	ManagedSurface *filtered = plain.scale(4, 4, true);
	EXPECT_FALSE(filtered->hasPalette());
	EXPECT_FALSE(filtered->hasTransparentColor());
	delete filtered;
}

TEST(ManagedBlendTest, rotatedCopyMatchesThePlainSurfaceRotation) {
	const ManagedSurface s = palettedSurface();
	const Graphics::TransformStruct quarter(100, 100, 90);
	ManagedSurface *turned = s.rotoscale(quarter);
	Graphics::Surface *reference = s.rawSurface().rotoscale(quarter);
	ASSERT_EQ(turned->w, reference->w);
	ASSERT_EQ(turned->h, reference->h);
	for (int y = 0; y < turned->h; ++y)
		EXPECT_EQ(0, memcmp(turned->getBasePtr(0, y), reference->getBasePtr(0, y), turned->w)) << y;
	expectSameLook(*turned, s);
	reference->free();
	delete reference;
	delete turned;
}

} // namespace
