// The X side of the SDL window: SDL's events held for the whole process
// with one filter that watches the program's windows, the X error handlers,
// and the guard that keeps SDL from waiting for good on a window another
// program destroyed.
//
// The rule: no X protocol error ends the run. A protocol error leaves the
// connection and the program usable; SDL itself makes requests on other
// programs' windows (the answer to a drag's source, to a paste's requestor)
// that fail when those windows close first. Each error is written to the
// log, once per error code and window and a bounded number of times in a
// process, and the run goes on. The program's own window destroyed by
// another program ends the run as a close of it does: the server's
// DestroyNotify decides, or the program's own destruction of the window
// failing (only another program's destruction first explains it); any other
// error about the window (BadWindow, BadDrawable, GLX's bad drawable or
// window codes) is only a shortcut, since SDL swaps in handlers of its own
// that swallow errors for a while. Only the
// loss of the connection to the X server ends the process, with 1, after a
// line in the log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

struct SDL_Window;

namespace kestrin {

// Whether an X error code says no more than that the window or drawable a
// request named no longer exists: the core protocol's BadWindow and
// BadDrawable, and GLX's bad drawable, bad current window and bad window
// codes when the GLX extension's first error code is known (`glxErrorBase`,
// 0: unknown).
bool sdlXErrorMeansGone(int errorCode, int glxErrorBase = 0);

// The program's own X windows and what the server and its errors said of
// them. Bounded: past kRemembered windows the oldest is forgotten, long
// after anything could still name it. Not thread-safe; the handlers keep
// theirs behind a lock.
class SdlOwnXWindows {
public:
    static constexpr std::size_t kRemembered = 32;

    // What a word of a window gone means.
    enum class Gone {
        NotOurs,           // no window of the program's
        DestroyedByUs,     // first word of a window the program destroyed
        DestroyedOutside,  // first word of a window another program destroyed: the run ends as a close
        AlreadyTold,       // the window was known gone before
    };

    // A window the program made. An id that comes back (a later connection
    // of the program may get the same ids) names a new window. True when
    // the server said before that this window was destroyed: it went before
    // the program knew it, which makes it destroyed from outside.
    bool made(unsigned long window);
    // The program destroys the window, with the request numbered
    // `fromSerial` or a later one on the connection that made it (0: any
    // word from now on is its own doing).
    void destroying(unsigned long window, unsigned long fromSerial = 0);
    // The program did not destroy the window after all. True when an error
    // said meanwhile that it is gone: another program destroyed it.
    bool kept(unsigned long window);
    // The program's window `window` took the place of `old`, which the
    // program destroyed: another program's destruction of `old` counts for
    // `window` too.
    void replaces(unsigned long window, unsigned long old);
    // An error that says the window is gone. `serial`: the failed request's
    // number when it was made on the connection that made the window.
    // `destroyFailed`: the failed request was the destruction of the window
    // on that connection, which only the program's own destruction sends:
    // another program destroyed the window first, whatever numbers the
    // server's notice bears (SDL makes requests of its own between the
    // program's mark and the destruction). As with the notice, a window the
    // program does not know yet is kept.
    Gone errorAbout(unsigned long window, std::optional<unsigned long> serial = std::nullopt,
                    bool destroyFailed = false);
    // The server's DestroyNotify, numbered after the last request of the
    // connection it ran. A notice about a window the program does not know
    // yet is kept until made() or forgetNotices().
    Gone destroyed(unsigned long window, unsigned long serial);
    // The window was asked to close (WM_DELETE_WINDOW); ignored for a window
    // the program does not know.
    void closeRequested(unsigned long window);
    // Whether the window was asked to close.
    bool closeWasRequested(unsigned long window) const;
    // Whether another program destroyed the window, or the one it replaced.
    bool destroyedOutside(unsigned long window) const;
    // Whether the window is known gone: destroyed by the program or by
    // another one.
    bool knownGone(unsigned long window) const;
    // True the first time an error with `code` is told about `id`: per
    // window for the program's windows (an id that comes back is another
    // window), per id for any other.
    bool firstReport(unsigned long id, int code);
    // The connection that made the windows closed: its notices are void.
    void forgetNotices();

private:
    enum class State { InUse, Destroying, DestroyedByUs, DestroyedOutside };
    struct Entry {
        unsigned long window = 0;
        State state = State::InUse;
        unsigned long fromSerial = 0;
        unsigned long replaced = 0;
        bool told = false;  // an error or the server said it is gone
        bool closeRequested = false;
        std::array<int, 4> reported{};  // error codes told, 0: free
    };
    struct Report {
        unsigned long id = 0;
        int code = 0;
    };
    Entry* find(unsigned long window);
    const Entry* find(unsigned long window) const;
    Entry& add(unsigned long window);
    // Another program destroyed the window: its first word.
    Gone goneOutside(Entry& entry);
    // The verdict on a word that the window is gone that needs no more than
    // the window's state: none for a window the program is destroying.
    std::optional<Gone> settled(Entry* entry, unsigned long window);
    // A window the program does not know was said to be gone.
    void noteUnknownGone(unsigned long window);

