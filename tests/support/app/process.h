// Runs a program as a child process and collects what it wrote and how it
// ended, for tests of the command line. The child inherits the test's
// environment, so set variables (support/host ScopedEnv) before running it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrin::test {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// argv[0] is `name` when given, else `program`. `folder`: working folder of
// the child when not empty.
ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::string& name = "", const std::filesystem::path& folder = {});

}  // namespace kestrin::test
