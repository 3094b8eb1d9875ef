// The X side of the SDL window: the hold on SDL's events with the filter
// that watches the program's windows, the X error handlers and how they
// tell each error, and the guard of SDL's waits for a window's map state.
// Compiled outside the unity batches (src/CMakeLists.txt): Xlib's macros
// (None, Bool, Status, ...) would reach the other platform sources.
#include "platform/x_errors.h"

#include <SDL.h>

#include <optional>
#include <utility>
#include <vector>

#include "host/player_log.h"
#include "platform/sdl_event_queue.h"

#if KESTRIN_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#endif

namespace kestrin {

namespace {

int SDLCALL watchProgramWindows(void*, SDL_Event* event);

}  // namespace

void sdlHoldEvents() {
    SDL_EventFilter filter = nullptr;
    void* data = nullptr;
    // Held already: the filter goes with the event loop, and only a shut
    // down of SDL as a whole stops that loop while the hold lasts.
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0 && SDL_GetEventFilter(&filter, &data) && filter == watchProgramWindows) {
        return;
    }
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return;
    std::vector<SDL_Event> queued = sdlTakeQueuedEvents();
    SDL_SetEventFilter(watchProgramWindows, nullptr);
    sdlQueueAgain(queued);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

#if KESTRIN_X11

static_assert(kSdlXBadWindow == BadWindow && kSdlXBadDrawable == BadDrawable);

namespace {

using Gone = SdlOwnXWindows::Gone;

// The core request that destroys a window, numbered by the protocol.
constexpr int kXDestroyWindowRequest = 4;

std::atomic<XErrorHandler> previousXErrorHandler{nullptr};
std::atomic<XIOErrorHandler> previousXIOErrorHandler{nullptr};

// What the main thread, the handlers (on whichever thread reads an error
// back), the filter and the guard share. Never destroyed: the X library may
// read an error back, and the guard may wait, while the process ends.
struct XWatch {
    std::mutex mutex;
    SdlOwnXWindows windows;
    int linesLogged = 0;

    // SDL's connection while its video runs on X11, and what it told.
    Display* display = nullptr;
    std::string displayName;
    int glxMajorOpcode = 0;
    int glxErrorBase = 0;
    Atom protocolsAtom = 0;
    Atom deleteAtom = 0;
    // The program's hidden window on that connection: notices sent to it
    // reach SDL's connection, whatever SDL's own windows are.
    Window hidden = 0;

    // While SDL makes a window (or its renderer), the lines of errors on
    // its connection wait until the window is known and the server's
    // notices of that moment are read: an error about the window being
    // made, or one that only follows from its loss (another program
    // destroyed it at once), then says so. While SDL's connection is not
    // known yet (the first window of a video start), every line waits.
    struct Untold {
        Display* display;
        unsigned long serial;
        unsigned long id;
        std::string what;
        std::string request;
    };
    bool making = false;
    std::vector<Untold> untold;

