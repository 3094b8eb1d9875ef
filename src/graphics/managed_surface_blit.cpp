// The four blit families of the managed surface. Each family's overloads fill
// in default rectangles and hand over to one inner operation, which clips,
// picks a kernel and reports the changed rectangle once at the end.
#include <cstring>

#include "common/fatal.h"
#include "graphics/blit.h"
#include "graphics/blit/pixel_access.h"
#include "graphics/managed_surface.h"

namespace Graphics {

namespace {

// A 256-entry map of destination colours from a palette; entries the
// palette does not cover stay 0.
void paletteMap(uint32 map[256], const Palette *palette, const PixelFormat &format) {
	// The map is cleared first because a palette may hold fewer than 256 colours, and an index
	// beyond its end would otherwise pick up stack garbage. With 16 colours, entries 16 to 255
	// stay 0.
	memset(map, 0, 256 * sizeof(uint32));
	convertPaletteToMap(map, palette->data(), MIN<uint>(palette->size(), 256), format);
}

// One entry per source palette entry: the same index where the destination
// palette has exactly that colour, else the nearest destination colour.
byte *createPaletteLookup(const Palette *srcPalette, const Palette *dstPalette) {
	// A null result means that there is nothing to translate. The index-to-index kernel then
	// copies indices as they are.
	if (srcPalette->empty() || dstPalette->empty())
		return nullptr;
	// The array has srcPalette->size() entries and belongs to the caller. transBlit frees it after
	// the last row.
	byte *lookup = new byte[srcPalette->size()];
	for (uint i = 0; i < srcPalette->size(); ++i) {
		byte r, g, b;
		srcPalette->get(i, r, g, b);
		// Trying the same index first keeps an index stable when both palettes agree there, even
		// if the destination holds the same colour at a lower index, which a search would return
		// instead.
		if (i < dstPalette->size()) {
			byte dr, dg, db;
			dstPalette->get(i, dr, dg, db);
			if (dr == r && dg == g && db == b) {
				lookup[i] = (byte)i;
				continue;
			}
		}
		lookup[i] = dstPalette->findBestColor(r, g, b, kColorDistanceRedMean);
	}
	return lookup;
}

// Source over destination in double precision, for destinations that are
// not fully opaque.
inline void blendOver(uint8 aSrc, uint8 rSrc, uint8 gSrc, uint8 bSrc, uint8 &aDst, uint8 &rDst, uint8 &gDst,
                      uint8 &bDst) {
	// With aSrc 128 over aDst 128, sA is about 0.502 and dA about 0.250, so total is about 0.752
	// and the stored alpha is 191. A red of 200 over 100 gives 166. The caller must pass a
	// non-zero aSrc, since two zero alphas would make total 0 and the divisions meaningless.
	const double sA = aSrc / 255.0;
	const double dA = (1.0 - sA) * (aDst / 255.0);
	const double total = sA + dA;
	rDst = (uint8)((rDst * dA + rSrc * sA) / total);
	gDst = (uint8)((gDst * dA + gSrc * sA) / total);
	bDst = (uint8)((bDst * dA + bSrc * sA) / total);
	// Alpha is written last and from total, while the colour lines above still rely on dA, which
	// was taken from the old aDst.
	aDst = (uint8)(255.0 * total);
}

// Combines one source pixel with one destination pixel for transBlit. It works on a value in
// destVal, not on surface memory, and leaves that value alone when the source contributes nothing.
// The lookup arguments exist only so that this general form and the index-to-index specialisation
// share one signature.
template<typename TSRC, typename TDEST>
struct TransPixel {
	static void apply(TSRC srcVal, TDEST &destVal, const PixelFormat &srcFormat, const PixelFormat &destFormat,
	                  uint32 alpha, const Palette *srcPalette, const byte *lookup, uint lookupSize) {
		(void)lookup;
		(void)lookupSize;
		uint8 aSrc, rSrc, gSrc, bSrc;
		// Palette entries carry no alpha here, so an indexed source counts as opaque until the
		// overall alpha is applied.
		if (srcFormat.isCLUT8()) {
			assert(srcPalette != nullptr && srcPalette->size() > 0);
			srcPalette->get(srcVal, rSrc, gSrc, bSrc);
			aSrc = 255;
		} else {
			srcFormat.colorToARGB(srcVal, aSrc, rSrc, gSrc, bSrc);
		}

		// The overall alpha scales the pixel's own alpha: 128 on a pixel of alpha 128 gives 128 *
		// 128 / 255 = 64. The division rounds down, so a faint pixel can reach 0 and drop out in
		// the next test.
		if (alpha != 255)
			aSrc = (uint8)(alpha * aSrc / 255);

		if (aSrc == 0)
			return;
		// An opaque source replaces the destination outright, which avoids both unpacking the old
		// pixel and the floating-point blend.
		if (aSrc == 255) {
			destVal = (TDEST)destFormat.ARGBToColor(255, rSrc, gSrc, bSrc);
			return;
		}
		uint8 aDst, rDst, gDst, bDst;
		destFormat.colorToARGB(destVal, aDst, rDst, gDst, bDst);
		blendOver(aSrc, rSrc, gSrc, bSrc, aDst, rDst, gDst, bDst);
		destVal = (TDEST)destFormat.ARGBToColor(aDst, rDst, gDst, bDst);
	}
};

// Index to index: no blending and no colour conversion, only the palette
// translation when there is one.
template<>
struct TransPixel<byte, byte> {
	static void apply(byte srcVal, byte &destVal, const PixelFormat &, const PixelFormat &, uint32 alpha,
	                  const Palette *, const byte *lookup, uint lookupSize) {
		// Indices cannot be mixed, so the overall alpha is only a switch: 0 draws nothing and any
		// other value draws fully.
		if (alpha == 0)
			return;
		// An index past the end of the source palette has no lookup entry and is copied unchanged,
		// as is every index when lookup is null.
		destVal = (lookup && srcVal < lookupSize) ? lookup[srcVal] : srcVal;
	}
};

} // namespace

// Scaled, keyed copy for one pair of pixel types. Each destination pixel inside the surface
// samples one source pixel by nearest neighbour, is tested against the source key, and is then
// combined by TransPixel. Only the destination is cut here, so srcRect must lie inside src, and
// destRect must have a non-zero width and height because both are divisors.
template<typename TSRC, typename TDEST>
void transBlit(const Surface &src, const Common::Rect &srcRect, ManagedSurface &dest, const Common::Rect &destRect,
               TSRC transColor, bool flipped, uint32 srcAlpha, const Palette *srcPalette,
               const Palette *dstPalette) {
	// Steps are in 24.8 fixed point, where 256 means one source pixel per destination pixel. A
	// source 10 wide drawn 20 wide gives 128, so columns 0, 0, 1, 1 and so on up to 9 are read.
	// Rounding the step down keeps the last sample inside srcRect.
	const int scaleX = srcRect.width() * 256 / destRect.width();
	const int scaleY = srcRect.height() * 256 / destRect.height();

	byte *lookup = nullptr;
	// lookupSize is the source palette's size, because the table is indexed by source pixels.
	const uint lookupSize = srcPalette ? srcPalette->size() : 0;
	if (srcPalette && dstPalette)
		lookup = createPaletteLookup(srcPalette, dstPalette);

	// Sources with alpha are keyed by colour, alpha ignored, unless the key
	// is 0 or all ones.
	const PixelFormat &srcFormat = src.format;
	const PixelFormat &destFormat = dest.format;
	// The all-ones exception applies to four-byte pixels only. Where colour keying is off, the raw
	// pixel value, alpha bits included, must equal the key.
	const bool keyByColor =
		srcFormat.aBits() > 0 && transColor != 0 && !(sizeof(TSRC) == 4 && (uint32)transColor == 0xFFFFFFFF);
	uint8 rKey = 0, gKey = 0, bKey = 0;
	if (keyByColor)
		srcFormat.colorToRGB(transColor, rKey, gKey, bKey);

	const bool destKeySet = dest.hasTransparentColor();
	// The destination's own key follows the same idea: when its format has alpha bits, only red,
	// green and blue decide whether a pixel holds the key.
	const bool destKeyByColor = destFormat.aBits() > 0 && destKeySet;
	uint8 rDestKey = 0, gDestKey = 0, bDestKey = 0;
	if (destKeyByColor)
		destFormat.colorToRGB(dest.getTransparentColor(), rDestKey, gDestKey, bDestKey);

	int yCtr = 0;
	for (int destY = destRect.top; destY < destRect.bottom; ++destY, yCtr += scaleY) {
		// Skipping a row with continue still runs the loop's yCtr step, so the part that remains
		// visible keeps its place in the scaled image. Columns outside the surface work the same
		// way below.
		if (destY < 0 || destY >= dest.h)
			continue;
		const byte *srcLine = static_cast<const byte *>(src.getBasePtr(srcRect.left, srcRect.top + (yCtr >> 8)));
		byte *destLine = static_cast<byte *>(dest.getBasePtr(0, destY));

		int xCtr = 0;
		for (int destX = destRect.left; destX < destRect.right; ++destX, xCtr += scaleX) {
			if (destX < 0 || destX >= dest.w)
				continue;
			// Flipping mirrors the sampled column inside srcRect: with a width of 10, the first
			// destination column reads source column 9. The destination order does not change.
			const int srcX = flipped ? srcRect.width() - 1 - (xCtr >> 8) : (xCtr >> 8);
			const TSRC srcVal = (TSRC)BlitPixel::read<sizeof(TSRC)>(srcLine + srcX * sizeof(TSRC));

			if (keyByColor) {
				uint8 r, g, b;
				srcFormat.colorToRGB(srcVal, r, g, b);
				if (r == rKey && g == gKey && b == bKey)
					continue;
			} else if (srcVal == transColor) {
				continue;
			}

			byte *destPtr = destLine + destX * sizeof(TDEST);
			TDEST destVal = (TDEST)BlitPixel::read<sizeof(TDEST)>(destPtr);
			bool destHoldsKey;
			if (destKeyByColor) {
				uint8 r, g, b;
				destFormat.colorToRGB(destVal, r, g, b);
				destHoldsKey = r == rDestKey && g == gDestKey && b == bDestKey;
			} else {
				destHoldsKey = destKeySet && dest.getTransparentColor() == destVal;
			}
			// A destination pixel holding the key stands for "nothing drawn here", so it is
			// replaced by 0 before blending to keep the key colour from tinting the result.
			if (destHoldsKey)
				destVal = 0;

			TransPixel<TSRC, TDEST>::apply(srcVal, destVal, srcFormat, destFormat, srcAlpha, srcPalette, lookup,
			                               lookupSize);
			// The value is written back even when TransPixel left it alone. That restores the old
			// pixel, or stores 0 where the destination held its key.
			BlitPixel::write<sizeof(TDEST)>(destPtr, destVal);
		}
	}

	// lookup may still be null here, which delete[] accepts.
	delete[] lookup;
}

// Unscaled copy behind every simpleBlitFrom overload. After clipping, the pixel formats and the
// plain flag choose the kernel, and keySet chooses between its keyed and unkeyed form.
void ManagedSurface::simpleBlitFromInner(const Surface &src, const Common::Rect &srcRect,
                                         const Common::Point &destPos, const Palette *srcPalette, bool keySet,
                                         uint32 key, byte flip, bool srcAlpha, byte alpha) {
	if (alpha == 0)
		return;

	// clip works on these two copies in place, cutting both rectangles together. It is given flip
	// as well, because a mirrored image loses the opposite source edge when the destination is
	// cut.
	Common::Rect srcArea = srcRect;
	Common::Rect destArea = rectAt(destPos, srcRect.width(), srcRect.height());
	if (!clip(srcArea, destArea, src.w, src.h, flip))
		return;

	const byte *srcPtr = static_cast<const byte *>(src.getBasePtr(srcArea.left, srcArea.top));
	byte *dstPtr = static_cast<byte *>(getBasePtr(destArea.left, destArea.top));
	const uint32 width = destArea.width();
	const uint32 height = destArea.height();
	// Plain means that pixels can be replaced without blending or mirroring. Any one of source
	// alpha, an overall alpha below 255 or a flip sends the copy to the alpha kernels, which take
	// flip and alpha as arguments.
	const bool plain = !srcAlpha && alpha == 255 && flip == 0;

	// With equal formats the raw pixels are copied. For two indexed surfaces this means that
	// indices are carried over and neither palette is consulted.
	if (src.format == format && plain) {
		if (keySet)
			keyBlit(dstPtr, srcPtr, pitch, src.pitch, width, height, format.bytesPerPixel, key);
		else
			copyBlit(dstPtr, srcPtr, pitch, src.pitch, width, height, format.bytesPerPixel);
	} else if (src.format.isCLUT8()) {
		// Past this point the source indices become destination colour values through map, so a
		// palette is required and the destination may not be indexed itself. An indexed
		// destination can take an indexed source only through the plain branch above.
		assert(srcPalette);
		assert(!format.isCLUT8());
		uint32 map[256];
		paletteMap(map, srcPalette, format);
		if (!plain) {
			if (keySet)
				alphaKeyBlitMap(dstPtr, srcPtr, pitch, src.pitch, width, height, format, map, key, flip, alpha);
			else
				alphaBlitMap(dstPtr, srcPtr, pitch, src.pitch, width, height, format, map, flip, alpha);
		} else {
			// The key is still a source index here. It is passed beside the map, not looked up in
			// it, so two indices with the same colour remain distinct.
			if (keySet)
				crossKeyBlitMap(dstPtr, srcPtr, pitch, src.pitch, width, height, format.bytesPerPixel, map, key);
			else
				crossBlitMap(dstPtr, srcPtr, pitch, src.pitch, width, height, format.bytesPerPixel, map);
		}
	} else if (!plain) {
		if (keySet)
			alphaKeyBlit(dstPtr, srcPtr, pitch, src.pitch, width, height, format, src.format, key, flip, alpha);
		else
			alphaBlit(dstPtr, srcPtr, pitch, src.pitch, width, height, format, src.format, flip, alpha);
	} else {
		if (keySet)
			crossKeyBlit(dstPtr, srcPtr, pitch, src.pitch, width, height, format, src.format, key);
		else
			crossBlit(dstPtr, srcPtr, pitch, src.pitch, width, height, format, src.format);
	}

	// Only the clipped area is reported, and the early returns above report nothing.
	addDirtyRect(destArea);
}

// Counterpart of simpleBlitFromInner in which a second surface, not a colour key, controls what is
// drawn. Clipping, the plain test and the choice by format follow the same pattern.
void ManagedSurface::maskBlitFromInner(const Surface &src, const Surface &mask, const Common::Rect &srcRect,
                                       const Common::Point &destPos, const Palette *srcPalette, byte flip,
                                       bool srcAlpha, byte alpha) {
	// One clipped rectangle addresses both surfaces, so they must have the same size. The test
	// comes before the alpha shortcut, so a mismatch is reported even for a blit that would draw
	// nothing.
	if (mask.w != src.w || mask.h != src.h)
		error("Surface::maskBlitFrom: mask dimensions do not match src");
	if (alpha == 0)
		return;

	Common::Rect srcArea = srcRect;
	Common::Rect destArea = rectAt(destPos, srcRect.width(), srcRect.height());
	if (!clip(srcArea, destArea, src.w, src.h, flip))
		return;

	const byte *srcPtr = static_cast<const byte *>(src.getBasePtr(srcArea.left, srcArea.top));
	// The mask starts at the same clipped corner as the source but advances by its own pitch,
	// which may differ.
	const byte *maskPtr = static_cast<const byte *>(mask.getBasePtr(srcArea.left, srcArea.top));
	byte *dstPtr = static_cast<byte *>(getBasePtr(destArea.left, destArea.top));
	const uint32 width = destArea.width();
	const uint32 height = destArea.height();
	const bool plain = !srcAlpha && alpha == 255 && flip == 0;

	if (src.format == format && plain) {
		maskBlit(dstPtr, srcPtr, maskPtr, pitch, src.pitch, mask.pitch, width, height, format.bytesPerPixel);
	} else if (src.format.isCLUT8()) {
		assert(srcPalette);
		assert(!format.isCLUT8());
		uint32 map[256];
		paletteMap(map, srcPalette, format);
		if (!plain)
			alphaMaskBlitMap(dstPtr, srcPtr, maskPtr, pitch, src.pitch, mask.pitch, width, height, format, map, flip,
			                 alpha);
		else
			crossMaskBlitMap(dstPtr, srcPtr, maskPtr, pitch, src.pitch, mask.pitch, width, height,
			                 format.bytesPerPixel, map);
	} else if (!plain) {
		alphaMaskBlit(dstPtr, srcPtr, maskPtr, pitch, src.pitch, mask.pitch, width, height, format, src.format, flip,
		              alpha);
	} else {
		crossMaskBlit(dstPtr, srcPtr, maskPtr, pitch, src.pitch, mask.pitch, width, height, format, src.format);
	}

	addDirtyRect(destArea);
}

// Scaled copy without a colour key. It honours the source's alpha bits where it has them: clear
// pixels are skipped, opaque ones replace the destination and the rest are blended. The
// destination is cut pixel by pixel, while srcRect must already lie inside src.
void ManagedSurface::blitFromInner(const Surface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
                                   const Palette *srcPalette) {
	// This test has to come before the scale factors, which divide by the destination's width and
	// height.
	if (destRect.isEmpty())
		return;
	const int scaleX = srcRect.width() * 256 / destRect.width();
	const int scaleY = srcRect.height() * 256 / destRect.height();
	if (!srcRect.isValidRect())
		return;

	const PixelFormat &srcFormat = src.format;
	const PixelFormat &destFormat = format;
	// Differing formats need conversion, so the pixel sizes must be ones that can be read and
	// written. A one-byte source also needs a non-empty palette and a destination that is not
	// indexed.
	if (srcFormat != destFormat) {
		assert(destFormat.bytesPerPixel == 1 || destFormat.bytesPerPixel == 2 || destFormat.bytesPerPixel == 3 ||
		       destFormat.bytesPerPixel == 4);
		assert(srcFormat.bytesPerPixel == 1 || srcFormat.bytesPerPixel == 2 || srcFormat.bytesPerPixel == 3 ||
		       srcFormat.bytesPerPixel == 4);
		if (srcFormat.bytesPerPixel == 1)
			assert(!destFormat.isCLUT8() && srcPalette && srcPalette->size() > 0);
	}

	// Selects the alpha bits inside a raw pixel: one alpha bit at shift 15 gives 0x8000. A mask of
	// 0 means that the format has no alpha, and every pixel is then treated as opaque.
	const uint32 alphaMask =
		srcFormat.aBits() ? (((1u << srcFormat.aBits()) - 1) << srcFormat.aShift) : 0;
	const int srcBpp = srcFormat.bytesPerPixel;
	const int destBpp = destFormat.bytesPerPixel;
	const bool destClut = destFormat.isCLUT8();
	const bool sameFormat = srcFormat == destFormat;

	int yCtr = 0;
	for (int destY = destRect.top; destY < destRect.bottom; ++destY, yCtr += scaleY) {
		if (destY < 0 || destY >= h)
			continue;
		const byte *srcRow = static_cast<const byte *>(src.getBasePtr(srcRect.left, srcRect.top + (yCtr >> 8)));
		byte *destRow = static_cast<byte *>(getBasePtr(destRect.left, destY));

		// Factors of exactly 256 mean no scaling, so an indexed row can be copied in one go
		// instead of pixel by pixel.
		if (destClut && scaleX == 256 && scaleY == 256) {
			// One byte run per row, cut at both edges of this surface.
			int run = MIN<int>(srcRect.width(), w - destRect.left);
			// For a source 100 wide at left -10 on a surface 50 wide, run starts as min(100, 60) =
			// 60. Both pointers move on by 10 and run drops to 50, which fills the row exactly.
			if (destRect.left < 0) {
				srcRow += -destRect.left;
				destRow += -destRect.left;
				run += destRect.left;
			}
			// run is zero or negative when the rectangle lies wholly beside the surface. memcpy
			// would take a negative count as a huge one.
			if (run > 0)
				memcpy(destRow, srcRow, run);
			continue;
		}

		int xCtr = 0;
		for (int destX = destRect.left; destX < destRect.right; ++destX, xCtr += scaleX) {
			if (destX < 0 || destX >= w)
				continue;
			const byte *srcVal = srcRow + (xCtr >> 8) * srcBpp;
			// destRow already points at destRect.left, so the offset is relative to that column
			// and not to the surface's left edge.
			byte *destVal = destRow + (destX - destRect.left) * destBpp;

			// A scaled copy into an indexed surface takes the source index as it is, without
			// translating between palettes.
			if (destClut) {
				*destVal = *srcVal;
				continue;
			}

			const uint32 col = BlitPixel::read(srcVal, srcBpp);
			bool opaque = true;
			// Comparing the masked bits avoids unpacking the colour: none set means invisible, all
			// set means opaque, and anything between needs blending.
			if (!srcFormat.isCLUT8() && alphaMask) {
				const uint32 a = col & alphaMask;
				if (a == 0)
					continue;
				opaque = a == alphaMask;
			}

			// The raw value can be stored only when nothing has to be blended or converted.
			if (opaque && sameFormat) {
				BlitPixel::write(destVal, destBpp, col);
				continue;
			}

			uint8 aSrc, rSrc, gSrc, bSrc;
			if (srcFormat.isCLUT8()) {
				srcPalette->get(col, rSrc, gSrc, bSrc);
				aSrc = 255;
			} else {
				srcFormat.colorToARGB(col, aSrc, rSrc, gSrc, bSrc);
			}

			uint8 aDest, rDest, gDest, bDest;
			if (opaque) {
				aDest = aSrc;
				rDest = rSrc;
				gDest = gSrc;
				bDest = bSrc;
			} else {
				destFormat.colorToARGB(BlitPixel::read(destVal, destBpp), aDest, rDest, gDest, bDest);
				// Over an opaque destination the result stays opaque, so aDest is left at 255 and
				// integer arithmetic is enough. With aSrc 128, red 200 over 100 sums to 38300 and
				// yields 150. The largest sum, 65025, times 0x10201 still fits in 32 bits.
				if (aDest == 255) {
					// x * 0x10201 >> 24 divides a product of two 8-bit values by 255.
					const uint32 inv = 255 - aSrc;
					rDest = (uint8)(((inv * rDest + aSrc * rSrc) * 0x10201) >> 24);
					gDest = (uint8)(((inv * gDest + aSrc * gSrc) * 0x10201) >> 24);
					bDest = (uint8)(((inv * bDest + aSrc * bSrc) * 0x10201) >> 24);
				} else {
					// aSrc cannot be 0 here because pixels with clear alpha bits were skipped
					// above, so blendOver's division is sound.
					blendOver(aSrc, rSrc, gSrc, bSrc, aDest, rDest, gDest, bDest);
				}
			}
			BlitPixel::write(destVal, destBpp, destFormat.ARGBToColor(aDest, rDest, gDest, bDest));
		}
	}

	// The rectangle is reported as it was passed in, including any part beyond the surface's
	// edges.
	addDirtyRect(destRect);
}

// Turns the run-time pixel sizes into one transBlit instantiation. srcPalette and dstPalette
// together enable index translation; with either one null, indices are copied as they are.
void ManagedSurface::transBlitFromInner(const Surface &src, const Common::Rect &srcRect,
                                        const Common::Rect &destRect, uint32 transColor, bool flipped,
                                        uint32 srcAlpha, const Palette *srcPalette, const Palette *dstPalette) {
	// Zero destination sizes must be stopped here, because transBlit divides by them without a
	// test of its own.
	if (src.w == 0 || src.h == 0 || destRect.width() == 0 || destRect.height() == 0)
		return;

// The cast cuts the key to the source's pixel size, so 0xFFFFFFFF becomes 0xFFFF for a two-byte
// source.
#define KESTRIN_TRANS(S, D) \
	transBlit<S, D>(src, srcRect, *this, destRect, (S)transColor, flipped, srcAlpha, srcPalette, dstPalette)
	// Nine pairs are covered. Three-byte pixels on either side end in the error, unlike in
	// blitFromInner, which accepts them.
	const int s = src.format.bytesPerPixel;
	const int d = format.bytesPerPixel;
	if (s == 1 && d == 1) KESTRIN_TRANS(byte, byte);
	else if (s == 1 && d == 2) KESTRIN_TRANS(byte, uint16);
	else if (s == 1 && d == 4) KESTRIN_TRANS(byte, uint32);
	else if (s == 2 && d == 1) KESTRIN_TRANS(uint16, byte);
	else if (s == 2 && d == 2) KESTRIN_TRANS(uint16, uint16);
	else if (s == 2 && d == 4) KESTRIN_TRANS(uint16, uint32);
	else if (s == 4 && d == 1) KESTRIN_TRANS(uint32, byte);
	else if (s == 4 && d == 2) KESTRIN_TRANS(uint32, uint16);
	else if (s == 4 && d == 4) KESTRIN_TRANS(uint32, uint32);
	else error("Surface::transBlitFrom: bytesPerPixel must be 1, 2, or 4");
#undef KESTRIN_TRANS

	addDirtyRect(destRect);
}

// simpleBlitFrom

void ManagedSurface::simpleBlitFrom(const Surface &src, const Palette *srcPalette, byte flip, bool srcAlpha,
                                    byte alpha) {
	// A bare Surface is passed on without a key, so these overloads draw every source colour. The
	// caller supplies the palette for an indexed source.
	simpleBlitFromInner(src, src.getRect(), Common::Point(0, 0), srcPalette, false, 0, flip, srcAlpha, alpha);
}

void ManagedSurface::simpleBlitFrom(const Surface &src, const Common::Point &destPos, const Palette *srcPalette,
                                    byte flip, bool srcAlpha, byte alpha) {
	simpleBlitFromInner(src, src.getRect(), destPos, srcPalette, false, 0, flip, srcAlpha, alpha);
}

void ManagedSurface::simpleBlitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Point &destPos,
                                    const Palette *srcPalette, byte flip, bool srcAlpha, byte alpha) {
	simpleBlitFromInner(src, srcRect, destPos, srcPalette, false, 0, flip, srcAlpha, alpha);
}

