// Scaling and rotating kernels. Positions are 16.16 fixed point stepped by
// addition: unsigned in the nearest scalers, signed (arithmetic shifts) in the
// bilinear scaler and the rotations. The common layouts 8888, 888, 565 and
// 555 get kernels with fixed shifts; anything else goes through the run-time
// format.
#include "graphics/blit/blit_scale.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "graphics/blit.h"
#include "graphics/blit/pixel_access.h"
#include "graphics/colormasks.h"
#include "graphics/transform_tools.h"

namespace Graphics {

namespace {

// Calls fn with the pixel size as a compile-time constant; false for a size outside 1 to 4.
template<class F>
bool withPixelSize(uint bytesPerPixel, F fn) {
	// The size travels as the type of the argument, so a generic lambda can read it through
	// decltype and use it as a template argument. Its body is compiled once for each of the four
	// sizes.
	switch (bytesPerPixel) {
	case 1: fn(std::integral_constant<int, 1>()); return true;
	case 2: fn(std::integral_constant<int, 2>()); return true;
	case 3: fn(std::integral_constant<int, 3>()); return true;
	case 4: fn(std::integral_constant<int, 4>()); return true;
	default: return false;
	}
}

// Nearest scaling in both directions. Mirroring is done by writing the destination from its far
// edge, while the source is always read forwards.
template<int N>
void scaleNN(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 dstW,
             const uint32 dstH, const uint32 srcW, const uint32 srcH, const byte flip) {
	// Scaling 3 pixels to 6 gives a step of 32768, half a pixel, and reads columns 0, 0, 1, 1, 2,
	// 2. The division rounds down, so the last position stays below srcW. The sizes must fit 16
	// bits or the shift overflows.
	const uint32 stepX = (srcW << 16) / dstW;
	const uint32 stepY = (srcH << 16) / dstH;
	ptrdiff_t incX = N;
	ptrdiff_t incY = (ptrdiff_t)dstPitch;
	byte *rowStart = dst;
	if (flip & 1) {
		rowStart += (ptrdiff_t)(dstW - 1) * N;
		incX = -N;
	}
	if (flip & 2) {
		rowStart += (ptrdiff_t)(dstH - 1) * dstPitch;
		incY = -(ptrdiff_t)dstPitch;
	}
	uint32 ay = 0;
	for (uint32 y = 0; y < dstH; ++y) {
		// ay >> 16 is the whole source row; the fraction is carried in ay, so rounding does not
		// add up from row to row beyond that of the step itself.
		const byte *srcRow = src + (ptrdiff_t)(ay >> 16) * srcPitch;
		byte *d = rowStart;
		uint32 ax = 0;
		for (uint32 x = 0; x < dstW; ++x) {
			memcpy(d, srcRow + (ptrdiff_t)(ax >> 16) * N, N);
			d += incX;
			ax += stepX;
		}
		rowStart += incY;
		ay += stepY;
	}
}

// Variant for equal widths without horizontal mirroring, where whole rows can be copied. It looks
// only at the vertical flag; scaleBlit sends the horizontal one to scaleNN.
void scaleVertical(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 dstW,
                   const uint32 dstH, const uint32 srcH, const byte flip, const uint32 bpp) {
	const uint32 stepY = (srcH << 16) / dstH;
	ptrdiff_t incY = (ptrdiff_t)dstPitch;
	byte *d = dst;
	if (flip & 2) {
		d += (ptrdiff_t)(dstH - 1) * dstPitch;
		incY = -(ptrdiff_t)dstPitch;
	}
	uint32 ay = 0;
	for (uint32 y = 0; y < dstH; ++y) {
		memcpy(d, src + (ptrdiff_t)(ay >> 16) * srcPitch, (size_t)dstW * bpp);
		d += incY;
		ay += stepY;
	}
}

// Blends the four neighbours channel by channel; every step rounds toward
// minus infinity and stays between the two values it blends.
template<class Masks, int N>
void interpolate(byte *d, const byte *p00, const byte *p10, const byte *p01, const byte *p11, int32 dx, int32 dy,
                 const PixelFormat &fmt) {
	// One row per neighbour, in the order same, right, below, diagonal, with the channels as
	// alpha, red, green, blue.
	uint8 c[4][4];
	colorToARGBT<Masks>(fmt, BlitPixel::read<N>(p00), c[0][0], c[0][1], c[0][2], c[0][3]);
	colorToARGBT<Masks>(fmt, BlitPixel::read<N>(p10), c[1][0], c[1][1], c[1][2], c[1][3]);
	colorToARGBT<Masks>(fmt, BlitPixel::read<N>(p01), c[2][0], c[2][1], c[2][2], c[2][3]);
	colorToARGBT<Masks>(fmt, BlitPixel::read<N>(p11), c[3][0], c[3][1], c[3][2], c[3][3]);
	uint8 out[4];
	for (int ch = 0; ch < 4; ++ch) {
		// Blends across first, then down. From 100 to 50 at dx = 0x8000 the term is -50 * 32768 >>
		// 16 = -25, giving 75. Rounding down means that 9 to 10 and 10 to 9 both give 9 halfway.
		const int32 top = (c[0][ch] + (((int32)c[1][ch] - c[0][ch]) * dx >> 16)) & 0xFF;
		const int32 bottom = (c[2][ch] + (((int32)c[3][ch] - c[2][ch]) * dx >> 16)) & 0xFF;
		out[ch] = (uint8)(top + ((bottom - top) * dy >> 16));
	}
	BlitPixel::write<N>(d, ARGBToColorT<Masks>(fmt, out[0], out[1], out[2], out[3]));
}

template<class Masks, int N>
void scaleBlitBilinearLogic(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch,
                            const uint32 dstW, const uint32 dstH, const uint32 srcW, const uint32 srcH,
                            const PixelFormat &fmt, const byte flip, const std::vector<int32> &columns,
                            const std::vector<int32> &rows) {
	// Mirroring reverses the source walk here, while the destination is always filled forwards,
	// the opposite of scaleNN.
	const ptrdiff_t pixelStep = (flip & 1) ? -N : N;
	const ptrdiff_t rowStep = (flip & 2) ? -(ptrdiff_t)srcPitch : (ptrdiff_t)srcPitch;
	const byte *rowPtr = src;
	if (flip & 1)
		rowPtr += (ptrdiff_t)(srcW - 1) * N;
	if (flip & 2)
		rowPtr += (ptrdiff_t)(srcH - 1) * srcPitch;

	for (uint32 i = 0; i < dstH; ++i) {
		byte *d = dst + (ptrdiff_t)i * dstPitch;
		const byte *cursor = rowPtr;
		// Each table entry splits into a whole pixel, counted from the edge where the walk starts,
		// and a 16-bit fraction used as the blending weight.
		const int32 y = rows[i] >> 16;
		const int32 dy = rows[i] & 0xFFFF;
		for (uint32 j = 0; j < dstW; ++j) {
			const int32 x = columns[j] >> 16;
			const int32 dx = columns[j] & 0xFFFF;
			const byte *c00 = cursor;
			// On the last row or column there is no further neighbour, so the pixel stands in for
			// it and the blend reads nothing outside the source. Since x and y count from the
			// starting edge, this holds for mirrored walks too.
			const byte *c01 = (y < (int32)srcH - 1) ? cursor + rowStep : c00;
			const byte *c10 = (x < (int32)srcW - 1) ? c00 + pixelStep : c00;
			const byte *c11 = (x < (int32)srcW - 1) ? c01 + pixelStep : c01;
			interpolate<Masks, N>(d, c00, c10, c01, c11, dx, dy, fmt);
			d += N;
			// Moves by the difference between neighbouring whole positions, 0 when enlarging keeps
			// to the same pixel. Looking at entry j + 1 is why the tables hold one entry more than
			// the destination size.
			cursor += (ptrdiff_t)((columns[j + 1] >> 16) - x) * pixelStep;
		}
		rowPtr += (ptrdiff_t)((rows[i + 1] >> 16) - y) * rowStep;
	}
}

// Source positions of every destination column (or row) and one more; a
// destination of one pixel takes no step and samples the first source pixel.
std::vector<int32> positions(uint32 srcSize, uint32 dstSize) {
	std::vector<int32> table((size_t)dstSize + 1);
	// Maps first pixel to first and last to last: 3 pixels to 5 give a step of 2 * 65536 / 4 =
	// 32768 and the positions 0, 0.5, 1, 1.5, 2.
	const int32 step = dstSize > 1 ? (int32)((float)(srcSize - 1) * 65536.0f / (float)(dstSize - 1)) : 0;
	const int64 limit = ((int64)srcSize << 16) - 1;
	int64 value = 0;
	table[0] = 0;
	for (size_t i = 1; i < table.size(); ++i) {
		// The extra entry can run past the source: 4 pixels to 2 step by 3.0, so the third entry
		// would be 6.0 and is held just below 4.0. The sum is kept in 64 bits so that it cannot
		// overflow before the limit applies.
		value = MIN<int64>(value + step, limit);
		table[i] = (int32)value;
	}
	return table;
}

// Walks the destination and calculates for each pixel where it comes from in the source.
// Destination pixels that fall outside the source are not written and keep their contents.
template<class Masks, int N, bool Bilinear>
void rotoscaleBlitLogic(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 dstW,
                        const uint32 dstH, const uint32 srcW, const uint32 srcH, const PixelFormat &fmt,
                        const TransformStruct &transform, const Common::Point &newHotspot) {
	assert(transform._angle != kDefaultAngle);
	// The zoom is a divisor below; a zoom of zero on either axis draws nothing.
	if (transform._zoom.x == 0 || transform._zoom.y == 0)
		return;

	// Going from destination to source needs the opposite rotation, so an angle of 90 is looked up
	// as 270.
	const uint32 degrees = (uint32)(360 - (transform._angle % 360));
	const float theta = Math::deg2rad(degrees);
	const float c = std::cos(theta);
	const float s = std::sin(theta);
	// The zoom is a percentage: 100 gives 65536, one source pixel per step, and 200 gives 32768,
	// half a pixel.
	const float kx = 6553600.0f / (float)transform._zoom.x;
	const float ky = 6553600.0f / (float)transform._zoom.y;
	const int32 cx = (int32)(kx * c);
	const int32 sx = (int32)(kx * s);
	const int32 cy = (int32)(ky * c);
	const int32 sy = (int32)(ky * s);
	const int32 width = (int32)srcW;
	const int32 height = (int32)srcH;

	for (uint32 i = 0; i < dstH; ++i) {
		byte *d = dst + (ptrdiff_t)i * dstPitch;
		// Rows above the new hotspot have a positive k. At column newHotspot.x with k = 0 the
		// terms cancel and the position is exactly transform._hotspot, so the two hotspots
		// coincide.
		const int32 k = newHotspot.y - (int32)i;
		// 32-bit wrapping arithmetic, as the positions are 16.16 words.
		uint32 ax = (uint32)transform._hotspot.x * 65536u - (uint32)newHotspot.x * (uint32)cx + (uint32)sx * (uint32)k;
		uint32 ay = (uint32)transform._hotspot.y * 65536u - (uint32)newHotspot.x * (uint32)sy - (uint32)cy * (uint32)k;
		for (uint32 j = 0; j < dstW; ++j, d += N) {
			// The signed shift rounds down, so a position of -0.5 becomes -1 and is rejected;
			// cutting towards zero would draw the edge pixel again.
			int32 px = (int32)ax >> 16;
			int32 py = (int32)ay >> 16;
			// Mirroring is applied to the finished source position, so it flips the picture within
			// its own bounds before the rotation is seen.
			if (transform._flip & 1)
				px = width - 1 - px;
			if (transform._flip & 2)
				py = height - 1 - py;
			if (Bilinear) {
				// The pixels to the right and below are read as well, so the last column and row
				// cannot be a base position. A source one pixel wide or high draws nothing here.
				if (px >= 0 && px < width - 1 && py >= 0 && py < height - 1) {
					const byte *c00 = src + (ptrdiff_t)py * srcPitch + (ptrdiff_t)px * N;
					const byte *c10 = c00 + N;
					const byte *c01 = c00 + srcPitch;
					const byte *c11 = c01 + N;
					// The fractions below still come from the unmirrored position, so the
					// neighbours change places along each mirrored axis to run in the same
					// direction as the weights.
					if (transform._flip & 1) {
						std::swap(c00, c10);
						std::swap(c01, c11);
					}
					if (transform._flip & 2) {
						std::swap(c00, c01);
						std::swap(c10, c11);
					}
					interpolate<Masks, N>(d, c00, c10, c01, c11, (int32)(ax & 0xFFFF), (int32)(ay & 0xFFFF), fmt);
				}
			} else if (px >= 0 && px < width && py >= 0 && py < height) {
				memcpy(d, src + (ptrdiff_t)py * srcPitch + (ptrdiff_t)px * N, N);
			}
			// Moving one pixel right adds (cx, sy) to the source position. The sums are unsigned
			// because they may wrap, which is undefined for signed integers.
			ax += (uint32)cx;
			ay += (uint32)sy;
		}
	}
}

// Calls Kernel<Masks, N> for the layout of fmt: one of the fixed layouts
// when the format equals it, else the run-time format by pixel size.
template<template<class, int> class Kernel, class... Args>
bool dispatchFiltered(const PixelFormat &fmt, Args &&...args) {
	// The fixed layouts are tested first, as their pixel sizes would otherwise match the general
	// cases below. One-byte formats return false: their pixels are not blended.
	if (fmt == createPixelFormat<8888>())
		Kernel<ColorMasks<8888>, 4>::run(args...);
	else if (fmt == createPixelFormat<888>())
		Kernel<ColorMasks<888>, 4>::run(args...);
	else if (fmt == createPixelFormat<565>())
		Kernel<ColorMasks<565>, 2>::run(args...);
	else if (fmt == createPixelFormat<555>())
		Kernel<ColorMasks<555>, 2>::run(args...);
	else if (fmt.bytesPerPixel == 4)
		Kernel<ColorMasks<0>, 4>::run(args...);
	else if (fmt.bytesPerPixel == 3)
		Kernel<ColorMasks<0>, 3>::run(args...);
	else if (fmt.bytesPerPixel == 2)
		Kernel<ColorMasks<0>, 2>::run(args...);
	else
		return false;
	return true;
}

// Wraps the function template in a class, since only class templates can be passed as a template
// template argument to dispatchFiltered.
template<class Masks, int N>
struct BilinearScaleKernel {
	template<class... Args>
	static void run(Args &...args) {
		scaleBlitBilinearLogic<Masks, N>(args...);
	}
};

template<class Masks, int N>
struct BilinearRotoKernel {
	template<class... Args>
	static void run(Args &...args) {
		rotoscaleBlitLogic<Masks, N, true>(args...);
	}
};

} // namespace

bool scaleBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 dstW,
               const uint32 dstH, const uint32 srcW, const uint32 srcH, const PixelFormat &fmt, const byte flip) {
	// Keeps size << 16 within 32 bits in the scalers: 65535 << 16 is 0xFFFF0000, while 65536 would
	// wrap to 0.
	assert(srcW <= 65535);
	assert(srcH <= 65535);
	// Nothing to write; the steps below divide by the destination size.
	if (dstW == 0 || dstH == 0)
		return true;
	if (srcW == 0 || srcH == 0)
		return false;

	// A changed width or horizontal mirroring needs pixel-by-pixel work, and scaleNN then deals
	// with the vertical part as well. Otherwise whole rows can be copied, scaled vertically only
	// if needed.
	if (dstW != srcW || (flip & 1)) {
		return withPixelSize(fmt.bytesPerPixel, [&](auto size) {
			scaleNN<decltype(size)::value>(dst, src, dstPitch, srcPitch, dstW, dstH, srcW, srcH, flip);
		});
	}
	if (dstH != srcH || (flip & 2))
		scaleVertical(dst, src, dstPitch, srcPitch, dstW, dstH, srcH, flip, fmt.bytesPerPixel);
	else
		copyBlit(dst, src, dstPitch, srcPitch, dstW, dstH, fmt.bytesPerPixel);
	return true;
}

