// Cinepak: codebooks (full, selective, grey) and their carrying from strip
// to strip and frame to frame, the three vector chunks, the colour
// conversion, the frame header quirks, both dithers with the fixed Video for
// Windows data, and the bounds on what a frame may claim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "image/codecs/cinepak.h"
#include "image/codecs/cinepak_tables.h"
#include "image/codecs/dither.h"
#include "image_test_support.h"
#include "support/common/warning_capture.h"
#include "support/image/cinepak_builder.h"

namespace {

using kestrin::image_test::Bytes;
using kestrin::image_test::decode;
using kestrin::image_test::pixelsOf;
using kestrin::test::CinepakBlock;
using kestrin::test::cinepakCodebook;
using kestrin::test::CinepakEntry;
using kestrin::test::CinepakFrameSpec;
using kestrin::test::cinepakSelectiveCodebook;
using kestrin::test::CinepakStripSpec;
using kestrin::test::cinepakVectors;
using kestrin::test::WarningCapture;

// The format a 24-bit decoder delivers unless another output format or a dither is chosen.
// Expected colours are packed with it too, so comparisons do not depend on the byte order.
const Graphics::PixelFormat kRGBA = Graphics::PixelFormat::createFormatRGBA32();

// One codebook entry: four lumas in the order top left, top right, bottom left, bottom right,
// sharing one signed chroma pair. The chroma defaults to zero, which makes the entry grey.
CinepakEntry entry(uint8_t y0, uint8_t y1, uint8_t y2, uint8_t y3, int8_t u = 0, int8_t v = 0) {
	CinepakEntry e;
	e.y = {y0, y1, y2, y3};
	e.u = u;
	e.v = v;
	return e;
}

CinepakEntry grey(uint8_t y) {
	return entry(y, y, y, y);
}

uint32 rgba(int r, int g, int b) {
	return kRGBA.RGBToColor((uint8)r, (uint8)g, (uint8)b);
}

// A frame of one strip per chunk list, each strip 4 rows high.
CinepakFrameSpec frameOf(uint16_t width, std::vector<std::vector<kestrin::test::CinepakChunkSpec>> strips,
                         uint8_t flags = 0) {
	CinepakFrameSpec frame;
	frame.flags = flags;
	frame.width = width;
	// The height follows from the number of strips, so a test that wants a mismatch changes the
	// returned description before building it.
	frame.height = static_cast<uint16_t>(4 * strips.size());
	for (auto &chunks : strips) {
		CinepakStripSpec strip;
		strip.chunks = std::move(chunks);
		frame.strips.push_back(strip);
	}
	return frame;
}

// The grey frame is decoded first on the same codec, so entry 1 is already in use when the second
// frame replaces it. The new chroma has to reach the painted pixels, not the colours converted for
// the old entry.
TEST(CinepakDecoder, convertsLumaAndChromaToRgbWithClamping) {
	Image::CinepakDecoder codec(24);
	EXPECT_EQ(codec.getPixelFormat(), kRGBA);
	const Bytes frame = frameOf(8, {{cinepakCodebook(0x22, {grey(100), grey(250)}),
	                                 cinepakVectors(0x32, {CinepakBlock::v1(0), CinepakBlock::v1(1)})}})
	                        .build();
	// Entry 1 again with chroma: u = 10 makes blue 270, clamped.
	const Bytes chroma = frameOf(8, {{cinepakCodebook(0x22, {grey(100), entry(250, 250, 250, 250, 10, 0)}),
	                                  cinepakVectors(0x32, {CinepakBlock::v1(0), CinepakBlock::v1(1)})}})
	                         .build();
	decode(codec, frame);
	const Graphics::Surface *s = decode(codec, chroma);
	EXPECT_EQ(s->getPixel(0, 0), rgba(100, 100, 100));
	// With y = 250, u = 10, v = 0: red stays 250, green is 250 - 5 = 245, and blue would be 250 +
	// 20 = 270, held at 255.
	EXPECT_EQ(s->getPixel(7, 3), rgba(250, 245, 255));
	// Negative chroma: red = y + 2v, green = y - (u >> 1) - v, blue = y + 2u.
	Image::CinepakDecoder other(24);
	const Graphics::Surface *n = decode(other, frameOf(4, {{cinepakCodebook(0x22, {entry(100, 100, 100, 100, -3, -20)}),
	                                                       cinepakVectors(0x32, {CinepakBlock::v1(0)})}})
	                                               .build());
	// With u = -3 and v = -20: red is 100 - 40 = 60, blue 100 - 6 = 94. Green is 100 + 2 + 20 =
	// 122, because -3 >> 1 rounds down to -2; a division would give -1 and 121.
	EXPECT_EQ(n->getPixel(0, 0), rgba(60, 122, 94));
}

TEST(CinepakDecoder, v1AndV4BlocksPaintTheirQuadrants) {
	Image::CinepakDecoder codec(8);
	EXPECT_TRUE(codec.getPixelFormat().isCLUT8());
	// 8-bit data: the luma is the palette index.
	const Graphics::Surface *s =
	    decode(codec, frameOf(8, {{cinepakCodebook(0x26, {entry(1, 2, 3, 4)}),
	                               cinepakCodebook(0x24, {entry(10, 11, 12, 13), entry(20, 21, 22, 23),
	                                                      entry(30, 31, 32, 33), entry(40, 41, 42, 43)}),
	                               cinepakVectors(0x30, {CinepakBlock::v1(0), CinepakBlock::quad(0, 1, 2, 3)})}})
	                      .build());
	// The left block uses one entry and doubles each luma to 2x2 pixels. The right block names
	// four entries, each painting one 2x2 quadrant at full detail, in the order top left, top
	// right, bottom left, bottom right.
	EXPECT_EQ(pixelsOf(*s), (std::vector<uint32>{1, 1, 2, 2, 10, 11, 20, 21,  //
	                                             1, 1, 2, 2, 12, 13, 22, 23,  //
	                                             3, 3, 4, 4, 30, 31, 40, 41,  //
	                                             3, 3, 4, 4, 32, 33, 42, 43}));
}

// Only the first strip loads a codebook. The second one, starting at row 4, paints with entry 0 of
// whatever it inherited, so its colour tells whether the codebook was passed down.
TEST(CinepakDecoder, stripsInheritCodebooksUnlessTheFrameSaysOtherwise) {
	for (uint8_t flags : {0, 1}) {
		Image::CinepakDecoder codec(8);
		const Graphics::Surface *s =
		    decode(codec, frameOf(4,
		                          {{cinepakCodebook(0x26, {grey(7)}), cinepakVectors(0x32, {CinepakBlock::v1(0)})},
		                           {cinepakVectors(0x32, {CinepakBlock::v1(0)})}},
		                          flags)
		                      .build());
		EXPECT_EQ(s->getPixel(0, 0), 7u);
		// Bit 0 set: the second strip starts from its own (zero) codebook.
		EXPECT_EQ(s->getPixel(0, 4), flags ? 0u : 7u) << int(flags);
	}
}

// One codec decodes three frames in a row, and each depends on what the one before left behind;
// reordering them or using a fresh codec would change the expected values.
TEST(CinepakDecoder, codebooksAndPixelsCarryOverFromFrameToFrame) {
	Image::CinepakDecoder codec(8);
	decode(codec, frameOf(8, {{cinepakCodebook(0x26, {grey(5), grey(6)}),
	                           cinepakVectors(0x32, {CinepakBlock::v1(0), CinepakBlock::v1(1)})}})
	                  .build());
	// Selective: only entry 0 is loaded; entry 1 keeps 6. The inter chunk
	// updates the first block only.
	const Graphics::Surface *s =
	    decode(codec, frameOf(8, {{cinepakSelectiveCodebook(0x27, {{0, grey(9)}}),
	                               cinepakVectors(0x31, {CinepakBlock::v1(1), CinepakBlock::skip()})}})
	                      .build());
	EXPECT_EQ(s->getPixel(0, 0), 6u);
	// This block was skipped, so the 6 is the pixel painted by the first frame.
	EXPECT_EQ(s->getPixel(4, 0), 6u);
	s = decode(codec, frameOf(8, {{cinepakVectors(0x31, {CinepakBlock::skip(), CinepakBlock::v1(0)})}}).build());
	EXPECT_EQ(s->getPixel(0, 0), 6u);
	// The third frame brings no codebook, so this 9 proves that the selective load of the second
	// frame took effect and lasted.
	EXPECT_EQ(s->getPixel(4, 0), 9u);
}

// The leading big-endian word holds one flag per entry, highest bit first, so entry 0 alone gives
// 0x80000000. The four lumas of that entry follow directly. Pinning this keeps builder and decoder
// from agreeing on a wrong bit order.
TEST(CinepakDecoder, selectiveWordPinnedToItsBytes) {
	const auto chunk = cinepakSelectiveCodebook(0x25, {{0, grey(9)}});
	ASSERT_GE(chunk.payload.size(), 8u);
	EXPECT_EQ(Bytes(chunk.payload.begin(), chunk.payload.begin() + 8), (Bytes{0x80, 0, 0, 0, 9, 9, 9, 9}));
}

TEST(CinepakDecoder, frameHeaderWordAfterTheHeader) {
	// A frame whose length differs from the stream: a following 0xFE00 and
	// four bytes are dropped.
	CinepakFrameSpec skipped = frameOf(4, {{cinepakCodebook(0x26, {grey(3)}), cinepakVectors(0x32, {CinepakBlock::v1(0)})}});
	// The six extra bytes are the 0xFE00 word and the four bytes dropped with it; the first strip
	// starts right after them.
	skipped.afterHeader = {0xFE, 0x00, 1, 2, 3, 4};
	skipped.length = 10;
	Image::CinepakDecoder a(8);
	EXPECT_EQ(decode(a, skipped.build())->getPixel(0, 0), 3u);

	// Any other word is read again as the start of the first strip when the
	// stream is a whole multiple of the frame length.
	CinepakFrameSpec reread = frameOf(4, {{cinepakCodebook(0x26, {grey(3)}), cinepakVectors(0x32, {CinepakBlock::v1(0)})}});
	// Any stream size is a multiple of 1. Nothing is inserted after the header, so the word in
	// question is the start of the first strip itself and must not be lost.
	reread.length = 1;
	Image::CinepakDecoder b(8);
	EXPECT_EQ(decode(b, reread.build())->getPixel(0, 0), 3u);

	// A frame length of 0 leaves the word consumed without dividing by it.
	CinepakFrameSpec zero = frameOf(4, {{cinepakCodebook(0x26, {grey(3)}), cinepakVectors(0x32, {CinepakBlock::v1(0)})}});
	// Here the two extra bytes are meant to be swallowed: were they read again, the strip would
	// start two bytes too early. The zero length also has to be caught before the multiple is
	// tested.
	zero.afterHeader = {0x12, 0x34};
	zero.length = 0;
	// Each variant has its own decoder, so the 3 cannot be a pixel or codebook left over from the
	// variant before.
	Image::CinepakDecoder c(8);
	EXPECT_EQ(decode(c, zero.build())->getPixel(0, 0), 3u);
}

TEST(CinepakDecoder, badChunksEndTheFrameWithAWarning) {
	const struct {
		kestrin::test::CinepakChunkSpec chunk;
		std::string warning;
	} cases[] = {
	    {{0x40, {1, 2, 3}, std::nullopt}, "Unknown Cinepak chunk ID 40"},
	    {{0x32, {}, 2u}, "Cinepak chunk 32 is shorter than its header"},
	};
	for (const auto &c : cases) {
		Image::CinepakDecoder codec(8);
		WarningCapture warnings;
		// The chunk before the bad one paints only the left block. The one after it would paint
		// both, so a right block still at 0 shows that decoding stopped there, while the left
		// block shows that earlier work is kept.
		const Graphics::Surface *s =
		    decode(codec, frameOf(8, {{cinepakCodebook(0x26, {grey(4)}), cinepakVectors(0x32, {CinepakBlock::v1(0)}),
		                               c.chunk, cinepakVectors(0x32, {CinepakBlock::v1(0), CinepakBlock::v1(0)})}})
		                      .build());
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->getPixel(0, 0), 4u);
		EXPECT_EQ(s->getPixel(4, 0), 0u) << c.warning;
		EXPECT_EQ(warnings.warnings(), std::vector<std::string>{c.warning});
	}
}

