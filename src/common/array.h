// The core library's growable array: contiguous storage from the C allocator
// with value semantics. Its growth rule is visible to users (capacities 8, 16,
// 32, ... on insertion, exact sizes for reserve, resize and assignment) and
// element addresses change on every reallocation.
#ifndef COMMON_ARRAY_H
#define COMMON_ARRAY_H

#include <cstdlib>
#include <initializer_list>
#include <new>

#include "common/algorithm.h"
#include "common/fatal.h"
#include "common/types.h"

namespace Common {

template<class T>
class Array {
public:
	typedef T *iterator;
	typedef const T *const_iterator;
	typedef T value_type;
	typedef uint32 size_type;

protected:
	size_type _capacity;
	size_type _size;
	T *_storage;

public:
	Array() : _capacity(0), _size(0), _storage(nullptr) {}

	Array(const Array &array) : _capacity(0), _size(0), _storage(nullptr) {
		if (array._size) {
			allocCapacity(array._size);
			_size = array._size;
			uninitialized_copy(array._storage, array._storage + _size, _storage);
		}
	}

	Array(Array &&other) noexcept : _capacity(other._capacity), _size(other._size), _storage(other._storage) {
		other._capacity = 0;
		other._size = 0;
		other._storage = nullptr;
	}

	Array(std::initializer_list<T> list) : _capacity(0), _size(0), _storage(nullptr) {
		if (list.size()) {
			allocCapacity((size_type)list.size());
			_size = (size_type)list.size();
			uninitialized_copy(list.begin(), list.end(), _storage);
		}
	}

	~Array() {
		freeStorage(_storage, _size);
	}

	Array &operator=(const Array &array) {
		if (this == &array)
			return *this;
		freeStorage(_storage, _size);
		_storage = nullptr;
		_size = array._size;
		allocCapacity(_size);
		uninitialized_copy(array._storage, array._storage + _size, _storage);
		return *this;
	}

	Array &operator=(Array &&other) noexcept {
		if (this == &other)
			return *this;
		freeStorage(_storage, _size);
		_capacity = other._capacity;
		_size = other._size;
		_storage = other._storage;
		other._capacity = 0;
		other._size = 0;
		other._storage = nullptr;
		return *this;
	}

	size_type size() const { return _size; }
	size_type capacity() const { return _capacity; }
	bool empty() const { return _size == 0; }

	iterator begin() { return _storage; }
	iterator end() { return _storage + _size; }
	const_iterator begin() const { return _storage; }
	const_iterator end() const { return _storage + _size; }

	T *data() { return _storage; }
	const T *data() const { return _storage; }

	T &operator[](size_type idx) {
		assert(idx < _size);
		return _storage[idx];
	}

	const T &operator[](size_type idx) const {
		assert(idx < _size);
		return _storage[idx];
	}

	T &front() {
		assert(_size > 0);
		return _storage[0];
	}

	const T &front() const {
		assert(_size > 0);
		return _storage[0];
	}

	T &back() {
		assert(_size > 0);
		return _storage[_size - 1];
	}

	const T &back() const {
		assert(_size > 0);
		return _storage[_size - 1];
	}

	void push_back(const T &element) { emplace(end(), element); }
	void push_back(T &&element) { emplace(end(), Common::move(element)); }

	template<class... TArgs>
	void emplace_back(TArgs &&...args) {
		emplace(end(), Common::forward<TArgs>(args)...);
	}

	// Inserts one element before pos. Without room at the end, or before the
	// end even with room, the elements move into a new block of
	// roundUpCapacity(size + 1) slots; the new element is built first since
	// its arguments may refer into the old block.
	template<class... TArgs>
	void emplace(const_iterator pos, TArgs &&...args) {
		assert(pos >= _storage && pos <= _storage + _size);
		const size_type index = (size_type)(pos - _storage);

		if (_size != _capacity && index == _size) {
			new ((void *)(_storage + index)) T(Common::forward<TArgs>(args)...);
		} else {
			T *const oldStorage = _storage;
			allocCapacity(roundUpCapacity(_size + 1));
			new ((void *)(_storage + index)) T(Common::forward<TArgs>(args)...);
			uninitialized_move(oldStorage, oldStorage + index, _storage);
			uninitialized_move(oldStorage + index, oldStorage + _size, _storage + index + 1);
			freeStorage(oldStorage, _size);
		}
		++_size;
	}

	// Appends every element of array, which may be this array itself.
	void push_back(const Array &array) {
		if (_size + array._size <= _capacity) {
			uninitialized_copy(array._storage, array._storage + array._size, _storage + _size);
			_size += array._size;
		} else {
			insert_aux(end(), array._storage, array._storage + array._size);
		}
	}

