// An SDL window's X window acted on from outside SDL, for the tests of the X
// error handlers and of the window's size: its id, its destruction over
// SDL's own connection as the program's own destruction makes it, a
// connection of the test's own that destroys it (also the moment it is
// made), resizes it, paints it over or kills the client that made it as
// another client can, or forges a notice of its destruction or of a size,
// another program's drags and pastes, a knock that
// wakes SDL's waiting event loop without that window, a look at the errors
// on their way to the program's handler, whether a thread waits for input
// with a time limit, as SDL's loop does while it waits for an event, and a
// GLX context bound to the window in GLX's protocol.
#pragma once

#include <optional>
#include <utility>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

struct SDL_Window;

namespace kestrin::test {

// The X window of an SDL window; 0 when it is none (another video driver).
unsigned long xWindowOf(SDL_Window* window);

// Destroys the X window from a connection of this process's own, as another
// client can, and returns once the server has done it. An id that names no
// window makes that connection's request fail with BadWindow, read back
// before this returns. False when the display cannot be opened.
bool destroyXWindowElsewhere(unsigned long window);

// Destroys the X window of an SDL window over SDL's own connection, as the
// program's destruction of its window does, and returns once the server
// has done it. False when it is no X window.
bool destroyXWindowOnItsConnection(SDL_Window* window);

// Makes a graphics context for the X window of an SDL window over SDL's own
// connection and frees it again, as the GL library does for a window it
// draws to, and returns once the server has done both. On a window gone the
// making fails (BadDrawable, naming the window), and so does the freeing
// then (BadGC, naming the context). False when it is no X window.
bool makeAndFreeXGraphicsContext(SDL_Window* window);

// Kills the client that made the X window, from a connection of this
// process's own, as another client (xkill) can, and returns once the server
// has done it. False when the display cannot be opened.
bool killXClientOf(unsigned long window);

// Sends `window` a notice that it was destroyed (DestroyNotify) from a
// connection of its own, as any client can forge one, to whoever watches
// the window's structure, and reads back any error. The window stays. False
// when the display cannot be opened or the notice cannot be sent.
bool forgeXDestroyNotice(unsigned long window);

// Resizes the X window to `width` by `height` from a connection of its own,
// as another client can (xdotool windowsize), and returns once the server
// has done it. False when the display cannot be opened.
bool resizeXWindowElsewhere(unsigned long window, unsigned width, unsigned height);

// Sends `window` a notice that it was moved to where it is and resized to
// `width` by `height` (ConfigureNotify) from a connection of its own, as
// any client can forge one, to whoever watches the window's structure; the
// window keeps its size. False when the display cannot be opened or the
// notice cannot be sent.
bool forgeXSizeNotice(unsigned long window, int width, int height);

// Sends `count` such notices in one go.
bool forgeXSizeNotices(unsigned long window, int width, int height, int count);

// Sends `window` a key press and release and a button press and release
// from a connection of its own, as any client can (send_event set), with
// the pointer over the window's middle. False when the display cannot be
// opened or the events cannot be sent.
bool forgeXInput(unsigned long window);

// A key's press or release as the X server sends one: the key of `keysym`,
// at the server's time `time` (milliseconds).
struct XKeyStep {
    bool press = true;
    unsigned long keysym = 0;
    unsigned long time = 0;
};

// Puts the steps' key events, in order, at the front of SDL's X connection
// under SDL's window `window`, as the server's own events about that window
// (send_event clear), for SDL's next pass to take. False where it is no X
// window or a keysym has no key.
bool putBackXKeys(SDL_Window* window, const std::vector<XKeyStep>& steps);

// The size that the next structure notice about SDL's window `window`
// names, taken off SDL's X connection with XWindowEvent (after a round trip
// that reads what the server sent so far); nothing where it is no X window.
std::optional<std::pair<int, int>> xWindowEventSize(SDL_Window* window);

// The number of the next request on the X connection under SDL's window
// `window`; 0 where it is no X window.
unsigned long xNextRequestOf(SDL_Window* window);

// Clicks the first button `count` times over the middle of the X window as
// the server's own input (XTest, as xdotool clicks), from a connection of
// its own, and returns once the server has taken them all. False when the
// display cannot be opened or the server's XTest library is missing.
bool clickXWindowByXTest(unsigned long window, int count);

// Paints the X window white from a connection of its own and has the
// server tell its maker to draw it again (Expose), as a window uncovered
// is told, and returns once the server has done both. False when the
// display cannot be opened.
bool whitenXWindowElsewhere(unsigned long window);

// Sends a client message of type `messageType` to `window` from a
// connection of its own, with no event mask (so it reaches the client that
// made the window), the first datum the atom `firstDatum` when given, and
// reads back any error. False when the display cannot be opened or the
// message cannot be sent.
bool sendXClientMessage(unsigned long window, const char* messageType, const char* firstDatum = nullptr);

// Makes a request that fails with BadValue (a window of no width) on a
// connection of its own and reads the error back. False when the display
// cannot be opened.
bool makeXRequestWithBadValue();

// What a library loaded at run time gets when it asks the size of the
// window `window` (found by name in the process, as such a library finds
// it) on a connection of its own, its answers set to a sentinel first:
// whether the request succeeded and the width and height read. False in
// `asked` when the display cannot be opened or no such function is found.
struct XGeometryAnswer {
    bool asked = false;
    bool succeeded = false;
    unsigned width = 0;
    unsigned height = 0;
};
XGeometryAnswer askXGeometryAsALoadedLibrary(unsigned long window);

// Another program on the display, with a connection of its own for its
// lifetime: it has windows that close at once, and speaks to the program's
// windows as a drag's source or a paste's requestor does. Any thread.
class OtherXClient {
public:
    OtherXClient();
    ~OtherXClient();
    OtherXClient(const OtherXClient&) = delete;
    OtherXClient& operator=(const OtherXClient&) = delete;

