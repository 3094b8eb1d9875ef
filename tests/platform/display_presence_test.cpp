// Whether anything could answer at a named display: DISPLAY read as the X
// library reads it, and the sockets a server would listen on made for real
// in a temporary folder (a socket file, an abstract socket of the same name,
// a TCP listener at 6000 + the display number, a Wayland socket in the
// runtime folder), so the lookup meets what a server leaves behind.
#include "platform/display_presence.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/host/scoped_env.h"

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
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0) return false;
        return !listen || ::listen(fd_, 1) == 0;
    }
    // Binds 127.0.0.1:`port`, and listens when `listen`.
    bool bindLoopback(unsigned port, bool listen) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
        return !listen || ::listen(fd_, 1) == 0;
    }

private:
    int fd_;
};

// A display number whose TCP port nothing holds on this machine (binding
// it succeeds, and the socket is closed again at once).
std::optional<unsigned> dpFreeDisplayNumber() {
    for (unsigned number = 500; number < 600; ++number) {
        DpSocket probe(AF_INET);
        if (probe.bindLoopback(6000 + number, false)) return number;
    }
    return std::nullopt;
}

struct DpXCase {
    const char* display;
    SdlXDisplayKind kind;
    unsigned number;
    bool triesTcp;
};

TEST(DisplayPresence, readsDisplayAsTheXLibraryDoes) {
    const std::vector<DpXCase> cases = {
        {":0", SdlXDisplayKind::Local, 0, true},
        {":97.1", SdlXDisplayKind::Local, 97, true},
        {"unix:5", SdlXDisplayKind::Local, 5, false},
        {"unix/:7", SdlXDisplayKind::Local, 7, false},
        {"unix/anyhost:8.0", SdlXDisplayKind::Local, 8, false},
        // Another machine, or a host name that may well be this one: only a
        // connection can tell.
        {"localhost:10.0", SdlXDisplayKind::Elsewhere, 0, false},
        {"otherhost:0", SdlXDisplayKind::Elsewhere, 0, false},
        {"tcp/otherhost:1", SdlXDisplayKind::Elsewhere, 0, false},
        {"[::1]:2", SdlXDisplayKind::Elsewhere, 0, false},
        {"/tmp/launch-abc/org.x:0", SdlXDisplayKind::Elsewhere, 0, false},
        // Not a display the library can parse, so nothing can answer.
        {"", SdlXDisplayKind::Unreachable, 0, false},
        {"nocolon", SdlXDisplayKind::Unreachable, 0, false},
        {":", SdlXDisplayKind::Unreachable, 0, false},
        {":x", SdlXDisplayKind::Unreachable, 0, false},
        {":0.", SdlXDisplayKind::Unreachable, 0, false},
        {":1.2.3", SdlXDisplayKind::Unreachable, 0, false},
    };
    for (const DpXCase& c : cases) {
        SdlLocalXDisplay local;
        EXPECT_EQ(sdlXDisplayKind(c.display, local), c.kind) << c.display;
        if (c.kind != SdlXDisplayKind::Local) continue;
        EXPECT_EQ(local.number, c.number) << c.display;
        EXPECT_EQ(local.triesTcp, c.triesTcp) << c.display;
    }
}

// A temporary folder for sockets (whose paths must stay short) and its
// places: X sockets in "x", an empty runtime folder "run".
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
    }
    {
        // ":N" falls back to TCP at localhost; "unix:N" never does.
        DpSocket tcp(AF_INET);
        ASSERT_TRUE(tcp.bindLoopback(6000 + number_, true));
        EXPECT_TRUE(sdlDisplayMayAnswer(withDisplay(local())));
        EXPECT_FALSE(sdlDisplayMayAnswer(withDisplay(unixOnly())));
    }
    EXPECT_FALSE(sdlDisplayMayAnswer(withDisplay(local())));
    // Only a connection could tell whether a server on a host answers.
    EXPECT_TRUE(sdlDisplayMayAnswer(withDisplay("otherhost:" + std::to_string(number_))));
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
    // A connection handed over by the program's parent.
    SdlDisplayPlaces handed = places_;
    handed.runtimeFolder = std::nullopt;
    handed.waylandSocket = "3";
    EXPECT_TRUE(sdlDisplayMayAnswer(handed));
}

}  // namespace
}  // namespace kestrin
