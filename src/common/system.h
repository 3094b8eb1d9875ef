// The host system object: the interface through which the core library
// reaches the host for message output, local time, a millisecond counter and
// mutexes. This program never creates one, so `g_system` stays null and every
// core-library path that would call it is skipped or unusable.
#ifndef COMMON_SYSTEM_H
#define COMMON_SYSTEM_H

#include "common/fatal.h"
#include "common/types.h"

namespace Common {
class FilesystemFactory;
class MutexInternal;
class SearchSet;
} // namespace Common

// A calendar record as the host fills it.
struct TimeDate {
	int tm_sec;  // 0-59
	int tm_min;  // 0-59
	int tm_hour; // 0-23
	int tm_mday; // 1-31
	int tm_mon;  // 0-11
	int tm_year; // years since 1900
	int tm_wday; // 0-6, Sunday first
};

class OSystem {
public:
	virtual ~OSystem();

	// Called once the host's managers exist; the memory pool lock waits for it.
	virtual void initBackend();
	bool backendInitialized() const { return _backendInitialized; }

	// Writes a message to the host's console or log.
	virtual void logMessage(LogMessageType::Type type, const char *message) = 0;
	// Shows a message to the user; the base host shows nothing.
	virtual void messageBox(LogMessageType::Type type, const char *message);

	virtual void getTimeAndDate(TimeDate &td, bool skipRecord = false) const = 0;
	// Milliseconds since the system object started.
	virtual uint32 getMillis(bool skipRecord = false) = 0;
	// A new lock owned by the caller.
	virtual Common::MutexInternal *createMutex() = 0;

	// The host's file-system factory; it must exist.
	Common::FilesystemFactory *getFilesystemFactory() {
		assert(_fsFactory);
		return _fsFactory;
	}

	// Adds the current directory to the set, one priority below the given one.
	virtual void addSysArchivesToSearchSet(Common::SearchSet &s, int priority = 0);

	virtual void quit() = 0;
	// Quits the host and ends the process with status 1.
	[[noreturn]] virtual void fatalError();

protected:
	bool _backendInitialized = false;
	Common::FilesystemFactory *_fsFactory = nullptr;
};

extern OSystem *g_system;

#endif
