// The core library's only lock type: a wrapper over a mutex that the host
// system object creates, and a scope guard for it. Without a host system
// object (as in this program) no Mutex can be constructed.
#ifndef COMMON_MUTEX_H
#define COMMON_MUTEX_H

#include "common/types.h"

namespace Common {

// A host lock; the host system object creates it and the caller owns it.
class MutexInternal {
public:
	virtual ~MutexInternal() {}
	virtual bool lock() = 0;
	virtual bool unlock() = 0;
};

class Mutex : NonCopyable {
	MutexInternal *_mutex;

public:
	// Requires the host system object.
	Mutex();
	~Mutex();

	bool lock();
	bool unlock();
	MutexInternal *getInternal() { return _mutex; }
};

// Holds a lock for one scope. A named lock reports locking and unlocking at
// debug level 6.
class StackLock : NonCopyable {
	MutexInternal *_mutex;
	const char *_mutexName;

	void lock();
	void unlock();

public:
	explicit StackLock(MutexInternal *mutex, const char *mutexName = nullptr);
	explicit StackLock(Mutex &mutex, const char *mutexName = nullptr);
	~StackLock();
};

} // namespace Common

#endif
