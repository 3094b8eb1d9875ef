// Player log: the start copy and its rotation into the log once play
// begins, starts that end before play leaving the played runs' logs alone,
// the date line, the exact console copy with masking, once-only notices, the
// cases in which no log is written or the log stays its start copy (and say
// so), a live run's log left alone, the run's record, the modes written, and
// lines from other threads while logs come and go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "host/file_lock.h"
#include "host/player_log.h"
#include "host/player_paths.h"
#include "support/host/no_locks.h"
#include "support/host/odd_files.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::PlayerEnvironment;
using test::readFileBytes;
using test::writeFileBytes;

// Stands in for the console so that the tests see what reaches it.
class PlayerLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldOut_ = std::cout.rdbuf(console_.rdbuf());
        oldErr_ = std::cerr.rdbuf(consoleErr_.rdbuf());
    }
    void TearDown() override {
        std::cout.rdbuf(oldOut_);
        std::cerr.rdbuf(oldErr_);
    }
    fs::path logFile() const { return env_.userFolder() / "logs" / "kestrin.log"; }
    fs::path startFile() const { return env_.userFolder() / "logs" / "kestrin-start.log"; }
    fs::path previousFile() const { return env_.userFolder() / "logs" / "kestrin-previous.log"; }

    PlayerEnvironment env_;
    std::ostringstream console_;
    std::ostringstream consoleErr_;
    std::streambuf* oldOut_ = nullptr;
    std::streambuf* oldErr_ = nullptr;
};

// The date line is "date: YYYY-MM-DD hh:mm:ss\n"; returns the rest of the log.
std::string afterDateLine(const std::string& log) {
    EXPECT_EQ(log.substr(0, 6), "date: ");
    const std::size_t end = log.find('\n');
    EXPECT_EQ(end, 25u);
    const std::string stamp = log.substr(6, 19);
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const char c = stamp[i];
        if (i == 4 || i == 7) {
            EXPECT_EQ(c, '-');
        } else if (i == 10) {
            EXPECT_EQ(c, ' ');
        } else if (i == 13 || i == 16) {
            EXPECT_EQ(c, ':');
        } else {
            EXPECT_TRUE(c >= '0' && c <= '9') << stamp;
        }
    }
    return end == std::string::npos ? "" : log.substr(end + 1);
}

TEST_F(PlayerLogTest, firstRunCopiesConsoleExactlyAndMasks) {
    const std::string data = env_.data().string();
    {
        VornPlayerLog log;
        EXPECT_EQ(diagnosticNoticeSink, &noticeToLog);
        vornLogPlayBegins();
        std::cout << "plain line\n";
        std::cerr << "error at " << data << "/Kestrin/Saves\n";
        std::cout << "home " << env_.home().string() << "/x\r\n";
        std::cout << "two\nlines\n" << std::flush;
        std::cout.put('c');
        std::cout << "hars without end";
    }
    EXPECT_EQ(diagnosticNoticeSink, nullptr);
    EXPECT_FALSE(fs::exists(previousFile()));
    EXPECT_FALSE(fs::exists(startFile()));
    const std::string rest = afterDateLine(readFileBytes(logFile()));
    EXPECT_EQ(rest,
              "plain line\n"
              "error at %LOCALAPPDATA%/Kestrin/Saves\n"
              "home %USERPROFILE%/x\r\n"
              "two\nlines\n"
              "chars without end");
    // The console itself sees the real paths and the date line.
    EXPECT_EQ(afterDateLine(console_.str()),
              "plain line\nhome " + env_.home().string() + "/x\r\ntwo\nlines\nchars without end");
    EXPECT_EQ(consoleErr_.str(), "error at " + data + "/Kestrin/Saves\n");
}

TEST_F(PlayerLogTest, unfinishedLinesOfBothStreamsEndTheLogErrorFirst) {
    {
        VornPlayerLog log;
        std::cout << "out tail";
        std::cerr << "err tail";
    }
    EXPECT_EQ(afterDateLine(readFileBytes(startFile())), "err tailout tail");
}

