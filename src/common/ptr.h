// Ownership helpers of the core library: SharedPtr (reference-counted, with a
// separately allocated control block that WeakPtr shares), WeakPtr (observes
// without owning, never revives a dead object) and DisposablePtr (owns its
// object or not, decided per instance). Counts are plain integers: one
// thread at a time.
#ifndef COMMON_PTR_H
#define COMMON_PTR_H

#include <cstddef>
#include <cstdlib>

#include "common/types.h"

namespace Common {

// The control block. The weak count is the number of weak references plus
// one while the object is alive, so the block outlives the object exactly as
// long as weak references remain.
class BasePtrTrackerInternal {
public:
	BasePtrTrackerInternal() : _weakRefCount(1), _strongRefCount(1) {}
	virtual ~BasePtrTrackerInternal() {}

	void incStrong() { ++_strongRefCount; }
	void incWeak() { ++_weakRefCount; }

	void decStrong() {
		if (--_strongRefCount == 0) {
			destructObject();
			decWeak();
		}
	}

	void decWeak() {
		if (--_weakRefCount == 0)
			delete this;
	}

	bool isAlive() const { return _strongRefCount > 0; }
	int32 getStrongCount() const { return _strongRefCount; }

protected:
	virtual void destructObject() = 0;

private:
	int32 _weakRefCount;
	int32 _strongRefCount;
};

// Deletes the object through the type it was created with.
template<class T>
class BasePtrTrackerImpl : public BasePtrTrackerInternal {
public:
	explicit BasePtrTrackerImpl(T *ptr) : _ptr(ptr) {}

protected:
	void destructObject() override {
		if (_ptr)
			delete _ptr;
	}

private:
	T *_ptr;
};

template<class T, class Deleter>
class BasePtrTrackerDeletionImpl : public BasePtrTrackerInternal {
public:
	BasePtrTrackerDeletionImpl(T *ptr, Deleter d) : _ptr(ptr), _deleter(d) {}

protected:
	void destructObject() override { _deleter(_ptr); }

private:
	T *_ptr;
	Deleter _deleter;
};

template<class T>
struct DefaultDeleter {
	void operator()(T *object) { delete object; }
};

template<class T>
struct ArrayDeleter {
	void operator()(T *object) { delete[] object; }
};

template<class T>
class WeakPtr;

namespace PtrInternal {

// Points a shared or weak pointer elsewhere. The new reference is taken before the
// old one is dropped, so pointing a pointer at what it already holds keeps the
// object alive; `take` and `drop` are the strong or the weak pair of counts.
template<class T>
void retarget(T *&pointer, BasePtrTrackerInternal *&tracker, T *newPointer, BasePtrTrackerInternal *newTracker,
              void (BasePtrTrackerInternal::*take)(), void (BasePtrTrackerInternal::*drop)()) {
	BasePtrTrackerInternal *oldTracker = tracker;
	pointer = newPointer;
	tracker = newTracker;
	if (tracker)
		(tracker->*take)();
	if (oldTracker)
		(oldTracker->*drop)();
}

} // namespace PtrInternal

template<class T>
class SharedPtr {
	template<class T2>
	friend class SharedPtr;
	template<class T2>
	friend class WeakPtr;

public:
	typedef T ValueType;
	typedef T *PointerType;
	typedef T &ReferenceType;

	SharedPtr() : _pointer(nullptr), _tracker(nullptr) {}
	SharedPtr(std::nullptr_t) : _pointer(nullptr), _tracker(nullptr) {}

	// Takes ownership of p; a null p gets no control block.
	template<class T2>
	explicit SharedPtr(T2 *p) : _pointer(p), _tracker(p ? new BasePtrTrackerImpl<T2>(p) : nullptr) {}

	template<class T2, class Deleter>
	SharedPtr(T2 *p, Deleter d)
		: _pointer(p), _tracker(p ? new BasePtrTrackerDeletionImpl<T2, Deleter>(p, d) : nullptr) {}

	SharedPtr(const SharedPtr &r) : _pointer(r._pointer), _tracker(r._tracker) {
		if (_tracker)
			_tracker->incStrong();
	}

	template<class T2>
	SharedPtr(const SharedPtr<T2> &r) : _pointer(r._pointer), _tracker(r._tracker) {
		if (_tracker)
			_tracker->incStrong();
	}

	SharedPtr(SharedPtr &&r) noexcept : _pointer(r._pointer), _tracker(r._tracker) {
		r._pointer = nullptr;
		r._tracker = nullptr;
	}

	// Empty once the object is gone.
	template<class T2>
	explicit SharedPtr(const WeakPtr<T2> &r) : _pointer(nullptr), _tracker(nullptr) {
		if (r._tracker && r._tracker->isAlive()) {
			_pointer = r._pointer;
			_tracker = r._tracker;
			_tracker->incStrong();
		}
	}

	~SharedPtr() {
		if (_tracker)
			_tracker->decStrong();
	}

	SharedPtr &operator=(const SharedPtr &r) {
		reset(r);
		return *this;
	}