void ManagedSurface::simpleBlitFrom(const ManagedSurface &src, byte flip, bool srcAlpha, byte alpha) {
	simpleBlitFrom(src, src.getBounds(), Common::Point(0, 0), flip, srcAlpha, alpha);
}

void ManagedSurface::simpleBlitFrom(const ManagedSurface &src, const Common::Point &destPos, byte flip,
                                    bool srcAlpha, byte alpha) {
	simpleBlitFrom(src, src.getBounds(), destPos, flip, srcAlpha, alpha);
}

void ManagedSurface::simpleBlitFrom(const ManagedSurface &src, const Common::Rect &srcRect,
                                    const Common::Point &destPos, byte flip, bool srcAlpha, byte alpha) {
	// A managed source brings its own palette and transparent colour, so its keyed pixels are left
	// out without the caller asking.
	simpleBlitFromInner(src.innerSurface, srcRect, destPos, src.palette, src.transparentColorSet,
	                    src.transparentColor, flip, srcAlpha, alpha);
}

// maskBlitFrom

void ManagedSurface::maskBlitFrom(const Surface &src, const Surface &mask, const Palette *srcPalette, byte flip,
                                  bool srcAlpha, byte alpha) {
	maskBlitFromInner(src, mask, src.getRect(), Common::Point(0, 0), srcPalette, flip, srcAlpha, alpha);
}