TEST_F(PlayerLogTest, secondRunKeepsOnePreviousCopyOncePlayBegins) {
    writeFileBytes(logFile(), "run one\n");
    writeFileBytes(previousFile(), "run zero\n");
    {
        VornPlayerLog log;
        std::cout << "before the game is found\n";
        // Until then the logs of the runs before stay as they are.
        EXPECT_EQ(readFileBytes(logFile()), "run one\n");
        EXPECT_EQ(log.record().logFile, startFile());
        vornLogPlayBegins();
        vornLogPlayBegins();
        std::cout << "run two\n";
        EXPECT_EQ(log.record().logFile, logFile());
    }
    EXPECT_EQ(readFileBytes(previousFile()), "run one\n");
    EXPECT_EQ(afterDateLine(readFileBytes(logFile())), "before the game is found\nrun two\n");
    EXPECT_FALSE(fs::exists(startFile()));
    // Without a log, the step does nothing.
    vornLogPlayBegins();
    EXPECT_EQ(readFileBytes(previousFile()), "run one\n");
}

// A mistyped folder, again and again: the starts that never found a game
// leave the logs of the last two runs that did, the last start kept apart.
TEST_F(PlayerLogTest, startsThatEndBeforePlayLeaveTheLogsOfPlayedRuns) {
    for (const char* played : {"played one\n", "played two\n"}) {
        VornPlayerLog log;
        vornLogPlayBegins();
        std::cout << played;
    }
    for (const char* start : {"No Vorn installation found: /mistyped\n", "No Vorn installation found: /again\n"}) {
        VornPlayerLog log;
        std::cerr << start;
    }
    EXPECT_EQ(afterDateLine(readFileBytes(logFile())), "played two\n");
    EXPECT_EQ(afterDateLine(readFileBytes(previousFile())), "played one\n");
    EXPECT_EQ(afterDateLine(readFileBytes(startFile())), "No Vorn installation found: /again\n");
    // The next run that reaches play takes its start along.
    {
        VornPlayerLog log;
        vornLogPlayBegins();
    }
    EXPECT_EQ(afterDateLine(readFileBytes(previousFile())), "played two\n");
    EXPECT_FALSE(fs::exists(startFile()));
}

TEST_F(PlayerLogTest, logWithoutExtensionRotatesToStemPrevious) {
    const fs::path log = env_.root() / "logs" / "run";
    env_.env().set("KESTRIN_LOG_FILE", log.string());
    writeFileBytes(log, "before\n");
    {
        VornPlayerLog playerLog;
        EXPECT_EQ(playerLog.record().logFile, env_.root() / "logs" / "run-start");
        vornLogPlayBegins();
    }
    EXPECT_EQ(readFileBytes(env_.root() / "logs" / "run-previous"), "before\n");
    EXPECT_EQ(afterDateLine(readFileBytes(log)), "");
    EXPECT_EQ(vornPreviousLogFile("/a/kestrin.log"), fs::path("/a/kestrin-previous.log"));
    EXPECT_EQ(vornStartLogFile("/a/kestrin.log"), fs::path("/a/kestrin-start.log"));
}

TEST_F(PlayerLogTest, noticesAppearOncePerDistinctText) {
    {
        VornPlayerLog log;
        diagnosticNoticeSink("Music device 5: not supported yet (log test)");
        diagnosticNoticeSink("Music device 5: not supported yet (log test)");
        diagnosticNoticeSink("Digital device 9: not supported yet (log test)");
    }
    EXPECT_EQ(afterDateLine(readFileBytes(startFile())),
              "Notice: Music device 5: not supported yet (log test)\n"
              "Notice: Digital device 9: not supported yet (log test)\n");
    EXPECT_EQ(consoleErr_.str(),
              "Notice: Music device 5: not supported yet (log test)\n"
              "Notice: Digital device 9: not supported yet (log test)\n");
    // The memory outlives the log: a later run in the same process stays quiet.
    {
        VornPlayerLog log;
        diagnosticNoticeSink("Music device 5: not supported yet (log test)");
    }
    EXPECT_EQ(afterDateLine(readFileBytes(startFile())), "");
}

