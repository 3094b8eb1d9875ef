// The blend blitter's kernels called directly: the per-pixel values of every
// mode, the group values of the vector sets and how far they may differ
// from the per-pixel values, the walk over rows, mirrors and scales, the
// record after the call, and the one-time kernel choice.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/system.h"
#include "graphics/blit/blend_blit.h"

namespace {

using Graphics::AlphaType;
using Graphics::BlendBlit;
using Graphics::TSpriteBlendMode;

// Red goes in the top byte and alpha in the lowest. The arguments are not masked, so each must be
// 0 to 255 or it would spill into the channel above it.
uint32 rgba(uint32 r, uint32 g, uint32 b, uint32 a) { return r << 24 | g << 16 | b << 8 | a; }

// The tests compare these strings rather than the numbers, so that a failure prints both pixels as
// RRGGBBAA. Eight digits keep leading zeros, and with the terminator they fit well inside the
// buffer.
std::string hex(uint32 v) {
	char buf[16];
	snprintf(buf, sizeof buf, "%08X", v);
	return buf;
}

// The processor is asked at run time, because a build that contains the AVX2 loops may still run
// on a machine without them. Other builds answer false, so tests that depend on it skip
// themselves.
bool cpuHasAvx2() {
#ifdef KESTRIN_BLEND_X86
	return __builtin_cpu_supports("avx2");
#else
	return false;
#endif
}

struct Kernel {
	const char *name;
	BlendBlit::BlitFunc func;
	uint32 group; // pixels per vector step; 0 for the generic set
};

// The kernel sets this processor can run; the generic set first.
std::vector<Kernel> kernels() {
	// The order is relied on elsewhere: index 0 is the per-pixel reference, index 1 is SSE2 and
	// index 2, where present, is AVX2. A new set must go after these, or the comparisons by index
	// change meaning.
	std::vector<Kernel> all = {{"generic", BlendBlit::blitGeneric, 0}};
#ifdef KESTRIN_BLEND_X86
	// SSE2 is added without a run-time check. AVX2 is added only after one, since calling it on a
	// processor without those instructions would crash the test program.
	all.push_back({"sse2", BlendBlit::blitSSE2, 4});
	if (cpuHasAvx2())
		all.push_back({"avx2", BlendBlit::blitAVX2, 8});
#endif
	return all;
}

// Pixels as the blitter sees them, one 32-bit word 0xRRGGBBAA each, with a
// row pitch in pixels that may exceed the width.
struct Image {
	// Columns from width up to pitch are padding. They belong to the vector as well, so a test can
	// fill them beforehand and look there for stray writes.
	uint32 width, height, pitch;
	std::vector<uint32> pixels;

