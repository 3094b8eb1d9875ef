// The double-byte code pages: their tables come from "encoding.dat" found through the
// search set. Each test installs its own synthetic file (or none) in an in-memory
// archive and releases the tables so the next conversion reads it afresh.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/str-enc.h"
#include "common/str.h"
#include "common/ustr.h"
#include "support/common/encoding_dat.h"
#include "support/common/memory_archive.h"
#include "support/common/unicode_text.h"
#include "support/common/warning_capture.h"

namespace {

using Common::String;
using Common::U32String;
using kestrin::test::u32;
using kestrin::test::bytesOf;
using kestrin::test::decode;
using kestrin::test::ustr;
using kestrin::test::EncodingDat;

// Tests compare these with the captured warning by exact equality, so a change of wording in the
// loader needs the same change here.
const char *const kNotFound = "encoding.dat is not found. Support for CJK is disabled";
const char *const kInvalid = "encoding.dat is invalid. Support for CJK is disabled";
const char *const kIncompatible = "encoding.dat is of incompatible version. Support for CJK is disabled";

// Writes the low byte first: put32(b, 12, 7) stores 07 00 00 00 at offsets 12 to 15. Because at()
// checks the index, a field that does not fit in the vector throws instead of writing past it.
void put32(std::vector<uint8_t> &bytes, size_t at, uint32_t v) {
	for (int i = 0; i < 4; i++)
		bytes.at(at + i) = (uint8_t)(v >> (8 * i));
}

// One mapped cell per page, at known byte pairs.
EncodingDat populated() {
	// The arguments of set() are page, row, column and character. The row is the lead byte minus
	// the first lead of the page, and the column numbers the usable trail bytes without gaps, so
	// the amount subtracted grows after each gap. In Windows-936 trail 0x7E is column 0x3E and,
	// with 0x7F skipped, trail 0x80 is column 0x80 - 0x41 = 0x3F.
	EncodingDat dat;
	dat.set(EncodingDat::kWindows932, 1, 0xA0 - 0x40, 0x3042);   // 0x82 0xA0
	dat.set(EncodingDat::kWindows936, 0, 0x80 - 0x41, 0x4E02);   // 0x81 0x80
	dat.set(EncodingDat::kWindows936, 0, 0x40 - 0x40, 0x4E04);   // 0x81 0x40
	// Windows-949 trails come in three runs, hence two different offsets here: 0x61 follows 0x5A
	// directly (column 0x1A), and the run that holds 0xA1 is shifted further.
	dat.set(EncodingDat::kWindows949, 0xB0 - 0x81, 0xA1 - 0x4D, 0xAC00); // 0xB0 0xA1
	dat.set(EncodingDat::kWindows949, 0, 0x61 - 0x47, 0xAC02);   // 0x81 0x61
	dat.set(EncodingDat::kWindows950, 0xA4 - 0xA1, 0, 0x4E00);    // 0xA4 0x40
	dat.set(EncodingDat::kWindows950, 0, 0xA1 - 0x62, 0x3000);    // 0xA1 0xA1
	dat.set(EncodingDat::kJohab, 0x88 - 0x84, 0x61 - 0x41, 0xAC00); // 0x88 0x61
	// Each pair holds the traditional character first, then its simplified form.
	dat.traditionalToSimplified = {{0x6F22, 0x6C49}, {0x8AAA, 0x8BF4}};
	return dat;
}

// The loaded tables outlive a test, and so does the memory of a failed load. The fixture therefore
// releases them on both sides of each test, and TearDown takes the archive out first so that no
// later load can find it.
class CjkTest : public ::testing::Test {
protected:
	void SetUp() override { Common::releaseCJKTables(); }
	void TearDown() override {
		SearchMan.remove("cjk-test");
		Common::releaseCJKTables();
	}

