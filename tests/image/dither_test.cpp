// The QuickTime dither table (breadth-first fill, ties, seeds, error
// carrying), the 4 × 4 lookup pattern, and the dithering wrapper over a
// codec stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "image/codecs/dither.h"
#include "image_test_support.h"

namespace {

using kestrin::image_test::Bytes;
using kestrin::image_test::decode;
using kestrin::image_test::pixelsOf;

// Checks the dither table on its own first, then the wrapper that uses it. A table has four
// sub-tables of 0x4000 entries, each indexed by a 14-bit colour and giving a palette entry; the
// pixel's position picks the sub-table. The wrapper tests put a fixed frame behind a DitherCodec,
// set the forced palette with setDither, and compare the decoded pixels with a table built from
// that same palette. Their expected values thus rest on the table tests being right.
std::unique_ptr<byte[]> tableFor(const std::vector<std::array<byte, 3>> &colors) {
	std::vector<byte> flat;
	for (const auto &c : colors)
		flat.insert(flat.end(), c.begin(), c.end());
	// The returned array belongs to the caller and is released with delete[], hence the array form
	// of unique_ptr. It holds indices, not colours, so the flat copy may go away here.
	return std::unique_ptr<byte[]>(Image::DitherCodec::createQuickTimeDitherTable(flat.data(), (uint)colors.size()));
}

TEST(QuickTimeDither, colourIndexAndRangeHelpers) {
	// The index packs 5 bits of red, 5 of green and 4 of blue. For (8, 16, 32) that is 8 >> 3 = 1
	// at bit 9, 16 >> 3 = 2 at bit 4 and 32 >> 4 = 2 at bit 0: 0x200 + 0x20 + 0x2 = 0x222.
	EXPECT_EQ(Image::makeQuickTimeDitherColor(255, 255, 255), 0x3FFF);
	EXPECT_EQ(Image::makeQuickTimeDitherColor(8, 16, 32), 0x222);
	// The result is first + second - third, clamped to a byte: 250 + 250 - 200 = 300 becomes 255,
	// 10 + 10 - 200 becomes 0, and 100 + 50 - 30 stays 120.
	EXPECT_EQ(Image::adjustColorRange(250, 250, 200), 255);
	EXPECT_EQ(Image::adjustColorRange(10, 10, 200), 0);
	EXPECT_EQ(Image::adjustColorRange(100, 50, 30), 120);
}

TEST(QuickTimeDither, blackAndWhiteSplitByAxisStepsWithTiesToBlack) {
	const auto table = tableFor({{255, 255, 255}, {0, 0, 0}});
	int mismatches = 0;
	for (int i = 0; i < 0x4000; i++) {
		const int r = (i >> 9) & 0x1F, g = (i >> 4) & 0x1F, b = i & 0x0F;
		// Distance is counted in single steps along the three axes, not as a straight line. The
		// two distances add up to 31 + 31 + 15 = 77, so black (entry 1) holds the indices up to 38
		// steps away and white (entry 0) the rest.
		const int toBlack = r + g + b, toWhite = (31 - r) + (31 - g) + (15 - b);
		const byte expected = toBlack <= toWhite ? 1 : 0;
		// Counted, so that a broken fill gives one failure instead of thousands.
		if (table[i] != expected)
			mismatches++;
	}
	EXPECT_EQ(mismatches, 0);
}

TEST(QuickTimeDither, seedsTakeTheFirstEntryAndTheExtremesTheLast) {
	// Entries 1 and 2 share one dither index; entries 0 and 3 are both near black.
	const auto table = tableFor({{0, 0, 0}, {100, 100, 100}, {101, 102, 103}, {4, 4, 4}});
	// Both colours reduce to 12, 12, 6, and the earlier entry keeps the place.
	EXPECT_EQ(table[Image::makeQuickTimeDitherColor(100, 100, 100)], 1);
	// (4, 4, 4) reduces to index 0 just as black does. At this extreme the later entry wins, the
	// reverse of the rule above.
	EXPECT_EQ(table[0], 3);
}

TEST(QuickTimeDither, anExactColourCarriesNoError) {
	const auto table = tableFor({{0, 0, 0}, {128, 128, 128}, {255, 255, 255}});
	const uint16 index = Image::makeQuickTimeDitherColor(128, 128, 128);
	for (int s = 0; s < 4; s++)
		EXPECT_EQ(table[s * 0x4000 + index], 1) << s;
}

TEST(QuickTimeDither, laterSubTablesCarryTheError) {
	// Mid grey between black and white: white first, then black to make up.
	const auto table = tableFor({{0, 0, 0}, {255, 255, 255}});
	// Grey is 16 + 16 + 8 = 40 steps from black and 37 from white, so white comes first. White
	// overshoots by 127, which pushes the next sub-table to black, and the choice goes on
	// alternating.
	const uint16 grey = Image::makeQuickTimeDitherColor(128, 128, 128);
	EXPECT_EQ(table[grey], 1);
	EXPECT_EQ(table[0x4000 + grey], 0);
	EXPECT_EQ(table[0x8000 + grey], 1);
	EXPECT_EQ(table[0xC000 + grey], 0);
}

TEST(QuickTimeDither, anEmptyPaletteGivesAZeroTable) {
	std::unique_ptr<byte[]> table(Image::DitherCodec::createQuickTimeDitherTable(nullptr, 0));
	for (int i = 0; i < 0x10000; i++)
		ASSERT_EQ(table[i], 0) << i;
}

// Rows start at sub-tables 0, 3, 1 and 2, and each pixel to the right moves on by one, wrapping
// after the fourth.
TEST(QuickTimeDither, patternStartsEachRowAtItsOwnSubTable) {
	const uint16 expected[4][4] = {
	    {0x0000, 0x4000, 0x8000, 0xC000},
	    {0xC000, 0x0000, 0x4000, 0x8000},
	    {0x4000, 0x8000, 0xC000, 0x0000},
	    {0x8000, 0xC000, 0x0000, 0x4000},
	};
	// Adding 8 and 4 to the coordinates checks that the pattern repeats every four pixels.
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 4; x++)
			EXPECT_EQ(Image::quickTimeDitherOffset(x + 8, y + 4), expected[y][x]) << x << "," << y;
}

