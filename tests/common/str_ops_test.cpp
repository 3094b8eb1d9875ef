// Tests of the byte-string text operations: wildcard matching, printf-style
// formatting, line rewriting, prefix and suffix tests, path components,
// tags, printable escapes, percent-encoding and concatenation.
#include "common/str.h"

#include <gtest/gtest.h>

#include <string>

#include "support/common/unicode_text.h"

namespace {

using Common::String;

using kestrin::test::str;

// Checks the text operations of String and the free functions beside it, mostly by comparing
// str(result) with a literal, so that embedded NULs and lengths count too. Tables serve the
// functions with many edge cases, and death tests cover null pointers, which end the program.
// CapacityPeek derives from String to reach its storage fields and copies the string it is given,
// so the capacity it reports is that of the copy.
struct CapacityPeek : String {
	CapacityPeek(const String &s) : String(s) {}
	// The capacity is a constant while the text lies inside the object; the _extern field is
	// meaningful only after it has moved out.
	uint32 capacity() const { return isStorageIntern() ? _builtinCapacity : _extern._capacity; }
};

TEST(MatchString, wildcardsEscapesAndExclusions) {
	struct Case {
		const char *text, *pattern;
		bool ignoreCase;
		const char *exclusions;
		bool expected;
	} cases[] = {
		{"readme.txt", "*.TXT", false, nullptr, false},
		{"readme.txt", "*.TXT", true, nullptr, true},
		{"file12", "file##", false, nullptr, true},
		{"file12", "file??", false, nullptr, true},
		{"file12", "file#", false, nullptr, false},
		{"fileab", "file##", false, nullptr, false},
		{"a#b", "a\\#b", false, nullptr, true},
		{"a1b", "a\\#b", false, nullptr, false},
		{"axb", "a\\?b", false, nullptr, true},
		{"a\\b", "a\\\\b", false, nullptr, true},
		{"dir/file", "*file", false, "/", false},
		{"dir/file", "*/file", false, "/", true},
		{"dir", "d*", false, "/", true},
		{"dir/x", "d*", false, "/", false},
		{"a/b", "a?b", false, "/", false},
		{"a/b", "a?b", false, "", true},
		{"dir/file", "*file", false, "", true},
		{"abc", "*", false, nullptr, true},
		{"abc", "a*", false, nullptr, true},
		{"abc", "*c", false, nullptr, true},
		{"abc", "a*c", false, nullptr, true},
		{"abc", "abc*", false, nullptr, true},
		{"abc", "ab", false, nullptr, false},
		{"abc", "abcd", false, nullptr, false},
		{"", "*", false, nullptr, true},
		{"", "?", false, nullptr, false},
		{"aXbXc", "*X*c", false, nullptr, true},
		{"mississippi", "*sip*", false, nullptr, true},
		{"mississippi", "m*iss*ppi", false, nullptr, true},
		{"ABC", "a?c", true, nullptr, true},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.expected, Common::matchString(c.text, c.pattern, c.ignoreCase, c.exclusions))
			<< c.text << " ~ " << c.pattern;
		// The member function has to agree with the free one on every row.
		EXPECT_EQ(c.expected, String(c.text).matchString(String(c.pattern), c.ignoreCase, c.exclusions));
	}
	EXPECT_DEATH(Common::matchString(nullptr, "*"), "`str'");
	EXPECT_DEATH(Common::matchString("x", nullptr), "`pat'");
}

TEST(StringFormat, resultsOfEveryLengthAreComplete) {
	EXPECT_EQ("x=5 y=ab", str(String::format("x=%d y=%s", 5, "ab")));
	EXPECT_EQ("", str(String::format("%s", "")));

	// A result that exactly fills the inline buffer is formatted again on the heap.
	const String nineteen = String::format("%s", "0123456789012345678");
	EXPECT_EQ("0123456789012345678", str(nineteen));
	// 19 characters and the closing NUL take 20 bytes, and the storage that holds them afterwards
	// has room for 64.
	EXPECT_EQ(64u, CapacityPeek(nineteen).capacity());

	const std::string longText(1000, 'k');
	const String thousand = String::format("<%s>", longText.c_str());
	EXPECT_EQ("<" + longText + ">", str(thousand));
	// Twenty characters, one more than the case above.
	EXPECT_EQ("00000000000000000042", str(String::format("%020d", 42)));
}

