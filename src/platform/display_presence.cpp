// Whether a named display could answer: the display variables read as the X
// and Wayland client libraries read them, and the sockets looked up in the
// file system and in the kernel's lists of sockets, never by connecting (a
// connection and its close would count as a client coming and going at an X
// server that resets when its last client leaves).
#include "platform/display_presence.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestrin {

namespace {

std::optional<std::string> presenceVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

bool isSocketFile(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Whether a socket listens under the abstract name `name` (shown with a
// leading '@' in the kernel's list); none when the list cannot be read.
std::optional<bool> abstractSocketListens(const std::string& name) {
    std::ifstream list("/proc/net/unix");
    if (!list) return std::nullopt;
    // Columns: Num RefCount Protocol Flags Type St Inode Path; the flag
    // 0x10000 marks a listening socket (a server's accepted connections
    // carry the same name).
    constexpr unsigned long kListening = 0x10000;
    const std::string wanted = "@" + name;
    std::string line;
    std::getline(list, line);
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, path;
        if (!(fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path)) continue;
        if (path != wanted) continue;
        if ((std::strtoul(flags.c_str(), nullptr, 16) & kListening) != 0) return true;
    }
    return false;
}

// Whether a TCP socket listens on `port` at any address; none when neither
// of the kernel's lists can be read.
std::optional<bool> tcpPortListens(unsigned port) {
    constexpr const char* kListenState = "0A";
    bool readable = false;
    for (const char* file : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream list(file);
        if (!list) continue;
        readable = true;
        std::string line;
        std::getline(list, line);
        while (std::getline(list, line)) {
            // Columns: sl local_address rem_address st ...; addresses as
            // hexadecimal "address:port".
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            if (!(fields >> slot >> local >> remote >> state) || state != kListenState) continue;
            const std::size_t colon = local.rfind(':');
            if (colon == std::string::npos) continue;
            if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) return true;
        }
    }
    if (!readable) return std::nullopt;
    return false;
}

// Unsigned decimal digits, all of `text`; none when empty, not digits or
// too long to be a display number.
std::optional<unsigned> displayDigits(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

bool localXDisplayMayAnswer(const SdlLocalXDisplay& local, const std::filesystem::path& folder) {
    const std::filesystem::path socket = folder / ("X" + std::to_string(local.number));
    if (isSocketFile(socket)) return true;
#ifdef __linux__
    if (abstractSocketListens(socket.string()).value_or(true)) return true;
#endif
    constexpr unsigned kXTcpPort = 6000;
    if (local.triesTcp && local.number <= 65535 - kXTcpPort) return tcpPortListens(kXTcpPort + local.number).value_or(true);
    return false;
}

bool waylandMayAnswer(const SdlDisplayPlaces& places) {
    if (places.waylandSocket && !places.waylandSocket->empty()) return true;
    const std::string name = places.waylandDisplay.value_or("wayland-0");
    if (name.empty()) return false;
    if (name.front() == '/') return isSocketFile(name);
    // The client library refuses a runtime folder that is unset or relative.
    if (!places.runtimeFolder || places.runtimeFolder->empty() || places.runtimeFolder->front() != '/') return false;
    return isSocketFile(std::filesystem::path(*places.runtimeFolder) / name);
}

}  // namespace

SdlDisplayPlaces SdlDisplayPlaces::fromEnvironment() {
    SdlDisplayPlaces places;
    places.display = presenceVariable("DISPLAY");
    places.waylandDisplay = presenceVariable("WAYLAND_DISPLAY");
    places.waylandSocket = presenceVariable("WAYLAND_SOCKET");
    places.runtimeFolder = presenceVariable("XDG_RUNTIME_DIR");
    return places;
}

SdlXDisplayKind sdlXDisplayKind(std::string_view display, SdlLocalXDisplay& local) {
    // "[protocol/][host]:number[.screen]". A value that starts with '/' is
    // the path of a socket, which newer X libraries accept.
    if (display.empty()) return SdlXDisplayKind::Unreachable;
    if (display.front() == '/') return SdlXDisplayKind::Elsewhere;
    std::optional<std::string_view> protocol;
    std::string_view rest = display;
    if (const std::size_t slash = display.rfind('/'); slash != std::string_view::npos) {
        protocol = display.substr(0, slash);
        rest = display.substr(slash + 1);
    }
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return SdlXDisplayKind::Unreachable;
    const std::string_view host = rest.substr(0, colon);
    std::string_view number = rest.substr(colon + 1);
    const std::size_t dot = number.find('.');
    if (dot != std::string_view::npos) {
        if (!displayDigits(number.substr(dot + 1))) return SdlXDisplayKind::Unreachable;
        number = number.substr(0, dot);
    }
    const std::optional<unsigned> value = displayDigits(number);
    if (!value) return SdlXDisplayKind::Unreachable;
    const bool unixProtocol = protocol && *protocol == "unix";
    const bool localHost = host.empty() || host == "unix";
    if (!(unixProtocol || (!protocol && localHost))) return SdlXDisplayKind::Elsewhere;
    local.number = *value;
    // Only a display with neither protocol nor host falls back to TCP.
    local.triesTcp = !protocol && host.empty();
    return SdlXDisplayKind::Local;
}

bool sdlDisplayMayAnswer(const SdlDisplayPlaces& places) {
    if (places.display && !places.display->empty()) {
        SdlLocalXDisplay local;
        switch (sdlXDisplayKind(*places.display, local)) {
            case SdlXDisplayKind::Elsewhere:
                return true;
            case SdlXDisplayKind::Local:
                if (localXDisplayMayAnswer(local, places.xSocketFolder)) return true;
                break;
            case SdlXDisplayKind::Unreachable:
                break;
        }
    }
    return waylandMayAnswer(places);
}

}  // namespace kestrin
