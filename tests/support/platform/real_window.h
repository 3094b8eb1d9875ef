// Helpers for tests of a real X11 window: a virtual X server started with
// xvfb-run around this very test binary, whose DISABLED_ child tests then
// run inside it, and the reader of the server's framebuffer file, so that
// pixels are read back exactly as the server holds them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/host/scoped_env.h"

struct SDL_Window;

namespace kestrin::test {

// The X server's screen as the XWD image that Xvfb keeps in its -fbdir file.
struct ScreenImage {
    std::vector<unsigned char> bytes;
    std::uint32_t width = 0, height = 0, bytesPerLine = 0, offset = 0, redMask = 0, greenMask = 0, blueMask = 0;
    bool bigEndianPixels = false;

    // None when the file is missing, short or not 32 bits per pixel.
    static std::optional<ScreenImage> read(const std::filesystem::path& file);
    // The same into `image`, whose buffer a screen of the same size reuses:
    // a test that reads the screen many times a second then spends neither
    // a fresh allocation nor its clearing on each read. False (and `image`
    // unusable) where read gives none.
    static bool readInto(const std::filesystem::path& file, ScreenImage& image);
    // 0xRRGGBB of a screen pixel; 0xFFFFFFFF outside the screen.
    std::uint32_t rgb(int x, int y) const;
};

// The screen file of the server a child runs under (KESTRIN_XVFB_FBDIR).
std::filesystem::path xvfbScreenFile();

// Asks the window (an X window id, as xdotool prints it) to close the way a
// window manager's close button does: a WM_PROTOCOLS client message carrying
// WM_DELETE_WINDOW, sent to the window itself. Needs no window manager, which
// the virtual server has none of. False when the display cannot be opened or
// the message cannot be sent.
bool sendWindowClose(const std::string& windowId);

// Full path of an executable found on PATH; empty when there is none.
std::string findOnPath(const std::string& program);

struct XvfbChildren {
    bool started = false;   // the child test binary ran at all
    std::string skipReason; // why not, when it did not
    bool succeeded = false; // it exited with status 0
    int exitStatus = -1;    // its exit status; -1 when a signal ended it
    std::string output;     // what it printed, from its first test on
    std::string playerLog;  // the player log it left in its own folders; empty when none

    // Whether the run could not start only because no virtual X server is
    // installed here: a test skips then, and fails on any other reason.
    bool serverMissing() const;
    // Whether the time limit ended it: the limit's own status, or the one
    // of the kill that follows when the child outlives the stop (SDL takes
    // SIGTERM as a quit, and a hung child never reads it).
    bool timedOut() const { return exitStatus == 124 || exitStatus == 137; }
};

// Whether the virtual X server resets when its last client disconnects, as
// an X server does by default.
enum class XvfbReset { Never, WhenIdle };

// How the children run: beside the server's reset, a time limit (a child
// still running after it is ended as a hang, see XvfbChildren::timedOut; 0:
// none),
// more options of the server and more variables of the children.
struct XvfbRun {
    XvfbReset reset = XvfbReset::Never;
    std::chrono::seconds limit{};
    std::string serverOptions;
    EnvSettings environment;
};

// Runs this binary's disabled tests matching `filter` under a 1280 × 1024
// virtual screen with SDL's x11 video driver and dummy sound, in folders of
// its own (privateFolders), with no Wayland display and no session bus
// named.
XvfbChildren runChildrenUnderXvfb(const std::string& filter, const XvfbRun& how = {});

// The window of the frame loop that runs in this process: the current one
// of its OpenGL renderer, or else the only one there is.
SDL_Window* loopWindow();

// The lines of `text` (what a run printed, its log) that tell of an X error
// other than one about a window already known gone (destroyed by the
// program itself or by another program) or one that follows from such a
// loss: such an error is a fault of the program's own, and a real-window
// test that meets one fails.
std::vector<std::string> unexpectedXErrorLines(const std::string& text);

}  // namespace kestrin::test