	// The cast makes the product size_t wide instead of 32 bits. The fill value covers the padding
	// too.
	Image(uint32 w, uint32 h, uint32 p, uint32 fill) : width(w), height(h), pitch(p), pixels((size_t)p * h, fill) {}
	// x is not checked against width, which lets callers read the padding columns; it must stay
	// below pitch.
	uint32 &at(uint32 x, uint32 y) { return pixels[(size_t)y * pitch + x]; }
	byte *bytes() { return reinterpret_cast<byte *>(pixels.data()); }
};

// Scales are in 1/256 source pixels per destination pixel: 256 steps one source pixel, 512 two and
// 128 half a pixel. In flip, bit 1 mirrors columns and bit 2 mirrors rows. The defaults describe a
// plain one-to-one copy.
struct Walk {
	int32 scaleX = 256, scaleY = 256, offsetX = 0, offsetY = 0;
	uint32 flip = 0;
};

void runKernel(const Kernel &kernel, Image &dst, Image &src, uint32 width, uint32 height, const Walk &walk,
               uint32 tint, TSpriteBlendMode mode, AlphaType alphaType) {
	// The record takes pitches in bytes, hence the factor of 4. The kernel moves the row pointers
	// in its record, so a fresh one is built for each call and dropped afterwards.
	BlendBlit::Args args(dst.bytes(), src.bytes(), dst.pitch * 4, src.pitch * 4, 0, 0, width, height, walk.scaleX,
	                     walk.scaleY, walk.offsetX, walk.offsetY, tint, walk.flip);
	// The kernel is called directly and not through BlendBlit::blit, so neither the host's
	// features nor a stored choice affects which loops run.
	kernel.func(args, mode, alphaType);
}

// One pixel pair blended by a row of `width` equal pixels.
std::vector<uint32> blendRow(const Kernel &kernel, uint32 width, uint32 src, uint32 dst, uint32 tint,
                             TSpriteBlendMode mode, AlphaType alphaType) {
	// Pitch equals width here, so the returned vector holds exactly the blended pixels with no
	// padding between them.
	Image s(width, 1, width, src), d(width, 1, width, dst);
	runKernel(kernel, d, s, width, 1, Walk(), tint, mode, alphaType);
	return d.pixels;
}

// ---------------------------------------------------------------------------
// Values of single pixels and of whole groups

struct PixelCase {
	// It becomes part of the test's name, so it must be unique in the table and use only letters,
	// digits and underscores.
	const char *name;
	TSpriteBlendMode mode;
	AlphaType alphaType;
	uint32 tint, src, dst;
	uint32 perPixel; // generic set, and the vector sets' leftover pixels
	uint32 group;    // a vector set's group stage
};

// Where the last two values differ, the group stage rounds or weighs in its own way. In
// additiveHalfAlphaAddsWholeColourInGroups the per-pixel red is 100 + (255 * 128 >> 8) = 227,
// while a group ignores the half alpha and adds all of it: 100 + 255 = 355, which wraps to 99. In
// multiplyOpaqueSource the per-pixel red is 200 * 255 >> 8 = 199 and the group gives 198.
const PixelCase kPixelCases[] = {
    {"normalOpaqueSourceIsCopiedPerPixel", Graphics::BLEND_NORMAL, Graphics::ALPHA_FULL, 0xFFFFFFFF,
     rgba(255, 200, 100, 255), rgba(1, 2, 3, 4), rgba(255, 200, 100, 255), rgba(254, 199, 99, 255)},
    {"normalHalfWhiteOverWhite", Graphics::BLEND_NORMAL, Graphics::ALPHA_FULL, 0xFFFFFFFF, rgba(255, 255, 255, 128),
     rgba(255, 255, 255, 255), rgba(254, 254, 254, 255), rgba(254, 253, 253, 255)},
    {"normalGreyTint", Graphics::BLEND_NORMAL, Graphics::ALPHA_FULL, rgba(128, 128, 128, 255),
     rgba(200, 200, 200, 255), rgba(10, 10, 10, 255), rgba(100, 100, 100, 255), rgba(99, 99, 99, 255)},
    {"normalAlphaModulationNeverCopies", Graphics::BLEND_NORMAL, Graphics::ALPHA_FULL, 0xFFFFFF80,
     rgba(200, 200, 200, 255), rgba(0, 0, 0, 255), rgba(99, 99, 99, 255), rgba(99, 99, 99, 255)},
    {"normalTransparentSourceKeepsDestination", Graphics::BLEND_NORMAL, Graphics::ALPHA_FULL, 0xFFFFFFFF,
     rgba(9, 9, 9, 0), rgba(1, 2, 3, 4), rgba(1, 2, 3, 4), rgba(1, 2, 3, 4)},
    {"unknownAlphaTypeBlendsLikeFull", Graphics::BLEND_NORMAL, (AlphaType)5, 0xFFFFFFFF, rgba(9, 9, 9, 0),
     rgba(1, 2, 3, 4), rgba(1, 2, 3, 4), rgba(1, 2, 3, 4)},
    {"opaqueCopiesTransparentSource", Graphics::BLEND_NORMAL, Graphics::ALPHA_OPAQUE, 0xFFFFFFFF,
     rgba(9, 8, 7, 0), rgba(1, 2, 3, 4), rgba(9, 8, 7, 255), rgba(9, 8, 7, 255)},
    {"opaqueWithTintAlphaBlendsInstead", Graphics::BLEND_NORMAL, Graphics::ALPHA_OPAQUE, 0xFFFFFFFE,
     rgba(9, 8, 7, 0), rgba(1, 2, 3, 4), rgba(1, 2, 3, 4), rgba(1, 2, 3, 4)},
    {"binarySkipsTransparentSource", Graphics::BLEND_NORMAL, Graphics::ALPHA_BINARY, 0xFFFFFFFF,
     rgba(9, 8, 7, 0), rgba(1, 2, 3, 4), rgba(1, 2, 3, 4), rgba(1, 2, 3, 4)},
    {"binaryCopiesAnyOtherAlphaAsOpaque", Graphics::BLEND_NORMAL, Graphics::ALPHA_BINARY, 0xFFFFFFFF,
     rgba(9, 8, 7, 1), rgba(1, 2, 3, 4), rgba(9, 8, 7, 255), rgba(9, 8, 7, 255)},
    {"additiveWrapsModulo256", Graphics::BLEND_ADDITIVE, Graphics::ALPHA_FULL, 0xFFFFFFFF,
     rgba(255, 200, 100, 255), rgba(100, 100, 100, 77), rgba(99, 44, 200, 77), rgba(99, 44, 200, 77)},
    {"additiveHalfAlphaAddsWholeColourInGroups", Graphics::BLEND_ADDITIVE, Graphics::ALPHA_FULL, 0xFFFFFFFF,
     rgba(255, 200, 100, 128), rgba(100, 100, 100, 77), rgba(227, 200, 150, 77), rgba(99, 44, 200, 77)},
    {"additiveGreyTint", Graphics::BLEND_ADDITIVE, Graphics::ALPHA_FULL, rgba(128, 128, 128, 255),
     rgba(200, 200, 200, 255), rgba(10, 10, 10, 255), rgba(110, 110, 110, 255), rgba(109, 109, 109, 255)},
    {"additiveAlphaTint", Graphics::BLEND_ADDITIVE, Graphics::ALPHA_FULL, rgba(255, 255, 255, 128),
     rgba(200, 200, 200, 255), rgba(10, 10, 10, 255), rgba(109, 109, 109, 255), rgba(109, 109, 109, 255)},
    {"additiveGreyAlphaTint", Graphics::BLEND_ADDITIVE, Graphics::ALPHA_FULL, rgba(128, 128, 128, 128),
     rgba(200, 200, 200, 255), rgba(10, 10, 10, 255), rgba(59, 59, 59, 255), rgba(59, 59, 59, 255)},
    {"additiveTransparentSourceKeepsDestination", Graphics::BLEND_ADDITIVE, Graphics::ALPHA_FULL, 0xFFFFFFFF,
     rgba(255, 200, 100, 0), rgba(100, 100, 100, 77), rgba(100, 100, 100, 77), rgba(100, 100, 100, 77)},
    {"multiplyTransparentSourceBlackensGroups", Graphics::BLEND_MULTIPLY, Graphics::ALPHA_FULL, 0xFFFFFFFF,
     rgba(90, 90, 90, 0), rgba(200, 150, 100, 50), rgba(200, 150, 100, 50), rgba(0, 0, 0, 50)},
    {"multiplyOpaqueSource", Graphics::BLEND_MULTIPLY, Graphics::ALPHA_FULL, 0xFFFFFFFF, rgba(255, 128, 1, 255),
     rgba(200, 200, 200, 50), rgba(199, 100, 0, 50), rgba(198, 99, 0, 50)},
    {"multiplyAlphaTintTakesSourceAlphaInGroups", Graphics::BLEND_MULTIPLY, Graphics::ALPHA_FULL,
     rgba(255, 255, 255, 128), rgba(255, 255, 255, 200), rgba(200, 200, 200, 10), rgba(77, 77, 77, 10),
     rgba(77, 77, 77, 200)},
    {"subtractiveWhiteFromWhite", Graphics::BLEND_SUBTRACTIVE, Graphics::ALPHA_FULL, 0xFFFFFFFF,
     rgba(255, 255, 255, 255), rgba(255, 255, 255, 7), rgba(1, 1, 1, 255), rgba(3, 3, 3, 255)},
    {"subtractiveIgnoresTintAlpha", Graphics::BLEND_SUBTRACTIVE, Graphics::ALPHA_FULL, 0xFFFFFF80,
     rgba(255, 255, 255, 255), rgba(255, 255, 255, 7), rgba(1, 1, 1, 255), rgba(3, 3, 3, 255)},
    {"subtractiveTransparentSourceOnlySetsAlpha", Graphics::BLEND_SUBTRACTIVE, Graphics::ALPHA_FULL, 0xFFFFFFFF,
     rgba(255, 255, 255, 0), rgba(40, 50, 60, 7), rgba(40, 50, 60, 255), rgba(40, 50, 60, 255)},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// PixelCase. Without it a failure would dump the raw bytes of the struct.
void PrintTo(const PixelCase &c, std::ostream *os) { *os << c.name; }

class BlendPixelTest : public testing::TestWithParam<PixelCase> {};

// Widths from 1 to 20: pixel j of the row is in a group when j < width - width mod group.
TEST_P(BlendPixelTest, everyKernelGivesGroupAndPerPixelValues) {
	const PixelCase &c = GetParam();
	for (const Kernel &kernel : kernels()) {
		for (uint32 width = 1; width <= 20; ++width) {
			// All pixels of the row are equal, so a difference between columns can come only from
			// the stage that handled them.
			const std::vector<uint32> row = blendRow(kernel, width, c.src, c.dst, c.tint, c.mode, c.alphaType);
			// The generic set has group 0, which must not reach the modulo; its groupEnd of 0
			// makes every column per-pixel. For width 13 the value is 12 with groups of four and 8
			// with groups of eight.
			const uint32 groupEnd = kernel.group ? width - width % kernel.group : 0;
			for (uint32 j = 0; j < width; ++j)
				ASSERT_EQ(hex(row[j]), hex(j < groupEnd ? c.group : c.perPixel))
				    << kernel.name << " width " << width << " column " << j;
		}
	}
}

// The lambda names each test after its case, so one mode can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Modes, BlendPixelTest, testing::ValuesIn(kPixelCases),
                         [](const testing::TestParamInfo<PixelCase> &info) { return std::string(info.param.name); });

// The other tests build whole words with rgba, so they would not notice a different byte order in
// memory. This one writes the bytes one by one and so fixes the layout.
TEST(BlendBlitTest, pixelBytesAreAlphaBlueGreenRedInMemory) {
	// Additive, neutral tint: (R 255, G 200, B 100, A 255) onto (R 100, G 100, B 100, A 77).
	const byte src[4] = {0xFF, 100, 200, 255};
	byte dst[4] = {77, 100, 100, 100};
	BlendBlit::Args args(dst, src, 4, 4, 0, 0, 1, 1, 256, 256, 0, 0, 0xFFFFFFFF, 0);
	BlendBlit::blitGeneric(args, Graphics::BLEND_ADDITIVE, Graphics::ALPHA_FULL);
	// Alpha stays at 77. Blue is 100 + 100 = 200, green 200 + 100 = 300 wraps to 44, and red 255 +
	// 100 = 355 wraps to 99.
	const byte expected[4] = {77, 200, 44, 99};
	EXPECT_EQ(0, memcmp(dst, expected, 4));
}

// The row of 13 from the AVX2 loops: one group of eight, then five pixels per pixel.
TEST(BlendBlitTest, avx2RowOfThirteenMixesGroupAndPerPixelResults) {
	// This also covers builds without the x86 kernels, where the check returns false and the body
	// below is not compiled.
	if (!cpuHasAvx2())
		GTEST_SKIP() << "the processor has no AVX2";
#ifdef KESTRIN_BLEND_X86
	const std::vector<uint32> row = blendRow({"avx2", BlendBlit::blitAVX2, 8}, 13, rgba(255, 200, 100, 128),
	                                         rgba(100, 100, 100, 77), 0xFFFFFFFF, Graphics::BLEND_ADDITIVE,
	                                         Graphics::ALPHA_FULL);
	// The first eight columns add the whole source colour although its alpha is 128. The last five
	// scale it first, so red is 100 + 127 = 227 instead of the wrapped 99.
	for (uint32 j = 0; j < 13; ++j)
		EXPECT_EQ(hex(row[j]), hex(j < 8 ? rgba(99, 44, 200, 77) : rgba(227, 200, 150, 77))) << "column " << j;
#endif
}

// ---------------------------------------------------------------------------
// Fills (always generic)

struct FillCase {
	// As with PixelCase, this names the test and must be unique and alphanumeric.
	const char *name;
	TSpriteBlendMode mode;
	uint32 color;
	uint32 dst, expected;
};

// Worked values: additiveTintedHalf gives red 10 + (200 * 128 >> 8) = 110 and green 10 + (100 *
// 128 >> 8) = 60. subtractiveColour gives red 200 - (200 * 128 >> 8) = 100 and blue 50 - (50 * 255
// >> 8) = 1, and sets alpha to 255. Multiplying by white leaves 100 alone, whereas 255 in one
// channel of another colour lowers it to 99.
const FillCase kFillCases[] = {
    {"normalWhiteGives254", Graphics::BLEND_NORMAL, 0xFFFFFFFF, rgba(3, 90, 200, 0), rgba(254, 254, 254, 255)},
    {"normalOpaqueColour", Graphics::BLEND_NORMAL, rgba(255, 128, 1, 255), rgba(9, 9, 9, 9), rgba(253, 127, 0, 255)},
    {"normalTransparentTintStillDarkens", Graphics::BLEND_NORMAL, 0xFFFFFF00, rgba(200, 1, 0, 30),
     rgba(199, 0, 0, 255)},
    {"additiveWhiteLowersByOneAndWraps", Graphics::BLEND_ADDITIVE, 0xFFFFFFFF, rgba(0, 1, 200, 30),
     rgba(255, 0, 199, 30)},
    {"additiveTransparentTintLeavesPixel", Graphics::BLEND_ADDITIVE, 0x80808000, rgba(0, 1, 200, 30),
     rgba(0, 1, 200, 30)},
    {"additiveTintedHalf", Graphics::BLEND_ADDITIVE, rgba(200, 100, 0, 128), rgba(10, 10, 10, 30),
     rgba(110, 60, 10, 30)},
    {"multiplyWhiteLeavesPixel", Graphics::BLEND_MULTIPLY, 0xFFFFFFFF, rgba(200, 100, 50, 30), rgba(200, 100, 50, 30)},
    {"multiplyHalfAlpha", Graphics::BLEND_MULTIPLY, 0xFFFFFF80, rgba(200, 100, 50, 30), rgba(100, 50, 25, 30)},
    {"multiplyOpaqueColour", Graphics::BLEND_MULTIPLY, rgba(128, 255, 0, 255), rgba(200, 100, 50, 30),
     rgba(100, 99, 0, 30)},
    {"subtractiveWhiteMakesOpaqueBlack", Graphics::BLEND_SUBTRACTIVE, 0xFFFFFFFF, rgba(200, 100, 50, 30),
     rgba(0, 0, 0, 255)},
    {"subtractiveColour", Graphics::BLEND_SUBTRACTIVE, rgba(128, 0, 255, 0), rgba(200, 100, 50, 30),
     rgba(100, 100, 1, 255)},
};

void PrintTo(const FillCase &c, std::ostream *os) { *os << c.name; }

class BlendFillTest : public testing::TestWithParam<FillCase> {};

TEST_P(BlendFillTest, fillsTheRectangleAndNothingBesideIt) {
	const FillCase &c = GetParam();
	// No case expects this value, so a guard pixel cannot be mistaken for a filled one.
	const uint32 guard = 0x5A5A5A5A;
	// Five columns are filled in rows seven pixels apart, which leaves two guard columns after
	// each row. They catch a fill that runs past the width or steps by the wrong pitch.
	Image img(5, 3, 7, guard);
	for (uint32 y = 0; y < 3; ++y)
		for (uint32 x = 0; x < 5; ++x)
			img.at(x, y) = c.dst;
	BlendBlit::fill(img.bytes(), img.pitch * 4, 5, 3, c.color, c.mode);
	for (uint32 y = 0; y < 3; ++y) {
		for (uint32 x = 0; x < 7; ++x)
			ASSERT_EQ(hex(img.at(x, y)), hex(x < 5 ? c.expected : guard)) << x << "," << y;
	}
	// The fill has just run, so its function pointer must be set by now, and to the generic
	// version on every processor.
	EXPECT_EQ(BlendBlit::fillFunc.load(), &BlendBlit::fillGeneric);
}

INSTANTIATE_TEST_SUITE_P(Modes, BlendFillTest, testing::ValuesIn(kFillCases),
                         [](const testing::TestParamInfo<FillCase> &info) { return std::string(info.param.name); });

// Width and height are each set to zero in turn, for fills and for blits. The white fill and the
// opaque copy would both change the starting value, so even a single written pixel would show.
TEST(BlendBlitTest, emptyRectanglesTouchNothing) {
	Image dst(4, 4, 4, 0x11223344), src(4, 4, 4, rgba(200, 100, 50, 255));
	BlendBlit::fill(dst.bytes(), 16, 0, 4, 0xFFFFFFFF, Graphics::BLEND_NORMAL);
	BlendBlit::fill(dst.bytes(), 16, 4, 0, 0xFFFFFFFF, Graphics::BLEND_NORMAL);
	BlendBlit::blit(dst.bytes(), src.bytes(), 16, 16, 0, 0, 0, 4, 256, 256, 0, 0, 0xFFFFFFFF, 0,
	                Graphics::BLEND_NORMAL, Graphics::ALPHA_OPAQUE);
	BlendBlit::blit(dst.bytes(), src.bytes(), 16, 16, 0, 0, 4, 0, 256, 256, 0, 0, 0xFFFFFFFF, 0,
	                Graphics::BLEND_NORMAL, Graphics::ALPHA_OPAQUE);
	for (uint32 p : dst.pixels)
		EXPECT_EQ(p, 0x11223344u);
}

// EXPECT_DEATH runs each call in a child process and matches the text of the failed assertion, so
// the build must keep assertions enabled. The suite's name ends in DeathTest so that GoogleTest
// runs it ahead of the ordinary tests.
TEST(BlendBlitDeathTest, unknownModeEndsTheProgram) {
	Image dst(2, 1, 2, 0), src(2, 1, 2, 0);
	for (const Kernel &kernel : kernels()) {
		EXPECT_DEATH(runKernel(kernel, dst, src, 2, 1, Walk(), 0xFFFFFFFF, (TSpriteBlendMode)4, Graphics::ALPHA_FULL),
		             "blendMode == BLEND_NORMAL")
		    << kernel.name;
		// The scaled walk gets its own check, so the mode must be rejected there as well as on the
		// plain walk above.
		Walk scaled;
		scaled.scaleX = 128;
		EXPECT_DEATH(runKernel(kernel, dst, src, 2, 1, scaled, 0xFFFFFFFF, (TSpriteBlendMode)-1, Graphics::ALPHA_FULL),
		             "blendMode == BLEND_NORMAL")
		    << kernel.name;
	}
	EXPECT_DEATH(BlendBlit::fill(dst.bytes(), 8, 2, 1, 0xFFFFFFFF, (TSpriteBlendMode)9), "blendMode == BLEND_NORMAL");
}

// ---------------------------------------------------------------------------
// The walk: which source pixel lands on which destination pixel. Opaque
// copies are exact in every stage, so each kernel must match these columns.

// A source whose pixel (x, y) carries x and y in its colour.
Image numberedSource(uint32 w, uint32 h) {
	// Every pixel is different as long as w and h are at most 256, so a copied pixel tells exactly
	// which source position was read. Alpha is 255, the same value an opaque copy writes.
	Image src(w, h, w, 0);
	for (uint32 y = 0; y < h; ++y)
		for (uint32 x = 0; x < w; ++x)
			src.at(x, y) = rgba(x, y, 0x5A, 255);
	return src;
}

struct WalkCase {
	const char *name;
	// The two lists below must have at least this many entries, width for columns and height for
	// rows, because the test indexes them without a check.
	uint32 width, height;
	Walk walk;
	std::vector<uint32> columns; // source column read by each destination column of row 0
	std::vector<uint32> rows;    // source row read by each destination row
};

// Offsets and steps truncate toward zero. With offset -200 the first column is -200 / 256 = 0, not
// -1, and the next is 56 / 256 = 0 again. A mirrored walk truncates its start first and then
// subtracts truncated steps: three rows at scale 384 start at 2 * 384 / 256 = 3, then read 3 - 1 =
// 2 and 3 - 3 = 0. Mirrored widths 6, 8 and 10 cover rows with no group of eight, exactly one, and
// one with two pixels left over.
const WalkCase kWalkCases[] = {
    {"plain", 6, 2, {}, {0, 1, 2, 3, 4, 5}, {0, 1}},
    {"mirroredWidth6", 6, 1, {256, 256, 0, 0, 1}, {5, 4, 3, 2, 1, 0}, {0}},
    {"mirroredWidth8", 8, 1, {256, 256, 0, 0, 1}, {7, 6, 5, 4, 3, 2, 1, 0}, {0}},
    {"mirroredWidth10", 10, 1, {256, 256, 0, 0, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0}},
    {"mirroredVertically", 3, 4, {256, 256, 0, 0, 2}, {0, 1, 2}, {3, 2, 1, 0}},
    {"doubleStep",
     16,
     2,
     {512, 256, 0, 0, 0},
     {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30},
     {0, 1}},
    {"halfStep", 9, 3, {128, 128, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3, 4}, {0, 0, 1}},
    {"mirroredDoubleStep",
     16,
     1,
     {512, 256, 0, 0, 1},
     {30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0},
     {0}},
    {"negativeOffsetRoundsTowardZero", 5, 1, {256, 512, -200, 0, 0}, {0, 0, 1, 2, 3}, {0}},
    {"mirroredBothScaled", 4, 3, {384, 384, 0, 0, 3}, {4, 3, 1, 0}, {3, 2, 0}},
};

void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.name; }

class BlendWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(BlendWalkTest, everyKernelReadsTheSameSourcePixels) {
	const WalkCase &c = GetParam();
	for (const Kernel &kernel : kernels()) {
		// The source must contain each position in the table; the largest column there is 30 and
		// the largest row 3.
		Image src = numberedSource(32, 5);
		// The three extra columns make the destination pitch differ from the width, so a kernel
		// that advanced rows by width would put later rows in the wrong place.
		Image dst(c.width, c.height, c.width + 3, 0x01020304);
		runKernel(kernel, dst, src, c.width, c.height, c.walk, 0xFFFFFFFF, Graphics::BLEND_NORMAL,
		          Graphics::ALPHA_OPAQUE);
		for (uint32 y = 0; y < c.height; ++y)
			for (uint32 x = 0; x < c.width; ++x)
				ASSERT_EQ(hex(dst.at(x, y)), hex(rgba(c.columns[x], c.rows[y], 0x5A, 255)))
				    << kernel.name << " at " << x << "," << y;
	}
}

INSTANTIATE_TEST_SUITE_P(Walks, BlendWalkTest, testing::ValuesIn(kWalkCases),
                         [](const testing::TestParamInfo<WalkCase> &info) { return std::string(info.param.name); });

// The record after the call: the destination advanced by whole rows, an
// unscaled source by whole source rows, less the mirror's group offset.
TEST(BlendBlitTest, recordAdvancesByRowsAfterTheCall) {
	for (const Kernel &kernel : kernels()) {
		for (uint32 flip : {0u, 1u, 3u}) {
			for (bool scaled : {false, true}) {
				// These sizes give the byte pitches passed below: 12 pixels are 48 bytes and 32
				// pixels are 128. A width of 10 holds at least one whole group for both vector
				// sets.
				Image src = numberedSource(32, 8), dst(10, 3, 12, 0);
				BlendBlit::Args args(dst.bytes(), src.bytes(), 48, 128, 0, 0, 10, 3, scaled ? 128 : 256, 256, 0, 0,
				                     0xFFFFFFFF, flip);
				// Read after the constructor, which has already moved the pointer to the far end
				// for mirrored walks. The difference taken later is therefore only what the kernel
				// itself added.
				const byte *sourceBefore = args.sourceRow;
				kernel.func(args, Graphics::BLEND_NORMAL, Graphics::ALPHA_FULL);
				EXPECT_EQ(args.destinationRow, dst.bytes() + 3 * 48) << kernel.name;
				// A scaled walk leaves the source pointer where it was, so zero stands for that
				// case.
				ptrdiff_t expected = 0;
				if (!scaled) {
					// The cast to a signed type comes before the product because an upward walk
					// gives a negative distance, here 3 * -128 = -384.
					expected = 3 * (ptrdiff_t)((flip & 2) ? -128 : 128);
					// For a row mirror alone, SSE2 ends at 384 - 3 * 4 = 372 and AVX2 at 384 - 7 *
					// 4 = 356, while the generic set ends at 384.
					if ((flip & 1) && kernel.group)
						expected -= (kernel.group - 1) * 4;
				}
				EXPECT_EQ(args.sourceRow - sourceBefore, expected) << kernel.name << " flip " << flip << " scaled " << scaled;
			}
		}
	}
}

