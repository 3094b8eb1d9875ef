// Common::String's text operations and the free byte-string helpers of the
// core library: prefix and suffix tests, case-insensitive comparison, the
// wildcard matcher used to list archive members, printf-style formatting,
// line rewriting, path components, tags, printable escapes and
// percent-encoding.
#include "common/str.h"

#include "common/util.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Common {

// ---- assignment and concatenation ----

String &String::operator=(const char *str) {
	assign(str);
	return *this;
}

String &String::operator=(const String &str) {
	assign(str);
	return *this;
}

String &String::operator=(String &&str) noexcept {
	// A named parameter is an lvalue, so without this cast overload resolution would treat the
	// argument as in the copy assignment above.
	assign(static_cast<BaseString<char> &&>(str));
	return *this;
}

String &String::operator=(char c) {
	clear();
	append(1, c);
	return *this;
}

String &String::operator+=(const char *str) {
	append(str);
	return *this;
}

String &String::operator+=(const String &str) {
	append(str);
	return *this;
}

String &String::operator+=(char c) {
	append(1, c);
	return *this;
}

String operator+(const String &x, const String &y) {
	String temp(x);
	temp += y;
	return temp;
}

String operator+(const char *x, const String &y) {
	String temp(x);
	temp += y;
	return temp;
}

String operator+(const String &x, const char *y) {
	String temp(x);
	temp += y;
	return temp;
}

String operator+(char x, const String &y) {
	// String(char) is empty for NUL, so a NUL on the left adds nothing.
	String temp(x);
	temp += y;
	return temp;
}

String operator+(const String &x, char y) {
	String temp(x);
	temp += y;
	return temp;
}

bool operator==(const char *x, const String &y) {
	return y.equals(x);
}

bool operator!=(const char *x, const String &y) {
	return !y.equals(x);
}

// ---- prefix, suffix, comparison ----

bool String::hasPrefix(const char *x) const {
	assert(x != nullptr);
	const char *y = c_str();
	// No length check is needed: if this string ends first, its terminator differs from the
	// nonzero *x and stops the loop. An empty x is a prefix of everything.
	while (*x && *x == *y) {
		++x;
		++y;
	}
	return *x == 0;
}

bool String::hasPrefixIgnoreCase(const char *x) const {
	assert(x != nullptr);
	const char *y = c_str();
	// tolower is undefined for negative values other than EOF, hence the casts for bytes above
	// 0x7F.
	while (*x && tolower((unsigned char)*x) == tolower((unsigned char)*y)) {
		++x;
		++y;
	}
	return *x == 0;
}

bool String::hasSuffix(const char *x) const {
	assert(x != nullptr);
	const size_t len = strlen(x);
	// This test must come before the subtraction below, which would otherwise point in front of
	// the buffer.
	if (len > _size)
		return false;
	return memcmp(_str + _size - len, x, len) == 0;
}

bool String::hasSuffixIgnoreCase(const char *x) const {
	assert(x != nullptr);
	const size_t len = strlen(x);
	if (len > _size)
		return false;
	const char *y = _str + _size - len;
	for (size_t i = 0; i < len; ++i)
		if (tolower((unsigned char)x[i]) != tolower((unsigned char)y[i]))
			return false;
	return true;
}

bool String::contains(const char *x) const {
	assert(x != nullptr);
	return strstr(c_str(), x) != nullptr;
}

int String::compareToIgnoreCase(const char *x) const {
	assert(x != nullptr);
	return veltra_stricmp(c_str(), x);
}

int String::compareDictionary(const char *x) const {
	assert(x != nullptr);
	return veltra_compareDictionary(c_str(), x);
}

bool String::matchString(const char *pat, bool ignoreCase, const char *wildcardExclusions) const {
	// The qualifier is required, since inside the class the member's own name hides the free
	// function.
	return Common::matchString(c_str(), pat, ignoreCase, wildcardExclusions);
}

bool String::matchString(const String &pat, bool ignoreCase, const char *wildcardExclusions) const {
	return Common::matchString(c_str(), pat.c_str(), ignoreCase, wildcardExclusions);
}

String String::substr(size_t pos, size_t len) const {
	if (pos >= _size)
		return String();
	if (len == npos || len == (size_t)-1)
		return String(_str + pos);
	// The first test guarantees pos < _size, so the subtraction cannot wrap. Asking for 10
	// characters from position 3 of a 5-character string yields 2.
	return String(_str + pos, (uint32)MIN((size_t)_size - pos, len));
}

// ---- formatting ----

String String::format(const char *fmt, ...) {
	va_list va;
	va_start(va, fmt);
	String output = vformat(fmt, va);
	va_end(va);
	return output;
}

