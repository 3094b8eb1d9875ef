// Common::HashMap, the core library's open-addressing hash map, with its key
// functors and the C-string hash functions. Archives keep their directory
// maps in it, the file-system layer its caches and the framework services
// their tables; its probe sequence and growth decide the iteration order that
// those users pass on, so both are fixed here and must not change.
#ifndef COMMON_HASHMAP_H
#define COMMON_HASHMAP_H

#include "common/fatal.h"
#include "common/memorypool.h"
#include "common/str.h"
#include "common/types.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace Common {

// Hash of a C string up to its NUL: the first byte (as signed) shifted left by
// 7, then h = h * 1000003 ^ byte for every byte, and finally h ^ length.
uint hashit(const char *str);
// The same over the bytes lower-cased in the C locale (only 'A'-'Z' change).
uint hashit_lower(const char *str);

inline uint hashit(const String &str) { return hashit(str.c_str()); }
inline uint hashit_lower(const String &str) { return hashit_lower(str.c_str()); }

template<class T>
struct EqualTo {
	bool operator()(const T &x, const T &y) const { return x == y; }
};

// Declared without a body, so a key type with no specialization fails to compile unless the map is
// given its own hash functor.
template<class T>
struct Hash;

template<>
struct Hash<int> {
	// The number itself is the hash: in a 16-slot map key 17 starts at slot 1, and -1 wraps to
	// 0xFFFFFFFF.
	uint operator()(int x) const { return (uint)x; }
};

template<>
struct Hash<unsigned int> {
	uint operator()(unsigned int x) const { return x; }
};

template<>
struct Hash<String> {
	uint operator()(const String &x) const { return x.hash(); }
};

// Use it together with IgnoreCase_EqualTo: keys that compare equal must hash alike, or a lookup
// starts on another probe path and can miss the entry.
struct IgnoreCase_Hash {
	uint operator()(const String &x) const { return hashit_lower(x.c_str()); }
};

struct IgnoreCase_EqualTo {
	bool operator()(const String &x, const String &y) const { return x.equalsIgnoreCase(y); }
};

// Marks a slot whose entry was erased; never dereferenced.
#define HASHMAP_DUMMY_NODE ((Node *)1)

// _storage holds pointers to pool nodes: null marks a slot not used since the array was allocated
// or cleared, the dummy an erased entry, anything else a live one. Growing moves only the
// pointers, so a reference to a value lasts until its entry is erased or the map is cleared,
// assigned to or destroyed.
template<class Key, class Val, class HashFunc = Hash<Key>, class EqualFunc = EqualTo<Key>>
class HashMap {
public:
	struct Node {
		Val _value;
		// Const, because a changed key would no longer match the slot its hash chose.
		const Key _key;
		explicit Node(const Key &key) : _value(), _key(key) {}
		Node() = delete;
	};

protected:
	static constexpr uint32 HASHMAP_PERTURB_SHIFT = 5;
	// Must be a power of two, since slots are picked with hash & _mask.
	static constexpr uint32 HASHMAP_MIN_CAPACITY = 16;
	// Growth happens when more than two thirds of the slots are taken.
	static constexpr uint32 HASHMAP_LOADFACTOR_NUMERATOR = 2;
	static constexpr uint32 HASHMAP_LOADFACTOR_DENOMINATOR = 3;
	static constexpr uint32 HASHMAP_MEMORYPOOL_SIZE = 10;
	static constexpr uint32 kEndIndex = 0xFFFFFFFF;

	ObjectPool<Node, HASHMAP_MEMORYPOOL_SIZE> _nodePool;
	Val _defaultVal;

	Node **_storage;
	uint32 _mask;
	uint32 _size;
	// Dummies count towards the load, since a probe passes over them; without that, many erasures
	// could leave no null slot to end a lookup.
	uint32 _deleted;

	HashFunc _hash;
	EqualFunc _equal;

	static Node **allocStorage(uint32 capacity) {
		Node **storage = new (std::nothrow) Node *[capacity];
		assert(storage != nullptr);
		memset(storage, 0, capacity * sizeof(Node *));
		return storage;
	}

	static bool isLive(const Node *node) { return node != nullptr && node != HASHMAP_DUMMY_NODE; }

	Node *allocNode(const Key &key) {
		Node *node = new (_nodePool) Node(key);
		assert(node != nullptr);
		return node;
	}

	void freeNode(Node *node) { _nodePool.deleteChunk(node); }

	void assign(const HashMap &map);
	uint32 lookup(const Key &key) const;
	uint32 lookupAndCreateIfMissing(const Key &key);
	void expandStorage(uint32 newCapacity);

