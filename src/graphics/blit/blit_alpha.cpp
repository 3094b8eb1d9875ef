// Alpha blits (source alpha, a global factor, a colour key or an 8-bit mask,
// optionally mirrored, converting between formats), and the colour-key and
// alpha setters over one pixel format. Blending weighs with shifts by 8
// (x >> 8 for x / 255), so an opaque pixel under a factor below 255 is drawn
// slightly darker; that arithmetic is kept as the rest of the library expects.
#include "graphics/blit.h"
#include "graphics/blit/pixel_access.h"

namespace Graphics {

namespace {

using BlitPixel::read;
using BlitPixel::write;

// Selects where a pixel's blending weight comes from: its own alpha times the factor, the factor
// alone, or the mask byte times the factor. In the last two the pixel's own alpha plays no part in
// the weight.
enum AlphaVariant { kAlphaPlain, kAlphaKey, kAlphaMask };

// Destination start and steps for one mirroring. The steps are signed 64-bit values because
// mirrored walks go backwards.
struct AlphaWalk {
	byte *dst;
	int64 dstStep;  // between pixels of a row
	int64 dstRowInc; // after a row of width steps
};

// Places the destination start and increments for the mirroring flags.
// Source and mask are always read forwards.
AlphaWalk alphaWalk(byte *dst, uint32 dstPitch, uint32 w, uint32 h, uint32 bpp, byte flip) {
	AlphaWalk walk;
	walk.dst = dst;
	const int64 pitch = dstPitch;
	const int64 rowBytes = (int64)w * bpp;
	walk.dstStep = bpp;
	// Horizontal mirroring starts on the last pixel of the row: for 4 pixels of 2 bytes the start
	// moves by 6 and each step is -2.
	if (flip & FLIP_H) {
		walk.dstStep = -(int64)bpp;
		walk.dst += rowBytes - bpp;
	}
	if (flip & FLIP_V)
		walk.dst += ((int64)h - 1) * pitch;
	// Each increment starts from where the pointer stands after w steps. With pitch 100 and 8
	// bytes per row they are 92 unflipped, 108 for FLIP_H, -108 for FLIP_V and -92 for both. For
	// FLIP_H the pointer goes from 6 to -2, and adding 108 gives 106, the last pixel of the next
	// row.
	switch (flip & FLIP_HV) {
	case FLIP_NONE: walk.dstRowInc = pitch - rowBytes; break;
	case FLIP_H: walk.dstRowInc = pitch + rowBytes; break;
	case FLIP_V: walk.dstRowInc = -pitch - rowBytes; break;
	default: walk.dstRowInc = rowBytes - pitch; break;
	}
	return walk;
}

// Mixes an 8-bit source colour into a destination pixel; weight must lie in 0 to 255 so that inv
// does not wrap. Even a weight of 255 turns white into 254, since 255 * 255 >> 8 is 254. The
// destination's alpha is neither read nor carried over.
inline uint32 blendColor(uint32 srcR, uint32 srcG, uint32 srcB, uint32 dstValue, uint32 weight,
                         const PixelFormat &dstFmt) {
	uint8 dr, dg, db;
	dstFmt.colorToRGB(dstValue, dr, dg, db);
	const uint32 inv = 255 - weight;
	return dstFmt.RGBToColor((uint8)((inv * dr + weight * srcR) >> 8), (uint8)((inv * dg + weight * srcG) >> 8),
	                         (uint8)((inv * db + weight * srcB) >> 8));
}

// One pixel loop per (source size, destination size, variant, mapped). For
// the mapped form the source is an index and the colour comes from the map,
// already in the destination format.
template<int SrcBpp, int DstBpp, AlphaVariant V, bool Mapped>
void alphaBlitLogic(const byte *src, const byte *mask, uint32 srcPitch, uint32 maskPitch, uint32 w,
                    uint32 h, const AlphaWalk &walk, const PixelFormat &dstFmt, const PixelFormat &srcFmt,
                    const uint32 *map, uint32 key, byte aMod) {
	// Mapped colours are already in the destination format, so their channels and alpha are
	// decoded with that format, and copying them needs no conversion.
	const PixelFormat &colorFmt = Mapped ? dstFmt : srcFmt;
	const bool sameFormat = Mapped || srcFmt == dstFmt;
	// Selects the alpha field within a pixel: 4 alpha bits at shift 12 give 0x0F << 12 = 0xF000.
	// It is 0 for formats without alpha, whose pixels then count as opaque.
	const uint32 aMask = colorFmt.aBits() ? ((0xFFu >> colorFmt.aLoss) << colorFmt.aShift) : 0;
	const uint32 srcGap = srcPitch - w * SrcBpp;
	const uint32 maskGap = maskPitch - w;
	byte *d = walk.dst;

	for (uint32 y = 0; y < h; ++y) {
		// The destination step sits in the loop header so that the continue statements below still
		// perform it.
		for (uint32 x = 0; x < w; ++x, d += walk.dstStep) {
			const uint32 raw = read<SrcBpp>(src);
			const uint32 value = Mapped ? map[raw & 0xFF] : raw;
			const byte maskByte = V == kAlphaMask ? *mask : 0;
			// Source and mask advance here, before any test can skip the pixel, which keeps them
			// in line with the destination.
			src += SrcBpp;
			if constexpr (V == kAlphaMask)
				++mask;

			bool copy;
			uint32 weight = 0;
			if constexpr (V == kAlphaPlain) {
				// Pixels with zero alpha are dropped whatever the factor is. Formats without alpha
				// never take this exit.
				if (aMask && (value & aMask) == 0)
					continue;
				const bool opaque = aMask == 0 || (value & aMask) == aMask;
				// Only an opaque pixel under the full factor is copied; blending it would lose a
				// little brightness to the shift by 8.
				copy = opaque && aMod == 255;
			} else if constexpr (V == kAlphaKey) {
				// The key is compared with the raw source value, which is the index in the mapped
				// form and not the colour it maps to.
				if (raw == key)
					continue;
				copy = aMod == 255;
				weight = aMod;
			} else {
				if (maskByte == 0)
					continue;
				copy = maskByte == 255 && aMod == 255;
				// Mask and factor multiply into one weight: factor 128 under a mask byte of 255
				// gives 32640 >> 8 = 127. Both at 255 would give 254, which is why that case is
				// copied instead.
				weight = ((uint32)aMod * maskByte) >> 8;
			}

			if (copy) {
				// Equal formats keep the source value bit for bit, including its alpha. A
				// conversion passes on only red, green and blue.
				if (sameFormat) {
					write<DstBpp>(d, value);
				} else {
					uint8 r, g, b;
					colorFmt.colorToRGB(value, r, g, b);
					write<DstBpp>(d, dstFmt.RGBToColor(r, g, b));
				}
			} else {
				uint8 a, r, g, b;
				colorFmt.colorToARGB(value, a, r, g, b);
				// The alpha just unpacked is needed only here; an alpha of 128 under a factor of
				// 128 gives a weight of 64. The other variants have set their weight above.
				if constexpr (V == kAlphaPlain)
					weight = ((uint32)aMod * a) >> 8;
				write<DstBpp>(d, blendColor(r, g, b, read<DstBpp>(d), weight, dstFmt));
			}
		}
		src += srcGap;
		if constexpr (V == kAlphaMask)
			mask += maskGap;
		// d has already taken w steps, so this increment moves it to the first pixel to be written
		// in the next row, in whichever direction the walk runs.
		d += walk.dstRowInc;
	}
}

template<AlphaVariant V>
bool alphaBlitHelper(byte *dst, const byte *src, const byte *mask, uint32 dstPitch, uint32 srcPitch,
                     uint32 maskPitch, uint32 w, uint32 h, const PixelFormat &dstFmt, const PixelFormat &srcFmt,
                     uint32 key, byte flip, byte aMod) {
	// A factor of 0 draws nothing and reports success, even for a destination size that the next
	// test would refuse.
	if (aMod == 0)
		return true;
	const uint32 dstBpp = dstFmt.bytesPerPixel;
	if (dstBpp != 2 && dstBpp != 4)
		return false;
	// The start computed by alphaWalk needs at least one pixel and one row; with mirroring, an
	// empty area would place it before the buffer.
	if (w == 0 || h == 0)
		return true;
	const AlphaWalk walk = alphaWalk(dst, dstPitch, w, h, dstBpp, flip);
	const int srcBpp = srcFmt.bytesPerPixel == 2 || srcFmt.bytesPerPixel == 3 ? srcFmt.bytesPerPixel : 4;
#define KESTRIN_ALPHA(S, D) \
	alphaBlitLogic<S, D, V, false>(src, mask, srcPitch, maskPitch, w, h, walk, dstFmt, srcFmt, nullptr, key, aMod)
	if (dstBpp == 2) {
		if (srcBpp == 2) KESTRIN_ALPHA(2, 2);
		else if (srcBpp == 3) KESTRIN_ALPHA(3, 2);
		else KESTRIN_ALPHA(4, 2);
	} else {
		if (srcBpp == 2) KESTRIN_ALPHA(2, 4);
		else if (srcBpp == 3) KESTRIN_ALPHA(3, 4);
		else KESTRIN_ALPHA(4, 4);
	}
#undef KESTRIN_ALPHA
	return true;
}

// No early return for a factor of 0 here: such a call still blends every
// drawn pixel with weight 0.
template<AlphaVariant V>
bool alphaBlitMapHelper(byte *dst, const byte *src, const byte *mask, uint32 dstPitch, uint32 srcPitch,
                        uint32 maskPitch, uint32 w, uint32 h, const PixelFormat &dstFmt, const uint32 *map,
                        uint32 key, byte flip, byte aMod) {
	// Works like alphaBlitHelper with 1-byte sources. The destination format is handed over as the
	// source format too, since it describes the colours in the map.
	const uint32 dstBpp = dstFmt.bytesPerPixel;
	if (dstBpp != 2 && dstBpp != 4)
		return false;
	if (w == 0 || h == 0)
		return true;
	const AlphaWalk walk = alphaWalk(dst, dstPitch, w, h, dstBpp, flip);
	if (dstBpp == 2)
		alphaBlitLogic<1, 2, V, true>(src, mask, srcPitch, maskPitch, w, h, walk, dstFmt, dstFmt, map, key,
		                              aMod);
	else
		alphaBlitLogic<1, 4, V, true>(src, mask, srcPitch, maskPitch, w, h, walk, dstFmt, dstFmt, map, key,
		                              aMod);
	return true;
}

// Refuses sizes of 0 and 1 on either side; 1-byte sources have to use the map variants, which
// supply the colours.
bool refusesFormats(const PixelFormat &dstFmt, const PixelFormat &srcFmt) {
	return dstFmt.bytesPerPixel <= 1 || srcFmt.bytesPerPixel <= 1;
}

// keyColor must have its alpha bits clear, because the pixel's alpha is masked off before the
// comparison; a key colour therefore matches at any alpha.
template<int Bpp, bool OverwriteAlpha>
bool applyColorKeyLogic(byte *dst, const byte *src, uint32 dstPitch, uint32 srcPitch, uint32 w, uint32 h,
                        uint32 keyColor, uint32 newColor, uint32 colorMask, uint32 alphaMask) {
	bool matched = false;
	for (uint32 y = 0; y < h; ++y) {
		const byte *s = src + (size_t)y * srcPitch;
		byte *d = dst + (size_t)y * dstPitch;
		for (uint32 x = 0; x < w; ++x, s += Bpp, d += Bpp) {
			const uint32 pixel = read<Bpp>(s);
			if ((pixel & colorMask) == keyColor) {
				write<Bpp>(d, newColor);
				matched = true;
			} else if (OverwriteAlpha) {
				write<Bpp>(d, pixel | alphaMask);
			}
		}
	}
	return matched;
}

// Replaces the alpha field and keeps the colour bits. Every pixel is written, also the skipped
// transparent ones, so a separate destination ends up complete.
template<int Bpp, bool SkipTransparent>
void setAlphaLogic(byte *dst, const byte *src, uint32 dstPitch, uint32 srcPitch, uint32 w, uint32 h,
                   uint32 newAlpha, uint32 colorMask, uint32 alphaMask) {
	for (uint32 y = 0; y < h; ++y) {
		const byte *s = src + (size_t)y * srcPitch;
		byte *d = dst + (size_t)y * dstPitch;
		for (uint32 x = 0; x < w; ++x, s += Bpp, d += Bpp) {
			const uint32 pixel = read<Bpp>(s);
			if (SkipTransparent && (pixel & alphaMask) == 0)
				write<Bpp>(d, pixel);
			else
				write<Bpp>(d, (pixel & colorMask) | newAlpha);
		}
	}
}

} // namespace

bool alphaBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
               const uint32 h, const PixelFormat &dstFmt, const PixelFormat &srcFmt, const byte flip,
               const byte aMod) {
	if (refusesFormats(dstFmt, srcFmt))
		return false;
	return alphaBlitHelper<kAlphaPlain>(dst, src, nullptr, dstPitch, srcPitch, 0, w, h, dstFmt, srcFmt, 0, flip, aMod);
}

