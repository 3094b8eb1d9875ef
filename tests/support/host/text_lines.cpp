// Lines picked out of a program's text output or log.
#include "support/host/text_lines.h"

#include <sstream>

namespace kestrin::test {

std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

}  // namespace kestrin::test
