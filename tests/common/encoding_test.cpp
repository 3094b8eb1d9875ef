// Conversions between bytes and Unicode strings: UTF-8 both ways, the one-byte code
// pages with their reverse lookup and transliteration, UTF-16 in three byte orders, and
// the fatal end of an invalid code page.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/str-enc.h"
#include "common/str.h"
#include "common/ustr.h"
#include "support/common/unicode_text.h"
#include "support/common/warning_capture.h"

namespace {

using Common::String;
using Common::U32String;
using kestrin::test::u32;
using kestrin::test::bytesOf;
using kestrin::test::decode;

struct Utf8DecodeCase {
	std::vector<uint8_t> bytes;
	// Values that are or contain U+0000 are built by count, std::u32string(1, U'\0'), because a
	// literal would be read as a C string and end at the NUL.
	std::u32string expected;
};

// The payload bits are joined without validation. 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9. In
// 0xC3 'A' the second byte 0x41 still gives its low six bits, so the result is 0xC0 | 0x01 = 0xC1.
TEST(Utf8Decoding, decodesSequencesOfEveryLengthAndToleratesBadBytes) {
	const Utf8DecodeCase cases[] = {
		{{'h', 0xC3, 0xA9}, U"h\u00E9"},
		{{0xE2, 0x82, 0xAC}, U"\u20AC"},
		{{0xF0, 0x9F, 0x98, 0x80}, U"\U0001F600"},
		// A truncated sequence at the end is dropped.
		{{'a', 0xC3}, U"a"},
		{{'a', 0xF0, 0x9F, 0x98}, U"a"},
		// A stray continuation byte, or 0xF8-0xFF, keeps its low seven bits.
		{{0x80}, std::u32string(1, U'\0')},
		{{0xBF, 'x'}, U"\u003Fx"},
		{{0xFF}, U"\u007F"},
		// Continuation bytes are not checked: the bits are taken as they are.
		{{0xC3, 'A'}, U"\u00C1"},
		// Overlong forms and surrogates are accepted as computed.
		{{0xC0, 0xAF}, U"/"},
		{{0xED, 0xA0, 0x80}, std::u32string(1, (char32_t)0xD800)},
	};
	for (const auto &c : cases)
		EXPECT_EQ(u32(decode(c.bytes, Common::kUtf8)), c.expected) << "case of " << c.bytes.size() << " bytes";
}

// 0x80 keeps its low seven bits, which are all zero, so a NUL lands in the middle of the string.
// The character is kept and the length stays 3.
TEST(Utf8Decoding, nulFromBadByteIsStoredWithWarning) {
	kestrin::test::WarningCapture capture;
	U32String s = decode({'a', 0x80, 'b'}, Common::kUtf8);
	EXPECT_EQ(s.size(), 3u);
	EXPECT_EQ(s[1], U'\0');
	// Asserted, not merely expected, because the next check indexes the first warning.
	ASSERT_EQ(capture.warnings().size(), 1u);
	EXPECT_EQ(capture.warnings()[0],
	          "Adding \\0 to String. This is permitted, but can have unwanted consequences. (This warning will be removed later.)");
}

// The rows sit on the length boundaries: U+07FF is the last two-byte value, U+0800 the first of
// three bytes, U+FFFF the last. A value past U+10FFFF becomes U+FFFD, written as EF BF BD.
TEST(Utf8Encoding, writesStandardLayoutAndReplacesOutOfRange) {
	const struct {
		std::u32string text;
		std::vector<uint8_t> bytes;
	} cases[] = {
		{U"A", {'A'}},
		{U"\u00E9", {0xC3, 0xA9}},
		{U"\u07FF", {0xDF, 0xBF}},
		{U"\u0800", {0xE0, 0xA0, 0x80}},
		{U"\uFFFF", {0xEF, 0xBF, 0xBF}},
		{U"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}},
		{U"\U0010FFFF", {0xF4, 0x8F, 0xBF, 0xBF}},
		{std::u32string(1, (char32_t)0x110000), {0xEF, 0xBF, 0xBD}},
		// Surrogate values are written like any other value.
		{std::u32string(1, (char32_t)0xDC00), {0xED, 0xB0, 0x80}},
		// U+0000 is appended as a C string: nothing.
		{std::u32string(U"a") + U'\0' + U"b", {'a', 'b'}},
	};
	for (const auto &c : cases) {
		// The explicit length carries the embedded U+0000 into the string. The constructor that
		// takes a pointer alone would stop there, and the last row would not test encoding it.
		U32String s(c.text.data(), (uint32)c.text.size());
		EXPECT_EQ(bytesOf(s.encode(Common::kUtf8)), c.bytes);
	}
}

TEST(Utf8Encoding, neverReportsReplacement) {
	// The closing 0 is the terminator for the pointer constructor, not a character under test.
	const char32_t text[] = {0x110000, 0xE9, 0};
	String out;
	// For UTF-8 the '#' goes unused and the result stays false, even though 0x110000 was turned
	// into U+FFFD. Callers cannot detect such a substitution from the return value.
	EXPECT_FALSE(U32String(text).encode(out, Common::kUtf8, '#'));
	EXPECT_EQ(bytesOf(out), (std::vector<uint8_t>{0xEF, 0xBF, 0xBD, 0xC3, 0xA9}));
}

TEST(Utf8RoundTrip, everyCodePointSurvives) {
	U32String all;
	// Starts at 1 because U+0000 encodes to nothing and would shorten the result. Below 0x1000 the
	// step is 1, and from there on every 97th value is sampled, which includes some surrogates.
	for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x1000 ? 1 : 97))
		all += c;
	EXPECT_EQ(u32(all.encode().decode()), u32(all));
}