// The key is a raw value in the source format, and a match has to include any alpha bits the pixel
// holds.
bool alphaKeyBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                  const uint32 h, const PixelFormat &dstFmt, const PixelFormat &srcFmt, const uint32 key,
                  const byte flip, const byte aMod) {
	if (refusesFormats(dstFmt, srcFmt))
		return false;
	return alphaBlitHelper<kAlphaKey>(dst, src, nullptr, dstPitch, srcPitch, 0, w, h, dstFmt, srcFmt, key, flip, aMod);
}

bool alphaMaskBlit(byte *dst, const byte *src, const byte *mask, const uint32 dstPitch, const uint32 srcPitch,
                   const uint32 maskPitch, const uint32 w, const uint32 h, const PixelFormat &dstFmt,
                   const PixelFormat &srcFmt, const byte flip, const byte aMod) {
	if (refusesFormats(dstFmt, srcFmt))
		return false;
	return alphaBlitHelper<kAlphaMask>(dst, src, mask, dstPitch, srcPitch, maskPitch, w, h, dstFmt, srcFmt, 0, flip,
	                              aMod);
}

// The alpha bits of the map entries decide which pixels are skipped, copied or blended, so the map
// must be in the destination format with meaningful alpha.
bool alphaBlitMap(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                  const uint32 h, const PixelFormat &dstFmt, const uint32 *map, const byte flip, const byte aMod) {
	if (dstFmt.bytesPerPixel <= 1)
		return false;
	return alphaBlitMapHelper<kAlphaPlain>(dst, src, nullptr, dstPitch, srcPitch, 0, w, h, dstFmt, map, 0, flip, aMod);
}

