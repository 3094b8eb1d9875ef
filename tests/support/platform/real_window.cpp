// The virtual X server around a test binary and its framebuffer reader.
#include "support/platform/real_window.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/player_log.h"
#include "host/player_paths.h"
#include "support/host/scoped_env.h"
#include "support/host/text_lines.h"

namespace kestrin::test {

namespace fs = std::filesystem;

// Runs this test binary again inside a virtual X server and gives tests the means to judge what
// happened there. The parent builds a shell command, waits for it, and collects output, exit
// status and player log before it deletes the run's folder. Inside the child, the screen file
// named by the environment is parsed into an image whose pixels can be asked for by position.
std::optional<ScreenImage> ScreenImage::read(const fs::path& file) {
    ScreenImage image;
    if (!readInto(file, image)) return std::nullopt;
    return image;
}

bool ScreenImage::readInto(const fs::path& file, ScreenImage& image) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    // The header fields read below end at byte 80 (index 19), so this minimum keeps them inside
    // the buffer.
    if (size < 100) return false;
    // One read of the whole file: the screen holds megabytes.
    image.bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(image.bytes.data()), size)) return false;
    // Header fields are 32 bits wide, so index 4 starts at byte 16.
    const auto field = [&](int index, bool big) {
        const unsigned char* p = &image.bytes[static_cast<std::size_t>(index) * 4];
        return big ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                   : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
    };
    const bool big = field(1, true) == 7;  // file version 7 tells the header's byte order
    if (field(11, big) != 32) return false;  // 32 bits per pixel expected
    image.width = field(4, big);
    image.height = field(5, big);
    image.bigEndianPixels = field(7, big) == 1;
    image.bytesPerLine = field(12, big);
    image.redMask = field(14, big);
    image.greenMask = field(15, big);
    image.blueMask = field(16, big);
    // Pixels follow the header and a colour map of 12 bytes per entry: a header of 160 bytes with
    // 256 entries puts them at 160 + 3072 = 3232.
    image.offset = field(0, big) + field(19, big) * 12;
    // The product is widened to 64 bits so that it cannot wrap. At 5120 bytes per line and 1024
    // lines, 5,242,880 bytes must follow the offset.
    return image.bytes.size() >= image.offset + std::uint64_t{image.bytesPerLine} * image.height;
}

std::uint32_t ScreenImage::rgb(int x, int y) const {
    // Negative values are ruled out before the casts, which would turn them into large numbers.
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= width || static_cast<std::uint32_t>(y) >= height) {
        return 0xFFFFFFFF;
    }
    const unsigned char* p =
        &bytes[offset + static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x) * 4];
    const std::uint32_t v = bigEndianPixels
        ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
        : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
    const auto channel = [v](std::uint32_t mask) {
        // A zero mask has 32 trailing zeros, and shifting a 32-bit value that far is undefined.
        if (mask == 0) return std::uint32_t{0};
        // The shift binds tighter than the last mask: 0x123456 under 0xFF0000 gives 0x120000,
        // moved down 16 bits to 0x12.
        return (v & mask) >> std::countr_zero(mask) & 0xFF;
    };
    return channel(redMask) << 16 | channel(greenMask) << 8 | channel(blueMask);
}

fs::path xvfbScreenFile() {
    const char* fbdir = std::getenv("KESTRIN_XVFB_FBDIR");
    return fs::path(fbdir ? fbdir : "") / "Xvfb_screen0";
}

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // Start may equal the length, so a trailing colon still yields its empty last entry. "a::b"
    // gives a, the current folder and b.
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

// Looks at PATH again at the time of the call, for the server as well as its wrapper, since the
// run itself checks only for the wrapper.
bool XvfbChildren::serverMissing() const {
    return !started && (findOnPath("xvfb-run").empty() || findOnPath("Xvfb").empty());
}

SDL_Window* loopWindow() {
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) return window;
    // SDL numbers windows upward from 1, so this finds the lowest live id below 256.
    for (Uint32 id = 1; id < 256; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    }
    return nullptr;
}

