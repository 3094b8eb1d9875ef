// The frame loop in a real X11 window: the test starts a virtual X server
// with xvfb-run, re-runs this binary inside it for the window cases below,
// and those read the presented pixels back from the server's own framebuffer
// file. Checks 4:3 scaling and palette of a known 320 × 200 frame, and the
// CRT filter's shader path (or its fallback text). Skipped, saying why, only
// where no display server can be started.
#include "platform/sdl_window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_placement.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// Quadrants of palette indices 1 to 4 with these colours.
constexpr std::uint32_t kTopLeft = 0xC80000;
constexpr std::uint32_t kTopRight = 0x000096;
constexpr std::uint32_t kBottomLeft = 0x00B400;
constexpr std::uint32_t kBottomRight = 0x5A5A5A;

IndexedFrame quadrants() {
    IndexedFrame frame(320, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            frame.pixels[static_cast<std::size_t>(y) * 320 + x] =
                static_cast<std::uint8_t>(1 + (x >= 160 ? 1 : 0) + (y >= 100 ? 2 : 0));
        }
    }
    const std::uint32_t colours[] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    for (int i = 0; i < 4; ++i) {
        frame.palette[static_cast<std::size_t>(i + 1) * 3] = static_cast<std::uint8_t>(colours[i] >> 16);
        frame.palette[static_cast<std::size_t>(i + 1) * 3 + 1] = static_cast<std::uint8_t>(colours[i] >> 8);
        frame.palette[static_cast<std::size_t>(i + 1) * 3 + 2] = static_cast<std::uint8_t>(colours[i]);
    }
    frame.seal();
    return frame;
}

// The X server's screen as the XWD image that Xvfb keeps in its -fbdir file.
struct ScreenImage {
    std::vector<unsigned char> bytes;
    std::uint32_t width = 0, height = 0, bytesPerLine = 0, offset = 0, redMask = 0, greenMask = 0, blueMask = 0;
    bool bigEndianPixels = false;

    static std::optional<ScreenImage> read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        ScreenImage image;
        image.bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (image.bytes.size() < 100) return std::nullopt;
        const auto field = [&](int index, bool big) {
            const unsigned char* p = &image.bytes[static_cast<std::size_t>(index) * 4];
            return big ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                       : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
        };
        const bool big = field(1, true) == 7;  // file version 7 tells the header's byte order
        if (field(11, big) != 32) return std::nullopt;  // 32 bits per pixel expected
        image.width = field(4, big);
        image.height = field(5, big);
        image.bigEndianPixels = field(7, big) == 1;
        image.bytesPerLine = field(12, big);
        image.redMask = field(14, big);
        image.greenMask = field(15, big);
        image.blueMask = field(16, big);
        image.offset = field(0, big) + field(19, big) * 12;
        if (image.bytes.size() < image.offset + std::uint64_t{image.bytesPerLine} * image.height) return std::nullopt;
        return image;
    }

    std::uint32_t rgb(int x, int y) const {
        if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= width || static_cast<std::uint32_t>(y) >= height) {
            return 0xFFFFFFFF;
        }
        const unsigned char* p = &bytes[offset + static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x) * 4];
        const std::uint32_t v = bigEndianPixels
            ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
            : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
        const auto channel = [v](std::uint32_t mask) {
            if (mask == 0) return std::uint32_t{0};
            std::uint32_t shifted = v & mask;
            while ((mask & 1) == 0) {
                mask >>= 1;
                shifted >>= 1;
            }
            return shifted & 0xFF;
        };
        return channel(redMask) << 16 | channel(greenMask) << 8 | channel(blueMask);
    }
};

SDL_Window* loopWindow() {
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) return window;
    for (Uint32 id = 1; id < 256; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    }
    return nullptr;
}

// Runs the loop until `ready` accepts the screen (polled every DOS tick for
// at most about five seconds), and returns the last screen read with the
// window's position on it.
struct Capture {
    std::optional<ScreenImage> screen;
    int windowX = 0, windowY = 0;
    bool matched = false;
    bool result = false;
    std::string errors;
};

Capture runAndCapture(const std::function<bool(const ScreenImage&, int, int)>& ready) {
    const char* fbdir = std::getenv("KESTRIN_XVFB_FBDIR");
    Capture capture;
    SdlWindow::FrameUpdateHandler handler;
    std::uint64_t cycles = 0;
    handler.beginCycle = [&](std::uint64_t cycle) {
        cycles = cycle;
        if (cycle < 2 || capture.matched) return;
        SDL_Window* window = loopWindow();
        if (!window) return;
        SDL_GetWindowPosition(window, &capture.windowX, &capture.windowY);
        capture.screen = ScreenImage::read(fs::path(fbdir) / "Xvfb_screen0");
        if (capture.screen && ready(*capture.screen, capture.windowX, capture.windowY)) capture.matched = true;
    };
    handler.finished = [&] { return capture.matched || cycles > 100; };
    testing::internal::CaptureStderr();
    capture.result = SdlWindow{}.showInteractive(quadrants(), "Kestrin window test", handler);
    capture.errors = testing::internal::GetCapturedStderr();
    return capture;
}

