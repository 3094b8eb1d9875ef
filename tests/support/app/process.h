// Runs a program as a child process and collects what it wrote and how it
// ended, for tests of the command line. The child inherits the test's
// environment, so set variables (support/host ScopedEnv) before running it:
// its own folders (PlayerEnvironment), and its display and sound (SDL's
// dummy drivers, test::NoDisplay, or the virtual X server of
// runChildrenUnderXvfb), never the desktop's of the machine the tests run on.
// It does not inherit what the test process made of the broken-pipe signal:
// each child starts with the signal's default, as from a shell.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::test {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// argv[0] is `name` when given, else `program`. `folder`: working folder of
// the child when not empty.
ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::string& name = "", const std::filesystem::path& folder = {});

// Runs a program as runProcess does, but with its standard output a pipe
// whose reading end is already closed, as when the program that read it has
// ended: every write to it fails. `out` stays empty.
ProcessResult runWithUnreadOutput(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                  const std::string& name = "");

// A program started in the background with both output streams written to a
// file, or the error stream to a file of its own when `errorFile` is given.
// At destruction a child still running is killed (by its own process id) and
// reaped.
class BackgroundProcess {
public:
    BackgroundProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::string& name, const std::filesystem::path& outputFile,
                      const std::filesystem::path& errorFile = {});
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // The exit status (128 + signal when killed) once the child has ended,
    // waiting at most `timeout`; none while it still runs.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    bool running();
    // Asks a running child to end (SIGTERM), as the desktop does when it
    // closes a program; nothing when it has already ended.
    void terminate();
    // Whether the running child has installed a handler for `signal` (as
    // the system reports it); false once it has ended.
    bool catches(int signal);
    // The child's process id, by which the windows it opened are found.
    pid_t pid() const { return pid_; }
    // A count of the turns the child's main thread has taken: how often it
    // blocked of its own accord (voluntary context switches, as the system
    // counts them), plus one for every 200 ms of processor time it used. A
    // frame loop ends each turn in a wait, or, when it is behind its
    // deadlines, spends processor time on every turn (far less than 200 ms
    // even in a sanitized build); either way this grows only as the child
    // gets on with its work, however busy the machine, and tells a starved
    // child from one at rest. None once the child has ended.
    std::optional<std::uint64_t> mainThreadTurns();
    // Waits until the main thread has taken `turns` more turns: whatever
    // reached the child before has been taken in by then. False when the
    // child ended or made no such progress within `limit`.
    bool getsOn(std::uint64_t turns, std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// BackgroundProcess::mainThreadTurns and getsOn for any process of this
// user's, such as one a started program started in its turn; none, false,
// once it has ended.
std::optional<std::uint64_t> mainThreadTurnsOf(pid_t process);
bool processGetsOn(pid_t process, std::uint64_t turns, std::chrono::milliseconds limit);

// How many times `part` stands in `text` (what a run wrote), counting
// occurrences that do not overlap.
std::size_t occurrences(const std::string& text, const std::string& part);

}  // namespace kestrin::test