void ManagedSurface::maskBlitFrom(const Surface &src, const Surface &mask, const Common::Point &destPos,
                                  const Palette *srcPalette, byte flip, bool srcAlpha, byte alpha) {
	maskBlitFromInner(src, mask, src.getRect(), destPos, srcPalette, flip, srcAlpha, alpha);
}

void ManagedSurface::maskBlitFrom(const Surface &src, const Surface &mask, const Common::Rect &srcRect,
                                  const Common::Point &destPos, const Palette *srcPalette, byte flip, bool srcAlpha,
                                  byte alpha) {
	maskBlitFromInner(src, mask, srcRect, destPos, srcPalette, flip, srcAlpha, alpha);
}

void ManagedSurface::maskBlitFrom(const ManagedSurface &src, const ManagedSurface &mask, byte flip, bool srcAlpha,
                                  byte alpha) {
	// Only the pixels and palette of the managed source are used. Its transparent colour is not
	// passed on, so the mask alone decides what is left out.
	maskBlitFromInner(src.innerSurface, mask.innerSurface, src.getBounds(), Common::Point(0, 0), src.palette, flip,
	                  srcAlpha, alpha);
}

void ManagedSurface::maskBlitFrom(const ManagedSurface &src, const ManagedSurface &mask,
                                  const Common::Point &destPos, byte flip, bool srcAlpha, byte alpha) {
	maskBlitFromInner(src.innerSurface, mask.innerSurface, src.getBounds(), destPos, src.palette, flip, srcAlpha,
	                  alpha);
}