// Callback for forEachLine. It takes its extra arguments in the order they were passed, prefix and
// then number. va_arg uses up the list, so each line needs a fresh one; the repeated "#1" in the
// results shows that it gets one.
String bracket(const String line, va_list args) {
	const char *prefix = va_arg(args, const char *);
	const int n = va_arg(args, int);
	return String::format("%s%d[%s]", prefix, n, line.c_str());
}

TEST(StringLines, forEachLineRewritesEveryLine) {
	// A final newline starts one more, empty line, so two lines of text give three results. They
	// are joined by newlines, with none at the end.
	EXPECT_EQ("#1[a]\n#1[b]\n#1[]", str(String("a\nb\n").forEachLine(bracket, "#", 1)));
	EXPECT_EQ("-2[one line]", str(String("one line").forEachLine(bracket, "-", 2)));
	EXPECT_EQ("1[]\n1[]", str(String("\n").forEachLine(bracket, "", 1)));
}

TEST(StringText, substrPrefixSuffixAndContains) {
	const String s("Hello World");
	EXPECT_EQ("World", str(s.substr(6)));
	EXPECT_EQ("Hel", str(s.substr(0, 3)));
	// A length past the end is cut to what is there, and a start past the end gives an empty
	// string.
	EXPECT_EQ("ld", str(s.substr(9, 100)));
	EXPECT_EQ("", str(s.substr(11)));
	EXPECT_EQ("", str(s.substr(50, 2)));
	// Without a length the result stops at the first NUL. With an explicit length, as in the next
	// check, the NUL is copied like any other character.
	EXPECT_EQ("ab", str(String("ab\0cd", 5).substr(0)));
	EXPECT_EQ(std::string("b\0c", 3), str(String("ab\0cd", 5).substr(1, 3)));

	EXPECT_TRUE(s.hasPrefix("Hell"));
	EXPECT_TRUE(s.hasPrefix(""));
	EXPECT_FALSE(s.hasPrefix("hell"));
	EXPECT_TRUE(s.hasPrefixIgnoreCase("hELL"));
	EXPECT_FALSE(s.hasPrefix("Hello World!"));
	EXPECT_TRUE(s.hasSuffix("World"));
	EXPECT_TRUE(s.hasSuffix(String("")));
	EXPECT_FALSE(s.hasSuffix("xHello World"));
	EXPECT_FALSE(s.hasSuffix("world"));
	EXPECT_TRUE(s.hasSuffixIgnoreCase("WORLD"));
	// The suffix is longer than the string, so the comparison must not start before its first
	// character.
	EXPECT_FALSE(String("a").hasSuffixIgnoreCase("ba"));

	EXPECT_TRUE(s.contains("o W"));
	EXPECT_TRUE(s.contains(""));
	EXPECT_TRUE(s.contains(String("")));
	EXPECT_FALSE(s.contains("world"));
	EXPECT_TRUE(s.contains('W'));

	EXPECT_TRUE(s.equalsIgnoreCase("hello world"));
	EXPECT_LT(String("a").compareToIgnoreCase("B"), 0);
	// When one text is the beginning of the other, the longer one sorts later.
	EXPECT_GT(String("abc").compareToIgnoreCase(String("AB")), 0);
	// Dictionary order skips a leading "The " and ignores case, so the two are equal.
	EXPECT_EQ(0, String("The Lord").compareDictionary("lord"));

	// The cast selects the overload for C strings; a bare nullptr would not name a type.
	EXPECT_DEATH(s.hasPrefix((const char *)nullptr), "x != nullptr");
	EXPECT_DEATH(s.hasSuffix((const char *)nullptr), "x != nullptr");
}