TEST(BlendBlitTest, recordStartsMirroredWalksAtTheFarEnd) {
	// No kernel runs in this test, so the buffers only need to contain the start positions that
	// the record computes.
	std::vector<byte> dst(400), src(2400);
	struct Case {
		int32 scaleX, scaleY;
		uint32 flip;
		// The expected values: starts are in source pixels, steps in bytes. Scaling changes the
		// starts but not the steps, which stay at one pixel and one source row, with the sign set
		// by the mirror.
		int32 startX, startY, pixelStep, rowStep;
	} cases[] = {
	    {256, 256, 0, 0, 0, 4, 400},      {256, 256, 1, 9, 0, -4, 400},     {256, 256, 2, 0, 4, 4, -400},
	    {384, 256, 3, 13, 4, -4, -400},   {256, 128, 2, 0, 2, 4, -400},
	};
	for (const Case &c : cases) {
		// The rectangle is 10 by 5, so an unscaled mirror starts at column 9 and row 4. At scale
		// 384 the column is 9 * 384 / 256 = 13, and at scale 128 the row is 4 * 128 / 256 = 2. The
		// position (2, 3) moves only the destination pointer.
		BlendBlit::Args args(dst.data(), src.data(), 80, 400, 2, 3, 10, 5, c.scaleX, c.scaleY, 0, 0, rgba(1, 2, 3, 255),
		                     c.flip);
		EXPECT_EQ(args.startX, c.startX);
		EXPECT_EQ(args.startY, c.startY);
		EXPECT_EQ(args.sourcePixelStep, c.pixelStep);
		EXPECT_EQ(args.sourceRowStep, c.rowStep);
		EXPECT_EQ(args.sourceRow, src.data() + c.startY * 400 + c.startX * 4);
		EXPECT_EQ(args.destinationRow, dst.data() + 3 * 80 + 2 * 4);
		// The tint's colour is not white but its alpha is 255, so only the colour flag may be set.
		EXPECT_TRUE(args.rgbModulated);
		EXPECT_FALSE(args.alphaModulated);
	}
}

