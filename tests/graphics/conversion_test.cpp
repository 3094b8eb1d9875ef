// Surface conversion: in place into true colour, into new surfaces of any
// format, and error-diffusion quantisation onto palettes and colour cubes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/debug.h"
#include "common/fatal.h"
#include "graphics/surface.h"
#include "support/common/warning_capture.h"
#include "support/graphics/pixel_formats.h"

namespace {

using Graphics::PixelFormat;
using Graphics::Surface;

using kestrin::test::kClut;
using kestrin::test::kRGB565;
// One byte per pixel with red in bit 3, two bits of green in bits 1 and 2, and blue in bit 0, so
// the pixel value is itself an index into a 16-colour cube.
const PixelFormat kCube121(1, 1, 2, 1, 0, 3, 1, 0, 0);

// A surface of 32-bit grey pixels made from a function of (x, y).
template<typename F>
Surface greySurface(int w, int h, F grey) {
	Surface s;
	s.create((int16)w, (int16)h, PixelFormat::createFormatRGBA32());
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			const uint8 v = (uint8)grey(x, y);
			const uint32 c = s.format.RGBToColor(v, v, v);
			memcpy(s.getBasePtr(x, y), &c, 4);
		}
	// Returned by value, so the caller takes over the pixel buffer and releases it with free().
	return s;
}

// Writes the pixels row by row without separators, one character each. The digits are readable
// only for indices 0 to 9, which is enough for the two-colour palettes used here.
std::string indices(const Surface &s) {
	std::string out;
	for (int y = 0; y < s.h; ++y)
		for (int x = 0; x < s.w; ++x)
			out += (char)('0' + s.getPixel(x, y));
	return out;
}

TEST(ConversionTest, inPlaceGrowsAndShrinksTheBuffer) {
	Surface s;
	s.create(3, 2, kRGB565);
	const uint16 px[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x0821};
	memcpy(s.pixels, px, sizeof(px));
	const PixelFormat rgba = PixelFormat::createFormatRGBA32(true);
	// The rows grow from 6 to 12 bytes, so the pitch has to change with the format. The last pixel
	// 0x0821 has 1 in each channel: five-bit 1 widens to 8 and six-bit 1 to 4, giving 0xFF080408.
	s.convertToInPlace(rgba);
	EXPECT_EQ(s.pitch, 12);
	EXPECT_EQ(s.format, rgba);
	EXPECT_EQ(s.getPixel(0, 0), 0xFF0000FFu);
	EXPECT_EQ(s.getPixel(1, 0), 0xFF00FF00u);
	EXPECT_EQ(s.getPixel(2, 1), 0xFF080408u);

	// Narrowing drops the low bits that widening added, so all six original values must return
	// exactly.
	s.convertToInPlace(kRGB565);
	EXPECT_EQ(s.pitch, 6);
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(s.getPixel(i % 3, i / 3), px[i]) << i;
	s.free();
}

TEST(ConversionTest, inPlaceFromPaletteIndices) {
	Surface s;
	s.create(2, 2, kClut);
	byte *p = (byte *)s.pixels;
	p[0] = 0;
	p[1] = 1;
	p[3] = 1;
	const byte palette[] = {0x10, 0x20, 0x30, 0xFF, 0x80, 0x00};
	// The palette holds three bytes per entry in red, green, blue order, and the last argument
	// counts entries, not bytes. RGB24 keeps red in the low byte, so 0x10, 0x20, 0x30 reads back
	// as 0x302010.
	s.convertToInPlace(PixelFormat::createFormatRGB24(), palette, 2);
	EXPECT_EQ(s.getPixel(0, 0), 0x302010u);
	EXPECT_EQ(s.getPixel(1, 0), 0x0080FFu);
	EXPECT_EQ(s.getPixel(1, 1), 0x0080FFu);
	s.free();
}