// Formats into the inline buffer first and moves to larger storage only when the reported length
// demands it. Each vsnprintf pass consumes its argument list, so every attempt works on a fresh
// va_copy and the caller's args stays usable.
String String::vformat(const char *fmt, va_list args) {
	String output;
	assert(output.isStorageIntern());

	va_list va;
	va_copy(va, args);
	int len = vsnprintf(output._str, _builtinCapacity, fmt, va);
	va_end(va);

	if (len < 0 || len == (int)_builtinCapacity - 1) {
		// A C library that answers -1 for a short buffer, or a result that
		// filled the inline buffer exactly: grow and retry. A standard one
		// also answers -1 for an encoding error, which no size cures, so the
		// growth stops at a bound and the result is then empty.
		const uint32 kGiveUpSize = 1u << 24;
		uint32 size = _builtinCapacity;
		do {
			size *= 2;
			output.ensureCapacity(size - 1, false);
			assert(!output.isStorageIntern());
			// The capacity really obtained is read back because it may exceed the request. _extern
			// is meaningful only once storage has left the inline buffer, which the assert checks.
			size = output._extern._capacity;
			va_copy(va, args);
			len = vsnprintf(output._str, size, fmt, va);
			va_end(va);
			if (len < 0 && size >= kGiveUpSize) {
				output.clear();
				return output;
			}
		} while (len < 0 || len >= (int)size - 1);
	} else if (len >= (int)_builtinCapacity) {
		// Here the library reported the full length, so one exact allocation suffices; the extra
		// byte passed below is for the terminator.
		output.ensureCapacity((uint32)len, false);
		va_copy(va, args);
		const int len2 = vsnprintf(output._str, (size_t)len + 1, fmt, va);
		va_end(va);
		assert(len == len2);
		(void)len2;
	}
	// vsnprintf wrote straight into the buffer, terminator included, so only the length is still
	// to be recorded.
	output._size = (uint32)len;
	return output;
}

// Calls func once per line, without the line feed, and joins the results with the line feeds put
// back. The text after the last line feed is always passed too, even when empty: "a\n" leads to
// calls for "a" and "", and an empty string to a single call. Each call gets its own copy of args,
// because reading a va_list uses it up.
String String::forEachLine(String (*func)(const String, va_list args), ...) const {
	String result;
	uint32 index = 0;
	uint32 prevIndex = 0;
	va_list args, copy;
	va_start(args, func);

	while ((index = find('\n', index)) != npos) {
		const String textLine = substr(prevIndex, index - prevIndex);
		va_copy(copy, args);
		result += (*func)(textLine, copy);
		va_end(copy);
		result += '\n';
		// Both indices step past the line feed, so the next search cannot find the same one again.
		prevIndex = ++index;
	}
	const String textLine = substr(prevIndex);
	va_copy(copy, args);
	result += (*func)(textLine, copy);
	va_end(copy);

	va_end(args);
	return result;
}

// ---- free functions ----

bool matchString(const char *str, const char *pat, bool ignoreCase, const char *wildcardExclusions) {
	assert(str);
	assert(pat);

	// The one restart point: the pattern after the latest '*' and the text
	// where that star's run began.
	const char *restartPat = nullptr;
	const char *restartStr = nullptr;
	const bool haveExclusions = wildcardExclusions && *wildcardExclusions;
	bool escaped = false;

	for (;;) {
		// A star may not run across an excluded character, so reaching one drops the restart
		// point. With "/" excluded, "*.txt" fails on "dir/a.txt": the star's run grows up to the
		// slash, the restart point is cleared, and '.' against '/' has nothing to fall back on.
		if (haveExclusions && (*str == 0 || strchr(wildcardExclusions, *str))) {
			restartPat = nullptr;
			restartStr = nullptr;
			if (*pat == '?')
				return false;
		}

		const char c = *pat;
		// The star first matches nothing, and later literal mismatches lengthen its run.
		// Remembering the latest star is enough, since it can absorb whatever an earlier one
		// could. A trailing star ends the match at once only without exclusions; otherwise the
		// remaining text must still be scanned for them.
		if (c == '*') {
			++pat;
			if (*str) {
				restartPat = pat;
				restartStr = str;
			} else {
				restartPat = nullptr;
				restartStr = nullptr;
			}
			if (!*pat && !haveExclusions)
				return true;
		} else if (c == '\\' && !escaped) {
			++pat;
		} else if (c == '#' && !escaped) {
			if (!isDigit((unsigned char)*str))
				return false;
			++pat;
			++str;
		} else if (c == '?') {
			if (!*str)
				return false;
			++pat;
			++str;
		} else {
			const bool same = ignoreCase ? tolower((unsigned char)c) == tolower((unsigned char)*str) : c == *str;
			if (same) {
				if (!*str)
					return !*pat;
				++pat;
				++str;
			} else {
				// Retry the pattern after the star with its run one character longer. For "*ab" on
				// "aab", 'b' fails against the second 'a', the run grows to one character, and
				// "ab" then matches. If the run reaches the end of the text, only an exhausted
				// pattern succeeds.
				if (!restartPat)
					return false;
				pat = restartPat;
				str = ++restartStr;
				if (!*str)
					return !*pat;
			}
		}

		// An escape lasts for exactly one pattern character. It affects '#' and the backslash; '*'
		// and '?' are tested without regard to it.
		escaped = (c == '\\' && !escaped);
	}
}