// ---------------------------------------------------------------------------
// All 32 loops of each set on seeded random pixels: the vector sets' leftover
// pixels equal the generic set, AVX2 groups equal SSE2 lane for lane, and
// the bytes between rows are never touched.

struct LoopCase {
	// lanesAgree selects its rule by this name, so a rename has to be made in both places. A name
	// it does not know is held to exact equality.
	const char *name;
	TSpriteBlendMode mode;
	AlphaType alphaType;
	bool rgbModulated, alphaModulated;
};

// These sixteen rows, each run on unscaled and scaled walks, make up the 32. Subtractive has no
// rows with tint alpha because that mode ignores it, and opaque has none because a tint alpha
// below 255 makes it blend instead.
const LoopCase kLoops[] = {
    {"opaque", Graphics::BLEND_NORMAL, Graphics::ALPHA_OPAQUE, false, false},
    {"binary", Graphics::BLEND_NORMAL, Graphics::ALPHA_BINARY, false, false},
    {"alpha", Graphics::BLEND_NORMAL, Graphics::ALPHA_FULL, false, false},
    {"alphaA", Graphics::BLEND_NORMAL, Graphics::ALPHA_FULL, false, true},
    {"alphaC", Graphics::BLEND_NORMAL, Graphics::ALPHA_FULL, true, false},
    {"alphaCA", Graphics::BLEND_NORMAL, Graphics::ALPHA_FULL, true, true},
    {"additive", Graphics::BLEND_ADDITIVE, Graphics::ALPHA_FULL, false, false},
    {"additiveA", Graphics::BLEND_ADDITIVE, Graphics::ALPHA_FULL, false, true},
    {"additiveC", Graphics::BLEND_ADDITIVE, Graphics::ALPHA_FULL, true, false},
    {"additiveCA", Graphics::BLEND_ADDITIVE, Graphics::ALPHA_FULL, true, true},
    {"multiply", Graphics::BLEND_MULTIPLY, Graphics::ALPHA_FULL, false, false},
    {"multiplyA", Graphics::BLEND_MULTIPLY, Graphics::ALPHA_FULL, false, true},
    {"multiplyC", Graphics::BLEND_MULTIPLY, Graphics::ALPHA_FULL, true, false},
    {"multiplyCA", Graphics::BLEND_MULTIPLY, Graphics::ALPHA_FULL, true, true},
    {"subtractive", Graphics::BLEND_SUBTRACTIVE, Graphics::ALPHA_FULL, false, false},
    {"subtractiveC", Graphics::BLEND_SUBTRACTIVE, Graphics::ALPHA_FULL, true, false},
};

