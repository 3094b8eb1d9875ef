// The managed surface's blended blits and fill. They accept only the blend
// format, clip the destination rectangle to the target, carry the cut into
// the source at 1/256-pixel precision, mirror the source rectangle for the
// flip bits, and hand the result to the blend blitter.
#include "common/fatal.h"
#include "graphics/managed_surface.h"

namespace Graphics {

namespace {

// What the blitter is given after clipping: the two rectangles, the 8.8
// source steps and the sub-pixel source position of the first pixel.
struct BlendPlacement {
	Common::Rect src, dst;
	// Source distance per destination pixel in 1/256: 256 is one to one, 128 doubles the size, 512
	// halves it.
	int scaleX, scaleY;
	int xOff, yOff;
};

// A destination edge before 0: the source start moves by the cut pixels
// times the step, its fraction kept in the offset.
void clipLeading(int16 &srcStart, int16 &dstStart, int scale, int &offset) {
	if (dstStart >= 0)
		return;
	// With dstStart -3 and scale 128, t is 384: the source start moves by 1 whole pixel and the
	// offset keeps 128, half a pixel. Without that fraction the picture would shift when its edge
	// is clipped.
	const int t = -dstStart * scale;
	offset = t % 256;
	srcStart = (int16)(srcStart + t / 256);
	dstStart = 0;
}

// A destination edge past the target's extent.
void clipTrailing(int16 &srcEnd, int16 &dstEnd, int limit, int scale) {
	if (dstEnd <= limit)
		return;
	// With dstEnd 330, limit 320 and scale 512, 10 * 512 / 256 = 20 source pixels are cut. The
	// division rounds down, so a partly used source pixel stays in the span: 3 pixels cut at scale
	// 128 remove 1, not 1.5.
	srcEnd = (int16)(srcEnd - (dstEnd - limit) * scale / 256);
	dstEnd = (int16)limit;
}

// Mirrors the source span inside the source's whole extent and moves the
// offset to the other end of the destination span; the remainder keeps
// the sign of its dividend, so the offset may be negative.
void mirror(int16 &srcStart, int16 &srcEnd, int sourceExtent, int dstExtent, int scale, int &offset) {
	// Saved first because the next line overwrites srcStart. A span from 2 to 5 in a source 10
	// wide becomes 5 to 8.
	const int w = srcEnd - srcStart;
	srcStart = (int16)(sourceExtent - srcEnd);
	srcEnd = (int16)(srcStart + w);
	// With dstExtent 3, scale 128 and offset 0 this gives (256 - 384) % 256 = -128.
	offset = (256 - dstExtent * scale - offset) % 256;
}

BlendPlacement placeBlend(const Common::Rect &srcArea, const Common::Rect &dstArea, int targetW, int targetH,
                          int sourceW, int sourceH, int flipping) {
	// The steps come from the unclipped rectangles, so an image partly off the target keeps its
	// zoom; taken after clipping, rounding could change it.
	BlendPlacement p{srcArea, dstArea, BlendBlit::getScaleFactor(srcArea.width(), dstArea.width()),
	                 BlendBlit::getScaleFactor(srcArea.height(), dstArea.height()), 0, 0};
	clipLeading(p.src.left, p.dst.left, p.scaleX, p.xOff);
	clipLeading(p.src.top, p.dst.top, p.scaleY, p.yOff);
	clipTrailing(p.src.right, p.dst.right, targetW, p.scaleX);
	clipTrailing(p.src.bottom, p.dst.bottom, targetH, p.scaleY);
	// Mirroring comes last because it needs the clipped span and destination size. A source 10
	// wide drawn flipped at x = -2 and scale 1 is first cut to columns 2 to 10, then mirrored to 0
	// to 8, so the two hidden columns are the source's last two.
	if (flipping & FLIP_H)
		mirror(p.src.left, p.src.right, sourceW, p.dst.width(), p.scaleX, p.xOff);
	if (flipping & FLIP_V)
		mirror(p.src.top, p.src.bottom, sourceH, p.dst.height(), p.scaleY, p.yOff);
	return p;
}

// Draws a placement from source into target; false when either rectangle is empty.
bool blendPlaced(Surface &target, const Surface &source, const BlendPlacement &p, int flipping, uint32 colorMod,
                 TSpriteBlendMode blend, AlphaType alphaType) {
	if (p.dst.isEmpty() || p.src.isEmpty())
		return false;
	// The target is passed from its origin with the position given separately, while the source
	// pointer already stands at the first pixel of p.src. The flip bits still go along, since
	// mirror moved only the rectangle and left the pixel order alone.
	BlendBlit::blit(static_cast<byte *>(target.getBasePtr(0, 0)),
	                static_cast<const byte *>(source.getBasePtr(p.src.left, p.src.top)), (uint32)target.pitch,
	                (uint32)source.pitch, p.dst.left, p.dst.top, (uint32)p.dst.width(), (uint32)p.dst.height(),
	                p.scaleX, p.scaleY, p.xOff, p.yOff, colorMod, (uint32)flipping, blend, alphaType);
	return true;
}

} // namespace

bool ManagedSurface::isBlendBlitPixelFormatSupported(const PixelFormat &src, const PixelFormat &dst) {
	return src == BlendBlit::getSupportedPixelFormat() && dst == BlendBlit::getSupportedPixelFormat();
}

void ManagedSurface::blendBlitFromInner(const Surface &src, const Common::Rect &srcRect,
                                        const Common::Rect &destRect, int flipping, uint32 colorMod,
                                        TSpriteBlendMode blend, AlphaType alphaType) {
	// Checked first because the blitter receives bare byte pointers and no format, so it could not
	// tell other layouts apart.
	if (!isBlendBlitPixelFormatSupported(src.format, format)) {
		warning("ManagedSurface::blendBlitFrom only accepts RGBA32!");
		return;
	}
	if ((colorMod & 0xFF) == 0)
		return;
	const BlendPlacement p = placeBlend(srcRect, destRect, w, h, src.w, src.h, flipping);
	if (blendPlaced(innerSurface, src, p, flipping, colorMod, blend, alphaType))
		addDirtyRect(p.dst);
}

void ManagedSurface::blendBlitFrom(const Surface &src, int flipping, uint32 colorMod, TSpriteBlendMode blend,
                                   AlphaType alphaType) {
	blendBlitFromInner(src, src.getRect(), getBounds(), flipping, colorMod, blend, alphaType);
}

void ManagedSurface::blendBlitFrom(const Surface &src, const Common::Point &destPos, int flipping,
                                   uint32 colorMod, TSpriteBlendMode blend, AlphaType alphaType) {
	blendBlitFromInner(src, src.getRect(), rectAt(destPos, src.w, src.h), flipping, colorMod, blend, alphaType);
}

void ManagedSurface::blendBlitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Point &destPos,
                                   int flipping, uint32 colorMod, TSpriteBlendMode blend, AlphaType alphaType) {
	blendBlitFromInner(src, srcRect, rectAt(destPos, srcRect.width(), srcRect.height()), flipping, colorMod, blend,
	                   alphaType);
}