bool alphaKeyBlitMap(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                     const uint32 h, const PixelFormat &dstFmt, const uint32 *map, const uint32 key,
                     const byte flip, const byte aMod) {
	if (dstFmt.bytesPerPixel <= 1)
		return false;
	return alphaBlitMapHelper<kAlphaKey>(dst, src, nullptr, dstPitch, srcPitch, 0, w, h, dstFmt, map, key, flip, aMod);
}

// The mask is read forwards even when the picture is mirrored, so it stays attached to the source
// pixels.
bool alphaMaskBlitMap(byte *dst, const byte *src, const byte *mask, const uint32 dstPitch, const uint32 srcPitch,
                      const uint32 maskPitch, const uint32 w, const uint32 h, const PixelFormat &dstFmt,
                      const uint32 *map, const byte flip, const byte aMod) {
	if (dstFmt.bytesPerPixel <= 1)
		return false;
	return alphaBlitMapHelper<kAlphaMask>(dst, src, mask, dstPitch, srcPitch, maskPitch, w, h, dstFmt, map, 0, flip,
	                                 aMod);
}

// Makes pixels of one colour take a new colour with alpha 0. The result is true only if at least
// one pixel matched, so false can also mean that nothing had that colour.
bool applyColorKey(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                   const uint32 h, const PixelFormat &format, const bool overwriteAlpha, const uint8 rKey,
                   const uint8 gKey, const uint8 bKey, const uint8 rNew, const uint8 gNew, const uint8 bNew) {
	if (format.aBits() == 0)
		return false;
	// The key is reduced to the format's precision: with 5-bit channels, 200 and 207 both become
	// 25 and match the same pixels.
	const uint32 keyColor = format.ARGBToColor(0, rKey, gKey, bKey);
	const uint32 newColor = format.ARGBToColor(0, rNew, gNew, bNew);
	const uint32 colorMask = format.ARGBToColor(0, 255, 255, 255);
	const uint32 alphaMask = format.ARGBToColor(255, 0, 0, 0);
#define KESTRIN_KEY(B, O) \
	applyColorKeyLogic<B, O>(dst, src, dstPitch, srcPitch, w, h, keyColor, newColor, colorMask, alphaMask)
	// The flag picks between two instances here because a template argument must be a constant.
	// Three-byte formats have no case and return false.
	switch (format.bytesPerPixel) {
	case 1: return overwriteAlpha ? KESTRIN_KEY(1, true) : KESTRIN_KEY(1, false);
	case 2: return overwriteAlpha ? KESTRIN_KEY(2, true) : KESTRIN_KEY(2, false);
	case 4: return overwriteAlpha ? KESTRIN_KEY(4, true) : KESTRIN_KEY(4, false);
	default: return false;
	}
#undef KESTRIN_KEY
}

// True means the format was handled, not that a pixel changed, unlike the result of applyColorKey.
bool setAlpha(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
              const uint32 h, const PixelFormat &format, const bool skipTransparent, const uint8 alpha) {
	if (format.aBits() == 0)
		return false;
	// The new alpha is cut to the format's alpha bits: with a single bit, 127 becomes 0 and 128
	// becomes 1.
	const uint32 newAlpha = format.ARGBToColor(alpha, 0, 0, 0);
	const uint32 colorMask = format.ARGBToColor(0, 255, 255, 255);
	const uint32 alphaMask = format.ARGBToColor(255, 0, 0, 0);
#define KESTRIN_SET(B, S) setAlphaLogic<B, S>(dst, src, dstPitch, srcPitch, w, h, newAlpha, colorMask, alphaMask)
	switch (format.bytesPerPixel) {
	case 1: skipTransparent ? KESTRIN_SET(1, true) : KESTRIN_SET(1, false); return true;
	case 2: skipTransparent ? KESTRIN_SET(2, true) : KESTRIN_SET(2, false); return true;
	case 4: skipTransparent ? KESTRIN_SET(4, true) : KESTRIN_SET(4, false); return true;
	default: return false;
	}
#undef KESTRIN_SET
}

} // namespace Graphics
