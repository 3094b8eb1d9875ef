// Implementation of BaseString<T>, the shared storage and the character-neutral
// operations of the core library's strings, instantiated here for char,
// uint16 and char32_t. Buffers are shared by copies and made private before
// any write; reference counts come from one global memory pool.
#include "common/str-base.h"

#include "common/fatal.h"
#include "common/memorypool.h"
#include "common/mutex.h"
#include "common/util.h"

#include <cctype>
#include <cstring>
#include <new>

namespace Common {

namespace {

const char *const kAddNulWarning =
	"Adding \\0 to String. This is permitted, but can have unwanted consequences. (This warning will be removed later.)";
const char *const kInsertNulWarning =
	"Inserting \\0 into String. This is permitted, but can have unwanted consequences. (This warning will be removed later.)";

// Returns null when memory runs out instead of throwing; the callers assert on the result.
template<class T>
T *allocBuffer(uint32 capacity) {
	T *p = new (std::nothrow) T[capacity];
	return p;
}

} // namespace

// ---- element functions ----

template<class T>
uint32 BaseString<T>::cStrLen(const T *s) {
	uint32 len = 0;
	while (s[len])
		++len;
	return len;
}

template<>
uint32 BaseString<char>::cStrLen(const char *s) {
	return (uint32)strlen(s);
}

template<class T>
const T *BaseString<T>::cMemChr(const T *ptr, T c, size_t count) {
	for (size_t i = 0; i < count; ++i)
		if (ptr[i] == c)
			return ptr + i;
	return nullptr;
}

template<>
const char *BaseString<char>::cMemChr(const char *ptr, char c, size_t count) {
	return static_cast<const char *>(memchr(ptr, c, count));
}

template<class T>
T *BaseString<T>::cMemChr(T *ptr, T c, size_t count) {
	return const_cast<T *>(cMemChr(static_cast<const T *>(ptr), c, count));
}

// Elements are compared as unsigned values, so a char16 or char32 element with its top bit set
// sorts last, the same order memcmp gives for bytes. Only the sign of the result is common to all
// instances.
template<class T>
int BaseString<T>::cMemCmp(const T *ptr1, const T *ptr2, size_t count) {
	assert(ptr1);
	assert(ptr2);
	for (size_t i = 0; i < count; ++i) {
		const unsigned_type a = (unsigned_type)ptr1[i];
		const unsigned_type b = (unsigned_type)ptr2[i];
		if (a != b)
			return a < b ? -1 : 1;
	}
	return 0;
}

template<>
int BaseString<char>::cMemCmp(const char *ptr1, const char *ptr2, size_t count) {
	return memcmp(ptr1, ptr2, count);
}

template<class T>
void BaseString<T>::cMemSet(T *ptr, T c, size_t count) {
	for (size_t i = 0; i < count; ++i)
		ptr[i] = c;
}

template<>
void BaseString<char>::cMemSet(char *ptr, char c, size_t count) {
	memset(ptr, c, count);
}

// A byte is taken as signed, so 0x80-0xFF are never white space; wider
// elements are classified by their full value.
template<class T>
bool BaseString<T>::isSpaceElement(T c) {
	if (sizeof(T) == 1)
		return Common::isSpace((signed char)c);
	const uint32 v = (uint32)c;
	return v < 128 && Common::isSpace((int)v);
}

// ---- storage ----

template<class T>
void BaseString<T>::initWithValueTypeStr(const T *str, uint32 len) {
	_str = _storage;
	_size = 0;
	_storage[0] = 0;
	// A length equal to the built-in capacity already needs the heap, because the terminator takes
	// a slot. For char, 19 characters stay inside the object, while 20 get computeCapacity(21) =
	// 32 elements.
	if (len >= _builtinCapacity) {
		const uint32 capacity = computeCapacity(len + 1);
		_str = allocBuffer<T>(capacity);
		assert(_str != nullptr);
		// _extern occupies the same memory as _storage, so these fields may be written only once
		// _str points to the heap. A null count marks a single owner.
		_extern._refCount = nullptr;
		_extern._capacity = capacity;
	}
	if (len)
		memmove(_str, str, len * sizeof(T));
	_str[len] = 0;
	_size = len;
}

template<class T>
void BaseString<T>::initWithValueTypeChar(uint32 n, T c) {
	_str = _storage;
	_size = 0;
	_storage[0] = 0;
	if (n >= _builtinCapacity) {
		const uint32 capacity = computeCapacity(n + 1);
		_str = allocBuffer<T>(capacity);
		assert(_str != nullptr);
		_extern._refCount = nullptr;
		_extern._capacity = capacity;
	}
	cMemSet(_str, c, n);
	_str[n] = 0;
	_size = n;
}

// A zero element gives an empty string, not a string of length 1.
template<class T>
BaseString<T>::BaseString(T c) : _size(0), _str(_storage) {
	cMemSet(_storage, 0, _builtinCapacity);
	if (c) {
		_storage[0] = c;
		_size = 1;
	}
}

template<class T>
BaseString<T>::BaseString(const T *str) : _size(0), _str(_storage) {
	if (!str) {
		cMemSet(_storage, 0, _builtinCapacity);
		return;
	}
	initWithValueTypeStr(str, cStrLen(str));
}

// Copies exactly len elements without looking for a terminator, so zeros inside the range are
// kept. str must not be null even when len is 0.
template<class T>
BaseString<T>::BaseString(const T *str, uint32 len) : _size(0), _str(_storage) {
	assert(str);
	initWithValueTypeStr(str, len);
}

template<class T>
BaseString<T>::BaseString(const T *beginP, const T *endP) : _size(0), _str(_storage) {
	assert(endP >= beginP);
	initWithValueTypeStr(beginP, (uint32)(endP - beginP));
}

template<class T>
BaseString<T>::BaseString(uint32 n, T c) : _size(0), _str(_storage) {
	if (n == 0) {
		cMemSet(_storage, 0, _builtinCapacity);
		return;
	}
	assert(c);
	initWithValueTypeChar(n, c);
}

template<class T>
BaseString<T>::BaseString(const BaseString &str) : _size(str._size) {
	if (str.isStorageIntern()) {
		_str = _storage;
		memcpy(_storage, str._storage, sizeof(_storage));
	} else {
		// Must come before the count pointer is copied: on the first share, incRefCount() creates
		// the counter and stores it in str, and both strings have to point to the same one.
		str.incRefCount();
		_extern._refCount = str._extern._refCount;
		_extern._capacity = str._extern._capacity;
		_str = str._str;
	}
}

template<class T>
BaseString<T>::BaseString(BaseString &&str) noexcept {
	takeStorage(str);
}

template<class T>
BaseString<T>::~BaseString() {
	decRefCount(refCountPtr());
}

// Const because copying from a const string has to register the new owner; only the bookkeeping in
// _extern changes, not the text. Valid only for heap strings.
template<class T>
void BaseString<T>::incRefCount() const {
	assert(!isStorageIntern());
	BaseString *self = const_cast<BaseString *>(this);
	if (self->_extern._refCount) {
		++*self->_extern._refCount;
		return;
	}
	lockMemoryPoolMutex();
	if (!g_refCountPool) {
		g_refCountPool = new (std::nothrow) MemoryPool(sizeof(int));
		assert(g_refCountPool);
	}
	// The counter is created on the first share, so it starts at 2: the string that held the
	// buffer alone and the copy now being made.
	int *count = static_cast<int *>(g_refCountPool->allocChunk());
	unlockMemoryPoolMutex();
	*count = 2;
	self->_extern._refCount = count;
}

// Gives up this string's hold on its heap buffer, and does nothing for built-in storage. _str is
// left as it was, so the caller must point it elsewhere at once unless the object is being
// destroyed.
template<class T>
void BaseString<T>::decRefCount(int *oldRefCount) {
	if (isStorageIntern())
		return;
	releaseBuffer(_str, oldRefCount);
}

// Without a counter the buffer has one owner and is deleted directly. Otherwise the last owner
// returns the counter to the pool and deletes the buffer, and earlier ones just count down.
template<class T>
void BaseString<T>::releaseBuffer(T *buffer, int *refCount) {
	if (refCount) {
		--*refCount;
		if (*refCount > 0)
			return;
		lockMemoryPoolMutex();
		assert(g_refCountPool);
		g_refCountPool->freeChunk(refCount);
		unlockMemoryPoolMutex();
	}
	delete[] buffer;
}

// Ensures a buffer of this string's own with room for newSize elements plus the terminator. Every
// method that writes text in place relies on it, and _str may change, so pointers into the old
// buffer must not be used afterwards. With keepOld false the early return leaves the old size and
// text in place, so the caller must set both.
template<class T>
void BaseString<T>::ensureCapacity(uint32 newSize, bool keepOld) {
	// The count pointer and capacity are read up front because writing text into _storage below
	// overwrites _extern.
	int *oldRefCount = refCountPtr();
	const bool oldIntern = isStorageIntern();
	bool isShared;
	uint32 curCapacity;
	if (oldIntern) {
		isShared = false;
		curCapacity = _builtinCapacity;
	} else {
		isShared = oldRefCount && *oldRefCount > 1;
		curCapacity = _extern._capacity;
	}

	// A shared buffer is never reused, even when the new size fits, since writing to it would
	// change the other copies.
	if (!isShared && newSize < curCapacity)
		return;

	// Lengths are 32-bit and the terminator needs a slot of its own.
	assert(newSize < npos);

	T *newStorage;
	uint32 newCapacity;
	// A shared string that has become short moves back into the object and needs no allocation.
	if (isShared && newSize < _builtinCapacity) {
		newStorage = _storage;
		newCapacity = _builtinCapacity;
	} else {
		if (newSize >= curCapacity) {
			// Doubling keeps repeated appends cheap, and the clamp stops it from wrapping. For
			// char, growing from the built-in 20 to size 20 gives MAX(40, 32) = 40, and growing to
			// size 100 gives MAX(40, 128) = 128.
			const uint32 doubled = curCapacity > npos / 2 ? npos : curCapacity * 2;
			newCapacity = MAX(doubled, computeCapacity(newSize + 1));
		} else {
			// Only the sharing forces a new buffer here, so the private copy keeps the same spare
			// room.
			newCapacity = curCapacity;
		}
		newStorage = allocBuffer<T>(newCapacity);
		assert(newStorage);
	}

	if (keepOld) {
		// Holds whenever newSize is at least _size, as it is for makeUnique() and the growing
		// methods. The copy below includes the terminator.
		assert(_size < newCapacity);
		if (newStorage != _str)
			memcpy(newStorage, _str, (_size + 1) * sizeof(T));
	} else {
		_size = 0;
		newStorage[0] = 0;
	}

	// Switch to the new storage before letting go of the old one, so nothing
	// reads through a pointer to a buffer that is already released.
	T *const oldStr = _str;
	_str = newStorage;
	// Written only for a heap buffer, since with built-in storage these fields would overwrite the
	// text just copied there. When the old text was built in, it has already been copied out by
	// now.
	if (!isStorageIntern()) {
		_extern._refCount = nullptr;
		_extern._capacity = newCapacity;
	}
	if (!oldIntern)
		releaseBuffer(oldStr, oldRefCount);
}

template<class T>
void BaseString<T>::releaseMemoryPoolMutex() {
	// Clearing the pointer makes a second call do nothing.
	if (g_refCountPoolMutex) {
		delete g_refCountPoolMutex;
		g_refCountPoolMutex = nullptr;
	}
}

// ---- assignment ----

template<class T>
void BaseString<T>::assign(const BaseString &str) {
	if (&str == this)
		return;
	if (str.isStorageIntern()) {
		// The old buffer is released before _storage is filled, because the count pointer lives in
		// the same memory.
		decRefCount(refCountPtr());
		_str = _storage;
		_size = str._size;
		memcpy(_storage, str._str, (_size + 1) * sizeof(T));
	} else {
		// This may create the counter in str, so it has to run before the pointer is copied below.
		// The old buffer is let go before _extern is overwritten.
		str.incRefCount();
		decRefCount(refCountPtr());
		_extern._refCount = str._extern._refCount;
		_extern._capacity = str._extern._capacity;
		_size = str._size;
		_str = str._str;
	}
}

template<class T>
void BaseString<T>::assign(BaseString &&str) noexcept {
	// Without this test a self-move would release the buffer and then take it over again.
	if (&str == this)
		return;
	decRefCount(refCountPtr());
	takeStorage(str);
}

template<class T>
void BaseString<T>::takeStorage(BaseString &str) noexcept {
	_size = str._size;
	if (str.isStorageIntern()) {
		_str = _storage;
		memcpy(_storage, str._storage, sizeof(_storage));
	} else {
		_str = str._str;
		_extern._refCount = str._extern._refCount;
		_extern._capacity = str._extern._capacity;
	}
	// Ownership moves, so no count changes. str must stop pointing to the buffer, or its
	// destructor would release it too; its _storage[0] is written last because that overwrites the
	// _extern fields read above.
	str._str = str._storage;
	str._size = 0;
	str._storage[0] = 0;
}

template<class T>
void BaseString<T>::assign(const T *s) {
	assign(s, s ? cStrLen(s) : 0);
}

// Copies up to count elements but stops at the first zero: "ab" with count 5 stores two
// characters. A null s empties the string.
template<class T>
void BaseString<T>::assign(const T *s, size_t count) {
	if (!s) {
		clear();
		return;
	}
	uint32 len = 0;
	while (len < count && s[len])
		++len;
	// s may point into this string, whose buffer ensureCapacity() could free, so the text is first
	// copied to a temporary.
	if (pointerInOwnBuffer(s)) {
		BaseString tmp(s, len);
		assign(static_cast<BaseString &&>(tmp));
		return;
	}
	ensureCapacity(len, false);
	memcpy(_str, s, len * sizeof(T));
	_str[len] = 0;
	_size = len;
}

template<class T>
void BaseString<T>::assign(size_t n, T c) {
	if (c == 0 && n > 0)
		warning("%s", kAddNulWarning);
	assert(n < npos);
	ensureCapacity((uint32)n, false);
	cMemSet(_str, c, n);
	_str[n] = 0;
	_size = (uint32)n;
}

// Unlike the one-element constructor, a zero c gives a string of length 1, with a warning.
template<class T>
void BaseString<T>::assign(T c) {
	assign(1, c);
}

// ---- comparison ----

template<class T>
bool BaseString<T>::equals(const BaseString &x) const {
	// Strings that share a buffer have the same text and size, because each write first makes the
	// buffer private.
	if (this == &x || _str == x._str)
		return true;
	if (_size != x._size)
		return false;
	return cMemCmp(_str, x._str, _size) == 0;
}

template<class T>
bool BaseString<T>::equals(const T *x) const {
	if (_str == x)
		return true;
	uint32 i = 0;
	for (; i < _size && x[i]; ++i)
		if (_str[i] != x[i])
			return false;
	// Both must end together. A string with a zero inside, such as "a", 0, "b", does not equal
	// "a", because its size is 3 while x ends after one element.
	return i == _size && x[i] == 0;
}

template<class T>
int BaseString<T>::compareTo(const BaseString &x) const {
	if (_size == 0 && x._size == 0)
		return 0;
	// The common part decides first; if it is equal, the shorter string sorts first, so "ab" comes
	// before "abc".
	const uint32 n = MIN(_size, x._size);
	const int r = n ? cMemCmp(_str, x._str, n) : 0;
	if (r != 0)
		return r;
	if (_size < x._size)
		return -1;
	if (_size == x._size)
		return 0;
	return 1;
}

template<class T>
int BaseString<T>::compareTo(const T *x) const {
	uint32 i = 0;
	for (; i < _size && x[i]; ++i) {
		const unsigned_type a = (unsigned_type)_str[i];
		const unsigned_type b = (unsigned_type)x[i];
		if (a != b)
			return a < b ? -1 : 1;
	}
	if (i == _size && x[i] == 0)
		return 0;
	// x has elements left, so this string is a proper prefix of it and sorts first.
	if (x[i] != 0)
		return -1;
	return 1;
}

// A multiplicative hash modulo 2^32 that mixes in the size at the end; an empty string gives 0.
// For "a" (97), h starts at 97 << 7 = 12416, becomes 3826102753 after the loop, and the result is
// 3826102752 after the XOR with size 1.
template<class T>
uint32 BaseString<T>::hash() const {
	uint32 h = _size ? (uint32)(unsigned_type)_str[0] << 7 : 0;
	for (uint32 i = 0; i < _size; ++i)
		h = (h * 1000003u) ^ (uint32)(unsigned_type)_str[i];
	return h ^ _size;
}

// ---- search ----

template<class T>
uint32 BaseString<T>::find(T c, uint32 pos) const {
	if (pos >= _size)
		return npos;
	const T *p = cMemChr(_str + pos, c, _size - pos);
	return p ? (uint32)(p - _str) : npos;
}

// An empty s is found at pos, provided pos is below the size; in an empty string the result is
// npos.
template<class T>
uint32 BaseString<T>::find(const T *s, uint32 pos) const {
	if (pos >= _size)
		return npos;
	const uint32 len = cStrLen(s);
	if (len == 0)
		return pos;
	// Also keeps _size - len in the loop from wrapping below zero.
	if (len > _size - pos)
		return npos;
	for (uint32 p = pos; p <= _size - len; ++p)
		if (_str[p] == s[0] && cMemCmp(_str + p, s, len) == 0)
			return p;
	return npos;
}

// Goes through c_str(), so the search text ends at its first zero element.
template<class T>
uint32 BaseString<T>::find(const BaseString &s, uint32 pos) const {
	return find(s.c_str(), pos);
}

template<class T>
uint32 BaseString<T>::rfind(T c, size_t pos) const {
	if (_size == 0)
		return npos;
	uint32 start = (pos >= _size) ? _size - 1 : (uint32)pos;
	// Testing before the decrement lets the unsigned index reach 0 and stop there: with start 2 it
	// visits 2, 1 and 0.
	for (uint32 i = start + 1; i-- > 0;)
		if (_str[i] == c)
			return i;
	return npos;
}

template<class T>
uint32 BaseString<T>::rfind(const T *s) const {
	const uint32 len = cStrLen(s);
	if (len > _size)
		return npos;
	if (len == 0)
		return _size;
	// Starts at the last position where s still fits: size 5 and length 2 begin at 3.
	for (uint32 p = _size - len + 1; p-- > 0;)
		if (cMemCmp(_str + p, s, len) == 0)
			return p;
	return npos;
}

template<class T>
uint32 BaseString<T>::rfind(const BaseString &s) const {
	return rfind(s.c_str());
}

template<class T>
uint32 BaseString<T>::findFirstOf(T c, size_t pos) const {
	if (pos >= _size)
		return npos;
	// pos can be narrowed here because it is known to be below the 32-bit size.
	return find(c, (uint32)pos);
}

template<class T>
uint32 BaseString<T>::findFirstOf(const T *chars, size_t pos) const {
	const uint32 setLen = cStrLen(chars);
	for (size_t i = pos; i < _size; ++i)
		if (cMemChr(chars, _str[i], setLen))
			return (uint32)i;
	return npos;
}

template<class T>
uint32 BaseString<T>::findLastOf(T c, size_t pos) const {
	// Returning early also keeps _size - 1 below from wrapping.
	if (_size == 0)
		return npos;
	const uint32 start = (pos >= _size - 1) ? _size - 1 : (uint32)pos;
	for (uint32 i = start + 1; i-- > 0;)
		if (_str[i] == c)
			return i;
	return npos;
}

template<class T>
uint32 BaseString<T>::findLastOf(const T *chars, size_t pos) const {
	if (_size == 0)
		return npos;
	const uint32 setLen = cStrLen(chars);
	const uint32 start = (pos >= _size - 1) ? _size - 1 : (uint32)pos;
	for (uint32 i = start + 1; i-- > 0;)
		if (cMemChr(chars, _str[i], setLen))
			return i;
	return npos;
}

template<class T>
uint32 BaseString<T>::findFirstNotOf(T c, size_t pos) const {
	for (size_t i = pos; i < _size; ++i)
		if (_str[i] != c)
			return (uint32)i;
	return npos;
}

// The set is measured once, up to its terminator, so a zero element in this string is never in the
// set. An empty set matches nothing, and the result is then pos itself if it lies inside the
// string.
template<class T>
uint32 BaseString<T>::findFirstNotOf(const T *chars, size_t pos) const {
	const uint32 setLen = cStrLen(chars);
	for (size_t i = pos; i < _size; ++i)
		if (!cMemChr(chars, _str[i], setLen))
			return (uint32)i;
	return npos;
}

template<class T>
uint32 BaseString<T>::findLastNotOf(T c) const {
	for (uint32 i = _size; i-- > 0;)
		if (_str[i] != c)
			return i;
	return npos;
}

template<class T>
uint32 BaseString<T>::findLastNotOf(const T *chars) const {
	const uint32 setLen = cStrLen(chars);
	for (uint32 i = _size; i-- > 0;)
		if (!cMemChr(chars, _str[i], setLen))
			return i;
	return npos;
}

template<class T>
bool BaseString<T>::contains(T c) const {
	return cMemChr(_str, c, _size) != nullptr;
}

template<class T>
bool BaseString<T>::contains(const BaseString &s) const {
	// An empty s counts as not contained, although find() reports an empty text at its start
	// position.
	if (_size == 0 || s._size == 0 || s._size > _size)
		return false;
	return find(s) != npos;
}

// ---- changes ----

// s must not lie in this string's buffer: growing could free it.
template<class T>
void BaseString<T>::appendRaw(const T *s, uint32 len) {
	if (len == 0)
		return;
	// Written as a subtraction so that the check itself cannot wrap; the new size stays below
	// npos.
	assert(len < npos - _size);
	ensureCapacity(_size + len, true);
	memcpy(_str + _size, s, len * sizeof(T));
	_size += len;
	_str[_size] = 0;
}

template<class T>
BaseString<T> &BaseString<T>::append(const T *s) {
	const uint32 len = cStrLen(s);
	if (len == 0)
		return *this;
	// Growing could free the buffer s points into, so such text is copied first.
	if (pointerInOwnBuffer(s)) {
		const BaseString tmp(s, len);
		appendRaw(tmp._str, len);
	} else {
		appendRaw(s, len);
	}
	return *this;
}

template<class T>
BaseString<T> &BaseString<T>::append(const T *beginP, const T *endP) {
	assert(endP >= beginP);
	const uint32 len = (uint32)(endP - beginP);
	if (len == 0)
		return *this;
	if (pointerInOwnBuffer(beginP)) {
		const BaseString tmp(beginP, len);
		appendRaw(tmp._str, len);
	} else {
		appendRaw(beginP, len);
	}
	return *this;
}

template<class T>
BaseString<T> &BaseString<T>::append(const BaseString &s) {
	if (s._size == 0)
		return *this;
	// The pointer test also catches a different string object that shares this buffer.
	if (&s == this || pointerInOwnBuffer(s._str)) {
		const BaseString tmp(s._str, s._size);
		appendRaw(tmp._str, tmp._size);
	} else {
		appendRaw(s._str, s._size);
	}
	return *this;
}

// A zero c is appended too and counts towards the size, with a warning.
template<class T>
BaseString<T> &BaseString<T>::append(size_t n, T c) {
	if (n == 0)
		return *this;
	if (c == 0)
		warning("%s", kAddNulWarning);
	assert(n < npos - _size);
	ensureCapacity(_size + (uint32)n, true);
	cMemSet(_str + _size, c, n);
	_size += (uint32)n;
	_str[_size] = 0;
	return *this;
}

template<class T>
void BaseString<T>::insertChar(T c, uint32 p) {
	assert(p <= _size);
	if (c == 0)
		warning("%s", kInsertNulWarning);
	ensureCapacity(_size + 1, true);
	// The count includes the terminator. Inserting at 1 in "abc" moves "b", "c" and the terminator
	// up by one; p equal to the size moves the terminator alone.
	memmove(_str + p + 1, _str + p, (_size - p + 1) * sizeof(T));
	_str[p] = c;
	++_size;
}

template<class T>
void BaseString<T>::assignInsert(const T *s, uint32 len, uint32 p) {
	assert(p <= _size);
	if (len == 0)
		return;
	// The temporary has storage outside this buffer, so the nested call takes the direct path.
	if (pointerInOwnBuffer(s)) {
		const BaseString tmp(s, len);
		assignInsert(tmp._str, len, p);
		return;
	}
	assert(len < npos - _size);
	ensureCapacity(_size + len, true);
	memmove(_str + p + len, _str + p, (_size - p + 1) * sizeof(T));
	memcpy(_str + p, s, len * sizeof(T));
	_size += len;
}

template<class T>
void BaseString<T>::insertString(const T *s, uint32 p) {
	assignInsert(s, cStrLen(s), p);
}

template<class T>
void BaseString<T>::insertString(const BaseString &s, uint32 p) {
	if (&s == this) {
		// For a heap string this copy still shares the buffer; assignInsert() then notices that
		// the source lies in its own buffer and makes a real copy.
		const BaseString tmp(s);
		assignInsert(tmp._str, tmp._size, p);
		return;
	}
	assignInsert(s._str, s._size, p);
}

template<class T>
void BaseString<T>::deleteChar(uint32 p) {
	assert(p < _size);
	makeUnique();
	// Moves the tail and its terminator: deleting position 1 of "abc" moves two elements.
	memmove(_str + p, _str + p + 1, (_size - p) * sizeof(T));
	--_size;
}

template<class T>
typename BaseString<T>::iterator BaseString<T>::erase(iterator it) {
	// The position is kept as an index because deleteChar() may switch to another buffer; the
	// returned iterator points into the current one, at the element after the erased one.
	const uint32 p = (uint32)(it - _str);
	deleteChar(p);
	return _str + p;
}

template<class T>
void BaseString<T>::erase(uint32 p, uint32 len) {
	if (len == 0)
		return;
	assert(p < _size);
	// Comparing len with what remains, not p + len with the size, avoids a wrap for large values.
	if (len == npos || len >= _size - p) {
		if (p == 0) {
			clear();
			return;
		}
		makeUnique();
		_size = p;
		_str[_size] = 0;
		return;
	}
	makeUnique();
	// Erasing 2 elements at 1 from "abcdef" moves 6 - 1 - 2 + 1 = 4 elements: "def" and the
	// terminator.
	memmove(_str + p, _str + p + len, (_size - p - len + 1) * sizeof(T));
	_size -= len;
}

template<class T>
void BaseString<T>::chop(uint32 n) {
	if (n == 0)
		return;
	if (n >= _size) {
		clear();
		return;
	}
	makeUnique();
	_size -= n;
	_str[_size] = 0;
}

template<class T>
void BaseString<T>::clear() {
	// Must precede the write to _storage[0], which would overwrite the count pointer. The heap
	// capacity is given up, so later growth starts from the built-in storage.
	decRefCount(refCountPtr());
	_str = _storage;
	_size = 0;
	_storage[0] = 0;
}

template<class T>
void BaseString<T>::setChar(T c, uint32 p) {
	assert(p < _size);
	makeUnique();
	_str[p] = c;
}

template<class T>
void BaseString<T>::replace(T from, T to) {
	if (from == 0)
		return;
	// Searching first means a shared buffer is not copied when from does not occur.
	uint32 i = find(from);
	if (i == npos)
		return;
	makeUnique();
	for (; i < _size; ++i)
		if (_str[i] == from)
			_str[i] = to;
}

// Positions are checked: an out-of-range pos or count would move memory
// outside the buffer.
template<class T>
void BaseString<T>::replaceRaw(uint32 pos, uint32 count, const T *src, uint32 srcCount) {
	assert(pos <= _size);
	if (count == npos)
		count = _size - pos;
	assert(count <= _size - pos);
	// src would be moved or freed by the steps below, so text from this buffer is copied first.
	if (srcCount && pointerInOwnBuffer(src)) {
		const BaseString tmp(src, srcCount);
		replaceRaw(pos, count, tmp._str, srcCount);
		return;
	}
	if (srcCount > count) {
		const uint32 diff = srcCount - count;
		assert(diff < npos - _size);
		ensureCapacity(_size + diff, true);
		// The tail moves before src is written, otherwise it would be overwritten. Replacing 2
		// elements at 1 in "hello" with "xyz" moves "lo" and the terminator from 3 to 4, giving
		// "hxyzlo".
		memmove(_str + pos + srcCount, _str + pos + count, (_size - pos - count + 1) * sizeof(T));
		_size += diff;
	} else if (srcCount < count) {
		makeUnique();
		// Closes the gap from the left; with srcCount 0 this is a plain removal and src is not
		// read.
		memmove(_str + pos + srcCount, _str + pos + count, (_size - pos - count + 1) * sizeof(T));
		_size -= count - srcCount;
	} else {
		makeUnique();
	}
	if (srcCount)
		memcpy(_str + pos, src, srcCount * sizeof(T));
}

template<class T>
void BaseString<T>::replace(uint32 pos, uint32 count, const BaseString &str) {
	replace(pos, count, str, 0, str._size);
}

template<class T>
void BaseString<T>::replace(uint32 pos, uint32 count, const T *str) {
	replaceRaw(pos, count, str, cStrLen(str));
}

template<class T>
void BaseString<T>::replace(iterator first, iterator last, const BaseString &str) {
	assert(first >= _str && last >= first);
	// The iterators become offsets, which stay meaningful if the replacement moves the text to a
	// new buffer.
	replace((uint32)(first - _str), (uint32)(last - first), str);
}

template<class T>
void BaseString<T>::replace(iterator first, iterator last, const T *str) {
	assert(first >= _str && last >= first);
	replace((uint32)(first - _str), (uint32)(last - first), str);
}

template<class T>
void BaseString<T>::replace(uint32 posOri, uint32 countOri, const BaseString &str, uint32 posDest, uint32 countDest) {
	// posDest and countDest select the part of str to insert; npos as countDest means everything
	// from posDest on.
	assert(posDest <= str._size);
	if (countDest == npos)
		countDest = str._size - posDest;
	assert(countDest <= str._size - posDest);
	if (&str == this) {
		const BaseString tmp(str);
		replaceRaw(posOri, countOri, tmp._str + posDest, countDest);
		return;
	}
	replaceRaw(posOri, countOri, str._str + posDest, countDest);
}

// The length of str is not checked: posDest + countDest elements must be readable, and npos has no
// special meaning for countDest.
template<class T>
void BaseString<T>::replace(uint32 posOri, uint32 countOri, const T *str, uint32 posDest, uint32 countDest) {
	replaceRaw(posOri, countOri, str + posDest, countDest);
}

template<class T>
void BaseString<T>::changeASCIICase(int (*change)(int)) {
	for (uint32 i = 0; i < _size; ++i) {
		const uint32 v = (uint32)(unsigned_type)_str[i];
		// Reads only until the first element that would change, then makes the buffer private and
		// continues from that index. Zeros and values above 127 are never passed to change().
		if (v >= 1 && v <= 127 && (uint32)change((int)v) != v) {
			makeUnique();
			for (; i < _size; ++i) {
				const uint32 w = (uint32)(unsigned_type)_str[i];
				if (w >= 1 && w <= 127)
					_str[i] = (T)change((int)w);
			}
			return;
		}
	}
}

template<class T>
void BaseString<T>::toLowercase() {
	changeASCIICase(tolower);
}

template<class T>
void BaseString<T>::toUppercase() {
	changeASCIICase(toupper);
}

template<class T>
void BaseString<T>::trim() {
	uint32 lead = 0;
	while (lead < _size && isSpaceElement(_str[lead]))
		++lead;
	uint32 trail = 0;
	// When everything is white space, lead already covers the string and trail stays 0, so no
	// element is counted twice. For "  ab " lead is 2, trail is 1 and the remaining length is 2.
	if (lead < _size)
		while (trail < _size - lead && isSpaceElement(_str[_size - 1 - trail]))
			++trail;
	if (lead == 0 && trail == 0)
		return;
	makeUnique();
	const uint32 len = _size - lead - trail;
	memmove(_str, _str + lead, len * sizeof(T));
	_str[len] = 0;
	_size = len;
}

// Breaks lines in place so that none exceeds maxLength, turning the last space of a line into a
// line feed or, without one, inserting a line feed inside the word.
template<class T>
void BaseString<T>::wordWrap(uint32 maxLength) {
	if (_size < maxLength)
		return;
	// A zero limit could never place a character and would insert line feeds forever.
	if (maxLength == 0)
		return;
	makeUnique();

	const uint32 kNone = npos;
	uint32 i = 0;
	while (i < _size) {
		uint32 lastSpace = kNone;
		uint32 x = 0;
		// Reads one element beyond the limit, so a space right after a full line can become the
		// break: "hello world" at 5 turns into "hello" and "world" without an insertion.
		while (i < _size && x <= maxLength) {
			const T c = _str[i];
			if ((uint32)(unsigned_type)c == '\n') {
				lastSpace = kNone;
				x = 0;
			} else {
				if (isSpaceElement(c))
					lastSpace = i;
				++x;
			}
			++i;
		}
		if (x > maxLength) {
			if (lastSpace == kNone) {
				// Goes in front of the element that went over the limit, and i then points at that
				// element again. "abcdefg" at 3 becomes "abc", "def" and "g".
				insertChar((T)'\n', i - 1);
			} else {
				setChar((T)'\n', lastSpace);
				// Resumes just after the new line feed, so the word carried over is counted on its
				// own line.
				i = lastSpace + 1;
			}
		}
	}
}

// ---- conversion ----

template<class T>
uint64 BaseString<T>::asUint64() const {
	uint64 result = 0;
	for (uint32 i = 0; i < _size; ++i) {
		const uint32 v = (uint32)(unsigned_type)_str[i];
		if (v < '0' || v > '9')
			break;
		result = result * 10 + (v - '0');
	}
	return result;
}

template<class T>
uint64 BaseString<T>::asUint64Ext() const {
	uint32 base = 10;
	uint32 start = 0;
	// Needs at least one element after the lowercase prefix. "0x1F" gives 31 and "017" gives 15,
	// while a bare "0x" is taken as octal and stops at the x with 0.
	if (_size >= 3 && _str[0] == (T)'0' && _str[1] == (T)'x') {
		base = 16;
		start = 2;
	} else if (_size >= 2 && _str[0] == (T)'0') {
		base = 8;
		start = 1;
	}
	uint64 result = 0;
	for (uint32 i = start; i < _size; ++i) {
		const uint32 v = (uint32)(unsigned_type)_str[i];
		uint32 digit;
		if (v >= '0' && v <= '9')
			digit = v - '0';
		else if (v >= 'a' && v <= 'f')
			digit = v - 'a' + 10;
		else if (v >= 'A' && v <= 'F')
			digit = v - 'A' + 10;
		else
			break;
		// A digit too large for the base ends the number like any other element, so "089" gives 0.
		if (digit >= base)
			break;
		result = result * base + digit;
	}
	return result;
}

// The header declares these three instances extern and the member templates are defined here, so
// another element type would need its own line.
template class BaseString<char>;
template class BaseString<uint16>;
template class BaseString<char32_t>;

} // namespace Common
