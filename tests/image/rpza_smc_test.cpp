// Apple Video and Apple Graphics: every opcode, the warnings and the frame
// ends that take the place of fatal errors, dithered Apple Video blocks,
// the colour tables that persist across frames, and random input.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "image/codecs/dither.h"
#include "image/codecs/rpza.h"
#include "image/codecs/smc.h"
#include "image_test_support.h"
#include "support/common/warning_capture.h"

namespace {

using kestrin::image_test::Bytes;
using kestrin::image_test::decode;
using kestrin::image_test::pixelsOf;
using kestrin::image_test::row;
using kestrin::test::WarningCapture;

// An Apple Video chunk: 0xE1 and the 24-bit size of the whole chunk.
Bytes rpza(const Bytes &body) {
	const uint32 size = static_cast<uint32>(body.size() + 4);
	Bytes out = {0xE1, static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
	out.insert(out.end(), body.begin(), body.end());
	return out;
}

std::vector<uint32> block(const Graphics::Surface &s, int bx, int by) {
	std::vector<uint32> out;
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 4; x++)
			out.push_back(s.getPixel(bx * 4 + x, by * 4 + y));
	return out;
}

TEST(RPZADecoder, fillSkipAndSixteenColourBlocks) {
	Image::RPZADecoder codec(12, 4);
	WarningCapture warnings;
	const Bytes data = rpza({0xA0, 0x7F, 0xFF});
	EXPECT_EQ(data, (Bytes{0xE1, 0x00, 0x00, 0x07, 0xA0, 0x7F, 0xFF}));
	const Graphics::Surface *s = decode(codec, data);
	EXPECT_EQ(s->format, Image::createFormatRGB555());
	EXPECT_EQ(block(*s, 0, 0), std::vector<uint32>(16, 0x7FFF));
	EXPECT_EQ(block(*s, 1, 0), std::vector<uint32>(16, 0));
	EXPECT_TRUE(warnings.warnings().empty());

	// Next frame: skip the first block, then sixteen colours.
	Bytes sixteen = {0x80, 0x00, 0x01};
	for (int i = 1; i < 16; i++) {
		sixteen.push_back(0x00);
		sixteen.push_back(static_cast<uint8_t>(i + 1));
	}
	s = decode(codec, rpza(sixteen));
	EXPECT_EQ(block(*s, 0, 0), std::vector<uint32>(16, 0x7FFF));
	std::vector<uint32> ramp;
	for (int i = 1; i <= 16; i++)
		ramp.push_back(static_cast<uint32>(i));
	EXPECT_EQ(block(*s, 1, 0), ramp);
}

TEST(RPZADecoder, fourColourBlocksMixTheirEnds) {
	// 0x12 0x34 then a byte with bit 7: four colours, A = 0x1234, one block.
	Image::RPZADecoder codec(4, 4);
	const Graphics::Surface *s = decode(codec, rpza({0x12, 0x34, 0x80, 0x00, 0x00, 0x55, 0xAA, 0xFF}));
	EXPECT_EQ(row(*s, 0), std::vector<uint32>(4, 0x0000));
	EXPECT_EQ(row(*s, 1), std::vector<uint32>(4, 0x04A6)); // (11a + 21b) >> 5 per component
	EXPECT_EQ(row(*s, 2), std::vector<uint32>(4, 0x096D)); // (21a + 11b) >> 5
	EXPECT_EQ(row(*s, 3), std::vector<uint32>(4, 0x1234));

	// 0xC1: colours A and B, then two blocks of indices.
	Image::RPZADecoder two(8, 4);
	s = decode(two, rpza({0xC1, 0x7F, 0xFF, 0x00, 0x00, 0x1B, 0x1B, 0x1B, 0x1B, 0xE4, 0xE4, 0xE4, 0xE4}));
	EXPECT_EQ(row(*s, 0), (std::vector<uint32>{0, s->getPixel(1, 0), s->getPixel(2, 0), 0x7FFF, 0x7FFF,
	                                           s->getPixel(2, 0), s->getPixel(1, 0), 0}));
}

TEST(RPZADecoder, oddChunkHeadersOnlyWarn) {
	Image::RPZADecoder codec(4, 4);
	WarningCapture warnings;
	const Graphics::Surface *s = decode(codec, {0xE2, 0x00, 0x00, 0x63, 0xA0, 0x00, 0x05});
	EXPECT_EQ(block(*s, 0, 0), std::vector<uint32>(16, 5));
	EXPECT_EQ(warnings.warnings(), (std::vector<std::string>{"First RPZA chunk byte is 0xe2 instead of 0xe1",
	                                                         "MOV chunk size != encoded chunk size; using MOV chunk size"}));
}

TEST(RPZADecoder, badOpcodesAndExtraBlocksEndTheFrame) {
	const struct {
		Bytes body;
		std::string warning;
	} cases[] = {
	    {{0xA0, 0x00, 0x07, 0xE3, 0xA0, 0x00, 0x09}, "Unknown opcode e3 in rpza chunk"},
	    {{0xA1, 0x00, 0x07, 0xA0, 0x00, 0x09}, "rpza block counter just went negative (this should not happen)"},
	    {{0xA0, 0x00, 0x07, 0x82}, "rpza block counter just went negative (this should not happen)"},
	};
	for (const auto &c : cases) {
		Image::RPZADecoder codec(8, 4);
		WarningCapture warnings;
		const Graphics::Surface *s = decode(codec, rpza(c.body));
		EXPECT_EQ(warnings.warnings(), std::vector<std::string>{c.warning});
		EXPECT_EQ(s->getPixel(0, 0), 7u);
		EXPECT_EQ(s->getPixel(7, 3), c.body[0] == 0xA1 ? 7u : 0u);
	}
}

TEST(RPZADecoder, ditheredBlocksFollowThePattern) {
	byte palette[256 * 3] = {};
	for (int i = 3; i < 6; i++)
		palette[i] = 255;
	Image::RPZADecoder codec(4, 4);
	EXPECT_TRUE(codec.canDither(Image::Codec::kDitherTypeQT));
	EXPECT_FALSE(codec.canDither(Image::Codec::kDitherTypeVideoForWindows));
	codec.setDither(Image::Codec::kDitherTypeQT, palette);
	EXPECT_TRUE(codec.getPixelFormat().isCLUT8());
	EXPECT_TRUE(codec.containsPalette());

	const Graphics::Surface *s = decode(codec, rpza({0xA0, 0x42, 0x10}));
	ASSERT_TRUE(s->format.isCLUT8());
	const std::unique_ptr<byte[]> table(Image::DitherCodec::createQuickTimeDitherTable(palette, 256));
	const uint16 index = (0x4210 >> 1) & 0x3FFF;
	const uint16 offsets[4][4] = {{0x0000, 0x4000, 0x8000, 0xC000},
	                              {0xC000, 0x0000, 0x4000, 0x8000},
	                              {0x4000, 0x8000, 0xC000, 0x0000},
	                              {0x8000, 0xC000, 0x0000, 0x4000}};
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 4; x++)
			EXPECT_EQ(s->getPixel(x, y), table[offsets[y][x] + index]) << x << "," << y;
	EXPECT_NE(s->getPixel(0, 0), s->getPixel(1, 0));
}

