// Child processes with captured output streams.
#include "support/app/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/host/scoped_env.h"

namespace kestrin::test {

namespace fs = std::filesystem;

namespace {

// What would lead a child to the files, display or sound of the machine the
// tests run on: a folder variable outside the temporary folder, a display
// that may be a desktop's with no driver asked for, no sound driver asked
// for, a session bus. Empty when the child's environment is its own.
std::string sharedWithTheMachine() {
    std::string found;
    const auto variable = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value ? value : "";
    };
    std::error_code error;
    const fs::path temp = fs::weakly_canonical(fs::temp_directory_path(error), error);
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const fs::path value = variable(name);
        // Programs pass over a relative XDG folder.
        if (value.empty() || value.is_relative()) continue;
        const fs::path inside = fs::weakly_canonical(value, error).lexically_relative(temp);
        if (inside.empty() || *inside.begin() == "..") found += std::string(name) + "=" + value.string() + "\n";
    }
    if (variable("SDL_VIDEODRIVER").empty()) {
        // SDL looks for a display on its own: only an absent one may be named.
        for (const char* name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) {
            if (!variable(name).empty()) found += std::string(name) + "=" + variable(name) + "\n";
        }
        const std::string display = variable("DISPLAY");
        if (!display.empty() && (display[0] != ':' ||
                                 fs::exists("/tmp/.X11-unix/X" + display.substr(1, display.find('.') - 1)))) {
            found += "DISPLAY=" + display + "\n";
        }
    }
    if (variable("SDL_AUDIODRIVER").empty()) found += "SDL_AUDIODRIVER unset\n";
    if (variable("DBUS_SESSION_BUS_ADDRESS") != kNoSessionBus) {
        found += "DBUS_SESSION_BUS_ADDRESS=" + variable("DBUS_SESSION_BUS_ADDRESS") + "\n";
    }
    return found;
}

// In a child between fork and exec: the signals the program makes its own
// choice for (a broken pipe, the terminal's hang-up and quit, interrupt and
// terminate) as a terminal leaves them, delivered and not ignored, whatever
// the test process was started with: an ignored signal stays ignored across
// exec, so a suite started under nohup would hand its children an ignored
// SIGHUP, which the program by its own rule leaves ignored.
void defaultSignals() {
    sigset_t chosen;
    sigemptyset(&chosen);
    for (const int signal : {SIGPIPE, SIGHUP, SIGQUIT, SIGINT, SIGTERM}) {
        ::signal(signal, SIG_DFL);
        sigaddset(&chosen, signal);
    }
    sigprocmask(SIG_UNBLOCK, &chosen, nullptr);
}

// A test's child sees folders, a display and sound of its own.
void expectOwnEnvironment(const fs::path& program) {
    const std::string shared = sharedWithTheMachine();
    EXPECT_EQ(shared, "") << program.filename().string()
                          << " would run with the machine's own files, display or sound:\n"
                          << shared << "(set a test::PlayerEnvironment, and the drivers or test::NoDisplay)";
}


// Runs the child with its standard streams on pipes and reads them to their
// end; without `readOutput` the output pipe's reading end is closed before
// the child starts, so its every write there fails.
ProcessResult runChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::string& name, const std::filesystem::path& folder, bool readOutput) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (!readOutput) close(outPipe[0]);
    if (pipe(errPipe) != 0) {
        if (readOutput) close(outPipe[0]);
        close(outPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    expectOwnEnvironment(program);
    std::vector<std::string> texts;
    texts.push_back(name.empty() ? program.string() : name);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        if (readOutput) close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        defaultSignals();
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);

    ProcessResult result;
    // poll passes over an entry whose descriptor is negative.
    pollfd fds[2] = {{readOutput ? outPipe[0] : -1, POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = readOutput ? 2 : 1;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::string& name, const std::filesystem::path& folder) {
    return runChild(program, arguments, name, folder, true);
}

ProcessResult runWithUnreadOutput(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                  const std::string& name) {
    return runChild(program, arguments, name, {}, false);
}

BackgroundProcess::BackgroundProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const std::string& name, const std::filesystem::path& outputFile,
                                     const std::filesystem::path& errorFile) {
    expectOwnEnvironment(program);
    std::vector<std::string> texts;
    texts.push_back(name.empty() ? program.string() : name);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
        throw std::runtime_error("cannot create " + outputFile.string());
    }
    int error = output;
    if (!errorFile.empty()) {
        error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (error < 0) {
            close(output);
            throw std::runtime_error("cannot create " + errorFile.string());
        }
    }
    // Closed by the exec: until then the child is still a copy of this
    // process, with its signal handlers (which catches() must not see).
    int execed[2];
    if (pipe2(execed, O_CLOEXEC) != 0) {
        close(output);
        if (error != output) {
            close(error);
        }
        throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ < 0) {
        close(output);
        if (error != output) {
            close(error);
        }
        close(execed[0]);
        close(execed[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        dup2(output, STDOUT_FILENO);
        dup2(error, STDERR_FILENO);
        defaultSignals();
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(output);
    if (error != output) {
        close(error);
    }
    close(execed[1]);
    char ignored;
    while (read(execed[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    close(execed[0]);
}

BackgroundProcess::~BackgroundProcess() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitFor(std::chrono::seconds(10));
    }
}

bool BackgroundProcess::running() { return !waitFor(std::chrono::milliseconds(0)); }

void BackgroundProcess::terminate() {
    if (running()) {
        kill(pid_, SIGTERM);
    }
}

bool BackgroundProcess::catches(int signal) {
    if (!running()) {
        return false;
    }
    // The "SigCgt:" line holds the caught signals as a hexadecimal mask,
    // signal n at bit n - 1.
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const std::uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
            return ((mask >> (signal - 1)) & 1U) != 0;
        }
    }
    return false;
}

std::optional<std::uint64_t> mainThreadTurnsOf(pid_t process) {
    const std::string task = "/proc/" + std::to_string(process) + "/task/" + std::to_string(process);
    std::optional<std::uint64_t> waits;
    std::ifstream status(task + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) waits = std::stoull(line.substr(24));
    }
    // Fields 14 and 15 of "stat", user and system time in clock ticks, come
    // after the name, which may hold spaces and parentheses of its own.
    std::ifstream statFile(task + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    const std::size_t name = stat.rfind(')');
    if (!waits || name == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(name + 1));
    std::string field;
    std::uint64_t ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index) {
        if (index >= 14) ticks += std::stoull(field);
    }
    const std::uint64_t milliseconds = ticks * 1000 / static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
    return *waits + milliseconds / 200;
}

bool processGetsOn(pid_t process, std::uint64_t turns, std::chrono::milliseconds limit) {
    const std::optional<std::uint64_t> start = mainThreadTurnsOf(process);
    if (!start) return false;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::optional<std::uint64_t> now = mainThreadTurnsOf(process);
        if (!now) return false;
        if (*now - *start >= turns) return true;
    }
    return false;
}

std::optional<std::uint64_t> BackgroundProcess::mainThreadTurns() {
    if (!running()) return std::nullopt;
    return mainThreadTurnsOf(pid_);
}

bool BackgroundProcess::getsOn(std::uint64_t turns, std::chrono::milliseconds limit) {
    if (!running()) return false;
    return processGetsOn(pid_, turns, limit);
}

std::optional<int> BackgroundProcess::waitFor(std::chrono::milliseconds timeout) {
    if (status_ || pid_ <= 0) {
        return status_;
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (done < 0 && errno != EINTR) {
            status_ = -1;
            return status_;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace kestrin::test
