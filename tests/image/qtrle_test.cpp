// QuickTime Animation: lines at every depth, padded positions, the line
// range of the header, both bounds checks with their texts (including a
// skip that steps back before the picture), the 1-bit loop, and dithering.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "image/codecs/dither.h"
#include "image/codecs/qtrle.h"
#include "image_test_support.h"
#include "support/common/warning_capture.h"
#include "support/image/qtrle_builder.h"

namespace {

using kestrin::image_test::Bytes;
using kestrin::image_test::decode;
using kestrin::image_test::pixelsOf;
using kestrin::image_test::row;
using kestrin::test::QtrleCode;
using kestrin::test::QtrleFrameSpec;
using kestrin::test::QtrleLine;
using kestrin::test::WarningCapture;

// Builds QuickTime Animation frames with a small builder, decodes them and compares pixels,
// formats and the exact warning texts. Most tests describe lines as a starting skip byte followed
// by skip, literal and run codes; the 1-bit, death and random tests write raw bytes, since they
// need other layouts or broken data. A decoder keeps its surface between frames, so several tests
// decode one frame to fill the picture and a second to see what changes.
QtrleFrameSpec framed(std::vector<QtrleLine> lines) {
	QtrleFrameSpec f;
	f.lines = std::move(lines);
	return f;
}

TEST(QTRLEDecoder, eightBitLiteralsFillTheStartOfALine) {
	// The width is already a multiple of 4, so no padding positions come into play.
	Image::QTRLEDecoder codec(12, 2, 8);
	WarningCapture warnings;
	// The skip byte is one more than the number of groups skipped, so 1 starts at the left edge.
	// At 8 bits a group is 4 pixels, which makes literal(2) cover 8 of the 12. The size field
	// counts the whole frame: 6 header bytes, 11 for the first line and 2 for the empty one give
	// 19.
	const Bytes data = framed({{1, {QtrleCode::literal(2, {1, 2, 3, 4, 5, 6, 7, 8})}}, {1, {}}}).build();
	// Pinned: a 6-byte header with flags 0, then the two lines.
	EXPECT_EQ(data, (Bytes{0, 0, 0, 19, 0, 0, 1, 2, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 1, 0xFF}));
	const Graphics::Surface *s = decode(codec, data);
	EXPECT_TRUE(s->format.isCLUT8());
	EXPECT_EQ(row(*s, 0), (std::vector<uint32>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}));
	EXPECT_EQ(row(*s, 1), std::vector<uint32>(12, 0));
	EXPECT_TRUE(warnings.warnings().empty());
}