void ManagedSurface::maskBlitFrom(const ManagedSurface &src, const ManagedSurface &mask,
                                  const Common::Rect &srcRect, const Common::Point &destPos, byte flip,
                                  bool srcAlpha, byte alpha) {
	maskBlitFromInner(src.innerSurface, mask.innerSurface, srcRect, destPos, src.palette, flip, srcAlpha, alpha);
}

// blitFrom

void ManagedSurface::blitFrom(const Surface &src, const Palette *srcPalette) {
	blitFrom(src, src.getRect(), Common::Point(0, 0), srcPalette);
}

void ManagedSurface::blitFrom(const Surface &src, const Common::Point &destPos, const Palette *srcPalette) {
	blitFrom(src, src.getRect(), destPos, srcPalette);
}

void ManagedSurface::blitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Point &destPos,
                              const Palette *srcPalette) {
	// The destination rectangle takes the source rectangle's size, so both scale factors come out
	// as 256 and nothing is stretched.
	blitFromInner(src, srcRect, rectAt(destPos, srcRect.width(), srcRect.height()), srcPalette);
}

void ManagedSurface::blitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
                              const Palette *srcPalette) {
	blitFromInner(src, srcRect, destRect, srcPalette);
}

void ManagedSurface::blitFrom(const ManagedSurface &src) {
	blitFrom(src, src.getBounds(), Common::Point(0, 0));
}