void ManagedSurface::blendBlitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
                                   int flipping, uint32 colorMod, TSpriteBlendMode blend, AlphaType alphaType) {
	blendBlitFromInner(src, srcRect, destRect, flipping, colorMod, blend, alphaType);
}

void ManagedSurface::blendBlitFrom(const ManagedSurface &src, int flipping, uint32 colorMod,
                                   TSpriteBlendMode blend, AlphaType alphaType) {
	// The inner surface selects the plain Surface overload; passing src itself would call this
	// method again without end.
	blendBlitFrom(src.innerSurface, flipping, colorMod, blend, alphaType);
}

void ManagedSurface::blendBlitFrom(const ManagedSurface &src, const Common::Point &destPos, int flipping,
                                   uint32 colorMod, TSpriteBlendMode blend, AlphaType alphaType) {
	blendBlitFrom(src.innerSurface, destPos, flipping, colorMod, blend, alphaType);
}

void ManagedSurface::blendBlitFrom(const ManagedSurface &src, const Common::Rect &srcRect,
                                   const Common::Point &destPos, int flipping, uint32 colorMod,
                                   TSpriteBlendMode blend, AlphaType alphaType) {
	blendBlitFrom(src.innerSurface, srcRect, destPos, flipping, colorMod, blend, alphaType);
}

