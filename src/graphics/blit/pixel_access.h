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

// The same for a pixel size known only at run time; sizes above 4 are read
// and written as 4 bytes.
inline uint32 read(const byte *p, int bpp) {
	switch (bpp) {
	case 1: return read<1>(p);
	case 2: return read<2>(p);
	case 3: return read<3>(p);
	default: return read<4>(p);
	}
}

inline void write(byte *p, int bpp, uint32 v) {
	switch (bpp) {
	case 1: write<1>(p, v); break;
	case 2: write<2>(p, v); break;
	case 3: write<3>(p, v); break;
	default: write<4>(p, v); break;
	}
}

} // namespace BlitPixel
} // namespace Graphics

#endif
