// The window manager check of platform/window_manager.h. Compiled outside
// the unity batches: SDL's window-system header brings Xlib's macros.
#include "platform/window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <vector>

#if KESTRIN_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace kestrin {

#if KESTRIN_X11

namespace {

// The values of a property of `window` of the given type, up to 1024; empty
// when it has none.
template <class Value>
std::vector<Value> propertyValues(Display* display, Window window, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Value> values;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && actual == type && format == 32) {
        // Format 32 comes as longs, whatever the size of a long.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) values.push_back(static_cast<Value>(longs[i]));
    }
    if (data) XFree(data);
    return values;
}

// A running window manager names a window of its own on the root and on
// that window itself; one that ended may leave the root's name behind, so
// the window must still be one of the root's children (asked without
// naming it, which cannot fail for a window gone).
bool windowManagerRuns(Display* display, Window root) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    const std::vector<Window> named = propertyValues<Window>(display, root, check, XA_WINDOW);
    if (named.empty()) return false;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool present = false;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) present = present || children[i] == named.front();
    }
    if (children) XFree(children);
    if (!present) return false;
    const std::vector<Window> own = propertyValues<Window>(display, named.front(), check, XA_WINDOW);
    return !own.empty() && own.front() == named.front();
}

}  // namespace

bool sdlFullscreenGranted(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    const Window root = DefaultRootWindow(display);
    if (!windowManagerRuns(display, root)) return false;
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (supported == None || fullscreen == None) return false;
    for (const Atom atom : propertyValues<Atom>(display, root, supported, XA_ATOM)) {
        if (atom == fullscreen) return true;
    }
    return false;
}

#else

bool sdlFullscreenGranted(SDL_Window*) { return true; }

#endif

}  // namespace kestrin
