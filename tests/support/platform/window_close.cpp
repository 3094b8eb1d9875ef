// The close request of a real-window test, sent straight to the X server.
// Compiled on its own (outside the unity batches): Xlib's macros such as
// None, Bool and Status would otherwise leak into the other writers.
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "support/platform/real_window.h"

namespace kestrin::test {

bool sendWindowClose(const std::string& windowId) {
    char* end = nullptr;
    const unsigned long window = std::strtoul(windowId.c_str(), &end, 10);
    if (windowId.empty() || *end != '\0' || window == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

}  // namespace kestrin::test
