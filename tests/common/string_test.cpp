// Tests of the core library's string storage and character-neutral operations
// (BaseString through Common::String and the 32-bit and 16-bit instances):
// inline and heap storage, copy on write, searches, edits and conversions.
#include "common/str.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/common/unicode_text.h"
#include "support/common/warning_capture.h"

namespace {

using Common::String;

// Exposes the storage of a string so that tests can see sharing and capacity.
template<class Base>
struct Peek : Base {
	using Base::Base;
	// The inherited constructors leave out Base's copy constructor, so building a Peek from an
	// existing string needs this one. It takes a const reference, so even a temporary is copied
	// rather than moved, and a heap buffer is shared until the temporary dies.
	Peek(const Base &s) : Base(s) {}
	// The result counts the terminator's slot too: a capacity of 32 holds 31 characters. _extern
	// is read only after the storage is known to be on the heap.
	uint32 capacity() const { return this->isStorageIntern() ? Base::_builtinCapacity : this->_extern._capacity; }
	// 0 for inline, 1 for a heap buffer with one owner, else the owner count.
	int owners() const {
		if (this->isStorageIntern())
			return 0;
		// A null counter means that the buffer has not been shared yet, which still makes one
		// owner.
		return this->_extern._refCount ? *this->_extern._refCount : 1;
	}
	// Gives the death test a way to ask for a reference on inline text, which must fail an
	// assertion.
	void takeReference() const { this->incRefCount(); }
};
typedef Peek<String> PString;
typedef Peek<Common::BaseString<char32_t>> PString32;
typedef Common::BaseString<char32_t> String32;
typedef Common::BaseString<uint16> String16;

using kestrin::test::WarningCapture;

// The tests compare captured warnings with these texts in full, so a change of wording in the
// library must be repeated here. The doubled backslash yields a backslash and a zero, not a NUL.
const char *const kAddNul =
	"Adding \\0 to String. This is permitted, but can have unwanted consequences. (This warning will be removed later.)";
const char *const kInsertNul =
	"Inserting \\0 into String. This is permitted, but can have unwanted consequences. (This warning will be removed later.)";

using kestrin::test::str;

// Nineteen characters and the terminator fill the 20 inline slots. The twentieth character forces
// a heap buffer of twice that, 40, and the old text and a new terminator must arrive there.
TEST(StringStorage, growsOutOfInlineBufferWithDoubledCapacity) {
	PString s(String(19, 'x'));
	EXPECT_TRUE(s.isStorageIntern());
	s += 'y';
	EXPECT_FALSE(s.isStorageIntern());
	EXPECT_EQ(40u, s.capacity());
	EXPECT_EQ(20u, s.size());
	EXPECT_EQ('\0', s.c_str()[20]);

	// Text built at this length directly does not go through doubling: 20 characters and the
	// terminator get a buffer of 32.
	PString direct(String(20, 'x'));
	EXPECT_EQ(32u, direct.capacity());
	// 20 + 11 = 31 characters plus the terminator fill the 32 slots exactly, so the buffer stays.
	// One more character needs 33 slots and doubles it to 64.
	direct += String(11, 'y');
	EXPECT_EQ(31u, direct.size());
	EXPECT_EQ(32u, direct.capacity());
	direct += 'z';
	EXPECT_EQ(64u, direct.capacity());
	EXPECT_EQ(std::string(20, 'x') + std::string(11, 'y') + "z", str(direct));
}

TEST(StringStorage, copiesShareTheBufferUntilOneWrites) {
	const String text(30, 'a');
	PString original(text);
	PString copy(original);
	EXPECT_EQ(original.c_str(), copy.c_str());
	// The three owners are text, original and copy; text counts because the Peek constructor
	// shares its buffer.
	EXPECT_EQ(3, copy.owners());

	// Writing gives copy a buffer of its own with one owner. The shared count must drop from 3 to
	// 2, or the old buffer would never be freed.
	copy.setChar('b', 0);
	EXPECT_NE(original.c_str(), copy.c_str());
	EXPECT_EQ(std::string(30, 'a'), str(original));
	EXPECT_EQ("b" + std::string(29, 'a'), str(copy));
	EXPECT_EQ(32u, copy.capacity());
	EXPECT_EQ(1, copy.owners());
	EXPECT_EQ(2, original.owners());
}

// Chopping 30 characters to 10 keeps the heap buffer, as shrinking does not move text back. The
// write to the shared copy has to make a private one anyway, and ten characters then fit inline.
TEST(StringStorage, privateCopyOfShortTextMovesInline) {
	PString s(String(30, 'a'));
	s.chop(20);
	EXPECT_FALSE(s.isStorageIntern());
	PString copy(s);
	copy.setChar('b', 9);
	EXPECT_TRUE(copy.isStorageIntern());
	EXPECT_EQ("aaaaaaaaab", str(copy));
	EXPECT_EQ("aaaaaaaaaa", str(s));
}

// A non-const access cannot tell whether the caller will write through the result, so the buffer
// must become private before a reference or iterator is handed out. Otherwise the write would show
// in source as well.
TEST(StringStorage, writableAccessNeverReachesSharedCopies) {
	const String source(40, 'q');
	{
		String copy(source);
		copy[3] = 'Z';
		EXPECT_EQ('q', source[3]);
		EXPECT_EQ('Z', copy[3]);
	}
	{
		String copy(source);
		*copy.begin() = 'Y';
		EXPECT_EQ('q', source[0]);
		EXPECT_EQ('Y', copy[0]);
	}
	EXPECT_EQ(std::string(40, 'q'), str(source));
}

// Equal pointers prove that nothing was copied, which works only because the text is longer than
// the 19 inline characters. Each call here finds nothing to change, so it must look before it
// detaches.
TEST(StringStorage, readOnlyOperationsKeepTheBufferShared) {
	const String source("NO SPACE TO TRIM, NOTHING TO CHANGE");
	String copy(source);
	copy.trim();
	copy.toUppercase();
	copy.replace('#', '!');
	// The terminator is not part of the text; treating it as a match would detach the buffer and
	// overwrite the end mark.
	copy.replace('\0', '!');
	EXPECT_EQ(source.c_str(), copy.c_str());

	copy.toLowercase();
	EXPECT_NE(source.c_str(), copy.c_str());
	EXPECT_EQ("no space to trim, nothing to change", str(copy));
	EXPECT_EQ("NO SPACE TO TRIM, NOTHING TO CHANGE", str(source));
}

// Moving a heap string hands over the pointer itself, so the address stays the same. The source
// falls back to empty inline storage and remains usable.
TEST(StringStorage, moveTakesTheBufferAndLeavesTheSourceEmpty) {
	PString heap(String(50, 'h'));
	const char *buffer = heap.c_str();
	PString moved(std::move(heap));
	EXPECT_EQ(buffer, moved.c_str());
	EXPECT_TRUE(heap.empty());
	EXPECT_TRUE(heap.isStorageIntern());

	// Inline text has no buffer to hand over: the characters must be copied while the target gives
	// up its 60-character heap text.
	String a("short");
	String b(String(60, 'l'));
	b = std::move(a);
	EXPECT_EQ("short", str(b));
	EXPECT_TRUE(a.empty());

	// Assigning through the alias must notice that source and target are one object, or it could
	// release the text before reading it.
	String self("self");
	String &alias = self;
	self = alias;
	EXPECT_EQ("self", str(self));
}

// Base and its 50 copies start on one buffer. Each append moves one copy to a buffer of its own,
// leaving base as the last owner, and clearing the vector must not free the text that base still
// uses.
TEST(StringStorage, lastOwnerReleasesAfterManyCopies) {
	std::vector<String> copies;
	const String base(100, 'm');
	for (int i = 0; i < 50; ++i)
		copies.push_back(base);
	for (String &c : copies)
		c += 'x';
	copies.clear();
	EXPECT_EQ(std::string(100, 'm'), str(base));
}

TEST(StringConstruction, edgeValues) {
	// The character constructor turns NUL into an empty string, whereas assigning NUL to a string
	// stores it as one element.
	EXPECT_TRUE(String('\0').empty());
	EXPECT_EQ(1u, String('a').size());
	EXPECT_TRUE(String((const char *)nullptr).empty());
	// With an explicit length the constructor does not stop at a NUL, so all five bytes are kept.
	EXPECT_EQ(std::string("ab\0cd", 5), str(String("ab\0cd", 5)));
	const char text[] = "range";
	// The end pointer is exclusive: offsets 1 to 3 are taken.
	EXPECT_EQ("ang", str(String(text + 1, text + 4)));
	EXPECT_TRUE(String(0u, 'x').empty());
	EXPECT_EQ("xxx", str(String(3u, 'x')));
	EXPECT_EQ(std::string(25, 'x'), str(String(25u, 'x')));

	String assigned;
	assigned.assign("abcdef", 3);
	EXPECT_EQ("abc", str(assigned));
	EXPECT_EQ('\0', assigned.c_str()[3]);
	// For assign the length is an upper limit: copying stops at the terminator after two
	// characters instead of reading ten.
	assigned.assign("xy", 10);
	EXPECT_EQ("xy", str(assigned));
	assigned.assign(4, 'z');
	EXPECT_EQ("zzzz", str(assigned));
}

// NUL is accepted as an element by assignment, insertion and appending, each with one warning. The
// capture keeps warnings in order for the whole test, so the expected counts add up from 1 to 4.
TEST(StringConstruction, nulCharactersAreStoredWithAWarning) {
	WarningCapture capture;
	String s;
	s = '\0';
	EXPECT_EQ(1u, s.size());
	// ASSERT stops the test here if no warning came, since the next line indexes the list.
	ASSERT_EQ(1u, capture.warnings().size());
	EXPECT_EQ(kAddNul, capture.warnings()[0]);

	String t("ab");
	t.insertChar('\0', 1);
	EXPECT_EQ(std::string("a\0b", 3), str(t));
	ASSERT_EQ(2u, capture.warnings().size());
	EXPECT_EQ(kInsertNul, capture.warnings()[1]);

	String u("x");
	u += '\0';
	u.push_back('\0');
	EXPECT_EQ(3u, u.size());
	EXPECT_EQ(4u, capture.warnings().size());
}

// Each EXPECT_DEATH statement runs in a child process, so s is still "abc" for the next check. The
// second argument is a regular expression matched against the failed condition printed on stderr.
TEST(StringConstruction, preconditionsEndTheProgram) {
	// A null pointer alone gives an empty string, but together with a length of 3 it is refused.
	EXPECT_DEATH(String((const char *)nullptr, 3u), "`str'");
	const char text[] = "abc";
	EXPECT_DEATH(String(text + 2, text), "`endP >= beginP'");
	EXPECT_DEATH(String(3u, '\0'), "`c'");
	String s("abc");
	// Index 3 equals the size, so there is no character to delete or set. Inserting at 3 would
	// append, which is why that check uses 4.
	EXPECT_DEATH(s.deleteChar(3), "`p < _size'");
	EXPECT_DEATH(s.setChar('x', 3), "`p < _size'");
	EXPECT_DEATH(s.insertChar('x', 4), "`p <= _size'");
	EXPECT_DEATH((void)s[3], "`idx < _size'");

	// Internal checks: only heap buffers are counted, and the wide element
	// comparison refuses null buffers.
	EXPECT_DEATH(PString("short").takeReference(), "`!isStorageIntern\\(\\)'");
	const char32_t wide[] = U"ab";
	EXPECT_DEATH(String32::cMemCmp(nullptr, wide, 1), "`ptr1'");
	EXPECT_DEATH(String32::cMemCmp(wide, nullptr, 1), "`ptr2'");
}

TEST(StringCompare, equalityAndOrder) {
	const String abc("abc");
	EXPECT_TRUE(abc == "abc");
	EXPECT_TRUE("abc" == abc);
	EXPECT_FALSE(abc == "abcd");
	EXPECT_FALSE(abc == "ab");
	// Lengths are compared too; stopping at the NUL would make these two equal.
	EXPECT_FALSE(String("ab\0c", 4) == "ab");
	EXPECT_TRUE(abc != String("abd"));
	EXPECT_TRUE(abc.equals(abc.c_str()));

	EXPECT_EQ(0, String().compareTo(String()));
	// When one text is a prefix of the other, the shorter one sorts first.
	EXPECT_EQ(-1, String("ab").compareTo(String("abc")));
	EXPECT_EQ(1, String("abc").compareTo(String("ab")));
	EXPECT_EQ(0, abc.compareTo(String("abc")));
	// Byte strings pass memcmp's result on; the sign is what counts.
	EXPECT_LT(String("a\x01").compareTo(String("a\xF0")), 0);
	EXPECT_EQ(-1, String("ab").compareTo("abc"));
	EXPECT_EQ(1, String("abc").compareTo("ab"));
	// 0xE9 must compare as 233. As a signed char it would be negative and sort before 'e'.
	EXPECT_EQ(1, String("\xE9").compareTo("e"));
	EXPECT_TRUE(String("apple") < "banana");
	EXPECT_TRUE(String("b") >= String("a"));
	EXPECT_TRUE(String("a") <= "a");
	EXPECT_TRUE(String("b") > String("a"));
}

TEST(StringCompare, hashFollowsTheMultiplicativeFormula) {
	EXPECT_EQ(0u, String().hash());
	// One character seeds the hash shifted left by 7, is multiplied in and xored, and the length 1
	// is xored last. The product 12416 * 1000003 exceeds 32 bits, so the formula relies on
	// unsigned wraparound.
	const uint32 a = ((0x61u << 7) * 1000003u ^ 0x61u) ^ 1u;
	EXPECT_EQ(a, String("a").hash());
	// Bytes enter as unsigned values.
	const uint32 e = ((0xE9u << 7) * 1000003u ^ 0xE9u) ^ 1u;
	EXPECT_EQ(e, String("\xE9").hash());
}

TEST(StringSearch, positionsOfCharactersAndSubstrings) {
	const uint32 npos = String::npos;
	const String banana("banana");
	// Start positions past the end are clamped for rfind but find nothing with find. Matches may
	// overlap: "ana" is at 1 and again at 3. An empty needle is found at 0 by find and at the size
	// by rfind, yet find on an empty string gives npos.
	struct Case {
		uint32 got, expected;
	} cases[] = {
		{banana.rfind('a'), 5},
		{banana.rfind('a', 2), 1},
		{banana.rfind('a', 6), 5},
		{banana.rfind('a', 100), 5},
		{banana.rfind('x'), npos},
		{banana.find('n'), 2},
		{banana.find('n', 3), 4},
		{banana.find('n', 6), npos},
		{banana.find("ana"), 1},
		{banana.find("ana", 2), 3},
		{banana.find("nab"), npos},
		{banana.rfind("an"), 3},
		{banana.rfind("bananas"), npos},
		{String("abc").find(""), 0},
		{String().find(""), npos},
		{String("abc").rfind(""), 3},
		{banana.findFirstOf("nx"), 2},
		{banana.findFirstOf('a', 2), 3},
		{banana.findLastOf('b'), 0},
		{banana.findLastOf("b", 3), 0},
		{banana.findLastOf('n', 3), 2},
		{String().findLastOf('x'), npos},
		{banana.findFirstNotOf("ba"), 2},
		{banana.findFirstNotOf('b'), 1},
		{banana.findLastNotOf('a'), 4},
		{banana.findLastNotOf("an"), 0},
		{String("aaa").findLastNotOf('a'), npos},
	};
	// A failure names the row counted from 0, so inserting a row shifts the numbers after it.
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
		EXPECT_EQ(cases[i].expected, cases[i].got) << "case " << i;

	EXPECT_TRUE(banana.contains('b'));
	EXPECT_FALSE(banana.contains('z'));
	// Going through the base type selects BaseString's own contains. There an empty needle is not
	// contained, although find reports position 0 for it.
	const Common::BaseString<char> &base = banana;
	EXPECT_FALSE(base.contains(Common::BaseString<char>("")));
	EXPECT_FALSE(Common::BaseString<char>("").contains(Common::BaseString<char>("a")));
	EXPECT_TRUE(base.contains(Common::BaseString<char>("nan")));
	EXPECT_FALSE(base.contains(Common::BaseString<char>("bananas")));
}

TEST(StringEdit, eraseChopAndDelete) {
	// A length beyond the end is cut to what is left, so {4, 10} removes just "ef"; npos removes
	// the whole rest and 0 nothing.
	struct Case {
		uint32 pos, len;
		const char *expected;
	} cases[] = {
		{2, String::npos, "ab"},
		{0, 3, "def"},
		{1, 0, "abcdef"},
		{0, String::npos, ""},
		{4, 10, "abcd"},
		{1, 2, "adef"},
	};
	for (const Case &c : cases) {
		String s("abcdef");
		s.erase(c.pos, c.len);
		EXPECT_EQ(c.expected, str(s)) << c.pos << "," << c.len;
	}
	String s("abcdef");
	s.deleteChar(0);
	s.deleteLastChar();
	EXPECT_EQ("bcde", str(s));
	// Chopping more than the four remaining characters empties the string instead of failing.
	s.chop(10);
	EXPECT_TRUE(s.empty());
	EXPECT_TRUE(s.isStorageIntern());

	String it("xyz");
	it.erase(it.begin() + 1);
	EXPECT_EQ("xz", str(it));
}

// The argument lies inside the string being changed. Growing may move or free the buffer and
// inserting shifts it, so the source has to stay readable until it has been copied.
TEST(StringEdit, appendAndInsertAcceptTheirOwnText) {
	String s("ab");
	s += s;
	EXPECT_EQ("abab", str(s));

	String heap(30, 'h');
	heap += heap;
	EXPECT_EQ(std::string(60, 'h'), str(heap));

	// Nineteen characters fill the inline buffer, and the nine from offset 10 make 28. The text
	// moves to the heap while the argument still points into the inline storage.
	String tail("0123456789012345678");
	tail.append(tail.c_str() + 10);
	EXPECT_EQ("0123456789012345678012345678", str(tail));

	String range("abc");
	range.append(range.c_str(), range.c_str() + 2);
	EXPECT_EQ("abcab", str(range));

	String ins("XY");
	ins.insertString(ins, 1);
	EXPECT_EQ("XXYY", str(ins));
	// The source "YY" sits behind the insertion point, so making room for it moves it before it is
	// copied.
	ins.insertString(ins.c_str() + 2, 0);
	EXPECT_EQ("YYXXYY", str(ins));
	ins.insertString("--", 6);
	EXPECT_EQ("YYXXYY--", str(ins));

	String fill("a");
	fill.append(3, 'b');
	EXPECT_EQ("abbb", str(fill));
}

TEST(StringEdit, insertPastTheEndEndsTheProgram) {
	String s("abc");
	EXPECT_DEATH(s.insertString("x", 4), "`p <= _size'");
	EXPECT_DEATH(s.insertString(String("x"), 9), "`p <= _size'");
}

TEST(StringEdit, replaceRangeGrowsShrinksOrOverwrites) {
	// Equal lengths overwrite in place, while other lengths shift the tail. npos means the rest of
	// the string, but another count that runs past the end is fatal.
	struct Case {
		uint32 pos, count;
		const char *with;
		const char *expected;
	} cases[] = {
		{1, 2, "XYZW", "aXYZWdef"},
		{1, 3, "X", "aXef"},
		{2, 2, "XY", "abXYef"},
		{6, 0, "!", "abcdef!"},
		{0, 6, "", ""},
		{3, String::npos, "Z", "abcZ"},
	};
	for (const Case &c : cases) {
		String s("abcdef");
		String shared(s);
		s.replace(c.pos, c.count, c.with);
		EXPECT_EQ(c.expected, str(s)) << c.pos << "," << c.count << "," << c.with;
		EXPECT_EQ("abcdef", str(shared));
	}

	String s("hello world");
	s.replace(s.begin() + 6, s.begin() + 11, String("there"));
	EXPECT_EQ("hello there", str(s));
	// The last two numbers are offset and length within the new text: two characters from offset 2
	// of "xxHIxx" replace "hello".
	s.replace(0, 5, String("xxHIxx"), 2, 2);
	EXPECT_EQ("HI there", str(s));
	// Source and target share one buffer here. "there" at offset 3 replaces two characters, so the
	// tail moves by three and the source with it.
	s.replace(0, 2, s.c_str() + 3, 0, 5);
	EXPECT_EQ("there there", str(s));
	s.replace(0, 5, s);
	EXPECT_EQ("there there there", str(s));

	String chars("a-b-c");
	chars.replace('-', '+');
	EXPECT_EQ("a+b+c", str(chars));
}

TEST(StringEdit, replaceOutsideTheStringEndsTheProgram) {
	String s("abc");
	EXPECT_DEATH(s.replace(4, 0, "x"), "`pos <= _size'");
	// From position 1 two characters remain, so a count of 3 fails. The position has to be checked
	// first, because the unsigned _size - pos would wrap for a larger pos.
	EXPECT_DEATH(s.replace(1, 3, "x"), "`count <= _size - pos'");
	EXPECT_DEATH(s.replace(0, 1, String("xy"), 1, 5), "`countDest <= str._size - posDest'");
}

// The bytes 0xC9 and 0xE9 are an upper and lower case pair in Latin-1, but a byte string knows no
// code page and must leave them as they are.
TEST(StringEdit, caseMappingTouchesOnlyAscii) {
	String s("Hello \xC9t\xE9 World");
	s.toUppercase();
	EXPECT_EQ("HELLO \xC9T\xE9 WORLD", str(s));
	s.toLowercase();
	EXPECT_EQ("hello \xC9t\xE9 world", str(s));
}

// 0xA0, the no-break space of Latin-1, has to stay, and text made up of spaces becomes empty.
TEST(StringEdit, trimRemovesAsciiWhiteSpaceOnly) {
	struct Case {
		const char *in, *out;
	} cases[] = {
		{"  a b \n", "a b"},
		{"   ", ""},
		{"\t\r\v\fx", "x"},
		{"x", "x"},
		{"\xA0x\xA0", "\xA0x\xA0"},
		{"", ""},
	};
	for (const Case &c : cases) {
		String s(c.in);
		s.trim();
		EXPECT_EQ(c.out, str(s)) << c.in;
	}
}

// A space at a break turns into a line feed, so the length stays; a word longer than the limit
// gets a line feed inserted. An existing line feed restarts the count: after "ab\n" with limit 4
// comes "cdef", then "gh".
TEST(StringEdit, wordWrapBreaksAtSpacesOrInsideLongWords) {
	struct Case {
		const char *in;
		uint32 limit;
		const char *out;
	} cases[] = {
		{"aaa bbb ccc", 5, "aaa\nbbb\nccc"},
		{"abcdefgh", 5, "abcde\nfgh"},
		{"abc", 5, "abc"},
		{"ab\ncdefgh", 4, "ab\ncdef\ngh"},
		{"abcdef", 1, "a\nb\nc\nd\ne\nf"},
		// A zero limit leaves the text alone instead of inserting line feeds forever.
		{"abc", 0, "abc"},
	};
	for (const Case &c : cases) {
		String s(c.in);
		s.wordWrap(c.limit);
		EXPECT_EQ(c.out, str(s)) << c.in << " / " << c.limit;
	}
}

TEST(StringConvert, numbersWithPrefixChosenBase) {
	// ext follows the prefix: "0x" means hexadecimal and a leading 0 octal, so "017" is 15 and
	// "08" stops at the 8 with 0. dec reads decimal digits up to the first other character. A
	// capital X is no prefix.
	struct Case {
		const char *in;
		uint64 ext, dec;
	} cases[] = {
		{"0x1F", 31, 0}, {"017", 15, 17}, {"08", 0, 8},  {"12a", 12, 12}, {"0", 0, 0},
		{"0x", 0, 0},    {"", 0, 0},      {"0XF", 0, 0}, {"0xff", 255, 0}, {"99x", 99, 99},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.ext, String(c.in).asUint64Ext()) << c.in;
		EXPECT_EQ(c.dec, String(c.in).asUint64()) << c.in;
	}
	// 2^64 + 5 wraps.
	EXPECT_EQ(5u, String("18446744073709551621").asUint64());
}

