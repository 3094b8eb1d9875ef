// Common::U32String's own operations: construction and assignment, concatenation,
// substrings, Unicode formatting and printable escapes. The byte and UTF-16 conversions
// are in str-enc.cpp beside the code-page tables.

#include "common/ustr.h"

#include <cstring>

#include "common/fatal.h"
#include "common/str.h"

namespace Common {

// Turns byte text into code points and builds new text from them, over the storage that BaseString
// manages. The byte constructors and assignments go through decodeInternal, while the char32_t
// forms use the base's assign and append. Both format functions pack their arguments into a
// va_list for vformat, which converts numbers in a small local buffer and appends each piece to
// its output. A null pointer given to this first constructor leaves the string empty.
U32String::U32String(const char *str, CodePage page) : BaseString<char32_t>() {
	if (str)
		decodeInternal(str, (uint32)strlen(str), page);
}

U32String::U32String(const char *str, uint32 len, CodePage page) : BaseString<char32_t>() {
	decodeInternal(str, len, page);
}

U32String::U32String(const char *beginP, const char *endP, CodePage page) : BaseString<char32_t>() {
	assert(endP >= beginP);
	decodeInternal(beginP, (uint32)(endP - beginP), page);
}

U32String::U32String(const String &str, CodePage page) : BaseString<char32_t>() {
	decodeInternal(str.c_str(), str.size(), page);
}

U32String &U32String::operator=(const U32String &str) {
	assign(str);
	return *this;
}

U32String &U32String::operator=(U32String &&str) {
	// Inside the function str is an lvalue, so without the cast assign would take the copying
	// overload.
	assign(static_cast<BaseString<char32_t> &&>(str));
	return *this;
}

U32String &U32String::operator=(const char32_t *str) {
	assign(str);
	return *this;
}

U32String &U32String::operator=(char32_t c) {
	assign(1, c);
	return *this;
}

U32String &U32String::operator=(const String &str) {
	decodeInternal(str.c_str(), str.size(), kUtf8);
	return *this;
}

U32String &U32String::operator=(const char *str) {
	// Null is refused here, though the constructor from the same type accepts it.
	assert(str);
	decodeInternal(str, (uint32)strlen(str), kUtf8);
	return *this;
}

U32String &U32String::operator+=(const char32_t *str) {
	append(str);
	return *this;
}

U32String &U32String::operator+=(const U32String &str) {
	append(str);
	return *this;
}

U32String &U32String::operator+=(char32_t c) {
	append(1, c);
	return *this;
}

U32String U32String::substr(size_t pos, size_t len) const {
	if (pos >= _size)
		return U32String();
	if (len == npos || len >= 0xFFFFFFFFu)
		return U32String(_str + pos);
	// pos is below _size here, so the subtraction cannot wrap. For "abcde" with pos 3 and len 10,
	// the smaller of 2 and 10 gives "de".
	return U32String(_str + pos, (uint32)MIN((size_t)(_size - pos), len));
}

U32String operator+(const U32String &x, const U32String &y) {
	U32String temp(x);
	temp += y;
	return temp;
}

U32String operator+(const U32String &x, char32_t y) {
	U32String temp(x);
	temp += y;
	return temp;
}

U32String U32String::format(const char *fmt, ...) {
	U32String output;
	U32String fmtU32(fmt, kUtf8);

	va_list va;
	va_start(va, fmt);
	vformat(fmtU32.c_str(), fmtU32.c_str() + fmtU32.size(), output, va);
	va_end(va);

	return output;
}

// fmt is a pointer because va_start must not name a parameter of reference type; it may not be
// null.
U32String U32String::formatInternal(const U32String *fmt, ...) {
	U32String output;

	va_list va;
	va_start(va, fmt);
	vformat(fmt->c_str(), fmt->c_str() + fmt->size(), output, va);
	va_end(va);

	return output;
}

// Appends to output, so the returned size includes text that was there before. Just one character
// after '%' is read as the conversion: "%5d" warns at '5', takes no argument and then copies the
// 'd' as text.
int U32String::vformat(const char32_t *fmt, const char32_t *fmtEnd, U32String &output, va_list args) {
	// Room for the longest number, "-2147483648": 11 characters and the terminator.
	char32_t buffer[12];

	for (; fmt < fmtEnd; fmt++) {
		if (*fmt != '%') {
			output += *fmt;
			continue;
		}

		fmt++;
		if (fmt >= fmtEnd) {
			// A '%' at the very end has nothing to convert.
			warning("Unexpected formatting type for U32String::Format.");
			break;
		}

		switch (*fmt) {
		case '%':
			output += (char32_t)'%';
			break;
		case 'S':
			output += va_arg(args, const char32_t *);
			break;
		case 'c':
			output += (char32_t)va_arg(args, int);
			break;
		case 'd':
		case 'i':
			output += ustr_helper_itoa(va_arg(args, int), buffer, 10);
			break;
		case 'u':
			output += ustr_helper_uitoa(va_arg(args, uint), buffer, 10);
			break;
		case 's':
			// A null pointer adds nothing, since the decoding constructor turns it into an empty
			// string.
			output += U32String(va_arg(args, const char *), kUtf8);
			break;
		default:
			warning("Unexpected formatting type for U32String::Format.");
			break;
		}
	}

	return (int)output.size();
}

char32_t *U32String::ustr_helper_itoa(int n, char32_t *buf, uint radix) {
	if (n < 0) {
		buf[0] = '-';
		// The magnitude as unsigned, so the most negative value works too.
		ustr_helper_uitoa(0u - (uint)n, buf + 1, radix);
		// Returns buf and not the helper's buf + 1, so that the sign is included.
		return buf;
	}
	return ustr_helper_uitoa((uint)n, buf, radix);
}

// Writes the digits lowest first and then reverses them in place: 305 in radix 10 is stored as 5,
// 0, 3 and turned round. Zero is handled apart because the loop would write no digit for it.
char32_t *U32String::ustr_helper_uitoa(uint n, char32_t *buf, uint radix) {
	if (n == 0) {
		buf[0] = '0';
		buf[1] = 0;
		return buf;
	}

	char32_t *p = buf;
	while (n > 0) {
		*p++ = (char32_t)('0' + n % radix);
		n /= radix;
	}
	*p = 0;

	for (char32_t *a = buf, *b = p - 1; a < b; a++, b--) {
		char32_t t = *a;
		*a = *b;
		*b = t;
	}
	return buf;
}

U32String convertToU32String(const char *str, CodePage page) {
	return String(str).decode(page);
}

U32String convertUtf8ToUtf32(const String &str) {
	return str.decode(kUtf8);
}

String convertFromU32String(const U32String &str, CodePage page) {
	return str.encode(page);
}

String convertUtf32ToUtf8(const U32String &str) {
	return str.encode(kUtf8);
}

// Stops at the first zero code point, so text after an embedded zero is left out. Line feeds are
// tested first, since the switch below would turn one into \x0a whatever keepLineFeeds says.
U32String toPrintable(const U32String &in, bool keepLineFeeds) {
	U32String res;

	for (const char32_t *p = in.c_str(); *p; p++) {
		char32_t c = *p;
		if (c == '\n') {
			if (keepLineFeeds)
				res += c;
			else
				res += U"\\n";
			continue;
		}
		if (c == '\'' || c == '"' || c == '\\') {
			res += (char32_t)'\\';
			res += c;
			continue;
		}
		if (c >= 0x20) {
			res += c;
			continue;
		}

		res += (char32_t)'\\';
		switch (c) {
		case 7:
			res += (char32_t)'a';
			break;
		case 8:
			res += (char32_t)'b';
			break;
		case 9:
			res += (char32_t)'t';
			break;
		case 11:
			res += (char32_t)'v';
			break;
		case 12:
			res += (char32_t)'f';
			break;
		case 13:
			res += (char32_t)'r';
			break;
		case 27:
			res += (char32_t)'e';
			break;
		default:
			// c is below 0x20 here, so two hex digits suffice: 1 becomes \x01.
			res += String::format("x%02x", (uint)c).decode(kUtf8);
			break;
		}
	}
	return res;
}

} // End of namespace Common
