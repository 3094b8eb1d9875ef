// Whether a named display could answer: the display variables read as the X
// and Wayland client libraries read them, and the sockets looked up in the
// file system and in the kernel's lists of sockets, never by connecting (a
// connection and its close would count as a client coming and going at an X
// server that resets when its last client leaves).
#include "platform/display_presence.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace kestrin {

namespace {

std::optional<std::string> presenceVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

bool isZero(std::uint8_t byte) { return byte == 0; }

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

// The bytes of an address as the kernel lists it: hexadecimal words of 32
// bits, each the address's bytes read as a number of the machine's own
// order ("0100007F" for 127.0.0.1 on a little-endian machine). None when
// the text is not one or four such words.
std::optional<std::vector<std::uint8_t>> listedAddress(std::string_view hex) {
    if (hex.size() != 8 && hex.size() != 32) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t at = 0; at < hex.size(); at += 8) {
        std::uint32_t word = 0;
        for (const char c : hex.substr(at, 8)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            word = word << 4 | static_cast<std::uint32_t>(digit);
        }
        std::uint8_t raw[4];
        std::memcpy(raw, &word, sizeof raw);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    return bytes;
}

// Whether a connection to this machine's loopback may reach a socket bound
// at `address`: a loopback address (127.0.0.0/8, ::1, or 127.x mapped into
// IPv6) or every address (0.0.0.0, ::). Which family a loopback name
// resolves to is left open: the X library tries each.
bool reachedThroughLoopback(const std::vector<std::uint8_t>& address) {
    if (address.size() == 4) return address[0] == 127 || std::all_of(address.begin(), address.end(), isZero);
    const auto head = address.begin();
    if (std::all_of(head, head + 15, isZero)) return address[15] <= 1;
    const bool mapped = std::all_of(head, head + 10, isZero) && address[10] == 0xFF && address[11] == 0xFF;
    return mapped && address[12] == 127;
}

// Whether a TCP socket listens on `port` at an address this machine's
// loopback reaches; none when neither of the kernel's lists can be read.
std::optional<bool> loopbackTcpListens(const std::filesystem::path& folder, unsigned port) {
    constexpr const char* kListenState = "0A";
    bool readable = false;
    for (const char* file : {"tcp", "tcp6"}) {
        std::ifstream list(folder / file);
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
            const std::size_t colon = local.find(':');
            if (colon == std::string::npos || colon + 5 != local.size()) continue;
            if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) != port) continue;
            const auto address = listedAddress(std::string_view(local).substr(0, colon));
            if (address && reachedThroughLoopback(*address)) return true;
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

// Whether `host` names this machine's loopback wherever the X library
// resolves it: the numeric addresses, IPv6's in brackets too, and
// "localhost" (in any case, as the host files are read).
bool isLoopbackName(std::string_view host) {
    if (host == "127.0.0.1" || host == "::1" || host == "[::1]") return true;
    constexpr std::string_view kLocalhost = "localhost";
    return host.size() == kLocalhost.size() &&
           std::equal(host.begin(), host.end(), kLocalhost.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

bool localXDisplayMayAnswer(const SdlLocalXDisplay& local, const SdlDisplayPlaces& places) {
    if (local.triesSockets) {
        const std::filesystem::path socket = places.xSocketFolder / ("X" + std::to_string(local.number));
        if (isSocketFile(socket)) return true;
#ifdef __linux__
        if (abstractSocketListens(socket.string()).value_or(true)) return true;
#endif
    }
    constexpr unsigned kXTcpPort = 6000;
    if (local.triesTcp && local.number <= 65535 - kXTcpPort) {
        return loopbackTcpListens(places.tcpListFolder, kXTcpPort + local.number).value_or(true);
    }
    return false;
}

bool waylandMayAnswer(const SdlDisplayPlaces& places) {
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
    if ((protocol && *protocol == "unix") || (!protocol && (host.empty() || host == "unix"))) {
        // Only a display with neither protocol nor host falls back to TCP.
        local.number = *value;
        local.triesSockets = true;
        local.triesTcp = !protocol && host.empty();
        return SdlXDisplayKind::Local;
    }
    // A loopback name goes over TCP alone, with or without a TCP protocol.
    const bool tcpProtocol = !protocol || *protocol == "tcp" || *protocol == "inet" || *protocol == "inet6";
    if (tcpProtocol && isLoopbackName(host)) {
        local.number = *value;
        local.triesSockets = false;
        local.triesTcp = true;
        return SdlXDisplayKind::Local;
    }
    return SdlXDisplayKind::Elsewhere;
}

bool sdlDisplayMayAnswer(const SdlDisplayPlaces& places) {
    if (places.display && !places.display->empty()) {
        SdlLocalXDisplay local;
        switch (sdlXDisplayKind(*places.display, local)) {
            case SdlXDisplayKind::Elsewhere:
                return true;
            case SdlXDisplayKind::Local:
                if (localXDisplayMayAnswer(local, places)) return true;
                break;
            case SdlXDisplayKind::Unreachable:
                break;
        }
    }
    return waylandMayAnswer(places);
}

}  // namespace kestrin