// A folder, a FIFO or a link (never followed) where the log goes: the run
// keeps its log as the start copy, the thing at the log's path stays, and
// the run says so, as the report does.
TEST_F(PlayerLogTest, theLogPathAsNoFileKeepsTheRunsLogAsItsStartCopyAndSaysSo) {
    for (const test::OddFile kind : {test::OddFile::Folder, test::OddFile::Fifo, test::OddFile::DanglingLink}) {
        SCOPED_TRACE(static_cast<int>(kind));
        test::makeOddFile(logFile(), kind);
        const std::string odd = test::oddFileFault(kind, 0);
        EXPECT_EQ(vornLogFileNote(), " (" + odd + ": each run's log stays " + startFile().string() + ")");
        consoleErr_.str("");
        VornRunRecord record;
        {
            VornPlayerLog log;
            vornLogPlayBegins();
            std::cerr << "why it failed\n";
            record = log.record();
        }
        const std::string said = "This run's log stays " + startFile().string() + ": " + logFile().string() + " " + odd + ".";
        EXPECT_EQ(consoleErr_.str(), said + "\nwhy it failed\n");
        // The file masks the data folder, as in every line.
        EXPECT_EQ(afterDateLine(readFileBytes(startFile())), vornPrivatePaths(said) + "\nwhy it failed\n");
        EXPECT_EQ(fs::symlink_status(logFile()).type(), kind == test::OddFile::Folder  ? fs::file_type::directory
                                                        : kind == test::OddFile::Fifo ? fs::file_type::fifo
                                                                                      : fs::file_type::symlink);
        EXPECT_FALSE(fs::exists(previousFile()));
        // The run's cause stays its own line.
        EXPECT_EQ(record.errorLines, std::vector<std::string>{"why it failed"});
        EXPECT_TRUE(record.logKept);
        EXPECT_EQ(record.logFile, startFile());
        fs::remove_all(logFile());
    }
    EXPECT_FALSE(fs::exists(logFile().parent_path() / "nothing-here"));
}

// The same where the start copy goes: no log at all, said on the error
// stream, never as the cause.
TEST_F(PlayerLogTest, aStartCopyPathThatIsNoFileMeansNoLogAndSaysSo) {
    for (const test::OddFile kind : {test::OddFile::Folder, test::OddFile::Fifo, test::OddFile::LinkToZero}) {
        SCOPED_TRACE(static_cast<int>(kind));
        test::makeOddFile(startFile(), kind);
        const std::string odd = test::oddFileFault(kind, 0);
        EXPECT_EQ(vornLogFileNote(), " (no log is kept: " + startFile().string() + " " + odd + ")");
        consoleErr_.str("");
        VornRunRecord record;
        {
            VornPlayerLog log;
            EXPECT_EQ(diagnosticNoticeSink, nullptr);
            vornLogPlayBegins();
            std::cerr << "why it failed\n";
            record = log.record();
        }
        EXPECT_EQ(consoleErr_.str(),
                  "No log is kept for this run: " + startFile().string() + " " + odd + ".\nwhy it failed\n");
        EXPECT_FALSE(fs::exists(logFile()));
        EXPECT_EQ(record.errorLines, std::vector<std::string>{"why it failed"});
        EXPECT_FALSE(record.logKept);
        EXPECT_EQ(record.logFile, fs::path());
        fs::remove_all(startFile());
    }
    EXPECT_EQ(vornLogFileNote(), "");
}

TEST_F(PlayerLogTest, anOldLogThatCannotBeMovedStaysAndTheRunKeepsItsStartCopy) {
    writeFileBytes(logFile(), "old run\n");
    fs::create_directories(previousFile() / "inside");
    {
        VornPlayerLog log;
        vornLogPlayBegins();
        std::cout << "this run\n";
    }
    EXPECT_EQ(readFileBytes(logFile()), "old run\n");
    const std::string log = afterDateLine(readFileBytes(startFile()));
    EXPECT_TRUE(log.starts_with(vornPrivatePaths("This run's log stays " + startFile().string() + ": " +
                                                 logFile().string() + " cannot become " + previousFile().string() +
                                                 " (system error ")))
        << log;
    EXPECT_TRUE(log.ends_with(").\nthis run\n")) << log;
}

