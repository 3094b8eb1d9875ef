// `error`, `warning`, the hook slots and `unknownKeyError`. `error` formats
// into fixed stack buffers so that it still works after an allocation failure.
#include "common/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/system.h"
#include "common/util.h"

namespace {

// Reports warnings and ends the process on errors, passing the texts to hooks kept in these
// pointers and to the host system object. A hook may be null and is tested before use; a setter
// overwrites its slot, so there is one hook of each kind and null removes it. An error goes
// through the formatter, the watcher, the system log and the handler in that order.
Common::ErrorOutputFormatter s_errorOutputFormatter = nullptr;
Common::ErrorHandler s_errorHandler = nullptr;
Common::LogWatcher s_logWatcher = nullptr;

const size_t kErrorBufferSize = 1024;

} // namespace

namespace Common {

void setErrorOutputFormatter(ErrorOutputFormatter f) {
	s_errorOutputFormatter = f;
}

void setErrorHandler(ErrorHandler f) {
	s_errorHandler = f;
}

void setLogWatcher(LogWatcher f) {
	s_logWatcher = f;
}

LogWatcher getLogWatcher() {
	return s_logWatcher;
}

} // namespace Common

void error(const char *format, ...) {
	char input[kErrorBufferSize];
	char output[kErrorBufferSize];

	va_list args;
	va_start(args, format);
	std::vsnprintf(input, sizeof(input), format, args);
	va_end(args);

	if (s_errorOutputFormatter)
		s_errorOutputFormatter(output, input, sizeof(output));
	else
		Common::strlcpy(output, input, sizeof(output));

	// Keep room for "!\n" whatever the formatter wrote.
	output[kErrorBufferSize - 3] = '\0';
	output[kErrorBufferSize - 2] = '\0';
	output[kErrorBufferSize - 1] = '\0';
	// The zero at index 1021 caps the text at 1021 characters, so the suffix fills at most indices
	// 1021 and 1022 and the terminator lands on 1023.
	Common::strlcat(output, "!\n", sizeof(output));

	if (s_logWatcher)
		s_logWatcher(LogMessageType::kError, 0, 0, output);
	if (g_system)
		g_system->logMessage(LogMessageType::kError, output);

	// The handler's answer only decides whether the message box appears; the process ends in
	// either case.
	const bool handled = s_errorHandler ? s_errorHandler(output) : false;
	if (!handled && g_system)
		g_system->messageBox(LogMessageType::kError, output);

	if (g_system)
		g_system->fatalError();
	// Reached without a system object, or if fatalError returns; error must never return to its
	// caller.
	std::exit(1);
}

void warning(const char *format, ...) {
	va_list args;
	va_start(args, format);
	va_list copy;
	// The measuring pass uses up its argument list, so it works on a copy and leaves args for the
	// real formatting.
	va_copy(copy, args);
	const int len = std::vsnprintf(nullptr, 0, format, copy);
	va_end(copy);
	if (len < 0) {
		va_end(args);
		return;
	}

	// "WARNING: " + message + "!\n", with the bare message inside it.
	static const char kPrefix[] = "WARNING: ";
	const size_t prefixLen = sizeof(kPrefix) - 1;
	// The 3 covers '!', the newline and the terminator: "abc" needs 9 + 3 + 3 = 15 bytes.
	const size_t total = prefixLen + (size_t)len + 3;
	char *buf = static_cast<char *>(std::malloc(total));
	if (!buf) {
		va_end(args);
		return;
	}
	std::memcpy(buf, kPrefix, prefixLen);
	std::vsnprintf(buf + prefixLen, (size_t)len + 1, format, args);
	va_end(args);

	// Must run before the suffix is written, because that overwrites the terminator which ends the
	// bare message.
	if (s_logWatcher)
		s_logWatcher(LogMessageType::kWarning, 0, 0, buf + prefixLen);

	buf[prefixLen + len] = '!';
	buf[prefixLen + len + 1] = '\n';
	buf[prefixLen + len + 2] = '\0';
	if (g_system)
		g_system->logMessage(LogMessageType::kWarning, buf);
	std::free(buf);
}

namespace Common {

// Each specialisation pairs its key type with the matching printf conversion, so a further key
// type needs its own definition here and a declaration in the header.
template<> void unknownKeyError(const char *key) { error("Unknown key \"%s\"", key); }
template<> void unknownKeyError(signed char key) { error("Unknown key \"%hhi\"", key); }
template<> void unknownKeyError(unsigned char key) { error("Unknown key \"%hhu\"", key); }
template<> void unknownKeyError(short key) { error("Unknown key \"%hi\"", key); }
template<> void unknownKeyError(unsigned short key) { error("Unknown key \"%hu\"", key); }
template<> void unknownKeyError(int key) { error("Unknown key \"%i\"", key); }
template<> void unknownKeyError(unsigned int key) { error("Unknown key \"%u\"", key); }
template<> void unknownKeyError(long key) { error("Unknown key \"%li\"", key); }
template<> void unknownKeyError(unsigned long key) { error("Unknown key \"%lu\"", key); }
template<> void unknownKeyError(long long key) { error("Unknown key \"%lli\"", key); }
template<> void unknownKeyError(unsigned long long key) { error("Unknown key \"%llu\"", key); }
template<> void unknownKeyError(void *key) { error("Unknown key \"%p\"", key); }

} // namespace Common
