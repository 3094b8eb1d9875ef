// Small services of the core library: bounded C-string copying and
// concatenation, in-place trimming, ASCII case-insensitive comparison,
// character classes safe for any int, calendar arithmetic, a hex dump to the
// debug output, byte counts for people, boolean words and wide fills. All
// character semantics are those of the C locale.
#ifndef COMMON_UTIL_H
#define COMMON_UTIL_H

#include <cstdarg>

#include "common/types.h"

struct TimeDate;

namespace Common {

class String;

// Bounded copying. Sizes count the whole destination including its terminator.

// Copies at most size - 1 characters, terminating when size > 0; returns the
// length of src (a null src counts as empty), so a result >= size means cut.
size_t strlcpy(char *dst, const char *src, size_t size);
// Appends src within size bytes; returns the length the result would have
// without the limit. Without a terminator in dst's first size bytes nothing is
// written and size + length of src is returned.
size_t strlcat(char *dst, const char *src, size_t size);
size_t strnlen(const char *src, size_t maxSize);

// Checked copies: misuse and truncation are reported through `warning`.
void strcpy_s(char *dst, size_t size, const char *src);
void strcat_s(char *dst, size_t size, const char *src);
int vsprintf_s(char *dst, size_t size, const char *format, va_list args) __attribute__((format(printf, 3, 0)));
int sprintf_s(char *dst, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

template<size_t N>
inline void strcpy_s(char (&dst)[N], const char *src) { strcpy_s(dst, N, src); }
template<size_t N>
inline void strcat_s(char (&dst)[N], const char *src) { strcat_s(dst, N, src); }

// Trimming in place.
char *ltrim(char *t);
char *rtrim(char *t);
char *trim(char *t);

// Character classes: false for every value outside 0 to 127.
bool isAscii(int c);
bool isAlnum(int c);
bool isAlpha(int c);
bool isDigit(int c);
bool isXDigit(int c);
bool isLower(int c);
bool isUpper(int c);
bool isSpace(int c);
bool isPrint(int c);
bool isGraph(int c);
bool isPunct(int c);
bool isCntrl(int c);
bool isBlank(int c);

// Writes a hex and character dump through `debugN`; bytesPerLine is 1 to 32.
void hexdump(const byte *data, int len, int bytesPerLine = 16, int startOffset = 0);

// Below 1024 the integer with "B", else one decimal with "KB" up to "TB".
String getHumanReadableBytes(uint64 bytes, const char *&unitsOut);

// "true", "yes" (any case), "1" -> true; "false", "no" (any case), "0", ""
// -> false; anything else leaves val unchanged and returns false.
bool parseBool(const String &val, bool &valAsBool);

// 0, 90, 180 or 270; any other value gives 0.
int parseRotationMode(int val);

void memset16(uint16 *dst, uint16 val, size_t count);
void memset32(uint32 *dst, uint32 val, size_t count);
void memset64(uint64 *dst, uint64 val, size_t count);

// Calendar arithmetic on seconds since 1970-01-01 00:00:00, without time zones.
class DateTime {
public:
	static bool isLeapYear(int year);
	static int64 dateTimeToInt64(const TimeDate &td);
	// Meant for values from 0 on; the weekday is left as it is.
	static void int64ToTimeDate(int64 seconds, TimeDate &td);
	// "Jan 1 at 00:00"
	static String formatTime(int64 seconds);
	// The host's local time; needs the host system object.
	static int64 getTime();
};

} // namespace Common

// ASCII case-insensitive comparison, like strcmp and strncmp.
int veltra_stricmp(const char *s1, const char *s2);
int veltra_strnicmp(const char *s1, const char *s2, uint32 n);
// The text after a leading "the ", "a " or "an " (any case), else s.
const char *veltra_skipArticle(const char *s);
int veltra_compareDictionary(const char *s1, const char *s2);
// First occurrence of find in s, any case; s when find is empty; else null.
const char *veltra_strcasestr(const char *s, const char *find);
// A malloc'ed copy of s, or null when memory runs out.
char *veltra_strdup(const char *s);

#endif
