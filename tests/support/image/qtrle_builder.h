// Builds QuickTime Animation frames for the line depths (2 to 32 bits): a
// header with an optional line range, then lines of a skip byte and codes
// (skip, run, literal) closed by the end-of-line code. A line may leave out
// its end code to make a truncated frame.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/image/bmp_builder.h"

namespace kestrin::test {

struct QtrleCode {
	std::int8_t code = -1;  // 0 skip, negative run, positive literal
	Bytes bytes;            // the skip count, the run's group, or the literal groups

	static QtrleCode skip(std::uint8_t n) { return {0, {n}}; }
	static QtrleCode run(int count, Bytes group) { return {static_cast<std::int8_t>(-count), std::move(group)}; }
	static QtrleCode literal(int groups, Bytes data) { return {static_cast<std::int8_t>(groups), std::move(data)}; }
};

struct QtrleLine {
	std::uint8_t skip = 1;
	std::vector<QtrleCode> codes;
	bool endOfLine = true;
};

struct QtrleFrameSpec {
	std::optional<std::uint16_t> startLine;  // with a line count: header bit 3 and the range
	std::uint16_t lineCount = 0;
	std::vector<QtrleLine> lines;

	Bytes build() const;
};

} // namespace kestrin::test
