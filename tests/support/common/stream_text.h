// Helpers the core library's archive and file-system tests share: the whole
// text of a stream (which is deleted) and a path written with '/'.
#pragma once

#include <string>

#include "common/path.h"
#include "common/stream.h"

namespace kestrin::test {

// "<null>" for no stream.
inline std::string readAll(Common::SeekableReadStream *s) {
	if (!s)
		return "<null>";
	std::string out;
	char buf[64];
	while (uint32 n = s->read(buf, sizeof(buf)))
		out.append(buf, n);
	delete s;
	return out;
}

inline Common::Path P(const char *text) {
	return Common::Path(text, '/');
}

} // namespace kestrin::test
