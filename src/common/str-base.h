// The storage model and the character-neutral operations shared by the core
// library's strings: BaseString<T> keeps short strings inside the object and
// longer ones in a heap buffer that copies share through a reference count
// until one of them writes (copy on write). Common::String (char),
// Common::U32String (char32_t) and a 16-bit instance are built on it; the
// operations that give bytes a meaning as text live in common/str.h.
#ifndef COMMON_STR_BASE_H
#define COMMON_STR_BASE_H

#include "common/types.h"

#include <type_traits>

namespace Common {

// Elements kept inside the string object, terminator included.
template<class T>
struct BaseStringInline {
	static constexpr uint32 kSize = sizeof(T) == 1 ? 20 : (sizeof(T) == 2 ? 26 : 29);
};

template<class T>
class BaseString {
public:
	static constexpr uint32 npos = 0xFFFFFFFF;

	typedef T value_type;
	typedef T *iterator;
	typedef const T *const_iterator;
	// Elements compare, hash and convert as unsigned values.
	typedef std::make_unsigned_t<T> unsigned_type;

protected:
	static constexpr uint32 _builtinCapacity = BaseStringInline<T>::kSize;

	uint32 _size;
	T *_str;

	union {
		T _storage[_builtinCapacity];
		struct {
			// Null while the buffer has exactly one owner.
			int *_refCount;
			// Elements, terminator slot included.
			uint32 _capacity;
		} _extern;
	};

public:
	BaseString() : _size(0), _str(_storage) { cMemSet(_storage, 0, _builtinCapacity); }
	BaseString(T c);
	BaseString(const T *str);
	BaseString(const T *str, uint32 len);
	BaseString(const T *beginP, const T *endP);
	BaseString(uint32 n, T c);
	BaseString(const BaseString &str);
	BaseString(BaseString &&str) noexcept;
	~BaseString();

	BaseString &operator=(const BaseString &str) {
		assign(str);
		return *this;
	}
	BaseString &operator=(BaseString &&str) noexcept {
		assign(static_cast<BaseString &&>(str));
		return *this;
	}

	void assign(const BaseString &str);
	void assign(BaseString &&str) noexcept;
	void assign(const T *s);
	void assign(const T *s, size_t count);
	void assign(size_t n, T c);
	void assign(T c);

	uint32 size() const { return _size; }
	bool empty() const { return _size == 0; }
	const T *c_str() const { return _str; }

	const_iterator begin() const { return _str; }
	const_iterator end() const { return _str + _size; }
	// Writable iteration gives this string a buffer of its own first.
	iterator begin() {
		makeUnique();
		return _str;
	}
	iterator end() {
		makeUnique();
		return _str + _size;
	}

	const T &operator[](uint32 idx) const {
		assert(_str);
		assert(idx < _size);
		return _str[idx];
	}
	// A writable reference must not reach the copies that share this buffer,
	// so the buffer is made private before the reference is handed out.
	T &operator[](uint32 idx) {
		assert(_str);
		assert(idx < _size);
		makeUnique();
		return _str[idx];
	}
	const T &at(uint32 idx) const { return (*this)[idx]; }

	unsigned_type firstChar() const { return _size ? (unsigned_type)_str[0] : 0; }
	unsigned_type lastChar() const { return _size ? (unsigned_type)_str[_size - 1] : 0; }
	// No bounds check: pos == size() reads the terminator.
	unsigned_type getUnsignedValue(uint32 pos) const { return (unsigned_type)_str[pos]; }

	bool equals(const BaseString &x) const;
	bool equals(const T *x) const;
	int compareTo(const BaseString &x) const;
	int compareTo(const T *x) const;

	bool operator==(const BaseString &x) const { return equals(x); }
	bool operator==(const T *x) const { return equals(x); }
	bool operator!=(const BaseString &x) const { return !equals(x); }
	bool operator!=(const T *x) const { return !equals(x); }
	bool operator<(const BaseString &x) const { return compareTo(x) < 0; }
	bool operator<(const T *x) const { return compareTo(x) < 0; }
	bool operator<=(const BaseString &x) const { return compareTo(x) <= 0; }
	bool operator<=(const T *x) const { return compareTo(x) <= 0; }
	bool operator>(const BaseString &x) const { return compareTo(x) > 0; }
	bool operator>(const T *x) const { return compareTo(x) > 0; }
	bool operator>=(const BaseString &x) const { return compareTo(x) >= 0; }
	bool operator>=(const T *x) const { return compareTo(x) >= 0; }

	uint32 hash() const;

