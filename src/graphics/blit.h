// Raw-buffer blit kernels of the graphics library: plain, keyed and masked
// copies, pixel-format conversions, palette-index expansion through a colour
// map, alpha blits and the colour-key and alpha setters. They take pointers
// to the first pixel of each rectangle, byte pitches, a width and a height,
// never clip and never report dirty areas; the surfaces clip before calling.
// Argument order throughout: destination, source (then mask), destination
// pitch, source pitch (then mask pitch), width, height, then the bytes per
// pixel or the formats (destination first), then key, map or flip flags.
// Pixels of 2 and 4 bytes are native little-endian words; 3-byte pixels are
// stored least significant byte first.
#ifndef GRAPHICS_BLIT_H
#define GRAPHICS_BLIT_H

#include "graphics/pixelformat.h"

namespace Graphics {

// What is known of a surface's alpha: every pixel opaque, only fully opaque
// and fully transparent pixels, or any alpha.
enum AlphaType : int32 {
	ALPHA_OPAQUE = 0,
	ALPHA_BINARY = 1,
	ALPHA_FULL = 2,
};

// Flip bits shared by the flipping blits.
enum FlipFlags : byte {
	FLIP_NONE = 0,
	FLIP_H = 1,
	FLIP_V = 2,
	FLIP_HV = FLIP_H | FLIP_V,
};

// Copies h rows of w * bpp bytes. Nothing when dst equals src; one block
// copy when both pitches equal the row length.
void copyBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
              const uint32 h, const uint32 bpp);

// Copies every source pixel that differs from key. True without writing when
// dst equals src; false for pixel sizes other than 1 to 4.
bool keyBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
             const uint32 h, const uint32 bpp, const uint32 key);

// Copies the source pixels whose mask byte is non-zero.
bool maskBlit(byte *dst, const byte *src, const byte *mask, const uint32 dstPitch, const uint32 srcPitch,
              const uint32 maskPitch, const uint32 w, const uint32 h, const uint32 bpp);

// Converts between two true-colour formats (false when either has 0 or 1
// bytes per pixel). When destination pixels are larger the walk runs from the
// end, so one buffer may serve as both with dstPitch >= srcPitch.
bool crossBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
               const uint32 h, const PixelFormat &dstFmt, const PixelFormat &srcFmt);
// The key is compared with the raw source value before conversion.
bool crossKeyBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                  const uint32 h, const PixelFormat &dstFmt, const PixelFormat &srcFmt, const uint32 key);
bool crossMaskBlit(byte *dst, const byte *src, const byte *mask, const uint32 dstPitch, const uint32 srcPitch,
                   const uint32 maskPitch, const uint32 w, const uint32 h, const PixelFormat &dstFmt,
                   const PixelFormat &srcFmt);

// Writes map[index] for every 1-byte source index; false when dstBpp is 0 or
// above 4. In place like crossBlit.
bool crossBlitMap(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                  const uint32 h, const uint32 dstBpp, const uint32 *map);
bool crossKeyBlitMap(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                     const uint32 h, const uint32 dstBpp, const uint32 *map, const uint32 key);
bool crossMaskBlitMap(byte *dst, const byte *src, const byte *mask, const uint32 dstPitch, const uint32 srcPitch,
                      const uint32 maskPitch, const uint32 w, const uint32 h, const uint32 dstBpp,
                      const uint32 *map);

// A converter of a whole rectangle between one fixed pair of formats.
typedef void (*FastBlitFunc)(byte *, const byte *, const uint32, const uint32, const uint32, const uint32);

// The fast converter for this pair of formats, or null.
FastBlitFunc getFastBlitFunc(const PixelFormat &dstFmt, const PixelFormat &srcFmt);

// Alpha blits: sources of 2, 3 or 4 bytes (or 8-bit indices through a map
// of 256 destination colours) onto destinations of 2 or 4 bytes, blended by
// the source alpha, a key or a mask, scaled by alpha (0 to 255) and mirrored
// by the flipping bits. False when the formats are refused.
bool alphaBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
               const uint32 h, const PixelFormat &dstFmt, const PixelFormat &srcFmt, const byte flip,
               const byte aMod);
bool alphaKeyBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                  const uint32 h, const PixelFormat &dstFmt, const PixelFormat &srcFmt, const uint32 key,
                  const byte flip, const byte aMod);
bool alphaMaskBlit(byte *dst, const byte *src, const byte *mask, const uint32 dstPitch, const uint32 srcPitch,
                   const uint32 maskPitch, const uint32 w, const uint32 h, const PixelFormat &dstFmt,
                   const PixelFormat &srcFmt, const byte flip, const byte aMod);
bool alphaBlitMap(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                  const uint32 h, const PixelFormat &dstFmt, const uint32 *map, const byte flip, const byte aMod);
bool alphaKeyBlitMap(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                     const uint32 h, const PixelFormat &dstFmt, const uint32 *map, const uint32 key,
                     const byte flip, const byte aMod);
bool alphaMaskBlitMap(byte *dst, const byte *src, const byte *mask, const uint32 dstPitch, const uint32 srcPitch,
                      const uint32 maskPitch, const uint32 w, const uint32 h, const PixelFormat &dstFmt,
                      const uint32 *map, const byte flip, const byte aMod);

// Pixels whose colour equals the RGB key become the replacement colour with
// alpha 0; with overwriteAlpha the others become opaque. False when the
// format has no alpha, else whether any pixel matched.
bool applyColorKey(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
                   const uint32 h, const PixelFormat &format, const bool overwriteAlpha, const uint8 rKey,
                   const uint8 gKey, const uint8 bKey, const uint8 rNew, const uint8 gNew, const uint8 bNew);

// Replaces the alpha of every pixel (of every non-transparent pixel with
// skipTransparent). False when the format has no alpha channel.
bool setAlpha(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 w,
              const uint32 h, const PixelFormat &format, const bool skipTransparent, const uint8 alpha);

} // namespace Graphics

#endif