void ManagedSurface::blendBlitFrom(const ManagedSurface &src, const Common::Rect &srcRect,
                                   const Common::Rect &destRect, int flipping, uint32 colorMod,
                                   TSpriteBlendMode blend, AlphaType alphaType) {
	blendBlitFrom(src.innerSurface, srcRect, destRect, flipping, colorMod, blend, alphaType);
}

Common::Rect ManagedSurface::blendBlitTo(Surface &target, int posX, int posY, int flipping,
                                         const Common::Rect *srcRect, uint32 colorMod, int width, int height,
                                         TSpriteBlendMode blend, AlphaType alphaType) {
	const Common::Rect src = srcRect ? *srcRect : getBounds();
	// Each size defaults on its own: a 32 by 16 source with width 64 and height -1 is drawn 64 by
	// 16, stretched only sideways.
	if (width == -1)
		width = src.width();
	if (height == -1)
		height = src.height();
	if (!isBlendBlitPixelFormatSupported(format, target.format)) {
		warning("ManagedSurface::blendBlitTo only accepts RGBA32!");
		return Common::Rect();
	}
	if ((colorMod & 0xFF) == 0)
		return Common::Rect();
	Common::Rect dst;
	dst.left = (int16)posX;
	dst.top = (int16)posY;
	dst.right = (int16)(posX + width);
	dst.bottom = (int16)(posY + height);
	const BlendPlacement p = placeBlend(src, dst, target.w, target.h, w, h, flipping);
	blendPlaced(target, innerSurface, p, flipping, colorMod, blend, alphaType);
	if (p.dst.isEmpty())
		return Common::Rect();
	// Holds the size left after clipping, not the position: a 32 by 32 image drawn at (-8, 0)
	// answers (0, 0, 24, 32).
	return Common::Rect(p.dst.width(), p.dst.height());
}

Common::Rect ManagedSurface::blendBlitTo(ManagedSurface &target, int posX, int posY, int flipping,
                                         const Common::Rect *srcRect, uint32 colorMod, int width, int height,
                                         TSpriteBlendMode blend, AlphaType alphaType) {
	// Drawing goes straight to the inner surface, past target's addDirtyRect, so a caller that
	// tracks changes has to report the drawn area itself.
	return blendBlitTo(*target.surfacePtr(), posX, posY, flipping, srcRect, colorMod, width, height, blend,
	                   alphaType);
}

void ManagedSurface::blendFillRect(Common::Rect r, uint32 color, TSpriteBlendMode blend) {
	if (format != BlendBlit::getSupportedPixelFormat()) {
		warning("ManagedSurface::blendFillRect only accepts RGBA32!");
		return;
	}
	const uint32 alpha = color & 0xFF;
	if (alpha == 0)
		return;
	// An opaque normal blend simply replaces what is there, so no blending is needed. fillRect
	// reports the change itself, hence the return before the report below.
	if (blend == BLEND_NORMAL && alpha == 255) {
		fillRect(r, color);
		return;
	}
	r.clip(w, h);
	if (!r.isValidRect())
		return;
	// The start address is taken after clipping, so a rectangle beginning left of or above the
	// surface starts at its edge and not before its pixels.
	BlendBlit::fill(static_cast<byte *>(getBasePtr(r.left, r.top)), (uint32)pitch, (uint32)r.width(),
	                (uint32)r.height(), color, blend);
	addDirtyRect(r);
}

} // namespace Graphics