TEST(ConversionTest, inPlaceRefusesOneByteTarget) {
	// The statement runs in a child process, so exiting does not end the test run and the log
	// watcher set there does not leak into other tests. The pattern is matched against what the
	// child writes to stderr.
	EXPECT_EXIT(
		{
			Common::setLogWatcher(kestrin::test::printLogMessage);
			Surface s;
			s.create(2, 2, kRGB565);
			s.convertToInPlace(kClut);
		},
		::testing::ExitedWithCode(1),
		"^Surface::convertToInPlace\\(\\): Can only convert to 2Bpp, 3Bpp and 4Bpp but requested 1bpp!\n$");
}

TEST(ConversionTest, convertToRefusesUnsupportedSizes) {
	EXPECT_EXIT(
		{
			Common::setLogWatcher(kestrin::test::printLogMessage);
			Surface s;
			s.create(1, 1, kClut);
			s.convertTo(PixelFormat(5, 8, 8, 8, 0, 0, 8, 16, 0));
		},
		::testing::ExitedWithCode(1),
		"^Surface::convertTo\\(\\): Can only convert to 1Bpp, 2Bpp, 3Bpp and 4Bpp but requested 5bpp!\n$");
	// A one-byte target needs either a palette or a supported colour cube. This 3-3-3 layout is
	// neither, and the message differs from the one for an unsupported pixel size.
	EXPECT_EXIT(
		{
			Common::setLogWatcher(kestrin::test::printLogMessage);
			Surface s = greySurface(1, 1, [](int, int) { return 5; });
			s.convertTo(PixelFormat(1, 3, 3, 3, 0, 0, 0, 0, 0));
		},
		::testing::ExitedWithCode(1), "^Unsupported dithering target format or missing palette!\n$");
}

TEST(ConversionTest, sameIndexedFormatWithoutPaletteIsCopied) {
	Surface s;
	s.create(3, 1, kClut);
	((byte *)s.pixels)[1] = 7;
	Surface *copy = s.convertTo(kClut);
	EXPECT_NE(copy->pixels, s.pixels);
	EXPECT_EQ(copy->getPixel(1, 0), 7u);
	// convertTo returns a heap-allocated Surface: free() releases its pixels and delete the object
	// itself, so both are needed, in this order.
	copy->free();
	delete copy;
	s.free();
}

TEST(ConversionTest, indexedToIndexedRequantisesThroughColours) {
	Surface s;
	s.create(2, 1, kClut);
	((byte *)s.pixels)[0] = 0;
	((byte *)s.pixels)[1] = 1;
	const byte srcPal[] = {250, 250, 250, 5, 5, 5};
	const byte dstPal[] = {0, 0, 0, 255, 255, 255};
	// Index 0 is light grey in the source palette but black in the target palette, so matching by
	// colour swaps the indices. Copying them raw would give 0 and 1.
	Surface *out = s.convertTo(kClut, srcPal, 2, dstPal, 2, Graphics::kDitherNaive);
	EXPECT_EQ(out->getPixel(0, 0), 1u);
	EXPECT_EQ(out->getPixel(1, 0), 0u);
	out->free();
	delete out;
	s.free();
}

TEST(ConversionTest, indexedToTrueColourThroughPalette) {
	Surface s;
	s.create(2, 1, kClut);
	((byte *)s.pixels)[1] = 1;
	const byte pal[] = {0, 0, 0, 255, 0, 0};
	Surface *out = s.convertTo(kRGB565, pal, 2);
	EXPECT_EQ(out->getPixel(0, 0), 0u);
	EXPECT_EQ(out->getPixel(1, 0), 0xF800u);
	out->free();
	delete out;
	s.free();
}

TEST(ConversionTest, naiveMethodCarriesNoError) {
	Surface s = greySurface(4, 2, [](int x, int) { return x * 60 + 20; });
	const byte pal[] = {0, 0, 0, 255, 255, 255};
	// The greys 20, 80, 140 and 200 are each matched alone: the first two are nearer to 0, the
	// last two nearer to 255. Both rows must be equal, since nothing is passed down.
	Surface *out = s.convertTo(kClut, nullptr, 0, pal, 2, Graphics::kDitherNaive);
	EXPECT_EQ(indices(*out), "00110011");
	out->free();
	delete out;
	s.free();
}