// The window's size is taken from the stored windowed size: 960 × 600, so
// the 4:3 picture is 800 × 600 at x 80.
void placeWindow(PictureFilter filter) {
    placementMemory().current = WindowPlacement{};
    placementMemory().current.width = 960;
    placementMemory().current.height = 600;
    placementMemory().current.filter = filter;
}

TEST(RealWindowChild, DISABLED_presentsAKnownFrameAtFourByThree) {
    placeWindow(PictureFilter::Off);
    const Capture capture = runAndCapture([](const ScreenImage& s, int wx, int wy) {
        return s.rgb(wx + 470, wy + 290) == kTopLeft && s.rgb(wx + 490, wy + 310) == kBottomRight;
    });
    ASSERT_TRUE(capture.result) << capture.errors;
    ASSERT_TRUE(capture.screen) << "no framebuffer image";
    ASSERT_TRUE(capture.matched) << "the frame never reached the screen";
    const ScreenImage& s = *capture.screen;
    const int x = capture.windowX, y = capture.windowY;
    struct Probe {
        int x, y;
        std::uint32_t rgb;
    };
    const Probe probes[] = {
        {40, 300, 0}, {78, 300, 0}, {882, 300, 0}, {930, 300, 0},   // bars left and right of the picture
        {82, 2, kTopLeft}, {470, 290, kTopLeft}, {490, 290, kTopRight}, {877, 2, kTopRight},
        {82, 597, kBottomLeft}, {470, 310, kBottomLeft}, {490, 310, kBottomRight}, {877, 597, kBottomRight},
    };
    for (const Probe& p : probes) EXPECT_EQ(s.rgb(x + p.x, y + p.y), p.rgb) << p.x << "," << p.y;
    // Each frame column is 2.5 output pixels wide: the colour changes between
    // output columns 477 and 483, around the picture's middle at 480.
    EXPECT_EQ(s.rgb(x + 477, y + 50), kTopLeft);
    EXPECT_EQ(s.rgb(x + 483, y + 50), kTopRight);
}

TEST(RealWindowChild, DISABLED_crtFilterShadesThePictureOrSaysWhyNot) {
    placeWindow(PictureFilter::CrtVga);
    const Capture capture = runAndCapture([](const ScreenImage& s, int wx, int wy) {
        return s.rgb(wx + 300, wy + 150) != 0 && s.rgb(wx + 300, wy + 150) != 0xFFFFFFFF;
    });
    ASSERT_TRUE(capture.result) << capture.errors;
    ASSERT_TRUE(capture.matched) << "the frame never reached the screen";
    const ScreenImage& s = *capture.screen;
    const int x = capture.windowX, y = capture.windowY;
    if (capture.errors.find("CRT unavailable") != std::string::npos) {
        // The fallback: plain picture and the one message.
        EXPECT_EQ(capture.errors.rfind("CRT unavailable: ", 0), 0u) << capture.errors;
        EXPECT_NE(capture.errors.find(". Showing the unfiltered picture.\n"), std::string::npos) << capture.errors;
        EXPECT_EQ(s.rgb(x + 300, y + 150), kTopLeft);
        std::cout << "CRT filter unavailable on this display: " << capture.errors;
        return;
    }
    EXPECT_EQ(capture.errors, "");
    // The aperture mask dims every second output column of a flat area.
    const std::uint32_t a = s.rgb(x + 300, y + 150);
    const std::uint32_t b = s.rgb(x + 301, y + 150);
    EXPECT_NE(a, b);
    EXPECT_EQ(a & 0x00FFFF, 0u) << std::hex << a;  // still pure red
    EXPECT_GT(a >> 16, 0x80u) << std::hex << a;
    EXPECT_EQ(s.rgb(x + 40, y + 300), 0u);  // bars stay black
}

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= paths.size()) {
        const std::size_t end = paths.find(':', start);
        const std::string dir = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

TEST(RealWindow, framesReachAnXServerScaledAndFiltered) {
    const std::string xvfbRun = findOnPath("xvfb-run");
    if (xvfbRun.empty()) GTEST_SKIP() << "no display server can be started here: xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / ("kestrin-xvfb-" + std::to_string(getpid()));
    fs::create_directories(dir / "fb");
    const fs::path log = dir / "child.log";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command =
        "'" + xvfbRun + "' -a -s '-screen 0 1280x1024x24 -nolisten tcp -noreset -fbdir " + (dir / "fb").string() + "' " +
        "env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " +
        "KESTRIN_XVFB_FBDIR='" + (dir / "fb").string() + "' '" + self + "' --gtest_also_run_disabled_tests " +
        "--gtest_filter='RealWindowChild.*' > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), {});
    fs::remove_all(dir);
    if (output.find("[==========] Running") == std::string::npos) {
        GTEST_SKIP() << "no display server could be started (xvfb-run status " << status << "):\n" << output;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 2 tests."), std::string::npos) << output;
    std::cout << output.substr(output.find("[==========] Running"));
}

}  // namespace
}  // namespace kestrin
