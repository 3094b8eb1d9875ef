// The surface that game-facing code draws into. It wraps a plain surface and
// adds ownership (it knows whether it allocated its pixels), sub-surfaces
// that view a rectangle of an owner and report every changed rectangle to
// it, an optional transparent colour and an optional own palette, plus the
// blit families that copy another surface into it: simple (clipped, flipped,
// keyed, alpha, converting), masked, scaled and keyed-with-blending, the
// blended blits and fill of 32-bit RGBA surfaces, and scaled or rotated
// copies. Derived sprite surfaces override addDirtyRect to record changes.
#ifndef GRAPHICS_MANAGED_SURFACE_H
#define GRAPHICS_MANAGED_SURFACE_H

#include "common/rect.h"
#include "common/types.h"
#include "graphics/blit/blend_blit.h"
#include "graphics/palette.h"
#include "graphics/pixelformat.h"
#include "graphics/surface.h"
#include "graphics/transform_struct.h"

namespace Graphics {

class ManagedSurface {
private:
	Surface innerSurface;
	// YES when this surface allocated its pixels and must free them.
	DisposeAfterUse::Flag disposeAfterUse;
	// The surface whose pixels a sub-surface views; null otherwise.
	ManagedSurface *owner;
	Common::Point offsetFromOwner;
	uint32 transparentColor;
	bool transparentColorSet;
	// Owned; every copy of the surface copies it.
	Palette *palette;

public:
	// The inner surface's fields, readable and writable through the managed one.
	int16 &w;
	int16 &h;
	int32 &pitch;
	PixelFormat &format;

	ManagedSurface();
	// An 8-bit palette surface of this size with zeroed owned pixels.
	ManagedSurface(int width, int height);
	ManagedSurface(int width, int height, const PixelFormat &pixelFormat);
	// A sub-surface viewing bounds of owner.
	ManagedSurface(ManagedSurface &surf, const Common::Rect &bounds);
	// A deep copy that owns its pixels.
	ManagedSurface(const ManagedSurface &surf);
	// Takes everything over; the source is left empty and frees nothing.
	ManagedSurface(ManagedSurface &&surf) noexcept;
	virtual ~ManagedSurface();

	// An owning source is copied into new pixels; a borrowing one is shared
	// (the result is a second view of the same pixels with the same owner).
	ManagedSurface &operator=(const ManagedSurface &surf);
	ManagedSurface &operator=(ManagedSurface &&surf) noexcept;

	// Frees, then shows the given memory without owning it.
	virtual void setPixels(void *newPixels);
	virtual void create(int16 width, int16 height);
	virtual void create(int16 width, int16 height, const PixelFormat &pixelFormat);
	// Becomes a view of bounds inside owner; bounds must lie inside it.
	virtual void create(ManagedSurface &surf, const Common::Rect &bounds);
	// Releases owned pixels or forgets borrowed ones; drops owner, offset,
	// transparent-colour flag (the value stays) and palette.
	virtual void free();
	virtual void clearDirtyRects() {}
	// Forwards the rectangle, clipped and moved into the owner's coordinates,
	// to the owner; a surface without owner drops it.
	virtual void addDirtyRect(const Common::Rect &r);

	void markAllDirty() { addDirtyRect(Common::Rect(0, 0, w, h)); }

	void copyFrom(const ManagedSurface &surf);
	void copyFrom(const Surface &surf);
	void convertFrom(const ManagedSurface &surf, const PixelFormat &fmt);
	void convertFrom(const Surface &surf, const PixelFormat &fmt);
	void convertToInPlace(const PixelFormat &fmt);
	// surf's transparent colour expressed in fmt (whether or not it is in force).
	uint32 convertTransparentColor(const ManagedSurface &surf, const PixelFormat &fmt) const;

	void fillRect(const Common::Rect &r, uint32 color);
	void clear(uint32 color = 0);

	// Creates a 256-entry black palette when there is none, sets the entries
	// and passes the same call up the chain of owners.
	void setPalette(const byte *colors, uint start, uint num);
	void grabPalette(byte *colors, uint start, uint num) const;
	void clearPalette();
	bool hasPalette() const { return palette && !palette->empty(); }
	const Palette *getPalette() const { return palette; }

	void setTransparentColor(uint32 color) {
		transparentColor = color;
		transparentColorSet = true;
	}
	void clearTransparentColor() { transparentColorSet = false; }
	uint32 getTransparentColor() const { return transparentColor; }
	bool hasTransparentColor() const { return transparentColorSet; }

