// An SDL window's X window from outside SDL. Compiled on its own (outside
// the unity batches): Xlib's macros would otherwise leak into the other
// writers.
#include "support/platform/x_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/syscall.h>

#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

// The X library's means of sending a request of one's own, whose macros
// (min, max) would break the standard headers above, and GLX's requests,
// written in the X protocol's types that it brings.
#include <X11/Xlibint.h>
#include <GL/glxproto.h>

namespace kestrin::test {

namespace {

// What SDL tells of a window's X window; false when it is none.
bool x11Info(SDL_Window* window, SDL_SysWMinfo& info) {
    // SDL checks the version in the struct before it fills the rest, so it is set first. The
    // subsystem is read only after the call succeeded, and callers may use the x11 fields only
    // when this returns true.
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

// Makes `request` on a connection of this process's own to the display and
// reads back its errors before the connection closes; false when the
// display cannot be opened.
template <class Request>
bool onOwnConnection(Request request) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    request(display);
    // Xlib buffers requests and learns of their errors later. This round trip sends them, waits
    // until the server has handled them and runs the error handler for any that failed, while the
    // connection still exists. An error does not change the result: true says only that the
    // display opened.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

// Whether the thread is blocked in poll with a time limit, read from the
// syscall the kernel shows it in and that call's first arguments ("running"
// when it is in none).
bool threadPollsWithTimeout(pid_t tid) {
    // The line holds the syscall's number in decimal and then its arguments in hex. On x86-64, "7
    // 0x7ffd10 0x2 0x64 ..." is poll with a third argument of 100 milliseconds, so the answer is
    // true; a third argument of 0xffffffff becomes -1, no limit, and gives false.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string line;
    if (!std::getline(in, line)) return false;
    std::istringstream fields(line);
    long number = -1;
    std::string fds, count, third;
    // The word "running" does not parse as a number, so a thread outside any syscall ends here.
    if (!(fields >> number >> fds >> count >> third)) return false;
    const std::uint64_t limit = std::stoull(third, nullptr, 16);
#ifdef SYS_poll
    // poll(fds, count, milliseconds): -1 waits without a limit.
    if (number == SYS_poll) return static_cast<std::int32_t>(static_cast<std::uint32_t>(limit)) > 0;
#endif
#ifdef SYS_ppoll
    // ppoll(fds, count, timespec*, ...): no timespec waits without a limit.
    if (number == SYS_ppoll) return limit != 0;
#endif
    return false;
}

// Sends `event` to `window` with no event mask, so that it reaches the
// client that made the window, and reads back any error.
bool sendToMaker(Display* display, unsigned long window, XEvent& event) {
    // The status is zero only when Xlib cannot put the event in wire form. A window that does not
    // exist shows up as an error at the handler during the sync below, not in the result.
    const Status sent = XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event);
    XSync(display, False);
    return sent != 0;
}

// A client message of `messageType` to `window`, its data yet to fill in.
XEvent clientMessage(Display* display, unsigned long window, const char* messageType) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    // False has the server make the atom when no client has named it yet, so the type is never
    // None for want of an earlier user.
    event.xclient.message_type = XInternAtom(display, messageType, False);
    // Format 32 means the data is read as the five longs of data.l. Those a caller leaves alone
    // stay zero from the event's initialisation.
    event.xclient.format = 32;
    return event;
}

}  // namespace

unsigned long xWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    return x11Info(window, info) ? info.info.x11.window : 0;
}

bool destroyXWindowElsewhere(unsigned long window) {
    return onOwnConnection([window](Display* display) { XDestroyWindow(display, static_cast<Window>(window)); });
}

bool destroyXWindowOnItsConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11Info(window, info)) return false;
    // The request goes out on SDL's display, so an error about it is reported for that connection
    // and not for a connection of the test's own.
    XDestroyWindow(info.info.x11.display, info.info.x11.window);
    XSync(info.info.x11.display, False);
    return true;
}

bool makeAndFreeXGraphicsContext(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11Info(window, info)) return false;
    Display* display = info.info.x11.display;
    // XCreateGC returns a context made on the client's side without waiting for the server, even
    // if the server then refuses it. The free therefore follows in either case, which is how a
    // window already gone yields two errors.
    const GC context = XCreateGC(display, info.info.x11.window, 0, nullptr);
    XFreeGC(display, context);
    XSync(display, False);
    return true;
}

