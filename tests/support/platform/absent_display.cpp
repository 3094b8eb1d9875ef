// An X display with no server behind it, and no other display in reach.
#include "support/platform/absent_display.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace kestrin::test {

namespace fs = std::filesystem;

// Finds an X display number that nothing answers and points the process environment at it. Each
// candidate is tested by its socket file, its lock file and a trial bind of its TCP port, and the
// first free one becomes DISPLAY for as long as the guard object lives.
bool tcpPortTaken(unsigned port) {
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = htons(static_cast<std::uint16_t>(port));
    ipv4.sin_addr.s_addr = htonl(INADDR_ANY);
    sockaddr_in6 ipv6{};
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = htons(static_cast<std::uint16_t>(port));
    ipv6.sin6_addr = in6addr_any;
    const std::pair<const sockaddr*, socklen_t> addresses[] = {
        {reinterpret_cast<const sockaddr*>(&ipv4), sizeof ipv4},
        {reinterpret_cast<const sockaddr*>(&ipv6), sizeof ipv6},
    };
    for (const auto& [address, length] : addresses) {
        const int fd = ::socket(address->sa_family, SOCK_STREAM, 0);
        // A machine without IPv6 has nothing listening there.
        if (fd < 0) continue;
        // IPv6 alone, so that the IPv4 addresses are the other bind's.
        const int only = 1;
        if (address->sa_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        // Only EADDRINUSE counts as taken; a bind refused for another reason does not. The error
        // is read before the close, which could overwrite it.
        const bool taken = ::bind(fd, address, length) != 0 && errno == EADDRINUSE;
        ::close(fd);
        if (taken) return true;
    }
    return false;
}

std::optional<std::string> absentXDisplay() {
    for (int n = 97; n >= 20; --n) {
        const std::string number = std::to_string(n);
        // For 97 this looks for /tmp/.X11-unix/X97 and /tmp/.X97-lock, then tries port 6097.
        // Sockets are opened only when both files are absent.
        if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock") &&
            !tcpPortTaken(6000 + static_cast<unsigned>(n))) {
            return ":" + number;
        }
    }
    return std::nullopt;
}

// The environment member is declared after the temporary folder, so it is destroyed first: the old
// variables are back before the folder they pointed into is removed.
NoDisplay::NoDisplay() : display_(absentXDisplay()) {
    if (!display_) return;
    env_.set({
        {"DISPLAY", *display_},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"WAYLAND_SOCKET", std::nullopt},
        {"XDG_RUNTIME_DIR", privateRuntimeFolder(temp_.path() / "runtime").string()},
        {"SDL_VIDEODRIVER", std::nullopt},
        {"SDL_KMSDRM_REQUIRE_DRM_MASTER", "1"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"DBUS_SESSION_BUS_ADDRESS", kNoSessionBus},
    });
}

}  // namespace kestrin::test
