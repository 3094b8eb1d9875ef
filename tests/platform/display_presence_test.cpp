// Whether anything could answer at a named display: DISPLAY read as the X
// library reads it, and the sockets a server would listen on made for real
// in a temporary folder (a socket file, an abstract socket of the same name,
// a TCP listener at 6000 + the display number on the loopback, a Wayland
// socket in the runtime folder), so the lookup meets what a server leaves
// behind; the kernel's lists of TCP sockets also as small fixture files, for
// the addresses a test cannot bind.
#include "platform/display_presence.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/host/scoped_env.h"
#include "support/platform/absent_display.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// A socket of this test, closed at its end.
class DpSocket {
public:
    explicit DpSocket(int domain) : fd_(::socket(domain, SOCK_STREAM, 0)) {}
    ~DpSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    DpSocket(const DpSocket&) = delete;
    DpSocket& operator=(const DpSocket&) = delete;

    // Binds a local socket at `path`; an abstract one (no file) when
    // `abstract`. Listens when `listen`.
    bool bindLocal(const std::string& path, bool abstract, bool listen) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        if (path.size() + offset >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                                   (abstract ? 0 : 1));
        return bindAndListen(reinterpret_cast<const sockaddr*>(&address), length, listen);
    }
    // Binds 127.0.0.1:`port`, and listens when `listen`.
    bool bindIpv4(unsigned port, bool listen) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return bindAndListen(reinterpret_cast<const sockaddr*>(&address), sizeof address, listen);
    }
    // Binds [::1]:`port`, and listens when `listen`; false also where the
    // machine has no IPv6.
    bool bindIpv6(unsigned port, bool listen) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        address.sin6_addr = in6addr_loopback;
        return bindAndListen(reinterpret_cast<const sockaddr*>(&address), sizeof address, listen);
    }

    int fd() const { return fd_; }

private:
    bool bindAndListen(const sockaddr* address, socklen_t length, bool listen) {
        if (fd_ < 0 || ::bind(fd_, address, length) != 0) return false;
        return !listen || ::listen(fd_, 1) == 0;
    }

    int fd_;
};

// A display number whose TCP port nothing holds at any address of this
// machine. Counted from a place of this process's own, so runs of this test
// side by side rarely meet.
std::optional<unsigned> dpFreeDisplayNumber() {
    const unsigned start = static_cast<unsigned>(::getpid()) % 100;
    for (unsigned i = 0; i < 100; ++i) {
        const unsigned number = 500 + (start + i) % 100;
        if (!test::tcpPortTaken(6000 + number)) return number;
    }
    return std::nullopt;
}

struct DpXCase {
    const char* display;
    SdlXDisplayKind kind;
    unsigned number;
    bool triesSockets;
    bool triesTcp;
};

TEST(DisplayPresence, readsDisplayAsTheXLibraryDoes) {
    const std::vector<DpXCase> cases = {
        {":0", SdlXDisplayKind::Local, 0, true, true},
        {":97.1", SdlXDisplayKind::Local, 97, true, true},
        {"unix:5", SdlXDisplayKind::Local, 5, true, false},
        {"unix/:7", SdlXDisplayKind::Local, 7, true, false},
        {"unix/anyhost:8.0", SdlXDisplayKind::Local, 8, true, false},
        // This machine's loopback by name, as ssh's forwarding leaves it:
        // TCP only, the sockets are never tried.
        {"localhost:10.0", SdlXDisplayKind::Local, 10, false, true},
        {"LOCALHOST:11", SdlXDisplayKind::Local, 11, false, true},
        {"127.0.0.1:12", SdlXDisplayKind::Local, 12, false, true},
        {"[::1]:2", SdlXDisplayKind::Local, 2, false, true},
        {"::1:3", SdlXDisplayKind::Local, 3, false, true},
        {"tcp/localhost:13", SdlXDisplayKind::Local, 13, false, true},
        {"inet/127.0.0.1:14", SdlXDisplayKind::Local, 14, false, true},
        {"inet6/[::1]:15", SdlXDisplayKind::Local, 15, false, true},
        // Another machine, or a name only the resolver can place: only a
        // connection can tell.
        {"otherhost:0", SdlXDisplayKind::Elsewhere, 0, false, false},
        {"tcp/otherhost:1", SdlXDisplayKind::Elsewhere, 0, false, false},
        {"localhost.localdomain:0", SdlXDisplayKind::Elsewhere, 0, false, false},
        {"/tmp/launch-abc/org.x:0", SdlXDisplayKind::Elsewhere, 0, false, false},
        // Not a display the library can parse, so nothing can answer.
        {"", SdlXDisplayKind::Unreachable, 0, false, false},
        {"nocolon", SdlXDisplayKind::Unreachable, 0, false, false},
        {":", SdlXDisplayKind::Unreachable, 0, false, false},
        {":x", SdlXDisplayKind::Unreachable, 0, false, false},
        {":0.", SdlXDisplayKind::Unreachable, 0, false, false},
        {":1.2.3", SdlXDisplayKind::Unreachable, 0, false, false},
        {"localhost:", SdlXDisplayKind::Unreachable, 0, false, false},
    };
    for (const DpXCase& c : cases) {
        SdlLocalXDisplay local;
        EXPECT_EQ(sdlXDisplayKind(c.display, local), c.kind) << c.display;
        if (c.kind != SdlXDisplayKind::Local) continue;
        EXPECT_EQ(local.number, c.number) << c.display;
        EXPECT_EQ(local.triesSockets, c.triesSockets) << c.display;
        EXPECT_EQ(local.triesTcp, c.triesTcp) << c.display;
    }
}