TEST(ConversionTest, singlePixelTakesOnlyItsNearestColour) {
	Surface s = greySurface(1, 1, [](int, int) { return 140; });
	const byte pal[] = {0, 0, 0, 255, 255, 255};
	// 140 is 115 away from white and 140 away from black. All neighbours that would take a share
	// of the error lie outside the picture, so this also exercises every edge at once.
	Surface *out = s.convertTo(kClut, nullptr, 0, pal, 2, Graphics::kDitherFloydSteinberg);
	EXPECT_EQ(out->getPixel(0, 0), 1u);
	out->free();
	delete out;
	s.free();
}

TEST(ConversionTest, cubeWithoutPaletteKeepsHighBitsAndCarriesLowBits) {
	Surface grey128 = greySurface(3, 2, [](int, int) { return 128; });
	// Without a palette each channel keeps its top bits and passes on the rest. For 128, red and
	// blue are 1 and green is 2, giving 8 + 4 + 1 = 0x0D; no low bits remain, so no error builds
	// up and all pixels agree.
	Surface *out = grey128.convertTo(kCube121, nullptr, 0, nullptr, 0, Graphics::kDitherFloydSteinberg);
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(out->getPixel(i % 3, i / 3), 0x0Du) << i;
	out->free();
	delete out;
	grey128.free();

	// First pixel 0x02, errors (100, 36, 100); the right neighbour gets 7/16
	// of them: (143, 115, 143), which quantises to 0x0B.
	Surface grey100 = greySurface(2, 1, [](int, int) { return 100; });
	out = grey100.convertTo(kCube121, nullptr, 0, nullptr, 0, Graphics::kDitherFloydSteinberg);
	EXPECT_EQ(out->getPixel(0, 0), 0x02u);
	EXPECT_EQ(out->getPixel(1, 0), 0x0Bu);
	out->free();
	delete out;
	grey100.free();
}

TEST(ConversionTest, everyDiffusionKernelLeavesItsOwnPattern) {
	// Dark greys onto black and white: each kernel's weights and reach give a
	// pattern of its own on this 6 x 4 picture.
	Surface s = greySurface(6, 4, [](int x, int y) { return 40 + 3 * x + 3 * y; });
	const byte pal[] = {0, 0, 0, 255, 255, 255};
	// The position in this list is the numeric value of the dither method, so the strings must
	// follow the order of the enum. The greys run only from 40 to 64, so without carried error
	// every pixel is black, as in the first pattern; each 1 comes from accumulated error.
	const char *expected[] = {
		"000000000000000000000000", "000000001001000010010000", "000000000000000010000000",
		"000000000100000001010010", "000000000101001000010001", "000000000000001001000000",
		"000000000100000001001000", "000000001001000100010000", "000000000000001001000010",
		"000000000000000100000100",
	};
	for (int m = 0; m < 10; ++m) {
		Surface *out = s.convertTo(kClut, nullptr, 0, pal, 2, (Graphics::DitherMethod)m);
		EXPECT_EQ(indices(*out), expected[m]) << Graphics::ditherMethodName((Graphics::DitherMethod)m);
		out->free();
		delete out;
	}
	s.free();
	EXPECT_STREQ(Graphics::ditherMethodName(Graphics::kDitherJarvisJudiceNinke), "Jarvis-Judice-Ninke ");
	EXPECT_EQ(Graphics::ditherMethodName((Graphics::DitherMethod)10), nullptr);
}

// Kept at file scope because the log watcher is a plain function and cannot capture a local
// string. It holds the full text after debugPicture returns, and the tests read the header lines
// from it.
std::string g_debugText;
void collectDebug(LogMessageType::Type, int, uint32, const char *message) { g_debugText += message; }

