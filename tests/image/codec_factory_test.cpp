// The tag factories: which codec each tag gives, the warnings of the absent
// and unknown ones, and the refusals that take the place of codecs that
// would end the program (a depth the codec cannot decode) or allocate
// without bound (a picture too large). Also the codec interface defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "image/codecs/bmp_raw.h"
#include "image/codecs/cinepak.h"
#include "image/codecs/codec.h"
#include "image/codecs/msrle.h"
#include "image/codecs/msvideo1.h"
#include "image/codecs/qtrle.h"
#include "image/codecs/rpza.h"
#include "image/codecs/smc.h"
#include "image_test_support.h"
#include "support/common/warning_capture.h"

namespace {

using kestrin::image_test::decode;
using kestrin::image_test::pixelsOf;
using kestrin::test::WarningCapture;

// Runs one table of tags, picture sizes and depths through the two codec factories and checks, row
// by row, the concrete class that comes back and the exact list of warnings. A row either names a
// class and expects silence, or has a null class and gives the text that must appear. Separate
// tests then decode tiny raw pictures to compare the row order of the two factories, and probe the
// base interface and the size limit directly.
struct FactoryCase {
	const char *name;
	bool quickTime;
	uint32 tag;
	int width, height, depth;
	const std::type_info *codec; // null: no codec
	std::string warning;         // empty: none
};

const std::string kNotCompiled = "createBitmapCodec(): %s codec is not compiled";

// Works on a copy of the shared text and puts the name over its two-character placeholder, so
// "MJPEG" gives "createBitmapCodec(): MJPEG codec is not compiled". The placeholder has to stay in
// the text: without it find() returns npos and replace() throws. The QuickTime rows expect this
// same prefix.
std::string notCompiled(const char *name) {
	std::string text = kNotCompiled;
	return text.replace(text.find("%s"), 2, name);
}

TEST(CodecFactories, mapEveryTagToACodecOrAWarning) {
	// Numeric formats sit in the top byte of the tag, so 0x05000000 is reported as 5. Among the
	// refused pictures, 4x40000 fails for its height alone, as it would need just 160000 bytes at
	// 8 bits, and 20000x20000 at 32 bits would need 1.6 billion. A width of 32767 fails for QTRLE
	// because its lines are padded to a multiple of 4 pixels, which makes 32768.
	const FactoryCase cases[] = {
	    {"raw", false, 0x00000000, 4, 4, 24, &typeid(Image::BitmapRawDecoder), ""},
	    {"bit fields", false, 0x03000000, 4, 4, 32, &typeid(Image::BitmapRawDecoder), ""},
	    {"rle8", false, 0x01000000, 4, 4, 8, &typeid(Image::MSRLEDecoder), ""},
	    {"rle4", false, 0x02000000, 4, 4, 4, &typeid(Image::MSRLE4Decoder), ""},
	    {"CRAM", false, MKTAG('C', 'R', 'A', 'M'), 4, 4, 8, &typeid(Image::MSVideo1Decoder), ""},
	    {"WHAM", false, MKTAG('W', 'H', 'A', 'M'), 4, 4, 16, &typeid(Image::MSVideo1Decoder), ""},
	    {"msvc", false, MKTAG('m', 's', 'v', 'c'), 4, 4, 16, &typeid(Image::MSVideo1Decoder), ""},
	    {"cvid", false, MKTAG('c', 'v', 'i', 'd'), 4, 4, 24, &typeid(Image::CinepakDecoder), ""},
	    {"DIV3", false, MKTAG('D', 'I', 'V', '3'), 4, 4, 24, nullptr, notCompiled("Microsoft MPEG-4 v3")},
	    {"mp43", false, MKTAG('m', 'p', '4', '3'), 4, 4, 24, nullptr, notCompiled("Microsoft MPEG-4 v3")},
	    {"duck", false, MKTAG('d', 'u', 'c', 'k'), 4, 4, 24, nullptr, notCompiled("TrueMotion1")},
	    {"IV32", false, MKTAG('I', 'V', '3', '2'), 4, 4, 24, nullptr, notCompiled("Indeo 3")},
	    {"IV42", false, MKTAG('I', 'V', '4', '2'), 4, 4, 24, nullptr, notCompiled("Indeo 4")},
	    {"IV50", false, MKTAG('I', 'V', '5', '0'), 4, 4, 24, nullptr, notCompiled("Indeo 5")},
	    {"mjpg", false, MKTAG('m', 'j', 'p', 'g'), 4, 4, 24, nullptr, notCompiled("MJPEG")},
	    {"Xxan", false, MKTAG('X', 'x', 'a', 'n'), 4, 4, 24, nullptr, notCompiled("Xan")},
	    {"mpg2", false, MKTAG('m', 'p', 'g', '2'), 4, 4, 24, nullptr, notCompiled("MPEG2")},
	    {"printable unknown", false, MKTAG('a', 'b', 'c', 'd'), 4, 4, 24, nullptr, "Unknown BMP/AVI compression format 'abcd'"},
	    {"unprintable unknown", false, MKTAG('\1', 'a', 'b', '\0'), 4, 4, 24, nullptr, "Unknown BMP/AVI compression format '.ab.'"},
	    {"numeric unknown", false, 0x05000000, 4, 4, 24, nullptr, "Unknown BMP/AVI compression format 5"},

	    {"qt raw", true, MKTAG('r', 'a', 'w', ' '), 4, 4, 8, &typeid(Image::BitmapRawDecoder), ""},
	    {"qt rle", true, MKTAG('r', 'l', 'e', ' '), 4, 4, 36, &typeid(Image::QTRLEDecoder), ""},
	    {"qt rpza", true, MKTAG('r', 'p', 'z', 'a'), 4, 4, 16, &typeid(Image::RPZADecoder), ""},
	    {"qt smc", true, MKTAG('s', 'm', 'c', ' '), 4, 4, 8, &typeid(Image::SMCDecoder), ""},
	    {"qt cvid", true, MKTAG('c', 'v', 'i', 'd'), 4, 4, 24, &typeid(Image::CinepakDecoder), ""},
	    {"qt IV32", true, MKTAG('I', 'V', '3', '2'), 4, 4, 24, nullptr, notCompiled("Indeo 3")},
	    {"qt QkBk", true, MKTAG('Q', 'k', 'B', 'k'), 4, 4, 24, nullptr, notCompiled("CDToons")},
	    {"qt SVQ1", true, MKTAG('S', 'V', 'Q', '1'), 4, 4, 24, nullptr, notCompiled("Sorenson Video 1")},
	    {"qt jpeg", true, MKTAG('j', 'p', 'e', 'g'), 4, 4, 24, nullptr, notCompiled("JPEG")},
	    {"qt SVQ3", true, MKTAG('S', 'V', 'Q', '3'), 4, 4, 24, nullptr, "Sorenson Video 3 not yet supported"},
	    {"qt unknown", true, MKTAG('x', 'y', 'z', 'w'), 4, 4, 24, nullptr, "Unsupported QuickTime codec 'xyzw'"},

	    // Depths a codec cannot decode are refused with that codec's own text.
	    {"rle8 at 4 bits", false, 0x01000000, 4, 4, 4, nullptr, "Unhandled 4 bit Microsoft RLE encoding"},
	    {"rle4 at 8 bits", false, 0x02000000, 4, 4, 8, nullptr, "Unhandled 8 bit Microsoft RLE encoding"},
	    {"raw at 2 bits", false, 0x00000000, 4, 4, 2, nullptr, "Unhandled BMP raw 2bpp"},
	    {"qt raw at 12 bits", true, MKTAG('r', 'a', 'w', ' '), 4, 4, 12, nullptr, "Unhandled BMP raw 12bpp"},
	    {"qt rle at 12 bits", true, MKTAG('r', 'l', 'e', ' '), 4, 4, 12, nullptr, "Unsupported QTRLE bits per pixel 12"},

	    // Pictures that cannot be created.
	    {"zero width", false, 0x00000000, 0, 4, 8, nullptr, "A picture of 0x4 pixels cannot be decoded"},
	    {"too high", true, MKTAG('s', 'm', 'c', ' '), 4, 40000, 8, nullptr, "A picture of 4x40000 pixels cannot be decoded"},
	    {"over budget", false, 0x00000000, 20000, 20000, 32, nullptr, "A picture of 20000x20000 pixels cannot be decoded"},
	    {"padded past 32767", true, MKTAG('r', 'l', 'e', ' '), 32767, 1, 8, nullptr,
	     "A picture of 32767x1 pixels cannot be decoded"},
	};
	for (const FactoryCase &c : cases) {
		// Built before the factory runs, and anew for each row, so that the comparison below sees
		// the warnings of this row alone.
		WarningCapture warnings;
		// The caller owns the raw pointer that either factory returns.
		std::unique_ptr<Image::Codec> codec(c.quickTime ? Image::createQuickTimeCodec(c.tag, c.width, c.height, c.depth)
		                                                : Image::createBitmapCodec(c.tag, 0, c.width, c.height, c.depth));
		if (c.codec) {
			// An ASSERT rather than an EXPECT, because the next line dereferences the pointer.
			ASSERT_NE(codec, nullptr) << c.name;
			// typeid on a reference to a polymorphic object gives its dynamic class; on the smart
			// pointer it would give the pointer's own type.
			const Image::Codec &made = *codec;
			// The match is exact, so a subclass does not pass for its base.
			EXPECT_EQ(typeid(made), *c.codec) << c.name;
		} else {
			EXPECT_EQ(codec, nullptr) << c.name;
		}
		// Comparing whole lists also catches a repeated or additional warning, and any warning
		// beside a codec that was made.
		EXPECT_EQ(warnings.warnings(), c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning})
		    << c.name;
	}
}