// The first frame fixes the surface at 4x4. Later frames may claim more, but blocks beyond that
// area must be dropped without writing outside it or resizing the picture.
TEST(CinepakDecoder, blocksOutsideTheFirstFramesPictureAreClipped) {
	Image::CinepakDecoder codec(8);
	decode(codec, frameOf(4, {{cinepakCodebook(0x26, {grey(1)}), cinepakVectors(0x32, {CinepakBlock::v1(0)})}}).build());
	// A later frame twice as wide and high, and with a strip 6 rows high.
	CinepakFrameSpec wide = frameOf(8, {{cinepakCodebook(0x26, {grey(2)}),
	                                     cinepakVectors(0x32, std::vector<CinepakBlock>(4, CinepakBlock::v1(0)))},
	                                    {cinepakVectors(0x32, std::vector<CinepakBlock>(4, CinepakBlock::v1(0)))}});
	// With 6 rows the strip's second row of blocks starts at row 4, already below the surface, and
	// the strip after it begins lower still.
	wide.strips[0].height = 6;
	const Graphics::Surface *s = decode(codec, wide.build());
	EXPECT_EQ(s->w, 4);
	EXPECT_EQ(s->h, 4);
	EXPECT_EQ(pixelsOf(*s), std::vector<uint32>(16, 2));
}