TEST(QTRLEDecoder, linesAtEachDepth) {
	const Graphics::PixelFormat rgb555(2, 5, 5, 5, 0, 10, 5, 0, 0);
	// Below 16 bits a group is 4 bytes, whatever number of pixels that holds: 16 at 2 bits, 8 at 4
	// bits and 4 at 8 bits. At 2 bits, 0x1B is 00 01 10 11 and gives 0, 1, 2, 3. From 16 bits up a
	// group is one pixel, so a skip byte of 2 leaves just pixel 0 empty. The bytes 1, 2, 3 read
	// back as 0x030201 because getPixel() takes the first byte as the lowest.
	const struct {
		const char *name;
		int depth;
		int width;
		QtrleLine line;
		Graphics::PixelFormat format;
		std::vector<uint32> pixels;
	} cases[] = {
	    {"2-bit run", 2, 32, {1, {QtrleCode::run(2, {0x1B, 0xE4, 0x00, 0xFF})}}, Graphics::PixelFormat::createFormatCLUT8(),
	     {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 3, 3, 3, 3, 0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 3, 3, 3, 3}},
	    {"4-bit run", 4, 16, {1, {QtrleCode::run(2, {0x12, 0x34, 0x56, 0x78})}}, Graphics::PixelFormat::createFormatCLUT8(),
	     {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}},
	    {"4-bit literal", 4, 8, {1, {QtrleCode::literal(1, {0x12, 0x34, 0x56, 0x78})}}, Graphics::PixelFormat::createFormatCLUT8(),
	     {1, 2, 3, 4, 5, 6, 7, 8}},
	    {"8-bit literal and skip code", 8, 12, {1, {QtrleCode::literal(1, {1, 2, 3, 4}), QtrleCode::skip(2), QtrleCode::literal(1, {9, 8, 7, 6})}},
	     Graphics::PixelFormat::createFormatCLUT8(), {1, 2, 3, 4, 0, 0, 0, 0, 9, 8, 7, 6}},
	    {"8-bit run after a skip byte", 8, 12, {2, {QtrleCode::run(2, {9, 8, 7, 6})}},
	     Graphics::PixelFormat::createFormatCLUT8(), {0, 0, 0, 0, 9, 8, 7, 6, 9, 8, 7, 6}},
	    {"grey 40 as 8-bit", 40, 4, {1, {QtrleCode::literal(1, {4, 3, 2, 1})}}, Graphics::PixelFormat::createFormatCLUT8(),
	     {4, 3, 2, 1}},
	    {"16-bit white run", 16, 4, {1, {QtrleCode::run(3, {0x7F, 0xFF})}}, rgb555, {0x7FFF, 0x7FFF, 0x7FFF, 0}},
	    {"24-bit literal", 24, 4, {2, {QtrleCode::literal(1, {1, 2, 3})}}, Graphics::PixelFormat::createFormatRGB24(),
	     {0, 0x030201, 0, 0}},
	    {"32-bit literal keeps alpha first", 32, 4, {1, {QtrleCode::literal(1, {0xFF, 1, 2, 3})}},
	     Graphics::PixelFormat::createFormatARGB32(), {0x030201FF, 0, 0, 0}},
	};
	for (const auto &c : cases) {
		Image::QTRLEDecoder codec(static_cast<uint16>(c.width), 1, static_cast<byte>(c.depth));
		// Asked before any frame is decoded: the format has to be known from the depth alone, and
		// the surface must agree with it afterwards.
		EXPECT_EQ(codec.getPixelFormat(), c.format) << c.name;
		WarningCapture warnings;
		const Graphics::Surface *s = decode(codec, framed({c.line}).build());
		EXPECT_EQ(s->format, c.format) << c.name;
		EXPECT_EQ(pixelsOf(*s), c.pixels) << c.name;
		EXPECT_TRUE(warnings.warnings().empty()) << c.name;
	}
}

TEST(QTRLEDecoder, framesBuildOnOneAnotherWithinTheirLineRange) {
	Image::QTRLEDecoder codec(4, 8, 8);
	// Gives every row a known value, so that a write outside the band below shows up.
	decode(codec, framed(std::vector<QtrleLine>(8, QtrleLine{1, {QtrleCode::literal(1, {1, 1, 1, 1})}})).build());
	QtrleFrameSpec band;
	// Rows count from 0, so this band touches the sixth row and nothing else.
	band.startLine = 5;
	band.lineCount = 1;
	band.lines = {{1, {QtrleCode::literal(1, {2, 2, 2, 2})}}};
	const Graphics::Surface *s = decode(codec, band.build());
	for (int y = 0; y < 8; y++)
		EXPECT_EQ(row(*s, y), std::vector<uint32>(4, y == 5 ? 2u : 1u)) << y;
}

TEST(QTRLEDecoder, shortStreamsLeaveTheSurfaceUntouched) {
	Image::QTRLEDecoder codec(4, 1, 8);
	// Fills the line with 3 first; on a blank surface an unwanted clear would go unnoticed.
	decode(codec, framed({{1, {QtrleCode::literal(1, {3, 3, 3, 3})}}}).build());
	// Set up after the filling frame, so it covers the short streams alone. They are dropped
	// silently.
	WarningCapture warnings;
	// Seven bytes, and a flagged header cut before its line range.
	for (const Bytes &data : {Bytes{0, 0, 0, 7, 0, 0, 1}, Bytes{0, 0, 0, 12, 0, 8, 0, 0, 0, 1, 0, 0}})
		EXPECT_EQ(pixelsOf(*decode(codec, data)), std::vector<uint32>(4, 3));
	EXPECT_TRUE(warnings.warnings().empty());
}

