// The X error handler of the SDL window. The X library ends the process on
// any X error by default, and a window can be gone by the time the server
// runs a request that names it: SDL wakes a waiting event loop with a message
// sent to its own window over a second connection, and the server may run the
// window's destruction at a window change first; another client may destroy
// the window too. Such an error says nothing is wrong with the run, so it is
// written to the log once per window and the run goes on; every other error
// goes on to the handler that was there before, the X library's own.
#pragma once

namespace kestrin {

// Whether an X error code says no more than that the window or drawable a
// request named no longer exists (BadWindow, BadDrawable).
bool sdlXErrorMeansGone(int errorCode);

// Installs the handler, once per process; later calls do nothing. Call it
// before every start of SDL's video: SDL chains to the handler it finds at
// its start and puts that one back when its video stops, while a handler
// installed after the start would be replaced by the X library's default at
// the stop. Does nothing where the X client library was not built in. Main
// thread.
void sdlInstallXErrorHandler();

}  // namespace kestrin