	const void *getPixels() const { return innerSurface.getPixels(); }
	void *getPixels() { return innerSurface.getPixels(); }
	void *getBasePtr(int x, int y) { return innerSurface.getBasePtr(x, y); }
	const void *getBasePtr(int x, int y) const { return innerSurface.getBasePtr(x, y); }
	uint32 getPixel(int x, int y) const { return innerSurface.getPixel(x, y); }
	Surface *surfacePtr() { return &innerSurface; }
	const Surface &rawSurface() const { return innerSurface; }
	ManagedSurface *getOwner() const { return owner; }
	Common::Point getOffsetFromOwner() const { return offsetFromOwner; }
	bool isOwningPixels() const { return disposeAfterUse == DisposeAfterUse::YES; }

	Common::Rect getBounds() const { return Common::Rect(0, 0, w, h); }
	bool empty() const { return w == 0 || h == 0 || innerSurface.getPixels() == nullptr; }

	bool clip(Common::Rect &srcBounds, Common::Rect &destBounds, uint maxw, uint maxh, byte flip = 0) const {
		return innerSurface.clip(srcBounds, destBounds, maxw, maxh, flip);
	}

	// Unscaled copies, clipped, optionally mirrored (flip bits), keyed (by a
	// managed source's colour), blended by the source alpha or a global alpha,
	// converted between formats and palette-mapped from 8-bit sources.
	void simpleBlitFrom(const Surface &src, const Palette *srcPalette = nullptr, byte flip = FLIP_NONE,
	                    bool srcAlpha = false, byte alpha = 255);
	void simpleBlitFrom(const Surface &src, const Common::Point &destPos, const Palette *srcPalette = nullptr,
	                    byte flip = FLIP_NONE, bool srcAlpha = false, byte alpha = 255);
	void simpleBlitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Point &destPos,
	                    const Palette *srcPalette = nullptr, byte flip = FLIP_NONE, bool srcAlpha = false,
	                    byte alpha = 255);
	void simpleBlitFrom(const ManagedSurface &src, byte flip = FLIP_NONE, bool srcAlpha = false, byte alpha = 255);
	void simpleBlitFrom(const ManagedSurface &src, const Common::Point &destPos, byte flip = FLIP_NONE,
	                    bool srcAlpha = false, byte alpha = 255);
	void simpleBlitFrom(const ManagedSurface &src, const Common::Rect &srcRect, const Common::Point &destPos,
	                    byte flip = FLIP_NONE, bool srcAlpha = false, byte alpha = 255);

	// As simpleBlitFrom, drawing where the mask (one byte per pixel, the
	// source's size) is non-zero.
	void maskBlitFrom(const Surface &src, const Surface &mask, const Palette *srcPalette = nullptr,
	                  byte flip = FLIP_NONE, bool srcAlpha = false, byte alpha = 255);
	void maskBlitFrom(const Surface &src, const Surface &mask, const Common::Point &destPos,
	                  const Palette *srcPalette = nullptr, byte flip = FLIP_NONE, bool srcAlpha = false,
	                  byte alpha = 255);
	void maskBlitFrom(const Surface &src, const Surface &mask, const Common::Rect &srcRect,
	                  const Common::Point &destPos, const Palette *srcPalette = nullptr, byte flip = FLIP_NONE,
	                  bool srcAlpha = false, byte alpha = 255);
	void maskBlitFrom(const ManagedSurface &src, const ManagedSurface &mask, byte flip = FLIP_NONE,
	                  bool srcAlpha = false, byte alpha = 255);
	void maskBlitFrom(const ManagedSurface &src, const ManagedSurface &mask, const Common::Point &destPos,
	                  byte flip = FLIP_NONE, bool srcAlpha = false, byte alpha = 255);
	void maskBlitFrom(const ManagedSurface &src, const ManagedSurface &mask, const Common::Rect &srcRect,
	                  const Common::Point &destPos, byte flip = FLIP_NONE, bool srcAlpha = false, byte alpha = 255);

