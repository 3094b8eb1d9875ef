// An X display number with no server behind it.
#include "support/platform/absent_display.h"

#include <filesystem>

namespace kestrin::test {

std::optional<std::string> absentXDisplay() {
    namespace fs = std::filesystem;
    for (int n = 97; n >= 20; --n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock")) {
            return ":" + number;
        }
    }
    return std::nullopt;
}

}  // namespace kestrin::test