    bool connected() const { return display_ != nullptr; }
    // A window of its own, made and destroyed at once: its id names no
    // window while this client lives, since only it could reuse the id.
    unsigned long goneWindow();
    // A window of its own, shown until this client ends, to which another
    // window's focus can go; 0 when not connected.
    unsigned long shownWindow();
    // Tells `target` that a drag from `source` moves over it, as a drag's
    // source does (XdndPosition): the target answers the source.
    bool sendDragPosition(unsigned long target, unsigned long source);
    // The window that owns the clipboard; 0 when none does.
    unsigned long clipboardOwner();
    // Asks the clipboard's owner `owner` for its text on behalf of
    // `requestor`, as a paste into that window does (SelectionRequest): the
    // owner writes the text to the requestor and tells it.
    bool sendPasteRequest(unsigned long owner, unsigned long requestor);

private:
    // A window of its own, shown or destroyed at once.
    unsigned long madeWindow(bool shown);

    void* display_ = nullptr;
};

// Destroys, from a connection of its own, the first window made on the
// root window at least `width` by `height` from its construction on, the
// moment the server tells that it was made (before its maker can even show
// it) or that it was shown (mapped; then whatever its size), or `delay`
// after that moment. Watches on a thread of its own until it destroyed one.
class XWindowDestroyerOnArrival {
public:
    enum class When { Made, Shown };

    XWindowDestroyerOnArrival(When when, int width, int height,
                              std::chrono::microseconds delay = std::chrono::microseconds{0});
    ~XWindowDestroyerOnArrival();
    XWindowDestroyerOnArrival(const XWindowDestroyerOnArrival&) = delete;
    XWindowDestroyerOnArrival& operator=(const XWindowDestroyerOnArrival&) = delete;

    // Whether it watches: the display opened.
    bool watching() const { return display_ != nullptr; }
    // The window it destroyed; 0 while none.
    unsigned long destroyed() const { return destroyed_.load(); }

private:
    void* display_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long> destroyed_{0};
    std::thread thread_;
};

// A window of SDL's own X connection that nobody sees: a message sent to it
// with no event mask reaches the connection that made it, so knock() wakes
// SDL's event loop from its wait however SDL's windows stand. Made on the
// thread that runs SDL's video, and gone before that video stops.
class XLoopKnock {
public:
    explicit XLoopKnock(SDL_Window* window);
    ~XLoopKnock();
    XLoopKnock(const XLoopKnock&) = delete;
    XLoopKnock& operator=(const XLoopKnock&) = delete;

    bool made() const { return window_ != 0; }
    // Sends the message from a connection of its own; any thread. False
    // when it cannot be sent.
    bool knock() const;

private:
    void* display_ = nullptr;  // SDL's connection
    unsigned long window_ = 0;
};

// Sees every X error on its way to the handler that was installed before
// it, from its construction until its destruction, which puts that handler
// back. Installed after the program's handler and before SDL's video starts,
// it shows which requests met an error that the program's handler then
// took. One at a time.
class XErrorSpy {
public:
    struct Seen {
        int error = 0;
        int request = 0;  // the major opcode
        unsigned long resource = 0;
    };
    // Whether errors that say a window or drawable is gone (BadWindow,
    // BadDrawable) go on too, or stop here: then the program learns of a
    // window gone by other means only.
    enum class Pass { All, AllButWindowGone };

    explicit XErrorSpy(Pass pass = Pass::All);
    ~XErrorSpy();
    XErrorSpy(const XErrorSpy&) = delete;
    XErrorSpy& operator=(const XErrorSpy&) = delete;

    std::vector<Seen> seen() const;
};

// Waits until the thread `tid` of this process is blocked in poll with a
// time limit (SDL's wait for an event; the X library's waits for a reply
// have none), at most `limit`. False when it never was, or where the
// kernel does not show what a thread waits in.
bool waitUntilThreadPollsWithTimeout(pid_t tid, std::chrono::milliseconds limit);

// An indirect GLX context of the test's own on SDL's connection, made and
// bound to an SDL window's X window in GLX's protocol itself: a GLX request
// about that window that succeeds while the window stands and fails with
// GLX's bad drawable error, naming the window, once another client
// destroyed it. Not through the GL library: its indirect path, as it binds
// a context, asks the server for the GL version and the texture units and
// trusts the answers, and a virtual server whose indirect GL answers with
// empty strings and unset numbers leaves it parsing stray heap bytes and,
// now and then, building no texture coordinate array, which the first
// picture then draws through. The server must allow indirect contexts
// (+iglx). Main thread, with SDL's video started; the context goes with
// SDL's connection.
class XGlxContext {
public:
    explicit XGlxContext(SDL_Window* window);
    XGlxContext(const XGlxContext&) = delete;
    XGlxContext& operator=(const XGlxContext&) = delete;

    // Whether the server made the context and bound it to the window (and
    // let it go again) as it was made.
    bool boundAsMade() const { return boundAsMade_; }
    // GLX's major opcode and first error code on the server; 0 without GLX.
    int glxMajorOpcode() const { return glxMajorOpcode_; }
    int glxErrorBase() const { return glxErrorBase_; }
    // Binds the context to the window and lets it go again, reading back the
    // server's answers: false when the server refused, its error gone to the
    // X error handler in place.
    bool bind();

private:
    void* display_ = nullptr;  // SDL's connection
    unsigned long window_ = 0;
    unsigned long context_ = 0;
    int glxMajorOpcode_ = 0;
    int glxErrorBase_ = 0;
    bool boundAsMade_ = false;
};

}  // namespace kestrin::test