	void insert_at(size_type idx, const T &element) {
		assert(idx <= _size);
		emplace(_storage + idx, element);
	}

	void insert_at(size_type idx, const Array &array) {
		assert(idx <= _size);
		insert_aux(_storage + idx, array._storage, array._storage + array._size);
	}

	// Removes and returns the element at idx; the capacity stays.
	T remove_at(size_type idx) {
		assert(idx < _size);
		T tmp = Common::move(_storage[idx]);
		for (size_type i = idx; i + 1 < _size; ++i)
			_storage[i] = Common::move(_storage[i + 1]);
		pop_back();
		return tmp;
	}

	iterator erase(iterator pos) {
		assert(pos >= _storage && pos < _storage + _size);
		for (iterator it = pos; it + 1 != end(); ++it)
			*it = Common::move(*(it + 1));
		pop_back();
		return pos;
	}

	void pop_back() {
		assert(_size > 0);
		--_size;
		_storage[_size].~T();
	}

	void clear() {
		freeStorage(_storage, _size);
		_storage = nullptr;
		_size = 0;
		_capacity = 0;
	}

	// Allocates exactly newCapacity slots when more are needed.
	void reserve(size_type newCapacity) {
		if (newCapacity <= _capacity)
			return;
		T *const oldStorage = _storage;
		allocCapacity(newCapacity);
		if (oldStorage) {
			uninitialized_move(oldStorage, oldStorage + _size, _storage);
			freeStorage(oldStorage, _size);
		}
	}

	// New slots are value-initialised: zero for scalars and pointers.
	void resize(size_type newSize) {
		reserve(newSize);
		for (size_type i = newSize; i < _size; ++i)
			_storage[i].~T();
		for (size_type i = _size; i < newSize; ++i)
			new ((void *)(_storage + i)) T();
		_size = newSize;
	}

	bool operator==(const Array &other) const {
		if (this == &other)
			return true;
		if (_size != other._size)
			return false;
		for (size_type i = 0; i < _size; ++i) {
			if (!(_storage[i] == other._storage[i]))
				return false;
		}
		return true;
	}

	bool operator!=(const Array &other) const { return !(*this == other); }

protected:
	// 8, then doubled until at least capacity.
	static size_type roundUpCapacity(size_type capacity) {
		size_type capa = 8;
		while (capa < capacity) {
			if (capa > 0x7FFFFFFFu)
				return capacity;
			capa <<= 1;
		}
		return capa;
	}

	// Replaces the storage pointer by a fresh block; the caller keeps the old one.
	void allocCapacity(size_type capacity) {
		_capacity = capacity;
		if (capacity) {
			_storage = static_cast<T *>(std::malloc(sizeof(T) * capacity));
			if (!_storage)
				::error("Common::Array: failure to allocate %u bytes", (unsigned)(capacity * (size_type)sizeof(T)));
		} else {
			_storage = nullptr;
		}
	}

	static void freeStorage(T *storage, const size_type elements) {
		for (size_type i = 0; i < elements; ++i)
			storage[i].~T();
		std::free(storage);
	}

	// Inserts copies of [first, last) before pos. A new block is built when
	// the elements do not fit or when first points into this array; the new
	// elements are copied before the old ones move, so that a self-insert
	// copies live values.
	void insert_aux(iterator pos, const_iterator first, const_iterator last) {
		assert(_storage <= pos && pos <= _storage + _size);
		assert(first <= last);
		const size_type n = (size_type)(last - first);
		if (n == 0)
			return;
		const size_type idx = (size_type)(pos - _storage);
		if (_size + n > _capacity || (_storage <= first && first <= _storage + _size)) {
			T *const oldStorage = _storage;
			allocCapacity(roundUpCapacity(_size + n));
			uninitialized_copy(first, last, _storage + idx);
			uninitialized_move(oldStorage, oldStorage + idx, _storage);
			uninitialized_move(oldStorage + idx, oldStorage + _size, _storage + idx + n);
			freeStorage(oldStorage, _size);
		} else if (idx + n <= _size) {
			uninitialized_move(_storage + _size - n, _storage + _size, _storage + _size);
			move_backward(pos, _storage + _size - n, _storage + _size);
			copy(first, last, pos);
		} else {
			uninitialized_move(pos, _storage + _size, _storage + idx + n);
			copy(first, first + (_size - idx), pos);
			uninitialized_copy(first + (_size - idx), last, _storage + _size);
		}
		_size += n;
	}
};

} // namespace Common

#endif
