// Video-1 blocks at 8 and 16 bits: block and pixel order, the two-, eight-
// and one-colour cases, skips that carry over, and the bounds warning.
#include <gtest/gtest.h>

#include <string>

#include "image/codecs/msvideo1.h"
#include "image_test_support.h"
#include "support/common/warning_capture.h"

namespace {

using kestrin::image_test::Bytes;
using kestrin::image_test::decode;
using kestrin::image_test::pixelsOf;
using kestrin::image_test::row;
using kestrin::test::WarningCapture;

TEST(MSVideo1Decoder, twoColourFlagsCountFromTheBlocksBottomRow) {
	Image::MSVideo1Decoder codec(4, 4, 8);
	WarningCapture warnings;
	const Graphics::Surface *s = decode(codec, {0x0F, 0x00, 5, 9});
	EXPECT_TRUE(s->format.isCLUT8());
	EXPECT_EQ(row(*s, 3), (std::vector<uint32>{5, 5, 5, 5}));
	for (int y = 0; y < 3; y++)
		EXPECT_EQ(row(*s, y), (std::vector<uint32>{9, 9, 9, 9})) << y;
	EXPECT_TRUE(warnings.warnings().empty());
}

TEST(MSVideo1Decoder, eightColoursGiveEachQuadrantItsPair) {
	// Flags 0x9F0F: the bottom row and the row above the middle set, and
	// the top row's outer pixels (0x9 = 1001).
	Image::MSVideo1Decoder codec(4, 4, 8);
	const Graphics::Surface *s = decode(codec, {0x0F, 0x9F, 1, 2, 3, 4, 5, 6, 7, 8});
	EXPECT_EQ(pixelsOf(*s), (std::vector<uint32>{5, 6, 8, 7,    // top row: upper quadrants
	                                             5, 5, 7, 7,    // set
	                                             2, 2, 4, 4,    // lower quadrants, clear
	                                             1, 1, 3, 3})); // bottom row, set
}

TEST(MSVideo1Decoder, blockRowsRunFromTheBottomAndSkipsCarryOver) {
	// 8 × 8: the first block is the bottom-left one. Fill it, skip the next
	// two (0x03 0x84: this one and two more), fill the last (top-right).
	Image::MSVideo1Decoder codec(8, 8, 8);
	const Graphics::Surface *s = decode(codec, {0x11, 0x80, 0x02, 0x84, 0x44, 0x81});
	EXPECT_EQ(s->getPixel(0, 7), 0x11u);
	EXPECT_EQ(s->getPixel(4, 7), 0u);
	EXPECT_EQ(s->getPixel(0, 0), 0u);
	EXPECT_EQ(s->getPixel(7, 0), 0x44u);

	// The surface persists: a frame of skips leaves the picture as it was.
	decode(codec, {0x04, 0x84});
	EXPECT_EQ(s->getPixel(0, 7), 0x11u);
	EXPECT_EQ(s->getPixel(7, 0), 0x44u);
}

TEST(MSVideo1Decoder, partialBlocksAreNeverWritten) {
	// 10 × 10: 2 × 2 blocks cover rows 0 to 7 and columns 0 to 7.
	Image::MSVideo1Decoder codec(10, 10, 8);
	const Graphics::Surface *s = decode(codec, {1, 0x80, 1, 0x80, 1, 0x80, 1, 0x80});
	for (int y = 0; y < 10; y++)
		for (int x = 0; x < 10; x++)
			EXPECT_EQ(s->getPixel(x, y), (x < 8 && y < 8) ? 1u : 0u) << x << "," << y;
}

TEST(MSVideo1Decoder, sixteenBitColoursAndTheEightColourMark) {
	const Graphics::PixelFormat rgb555(2, 5, 5, 5, 0, 10, 5, 0, 0);
	{
		// One colour: B × 256 + A with B ≥ 0x80, stored as read.
		Image::MSVideo1Decoder codec(4, 4, 16);
		const Graphics::Surface *s = decode(codec, {0x34, 0x92});
		EXPECT_EQ(s->format, rgb555);
		EXPECT_EQ(pixelsOf(*s), std::vector<uint32>(16, 0x9234));
	}
	{
		// Two colours, all flags clear: the second colour everywhere.
		Image::MSVideo1Decoder codec(4, 4, 16);
		EXPECT_EQ(pixelsOf(*decode(codec, {0x00, 0x00, 0x11, 0x01, 0x22, 0x02})), std::vector<uint32>(16, 0x0222));
	}
	{
		// A first colour with bit 15 announces six more (12 bytes).
		Image::MSVideo1Decoder codec(4, 4, 16);
		Bytes data = {0xFF, 0x00};
		for (int i = 0; i < 8; i++) {
			data.push_back(static_cast<uint8_t>(i));
			data.push_back(i == 0 ? 0x80 : 0x00);
		}
		const Graphics::Surface *s = decode(codec, data);
		EXPECT_EQ(s->getPixel(0, 3), 0x8000u); // bottom-left quadrant, set: c0
		EXPECT_EQ(s->getPixel(3, 3), 2u);      // bottom-right, set: c2
		EXPECT_EQ(s->getPixel(0, 0), 5u);      // top-left, clear: c5
		EXPECT_EQ(s->getPixel(3, 0), 7u);      // top-right, clear: c7
	}
}

TEST(MSVideo1Decoder, shortDataWarnsAndStopsTheFrame) {
	const struct {
		int depth;
		Bytes data;
		std::string warning;
	} cases[] = {
	    {8, {0x00}, "MS Video-1: Stream out of bounds (2 >= 1) d2"},
	    {8, {0x00, 0x00, 0x05}, "MS Video-1: Stream out of bounds (4 >= 3) d2"},
	    {8, {0x00, 0x90, 1, 2, 3}, "MS Video-1: Stream out of bounds (10 >= 5) d8"},
	    {16, {0x00, 0x00, 1, 0}, "MS Video-1: Stream out of bounds (6 >= 4) d4"},
	    {16, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00}, "MS Video-1: Stream out of bounds (18 >= 6) d12"},
	};
	for (const auto &c : cases) {
		Image::MSVideo1Decoder codec(4, 4, static_cast<byte>(c.depth));
		WarningCapture warnings;
		const Graphics::Surface *s = decode(codec, c.data);
		EXPECT_EQ(pixelsOf(*s), std::vector<uint32>(16, 0)) << c.warning;
		EXPECT_EQ(warnings.warnings(), std::vector<std::string>{c.warning});
	}
}

} // namespace