// A tint that selects the loop's flags.
uint32 tintFor(const LoopCase &loop, std::mt19937 &rng) {
	uint32 rgb = 0xFFFFFF00;
	if (loop.rgbModulated)
		rgb = (rng() & 0xFFFFFF00) & ~0x80000000u; // red below 128: never neutral
	// The remainder is 0 to 254 and so never the neutral 255, which would select the loop without
	// alpha modulation.
	const uint32 alpha = loop.alphaModulated ? rng() % 255 : 0xFF;
	return rgb | alpha;
}

// Random colours; alphas favour 0, 1, 254 and 255, where the formulas branch.
uint32 randomPixel(std::mt19937 &rng) {
	static const uint32 kAlphas[] = {0, 1, 254, 255};
	const uint32 v = rng();
	// Bit 8 decides whether alpha comes from the short list, picked by bits 9 and 10, or from bits
	// 16 to 23. Those bits are also part of the colour: a listed alpha comes with an odd blue, and
	// any other alpha equals the green value.
	return (v & 0xFFFFFF00) | ((v & 0x100) ? kAlphas[(v >> 9) & 3] : (v >> 16) & 0xFF);
}

// Padding is filled as well, so the check for untouched bytes compares against varied values and
// not one constant.
void fillRandom(Image &img, std::mt19937 &rng) {
	for (uint32 &p : img.pixels)
		p = randomPixel(rng);
}

TEST(BlendBlitTest, vectorSetsAgreeWithGenericOverAllLoops) {
	const std::vector<Kernel> sets = kernels();
	if (sets.size() < 2)
		GTEST_SKIP() << "no vector kernel set on this processor";
	std::mt19937 rng(20240607); // fixed seed: every run sees the same pixels
	// The first four walks are unscaled with every mirror combination, the last four scaled. The
	// widest reach is column 19 * 384 / 256 = 28 and row 2 * 384 / 256 = 3, which the 32 by 4
	// source below still holds.
	const Walk walks[] = {{256, 256, 0, 0, 0}, {256, 256, 0, 0, 1}, {256, 256, 0, 0, 2}, {256, 256, 0, 0, 3},
	                      {384, 160, 0, 0, 0}, {384, 160, 0, 0, 1}, {200, 384, -100, 0, 2}, {160, 384, 0, 0, 3}};
	for (const LoopCase &loop : kLoops) {
		for (const Walk &walk : walks) {
			for (uint32 width = 1; width <= 20; ++width) {
				const uint32 height = 3;
				const uint32 tint = tintFor(loop, rng);
				Image src(32, 4, 33, 0);
				fillRandom(src, rng);
				Image dst(width, height, width + 3, 0);
				fillRandom(dst, rng);
				std::vector<Image> results;
				for (const Kernel &kernel : sets) {
					// Each kernel gets its own copy of the same destination, since blending reads
					// the old pixels and a shared image would feed one result into the next.
					results.push_back(dst);
					runKernel(kernel, results.back(), src, width, height, walk, tint, loop.mode, loop.alphaType);
				}
				for (size_t k = 1; k < sets.size(); ++k) {
					const uint32 groupEnd = width - width % sets[k].group;
					// A multiple of eight is also a multiple of four, so every column below this
					// bound was done in groups by SSE2 too and the two sets can be compared
					// directly.
					const uint32 avx2End = width - width % 8;
					for (uint32 y = 0; y < height; ++y) {
						// The loop runs to the pitch and not the width, so the padding is
						// inspected too.
						for (uint32 x = 0; x < dst.pitch; ++x) {
							const uint32 got = results[k].at(x, y);
							// Streamed only when an assertion fails, so the strings are not built
							// for the many pixels that match.
							auto where = [&] {
								return std::string(loop.name) + " " + sets[k].name + " width " + std::to_string(width) +
								       " flip " + std::to_string(walk.flip) + " scale " + std::to_string(walk.scaleX) +
								       " at " + std::to_string(x) + "," + std::to_string(y);
							};
							if (x >= width) {
								ASSERT_EQ(hex(got), hex(dst.at(x, y))) << where();
							} else if (x >= groupEnd) {
								ASSERT_EQ(hex(got), hex(results[0].at(x, y))) << where();
							} else if (k == 2 && x < avx2End) {
								// Index 2 is AVX2 by the order in kernels(). SSE2's own group
								// pixels are not compared here; their distance from the per-pixel
								// values is checked in the next test.
								ASSERT_EQ(hex(got), hex(results[1].at(x, y))) << where();
							}
						}
					}
				}
			}
		}
	}
}

