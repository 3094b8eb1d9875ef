// Player log: rotation, the date line, the exact console copy with masking,
// once-only notices, the cases in which no log is written, a live run's log
// left alone, the run's record, the modes written, and lines from other
// threads while logs come and go.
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

#include "host/player_log.h"
#include "host/player_paths.h"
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
        std::cout << "plain line\n";
        std::cerr << "error at " << data << "/Kestrin/Saves\n";
        std::cout << "home " << env_.home().string() << "/x\r\n";
        std::cout << "two\nlines\n" << std::flush;
        std::cout.put('c');
        std::cout << "hars without end";
    }
    EXPECT_EQ(diagnosticNoticeSink, nullptr);
    EXPECT_FALSE(fs::exists(env_.userFolder() / "logs" / "kestrin-previous.log"));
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
    EXPECT_EQ(afterDateLine(readFileBytes(logFile())), "err tailout tail");
}

TEST_F(PlayerLogTest, secondRunKeepsOnePreviousCopy) {
    writeFileBytes(logFile(), "run one\n");
    writeFileBytes(env_.userFolder() / "logs" / "kestrin-previous.log", "run zero\n");
    {
        VornPlayerLog log;
        std::cout << "run two\n";
    }
    EXPECT_EQ(readFileBytes(env_.userFolder() / "logs" / "kestrin-previous.log"), "run one\n");
    EXPECT_EQ(afterDateLine(readFileBytes(logFile())), "run two\n");
}

TEST_F(PlayerLogTest, logWithoutExtensionRotatesToStemPrevious) {
    const fs::path log = env_.root() / "logs" / "run";
    env_.env().set("KESTRIN_LOG_FILE", log.string());
    writeFileBytes(log, "before\n");
    { VornPlayerLog playerLog; }
    EXPECT_EQ(readFileBytes(env_.root() / "logs" / "run-previous"), "before\n");
    EXPECT_EQ(afterDateLine(readFileBytes(log)), "");
    EXPECT_EQ(vornPreviousLogFile("/a/kestrin.log"), fs::path("/a/kestrin-previous.log"));
}

TEST_F(PlayerLogTest, noticesAppearOncePerDistinctText) {
    {
        VornPlayerLog log;
        diagnosticNoticeSink("Music device 5: not supported yet (log test)");
        diagnosticNoticeSink("Music device 5: not supported yet (log test)");
        diagnosticNoticeSink("Digital device 9: not supported yet (log test)");
    }
    EXPECT_EQ(afterDateLine(readFileBytes(logFile())),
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
    EXPECT_EQ(afterDateLine(readFileBytes(logFile())), "");
}

TEST_F(PlayerLogTest, folderAtLogPathMeansNoLog) {
    fs::create_directories(logFile());
    {
        VornPlayerLog log;
        EXPECT_EQ(diagnosticNoticeSink, nullptr);
        std::cout << "console only\n";
    }
    EXPECT_TRUE(fs::is_directory(logFile()));
    EXPECT_EQ(console_.str(), "console only\n");
}

TEST_F(PlayerLogTest, oldLogThatCannotBeMovedStaysAndNoLogIsWritten) {
    writeFileBytes(logFile(), "old run\n");
    fs::create_directories(env_.userFolder() / "logs" / "kestrin-previous.log" / "inside");
    {
        VornPlayerLog log;
        EXPECT_EQ(diagnosticNoticeSink, nullptr);
        std::cout << "console only\n";
    }
    EXPECT_EQ(readFileBytes(logFile()), "old run\n");
    EXPECT_EQ(console_.str(), "console only\n");
}

TEST_F(PlayerLogTest, bareLogFileNameMeansNoLog) {
    env_.env().set("KESTRIN_LOG_FILE", "bare.log");
    EXPECT_THROW(vornOpenLog(), fs::filesystem_error);
    {
        VornPlayerLog log;
        std::cout << "console only\n";
    }
    EXPECT_EQ(console_.str(), "console only\n");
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
    EXPECT_TRUE(fs::is_regular_file(log));
    EXPECT_EQ(readFileBytes(log), "");
    EXPECT_EQ(console_.str(), "console only\n");
}

TEST_F(PlayerLogTest, unresolvablePlayerDirectoryMeansNoLog) {
    env_.env().set("KESTRIN_PLAYER_DIR", "relative");
    {
        VornPlayerLog log;
        std::cerr << "still shown\n";
    }
    EXPECT_EQ(consoleErr_.str(), "still shown\n");
    EXPECT_FALSE(fs::exists(env_.userFolder()));
}

TEST_F(PlayerLogTest, theLogAndItsFoldersArePrivateWhateverTheUmask) {
    const test::ScopedUmask open(0);
    { VornPlayerLog log; }
    EXPECT_EQ(test::modeOf(logFile()), 0600u);
    EXPECT_EQ(test::modeOf(logFile().parent_path()), 0700u);
    EXPECT_EQ(test::modeOf(env_.userFolder()), 0700u);
}

// A link at the log's path is never followed, also when it points nowhere:
// no file is made at its target, and the run's lines are still recorded.
TEST_F(PlayerLogTest, aLinkAtTheLogPathIsNotFollowed) {
    for (const test::OddFile kind : {test::OddFile::DanglingLink, test::OddFile::LinkToZero}) {
        test::makeOddFile(logFile(), kind);
        VornRunRecord record;
        {
            VornPlayerLog log;
            EXPECT_EQ(diagnosticNoticeSink, nullptr);
            std::cerr << "why it failed\n";
            record = log.record();
        }
        EXPECT_FALSE(fs::exists(logFile().parent_path() / "nothing-here"));
        EXPECT_TRUE(fs::is_symlink(logFile()));
        EXPECT_FALSE(fs::exists(vornPreviousLogFile(logFile())));
        EXPECT_EQ(record, (VornRunRecord{{"why it failed"}, {"why it failed"}, false}));
    }
}

// The log of a run that still lives (it holds its log locked) is neither
// moved to the previous copy nor replaced: the later run keeps none.
TEST_F(PlayerLogTest, aLiveRunsLogStaysWhereItIs) {
    {
        VornPlayerLog first;
        std::cout << "first run\n";
        writeFileBytes(vornPreviousLogFile(logFile()), "the true previous run\n");
    }
    // The first run still lives: its lock, as another process holds it.
    const int live = ::open(logFile().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
    const std::string before = readFileBytes(logFile());
    {
        VornPlayerLog second;
        EXPECT_EQ(diagnosticNoticeSink, nullptr);
        std::cout << "second run\n";
        EXPECT_FALSE(second.record().logKept);
    }
    ::close(live);
    EXPECT_EQ(readFileBytes(logFile()), before);
    EXPECT_EQ(readFileBytes(vornPreviousLogFile(logFile())), "the true previous run\n");
    // Once that run has ended, the next one rotates as ever.
    { VornPlayerLog third; }
    EXPECT_EQ(readFileBytes(vornPreviousLogFile(logFile())), before);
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
    // The file has them all, masked, the side lines among them.
    const std::string log = readFileBytes(logFile());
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
