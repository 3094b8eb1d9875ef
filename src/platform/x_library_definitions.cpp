// X library functions that the process defines in front of the library's,
// each of which calls the library's own. Every program that links platform
// exports them (src/CMakeLists.txt), so that SDL, which links the library
// directly, and the GL driver, loaded at run time, call these. Compiled
// outside the unity batches: Xlib's macros would reach the other platform
// sources.
#if KESTRIN_X11

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>
#include <optional>
#include <utility>

#include "platform/x_errors.h"

void kestrin::sdlTakeXLibraryDefinitions() {}

namespace {

// The library's definition of `name`, the next one after the process's.
template <class Function>
Function libraryDefinition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The X library leaves XGetGeometry's answers unset when the request fails.
// The software OpenGL driver reads the size of the window it draws to
// through it without looking at the result, so a window another program
// destroyed gives it whatever its stack held: a picture of gigabytes, made
// and cleared for seconds on end before the run can end. The answers are
// cleared first: a failed request reads as a window of no size.
extern "C" __attribute__((visibility("default"))) Status XGetGeometry(Display* display, Drawable drawable,
                                                                     Window* root, int* x, int* y,
                                                                     unsigned int* width, unsigned int* height,
                                                                     unsigned int* border, unsigned int* depth) {
    using Library = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*,
                               unsigned int*, unsigned int*);
    static const Library library = libraryDefinition<Library>("XGetGeometry");
    if (root) *root = 0;
    if (x) *x = 0;
    if (y) *y = 0;
    if (width) *width = 0;
    if (height) *height = 0;
    if (border) *border = 0;
    if (depth) *depth = 0;
    return library ? library(display, drawable, root, x, y, width, height, border, depth) : 0;
}

// The same for a window's attributes. SDL decides from the map state it
// reads whether to wait for the server to map or unmap the window, and its
// OpenGL set-up follows the visual it reads, both without looking at the
// result, which the library leaves unset for a window gone. A failed
// request reads as an unmapped window of no size, and where the answer
// holds pointers and ids of the display's own (screen, root, visual,
// colormap), as those of the display's default screen, which stay valid.
// Showing such a window waits for its map (the guard of x_errors.h ends that
// wait); hiding it does not wait.
extern "C" __attribute__((visibility("default"))) Status XGetWindowAttributes(Display* display, Window window,
                                                                             XWindowAttributes* attributes) {
    using Library = Status (*)(Display*, Window, XWindowAttributes*);
    static const Library library = libraryDefinition<Library>("XGetWindowAttributes");
    if (attributes) *attributes = XWindowAttributes{};
    const Status status = library ? library(display, window, attributes) : 0;
    if (status == 0 && attributes && display) {
        Screen* screen = DefaultScreenOfDisplay(display);
        attributes->screen = screen;
        attributes->root = RootWindowOfScreen(screen);
        attributes->visual = DefaultVisualOfScreen(screen);
        attributes->colormap = DefaultColormapOfScreen(screen);
        attributes->depth = DefaultDepthOfScreen(screen);
        attributes->map_state = IsUnmapped;
    }
    return status;
}

