// Compile-time pixel layouts for the specialised bilinear kernels: 8888
// (ARGB in a 32-bit word), 888 (RGB in a 32-bit word), 565 and 555. Their
// unpacking widens channels by plain shifts, unlike the run-time format's
// bit repetition, and their packing drops low bits as the run-time one does.
// Layout 0 stands for the run-time format itself.
#ifndef GRAPHICS_COLORMASKS_H
#define GRAPHICS_COLORMASKS_H

#include "common/types.h"
#include "graphics/pixelformat.h"

namespace Graphics {

template<int N>
struct ColorMasks {};

template<>
struct ColorMasks<8888> {
	static void unpack(uint32 v, uint8 &a, uint8 &r, uint8 &g, uint8 &b) {
		a = (uint8)(v >> 24);
		r = (uint8)(v >> 16);
		g = (uint8)(v >> 8);
		b = (uint8)v;
	}
	static uint32 pack(uint8 a, uint8 r, uint8 g, uint8 b) {
		return ((uint32)a << 24) | ((uint32)r << 16) | ((uint32)g << 8) | b;
	}
};

template<>
struct ColorMasks<888> {
	static void unpack(uint32 v, uint8 &a, uint8 &r, uint8 &g, uint8 &b) {
		a = 0;
		r = (uint8)(v >> 16);
		g = (uint8)(v >> 8);
		b = (uint8)v;
	}
	static uint32 pack(uint8, uint8 r, uint8 g, uint8 b) { return ((uint32)r << 16) | ((uint32)g << 8) | b; }
};

template<>
struct ColorMasks<565> {
	static void unpack(uint32 v, uint8 &a, uint8 &r, uint8 &g, uint8 &b) {
		a = 0;
		r = (uint8)(((v >> 11) & 31) << 3);
		g = (uint8)(((v >> 5) & 63) << 2);
		b = (uint8)((v & 31) << 3);
	}
	static uint32 pack(uint8, uint8 r, uint8 g, uint8 b) {
		return ((uint32)(r >> 3) << 11) | ((uint32)(g >> 2) << 5) | (uint32)(b >> 3);
	}
};

template<>
struct ColorMasks<555> {
	static void unpack(uint32 v, uint8 &a, uint8 &r, uint8 &g, uint8 &b) {
		a = 0;
		r = (uint8)(((v >> 10) & 31) << 3);
		g = (uint8)(((v >> 5) & 31) << 3);
		b = (uint8)((v & 31) << 3);
	}
	static uint32 pack(uint8, uint8 r, uint8 g, uint8 b) {
		return ((uint32)(r >> 3) << 10) | ((uint32)(g >> 3) << 5) | (uint32)(b >> 3);
	}
};

// Pixel value to 8-bit channels and back in a fixed layout; layout 0 uses
// the run-time format.
template<class Masks>
inline void colorToARGBT(const PixelFormat &, uint32 v, uint8 &a, uint8 &r, uint8 &g, uint8 &b) {
	Masks::unpack(v, a, r, g, b);
}
template<class Masks>
inline uint32 ARGBToColorT(const PixelFormat &, uint8 a, uint8 r, uint8 g, uint8 b) {
	return Masks::pack(a, r, g, b);
}
template<>
inline void colorToARGBT<ColorMasks<0>>(const PixelFormat &f, uint32 v, uint8 &a, uint8 &r, uint8 &g, uint8 &b) {
	f.colorToARGB(v, a, r, g, b);
}
template<>
inline uint32 ARGBToColorT<ColorMasks<0>>(const PixelFormat &f, uint8 a, uint8 r, uint8 g, uint8 b) {
	return f.ARGBToColor(a, r, g, b);
}

template<int N>
constexpr PixelFormat createPixelFormat();
template<>
constexpr PixelFormat createPixelFormat<555>() { return PixelFormat(2, 5, 5, 5, 0, 10, 5, 0, 0); }
template<>
constexpr PixelFormat createPixelFormat<565>() { return PixelFormat(2, 5, 6, 5, 0, 11, 5, 0, 0); }
template<>
constexpr PixelFormat createPixelFormat<8888>() { return PixelFormat(4, 8, 8, 8, 8, 16, 8, 0, 24); }
template<>
constexpr PixelFormat createPixelFormat<888>() { return PixelFormat(4, 8, 8, 8, 0, 16, 8, 0, 0); }

} // namespace Graphics

#endif