// ---------------------------------------------------------------------------
// How far a vector lane may differ from the per-pixel formula, functor by
// functor: lane minus per-pixel, for each colour channel.

int channelDiff(uint32 lane, uint32 pixel, int shift) {
	// Both channels become int before the subtraction, so a lower lane gives a negative number and
	// not a huge unsigned one.
	return (int)((lane >> shift) & 0xFF) - (int)((pixel >> shift) & 0xFF);
}

// Both bounds are inclusive and alpha is left out, which is why callers test alpha separately.
bool within(uint32 lane, uint32 pixel, int low, int high) {
	for (int shift : {8, 16, 24}) {
		const int d = channelDiff(lane, pixel, shift);
		if (d < low || d > high)
			return false;
	}
	return true;
}

bool sameAlpha(uint32 lane, uint32 pixel) { return (lane & 0xFF) == (pixel & 0xFF); }

// in and out are the source and the destination before the blit.
bool lanesAgree(const LoopCase &loop, uint32 tint, uint32 in, uint32 out, uint32 lane, uint32 pixel) {
	const uint32 inA = in & 0xFF;
	// This is the alpha the blend works with. A tint alpha of 128 and a source alpha of 200 give
	// 25600 >> 8 = 100. With alpha modulation the result never reaches 255, since the tint is at
	// most 254 and 254 * 255 >> 8 is 253.
	const uint32 a = loop.alphaModulated ? ((tint & 0xFF) * inA) >> 8 : inA;
	const std::string name = loop.name;
	// Equal pixels satisfy every loop. The rules below therefore only describe which differences
	// are allowed, and returning false means that the values had to match.
	if (lane == pixel)
		return true;
	if (name == "alpha") {
		// For an opaque source the per-pixel stage copies the colour while a lane comes out one
		// lower, except that 0 stays 0: (255, 200, 100) becomes (254, 199, 99).
		if (a == 255) {
			for (int shift : {8, 16, 24}) {
				const uint32 c = (in >> shift) & 0xFF;
				if (((lane >> shift) & 0xFF) != (c ? c - 1 : 0))
					return false;
			}
			return sameAlpha(lane, pixel);
		}
		// Red must match exactly and only green and blue may be one lower, as when half white over
		// white gives (254, 253, 253) against 254 in all three. A transparent source allows no
		// difference.
		return a != 0 && channelDiff(lane, pixel, 24) == 0 && within(lane, pixel, -1, 0) && sameAlpha(lane, pixel);
	}
	if (name == "alphaA")
		return channelDiff(lane, pixel, 24) == 0 && within(lane, pixel, -1, 0) && sameAlpha(lane, pixel);
	if (name == "alphaC")
		return sameAlpha(lane, pixel) && (a == 255 ? within(lane, pixel, -1, 0) : within(lane, pixel, -1, 1));
	if (name == "alphaCA")
		return sameAlpha(lane, pixel) && within(lane, pixel, -1, 1);
	if (name == "additive") {
		// At alpha 0 and 255 both stages agree. Between them a lane adds the whole source colour
		// whatever the alpha, so its exact value is computed here from the original pixels.
		if (inA == 0 || inA == 255)
			return false;
		for (int shift : {8, 16, 24})
			if (((lane >> shift) & 0xFF) != (((out >> shift) + (in >> shift)) & 0xFF))
				return false;
		return sameAlpha(lane, pixel);
	}
	if (name == "additiveC") {
		if (a != 255 || !sameAlpha(lane, pixel))
			return false;
		for (int shift : {8, 16, 24}) {
			// The sums wrap, so one lower may appear as -1 or, when the lane is 255 and the pixel
			// 0, as +255. Both become 255 here; adding 256 first keeps the remainder from being
			// negative.
			const int d = (channelDiff(lane, pixel, shift) + 256) % 256;
			if (d != 0 && d != 255)
				return false;
		}
		return true;
	}
	if (name == "multiply" || name == "multiplyC") {
		// With a transparent source the per-pixel stage keeps the destination, while a lane turns
		// black and keeps only the destination's alpha.
		if (a == 0)
			return (lane & 0xFFFFFF00) == 0 && sameAlpha(lane, out);
		return a == 255 && sameAlpha(lane, pixel) && within(lane, pixel, -1, 0);
	}
	// The colours must be identical. Only alpha may differ, because a lane takes it from the
	// source and the per-pixel stage keeps the destination's.
	if (name == "multiplyA" || name == "multiplyCA")
		return a != 0 && (lane & 0xFF) == inA && within(lane, pixel, 0, 0);
	// Lanes may be brighter but never darker than the per-pixel result: white from white leaves 3
	// against 1, the full allowance of 2 at alpha 255. Other non-zero alphas allow 1.
	if (name == "subtractive")
		return a != 0 && sameAlpha(lane, pixel) && within(lane, pixel, 0, a == 255 ? 2 : 1);
	if (name == "subtractiveC")
		return a == 255 && sameAlpha(lane, pixel) && within(lane, pixel, 0, 1);
	return false; // opaque, binary, additiveA, additiveCA: identical
}

