// Small converters between the core library's strings and standard containers,
// so that tests of text conversions can compare whole results and print them
// readably when they differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/str.h"
#include "common/ustr.h"

namespace kestrin::test {

// The code points of s, NULs included.
inline std::u32string u32(const Common::U32String &s) {
	return std::u32string(s.c_str(), s.size());
}

// A U32String of the given code points, NULs included.
inline Common::U32String ustr(const std::u32string &s) {
	return Common::U32String(s.data(), (uint32)s.size());
}

// The text of s, NULs included.
inline std::string str(const Common::String &s) {
	return std::string(s.c_str(), s.size());
}

// The bytes of s.
inline std::vector<uint8_t> bytesOf(const Common::String &s) {
	return std::vector<uint8_t>(s.c_str(), s.c_str() + s.size());
}

// bytes decoded in the given code page.
inline Common::U32String decode(const std::vector<uint8_t> &bytes, Common::CodePage page) {
	return Common::U32String((const char *)bytes.data(), (uint32)bytes.size(), page);
}

} // namespace kestrin::test