	uint32 find(T c, uint32 pos = 0) const;
	uint32 find(const T *s, uint32 pos = 0) const;
	uint32 find(const BaseString &s, uint32 pos = 0) const;
	uint32 rfind(T c, size_t pos = npos) const;
	uint32 rfind(const T *s) const;
	uint32 rfind(const BaseString &s) const;
	uint32 findFirstOf(T c, size_t pos = 0) const;
	uint32 findFirstOf(const T *chars, size_t pos = 0) const;
	uint32 findFirstOf(const BaseString &chars, size_t pos = 0) const { return findFirstOf(chars.c_str(), pos); }
	uint32 findLastOf(T c, size_t pos = npos) const;
	uint32 findLastOf(const T *chars, size_t pos = npos) const;
	uint32 findLastOf(const BaseString &chars, size_t pos = npos) const { return findLastOf(chars.c_str(), pos); }
	uint32 findFirstNotOf(T c, size_t pos = 0) const;
	uint32 findFirstNotOf(const T *chars, size_t pos = 0) const;
	uint32 findFirstNotOf(const BaseString &chars, size_t pos = 0) const { return findFirstNotOf(chars.c_str(), pos); }
	uint32 findLastNotOf(T c) const;
	uint32 findLastNotOf(const T *chars) const;
	uint32 findLastNotOf(const BaseString &chars) const { return findLastNotOf(chars.c_str()); }

	bool contains(T c) const;
	bool contains(const BaseString &s) const;
	bool pointerInOwnBuffer(const T *p) const { return p >= _str && p <= _str + _size; }

	BaseString &append(const T *s);
	BaseString &append(const T *beginP, const T *endP);
	BaseString &append(const BaseString &s);
	BaseString &append(size_t n, T c);
	void push_back(T c) { append(1, c); }

	void insertChar(T c, uint32 p);
	void insertString(const T *s, uint32 p);
	void insertString(const BaseString &s, uint32 p);

	void deleteChar(uint32 p);
	void deleteLastChar() { chop(1); }
	void erase(uint32 p, uint32 len = npos);
	iterator erase(iterator it);
	void chop(uint32 n = 1);
	void clear();
	void setChar(T c, uint32 p);

	void replace(T from, T to);
	void replace(uint32 pos, uint32 count, const BaseString &str);
	void replace(uint32 pos, uint32 count, const T *str);
	void replace(iterator first, iterator last, const BaseString &str);
	void replace(iterator first, iterator last, const T *str);
	void replace(uint32 posOri, uint32 countOri, const BaseString &str, uint32 posDest, uint32 countDest);
	void replace(uint32 posOri, uint32 countOri, const T *str, uint32 posDest, uint32 countDest);

	void toLowercase();
	void toUppercase();
	void trim();
	void wordWrap(uint32 maxLength);

	uint64 asUint64() const;
	uint64 asUint64Ext() const;

	// Makes room for n characters in a buffer of this string's own.
	void reserve(uint32 n) { ensureCapacity(n, true); }
	bool isStorageIntern() const { return _str == _storage; }

	// Deletes the pool lock of the shared reference counts; called at host shutdown.
	static void releaseMemoryPoolMutex();

	static uint32 cStrLen(const T *s);
	static const T *cMemChr(const T *ptr, T c, size_t count);
	static T *cMemChr(T *ptr, T c, size_t count);
	static int cMemCmp(const T *ptr1, const T *ptr2, size_t count);
	static void cMemSet(T *ptr, T c, size_t count);

protected:
	static uint32 computeCapacity(uint32 len) { return (len + 31) & ~uint32(31); }

	void makeUnique() { ensureCapacity(_size, true); }
	void ensureCapacity(uint32 newSize, bool keepOld);
	void incRefCount() const;
	void decRefCount(int *oldRefCount);
	static void releaseBuffer(T *buffer, int *refCount);
	// The reference-count pointer, read only while the heap descriptor is live.
	int *refCountPtr() const { return isStorageIntern() ? nullptr : _extern._refCount; }
	// Takes over str's text (its heap buffer, or a copy of its built-in storage) and
	// leaves str empty; what this string held must already be released.
	void takeStorage(BaseString &str) noexcept;
	void initWithValueTypeStr(const T *str, uint32 len);
	void initWithValueTypeChar(uint32 n, T c);
	void appendRaw(const T *s, uint32 len);
	void assignInsert(const T *s, uint32 len, uint32 p);
	void replaceRaw(uint32 pos, uint32 count, const T *src, uint32 srcCount);
	// Applies a C case function to the ASCII elements; the buffer is copied only
	// when some element changes.
	void changeASCIICase(int (*change)(int));

	static bool isSpaceElement(T c);
};

// The byte instance uses the C library's functions.
template<> uint32 BaseString<char>::cStrLen(const char *s);
template<> const char *BaseString<char>::cMemChr(const char *ptr, char c, size_t count);
template<> int BaseString<char>::cMemCmp(const char *ptr1, const char *ptr2, size_t count);
template<> void BaseString<char>::cMemSet(char *ptr, char c, size_t count);

extern template class BaseString<char>;
extern template class BaseString<uint16>;
extern template class BaseString<char32_t>;

} // namespace Common

#endif
