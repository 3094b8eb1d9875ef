// Lines picked out of a program's text output or log, for tests that look
// for what a run wrote.
#pragma once

#include <string>
#include <vector>

namespace kestrin::test {

// The lines of `text` that hold `part`, without their line ends, in order.
std::vector<std::string> linesWith(const std::string& text, const std::string& part);

// The lines of `text` that hold any of `parts`, each once, in order.
std::vector<std::string> linesWithAny(const std::string& text, const std::vector<std::string>& parts);

}  // namespace kestrin::test
