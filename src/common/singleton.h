// A lazily created process-wide instance: the first instance() call
// default-constructs it; it is never destroyed, so it lives until the
// process ends.
#ifndef COMMON_SINGLETON_H
#define COMMON_SINGLETON_H

#include "common/types.h"

namespace Common {

template<class T>
class Singleton : NonCopyable {
public:
	static T &instance() {
		if (!_singleton)
			_singleton = makeInstance();
		return *_singleton;
	}

	static bool hasInstance() { return _singleton != nullptr; }

protected:
	Singleton() {}
	virtual ~Singleton() {}

	typedef T SingletonBaseType;

	static T *makeInstance() { return new T(); }

	static inline T *_singleton = nullptr;
};

} // namespace Common

#endif