    // The guard: the window of the SDL call that may wait, and whether it
    // is known gone.
    std::condition_variable guardWake;
    unsigned long guarded = 0;
    bool guardedGone = false;
    bool guardStarted = false;
};

XWatch& watch() {
    static XWatch* const state = new XWatch;
    return *state;
}

// Whether any window was destroyed from outside yet: the loop asks after
// every wait, and almost always the answer needs no lock.
std::atomic<bool> anyDestroyedOutside{false};

// One write, so that the log takes the line whole. Through the log's own
// lock and never through the console stream: these lines come from any
// thread that reads an error back, also while the run's log is being
// removed.
void logLine(const char* line) { vornLogSideLine(line); }

void reportDestroyedOutside(unsigned long window) {
    anyDestroyedOutside = true;
    char line[160];
    std::snprintf(line, sizeof line,
                  "The window was destroyed from outside (window 0x%lx); Kestrin ends as when it is closed.\n",
                  window);
    logLine(line);
}

// The guard's window is gone; the caller holds the lock.
void guardedWindowGone(XWatch& state, unsigned long window) {
    if (window == 0 || window != state.guarded) return;
    state.guardedGone = true;
    state.guardWake.notify_all();
}

// The error's name: the X library's text, or GLX's own for the codes that
// say a drawable or window is gone (the library may know no text for an
// extension's codes).
void errorName(Display* display, int code, int glxErrorBase, char* out, std::size_t size) {
    if (const char* glx = sdlGlxGoneErrorName(code, glxErrorBase)) {
        std::snprintf(out, size, "%s", glx);
    } else {
        XGetErrorText(display, code, out, static_cast<int>(size));
    }
}

// The failed request: a core request by number and name from the library's
// table, an extension's by its major and minor numbers (GLX's named).
void requestName(Display* display, const XErrorEvent& error, int glxMajorOpcode, char* out, std::size_t size) {
    const unsigned major = error.request_code;
    if (major < 128) {
        char name[96] = "";
        char number[8];
        std::snprintf(number, sizeof number, "%u", major);
        XGetErrorDatabaseText(display, "XRequest", number, "", name, sizeof name);
        std::snprintf(out, size, "%u%s%s%s", major, name[0] ? " (" : "", name, name[0] ? ")" : "");
    } else if (glxMajorOpcode > 0 && static_cast<int>(major) == glxMajorOpcode) {
        std::snprintf(out, size, "%u.%u (GLX)", major, unsigned{error.minor_code});
    } else {
        std::snprintf(out, size, "%u.%u", major, unsigned{error.minor_code});
    }
}

// What a line tells of an error: about a window known gone, or a
// consequence of the loss of window `lost` (0: none).
struct Told {
    bool knownGone = false;
    unsigned long lost = 0;
};

// The caller holds the lock. `serial` counts only on SDL's connection.
Told tell(const XWatch& state, const Display* display, unsigned long serial, unsigned long id) {
    Told told;
    told.knownGone = state.windows.knownGone(id);
    if (!told.knownGone && display && display == state.display) told.lost = state.windows.lostBefore(serial);
    return told;
}

// One line for an X error: one about a window known gone says so, and so
// does one that followed from the loss of a window, naming both ids.
void logErrorLine(const Told& told, const std::string& what, const std::string& request, unsigned long id) {
    char line[400];
    if (told.knownGone) {
        std::snprintf(line, sizeof line, "X error ignored, the window is already gone: %s in request %s, window 0x%lx\n",
                      what.c_str(), request.c_str(), id);
    } else if (told.lost != 0) {
        std::snprintf(line, sizeof line,
                      "X error ignored, the window is already gone: %s in request %s, id 0x%lx, run after window "
                      "0x%lx was gone\n",
                      what.c_str(), request.c_str(), id, told.lost);
    } else {
        std::snprintf(line, sizeof line, "X error ignored: %s in request %s, id 0x%lx\n", what.c_str(),
                      request.c_str(), id);
    }
    logLine(line);
}

// Called by the X library with the error read back from the server, on the
// thread that read it. It makes no request itself; the text look-ups read
// local tables only, as the library's own handler does. No protocol error
// ends the run: the connection and the program stay usable.
int onXError(Display* display, XErrorEvent* error) {
    XWatch& state = watch();
    Gone verdict = Gone::NotOurs;
    bool log = false;
    bool lastLine = false;
    int glxErrorBase = 0;
    int glxMajorOpcode = 0;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        glxErrorBase = state.glxErrorBase;
        glxMajorOpcode = state.glxMajorOpcode;
        if (sdlXErrorMeansGone(error->error_code, glxErrorBase)) {
            std::optional<unsigned long> serial;
            if (display == state.display) serial = error->serial;
            const bool destroyFailed = display == state.display && error->request_code == kXDestroyWindowRequest;
            verdict = state.windows.errorAbout(error->resourceid, serial, destroyFailed);
            guardedWindowGone(state, error->resourceid);
        }
        if (state.windows.firstReport(error->resourceid, error->error_code)) {
            log = state.linesLogged < kSdlXErrorLinesLogged;
            lastLine = state.linesLogged == kSdlXErrorLinesLogged;
            if (log || lastLine) ++state.linesLogged;
        }
    }
    if (verdict == Gone::DestroyedOutside) reportDestroyedOutside(error->resourceid);
    if (lastLine) logLine("Further X errors are not logged.\n");
    if (!log) return 0;
    char what[128] = "";
    errorName(display, error->error_code, glxErrorBase, what, sizeof what);
    char request[160] = "";
    requestName(display, *error, glxMajorOpcode, request, sizeof request);
    Told told;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        told = tell(state, display, error->serial, error->resourceid);
        if (state.making && !told.knownGone && (!state.display || display == state.display)) {
            state.untold.push_back({display, error->serial, error->resourceid, what, request});
            return 0;
        }
    }
    // Outside SDL's making of a window the line is told at once, with what
    // is known then: an error that follows from a loss already known says
    // so, and any other is told as it is, never as following from a loss
    // the program has not heard of. Once the window stands, SDL's and the
    // GL library's requests on what they made from it (a context, graphics
    // contexts) go with requests on the window itself, whose errors, read
    // first since the server answers in order, tell the loss; and the loop
    // reads the server's notices at every turn.
    logErrorLine(told, what, request, error->resourceid);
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

// Sends, from a connection of its own, the notices SDL may wait for about
// `window` to the program's hidden window on SDL's connection.
void sendWaitEnds(const std::string& displayName, Window hidden, unsigned long window) {
    Display* own = XOpenDisplay(displayName.c_str());
    if (!own) return;
    for (const int type : {MapNotify, UnmapNotify}) {
        XEvent event{};
        event.type = type;
        if (type == MapNotify) {
            event.xmap.event = static_cast<Window>(window);
            event.xmap.window = static_cast<Window>(window);
        } else {
            event.xunmap.event = static_cast<Window>(window);
            event.xunmap.window = static_cast<Window>(window);
        }
        XSendEvent(own, hidden, False, NoEventMask, &event);
    }
    XSync(own, False);
    XCloseDisplay(own);
}

// The guard's thread: while an SDL call that may wait on a window runs and
// the window is known gone, it sends the notices that end the wait, and
// again each second while the same call still runs.
void guardWaits() {
    XWatch& state = watch();
    std::unique_lock<std::mutex> lock(state.mutex);
    for (;;) {
        state.guardWake.wait(lock, [&] { return state.guarded != 0 && state.guardedGone && state.hidden != 0; });
        const unsigned long window = state.guarded;
        const std::string name = state.displayName;
        const Window hidden = state.hidden;
        lock.unlock();
        sendWaitEnds(name, hidden, window);
        lock.lock();
        state.guardWake.wait_for(lock, std::chrono::seconds(1), [&] { return state.guarded != window; });
    }
}

// SDL's event filter for the whole process: every event but SDL's
// window-manager events passes. Of those, the server's notice that one of
// the program's windows was destroyed by another program passes, to end
// the loop's wait; the others only leave their mark (a window destroyed, a
// close asked of a window) and are dropped. Runs on the thread that pumps
// or pushes events.
int SDLCALL watchProgramWindows(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT) return 1;
    const SDL_SysWMmsg* message = event->syswm.msg;
    if (!message || message->subsystem != SDL_SYSWM_X11) return 0;
    const XEvent& xEvent = message->msg.x11.event;
    XWatch& state = watch();
    // Only the server's own notice counts: any client can send one
    // (send_event set) about any window.
    if (xEvent.type == DestroyNotify && !xEvent.xdestroywindow.send_event) {
        const unsigned long window = xEvent.xdestroywindow.window;
        Gone verdict = Gone::NotOurs;
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            verdict = state.windows.destroyed(window, xEvent.xdestroywindow.serial);
            if (verdict == Gone::DestroyedOutside) guardedWindowGone(state, window);
        }
        if (verdict != Gone::DestroyedOutside) return 0;
        reportDestroyedOutside(window);
        return 1;
    }
    if (xEvent.type == ClientMessage && xEvent.xclient.format == 32) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (state.protocolsAtom != 0 && xEvent.xclient.message_type == state.protocolsAtom &&
            static_cast<Atom>(xEvent.xclient.data.l[0]) == state.deleteAtom) {
            state.windows.closeRequested(xEvent.xclient.window);
        }
    }
    return 0;
}