TEST(BlendBlitTest, vectorLanesStayWithinTheirAgreementWithPerPixelValues) {
	const std::vector<Kernel> sets = kernels();
	if (sets.size() < 2)
		GTEST_SKIP() << "no vector kernel set on this processor";
	std::mt19937 rng(7321); // fixed seed: every run sees the same pixels
	// A multiple of both group sizes, so every pixel goes through a vector lane and none through
	// the leftover loop.
	const uint32 width = 4096;
	for (const LoopCase &loop : kLoops) {
		// Each round draws a new tint as well as new pixels, since one row has a single tint and
		// would test the formulas at only one tint value.
		for (int round = 0; round < 4; ++round) {
			const uint32 tint = tintFor(loop, rng);
			Image src(width, 1, width, 0), dst(width, 1, width, 0);
			fillRandom(src, rng);
			fillRandom(dst, rng);
			// The kernels run on copies because dst must keep its original pixels; lanesAgree
			// needs them as the destination before the blit.
			Image generic = dst;
			runKernel(sets[0], generic, src, width, 1, Walk(), tint, loop.mode, loop.alphaType);
			for (size_t k = 1; k < sets.size(); ++k) {
				Image lanes = dst;
				runKernel(sets[k], lanes, src, width, 1, Walk(), tint, loop.mode, loop.alphaType);
				for (uint32 x = 0; x < width; ++x)
					ASSERT_TRUE(lanesAgree(loop, tint, src.at(x, 0), dst.at(x, 0), lanes.at(x, 0), generic.at(x, 0)))
					    << loop.name << " " << sets[k].name << " tint " << hex(tint) << " in " << hex(src.at(x, 0))
					    << " out " << hex(dst.at(x, 0)) << " lane " << hex(lanes.at(x, 0)) << " per pixel "
					    << hex(generic.at(x, 0));
			}
		}
	}
}

// ---------------------------------------------------------------------------
// Kernel choice

class FeatureHost : public OSystem {
public:
	// The two answers are set by each test, so the choice can be examined for processors other
	// than the one running it.
	bool sse2, avx2;
	FeatureHost(bool s, bool a) : sse2(s), avx2(a) {}
	bool hasFeature(Feature f) override {
		// Any other feature is reported as absent.
		return (f == kFeatureCpuSSE2 && sse2) || (f == kFeatureCpuAVX2 && avx2);
	}
	void logMessage(LogMessageType::Type, const char *) override {}
	void getTimeAndDate(TimeDate &, bool) const override {}
	uint32 getMillis(bool) override { return 0; }
	Common::MutexInternal *createMutex() override { return nullptr; }
	void quit() override {}
};

TEST(BlendBlitTest, kernelChoiceFollowsHostFeatures) {
	FeatureHost none(false, false);
	EXPECT_EQ(BlendBlit::chooseBlitFunc(&none), &BlendBlit::blitGeneric);
#ifdef KESTRIN_BLEND_X86
	// Only the returned pointers are compared and no kernel is run, so the AVX2 cases also work on
	// a processor without it. AVX2 is chosen even when the host does not report SSE2.
	FeatureHost sse2(true, false), both(true, true), avx2Only(false, true);
	EXPECT_EQ(BlendBlit::chooseBlitFunc(&sse2), &BlendBlit::blitSSE2);
	EXPECT_EQ(BlendBlit::chooseBlitFunc(&both), &BlendBlit::blitAVX2);
	EXPECT_EQ(BlendBlit::chooseBlitFunc(&avx2Only), &BlendBlit::blitAVX2);
	// Without a host system the processor answers: AVX2 where it has it.
	EXPECT_EQ(BlendBlit::chooseBlitFunc(nullptr), cpuHasAvx2() ? &BlendBlit::blitAVX2 : &BlendBlit::blitSSE2);
#endif
}

TEST(BlendBlitTest, firstNonEmptyBlitStoresTheChoiceOnce) {
	// The stored choice is shared by the whole program. It is saved here and put back at the end
	// so that this test does not decide which kernel later blits use.
	BlendBlit::BlitFunc saved = BlendBlit::blitFunc.load();
	FeatureHost none(false, false), both(true, true);
	g_system = &none;
	// Null means that no choice has been made yet, so the next blit with something to draw has to
	// make one.
	BlendBlit::blitFunc.store(nullptr);
	Image dst(2, 2, 2, 0), src(2, 2, 2, rgba(1, 2, 3, 255));
	// Width 0 returns before the choice, so the pointer must still be null.
	BlendBlit::blit(dst.bytes(), src.bytes(), 8, 8, 0, 0, 0, 2, 256, 256, 0, 0, 0xFFFFFFFF, 0, Graphics::BLEND_NORMAL,
	                Graphics::ALPHA_FULL);
	EXPECT_EQ(BlendBlit::blitFunc.load(), nullptr);
	// One pixel at (1, 1) is enough to trigger the choice, and the host reports no vector
	// features, so it must be the generic set.
	BlendBlit::blit(dst.bytes(), src.bytes(), 8, 8, 1, 1, 1, 1, 256, 256, 0, 0, 0xFFFFFFFF, 0, Graphics::BLEND_NORMAL,
	                Graphics::ALPHA_FULL);
	EXPECT_EQ(BlendBlit::blitFunc.load(), &BlendBlit::blitGeneric);
	EXPECT_EQ(hex(dst.at(1, 1)), hex(rgba(1, 2, 3, 255)));
	EXPECT_EQ(dst.at(0, 0), 0u);
	// A choice made now would be AVX2. The pointer staying generic after another blit shows that
	// the host is not asked again.
	g_system = &both;
	BlendBlit::blit(dst.bytes(), src.bytes(), 8, 8, 0, 0, 1, 1, 256, 256, 0, 0, 0xFFFFFFFF, 0, Graphics::BLEND_NORMAL,
	                Graphics::ALPHA_FULL);
	EXPECT_EQ(BlendBlit::blitFunc.load(), &BlendBlit::blitGeneric);
	// Both hosts are local to this test, so the global pointer must be cleared before they are
	// destroyed. The checks above use EXPECT and not ASSERT, so a failed one does not skip this
	// cleanup.
	g_system = nullptr;
	BlendBlit::blitFunc.store(saved);
}

} // namespace
