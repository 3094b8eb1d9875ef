// Lines picked out of a program's text output or log.
#include "support/host/text_lines.h"

#include <sstream>

namespace kestrin::test {

std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    return linesWithAny(text, {part});
}

std::vector<std::string> linesWithAny(const std::string& text, const std::vector<std::string>& parts) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // An empty part matches every line, while an empty list of parts matches none.
        for (const std::string& part : parts) {
            if (line.find(part) == std::string::npos) continue;
            lines.push_back(line);
            // Stopping at the first match keeps a line that holds several parts from being listed
            // twice; the order is that of the text.
            break;
        }
    }
    return lines;
}

}  // namespace kestrin::test