	// An iterator is a slot index plus the map. Growth puts entries into other slots, so inserting
	// may invalidate a running walk; erasing the current entry does not, because the slots stay
	// put and ++ reads only later ones.
	template<class NodeType, class MapType>
	class IteratorImpl {
		friend class HashMap;
		template<class N, class M>
		friend class IteratorImpl;

	protected:
		uint32 _idx;
		MapType *_hashmap;

		IteratorImpl(uint32 idx, MapType *hashmap) : _idx(idx), _hashmap(hashmap) {}

		NodeType *deref() const {
			assert(_hashmap != nullptr);
			assert(_idx <= _hashmap->_mask);
			NodeType *node = _hashmap->_storage[_idx];
			assert(node != nullptr);
			assert(node != (NodeType *)1);
			return node;
		}

	public:
		IteratorImpl() : _idx(0), _hashmap(nullptr) {}
		// A const iterator can be made from a writable one, never the reverse:
		// an unconstrained conversion would make comparisons of the two
		// ambiguous under C++20's reversed operators.
		template<class N, class M>
			requires std::is_convertible_v<M *, MapType *>
		IteratorImpl(const IteratorImpl<N, M> &c) : _idx(c._idx), _hashmap(c._hashmap) {}

		NodeType &operator*() const { return *deref(); }
		NodeType *operator->() const { return deref(); }

		bool operator==(const IteratorImpl &iter) const { return _idx == iter._idx && _hashmap == iter._hashmap; }
		bool operator!=(const IteratorImpl &iter) const { return !(*this == iter); }

		// Must not be applied to end(): the index would wrap to 0 and the walk start over.
		IteratorImpl &operator++() {
			assert(_hashmap);
			do {
				++_idx;
			} while (_idx <= _hashmap->_mask && !isLive(_hashmap->_storage[_idx]));
			if (_idx > _hashmap->_mask)
				_idx = kEndIndex;
			return *this;
		}

		IteratorImpl operator++(int) {
			IteratorImpl old = *this;
			operator++();
			return old;
		}
	};

public:
	typedef IteratorImpl<Node, HashMap> iterator;
	typedef IteratorImpl<const Node, const HashMap> const_iterator;

	HashMap();
	HashMap(const HashMap &map);
	~HashMap();

	HashMap &operator=(const HashMap &map) {
		// Without this check clear() would destroy the very entries that assign() is to copy.
		if (this == &map)
			return *this;
		clear(false);
		delete[] _storage;
		assign(map);
		return *this;
	}

	// lookup() returns a slot in any case; a null one there means that the key is absent.
	bool contains(const Key &key) const { return isLive(_storage[lookup(key)]); }

	Val &operator[](const Key &key) { return getOrCreateVal(key); }
	const Val &operator[](const Key &key) const { return getVal(key); }

	Val &getOrCreateVal(const Key &key) {
		// The index first: creating the entry may replace the slot array.
		const uint32 ctr = lookupAndCreateIfMissing(key);
		return _storage[ctr]->_value;
	}
	// A missing key ends the program through unknownKeyError.
	Val &getVal(const Key &key);
	const Val &getVal(const Key &key) const;
	const Val &getValOrDefault(const Key &key) const;
	const Val &getValOrDefault(const Key &key, const Val &defaultVal) const;
	void setVal(const Key &key, const Val &val) {
		const uint32 ctr = lookupAndCreateIfMissing(key);
		_storage[ctr]->_value = val;
	}

	void clear(bool shrinkArray = false);

	void erase(iterator entry);
	void erase(const Key &key);

	uint32 size() const { return _size; }
	bool empty() const { return _size == 0; }

	iterator begin() {
		for (uint32 ctr = 0; ctr <= _mask; ++ctr)
			if (isLive(_storage[ctr]))
				return iterator(ctr, this);
		return end();
	}
	iterator end() { return iterator(kEndIndex, this); }

	const_iterator begin() const {
		for (uint32 ctr = 0; ctr <= _mask; ++ctr)
			if (isLive(_storage[ctr]))
				return const_iterator(ctr, this);
		return end();
	}
	const_iterator end() const { return const_iterator(kEndIndex, this); }

	iterator find(const Key &key) {
		const uint32 ctr = lookup(key);
		if (isLive(_storage[ctr]))
			return iterator(ctr, this);
		return end();
	}

	const_iterator find(const Key &key) const {
		const uint32 ctr = lookup(key);
		if (isLive(_storage[ctr]))
			return const_iterator(ctr, this);
		return end();
	}
};

template<class Key, class Val, class HashFunc, class EqualFunc>
HashMap<Key, Val, HashFunc, EqualFunc>::HashMap() : _defaultVal() {
	_mask = HASHMAP_MIN_CAPACITY - 1;
	_storage = allocStorage(HASHMAP_MIN_CAPACITY);
	_size = 0;
	_deleted = 0;
}