// A codec that hands out a fixed frame and accepts the formats it is told to.
class StandInCodec : public Image::Codec {
public:
	StandInCodec(const Graphics::PixelFormat &format, std::vector<Graphics::PixelFormat> accepts)
	    : _accepts(std::move(accepts)) {
		_frame.create(4, 4, format);
	}
	~StandInCodec() override { _frame.free(); }

	// Ignores the stream and returns the same address each time, which lets a test tell a frame
	// passed through from one that was dithered.
	const Graphics::Surface *decodeFrame(Common::SeekableReadStream &) override { return &_frame; }
	Graphics::PixelFormat getPixelFormat() const override { return _frame.format; }
	// Records refused requests too. Accepting a format does not convert the frame, so a test has
	// to create it in the format it wants dithered.
	bool setOutputPixelFormat(const Graphics::PixelFormat &format) override {
		asked.push_back(format);
		for (const auto &f : _accepts)
			if (f == format)
				return true;
		return false;
	}
	bool containsPalette() const override { return palette != nullptr; }
	const byte *getPalette() override { return palette; }

	// Copies the first bytesPerPixel bytes of the value, which are its low bytes on a
	// little-endian machine.
	void fill(uint32 value) {
		for (int y = 0; y < 4; y++)
			for (int x = 0; x < 4; x++)
				memcpy(_frame.getBasePtr(x, y), &value, _frame.format.bytesPerPixel);
	}

	std::vector<Graphics::PixelFormat> asked;
	// Borrowed: the test keeps the array alive. Setting it also turns containsPalette() on.
	const byte *palette = nullptr;

private:
	Graphics::Surface _frame;
	std::vector<Graphics::PixelFormat> _accepts;
};

// Entries 2 to 255 are zeroed by the initialiser, so black occurs many times and the table gives
// 255 for it, not 0.
byte blackAndWhite[256 * 3] = {0, 0, 0, 255, 255, 255};

