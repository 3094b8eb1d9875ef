// The warning recorder: one active instance at a time, nested ones stack.
#include "support/common/warning_capture.h"

#include <cstdio>

namespace kestrin::test {

namespace {
WarningCapture *g_active = nullptr;
} // namespace

WarningCapture::WarningCapture() : _previous(Common::getLogWatcher()), _outer(g_active) {
	g_active = this;
	Common::setLogWatcher(watch);
}

WarningCapture::~WarningCapture() {
	g_active = _outer;
	Common::setLogWatcher(_previous);
}

void WarningCapture::watch(LogMessageType::Type type, int, uint32, const char *message) {
	if (type == LogMessageType::kWarning && g_active)
		g_active->_warnings.push_back(message);
}

void printLogMessage(LogMessageType::Type, int, uint32, const char *message) {
	std::fputs(message, stderr);
}

} // namespace kestrin::test