TEST(StringText, pathComponents) {
	// Trailing separators are dropped before the split, so "a/b/" has "b" as its last part. The
	// first part keeps its own separator, and a path made only of separators has neither part.
	struct Case {
		const char *path, *last, *first;
	} cases[] = {
		{"a/b/", "b", "a/"},
		{"abc", "abc", ""},
		{"/abc", "abc", "/"},
		{"a/b/c", "c", "a/b/"},
		{"///", "", ""},
		{"", "", ""},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.last, str(Common::lastPathComponent(c.path, '/'))) << c.path;
		EXPECT_EQ(c.first, str(Common::firstPathComponents(c.path, '/'))) << c.path;
	}
}

TEST(StringText, replaceFirstOccurrence) {
	String s("aaa");
	// Only the first match changes, so "aaa" becomes "baa".
	Common::replace(s, "a", "b");
	EXPECT_EQ("baa", str(s));
	Common::replace(s, "x", "y");
	EXPECT_EQ("baa", str(s));
	// An empty search text matches at position 0, so the replacement is put in front. The same
	// holds for an empty string below.
	Common::replace(s, "", ">");
	EXPECT_EQ(">baa", str(s));
	Common::replace(s, "baa", "");
	EXPECT_EQ(">", str(s));

	String empty;
	Common::replace(empty, "", "x");
	EXPECT_EQ("x", str(empty));
}

TEST(StringText, tagsPrintablesAndPercentEncoding) {
	// The highest byte comes first: 0x52 is 'R' and 0x46 is 'F'.
	EXPECT_EQ("RIFF", str(Common::tag2string(0x52494646)));
	EXPECT_EQ(".ABC", str(Common::tag2string(0x00414243)));
	EXPECT_EQ("\\000ABC", str(Common::tag2string(0x00414243, true)));
	// Unprintable bytes become three octal digits, 0xFF giving \377. The '.' here is the real byte
	// 0x2E, whereas without the flag a '.' can also stand for an unprintable byte.
	EXPECT_EQ("\\377\\001.x", str(Common::tag2string(0xFF012E78, true)));

	// Covers the three forms: a named escape, a quote with a backslash, and two hex digits for a
	// byte that has no name.
	EXPECT_EQ("\\t\\\"\\xe9", str(Common::toPrintable("\t\"\xE9")));
	EXPECT_EQ("a\\nb", str(Common::toPrintable("a\nb")));
	EXPECT_EQ("a\nb", str(Common::toPrintable("a\nb", true)));
	EXPECT_EQ("\\a\\b\\v\\f\\r\\e\\x01\\x7f\\'\\\\", str(Common::toPrintable("\a\b\v\f\r\x1b\x01\x7f'\\")));

	EXPECT_EQ("a%20b%2Fc~", str(Common::percentEncodeString("a b/c~")));
	// The length of 10 is passed because the text contains a NUL, which is encoded as %00 and does
	// not end the output.
	EXPECT_EQ("Az09-._~%00%FF", str(Common::percentEncodeString(String("Az09-._~\0\xFF", 10))));
}

TEST(StringConcat, operatorsAndNulCharacters) {
	const String ab("ab");
	EXPECT_EQ("abcd", str(ab + String("cd")));
	EXPECT_EQ("xab", str("x" + ab));
	EXPECT_EQ("abx", str(ab + "x"));
	EXPECT_EQ("zab", str('z' + ab));
	EXPECT_EQ("abz", str(ab + 'z'));
	// A NUL on the left adds nothing; on the right it is stored.
	EXPECT_EQ("ab", str('\0' + ab));
	// The expected value needs its length as well, or the literal would end at the NUL.
	EXPECT_EQ(std::string("ab\0", 3), str(ab + '\0'));
	EXPECT_TRUE("ab" == ab);
	EXPECT_TRUE("ba" != ab);

	String s;
	s += "a";
	s += String("b");
	s += 'c';
	s = "reset";
	EXPECT_EQ("reset", str(s));
}

} // namespace
