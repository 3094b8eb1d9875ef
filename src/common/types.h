// Basic types of the core library: fixed-width integer aliases, the ownership
// flag handed along with buffers and streams, the MIN/MAX/ABS/CLIP templates
// and byte-order helpers for unaligned little- and big-endian values. Every
// other file of the core library, and the areas above it, build on this one.
#ifndef COMMON_TYPES_H
#define COMMON_TYPES_H

#include <cassert>
#include <cstddef>
#include <cstdint>

typedef uint8_t byte;
typedef uint8_t uint8;
typedef int8_t int8;
typedef uint16_t uint16;
typedef int16_t int16;
typedef uint32_t uint32;
typedef int32_t int32;
typedef uint64_t uint64;
typedef int64_t int64;
typedef unsigned int uint;

namespace DisposeAfterUse {
// Whether the receiver of a buffer, stream or codec deletes it when done.
enum Flag { NO = 0, YES = 1 };
} // namespace DisposeAfterUse

namespace Common {
// Base of classes whose instances own something that must not be duplicated.
class NonCopyable {
protected:
	NonCopyable() = default;
	~NonCopyable() = default;

public:
	NonCopyable(const NonCopyable &) = delete;
	NonCopyable &operator=(const NonCopyable &) = delete;
};
} // namespace Common

// Number of elements of a C array.
#define ARRAYSIZE(x) ((int)(sizeof(x) / sizeof((x)[0])))

// A four-character tag, first character in the most significant byte.
#define MKTAG(a0, a1, a2, a3) \
	((uint32)((uint32)(uint8)(a3) | ((uint32)(uint8)(a2) << 8) | ((uint32)(uint8)(a1) << 16) | ((uint32)(uint8)(a0) << 24)))

// For equal values MIN and MAX both return b; callers rely on nothing else.
template<typename T> inline T MIN(T a, T b) { return (a < b) ? a : b; }
template<typename T> inline T MAX(T a, T b) { return (a > b) ? a : b; }
template<typename T> inline T ABS(T x) { return (x < 0) ? -x : x; }

template<typename T> inline T CLIP(T v, T amin, T amax) {
	assert(amin <= amax);
	if (v < amin)
		return amin;
	if (v > amax)
		return amax;
	return v;
}

// Byte order. The pointers need no alignment: every value is assembled from
// single bytes.

inline uint16 READ_LE_UINT16(const void *ptr) {
	const uint8 *b = static_cast<const uint8 *>(ptr);
	return (uint16)(b[0] | (b[1] << 8));
}

inline uint16 READ_BE_UINT16(const void *ptr) {
	const uint8 *b = static_cast<const uint8 *>(ptr);
	return (uint16)((b[0] << 8) | b[1]);
}

inline uint32 READ_LE_UINT24(const void *ptr) {
	const uint8 *b = static_cast<const uint8 *>(ptr);
	return (uint32)b[0] | ((uint32)b[1] << 8) | ((uint32)b[2] << 16);
}

inline uint32 READ_BE_UINT24(const void *ptr) {
	const uint8 *b = static_cast<const uint8 *>(ptr);
	return ((uint32)b[0] << 16) | ((uint32)b[1] << 8) | (uint32)b[2];
}

inline uint32 READ_LE_UINT32(const void *ptr) {
	const uint8 *b = static_cast<const uint8 *>(ptr);
	return (uint32)b[0] | ((uint32)b[1] << 8) | ((uint32)b[2] << 16) | ((uint32)b[3] << 24);
}

inline uint32 READ_BE_UINT32(const void *ptr) {
	const uint8 *b = static_cast<const uint8 *>(ptr);
	return ((uint32)b[0] << 24) | ((uint32)b[1] << 16) | ((uint32)b[2] << 8) | (uint32)b[3];
}

inline uint64 READ_LE_UINT64(const void *ptr) {
	const uint8 *b = static_cast<const uint8 *>(ptr);
	return (uint64)READ_LE_UINT32(b) | ((uint64)READ_LE_UINT32(b + 4) << 32);
}

inline uint64 READ_BE_UINT64(const void *ptr) {
	const uint8 *b = static_cast<const uint8 *>(ptr);
	return ((uint64)READ_BE_UINT32(b) << 32) | (uint64)READ_BE_UINT32(b + 4);
}

inline int16 READ_LE_INT16(const void *ptr) { return (int16)READ_LE_UINT16(ptr); }
inline int16 READ_BE_INT16(const void *ptr) { return (int16)READ_BE_UINT16(ptr); }
inline int32 READ_LE_INT32(const void *ptr) { return (int32)READ_LE_UINT32(ptr); }
inline int32 READ_BE_INT32(const void *ptr) { return (int32)READ_BE_UINT32(ptr); }

inline void WRITE_LE_UINT16(void *ptr, uint16 value) {
	uint8 *b = static_cast<uint8 *>(ptr);
	b[0] = (uint8)(value & 0xFF);
	b[1] = (uint8)(value >> 8);
}

inline void WRITE_BE_UINT16(void *ptr, uint16 value) {
	uint8 *b = static_cast<uint8 *>(ptr);
	b[0] = (uint8)(value >> 8);
	b[1] = (uint8)(value & 0xFF);
}

inline void WRITE_LE_UINT24(void *ptr, uint32 value) {
	uint8 *b = static_cast<uint8 *>(ptr);
	b[0] = (uint8)(value & 0xFF);
	b[1] = (uint8)((value >> 8) & 0xFF);
	b[2] = (uint8)((value >> 16) & 0xFF);
}

inline void WRITE_BE_UINT24(void *ptr, uint32 value) {
	uint8 *b = static_cast<uint8 *>(ptr);
	b[0] = (uint8)((value >> 16) & 0xFF);
	b[1] = (uint8)((value >> 8) & 0xFF);
	b[2] = (uint8)(value & 0xFF);
}

inline void WRITE_LE_UINT32(void *ptr, uint32 value) {
	uint8 *b = static_cast<uint8 *>(ptr);
	b[0] = (uint8)(value & 0xFF);
	b[1] = (uint8)((value >> 8) & 0xFF);
	b[2] = (uint8)((value >> 16) & 0xFF);
	b[3] = (uint8)(value >> 24);
}

inline void WRITE_BE_UINT32(void *ptr, uint32 value) {
	uint8 *b = static_cast<uint8 *>(ptr);
	b[0] = (uint8)(value >> 24);
	b[1] = (uint8)((value >> 16) & 0xFF);
	b[2] = (uint8)((value >> 8) & 0xFF);
	b[3] = (uint8)(value & 0xFF);
}

inline void WRITE_LE_UINT64(void *ptr, uint64 value) {
	uint8 *b = static_cast<uint8 *>(ptr);
	WRITE_LE_UINT32(b, (uint32)(value & 0xFFFFFFFFu));
	WRITE_LE_UINT32(b + 4, (uint32)(value >> 32));
}

inline void WRITE_BE_UINT64(void *ptr, uint64 value) {
	uint8 *b = static_cast<uint8 *>(ptr);
	WRITE_BE_UINT32(b, (uint32)(value >> 32));
	WRITE_BE_UINT32(b + 4, (uint32)(value & 0xFFFFFFFFu));
}

inline uint16 SWAP_BYTES_16(uint16 a) { return (uint16)((a >> 8) | (a << 8)); }
inline uint32 SWAP_BYTES_32(uint32 a) {
	return (a >> 24) | ((a >> 8) & 0xFF00u) | ((a << 8) & 0xFF0000u) | (a << 24);
}

#endif
