// Mutex and StackLock over the host system object's locks.
#include "common/mutex.h"

#include "common/debug.h"
#include "common/system.h"

namespace Common {

Mutex::Mutex() {
	assert(g_system);
	_mutex = g_system->createMutex();
}

Mutex::~Mutex() {
	delete _mutex;
}

bool Mutex::lock() {
	return _mutex->lock();
}

bool Mutex::unlock() {
	return _mutex->unlock();
}

StackLock::StackLock(MutexInternal *mutex, const char *mutexName)
	: _mutex(mutex), _mutexName(mutexName) {
	lock();
}

// Borrows the lock inside the Mutex without owning it, so the Mutex must outlive this guard.
StackLock::StackLock(Mutex &mutex, const char *mutexName)
	: _mutex(mutex.getInternal()), _mutexName(mutexName) {
	lock();
}

StackLock::~StackLock() {
	unlock();
}

void StackLock::lock() {
	// Reported before the lock is taken, so the message appears even if the call then blocks.
	if (_mutexName != nullptr)
		debug(6, "Locking mutex %s", _mutexName);
	_mutex->lock();
}

void StackLock::unlock() {
	// Reported while the lock is still held.
	if (_mutexName != nullptr)
		debug(6, "Unlocking mutex %s", _mutexName);
	_mutex->unlock();
}

} // namespace Common