TEST(DitherCodec, forwardsUntilItsPaletteIsSetThenReportsIndexedOutput) {
	auto *inner = new StandInCodec(Image::createFormatRGB555(), {Image::createFormatRGB555()});
	Image::DitherCodec codec(inner);
	EXPECT_EQ(codec.getPixelFormat(), Image::createFormatRGB555());
	EXPECT_FALSE(codec.containsPalette());
	EXPECT_TRUE(codec.canDither(Image::Codec::kDitherTypeQT));
	EXPECT_FALSE(codec.canDither(Image::Codec::kDitherTypeVideoForWindows));

	codec.setDither(Image::Codec::kDitherTypeQT, blackAndWhite);
	// RGB554 first; the stand-in refuses it, so RGB555.
	ASSERT_EQ(inner->asked.size(), 2u);
	EXPECT_EQ(inner->asked[0], Image::createFormatRGB554());
	EXPECT_EQ(inner->asked[1], Image::createFormatRGB555());
	EXPECT_TRUE(codec.getPixelFormat().isCLUT8());
	EXPECT_TRUE(codec.setOutputPixelFormat(Graphics::PixelFormat::createFormatCLUT8()));
	EXPECT_FALSE(codec.setOutputPixelFormat(Image::createFormatRGB555()));
	EXPECT_TRUE(codec.containsPalette());
	// Order matters: getPalette() on the next line clears the flag.
	EXPECT_TRUE(codec.hasDirtyPalette());
	EXPECT_EQ(memcmp(codec.getPalette(), blackAndWhite, sizeof(blackAndWhite)), 0);
	EXPECT_FALSE(codec.hasDirtyPalette());
}

TEST(DitherCodec, dithersTrueColourFramesThroughThePattern) {
	const std::unique_ptr<byte[]> table(Image::DitherCodec::createQuickTimeDitherTable(blackAndWhite, 256));
	const uint16 grey = Image::makeQuickTimeDitherColor(128, 128, 128);
	const uint16 rowStart[4] = {0x0000, 0xC000, 0x4000, 0x8000};
	// Every pixel value here is mid grey and must reduce to the dither index 0x2108. RGB555 has
	// one more blue bit, hence the shift to 0x4210; in RGB565 it is 16, 32, 16, or 0x8410.
	const struct {
		Graphics::PixelFormat format;
		uint32 pixel;
	} cases[] = {
	    {Image::createFormatRGB554(), grey},
	    {Image::createFormatRGB555(), (uint32)(grey << 1)},
	    {Graphics::PixelFormat(2, 5, 6, 5, 0, 11, 5, 0, 0), 0x8410},
	    {Graphics::PixelFormat::createFormatRGBA32(), Graphics::PixelFormat::createFormatRGBA32().RGBToColor(128, 128, 128)},
	};
	for (const auto &c : cases) {
		auto *inner = new StandInCodec(c.format, {c.format});
		inner->fill(c.pixel);
		Image::DitherCodec codec(inner);
		codec.setDither(Image::Codec::kDitherTypeQT, blackAndWhite);
		const Graphics::Surface *s = decode(codec, {});
		ASSERT_TRUE(s->format.isCLUT8()) << c.format.toString().c_str();
		// The cast to uint16 wraps the sub-table: at (1, 1), 0xC000 + 0x4000 becomes 0.
		for (int y = 0; y < 4; y++)
			for (int x = 0; x < 4; x++)
				EXPECT_EQ(s->getPixel(x, y), table[(uint16)(rowStart[y] + x * 0x4000) + grey])
				    << c.format.toString().c_str() << " " << x << "," << y;
	}
}

TEST(DitherCodec, anIndexedFrameInTheForcedPaletteIsNotDithered) {
	// A copy, because it is changed below while the forced palette must stay as it is.
	byte palette[256 * 3];
	memcpy(palette, blackAndWhite, sizeof(palette));
	auto *inner = new StandInCodec(Graphics::PixelFormat::createFormatCLUT8(), {});
	inner->fill(1);
	inner->palette = palette;
	Image::DitherCodec codec(inner);
	codec.setDither(Image::Codec::kDitherTypeQT, blackAndWhite);
	const Graphics::Surface *frame = decode(codec, {});
	EXPECT_EQ(pixelsOf(*frame), std::vector<uint32>(16, 1));

	// A frame in another palette is mapped into the forced one: index 1 is
	// black now, and black goes to the last black entry of the forced
	// palette (entries 2 to 255 are all black).
	palette[3] = palette[4] = palette[5] = 0;
	palette[0] = palette[1] = palette[2] = 255;
	const Graphics::Surface *dithered = decode(codec, {});
	EXPECT_NE(dithered, frame);
	EXPECT_EQ(pixelsOf(*dithered), std::vector<uint32>(16, 255));
}

} // namespace