bool forgeXDestroyNotice(unsigned long window) {
    bool sent = false;
    const bool opened = onOwnConnection([window, &sent](Display* display) {
        XEvent event{};
        event.xdestroywindow.type = DestroyNotify;
        event.xdestroywindow.event = static_cast<Window>(window);
        event.xdestroywindow.window = static_cast<Window>(window);
        // With this mask the server hands the event to the clients that selected structure notices
        // on the window, unlike sendToMaker, which picks the client that made it.
        sent = XSendEvent(display, static_cast<Window>(window), False, StructureNotifyMask, &event) != 0;
    });
    // When the display does not open, the lambda never runs and `sent` keeps its initial false.
    return opened && sent;
}

bool resizeXWindowElsewhere(unsigned long window, unsigned width, unsigned height) {
    return onOwnConnection([=](Display* display) { XResizeWindow(display, static_cast<Window>(window), width, height); });
}

bool forgeXSizeNotice(unsigned long window, int width, int height) {
    return forgeXSizeNotices(window, width, height, 1);
}

bool forgeXInput(unsigned long window) {
    // Starts true because the loop below can only turn it false.
    bool sent = true;
    const bool opened = onOwnConnection([=, &sent](Display* display) {
        // Keysyms of Latin letters equal their character codes; the keycode depends on the
        // server's keyboard map, so it is asked for on this connection.
        const KeyCode key = XKeysymToKeycode(display, 'q');
        for (const int type : {KeyPress, KeyRelease, ButtonPress, ButtonRelease}) {
            XEvent event{};
            event.type = type;
            event.xany.window = static_cast<Window>(window);
            const bool keyEvent = type == KeyPress || type == KeyRelease;
            if (keyEvent) {
                event.xkey.root = DefaultRootWindow(display);
                // A fixed point, the middle of a window of 960 by 600. It does not follow the
                // window's real size.
                event.xkey.x = 480;
                event.xkey.y = 300;
                event.xkey.keycode = key;
                event.xkey.same_screen = True;
            } else {
                event.xbutton.root = DefaultRootWindow(display);
                event.xbutton.x = 480;
                event.xbutton.y = 300;
                event.xbutton.button = Button1;
                event.xbutton.same_screen = True;
            }
            // The event goes to clients that selected at least one of the mask's events, so a
            // press also reaches one that selected releases alone.
            const long mask = keyEvent ? (KeyPressMask | KeyReleaseMask) : (ButtonPressMask | ButtonReleaseMask);
            // The send stands before `&& sent`, so one failure does not skip the sends after it.
            sent = XSendEvent(display, static_cast<Window>(window), False, mask, &event) != 0 && sent;
        }
    });
    return opened && sent;
}

bool putBackXKeys(SDL_Window* window, const std::vector<XKeyStep>& steps) {
    SDL_SysWMinfo info;
    if (!x11Info(window, info)) return false;
    Display* display = info.info.x11.display;
    // The events are gathered before any is put back, so a keysym without a key makes the call
    // fail with the queue untouched.
    std::vector<XEvent> events;
    for (const XKeyStep& step : steps) {
        XEvent event{};
        event.xkey.type = step.press ? KeyPress : KeyRelease;
        // Events read from the server get their display and window from Xlib; these never pass
        // through the server, so they are filled in here.
        event.xkey.display = display;
        event.xkey.window = info.info.x11.window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.time = step.time;
        event.xkey.x = event.xkey.x_root = 480;
        event.xkey.y = event.xkey.y_root = 300;
        event.xkey.keycode = XKeysymToKeycode(display, step.keysym);
        event.xkey.same_screen = True;
        // No key has keycode 0; XKeysymToKeycode returns it for a keysym that the keyboard map
        // lacks.
        if (event.xkey.keycode == 0) return false;
        events.push_back(event);
    }
    // Each goes in front of the queue: the last first.
    for (auto event = events.rbegin(); event != events.rend(); ++event) XPutBackEvent(display, &*event);
    return true;
}

std::optional<std::pair<int, int>> xWindowEventSize(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    Display* display = info.info.x11.display;
    // Brings the events sent so far into Xlib's queue, where the next call looks first.
    XSync(display, False);
    XEvent event{};
    // Takes the first matching event out of the queue, so SDL will not see it. With none queued it
    // blocks until one comes, so the caller must know that a notice is due.
    XWindowEvent(display, info.info.x11.window, StructureNotifyMask, &event);
    // The mask also lets through maps, unmaps and destructions. Such an event has been taken as
    // well and gives no size.
    if (event.type != ConfigureNotify) return std::nullopt;
    return std::pair{event.xconfigure.width, event.xconfigure.height};
}