// A temporary folder for sockets (whose paths must stay short) and its
// places: X sockets in "x", an empty runtime folder "run", and a display
// number whose TCP port is free.
class DisplayPresenceFolder : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_.path() / "x");
        places_.xSocketFolder = folder_.path() / "x";
        places_.runtimeFolder = test::privateRuntimeFolder(folder_.path() / "run").string();
        const std::optional<unsigned> number = dpFreeDisplayNumber();
        ASSERT_TRUE(number.has_value()) << "every TCP port from 6500 to 6599 is taken";
        number_ = *number;
    }
    SdlDisplayPlaces withDisplay(const std::string& display) const {
        SdlDisplayPlaces places = places_;
        places.display = display;
        return places;
    }
    std::string xSocket() const { return (places_.xSocketFolder / ("X" + std::to_string(number_))).string(); }
    std::string local() const { return ":" + std::to_string(number_); }
    std::string unixOnly() const { return "unix:" + std::to_string(number_); }
    std::string loopbackName() const { return "localhost:" + std::to_string(number_); }

    test::TempFolder folder_;
    SdlDisplayPlaces places_;
    unsigned number_ = 0;
};

TEST_F(DisplayPresenceFolder, aLocalDisplayWithNoSocketHasNothingToAnswer) {
    EXPECT_FALSE(sdlDisplayMayAnswer(withDisplay(local())));
    EXPECT_FALSE(sdlDisplayMayAnswer(withDisplay(unixOnly())));
    // A file of that name that is no socket, as a server's crash may leave
    // of another kind.
    test::writeFileBytes(xSocket(), "");
    EXPECT_FALSE(sdlDisplayMayAnswer(withDisplay(local())));
    // Nothing named, no Wayland socket: nothing either.
    EXPECT_FALSE(sdlDisplayMayAnswer(places_));
    EXPECT_FALSE(sdlDisplayMayAnswer(withDisplay("")));
    EXPECT_FALSE(sdlDisplayMayAnswer(withDisplay("not a display")));
}

TEST_F(DisplayPresenceFolder, aLocalDisplayAnswersAtItsSocketFileItsAbstractSocketOrOverTcp) {
    {
        DpSocket file(AF_UNIX);
        ASSERT_TRUE(file.bindLocal(xSocket(), false, true));
        EXPECT_TRUE(sdlDisplayMayAnswer(withDisplay(local())));
        EXPECT_TRUE(sdlDisplayMayAnswer(withDisplay(unixOnly() + ".0")));
        // The X library reaches a loopback name over TCP alone.
        EXPECT_FALSE(sdlDisplayMayAnswer(withDisplay(loopbackName())));
    }
    fs::remove(xSocket());
    {
        // The file may be gone while the server still listens under the
        // abstract name; a socket bound there without listening is nobody's
        // server (a server's accepted connections carry the name too).
        DpSocket bound(AF_UNIX);
        ASSERT_TRUE(bound.bindLocal(xSocket(), true, false));
        EXPECT_FALSE(sdlDisplayMayAnswer(withDisplay(local())));
    }
    {
        DpSocket abstract(AF_UNIX);
        ASSERT_TRUE(abstract.bindLocal(xSocket(), true, true));
        EXPECT_FALSE(fs::exists(xSocket()));
        EXPECT_TRUE(sdlDisplayMayAnswer(withDisplay(local())));
        EXPECT_TRUE(sdlDisplayMayAnswer(withDisplay(unixOnly())));
        EXPECT_FALSE(sdlDisplayMayAnswer(withDisplay(loopbackName())));
    }
    // Only a connection could tell whether a server on a host answers.
    EXPECT_TRUE(sdlDisplayMayAnswer(withDisplay("otherhost:" + std::to_string(number_))));
}