template<class Key, class Val, class HashFunc, class EqualFunc>
HashMap<Key, Val, HashFunc, EqualFunc>::HashMap(const HashMap &map) : _defaultVal() {
	assign(map);
}

template<class Key, class Val, class HashFunc, class EqualFunc>
HashMap<Key, Val, HashFunc, EqualFunc>::~HashMap() {
	for (uint32 ctr = 0; ctr <= _mask; ++ctr)
		if (isLive(_storage[ctr]))
			freeNode(_storage[ctr]);
	delete[] _storage;
}

// The copy keeps the source's slot layout, dummies included, so it iterates
// in the same order.
template<class Key, class Val, class HashFunc, class EqualFunc>
void HashMap<Key, Val, HashFunc, EqualFunc>::assign(const HashMap &map) {
	_mask = map._mask;
	_storage = allocStorage(_mask + 1);
	_size = 0;
	_deleted = 0;
	for (uint32 ctr = 0; ctr <= _mask; ++ctr) {
		Node *src = map._storage[ctr];
		// Dummies are copied as well: a null in their place would end the search for keys stored
		// further along the same probe path.
		if (src == HASHMAP_DUMMY_NODE) {
			_storage[ctr] = HASHMAP_DUMMY_NODE;
			++_deleted;
		} else if (src != nullptr) {
			_storage[ctr] = allocNode(src->_key);
			_storage[ctr]->_value = src->_value;
			++_size;
		}
	}
	assert(_size == map._size);
	assert(_deleted == map._deleted);
}

template<class Key, class Val, class HashFunc, class EqualFunc>
void HashMap<Key, Val, HashFunc, EqualFunc>::clear(bool shrinkArray) {
	for (uint32 ctr = 0; ctr <= _mask; ++ctr) {
		if (isLive(_storage[ctr]))
			freeNode(_storage[ctr]);
		_storage[ctr] = nullptr;
	}
	_nodePool.freeUnusedPages();
	if (shrinkArray && _mask >= HASHMAP_MIN_CAPACITY) {
		delete[] _storage;
		_mask = HASHMAP_MIN_CAPACITY - 1;
		_storage = allocStorage(HASHMAP_MIN_CAPACITY);
	}
	_size = 0;
	_deleted = 0;
}

// newCapacity must be a power of two. Dummies are left behind, so _deleted starts again at 0, and
// each key is placed by its hash under the new mask: a lone int key 20 moves from slot 4 of 16 to
// slot 20 of 64. The iteration order can change with it.
template<class Key, class Val, class HashFunc, class EqualFunc>
void HashMap<Key, Val, HashFunc, EqualFunc>::expandStorage(uint32 newCapacity) {
	assert(newCapacity > _mask + 1);

	const uint32 oldSize = _size;
	const uint32 oldMask = _mask;
	Node **oldStorage = _storage;

	_size = 0;
	_deleted = 0;
	_mask = newCapacity - 1;
	_storage = allocStorage(newCapacity);

	// Nodes move as pointers; their memory stays where it is.
	for (uint32 ctr = 0; ctr <= oldMask; ++ctr) {
		Node *node = oldStorage[ctr];
		if (!isLive(node))
			continue;
		const uint32 hash = _hash(node->_key);
		uint32 idx = hash & _mask;
		for (uint32 perturb = hash; _storage[idx] != nullptr; perturb >>= HASHMAP_PERTURB_SHIFT)
			idx = (5 * idx + perturb + 1) & _mask;
		_storage[idx] = node;
		++_size;
	}

	assert(_size == oldSize);
	(void)oldSize;
	delete[] oldStorage;
}

// Returns the slot of the key, or the null slot that ends its probe path. With 16 slots and int
// keys, 4 sits in slot 4; 20 starts there too and goes on to (5 * 4 + 20 + 1) & 15 = 9. The load
// limit keeps some slot null, and once perturb has shifted down to 0 the step 5 * ctr + 1 reaches
// every slot, so the loop ends.
template<class Key, class Val, class HashFunc, class EqualFunc>
uint32 HashMap<Key, Val, HashFunc, EqualFunc>::lookup(const Key &key) const {
	const uint32 hash = _hash(key);
	uint32 ctr = hash & _mask;
	for (uint32 perturb = hash;; perturb >>= HASHMAP_PERTURB_SHIFT) {
		Node *node = _storage[ctr];
		if (node == nullptr)
			break;
		if (node != HASHMAP_DUMMY_NODE && _equal(node->_key, key))
			break;
		ctr = (5 * ctr + perturb + 1) & _mask;
	}
	return ctr;
}

