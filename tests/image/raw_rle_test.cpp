// The raw DIB codec's row layouts per depth, and the RLE8 and RLE4 codecs:
// runs, literals, deltas, runs across a row's end, every bound with its
// warning, and the missing end code.
#include <gtest/gtest.h>

#include <string>

#include "image/codecs/bmp_raw.h"
#include "image/codecs/msrle.h"
#include "image_test_support.h"
#include "support/common/warning_capture.h"

namespace {

using kestrin::image_test::Bytes;
using kestrin::image_test::decode;
using kestrin::image_test::pixelsOf;
using kestrin::test::WarningCapture;

// The most significant bit is the leftmost pixel, so 0x80 lights x = 0 of the first row and 0x01
// lights x = 7 of the second. The 0xEE bytes are padding with bits set, so a decoder that read
// them as pixels would add extra 15s to the result.
TEST(BitmapRawDecoder, oneBitRowsRunTopDownWithSetBitsAsFifteen) {
	Image::BitmapRawDecoder codec(8, 2, 1, false);
	// Each row is 1 byte padded to 2.
	const Graphics::Surface *s = decode(codec, {0x80, 0xEE, 0x01, 0xEE});
	EXPECT_EQ(pixelsOf(*s), (std::vector<uint32>{15, 0, 0, 0, 0, 0, 0, 0,  //
	                                             0, 0, 0, 0, 0, 0, 0, 15}));
}

// Rows of two pixels take 4 bytes, two of them 0xEE padding. With the last argument false, the
// first stored row {1, 2} lands at the bottom, giving {3, 4, 1, 2}; with true, storage order is
// picture order.
TEST(BitmapRawDecoder, eightBitRowOrderFollowsTheTopDownFlag) {
	const Bytes rows = {1, 2, 0xEE, 0xEE, 3, 4, 0xEE, 0xEE};
	Image::BitmapRawDecoder bottomUp(2, 2, 8, false, false);
	EXPECT_EQ(pixelsOf(*decode(bottomUp, rows)), (std::vector<uint32>{3, 4, 1, 2}));
	Image::BitmapRawDecoder topDown(2, 2, 8, true, true);
	EXPECT_EQ(pixelsOf(*decode(topDown, rows)), (std::vector<uint32>{1, 2, 3, 4}));
}

// Stored bytes 1, 2, 3 read back as 0x030201, so the first byte is the lowest component. That
// pixel is the second one expected for both values of the flag, because the first stored row is
// the bottom one.
TEST(BitmapRawDecoder, trueColourRowsAreBottomUpWhateverTheFlag) {
	// 24 bits, one pixel wide: 3 bytes and one pad byte per row.
	for (bool flip : {false, true}) {
		Image::BitmapRawDecoder codec(1, 2, 24, false, flip);
		EXPECT_EQ(pixelsOf(*decode(codec, {1, 2, 3, 0xEE, 4, 5, 6, 0xEE})), (std::vector<uint32>{0x060504, 0x030201}));
	}
}

// Each depth has one native format: the codec reports it and accepts it as the output format, but
// refuses RGB24, which differs from the 24-bit case's BGR24 only in component order. At 32 bits
// the ignoreAlpha argument decides whether the format carries alpha.
TEST(BitmapRawDecoder, outputFormatsByDepth) {
	const struct {
		int depth;
		bool ignoreAlpha;
		Graphics::PixelFormat format;
	} cases[] = {
	    {1, false, Graphics::PixelFormat::createFormatCLUT8()},
	    {4, false, Graphics::PixelFormat::createFormatCLUT8()},
	    {8, false, Graphics::PixelFormat::createFormatCLUT8()},
	    {16, false, Graphics::PixelFormat(2, 5, 5, 5, 0, 10, 5, 0, 0)},
	    {24, false, Graphics::PixelFormat::createFormatBGR24()},
	    {32, false, Graphics::PixelFormat::createFormatBGRA32(true)},
	    {32, true, Graphics::PixelFormat::createFormatBGRA32(false)},
	};
	for (const auto &c : cases) {
		Image::BitmapRawDecoder codec(1, 1, c.depth, c.ignoreAlpha);
		EXPECT_EQ(codec.getPixelFormat(), c.format) << c.depth;
		EXPECT_TRUE(codec.setOutputPixelFormat(c.format));
		EXPECT_FALSE(codec.setOutputPixelFormat(Graphics::PixelFormat::createFormatRGB24()));
	}
	EXPECT_EQ(Image::BitmapRawDecoder(1, 1, 32, true).getPixelFormat().aBits(), 0);
}

// Only the first stored row is present, and even its two pad bytes are absent. It still decodes to
// the bottom row, while the top row, which has no data, reads as zeros.
TEST(BitmapRawDecoder, truncatedDataLeavesZeros) {
	Image::BitmapRawDecoder codec(2, 2, 8, false);
	EXPECT_EQ(pixelsOf(*decode(codec, {7, 8})), (std::vector<uint32>{0, 0, 7, 8}));
}

// Construction alone must exit with code 1; no frame is decoded here.
TEST(BitmapRawDecoderDeathTest, anUnsupportedDepthEndsTheProgram) {
	EXPECT_EXIT(Image::BitmapRawDecoder(1, 1, 2, false), ::testing::ExitedWithCode(1), "");
}

// One stream and its whole expected outcome. Pixels are listed from the top row down although the
// stream starts at the bottom row, and the warnings must match exactly, so an empty list means
// that none may appear.
struct RleCase {
	const char *name;
	bool rle4;
	int width, height;
	Bytes data;
	std::vector<uint32> pixels;
	std::vector<std::string> warnings;
};

// Expected when the data runs out before a 0x00 0x01 pair. The cases that leave the picture also
// lack that pair, yet list only their bounds warning.
const std::string kNoEnd = "MS RLE Codec: No end-of-picture code";

// An oversized run or group is dropped without moving the position. In "run past the picture's end
// is ignored", 3 pixels exceed the 2 left on the bottom row, so the following single 4 still lands
// at its first column. On the top row a run may spill into the row below: 3 pixels of 7 fill both
// top pixels and overwrite the bottom-left one, giving {7, 7, 7, 1}.
TEST(MSRLEDecoder, decodesRunsLiteralsDeltasAndBounds) {
	const RleCase cases[] = {
	    {"literal group with pad", false, 3, 1, {0x00, 0x03, 0x0A, 0x0B, 0x0C, 0x00, 0x00, 0x01}, {10, 11, 12}, {}},
	    {"runs bottom row first", false, 2, 2, {0x02, 0x05, 0x00, 0x00, 0x01, 0x06, 0x00, 0x01}, {6, 0, 5, 5}, {}},
	    {"run past a row's end continues below it in memory",
	     false, 2, 2, {0x02, 0x01, 0x00, 0x00, 0x03, 0x07, 0x00, 0x01}, {7, 7, 7, 1}, {}},
	    {"run past the picture's end is ignored",
	     false, 2, 2, {0x03, 0x09, 0x01, 0x04, 0x00, 0x01}, {0, 0, 4, 0}, {}},
	    {"delta moves right and up", false, 3, 2, {0x00, 0x02, 0x01, 0x01, 0x01, 0x08, 0x00, 0x01}, {0, 8, 0, 0, 0, 0}, {}},
	    {"no end code", false, 2, 1, {0x01, 0x03}, {3, 0}, {kNoEnd}},
	    {"run above the picture",
	     false, 1, 1, {0x00, 0x00, 0x01, 0x02}, {0}, {"MS RLE Codec: Run data is beyond picture bounds"}},
	    {"copy above the picture",
	     false, 1, 1, {0x00, 0x00, 0x00, 0x03, 1, 2, 3, 0}, {0}, {"MS RLE Codec: Copy data is beyond picture bounds"}},
	    {"delta above the picture",
	     false, 1, 1, {0x00, 0x02, 0x00, 0x01}, {0}, {"MS RLE Codec: Skip beyond picture bounds"}},
	    {"oversized group at the data's end", false, 2, 1, {0x00, 0x05, 1, 2, 3}, {0, 0}, {kNoEnd}},
	    {"oversized group is skipped", false, 2, 1, {0x00, 0x03, 1, 2, 3, 0, 0x01, 0x04, 0x00, 0x01}, {4, 0}, {}},

	    {"rle4 run alternates nibbles", true, 5, 1, {0x05, 0xAB, 0x00, 0x01}, {10, 11, 10, 11, 10}, {}},
	    {"rle4 oversized run skips its colour",
	     true, 8, 1, {0x04, 0x11, 0x0A, 0x22, 0x02, 0x33, 0x00, 0x01}, {1, 1, 1, 1, 3, 3, 0, 0}, {}},
	    {"rle4 literal group with pad", true, 5, 1, {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x01}, {1, 2, 3, 4, 5}, {}},
	    {"rle4 delta", true, 2, 2, {0x00, 0x02, 0x01, 0x01, 0x01, 0x90, 0x00, 0x01}, {0, 9, 0, 0}, {}},
	    {"rle4 run above the picture",
	     true, 1, 1, {0x00, 0x00, 0x01, 0x20}, {0}, {"MS RLE Codec: Run data is beyond picture bounds"}},
	    {"rle4 group above the picture",
	     true, 1, 1, {0x00, 0x00, 0x00, 0x03, 0x12, 0x30}, {0}, {"MS RLE Codec: Copy data is beyond picture bounds"}},
	    {"rle4 no end code", true, 2, 1, {0x02, 0x45}, {4, 5}, {kNoEnd}},
	};
	for (const RleCase &c : cases) {
		// A new capture for each case, created before the codec, keeps one stream's warnings out
		// of the next comparison.
		WarningCapture warnings;
		std::unique_ptr<Image::Codec> codec;
		if (c.rle4)
			codec = std::make_unique<Image::MSRLE4Decoder>(c.width, c.height, 4);
		else
			codec = std::make_unique<Image::MSRLEDecoder>(c.width, c.height, 8);
		const Graphics::Surface *s = decode(*codec, c.data);
		ASSERT_NE(s, nullptr) << c.name;
		// Holds for RLE4 too: its 4-bit pixels are expanded to one palette index each.
		EXPECT_TRUE(s->format.isCLUT8());
		EXPECT_EQ(pixelsOf(*s), c.pixels) << c.name;
		EXPECT_EQ(warnings.warnings(), c.warnings) << c.name;
	}
}

// Each codec is given the other's depth. The stream is just an end code, so nothing in the data
// could be the cause of the exit.
TEST(MSRLEDecoderDeathTest, aWrongDepthEndsTheProgramAtTheFirstFrame) {
	EXPECT_EXIT(
	    {
		    Image::MSRLEDecoder codec(1, 1, 4);
		    decode(codec, {0, 1});
	    },
	    ::testing::ExitedWithCode(1), "");
	EXPECT_EXIT(
	    {
		    Image::MSRLE4Decoder codec(1, 1, 8);
		    decode(codec, {0, 1});
	    },
	    ::testing::ExitedWithCode(1), "");
}

} // namespace