struct OneByteDecodeCase {
	Common::CodePage page;
	uint8_t byte;
	char32_t expected;
};

// The expected values show two treatments of unassigned bytes. Windows-1252 0x81 maps to the code
// point of the same number, U+0081, while ISO pages such as kLatin2 give U+FFFD for 0x85.
TEST(OneByteDecoding, mapsUpperHalfThroughThePageTable) {
	const OneByteDecodeCase cases[] = {
		{Common::kWindows1252, 0x80, 0x20AC},
		{Common::kWindows1252, 0x81, 0x0081},
		{Common::kWindows1252, 0x9F, 0x0178},
		{Common::kWindows1250, 0x8A, 0x0160},
		{Common::kWindows1251, 0xC0, 0x0410},
		{Common::kWindows1251, 0x98, 0x0098},
		{Common::kWindows1253, 0xD2, 0x00D2},
		{Common::kWindows1255, 0xCA, 0x05BA},
		{Common::kWindows1255, 0xFF, 0x00FF},
		{Common::kWindows1256, 0xC7, 0x0627},
		{Common::kWindows1257, 0xA1, 0x00A1},
		{Common::kLatin1, 0x85, 0x0085},
		{Common::kLatin1, 0xE9, 0x00E9},
		{Common::kLatin2, 0xA1, 0x0104},
		{Common::kISO5, 0xB0, 0x0410},
		{Common::kMacCentralEurope, 0x81, 0x0100},
		{Common::kMacRoman, 0x80, 0x00C4},
		{Common::kMacRoman, 0xDB, 0x00A4},
		{Common::kMacRoman, 0xF0, 0xF8FF},
		{Common::kDos850, 0x82, 0x00E9},
		{Common::kDos862, 0x80, 0x05D0},
		{Common::kDos866, 0x80, 0x0410},
		{Common::kDos866, 0xFC, 0x2116},
		// Bytes without a character.
		{Common::kASCII, 0xE9, 0xFFFD},
		{Common::kLatin2, 0x85, 0xFFFD},
		{Common::kISO5, 0x9F, 0xFFFD},
	};
	for (const auto &c : cases) {
		// The byte under test stands between two from the lower half, which must come through
		// unchanged on every page listed, and the size check shows that one byte gives one
		// character.
		U32String s = decode({'a', c.byte, 0x7F}, c.page);
		ASSERT_EQ(s.size(), 3u);
		// The byte is cast to int so that a failure prints its number instead of a raw character.
		EXPECT_EQ((uint32)s[1], (uint32)c.expected) << "page " << c.page << " byte " << (int)c.byte;
		EXPECT_EQ(s[0], U'a');
		EXPECT_EQ(s[2], (char32_t)0x7F);
	}
}

TEST(OneByteDecoding, windowsPagesHaveACharacterForEveryByte) {
	// Walking the pages by number relies on the enumerators from kWindows1250 to kWindows1257
	// being consecutive.
	for (int page = Common::kWindows1250; page <= Common::kWindows1257; page++) {
		// The counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would not
		// end.
		for (int b = 0x80; b <= 0xFF; b++) {
			U32String s = decode({(uint8_t)b}, (Common::CodePage)page);
			EXPECT_NE((uint32)s[0], 0xFFFDu) << "page " << page << " byte " << b;
		}
	}
}