TEST_F(PlayerLogTest, bareLogFileNameMeansNoLog) {
    env_.env().set("KESTRIN_LOG_FILE", "bare.log");
    EXPECT_THROW(vornOpenLog(), fs::filesystem_error);
    {
        VornPlayerLog log;
        std::cout << "console only\n";
    }
    EXPECT_EQ(console_.str(), "console only\n");
    EXPECT_TRUE(consoleErr_.str().starts_with("No log is kept for this run: ")) << consoleErr_.str();
}

TEST_F(PlayerLogTest, unresolvableMaskingFolderLeavesAnEmptyLogWithoutCopy) {
    // The named log opens, but the data folder to mask cannot be found.
    const fs::path log = env_.root() / "named" / "run.log";
    env_.env().set("KESTRIN_LOG_FILE", log.string());
    env_.env().set("XDG_DATA_HOME", std::nullopt);
    env_.env().set("HOME", std::nullopt);
    {
        VornPlayerLog playerLog;
        EXPECT_EQ(diagnosticNoticeSink, nullptr);
        std::cout << "console only\n";
    }
    EXPECT_TRUE(fs::is_regular_file(vornStartLogFile(log)));
    EXPECT_EQ(readFileBytes(vornStartLogFile(log)), "");
    EXPECT_EQ(console_.str(), "console only\n");
}

TEST_F(PlayerLogTest, unresolvablePlayerDirectoryMeansNoLog) {
    env_.env().set("KESTRIN_PLAYER_DIR", "relative");
    {
        VornPlayerLog log;
        std::cerr << "still shown\n";
    }
    EXPECT_EQ(consoleErr_.str(), "No log is kept for this run: KESTRIN_PLAYER_DIR must be absolute.\nstill shown\n");
    EXPECT_FALSE(fs::exists(env_.userFolder()));
}

TEST_F(PlayerLogTest, theLogAndItsFoldersArePrivateWhateverTheUmask) {
    const test::ScopedUmask open(0);
    {
        VornPlayerLog log;
        EXPECT_EQ(test::modeOf(startFile()), 0600u);
        vornLogPlayBegins();
    }
    EXPECT_EQ(test::modeOf(logFile()), 0600u);
    EXPECT_EQ(test::modeOf(logFile().parent_path()), 0700u);
    EXPECT_EQ(test::modeOf(env_.userFolder()), 0700u);
}

