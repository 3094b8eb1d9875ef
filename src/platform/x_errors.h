// The X side of the SDL window: SDL's events held for the whole process
// with one filter that watches the program's windows, the X error handlers,
// and the guard that keeps SDL from waiting for good on a window another
// program destroyed. The record they keep is platform/x_window_record.h;
// the X library functions the process defines in front of the library's
// are in platform/x_library_definitions.cpp.
//
// The rule: no X protocol error ends the run. A protocol error leaves the
// connection and the program usable; SDL itself makes requests on other
// programs' windows (the answer to a drag's source, to a paste's requestor)
// that fail when those windows close first. Each error is written to the
// log, once per error code and window and a bounded number of times in a
// process, and the run goes on. The program's own window destroyed by
// another program ends the run as a close of it does: the server's
// DestroyNotify decides (never one that a client sent), or the program's
// first destruction of the window failing (only another program's
// destruction first explains it); any other error about the window
// (BadWindow, BadDrawable, GLX's bad drawable or window codes) is only a
// shortcut, since SDL swaps in handlers of its own that swallow errors for
// a while. The program's own destructions are told apart by the numbers of
// the requests that sent them. Errors of requests that the server ran after
// such a loss on SDL's connection are its consequences (contexts, graphics
// contexts and ids made from the window), whatever they name, and are said
// to be so. Only the loss of the connection to the X server ends the
// process, with 1, after a line in the log.
#pragma once

#include <functional>
#include <optional>

#include "platform/x_window_record.h"

struct SDL_Window;

namespace kestrin {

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

// Does nothing; defined beside the X library functions that the process
// defines in front of the library's (platform/x_library_definitions.cpp),
// and called by sdlInstallXErrorHandlers so that the linker takes them from
// the platform library into every program that installs the handlers.
void sdlTakeXLibraryDefinitions();

// Records the X window under `window` as one of the program's own and
// returns its id; 0 where it is no X window. The first window of a video
// start also notes that connection (its display, the GLX error codes, the
// close message's atoms) and makes on it a hidden window of the program's
// own, which the guard below sends to. Main thread, with SDL's video started.
unsigned long sdlOwnXWindow(SDL_Window* window);

// Runs `make` (SDL_CreateWindow, or a few tries of it) and records the X
// window under the window it returns as sdlOwnXWindow does, in `xWindow`.
// The lines of errors on SDL's connection while it runs (on any, while
// that connection is not known yet) wait until the window is known and the
// server's events so far have passed the filter (a round trip, then SDL's
// queue pumped), so that one about the window being made, or one that
// follows from its loss (another program destroyed it at once), says that
// it is gone. Main thread.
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

// The process sent the request numbered `serial` that destroys the X window
// `window` on the X connection `display` (the X library's Display), as the
// definition of XDestroyWindow in front of the library's tells for every
// caller in the process, SDL included: on SDL's connection it is the
// program's own destruction of the window. Any thread.
void sdlXDestroyRequestSent(const void* display, unsigned long window, unsigned long serial);

// Whether `window` is one of the program's X windows on SDL's connection
// `display` (the X library's Display), neither known gone nor being
// destroyed by the program. Any thread.
bool sdlOwnXWindowInUse(const void* display, unsigned long window);

// The true size of the program's X window `window` in use on SDL's
// connection `display`, as the server's last notice about it gave it or as
// it was asked of the server; nothing while it is not known or for any
// other window. Any thread.
std::optional<SdlXWindowSize> sdlOwnXWindowKnownSize(const void* display, unsigned long window);

// The server told (or was asked) the size of the program's X window
// `window` on `display`; ignored for any other window. Any thread.
void sdlOwnXWindowSized(const void* display, unsigned long window, SdlXWindowSize size);

// Whether another program destroyed the program's X window `xWindow`, as
// told either by the server's notice or by an error about the window. Any
// thread.
bool sdlXWindowDestroyedOutside(unsigned long xWindow);

// Whether the program's X window `xWindow` was asked to close by the window
// manager's close message, as the filter saw it (also after SDL forgot the
// window). Main thread.
bool sdlXWindowCloseRequested(unsigned long xWindow);

}  // namespace kestrin
