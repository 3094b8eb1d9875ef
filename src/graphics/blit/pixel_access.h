// Reading and writing single pixels of 1 to 4 bytes in raw buffers, shared
// by the blit kernels. Multi-byte pixels are little-endian values; memcpy
// keeps unaligned rows well-defined and compiles to one load or store.
#ifndef GRAPHICS_BLIT_PIXEL_ACCESS_H
#define GRAPHICS_BLIT_PIXEL_ACCESS_H

#include <cstring>

#include "common/types.h"

namespace Graphics {
namespace BlitPixel {

template<int N>
inline uint32 read(const byte *p) {
	if constexpr (N == 1) {
		return *p;
	} else if constexpr (N == 2) {
		uint16 v;
		memcpy(&v, p, 2);
		return v;
	} else if constexpr (N == 3) {
		return READ_LE_UINT24(p);
	} else {
		uint32 v;
		memcpy(&v, p, 4);
		return v;
	}
}

template<int N>
inline void write(byte *p, uint32 v) {
	if constexpr (N == 1) {
		*p = (byte)v;
	} else if constexpr (N == 2) {
		uint16 w = (uint16)v;
		memcpy(p, &w, 2);
	} else if constexpr (N == 3) {
		WRITE_LE_UINT24(p, v);
	} else {
		memcpy(p, &v, 4);
	}
}

} // namespace BlitPixel
} // namespace Graphics

#endif