unsigned long xNextRequestOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    // Reads a counter kept by Xlib and sends nothing. The difference between two calls is the
    // number of requests made on the connection in between: 120 and then 123 means three.
    return XNextRequest(info.info.x11.display);
}

bool clickXWindowByXTest(unsigned long window, int count) {
    // The library is loaded by name, as no header of it is installed here.
    using FakeButton = int (*)(Display*, unsigned int, Bool, unsigned long);
    void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    const auto fake = reinterpret_cast<FakeButton>(dlsym(library, "XTestFakeButtonEvent"));
    bool clicked = false;
    // Without the function no connection is opened, and the library is still closed below.
    const bool opened = fake && onOwnConnection([&](Display* display) {
        XWindowAttributes attributes{};
        // Fails for a window that does not exist; `clicked` then stays false, and so does the
        // result.
        if (!XGetWindowAttributes(display, static_cast<Window>(window), &attributes)) return;
        // With a destination window given, the position counts from that window's corner: 960 by
        // 600 puts the pointer at 480, 300. The clicks go to whatever window lies under that
        // point, so the target must not be covered there.
        XWarpPointer(display, None, static_cast<Window>(window), 0, 0, 0, 0, attributes.width / 2,
                     attributes.height / 2);
        for (int i = 0; i < count; ++i) {
            // The last argument is a delay of zero, so the press and release pairs follow one
            // another without a pause.
            fake(display, 1, True, 0);
            fake(display, 1, False, 0);
        }
        clicked = true;
    });
    // onOwnConnection has closed the display by now. The order matters, as the library hooks code
    // of its own into the display's closing, and that code must still be loaded then.
    dlclose(library);
    return opened && clicked;
}

bool forgeXSizeNotices(unsigned long window, int width, int height, int count) {
    bool sent = false;
    const bool opened = onOwnConnection([=, &sent](Display* display) {
        // A notice that a client sends names the position on the root
        // window; this one names where the window is.
        int x = 0, y = 0;
        Window child = 0;
        // Turns the window's corner 0, 0 into root coordinates. It fails for a window that is
        // gone, and the call then returns false with no notice sent.
        if (!XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display), 0, 0, &x, &y,
                                   &child)) {
            return;
        }
        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = static_cast<Window>(window);
        event.xconfigure.window = static_cast<Window>(window);
        event.xconfigure.x = x;
        event.xconfigure.y = y;
        event.xconfigure.width = width;
        event.xconfigure.height = height;
        // Set only once the position is known; from here a single failed send turns it false. A
        // count of zero sends nothing and reports true.
        sent = true;
        for (int i = 0; i < count; ++i) {
            sent = XSendEvent(display, static_cast<Window>(window), False, StructureNotifyMask, &event) != 0 && sent;
        }
    });
    return opened && sent;
}

bool whitenXWindowElsewhere(unsigned long window) {
    return onOwnConnection([window](Display* display) {
        const Window target = static_cast<Window>(window);
        XGCValues values{};
        values.foreground = ~0UL;  // white in any true-colour depth
        // Made for the target itself, since a graphics context can only draw to drawables of the
        // same depth and root.
        const GC context = XCreateGC(display, target, GCForeground, &values);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, target, &attributes);
        XFillRectangle(display, target, context, 0, 0, static_cast<unsigned>(attributes.width),
                       static_cast<unsigned>(attributes.height));
        XFreeGC(display, context);
        // Tells the window's maker to draw it again. SDL's window has no
        // background to clear the paint with.
        XClearArea(display, target, 0, 0, 0, 0, True);
    });
}

bool killXClientOf(unsigned long window) {
    // The server takes any resource id here and closes the connection of the client that made it,
    // so that client's other windows go as well. This connection stays open for the sync.
    return onOwnConnection([window](Display* display) { XKillClient(display, static_cast<XID>(window)); });
}

bool makeXRequestWithBadValue() {
    // A window of no width; were it made, the connection's close takes it.
    return onOwnConnection([](Display* display) {
        // The server refuses the zero width and height. The error arrives in onOwnConnection's
        // sync, so the handler has run before this function returns.
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 0, 0, 0, 0, 0);
    });
}