	// Copies scaled to the destination rectangle (nearest pixel), converting
	// and honouring per-pixel source alpha. A managed source with a colour key
	// goes through transBlitFrom.
	void blitFrom(const Surface &src, const Palette *srcPalette = nullptr);
	void blitFrom(const Surface &src, const Common::Point &destPos, const Palette *srcPalette = nullptr);
	void blitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Point &destPos,
	              const Palette *srcPalette = nullptr);
	void blitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
	              const Palette *srcPalette = nullptr);
	void blitFrom(const ManagedSurface &src);
	void blitFrom(const ManagedSurface &src, const Common::Point &destPos);
	void blitFrom(const ManagedSurface &src, const Common::Rect &srcRect, const Common::Point &destPos);
	void blitFrom(const ManagedSurface &src, const Common::Rect &srcRect, const Common::Rect &destRect);

	// Scaled, keyed (by value, or by colour for sources with alpha), optionally
	// mirrored left to right, blended by alpha and palette-translated between
	// two 8-bit palettes. The whole-source forms stretch over the whole
	// destination. For managed sources a key of 0xFFFFFFFF stands for the
	// source's own transparent colour (and so does 0 in the rectangle-at-
	// position form).
	void transBlitFrom(const Surface &src, uint32 transColor = 0, bool flipped = false, uint32 srcAlpha = 0xFF,
	                   const Palette *srcPalette = nullptr);
	void transBlitFrom(const Surface &src, const Common::Point &destPos, uint32 transColor = 0,
	                   bool flipped = false, uint32 srcAlpha = 0xFF, const Palette *srcPalette = nullptr);
	void transBlitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Point &destPos,
	                   uint32 transColor = 0, bool flipped = false, uint32 srcAlpha = 0xFF,
	                   const Palette *srcPalette = nullptr);
	void transBlitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
	                   const Palette *srcPalette);
	void transBlitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
	                   uint32 transColor = 0, bool flipped = false, uint32 srcAlpha = 0xFF,
	                   const Palette *srcPalette = nullptr);
	void transBlitFrom(const ManagedSurface &src, uint32 transColor = 0, bool flipped = false,
	                   uint32 srcAlpha = 0xFF);
	void transBlitFrom(const ManagedSurface &src, const Common::Point &destPos, uint32 transColor = 0,
	                   bool flipped = false, uint32 srcAlpha = 0xFF);
	void transBlitFrom(const ManagedSurface &src, const Common::Rect &srcRect, const Common::Point &destPos,
	                   uint32 transColor = 0, bool flipped = false, uint32 srcAlpha = 0xFF);
	void transBlitFrom(const ManagedSurface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
	                   uint32 transColor = 0, bool flipped = false, uint32 srcAlpha = 0xFF);

	// Blended blits between surfaces of the blend format only (32-bit
	// 0xRRGGBBAA); any other format is refused with a warning. The
	// destination rectangle is clipped to this surface, the source follows
	// at sub-pixel precision; flipping (bit 0 horizontal, bit 1 vertical)
	// mirrors the source inside its whole width and height, and the
	// rectangle is taken in the mirrored source. colorMod tints (0xFFFFFFFF
	// for none); a colorMod of alpha 0 draws nothing. The whole-source form
	// stretches over this whole surface; the forms with a position draw at
	// scale 1; a source rectangle into a destination rectangle scales. A
	// managed source lends only its pixels. The changed rectangle is reported.
	static bool isBlendBlitPixelFormatSupported(const PixelFormat &src, const PixelFormat &dst);
	void blendBlitFrom(const Surface &src, int flipping = FLIP_NONE, uint32 colorMod = 0xFFFFFFFF,
	                   TSpriteBlendMode blend = BLEND_NORMAL, AlphaType alphaType = ALPHA_FULL);
	void blendBlitFrom(const Surface &src, const Common::Point &destPos, int flipping = FLIP_NONE,
	                   uint32 colorMod = 0xFFFFFFFF, TSpriteBlendMode blend = BLEND_NORMAL,
	                   AlphaType alphaType = ALPHA_FULL);
	void blendBlitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Point &destPos,
	                   int flipping = FLIP_NONE, uint32 colorMod = 0xFFFFFFFF, TSpriteBlendMode blend = BLEND_NORMAL,
	                   AlphaType alphaType = ALPHA_FULL);
	void blendBlitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
	                   int flipping = FLIP_NONE, uint32 colorMod = 0xFFFFFFFF, TSpriteBlendMode blend = BLEND_NORMAL,
	                   AlphaType alphaType = ALPHA_FULL);
	void blendBlitFrom(const ManagedSurface &src, int flipping = FLIP_NONE, uint32 colorMod = 0xFFFFFFFF,
	                   TSpriteBlendMode blend = BLEND_NORMAL, AlphaType alphaType = ALPHA_FULL);
	void blendBlitFrom(const ManagedSurface &src, const Common::Point &destPos, int flipping = FLIP_NONE,
	                   uint32 colorMod = 0xFFFFFFFF, TSpriteBlendMode blend = BLEND_NORMAL,
	                   AlphaType alphaType = ALPHA_FULL);
	void blendBlitFrom(const ManagedSurface &src, const Common::Rect &srcRect, const Common::Point &destPos,
	                   int flipping = FLIP_NONE, uint32 colorMod = 0xFFFFFFFF, TSpriteBlendMode blend = BLEND_NORMAL,
	                   AlphaType alphaType = ALPHA_FULL);
	void blendBlitFrom(const ManagedSurface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
	                   int flipping = FLIP_NONE, uint32 colorMod = 0xFFFFFFFF, TSpriteBlendMode blend = BLEND_NORMAL,
	                   AlphaType alphaType = ALPHA_FULL);

	// Draws this surface (or *srcRect of it) into target at (posX, posY),
	// scaled to width × height (-1: the source rectangle's). Answers (0, 0,
	// drawn width, drawn height), or an empty rectangle when nothing was
	// drawn. The target is not told of the change.
	Common::Rect blendBlitTo(Surface &target, int posX = 0, int posY = 0, int flipping = FLIP_NONE,
	                         const Common::Rect *srcRect = nullptr, uint32 colorMod = 0xFFFFFFFF, int width = -1,
	                         int height = -1, TSpriteBlendMode blend = BLEND_NORMAL, AlphaType alphaType = ALPHA_FULL);
	Common::Rect blendBlitTo(ManagedSurface &target, int posX = 0, int posY = 0, int flipping = FLIP_NONE,
	                         const Common::Rect *srcRect = nullptr, uint32 colorMod = 0xFFFFFFFF, int width = -1,
	                         int height = -1, TSpriteBlendMode blend = BLEND_NORMAL, AlphaType alphaType = ALPHA_FULL);

	// Blends color (blend format) into r under the mode; an opaque normal
	// fill is a plain fillRect.
	void blendFillRect(Common::Rect r, uint32 color, TSpriteBlendMode blend);

	// New surfaces in this format that the caller deletes, with this
	// surface's transparent colour and palette: scaled to the given size
	// (nearest pixel or bilinear, flip bits mirroring), or rotated and zoomed
	// by the transform into the bounds it gives.
	ManagedSurface *scale(int16 newWidth, int16 newHeight, bool filtering = false, byte flip = 0) const;
	ManagedSurface *rotoscale(const TransformStruct &transform, bool filtering = false) const;

