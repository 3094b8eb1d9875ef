// Host services of the operating system that the player environment and the
// writers above it need: error texts, the failure of a system call that
// carries its error number as a value, the out-of-space test, the local time
// with milliseconds, the local-time conversion of the log, the
// operating-system version line and the program's broken-pipe choice. Lowest
// area; only the C++ and POSIX libraries.
#pragma once

#include <ctime>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace kestrin {

// "<operation> failed (system error N: <text>)" for an errno value.
std::string hostErrorMessage(const std::string& operation, int error);

// A failure whose cause the system gave: its message (for the log) and the
// errno value as a value, so that a caller tells the cause without reading
// the message, whose paths may say anything.
class HostSystemFailure : public std::runtime_error {
public:
    // The message is hostErrorMessage(operation, error).
    HostSystemFailure(const std::string& operation, int error);
    ~HostSystemFailure() override;

    int error() const noexcept { return error_; }

protected:
    // A failure of a kind of its own, with its whole message; error 0 names
    // no system error.
    HostSystemFailure(int error, const std::string& message);

private:
    int error_;
};

// "<message>: <folder> (system error N: <text>)": a fixed refusal that names
// the folder it concerns and the cause the system gives for it.
std::string hostFolderRefusal(const std::string& message, const std::string& folder, int error);

// True when the failure carries the system error of a full disk or an
// exhausted quota (ENOSPC, EDQUOT) as its value.
bool vornIsOutOfSpace(const std::exception& error);

// The system error a failure carries as its value (a HostSystemFailure or a
// failure derived from it); none for any other exception or error 0. Its
// message is never read.
std::optional<int> hostSystemError(const std::exception& failure);

// The system's text for an errno value ("Permission denied").
std::string hostErrorText(int error);

struct HostLocalTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The machine's local date and time now, with milliseconds.
HostLocalTime hostLocalTime();

// Local broken-down time of 64-bit seconds since 1970-01-01 UTC.
void vornLocalTime(std::tm& out, const long long& seconds);

// The operating-system version as "major.minor (build N)", or "unknown".
// The report that shows it keeps its historical key.
std::string windowsVersion();

// The same text for one kernel release string (N is its third number, 0 when
// it has none); "unknown" when the release does not start with major.minor.
std::string osVersionFromRelease(const std::string& release);

// The program's choice, made once at start-up: a write to a pipe or socket
// whose other end is closed (a display connection the X server dropped as it
// reset) fails with EPIPE, to be handled like any other failed write, instead
// of ending the process silently by the broken-pipe signal. The signal is
// caught by a handler that does nothing rather than ignored, so every program
// started from this one gets the default disposition back at exec, as an
// ignored signal would not.
void hostFailBrokenPipeWrites();

// The program's choice for SIGHUP (the terminal it was started from closed)
// and SIGQUIT, made once at start-up: each is passed on as SIGTERM, which a
// window's event loop takes as a close of the window (the run ends with 0
// and keeps its settings) and which otherwise ends the process as it always
// does. Caught by a handler rather than redirected by the system, so every
// program started from this one gets the default dispositions back at exec.
// A signal the process was started with ignored (nohup) is left ignored.
void hostTakeHangupAsTerminate();

// The last signal passed on as SIGTERM so far (SIGHUP or SIGQUIT), 0 when
// none was; forget clears it.
int hostCloseSignal(bool forget = false);

// "Kestrin closes on SIGHUP (the terminal it was started from closed), as
// when its window is closed." and the like, for the log.
std::string hostCloseSignalLine(int signal);

}  // namespace kestrin
