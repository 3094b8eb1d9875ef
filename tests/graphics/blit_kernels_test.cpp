// Raw-buffer kernels: plain, keyed and masked copies, format conversion with
// and without the fast converters, colour-map expansion, alpha blits and the
// colour-key and alpha setters.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/blit.h"
#include "support/graphics/pixel_formats.h"

namespace {

using Graphics::PixelFormat;

// The arguments are bytes per pixel, the red, green, blue and alpha bit counts, then the four
// shifts in the same order. Here red sits at bit 10, green at bit 5 and blue at bit 0, and bit 15
// carries nothing because the alpha count is 0.
const PixelFormat kXRGB1555(2, 5, 5, 5, 0, 10, 5, 0, 0);
const PixelFormat kXBGR1555(2, 5, 5, 5, 0, 0, 5, 10, 0);
const PixelFormat kARGB1555(2, 5, 5, 5, 1, 10, 5, 0, 15);
const PixelFormat kABGR1555(2, 5, 5, 5, 1, 0, 5, 10, 15);
using kestrin::test::kRGB565;
const PixelFormat kBGR565(2, 5, 6, 5, 0, 0, 5, 11, 0);
const PixelFormat kRGBA5551(2, 5, 5, 5, 1, 11, 6, 1, 0);
const PixelFormat kBGRA5551(2, 5, 5, 5, 1, 1, 6, 11, 0);
// The order of the entries matters: tests below use [0] and [1] by index, and the alpha tests take
// [2] as kARGB, whose red must lie in bits 16 to 23 for redOf.
const PixelFormat k8888[] = {
	PixelFormat(4, 8, 8, 8, 8, 0, 8, 16, 24),  // ABGR8888
	PixelFormat(4, 8, 8, 8, 8, 24, 16, 8, 0),  // RGBA8888
	PixelFormat(4, 8, 8, 8, 8, 16, 8, 0, 24),  // ARGB8888
	PixelFormat(4, 8, 8, 8, 8, 8, 16, 24, 0),  // BGRA8888
};

TEST(CopyBlitTest, copiesRowsWithTheirPitches) {
	const byte src[] = {1, 2, 3, 9, 4, 5, 6, 9};
	byte dst[10];
	memset(dst, 0, sizeof(dst));
	// The pitches are 5 for the destination and 4 for the source, with rows 3 bytes wide. Row two
	// is therefore read from src[4] and lands at dst[5], while the 9s that pad the source and the
	// last two bytes of each destination row must stay out of the copy.
	Graphics::copyBlit(dst, src, 5, 4, 3, 2, 1);
	const byte expected[] = {1, 2, 3, 0, 0, 4, 5, 6, 0, 0};
	EXPECT_EQ(0, memcmp(dst, expected, sizeof(dst)));
}

TEST(CopyBlitTest, sameBufferWritesNothing) {
	byte buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	// The pitches differ on purpose. If the blit did run on the shared buffer, source row two (5,
	// 6 at offset 4) would land at offset 2 and overwrite 3, 4, which the final comparison would
	// catch.
	Graphics::copyBlit(buffer, buffer, 2, 4, 2, 2, 1);
	EXPECT_TRUE(Graphics::keyBlit(buffer, buffer, 2, 4, 2, 2, 1, 0));
	const byte mask[4] = {1, 1, 1, 1};
	EXPECT_TRUE(Graphics::maskBlit(buffer, buffer, mask, 2, 4, 2, 2, 2, 1));
	EXPECT_TRUE(Graphics::crossBlit(buffer, buffer, 2, 4, 1, 2, kRGB565, kRGB565));
	const byte expected[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	EXPECT_EQ(0, memcmp(buffer, expected, 8));
}

TEST(KeyBlitTest, keyComparedAtPixelWidth) {
	struct Case {
		uint32 bpp;
		uint32 key;
		bool skipsFirst;
	};
	// The first source pixel is all 0x11 bytes.
	const Case cases[] = {
		{1, 0x11, true},        {1, 0x111, false},        {2, 0x1111, true},     {2, 0x11111, false},
		{3, 0x111111, true},    {3, 0xFF111111, true},    {4, 0x11111111, true}, {4, 0x111111, false},
	};
	// For 1 and 2 bytes the whole 32-bit key is compared, so 0x111 does not match the pixel 0x11.
	// For 3 bytes the top byte of the key is ignored, so 0xFF111111 still matches 0x111111.
	for (const Case &c : cases) {
		byte src[8];
		memset(src, 0x11, c.bpp);
		// The second pixel matches none of the keys, so it must arrive even when the first one is
		// skipped; this shows that a skip still advances both pointers by one pixel.
		memset(src + c.bpp, 0x22, c.bpp);
		byte dst[8] = {};
		EXPECT_TRUE(Graphics::keyBlit(dst, src, 8, 8, 2, 1, c.bpp, c.key));
		EXPECT_EQ(dst[0], c.skipsFirst ? 0 : 0x11) << c.bpp << " " << std::hex << c.key;
		EXPECT_EQ(dst[c.bpp], 0x22);
	}
	byte a[5] = {}, b[5] = {};
	// Pixel sizes above 4 bytes are refused through the return value.
	EXPECT_FALSE(Graphics::keyBlit(a, b, 5, 5, 1, 1, 5, 0));
}

TEST(KeyBlitTest, crossKeyBlitComparesWholeKeyOn24Bits) {
	const PixelFormat rgb24 = PixelFormat::createFormatRGB24();
	const byte src[3] = {0x11, 0x11, 0x11};
	uint32 dst = 0;
	// The top byte of the key takes part here, so nothing is skipped.
	EXPECT_TRUE(Graphics::crossKeyBlit((byte *)&dst, src, 4, 3, 1, 1, k8888[0], rgb24, 0xFF111111));
	// RGB24 has no alpha, so the converted pixel gets an opaque 0xFF in the top byte. That the
	// result equals the key is a coincidence of the chosen numbers.
	EXPECT_EQ(dst, 0xFF111111u);
	dst = 0;
	EXPECT_TRUE(Graphics::crossKeyBlit((byte *)&dst, src, 4, 3, 1, 1, k8888[0], rgb24, 0x111111));
	EXPECT_EQ(dst, 0u);
}

TEST(MaskBlitTest, copiesWhereMaskIsSet) {
	const uint16 src[4] = {1, 2, 3, 4};
	const byte mask[6] = {0, 7, 0, 1, 0, 0};
	uint16 dst[4] = {9, 9, 9, 9};
	// The mask has its own pitch of 3, so its rows are 0, 7 and 1, 0, each followed by a padding
	// byte. Any nonzero value counts as set, which copies pixels 2 and 3. Read with a pitch of 2,
	// the second row would be 0, 1 and pixel 4 would be copied instead.
	EXPECT_TRUE(Graphics::maskBlit((byte *)dst, (const byte *)src, mask, 4, 4, 3, 2, 2, 2));
	const uint16 expected[4] = {9, 2, 3, 9};
	EXPECT_EQ(0, memcmp(dst, expected, sizeof(dst)));
	EXPECT_TRUE(Graphics::crossMaskBlit((byte *)dst, (const byte *)src, mask, 4, 4, 3, 2, 2, kBGR565, kRGB565));
}

TEST(CrossBlitTest, refusesPaletteFormats) {
	byte a[4] = {}, b[4] = {1, 2, 3, 4};
	const PixelFormat clut = PixelFormat::createFormatCLUT8();
	// The destination format comes before the source format in the argument list, so these two
	// calls try the palette format first as target and then as source. The third call uses a
	// default-constructed format as source.
	EXPECT_FALSE(Graphics::crossBlit(a, b, 4, 4, 1, 1, clut, k8888[0]));
	EXPECT_FALSE(Graphics::crossBlit(a, b, 4, 4, 1, 1, k8888[0], clut));
	EXPECT_FALSE(Graphics::crossKeyBlit(a, b, 4, 4, 1, 1, k8888[0], PixelFormat(), 0));
	EXPECT_EQ(a[0], 0);
}

TEST(CrossBlitTest, fastConvertersMatchGenericConversion) {
	struct Pair {
		PixelFormat src, dst;
	};
	std::vector<Pair> pairs = {
		{kXRGB1555, kRGB565}, {kXBGR1555, kBGR565},  {kARGB1555, kRGB565}, {kABGR1555, kBGR565},
		{kXRGB1555, kRGBA5551}, {kXBGR1555, kBGRA5551}, {kRGB565, kBGR565},  {kBGR565, kRGB565},
	};
	for (const PixelFormat &s : k8888)
		for (const PixelFormat &d : k8888)
			if (s != d)
				pairs.push_back({s, d});
	// Eight 16-bit pairs plus 4 * 3 ordered pairs of different 32-bit formats make 20. The count
	// guards against a pair being lost when the format lists change.
	ASSERT_EQ(pairs.size(), 20u);

	const uint32 samples[] = {0x00000000, 0xFFFFFFFF, 0x12345678, 0x87654321, 0x7FFF0001, 0x00FF8000, 0xA5A5A5A5};
	for (const Pair &p : pairs) {
		// The lookup takes destination first and source second, the reverse of the Pair members.
		// Without this check a missing converter would go unnoticed, because crossBlit would then
		// give the generic result on both sides.
		ASSERT_NE(Graphics::getFastBlitFunc(p.dst, p.src), nullptr);
		const int sb = p.src.bytesPerPixel, db = p.dst.bytesPerPixel;
		byte src[7 * 4], fast[7 * 4], generic[7 * 4];
		// Each sample is cut to the source pixel size; on a little-endian host a 16-bit source
		// gets the low half, so 0x12345678 becomes 0x5678.
		for (int i = 0; i < 7; ++i)
			memcpy(src + i * sb, &samples[i], sb);
		memset(fast, 0, sizeof(fast));
		memset(generic, 0, sizeof(generic));
		// A key that matches no sample forces the generic path.
		EXPECT_TRUE(Graphics::crossBlit(fast, src, 7 * db, 7 * sb, 7, 1, p.dst, p.src));
		EXPECT_TRUE(Graphics::crossKeyBlit(generic, src, 7 * db, 7 * sb, 7, 1, p.dst, p.src, 0xDEADBEEF));
		EXPECT_EQ(0, memcmp(fast, generic, 7 * db))
			<< p.src.toString().c_str() << " -> " << p.dst.toString().c_str();
	}
	// An ARGB32 format without alpha is a different format from its alpha version, so no fast
	// converter is found for it.
	EXPECT_EQ(Graphics::getFastBlitFunc(k8888[1], PixelFormat::createFormatARGB32(false)), nullptr);
}

TEST(CrossBlitTest, singlePixelConversions) {
	struct Case {
		PixelFormat src, dst;
		uint32 in, out;
	};
	// A source without alpha comes out opaque: 0x0000 becomes 0x0001 in RGBA5551, where alpha is
	// bit 0. Alpha is dropped when the target has none, so 0x8000 becomes 0. Widening repeats the
	// high bits: green 10000 becomes 100001, which is 33. In the 32-bit case red is byte 1, so
	// 0x33221100 gives red 0x11, green 0x22, blue 0x33 and alpha 0xFF.
	const Case cases[] = {
		{kXRGB1555, kRGBA5551, 0x0000, 0x0001},
		{kARGB1555, kRGB565, 0x8000, 0x0000},
		{kXRGB1555, kRGB565, 0x0210, 0x0430}, // green 16 of 31 -> 33 of 63
		{PixelFormat::createFormatARGB32(false), k8888[1], 0x33221100, 0x112233FF},
		{kRGB565, PixelFormat::createFormatRGB24(), 0xF800, 0x0000FF},
		{PixelFormat::createFormatBGR24(), kRGB565, 0x0000FF, 0x001F},
	};
	for (const Case &c : cases) {
		byte src[4] = {}, dst[4] = {};
		memcpy(src, &c.in, c.src.bytesPerPixel);
		EXPECT_TRUE(Graphics::crossBlit(dst, src, 4, 4, 1, 1, c.dst, c.src));
		uint32 out = 0;
		memcpy(&out, dst, c.dst.bytesPerPixel);
		EXPECT_EQ(out, c.out) << c.src.toString().c_str() << " -> " << c.dst.toString().c_str();
	}
}

TEST(CrossBlitTest, growsInPlaceWalkingBackwards) {
	// Two rows of three RGB565 pixels at the front of a buffer big enough
	// for the 32-bit result.
	std::vector<byte> buffer(2 * 3 * 4, 0);
	const uint16 px[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
	memcpy(buffer.data(), px, sizeof(px));
	const PixelFormat rgba = k8888[1];
	// Source pixel n starts at byte 2n and its result at byte 4n. Going forwards, writing pixel 0
	// into bytes 0 to 3 would destroy pixel 1 at bytes 2 and 3 before it was read. Starting from
	// the last pixel, which goes to bytes 20 to 23, each source is read before it is overwritten.
	EXPECT_TRUE(Graphics::crossBlit(buffer.data(), buffer.data(), 12, 6, 3, 2, rgba, kRGB565));
	// Five- and six-bit channels are widened by repeating their high bits. For 0x8410, red and
	// blue are 16 of 31 and become 0x84, and green is 32 of 63 and becomes 0x82.
	const uint32 expected[6] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF, 0x000000FF, 0x848284FF};
	for (int i = 0; i < 6; ++i) {
		uint32 v;
		memcpy(&v, buffer.data() + i * 4, 4);
		EXPECT_EQ(v, expected[i]) << i;
	}
}

TEST(CrossBlitMapTest, writesMapEntriesAtDestinationWidth) {
	uint32 map[256] = {};
	map[1] = 0x11223344;
	map[2] = 0xAABBCCDD;
	const byte src[2] = {1, 2};
	struct Case {
		uint32 bpp;
		uint32 first, second;
	};
	// Map entries are already in destination format, so no conversion takes place: narrower
	// destinations simply receive the low bytes of the entry.
	const Case cases[] = {{1, 0x44, 0xDD}, {2, 0x3344, 0xCCDD}, {3, 0x223344, 0xBBCCDD}, {4, 0x11223344, 0xAABBCCDD}};
	for (const Case &c : cases) {
		byte dst[8] = {};
		EXPECT_TRUE(Graphics::crossBlitMap(dst, src, 8, 2, 2, 1, c.bpp, map));
		uint32 a = 0, b = 0;
		memcpy(&a, dst, c.bpp);
		memcpy(&b, dst + c.bpp, c.bpp);
		EXPECT_EQ(a, c.first) << c.bpp;
		EXPECT_EQ(b, c.second) << c.bpp;
	}
	byte dst[8] = {};
	EXPECT_FALSE(Graphics::crossBlitMap(dst, src, 8, 2, 2, 1, 0, map));
	EXPECT_FALSE(Graphics::crossBlitMap(dst, src, 8, 2, 2, 1, 5, map));
}

TEST(CrossBlitMapTest, keyAndMaskSkipPixels) {
	uint32 map[256];
	for (int i = 0; i < 256; ++i)
		map[i] = 0x1000 + i;
	const byte src[3] = {0, 1, 2};
	uint16 dst[3] = {7, 7, 7};
	// The key is compared with the source index and not with the mapped colour 0x1001, so index 1
	// leaves the 7 in place.
	EXPECT_TRUE(Graphics::crossKeyBlitMap((byte *)dst, src, 6, 3, 3, 1, 2, map, 1));
	EXPECT_EQ(dst[0], 0x1000);
	EXPECT_EQ(dst[1], 7);
	dst[0] = 7;
	// A key above 255 never matches an index.
	EXPECT_TRUE(Graphics::crossKeyBlitMap((byte *)dst, src, 6, 3, 3, 1, 2, map, 0x101));
	EXPECT_EQ(dst[1], 0x1001);

	const byte mask[3] = {0, 0, 9};
	uint16 masked[3] = {7, 7, 7};
	EXPECT_TRUE(Graphics::crossMaskBlitMap((byte *)masked, src, mask, 6, 3, 3, 3, 1, 2, map));
	EXPECT_EQ(masked[0], 7);
	EXPECT_EQ(masked[2], 0x1002);
}

TEST(CrossBlitMapTest, expandsInPlace) {
	std::vector<byte> buffer(2 * 2 * 4, 0);
	buffer[0] = 1;
	buffer[1] = 2;
	buffer[2] = 3;
	buffer[3] = 4;
	uint32 map[256] = {};
	for (int i = 0; i < 5; ++i)
		map[i] = 0x01010101u * i;
	// The indices occupy the first 4 bytes and grow to 16. Each map entry repeats its index in all
	// four bytes, so a forward walk would show at once: pixel 0 would fill bytes 0 to 3 with 1 and
	// the remaining pixels would all read index 1.
	EXPECT_TRUE(Graphics::crossBlitMap(buffer.data(), buffer.data(), 8, 2, 2, 2, 4, map));
	for (int i = 0; i < 4; ++i) {
		uint32 v;
		memcpy(&v, buffer.data() + i * 4, 4);
		EXPECT_EQ(v, 0x01010101u * (i + 1)) << i;
	}
}

// The alpha blits, on one-pixel and small rectangles of ARGB8888 (A in the top byte).
const PixelFormat kARGB = k8888[2];

uint32 argb(int a, int r, int g, int b) { return kARGB.ARGBToColor(a, r, g, b); }

// Valid only for values in kARGB, since the shift is fixed at 16.
int redOf(uint32 v) { return (v >> 16) & 0xFF; }

TEST(AlphaBlitTest, blendsBySourceAlphaAndFactor) {
	uint32 dst = argb(255, 100, 0, 0);
	const uint32 src = argb(128, 200, 0, 0);
	EXPECT_TRUE(Graphics::alphaBlit((byte *)&dst, (const byte *)&src, 4, 4, 1, 1, kARGB, kARGB, 0, 255));
	// The weight is w = (alpha * factor) >> 8, here (128 * 255) >> 8 = 127. The channel is ((255 -
	// w) * dst + w * src) >> 8, so (128 * 100 + 127 * 200) >> 8 = 149.
	EXPECT_EQ(redOf(dst), 149); // w = 127

	struct Case {
		int srcAlpha, factor, expectedRed;
	};
	// Destination red 100, source red 200.
	const Case cases[] = {
		{255, 255, 200}, // copied
		{254, 255, (2 * 100 + 253 * 200) >> 8},
		{1, 255, (255 * 100) >> 8},
		{255, 128, (128 * 100 + 127 * 200) >> 8},
		{0, 255, 100}, // transparent: skipped
	};
	// The two ends are special cases. Full alpha with full factor would have w = 254 and give 198,
	// but the copy gives exactly 200. Alpha 0 is skipped and keeps 100, whereas alpha 1 has w = 0
	// and still darkens the pixel to 99, because the weights add up to 255 while the shift divides
	// by 256.
	for (const Case &c : cases) {
		uint32 d = argb(255, 100, 0, 0);
		const uint32 s = argb(c.srcAlpha, 200, 0, 0);
		Graphics::alphaBlit((byte *)&d, (const byte *)&s, 4, 4, 1, 1, kARGB, kARGB, 0, (byte)c.factor);
		EXPECT_EQ(redOf(d), c.expectedRed) << c.srcAlpha << " " << c.factor;
	}
}

TEST(AlphaBlitTest, opaqueSameFormatCopiesRawBits) {
	uint32 dst = 0;
	const uint32 src = 0xFF123456;
	// Blending would lose precision here: with w = 254 over a zero destination, blue 0x56 would
	// come out as 0x55.
	Graphics::alphaBlit((byte *)&dst, (const byte *)&src, 4, 4, 1, 1, kARGB, kARGB, 0, 255);
	EXPECT_EQ(dst, 0xFF123456u);
}

TEST(AlphaBlitTest, factorZeroAndRefusedFormats) {
	uint32 dst = 0x11111111;
	const uint32 src = 0xFFFFFFFF;
	EXPECT_TRUE(Graphics::alphaBlit((byte *)&dst, (const byte *)&src, 4, 4, 1, 1, kARGB, kARGB, 0, 0));
	EXPECT_EQ(dst, 0x11111111u);

	const PixelFormat clut = PixelFormat::createFormatCLUT8();
	EXPECT_FALSE(Graphics::alphaBlit((byte *)&dst, (const byte *)&src, 4, 4, 1, 1, clut, kARGB, 0, 255));
	EXPECT_FALSE(Graphics::alphaBlit((byte *)&dst, (const byte *)&src, 4, 4, 1, 1, kARGB, clut, 0, 255));
	const PixelFormat rgb24 = PixelFormat::createFormatRGB24();
	EXPECT_FALSE(Graphics::alphaBlit((byte *)&dst, (const byte *)&src, 4, 4, 1, 1, rgb24, kARGB, 0, 255));
	// With factor 0 the call succeeds even for a destination that is refused at factor 255, so a
	// true result does not prove that the format is supported.
	EXPECT_TRUE(Graphics::alphaBlit((byte *)&dst, (const byte *)&src, 4, 4, 1, 1, rgb24, kARGB, 0, 0));
	uint32 map[256] = {};
	// The map form has no such exception: RGB24 is refused at factor 0 as well.
	EXPECT_FALSE(Graphics::alphaBlitMap((byte *)&dst, (const byte *)&src, 4, 4, 1, 1, rgb24, map, 0, 0));
	EXPECT_FALSE(Graphics::alphaBlitMap((byte *)&dst, (const byte *)&src, 4, 4, 1, 1, clut, map, 0, 255));
	EXPECT_EQ(dst, 0x11111111u);
}

TEST(AlphaBlitTest, mapFormWithFactorZeroStillBlends) {
	uint32 map[256] = {};
	map[3] = argb(255, 200, 200, 200);
	const byte src = 3;
	uint32 dst = argb(255, 100, 1, 0);
	EXPECT_TRUE(Graphics::alphaBlitMap((byte *)&dst, &src, 4, 1, 1, 1, kARGB, map, 0, 0));
	// With w = 0 the destination is still multiplied by 255 and shifted down by 8, so red 100
	// drops to 99 and green 1 to 0. The plain alphaBlit leaves its destination alone at factor 0.
	EXPECT_EQ(dst, argb(255, (255 * 100) >> 8, 0, 0));
}

TEST(AlphaBlitTest, keyedAndMaskedIgnoreSourceAlpha) {
	const uint32 src[2] = {argb(0, 200, 0, 0), argb(255, 50, 0, 0)};
	uint32 dst[2] = {argb(255, 100, 0, 0), argb(255, 100, 0, 0)};
	EXPECT_TRUE(Graphics::alphaKeyBlit((byte *)dst, (const byte *)src, 8, 8, 2, 1, kARGB, kARGB, src[1], 0, 255));
	EXPECT_EQ(dst[0], src[0]); // alpha 0 copied raw
	EXPECT_EQ(redOf(dst[1]), 100);

	const byte mask[3] = {128, 0, 255};
	const uint32 msrc[3] = {argb(0, 200, 0, 0), argb(255, 0, 0, 0), argb(0, 7, 0, 0)};
	uint32 mdst[3] = {argb(255, 100, 0, 0), argb(255, 100, 0, 0), argb(255, 100, 0, 0)};
	EXPECT_TRUE(Graphics::alphaMaskBlit((byte *)mdst, (const byte *)msrc, mask, 12, 12, 3, 3, 1, kARGB, kARGB, 0,
	                                    255));
	// The mask byte takes the place of the source alpha, which is 0 here: mask 128 gives w = 127.
	// Mask 255 copies the pixel raw, including its alpha of 0.
	EXPECT_EQ(redOf(mdst[0]), (128 * 100 + 127 * 200) >> 8);
	EXPECT_EQ(redOf(mdst[1]), 100);
	EXPECT_EQ(mdst[2], msrc[2]);

	uint32 map[256] = {};
	map[5] = argb(255, 9, 9, 9);
	const byte idx[2] = {5, 6};
	uint32 kdst[2] = {0, 0};
	EXPECT_TRUE(Graphics::alphaKeyBlitMap((byte *)kdst, idx, 8, 2, 2, 1, kARGB, map, 6, 0, 255));
	EXPECT_EQ(kdst[0], map[5]);
	EXPECT_EQ(kdst[1], 0u);
	EXPECT_TRUE(Graphics::alphaKeyBlitMap((byte *)kdst, idx, 8, 2, 2, 1, kARGB, map, 0x105, 0, 255));
	EXPECT_EQ(kdst[1], map[6]);

	// Masked indices, mirrored: the first index lands on the right. Mask 255
	// copies the map value, 128 blends with w = 127, 0 leaves the pixel.
	map[7] = argb(255, 200, 0, 0);
	const byte midx[3] = {7, 7, 5};
	const byte mmask[3] = {255, 128, 0};
	uint32 mmdst[3] = {argb(255, 100, 0, 0), argb(255, 100, 0, 0), argb(255, 100, 0, 0)};
	// The mask is walked together with the source, so mirroring moves each mask byte along with
	// its index: mmask[0] belongs to the rightmost destination pixel.
	EXPECT_TRUE(Graphics::alphaMaskBlitMap((byte *)mmdst, midx, mmask, 12, 3, 3, 3, 1, kARGB, map, 1, 255));
	EXPECT_EQ(mmdst[0], argb(255, 100, 0, 0));
	EXPECT_EQ(redOf(mmdst[1]), (128 * 100 + 127 * 200) >> 8);
	EXPECT_EQ(mmdst[2], map[7]);
}

TEST(AlphaBlitTest, flipBitsMirrorTheDestination) {
	// Source 2 x 2: a b / c d.
	const uint32 src[4] = {argb(255, 1, 0, 0), argb(255, 2, 0, 0), argb(255, 3, 0, 0), argb(255, 4, 0, 0)};
	struct Case {
		byte flip;
		int reds[4];
	};
	// Bit 0 mirrors left to right and bit 1 top to bottom; with both set, the picture is turned by
	// 180 degrees.
	const Case cases[] = {
		{0, {1, 2, 3, 4}},
		{1, {2, 1, 4, 3}},
		{2, {3, 4, 1, 2}},
		{3, {4, 3, 2, 1}},
	};
	for (const Case &c : cases) {
		// Destination rows are 3 pixels apart to catch a wrong row step.
		uint32 dst[6] = {};
		EXPECT_TRUE(Graphics::alphaBlit((byte *)dst, (const byte *)src, 12, 8, 2, 2, kARGB, kARGB, c.flip, 255));
		EXPECT_EQ(redOf(dst[0]), c.reds[0]) << (int)c.flip;
		EXPECT_EQ(redOf(dst[1]), c.reds[1]) << (int)c.flip;
		EXPECT_EQ(redOf(dst[3]), c.reds[2]) << (int)c.flip;
		EXPECT_EQ(redOf(dst[4]), c.reds[3]) << (int)c.flip;
		EXPECT_EQ(dst[2], 0u);
	}
}

TEST(AlphaBlitTest, convertsBetweenFormatsWithFullAlpha) {
	const uint32 src = argb(0, 255, 0, 0);
	uint16 dst = 0;
	// Keyed copy of an alpha-0 pixel into another format comes out opaque.
	EXPECT_TRUE(Graphics::alphaKeyBlit((byte *)&dst, (const byte *)&src, 2, 4, 1, 1, kARGB1555, kARGB, 1, 0, 255));
	// Alpha bit 0x8000 plus full red 0x7C00. A copy between equal formats keeps the alpha of 0
	// instead, as the keyed test above shows.
	EXPECT_EQ(dst, 0xFC00);
}

TEST(ColorKeyTest, applyColorKeyMakesKeyTransparent) {
	const uint32 src[2] = {argb(255, 10, 20, 30), argb(128, 1, 2, 3)};
	uint32 dst[2] = {7, 7};
	// With the overwrite flag off, pixels of other colours are not copied at all, so dst[1] keeps
	// its 7. The key colour is replaced by the new colour 4, 5, 6 with alpha 0.
	EXPECT_TRUE(Graphics::applyColorKey((byte *)dst, (const byte *)src, 8, 8, 2, 1, kARGB, false, 10, 20, 30, 4, 5,
	                                    6));
	EXPECT_EQ(dst[0], argb(0, 4, 5, 6));
	EXPECT_EQ(dst[1], 7u);

	uint32 dst2[2] = {7, 7};
	// With the flag on, pixels that miss the key are copied with alpha forced to 255, so 128 is
	// lost. The result is false although both pixels were written, so false must not be read as
	// "destination unchanged".
	EXPECT_FALSE(Graphics::applyColorKey((byte *)dst2, (const byte *)src, 8, 8, 2, 1, kARGB, true, 99, 99, 99, 0, 0,
	                                     0));
	EXPECT_EQ(dst2[0], argb(255, 10, 20, 30));
	EXPECT_EQ(dst2[1], argb(255, 1, 2, 3));

	// A format without alpha bits is refused even though the key colour is present.
	EXPECT_FALSE(Graphics::applyColorKey((byte *)dst2, (const byte *)src, 8, 8, 2, 1,
	                                     PixelFormat::createFormatARGB32(false), true, 10, 20, 30, 0, 0, 0));
}

TEST(ColorKeyTest, setAlphaSkipsTransparentWhenAsked) {
	uint32 px[2] = {argb(0, 1, 2, 3), argb(200, 4, 5, 6)};
	// Source and destination may be the same buffer here, and the pixels are changed, unlike in
	// the copying blits, which do nothing in that case. The flag keeps pixels whose alpha is 0 as
	// they are.
	EXPECT_TRUE(Graphics::setAlpha((byte *)px, (const byte *)px, 8, 8, 2, 1, kARGB, true, 77));
	EXPECT_EQ(px[0], argb(0, 1, 2, 3));
	EXPECT_EQ(px[1], argb(77, 4, 5, 6));
	EXPECT_TRUE(Graphics::setAlpha((byte *)px, (const byte *)px, 8, 8, 2, 1, kARGB, false, 77));
	EXPECT_EQ(px[0], argb(77, 1, 2, 3));
	EXPECT_FALSE(Graphics::setAlpha((byte *)px, (const byte *)px, 8, 8, 2, 1, PixelFormat::createFormatRGB24(),
	                                false, 1));
}

} // namespace