// SDL's connection of the window, noted at its first window: what GLX's
// errors look like on that server, the close message's atoms, and the
// program's hidden window on it. Main thread.
void noteConnection(Display* display) {
    XWatch& state = watch();
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (state.display == display) return;
    }
    int major = 0, firstEvent = 0, firstError = 0;
    if (!XQueryExtension(display, "GLX", &major, &firstEvent, &firstError)) major = firstError = 0;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // Input only, never mapped: no one sees it, and the connection's close
    // takes it away.
    XSetWindowAttributes attributes{};
    const Window hidden = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent,
                                        InputOnly, CopyFromParent, 0, &attributes);
    XFlush(display);
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.windows.newConnection();
    state.display = display;
    const char* name = DisplayString(display);
    state.displayName = name ? name : "";
    state.glxMajorOpcode = major;
    state.glxErrorBase = firstError;
    state.protocolsAtom = protocols;
    state.deleteAtom = deleteWindow;
    state.hidden = hidden;
    // Its end is the program's own doing (the connection's close takes it),
    // whoever ends it: it never ends a run.
    state.windows.destroying(hidden);
}

// The X window and connection under an SDL window; false when it is none.
bool xWindowInfo(SDL_Window* window, unsigned long& xWindow, Display*& display) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    xWindow = info.info.x11.window;
    display = info.info.x11.display;
    return true;
}