// A socket at the display's TCP port, and the displays it does and does not
// answer (each written without the number, which follows).
struct DpTcpListener {
    const char* what;
    int family;  // AF_UNSPEC: no socket at all
    bool listens;
    std::vector<std::string> answered;
    std::vector<std::string> unanswered;
};

class DisplayPresenceTcp : public DisplayPresenceFolder, public testing::WithParamInterface<DpTcpListener> {};

TEST_P(DisplayPresenceTcp, aDisplayOverTcpAnswersOnlyWhereSomethingListensAtTheLoopback) {
    const DpTcpListener& c = GetParam();
    const unsigned port = 6000 + number_;
    DpSocket socket(c.family == AF_UNSPEC ? AF_INET : c.family);
    if (c.family == AF_INET && !socket.bindIpv4(port, c.listens)) GTEST_SKIP() << "127.0.0.1:" << port << " is taken";
    if (c.family == AF_INET6 && !socket.bindIpv6(port, c.listens)) {
        GTEST_SKIP() << "[::1]:" << port << " cannot be bound (no IPv6 here?)";
    }
    for (const std::string& display : c.answered) {
        EXPECT_TRUE(sdlDisplayMayAnswer(withDisplay(display + std::to_string(number_)))) << c.what << ": " << display;
    }
    for (const std::string& display : c.unanswered) {
        EXPECT_FALSE(sdlDisplayMayAnswer(withDisplay(display + std::to_string(number_)))) << c.what << ": " << display;
    }
}

// As ssh's forwarding listens, at 127.0.0.1 and at ::1; a socket only
// bound, not listening, is nobody's server.
INSTANTIATE_TEST_SUITE_P(
    Listeners, DisplayPresenceTcp,
    testing::Values(DpTcpListener{"nothing", AF_UNSPEC, false, {"otherhost:"},
                                  {":", "unix:", "localhost:", "127.0.0.1:", "[::1]:", "::1:", "tcp/localhost:"}},
                    DpTcpListener{"IPv4 loopback", AF_INET, true,
                                  {":", "localhost:", "127.0.0.1:", "tcp/localhost:", "inet/127.0.0.1:"},
                                  {"unix:", "unix/:"}},
                    DpTcpListener{"IPv6 loopback", AF_INET6, true, {":", "localhost:", "[::1]:", "::1:"}, {"unix:"}},
                    DpTcpListener{"IPv4 bound only", AF_INET, false, {}, {":", "localhost:", "127.0.0.1:"}}),
    [](const testing::TestParamInfo<DpTcpListener>& info) {
        std::string name;
        for (const char c : std::string(info.param.what)) {
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        }
        return name;
    });

// A line of the kernel's TCP list for a socket at `local` (hexadecimal
// "address:port"), in the state `state` ("0A" listens, "01" is a
// connection).
std::string dpTcpLine(const std::string& local, const std::string& remote, const std::string& state) {
    return "   0: " + local + " " + remote + " " + state +
           " 00000000:00000000 00:00000000 00000000  1000        0 4242 1 0000000000000000 100 0 0 10 0\n";
}

constexpr const char* kDpTcpHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
constexpr const char* kDpAnyIpv4 = "00000000:0000";
constexpr const char* kDpAnyIpv6 = "00000000000000000000000000000000:0000";

struct DpListCase {
    const char* what;
    // The contents of the lists "tcp" and "tcp6" after their heading; none
    // when the list is missing.
    std::optional<std::string> ipv4;
    std::optional<std::string> ipv6;
    bool answers;
};