TEST(CinepakDecoder, tooLargeAFirstFrameIsRefused) {
	CinepakFrameSpec frame = frameOf(4, {{}});
	// Changed after frameOf so that only the width is excessive; the height stays at the 4 rows of
	// the single strip, as the message shows.
	frame.width = 40000;
	Image::CinepakDecoder codec(24);
	WarningCapture warnings;
	EXPECT_EQ(decode(codec, frame.build()), nullptr);
	EXPECT_EQ(warnings.warnings(), std::vector<std::string>{"Cinepak frame of 40000x4 is too large to decode"});
}

TEST(CinepakDecoder, outputFormatChoices) {
	Image::CinepakDecoder indexed(8);
	EXPECT_TRUE(indexed.setOutputPixelFormat(Graphics::PixelFormat::createFormatCLUT8()));
	// An 8-bit stream carries palette indices without colours, so it can be delivered only as
	// indices, and dithering it is refused as well.
	EXPECT_FALSE(indexed.setOutputPixelFormat(kRGBA));
	EXPECT_FALSE(indexed.canDither(Image::Codec::kDitherTypeQT));

	Image::CinepakDecoder rgb(24);
	EXPECT_FALSE(rgb.setOutputPixelFormat(Graphics::PixelFormat::createFormatRGB24()));
	const Graphics::PixelFormat rgb565(2, 5, 6, 5, 0, 11, 5, 0, 0);
	// The output format is set before the first frame is decoded, and the decoded surface must
	// then use it. Full white fills all 5 + 6 + 5 bits, hence 0xFFFF.
	EXPECT_TRUE(rgb.setOutputPixelFormat(rgb565));
	const Graphics::Surface *s =
	    decode(rgb, frameOf(4, {{cinepakCodebook(0x22, {grey(255)}), cinepakVectors(0x32, {CinepakBlock::v1(0)})}}).build());
	EXPECT_EQ(s->format, rgb565);
	EXPECT_EQ(s->getPixel(3, 3), 0xFFFFu);
	EXPECT_TRUE(rgb.canDither(Image::Codec::kDitherTypeQT));
	EXPECT_TRUE(rgb.canDither(Image::Codec::kDitherTypeVideoForWindows));
	EXPECT_FALSE(rgb.canDither(Image::Codec::kDitherTypeUnset));
}