TEST(StringAccess, firstAndLastCharAreUnsigned) {
	const String s("\xE9x\xFF");
	EXPECT_EQ(0xE9u, s.firstChar());
	EXPECT_EQ(0xFFu, s.lastChar());
	EXPECT_EQ(0u, String().firstChar());
	// Index 3 is the size; the terminator there reads as 0 and no assertion fires.
	EXPECT_EQ(0u, s.getUnsignedValue(3));
}

TEST(WideString, codePointInstanceKeepsItsOwnRules) {
	// Wide strings have an inline limit of their own: 28 elements fit and the 29th goes to the
	// heap.
	PString32 inl(String32(28u, U'\u263A'));
	EXPECT_TRUE(inl.isStorageIntern());
	PString32 heap(String32(29u, U'\u263A'));
	EXPECT_FALSE(heap.isStorageIntern());
	EXPECT_EQ(32u, heap.capacity());

	PString32 copy(heap);
	EXPECT_EQ(heap.c_str(), copy.c_str());
	copy.setChar(U'x', 0);
	EXPECT_EQ(U'\u263A', heap[0]);

	// Element-wise comparison gives -1 or 1, unsigned.
	EXPECT_EQ(-1, String32(U"a").compareTo(String32(U"\U0001F600")));
	EXPECT_EQ(1, String32(U"\U0001F600").compareTo(String32(U"a")));

	// Only elements 1..127 change case; a full value such as 0x161 is not 'a'.
	String32 mixed(U"a\u0161z");
	mixed.toUppercase();
	EXPECT_TRUE(mixed == U"A\u0161Z");

	// White space is judged by the full value: 0x120 is not a space.
	String32 spaced(U" \u0120x\u0109 ");
	spaced.trim();
	EXPECT_TRUE(spaced == U"\u0120x\u0109");

	EXPECT_EQ(0x1Fu, String32(U"0x1F").asUint64Ext());
	// 0x130 ends in the byte 0x30, the digit '0'. Parsing by the low byte would give 10 instead of
	// 1.
	EXPECT_EQ(1u, String32(U"1\u0130").asUint64Ext());

	String32 wrap(U"aaa bbb");
	wrap.wordWrap(4);
	EXPECT_TRUE(wrap == U"aaa\nbbb");

	const uint32 h = ((0x1F600u << 7) * 1000003u ^ 0x1F600u) ^ 1u;
	EXPECT_EQ(h, String32(U"\U0001F600").hash());
}

TEST(WideString, sixteenBitInstanceWorksLikeTheOthers) {
	// There is no string literal for uint16, so the arrays carry their own terminating 0.
	const uint16 text[] = {'a', 0x263A, 'b', 0};
	String16 s(text);
	EXPECT_EQ(3u, s.size());
	EXPECT_EQ(1u, s.find((uint16)0x263A));
	String16 copy(s);
	copy.append(s);
	EXPECT_EQ(6u, copy.size());
	EXPECT_EQ(3u, s.size());
	const uint16 big[] = {0xFFFF, 0};
	// 0xFFFF must count as the largest element; as a signed 16-bit value it would be -1 and sort
	// first.
	EXPECT_EQ(-1, s.compareTo(String16(big)));
	// The inline limit for 16-bit elements lies between 25 and 26.
	EXPECT_TRUE(String16(26u, (uint16)'x').isStorageIntern() == false);
	EXPECT_TRUE(String16(25u, (uint16)'x').isStorageIntern());
}

} // namespace