template<class Key, class Val, class HashFunc, class EqualFunc>
uint32 HashMap<Key, Val, HashFunc, EqualFunc>::lookupAndCreateIfMissing(const Key &key) {
	const uint32 hash = _hash(key);
	uint32 ctr = hash & _mask;
	const uint32 kNoSlot = 0xFFFFFFFF;
	uint32 firstFree = kNoSlot;
	for (uint32 perturb = hash;; perturb >>= HASHMAP_PERTURB_SHIFT) {
		Node *node = _storage[ctr];
		if (node == nullptr)
			break;
		// A dummy does not end the search, because the key may lie behind it. The first one is
		// remembered and reused for a new entry, so the sum of live and erased slots then stays
		// the same.
		if (node == HASHMAP_DUMMY_NODE) {
			if (firstFree == kNoSlot)
				firstFree = ctr;
		} else if (_equal(node->_key, key)) {
			return ctr;
		}
		ctr = (5 * ctr + perturb + 1) & _mask;
	}

	if (firstFree != kNoSlot) {
		ctr = firstFree;
		--_deleted;
	}
	_storage[ctr] = allocNode(key);
	++_size;

	const uint32 capacity = _mask + 1;
	// Tested after the insertion, with 64-bit products so that large counts do not overflow. In 16
	// slots the 11th taken slot gives 33 > 32 and the array grows to 64, later to 256, 1024 and
	// 2048: fourfold below 500 slots, twofold from there.
	if ((uint64)(_size + _deleted) * HASHMAP_LOADFACTOR_DENOMINATOR > (uint64)capacity * HASHMAP_LOADFACTOR_NUMERATOR) {
		expandStorage(capacity < 500 ? capacity * 4 : capacity * 2);
		// The entry has been placed anew in the larger array, so its old index no longer holds.
		ctr = lookup(key);
		assert(_storage[ctr] != nullptr);
	}
	return ctr;
}

template<class Key, class Val, class HashFunc, class EqualFunc>
Val &HashMap<Key, Val, HashFunc, EqualFunc>::getVal(const Key &key) {
	const uint32 ctr = lookup(key);
	if (isLive(_storage[ctr]))
		return _storage[ctr]->_value;
	// Nothing is returned after this call, so it must not come back.
	unknownKeyError(key);
}

template<class Key, class Val, class HashFunc, class EqualFunc>
const Val &HashMap<Key, Val, HashFunc, EqualFunc>::getVal(const Key &key) const {
	const uint32 ctr = lookup(key);
	if (isLive(_storage[ctr]))
		return _storage[ctr]->_value;
	unknownKeyError(key);
}

// Adds nothing for a missing key, unlike operator[] on a writable map; the reference is then to
// the map's one _defaultVal.
template<class Key, class Val, class HashFunc, class EqualFunc>
const Val &HashMap<Key, Val, HashFunc, EqualFunc>::getValOrDefault(const Key &key) const {
	const uint32 ctr = lookup(key);
	if (isLive(_storage[ctr]))
		return _storage[ctr]->_value;
	return _defaultVal;
}

// The result may refer to defaultVal itself, so when a temporary is passed there, the reference
// must not be used beyond the full expression.
template<class Key, class Val, class HashFunc, class EqualFunc>
const Val &HashMap<Key, Val, HashFunc, EqualFunc>::getValOrDefault(const Key &key, const Val &defaultVal) const {
	const uint32 ctr = lookup(key);
	if (isLive(_storage[ctr]))
		return _storage[ctr]->_value;
	return defaultVal;
}

template<class Key, class Val, class HashFunc, class EqualFunc>
void HashMap<Key, Val, HashFunc, EqualFunc>::erase(iterator entry) {
	// The iterator must belong to this map and stand on a live entry; end() fails the index check.
	assert(entry._hashmap == this);
	const uint32 ctr = entry._idx;
	assert(ctr <= _mask);
	Node *node = _storage[ctr];
	assert(isLive(node));
	freeNode(node);
	// The dummy keeps the probe path open: with int keys 4 and 20 in slots 4 and 9 of 16, a null
	// in slot 4 would hide 20.
	_storage[ctr] = HASHMAP_DUMMY_NODE;
	--_size;
	++_deleted;
}

// An absent key is ignored. The slot is found before the node is freed and the key is not read
// afterwards, so the key may be a reference to the entry's own _key. The array does not shrink.
template<class Key, class Val, class HashFunc, class EqualFunc>
void HashMap<Key, Val, HashFunc, EqualFunc>::erase(const Key &key) {
	const uint32 ctr = lookup(key);
	if (!isLive(_storage[ctr]))
		return;
	freeNode(_storage[ctr]);
	_storage[ctr] = HASHMAP_DUMMY_NODE;
	--_size;
	++_deleted;
}

} // namespace Common

#endif