// Entry i is the grey (i, i, i) once makeGreyRamp has run, so a pixel index mapped to this palette
// can be read directly as a brightness.
byte greyRamp[256 * 3];

void makeGreyRamp() {
	for (int i = 0; i < 256; i++)
		greyRamp[3 * i] = greyRamp[3 * i + 1] = greyRamp[3 * i + 2] = (byte)i;
}

TEST(CinepakDecoder, quickTimeDitherFollowsThePatternPerPlace) {
	makeGreyRamp();
	// A palette of black and white only, so neighbouring places differ.
	byte palette[256 * 3] = {};
	for (int i = 1; i < 256; i++)
		palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = 255;
	Image::CinepakDecoder codec(24);
	codec.setDither(Image::Codec::kDitherTypeQT, palette);
	EXPECT_TRUE(codec.getPixelFormat().isCLUT8());
	EXPECT_TRUE(codec.containsPalette());
	EXPECT_TRUE(codec.hasDirtyPalette());
	// Order matters here: fetching the palette clears the dirty flag, so the flag is checked once
	// before this call and once after it.
	EXPECT_EQ(memcmp(codec.getPalette(), palette, sizeof(palette)), 0);
	EXPECT_FALSE(codec.hasDirtyPalette());

	const Graphics::Surface *s =
	    decode(codec, frameOf(8, {{cinepakCodebook(0x22, {grey(128)}), cinepakCodebook(0x20, {grey(128)}),
	                               cinepakVectors(0x30, {CinepakBlock::v1(0), CinepakBlock::quad(0, 0, 0, 0)})}})
	                      .build());
	ASSERT_TRUE(s->format.isCLUT8());
	// The table is handed over as a new array that the caller must release, which the smart
	// pointer does.
	const std::unique_ptr<byte[]> table(Image::DitherCodec::createQuickTimeDitherTable(palette, 256));
	const uint16 index = Image::makeQuickTimeDitherColor(128, 128, 128);
	// The table has four quarters of 0x4000 entries, and each row starts in a different one.
	// Columns step on by one quarter and the cast wraps the sum to 16 bits: row 1, column 1 gives
	// 0xC000 + 0x4000 = 0x10000, so quarter 0.
	const uint16 rowStart[4] = {0x0000, 0xC000, 0x4000, 0x8000};
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 8; x++)
			EXPECT_EQ(s->getPixel(x, y), table[(uint16)(rowStart[y] + (x & 3) * 0x4000) + index]) << x << "," << y;
	// Both choices occur: the grey is dithered, not rounded.
	EXPECT_NE(s->getPixel(0, 0), s->getPixel(1, 0));
}