std::vector<std::string> unexpectedXErrorLines(const std::string& text) {
    return linesWithAny(text, {"X error ignored: ", "Further X errors are not logged.", "X Error of failed request"});
}

// Every early return leaves `started` false and a reason in `skipReason`; the remaining fields
// count only once the child has run.
XvfbChildren runChildrenUnderXvfb(const std::string& filter, const XvfbRun& how) {
    XvfbChildren run;
    const std::string xvfbRun = findOnPath("xvfb-run");
    if (xvfbRun.empty()) {
        run.skipReason = "no display server can be started here: xvfb-run is not installed";
        return run;
    }
    // A folder of this run's own: a name made of the process id alone is
    // another process's too where processes of other PID namespaces (other
    // containers) share the temporary folder, and their children's reports
    // then mixed.
    std::string made = (fs::temp_directory_path() / "kestrin-xvfb-XXXXXX").string();
    // Replaces the X's in the string itself, so the folder's path can be taken only afterwards.
    if (::mkdtemp(made.data()) == nullptr) {
        run.skipReason = "no temporary folder for the virtual X server could be made";
        return run;
    }
    const fs::path dir = made;
    fs::create_directories(dir / "fb");
    const fs::path log = dir / "child.log";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    EnvSettings settings = privateFolders(dir / "child");
    // The player's files go into those folders, where the log is read back.
    settings.insert(settings.end(), {{"KESTRIN_PLAYER_DIR", std::nullopt}, {"KESTRIN_LOG_FILE", std::nullopt}});
    fs::path playerLog;
    {
        // The log path is worked out from the environment, so the child's settings are put on this
        // process just for the call and taken off again at the end of the block.
        ScopedEnv env;
        env.set(settings);
        playerLog = vornLogFile();
    }
    settings.insert(settings.end(), {
                                        {"WAYLAND_DISPLAY", std::nullopt},
                                        {"WAYLAND_SOCKET", std::nullopt},
                                        {"SDL_VIDEODRIVER", "x11"},
                                        {"SDL_AUDIODRIVER", "dummy"},
                                        {"DBUS_SESSION_BUS_ADDRESS", kNoSessionBus},
                                        {"ASAN_OPTIONS", "detect_leaks=0"},
                                        {"KESTRIN_XVFB_FBDIR", (dir / "fb").string()},
                                    });
    settings.insert(settings.end(), how.environment.begin(), how.environment.end());
    // The order is xvfb-run, then timeout, then env, then the binary. The limit thus covers the
    // child and not the server's start, and its status comes back through the wrapper. With a
    // limit of 60 the middle part reads "timeout -k 10 60", which kills a child still alive ten
    // seconds after the stop signal.
    const std::string command = "'" + xvfbRun + "' -a -s '-screen 0 1280x1024x24 -nolisten tcp " +
                                (how.reset == XvfbReset::Never ? "-noreset " : "") + how.serverOptions + " -fbdir " +
                                (dir / "fb").string() + "' " +
                                (how.limit.count() > 0 ? "timeout -k 10 " + std::to_string(how.limit.count()) + " " : "") +
                                "env " + envCommandWords(settings) + "'" + self +
                                "' --gtest_also_run_disabled_tests --gtest_filter='" + filter + "' > '" +
                                log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), {});
    // A child that reached no play keeps its log as the start copy.
    run.playerLog = readFileBytes(playerLog);
    if (run.playerLog.empty()) run.playerLog = readFileBytes(vornStartLogFile(playerLog));
    // With an error code the removal does not throw, so a failed clean-up cannot lose the results.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    // GoogleTest's banner is the proof that the child ran. Without it the whole output goes into
    // the reason; with it, whatever was printed earlier is cut off.
    const std::size_t first = output.find("[==========] Running");
    if (first == std::string::npos) {
        run.skipReason = "no display server could be started (xvfb-run status " + std::to_string(status) + "):\n" +
                         output;
        return run;
    }
    run.started = true;
    // The value is a wait status, not an exit code: 256 means exit status 1.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.succeeded = run.exitStatus == 0;
    run.output = output.substr(first);
    return run;
}

}  // namespace kestrin::test
