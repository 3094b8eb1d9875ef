// The launcher's run of the game as a process of its own, and the pipe
// through which the run tells where its log is and what it recorded.
#include "host/run_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <iterator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "host/files.h"

extern char** environ;

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// The pipe's descriptor in the run the launcher starts.
constexpr int kChildChannel = 3;
// Every descriptor of the parent's own is moved at least this high before
// the fork, so the run's 0 to 3 can be set without closing one of them.
constexpr int kHighDescriptor = 10;

std::mutex channelMutex;
int channel = -1;

std::string escaped(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (const char c : value) {
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '\n') {
            text += "\\n";
        } else {
            text += c;
        }
    }
    return text;
}

std::string unescaped(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
            text += value[i] == 'n' ? '\n' : value[i];
        } else {
            text += value[i];
        }
    }
    return text;
}

std::optional<int> descriptorNumber(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    long value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || value > 1000000) return std::nullopt;
        value = value * 10 + (*c - '0');
    }
    return static_cast<int>(value);
}

// The pid a close signal reaching the launcher is passed on to.
std::atomic<pid_t> forwardTo{0};
std::atomic<bool> passedOnAny{false};
static_assert(std::atomic<pid_t>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

void passOn(int signal) {
    const int saved = errno;
    const pid_t child = forwardTo.load();
    // SIGINT as it is (a terminal's Ctrl+C), everything else as a close.
    if (child > 0) {
        ::kill(child, signal == SIGINT ? SIGINT : SIGTERM);
        passedOnAny.store(true);
    }
    errno = saved;
}

// Keeps the launcher's dispositions of the close signals and passes them on
// to the run while it lives.
class PassedOnSignals {
public:
    explicit PassedOnSignals(pid_t child) {
        passedOnAny.store(false);
        forwardTo.store(child);
        struct sigaction action {};
        action.sa_handler = passOn;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &saved_[i]);
    }
    ~PassedOnSignals() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
        forwardTo.store(0);
    }
    bool any() const { return passedOnAny.load(); }
    PassedOnSignals(const PassedOnSignals&) = delete;
    PassedOnSignals& operator=(const PassedOnSignals&) = delete;

private:
    // SIGHUP and SIGQUIT reach SIGTERM through the program's own choice for
    // them, or stay ignored where the starter ignored them.
    static constexpr int kSignals[] = {SIGTERM, SIGINT};
    struct sigaction saved_[std::size(kSignals)] {};
};

// A descriptor moved above the standard ones, close-on-exec.
int high(int descriptor) {
    if (descriptor < 0) return -1;
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, kHighDescriptor);
    ::close(descriptor);
    return moved;
}

struct Pipe {
    int read = -1;
    int write = -1;

    bool open() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        read = high(ends[0]);
        write = high(ends[1]);
        return read >= 0 && write >= 0;
    }
    void closeRead() { closeEnd(read); }
    void closeWrite() { closeEnd(write); }
    static void closeEnd(int& end) {
        if (end >= 0) ::close(end);
        end = -1;
    }
};

// Splits what a stream of the run writes into lines for the kept record.
struct StreamLines {
    bool error = false;
    std::string pending;

    void take(std::string_view bytes, VornRunLines& lines) {
        std::size_t start = 0;
        for (std::size_t end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n', start)) {
            pending.append(bytes.substr(start, end + 1 - start));
            lines.add(pending, error);
            pending.clear();
            start = end + 1;
        }
        pending.append(bytes.substr(start));
    }
};

// What the run said through the pipe.
struct ChannelRecord {
    std::string pending;
    fs::path log;
    VornRunRecord record;
    bool complete = false;

