// Helpers shared by the framework tests: running with another working folder
// (the translation manager looks for "po" there), reading fatal messages in
// death tests, and core-library paths from POSIX text.
#pragma once

#include "common/fatal.h"
#include "common/path.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kestrin::test {

class ScopedWorkingDirectory {
public:
	explicit ScopedWorkingDirectory(const std::string &folder) : _previous(std::filesystem::current_path()) {
		std::filesystem::current_path(folder);
	}
	~ScopedWorkingDirectory() { std::filesystem::current_path(_previous); }
	ScopedWorkingDirectory(const ScopedWorkingDirectory &) = delete;
	ScopedWorkingDirectory &operator=(const ScopedWorkingDirectory &) = delete;

private:
	std::filesystem::path _previous;
};

// Installed inside an EXPECT_EXIT statement: fatal messages reach stderr,
// where the death test matches them.
inline void printErrorsToStderr() {
	Common::setLogWatcher([](LogMessageType::Type type, int, uint32, const char *message) {
		if (type == LogMessageType::kError)
			fprintf(stderr, "%s", message);
	});
}

inline Common::Path posixPath(const std::string &text) {
	return Common::Path(text.c_str(), '/');
}

} // namespace kestrin::test
