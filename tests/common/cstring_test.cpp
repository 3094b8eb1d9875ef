// Bounded copying and concatenation, trimming, ASCII case-insensitive
// comparison and search, and the character classes. Warnings are collected
// through the log watcher, since they are the only report of misuse.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "common/util.h"

namespace {

// A log watcher is a plain function without a user pointer, so the messages it collects have to
// live in a global.
std::vector<std::string> g_warnings;

// Other message types are dropped, so the exact comparisons below see warnings alone.
void collectWarnings(LogMessageType::Type type, int, uint32, const char *message) {
	if (type == LogMessageType::kWarning)
		g_warnings.push_back(message);
}

// The watcher is global too: it is set for each test and taken away afterwards, so that later
// tests do not write into this list.
class CStringTest : public ::testing::Test {
protected:
	void SetUp() override {
		g_warnings.clear();
		Common::setLogWatcher(collectWarnings);
	}
	void TearDown() override { Common::setLogWatcher(nullptr); }
};

TEST_F(CStringTest, strlcpyCutsAndReportsTheSourceLength) {
	char buf[8];
	// The filler makes a missing terminator or an unwanted write visible.
	std::memset(buf, 'Z', sizeof(buf));
	// The result is the full source length, not what was copied, so a result of at least the
	// buffer size means the text was cut: 5 >= 4, with three characters and the terminator stored.
	EXPECT_EQ(Common::strlcpy(buf, "hello", 4), 5u);
	EXPECT_STREQ(buf, "hel");

	std::memset(buf, 'Z', sizeof(buf));
	// With size 0 there is no room even for a terminator, so the buffer keeps its 'Z'.
	EXPECT_EQ(Common::strlcpy(buf, "hello", 0), 5u);
	EXPECT_EQ(buf[0], 'Z');

	// A null source is treated as an empty string and still terminates the buffer.
	EXPECT_EQ(Common::strlcpy(buf, nullptr, sizeof(buf)), 0u);
	EXPECT_STREQ(buf, "");
}

TEST_F(CStringTest, strlcatAppendsWithinTheBuffer) {
	// The size is that of the whole buffer, including the text already there. With 5, the space
	// for new text is 5 - 3 - 1 = 1, so only 'd' fits; the result stays 3 + 3 = 6, the length an
	// uncut string would have.
	const struct {
		size_t size;
		const char *expected;
		size_t result;
	} cases[] = {{8, "abcdef", 6}, {5, "abcd", 6}, {4, "abc", 6}};
	for (const auto &c : cases) {
		char buf[16] = "abc";
		EXPECT_EQ(Common::strlcat(buf, "def", c.size), c.result) << c.size;
		EXPECT_STREQ(buf, c.expected) << c.size;
	}

	char full[4] = {'a', 'b', 'c', 'd'}; // no terminator within 4 bytes
	// Without a terminator inside the limit, the limit itself counts as the old length: 4 + 3 = 7.
	// Nothing is written, and memcmp is used because the array is not a string.
	EXPECT_EQ(Common::strlcat(full, "def", 4), 7u);
	EXPECT_EQ(std::memcmp(full, "abcd", 4), 0);

	char untouched[4] = "xy";
	EXPECT_EQ(Common::strlcat(untouched, "def", 0), 3u);
	EXPECT_STREQ(untouched, "xy");
}

TEST_F(CStringTest, strnlenStopsAtTheLimit) {
	EXPECT_EQ(Common::strnlen("hello", 3), 3u);
	EXPECT_EQ(Common::strnlen("hi", 10), 2u);
}

TEST_F(CStringTest, strcpySTruncatesWithAWarning) {
	char buf[3];
	Common::strcpy_s(buf, sizeof(buf), "hello");
	EXPECT_STREQ(buf, "he");
	EXPECT_EQ(g_warnings, std::vector<std::string>{"strcpy_s: truncating string"});

	g_warnings.clear();
	char fits[6];
	// This overload takes the size from the array type, so it needs a real array and not a
	// pointer. Five characters and the terminator fill it exactly.
	Common::strcpy_s(fits, "hello");
	EXPECT_STREQ(fits, "hello");
	EXPECT_TRUE(g_warnings.empty());
}

TEST_F(CStringTest, checkedCopiesReportMisuseAndWriteNothing) {
	char buf[4] = "abc";
	Common::strcpy_s(nullptr, 4, "x");
	Common::strcpy_s(buf, 4, nullptr);
	Common::strcpy_s(buf, 0, "x");
	Common::strcat_s(nullptr, 4, "x");
	Common::strcat_s(buf, 4, nullptr);
	Common::strcat_s(buf, 0, "x");
	char unterminated[3] = {'a', 'b', 'c'};
	Common::strcat_s(unterminated, 3, "x");
	// Exactly one warning per call, in call order: a call stops at the first problem it finds.
	const std::vector<std::string> expected = {
		"strcpy_s: dst is nullptr", "strcpy_s: src is nullptr", "strcpy_s: size is zero",
		"strcat_s: dst is nullptr", "strcat_s: src is nullptr", "strcat_s: size is zero",
		"strcat_s: dst is unterminated"};
	EXPECT_EQ(g_warnings, expected);
	EXPECT_STREQ(buf, "abc");
	EXPECT_EQ(std::memcmp(unterminated, "abc", 3), 0);

	// Source and destination being equal is accepted silently, so the number of warnings must not
	// grow.
	Common::strcpy_s(buf, 4, buf); // the same buffer: nothing to do
	EXPECT_STREQ(buf, "abc");
	EXPECT_EQ(g_warnings.size(), expected.size());
}

TEST_F(CStringTest, strcatSAppendsAndTruncatesInTheRemainingSpace) {
	char buf[6] = "ab";
	Common::strcat_s(buf, sizeof(buf), "cd");
	EXPECT_STREQ(buf, "abcd");
	EXPECT_TRUE(g_warnings.empty());
	// Four characters are in use and one byte is kept for the terminator, so 6 - 4 - 1 = 1
	// character of "efg" is added.
	Common::strcat_s(buf, sizeof(buf), "efg");
	EXPECT_STREQ(buf, "abcde");
	EXPECT_EQ(g_warnings, std::vector<std::string>{"strcat_s: truncating string"});
}

// A va_list can only be started inside a variadic function, so this wrapper is needed to reach
// vsprintf_s directly. It is called without extra arguments, which is fine as a null format reads
// none.
int formatWithNullFormat(char *dst, size_t size, ...) {
	va_list args;
	va_start(args, size);
	const char *noFormat = nullptr;
	const int n = Common::vsprintf_s(dst, size, noFormat, args);
	va_end(args);
	return n;
}

TEST_F(CStringTest, sprintfSReturnsWhatWasWritten) {
	char buf[8];
	EXPECT_EQ(Common::sprintf_s(buf, sizeof(buf), "%d-%s", 42, "ab"), 5);
	EXPECT_STREQ(buf, "42-ab");
	EXPECT_TRUE(g_warnings.empty());

	// Unlike snprintf, which would return the full length of 13, the result counts the characters
	// stored, without the terminator.
	EXPECT_EQ(Common::sprintf_s(buf, sizeof(buf), "%s", "too long text"), 7);
	EXPECT_STREQ(buf, "too lon");
	EXPECT_EQ(g_warnings, std::vector<std::string>{"vsprintf_s: truncating string"});

	g_warnings.clear();
	EXPECT_EQ(Common::sprintf_s(nullptr, 8, "x"), 0);
	EXPECT_EQ(Common::sprintf_s(buf, 0, "x"), 0);
	EXPECT_EQ(formatWithNullFormat(buf, sizeof(buf)), 0);
	// A null format empties the buffer, which still held "too lon"; the two calls before it had no
	// usable destination.
	EXPECT_STREQ(buf, "");
	const std::vector<std::string> expected = {
		"vsprintf_s: dst is nullptr", "vsprintf_s: size is zero", "vsprintf_s: format is nullptr"};
	EXPECT_EQ(g_warnings, expected);
}

TEST_F(CStringTest, trimWorksInPlace) {
	// An array and not a literal, because trim overwrites the trailing spaces with terminators.
	// The result points into the same buffer, past the leading spaces, so it is not the address to
	// free if the text was allocated.
	char text[] = "  x y  ";
	char *result = Common::trim(text);
	EXPECT_EQ(result, text + 2);
	EXPECT_STREQ(result, "x y");
	EXPECT_EQ(text[5], '\0');
	EXPECT_EQ(text[6], '\0');

	char blanks[] = " \t\n";
	EXPECT_STREQ(Common::trim(blanks), "");
	// As a signed char 0xA0 is negative, so this also checks that such values get through the
	// space test.
	char high[] = "\xA0x\xA0"; // not a space in the C locale
	EXPECT_STREQ(Common::trim(high), "\xA0x\xA0");
}

// Comparison functions promise only the sign of their result, so tests reduce it to -1, 0 or 1.
int sign(int v) {
	return (v > 0) - (v < 0);
}

TEST_F(CStringTest, caseInsensitiveComparison) {
	const struct {
		const char *a;
		const char *b;
		int expected;
	} cases[] = {
		{"ABC", "abc", 0}, {"a", "B", -1}, {"abc", "ab", 1}, {"", "", 0},
		{"[", "a", -1}, // '[' (0x5B) is below 'a' but above 'A'
		{"\xC9", "\xE9", -1}, // no case folding beyond ASCII, bytes unsigned
	};
	for (const auto &c : cases)
		EXPECT_EQ(sign(veltra_stricmp(c.a, c.b)), c.expected) << c.a << " vs " << c.b;

	EXPECT_EQ(veltra_strnicmp("HELLO world", "hello WORLD!", 11), 0);
	// The twelfth position compares the terminator of the first string with '!', hence less than
	// zero; the eleven before it are equal.
	EXPECT_LT(veltra_strnicmp("HELLO world", "hello WORLD!", 12), 0);
	EXPECT_EQ(veltra_strnicmp("ab", "AB", 10), 0);
	EXPECT_EQ(veltra_strnicmp("abc", "xyz", 0), 0);
}

TEST_F(CStringTest, dictionaryOrderSkipsLeadingArticles) {
	EXPECT_EQ(veltra_compareDictionary("The Lord", "lord"), 0);
	EXPECT_EQ(veltra_compareDictionary("an Orb", "A orb"), 0);
	// An article counts only when a space follows it: "Another" starts with "An" and "theatre"
	// with "the", yet both stay whole.
	EXPECT_STREQ(veltra_skipArticle("Another"), "Another");
	EXPECT_STREQ(veltra_skipArticle("THE end"), "end");
	EXPECT_STREQ(veltra_skipArticle("theatre"), "theatre");
}

TEST_F(CStringTest, caseInsensitiveSearch) {
	const char *text = "Hello World";
	// Matches are returned as pointers into the searched text, and an empty search string matches
	// at its start.
	EXPECT_EQ(veltra_strcasestr(text, "WORLD"), text + 6);
	EXPECT_EQ(veltra_strcasestr(text, ""), text);
	EXPECT_EQ(veltra_strcasestr(text, "worlds"), nullptr);
	EXPECT_EQ(veltra_strcasestr(text, "o w"), text + 4);
}

TEST_F(CStringTest, strdupCopies) {
	char *copy = veltra_strdup("abc");
	ASSERT_NE(copy, nullptr);
	EXPECT_STREQ(copy, "abc");
	// The copy belongs to the caller and is released with free, not delete.
	std::free(copy);
}

TEST(CharacterClassTest, everyClassMatchesTheCLocaleOnAllBytes) {
	typedef bool (*Class)(int);
	const struct {
		const char *name;
		Class fn;
		const char *members; // every member among 1..127
	} classes[] = {
		{"isAlnum", Common::isAlnum, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
		{"isAlpha", Common::isAlpha, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
		{"isDigit", Common::isDigit, "0123456789"},
		{"isXDigit", Common::isXDigit, "0123456789ABCDEFabcdef"},
		{"isLower", Common::isLower, "abcdefghijklmnopqrstuvwxyz"},
		{"isUpper", Common::isUpper, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
		{"isSpace", Common::isSpace, " \t\n\v\f\r"},
		{"isBlank", Common::isBlank, " \t"},
		{"isPunct", Common::isPunct, "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
	};
	for (const auto &c : classes) {
		for (int ch = 1; ch < 128; ++ch) {
			// strchr also finds the terminator, so 0 would count as a member of every class; the
			// loop starts at 1 and 0 is checked below.
			const bool member = std::strchr(c.members, ch) != nullptr;
			EXPECT_EQ(c.fn(ch), member) << c.name << "(" << ch << ")";
		}
		// Values outside ASCII must give false rather than index a table: -1 is EOF, and -128 is
		// what byte 0x80 becomes as a signed char.
		for (int ch : {0, -1, 128, 200, 255, 256, -128})
			EXPECT_FALSE(c.fn(ch)) << c.name << "(" << ch << ")";
	}
}

// Here 0 does belong to two classes, ASCII and control. The space, 32, is printable but not
// graphic, and 127 is a control character although it lies above the printable range.
TEST(CharacterClassTest, rangeClasses) {
	for (int ch = -300; ch < 300; ++ch) {
		EXPECT_EQ(Common::isAscii(ch), ch >= 0 && ch <= 127) << ch;
		EXPECT_EQ(Common::isPrint(ch), ch >= 32 && ch <= 126) << ch;
		EXPECT_EQ(Common::isGraph(ch), ch >= 33 && ch <= 126) << ch;
		EXPECT_EQ(Common::isCntrl(ch), (ch >= 0 && ch <= 31) || ch == 127) << ch;
	}
}

} // namespace
