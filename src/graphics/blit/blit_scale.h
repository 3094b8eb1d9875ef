// Whole-image resampling kernels: nearest-pixel and bilinear scaling with
// mirroring, and rotation with zoom about a hotspot (nearest and bilinear).
// Source and destination share one pixel format, are distinct buffers and
// hold their whole images; nothing is clipped. Argument order as for every
// raw blit: destination, source, pitches, destination size, source size,
// format, then the flip bits or the transform and new hotspot.
#ifndef GRAPHICS_BLIT_BLIT_SCALE_H
#define GRAPHICS_BLIT_BLIT_SCALE_H

#include "common/rect.h"
#include "common/types.h"
#include "graphics/pixelformat.h"
#include "graphics/transform_struct.h"

namespace Graphics {

// Destination column j takes source column j * srcW / dstW (16.16, no half
// pixel). False only when a horizontal resample or mirror meets a pixel size
// other than 1 to 4 bytes, or a non-empty destination an empty source. An
// empty destination writes nothing and succeeds.
bool scaleBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 dstW,
               const uint32 dstH, const uint32 srcW, const uint32 srcH, const PixelFormat &fmt,
               const byte flip = 0);

// The first and last destination columns and rows sample the first and last
// source ones; edges are held. False for pixel sizes other than 2 to 4 and
// for an empty source under a non-empty destination.
bool scaleBlitBilinear(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 dstW,
                       const uint32 dstH, const uint32 srcW, const uint32 srcH, const PixelFormat &fmt,
                       const byte flip = 0);

// Every destination pixel, taken relative to newHotspot, is turned back by
// the angle, divided by the zoom and added to the transform's hotspot; pixels
// whose source point falls outside keep their value. The angle must not be
// kDefaultAngle. False for pixel sizes other than 1 to 4 (nearest) or 2 to 4
// (bilinear).
bool rotoscaleBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 dstW,
                   const uint32 dstH, const uint32 srcW, const uint32 srcH, const PixelFormat &fmt,
                   const TransformStruct &transform, const Common::Point &newHotspot);
bool rotoscaleBlitBilinear(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch,
                           const uint32 dstW, const uint32 dstH, const uint32 srcW, const uint32 srcH,
                           const PixelFormat &fmt, const TransformStruct &transform,
                           const Common::Point &newHotspot);

} // namespace Graphics

#endif
