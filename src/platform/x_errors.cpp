// The X side of the SDL window: the hold on SDL's events with the filter
// that watches the program's windows, the X error handlers, and the guard
// of SDL's waits for a window's map state. Compiled outside the unity
// batches (src/CMakeLists.txt): Xlib's macros (None, Bool, Status, ...)
// would reach the other platform sources.
#include "platform/x_errors.h"

#include <SDL.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/sdl_event_queue.h"

#if KESTRIN_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#endif

namespace kestrin {

namespace {

// The core protocol's error codes, fixed by the protocol itself, and GLX's
// codes counted from the extension's first error code: a drawable or window
// gone, or the one a context draws to (as a swap of a window destroyed
// meets it).
constexpr int kXBadWindow = 3;
constexpr int kXBadDrawable = 9;
constexpr int kGlxBadDrawable = 2;
constexpr int kGlxBadCurrentWindow = 5;
constexpr int kGlxBadWindow = 12;

}  // namespace

bool sdlXErrorMeansGone(int errorCode, int glxErrorBase) {
    if (errorCode == kXBadWindow || errorCode == kXBadDrawable) return true;
    if (glxErrorBase <= 0) return false;
    const int glxCode = errorCode - glxErrorBase;
    return glxCode == kGlxBadDrawable || glxCode == kGlxBadCurrentWindow || glxCode == kGlxBadWindow;
}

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

SdlOwnXWindows::Entry& SdlOwnXWindows::add(unsigned long window) {
    Entry* entry = find(window);
    if (!entry) {
        entry = &entries_[next_];
        next_ = (next_ + 1) % entries_.size();
    }
    *entry = Entry{window};
    return *entry;
}

bool SdlOwnXWindows::made(unsigned long window) {
    if (window == 0) return false;
    Entry& entry = add(window);
    for (unsigned long& notice : notices_) {
        if (notice != window) continue;
        notice = 0;
        entry.state = State::DestroyedOutside;
        return true;
    }
    return false;
}

void SdlOwnXWindows::destroying(unsigned long window, unsigned long fromSerial) {
    if (window == 0) return;
    Entry* entry = find(window);
    if (!entry) entry = &add(window);
    if (entry->state != State::InUse) return;
    entry->state = State::Destroying;
    entry->fromSerial = fromSerial;
}

bool SdlOwnXWindows::kept(unsigned long window) {
    Entry* entry = find(window);
    if (!entry || entry->state != State::Destroying) return false;
    // An error said the window was gone while the program only might have
    // destroyed it: another program did.
    entry->state = entry->told ? State::DestroyedOutside : State::InUse;
    entry->fromSerial = 0;
    return entry->state == State::DestroyedOutside;
}

void SdlOwnXWindows::replaces(unsigned long window, unsigned long old) {
    if (Entry* entry = find(window)) entry->replaced = old;
}

void SdlOwnXWindows::noteUnknownGone(unsigned long window) {
    if (window == 0) return;
    notices_[nextNotice_] = window;
    nextNotice_ = (nextNotice_ + 1) % notices_.size();
}

SdlOwnXWindows::Gone SdlOwnXWindows::goneOutside(Entry& entry) {
    entry.state = State::DestroyedOutside;
    entry.told = true;
    return Gone::DestroyedOutside;
}

std::optional<SdlOwnXWindows::Gone> SdlOwnXWindows::settled(Entry* entry, unsigned long window) {
    if (!entry) {
        // Perhaps the window SDL is making, before the program knows it.
        noteUnknownGone(window);
        return Gone::NotOurs;
    }
    if (entry->state == State::InUse) return goneOutside(*entry);
    if (entry->state != State::Destroying) return Gone::AlreadyTold;
    return std::nullopt;
}

SdlOwnXWindows::Gone SdlOwnXWindows::errorAbout(unsigned long window, std::optional<unsigned long> serial,
                                                 bool destroyFailed) {
    Entry* entry = find(window);
    if (const std::optional<Gone> verdict = settled(entry, window)) return *verdict;
    // A request made before the program began destroying the window
    // failed: it was gone by then.
    if (serial && entry->fromSerial != 0 && *serial < entry->fromSerial) return goneOutside(*entry);
    // The program's one destruction of the window failed: it was gone.
    if (destroyFailed) return goneOutside(*entry);
    // The server's notice, when it comes, still tells whose doing it was.
    if (std::exchange(entry->told, true)) return Gone::AlreadyTold;
    return Gone::DestroyedByUs;
}

SdlOwnXWindows::Gone SdlOwnXWindows::destroyed(unsigned long window, unsigned long serial) {
    Entry* entry = find(window);
    if (const std::optional<Gone> verdict = settled(entry, window)) return *verdict;
    // Numbered before the program's first request of its destruction: the
    // server ran another program's destruction first.
    if (entry->fromSerial != 0 && serial < entry->fromSerial) return goneOutside(*entry);
    entry->state = State::DestroyedByUs;
    entry->told = true;
    return Gone::DestroyedByUs;
}

void SdlOwnXWindows::closeRequested(unsigned long window) {
    if (Entry* entry = find(window)) entry->closeRequested = true;
}

bool SdlOwnXWindows::closeWasRequested(unsigned long window) const {
    const Entry* entry = find(window);
    return entry && entry->closeRequested;
}

bool SdlOwnXWindows::destroyedOutside(unsigned long window) const {
    const Entry* entry = find(window);
    if (!entry) return false;
    if (entry->state == State::DestroyedOutside) return true;
    const Entry* old = find(entry->replaced);
    return old && old->state == State::DestroyedOutside;
}

bool SdlOwnXWindows::knownGone(unsigned long window) const {
    const Entry* entry = find(window);
    return entry && entry->state != State::InUse;
}

bool SdlOwnXWindows::firstReport(unsigned long id, int code) {
    if (Entry* entry = find(id)) {
        for (int& reported : entry->reported) {
            if (reported == code) return false;
            if (reported == 0) {
                reported = code;
                return true;
            }
        }
        // Told of as many kinds of errors as it keeps: enough of that window.
        return false;
    }
    for (const Report& report : reports_) {
        if (report.id == id && report.code == code) return false;
    }
    reports_[nextReport_] = Report{id, code};
    nextReport_ = (nextReport_ + 1) % reports_.size();
    return true;
}

void SdlOwnXWindows::forgetNotices() {
    notices_.fill(0);
    nextNotice_ = 0;
}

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

static_assert(kXBadWindow == BadWindow && kXBadDrawable == BadDrawable);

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

