// Common::U32String's own operations: construction from bytes, assignment, substrings,
// concatenation, Unicode formatting, the integer helpers and printable escapes.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/str.h"
#include "common/ustr.h"
#include "support/common/unicode_text.h"
#include "support/common/warning_capture.h"

namespace {

using Common::String;
using Common::U32String;
using kestrin::test::u32;

const char *const kFormatWarning = "Unexpected formatting type for U32String::Format.";

TEST(U32StringConstruction, decodingConstructorsTakeTheirCodePage) {
	EXPECT_TRUE(U32String((const char *)nullptr).empty());
	// Without a code page the bytes are taken as UTF-8, so two bytes become one character; the
	// next line needs kLatin1 for its single byte.
	EXPECT_EQ(u32(U32String("caf\xC3\xA9")), U"caf\u00E9");
	EXPECT_EQ(u32(U32String("caf\xE9", Common::kLatin1)), U"caf\u00E9");
	// The length counts bytes of the source, not decoded characters.
	EXPECT_EQ(u32(U32String("abc\xE9xyz", 4, Common::kLatin1)), U"abc\u00E9");

	const char range[] = "\xC3\xA9tat";
	// Three bytes give two characters, as the first two form one UTF-8 sequence.
	EXPECT_EQ(u32(U32String(range, range + 3)), U"\u00E9t");
	EXPECT_EQ(u32(U32String(String("\xE9t\xE9"), Common::kLatin1)), U"\u00E9t\u00E9");

	// A length given explicitly keeps NUL elements.
	const char32_t withNul[] = {'a', 0, 'b'};
	EXPECT_EQ(U32String(withNul, 3).size(), 3u);
}

// 200 bytes decode to 100 characters, far above the 28 that fit inline, so the text has to move to
// the heap while it is being decoded.
TEST(U32StringConstruction, longTextLeavesTheInlineBufferIntact) {
	std::string utf8;
	std::u32string expected;
	for (int i = 0; i < 100; i++) {
		utf8 += "\xD0\x96";
		expected += U'\u0416';
	}
	EXPECT_EQ(u32(U32String(utf8.c_str())), expected);
}

TEST(U32StringAssignment, byteFormsDecodeAsUtf8) {
	// Starting with long text makes the first assignment replace a heap buffer by short text.
	U32String s(U"old text that is rather long, beyond the inline buffer");
	s = String("\xC3\xA9t\xC3\xA9");
	EXPECT_EQ(u32(s), U"\u00E9t\u00E9");
	s = "\xE2\x82\xAC";
	EXPECT_EQ(u32(s), U"\u20AC");
	s = U"plain";
	EXPECT_EQ(u32(s), U"plain");
	// The cast picks the single-character assignment; a plain 0x263A is an int.
	s = (char32_t)0x263A;
	EXPECT_EQ(u32(s), U"\u263A");

	U32String moved(U"abcdefghijklmnopqrstuvwxyz0123456789");
	U32String target;
	target = std::move(moved);
	EXPECT_EQ(u32(target), U"abcdefghijklmnopqrstuvwxyz0123456789");
}

TEST(U32StringAssignment, nulCharacterIsStoredWithWarning) {
	kestrin::test::WarningCapture capture;
	U32String s;
	s = U'\0';
	EXPECT_EQ(s.size(), 1u);
	EXPECT_EQ(capture.warnings().size(), 1u);
}

TEST(U32StringConcatenation, operatorsAppendAndLeaveOperandsAlone) {
	U32String a(U"ab");
	U32String b(U"cd");
	// The sums are new strings, which the check of a two lines below confirms.
	EXPECT_EQ(u32(a + b), U"abcd");
	EXPECT_EQ(u32(a + U'x'), U"abx");
	EXPECT_EQ(u32(a), U"ab");

	a += U"12";
	a += b;
	a += U'!';
	EXPECT_EQ(u32(a), U"ab12cd!");

	// Appending a string to itself doubles it.
	a += a;
	EXPECT_EQ(u32(a), U"ab12cd!ab12cd!");
}

// An explicit length counts through the NUL at index 3, so (1, 4) gives b, c, NUL and d. Without a
// length the result ends before the NUL. A start at or past the end gives an empty string, not an
// assertion.
TEST(U32StringSubstr, clampsAndStopsAtNulForNpos) {
	const char32_t raw[] = {'a', 'b', 'c', 0, 'd', 'e'};
	const U32String s(raw, 6);
	EXPECT_EQ(u32(s.substr(1, 2)), U"bc");
	EXPECT_EQ(u32(s.substr(4, 100)), U"de");
	EXPECT_EQ(u32(s.substr(1)), U"bc");
	EXPECT_EQ(s.substr(1, 4).size(), 4u);
	EXPECT_TRUE(s.substr(6).empty());
	EXPECT_TRUE(s.substr(60, 2).empty());
}

TEST(U32StringFormat, conversionsProduceTheirText) {
	kestrin::test::WarningCapture capture;
	// %s takes UTF-8 bytes, %S 32-bit text and %c a full code point.
	EXPECT_EQ(u32(U32String::format("%d|%u|%s|%c|%%", -5, 7u, "\xC3\xA9", 0x263A)), U"-5|7|\u00E9|\u263A|%");
	// INT_MIN has no positive counterpart in int, so its digits cannot come from simply negating
	// it.
	EXPECT_EQ(u32(U32String::format("%i %d %u", 0, INT_MIN, UINT_MAX)), U"0 -2147483648 4294967295");
	EXPECT_EQ(u32(U32String::format("caf\xC3\xA9 %S", U"\u4E2D")), U"caf\u00E9 \u4E2D");
	EXPECT_TRUE(capture.warnings().empty());

	const U32String fmt(U"[%S]=%d");
	EXPECT_EQ(u32(U32String::formatInternal(&fmt, U"\u263A", 12)), U"[\u263A]=12");
}

TEST(U32StringFormat, unknownConversionWarnsAndIsDropped) {
	kestrin::test::WarningCapture capture;
	// The '5' is taken as the unknown conversion and dropped with its percent sign; the 'd' is
	// then ordinary text and the argument 3 is never read.
	EXPECT_EQ(u32(U32String::format("%5d", 3)), U"d");
	ASSERT_EQ(capture.warnings().size(), 1u);
	EXPECT_EQ(capture.warnings()[0], kFormatWarning);

	// The unknown conversion takes no argument: the next one gets it.
	capture.clear();
	EXPECT_EQ(u32(U32String::format("%x%d", 42)), U"42");
	EXPECT_EQ(capture.warnings().size(), 1u);

	capture.clear();
	// A percent sign at the very end has no conversion to read and is dropped with the same
	// warning.
	EXPECT_EQ(u32(U32String::format("50%")), U"50");
	ASSERT_EQ(capture.warnings().size(), 1u);
	EXPECT_EQ(capture.warnings()[0], kFormatWarning);
}

// The result is the length of the whole output, not of the added part: ">" and "123" make 4.
TEST(U32StringFormat, vformatAppendsAndReturnsTheLength) {
	U32String out(U">");
	const U32String fmt(U"%d");
	// A va_list can only come from a variadic function, and va_start needs a named parameter
	// before the dots. The first 0 in the call fills that place, and %d reads 123.
	auto call = [&](int value, ...) {
		va_list args;
		va_start(args, value);
		int n = U32String::vformat(fmt.c_str(), fmt.c_str() + fmt.size(), out, args);
		va_end(args);
		return n;
	};
	EXPECT_EQ(call(0, 123), 4);
	EXPECT_EQ(u32(out), U">123");
}

TEST(U32StringHelpers, integerToTextInRadix) {
	// The longest result, 32 binary digits with a sign and terminator, takes 34 elements.
	char32_t buf[40];
	// Negative numbers are written as a sign and magnitude in other bases too, so -8 in base 8 is
	// "-10" and not a two's complement pattern.
	const struct {
		int n;
		uint radix;
		std::u32string expected;
	} cases[] = {
		{0, 10, U"0"},
		{7, 10, U"7"},
		{-45, 10, U"-45"},
		{INT_MAX, 10, U"2147483647"},
		{INT_MIN, 10, U"-2147483648"},
		{5, 2, U"101"},
		{-8, 8, U"-10"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(std::u32string(U32String::ustr_helper_itoa(c.n, buf, c.radix)), c.expected);
	EXPECT_EQ(std::u32string(U32String::ustr_helper_uitoa(UINT_MAX, buf, 10)), U"4294967295");
}

TEST(U32StringPrintable, escapesControlsQuotesAndBackslashes) {
	// Controls with a short name use it, and others below 0x20 become \x with two lower-case hex
	// digits. 0x7F and 0xE9 pass through unchanged. The final 0 ends the text for the constructor.
	const char32_t raw[] = {'a', '\t', '"', '\'', '\\', 7, 8, 11, 12, 13, 27, 1, 0x1F, 0x7F, 0xE9, '\n', 0};
	EXPECT_EQ(u32(Common::toPrintable(U32String(raw))),
	          U"a\\t\\\"\\'\\\\\\a\\b\\v\\f\\r\\e\\x01\\x1f\u007F\u00E9\\n");
	// The second argument keeps line feeds as they are.
	EXPECT_EQ(u32(Common::toPrintable(U32String(U"a\nb"), true)), U"a\nb");

	// Stops at the first NUL element.
	const char32_t withNul[] = {'a', 0, 'b'};
	EXPECT_EQ(u32(Common::toPrintable(U32String(withNul, 3))), U"a");
}

} // namespace