TEST(QTRLEDecoder, boundsChecksStopTheFrameWithTheirWarnings) {
	// The pixel pointer in a warning is where the group would end, not where it starts. A skip of
	// 0 at 8 bits starts at -4 and ends at 0, which is below the limit, so the start has to be
	// checked as well. The stream check works alike: the unended line has 6 + 1 + 1 + 4 = 12 bytes
	// and needs a 13th for the next code, and the 24-bit run has read 8 of its 9 bytes when it
	// needs 3 more.
	const struct {
		const char *name;
		int width, height, depth;
		std::vector<QtrleLine> lines;
		std::string warning;
	} cases[] = {
	    // 10 pixels per line are 12 positions; 16 would pass 12 × 1.
	    {"literal past the padded picture", 10, 1, 8, {{1, {QtrleCode::literal(4, Bytes(16, 5))}}},
	     "QTRLE Problem: pixel ptr = 16, pixel limit = 12"},
	    // A skip byte of 0 steps one group back, before the picture.
	    {"skip of 0 on the first line", 4, 1, 8, {{0, {QtrleCode::literal(1, {5, 5, 5, 5})}}},
	     "QTRLE Problem: pixel ptr = 0, pixel limit = 4"},
	    {"skip code of 0 steps back too", 4, 1, 16, {{1, {QtrleCode::skip(0), QtrleCode::literal(1, {0, 1})}}},
	     "QTRLE Problem: pixel ptr = 0, pixel limit = 4"},
	    {"line without its end", 4, 2, 8, {{1, {QtrleCode::literal(1, {5, 5, 5, 5})}, false}},
	     "QTRLE Problem: stream out of bounds (13 > 12)"},
	    {"run group cut short", 4, 1, 24, {{1, {QtrleCode::run(2, {1})}, false}},
	     "QTRLE Problem: stream out of bounds (11 > 9)"},
	};
	for (const auto &c : cases) {
		Image::QTRLEDecoder codec(static_cast<uint16>(c.width), static_cast<uint16>(c.height), static_cast<byte>(c.depth));
		WarningCapture warnings;
		const Graphics::Surface *s = decode(codec, framed(c.lines).build());
		ASSERT_NE(s, nullptr);
		// Exactly one warning: the frame stops at the first failed check instead of trying the
		// remaining codes.
		EXPECT_EQ(warnings.warnings(), std::vector<std::string>{c.warning}) << c.name;
		// This case has already stored its literal when the data runs out, so its first row is not
		// blank. The others fail before they write anything.
		if (std::string(c.name) != "line without its end") {
			EXPECT_EQ(pixelsOf(*s), std::vector<uint32>(static_cast<size_t>(c.width * c.height), 0)) << c.name;
		}
	}
}