bool scaleBlitBilinear(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 dstW,
                       const uint32 dstH, const uint32 srcW, const uint32 srcH, const PixelFormat &fmt,
                       const byte flip) {
	if (fmt.bytesPerPixel < 2 || fmt.bytesPerPixel > 4)
		return false;
	// The destination is tested before the source, so an empty destination succeeds even when the
	// source is empty too.
	if (dstW == 0 || dstH == 0)
		return true;
	if (srcW == 0 || srcH == 0)
		return false;

	// Computed once for the whole picture, so every row shares the column table and the inner loop
	// needs no divisions.
	const std::vector<int32> columns = positions(srcW, dstW);
	const std::vector<int32> rows = positions(srcH, dstH);
	return dispatchFiltered<BilinearScaleKernel>(fmt, dst, src, dstPitch, srcPitch, dstW, dstH, srcW, srcH, fmt,
	                                             flip, columns, rows);
}

bool rotoscaleBlit(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch, const uint32 dstW,
                   const uint32 dstH, const uint32 srcW, const uint32 srcH, const PixelFormat &fmt,
                   const TransformStruct &transform, const Common::Point &newHotspot) {
	// Nearest sampling only moves pixels as bytes and never decodes colours, so the size alone
	// picks the kernel, and 1-byte formats work too.
	return withPixelSize(fmt.bytesPerPixel, [&](auto size) {
		rotoscaleBlitLogic<ColorMasks<0>, decltype(size)::value, false>(dst, src, dstPitch, srcPitch, dstW, dstH, srcW,
		                                                              srcH, fmt, transform, newHotspot);
	});
}

// Same geometry as rotoscaleBlit, but blending needs decoded channels, so the kernel is chosen by
// colour layout and 1-byte formats return false.
bool rotoscaleBlitBilinear(byte *dst, const byte *src, const uint32 dstPitch, const uint32 srcPitch,
                           const uint32 dstW, const uint32 dstH, const uint32 srcW, const uint32 srcH,
                           const PixelFormat &fmt, const TransformStruct &transform,
                           const Common::Point &newHotspot) {
	return dispatchFiltered<BilinearRotoKernel>(fmt, dst, src, dstPitch, srcPitch, dstW, dstH, srcW, srcH, fmt,
	                                            transform, newHotspot);
}

} // namespace Graphics
