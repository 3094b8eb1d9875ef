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
// localhost, port 6000 + N; an X display at a name of this machine's
// loopback ("localhost:N", "127.0.0.1:N", "[::1]:N", as ssh's forwarding
// leaves in DISPLAY) on TCP at that port only; a Wayland display at
// WAYLAND_DISPLAY ("wayland-0" when unset) in XDG_RUNTIME_DIR, or at
// WAYLAND_DISPLAY itself when it is a full path.
//
// A connection handed over in WAYLAND_SOCKET counts for nothing: the Wayland
// library takes it at its first connection and clears the variable, so at
// most one window can use it, and no attempt after a failed start can.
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
    std::optional<std::string> runtimeFolder;   // XDG_RUNTIME_DIR
    // Where local X servers put their sockets, and where the kernel lists
    // the TCP sockets (files "tcp" and "tcp6"); tests name folders of their
    // own.
    std::filesystem::path xSocketFolder = "/tmp/.X11-unix";
    std::filesystem::path tcpListFolder = "/proc/net";

    // The places the process's own environment names.
    static SdlDisplayPlaces fromEnvironment();
};

// A DISPLAY value that names an X server on this machine, and how the X
// library reaches it.
struct SdlLocalXDisplay {
    unsigned number = 0;
    // Through the display's socket file and abstract socket ("unix" as
    // host or protocol, or no host).
    bool triesSockets = false;
    // Over TCP at this machine's loopback, port 6000 + number: ":N" when no
    // socket answers, and a loopback name ("localhost:N") that way alone.
    bool triesTcp = false;
};

// How the X library reads `display`: a display on this machine, one it
// cannot reach (not a display at all), or one elsewhere that only a
// connection can check (another host, a socket path).
enum class SdlXDisplayKind { Local, Unreachable, Elsewhere };
SdlXDisplayKind sdlXDisplayKind(std::string_view display, SdlLocalXDisplay& local);

// False only when nothing can answer at any display the places name: no
// socket, abstract socket or TCP listener for an X display on this machine,
// no X display named, and no Wayland socket. True when something may
// answer, including every display that cannot be checked without
// connecting (an X server on another host, a list of the system's sockets
// that cannot be read).
bool sdlDisplayMayAnswer(const SdlDisplayPlaces& places);

}  // namespace kestrin
