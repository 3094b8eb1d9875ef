// The C-string hash functions of the core library's hash maps. The first
// byte enters as a signed value, so these differ from String::hash for texts
// that begin with a byte of 0x80 or more; stored iteration orders depend on
// both staying exactly as they are.
#include "common/hashmap.h"

namespace Common {

namespace {

// The C locale's lower-casing: only 'A' to 'Z' change, whatever the sign of the byte.
inline int lowerC(int c) {
	return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

uint hashit(const char *p) {
	uint hash = (uint)(int)(signed char)*p << 7;
	uint size = 0;
	char c;
	while ((c = *p++)) {
		hash = (hash * 1000003u) ^ (unsigned char)c;
		++size;
	}
	return hash ^ size;
}

uint hashit_lower(const char *p) {
	uint hash = (uint)lowerC((signed char)*p) << 7;
	uint size = 0;
	char c;
	while ((c = *p++)) {
		hash = (hash * 1000003u) ^ (uint)lowerC((unsigned char)c);
		++size;
	}
	return hash ^ size;
}

} // namespace Common
