// Pixel formats: the named creators, naming, bit replication and packing.
#include <gtest/gtest.h>

#include <string>

#include "graphics/pixelformat.h"
#include "support/graphics/pixel_formats.h"

namespace {

using Graphics::PixelFormat;

using kestrin::test::kRGB565;

TEST(PixelFormatTest, namesFormatsFromHighestChannelDown) {
	struct Case {
		PixelFormat format;
		const char *name;
	};
	// Channels are listed from the highest shift to the lowest, then their bit counts, then the
	// bytes per pixel. RGB24 keeps red lowest and so prints as BGR. A channel without bits is left
	// out, and the 1-byte formats print as CLUT8, even the 3-3-2 one.
	const Case cases[] = {
		{PixelFormat::createFormatCLUT8(), "CLUT8"},
		{PixelFormat(1, 3, 3, 2, 0, 5, 2, 0, 0), "CLUT8"},
		{kRGB565, "RGB565@2"},
		{PixelFormat(2, 5, 5, 5, 1, 10, 5, 0, 15), "ARGB1555@2"},
		{PixelFormat(2, 5, 5, 5, 1, 11, 6, 1, 0), "RGBA5551@2"},
		{PixelFormat::createFormatRGB24(), "BGR888@3"},
		{PixelFormat::createFormatBGR24(), "RGB888@3"},
		{PixelFormat::createFormatARGB32(true), "BGRA8888@4"},
		{PixelFormat::createFormatARGB32(false), "BGR888@4"},
		{PixelFormat::createFormatBGRA32(true), "ARGB8888@4"},
		{PixelFormat::createFormatRGBA32(true), "ABGR8888@4"},
		// All losses 0 and all shifts 0: ties ordered R, G, B, A.
		{PixelFormat(), "RGBA8888@0"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(std::string(c.format.toString().c_str()), c.name) << c.name;
}

TEST(PixelFormatTest, namedCreatorsPlaceChannels) {
	uint8 a, r, g, b;
	const PixelFormat rgba = PixelFormat::createFormatRGBA32();
	// Red goes to the lowest byte and alpha to the highest: 0x11 | 0x22 << 8 | 0x33 << 16 | 0x44
	// << 24 = 0x44332211. The byte order in memory follows on a little-endian machine.
	EXPECT_EQ(rgba.ARGBToColor(0x44, 0x11, 0x22, 0x33), 0x44332211u); // bytes R, G, B, A in memory
	const PixelFormat bgra = PixelFormat::createFormatBGRA32();
	EXPECT_EQ(bgra.ARGBToColor(0x44, 0x11, 0x22, 0x33), 0x44112233u); // bytes B, G, R, A
	const PixelFormat argb = PixelFormat::createFormatARGB32();
	EXPECT_EQ(argb.ARGBToColor(0x44, 0x11, 0x22, 0x33), 0x33221144u); // bytes A, R, G, B
	// Unpacking must undo the packing above. The casts to int make a failure print numbers instead
	// of characters.
	argb.colorToARGB(0x33221144u, a, r, g, b);
	EXPECT_EQ((int)a, 0x44);
	EXPECT_EQ((int)r, 0x11);
	EXPECT_EQ((int)g, 0x22);
	EXPECT_EQ((int)b, 0x33);
}

TEST(PixelFormatTest, defaultFormatHasNoBytesButFullChannels) {
	const PixelFormat f;
	EXPECT_EQ(f, PixelFormat());
	EXPECT_FALSE(f.isCLUT8());
	// The bit count comes from the loss, 8 - 0 = 8, and takes no account of the byte size being 0.
	EXPECT_EQ(f.rBits(), 8);
	EXPECT_EQ(f.aBits(), 8);
}

TEST(PixelFormatTest, channelWithoutBitsHasLossEightAndShiftZero) {
	const PixelFormat f = PixelFormat::createFormatARGB32(false);
	EXPECT_EQ(f.aLoss, 8);
	EXPECT_EQ(f.aShift, 0);
	uint8 a, r, g, b;
	// With no alpha bits to read, alpha must come out as 255 for any pixel value, so colours of
	// this format count as opaque.
	for (uint32 v : {0u, 0x12345678u, 0xFFFFFFFFu}) {
		f.colorToARGB(v, a, r, g, b);
		EXPECT_EQ(a, 255);
	}
	// Red, green and blue fill the upper three bytes. Alpha with a loss of 8 adds 255 >> 8 = 0, so
	// the low byte stays clear.
	EXPECT_EQ(f.RGBToColor(255, 255, 255), 0xFFFFFF00u);
}

TEST(PixelFormatTest, packsAndUnpacks565) {
	EXPECT_EQ(kRGB565.RGBToColor(255, 255, 255), 0xFFFFu);
	// Packing drops low bits: 0x80 >> 3 = 0x10, 0x40 >> 2 = 0x10 and 0x20 >> 3 = 0x04.
	EXPECT_EQ(kRGB565.RGBToColor(0x80, 0x40, 0x20), (0x10u << 11) | (0x10u << 5) | 0x04u);

	struct Case {
		uint32 value;
		int r, g, b;
	};
	// 0x0821 holds 1 in each channel. Five bits 00001 expand to 00001000 = 8, while six bits
	// 000001 expand to 00000100 = 4, so green differs from the others.
	const Case cases[] = {
		{0xFFFF, 255, 255, 255},
		{0x0821, 8, 4, 8},
		{0x0000, 0, 0, 0},
		{0xF800, 255, 0, 0},
		{0x07E0, 0, 255, 0},
		{0x001F, 0, 0, 255},
	};
	for (const Case &c : cases) {
		uint8 r, g, b;
		kRGB565.colorToRGB(c.value, r, g, b);
		EXPECT_EQ((int)r, c.r) << std::hex << c.value;
		EXPECT_EQ((int)g, c.g) << std::hex << c.value;
		EXPECT_EQ((int)b, c.b) << std::hex << c.value;
	}
}

TEST(PixelFormatTest, rgbToColorFillsAlphaWithOnes) {
	const PixelFormat argb1555(2, 5, 5, 5, 1, 10, 5, 0, 15);
	// Alpha is taken as 255, and 255 >> 7 = 1 sets bit 15 even for black.
	EXPECT_EQ(argb1555.RGBToColor(0, 0, 0), 0x8000u);
	EXPECT_EQ(argb1555.ARGBToColor(0, 0, 0, 0), 0u);
	// Alpha 127 is just too small for the single bit, 127 >> 7 = 0, which leaves red alone: 31 <<
	// 10 = 0x7C00.
	EXPECT_EQ(argb1555.ARGBToColor(127, 255, 0, 0), 0x7C00u);
}

TEST(PixelFormatTest, expandReplicatesBitsAndMasksFirst) {
	struct Case {
		uint bits;
		uint32 value;
		uint32 expected;
	};
	// The bits are repeated to fill eight places: 3 bits of 5 are 101, giving 10110110 = 182. Bits
	// above the count are masked off first, so 0x21 in 5 bits acts like 1. Counts of 0 and 9
	// answer 0.
	const Case cases[] = {
		{0, 0xFF, 0},   {1, 1, 255},     {1, 2, 0},      {1, 3, 255},    {2, 1, 85},     {2, 3, 255},
		{3, 5, 182},    {3, 7, 255},     {4, 0xA, 0xAA}, {5, 1, 8},      {5, 31, 255},   {5, 0x21, 8},
		{6, 1, 4},      {6, 63, 255},    {7, 1, 2},      {7, 127, 255},  {8, 0x1AB, 0xAB}, {9, 0xFF, 0},
		{9, 0, 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(PixelFormat::expand(c.bits, c.value), c.expected) << c.bits << " bits of " << c.value;
}

TEST(PixelFormatTest, isCLUT8LooksAtSizeAndShiftsOnly) {
	EXPECT_TRUE(PixelFormat::createFormatCLUT8().isCLUT8());
	// Channel bits do not matter while all shifts are 0. With shifts of 5 and 2 the same 3-3-2
	// format is no longer CLUT8, even though toString() names it so.
	EXPECT_TRUE(PixelFormat(1, 3, 3, 2, 0, 0, 0, 0, 0).isCLUT8());
	EXPECT_FALSE(PixelFormat(1, 3, 3, 2, 0, 5, 2, 0, 0).isCLUT8());
	EXPECT_FALSE(kRGB565.isCLUT8());
}

TEST(PixelFormatTest, equalityComparesEveryField) {
	PixelFormat a = PixelFormat::createFormatARGB32(false);
	PixelFormat b = a;
	EXPECT_EQ(a, b);
	// A shift on a channel without bits cannot come from the constructor but
	// a format built field by field may hold one.
	b.aShift = 24;
	EXPECT_NE(a, b);
	// The constructor drops the alpha shift of 24 because alpha has no bits, so the result equals
	// the named format.
	EXPECT_EQ(PixelFormat(4, 8, 8, 8, 0, 8, 16, 24, 24), a);
}

TEST(PixelFormatTest, maxValuesFollowBitCounts) {
	// The largest value is 2^bits - 1: 31 for five bits, 63 for six, and 0 for a channel without
	// bits.
	EXPECT_EQ(kRGB565.rMax(), 31u);
	EXPECT_EQ(kRGB565.gMax(), 63u);
	EXPECT_EQ(kRGB565.bMax(), 31u);
	EXPECT_EQ(PixelFormat::createFormatCLUT8().rMax(), 0u);
}

} // namespace