XGeometryAnswer askXGeometryAsALoadedLibrary(unsigned long window) {
    using Ask = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*,
                           unsigned int*);
    XGeometryAnswer answer;
    // The lookup follows the process's global search order, so a definition in the program itself
    // is found before the X library's. A direct call here would be bound by the linker instead.
    const Ask ask = reinterpret_cast<Ask>(dlsym(RTLD_DEFAULT, "XGetGeometry"));
    if (!ask) return answer;
    answer.asked = onOwnConnection([&](Display* display) {
        // Window sizes in the X protocol fit in 16 bits, so this value cannot be a real answer.
        // Finding it in the result shows that the function left that output unwritten.
        constexpr unsigned kSentinel = 0xDEADBEEF;
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = kSentinel, height = kSentinel, border = kSentinel, depth = kSentinel;
        // The outputs are copied whether or not this succeeds, so that a caller can see what a
        // failed request left in them.
        answer.succeeded = ask(display, static_cast<Drawable>(window), &root, &x, &y, &width, &height, &border,
                               &depth) != 0;
        answer.width = width;
        answer.height = height;
    });
    return answer;
}

// A display that cannot be opened leaves null, which the methods check before they use it. The
// member is a void pointer to keep Xlib's macros out of the header, hence the casts.
OtherXClient::OtherXClient() : display_(XOpenDisplay(nullptr)) {}

OtherXClient::~OtherXClient() {
    // The server destroys what a connection made when it closes, so the windows from shownWindow()
    // end here.
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

unsigned long OtherXClient::goneWindow() { return madeWindow(false); }

unsigned long OtherXClient::shownWindow() { return madeWindow(true); }

unsigned long OtherXClient::madeWindow(bool shown) {
    Display* display = static_cast<Display*>(display_);
    if (!display) return 0;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
    if (shown) {
        XMapWindow(display, window);
    } else {
        // Destroyed in the same batch as it was made. The id stays allotted to this connection, so
        // it can stand for a window that is gone.
        XDestroyWindow(display, window);
    }
    // Shown or gone once the server has it: only a shown window can take
    // the focus.
    XSync(display, False);
    return window;
}

bool OtherXClient::sendDragPosition(unsigned long target, unsigned long source) {
    Display* display = static_cast<Display*>(display_);
    if (!display) return false;
    XEvent event = clientMessage(display, target, "XdndPosition");
    // The layout of an XdndPosition message: the source window, an unused field, the position with
    // x in the upper 16 bits and y in the lower, the time and the action. (10 << 16) | 10 thus
    // means x 10, y 10.
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[2] = (10 << 16) | 10;  // the pointer's root position
    event.xclient.data.l[3] = CurrentTime;
    event.xclient.data.l[4] = static_cast<long>(XInternAtom(display, "XdndActionCopy", False));
    return sendToMaker(display, target, event);
}

unsigned long OtherXClient::clipboardOwner() {
    Display* display = static_cast<Display*>(display_);
    if (!display) return 0;
    // XGetSelectionOwner gives None, which is 0, when nobody owns the selection.
    return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
}

bool OtherXClient::sendPasteRequest(unsigned long owner, unsigned long requestor) {
    Display* display = static_cast<Display*>(display_);
    if (!display) return false;
    // The event is written by hand and not asked for through XConvertSelection, so the test
    // chooses both owner and requestor, and the requestor may be a window of another client.
    XEvent event{};
    event.xselectionrequest.type = SelectionRequest;
    event.xselectionrequest.owner = static_cast<Window>(owner);
    event.xselectionrequest.requestor = static_cast<Window>(requestor);
    event.xselectionrequest.selection = XInternAtom(display, "CLIPBOARD", False);
    event.xselectionrequest.target = XInternAtom(display, "UTF8_STRING", False);
    // The property on the requestor's window into which the owner is asked to write the text.
    event.xselectionrequest.property = XInternAtom(display, "KESTRIN_TEST_PASTE", False);
    event.xselectionrequest.time = CurrentTime;
    return sendToMaker(display, owner, event);
}

XWindowDestroyerOnArrival::XWindowDestroyerOnArrival(When when, int width, int height,
                                                     std::chrono::microseconds delay)
    : display_(XOpenDisplay(nullptr)) {
    Display* display = static_cast<Display*>(display_);
    if (!display) return;
    // On the root window this mask reports the making and mapping of its direct children; windows
    // nested deeper are not seen.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // Once this returns the selection is in force, so a window made right after the constructor
    // cannot be missed.
    XSync(display, False);
    thread_ = std::thread([this, display, when, width, height, delay] {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        while (!stop_.load()) {
            // XPending also reads what has arrived into Xlib's queue. It must come before poll,
            // because an event already queued leaves the socket silent and poll would not report
            // it.
            if (XPending(display) == 0) {
                // A short wait, so that the destructor's stop is seen.
                poll(&connection, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            Window window = 0;
            // Both sizes must be reached. For 640 by 480, a window of 800 by 600 matches and one
            // of 800 by 400 is passed over.
            if (when == When::Made && event.type == CreateNotify && event.xcreatewindow.width >= width &&
                event.xcreatewindow.height >= height) {
                window = event.xcreatewindow.window;
            } else if (when == When::Shown && event.type == MapNotify) {
                window = event.xmap.window;
            }
            if (window == 0) continue;
            // The stop flag is not looked at during this sleep, so the destructor may have to wait
            // out the delay.
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            XDestroyWindow(display, window);
            XSync(display, False);
            // Stored after the sync, so whoever reads an id from destroyed() knows that the server
            // has already handled the destruction.
            destroyed_ = window;
            return;
        }
    });
}

XWindowDestroyerOnArrival::~XWindowDestroyerOnArrival() {
    // The order is fixed: stop, join, close. The thread uses the connection until it ends. When
    // the display did not open, no thread was started and joinable() is false.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

XLoopKnock::XLoopKnock(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11Info(window, info)) return;
    Display* display = info.info.x11.display;
    // Never mapped, so it does not appear on the screen; it exists only to receive messages on
    // SDL's connection.
    const Window made = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSync(display, False);
    display_ = display;
    window_ = made;
}

XLoopKnock::~XLoopKnock() {
    // Zero means the constructor found no X window and made nothing. The display belongs to SDL,
    // so the window is destroyed but the connection is not closed.
    if (!window_) return;
    Display* display = static_cast<Display*>(display_);
    XDestroyWindow(display, static_cast<Window>(window_));
    XSync(display, False);
}

bool XLoopKnock::knock() const { return window_ && sendXClientMessage(window_, "KESTRIN_TEST_KNOCK"); }

bool sendXClientMessage(unsigned long window, const char* messageType, const char* firstDatum) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event = clientMessage(display, window, messageType);
    // Without a first datum l[0] stays zero.
    if (firstDatum) event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, firstDatum, False));
    // A window manager's WM_PROTOCOLS message carries its time stamp in this field.
    event.xclient.data.l[1] = CurrentTime;
    // The result is final only after sendToMaker's sync, so closing the connection cannot lose the
    // message.
    const bool sent = sendToMaker(display, window, event);
    XCloseDisplay(display);
    return sent;
}

