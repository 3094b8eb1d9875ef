// Common::String, the core library's byte string: a BaseString<char> (see
// common/str-base.h) plus the operations that treat its bytes as text:
// prefix and suffix tests, case-insensitive comparison, wildcard matching,
// printf-style formatting, line rewriting and free helpers for path
// components, tags, printable escapes and percent-encoding. Paths, archives,
// messages and the game-data layer all build on it.
#ifndef COMMON_STR_H
#define COMMON_STR_H

#include "common/fatal.h"
#include "common/str-base.h"
#include "common/str-enc.h"
#include "common/types.h"

#include <cstdarg>

namespace Common {

class U32String;

class String : public BaseString<char> {
	friend class U32String;

public:
	typedef unsigned char unsigned_type;

	String() : BaseString<char>() {}
	String(const char *str) : BaseString<char>(str) {}
	String(const char *str, uint32 len) : BaseString<char>(str, len) {}
	String(const char *beginP, const char *endP) : BaseString<char>(beginP, endP) {}
	String(const String &str) : BaseString<char>(str) {}
	String(String &&str) noexcept : BaseString<char>(static_cast<BaseString<char> &&>(str)) {}
	explicit String(char c) : BaseString<char>(c) {}
	String(uint32 n, char c) : BaseString<char>(n, c) {}
	// Encodes the Unicode text in page, with '?' for characters the page lacks.
	explicit String(const U32String &str, CodePage page = kUtf8);

	String &operator=(const char *str);
	String &operator=(const String &str);
	String &operator=(String &&str) noexcept;
	// Gives a one-character string even for NUL (with the NUL warning).
	String &operator=(char c);

	String &operator+=(const char *str);
	String &operator+=(const String &str);
	String &operator+=(char c);

	using BaseString<char>::operator==;
	using BaseString<char>::operator!=;
	// Exact matches, so that C++20's reversed candidates of the base
	// operators cannot tie with them.
	bool operator==(const String &x) const { return equals(x); }
	bool operator!=(const String &x) const { return !equals(x); }
	using BaseString<char>::operator<;
	using BaseString<char>::operator<=;
	using BaseString<char>::operator>;
	using BaseString<char>::operator>=;

	bool hasPrefix(const String &x) const { return hasPrefix(x.c_str()); }
	bool hasPrefix(const char *x) const;
	bool hasPrefixIgnoreCase(const String &x) const { return hasPrefixIgnoreCase(x.c_str()); }
	bool hasPrefixIgnoreCase(const char *x) const;
	bool hasSuffix(const String &x) const { return hasSuffix(x.c_str()); }
	bool hasSuffix(const char *x) const;
	bool hasSuffixIgnoreCase(const String &x) const { return hasSuffixIgnoreCase(x.c_str()); }
	bool hasSuffixIgnoreCase(const char *x) const;

	// An empty x is always contained (unlike the template's string form).
	bool contains(const String &x) const { return contains(x.c_str()); }
	bool contains(const char *x) const;
	bool contains(char x) const { return BaseString<char>::contains(x); }

	int compareToIgnoreCase(const String &x) const { return compareToIgnoreCase(x.c_str()); }
	int compareToIgnoreCase(const char *x) const;
	bool equalsIgnoreCase(const String &x) const { return compareToIgnoreCase(x) == 0; }
	bool equalsIgnoreCase(const char *x) const { return compareToIgnoreCase(x) == 0; }
	int compareDictionary(const String &x) const { return compareDictionary(x.c_str()); }
	int compareDictionary(const char *x) const;

	// Whole-text glob match: '*' any run, '?' one character, '#' one digit,
	// backslash escapes '#' and itself; no wildcard matches a character of
	// wildcardExclusions.
	bool matchString(const char *pat, bool ignoreCase = false, const char *wildcardExclusions = nullptr) const;
	bool matchString(const String &pat, bool ignoreCase = false, const char *wildcardExclusions = nullptr) const;

	String substr(size_t pos = 0, size_t len = npos) const;

	// The text rewritten line by line: func receives each line without its line
	// feed and its own copy of the variable arguments.
	String forEachLine(String (*func)(const String, va_list args), ...) const;

	static String format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
	static String vformat(const char *fmt, va_list args) __attribute__((format(printf, 1, 0)));

	// The whole length decoded into code points; an invalid page is fatal.
	U32String decode(CodePage page = kUtf8) const;

protected:
	void encodeUTF8(const U32String &src);
	void encodeOneByte(const U32String &src, CodePage page, bool transliterate, char invalidCharReplacement);
	bool encodeInternal(const U32String &src, CodePage page, char invalidCharReplacement);
	bool translitChar(char32_t c, char invalidCharReplacement);
};

String operator+(const String &x, const String &y);
String operator+(const char *x, const String &y);
String operator+(const String &x, const char *y);
String operator+(const String &x, char y);
String operator+(char x, const String &y);

bool operator==(const char *x, const String &y);
bool operator!=(const char *x, const String &y);

// Glob match of str against pattern; see String::matchString.
bool matchString(const char *str, const char *pat, bool ignoreCase = false, const char *wildcardExclusions = nullptr);

// "a/b/" with '/' gives "b"; "abc" gives "abc"; trailing separators are skipped.
String lastPathComponent(const String &path, const char sep);
// Everything before the last component, its preceding separator included.
String firstPathComponents(const String &path, const char sep);

// Replaces the first occurrence of what by with; an empty what inserts at the front.
void replace(String &source, const String &what, const String &with);

// The four bytes of a tag, most significant first; unprintable bytes as '.'
// or, with octal, as a backslash and three octal digits.
String tag2string(uint32 tag, bool octal = false);

// Control characters, quotes, backslashes and bytes from 0x7F as backslash escapes.
String toPrintable(const String &s, bool keepLineFeeds = false);

// RFC 3986 percent-encoding of every byte outside the unreserved set.
String percentEncodeString(const String &s);

// Missing String keys of hash-map lookups are reported with their characters.
template<>
[[noreturn]] void unknownKeyError(String key);

} // namespace Common

#endif
