// Managed surfaces: ownership states, sub-surfaces and their dirty-rectangle
// reports, copies and moves, palettes and the transparent colour.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "graphics/managed_surface.h"

namespace {

using Common::Point;
using Common::Rect;
using Graphics::ManagedSurface;
using Graphics::PixelFormat;

// Records the rectangles reported to it, as the sprite surfaces do.
class ForwardingSurface : public ManagedSurface {
public:
	using ManagedSurface::ManagedSurface;
	std::vector<Rect> dirty;
	// Records first, then calls the base so that its own handling of the report still runs.
	void addDirtyRect(const Rect &r) override {
		dirty.push_back(r);
		ManagedSurface::addDirtyRect(r);
	}
};

TEST(ManagedSurfaceTest, defaultIsEmptyAndClearDoesNothing) {
	ForwardingSurface s;
	EXPECT_TRUE(s.empty());
	// With no pixels there is nothing to fill, and clear() must not report a dirty rectangle
	// either.
	s.clear(5);
	EXPECT_TRUE(s.dirty.empty());
}

TEST(ManagedSurfaceTest, createOwnsZeroedClutPixels) {
	ForwardingSurface s;
	s.create(320, 200);
	EXPECT_EQ(s.pitch, 320);
	EXPECT_TRUE(s.format.isCLUT8());
	EXPECT_TRUE(s.isOwningPixels());
	const byte *p = (const byte *)s.getPixels();
	int nonZero = 0;
	// 64000 is 320 * 200; the flat walk over the buffer works because the pitch equals the width,
	// leaving no gaps between rows.
	for (int i = 0; i < 64000; ++i)
		nonZero += p[i] != 0;
	EXPECT_EQ(nonZero, 0);
	ASSERT_EQ(s.dirty.size(), 1u);
	EXPECT_EQ(s.dirty[0], Rect(0, 0, 320, 200));

	// A format with alpha is cleared first: one report from clear, one from markAllDirty.
	ForwardingSurface a;
	a.create(4, 4, PixelFormat::createFormatRGBA32());
	EXPECT_EQ(a.dirty.size(), 2u);
}

TEST(ManagedSurfaceTest, referencesReachTheInnerSurface) {
	ManagedSurface s(8, 6);
	EXPECT_EQ(s.w, 8);
	// w is a reference to the inner surface's field, so a write through it shows at once in
	// rawSurface() and surfacePtr().
	s.w = 4;
	EXPECT_EQ(s.rawSurface().w, 4);
	EXPECT_EQ(s.surfacePtr()->w, 4);
	// Puts the width back so that it again describes the pixels that were allocated.
	s.w = 8;
}

TEST(ManagedSurfaceTest, freeOfBorrowedBufferLeavesItAlone) {
	// Declared outside the inner block so it outlives the surface. The last check then proves that
	// neither free() nor the destructor touched the memory.
	std::vector<byte> buffer(16, 0x5A);
	{
		ManagedSurface s;
		// setPixels() takes just a pointer and makes the surface a borrower, so width, height and
		// pitch have to be set by hand.
		s.setPixels(buffer.data());
		s.w = 4;
		s.h = 4;
		s.pitch = 4;
		EXPECT_FALSE(s.isOwningPixels());
		s.free();
		EXPECT_TRUE(s.empty());
		EXPECT_EQ(s.w, 4); // only the pointer is forgotten
	}
	EXPECT_EQ(buffer[0], 0x5A);
}

TEST(ManagedSurfaceTest, subSurfaceViewsOwnerAndForwardsDirtyRects) {
	ForwardingSurface owner;
	owner.create(100, 100);
	owner.dirty.clear();
	{
		// The view is 40 - 10 = 30 wide and 60 - 20 = 40 high and starts at the owner's pixel (10,
		// 20). Creating it changes no pixels, so the owner gets no report.
		ManagedSurface sub(owner, Rect(10, 20, 40, 60));
		EXPECT_EQ(sub.w, 30);
		EXPECT_EQ(sub.h, 40);
		EXPECT_EQ(sub.getPixels(), owner.getBasePtr(10, 20));
		EXPECT_TRUE(owner.dirty.empty());

		// The rectangle is first clipped to the 30 x 40 view, giving (25, 35, 30, 40), then moved
		// by the view's origin (10, 20) to (35, 55, 40, 60) in the owner.
		sub.addDirtyRect(Rect(25, 35, 50, 60));
		ASSERT_EQ(owner.dirty.size(), 1u);
		EXPECT_EQ(owner.dirty[0], Rect(35, 55, 40, 60));

		// Drawing through the view writes the owner's pixels: (1, 0) here is (11, 20) there. The
		// report takes the same path and arrives shifted by (10, 20).
		sub.fillRect(Rect(0, 0, 2, 1), 9);
		EXPECT_EQ(*(byte *)owner.getBasePtr(11, 20), 9);
		EXPECT_EQ(owner.dirty.back(), Rect(10, 20, 12, 21));
	}
	// The sub-surface's destructor left the owner's pixels intact.
	EXPECT_EQ(*(byte *)owner.getBasePtr(10, 20), 9);
}

TEST(ManagedSurfaceTest, copiesShareOrDuplicateByOwnership) {
	ManagedSurface owning(4, 2);
	*(byte *)owning.getBasePtr(1, 1) = 3;
	owning.setTransparentColor(3);
	ManagedSurface copy;
	// Assigning from a surface that owns its pixels duplicates them, and the transparent colour
	// comes along.
	copy = owning;
	EXPECT_NE(copy.getPixels(), owning.getPixels());
	EXPECT_EQ(*(byte *)copy.getBasePtr(1, 1), 3);
	EXPECT_TRUE(copy.hasTransparentColor());
	EXPECT_TRUE(copy.isOwningPixels());

	ManagedSurface sub(owning, Rect(1, 0, 3, 2));
	ManagedSurface view;
	// Assigning from a view instead gives a second view: same pixels, same owner and the owner's
	// pitch of 4. It must not outlive the owner, because it holds no pixels of its own.
	view = sub;
	EXPECT_EQ(view.getPixels(), sub.getPixels());
	EXPECT_EQ(view.getOwner(), &owning);
	EXPECT_EQ(view.pitch, 4);
	EXPECT_FALSE(view.isOwningPixels());

	// The copy constructor differs from assignment and duplicates even a view. The pitch shrinks
	// to the width, 2, and deep's (0, 1) is the 3 stored at (1, 1) in the owner.
	ManagedSurface deep(sub);
	EXPECT_NE(deep.getPixels(), sub.getPixels());
	EXPECT_EQ(deep.pitch, 2);
	EXPECT_EQ(*(byte *)deep.getBasePtr(0, 1), 3);

	const Graphics::ManagedSurface &sameCopy = copy; // self-assignment, through an alias
	// An assignment that released the old pixels before copying would lose the 3 here.
	copy = sameCopy;
	EXPECT_EQ(*(byte *)copy.getBasePtr(1, 1), 3);
}

TEST(ManagedSurfaceTest, moveLeavesSourceEmpty) {
	ManagedSurface a(3, 3);
	const byte colors[3] = {1, 2, 3};
	a.setPalette(colors, 0, 1);
	a.setTransparentColor(7);
	void *pixels = a.getPixels();
	// The buffer itself changes hands, so its address stays the same. The source is left without
	// pixels, palette or size, whereas free() on a borrowed buffer keeps the width.
	ManagedSurface b(std::move(a));
	EXPECT_EQ(b.getPixels(), pixels);
	EXPECT_TRUE(b.hasPalette());
	EXPECT_EQ(b.getTransparentColor(), 7u);
	EXPECT_TRUE(a.empty());
	EXPECT_FALSE(a.hasPalette());
	EXPECT_EQ(a.w, 0);

	ManagedSurface c(2, 2);
	// c already owns a 2 x 2 buffer, which the move replaces with the one from b.
	c = std::move(b);
	EXPECT_EQ(c.getPixels(), pixels);
	EXPECT_TRUE(b.empty());
}

TEST(ManagedSurfaceTest, freeKeepsTransparentColourValue) {
	ManagedSurface s(2, 2);
	s.setTransparentColor(5);
	s.free();
	// The flag and the value are separate and free() resets the flag alone, so test
	// hasTransparentColor() before relying on the value.
	EXPECT_FALSE(s.hasTransparentColor());
	EXPECT_EQ(s.getTransparentColor(), 5u);
}

TEST(ManagedSurfaceTest, palettePropagatesToOwnersOnly) {
	ManagedSurface owner(10, 10);
	ManagedSurface sub(owner, Rect(0, 0, 5, 5));
	EXPECT_FALSE(sub.hasPalette());
	const byte red[3] = {255, 0, 0};
	// Setting one entry on the view creates a palette of 256 entries and also passes the colour up
	// to the owner.
	sub.setPalette(red, 4, 1);
	ASSERT_TRUE(sub.hasPalette());
	EXPECT_EQ(sub.getPalette()->size(), 256u);
	byte got[3];
	owner.grabPalette(got, 4, 1);
	EXPECT_EQ(got[0], 255);

	const byte green[3] = {0, 255, 0};
	// Nothing travels the other way: the view's entry 4 stays red after the owner's turns green.
	owner.setPalette(green, 4, 1);
	sub.grabPalette(got, 4, 1);
	EXPECT_EQ(got[0], 255); // the sub-surface keeps its own copy

	sub.clearPalette();
	EXPECT_FALSE(sub.hasPalette());
}

TEST(ManagedSurfaceTest, copyFromPlainSurfaceDropsKeyAndPalette) {
	byte px[4] = {1, 2, 3, 4};
	Graphics::Surface plain;
	// The arguments are width, height, pitch, pixels and format; the array stays with the caller.
	plain.init(2, 2, 2, px, PixelFormat::createFormatCLUT8());
	ManagedSurface s(1, 1);
	s.setTransparentColor(1);
	const byte c[3] = {};
	s.setPalette(c, 0, 1);
	// Replaces the 1 x 1 pixels with an owned 2 x 2 copy. A plain surface has neither key nor
	// palette, so the old ones are dropped rather than applied to unrelated pixels.
	s.copyFrom(plain);
	EXPECT_TRUE(s.isOwningPixels());
	EXPECT_NE(s.getPixels(), (void *)px);
	EXPECT_EQ(*(byte *)s.getBasePtr(1, 1), 4);
	EXPECT_FALSE(s.hasTransparentColor());
	EXPECT_FALSE(s.hasPalette());
}

TEST(ManagedSurfaceTest, conversionsCarryTransparentColour) {
	ManagedSurface s(2, 1);
	const byte pal[6] = {0, 0, 0, 255, 0, 255};
	s.setPalette(pal, 0, 2);
	s.setTransparentColor(1);
	*(byte *)s.getBasePtr(1, 0) = 1;

	const PixelFormat rgba = PixelFormat::createFormatRGBA32();
	// Index 1 is (255, 0, 255). RGBA32 keeps red in the lowest byte and alpha in the highest, so
	// the key becomes 0xFFFF00FF.
	EXPECT_EQ(s.convertTransparentColor(s, rgba), 0xFFFF00FFu);

	ForwardingSurface r;
	r.create(2, 1);
	r.setPalette(pal, 0, 2);
	r.setTransparentColor(1);
	r.dirty.clear();
	// Pixels and key are converted together, so keyed pixels stay transparent. The palette is kept
	// and no dirty rectangle is reported, so a caller that needs a redraw has to mark it.
	r.convertToInPlace(rgba);
	EXPECT_EQ(r.getTransparentColor(), 0xFFFF00FFu);
	EXPECT_TRUE(r.hasPalette());
	EXPECT_TRUE(r.dirty.empty());

	ManagedSurface from565;
	ManagedSurface src565(1, 1, PixelFormat(2, 5, 6, 5, 0, 11, 5, 0, 0));
	src565.setTransparentColor(0xF800);
	// The key is converted without a palette as well: 565 red, 0xF800, becomes opaque red,
	// 0xFF0000FF in RGBA32.
	from565.convertFrom(src565, rgba);
	EXPECT_TRUE(from565.hasTransparentColor());
	EXPECT_EQ(from565.getTransparentColor(), 0xFF0000FFu);
	EXPECT_FALSE(from565.hasPalette());
}

} // namespace
