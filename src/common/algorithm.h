// Range algorithms of the core library over pointers and list iterators:
// copying into live or raw memory, filling, finding, counting and an in-place
// quicksort, plus the ordering functors and the SWAP helper they share.
#ifndef COMMON_ALGORITHM_H
#define COMMON_ALGORITHM_H

#include <new>
#include <type_traits>

#include "common/types.h"

namespace Common {

template<class T>
struct Less {
	bool operator()(const T &a, const T &b) const { return a < b; }
};

template<class T>
struct Greater {
	bool operator()(const T &a, const T &b) const { return b < a; }
};

template<class T>
constexpr std::remove_reference_t<T> &&move(T &&t) noexcept {
	return static_cast<std::remove_reference_t<T> &&>(t);
}

template<class T>
constexpr T &&forward(std::remove_reference_t<T> &t) noexcept {
	return static_cast<T &&>(t);
}

template<class T>
constexpr T &&forward(std::remove_reference_t<T> &&t) noexcept {
	return static_cast<T &&>(t);
}

// Exchanges two values through a temporary; scalars and pointers are copied,
// classes moved.
template<class T>
struct SWAP_helper {
	static void swap(T &a, T &b) {
		T tmp(Common::move(a));
		a = Common::move(b);
		b = Common::move(tmp);
	}
};

// Assigns [first, last) forward to dst; returns the end of the destination.
template<class In, class Out>
Out copy(In first, In last, Out dst) {
	while (first != last)
		*dst++ = *first++;
	return dst;
}

// Copies backwards so that dstEnd may lie inside the source range.
template<class In, class Out>
Out copy_backward(In first, In last, Out dstEnd) {
	while (first != last)
		*--dstEnd = *--last;
	return dstEnd;
}

// Move-assigns backwards; used to open a gap inside an array.
template<class In, class Out>
Out move_backward(In first, In last, Out dstEnd) {
	while (first != last)
		*--dstEnd = Common::move(*--last);
	return dstEnd;
}

// Copy-constructs into raw memory; returns the end of the destination.
template<class In, class Type>
Type *uninitialized_copy(In first, In last, Type *dst) {
	while (first != last)
		new ((void *)dst++) Type(*first++);
	return dst;
}

// Move-constructs into raw memory; the sources stay alive, moved from.
template<class In, class Type>
Type *uninitialized_move(In first, In last, Type *dst) {
	while (first != last)
		new ((void *)dst++) Type(Common::move(*first++));
	return dst;
}

template<class It, class Value>
void fill(It first, It last, const Value &val) {
	while (first != last)
		*first++ = val;
}

// The first element equal to v, or last.
template<class It, class T>
It find(It first, It last, const T &v) {
	while (first != last) {
		if (*first == v)
			return first;
		++first;
	}
	return first;
}

// Number of elements in [first, last), stepping one at a time.
template<class It>
uint32 distance(It first, It last) {
	uint32 n = 0;
	while (first != last) {
		++n;
		++first;
	}
	return n;
}

template<class T>
uint32 distance(T *first, T *last) {
	return (uint32)(last - first);
}

// The element in the middle of [first, last), rounding down.
template<class It>
It sortChoosePivot(const It &first, const It &last) {
	uint32 n = distance(first, last) / 2;
	It pivot = first;
	while (n--)
		++pivot;
	return pivot;
}

// Moves the pivot to the end, gathers every element not greater than it at
// the front and puts the pivot after them; returns the pivot's final place.
template<class It, class Compare>
It sortPartition(It first, It last, It pivot, Compare &comp) {
	--last;
	if (pivot != last)
		SWAP_helper<std::remove_reference_t<decltype(*pivot)>>::swap(*pivot, *last);

	It cursor = first;
	for (; first != last; ++first) {
		if (!comp(*last, *first)) {
			if (first != cursor)
				SWAP_helper<std::remove_reference_t<decltype(*first)>>::swap(*first, *cursor);
			++cursor;
		}
	}
	if (last != cursor)
		SWAP_helper<std::remove_reference_t<decltype(*last)>>::swap(*last, *cursor);
	return cursor;
}

// In-place quicksort, not stable. Elements equal to the pivot all go to its
// left, so runs of equal elements partition one element at a time: the
// smaller side is sorted by recursion and the larger one by the loop, which
// bounds the stack depth by log2 of the length. The sides are disjoint, so
// the order of sorting them does not change the result.
template<class It, class Compare>
void sort(It first, It last, Compare comp) {
	uint32 count = distance(first, last);
	while (count > 1) {
		It pivot = sortPartition(first, last, sortChoosePivot(first, last), comp);
		It next = pivot;
		++next;
		const uint32 leftCount = distance(first, pivot);
		const uint32 rightCount = count - leftCount - 1;
		if (leftCount < rightCount) {
			sort(first, pivot, comp);
			first = next;
			count = rightCount;
		} else {
			sort(next, last, comp);
			last = pivot;
			count = leftCount;
		}
	}
}

template<class It>
void sort(It first, It last) {
	sort(first, last, Less<std::remove_cv_t<std::remove_reference_t<decltype(*first)>>>());
}

} // namespace Common

template<class T>
inline void SWAP(T &a, T &b) {
	Common::SWAP_helper<T>::swap(a, b);
}

#endif
