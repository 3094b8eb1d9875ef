// The close request of a real-window test, sent straight to the X server as
// a window manager sends it.
#include <cstdlib>
#include <string>

#include "support/platform/real_window.h"
#include "support/platform/x_window.h"

namespace kestrin::test {

bool sendWindowClose(const std::string& windowId) {
    char* end = nullptr;
    const unsigned long window = std::strtoul(windowId.c_str(), &end, 10);
    if (windowId.empty() || *end != '\0' || window == 0) return false;
    return sendXClientMessage(window, "WM_PROTOCOLS", "WM_DELETE_WINDOW");
}

}  // namespace kestrin::test
