// Host services: error texts, local time, the operating-system version and
// the broken-pipe choice.
#include "host/system.h"

#include <signal.h>
#include <sys/utsname.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace kestrin {

namespace {

// "(system error N: <text>)", the cause as every host message gives it.
std::string systemCause(int error) {
    return "(system error " + std::to_string(error) + ": " + hostErrorText(error) + ")";
}

}  // namespace

std::string hostErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may not live in the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

HostSystemFailure::HostSystemFailure(const std::string& operation, int error)
    : std::runtime_error(hostErrorMessage(operation, error)), error_(error) {}

HostSystemFailure::HostSystemFailure(int error, const std::string& message)
    : std::runtime_error(message), error_(error) {}

HostSystemFailure::~HostSystemFailure() = default;

std::optional<int> hostSystemError(const std::exception& failure) {
    const auto* system = dynamic_cast<const HostSystemFailure*>(&failure);
    if (system == nullptr || system->error() == 0) return std::nullopt;
    return system->error();
}

std::string hostErrorMessage(const std::string& operation, int error) {
    return operation + " failed " + systemCause(error);
}

std::string hostFolderRefusal(const std::string& message, const std::string& folder, int error) {
    return message + ": " + folder + " " + systemCause(error);
}

bool vornIsOutOfSpace(const std::exception& error) {
    const std::optional<int> code = hostSystemError(error);
    return code == ENOSPC || code == EDQUOT;
}

HostLocalTime hostLocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    HostLocalTime out;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    out.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return out;
}

void vornLocalTime(std::tm& out, const long long& seconds) {
    const time_t value = static_cast<time_t>(seconds);
    localtime_r(&value, &out);
}

namespace {

// Reads a run of decimal digits; false when there is none or it overflows.
bool readNumber(std::string_view text, std::size_t& pos, unsigned long& value) {
    const std::size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (value > 429496729UL) {
            return false;
        }
        value = value * 10 + static_cast<unsigned long>(text[pos] - '0');
        ++pos;
    }
    return pos > start && value <= 4294967295UL;
}

}  // namespace

std::string osVersionFromRelease(const std::string& release) {
    std::size_t pos = 0;
    unsigned long major = 0, minor = 0, build = 0;
    if (!readNumber(release, pos, major) || pos >= release.size() || release[pos] != '.') {
        return "unknown";
    }
    ++pos;
    if (!readNumber(release, pos, minor)) {
        return "unknown";
    }
    if (pos < release.size() && release[pos] == '.') {
        ++pos;
        if (!readNumber(release, pos, build)) {
            build = 0;
        }
    }
    return std::to_string(major) + "." + std::to_string(minor) + " (build " + std::to_string(build) + ")";
}

std::string windowsVersion() {
    utsname name{};
    if (uname(&name) != 0) {
        return "unknown";
    }
    return osVersionFromRelease(name.release);
}

namespace {

// Set by the handler, on whatever thread the signal reaches, and read by the
// main thread.
std::atomic<int> closeSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

void passOnAsTerminate(int signal) {
    const int saved = errno;
    closeSignal.store(signal);
    // Whatever SIGTERM does now: the event loop's close, or the default end.
    ::raise(SIGTERM);
    errno = saved;
}

}  // namespace

void hostTakeHangupAsTerminate() {
    struct sigaction action {};
    action.sa_handler = passOnAsTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGHUP, SIGQUIT}) {
        // A signal the starter chose to ignore (nohup) stays ignored.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

int hostCloseSignal(bool forget) {
    return forget ? closeSignal.exchange(0) : closeSignal.load();
}

std::string hostCloseSignalLine(int signal) {
    if (signal == SIGHUP) {
        return "Kestrin closes on SIGHUP (the terminal it was started from closed), as when its window is closed.";
    }
    const char* name = signal == SIGQUIT ? "SIGQUIT" : "a signal";
    return std::string("Kestrin closes on ") + name + ", as when its window is closed.";
}

void hostFailBrokenPipeWrites() {
    struct sigaction action {};
    // The write that raised the signal returns EPIPE once the handler is done.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace kestrin