namespace {

// Guards the three variables below. Xlib's error handler is a plain function with no argument for
// user data, so the spy's state lives here and not in the object, which is why only one spy can
// exist at a time.
std::mutex spyMutex;
std::vector<XErrorSpy::Seen> spySeen;
XErrorHandler spyPrevious = nullptr;
XErrorSpy::Pass spyPass = XErrorSpy::Pass::All;

int spyOnXError(Display* display, XErrorEvent* error) {
    XErrorHandler previous = nullptr;
    {
        const std::lock_guard<std::mutex> lock(spyMutex);
        spySeen.push_back({error->error_code, error->request_code, error->resourceid});
        const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
        // Under AllButWindowGone a BadWindow is recorded and goes no further, while a BadValue
        // still reaches the earlier handler.
        if (!gone || spyPass == XErrorSpy::Pass::All) previous = spyPrevious;
    }
    // Called after the lock is released, so the earlier handler can take its time, or lead to a
    // call of seen(), without a deadlock. Xlib ignores the returned value.
    return previous ? previous(display, error) : 0;
}

}  // namespace

XErrorSpy::XErrorSpy(Pass pass) {
    const std::lock_guard<std::mutex> lock(spyMutex);
    spySeen.clear();
    spyPass = pass;
    // Installed while the lock is held: an error on another thread waits in the handler until the
    // previous handler is stored.
    spyPrevious = XSetErrorHandler(spyOnXError);
}

XErrorSpy::~XErrorSpy() {
    const std::lock_guard<std::mutex> lock(spyMutex);
    // Puts the stored handler back whatever is installed by then, so handlers set during the spy's
    // life must be removed before it ends.
    XSetErrorHandler(spyPrevious);
    spyPrevious = nullptr;
}