TEST(OneByteRoundTrip, everyTableByteBelowU3000EncodesBackToItself) {
	const Common::CodePage pages[] = {
		Common::kWindows1250, Common::kWindows1251, Common::kWindows1252, Common::kWindows1253,
		Common::kWindows1254, Common::kWindows1255, Common::kWindows1256, Common::kWindows1257,
		Common::kLatin1, Common::kLatin2, Common::kISO5, Common::kMacCentralEurope,
		Common::kMacRoman, Common::kDos850, Common::kDos862, Common::kDos866,
	};
	for (Common::CodePage page : pages) {
		for (int b = 0x80; b <= 0xFF; b++) {
			U32String s = decode({(uint8_t)b}, page);
			// U+FFFD marks a byte without a character, so there is nothing to encode back.
			// Characters from U+3000 up are beyond the reverse lookup: Mac OS Roman 0xF0 decodes
			// to U+F8FF and is skipped here.
			if (s[0] == 0xFFFD || s[0] >= 0x3000)
				continue;
			String out;
			// A false result is not enough by itself, since a transliterated character also
			// returns false. The byte comparison below proves that the table entry was used.
			EXPECT_FALSE(s.encode(out, page, '#'));
			EXPECT_EQ(bytesOf(out), std::vector<uint8_t>{(uint8_t)b}) << "page " << page << " byte " << b;
		}
	}
}

TEST(OneByteEncoding, cyrillicToWindows1251AndTransliteratedElsewhere) {
	const U32String privet(U"\u041F\u0440\u0438\u0432\u0435\u0442");
	EXPECT_EQ(bytesOf(privet.encode(Common::kWindows1251)),
	          (std::vector<uint8_t>{0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}));

	String latin;
	// Transliteration does not count as replacement: six letters without a Latin-1 byte still
	// return false, and the '?' is not used.
	EXPECT_FALSE(privet.encode(latin, Common::kLatin1, '?'));
	EXPECT_EQ(latin, "Privet");

	// The whole transliteration table, as ASCII.
	U32String cyrillic;
	// Each code point gives one ASCII character, so the position in the expected text is the code
	// minus 0x401. U+041F is at index 30, the 'P' in the second row.
	for (char32_t c = 0x401; c <= 0x45F; c++)
		cyrillic += c;
	EXPECT_EQ(cyrillic.encode(Common::kASCII),
	          "EDGEZIIJLNCKIUD"
	          "ABVGDEZZIJKLMNOPRSTUFHCCSS\"Y'EUA"
	          "abvgdezzijklmnoprstufhccss\"y'eua"
	          "eedgeziijlnckiud");
}

TEST(OneByteEncoding, replacesMissingCharactersAndReportsIt) {
	const struct {
		Common::CodePage page;
		std::u32string text;
		std::string expected;
		bool replaced;
	} cases[] = {
		{Common::kLatin1, U"\u20AC", "#", true},
		{Common::kMacRoman, U"\u20AC", "#", true},
		// Fixed stand-ins: no-break space, soft hyphen, numero sign.
		{Common::kASCII, U"\u00A0\u00AD\u2116", " -N", false},
		{Common::kASCII, U"a\u00E9b", "a#b", true},
		// Mac OS Roman decodes U+FB01 but cannot encode it.
		{Common::kMacRoman, U"\uFB01", "#", true},
		// Above the reach of the lookup tree: replaced and reported like any other.
		{Common::kWindows1252, U"\u3042", "#", true},
		{Common::kWindows1252, U"\U0001F600", "#", true},
		{Common::kDos866, U"\u0401\u0451", "\xF0\xF1", false},
	};
	for (const auto &c : cases) {
		// A fresh output for each case, because encode appends and would otherwise carry over
		// earlier results.
		String out;
		U32String text(c.text.data(), (uint32)c.text.size());
		EXPECT_EQ(text.encode(out, c.page, '#'), c.replaced) << "page " << c.page;
		EXPECT_EQ(std::string(out.c_str(), out.size()), c.expected) << "page " << c.page;
	}
	// Without an explicit replacement character, '?' is used.
	EXPECT_EQ(U32String(U"\u20AC").encode(Common::kLatin1), "?");
}

TEST(OneByteEncoding, appendsToWhatTheOutputHolds) {
	String out("x");
	U32String(U"\u00E9").encode(out, Common::kLatin1, '?');
	EXPECT_EQ(bytesOf(out), (std::vector<uint8_t>{'x', 0xE9}));
}