    void take(std::string_view bytes) {
        pending.append(bytes);
        std::size_t start = 0;
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            line(std::string_view(pending).substr(start, end - start));
            start = end + 1;
        }
        pending.erase(0, start);
    }

    void line(std::string_view text) {
        const std::size_t space = text.find(' ');
        const std::string_view kind = text.substr(0, space);
        const std::string value = space == std::string_view::npos ? std::string() : unescaped(text.substr(space + 1));
        if (kind == "log") {
            log = value;
        } else if (kind == "error") {
            record.errorLines.push_back(value);
        } else if (kind == "line") {
            record.lines.push_back(value);
        } else if (kind == "kept") {
            record.logKept = value == "1";
        } else if (kind == "end") {
            complete = true;
        }
    }
};

// A descriptor that becomes readable when the process ends; -1 where the
// system has none (then the loop looks every 200 ms).
int processDescriptor(pid_t process) {
#ifdef SYS_pidfd_open
    const long descriptor = ::syscall(SYS_pidfd_open, process, 0);
    if (descriptor >= 0) {
        ::fcntl(static_cast<int>(descriptor), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(descriptor);
    }
#endif
    static_cast<void>(process);
    return -1;
}

}  // namespace

bool vornOpenRunChannel() {
    static std::once_flag once;
    static bool opened = false;
    std::call_once(once, [] {
        const std::optional<int> descriptor = descriptorNumber(std::getenv(kVornRunRecordVariable));
        if (!descriptor) return;
        ::unsetenv(kVornRunRecordVariable);
        struct stat st {};
        if (::fstat(*descriptor, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
        ::fcntl(*descriptor, F_SETFD, FD_CLOEXEC);
        // Line by line, as a terminal would take it: the launcher keeps
        // what the run wrote up to the moment it may die.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        const std::lock_guard<std::mutex> lock(channelMutex);
        channel = *descriptor;
        opened = true;
    });
    return opened;
}

void vornSendRunEvent(std::string_view kind, std::string_view value) {
    const std::lock_guard<std::mutex> lock(channelMutex);
    if (channel < 0) return;
    std::string line(kind);
    line += ' ';
    line += escaped(value);
    line += '\n';
    writeAll(channel, line);
}

void vornSendRunRecord(const VornRunRecord& record) {
    std::string text;
    for (const std::string& line : record.errorLines) text += "error " + escaped(line) + "\n";
    for (const std::string& line : record.lines) text += "line " + escaped(line) + "\n";
    text += record.logKept ? "kept 1\n" : "kept 0\n";
    if (record.logKept) text += "log " + escaped(record.logFile.string()) + "\n";
    text += "end\n";
    const std::lock_guard<std::mutex> lock(channelMutex);
    if (channel >= 0) writeAll(channel, text);
}

std::string vornStoppedOnSignalText(int signal) {
    const char* abbreviation = ::sigabbrev_np(signal);
    const char* description = ::sigdescr_np(signal);
    std::string text = "The game stopped on signal " + std::to_string(signal);
    if (abbreviation != nullptr) {
        text += std::string(" (SIG") + abbreviation;
        if (description != nullptr) text += std::string(", ") + description;
        text += ")";
    }
    return text + ".";
}

void vornAppendToLog(const fs::path& log, std::string_view line) {
    if (log.empty()) return;
    int descriptor;
    do {
        descriptor = ::open(log.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return;
    struct stat st {};
    if (::fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode)) writeAll(descriptor, line);
    ::close(descriptor);
}

VornChildRun vornRunAsChild(const std::vector<std::string>& arguments) {
    VornChildRun run;
    if (arguments.empty()) return run;
    Pipe out, err, records, execed;
    const auto closeAll = [&] {
        for (Pipe* pipe : {&out, &err, &records, &execed}) {
            pipe->closeRead();
            pipe->closeWrite();
        }
    };
    if (!out.open() || !err.open() || !records.open() || !execed.open()) {
        closeAll();
        return run;
    }
    // Everything the fork's child needs, made before it: it may only make
    // async-signal-safe calls until it runs the program.
    std::vector<std::string> texts = arguments;
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    const std::string variable = std::string(kVornRunRecordVariable) + "=";
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, variable.c_str(), variable.size()) != 0) environment.emplace_back(*entry);
    }
    environment.push_back(variable + std::to_string(kChildChannel));
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    // The program by its own path, so the run is named as the program is in
    // the system's process lists; /proc/self/exe where that path no longer
    // holds this program (replaced or removed since it started).
    std::string program = "/proc/self/exe";
    {
        std::vector<char> path(PATH_MAX);
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
        struct stat running {};
        struct stat named {};
        if (length > 0) {
            const std::string found(path.data(), static_cast<std::size_t>(length));
            if (::stat("/proc/self/exe", &running) == 0 && ::stat(found.c_str(), &named) == 0 &&
                running.st_dev == named.st_dev && running.st_ino == named.st_ino) {
                program = found;
            }
        }
    }

    const pid_t child = ::fork();
    if (child < 0) {
        closeAll();
        return run;
    }
    if (child == 0) {
        ::dup2(out.write, STDOUT_FILENO);
        ::dup2(err.write, STDERR_FILENO);
        ::dup2(records.write, kChildChannel);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
#ifdef SYS_close_range
        // Nothing of the launcher's own reaches the run, whatever forgot
        // its close-on-exec flag.
        ::syscall(SYS_close_range, kChildChannel + 1, ~0U, 4 /* CLOSE_RANGE_CLOEXEC */);
#endif
        ::execve(program.c_str(), argv.data(), envp.data());
        const int code = errno;
        [[maybe_unused]] const ssize_t told = ::write(execed.write, &code, sizeof code);
        ::_exit(127);
    }
    out.closeWrite();
    err.closeWrite();
    records.closeWrite();
    execed.closeWrite();
    int code = 0;
    ssize_t got;
    do {
        got = ::read(execed.read, &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    execed.closeRead();
    int status = 0;
    if (got > 0) {
        // The program could not be run again: nothing ran.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        closeAll();
        return run;
    }
    run.started = true;

    const PassedOnSignals passedOn(child);
    const int ended = processDescriptor(child);
    VornRunLines kept;
    StreamLines outLines;
    StreamLines errLines{true, {}};
    ChannelRecord told;
    bool exited = false;
    const auto drain = [&](int& descriptor, int console, StreamLines* lines) {
        char buffer[4096];
        const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
        if (n > 0) {
            const std::string_view bytes(buffer, static_cast<std::size_t>(n));
            if (lines != nullptr) {
                writeAll(console, bytes);
                lines->take(bytes, kept);
            } else {
                told.take(bytes);
            }
            return;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        Pipe::closeEnd(descriptor);
    };
    while (out.read >= 0 || err.read >= 0 || records.read >= 0) {
        if (!exited && ::waitpid(child, &status, WNOHANG) == child) exited = true;
        pollfd fds[4] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {records.read, POLLIN, 0},
                         {exited ? -1 : ended, POLLIN, 0}};
        // Once the run has ended, only what its pipes still hold is read: a
        // process it left behind may keep them open.
        const int timeout = exited ? 0 : (ended >= 0 ? -1 : 200);
        const int ready = ::poll(fds, 4, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0 && exited) break;
        if (fds[0].revents != 0) drain(out.read, STDOUT_FILENO, &outLines);
        if (fds[1].revents != 0) drain(err.read, STDERR_FILENO, &errLines);
        if (fds[2].revents != 0) drain(records.read, -1, nullptr);
    }
    if (!exited) {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (ended >= 0) ::close(ended);
    closeAll();
    run.closePassedOn = passedOn.any();

    if (told.complete) {
        run.record = told.record;
    } else {
        kept.fill(run.record, errLines.pending, outLines.pending);
        run.record.logKept = !told.log.empty();
    }
    run.record.logFile = run.record.logKept ? told.log : fs::path();
    if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
        run.record.signal = run.signal;
        const std::string stopped = vornStoppedOnSignalText(run.signal);
        run.record.errorLines.push_back(stopped);
        run.record.lines.push_back(stopped);
        writeAll(STDERR_FILENO, stopped + "\n");
        vornAppendToLog(run.record.logFile, stopped + "\n");
    } else {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    return run;
}

}  // namespace kestrin
