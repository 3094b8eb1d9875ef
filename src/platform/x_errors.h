// The X error handlers of the SDL window. The X library ends the process on
// any X error by default, and a window can be gone by the time the server
// runs a request that names it: SDL wakes a waiting event loop with a message
// sent to its own window over a second connection, and the server may run
// the program's own destruction of that window at a window change first.
// Such an error says nothing is wrong with the run, so it is written to the
// log once per window and the run goes on. When another client destroys a
// window the program still uses, the run ends as a close of that window
// does, with one line in the log. Every other error, one about a window the
// program never made among them, goes on to the handler that was there
// before, the X library's own, which ends the process with 1. A lost
// connection to the X server is written to the log before the X library's
// own handler ends the process with 1.
#pragma once

#include <array>
#include <cstddef>

struct SDL_Window;

namespace kestrin {

// Whether an X error code says no more than that the window or drawable a
// request named no longer exists (BadWindow, BadDrawable).
bool sdlXErrorMeansGone(int errorCode);

// The program's own X windows as far as a window gone matters: those made
// for a frame loop's window, and which of them the program destroyed
// itself. Bounded: past kRemembered windows the oldest is forgotten, long
// after anything could still name it. Not thread-safe; the handlers keep
// theirs behind a lock.
class SdlOwnXWindows {
public:
    static constexpr std::size_t kRemembered = 32;

    // What word of a window gone means.
    enum class Gone {
        NotOurs,           // no window of the program's: the error is a fault
        DestroyedByUs,     // first word of a window the program destroyed: logged, the run goes on
        DestroyedOutside,  // first word of a window the program still used: the run ends as a close
        AlreadyTold,       // the window was reported before
    };

    // A window the program made. An id that comes back (a later connection
    // of the program may get the same ids) names the new window.
    void made(unsigned long window);
    // The program is about to destroy the window.
    void destroying(unsigned long window);
    // A BadWindow or BadDrawable error about the window.
    Gone errorAbout(unsigned long window);
    // The server says the window was destroyed. The program's own
    // destruction of a window says so too, and means nothing here.
    Gone destroyed(unsigned long window);
    // Whether the window is one of the program's that another client destroyed.
    bool destroyedOutside(unsigned long window) const;

private:
    struct Entry {
        unsigned long window = 0;
        bool destroyedByUs = false;
        bool destroyedOutside = false;
        bool reported = false;
    };
    Entry* find(unsigned long window);
    const Entry* find(unsigned long window) const;

    std::array<Entry, kRemembered> entries_{};
    std::size_t next_ = 0;
};

// Installs the X error handler and the handler of a lost X connection, once
// per process; later calls do nothing. Call it before every start of SDL's
// video: SDL chains to the error handler it finds at its start and puts that
// one back when its video stops, while a handler installed after the start
// would be replaced by the X library's default at the stop. Does nothing
// where the X client library was not built in. Main thread.
void sdlInstallXErrorHandlers();

// Records the X window under `window` as one of the program's own, watches
// for its destruction by another client (SDL hands the server's notice over
// as a window-manager event, which only that notice of this window passes)
// and returns its id; 0 where it is no X window. An id recorded before
// counts as a window the program still uses again. Main thread, with SDL's
// video started.
unsigned long sdlOwnXWindow(SDL_Window* window);

// The program is about to destroy its X window `xWindow` (0: none): a
// window-gone error about it is logged and ignored from now on, and its
// destruction is no longer watched. Main thread.
void sdlDestroyingXWindow(unsigned long xWindow);

// Whether another client destroyed the program's X window `xWindow`, as
// told either by the server's notice or by an error about the window. Any
// thread.
bool sdlXWindowDestroyedOutside(unsigned long xWindow);

}  // namespace kestrin
