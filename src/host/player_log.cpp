// Player log: console copy through stream buffers, rotation, the run's
// record and notices.
#include "host/player_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <streambuf>
#include <utility>

#include "host/files.h"
#include "host/log_once.h"
#include "host/player_paths.h"
#include "host/system.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// The record keeps what the launcher's Failure page can show, and no more.
constexpr std::size_t kRecordedLines = 12;
constexpr std::size_t kRecordedErrorLines = 4;
constexpr std::size_t kRecordedLineBytes = 4096;

class Tee;

// What the copying buffers, the side lines and the installed log share. It
// lives as long as the process: a thread may still hold a copying buffer it
// took from a console stream before the log was removed.
struct LogHub {
    std::mutex mutex;
    bool installed = false;
    int file = -1;            // the log file, -1 when none is written
    bool fileFailed = false;  // a write failed: later lines skip the file
    fs::path localAppData;
    fs::path profile;
    std::streambuf* savedOut = nullptr;
    std::streambuf* savedErr = nullptr;
    std::deque<std::string> lines;
    std::deque<std::string> errorLines;
    bool logKept = false;
    std::unique_ptr<Tee> out;
    std::unique_ptr<Tee> err;
};

LogHub& hub() {
    static LogHub* const state = new LogHub;
    return *state;
}

// A line as the record keeps it: without its line end, cut on a character
// boundary when it is very long.
std::string recordedLine(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.size() > kRecordedLineBytes) {
        std::size_t end = kRecordedLineBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    return std::string(text);
}

void remember(std::deque<std::string>& ring, std::string line, std::size_t size) {
    ring.push_back(std::move(line));
    while (ring.size() > size) ring.pop_front();
}

// One line (or, at the end, an unfinished one) into the file and the record.
// The caller holds the hub's lock.
void takeLine(LogHub& state, std::string_view text, bool error, bool side) {
    if (state.file >= 0 && !state.fileFailed) {
        try {
            std::string masked(text);
            replacePath(masked, state.localAppData, "%LOCALAPPDATA%");
            replacePath(masked, state.profile, "%USERPROFILE%");
            if (!writeAll(state.file, masked)) state.fileFailed = true;
        } catch (...) {
            // The line is lost for the file only.
        }
    }
    try {
        std::string line = recordedLine(text);
        if (error && !side) remember(state.errorLines, line, kRecordedErrorLines);
        remember(state.lines, std::move(line), kRecordedLines);
    } catch (...) {
    }
}

// Copies every complete line written to a console stream into the log. It
// keeps no put area, so each write reaches xsputn or overflow at once. Once
// the log is removed it only passes writes on to the console.
class Tee : public std::streambuf {
public:
    explicit Tee(bool error) : error_(error) {}

    // The unfinished line, taken at the log's end. The caller holds the lock.
    std::string takePending() { return std::exchange(pending_, std::string()); }
    const std::string& pending() const { return pending_; }

protected:
    int sync() override {
        LogHub& state = hub();
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (std::streambuf* console = consoleOf(state)) console->pubsync();
        return 0;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        LogHub& state = hub();
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (std::streambuf* console = consoleOf(state)) console->sputn(s, n);
        if (n <= 0) return 0;
        if (!state.installed) return n;
        const std::size_t size = static_cast<std::size_t>(n);
        std::size_t pos = 0;
        while (pos < size) {
            const void* found = std::memchr(s + pos, '\n', size - pos);
            const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - s) + 1 : size;
            pending_.append(s + pos, end - pos);
            pos = end;
            if (found) takeLine(state, takePending(), error_, false);
        }
        return n;
    }

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return 0;
        }
        const char byte = traits_type::to_char_type(c);
        xsputn(&byte, 1);
        return c;
    }

private:
    std::streambuf* consoleOf(const LogHub& state) const { return error_ ? state.savedErr : state.savedOut; }

    bool error_;
    std::string pending_;
};

// A lock of this process's own on a file: flock locks belong to the open
// file, so a second open in this process sees it as another run would.
bool lockedByAnother(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    int result;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const bool held = result != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

}  // namespace

struct VornPlayerLog::Impl {
    bool mine = false;

