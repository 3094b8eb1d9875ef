// C-string functions, character classes, fills, calendar arithmetic and the
// hex dump of the core library. Only the C locale matters here: case changes
// only for 'A'-'Z' and 'a'-'z', and bytes from 128 on belong to no class.
#include "common/util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/debug.h"
#include "common/fatal.h"
#include "common/str.h"
#include "common/system.h"

namespace {

// Changes only the 26 capitals and hands back any other value as it came, so results don't depend
// on the host's locale as std::tolower would.
inline int toLowerAscii(int c) {
	return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

} // namespace

namespace Common {

size_t strlcpy(char *dst, const char *src, size_t size) {
	if (!src)
		src = "";
	const size_t len = std::strlen(src);
	if (size > 0) {
		// One byte is kept for the terminator: "abcdef" into size 4 gives n = 3, leaves "abc" and
		// returns 6, which tells the caller about the cut.
		const size_t n = (len < size - 1) ? len : size - 1;
		std::memmove(dst, src, n);
		dst[n] = '\0';
	}
	return len;
}

size_t strlcat(char *dst, const char *src, size_t size) {
	if (!src)
		src = "";
	const size_t srcLen = std::strlen(src);
	// With size 0 dst is neither read nor written, so it may point to no usable storage.
	if (size == 0)
		return srcLen;
	// The search for dst's end is bounded by size, so an unterminated buffer is not read past its
	// end.
	const size_t dstLen = strnlen(dst, size);
	if (dstLen == size)
		return size + srcLen;
	// Here dstLen < size, so the subtraction can't wrap. With "ab" in dst, "cdef" to append and
	// size 5, room is 2: dst becomes "abcd" and 6 is returned.
	const size_t room = size - dstLen - 1;
	const size_t n = (srcLen < room) ? srcLen : room;
	std::memmove(dst + dstLen, src, n);
	dst[dstLen + n] = '\0';
	return dstLen + srcLen;
}

size_t strnlen(const char *src, size_t maxSize) {
	size_t n = 0;
	// The bound is tested before the byte is read; swapping the two would read src[maxSize].
	while (n < maxSize && src[n])
		++n;
	return n;
}

namespace {

// Shared by strcpy_s and strcat_s: src must fit into size bytes with its
// terminator, else it is cut and the cut reported under the caller's name.
void copyChecked(const char *name, char *dst, size_t size, const char *src) {
	// Callers must pass size >= 1, since size - 1 is used below. The length is taken before
	// anything is written, and memmove allows overlap, so strcat_s can append a string to itself.
	const size_t len = std::strlen(src);
	if (len < size) {
		std::memmove(dst, src, len + 1);
		return;
	}
	std::memmove(dst, src, size - 1);
	dst[size - 1] = '\0';
	warning("%s: truncating string", name);
}

// Reports only the first problem found. On false the caller returns at once, so a null src leaves
// dst as it was instead of emptying it.
bool checkArgs(const char *name, const char *dst, size_t size, const char *src) {
	if (!dst) {
		warning("%s: dst is nullptr", name);
		return false;
	}
	if (!src) {
		warning("%s: src is nullptr", name);
		return false;
	}
	if (size == 0) {
		warning("%s: size is zero", name);
		return false;
	}
	return true;
}

} // namespace

void strcpy_s(char *dst, size_t size, const char *src) {
	if (!checkArgs("strcpy_s", dst, size, src))
		return;
	if (dst == src)
		return;
	copyChecked("strcpy_s", dst, size, src);
}

void strcat_s(char *dst, size_t size, const char *src) {
	if (!checkArgs("strcat_s", dst, size, src))
		return;
	const size_t dstLen = strnlen(dst, size);
	if (dstLen == size) {
		warning("%s: dst is unterminated", "strcat_s");
		return;
	}
	// The remaining space starts at dst's terminator, which src's first character overwrites. It
	// is at least one byte because dstLen < size here.
	copyChecked("strcat_s", dst + dstLen, size - dstLen, src);
}

int vsprintf_s(char *dst, size_t size, const char *format, va_list args) {
	if (!dst) {
		warning("%s: dst is nullptr", "vsprintf_s");
		return 0;
	}
	if (size == 0) {
		warning("%s: size is zero", "vsprintf_s");
		return 0;
	}
	if (!format) {
		warning("%s: format is nullptr", "vsprintf_s");
		dst[0] = '\0';
		return 0;
	}
	// vsnprintf returns the length the full text would need, so n == size already means one
	// character was lost to the terminator.
	const int n = std::vsnprintf(dst, size, format, args);
	if (n < 0) {
		dst[0] = '\0';
		return 0;
	}
	if ((size_t)n >= size) {
		warning("%s: truncating string", "vsprintf_s");
		dst[size - 1] = '\0';
		// Returns what dst really holds, not the length wanted: ten characters formatted into size
		// 8 give 7. Callers can therefore advance a write position by the result.
		return (int)(size - 1);
	}
	return n;
}

int sprintf_s(char *dst, size_t size, const char *format, ...) {
	va_list args;
	va_start(args, format);
	const int n = vsprintf_s(dst, size, format, args);
	va_end(args);
	return n;
}

// Moves no characters; the result points into the caller's buffer. Memory from malloc must still
// be freed through the original pointer.
char *ltrim(char *t) {
	while (isSpace((unsigned char)*t))
		++t;
	return t;
}

char *rtrim(char *t) {
	size_t len = std::strlen(t);
	// The cast keeps bytes from 128 on from turning negative where char is signed. The len test
	// stops a string of nothing but spaces at its start.
	while (len > 0 && isSpace((unsigned char)t[len - 1]))
		t[--len] = '\0';
	return t;
}

char *trim(char *t) {
	return rtrim(ltrim(t));
}

bool isAscii(int c) { return c >= 0 && c <= 127; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLower(int c) { return c >= 'a' && c <= 'z'; }
bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool isAlpha(int c) { return isLower(c) || isUpper(c); }
bool isAlnum(int c) { return isAlpha(c) || isDigit(c); }
bool isXDigit(int c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// The range from '\t' to '\r' is the codes 9 to 13, which also takes in newline, vertical tab and
// form feed.
bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isPrint(int c) { return c >= 32 && c <= 126; }
bool isGraph(int c) { return c >= 33 && c <= 126; }
bool isPunct(int c) { return isGraph(c) && !isAlnum(c); }
bool isCntrl(int c) { return (c >= 0 && c <= 31) || c == 127; }
bool isBlank(int c) { return c == ' ' || c == '\t'; }

void hexdump(const byte *data, int len, int bytesPerLine, int startOffset) {
	// A bytesPerLine of 0 would make count 0 below, and the loop would not end; more than 32 would
	// outgrow the line size worked out below.
	assert(1 <= bytesPerLine && bytesPerLine <= 32);
	// One line holds at most "%06x: " (8), 32 × "xx " plus 8 group blanks,
	// " |", 32 characters and "|\n".
	char line[256];
	int offset = startOffset;
	while (len > 0) {
		// Twenty bytes at 16 per line give counts of 16 and 4; the second line is labelled 000010
		// and padded with blanks so that its character column lines up.
		const int count = (len < bytesPerLine) ? len : bytesPerLine;
		size_t pos = (size_t)std::snprintf(line, sizeof(line), "%06x: ", (unsigned)offset);
		for (int i = 0; i < bytesPerLine; ++i) {
			if (i < count)
				pos += (size_t)std::snprintf(line + pos, sizeof(line) - pos, "%02x ", data[i]);
			else
				pos += (size_t)std::snprintf(line + pos, sizeof(line) - pos, "   ");
			if (i % 4 == 3)
				line[pos++] = ' ';
		}
		line[pos++] = ' ';
		line[pos++] = '|';
		for (int i = 0; i < bytesPerLine; ++i) {
			if (i < count)
				line[pos++] = (data[i] >= 32 && data[i] <= 126) ? (char)data[i] : '.';
			else
				line[pos++] = ' ';
		}
		line[pos++] = '|';
		line[pos++] = '\n';
		line[pos] = '\0';
		// The line goes through "%s" because dumped bytes may include '%', which must not be taken
		// as a format.
		debugN("%s", line);
		data += count;
		len -= count;
		offset += count;
	}
}

String getHumanReadableBytes(uint64 bytes, const char *&unitsOut) {
	if (bytes < 1024) {
		unitsOut = "B";
		return String::format("%lu", (unsigned long)bytes);
	}

	static const char *const kUnits[] = {"KB", "MB", "GB", "TB"};
	double value = (double)bytes / 1024.0;
	int unit = 0;
	// Stops at index 3, so values past 1024 TB stay in TB. 1536 bytes give 1.5 with "KB" and no
	// pass through this loop. The unit strings are static and must not be freed.
	while (value >= 1024.0 && unit < 3) {
		value /= 1024.0;
		++unit;
	}
	unitsOut = kUnits[unit];
	return String::format("%.1f", value);
}

bool parseBool(const String &val, bool &valAsBool) {
	if (val.equalsIgnoreCase("true") || val.equalsIgnoreCase("yes") || val == "1") {
		valAsBool = true;
		return true;
	}
	if (val.equalsIgnoreCase("false") || val.equalsIgnoreCase("no") || val == "0" || val.empty()) {
		valAsBool = false;
		return true;
	}
	return false;
}

int parseRotationMode(int val) {
	return (val == 0 || val == 90 || val == 180 || val == 270) ? val : 0;
}

// count is in elements, not bytes. A count of 19 writes two blocks of eight and then three single
// values; 0 writes nothing.
void memset16(uint16 *dst, uint16 val, size_t count) {
	for (; count >= 8; count -= 8, dst += 8) {
		dst[0] = val; dst[1] = val; dst[2] = val; dst[3] = val;
		dst[4] = val; dst[5] = val; dst[6] = val; dst[7] = val;
	}
	while (count--)
		*dst++ = val;
}

void memset32(uint32 *dst, uint32 val, size_t count) {
	for (; count >= 8; count -= 8, dst += 8) {
		dst[0] = val; dst[1] = val; dst[2] = val; dst[3] = val;
		dst[4] = val; dst[5] = val; dst[6] = val; dst[7] = val;
	}
	while (count--)
		*dst++ = val;
}

void memset64(uint64 *dst, uint64 val, size_t count) {
	for (; count >= 8; count -= 8, dst += 8) {
		dst[0] = val; dst[1] = val; dst[2] = val; dst[3] = val;
		dst[4] = val; dst[5] = val; dst[6] = val; dst[7] = val;
	}
	while (count--)
		*dst++ = val;
}

namespace {

// The row is 1 for leap years, and the column is the month counted from 0 for January, as in
// tm_mon.
const int kMonthDays[2][12] = {
	{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
	{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

} // namespace

bool DateTime::isLeapYear(int year) {
	// So 2024 and 2000 are leap years, 1900 is not.
	return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64 DateTime::dateTimeToInt64(const TimeDate &td) {
	// tm_year counts from 1900. Using year - 1 in the leap day count below leaves out the current
	// year's own leap day, which the month table adds: 1973 gives 3 * 365 + 1 = 1096 days.
	const int64 year = (int64)td.tm_year + 1900;
	// 477 leap days lie before 1970.
	int64 days = (year - 1970) * 365 + ((year - 1) / 4 - (year - 1) / 100 + (year - 1) / 400 - 477);
	const int leap = isLeapYear((int)year) ? 1 : 0;
	// The m < 12 bound keeps an out-of-range month from reading past the table.
	for (int m = 0; m < td.tm_mon && m < 12; ++m)
		days += kMonthDays[leap][m];
	days += td.tm_mday - 1;
	return days * 86400 + (int64)td.tm_hour * 3600 + (int64)td.tm_min * 60 + td.tm_sec;
}

void DateTime::int64ToTimeDate(int64 seconds, TimeDate &td) {
	// Peels off seconds, minutes and hours in turn, each division leaving the next larger unit;
	// what remains is whole days since 1970-01-01.
	td.tm_sec = (int)(seconds % 60);
	seconds /= 60;
	td.tm_min = (int)(seconds % 60);
	seconds /= 60;
	td.tm_hour = (int)(seconds % 24);
	int64 days = seconds / 24;

	int year = 1970;
	for (;;) {
		const int64 yearDays = isLeapYear(year) ? 366 : 365;
		if (days < yearDays)
			break;
		days -= yearDays;
		++year;
	}
	const int leap = isLeapYear(year) ? 1 : 0;
	int month = 0;
	// Day 59 of 1970, counted from 0, loses 31 and then 28, leaving 0 in month 2: March 1.
	while (month < 12 && days >= kMonthDays[leap][month]) {
		days -= kMonthDays[leap][month];
		++month;
	}
	td.tm_year = year - 1900;
	td.tm_mon = month;
	td.tm_mday = (int)days + 1;
}

String DateTime::formatTime(int64 seconds) {
	static const char *const kMonths[] = {
		"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
	TimeDate td;
	// int64ToTimeDate doesn't set the weekday, so it gets a defined value here.
	td.tm_wday = 0;
	int64ToTimeDate(seconds, td);
	const int month = (td.tm_mon >= 0 && td.tm_mon < 12) ? td.tm_mon : 0;
	return String::format("%s %d at %.2d:%.2d", kMonths[month], td.tm_mday, td.tm_hour, td.tm_min);
}

int64 DateTime::getTime() {
	assert(g_system);
	TimeDate td;
	g_system->getTimeAndDate(td);
	return dateTimeToInt64(td);
}

} // namespace Common

int veltra_stricmp(const char *s1, const char *s2) {
	unsigned char c1, c2;
	do {
		c1 = (unsigned char)*s1++;
		c2 = (unsigned char)*s2++;
		if (c1 != c2) {
			// Bytes are compared as unsigned, so those from 128 on sort after ASCII. If only one
			// string has ended, the difference is nonzero and returns here; the loop condition
			// therefore needs to test c1 alone.
			const int d = toLowerAscii(c1) - toLowerAscii(c2);
			if (d != 0)
				return d;
		}
	} while (c1 != 0);
	return 0;
}

int veltra_strnicmp(const char *s1, const char *s2, uint32 n) {
	while (n-- > 0) {
		const unsigned char c1 = (unsigned char)*s1++;
		const unsigned char c2 = (unsigned char)*s2++;
		if (c1 != c2) {
			const int d = toLowerAscii(c1) - toLowerAscii(c2);
			if (d != 0)
				return d;
		}
		// Reached only when both characters match, so a zero here ends both strings and nothing
		// beyond the terminators is read.
		if (c1 == 0)
			return 0;
	}
	return 0;
}

const char *veltra_skipArticle(const char *s) {
	// The blank is part of each comparison, so "Another" and "Theme" stay whole. Strings shorter
	// than the article stop the comparison at their terminator.
	if (veltra_strnicmp(s, "the ", 4) == 0)
		return s + 4;
	if (veltra_strnicmp(s, "a ", 2) == 0)
		return s + 2;
	if (veltra_strnicmp(s, "an ", 3) == 0)
		return s + 3;
	return s;
}

int veltra_compareDictionary(const char *s1, const char *s2) {
	// Articles count for nothing here, so "The Art" and "an art" compare as equal.
	return veltra_stricmp(veltra_skipArticle(s1), veltra_skipArticle(s2));
}

const char *veltra_strcasestr(const char *s, const char *find) {
	if (!*find)
		return s;
	const int first = toLowerAscii((unsigned char)*find);
	const uint32 restLen = (uint32)std::strlen(find + 1);
	for (; *s; ++s) {
		// The first character is checked before the longer comparison. Near the end of s,
		// veltra_strnicmp meets the terminator and reports a difference, so no separate length
		// check is needed.
		if (toLowerAscii((unsigned char)*s) == first && veltra_strnicmp(s + 1, find + 1, restLen) == 0)
			return s;
	}
	return nullptr;
}

char *veltra_strdup(const char *s) {
	const size_t len = std::strlen(s);
	// The extra byte holds the terminator, which the memcpy below copies along. The caller owns
	// the result and releases it with free, not delete.
	char *copy = static_cast<char *>(std::malloc(len + 1));
	if (!copy)
		return nullptr;
	std::memcpy(copy, s, len + 1);
	return copy;
}
