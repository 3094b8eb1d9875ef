// Plain, keyed and masked copies, format conversions, colour-map expansion of
// palette indices and the fast converters for common format pairs. Every
// combination of pixel size and variant is its own template instance, so the
// inner loops test nothing but their own key or mask.
#include <cstring>

#include "graphics/blit.h"
#include "graphics/blit/pixel_access.h"

namespace Graphics {

namespace {

using BlitPixel::read;
using BlitPixel::write;

// Copies the pixels whose raw value differs from the key and leaves the destination alone where
// they match. srcDelta and dstDelta are the bytes left over after a row's last pixel, not pitches;
// keyBlit works them out.
template<int Bpp>
void keyBlitLogic(byte *dst, const byte *src, uint32 w, uint32 h, uint32 srcDelta, uint32 dstDelta, uint32 key) {
	for (uint32 y = 0; y < h; ++y) {
		for (uint32 x = 0; x < w; ++x) {
			bool skip;
			// Three-byte pixels are compared byte by byte, lowest byte first: key 0x123456 matches
			// the bytes 0x56, 0x34, 0x12 in memory. The other sizes compare the pixel with the
			// whole 32-bit key.
			if constexpr (Bpp == 3)
				// Only the low three bytes of the key take part.
				skip = src[0] == (byte)key && src[1] == (byte)(key >> 8) && src[2] == (byte)(key >> 16);
			else
				skip = read<Bpp>(src) == key;
			if (!skip)
				memcpy(dst, src, Bpp);
			// Both pointers move on for skipped pixels too, otherwise source and destination would
			// drift apart after the first match.
			src += Bpp;
			dst += Bpp;
		}
		src += srcDelta;
		dst += dstDelta;
	}
}

// The mask holds one byte per pixel whatever Bpp is, and acts as a switch: 1 and 255 both copy the
// whole pixel, 0 keeps the destination. Nothing is blended here.
template<int Bpp>
void maskBlitLogic(byte *dst, const byte *src, const byte *mask, uint32 w, uint32 h, uint32 srcDelta,
                   uint32 dstDelta, uint32 maskDelta) {
	for (uint32 y = 0; y < h; ++y) {
		for (uint32 x = 0; x < w; ++x) {
			if (*mask)
				memcpy(dst, src, Bpp);
			src += Bpp;
			dst += Bpp;
			++mask;
		}
		src += srcDelta;
		dst += dstDelta;
		mask += maskDelta;
	}
}

// Chosen at compile time, so a kernel touches only what its variant needs. Callers pass a null
// mask unless they use kMask, and a key of 0 unless they use kKey; those values are never looked
// at.
enum Variant { kPlain, kKey, kMask };

// The walk shared by the conversion and index-expansion kernels: every
// source value that passes the variant's key or mask test becomes
// convert(value) at the matching destination pixel. Backward walks start at
// the last pixel of the last row, so a buffer whose pixels grow can be
// converted into itself.
template<int SrcBpp, int DstBpp, Variant V, bool Backward, typename Convert>
void convertWalk(byte *dst, const byte *src, const byte *mask, uint32 w, uint32 h, uint32 dstPitch,
                 uint32 srcPitch, uint32 maskPitch, uint32 key, Convert convert) {
	// Gaps are the bytes between the end of one row's pixels and the start of the next: 100
	// three-byte pixels at a pitch of 328 leave 28. Callers without a mask pass maskPitch 0, so
	// maskGap wraps around there, but only kMask uses it.
	const uint32 srcGap = srcPitch - w * SrcBpp;
	const uint32 dstGap = dstPitch - w * DstBpp;
	const uint32 maskGap = maskPitch - w;
	// Must come before the backward set-up, where h - 1 and w - 1 would wrap to huge offsets for
	// an empty area.
	if (w == 0 || h == 0)
		return;

	if constexpr (Backward) {
		// The casts to size_t keep the row product from wrapping at 32 bits. Going backwards, four
		// 1-byte pixels growing to 4 bytes write bytes 12 to 15 first while reading byte 3, so the
		// bytes still to be read stay intact.
		dst += (size_t)(h - 1) * dstPitch + (size_t)(w - 1) * DstBpp;
		src += (size_t)(h - 1) * srcPitch + (size_t)(w - 1) * SrcBpp;
		if constexpr (V == kMask)
			mask += (size_t)(h - 1) * maskPitch + (w - 1);
	}

	for (uint32 y = 0; y < h; ++y) {
		for (uint32 x = 0; x < w; ++x) {
			// The source pixel is fetched completely before anything is written; when a buffer is
			// converted into itself, the first pixel of both layouts lies at the same address.
			const uint32 value = read<SrcBpp>(src);
			bool draw = true;
			// The key is tested against the unconverted value, so it has to be given in the source
			// format, or as an index when a colour map is used.
			if constexpr (V == kKey)
				draw = value != key;
			if constexpr (V == kMask)
				draw = *mask != 0;
			if (draw)
				write<DstBpp>(dst, convert(value));
			if constexpr (Backward) {
				src -= SrcBpp;
				dst -= DstBpp;
				if constexpr (V == kMask)
					--mask;
			} else {
				src += SrcBpp;
				dst += DstBpp;
				if constexpr (V == kMask)
					++mask;
			}
		}
		if constexpr (Backward) {
			// After w backward steps the pointer stands one pixel before its row, and taking off
			// the gap lands it on the last pixel of the row above.
			src -= srcGap;
			dst -= dstGap;
			if constexpr (V == kMask)
				mask -= maskGap;
		} else {
			src += srcGap;
			dst += dstGap;
			if constexpr (V == kMask)
				mask += maskGap;
		}
	}
}

// Format conversion; the destination pixel being larger decides the
// direction.
template<int SrcBpp, int DstBpp, Variant V>
void crossBlitLogic(byte *dst, const byte *src, const byte *mask, uint32 w, uint32 h, uint32 dstPitch,
                    uint32 srcPitch, uint32 maskPitch, const PixelFormat &dstFmt, const PixelFormat &srcFmt,
                    uint32 key) {
	// Each pixel is unpacked to four 8-bit channels and repacked. Equal or shrinking pixel sizes
	// walk forwards, so that in a shared buffer the writes do not overtake the reads as long as
	// the destination pitch is no larger than the source pitch.
	convertWalk<SrcBpp, DstBpp, V, (DstBpp > SrcBpp)>(
	    dst, src, mask, w, h, dstPitch, srcPitch, maskPitch, key, [&](uint32 value) {
		    uint8 a, r, g, b;
		    srcFmt.colorToARGB(value, a, r, g, b);
		    return dstFmt.ARGBToColor(a, r, g, b);
	    });
}

// Turns the run-time pixel sizes into one of nine kernel instances. A destination size outside 2
// to 4 returns false with nothing written.
template<Variant V>
bool crossBlitHelper(byte *dst, const byte *src, const byte *mask, uint32 dstPitch, uint32 srcPitch,
                     uint32 maskPitch, uint32 w, uint32 h, const PixelFormat &dstFmt, const PixelFormat &srcFmt,
                     uint32 key) {
	// Any source size other than 2 or 3 is handled as 4 bytes; the public functions have already
	// refused sizes of 0 and 1.
	const int srcBpp = srcFmt.bytesPerPixel == 2 || srcFmt.bytesPerPixel == 3 ? srcFmt.bytesPerPixel : 4;
#define KESTRIN_CROSS(S, D) \
	crossBlitLogic<S, D, V>(dst, src, mask, w, h, dstPitch, srcPitch, maskPitch, dstFmt, srcFmt, key)
	switch (dstFmt.bytesPerPixel) {
	case 2:
		if (srcBpp == 2) KESTRIN_CROSS(2, 2);
		else if (srcBpp == 3) KESTRIN_CROSS(3, 2);
		else KESTRIN_CROSS(4, 2);
		return true;
	case 3:
		if (srcBpp == 2) KESTRIN_CROSS(2, 3);
		else if (srcBpp == 3) KESTRIN_CROSS(3, 3);
		else KESTRIN_CROSS(4, 3);
		return true;
	case 4:
		if (srcBpp == 2) KESTRIN_CROSS(2, 4);
		else if (srcBpp == 3) KESTRIN_CROSS(3, 4);
		else KESTRIN_CROSS(4, 4);
		return true;
	default:
		return false;
	}
#undef KESTRIN_CROSS
}

// Index expansion; destinations of 2 to 4 bytes walk backwards so that an
// 8-bit buffer can grow into its own pixels.
template<int DstBpp, Variant V>
void crossBlitMapLogic(byte *dst, const byte *src, const byte *mask, uint32 w, uint32 h, uint32 dstPitch,
                       uint32 srcPitch, uint32 maskPitch, const uint32 *map, uint32 key) {
	// The map is indexed without a range check, so it needs an entry for every index that gets
	// drawn, up to 256 of them. One-byte destinations keep the pixel size and therefore walk
	// forwards.
	convertWalk<1, DstBpp, V, (DstBpp > 1)>(dst, src, mask, w, h, dstPitch, srcPitch, maskPitch, key,
	                                         [map](uint32 index) { return map[index]; });
}

template<Variant V>
bool crossBlitMapHelperLogic(byte *dst, const byte *src, const byte *mask, uint32 dstPitch, uint32 srcPitch,
                             uint32 maskPitch, uint32 w, uint32 h, uint32 dstBpp, const uint32 *map,
                             uint32 key) {
	// Unlike the format conversions, a 1-byte destination is accepted here; the map then
	// translates one set of indices into another. Map values are written as they are, so they must
	// already be in the destination's format.
	switch (dstBpp) {
	case 1: crossBlitMapLogic<1, V>(dst, src, mask, w, h, dstPitch, srcPitch, maskPitch, map, key); return true;
	case 2: crossBlitMapLogic<2, V>(dst, src, mask, w, h, dstPitch, srcPitch, maskPitch, map, key); return true;
	case 3: crossBlitMapLogic<3, V>(dst, src, mask, w, h, dstPitch, srcPitch, maskPitch, map, key); return true;
	case 4: crossBlitMapLogic<4, V>(dst, src, mask, w, h, dstPitch, srcPitch, maskPitch, map, key); return true;
	default: return false;
	}
}

// A count of 0 is handled apart because the left shift would then be by 32, which is undefined for
// a 32-bit value. Rotating 0x11223344 by 8 gives 0x44112233.
inline uint32 rotateRight32(uint32 v, int n) { return n == 0 ? v : (v >> n) | (v << (32 - n)); }

// Reorders whole-byte channels without unpacking them: first the optional byte swap, then the
// rotation. From kABGR8888 to kARGB8888, 0xAABBGGRR is swapped to 0xRRGGBBAA and rotated by 8 to
// 0xAARRGGBB.
template<bool Swap, int Rotate>
void swapBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
              const uint32 h) {
	convertWalk<4, 4, kPlain, false>(dst, src, nullptr, w, h, dstPitch, srcPitch, 0, 0, [](uint32 v) {
		if (Swap)
			v = SWAP_BYTES_32(v);
		return rotateRight32(v, Rotate);
	});
}

// The converter is a template argument, so every one gets its own loop and can be inlined into it.
template<uint16 (*Convert)(uint16)>
void fastBlit16(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                const uint32 h) {
	convertWalk<2, 2, kPlain, false>(dst, src, nullptr, w, h, dstPitch, srcPitch, 0, 0,
	                                 [](uint32 v) { return (uint32)Convert((uint16)v); });
}

// The green field grows to 6 bits by repeating its top bit; bit 15 is dropped.
inline uint16 convertXRGB1555ToRGB565(uint16 v) {
	// The top five bits move up one place, the bottom five stay, and green bit 9 is copied to bit
	// 5. For v = 0x0200, green 16 of 31, the result is 0x0420, green 33 of 63. The outer fields
	// keep their order, so this serves both red-first and blue-first layouts.
	return (uint16)(((v << 1) & 0xF800) | ((v << 1) & 0x07C0) | ((v >> 4) & 0x0020) | (v & 0x001F));
}
// Shifting frees bit 0 for an alpha that is set to opaque: 0x7C00 becomes 0xF801. The old bit 15
// is lost, which is why the table pairs this only with sources that have no alpha.
inline uint16 convertXRGB1555ToRGBA5551(uint16 v) { return (uint16)((v << 1) | 1); }
// Exchanges the two outer 5-bit fields around the green one; the cast discards what the left shift
// pushes past bit 15. Applying it twice gives the original value, so it works in both directions.
inline uint16 convertRGB565ToBGR565(uint16 v) { return (uint16)((v & 0x07E0) | (v >> 11) | (v << 11)); }

// One converter and the exact pair of formats it is valid for. The source comes before the
// destination here, the reverse of the parameter order of getFastBlitFunc.
struct FastBlitRow {
	FastBlitFunc func;
	PixelFormat srcFmt;
	PixelFormat dstFmt;
};

// The arguments are bytes per pixel, then the bit counts and then the shifts of red, green, blue
// and alpha. The names list channels from the highest bits down, so kABGR8888 has red at shift 0.
constexpr PixelFormat kABGR8888(4, 8, 8, 8, 8, 0, 8, 16, 24);
constexpr PixelFormat kRGBA8888(4, 8, 8, 8, 8, 24, 16, 8, 0);
constexpr PixelFormat kARGB8888(4, 8, 8, 8, 8, 16, 8, 0, 24);
constexpr PixelFormat kBGRA8888(4, 8, 8, 8, 8, 8, 16, 24, 0);

// The X layouts declare no alpha bits and so compare unequal to their A counterparts, although the
// colours sit in the same places.
constexpr PixelFormat kXRGB1555(2, 5, 5, 5, 0, 10, 5, 0, 0);
constexpr PixelFormat kXBGR1555(2, 5, 5, 5, 0, 0, 5, 10, 0);
constexpr PixelFormat kARGB1555(2, 5, 5, 5, 1, 10, 5, 0, 15);
constexpr PixelFormat kABGR1555(2, 5, 5, 5, 1, 0, 5, 10, 15);
constexpr PixelFormat kRGB565(2, 5, 6, 5, 0, 11, 5, 0, 0);
constexpr PixelFormat kBGR565(2, 5, 6, 5, 0, 0, 5, 11, 0);
constexpr PixelFormat kRGBA5551(2, 5, 5, 5, 1, 11, 6, 1, 0);
constexpr PixelFormat kBGRA5551(2, 5, 5, 5, 1, 1, 6, 11, 0);

// Covers all twelve ordered pairs of the four 8888 layouts above. The template arguments follow
// from the byte orders, so a new row needs its swap and rotation worked out on a value such as
// 0xAABBGGRR.
const FastBlitRow fastBlitFuncs_4to4[] = {
	{swapBlit<true, 0>, kABGR8888, kRGBA8888},
	{swapBlit<true, 0>, kRGBA8888, kABGR8888},
	{swapBlit<true, 0>, kARGB8888, kBGRA8888},
	{swapBlit<true, 0>, kBGRA8888, kARGB8888},
	{swapBlit<false, 8>, kRGBA8888, kARGB8888},
	{swapBlit<false, 8>, kBGRA8888, kABGR8888},
	{swapBlit<false, 24>, kABGR8888, kBGRA8888},
	{swapBlit<false, 24>, kARGB8888, kRGBA8888},
	{swapBlit<true, 8>, kABGR8888, kARGB8888},
	{swapBlit<true, 8>, kARGB8888, kABGR8888},
	{swapBlit<true, 24>, kRGBA8888, kBGRA8888},
	{swapBlit<true, 24>, kBGRA8888, kRGBA8888},
};

const FastBlitRow fastBlitFuncs_2to2[] = {
	{fastBlit16<convertXRGB1555ToRGB565>, kXRGB1555, kRGB565},
	{fastBlit16<convertXRGB1555ToRGB565>, kXBGR1555, kBGR565},
	{fastBlit16<convertXRGB1555ToRGB565>, kARGB1555, kRGB565},
	{fastBlit16<convertXRGB1555ToRGB565>, kABGR1555, kBGR565},
	{fastBlit16<convertXRGB1555ToRGBA5551>, kXRGB1555, kRGBA5551},
	{fastBlit16<convertXRGB1555ToRGBA5551>, kXBGR1555, kBGRA5551},
	{fastBlit16<convertRGB565ToBGR565>, kRGB565, kBGR565},
	{fastBlit16<convertRGB565ToBGR565>, kBGR565, kRGB565},
};

} // namespace