// Checks the fixed tables by chosen rows and by rules rather than by a full copy. Luma levels are
// steps of 0x40 from 0 to 0x3C0, which leaves the low six bits of the 1024-entry palette lookup to
// the two chroma tables.
TEST(CinepakVfwTables, tellingRowsHold) {
	using Image::s_uLookup;
	using Image::s_vLookup;
	using Image::s_yLookup;
	// Each entry packs four 16-bit values into two words; they are unpacked low half first, so
	// position 0 is the low half of variant 0.
	auto halves = [](const std::array<std::array<uint32, 2>, 256> &t, int i) {
		return std::vector<uint32>{t[i][0] & 0xFFFF, t[i][0] >> 16, t[i][1] & 0xFFFF, t[i][1] >> 16};
	};
	for (int y = 0; y <= 5; y++)
		EXPECT_EQ(halves(s_yLookup, y), (std::vector<uint32>{0, 0, 0, 0})) << y;
	for (int y = 6; y <= 10; y++)
		EXPECT_EQ(halves(s_yLookup, y), (std::vector<uint32>{0x40, 0, 0, 0})) << y;
	for (int y = 246; y <= 255; y++)
		EXPECT_EQ(halves(s_yLookup, y), (std::vector<uint32>(4, 0x3C0))) << y;
	// Pins the edge: 245 must still have at least one value below the top level.
	EXPECT_NE(halves(s_yLookup, 245), (std::vector<uint32>(4, 0x3C0)));
	EXPECT_EQ(halves(s_uLookup, 0), (std::vector<uint32>(4, 0x20)));
	EXPECT_EQ(halves(s_uLookup, 128), (std::vector<uint32>(4, 0)));
	EXPECT_EQ(halves(s_vLookup, 0), (std::vector<uint32>(4, 3)));
	EXPECT_EQ(halves(s_vLookup, 128), (std::vector<uint32>(4, 0)));
	// Ordered: the four halves of one entry differ by at most one level, and
	// levels never fall as the value rises.
	for (int i = 0; i < 256; i++) {
		const auto h = halves(s_yLookup, i);
		const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
		EXPECT_LE(*hi - *lo, 0x40u) << i;
		// Row 0 has no predecessor, so the condition on i skips the comparison there.
		for (int k = 0; i > 0 && k < 4; k++)
			EXPECT_GE(h[k], halves(s_yLookup, i - 1)[k]) << i;
	}

	const auto &lookup = Image::s_defaultPaletteLookup;
	const auto &palette = Image::s_defaultPalette;
	EXPECT_EQ(palette.size(), 221u);
	EXPECT_EQ(palette[0], (std::array<byte, 3>{2, 2, 2}));
	EXPECT_EQ(palette[1], (std::array<byte, 3>{25, 25, 25}));
	EXPECT_EQ(palette[220], (std::array<byte, 3>{248, 248, 248}));
	for (int i = 0; i < 64; i++)
		EXPECT_EQ(lookup[i], 0) << i;
	for (int i = 64; i < 68; i++)
		EXPECT_EQ(lookup[i], 1) << i;
	for (int i = 68; i < 72; i++)
		EXPECT_EQ(lookup[i], 2) << i;
	EXPECT_EQ(lookup[1023], 220);
	// The palette has 221 colours, so 220 is the last usable index; a larger one would read past
	// its end.
	for (int i = 0; i < 1024; i++)
		ASSERT_LE(lookup[i], 220) << i;
}

