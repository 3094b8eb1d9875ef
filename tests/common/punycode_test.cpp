// Punycode behind "xn--" and the file-name escape layer: published samples, names that
// stay as they are, malformed input that comes back unchanged with its warning, and
// round trips of many mixed names.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/punycode.h"
#include "common/str.h"
#include "common/ustr.h"
#include "support/common/unicode_text.h"
#include "support/common/warning_capture.h"

namespace {

using Common::String;
using Common::U32String;
using kestrin::test::u32;
using kestrin::test::ustr;

// Runs file names through the Punycode encoder and decoder and the escape layer above them, mostly
// from tables of input and expected output. Names start as std::u32string or UTF-8 literals,
// ustr() turns them into the library's U32String, and u32() turns results back for comparison.
// Decoder tests set the error flag to the wrong value first, so a pass shows that the call wrote
// it. Tests of rejected input also hold a WarningCapture, which has to exist before the call whose
// message it counts. The last groups use encodefilename and decodefilename as a pair and check
// that a name survives both.
struct Sample {
	std::u32string decoded;
	const char *encoded;
};

// Samples from the published algorithm, plus two well-known names.
const Sample kSamples[] = {
	{U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F",
	 "xn--egbpdaj6bu4bxfgehfvwxn"},
	{U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "xn--ihqwcrb4cv8a8dqg056pqjye"},
	{U"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587", "xn--ihqwctvzc91f659drss3x8bo0yb"},
	{U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "xn--3B-ww4c5e180e575a65lsy2b"},
	{U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "xn--d9juau41awczczp"},
	{U"b\u00FCcher", "xn--bcher-kva"},
	{U"m\u00FCnchen", "xn--mnchen-3ya"},
};

TEST(PunycodeEncode, publishedSamples) {
	// Worked example: "xn--bcher-kva" holds the plain letters "bcher" and the digits k=10, v=21,
	// a=0. They add up to 10 + 21*35 = 745. With six places for the new character, 745 / 6 = 124
	// gives code point 128 + 124 = 0xFC, and 745 % 6 = 1 puts it after the 'b'.
	for (const Sample &s : kSamples)
		EXPECT_EQ(Common::punycode_encode(ustr(s.decoded)), s.encoded);
}

TEST(PunycodeDecode, publishedSamplesClearTheErrorFlag) {
	for (const Sample &s : kSamples) {
		// Starts as true because a successful decode has to clear the flag, not merely leave it
		// alone.
		bool error = true;
		EXPECT_EQ(u32(Common::punycode_decode(s.encoded, &error)), s.decoded) << s.encoded;
		EXPECT_FALSE(error) << s.encoded;
	}
}

TEST(PunycodeEncode, asciiNamesStayUnlessTheyWouldBeMisread) {
	// Pure ASCII needs no digits, so a forced encoding is the prefix, the name and a closing '-'
	// with nothing after it. That happens for a trailing dot or space, which the '-' then covers,
	// and for a name that already looks encoded. The bare prefix has nothing behind it to decode
	// and stays as it is.
	const struct {
		const char *name;
		const char *encoded;
	} cases[] = {
		{"", ""},
		{"readme.txt", "readme.txt"},
		{"xn--", "xn--"},
		{"name.", "xn--name.-"},
		{"name ", "xn--name -"},
		{"xn--abc", "xn--xn--abc-"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(Common::punycode_encode(U32String(c.name)), c.encoded) << c.name;
}

TEST(PunycodeDecode, emptyRunGivesTheBasicPart) {
	bool error = true;
	EXPECT_EQ(u32(Common::punycode_decode("xn--name.-", &error)), U"name.");
	EXPECT_FALSE(error);
	// The split is at the last '-', so the inner "xn--" belongs to the basic part and comes back
	// as ordinary text.
	EXPECT_EQ(u32(Common::punycode_decode("xn--xn--abc-", &error)), U"xn--abc");
	EXPECT_FALSE(error);
}

TEST(PunycodeDecode, withoutPrefixOrWithHighBytesReturnsTheTextWithErrorSet) {
	bool error = false;
	EXPECT_EQ(u32(Common::punycode_decode("plain", &error)), U"plain");
	EXPECT_TRUE(error);

	error = false;
	// The bytes C3 A9 are the UTF-8 form of U+00E9. The refused text is still read as UTF-8 and
	// keeps its prefix.
	EXPECT_EQ(u32(Common::punycode_decode("xn--\xC3\xA9t\xC3\xA9", &error)), U"xn--\u00E9t\u00E9");
	EXPECT_TRUE(error);

	// The flag is optional.
	EXPECT_EQ(u32(Common::punycode_decode("xn--bcher-kva")), U"b\u00FCcher");
}

TEST(PunycodeDecode, suffixAfterTheRunStaysPlain) {
	const struct {
		const char *encoded;
		std::u32string decoded;
	} cases[] = {
		// An extension added after encoding.
		{"xn--bcher-kva.txt", U"b\u00FCcher.txt"},
		{"xn--bcher-kva.tar.gz", U"b\u00FCcher.tar.gz"},
		// A stray character pushes the run back to the segment before its '-'.
		{"xn--bcher-kva-x!y", U"b\u00FCcher-x!y"},
		{"xn--ihqwcrb4cv8a8dqg056pqjye.dat", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587.dat"},
	};
	// The run of digits ends at the first '.', so an extension never reaches the digit decoder.
	// All of these count as successful decodes, and the flag has to be cleared.
	for (const auto &c : cases) {
		bool error = true;
		EXPECT_EQ(u32(Common::punycode_decode(c.encoded, &error)), c.decoded) << c.encoded;
		EXPECT_FALSE(error) << c.encoded;
	}
}

TEST(PunycodeDecode, malformedInputComesBackWithItsWarning) {
	// In the first and third rows no segment consists of digits alone, so there is no run to
	// decode. In "xn--abc-z" the run is found, but z is worth 25, above the first threshold of 1,
	// so another digit has to follow and the text ends instead.
	const struct {
		const char *encoded;
		const char *warning;
	} cases[] = {
		{"xn--ab!cd", "punycode_decode: malformed string for string (xn--ab!cd)"},
		{"xn--abc-z", "punycode_decode: incorrect digit for string (xn--abc-z)"},
		{"xn--a!b-c!d", "punycode_decode: malformed string for string (xn--a!b-c!d)"},
	};
	for (const auto &c : cases) {
		kestrin::test::WarningCapture capture;
		bool error = false;
		// Encoding the result back to UTF-8 allows a byte-for-byte comparison with the input.
		EXPECT_EQ(Common::punycode_decode(c.encoded, &error).encode(), c.encoded);
		EXPECT_TRUE(error);
		// ASSERT stops here when there is no warning, because the next line indexes the list.
		ASSERT_EQ(capture.warnings().size(), 1u) << c.encoded;
		EXPECT_EQ(capture.warnings()[0], c.warning);
	}
}

TEST(PunycodeDecode, overflowingRunIsRejected) {
	kestrin::test::WarningCapture capture;
	bool error = false;
	// The digit 9 is worth 35 and the threshold never exceeds 26, so no digit ends the number and
	// its weight keeps growing until it no longer fits.
	const char *encoded = "xn--a-99999999999999999999";
	EXPECT_EQ(Common::punycode_decode(encoded, &error).encode(), encoded);
	EXPECT_TRUE(error);
	ASSERT_EQ(capture.warnings().size(), 1u);
	// rfind with position 0 is a starts-with test; the rest of the message is left open.
	EXPECT_EQ(capture.warnings()[0].rfind("punycode_decode: overflow", 0), 0u) << capture.warnings()[0];
}

TEST(PunycodeEncode, codePointBeyondTheLimitComesBackAsUtf8) {
	kestrin::test::WarningCapture capture;
	// The closing 0 ends the text, since the string is built from a bare pointer.
	const char32_t text[] = {'a', 0x80000000u, 0};
	// On failure the encoder returns the plain UTF-8 form of the name, without a prefix, and gives
	// one warning.
	EXPECT_EQ(Common::punycode_encode(U32String(text)), U32String(text).encode());
	ASSERT_EQ(capture.warnings().size(), 1u);
	EXPECT_EQ(capture.warnings()[0].rfind("punycode_encode: overflow1 for string (", 0), 0u);
}

TEST(PunycodeNeedEncode, flagsWhatAFileSystemCannotStore) {
	const struct {
		const char *name;
		bool needed;
	} cases[] = {
		{"", false},
		{"readme.txt", false},
		{"xn--", false},
		{"name ", true},
		{"name.", true},
		{"a?b", true},
		{"a:b", true},
		{"a%b", true},
		{"a\tb", true},
		{"a\x7F", true},
		{"caf\xC3\xA9", true},
		{"xn--abc", true},
	};
	// A name needs encoding for a control character, a reserved character, a byte above ASCII, a
	// trailing dot or space, or a prefix with text after it. "%" counts as reserved too.
	for (const auto &c : cases)
		EXPECT_EQ(Common::punycode_needEncode(c.name), c.needed) << c.name;
	// The bare prefix passes this test although needEncode says false for it, so the two calls are
	// not interchangeable.
	EXPECT_TRUE(Common::punycode_hasprefix("xn--"));
	EXPECT_FALSE(Common::punycode_hasprefix("xn-"));
}

TEST(PunycodeFileName, escapesForbiddenCharactersBeforeEncoding) {
	// A forbidden character becomes U+0081 followed by the character plus 0x80: ':' is 0x3A, and
	// 0x3A + 0x80 = 0xBA.
	EXPECT_EQ(Common::punycode_encodefilename(U32String("a:b")),
	          Common::punycode_encode(ustr(U"a\u0081\u00BAb")));
	// A U+0081 that is already in the name is written as U+0081 and 'y'. Shifted characters are at
	// least 0x80, so 'y' cannot be mistaken for one.
	EXPECT_EQ(Common::punycode_encodefilename(ustr(U"a\u0081b")),
	          Common::punycode_encode(ustr(U"a\u0081yb")));
	EXPECT_EQ(Common::punycode_encodefilename(U32String("plain")), "plain");
}

TEST(PunycodeFileName, roundTripsAwkwardNames) {
	const std::u32string names[] = {
		U"a:b", U"a\u0081b", U"\u0081y", U"a/b\\c", U"what?*", U"tab\there", U"100%",
		U"<x>|\"y\"", U"end.", U"end ", U"caf\u00E9", U"\u4E2D\u6587:1", U"\x7F", U"plain.txt",
	};
	for (const auto &name : names) {
		String encoded = Common::punycode_encodefilename(ustr(name));
		EXPECT_EQ(u32(Common::punycode_decodefilename(encoded)), name) << encoded.c_str();
		// An encoded name is either storable as it stands or carries the prefix. The prefix has to
		// be exempt because needEncode also flags names that are already encoded.
		EXPECT_FALSE(Common::punycode_needEncode(encoded) && !Common::punycode_hasprefix(encoded)) << encoded.c_str();
	}
}

TEST(PunycodeFileName, decodingPlainTextLeavesEscapeBytesAlone) {
	// Without a successful decode the escape layer is not removed.
	EXPECT_EQ(u32(Common::punycode_decodefilename("a\xC2\x81\xC2\xBA")), U"a\u0081\u00BA");
}

TEST(PunycodeRoundTrip, randomMixedNames) {
	// Fixed seed: the same names every run.
	std::mt19937 rng(20240611);
	// The mix covers '-', which is also the delimiter, the dot and space that matter at the end of
	// a name, and 0x1F600, which needs more than 16 bits.
	const char32_t alphabet[] = {'a', 'Z', '0', '-', '.', ' ', 0xE9, 0xFC, 0x416, 0x4E2D, 0x30C9, 0xFFFD, 0x1F600};
	for (int n = 0; n < 500; n++) {
		std::u32string name;
		// Lengths run from 1 to 12. The plain remainder gives the same names with every standard
		// library, which the library's distributions do not promise.
		int len = 1 + (int)(rng() % 12);
		for (int i = 0; i < len; i++)
			name += alphabet[rng() % (sizeof(alphabet) / sizeof(alphabet[0]))];
		String encoded = Common::punycode_encodefilename(ustr(name));
		EXPECT_EQ(u32(Common::punycode_decodefilename(encoded)), name) << encoded.c_str();
	}
}

} // namespace
