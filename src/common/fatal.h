// The core library's terminal failure path and its diagnostics: `error` ends
// the process with status 1, `warning` reports and continues, and
// `unknownKeyError` serves failed hash-map lookups. Hosts listen through the
// hook setters; this program installs none, so only the exit status remains.
#ifndef COMMON_FATAL_H
#define COMMON_FATAL_H

#include "common/types.h"

namespace LogMessageType {
// The kind of a message handed to log watchers and to the host system object.
enum Type { kError = 1, kWarning = 2, kDebug = 3 };
} // namespace LogMessageType

// Formats the message (at most 1021 characters, then "!\n"), hands it to the
// hooks and the host system object, and ends the process with status 1.
[[noreturn]] void error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Formats the message without a length limit and hands it on; execution continues.
void warning(const char *format, ...) __attribute__((format(printf, 1, 2)));

namespace Common {

// Rewrites an error message into dst (dstSize bytes) before it is delivered.
typedef void (*ErrorOutputFormatter)(char *dst, const char *src, size_t dstSize);
// Returns true when it has dealt with the error; the process ends anyway.
typedef bool (*ErrorHandler)(const char *message);
// Receives every error, warning and debug message.
typedef void (*LogWatcher)(LogMessageType::Type type, int level, uint32 debugChannels, const char *message);

void setErrorOutputFormatter(ErrorOutputFormatter f);
void setErrorHandler(ErrorHandler f);
void setLogWatcher(LogWatcher f);
LogWatcher getLogWatcher();

// Ends the program with "Unknown key \"<key>\"". Defined for const char *,
// the signed and unsigned integer types from char to long long, and void *;
// string types add their own overload beside their definition.
template<class T>
[[noreturn]] void unknownKeyError(T key);

template<> [[noreturn]] void unknownKeyError(const char *key);
template<> [[noreturn]] void unknownKeyError(signed char key);
template<> [[noreturn]] void unknownKeyError(unsigned char key);
template<> [[noreturn]] void unknownKeyError(short key);
template<> [[noreturn]] void unknownKeyError(unsigned short key);
template<> [[noreturn]] void unknownKeyError(int key);
template<> [[noreturn]] void unknownKeyError(unsigned int key);
template<> [[noreturn]] void unknownKeyError(long key);
template<> [[noreturn]] void unknownKeyError(unsigned long key);
template<> [[noreturn]] void unknownKeyError(long long key);
template<> [[noreturn]] void unknownKeyError(unsigned long long key);
template<> [[noreturn]] void unknownKeyError(void *key);

} // namespace Common

#endif