TEST_F(DisplayPresenceFolder, readsTheKernelsListsOfTcpListenersForTheLoopback) {
    // Addresses as a little-endian machine lists them: 127.0.0.1 reads
    // "0100007F". Display 10's port is 6010, 0x177A.
    if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "the fixture lines are little-endian";
    const std::vector<DpListCase> cases = {
        {"IPv4 loopback", dpTcpLine("0100007F:177A", kDpAnyIpv4, "0A"), "", true},
        {"every IPv4 address", dpTcpLine("00000000:177A", kDpAnyIpv4, "0A"), "", true},
        {"IPv6 loopback", "", dpTcpLine("00000000000000000000000001000000:177A", kDpAnyIpv6, "0A"), true},
        {"every IPv6 address", "", dpTcpLine("00000000000000000000000000000000:177A", kDpAnyIpv6, "0A"), true},
        {"IPv4 loopback mapped into IPv6", "",
         dpTcpLine("0000000000000000FFFF00000100007F:177A", kDpAnyIpv6, "0A"), true},
        // Sockets a connection to the loopback never reaches.
        {"another IPv4 address (192.168.1.5)", dpTcpLine("0501A8C0:177A", kDpAnyIpv4, "0A"), "", false},
        {"another IPv6 address (2001:db8::1)", "",
         dpTcpLine("B80D0120000000000000000001000000:177A", kDpAnyIpv6, "0A"), false},
        {"another port", dpTcpLine("0100007F:177B", kDpAnyIpv4, "0A"), "", false},
        {"a connection from the port", dpTcpLine("0100007F:177A", "0100007F:D431", "01"), "", false},
        {"lines that are none of the kernel's",
         "   0: 0100007F 00000000:0000 0A\n   1: 0100007:177A 00000000:0000 0A\n"
         "   2: 0100007G:177A 00000000:0000 0A\n   3: 0100007F:177A\n\n",
         "", false},
        {"one list readable, nothing in it", "", std::nullopt, false},
        // Nothing to go by: the display may be there.
        {"neither list readable", std::nullopt, std::nullopt, true},
    };
    for (const DpListCase& c : cases) {
        const fs::path lists = folder_.path() / "net";
        fs::remove_all(lists);
        fs::create_directories(lists);
        if (c.ipv4) test::writeFileBytes(lists / "tcp", kDpTcpHeader + *c.ipv4);
        if (c.ipv6) test::writeFileBytes(lists / "tcp6", kDpTcpHeader + *c.ipv6);
        for (const char* display : {"localhost:10", ":10"}) {
            SdlDisplayPlaces places = withDisplay(display);
            places.tcpListFolder = lists;
            EXPECT_EQ(sdlDisplayMayAnswer(places), c.answers) << c.what << ", DISPLAY=" << display;
        }
        SdlDisplayPlaces unix = withDisplay("unix:10");
        unix.tcpListFolder = lists;
        EXPECT_FALSE(sdlDisplayMayAnswer(unix)) << c.what;
    }
}

TEST_F(DisplayPresenceFolder, waylandAnswersAtItsSocketInTheRuntimeFolder) {
    const fs::path runtime = *places_.runtimeFolder;
    DpSocket socket(AF_UNIX);
    ASSERT_TRUE(socket.bindLocal((runtime / "wayland-0").string(), false, true));
    struct Case {
        const char* what;
        std::optional<std::string> waylandDisplay;
        std::optional<std::string> runtimeFolder;
        bool answers;
    };
    const std::vector<Case> cases = {
        {"the default name", std::nullopt, runtime.string(), true},
        {"the socket named", "wayland-0", runtime.string(), true},
        {"another name", "wayland-1", runtime.string(), false},
        {"a full path", (runtime / "wayland-0").string(), std::nullopt, true},
        {"no runtime folder", std::nullopt, std::nullopt, false},
        {"a relative runtime folder", std::nullopt, "run", false},
    };
    for (const Case& c : cases) {
        SdlDisplayPlaces places = withDisplay(local());
        places.waylandDisplay = c.waylandDisplay;
        places.runtimeFolder = c.runtimeFolder;
        EXPECT_EQ(sdlDisplayMayAnswer(places), c.answers) << c.what;
    }
}

TEST_F(DisplayPresenceFolder, aWaylandConnectionHandedOverIsNoDisplayToTryAgain) {
    // The Wayland library takes a connection handed over in WAYLAND_SOCKET
    // at its first connection and clears the variable: a window after that
    // one, or an attempt after a failed start, cannot use it.
    DpSocket handedOver(AF_UNIX);
    ASSERT_GE(handedOver.fd(), 0);
    test::ScopedEnv env;
    env.set({
        {"DISPLAY", local()},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"WAYLAND_SOCKET", std::to_string(handedOver.fd())},
        {"XDG_RUNTIME_DIR", *places_.runtimeFolder},
    });
    SdlDisplayPlaces handed = SdlDisplayPlaces::fromEnvironment();
    handed.xSocketFolder = places_.xSocketFolder;
    EXPECT_FALSE(sdlDisplayMayAnswer(handed));
    // A Wayland socket in the runtime folder still counts beside it.
    {
        DpSocket socket(AF_UNIX);
        ASSERT_TRUE(socket.bindLocal((fs::path(*places_.runtimeFolder) / "wayland-0").string(), false, true));
        EXPECT_TRUE(sdlDisplayMayAnswer(handed));
    }
}

}  // namespace
}  // namespace kestrin