	template<class T2>
	SharedPtr &operator=(const SharedPtr<T2> &r) {
		reset(r);
		return *this;
	}

	SharedPtr &operator=(SharedPtr &&r) noexcept {
		if (this != &r) {
			BasePtrTrackerInternal *oldTracker = _tracker;
			_pointer = r._pointer;
			_tracker = r._tracker;
			r._pointer = nullptr;
			r._tracker = nullptr;
			if (oldTracker)
				oldTracker->decStrong();
		}
		return *this;
	}

	template<class T2>
	void reset(const SharedPtr<T2> &r) {
		retarget(r._pointer, r._tracker);
	}

	void reset() { retarget(nullptr, nullptr); }

	T &operator*() const {
		assert(_pointer);
		return *_pointer;
	}

	T *operator->() const {
		assert(_pointer);
		return _pointer;
	}

	T *get() const { return _pointer; }

	explicit operator bool() const { return _pointer != nullptr; }

	// Number of owning references; 0 for an empty pointer.
	int32 refCount() const { return _tracker ? _tracker->getStrongCount() : 0; }
	bool unique() const { return refCount() == 1; }

	bool operator==(std::nullptr_t) const { return _pointer == nullptr; }
	bool operator!=(std::nullptr_t) const { return _pointer != nullptr; }

	template<class T2>
	bool operator==(const SharedPtr<T2> &r) const { return _pointer == r.get(); }
	template<class T2>
	bool operator!=(const SharedPtr<T2> &r) const { return _pointer != r.get(); }

private:
	void retarget(T *pointer, BasePtrTrackerInternal *tracker) {
		PtrInternal::retarget(_pointer, _tracker, pointer, tracker, &BasePtrTrackerInternal::incStrong,
		                      &BasePtrTrackerInternal::decStrong);
	}

	T *_pointer;
	BasePtrTrackerInternal *_tracker;
};

template<class T>
class WeakPtr {
	template<class T2>
	friend class WeakPtr;
	template<class T2>
	friend class SharedPtr;

public:
	WeakPtr() : _pointer(nullptr), _tracker(nullptr) {}
	WeakPtr(std::nullptr_t) : _pointer(nullptr), _tracker(nullptr) {}

	WeakPtr(const WeakPtr &r) : _pointer(r._pointer), _tracker(r._tracker) {
		if (_tracker)
			_tracker->incWeak();
	}

	template<class T2>
	WeakPtr(const WeakPtr<T2> &r) : _pointer(r._pointer), _tracker(r._tracker) {
		if (_tracker)
			_tracker->incWeak();
	}

	template<class T2>
	WeakPtr(const SharedPtr<T2> &r) : _pointer(r._pointer), _tracker(r._tracker) {
		if (_tracker)
			_tracker->incWeak();
	}

	~WeakPtr() {
		if (_tracker)
			_tracker->decWeak();
	}

	WeakPtr &operator=(const WeakPtr &r) {
		reset(r);
		return *this;
	}

	template<class T2>
	WeakPtr &operator=(const WeakPtr<T2> &r) {
		reset(r);
		return *this;
	}

	template<class T2>
	WeakPtr &operator=(const SharedPtr<T2> &r) {
		reset(r);
		return *this;
	}

	template<class T2>
	void reset(const WeakPtr<T2> &r) {
		retarget(r._pointer, r._tracker);
	}

	template<class T2>
	void reset(const SharedPtr<T2> &r) {
		retarget(r._pointer, r._tracker);
	}

	void reset() { retarget(nullptr, nullptr); }

	// A shared pointer to the object, empty once it is gone.
	SharedPtr<T> lock() const { return SharedPtr<T>(*this); }
	bool expired() const { return !_tracker || !_tracker->isAlive(); }

private:
	void retarget(T *pointer, BasePtrTrackerInternal *tracker) {
		PtrInternal::retarget(_pointer, _tracker, pointer, tracker, &BasePtrTrackerInternal::incWeak,
		                      &BasePtrTrackerInternal::decWeak);
	}

	T *_pointer;
	BasePtrTrackerInternal *_tracker;
};

// A pointer that owns its object only when its flag says so; built from a
// SharedPtr it never disposes but keeps one strong reference while it lives.
template<class T, class Deleter = DefaultDeleter<T>>
class DisposablePtr : NonCopyable {
public:
	DisposablePtr(T *p, DisposeAfterUse::Flag dispose) : _pointer(p), _dispose(dispose) {}

	explicit DisposablePtr(const SharedPtr<T> &shared)
		: _pointer(shared.get()), _dispose(DisposeAfterUse::NO), _shared(shared) {}

	~DisposablePtr() {
		if (_dispose == DisposeAfterUse::YES)
			Deleter()(_pointer);
	}

	T &operator*() const { return *_pointer; }
	T *operator->() const { return _pointer; }
	T *get() const { return _pointer; }
	explicit operator bool() const { return _pointer != nullptr; }

	DisposeAfterUse::Flag getDispose() const { return _dispose; }

private:
	T *_pointer;
	DisposeAfterUse::Flag _dispose;
	SharedPtr<T> _shared;
};

} // namespace Common

#endif
