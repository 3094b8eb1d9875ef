// Pixel layouts of the graphics library: how many bytes a pixel takes and,
// for true-colour formats, where each channel sits and how many bits it
// keeps. Every surface, conversion, blit, font and image decoder carries one;
// it packs 8-bit channels into a pixel value and unpacks them again by bit
// replication, so that 0 stays 0 and a full field becomes 255.
#ifndef GRAPHICS_PIXELFORMAT_H
#define GRAPHICS_PIXELFORMAT_H

#include "common/str.h"
#include "common/types.h"

namespace Graphics {

// Widens the low N bits of a value to 8 bits by repeating the pattern
// downwards. The value is masked first, so callers may pass a pixel value
// shifted down without stripping the channels above.
template<int N>
struct ColorComponent {};

template<>
struct ColorComponent<0> {
	static inline uint32 expand(uint32) { return 0; }
};
template<>
struct ColorComponent<1> {
	static inline uint32 expand(uint32 value) { return (value & 1) ? 255 : 0; }
};
template<>
struct ColorComponent<2> {
	static inline uint32 expand(uint32 value) {
		value &= 3;
		return (value << 6) | (value << 4) | (value << 2) | value;
	}
};
template<>
struct ColorComponent<3> {
	static inline uint32 expand(uint32 value) {
		value &= 7;
		return (value << 5) | (value << 2) | (value >> 1);
	}
};
template<>
struct ColorComponent<4> {
	static inline uint32 expand(uint32 value) {
		value &= 15;
		return (value << 4) | value;
	}
};
template<>
struct ColorComponent<5> {
	static inline uint32 expand(uint32 value) {
		value &= 31;
		return (value << 3) | (value >> 2);
	}
};
template<>
struct ColorComponent<6> {
	static inline uint32 expand(uint32 value) {
		value &= 63;
		return (value << 2) | (value >> 4);
	}
};
template<>
struct ColorComponent<7> {
	static inline uint32 expand(uint32 value) {
		value &= 127;
		return (value << 1) | (value >> 6);
	}
};
template<>
struct ColorComponent<8> {
	static inline uint32 expand(uint32 value) { return value & 255; }
};

struct PixelFormat {
	byte bytesPerPixel; // 1 is a palette index; 0 means no format
	byte rLoss, gLoss, bLoss, aLoss; // 8 minus the channel's bits; 8 = absent
	byte rShift, gShift, bShift, aShift; // bit position of the channel's lowest bit

	constexpr PixelFormat()
		: bytesPerPixel(0), rLoss(0), gLoss(0), bLoss(0), aLoss(0), rShift(0), gShift(0), bShift(0), aShift(0) {}

	// A channel without bits gets shift 0, so equal layouts compare equal.
	constexpr PixelFormat(byte bytesPerPixel_, byte rBits, byte gBits, byte bBits, byte aBits, byte rShift_, byte gShift_,
	                      byte bShift_, byte aShift_)
		: bytesPerPixel(bytesPerPixel_), rLoss((byte)(8 - rBits)), gLoss((byte)(8 - gBits)), bLoss((byte)(8 - bBits)),
		  aLoss((byte)(8 - aBits)), rShift(rBits ? rShift_ : 0), gShift(gBits ? gShift_ : 0),
		  bShift(bBits ? bShift_ : 0), aShift(aBits ? aShift_ : 0) {}