	void install(const std::vector<uint8_t> &bytes) {
		// A test may install several files in turn under the one archive name, so the previous
		// archive has to go before the next is added.
		SearchMan.remove("cjk-test");
		auto *archive = new kestrin::test::MemoryArchive();
		archive->add("encoding.dat", bytes);
		SearchMan.add("cjk-test", archive, 0, true);
		// Without this, tables loaded from an earlier file, or an earlier failure, would go on
		// answering and the new file would not be read.
		Common::releaseCJKTables();
	}
};

TEST_F(CjkTest, withoutTheFileOnlyFixedRulesConvertAndTheWarningComesOnce) {
	kestrin::test::WarningCapture capture;

	// The first conversion triggers the search for the file, hence the single warning. The pair
	// counts as one unknown character, so 'x' is still read as itself.
	EXPECT_EQ(u32(decode({0x82, 0xA0, 'x'}, Common::kWindows932)), U"\uFFFDx");
	ASSERT_EQ(capture.warnings().size(), 1u);
	EXPECT_EQ(capture.warnings()[0], kNotFound);

	// These need no table: the half-width katakana byte 0xB1 maps by a constant distance (0xB1 +
	// 0xFEC0 = 0xFF71), 0x80 is the euro sign, and 0xFA 0x40 is the first Private Use Area pair.
	EXPECT_EQ(u32(decode({0xB1}, Common::kWindows932)), U"\uFF71");
	EXPECT_EQ(u32(decode({0x80, 0xFA, 0x40}, Common::kWindows950)), U"\u20AC\uE000");
	EXPECT_EQ(u32(decode({0xA4, 0x40}, Common::kWindows950)), U"\uFFFD");

	String out;
	// The result of encode tells whether a character had to be replaced, not whether the call
	// succeeded: true goes with the '?'.
	EXPECT_TRUE(ustr(U"\u3042").encode(out, Common::kWindows932, '?'));
	EXPECT_EQ(out, "?");
	out.clear();
	EXPECT_FALSE(ustr(U"a\uFF71").encode(out, Common::kWindows932, '?'));
	EXPECT_EQ(bytesOf(out), (std::vector<uint8_t>{'a', 0xB1}));
	EXPECT_EQ(bytesOf(ustr(U"\uFF71").encode(Common::kWindows932)), std::vector<uint8_t>{0xB1});
	EXPECT_EQ(bytesOf(ustr(U"\u20AC").encode(Common::kWindows950)), std::vector<uint8_t>{0x80});
	// The Private Use Area computation and transliteration need the Windows-950 table.
	out.clear();
	EXPECT_TRUE(ustr(U"\uE000\u0416").encode(out, Common::kWindows950, '?'));
	EXPECT_EQ(out, "??");
	// Zero means "no mapping" here, while the Chinese conversion below passes an unmapped
	// character through unchanged.
	EXPECT_EQ(Common::convertUHCToUCS(0xB0, 0xA1), 0);
	EXPECT_EQ(u32(ustr(U"\u6F22").transcodeChineseT2S()), U"\u6F22");

	// Still one warning after conversions on several pages: the failed load is remembered and not
	// tried again until the tables are released.
	EXPECT_EQ(capture.warnings().size(), 1u);
}

TEST_F(CjkTest, decodesEachPageThroughItsTable) {
	install(populated().bytes());
	kestrin::test::WarningCapture capture;

	// The number of U+FFFD in a row shows how many bytes each bad sequence used up. In
	// Windows-950, A4 3F and A4 FF are two pairs and the last FF stands alone, which makes three.
	// The Private Use Area rows follow from 157 trails per lead: 0xFE 0xFE is lead 4 counted from
	// 0xFA and trail 156, so 4 * 157 + 156 = 0x310, giving U+E310.
	const struct {
		Common::CodePage page;
		std::vector<uint8_t> bytes;
		std::u32string expected;
	} cases[] = {
		{Common::kWindows932, {'a', 0x82, 0xA0, 0xB1}, U"a\u3042\uFF71"},
		// A trail of 0x3F or less, or a lead outside the lead ranges: both bytes consumed.
		{Common::kWindows932, {0x82, 0x3F, 'b'}, U"\uFFFDb"},
		{Common::kWindows932, {0x85, 0xA0, 'b'}, U"\uFFFDb"},
		{Common::kWindows932, {'a', 0x82}, U"a\uFFFD"},
		{Common::kWindows936, {0x81, 0x80, 0x81, 0x40}, U"\u4E02\u4E04"},
		{Common::kWindows936, {0x80, 'a', 0xFF, 'b'}, U"\u20ACa\uFFFDb"},
		{Common::kWindows936, {0x81, 0x7F, 0x81, 0xFF, 0x81, 0x3F}, U"\uFFFD\uFFFD\uFFFD"},
		{Common::kWindows936, {'a', 0x81}, U"a\uFFFD"},
		{Common::kWindows949, {0xB0, 0xA1, 0x81, 0x61}, U"\uAC00\uAC02"},
		{Common::kWindows949, {0x80, 0xFF, 0xB0, 0x5B}, U"\uFFFD\uFFFD\uFFFD"},
		{Common::kWindows950, {0xA4, 0x40, 0xA1, 0xA1, 0x80}, U"\u4E00\u3000\u20AC"},
		{Common::kWindows950, {0xA4, 0x3F, 0xA4, 0xFF, 0xFF}, U"\uFFFD\uFFFD\uFFFD"},
		{Common::kWindows950, {0x81, 0x40, 0x8E, 0x40, 0xFE, 0xFE}, U"\uEEB8\uE311\uE310"},
		{Common::kJohab, {0x88, 0x61, 0x80, 0xD4, 0x61}, U"\uAC00\uFFFD\uFFFD"},
		{Common::kJohab, {0x88}, U"\uFFFD"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(u32(decode(c.bytes, c.page)), c.expected) << "page " << c.page;

	EXPECT_EQ(Common::convertUHCToUCS(0xB0, 0xA1), 0xAC00);
	// Trail 0x5B lies in the gap between 0x5A and 0x61, and lead 0x20 lies below the first lead
	// 0x81.
	EXPECT_EQ(Common::convertUHCToUCS(0xB0, 0x5B), 0);
	EXPECT_EQ(Common::convertUHCToUCS(0x20, 0xA1), 0);
	// Unmapped bytes in the input are no reason for a warning; only a problem with the file is.
	EXPECT_TRUE(capture.warnings().empty());
}

TEST_F(CjkTest, encodesMappedCharactersAsTheirPairs) {
	install(populated().bytes());

	// The last field is the expected result of encode, true as soon as one character became '#'. A
	// character beyond U+FFFF gives a single '#', as U+1F600 shows. U+20AC has a byte in
	// Windows-950 but is replaced in Windows-936, although that page decodes 0x80 to it.
	const struct {
		Common::CodePage page;
		std::u32string text;
		std::vector<uint8_t> bytes;
		bool replaced;
	} cases[] = {
		{Common::kWindows932, U"a\u3042\uFF71", {'a', 0x82, 0xA0, 0xB1}, false},
		{Common::kWindows932, U"\u4E00\U0001F600", {'#', '#'}, true},
		{Common::kWindows936, U"\u4E02\u4E04", {0x81, 0x80, 0x81, 0x40}, false},
		{Common::kWindows936, U"\u20AC", {'#'}, true},
		{Common::kWindows949, U"\uAC00\uAC02", {0xB0, 0xA1, 0x81, 0x61}, false},
		{Common::kJohab, U"\uAC00\uAC01", {0x88, 0x61, '#'}, true},
		{Common::kWindows950, U"\u4E00\u3000\u20AC", {0xA4, 0x40, 0xA1, 0xA1, 0x80}, false},
		// Private Use Area code points without a table entry are computed.
		{Common::kWindows950, U"\uE000\uEEB8\uF6B1\uE311\uE310\uF848", {0xFA, 0x40, 0x81, 0x40, 0xC6, 0xA1, 0x8E, 0x40, 0xFE, 0xFE, 0xC8, 0xFE}, false},
		// Transliterated; only a character without a stand-in counts as replaced.
		{Common::kWindows950, U"\u0416\u00A0", {'Z', ' '}, false},
		{Common::kWindows950, U"\u00E9", {'#'}, true},
	};
	for (const auto &c : cases) {
		String out;
		EXPECT_EQ(ustr(c.text).encode(out, c.page, '#'), c.replaced) << "page " << c.page;
		EXPECT_EQ(bytesOf(out), c.bytes) << "page " << c.page;
	}

	// Every Private Use Area code point of the user-defined leads decodes back from the
	// pair it encodes to (U+F6B1 up lands on table leads, which this table leaves empty).
	for (char32_t c = 0xE000; c <= 0xF6B0; c++) {
		String out = ustr(std::u32string(1, c)).encode(Common::kWindows950);
		// An assertion rather than an expectation, so that a break in the computation stops at the
		// first code point instead of reporting thousands.
		ASSERT_EQ(out.size(), 2u) << (uint32)c;
		EXPECT_EQ(u32(out.decode(Common::kWindows950)), std::u32string(1, c)) << (uint32)c;
	}
}

// When two cells hold the same character, only one pair can be its encoding, and the cell visited
// last wins. The choice is visible in the encoded bytes, so the loops that build the reverse
// tables can't be reordered freely.
TEST_F(CjkTest, reverseTablesKeepTheLastCellInTheirVisitOrder) {
	EncodingDat dat;
	// Windows-932 visits rows first: row 1 comes after row 0.
	dat.set(EncodingDat::kWindows932, 0, 5, 0x4E9C);
	// Row 1, column 2 is 0x82 0x42. The losing cell, row 0 and column 5, would give 0x81 0x45.
	dat.set(EncodingDat::kWindows932, 1, 2, 0x4E9C);
	// Windows-949 visits columns first: column 10 of row 0 comes after column 3 of row 5.
	dat.set(EncodingDat::kWindows949, 0, 10, 0x4E9D);
	// Set last, yet it loses: column 3 is visited before column 10. Row 0, column 10 is 0x81 and
	// 0x41 + 10 = 0x4B; a rows-first walk would end on row 5 and give 0x86 0x44.
	dat.set(EncodingDat::kWindows949, 5, 3, 0x4E9D);
	install(dat.bytes());

	EXPECT_EQ(bytesOf(ustr(U"\u4E9C").encode(Common::kWindows932)), (std::vector<uint8_t>{0x82, 0x42}));
	EXPECT_EQ(bytesOf(ustr(U"\u4E9D").encode(Common::kWindows949)), (std::vector<uint8_t>{0x81, 0x4B}));
}

TEST_F(CjkTest, traditionalToSimplifiedKeepsCharactersBeyondTheBasicPlane) {
	install(populated().bytes());
	// U+1F600 does not fit in 16 bits, so a lookup that cut it down would search for U+F600 and
	// could return a different character.
	EXPECT_EQ(u32(ustr(U"\u6F22\u8AAA\U0001F600a").transcodeChineseT2S()), U"\u6C49\u8BF4\U0001F600a");
}

TEST_F(CjkTest, threeTablesLoadOnlyTheFirstThreePages) {
	EncodingDat dat = populated();
	// Three is the smallest count the loader accepts. The file order puts Windows-932, 949 and 950
	// first; the other two pages and the Chinese pairs then stay unmapped, without a warning.
	dat.tables = 3;
	install(dat.bytes());
	kestrin::test::WarningCapture capture;

	EXPECT_EQ(u32(decode({0x82, 0xA0}, Common::kWindows932)), U"\u3042");
	EXPECT_EQ(u32(decode({0xB0, 0xA1}, Common::kWindows949)), U"\uAC00");
	EXPECT_EQ(u32(decode({0xA4, 0x40}, Common::kWindows950)), U"\u4E00");
	EXPECT_EQ(u32(decode({0x88, 0x61}, Common::kJohab)), U"\uFFFD");
	EXPECT_EQ(u32(decode({0x81, 0x80}, Common::kWindows936)), U"\uFFFD");
	EXPECT_EQ(u32(ustr(U"\u6F22").transcodeChineseT2S()), U"\u6F22");
	EXPECT_TRUE(capture.warnings().empty());
}

TEST_F(CjkTest, releasedTablesAreReadAgainFromTheCurrentFile) {
	install(populated().bytes());
	EXPECT_EQ(u32(decode({0x82, 0xA0}, Common::kWindows932)), U"\u3042");

	EncodingDat other;
	other.set(EncodingDat::kWindows932, 1, 0xA0 - 0x40, 0x3044);
	// The same cell now holds another character, so the result tells which file was read. Encoding
	// it back checks that the reverse table was rebuilt as well.
	install(other.bytes());
	EXPECT_EQ(u32(decode({0x82, 0xA0}, Common::kWindows932)), U"\u3044");
	EXPECT_EQ(bytesOf(ustr(U"\u3044").encode(Common::kWindows932)), (std::vector<uint8_t>{0x82, 0xA0}));
}

// One damaged file: a label for failure messages, its contents and the warning it must cause.
struct BrokenFile {
	const char *what;
	std::vector<uint8_t> bytes;
	const char *warning;
};

std::vector<BrokenFile> brokenFiles() {
	const std::vector<uint8_t> good = populated().bytes();
	// Used only to ask where each table starts; the bytes being damaged come from an equal object,
	// so the offsets fit them.
	const EncodingDat layout = populated();
	std::vector<BrokenFile> files;
	// Every edit works on a fresh copy of the good file, so each entry has just the damage its
	// label names.
	auto change = [&](const char *what, const char *warning, auto edit) {
		std::vector<uint8_t> bytes = good;
		edit(bytes);
		files.push_back({what, bytes, warning});
	};

	change("27 bytes", kInvalid, [](std::vector<uint8_t> &b) { b.resize(27); });
	change("empty", kInvalid, [](std::vector<uint8_t> &b) { b.clear(); });
	change("first tag", kInvalid, [](std::vector<uint8_t> &b) { b[0] = 'X'; });
	change("second tag", kInvalid, [](std::vector<uint8_t> &b) { b[7] = 'X'; });
	change("version 1", kIncompatible, [](std::vector<uint8_t> &b) { put32(b, 8, 1); });
	change("count 2", kIncompatible, [](std::vector<uint8_t> &b) { put32(b, 12, 2); });
	// Read as a signed number this is below zero, so it falls under the same minimum as a count of
	// 2.
	change("negative count", kIncompatible, [](std::vector<uint8_t> &b) { put32(b, 12, 0x80000000u); });
	// Four bytes per offset make this wrap in 32 bits: 4 * 0x7FFFFFFF is 0xFFFFFFFC, and adding
	// the 16 bytes of header gives 12, which would seem to fit in the file.
	change("huge count", kInvalid, [](std::vector<uint8_t> &b) { put32(b, 12, 0x7FFFFFFF); });
	// Seven offsets need 16 + 28 = 44 bytes, and the file keeps 43.
	change("offset list past the end", kInvalid, [](std::vector<uint8_t> &b) {
		put32(b, 12, 7);
		b.resize(16 + 4 * 7 - 1);
	});
	// An offset equal to the file size already points one past the last byte.
	change("offset past the end", kInvalid, [&](std::vector<uint8_t> &b) { put32(b, 16, (uint32_t)b.size()); });
	// Adding a table size of 16 or more to this offset in 32 bits gives a small number, so a check
	// on the plain sum would pass.
	change("offset wraps", kInvalid, [](std::vector<uint8_t> &b) { put32(b, 16 + 4 * 2, 0xFFFFFFF0u); });
	change("last forward table cut short", kInvalid, [&](std::vector<uint8_t> &b) { b.resize(layout.tableOffset(4) + 100); });
	change("pair count past the end", kInvalid, [&](std::vector<uint8_t> &b) { put32(b, layout.tableOffset(5), 1000); });
	// Unlike 1000, this count also overflows a 32-bit byte size, so comparing the product with the
	// file size is not enough.
	change("huge pair count", kInvalid, [&](std::vector<uint8_t> &b) { put32(b, layout.tableOffset(5), 0xFFFFFFFFu); });
	// Only two of the four bytes of the count are left.
	change("pair count cut off", kInvalid, [&](std::vector<uint8_t> &b) { b.resize(layout.tableOffset(5) + 2); });
	return files;
}

TEST_F(CjkTest, brokenFileWarnsAndLoadsNothing) {
	for (const BrokenFile &file : brokenFiles()) {
		// Installing also releases the tables, so each file is loaded, and warns, on its own.
		install(file.bytes);
		kestrin::test::WarningCapture capture;

		// Windows-932 is the first table read: a half-loaded file would map this pair.
		EXPECT_EQ(u32(decode({0x82, 0xA0}, Common::kWindows932)), U"\uFFFD") << file.what;
		EXPECT_EQ(u32(decode({0xB0, 0xA1}, Common::kWindows949)), U"\uFFFD") << file.what;
		// The pair list comes after the page tables, so this covers the far end of the file as the
		// Windows-932 check covers its start.
		EXPECT_EQ(u32(ustr(U"\u6F22").transcodeChineseT2S()), U"\u6F22") << file.what;
		ASSERT_EQ(capture.warnings().size(), 1u) << file.what;
		EXPECT_EQ(capture.warnings()[0], file.warning) << file.what;
	}
}

TEST_F(CjkTest, randomBytesNeverCrash) {
	// Fixed seed: the same files every run.
	std::mt19937 rng(7);
	for (int n = 0; n < 200; n++) {
		std::vector<uint8_t> bytes(rng() % 400);
		for (uint8_t &b : bytes)
			b = (uint8_t)rng();
		// Half of them get a valid start so that the count and offsets are exercised.
		if (n % 2 && bytes.size() >= 16) {
			// The length is given explicitly because the literal contains zero bytes, at which a
			// string copy would stop.
			memcpy(bytes.data(), "ELTRENCD\0\0\0\0", 12);
			// Counts run from 3 to 10, so none is turned away for being too small and the loader
			// goes on to the offsets.
			put32(bytes, 12, 3 + rng() % 8);
		}
		install(bytes);
		kestrin::test::WarningCapture capture;
		// The test asks for more than survival: each file must be rejected with one warning. A
		// random 32-bit offset hardly ever lands within 400 bytes, but a new seed or size makes
		// new files, for which this has to hold again.
		EXPECT_EQ(u32(decode({0x82, 0xA0, 'a'}, Common::kWindows932)), U"\uFFFDa");
		EXPECT_EQ(capture.warnings().size(), 1u);
	}
}

} // namespace
