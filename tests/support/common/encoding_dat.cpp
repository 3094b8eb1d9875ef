// The "encoding.dat" writer: explicit little-endian fields, tables packed one after
// the other behind the offset list.
#include "support/common/encoding_dat.h"

namespace kestrin::test {

namespace {

// Builds the file in memory: a 16-byte header, one offset per table, then the tables. `bytes`
// takes the offsets from `tableOffset`, so both must follow the same layout.
const uint32_t kColumns[5] = {192, 178, 157, 188, 190};

void put32(std::vector<uint8_t> &out, uint32_t v) {
	for (int i = 0; i < 4; i++)
		out.push_back((uint8_t)(v >> (8 * i)));
}

void put16(std::vector<uint8_t> &out, uint16_t v) {
	out.push_back((uint8_t)(v & 0xFF));
	out.push_back((uint8_t)(v >> 8));
}

} // namespace

const uint32_t EncodingDat::kEntries[5] = {47 * 192, 126 * 178, 89 * 157, 80 * 188, 126 * 190};

EncodingDat::EncodingDat() {
	for (int k = 0; k < 5; k++)
		forward[k].assign(kEntries[k], 0);
}

// `at` throws beyond the table's end, but a column past the row's width lands in a later row.
// Windows-949 row 2, column 3 is entry 2 × 178 + 3 = 359.
void EncodingDat::set(Table table, uint32_t row, uint32_t column, uint16_t codePoint) {
	forward[table].at(row * kColumns[table] + column) = codePoint;
}

uint32_t EncodingDat::tableOffset(int k) const {
	// With six tables the first starts at 40 and the second at 40 + 2 × 9,024 = 18,088.
	uint32_t offset = 16 + 4 * (uint32_t)tables;
	for (int i = 0; i < k && i < 5; i++)
		offset += 2 * (uint32_t)forward[i].size();
	return offset;
}

std::vector<uint8_t> EncodingDat::bytes() const {
	std::vector<uint8_t> out(tag1, tag1 + 4);
	out.insert(out.end(), tag2, tag2 + 4);
	put32(out, version);
	// The override changes this field alone; the offsets and tables still follow `tables`.
	put32(out, (uint32_t)(overrideCount ? countOverride : tables));
	for (int k = 0; k < tables; k++)
		put32(out, tableOffset(k));
	for (int k = 0; k < tables && k < 5; k++)
		for (uint16_t v : forward[k])
			put16(out, v);
	if (tables > 5) {
		put32(out, (uint32_t)traditionalToSimplified.size());
		for (const auto &pair : traditionalToSimplified) {
			put16(out, pair.first);
			put16(out, pair.second);
		}
	}
	return out;
}

} // namespace kestrin::test
