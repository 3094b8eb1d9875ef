// The X error handler: errors about a window already gone are logged and
// dropped, the rest reach the handler installed before. Compiled outside the
// unity batches (src/CMakeLists.txt): Xlib's macros (None, Bool, Status, ...)
// would reach the other platform sources.
#include "platform/x_errors.h"

#if KESTRIN_X11
#include <X11/Xlib.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#endif

namespace kestrin {

namespace {

// The core protocol's error codes, fixed by the protocol itself.
constexpr int kXBadWindow = 3;
constexpr int kXBadDrawable = 9;

}  // namespace

bool sdlXErrorMeansGone(int errorCode) { return errorCode == kXBadWindow || errorCode == kXBadDrawable; }

#if KESTRIN_X11

static_assert(kXBadWindow == BadWindow && kXBadDrawable == BadDrawable);

namespace {

std::atomic<XErrorHandler> previousXErrorHandler{nullptr};

// The windows already reported. A window that is gone usually fails several
// requests (the wake-up, the program's own destruction of it, every frame
// drawn into it until the program notices), and one line says all of it.
// Bounded: past the limit it starts afresh, at the cost of a repeated line.
// Never destroyed, as the X library may read an error back while the
// process ends.
struct GoneWindows {
    std::mutex mutex;
    std::set<unsigned long> reported;
};
constexpr std::size_t kGoneWindowsRemembered = 256;

bool firstReportOf(unsigned long resource) {
    static GoneWindows* const gone = new GoneWindows;
    const std::lock_guard<std::mutex> lock(gone->mutex);
    if (gone->reported.size() >= kGoneWindowsRemembered) gone->reported.clear();
    return gone->reported.insert(resource).second;
}

// Called by the X library with the error read back from the server. It may
// make no request itself; the text look-ups below read local tables only,
// as the library's own handler does.
int keepGoingWhenWindowGone(Display* display, XErrorEvent* error) {
    if (!sdlXErrorMeansGone(error->error_code)) {
        const XErrorHandler previous = previousXErrorHandler.load();
        return previous ? previous(display, error) : 0;
    }
    if (!firstReportOf(error->resourceid)) return 0;
    char what[128] = "";
    XGetErrorText(display, error->error_code, what, sizeof what);
    // Core requests have names in the library's table; an extension's
    // request is told by its major and minor numbers.
    char request[160] = "";
    if (error->request_code < 128) {
        char name[96] = "";
        const std::string number = std::to_string(error->request_code);
        XGetErrorDatabaseText(display, "XRequest", number.c_str(), "", name, sizeof name);
        std::snprintf(request, sizeof request, "%u%s%s%s", unsigned{error->request_code}, name[0] ? " (" : "", name,
                      name[0] ? ")" : "");
    } else {
        std::snprintf(request, sizeof request, "%u.%u", unsigned{error->request_code}, unsigned{error->minor_code});
    }
    char line[400];
    std::snprintf(line, sizeof line, "X error ignored, the window is already gone: %s in request %s, window 0x%lx\n",
                  what, request, error->resourceid);
    // One write, so that the log takes the line whole.
    std::cerr << line << std::flush;
    return 0;
}

}  // namespace

void sdlInstallXErrorHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] { previousXErrorHandler.store(XSetErrorHandler(keepGoingWhenWindowGone)); });
}

#else

void sdlInstallXErrorHandler() {}

#endif

}  // namespace kestrin
