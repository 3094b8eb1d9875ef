// The built program, run as a child process by the command-line tests.
#pragma once

#include <string>
#include <vector>

#include "support/app/process.h"

namespace kestrin::test {

inline const char* kestrinBinary() {
    return KESTRIN_BINARY_DIR "/src/kestrin";
}

// Runs the program with argv[0] "kestrin", so that texts repeating the
// program name are fixed.
inline ProcessResult kestrin(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {}) {
    return runProcess(kestrinBinary(), arguments, "kestrin", folder);
}

}  // namespace kestrin::test