namespace {

// Finds the last component of path, trailing separators ignored: [first, last),
// and false when there is none.
bool findLastPathComponent(const String &path, const char sep, const char *&first, const char *&last) {
	const char *str = path.c_str();
	last = str + path.size();

	while (last > str && *(last - 1) == sep)
		--last;
	// Empty paths and paths made only of separators end here, leaving first unset, so callers must
	// check the result before using it.
	if (last == str)
		return false;

	first = last - 1;
	while (first > str && *(first - 1) != sep)
		--first;
	return true;
}

} // End of anonymous namespace

String lastPathComponent(const String &path, const char sep) {
	const char *first, *last;
	if (!findLastPathComponent(path, sep, first, last))
		return String();
	return String(first, last);
}

// Keeps the separator in front of the last component but drops trailing ones: "a/b//" gives "a/",
// while lastPathComponent gives "b". A path with a single component gives an empty string.
String firstPathComponents(const String &path, const char sep) {
	const char *first, *last;
	if (!findLastPathComponent(path, sep, first, last))
		return String();
	return String(path.c_str(), first);
}

// Replaces the first occurrence only, and leaves source unchanged when what does not occur.
void replace(String &source, const String &what, const String &with) {
	// An empty what goes in front even of an empty source, where find reports nothing.
	if (what.empty()) {
		source.insertString(with, 0);
		return;
	}
	const uint32 index = source.find(what);
	if (index == String::npos)
		return;
	source.replace(index, what.size(), with);
}

// Goes from the most significant byte down, so 0x41424300 becomes "ABC.", or "ABC\000" with octal
// set.
String tag2string(uint32 tag, bool octal) {
	String res;
	for (int i = 3; i >= 0; --i) {
		const unsigned char b = (unsigned char)((tag >> (8 * i)) & 0xFF);
		if (isPrint(b))
			res += (char)b;
		else if (octal)
			res += String::format("\\%03o", b);
		else
			res += '.';
	}
	return res;
}

// The letter of a control byte's escape, or 0 when it is written in hexadecimal.
static char controlEscapeLetter(unsigned char c) {
	switch (c) {
	case 7: return 'a';
	case 8: return 'b';
	case 9: return 't';
	case 11: return 'v';
	case 12: return 'f';
	case 13: return 'r';
	case 27: return 'e';
	default: return 0;
	}
}

String toPrintable(const String &in, bool keepLineFeeds) {
	String res;
	// Stops at the first NUL, unlike percentEncodeString, which goes by size.
	for (const char *p = in.c_str(); *p; ++p) {
		// With a signed char, bytes from 0x80 up would be negative and fall into the
		// control-character branch.
		const unsigned char c = (unsigned char)*p;
		if (c == '\n') {
			if (keepLineFeeds)
				res += '\n';
			else
				res += "\\n";
		} else if (c < 0x20) {
			res += '\\';
			// Byte 9 becomes \t and byte 27 \e, while byte 1 has no letter and becomes \x01.
			const char letter = controlEscapeLetter(c);
			if (letter)
				res += letter;
			else
				res += String::format("x%02x", c);
		} else if (c == '"' || c == '\'' || c == '\\') {
			res += '\\';
			res += (char)c;
		} else if (c >= 0x7F) {
			res += String::format("\\x%02x", c);
		} else {
			res += (char)c;
		}
	}
	return res;
}

// Works byte by byte, so a multi-byte character yields several escapes. The percent sign is
// escaped as well: a space becomes "%20", and encoding that again gives "%2520".
String percentEncodeString(const String &src) {
	String res;
	for (uint32 i = 0; i < src.size(); ++i) {
		const unsigned char c = (unsigned char)src.c_str()[i];
		// Explicit ranges keep the result independent of the C locale, which isalnum would not.
		if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
		    c == '-' || c == '.' || c == '_' || c == '~')
			res += (char)c;
		else
			res += String::format("%%%02X", c);
	}
	return res;
}

template<>
void unknownKeyError(String key) {
	error("Unknown key \"%s\"", key.c_str());
}

} // namespace Common
