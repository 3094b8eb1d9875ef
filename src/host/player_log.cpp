// Player log: console copy through stream buffers, the start copy and its
// promotion to the log when play begins, the run's record and notices.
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

#include "host/file_lock.h"
#include "host/files.h"
#include "host/log_once.h"
#include "host/player_paths.h"
#include "host/run_channel.h"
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
    fs::path filePath;        // where the open file lies now: the start copy, then the log
    fs::path logPath;         // the log that the start copy becomes once play begins
    bool playBegun = false;
    fs::path localAppData;
    fs::path profile;
    std::streambuf* savedOut = nullptr;
    std::streambuf* savedErr = nullptr;
    VornRunLines record;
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
        state.record.add(text, error, side);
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
// Where the file system grants no locks, no run can hold one: the file is
// taken as free (and the run says once that no lock keeps copies apart).
bool lockedByAnother(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    const VornLockResult result = vornTryLock(descriptor, LOCK_EX);
    if (result == VornLockResult::NoLocks) vornNoteNoLocks(file.parent_path());
    ::close(descriptor);
    return result == VornLockResult::Busy;
}

// "<path> is a folder, not a file", "<path> is a symbolic link", as the
// small files' refusals say it.
std::string notAFile(const fs::path& path, const struct stat& st) {
    SmallFile odd;
    odd.fault = S_ISLNK(st.st_mode) ? SmallFileFault::Link : SmallFileFault::NotRegular;
    odd.type = static_cast<std::uint32_t>(st.st_mode & S_IFMT);
    return path.string() + " " + vornSmallFileFaultText(odd, 0);
}

std::string systemCause(int code) { return "(system error " + std::to_string(code) + ": " + hostErrorText(code) + ")"; }

// Moves the log to its previous copy and the start copy to the log; empty
// when done, else why the start copy stays. The caller holds the hub's lock.
std::string promote(const fs::path& start, const fs::path& log) {
    struct stat st {};
    if (::lstat(log.c_str(), &st) == 0) {
        // A link is not followed, nor a folder or anything else replaced.
        if (!S_ISREG(st.st_mode)) return notAFile(log, st);
        // Another run still writes there: its log stays where it is.
        if (lockedByAnother(log)) return "another run of Kestrin still writes " + log.string();
        const fs::path previous = vornPreviousLogFile(log);
        if (::rename(log.c_str(), previous.c_str()) != 0) {
            return log.string() + " cannot become " + previous.string() + " " + systemCause(errno);
        }
    } else if (errno != ENOENT) {
        return log.string() + " cannot be inspected " + systemCause(errno);
    }
    // Never over whatever took the log's place meanwhile.
    if (::renameat2(AT_FDCWD, start.c_str(), AT_FDCWD, log.c_str(), RENAME_NOREPLACE) == 0) return {};
    int code = errno;
    if (code == EINVAL || code == ENOSYS) {
        // A file system that cannot refuse to replace: looked at first.
        if (::lstat(log.c_str(), &st) == 0) return log.string() + " appeared meanwhile";
        if (::rename(start.c_str(), log.c_str()) == 0) return {};
        code = errno;
    }
    return start.string() + " cannot become " + log.string() + " " + systemCause(code);
}

}  // namespace

struct VornPlayerLog::Impl {
    bool mine = false;

    Impl() {
        LogHub& state = hub();
        bool opened = false;
        std::string whyNone;
        fs::path file;
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            if (!state.out) state.out = std::make_unique<Tee>(false);
            if (!state.err) state.err = std::make_unique<Tee>(true);
            // One log at a time: a stream already going through a copying
            // buffer would copy into itself.
            if (state.installed || std::cout.rdbuf() == state.out.get() || std::cerr.rdbuf() == state.err.get()) {
                return;
            }
            state.record.clear();
            state.fileFailed = false;
            state.file = -1;
            state.filePath.clear();
            state.logPath.clear();
            state.playBegun = false;
            VornLogOpening opening;
            try {
                state.logPath = vornLogFile();
                opening = vornOpenLog();
            } catch (const std::exception& failure) {
                opening.whyNone = failure.what();
            }
            state.file = opening.descriptor;
            whyNone = opening.whyNone;
            if (state.file >= 0) {
                try {
                    state.localAppData = vornWindowsAppData(true);
                    state.profile = vornProfileFolder();
                    state.filePath = opening.file;
                } catch (const std::exception& failure) {
                    // The log stays as it was opened: empty.
                    ::close(state.file);
                    state.file = -1;
                    whyNone = failure.what();
                }
            }
            state.logKept = state.file >= 0;
            opened = state.file >= 0;
            file = state.filePath;
            state.savedOut = std::cout.rdbuf();
            state.savedErr = std::cerr.rdbuf();
            std::cout.rdbuf(state.out.get());
            std::cerr.rdbuf(state.err.get());
            state.installed = true;
            mine = true;
        }
        if (!opened) {
            // Said, and the record has it, but never as the run's cause.
            if (!whyNone.empty()) vornLogSideLine("No log is kept for this run: " + whyNone + ".\n");
            return;
        }
        diagnosticNoticeSink = noticeToLog;
        try {
            std::tm local{};
            vornLocalTime(local, static_cast<long long>(std::time(nullptr)));
            std::cout << "date: " << std::put_time(&local, "%Y-%m-%d %H:%M:%S") << '\n';
        } catch (...) {
        }
        vornSendRunEvent("log", file.string());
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
        state.record.fill(result, state.err->pending(), state.out->pending());
        result.logKept = state.logKept;
        if (state.logKept) result.logFile = state.filePath;
        return result;
    }
};

