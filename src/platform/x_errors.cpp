// The X error handlers: errors about a window the program destroyed itself
// are logged and dropped, one about a window another client destroyed ends
// the run as a close of it, the rest reach the handler installed before; a
// lost connection is logged before the X library ends the process. Compiled
// outside the unity batches (src/CMakeLists.txt): Xlib's macros (None, Bool,
// Status, ...) would reach the other platform sources.
#include "platform/x_errors.h"

#include <utility>

#if KESTRIN_X11
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#endif

namespace kestrin {

namespace {

// The core protocol's error codes, fixed by the protocol itself.
constexpr int kXBadWindow = 3;
constexpr int kXBadDrawable = 9;

}  // namespace

bool sdlXErrorMeansGone(int errorCode) { return errorCode == kXBadWindow || errorCode == kXBadDrawable; }

SdlOwnXWindows::Entry* SdlOwnXWindows::find(unsigned long window) {
    return const_cast<Entry*>(std::as_const(*this).find(window));
}

const SdlOwnXWindows::Entry* SdlOwnXWindows::find(unsigned long window) const {
    if (window == 0) return nullptr;
    for (const Entry& entry : entries_) {
        if (entry.window == window) return &entry;
    }
    return nullptr;
}

void SdlOwnXWindows::made(unsigned long window) {
    if (window == 0) return;
    Entry* entry = find(window);
    if (!entry) {
        entry = &entries_[next_];
        next_ = (next_ + 1) % entries_.size();
    }
    *entry = Entry{window};
}

void SdlOwnXWindows::destroying(unsigned long window) {
    if (window == 0) return;
    Entry* entry = find(window);
    if (!entry) {
        made(window);
        entry = find(window);
    }
    entry->destroyedByUs = true;
}

SdlOwnXWindows::Gone SdlOwnXWindows::errorAbout(unsigned long window) {
    Entry* entry = find(window);
    if (!entry) return Gone::NotOurs;
    if (entry->reported) return Gone::AlreadyTold;
    entry->reported = true;
    if (entry->destroyedByUs) return Gone::DestroyedByUs;
    entry->destroyedOutside = true;
    return Gone::DestroyedOutside;
}

SdlOwnXWindows::Gone SdlOwnXWindows::destroyed(unsigned long window) {
    Entry* entry = find(window);
    if (!entry) return Gone::NotOurs;
    if (entry->destroyedByUs || entry->destroyedOutside) return Gone::AlreadyTold;
    entry->destroyedOutside = true;
    entry->reported = true;
    return Gone::DestroyedOutside;
}

bool SdlOwnXWindows::destroyedOutside(unsigned long window) const {
    const Entry* entry = find(window);
    return entry && entry->destroyedOutside;
}

#if KESTRIN_X11

static_assert(kXBadWindow == BadWindow && kXBadDrawable == BadDrawable);

namespace {

using Gone = SdlOwnXWindows::Gone;

std::atomic<XErrorHandler> previousXErrorHandler{nullptr};
std::atomic<XIOErrorHandler> previousXIOErrorHandler{nullptr};

// The program's windows, shared by the main thread and whichever thread
// reads an X error back. Never destroyed, as the X library may read an error
// back while the process ends.
struct OwnWindows {
    std::mutex mutex;
    SdlOwnXWindows windows;
};

OwnWindows& ownWindows() {
    static OwnWindows* const own = new OwnWindows;
    return *own;
}

// Whether any window was destroyed from outside yet: the loop asks after
// every wait, and almost always the answer needs no lock.
std::atomic<bool> anyDestroyedOutside{false};

// The window whose destruction the event filter watches; 0: none.
std::atomic<unsigned long> watchedXWindow{0};

// One write, so that the log takes the line whole.
void logLine(const char* line) { std::cerr << line << std::flush; }

void reportDestroyedOutside(unsigned long window) {
    anyDestroyedOutside = true;
    char line[160];
    std::snprintf(line, sizeof line,
                  "The window was destroyed from outside (window 0x%lx); Kestrin ends as when it is closed.\n",
                  window);
    logLine(line);
}

// Called by the X library with the error read back from the server, on the
// thread that read it. It may make no request itself; the text look-ups
// below read local tables only, as the library's own handler does.
int onXError(Display* display, XErrorEvent* error) {
    Gone verdict = Gone::NotOurs;
    if (sdlXErrorMeansGone(error->error_code)) {
        OwnWindows& own = ownWindows();
        const std::lock_guard<std::mutex> lock(own.mutex);
        verdict = own.windows.errorAbout(error->resourceid);
    }
    switch (verdict) {
    case Gone::NotOurs: {
        const XErrorHandler previous = previousXErrorHandler.load();
        return previous ? previous(display, error) : 0;
    }
    case Gone::AlreadyTold:
        return 0;
    case Gone::DestroyedOutside:
        reportDestroyedOutside(error->resourceid);
        return 0;
    case Gone::DestroyedByUs:
        break;
    }
    char what[128] = "";
    XGetErrorText(display, error->error_code, what, sizeof what);
    // Core requests have names in the library's table; an extension's
    // request is told by its major and minor numbers.
    char request[160] = "";
    if (error->request_code < 128) {
        char name[96] = "";
        char number[8];
        std::snprintf(number, sizeof number, "%u", unsigned{error->request_code});
        XGetErrorDatabaseText(display, "XRequest", number, "", name, sizeof name);
        std::snprintf(request, sizeof request, "%u%s%s%s", unsigned{error->request_code}, name[0] ? " (" : "", name,
                      name[0] ? ")" : "");
    } else {
        std::snprintf(request, sizeof request, "%u.%u", unsigned{error->request_code}, unsigned{error->minor_code});
    }
    char line[400];
    std::snprintf(line, sizeof line, "X error ignored, the window is already gone: %s in request %s, window 0x%lx\n",
                  what, request, error->resourceid);
    logLine(line);
    return 0;
}

// Called by the X library when a connection to the server breaks (the
// server went away, or another client killed the program's connection). The
// library's own handler writes the reason on the console only and ends the
// process; the player log would stop before it.
int onXConnectionLost(Display* display) {
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
        const char* name = display ? DisplayString(display) : nullptr;
        char line[320];
        std::snprintf(line, sizeof line, "Lost the connection to the X display %s; Kestrin ends.\n",
                      name && *name ? name : "(unnamed)");
        logLine(line);
    }
    const XIOErrorHandler previous = previousXIOErrorHandler.load();
    // Returning makes the X library end the process all the same.
    return previous ? previous(display) : 0;
}

// SDL's event filter while a window is watched: SDL hands every X event
// over as a window-manager event once they are enabled, and only the
// server's notice that the watched window was destroyed gets through, to
// end the loop's wait. Runs on the thread that pumps or pushes events.
int passDestructionOfWatchedWindow(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT) return 1;
    const SDL_SysWMmsg* message = event->syswm.msg;
    const unsigned long watched = watchedXWindow.load();
    if (!message || message->subsystem != SDL_SYSWM_X11 || watched == 0) return 0;
    const XEvent& xEvent = message->msg.x11.event;
    if (xEvent.type != DestroyNotify || xEvent.xdestroywindow.window != watched) return 0;
    Gone verdict = Gone::NotOurs;
    {
        OwnWindows& own = ownWindows();
        const std::lock_guard<std::mutex> lock(own.mutex);
        verdict = own.windows.destroyed(watched);
    }
    if (verdict == Gone::DestroyedOutside) reportDestroyedOutside(watched);
    return 1;
}

}  // namespace

void sdlInstallXErrorHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        previousXErrorHandler.store(XSetErrorHandler(onXError));
        previousXIOErrorHandler.store(XSetIOErrorHandler(onXConnectionLost));
    });
}

unsigned long sdlOwnXWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    const unsigned long xWindow = info.info.x11.window;
    {
        OwnWindows& own = ownWindows();
        const std::lock_guard<std::mutex> lock(own.mutex);
        own.windows.made(xWindow);
    }
    watchedXWindow = xWindow;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_SetEventFilter(passDestructionOfWatchedWindow, nullptr);
    return xWindow;
}

void sdlDestroyingXWindow(unsigned long xWindow) {
    if (xWindow == 0) return;
    {
        OwnWindows& own = ownWindows();
        const std::lock_guard<std::mutex> lock(own.mutex);
        own.windows.destroying(xWindow);
    }
    unsigned long watched = xWindow;
    if (!watchedXWindow.compare_exchange_strong(watched, 0)) return;
    SDL_EventFilter filter = nullptr;
    void* data = nullptr;
    if (SDL_GetEventFilter(&filter, &data) && filter == passDestructionOfWatchedWindow) {
        SDL_SetEventFilter(nullptr, nullptr);
    }
    // Also drops the notice still queued, if any.
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
}

bool sdlXWindowDestroyedOutside(unsigned long xWindow) {
    if (xWindow == 0 || !anyDestroyedOutside.load()) return false;
    OwnWindows& own = ownWindows();
    const std::lock_guard<std::mutex> lock(own.mutex);
    return own.windows.destroyedOutside(xWindow);
}

#else

void sdlInstallXErrorHandlers() {}
unsigned long sdlOwnXWindow(SDL_Window*) { return 0; }
void sdlDestroyingXWindow(unsigned long) {}
bool sdlXWindowDestroyedOutside(unsigned long) { return false; }

#endif

}  // namespace kestrin