private:
	// The rectangle of the given size with its top-left corner at pos.
	static Common::Rect rectAt(const Common::Point &pos, int16 width, int16 height) {
		return Common::Rect(pos.x, pos.y, (int16)(pos.x + width), (int16)(pos.y + height));
	}

	void resetToEmpty();
	void takeOver(ManagedSurface &surf);
	void copyPaletteFrom(const ManagedSurface &surf);

	void simpleBlitFromInner(const Surface &src, const Common::Rect &srcRect, const Common::Point &destPos,
	                         const Palette *srcPalette, bool keySet, uint32 key,
	                         byte flip, bool srcAlpha, byte alpha);
	void maskBlitFromInner(const Surface &src, const Surface &mask, const Common::Rect &srcRect,
	                       const Common::Point &destPos, const Palette *srcPalette, byte flip, bool srcAlpha,
	                       byte alpha);
	void blitFromInner(const Surface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
	                   const Palette *srcPalette);
	void transBlitFromInner(const Surface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
	                        uint32 transColor, bool flipped, uint32 srcAlpha, const Palette *srcPalette,
	                        const Palette *dstPalette);
	void blendBlitFromInner(const Surface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
	                        int flipping, uint32 colorMod, TSpriteBlendMode blend, AlphaType alphaType);
	// This surface's transparent colour (when set) and palette (when it has one) onto target.
	void copyLookTo(ManagedSurface &target) const;

	template<typename TSRC, typename TDEST>
	friend void transBlit(const Surface &src, const Common::Rect &srcRect, ManagedSurface &dest,
	                      const Common::Rect &destRect, TSRC transColor, bool flipped, uint32 srcAlpha,
	                      const Palette *srcPalette, const Palette *dstPalette);
};

} // namespace Graphics

#endif