    Impl() {
        LogHub& state = hub();
        bool opened = false;
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            if (!state.out) state.out = std::make_unique<Tee>(false);
            if (!state.err) state.err = std::make_unique<Tee>(true);
            // One log at a time: a stream already going through a copying
            // buffer would copy into itself.
            if (state.installed || std::cout.rdbuf() == state.out.get() || std::cerr.rdbuf() == state.err.get()) {
                return;
            }
            state.lines.clear();
            state.errorLines.clear();
            state.fileFailed = false;
            state.file = -1;
            try {
                state.file = vornOpenLog();
            } catch (...) {
            }
            if (state.file >= 0) {
                try {
                    state.localAppData = vornWindowsAppData(true);
                    state.profile = vornProfileFolder();
                } catch (...) {
                    // The log stays as it was opened: empty.
                    ::close(state.file);
                    state.file = -1;
                }
            }
            state.logKept = state.file >= 0;
            opened = state.file >= 0;
            state.savedOut = std::cout.rdbuf();
            state.savedErr = std::cerr.rdbuf();
            std::cout.rdbuf(state.out.get());
            std::cerr.rdbuf(state.err.get());
            state.installed = true;
            mine = true;
        }
        if (!opened) return;
        diagnosticNoticeSink = noticeToLog;
        try {
            std::tm local{};
            vornLocalTime(local, static_cast<long long>(std::time(nullptr)));
            std::cout << "date: " << std::put_time(&local, "%Y-%m-%d %H:%M:%S") << '\n';
        } catch (...) {
        }
    }

    ~Impl() {
        if (!mine) return;
        diagnosticNoticeSink = nullptr;
        LogHub& state = hub();
        const std::lock_guard<std::mutex> lock(state.mutex);
        std::cout.rdbuf(state.savedOut);
        std::cerr.rdbuf(state.savedErr);
        // The unfinished lines end the log, the error stream's first.
        for (Tee* tee : {state.err.get(), state.out.get()}) {
            const std::string rest = tee->takePending();
            if (!rest.empty()) takeLine(state, rest, tee == state.err.get(), false);
        }
        if (state.file >= 0) ::close(state.file);
        state.file = -1;
        state.installed = false;
    }

    VornRunRecord record() const {
        VornRunRecord result;
        if (!mine) return result;
        LogHub& state = hub();
        const std::lock_guard<std::mutex> lock(state.mutex);
        result.lines.assign(state.lines.begin(), state.lines.end());
        result.errorLines.assign(state.errorLines.begin(), state.errorLines.end());
        for (Tee* tee : {state.err.get(), state.out.get()}) {
            if (tee->pending().empty()) continue;
            result.lines.push_back(recordedLine(tee->pending()));
            if (tee == state.err.get()) result.errorLines.push_back(result.lines.back());
        }
        result.logKept = state.logKept;
        return result;
    }
};

VornPlayerLog::VornPlayerLog() : impl_(std::make_unique<Impl>()) {}

VornPlayerLog::~VornPlayerLog() = default;

VornRunRecord VornPlayerLog::record() const { return impl_->record(); }

fs::path vornPreviousLogFile(const fs::path& log) {
    fs::path name = log.stem();
    name += "-previous";
    name += log.extension();
    return log.parent_path() / name;
}

int vornOpenLog() {
    const fs::path log = vornLogFile();
    const fs::path folder = log.parent_path();
    if (folder.empty()) {
        throw fs::filesystem_error("cannot create the log folder", log,
                                   std::make_error_code(std::errc::invalid_argument));
    }
    vornCreateFolders(folder, "Create log folder");
    struct stat st {};
    if (::lstat(log.c_str(), &st) == 0) {
        // A link is not followed, nor a folder or anything else written.
        if (!S_ISREG(st.st_mode)) return -1;
        // Another run still writes there: its log stays where it is.
        if (lockedByAnother(log)) return -1;
        if (::rename(log.c_str(), vornPreviousLogFile(log).c_str()) != 0) return -1;
    } else if (errno != ENOENT) {
        return -1;
    }
    const int descriptor = createExclusive(log);
    if (descriptor < 0) return -1;
    // Held until the descriptor closes at the run's end (or the process's).
    ::flock(descriptor, LOCK_EX | LOCK_NB);
    return descriptor;
}

// Notices are side lines: a notice is never what a failed run gave as its
// cause.
void noticeToLog(const std::string& text) {
    vornLogOnce("Notice: " + text, [](const std::string& line) { vornLogSideLine(line + "\n"); });
}

void vornLogSideLine(std::string_view line) {
    LogHub& state = hub();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.installed) {
        if (state.savedErr) state.savedErr->sputn(line.data(), static_cast<std::streamsize>(line.size()));
        takeLine(state, line, true, true);
        return;
    }
    // No log: the console stream's own buffer, never a copying one, whose
    // lock is held here.
    std::streambuf* console = std::cerr.rdbuf();
    if (console == state.err.get() || console == state.out.get()) console = state.savedErr;
    if (console) {
        console->sputn(line.data(), static_cast<std::streamsize>(line.size()));
        console->pubsync();
    }
}

}  // namespace kestrin
