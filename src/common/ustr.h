// Common::U32String, the core library's Unicode string: a BaseString of code points
// with its own decoding constructors, formatting and UTF-16 conversions. Text drawing,
// punycode and paths use it; the conversions to and from bytes live in str-enc.cpp.

#ifndef COMMON_USTR_H
#define COMMON_USTR_H

#include <cstdarg>

#include "common/str-base.h"
#include "common/str-enc.h"
#include "common/types.h"

namespace Common {

class String;

class U32String : public BaseString<char32_t> {
	friend class String;

public:
	typedef uint32 unsigned32Char;

	U32String() : BaseString<char32_t>() {}
	U32String(const char32_t *str) : BaseString<char32_t>(str) {}
	U32String(const char32_t *str, uint32 len) : BaseString<char32_t>(str, len) {}
	U32String(const U32String &str) : BaseString<char32_t>(str) {}
	U32String(U32String &&str) : BaseString<char32_t>(static_cast<BaseString<char32_t> &&>(str)) {}

	// Decoding constructors: the bytes are taken in the given code page.
	explicit U32String(const char *str, CodePage page = kUtf8);
	U32String(const char *str, uint32 len, CodePage page = kUtf8);
	U32String(const char *beginP, const char *endP, CodePage page = kUtf8);
	U32String(const String &str, CodePage page = kUtf8);

	U32String &operator=(const U32String &str);
	U32String &operator=(U32String &&str);
	U32String &operator=(const char32_t *str);
	U32String &operator=(char32_t c);
	// Both byte forms are taken as UTF-8.
	U32String &operator=(const String &str);
	U32String &operator=(const char *str);

	U32String &operator+=(const char32_t *str);
	U32String &operator+=(const U32String &str);
	U32String &operator+=(char32_t c);

	using BaseString<char32_t>::operator==;
	using BaseString<char32_t>::operator!=;
	// Exact matches, so that C++20's reversed candidates of the base
	// operators cannot tie with them.
	bool operator==(const U32String &x) const { return equals(x); }
	bool operator!=(const U32String &x) const { return !equals(x); }

	U32String substr(size_t pos = 0, size_t len = npos) const;

	// The text in page, with '?' for every character the page lacks.
	String encode(CodePage page = kUtf8) const;
	// Appends the encoding to out; true when some character had to be replaced.
	bool encode(String &out, CodePage page, char invalidCharReplacement) const;

	static U32String format(const char *fmt, ...);
	static U32String formatInternal(const U32String *fmt, ...);
	// Conversions: %% %S (char32_t string) %c %d %i %u %s (UTF-8 bytes); no widths.
	static int vformat(const char32_t *fmt, const char32_t *fmtEnd, U32String &output, va_list args);

	// Digits are '0' plus the value, so radices up to 10; buf needs 12 elements for radix 10.
	static char32_t *ustr_helper_itoa(int n, char32_t *buf, uint radix);
	static char32_t *ustr_helper_uitoa(uint n, char32_t *buf, uint radix);

	static U32String decodeUTF16BE(const uint16 *start, uint32 len);
	static U32String decodeUTF16LE(const uint16 *start, uint32 len);
	static U32String decodeUTF16Native(const uint16 *start, uint32 len);

	// New arrays of 2 * size() + 1 units ending in a zero unit, freed with delete[];
	// len, when given, receives the number of units before the terminator.
	uint16 *encodeUTF16BE(uint *len = nullptr) const;
	uint16 *encodeUTF16LE(uint *len = nullptr) const;
	uint16 *encodeUTF16Native(uint *len = nullptr) const;

	// Traditional Chinese characters replaced by Simplified ones, from "encoding.dat".
	U32String transcodeChineseT2S() const;

private:
	void decodeInternal(const char *str, uint32 len, CodePage page);
	void decodeUTF8(const char *str, uint32 len);
	void decodeOneByte(const char *str, uint32 len, CodePage page);
	void decodeWindows932(const char *src, uint32 len);
	void decodeWindows936(const char *src, uint32 len);
	void decodeWindows949(const char *src, uint32 len);
	void decodeWindows950(const char *src, uint32 len);
	void decodeJohab(const char *src, uint32 len);
};

U32String operator+(const U32String &x, const U32String &y);
U32String operator+(const U32String &x, char32_t y);

U32String convertToU32String(const char *str, CodePage page = kUtf8);
U32String convertUtf8ToUtf32(const String &str);
String convertFromU32String(const U32String &str, CodePage page = kUtf8);
String convertUtf32ToUtf8(const U32String &str);

// Control characters as backslash escapes; quotes and backslashes escaped.
U32String toPrintable(const U32String &s, bool keepLineFeeds = false);

} // End of namespace Common

#endif