void ManagedSurface::blitFrom(const ManagedSurface &src, const Common::Point &destPos) {
	blitFrom(src, src.getBounds(), destPos);
}

void ManagedSurface::blitFrom(const ManagedSurface &src, const Common::Rect &srcRect,
                              const Common::Point &destPos) {
	// A source with a transparent colour has to go through the keyed path. The 0 passed here is
	// the value that the Point overload of transBlitFrom replaces with the source's own key.
	if (src.transparentColorSet)
		transBlitFrom(src, srcRect, destPos, 0, false, 0xFF);
	else
		blitFromInner(src.innerSurface, srcRect, rectAt(destPos, srcRect.width(), srcRect.height()), src.palette);
}

void ManagedSurface::blitFrom(const ManagedSurface &src, const Common::Rect &srcRect,
                              const Common::Rect &destRect) {
	// The Rect overload of transBlitFrom uses 0xFFFFFFFF, not 0, to ask for the source's own key.
	// Swapping the two values would key on the wrong colour.
	if (src.transparentColorSet)
		transBlitFrom(src, srcRect, destRect, 0xFFFFFFFF, false, 0xFF);
	else
		blitFromInner(src.innerSurface, srcRect, destRect, src.palette);
}

// transBlitFrom

void ManagedSurface::transBlitFrom(const Surface &src, uint32 transColor, bool flipped, uint32 srcAlpha,
                                   const Palette *srcPalette) {
	// With no position given, the whole source is stretched or shrunk to fill this surface.
	transBlitFrom(src, src.getRect(), getBounds(), transColor, flipped, srcAlpha, srcPalette);
}

