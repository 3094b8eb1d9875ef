// Nodes and iterators of Common::List: a node is a pair of links followed by
// the value; iterators hold one node pointer and never move a node.
#ifndef COMMON_LIST_INTERN_H
#define COMMON_LIST_INTERN_H

#include "common/algorithm.h"
#include "common/types.h"

namespace Common {

template<class T>
class List;

namespace ListInternal {

struct NodeBase {
	NodeBase *_prev = nullptr;
	NodeBase *_next = nullptr;
};

template<class T>
struct Node : public NodeBase {
	T _data;

	template<class... TArgs>
	explicit Node(TArgs &&...args) : _data(Common::forward<TArgs>(args)...) {}
};

template<class T>
struct ConstIterator;

template<class T>
struct Iterator {
	typedef Iterator<T> Self;
	typedef Node<T> *NodePtr;
	typedef T &ValueRef;
	typedef T *ValuePtr;
	typedef T ValueType;

	NodeBase *_node;

	Iterator() : _node(nullptr) {}
	explicit Iterator(NodeBase *node) : _node(node) {}

	// Stepping a null iterator leaves it null.
	Self &operator++() {
		if (_node)
			_node = _node->_next;
		return *this;
	}

	Self operator++(int) {
		Self tmp(_node);
		++(*this);
		return tmp;
	}

	Self &operator--() {
		if (_node)
			_node = _node->_prev;
		return *this;
	}

	Self operator--(int) {
		Self tmp(_node);
		--(*this);
		return tmp;
	}

	ValueRef operator*() const {
		assert(_node);
		return static_cast<NodePtr>(_node)->_data;
	}

	ValuePtr operator->() const { return &(operator*()); }

	bool operator==(const Self &x) const { return _node == x._node; }
	bool operator!=(const Self &x) const { return _node != x._node; }
};

template<class T>
struct ConstIterator {
	typedef ConstIterator<T> Self;
	typedef const Node<T> *NodePtr;
	typedef const T &ValueRef;
	typedef const T *ValuePtr;
	typedef T ValueType;

	const NodeBase *_node;

	ConstIterator() : _node(nullptr) {}
	explicit ConstIterator(const NodeBase *node) : _node(node) {}
	ConstIterator(const Iterator<T> &x) : _node(x._node) {}

	Self &operator++() {
		if (_node)
			_node = _node->_next;
		return *this;
	}

	Self operator++(int) {
		Self tmp(_node);
		++(*this);
		return tmp;
	}

	Self &operator--() {
		if (_node)
			_node = _node->_prev;
		return *this;
	}

	Self operator--(int) {
		Self tmp(_node);
		--(*this);
		return tmp;
	}

	ValueRef operator*() const {
		assert(_node);
		return static_cast<NodePtr>(_node)->_data;
	}

	ValuePtr operator->() const { return &(operator*()); }

	bool operator==(const Self &x) const { return _node == x._node; }
	bool operator!=(const Self &x) const { return _node != x._node; }
};

template<class T>
bool operator==(const Iterator<T> &a, const ConstIterator<T> &b) {
	return a._node == b._node;
}

template<class T>
bool operator!=(const Iterator<T> &a, const ConstIterator<T> &b) {
	return a._node != b._node;
}

} // namespace ListInternal

} // namespace Common

#endif
