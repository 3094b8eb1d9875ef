// Writes "encoding.dat", the optional file with the double-byte code-page tables. The
// defaults give a valid file with all six tables (five forward tables of zeros and an
// empty Traditional-to-Simplified list); a test sets the cells it needs, then changes a
// header field or truncates the bytes when it is about a broken file.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kestrin::test {

struct EncodingDat {
	// File-table order: Windows-932, Windows-949, Windows-950, Johab, Windows-936.
	enum Table { kWindows932 = 0, kWindows949 = 1, kWindows950 = 2, kJohab = 3, kWindows936 = 4 };

	// Entries of each forward table (rows x columns).
	static const uint32_t kEntries[5];

	char tag1[4] = {'E', 'L', 'T', 'R'};
	char tag2[4] = {'E', 'N', 'C', 'D'};
	uint32_t version = 0;
	// Number of tables written, 3 to 6; also the header's count unless countOverride is set.
	int tables = 6;
	bool overrideCount = false;
	int32_t countOverride = 0;

	std::vector<uint16_t> forward[5];
	std::vector<std::pair<uint16_t, uint16_t>> traditionalToSimplified;

	EncodingDat();

	// Sets the cell of a forward table at (row, column).
	void set(Table table, uint32_t row, uint32_t column, uint16_t codePoint);

	// The file: header, offsets, then the tables in index order.
	std::vector<uint8_t> bytes() const;
	// Offset at which table k starts in bytes().
	uint32_t tableOffset(int k) const;
};

} // namespace kestrin::test
