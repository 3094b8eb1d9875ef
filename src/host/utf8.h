// UTF-8 helpers of the host layer: a strict validity test, a lenient decoder
// that turns each ill-formed sequence into U+FFFD (as the host converters of
// the masking do), the encoder back, and a locale-independent upper-case
// mapping for comparing folder names without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace kestrin {

bool isValidUtf8(std::string_view text);

// Each maximal ill-formed subpart becomes one U+FFFD.
std::u32string decodeUtf8Lenient(std::string_view text);

std::string encodeUtf8(std::u32string_view text);

// Simple upper-case mapping of the Latin, Greek and Cyrillic letters; every
// other code point maps to itself.
char32_t foldUpper(char32_t c);

}  // namespace kestrin