TEST(CodecFactories, quickTimeRawRowsRunTopDownWithoutAlpha) {
	// Each 1-pixel row takes 4 bytes because raw rows are padded, hence 8 bytes for two rows.
	// QuickTime data starts with the top row, giving 1 then 2.
	std::unique_ptr<Image::Codec> indexed(Image::createQuickTimeCodec(MKTAG('r', 'a', 'w', ' '), 1, 2, 8));
	EXPECT_EQ(pixelsOf(*decode(*indexed, {1, 0, 0, 0, 2, 0, 0, 0})), (std::vector<uint32>{1, 2}));
	std::unique_ptr<Image::Codec> rgba(Image::createQuickTimeCodec(MKTAG('r', 'a', 'w', ' '), 1, 1, 32));
	EXPECT_EQ(rgba->getPixelFormat().aBits(), 0);
	// The same bytes through the bitmap factory come out as 2 then 1, since its first stored row
	// is the bottom one.
	std::unique_ptr<Image::Codec> bmp(Image::createBitmapCodec(0, 0, 1, 2, 8));
	EXPECT_EQ(pixelsOf(*decode(*bmp, {1, 0, 0, 0, 2, 0, 0, 0})), (std::vector<uint32>{2, 1}));
}

TEST(Codec, defaultsOfTheInterface) {
	EXPECT_EQ(Image::Codec::getDefaultYUVFormat(), Graphics::PixelFormat::createFormatRGBA32(true));
	// A concrete decoder stands in for the interface. At 16 bits it accepts the format it already
	// produces and refuses an indexed one.
	Image::MSVideo1Decoder codec(4, 4, 16);
	EXPECT_TRUE(codec.setOutputPixelFormat(codec.getPixelFormat()));
	EXPECT_FALSE(codec.setOutputPixelFormat(Graphics::PixelFormat::createFormatCLUT8()));
	EXPECT_FALSE(codec.containsPalette());
	EXPECT_EQ(codec.getPalette(), nullptr);
	EXPECT_FALSE(codec.hasDirtyPalette());
	EXPECT_FALSE(codec.canDither(Image::Codec::kDitherTypeQT));
	// Pins both limits from either side. A side may be 32767 but not 32768, however small the
	// picture. At 4 bytes per pixel, 32767 x 512 needs 67106816 bytes and fits, while 8192 x 2049
	// needs 67141632 and does not.
	EXPECT_TRUE(Image::pictureFits(32767, 512, 4));
	EXPECT_FALSE(Image::pictureFits(32768, 1, 1));
	EXPECT_FALSE(Image::pictureFits(8192, 2049, 4));
}

} // namespace