// Runs debugPrint with the debug level raised and returns everything after
// the two header lines.
template<typename F>
std::string debugPicture(F print) {
	g_debugText.clear();
	Common::setLogWatcher(collectDebug);
	// The pictures are printed at level 0, so the level is raised just for the call and then put
	// back to -1 together with the watcher.
	gDebugLevel = 0;
	print();
	gDebugLevel = -1;
	Common::setLogWatcher(nullptr);
	const size_t first = g_debugText.find('\n');
	const size_t second = g_debugText.find('\n', first + 1);
	// With fewer than two line breaks the whole text is returned, so a failing comparison shows
	// what was really printed.
	return second == std::string::npos ? g_debugText : g_debugText.substr(second + 1);
}

TEST(ConversionTest, debugPrintDrawsBrightnessRamp) {
	Surface white = greySurface(4, 2, [](int, int) { return 255; });
	// The arguments are level, width, height, x, y, scale, maximum width and palette. A width and
	// height of 0 mean everything from the start position to the edge of the surface.
	EXPECT_EQ(debugPicture([&] { white.debugPrint(0, 0, 0, 0, 0, 1, 80, nullptr); }),
	          "+----+\n|++++|\n|++++|\n+----+\n");

	// Header lines name the size, the format and what is shown.
	EXPECT_EQ(g_debugText.substr(0, g_debugText.find(", address")), "Surface: 4 x 2, bpp: 4, format: ABGR8888@4");
	EXPECT_NE(g_debugText.find("\ndisplaying: 4 x 2 @ 0,0, scale: 1\n"), std::string::npos);
	white.free();

	// Blocks of 2 x 2 average their pixels; a block cut by the surface edge
	// averages only the pixels inside. A window starting at (1, 0) shows
	// columns 1 to 4 as two blocks.
	Surface ramp = greySurface(5, 2, [](int x, int) { return x < 3 ? 0 : 255; });
	EXPECT_EQ(debugPicture([&] { ramp.debugPrint(0, 0, 0, 1, 0, 2, 80, nullptr); }), "+--+\n| +|\n+--+\n");
	ramp.free();

	// Indices read through the palette, or as grey without one.
	Surface idx;
	idx.create(2, 1, kClut);
	*(byte *)idx.getBasePtr(1, 0) = 1;
	const byte pal[] = {0, 0, 0, 255, 255, 255};
	EXPECT_EQ(debugPicture([&] { idx.debugPrint(0, 0, 0, 0, 0, 1, 80, pal); }), "+--+\n| +|\n+--+\n");
	// Index 1 taken as grey 1 of 255 is too dark to leave the blank end of the ramp, so both cells
	// look alike.
	EXPECT_EQ(debugPicture([&] { idx.debugPrint(0, 0, 0, 0, 0, 1, 80, nullptr); }), "+--+\n|  |\n+--+\n");

	// Without a scale, the block size fits the width into maxWidth - 2.
	debugPicture([&] { idx.debugPrint(0, 0, 0, 0, 0, 0, 3, nullptr); });
	EXPECT_NE(g_debugText.find("scale: 2"), std::string::npos);
	idx.free();
}

TEST(ConversionTest, debugPrintRefusesUnsupportedSize) {
	byte pixels[5] = {};
	Surface s;
	// The surface borrows the local array through init instead of allocating, so it must not be
	// released with free().
	s.init(1, 1, 5, pixels, PixelFormat(5, 8, 8, 8, 0, 0, 8, 16, 0));
	EXPECT_EXIT(
		{
			Common::setLogWatcher(kestrin::test::printLogMessage);
			s.debugPrint(0, 0, 0, 0, 0, 1, 80, nullptr);
		},
		::testing::ExitedWithCode(1), "^Surface::debugPrint: Unsupported bpp: 5!\n$");
}

} // namespace