// The next request's number on SDL's connection; 0 where there is none.
// The X library learns of requests the GL library sent past it on the same
// connection only at its own next request: without the round trip first
// the number could be one already used, and another program's destruction
// would pass for the program's own.
unsigned long nextRequest() {
    XWatch& state = watch();
    Display* display = nullptr;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        display = state.display;
    }
    if (!display) return 0;
    XSync(display, False);
    return XNextRequest(display);
}

// SDL makes a window: see XWatch::untold.
void beginMaking() {
    XWatch& state = watch();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.making = true;
}

// The window is made and known: once the server's events so far have
// passed the filter, which notes whether another program destroyed the
// window and after which request, the waiting lines are told.
void endMaking() {
    XWatch& state = watch();
    sdlTakeXEvents();
    std::vector<XWatch::Untold> untold;
    std::vector<Told> told;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.making = false;
        untold.swap(state.untold);
        for (const XWatch::Untold& line : untold) told.push_back(tell(state, line.display, line.serial, line.id));
    }
    for (std::size_t i = 0; i < untold.size(); ++i) {
        logErrorLine(told[i], untold[i].what, untold[i].request, untold[i].id);
    }
}

}  // namespace

void sdlInstallXErrorHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        sdlTakeXLibraryDefinitions();
        previousXErrorHandler.store(XSetErrorHandler(onXError));
        previousXIOErrorHandler.store(XSetIOErrorHandler(onXConnectionLost));
    });
}

SDL_Window* sdlMakeXWindow(const std::function<SDL_Window*()>& make, unsigned long& xWindow) {
    beginMaking();
    SDL_Window* window = make();
    xWindow = sdlOwnXWindow(window);
    endMaking();
    return window;
}

unsigned long sdlOwnXWindow(SDL_Window* window) {
    unsigned long xWindow = 0;
    Display* display = nullptr;
    if (!xWindowInfo(window, xWindow, display)) return 0;
    noteConnection(display);
    XWatch& state = watch();
    bool outside = false;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        outside = state.windows.made(xWindow);
    }
    if (outside) reportDestroyedOutside(xWindow);
    return xWindow;
}

unsigned long sdlReplacingXWindow(SDL_Window* window, unsigned long xWindow, const std::function<void()>& replace) {
    XWatch& state = watch();
    if (xWindow != 0) {
        const unsigned long from = nextRequest();
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.windows.destroying(xWindow, from);
    }
    beginMaking();
    replace();
    unsigned long now = 0;
    Display* display = nullptr;
    const bool isX = xWindowInfo(window, now, display);
    if (isX && now == xWindow) {
        bool outside = false;
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            outside = state.windows.kept(xWindow);
        }
        if (outside) reportDestroyedOutside(xWindow);
    } else if (isX) {
        now = sdlOwnXWindow(window);
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.windows.replaces(now, xWindow);
    }
    endMaking();
    return now;
}