// Copies pixels without conversion. Distinct buffers must not overlap, since memcpy does the work;
// identical pointers return at once.
void copyBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
              const uint32 h, const uint32 bpp) {
	if (dst == src)
		return;
	const uint32 rowBytes = w * bpp;
	// One copy is enough only if neither side has padding. With padding, rows go one at a time and
	// the destination's padding bytes keep their contents.
	if (dstPitch == srcPitch && dstPitch == rowBytes) {
		memcpy(dst, src, (size_t)dstPitch * h);
		return;
	}
	for (uint32 y = 0; y < h; ++y) {
		memcpy(dst, src, rowBytes);
		dst += dstPitch;
		src += srcPitch;
	}
}

bool keyBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
             const uint32 h, const uint32 bpp, const uint32 key) {
	// Copying a buffer onto itself would change nothing whichever pixels match the key, so this
	// succeeds without looking at the pixel size.
	if (dst == src)
		return true;
	const uint32 srcDelta = srcPitch - w * bpp;
	const uint32 dstDelta = dstPitch - w * bpp;
	switch (bpp) {
	case 1: keyBlitLogic<1>(dst, src, w, h, srcDelta, dstDelta, key); return true;
	case 2: keyBlitLogic<2>(dst, src, w, h, srcDelta, dstDelta, key); return true;
	case 3: keyBlitLogic<3>(dst, src, w, h, srcDelta, dstDelta, key); return true;
	case 4: keyBlitLogic<4>(dst, src, w, h, srcDelta, dstDelta, key); return true;
	default: return false;
	}
}

