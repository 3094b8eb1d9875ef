// Nodes and iterators of Common::List: a node is a pair of links followed by
// the value; iterators hold one node pointer and never move a node.
#ifndef COMMON_LIST_INTERN_H
#define COMMON_LIST_INTERN_H

#include <type_traits>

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

// One template serves both iterator kinds; they differ only in the constness
// of the node and value they reach, and a mutable one converts to a const one.
template<class T, bool IsConst>
struct IteratorImpl {
	typedef IteratorImpl<T, IsConst> Self;
	typedef std::conditional_t<IsConst, const NodeBase, NodeBase> *NodeBasePtr;
	typedef std::conditional_t<IsConst, const Node<T>, Node<T>> *NodePtr;
	typedef std::conditional_t<IsConst, const T, T> &ValueRef;
	typedef std::conditional_t<IsConst, const T, T> *ValuePtr;
	typedef T ValueType;

	NodeBasePtr _node;

	IteratorImpl() : _node(nullptr) {}
	explicit IteratorImpl(NodeBasePtr node) : _node(node) {}
	// A template, so that it never stands in for the copy constructor.
	template<bool C = IsConst>
		requires C
	IteratorImpl(const IteratorImpl<T, false> &x) : _node(x._node) {}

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
using Iterator = IteratorImpl<T, false>;

template<class T>
using ConstIterator = IteratorImpl<T, true>;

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
