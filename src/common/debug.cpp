// Debug output: formats a message and hands it to the log watcher (type 3)
// and to the host system object when they exist.
#include "common/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"
#include "common/system.h"

int gDebugLevel = -1;
bool gDebugChannelsOnly = false;

namespace {

void deliver(int level, bool lineEnd, const char *format, va_list args) {
	Common::LogWatcher watcher = Common::getLogWatcher();
	if (!watcher && !g_system)
		return;

	va_list copy;
	va_copy(copy, args);
	int len = std::vsnprintf(nullptr, 0, format, copy);
	va_end(copy);
	if (len < 0)
		return;

	size_t size = (size_t)len + (lineEnd ? 2 : 1);
	char *buf = static_cast<char *>(std::malloc(size));
	if (!buf)
		return;
	std::vsnprintf(buf, (size_t)len + 1, format, args);
	if (lineEnd) {
		buf[len] = '\n';
		buf[len + 1] = '\0';
	}

	if (watcher)
		watcher(LogMessageType::kDebug, level, 0, buf);
	if (g_system)
		g_system->logMessage(LogMessageType::kDebug, buf);
	std::free(buf);
}

} // namespace

void debug(int level, const char *format, ...) {
	if (level > gDebugLevel || gDebugChannelsOnly)
		return;
	va_list args;
	va_start(args, format);
	deliver(level, true, format, args);
	va_end(args);
}

void debugN(const char *format, ...) {
	va_list args;
	va_start(args, format);
	deliver(0, false, format, args);
	va_end(args);
}