void ManagedSurface::transBlitFrom(const Surface &src, const Common::Point &destPos, uint32 transColor,
                                   bool flipped, uint32 srcAlpha, const Palette *srcPalette) {
	transBlitFrom(src, src.getRect(), rectAt(destPos, src.w, src.h), transColor, flipped, srcAlpha, srcPalette);
}

void ManagedSurface::transBlitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Point &destPos,
                                   uint32 transColor, bool flipped, uint32 srcAlpha, const Palette *srcPalette) {
	transBlitFrom(src, srcRect, rectAt(destPos, srcRect.width(), srcRect.height()), transColor, flipped, srcAlpha,
	              srcPalette);
}

void ManagedSurface::transBlitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
                                   const Palette *srcPalette) {
	// This short form keys on pixel value 0, unflipped and at full alpha.
	transBlitFrom(src, srcRect, destRect, 0, false, 0xFF, srcPalette);
}

void ManagedSurface::transBlitFrom(const Surface &src, const Common::Rect &srcRect, const Common::Rect &destRect,
                                   uint32 transColor, bool flipped, uint32 srcAlpha, const Palette *srcPalette) {
	// No destination palette is passed for a bare Surface, so a copy between indexed surfaces
	// keeps the source indices even if the palettes differ.
	transBlitFromInner(src, srcRect, destRect, transColor, flipped, srcAlpha, srcPalette, nullptr);
}