    // While SDL makes a window the program does not know yet, the lines of
    // errors about windows gone wait until it does.
    struct Untold {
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
    const int glxCode = glxErrorBase > 0 ? code - glxErrorBase : -1;
    if (glxCode == kGlxBadDrawable) {
        std::snprintf(out, size, "GLXBadDrawable");
    } else if (glxCode == kGlxBadCurrentWindow) {
        std::snprintf(out, size, "GLXBadCurrentWindow");
    } else if (glxCode == kGlxBadWindow) {
        std::snprintf(out, size, "GLXBadWindow");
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

// One line for an X error: a window known gone says so.
void logErrorLine(bool knownGone, const std::string& what, const std::string& request, unsigned long id) {
    char line[400];
    if (knownGone) {
        std::snprintf(line, sizeof line, "X error ignored, the window is already gone: %s in request %s, window 0x%lx\n",
                      what.c_str(), request.c_str(), id);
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
    bool knownGone = false;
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
        knownGone = state.windows.knownGone(error->resourceid);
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
    const bool gone = sdlXErrorMeansGone(error->error_code, glxErrorBase);
    if (!knownGone && gone) {
        // Perhaps about the window SDL is making: told once the program
        // knows whether it was that one.
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (state.making) {
            state.untold.push_back({error->resourceid, what, request});
            return 0;
        }
    }
    logErrorLine(knownGone, what, request, error->resourceid);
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
    if (xEvent.type == DestroyNotify) {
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

// The window is made and known: the waiting lines are told.
void endMaking() {
    XWatch& state = watch();
    std::vector<XWatch::Untold> untold;
    std::vector<bool> gone;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.making = false;
        untold.swap(state.untold);
        for (const XWatch::Untold& line : untold) gone.push_back(state.windows.knownGone(line.id));
    }
    for (std::size_t i = 0; i < untold.size(); ++i) {
        logErrorLine(gone[i], untold[i].what, untold[i].request, untold[i].id);
    }
}

}  // namespace

void sdlInstallXErrorHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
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
bool sdlXWindowDestroyedOutside(unsigned long) { return false; }
bool sdlXWindowCloseRequested(unsigned long) { return false; }

#endif

}  // namespace kestrin

#if KESTRIN_X11

// The X library leaves XGetGeometry's answers unset when the request fails.
// The software OpenGL driver reads the size of the window it draws to
// through it without looking at the result, so a window another program
// destroyed gives it whatever its stack held: a picture of gigabytes, made
// and cleared for seconds on end before the run can end. This definition,
// which the process finds before the library's (src/CMakeLists.txt exports
// it to libraries loaded at run time), clears the answers and asks the
// library's: a failed request now reads as a window of no size.
extern "C" __attribute__((visibility("default"))) Status XGetGeometry(Display* display, Drawable drawable,
                                                                     Window* root, int* x, int* y,
                                                                     unsigned int* width, unsigned int* height,
                                                                     unsigned int* border, unsigned int* depth) {
    using Library = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*,
                               unsigned int*, unsigned int*);
    static const Library library = reinterpret_cast<Library>(dlsym(RTLD_NEXT, "XGetGeometry"));
    if (root) *root = 0;
    if (x) *x = 0;
    if (y) *y = 0;
    if (width) *width = 0;
    if (height) *height = 0;
    if (border) *border = 0;
    if (depth) *depth = 0;
    return library ? library(display, drawable, root, x, y, width, height, border, depth) : 0;
}

#endif