	static constexpr PixelFormat createFormatCLUT8() { return PixelFormat(1, 0, 0, 0, 0, 0, 0, 0, 0); }
	// Bytes in memory R, G, B.
	static constexpr PixelFormat createFormatRGB24() { return PixelFormat(3, 8, 8, 8, 0, 0, 8, 16, 0); }
	// Bytes in memory B, G, R.
	static constexpr PixelFormat createFormatBGR24() { return PixelFormat(3, 8, 8, 8, 0, 16, 8, 0, 0); }
	// Bytes in memory A, R, G, B.
	static constexpr PixelFormat createFormatARGB32(bool alpha = true) {
		return PixelFormat(4, 8, 8, 8, alpha ? 8 : 0, 8, 16, 24, 0);
	}
	// Bytes in memory B, G, R, A.
	static constexpr PixelFormat createFormatBGRA32(bool alpha = true) {
		return PixelFormat(4, 8, 8, 8, alpha ? 8 : 0, 16, 8, 0, 24);
	}
	// Bytes in memory R, G, B, A.
	static constexpr PixelFormat createFormatRGBA32(bool alpha = true) {
		return PixelFormat(4, 8, 8, 8, alpha ? 8 : 0, 0, 8, 16, 24);
	}

	constexpr bool operator==(const PixelFormat &f) const {
		return bytesPerPixel == f.bytesPerPixel && rLoss == f.rLoss && gLoss == f.gLoss && bLoss == f.bLoss &&
		       aLoss == f.aLoss && rShift == f.rShift && gShift == f.gShift && bShift == f.bShift &&
		       aShift == f.aShift;
	}
	constexpr bool operator!=(const PixelFormat &f) const { return !(*this == f); }

	// The losses are not looked at: only the size and the shifts decide.
	constexpr bool isCLUT8() const {
		return bytesPerPixel == 1 && rShift == 0 && gShift == 0 && bShift == 0 && aShift == 0;
	}

	inline uint32 RGBToColor(uint8 r, uint8 g, uint8 b) const {
		return (((uint32)0xFF >> aLoss) << aShift) | (((uint32)r >> rLoss) << rShift) |
		       (((uint32)g >> gLoss) << gShift) | (((uint32)b >> bLoss) << bShift);
	}

	inline uint32 ARGBToColor(uint8 a, uint8 r, uint8 g, uint8 b) const {
		return (((uint32)a >> aLoss) << aShift) | (((uint32)r >> rLoss) << rShift) |
		       (((uint32)g >> gLoss) << gShift) | (((uint32)b >> bLoss) << bShift);
	}

	inline void colorToRGB(uint32 color, uint8 &r, uint8 &g, uint8 &b) const {
		r = (uint8)expand(rBits(), color >> rShift);
		g = (uint8)expand(gBits(), color >> gShift);
		b = (uint8)expand(bBits(), color >> bShift);
	}

	inline void colorToARGB(uint32 color, uint8 &a, uint8 &r, uint8 &g, uint8 &b) const {
		a = aBits() ? (uint8)expand(aBits(), color >> aShift) : 255;
		colorToRGB(color, r, g, b);
	}

	// The 8-bit expansion of the low `bits` bits of value; 0 for more than 8 bits.
	static inline uint32 expand(uint bits, uint32 value) {
		switch (bits) {
		case 0: return ColorComponent<0>::expand(value);
		case 1: return ColorComponent<1>::expand(value);
		case 2: return ColorComponent<2>::expand(value);
		case 3: return ColorComponent<3>::expand(value);
		case 4: return ColorComponent<4>::expand(value);
		case 5: return ColorComponent<5>::expand(value);
		case 6: return ColorComponent<6>::expand(value);
		case 7: return ColorComponent<7>::expand(value);
		case 8: return ColorComponent<8>::expand(value);
		default: return 0;
		}
	}

	constexpr byte rBits() const { return (byte)(8 - rLoss); }
	constexpr byte gBits() const { return (byte)(8 - gLoss); }
	constexpr byte bBits() const { return (byte)(8 - bLoss); }
	constexpr byte aBits() const { return (byte)(8 - aLoss); }

	constexpr uint rMax() const { return (1u << rBits()) - 1; }
	constexpr uint gMax() const { return (1u << gBits()) - 1; }
	constexpr uint bMax() const { return (1u << bBits()) - 1; }

	// "CLUT8" for 1-byte formats; otherwise the present channels from the
	// highest bit position down, their bit counts, '@' and the byte count,
	// e.g. "RGB565@2".
	Common::String toString() const;
};

} // namespace Graphics

#endif