// The log of a run that still lives (it holds its log locked) is neither
// moved to the previous copy nor replaced: the later run keeps none.
TEST_F(PlayerLogTest, aLiveRunsLogStaysWhereItIs) {
    {
        VornPlayerLog first;
        vornLogPlayBegins();
        std::cout << "first run\n";
        writeFileBytes(previousFile(), "the true previous run\n");
    }
    // The first run still lives: its lock, as another process holds it.
    const int live = ::open(logFile().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
    const std::string before = readFileBytes(logFile());
    {
        VornPlayerLog second;
        vornLogPlayBegins();
        std::cout << "second run\n";
        EXPECT_EQ(second.record().logFile, startFile());
    }
    ::close(live);
    EXPECT_EQ(readFileBytes(logFile()), before);
    EXPECT_EQ(readFileBytes(previousFile()), "the true previous run\n");
    EXPECT_NE(readFileBytes(startFile()).find(vornPrivatePaths("This run's log stays " + startFile().string() +
                                                               ": another run of Kestrin still writes " +
                                                               logFile().string() + ".\n")),
              std::string::npos);
    // A start of a run that lives is left alone as well.
    const int starting = ::open(startFile().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(starting, 0);
    ASSERT_EQ(::flock(starting, LOCK_EX | LOCK_NB), 0);
    const std::string started = readFileBytes(startFile());
    {
        VornPlayerLog third;
        EXPECT_FALSE(third.record().logKept);
    }
    ::close(starting);
    EXPECT_EQ(readFileBytes(startFile()), started);
    // Once those runs have ended, the next one rotates as ever.
    {
        VornPlayerLog fourth;
        vornLogPlayBegins();
    }
    EXPECT_EQ(readFileBytes(previousFile()), before);
}

// Where the file system grants no locks, the log is kept and moved all the
// same, and the finding is noted for the run's one line.
TEST_F(PlayerLogTest, withoutLocksTheLogIsKeptAsEver) {
    writeFileBytes(logFile(), "run one\n");
    const test::NoLocks none;
    {
        VornPlayerLog log;
        vornLogPlayBegins();
        std::cout << "run two\n";
        EXPECT_TRUE(vornNoLocksNoted());
        EXPECT_TRUE(vornTellNoLocks());
        // The launcher is never shown it as the run's cause.
        EXPECT_TRUE(log.record().errorLines.empty());
    }
    EXPECT_EQ(readFileBytes(previousFile()), "run one\n");
    EXPECT_EQ(afterDateLine(readFileBytes(logFile())),
              "run two\n" + vornPrivatePaths(vornNoLocksText(logFile().parent_path())) + "\n");
}

// The record holds the run's last twelve lines and its last error lines,
// unmasked and without line ends, the unfinished ones too; side lines are
// among the lines but never a cause.
TEST_F(PlayerLogTest, theRecordKeepsTheLastLinesAndTheErrorLinesButNoSideLines) {
    VornRunRecord record;
    {
        VornPlayerLog log;
        for (int i = 1; i <= 20; ++i) std::cout << "out " << i << '\n';
        std::cerr << "Title startup failed: at " << env_.data().string() << "\r\n";
        vornLogSideLine("X error ignored: BadWindow\n");
        std::cerr << std::string(5000, 'e') << '\n';
        diagnosticNoticeSink("Music device 5: not supported yet (record test)");
        std::cout << "unfinished out";
        std::cerr << "unfinished err";
        record = log.record();
    }
    const std::vector<std::string> errors = {"Title startup failed: at " + env_.data().string(), std::string(4096, 'e'),
                                             "unfinished err"};
    EXPECT_EQ(record.errorLines, errors);
    std::vector<std::string> lines;
    for (int i = 13; i <= 20; ++i) lines.push_back("out " + std::to_string(i));
    lines.insert(lines.end(), {errors[0], "X error ignored: BadWindow", errors[1],
                               "Notice: Music device 5: not supported yet (record test)", "unfinished err",
                               "unfinished out"});
    EXPECT_EQ(record.lines, lines);
    EXPECT_TRUE(record.logKept);
    EXPECT_EQ(record.logFile, startFile());
    EXPECT_EQ(record.signal, 0);
    // The file has them all, masked, the side lines among them.
    const std::string log = readFileBytes(startFile());
    EXPECT_NE(log.find("out 1\n"), std::string::npos);
    EXPECT_NE(log.find("Title startup failed: at %LOCALAPPDATA%\r\n"), std::string::npos);
    EXPECT_NE(log.find("X error ignored: BadWindow\n"), std::string::npos);
}

// A console that many threads may write at once, as the process's own is.
class SharedConsole : public std::streambuf {
public:
    std::size_t bytes() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        bytes_ += static_cast<std::size_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++bytes_;
        return c;
    }

private:
    std::mutex mutex_;
    std::size_t bytes_ = 0;
};

// Another thread (the X error guard's, one reading an error back) writes
// while runs start and end: nothing it writes may reach a log that is gone.
// Repeated until a write landing just after a log's end would have shown.
TEST_F(PlayerLogTest, linesFromOtherThreadsWhileLogsComeAndGoReachOnlyALiveLog) {
    SharedConsole console;
    std::cerr.rdbuf(&console);
    std::cout.rdbuf(&console);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            vornLogSideLine("X error ignored: BadWindow in request 4 (X_DestroyWindow), id 0x2a00007\n");
            std::cerr << "another thread's line\n";
        }
    });
    for (int run = 0; run < 300; ++run) {
        VornPlayerLog log;
        vornLogPlayBegins();
        std::cout << "run " << run << '\n';
    }
    stop = true;
    writer.join();
    std::cerr.rdbuf(consoleErr_.rdbuf());
    std::cout.rdbuf(console_.rdbuf());
    EXPECT_GT(console.bytes(), 0u);
    // The last log ends with its run's line and whole lines only.
    const std::string log = readFileBytes(logFile());
    EXPECT_NE(log.find("run 299\n"), std::string::npos);
    EXPECT_EQ(log.back(), '\n');
}

}  // namespace
}  // namespace kestrin