VornPlayerLog::VornPlayerLog() : impl_(std::make_unique<Impl>()) {}

VornPlayerLog::~VornPlayerLog() = default;

VornRunRecord VornPlayerLog::record() const { return impl_->record(); }

namespace {

fs::path besideLog(const fs::path& log, const char* suffix) {
    fs::path name = log.stem();
    name += suffix;
    name += log.extension();
    return log.parent_path() / name;
}

}  // namespace

fs::path vornPreviousLogFile(const fs::path& log) { return besideLog(log, "-previous"); }

fs::path vornStartLogFile(const fs::path& log) { return besideLog(log, "-start"); }

VornLogOpening vornOpenLog() {
    const fs::path log = vornLogFile();
    const fs::path folder = log.parent_path();
    if (folder.empty()) {
        throw fs::filesystem_error("cannot create the log folder", log,
                                   std::make_error_code(std::errc::invalid_argument));
    }
    vornCreateFolders(folder, "Create log folder");
    VornLogOpening opening;
    opening.file = vornStartLogFile(log);
    const fs::path& start = opening.file;
    struct stat st {};
    if (::lstat(start.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            opening.whyNone = notAFile(start, st);
            return opening;
        }
        // A start of another run that still lives keeps its copy.
        if (lockedByAnother(start)) {
            opening.whyNone = "another run of Kestrin still writes " + start.string();
            return opening;
        }
        if (::unlink(start.c_str()) != 0 && errno != ENOENT) {
            opening.whyNone = start.string() + " cannot be replaced " + systemCause(errno);
            return opening;
        }
    } else if (errno != ENOENT) {
        opening.whyNone = start.string() + " cannot be inspected " + systemCause(errno);
        return opening;
    }
    const int descriptor = createExclusive(start);
    if (descriptor < 0) {
        opening.whyNone = start.string() + " cannot be created " + systemCause(errno);
        return opening;
    }
    // Held until the descriptor closes at the run's end (or the process's),
    // whatever the file's name by then.
    if (vornTryLock(descriptor, LOCK_EX) == VornLockResult::NoLocks) vornNoteNoLocks(folder);
    opening.descriptor = descriptor;
    return opening;
}

void vornLogPlayBegins() {
    LogHub& state = hub();
    std::string stays;
    fs::path now;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.installed || state.file < 0 || state.playBegun) return;
        state.playBegun = true;
        try {
            stays = promote(state.filePath, state.logPath);
            if (stays.empty()) state.filePath = state.logPath;
        } catch (const std::exception& failure) {
            stays = failure.what();
        }
        now = state.filePath;
    }
    // Outside the lock, which the copying buffers take.
    if (!stays.empty()) vornLogSideLine("This run's log stays " + now.string() + ": " + stays + ".\n");
    vornSendRunEvent("log", now.string());
}

std::string vornLogFileNote() {
    fs::path log;
    try {
        log = vornLogFile();
    } catch (const std::exception&) {
        return {};
    }
    const fs::path start = vornStartLogFile(log);
    struct stat st {};
    if (::lstat(start.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return " (no log is kept: " + notAFile(start, st) + ")";
    if (::lstat(log.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const std::string odd = notAFile(log, st).substr(log.string().size() + 1);
        return " (" + odd + ": each run's log stays " + start.string() + ")";
    }
    return {};
}

void VornRunLines::add(std::string_view text, bool error, bool side) {
    std::string line = recordedLine(text);
    if (error && !side) remember(errorLines_, line, kRecordedErrorLines);
    remember(lines_, std::move(line), kRecordedLines);
}

void VornRunLines::clear() {
    lines_.clear();
    errorLines_.clear();
}

void VornRunLines::fill(VornRunRecord& record, std::string_view unfinishedError,
                        std::string_view unfinishedOutput) const {
    record.lines.assign(lines_.begin(), lines_.end());
    record.errorLines.assign(errorLines_.begin(), errorLines_.end());
    if (!unfinishedError.empty()) {
        record.lines.push_back(recordedLine(unfinishedError));
        record.errorLines.push_back(record.lines.back());
    }
    if (!unfinishedOutput.empty()) record.lines.push_back(recordedLine(unfinishedOutput));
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
