// Player log: rotation, the date line, the exact console copy with masking,
// once-only notices and the cases in which no log is written.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "host/player_log.h"
#include "host/player_paths.h"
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
    std::ofstream file;
    EXPECT_THROW(vornOpenLog(file), fs::filesystem_error);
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

}  // namespace
}  // namespace kestrin
