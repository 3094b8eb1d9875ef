// Whether anything could answer at the display a run names, found without
// connecting to it. A window's start tries a display again while its server
// resets (the server is there but drops connections for a moment); where no
// server listens at all, another attempt would only repeat the failure and
// the display libraries' complaints, so the start refuses at once.
//
// Where the servers listen, as the X and Wayland client libraries look for
// them on Linux: a local X display ":N" (or "unix:N", "unix/:N") at the
// socket file /tmp/.X11-unix/XN and at the abstract socket of that name (an
// X server binds both; either may be missing), and for ":N" also on TCP at
// localhost, port 6000 + N; a Wayland display at WAYLAND_SOCKET (an open
// connection handed over), or at WAYLAND_DISPLAY ("wayland-0" when unset)
// in XDG_RUNTIME_DIR, or at WAYLAND_DISPLAY itself when it is a full path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

// What a run's environment says of its displays; each variable is empty
// when unset.
struct SdlDisplayPlaces {
    std::optional<std::string> display;         // DISPLAY
    std::optional<std::string> waylandDisplay;  // WAYLAND_DISPLAY
    std::optional<std::string> waylandSocket;   // WAYLAND_SOCKET
    std::optional<std::string> runtimeFolder;   // XDG_RUNTIME_DIR
    // Where local X servers put their sockets; tests name a folder of their
    // own.
    std::filesystem::path xSocketFolder = "/tmp/.X11-unix";

    // The places the process's own environment names.
    static SdlDisplayPlaces fromEnvironment();
};

// A DISPLAY value that names an X server on this machine, reached through a
// local socket.
struct SdlLocalXDisplay {
    unsigned number = 0;
    // ":N" only: the X library tries TCP at localhost when no socket answers.
    bool triesTcp = false;
};

// How the X library reads `display`: a local display, one it cannot reach
// (not a display at all), or one elsewhere that only a connection can
// check (a host name, a socket path).
enum class SdlXDisplayKind { Local, Unreachable, Elsewhere };
SdlXDisplayKind sdlXDisplayKind(std::string_view display, SdlLocalXDisplay& local);

// False only when nothing can answer at any display the places name: no
// socket, abstract socket or TCP listener for a local X display, no X
// display named, and no Wayland socket. True when something may answer,
// including every display that cannot be checked without connecting (an X
// server on another host, a list of the system's sockets that cannot be
// read).
bool sdlDisplayMayAnswer(const SdlDisplayPlaces& places);

}  // namespace kestrin
