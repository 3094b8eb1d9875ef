// The record of the program's own X windows that the X error handlers and
// the window watch keep (platform/x_errors.h): which windows are the
// program's, what the server's notices and its errors said of each, and so
// whether a window gone was the program's own doing or another program's.
// Plain bookkeeping on window ids and request numbers, without the X
// library, so that every rule can be tried on its own.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace kestrin {

// The core protocol's error codes that say a window or drawable is gone.
inline constexpr int kSdlXBadWindow = 3;
inline constexpr int kSdlXBadDrawable = 9;

// Whether an X error code says no more than that the window or drawable a
// request named no longer exists: the core protocol's BadWindow and
// BadDrawable, and GLX's bad drawable, bad current window and bad window
// codes when the GLX extension's first error code is known (`glxErrorBase`,
// 0: unknown).
bool sdlXErrorMeansGone(int errorCode, int glxErrorBase = 0);

// GLX's name of such a code of its own ("GLXBadDrawable", ...), which the X
// library may know no text for; null for any other code.
const char* sdlGlxGoneErrorName(int errorCode, int glxErrorBase);

// Whether an X event of the core type `type` that a client sent
// (`sendEvent`, the event's send_event) would pass for the player's input:
// a key's or a button's press or release. Only the X server's own are the
// player's; any client may send one to any window.
bool sdlXForgedInput(int type, bool sendEvent);

// A window's size in pixels.
struct SdlXWindowSize {
    unsigned width = 0;
    unsigned height = 0;
    friend bool operator==(const SdlXWindowSize&, const SdlXWindowSize&) = default;
};

// The program's own X windows and what the server and its errors said of
// them. Request numbers are those of the connection that made the windows.
// Bounded: past kRemembered windows the oldest is forgotten, long after
// anything could still name it. Not thread-safe; the handlers keep theirs
// behind a lock.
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
    // The program sent the request numbered `serial` that destroys the
    // window (the X library's XDestroyWindow on the window's connection).
    // The server's notice of the program's own destruction bears exactly
    // that number; one of another program's destruction a lower one, since
    // the server ran it first.
    void destroyRequested(unsigned long window, unsigned long serial);
    // The program did not destroy the window after all. True when an error
    // said meanwhile that it is gone: another program destroyed it.
    bool kept(unsigned long window);
    // The program's window `window` took the place of `old`, which the
    // program destroyed: another program's destruction of `old` counts for
    // `window` too.
    void replaces(unsigned long window, unsigned long old);
    // An error that says the window is gone. `serial`: the failed request's
    // number when it was made on the connection that made the window.
    // `destroyFailed`: the failed request was a destruction of the window
    // on that connection, which only the program's own destruction sends.
    // The first of them failing says that another program destroyed the
    // window first, whatever numbers the server's notice bears (SDL makes
    // requests of its own between the program's mark and the destruction);
    // a later one failing says no more than that the program's first one
    // went through. As with the notice, a window the program does not know
    // yet is kept.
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
    // Whether the window is one of the program's, neither known gone nor
    // being destroyed by the program.
    bool inUse(unsigned long window) const;
    // The window's true size: as the server's last notice about it gave
    // it, or as it was asked of the server; unknown until then, and for a
    // window not in use.
    std::optional<SdlXWindowSize> knownSize(unsigned long window) const;
    // The server said (or was asked) the window's size.
    void sized(unsigned long window, SdlXWindowSize size);
    // The program's window that another program had destroyed when the
    // server ran the request numbered `serial`, as the server's notice or an
    // error numbered it; 0 when none had gone by then or the number is not
    // known. A request on the connection that failed after that is a
    // consequence of the loss, whatever it named: SDL and the GL library go
    // on with contexts, graphics contexts and ids made from the window.
    unsigned long lostBefore(unsigned long serial) const;
    // True the first time an error with `code` is told about `id`: per
    // window for the program's windows (an id that comes back is another
    // window), per id for any other.
    bool firstReport(unsigned long id, int code);
    // The connection that made the windows closed: its notices and numbers
    // are void. The windows stay known, for the errors read as it closes.
    void forgetNotices();
    // The program's windows are made on a new connection from now on (the
    // one before closed): the windows known before, and the ids errors were
    // told of, are forgotten, since the new connection hands out the same
    // ids again for anything (a window, a graphics context). The notices
    // since forgetNotices() are the new connection's and stay.
    void newConnection();

private:
    enum class State { InUse, Destroying, DestroyedByUs, DestroyedOutside };
    struct Entry {
        unsigned long window = 0;
        State state = State::InUse;
        unsigned long fromSerial = 0;
        // The program's first request that destroys the window; 0: none
        // sent. A second one fails only because the first went through.
        unsigned long destroyRequest = 0;
        unsigned long replaced = 0;
        bool told = false;  // an error or the server said it is gone
        bool closeRequested = false;
        std::optional<SdlXWindowSize> size;
        std::array<int, 4> reported{};  // error codes told, 0: free

        // The first request of the window's connection that is the
        // program's doing: its mark, or once sent its first request that
        // destroys the window, which the server cannot run before the
        // requests ahead of it. 0 for a window whose every word is the
        // program's doing.
        unsigned long ownFrom() const;
    };
    struct Report {
        unsigned long id = 0;
        int code = 0;
    };
    // A window gone once the server had run the request numbered `lastRun`
    // (0: not known): one the program did not know yet was said to be gone
    // (notices_), or the first of its windows that another program
    // destroyed (loss_).
    struct GoneAfter {
        unsigned long window = 0;
        unsigned long lastRun = 0;
    };
    Entry* find(unsigned long window);
    const Entry* find(unsigned long window) const;
    Entry& add(unsigned long window);
    // Another program destroyed the window `window` after the server ran
    // the request numbered `lastRun` (0: not known).
    void noteLoss(unsigned long window, unsigned long lastRun);
    // Another program destroyed the window, the server having run the
    // request numbered `lastRun` (0: not known) before: its first word.
    Gone goneOutside(Entry& entry, unsigned long lastRun);
    // The verdict on a word that the window is gone that needs no more than
    // the window's state: none for a window the program is destroying.
    std::optional<Gone> settled(Entry* entry, unsigned long window, unsigned long lastRun);
    // A window the program does not know was said to be gone.
    void noteUnknownGone(unsigned long window, unsigned long lastRun);

    std::array<Entry, kRemembered> entries_{};
    std::size_t next_ = 0;
    std::array<GoneAfter, kRemembered> notices_{};  // gone before the program knew them
    std::size_t nextNotice_ = 0;
    std::array<Report, kRemembered> reports_{};  // errors told about ids of no window of the program's
    std::size_t nextReport_ = 0;
    std::optional<GoneAfter> loss_;
};

}  // namespace kestrin