TEST(StringConversions, constructorsAndFreeFunctionsAgree) {
	const U32String text(U"d\u00E9j\u00E0");
	EXPECT_EQ(bytesOf(String(text, Common::kLatin1)), (std::vector<uint8_t>{'d', 0xE9, 'j', 0xE0}));
	// The escape \xA9 ends at 'j' because that is not a hexadecimal digit. A letter from a to f
	// there would be taken into the escape.
	EXPECT_EQ(String(text), "d\xC3\xA9j\xC3\xA0");
	EXPECT_EQ(Common::convertFromU32String(text, Common::kLatin1), String(text, Common::kLatin1));
	EXPECT_EQ(Common::convertUtf32ToUtf8(text), "d\xC3\xA9j\xC3\xA0");
	EXPECT_EQ(u32(Common::convertToU32String("d\xE9j\xE0", Common::kLatin1)), u32(text));
	EXPECT_EQ(u32(Common::convertUtf8ToUtf32("d\xC3\xA9j\xC3\xA0")), u32(text));
	// decode uses the whole length, NUL bytes included.
	EXPECT_EQ(String("a\0b", 3).decode(Common::kLatin1).size(), 3u);
}

// Both a number cast into the enum and the named invalid value must end with status 1. The watcher
// is installed inside the death-test statement so that it runs in the child process; without one
// nothing would reach stderr for the pattern to match.
TEST(InvalidCodePageDeathTest, decodeAndEncodeEndTheProgram) {
	EXPECT_EXIT(
		{
			Common::setLogWatcher(kestrin::test::printLogMessage);
			String("x").decode((Common::CodePage)23);
		},
		::testing::ExitedWithCode(1), "^Invalid codepage!\n$");
	EXPECT_EXIT(
		{
			Common::setLogWatcher(kestrin::test::printLogMessage);
			U32String(U"x").encode(Common::kCodePageInvalid);
		},
		::testing::ExitedWithCode(1), "^Invalid codepage!\n$");
}

// A high surrogate consumes the next unit when that unit completes the pair. In D800 D800 DC00 the
// first unit becomes U+FFFD and the other two form U+10000. D83D DE00 gives 0x10000 + (0x3D << 10)
// + 0x200 = 0x1F600.
TEST(Utf16, decodesPairsAndReplacesLoneSurrogates) {
	const struct {
		std::vector<uint16_t> units;
		std::u32string expected;
	} cases[] = {
		{{0xD83D, 0xDE00}, U"\U0001F600"},
		{{0xDC00}, U"\uFFFD"},
		{{0xD800, 0x0041}, U"\uFFFDA"},
		{{0x0041, 0xD800}, U"A\uFFFD"},
		{{0xD800, 0xD800, 0xDC00}, U"\uFFFD\U00010000"},
		{{0xFFFF, 0xE000}, U"\uFFFF\uE000"},
	};
	for (const auto &c : cases) {
		U32String s = U32String::decodeUTF16Native(c.units.data(), (uint32)c.units.size());
		EXPECT_EQ(u32(s), c.expected);
	}
}

TEST(Utf16, byteOrdersReadAndWriteTheirOwnLayout) {
	const uint8_t big[] = {0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x41};
	const uint8_t little[] = {0x3D, 0xD8, 0x00, 0xDE, 0x41, 0x00};
	uint16_t units[3];

	// Copying the bytes into uint16_t storage keeps them aligned and in their written order, so
	// the test holds whatever the byte order of the machine.
	memcpy(units, big, sizeof(units));
	EXPECT_EQ(u32(U32String::decodeUTF16BE(units, 3)), U"\U0001F600A");
	memcpy(units, little, sizeof(units));
	EXPECT_EQ(u32(U32String::decodeUTF16LE(units, 3)), U"\U0001F600A");

	const U32String text(U"\U0001F600A");
	// Starts at a value the call cannot produce, which proves that the length is written.
	uint len = 99;
	uint16_t *be = text.encodeUTF16BE(&len);
	EXPECT_EQ(len, 3u);
	// Compared as bytes because the numeric value of each unit depends on the machine's byte
	// order.
	EXPECT_EQ(memcmp(be, big, sizeof(big)), 0);
	// A zero unit follows the text but is not counted in the length. The buffer belongs to the
	// caller and is released with delete[].
	EXPECT_EQ(be[3], 0);
	delete[] be;

	uint16_t *le = text.encodeUTF16LE(&len);
	EXPECT_EQ(memcmp(le, little, sizeof(little)), 0);
	delete[] le;

	// The length pointer may be left out, and here the units can be compared as numbers.
	uint16_t *native = text.encodeUTF16Native();
	EXPECT_EQ(native[0], 0xD83D);
	EXPECT_EQ(native[1], 0xDE00);
	EXPECT_EQ(native[2], 0x0041);
	EXPECT_EQ(native[3], 0);
	delete[] native;
}

TEST(Utf16, emptyStringGivesTerminatorOnly) {
	uint len = 99;
	// Even an empty string gives an allocated buffer, which the caller must release.
	uint16_t *units = U32String().encodeUTF16LE(&len);
	EXPECT_EQ(len, 0u);
	EXPECT_EQ(units[0], 0);
	delete[] units;
}

} // namespace
