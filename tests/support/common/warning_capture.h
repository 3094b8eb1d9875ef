// Records the warnings the core library issues while an instance is alive, by
// installing a log watcher; the previous watcher comes back on destruction.
// For tests that check a warning's exact text or that none was issued.
#pragma once

#include <string>
#include <vector>

#include "common/fatal.h"

namespace kestrin::test {

// A log watcher that prints each message to stderr as it is, for death tests
// whose child process must show the text of the error it ends with.
void printLogMessage(LogMessageType::Type type, int level, uint32 channels, const char *message);

class WarningCapture {
public:
	WarningCapture();
	~WarningCapture();
	WarningCapture(const WarningCapture &) = delete;
	WarningCapture &operator=(const WarningCapture &) = delete;

	// The warnings in order, as formatted (without "WARNING: " and "!\n").
	const std::vector<std::string> &warnings() const { return _warnings; }
	void clear() { _warnings.clear(); }

private:
	static void watch(LogMessageType::Type type, int level, uint32 channels, const char *message);

	std::vector<std::string> _warnings;
	Common::LogWatcher _previous;
	WarningCapture *_outer;
};

} // namespace kestrin::test
