// The core library's circular doubly linked list. The list object holds one
// anchor node; every element lives in its own heap node, which never moves
// while it is in the list, so pointers to values stay valid until the element
// is erased.
#ifndef COMMON_LIST_H
#define COMMON_LIST_H

#include <initializer_list>

#include "common/list_intern.h"

namespace Common {

template<class T>
class List {
protected:
	typedef ListInternal::NodeBase NodeBase;
	typedef ListInternal::Node<T> Node;

	// end(); an empty list's anchor points to itself both ways.
	NodeBase _anchor;

public:
	typedef ListInternal::Iterator<T> iterator;
	typedef ListInternal::ConstIterator<T> const_iterator;
	typedef T value_type;
	typedef uint32 size_type;

	List() {
		_anchor._prev = &_anchor;
		_anchor._next = &_anchor;
	}

	List(const List &list) : List() {
		insert(begin(), list.begin(), list.end());
	}

	List(std::initializer_list<T> list) : List() {
		for (const T &value : list)
			push_back(value);
	}

	~List() {
		clear();
	}

	List &operator=(const List &list) {
		if (this != &list) {
			iterator i = begin();
			const_iterator j = list.begin();
			for (; i != end() && j != list.end(); ++i, ++j)
				*i = *j;
			if (i == end())
				insert(i, j, list.end());
			else
				erase(i, end());
		}
		return *this;
	}

	void push_front(const T &element) { insert(begin(), element); }
	void push_back(const T &element) { insert(end(), element); }

	// Inserts before pos and returns an iterator to the new element.
	iterator insert(iterator pos, const T &element) {
		Node *newNode = new Node(element);
		NodeBase *next = pos._node;
		assert(next);
		newNode->_next = next;
		newNode->_prev = next->_prev;
		newNode->_prev->_next = newNode;
		newNode->_next->_prev = newNode;
		return iterator(newNode);
	}

	template<class It>
	void insert(iterator pos, It first, It last) {
		for (; first != last; ++first)
			insert(pos, *first);
	}

	// Unlinks and deletes the node; returns an iterator to the following one.
	iterator erase(iterator pos) {
		assert(pos != end());
		return iterator(erase(pos._node));
	}

	iterator erase(iterator first, iterator last) {
		NodeBase *f = first._node;
		NodeBase *l = last._node;
		while (f != l)
			f = erase(f);
		return last;
	}

	// Removes every element equal to val.
	void remove(const T &val) {
		NodeBase *i = _anchor._next;
		while (i != &_anchor) {
			if (val == static_cast<Node *>(i)->_data)
				i = erase(i);
			else
				i = i->_next;
		}
	}

	void pop_front() {
		assert(!empty());
		erase(begin());
	}

	void pop_back() {
		assert(!empty());
		iterator last = end();
		--last;
		erase(last);
	}

	// No check: calling these on an empty list is the caller's error.
	T &front() { return static_cast<Node *>(_anchor._next)->_data; }
	const T &front() const { return static_cast<const Node *>(_anchor._next)->_data; }
	T &back() { return static_cast<Node *>(_anchor._prev)->_data; }
	const T &back() const { return static_cast<const Node *>(_anchor._prev)->_data; }

	void clear() {
		NodeBase *pos = _anchor._next;
		while (pos != &_anchor) {
			Node *node = static_cast<Node *>(pos);
			pos = pos->_next;
			delete node;
		}
		_anchor._prev = &_anchor;
		_anchor._next = &_anchor;
	}

	bool empty() const { return _anchor._next == &_anchor; }

	size_type size() const {
		size_type n = 0;
		for (const NodeBase *cur = _anchor._next; cur != &_anchor; cur = cur->_next)
			++n;
		return n;
	}

	iterator begin() { return iterator(_anchor._next); }
	iterator end() { return iterator(&_anchor); }
	const_iterator begin() const { return const_iterator(_anchor._next); }
	const_iterator end() const { return const_iterator(&_anchor); }

	bool operator==(const List &list) const {
		const_iterator i = begin(), j = list.begin();
		for (; i != end() && j != list.end(); ++i, ++j) {
			if (!(*i == *j))
				return false;
		}
		return i == end() && j == list.end();
	}

	bool operator!=(const List &list) const { return !(*this == list); }

protected:
	NodeBase *erase(NodeBase *pos) {
		NodeBase *next = pos->_next;
		pos->_prev->_next = next;
		next->_prev = pos->_prev;
		delete static_cast<Node *>(pos);
		return next;
	}
};

} // namespace Common

#endif