// An Apple Graphics chunk: the 32-bit size of the whole chunk, then the opcodes.
Bytes smc(const Bytes &body) {
	const uint32 size = static_cast<uint32>(body.size() + 4);
	Bytes out = {0, static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
	out.insert(out.end(), body.begin(), body.end());
	return out;
}

TEST(SMCDecoder, fillsAndSkipsCountBlocks) {
	Image::SMCDecoder codec(16, 8);
	WarningCapture warnings;
	// 0x61: two blocks of 7; 0x71 with count byte 4: five blocks of 2; 0x00: skip one.
	const Graphics::Surface *s = decode(codec, smc({0x61, 7, 0x71, 4, 2}));
	EXPECT_TRUE(s->format.isCLUT8());
	EXPECT_EQ(row(*s, 0), (std::vector<uint32>{7, 7, 7, 7, 7, 7, 7, 7, 2, 2, 2, 2, 2, 2, 2, 2}));
	EXPECT_EQ(row(*s, 7), (std::vector<uint32>{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0}));
	EXPECT_TRUE(warnings.warnings().empty());
}

TEST(SMCDecoder, colourTablesPersistAcrossFrames) {
	Image::SMCDecoder codec(8, 4);
	// Two colours: 3 and 9, flags 0x8000: the top-left pixel takes the second.
	const Graphics::Surface *s = decode(codec, smc({0x80, 3, 9, 0x80, 0x00}));
	std::vector<uint32> expected(16, 3);
	expected[0] = 9;
	EXPECT_EQ(block(*s, 0, 0), expected);

	// A later frame reuses pair 0 by index; its next-entry index restarts.
	s = decode(codec, smc({0x00, 0x90, 0, 0x00, 0x01}));
	std::vector<uint32> second(16, 3);
	second[15] = 9;
	EXPECT_EQ(block(*s, 1, 0), second);
	EXPECT_EQ(block(*s, 0, 0), expected);
}

TEST(SMCDecoder, fourEightAndSixteenColourBlocks) {
	Image::SMCDecoder codec(12, 4);
	Bytes body = {0xA0, 10, 11, 12, 13, 0x1B, 0x1B, 0x1B, 0x1B,              // quad: 0 1 2 3 per row
	              0xC0, 20, 21, 22, 23, 24, 25, 26, 27, 0x05, 0x39, 0x77, 0x00, 0x00, 0x00,  // octet
	              0xE0};
	for (int i = 0; i < 16; i++)
		body.push_back(static_cast<uint8_t>(40 + i));
	const Graphics::Surface *s = decode(codec, smc(body));
	// Octet rows 0 and 1 from A = (0x0539 >> 4) << 12 | 0x7700 >> 4 = 0x053770,
	// 3-bit numbers from bit 21 down: 0, 1, 2, 3, 3, 5, 6, 0; rows 2 and 3
	// from B = (0x39 & 0x0F) << 8 = 0x900: 0, 0, 0, 0, 4, 4, 0, 0.
	EXPECT_EQ(row(*s, 0), (std::vector<uint32>{10, 11, 12, 13, 20, 21, 22, 23, 40, 41, 42, 43}));
	EXPECT_EQ(row(*s, 1), (std::vector<uint32>{10, 11, 12, 13, 23, 25, 26, 20, 44, 45, 46, 47}));
	EXPECT_EQ(row(*s, 2), (std::vector<uint32>{10, 11, 12, 13, 20, 20, 20, 20, 48, 49, 50, 51}));
	EXPECT_EQ(row(*s, 3), (std::vector<uint32>{10, 11, 12, 13, 24, 24, 20, 20, 52, 53, 54, 55}));
}

TEST(SMCDecoder, repeatsCopyEarlierBlocks) {
	Image::SMCDecoder codec(16, 8);
	WarningCapture warnings;
	// First a lone repeat (warned, nothing painted); then blocks 1, 2; a
	// repeat of the previous block; a pair repeat of the two before; and on
	// the next block row a repeat from the end of the row above.
	const Graphics::Surface *s = decode(codec, smc({0x20, 0x60, 1, 0x60, 2, 0x20, 0x00, 0x20}));
	EXPECT_EQ(warnings.warnings(),
	          std::vector<std::string>{"encountered repeat block opcode (20) but no blocks rendered yet"});
	EXPECT_EQ(row(*s, 0), (std::vector<uint32>{1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0}));
	EXPECT_EQ(row(*s, 4), std::vector<uint32>(16, 0));

	Image::SMCDecoder pairs(16, 8);
	s = decode(pairs, smc({0x60, 1, 0x60, 2, 0x40, 0x20}));
	EXPECT_EQ(row(*s, 3), (std::vector<uint32>{1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2}));
	EXPECT_EQ(row(*s, 4), (std::vector<uint32>{2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

	Image::SMCDecoder early(16, 8);
	WarningCapture more;
	decode(early, smc({0x60, 1, 0x40}));
	EXPECT_EQ(more.warnings(),
	          std::vector<std::string>{"encountered repeat block opcode (40) but not enough blocks rendered yet"});
}

TEST(SMCDecoder, blocksOfANarrowPictureWrapOntoTheNextRow) {
	// Width 6: the second block's columns 2 and 3 land on columns 0 and 1 of
	// the following pixel row.
	Image::SMCDecoder codec(6, 4);
	const Graphics::Surface *s = decode(codec, smc({0x60, 1, 0x60, 2}));
	EXPECT_EQ(row(*s, 0), (std::vector<uint32>{1, 1, 1, 1, 2, 2}));
	EXPECT_EQ(row(*s, 1), (std::vector<uint32>{2, 2, 1, 1, 2, 2}));
	EXPECT_EQ(row(*s, 3), (std::vector<uint32>{2, 2, 1, 1, 2, 2}));
}

TEST(SMCDecoder, problemsWarnAndTheSurfaceIsStillReturned) {
	const struct {
		Bytes data;
		std::vector<std::string> warnings;
	} cases[] = {
	    {smc({0xF0, 0x60, 5}), {"0xF0 opcode seen in SMC chunk (contact the developers)"}},
	    {{0, 0, 0, 99, 0x60, 5}, {"MOV chunk size != SMC chunk size (6 != 99); ignoring SMC chunk size"}},
	    {smc({0x63, 5}), {"block counter just went negative (this should not happen)"}},
	};
	for (const auto &c : cases) {
		Image::SMCDecoder codec(8, 4);
		WarningCapture warnings;
		const Graphics::Surface *s = decode(codec, c.data);
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->getPixel(0, 0), 5u);
		EXPECT_EQ(warnings.warnings(), c.warnings);
	}
}

TEST(AppleCodecs, surviveRandomFrames) {
	// Seeded so that a failure repeats.
	std::mt19937 random(5);
	for (int round = 0; round < 400; round++) {
		Bytes data(random() % 80);
		for (auto &b : data)
			b = static_cast<uint8_t>(random());
		if (data.size() > 4 && round % 2)
			data[0] = 0xE1;
		const uint16 w = static_cast<uint16>(1 + random() % 13), h = static_cast<uint16>(1 + random() % 9);
		Image::RPZADecoder rpzaCodec(w, h);
		decode(rpzaCodec, data);
		Image::SMCDecoder smcCodec(w, h);
		decode(smcCodec, data);
		decode(smcCodec, data);
	}
}

} // namespace