TEST(CinepakDecoder, videoForWindowsDitherMapsThroughTheDefaultPalette) {
	makeGreyRamp();
	Image::CinepakDecoder codec(24);
	codec.setDither(Image::Codec::kDitherTypeVideoForWindows, greyRamp);
	// Luma 0, u 0, v 0 gives index 0x23 at every place: level 0, so default
	// colour 0 (2, 2, 2), which is grey-ramp entry 2.
	const Graphics::Surface *s =
	    decode(codec, frameOf(4, {{cinepakCodebook(0x22, {grey(0)}), cinepakVectors(0x32, {CinepakBlock::v1(0)})}}).build());
	// Sixteen equal pixels show that the dither leaves black flat: the luma table gives level 0 in
	// all four halves for 0.
	EXPECT_EQ(pixelsOf(*s), std::vector<uint32>(16, 2));

	// Bright luma at the top of the range: (248, 248, 248) everywhere.
	Image::CinepakDecoder bright(24);
	bright.setDither(Image::Codec::kDitherTypeVideoForWindows, greyRamp);
	s = decode(bright, frameOf(4, {{cinepakCodebook(0x22, {grey(250)}), cinepakVectors(0x32, {CinepakBlock::v1(0)})}}).build());
	// For luma 250 the four halves are all 0x3C0, so each place gets index 0x3C0 + 0x23 = 0x3E3
	// and no pattern appears.
	EXPECT_EQ(pixelsOf(*s), std::vector<uint32>(16, 248));

	// Luma 8 rounds up to level 1 only where the low half of variant 0 is
	// read: row 1 column 0 and row 0 column 2 of the block.
	Image::CinepakDecoder low(24);
	low.setDither(Image::Codec::kDitherTypeVideoForWindows, greyRamp);
	s = decode(low, frameOf(4, {{cinepakCodebook(0x22, {grey(8)}), cinepakVectors(0x32, {CinepakBlock::v1(0)})}}).build());
	// The four raised pixels sit in columns 2, 0, 1 and 3 of rows 0 to 3, one for each row and
	// column. They show default colour 1, grey 25, while an unraised place such as the corner
	// keeps grey 2.
	EXPECT_EQ(s->getPixel(2, 0), 25u);
	EXPECT_EQ(s->getPixel(0, 1), 25u);
	EXPECT_EQ(s->getPixel(1, 2), 25u);
	EXPECT_EQ(s->getPixel(3, 3), 25u);
	EXPECT_EQ(s->getPixel(0, 0), 2u);
}

TEST(CinepakDecoder, survivesTruncatedAndRandomFrames) {
	// Seeded so that a failure repeats.
	std::mt19937 random(77);
	// The undamaged frame mixes selective and full codebooks, both block kinds, a skipped block
	// and a second strip that inherits, so that random damage can reach each of these paths.
	const Bytes good = frameOf(8, {{cinepakSelectiveCodebook(0x21, {{0, grey(1)}, {3, grey(2)}}),
	                                cinepakCodebook(0x22, {grey(5), grey(6)}),
	                                cinepakVectors(0x30, {CinepakBlock::v1(0), CinepakBlock::quad(0, 3, 0, 3)})},
	                               {cinepakVectors(0x31, {CinepakBlock::skip(), CinepakBlock::v1(1)})}})
	                       .build();
	for (int depth : {8, 24}) {
		for (size_t cut = 0; cut <= good.size(); cut++) {
			Image::CinepakDecoder codec(depth);
			decode(codec, Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
		}
		for (int round = 0; round < 300; round++) {
			Bytes damaged = good;
			// Three overwritten bytes leave most of the frame readable, so decoding usually gets
			// past the header. The outcome is not checked; the test only requires that each call
			// returns.
			for (int i = 0; i < 3; i++)
				damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
			Image::CinepakDecoder codec(depth);
			// Every third round at 24 bits is dithered, and the parity of the round picks the
			// kind: round 0 takes Video for Windows, round 3 QuickTime. At 8 bits no dither is
			// set.
			if (depth == 24 && round % 3 == 0) {
				codec.setDither(round % 2 ? Image::Codec::kDitherTypeQT : Image::Codec::kDitherTypeVideoForWindows,
				                greyRamp);
			}
			decode(codec, damaged);
			// The second pass meets the surface and codebooks the first one left, a state that a
			// single decode on a fresh codec never reaches.
			decode(codec, damaged);
		}
	}
}

} // namespace
