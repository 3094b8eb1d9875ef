// The BMP reader over every header version and compression, its refusals
// with their messages, its bounds on untrusted offsets and sizes; the BMP
// writer's exact bytes; and the PNG decoder and writer that accept nothing.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "image/bmp.h"
#include "image/png.h"
#include "image_test_support.h"
#include "support/common/warning_capture.h"
#include "support/image/bmp_builder.h"
#include "support/image/byte_writer.h"
#include "support/image/cinepak_builder.h"

namespace {

using kestrin::image_test::pixelsOf;
using kestrin::test::BmpFile;
using kestrin::test::bmpRows;
using kestrin::test::Bytes;
using kestrin::test::fourcc;
using kestrin::test::OwningVectorWriteStream;
using kestrin::test::WarningCapture;

// Wraps the bytes in a read-only stream for one loadStream call. The stream refers to storage the
// caller owns, so a temporary passed as bytes works: it lives until load has returned. The result
// is the decoder's own verdict; tests then inspect the decoder itself.
bool load(Image::ImageDecoder &decoder, const Bytes &bytes) {
	Common::MemoryReadStream stream(bytes.data(), static_cast<uint32>(bytes.size()));
	return decoder.loadStream(stream);
}

// Checks the builder without the decoder, so the other tests can rest on its layout. The data
// offset is 14 + 40 + 2 * 4 = 62, and two rows of two pixels, each padded to four bytes, end the
// file at 62 + 8 = 70.
TEST(BmpBuilder, defaultFileIsPinnedToItsBytes) {
	const Bytes expected = {
	    'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,               // file header
	    40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0,              // size, width, height, planes, depth
	    0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,               // compression, image size, resolutions
	    2, 0, 0, 0, 0, 0, 0, 0,                                       // colours used, important
	    0, 0, 0, 0, 255, 255, 255, 0,                                 // palette
	    0, 1, 0, 0, 1, 0, 0, 0};                                      // bottom row, top row
	EXPECT_EQ(BmpFile().build(), expected);
}

TEST(BitmapDecoder, decodesAnIndexedBitmapBottomUpWithItsPalette) {
	Image::BitmapDecoder decoder;
	ASSERT_TRUE(load(decoder, BmpFile().build()));
	const Graphics::Surface *s = decoder.getSurface();
	ASSERT_NE(s, nullptr);
	EXPECT_TRUE(s->format.isCLUT8());
	// Top row first: the file stores 0, 1 for the bottom row and 1, 0 for the top one, so a
	// decoder that forgot to flip would give 0, 1, 1, 0.
	EXPECT_EQ(pixelsOf(*s), (std::vector<uint32>{1, 0, 0, 1}));
	ASSERT_EQ(decoder.getPalette().size(), 2u);
	EXPECT_TRUE(decoder.hasPalette());
	byte r, g, b;
	decoder.getPalette().get(1, r, g, b);
	// The sum reaches 765 only if each of the three channels is 255.
	EXPECT_EQ(r + g + b, 3 * 255);
	EXPECT_FALSE(decoder.hasTransparentColor());
	EXPECT_FALSE(decoder.hasMask());

	// destroy must drop the palette along with the surface, so that no state of the old picture is
	// left to report.
	decoder.destroy();
	EXPECT_EQ(decoder.getSurface(), nullptr);
	EXPECT_FALSE(decoder.hasPalette());
}

// Every information header size, with and without the file header; the
// extra fields of the larger headers are skipped.
class HeaderVersions : public ::testing::TestWithParam<std::tuple<uint32_t, bool>> {};

// The parameter is a pair: the information header's size and whether the 14-byte file header is
// written. The expected picture is the same throughout, so a header whose extra fields were taken
// for palette entries or pixels would show up here.
TEST_P(HeaderVersions, decodeAlike) {
	BmpFile file;
	file.headerSize = std::get<0>(GetParam());
	file.fileHeader = std::get<1>(GetParam());
	Image::BitmapDecoder decoder;
	ASSERT_TRUE(load(decoder, file.build()));
	EXPECT_EQ(pixelsOf(*decoder.getSurface()), (std::vector<uint32>{1, 0, 0, 1}));
	EXPECT_EQ(decoder.getPalette().size(), 2u);
}

// Five header sizes times two file header choices give ten cases.
INSTANTIATE_TEST_SUITE_P(BitmapDecoder, HeaderVersions,
                         ::testing::Combine(::testing::Values(40u, 52u, 56u, 108u, 124u), ::testing::Bool()));

// A count of 0 stands for the full range of the depth, 2^8 = 256 or 2^4 = 16 entries; another
// count is taken as it is, as with 3 entries at 4 bits.
TEST(BitmapDecoder, paletteSizeFollowsColoursUsed) {
	const struct {
		uint16_t depth;
		uint32_t colorsUsed;
		size_t entries;
	} cases[] = {{8, 0, 256}, {4, 0, 16}, {8, 2, 2}, {4, 3, 3}};
	for (const auto &c : cases) {
		BmpFile file;
		file.bitsPerPixel = c.depth;
		file.colorsUsed = c.colorsUsed;
		file.palette.assign(c.entries, {0, 0, 0});
		// Red rises while blue falls, so swapped channels or a shifted entry are noticed. With
		// three entries the last one is red 2, green 7, blue 253.
		for (size_t i = 0; i < c.entries; i++)
			file.palette[i] = {static_cast<uint8_t>(i), 7, static_cast<uint8_t>(255 - i)};
		file.pixels = bmpRows({{0x12}, {0x01}});
		Image::BitmapDecoder decoder;
		ASSERT_TRUE(load(decoder, file.build())) << c.depth << " " << c.colorsUsed;
		ASSERT_EQ(decoder.getPalette().size(), c.entries);
		byte r, g, b;
		decoder.getPalette().get(static_cast<uint>(c.entries - 1), r, g, b);
		EXPECT_EQ(r, c.entries - 1);
		EXPECT_EQ(g, 7);
		EXPECT_EQ(b, 255 - (c.entries - 1));
	}
}

// One bitmap per depth and compression the reader hands to a codec.
struct CompressionCase {
	const char *name;
	// Held as a builder description rather than as bytes, so a test can also ask for its depth and
	// build the file when needed.
	BmpFile file;
	Graphics::PixelFormat format;
	// Expected values as pixelsOf returns them: left to right, top row first.
	std::vector<uint32> pixels;
};

// Shared by the decoding test and the damaged-input test, so a case added here is covered by both.
// The pictures are tiny, which keeps the expected pixels readable and cutting a file at each of
// its lengths cheap.
std::vector<CompressionCase> compressionCases() {
	std::vector<CompressionCase> cases;
	BmpFile raw4;
	raw4.bitsPerPixel = 4;
	raw4.width = 3;
	raw4.height = 1;
	raw4.palette.assign(16, {1, 2, 3});
	// Two pixels share a byte, high half first: 0xAB gives 0xA and 0xB. The width is odd, so the
	// low half of 0xC0 is padding and must not become a fourth pixel.
	raw4.pixels = bmpRows({{0xAB, 0xC0}});
	cases.push_back({"raw4", raw4, Graphics::PixelFormat::createFormatCLUT8(), {0xA, 0xB, 0xC}});

	BmpFile raw16;
	raw16.bitsPerPixel = 16;
	raw16.width = 1;
	raw16.palette.clear();
	// The rows are given top first and stored bottom first. Pixels are little-endian words, so
	// 0xFF, 0x7F reads as 0x7FFF, and 0x001F fills only the five blue bits.
	raw16.pixels = bmpRows({{0xFF, 0x7F}, {0x1F, 0x00}});
	cases.push_back({"raw16", raw16, Graphics::PixelFormat(2, 5, 5, 5, 0, 10, 5, 0, 0), {0x7FFF, 0x001F}});

	BmpFile raw24;
	raw24.bitsPerPixel = 24;
	raw24.width = 1;
	raw24.palette.clear();
	raw24.pixels = bmpRows({{1, 2, 3}, {4, 5, 6}});
	cases.push_back({"raw24", raw24, Graphics::PixelFormat::createFormatBGR24(), {0x030201, 0x060504}});

	BmpFile bitfields32;
	bitfields32.bitsPerPixel = 32;
	// Compression 3 means bit fields. It is accepted at 32 bits, while the refusal test below
	// shows the same value turned down at 16.
	bitfields32.compression = 3;
	bitfields32.width = 1;
	bitfields32.height = 1;
	bitfields32.palette.clear();
	bitfields32.pixels = {1, 2, 3, 4};
	cases.push_back({"bitfields32", bitfields32, Graphics::PixelFormat::createFormatBGRA32(), {0x04030201}});

	BmpFile rle8;
	rle8.compression = 1;
	rle8.width = 3;
	rle8.height = 1;
	// A zero followed by 3 announces three literal pixels; the zero after 0x0C pads that run to an
	// even length, and 0x00, 0x01 ends the bitmap.
	rle8.pixels = {0x00, 0x03, 0x0A, 0x0B, 0x0C, 0x00, 0x00, 0x01};
	cases.push_back({"rle8", rle8, Graphics::PixelFormat::createFormatCLUT8(), {0x0A, 0x0B, 0x0C}});

	BmpFile rle4;
	rle4.compression = 2;
	rle4.bitsPerPixel = 4;
	rle4.width = 5;
	rle4.height = 1;
	rle4.palette.assign(16, {9, 9, 9});
	// A run of five pixels alternates between the two halves of 0xAB, so it ends on 0xA again;
	// 0x00, 0x01 closes the bitmap.
	rle4.pixels = {0x05, 0xAB, 0x00, 0x01};
	cases.push_back({"rle4", rle4, Graphics::PixelFormat::createFormatCLUT8(), {0xA, 0xB, 0xA, 0xB, 0xA}});

	BmpFile cram;
	cram.compression = fourcc("CRAM");
	cram.width = 4;
	cram.height = 4;
	// These two bytes fill the whole 4x4 block with the single index 0x2A.
	cram.pixels = {0x2A, 0x80};
	cases.push_back({"cram", cram, Graphics::PixelFormat::createFormatCLUT8(), std::vector<uint32>(16, 0x2A)});

	kestrin::test::CinepakFrameSpec frame;
	frame.strips.push_back({});
	kestrin::test::CinepakEntry grey;
	// Equal lumas and no chroma give plain grey, so the expected colour is 100 in each channel and
	// does not depend on the colour conversion.
	grey.y = {100, 100, 100, 100};
	frame.strips[0].chunks = {kestrin::test::cinepakCodebook(0x22, {grey}),
	                          kestrin::test::cinepakVectors(0x32, {kestrin::test::CinepakBlock::v1(0)})};
	BmpFile cvid;
	cvid.compression = fourcc("cvid");
	cvid.bitsPerPixel = 24;
	cvid.width = 4;
	cvid.height = 4;
	cvid.palette.clear();
	cvid.pixels = frame.build();
	const Graphics::PixelFormat rgba = Graphics::PixelFormat::createFormatRGBA32();
	cases.push_back({"cvid", cvid, rgba, std::vector<uint32>(16, rgba.RGBToColor(100, 100, 100))});
	return cases;
}

TEST(BitmapDecoder, everyCompressionDecodesThroughItsCodec) {
	for (const CompressionCase &c : compressionCases()) {
		WarningCapture warnings;
		Image::BitmapDecoder decoder;
		ASSERT_TRUE(load(decoder, c.file.build())) << c.name;
		const Graphics::Surface *s = decoder.getSurface();
		EXPECT_EQ(s->format, c.format) << c.name;
		EXPECT_EQ(pixelsOf(*s), c.pixels) << c.name;
		// A palette is expected only for indexed depths; the 16, 24 and 32-bit cases must report
		// none.
		EXPECT_EQ(decoder.hasPalette(), c.file.bitsPerPixel <= 8) << c.name;
		// Reading element 0 is fine although the list is normally empty: the streamed text is
		// evaluated only when the check fails, and then there is at least one warning.
		EXPECT_TRUE(warnings.warnings().empty()) << c.name << ": " << warnings.warnings()[0];
	}
}

// Each case spoils the default file, which loads as it stands, in one respect. A refusal is
// therefore due to that change, and the expected text shows which check caught it.
TEST(BitmapDecoder, refusesWithTheReasonAndKeepsNoSurface) {
	const struct {
		const char *name;
		// Captureless lambdas convert to this plain function pointer, so the table needs no
		// wrapper type.
		void (*change)(BmpFile &);
		const char *warning; // null: refused silently
	} cases[] = {
	    {"header 12", [](BmpFile &f) { f.headerSize = 12; }, "Only Windows v1-v5 bitmaps are supported, unknown header: 12"},
	    {"1 bit", [](BmpFile &f) { f.bitsPerPixel = 1; }, "1bpp bitmaps not supported"},
	    {"top-down", [](BmpFile &f) { f.height = -2; }, "Right-side up bitmaps not supported"},
	    {"zero width", [](BmpFile &f) { f.width = 0; }, nullptr},
	    {"zero height", [](BmpFile &f) { f.height = 0; }, nullptr},
	    {"16-bit bit fields",
	     [](BmpFile &f) {
		     f.bitsPerPixel = 16;
		     f.compression = 3;
	     },
	     "only RGB555 raw mode supported for 16bpp bitmaps"},
	    {"unknown tag", [](BmpFile &f) { f.compression = fourcc("abcd"); }, "Unknown BMP/AVI compression format 'abcd'"},
	    {"unknown number", [](BmpFile &f) { f.compression = 5; }, "Unknown BMP/AVI compression format 5"},
	    {"absent codec", [](BmpFile &f) { f.compression = fourcc("MJPG"); }, "createBitmapCodec(): MJPEG codec is not compiled"},
	    {"RLE8 at 4 bits",
	     [](BmpFile &f) {
		     f.compression = 1;
		     f.bitsPerPixel = 4;
	     },
	     "Unhandled 4 bit Microsoft RLE encoding"},
	    {"RLE4 at 8 bits", [](BmpFile &f) { f.compression = 2; }, "Unhandled 8 bit Microsoft RLE encoding"},
	    {"too wide", [](BmpFile &f) { f.width = 40000; }, "Bitmaps wider or higher than 32767 pixels are not supported (40000x2)"},
	    {"over budget",
	     [](BmpFile &f) {
		     // Each side stays under the limit of 32767, so the size check passes and the area of
		     // 900 million pixels is what gets refused.
		     f.width = 30000;
		     f.height = 30000;
	     },
	     "A picture of 30000x30000 pixels cannot be decoded"},
	    {"palette too large", [](BmpFile &f) { f.colorsUsed = 257; }, "A palette of 257 colours is larger than 8bpp pixels can index"},
	    {"data past the end", [](BmpFile &f) { f.dataOffset = 500; }, "The bitmap's pixel data starts at 500, past its end at 70"},
	};
	for (const auto &c : cases) {
		BmpFile file;
		c.change(file);
		WarningCapture warnings;
		Image::BitmapDecoder decoder;
		EXPECT_FALSE(load(decoder, file.build())) << c.name;
		EXPECT_EQ(decoder.getSurface(), nullptr) << c.name;
		// The whole list is compared, so a second warning fails the case just as a wrong or
		// missing one does.
		if (c.warning)
			EXPECT_EQ(warnings.warnings(), std::vector<std::string>{c.warning}) << c.name;
		else
			EXPECT_TRUE(warnings.warnings().empty()) << c.name;
	}
}

// The same decoder is used twice on purpose: after a refusal the first picture and its palette
// must be gone, or a caller that ignores the result would show stale pixels.
TEST(BitmapDecoder, aFailedLoadDropsTheEarlierImage) {
	Image::BitmapDecoder decoder;
	ASSERT_TRUE(load(decoder, BmpFile().build()));
	BmpFile bad;
	bad.bitsPerPixel = 1;
	EXPECT_FALSE(load(decoder, bad.build()));
	EXPECT_EQ(decoder.getSurface(), nullptr);
	EXPECT_FALSE(decoder.hasPalette());
}

TEST(BitmapDecoder, pixelDataWindowComesFromOffsetAndSize) {
	// Image size 0 with an explicit offset: the codec reads to the end.
	BmpFile gap;
	// The filler lies between palette and pixels. A decoder that ignored the offset would return
	// 0xEE as pixel values.
	gap.gap = {0xEE, 0xEE, 0xEE, 0xEE};
	gap.imageSize = 0;
	Image::BitmapDecoder decoder;
	ASSERT_TRUE(load(decoder, gap.build()));
	EXPECT_EQ(pixelsOf(*decoder.getSurface()), (std::vector<uint32>{1, 0, 0, 1}));

	// Offset 0: right after the palette.
	BmpFile zero;
	zero.dataOffset = 0;
	ASSERT_TRUE(load(decoder, zero.build()));
	EXPECT_EQ(pixelsOf(*decoder.getSurface()), (std::vector<uint32>{1, 0, 0, 1}));

	// A size that claims more than the file holds is cut at its end; the
	// rows that are missing read as zeros.
	BmpFile cut;
	// Only the bottom row is present, four bytes with padding, so 5, 6 land in the lower half and
	// the top row is the missing one.
	cut.pixels = {5, 6, 0, 0};
	cut.imageSize = 0x7FFFFFFF;
	ASSERT_TRUE(load(decoder, cut.build()));
	EXPECT_EQ(pixelsOf(*decoder.getSurface()), (std::vector<uint32>{0, 0, 5, 6}));
}

TEST(BitmapDecoder, survivesTruncatedAndRandomInput) {
	// Seeded so that a failure repeats.
	std::mt19937 random(20240611);
	std::vector<Bytes> files;
	for (const CompressionCase &c : compressionCases())
		files.push_back(c.file.build());
	files.push_back(BmpFile().build());
	for (const Bytes &file : files) {
		// The bound is inclusive, so the run goes from an empty stream to the complete file. The
		// result is not checked, since a file cut within its pixels may still load with zero rows.
		for (size_t cut = 0; cut <= file.size(); cut++) {
			Image::BitmapDecoder decoder;
			load(decoder, Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
		}
		for (int round = 0; round < 200; round++) {
			Bytes damaged = file;
			// One to four bytes are overwritten, which leaves most of the structure intact and
			// lets the damage reach the code behind the header checks.
			const int flips = 1 + static_cast<int>(random() % 4);
			for (int i = 0; i < flips; i++)
				damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
			Image::BitmapDecoder decoder;
			// Either answer is acceptable for damaged input, but success must come with a surface.
			if (load(decoder, damaged)) {
				EXPECT_NE(decoder.getSurface(), nullptr);
			}
		}
	}
	for (int round = 0; round < 300; round++) {
		Bytes noise(random() % 200);
		for (auto &b : noise)
			b = static_cast<uint8_t>(random());
		// Pure noise would nearly always stop at the signature. Odd rounds get a valid one and a
		// little-endian header size of 40 at offset 14, so the remaining random fields are parsed
		// too; 20 bytes leave room for these writes.
		if (round % 2 && noise.size() > 20) {
			noise[0] = 'B';
			noise[1] = 'M';
			noise[14] = 40;
			noise[15] = noise[16] = noise[17] = 0;
		}
		Image::BitmapDecoder decoder;
		load(decoder, noise);
	}
}

TEST(WriteBmp, writesAnIndexedSurfaceBottomRowFirstWithPaddedRows) {
	Graphics::Surface s;
	s.create(3, 2, Graphics::PixelFormat::createFormatCLUT8());
	const byte rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
	// Going through getBasePtr for each pixel keeps the test independent of the surface's row
	// pitch.
	for (int y = 0; y < 2; y++)
		for (int x = 0; x < 3; x++)
			*static_cast<byte *>(s.getBasePtr(x, y)) = rows[y][x];
	const byte palette[6] = {10, 20, 30, 40, 50, 60};

	OwningVectorWriteStream out;
	EXPECT_TRUE(Image::writeBMP(out, s, palette, 2));
	// The RGB triples come out as blue, green, red, zero. Three-pixel rows are padded to four
	// bytes, so the image size is 8 and the file 62 + 8 = 70 bytes long.
	const Bytes expected = {
	    'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  //
	    40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, //
	    0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
	    2, 0, 0, 0, 2, 0, 0, 0,                          //
	    30, 20, 10, 0, 60, 50, 40, 0,                    //
	    4, 5, 6, 0, 1, 2, 3, 0};
	EXPECT_EQ(out.data, expected);

	// And it reads back.
	Image::BitmapDecoder decoder;
	ASSERT_TRUE(load(decoder, out.data));
	EXPECT_EQ(pixelsOf(*decoder.getSurface()), (std::vector<uint32>{1, 2, 3, 4, 5, 6}));
	Graphics::Palette readBack(palette, 2);
	EXPECT_TRUE(decoder.getPalette() == readBack);
	s.free();
}

// A palette is passed along although the surface is not indexed; it must leave no trace, so the
// pixels begin at 14 + 40 = 54.
TEST(WriteBmp, writesTrueColourAs24BitsWithoutPalette) {
	Graphics::Surface s;
	const Graphics::PixelFormat argb = Graphics::PixelFormat::createFormatARGB32();
	s.create(1, 1, argb);
	const uint32 color = argb.ARGBToColor(255, 200, 100, 50);
	memcpy(s.getBasePtr(0, 0), &color, 4);
	const byte palette[3] = {1, 2, 3};

	OwningVectorWriteStream out;
	EXPECT_TRUE(Image::writeBMP(out, s, Graphics::Palette(palette, 1)));
	ASSERT_EQ(out.data.size(), 54u + 4u);
	EXPECT_EQ(out.data[10], 54);  // data offset: no palette
	EXPECT_EQ(out.data[28], 24);  // bits per pixel
	EXPECT_EQ(out.data[46], 0);   // colours used
	// Alpha is dropped and the order becomes blue, green, red; the last zero pads the three-byte
	// row to four.
	EXPECT_EQ(Bytes(out.data.begin() + 54, out.data.end()), (Bytes{50, 100, 200, 0}));
	s.free();
}

// The input begins like a real PNG, with signature and header chunk for a 1x1 picture, so the
// refusal is not owed to a bad signature.
TEST(Png, decodesNothingAndWritesNothing) {
	const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
	                   0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0, 0x1F, 0x15, 0xC4, 0x89};
	Image::PNGDecoder decoder;
	EXPECT_FALSE(load(decoder, png));
	EXPECT_EQ(decoder.getSurface(), nullptr);
	EXPECT_FALSE(decoder.hasPalette());
	EXPECT_FALSE(decoder.hasTransparentColor());

	Graphics::Surface s;
	s.create(1, 1, Graphics::PixelFormat::createFormatCLUT8());
	OwningVectorWriteStream out;
	EXPECT_FALSE(Image::writePNG(out, s, Graphics::Palette(1)));
	// A refused write must leave the stream untouched, so a caller is not left with a partial
	// file.
	EXPECT_TRUE(out.data.empty());
	s.free();

	EXPECT_EQ(Image::PNGDecoder::getByteOrderRgbaPixelFormat(true), Graphics::PixelFormat::createFormatRGBA32(true));
	EXPECT_EQ(Image::PNGDecoder::getByteOrderRgbaPixelFormat(false), Graphics::PixelFormat::createFormatRGB24());
}

} // namespace