std::vector<XErrorSpy::Seen> XErrorSpy::seen() const {
    const std::lock_guard<std::mutex> lock(spyMutex);
    return spySeen;
}

bool waitUntilThreadPollsWithTimeout(pid_t tid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tested before the deadline, so even a limit of zero looks once. The answer is a
        // snapshot: the thread may have left poll by the time the caller acts on it.
        if (threadPollsWithTimeout(tid)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

namespace {

// GLX's MakeCurrent: binds `context` to `drawable`, or with both None lets
// go the context bound under `oldTag`. The server's tag for the binding;
// none when it refused, its error gone to the handler as the answer is read.
std::optional<unsigned> glxMakeCurrentRequest(Display* dpy, int glxMajorOpcode, XID drawable, XID context,
                                              unsigned oldTag) {
    xGLXMakeCurrentReply reply{};
    // The request is written straight into the display's output buffer, so the lock is held from
    // before it is reserved until its reply is read.
    LockDisplay(dpy);
    xGLXMakeCurrentReq* req = nullptr;
    // The macro reserves the space, sets the request's length and counts its number. It uses a
    // variable named dpy, so the parameter must keep that name.
    GetReq(GLXMakeCurrent, req);
    // Replaces the opcode that the macro wrote with the one the server assigned to GLX; glxCode
    // then picks the request within the extension.
    req->reqType = static_cast<CARD8>(glxMajorOpcode);
    req->glxCode = X_GLXMakeCurrent;
    req->drawable = static_cast<CARD32>(drawable);
    req->context = static_cast<CARD32>(context);
    req->oldContextTag = oldTag;
    // Sends the buffer and waits for the reply, which has no extra data to read. For an error it
    // returns zero after the error has been dealt with.
    const Status answered = _XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, False);
    UnlockDisplay(dpy);
    // Runs Xlib's after-function if one is set, as in synchronous mode. It comes after the unlock
    // because that function may use the display itself.
    SyncHandle();
    if (!answered) return std::nullopt;
    return reply.contextTag;
}

}  // namespace

XGlxContext::XGlxContext(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11Info(window, info)) return;
    Display* dpy = info.info.x11.display;
    int firstEvent = 0;
    if (!XQueryExtension(dpy, "GLX", &glxMajorOpcode_, &firstEvent, &glxErrorBase_)) {
        // Resets both, so that the accessors report 0 without GLX.
        glxMajorOpcode_ = glxErrorBase_ = 0;
        return;
    }
    // The window's own visual, which the server requires of a context bound
    // to it; SDL made the window for OpenGL, so GLX knows the visual.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy, info.info.x11.window, &attributes)) return;
    // Set only once GLX and the visual are known. After an earlier return it stays null, and
    // bind() then fails without sending anything.
    display_ = dpy;
    window_ = info.info.x11.window;
    // In X the client picks the ids of new resources from its own range, so the id is known before
    // the server has seen the request.
    context_ = XAllocID(dpy);
    LockDisplay(dpy);
    xGLXCreateContextReq* req = nullptr;
    GetReq(GLXCreateContext, req);
    req->reqType = static_cast<CARD8>(glxMajorOpcode_);
    req->glxCode = X_GLXCreateContext;
    req->context = static_cast<CARD32>(context_);
    req->visual = static_cast<CARD32>(XVisualIDFromVisual(attributes.visual));
    req->screen = static_cast<CARD32>(XScreenNumberOfScreen(attributes.screen));
    req->shareList = None;
    // Asks for an indirect context, one that lives in the server.
    req->isDirect = False;
    // Creation has no reply. If the server refuses it, the error is read while bind() below waits
    // for its own answer.
    UnlockDisplay(dpy);
    SyncHandle();
    boundAsMade_ = bind();
}

bool XGlxContext::bind() {
    Display* dpy = static_cast<Display*>(display_);
    if (!dpy) return false;
    // The old tag 0 says that no context was bound before, which holds because each successful
    // bind is followed by a release.
    const std::optional<unsigned> tag = glxMakeCurrentRequest(dpy, glxMajorOpcode_, window_, context_, 0);
    // A refused bind has no tag, so there is nothing to release. Otherwise the tag just received
    // names the binding to let go, and the result is true only if both requests were answered.
    return tag && glxMakeCurrentRequest(dpy, glxMajorOpcode_, None, None, *tag).has_value();
}

}  // namespace kestrin::test