TEST(QTRLEDecoder, oneBitLinesCopyPackedBytes) {
	// Skip bytes count 2-byte units; bit 7 starts a new line.
	Image::QTRLEDecoder codec(16, 2, 1);
	// In this loop a skip of 0 means no skip, unlike the lines of the other depths. 0xFF is -1 as
	// a signed byte and so a run of one, while a positive code is a literal count. The size field
	// is 0 here and the frame is decoded all the same.
	const Bytes data = {0, 0, 0, 0, 0, 0,          // header
	                    0x00, 0xFF, 0xAA, 0x55,    // no skip, run of 1 pair
	                    0x80, 0x01, 0x12, 0x34,    // next line, literal of 1 pair
	                    0x00, 0x00};               // end of frame
	const Graphics::Surface *s = decode(codec, data);
	// Each surface pixel holds a whole packed byte; the eight bits are not spread over eight
	// pixels.
	EXPECT_EQ(row(*s, 0), (std::vector<uint32>{0xAA, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
	EXPECT_EQ(row(*s, 1), (std::vector<uint32>{0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(QTRLEDecoder, ditheredLinesStartAtTheirRowsSubTable) {
	byte palette[256 * 3] = {};
	// Bytes 3 to 5 are palette entry 1, so entry 1 is white and the others stay black.
	for (int i = 3; i < 6; i++)
		palette[i] = 255;
	Image::QTRLEDecoder codec(4, 2, 16);
	EXPECT_TRUE(codec.canDither(Image::Codec::kDitherTypeQT));
	codec.setDither(Image::Codec::kDitherTypeQT, palette);
	EXPECT_TRUE(codec.getPixelFormat().isCLUT8());
	// The new palette counts as dirty until getPalette() has been called once.
	EXPECT_TRUE(codec.hasDirtyPalette());
	codec.getPalette();
	EXPECT_FALSE(codec.hasDirtyPalette());

	// Mid grey in RGB555: 0x4210 has the dither index of (128, 128, 128).
	const QtrleLine grey{1, {QtrleCode::run(2, {0x42, 0x10})}};
	// 0x4210 is 16, 16, 16 in RGB555. Dropping the lowest blue bit gives 0x2108, the index used
	// below.
	const Graphics::Surface *s = decode(codec, framed({grey, grey}).build());
	ASSERT_TRUE(s->format.isCLUT8());
	const std::unique_ptr<byte[]> table(Image::DitherCodec::createQuickTimeDitherTable(palette, 256));
	const uint16 index = Image::makeQuickTimeDitherColor(128, 128, 128);
	EXPECT_EQ(s->getPixel(0, 0), table[0x0000 + index]);
	EXPECT_EQ(s->getPixel(1, 0), table[0x4000 + index]);
	// The second line starts in sub-table 3.
	EXPECT_EQ(s->getPixel(0, 1), table[0xC000 + index]);
	EXPECT_EQ(s->getPixel(1, 1), table[0x0000 + index]);
	// Guards the checks above: if both sub-tables held the same entry, a line starting in the
	// wrong one would still pass.
	EXPECT_NE(s->getPixel(0, 1), s->getPixel(1, 1));
}

TEST(QTRLEDecoder, ditherIsOfferedForTrueColourOnly) {
	// 33 and 40 are the grey counterparts of 1 and 8 bits; like those they give palette indices,
	// which leaves nothing to dither.
	for (int depth : {1, 2, 4, 8, 33, 40})
		EXPECT_FALSE(Image::QTRLEDecoder(4, 4, static_cast<byte>(depth)).canDither(Image::Codec::kDitherTypeQT)) << depth;
	EXPECT_FALSE(Image::QTRLEDecoder(4, 4, 24).canDither(Image::Codec::kDitherTypeVideoForWindows));
}

// The constructor accepts 12 bits and the exit comes with the first frame, which is why the
// QuickTime factory has to refuse that depth beforehand. Eight bytes are needed here, since a
// seven-byte stream returns before the depth matters.
TEST(QTRLEDecoderDeathTest, anUnknownDepthEndsTheProgramAtTheFirstFrame) {
	EXPECT_EXIT(
	    {
		    Image::QTRLEDecoder codec(4, 4, 12);
		    decode(codec, Bytes(8, 0));
	    },
	    ::testing::ExitedWithCode(1), "");
}

// There is no expectation on the pixels: the test passes when no frame crashes the decoder, so a
// memory checker makes it stricter.
TEST(QTRLEDecoder, survivesRandomFrames) {
	// Seeded so that a failure repeats.
	std::mt19937 random(9);
	for (int depth : {1, 2, 4, 8, 16, 24, 32, 34}) {
		for (int round = 0; round < 200; round++) {
			// At least 6 bytes, which keeps the write to data[5] below in range.
			Bytes data(6 + random() % 64);
			for (auto &b : data)
				b = static_cast<uint8_t>(random());
			// Keeps just the bit that announces a line range, so that about half the frames carry
			// one.
			data[5] &= 0x08;
			// Tiny pictures, 1 to 9 by 1 to 5 pixels, make random skips and runs hit the edges
			// often and bring in widths that need padding.
			Image::QTRLEDecoder codec(static_cast<uint16>(1 + random() % 9), static_cast<uint16>(1 + random() % 5),
			                          static_cast<byte>(depth));
			decode(codec, data);
		}
	}
}

} // namespace