void ManagedSurface::transBlitFrom(const ManagedSurface &src, uint32 transColor, bool flipped, uint32 srcAlpha) {
	transBlitFrom(src, src.getBounds(), getBounds(), transColor, flipped, srcAlpha);
}

void ManagedSurface::transBlitFrom(const ManagedSurface &src, const Common::Point &destPos, uint32 transColor,
                                   bool flipped, uint32 srcAlpha) {
	// This calls the Rect overload directly, so a key of 0 stays a literal 0 here, and only
	// 0xFFFFFFFF selects the source's own transparent colour.
	transBlitFrom(src, src.getBounds(), rectAt(destPos, src.w, src.h), transColor, flipped, srcAlpha);
}

void ManagedSurface::transBlitFrom(const ManagedSurface &src, const Common::Rect &srcRect,
                                   const Common::Point &destPos, uint32 transColor, bool flipped,
                                   uint32 srcAlpha) {
	// Here a key of 0 also stands for the source's own transparent colour.
	if (transColor == 0 && src.transparentColorSet)
		transColor = src.transparentColor;
	// If the source has no transparent colour, a key of 0 is passed on unchanged and pixels of
	// value 0 are skipped.
	transBlitFrom(src, srcRect, rectAt(destPos, srcRect.width(), srcRect.height()), transColor, flipped,
	              srcAlpha);
}

void ManagedSurface::transBlitFrom(const ManagedSurface &src, const Common::Rect &srcRect,
                                   const Common::Rect &destRect, uint32 transColor, bool flipped,
                                   uint32 srcAlpha) {
	if (transColor == 0xFFFFFFFF && src.transparentColorSet)
		transColor = src.transparentColor;
	// Both palettes are handed over, so an indexed source drawn on an indexed surface is matched
	// by colour, not by index number.
	transBlitFromInner(src.innerSurface, srcRect, destRect, transColor, flipped, srcAlpha, src.palette, palette);
}

} // namespace Graphics
