// The fixed data of the Cinepak codec's Video for Windows dither, generated
// at compile time from a few rules of our own:
// - `s_yLookup`, `s_uLookup`, `s_vLookup`: per luma, u and v byte (u and v
//   read as unsigned bytes of signed values) two 32-bit words (variants 0
//   and 1) of two 16-bit halves each; a pixel ORs the three words of its
//   variant and takes one half as a 10-bit colour index: luma level 0 to 15
//   in bits 6 to 9, u level 0 to 7 in bits 3 to 5, v level 0 to 7 in bits 0
//   to 2. The four halves have staggered thresholds, so neighbouring pixels
//   round a value up or down in an ordered pattern.
// - `s_defaultPaletteLookup`: the 10-bit index to one of the 221 colours of
//   `s_defaultPalette`. Luma level 0 is one near-black; higher levels get
//   fewer chroma cells where colour matters least (the darkest and the
//   brightest levels are grey).
#ifndef IMAGE_CODECS_CINEPAK_TABLES_H
#define IMAGE_CODECS_CINEPAK_TABLES_H

#include <array>

#include "common/types.h"

namespace Image {

namespace CinepakTables {

// The threshold or offset of each (variant, half): index variant * 2 + half,
// half 0 low and 1 high.
constexpr int kLumaThreshold[4] = {6, 17, 22, 11};
constexpr int kUOffset[4] = {0, 16, 24, 8};
constexpr int kVOffset[4] = {0, 8, 12, 4};

constexpr int clampLevel(int v, int high) {
	return v < 0 ? 0 : (v > high ? high : v);
}

// Floor division for a positive divisor.
constexpr int floorDiv(int a, int b) {
	return a >= 0 ? a / b : -((-a + b - 1) / b);
}

constexpr int lumaLevel(int y, int slot) {
	const int t = kLumaThreshold[slot];
	return y < t ? 0 : clampLevel((y - t) / 16 + 1, 15);
}

constexpr int uLevel(int u, int slot) {
	const int s = u < 128 ? u : u - 256;
	return clampLevel(floorDiv(s + 128 + kUOffset[slot], 32), 7);
}

constexpr int vLevel(int v, int slot) {
	const int s = v < 128 ? v : v - 256;
	return clampLevel(floorDiv(s + 112 + kVOffset[slot], 32), 7);
}

template<typename Level>
constexpr std::array<std::array<uint32, 2>, 256> makeLookup(Level level, int shift) {
	std::array<std::array<uint32, 2>, 256> table{};
	for (int i = 0; i < 256; i++)
		for (int variant = 0; variant < 2; variant++)
			table[i][variant] = (uint32)(level(i, variant * 2) << shift) |
			                    ((uint32)(level(i, variant * 2 + 1) << shift) << 16);
	return table;
}

// Chroma cells of each luma level: u groups by v groups.
constexpr int kUGroups[16] = {1, 1, 2, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 2, 1};
constexpr int kVGroups[16] = {1, 2, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 1};
constexpr int kPaletteColors = 221;

// The first palette entry of each luma level (level 0 alone is entry 0).
constexpr int levelBase(int level) {
	int base = 1;
	for (int l = 1; l < level; l++)
		base += kUGroups[l] * kVGroups[l];
	return level == 0 ? 0 : base;
}

constexpr std::array<byte, 1024> makePaletteLookup() {
	std::array<byte, 1024> table{};
	for (int i = 0; i < 1024; i++) {
		const int level = i >> 6, u = (i >> 3) & 7, v = i & 7;
		if (level == 0)
			continue;
		const int gu = kUGroups[level], gv = kVGroups[level];
		table[i] = (byte)(levelBase(level) + (u * gu / 8) * gv + v * gv / 8);
	}
	return table;
}

constexpr byte clampByte(int v) {
	return (byte)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

constexpr std::array<std::array<byte, 3>, kPaletteColors> makePalette() {
	std::array<std::array<byte, 3>, kPaletteColors> palette{};
	palette[0] = {2, 2, 2};
	for (int level = 1; level < 16; level++) {
		const int luma = 25 + ((level - 1) * 223 + 7) / 14;
		// Colour strength: none at the ends of the luma range, full in the middle.
		const int strength = (level - 1 < 15 - level) ? level - 1 : 15 - level;
		const int gu = kUGroups[level], gv = kVGroups[level];
		for (int ug = 0; ug < gu; ug++) {
			for (int vg = 0; vg < gv; vg++) {
				// The signed u and v at the centre of the cell's level range.
				const int u = 16 * ((2 * ug + 1) * 8 - gu) / gu - 124;
				const int v = 16 * ((2 * vg + 1) * 8 - gv) / gv - 100;
				const int su = u * strength / 7, sv = v * strength / 7;
				palette[levelBase(level) + ug * gv + vg] = {clampByte(luma + 2 * sv), clampByte(luma - su / 2 - sv),
				                                            clampByte(luma + 2 * su)};
			}
		}
	}
	return palette;
}

} // End of namespace CinepakTables

inline constexpr auto s_yLookup = CinepakTables::makeLookup(CinepakTables::lumaLevel, 6);
inline constexpr auto s_uLookup = CinepakTables::makeLookup(CinepakTables::uLevel, 3);
inline constexpr auto s_vLookup = CinepakTables::makeLookup(CinepakTables::vLevel, 0);
inline constexpr auto s_defaultPaletteLookup = CinepakTables::makePaletteLookup();
inline constexpr auto s_defaultPalette = CinepakTables::makePalette();

} // End of namespace Image

#endif