bool maskBlit(byte *dst, const byte *src, const byte *mask, const uint32 dstPitch, const uint32 srcPitch,
              const uint32 maskPitch, const uint32 w, const uint32 h, const uint32 bpp) {
	if (dst == src)
		return true;
	const uint32 srcDelta = srcPitch - w * bpp;
	const uint32 dstDelta = dstPitch - w * bpp;
	// The mask's leftover is counted in bytes of one per pixel, independent of bpp.
	const uint32 maskDelta = maskPitch - w;
	switch (bpp) {
	case 1: maskBlitLogic<1>(dst, src, mask, w, h, srcDelta, dstDelta, maskDelta); return true;
	case 2: maskBlitLogic<2>(dst, src, mask, w, h, srcDelta, dstDelta, maskDelta); return true;
	case 3: maskBlitLogic<3>(dst, src, mask, w, h, srcDelta, dstDelta, maskDelta); return true;
	case 4: maskBlitLogic<4>(dst, src, mask, w, h, srcDelta, dstDelta, maskDelta); return true;
	default: return false;
	}
}

// Looks for a row whose two formats both match exactly. Null means no shortcut exists, as for
// 3-byte pixels or differing pixel sizes, and crossBlit then takes the general path.
FastBlitFunc getFastBlitFunc(const PixelFormat &dstFmt, const PixelFormat &srcFmt) {
	if (dstFmt.bytesPerPixel == 4 && srcFmt.bytesPerPixel == 4) {
		for (const FastBlitRow &row : fastBlitFuncs_4to4)
			if (!(row.srcFmt != srcFmt) && !(row.dstFmt != dstFmt))
				return row.func;
	} else if (dstFmt.bytesPerPixel == 2 && srcFmt.bytesPerPixel == 2) {
		for (const FastBlitRow &row : fastBlitFuncs_2to2)
			if (!(row.srcFmt != srcFmt) && !(row.dstFmt != dstFmt))
				return row.func;
	}
	return nullptr;
}