namespace {

// A ConfigureNotify that a client sent (send_event set) names whatever size
// that client chose: SDL takes the size of every such notice about one of
// its windows as the window's own, and a forged 30000 × 30000 would leave
// the picture drawn off the window, black, in hundreds of megabytes, until
// the window's size changes again. For the program's windows the size is
// replaced by the window's true one: the size the server's own last notice
// about the window gave, read in the same order as SDL reads the notices,
// or, before any, the size asked of the server once (a round trip), so that
// a flood of forged notices costs one request. A window the server no
// longer knows reads as one of no size (XGetGeometry above). The window is
// the notice's `event` field, the one SDL applies the notice to.
void takeTrueSize(Display* display, XEvent* event) {
    if (!event || event->type != ConfigureNotify) return;
    XConfigureEvent& notice = event->xconfigure;
    if (!notice.send_event) {
        if (notice.window == notice.event) {
            kestrin::sdlOwnXWindowSized(display, notice.window,
                                        {static_cast<unsigned>(notice.width), static_cast<unsigned>(notice.height)});
        }
        return;
    }
    const Window window = notice.event;
    if (!kestrin::sdlOwnXWindowInUse(display, window)) return;
    std::optional<kestrin::SdlXWindowSize> size = kestrin::sdlOwnXWindowKnownSize(display, window);
    if (!size) {
        Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
        size = kestrin::SdlXWindowSize{width, height};
        kestrin::sdlOwnXWindowSized(display, window, *size);
    }
    notice.width = static_cast<int>(size->width);
    notice.height = static_cast<int>(size->height);
}

// A key's or button's event that another client sent to one of the
// program's windows: not the player's input (terminals ignore them too).
bool forgedInput(Display* display, const XEvent& event) {
    return kestrin::sdlXForgedInput(event.type, event.xany.send_event) &&
           kestrin::sdlOwnXWindowInUse(display, event.xany.window);
}

using Predicate = Bool (*)(Display*, XEvent*, XPointer);

// The key release that the last call on this thread handed over: the
// display, the predicate it was taken with, and where it was written.
struct HandedRelease {
    Display* display = nullptr;
    Predicate taker = nullptr;
    const XEvent* event = nullptr;
};
thread_local HandedRelease handedRelease;

// SDL tells a key's auto-repeat by the release it takes: it looks through
// the whole queue, with a predicate of its own that takes nothing and whose
// argument begins with the address of that release, for a press of the same
// key at most a millisecond later. Each release of a flood so walks all the
// queue, and reads in all the server sent meanwhile: 60,000 presses take
// minutes in one pass of SDL's loop, the close behind them unread. And a
// key that a program types twice in one stream ("rowan", Return, "a") loses
// the release between its presses: its second press reads as a repeat, and
// counts for nothing. The server sends an auto-repeat's release and press
// together, so only the event next in the queue can be that press: SDL's
// look is shown that event only.
bool repeatLook(const HandedRelease& release, Display* display, Predicate predicate, XPointer argument) {
    if (!release.event || release.display != display || predicate == release.taker || !argument) return false;
    const XEvent* looked = nullptr;
    std::memcpy(&looked, argument, sizeof looked);
    return looked == release.event;
}

Bool anyEvent(Display*, XEvent*, XPointer) { return True; }

}  // namespace

// SDL's event loop takes every event through XCheckIfEvent: input another
// client forged is passed over, size notices are handed over with the true
// size (takeTrueSize), and the look for a key's repeat behind its release is
// shown the next event alone (repeatLook).
extern "C" __attribute__((visibility("default"))) Bool XCheckIfEvent(Display* display, XEvent* event,
                                                                     Predicate predicate, XPointer argument) {
    using Library = Bool (*)(Display*, XEvent*, Predicate, XPointer);
    static const Library library = libraryDefinition<Library>("XCheckIfEvent");
    if (!library) return False;
    const HandedRelease release = std::exchange(handedRelease, HandedRelease{});
    if (repeatLook(release, display, predicate, argument)) {
        if (XEventsQueued(display, QueuedAfterReading) == 0) return False;
        XEvent next;
        XPeekEvent(display, &next);
        if (forgedInput(display, next) || !predicate(display, &next, argument)) return False;
        const Bool taken = library(display, event, anyEvent, nullptr);
        if (taken) takeTrueSize(display, event);
        return taken;
    }
    Bool found = library(display, event, predicate, argument);
    while (found && forgedInput(display, *event)) found = library(display, event, predicate, argument);
    if (found) takeTrueSize(display, event);
    if (found && event->type == KeyRelease) handedRelease = HandedRelease{display, predicate, event};
    return found;
}

// SDL also takes events through XWindowEvent (its map waits go through
// XIfEvent, whose predicates take map notices only, and nothing in the
// process calls XNextEvent): a size notice taken there is handed over with
// the true size too, and a server's one keeps the true size known.
extern "C" __attribute__((visibility("default"))) int XWindowEvent(Display* display, Window window, long mask,
                                                                   XEvent* event) {
    using Library = int (*)(Display*, Window, long, XEvent*);
    static const Library library = libraryDefinition<Library>("XWindowEvent");
    if (!library) return 0;
    const int result = library(display, window, mask, event);
    takeTrueSize(display, event);
    return result;
}

// Tells the window watch the number of each request that destroys a window,
// so that the program's own destructions are known as its own whatever
// order the server's notice and errors come in. The number is read after
// the library's call: the GL library sends requests on the same connection
// past the X library's count, which the library catches up with only at its
// next request.
extern "C" __attribute__((visibility("default"))) int XDestroyWindow(Display* display, Window window) {
    using Library = int (*)(Display*, Window);
    static const Library library = libraryDefinition<Library>("XDestroyWindow");
    if (!library) return 0;
    const int result = library(display, window);
    kestrin::sdlXDestroyRequestSent(display, window, XNextRequest(display) - 1);
    return result;
}

#endif