    std::array<Entry, kRemembered> entries_{};
    std::size_t next_ = 0;
    std::array<unsigned long, kRemembered> notices_{};  // gone before the program knew them
    std::size_t nextNotice_ = 0;
    std::array<Report, kRemembered> reports_{};  // errors told about ids of no window of the program's
    std::size_t nextReport_ = 0;
};

// The most X error lines written in one process; past it one line says so.
inline constexpr int kSdlXErrorLinesLogged = 40;

// Holds SDL's events from the first call to the end of the process and
// sets, once, the event filter that watches the program's windows, turning
// SDL's window-manager events on for it. Call it before the first window's
// video and controller support start: an event loop that stops between
// screens drops its filter and watches and turns window-manager events off
// again. SDL empties its queue when a filter is set; the hold puts back
// whatever was queued (a controller's arrival, a quit), so nothing queued
// before it is lost. Called again after SDL was shut down whole, it holds
// anew. Main thread.
void sdlHoldEvents();

// Installs the X error handler and the handler of a lost X connection, once
// per process; later calls do nothing. Call it before every start of SDL's
// video: SDL chains to the error handler it finds at its start and puts that
// one back when its video stops. Does nothing where the X client library was
// not built in. Main thread.
void sdlInstallXErrorHandlers();

// Records the X window under `window` as one of the program's own and
// returns its id; 0 where it is no X window. The first window of a video
// start also notes that connection (its display, the GLX error codes, the
// close message's atoms) and makes on it a hidden window of the program's
// own, which the guard below sends to. Main thread, with SDL's video started.
unsigned long sdlOwnXWindow(SDL_Window* window);

// Runs `make` (SDL_CreateWindow, or a few tries of it) and records the X
// window under the window it returns as sdlOwnXWindow does, in `xWindow`.
// The lines of errors about windows gone while it runs wait until the
// window is known, so that one about the window being made (another
// program destroyed it at once) says it is gone. Main thread.
SDL_Window* sdlMakeXWindow(const std::function<SDL_Window*()>& make, unsigned long& xWindow);

// Runs `replace` (SDL may put a new X window under `window` in it, as an
// OpenGL renderer does) and returns the X window under `window` afterwards,
// recorded as the program's own; the old one `xWindow`, when replaced, is
// the program's doing unless another program destroyed it first. The
// lines of errors wait as with sdlMakeXWindow. Main thread.
unsigned long sdlReplacingXWindow(SDL_Window* window, unsigned long xWindow, const std::function<void()>& replace);

// The program is about to destroy its X window `xWindow` (0: none): errors
// about it are now the program's own doing, and its destruction is no
// longer a reason to end the run. Main thread.
void sdlDestroyingXWindow(unsigned long xWindow);

// Runs `call`, an SDL call that may wait for the server to map or unmap
// the X window `xWindow` (SDL_ShowWindow, SDL_DestroyWindow), so that it
// cannot wait for good: SDL waits for a MapNotify or UnmapNotify without a
// time limit, and a window that another program destroyed gets none. Once
// the window is known gone while the call runs, such notices naming it are
// sent to the program's hidden window, which SDL's connection reads as its
// own. Main thread.
void sdlGuardedXWindowCall(unsigned long xWindow, const std::function<void()>& call);

// Reads every event and error the X server has sent on SDL's connection so
// far into SDL's queue, through the filter (a round trip to the server).
// Nothing where SDL's video is not on X11. Main thread.
void sdlTakeXEvents();

// The connection SDL's video used closes now: forgets it and the notices of
// its windows. Main thread, before SDL's video stops.
void sdlXVideoStopping();

// Whether another program destroyed the program's X window `xWindow`, as
// told either by the server's notice or by an error about the window. Any
// thread.
bool sdlXWindowDestroyedOutside(unsigned long xWindow);

// Whether the program's X window `xWindow` was asked to close by the window
// manager's close message, as the filter saw it (also after SDL forgot the
// window). Main thread.
bool sdlXWindowCloseRequested(unsigned long xWindow);

}  // namespace kestrin