bool crossBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
               const uint32 h, const PixelFormat &dstFmt, const PixelFormat &srcFmt) {
	if (dstFmt.bytesPerPixel <= 1 || srcFmt.bytesPerPixel <= 1)
		return false;
	// Tried from cheapest to dearest: a plain copy for equal formats, then a table converter, then
	// the channel-by-channel kernel.
	if (dstFmt == srcFmt) {
		copyBlit(dst, src, dstPitch, srcPitch, w, h, dstFmt.bytesPerPixel);
		return true;
	}
	if (FastBlitFunc func = getFastBlitFunc(dstFmt, srcFmt)) {
		func(dst, src, dstPitch, srcPitch, w, h);
		return true;
	}
	return crossBlitHelper<kPlain>(dst, src, nullptr, dstPitch, srcPitch, 0, w, h, dstFmt, srcFmt, 0);
}

// The key is a raw pixel value in the source format. The fast converters are not consulted,
// because they write every pixel and have no key test.
bool crossKeyBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                  const uint32 h, const PixelFormat &dstFmt, const PixelFormat &srcFmt, const uint32 key) {
	if (dstFmt.bytesPerPixel <= 1 || srcFmt.bytesPerPixel <= 1)
		return false;
	if (dstFmt == srcFmt) {
		keyBlit(dst, src, dstPitch, srcPitch, w, h, dstFmt.bytesPerPixel, key);
		return true;
	}
	return crossBlitHelper<kKey>(dst, src, nullptr, dstPitch, srcPitch, 0, w, h, dstFmt, srcFmt, key);
}