void sdlDestroyingXWindow(unsigned long xWindow) {
    if (xWindow == 0) return;
    const unsigned long from = nextRequest();
    XWatch& state = watch();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.windows.destroying(xWindow, from);
}

void sdlGuardedXWindowCall(unsigned long xWindow, const std::function<void()>& call) {
    XWatch& state = watch();
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        if (xWindow == 0 || state.hidden == 0) {
            lock.unlock();
            call();
            return;
        }
        if (!state.guardStarted) {
            std::thread(guardWaits).detach();
            state.guardStarted = true;
        }
        state.guarded = xWindow;
        state.guardedGone = state.windows.destroyedOutside(xWindow);
        state.guardWake.notify_all();
    }
    call();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.guarded = 0;
    state.guardedGone = false;
    state.guardWake.notify_all();
}

void sdlTakeXEvents() {
    XWatch& state = watch();
    Display* display = nullptr;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        display = state.display;
    }
    if (display) XSync(display, False);
    SDL_PumpEvents();
}

void sdlXVideoStopping() {
    XWatch& state = watch();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.display = nullptr;
    state.hidden = 0;
    state.windows.forgetNotices();
}

void sdlXDestroyRequestSent(const void* display, unsigned long window, unsigned long serial) {
    XWatch& state = watch();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (display && display == state.display) state.windows.destroyRequested(window, serial);
}

bool sdlOwnXWindowInUse(const void* display, unsigned long window) {
    XWatch& state = watch();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return display && display == state.display && state.windows.inUse(window);
}

std::optional<SdlXWindowSize> sdlOwnXWindowKnownSize(const void* display, unsigned long window) {
    XWatch& state = watch();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (!display || display != state.display) return std::nullopt;
    return state.windows.knownSize(window);
}

void sdlOwnXWindowSized(const void* display, unsigned long window, SdlXWindowSize size) {
    XWatch& state = watch();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (display && display == state.display) state.windows.sized(window, size);
}

bool sdlXWindowDestroyedOutside(unsigned long xWindow) {
    if (xWindow == 0 || !anyDestroyedOutside.load()) return false;
    XWatch& state = watch();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.windows.destroyedOutside(xWindow);
}

bool sdlXWindowCloseRequested(unsigned long xWindow) {
    if (xWindow == 0) return false;
    XWatch& state = watch();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.windows.closeWasRequested(xWindow);
}

#else

namespace {

int SDLCALL watchProgramWindows(void*, SDL_Event*) { return 1; }

}  // namespace

void sdlInstallXErrorHandlers() {}
SDL_Window* sdlMakeXWindow(const std::function<SDL_Window*()>& make, unsigned long& xWindow) {
    xWindow = 0;
    return make();
}
unsigned long sdlOwnXWindow(SDL_Window*) { return 0; }
unsigned long sdlReplacingXWindow(SDL_Window*, unsigned long, const std::function<void()>& replace) {
    replace();
    return 0;
}
void sdlDestroyingXWindow(unsigned long) {}
void sdlGuardedXWindowCall(unsigned long, const std::function<void()>& call) { call(); }
void sdlTakeXEvents() { SDL_PumpEvents(); }
void sdlXVideoStopping() {}
void sdlXDestroyRequestSent(const void*, unsigned long, unsigned long) {}
bool sdlOwnXWindowInUse(const void*, unsigned long) { return false; }
std::optional<SdlXWindowSize> sdlOwnXWindowKnownSize(const void*, unsigned long) { return std::nullopt; }
void sdlOwnXWindowSized(const void*, unsigned long, SdlXWindowSize) {}
bool sdlXWindowDestroyedOutside(unsigned long) { return false; }
bool sdlXWindowCloseRequested(unsigned long) { return false; }

#endif

}  // namespace kestrin