// The mask decides which pixels are converted. When the formats are equal, maskBlit copies the
// selected pixels unchanged, alpha bits included.
bool crossMaskBlit(byte *dst, const byte *src, const byte *mask, const uint32 dstPitch, const uint32 srcPitch,
                   const uint32 maskPitch, const uint32 w, const uint32 h, const PixelFormat &dstFmt,
                   const PixelFormat &srcFmt) {
	if (dstFmt.bytesPerPixel <= 1 || srcFmt.bytesPerPixel <= 1)
		return false;
	if (dstFmt == srcFmt) {
		maskBlit(dst, src, mask, dstPitch, srcPitch, maskPitch, w, h, dstFmt.bytesPerPixel);
		return true;
	}
	return crossBlitHelper<kMask>(dst, src, mask, dstPitch, srcPitch, maskPitch, w, h, dstFmt, srcFmt, 0);
}

bool crossBlitMap(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                  const uint32 h, const uint32 dstBpp, const uint32 *map) {
	return crossBlitMapHelperLogic<kPlain>(dst, src, nullptr, dstPitch, srcPitch, 0, w, h, dstBpp, map, 0);
}

// The key is a palette index, compared before the map lookup, so two indices with the same mapped
// colour are still told apart.
bool crossKeyBlitMap(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                     const uint32 h, const uint32 dstBpp, const uint32 *map, const uint32 key) {
	return crossBlitMapHelperLogic<kKey>(dst, src, nullptr, dstPitch, srcPitch, 0, w, h, dstBpp, map, key);
}

bool crossMaskBlitMap(byte *dst, const byte *src, const byte *mask, const uint32 dstPitch, const uint32 srcPitch,
                      const uint32 maskPitch, const uint32 w, const uint32 h, const uint32 dstBpp,
                      const uint32 *map) {
	return crossBlitMapHelperLogic<kMask>(dst, src, mask, dstPitch, srcPitch, maskPitch, w, h, dstBpp, map, 0);
}

} // namespace Graphics
