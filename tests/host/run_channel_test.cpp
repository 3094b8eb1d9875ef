// The launcher's run of the game as a process of its own, with this test
// program standing in for the game: its disabled children, run again through
// /proc/self/exe, send their record through the pipe, die of a signal after
// their log was told, or wait for a close the launcher passes on.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "host/run_channel.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// Where the children find what the parent test gave them.
constexpr const char* kChildLog = "KESTRIN_TEST_CHILD_LOG";
constexpr const char* kChildReady = "KESTRIN_TEST_CHILD_READY";

VornRunRecord sentRecord() {
    VornRunRecord record;
    record.errorLines = {"Title startup failed: a\\b", "two\nlines"};
    record.lines = {"out 1", "Title startup failed: a\\b", "two\nlines"};
    record.logKept = true;
    record.logFile = "/logs/kestrin start.log";
    return record;
}

VornChildRun runChild(const char* test) {
    return vornRunAsChild({"test_host", "--gtest_also_run_disabled_tests", std::string("--gtest_filter=") + test});
}

TEST(RunChannelChild, DISABLED_sendsItsRecord) {
    ASSERT_TRUE(vornOpenRunChannel());
    EXPECT_EQ(std::getenv(kVornRunRecordVariable), nullptr);
    std::cout << "out 1" << std::endl;
    std::cerr << "why it failed\n";
    vornSendRunEvent("log", "/logs/kestrin-start.log");
    vornSendRunRecord(sentRecord());
}

TEST(RunChannelChild, DISABLED_diesAfterItsLogWasTold) {
    ASSERT_TRUE(vornOpenRunChannel());
    const char* log = std::getenv(kChildLog);
    ASSERT_NE(log, nullptr);
    vornSendRunEvent("log", log);
    std::cout << "camera step 3" << std::endl;
    std::cerr << "last words\n";
    std::abort();
}

TEST(RunChannelChild, DISABLED_waitsForAClose) {
    const char* ready = std::getenv(kChildReady);
    ASSERT_NE(ready, nullptr);
    test::writeFileBytes(ready, "");
    // SIGTERM as it comes, as a game before its window takes it.
    for (;;) ::pause();
}

// A run that ends as it should: its own record comes back whole, its output
// is passed on to the console as it came.
TEST(RunChannel, aRunsOwnRecordComesBackAndItsOutputIsPassedOn) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const VornChildRun run = runChild("RunChannelChild.DISABLED_sendsItsRecord");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.status, 0) << out << err;
    EXPECT_EQ(run.signal, 0);
    EXPECT_FALSE(run.closePassedOn);
    EXPECT_EQ(run.record, sentRecord());
    EXPECT_NE(out.find("out 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
    EXPECT_EQ(err, "why it failed\n");
}

// A run that dies (the game crashing): told by its signal, with what the
// launcher kept of its lines and a last line that says so, in its log too.
TEST(RunChannel, aRunThatDiesIsToldByItsSignalAndItsLogSaysSo) {
    test::TempFolder folder;
    const fs::path log = folder.path() / "kestrin-start.log";
    test::writeFileBytes(log, "date: 2026-01-01 10:00:00\n");
    test::ScopedEnv env;
    env.set(kChildLog, log.string());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const VornChildRun run = runChild("RunChannelChild.DISABLED_diesAfterItsLogWasTold");
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string stopped = "The game stopped on signal 6 (SIGABRT, Aborted).";
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.signal, SIGABRT);
    EXPECT_EQ(run.record.signal, SIGABRT);
    EXPECT_EQ(run.record.errorLines, (std::vector<std::string>{"last words", stopped}));
    ASSERT_GE(run.record.lines.size(), 3u);
    EXPECT_EQ(run.record.lines.back(), stopped);
    EXPECT_EQ(*(run.record.lines.end() - 3), "camera step 3");
    EXPECT_TRUE(run.record.logKept);
    EXPECT_EQ(run.record.logFile, log);
    EXPECT_EQ(test::readFileBytes(log), "date: 2026-01-01 10:00:00\n" + stopped + "\n");
    EXPECT_EQ(err, "last words\n" + stopped + "\n");
}

// A close that reaches the launcher while the game runs goes on to the game,
// and the launcher keeps what it did with that signal before.
TEST(RunChannel, aCloseReachingTheLauncherIsPassedOnToTheRun) {
    test::TempFolder folder;
    const fs::path ready = folder.path() / "ready";
    test::ScopedEnv env;
    env.set(kChildReady, ready.string());
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    std::thread closer([&] {
        // Generous: a sanitized child starts slowly on a busy machine.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!fs::exists(ready) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(::getpid(), SIGTERM);
    });
    testing::internal::CaptureStdout();
    const VornChildRun run = runChild("RunChannelChild.DISABLED_waitsForAClose");
    testing::internal::GetCapturedStdout();
    closer.join();
    ASSERT_TRUE(fs::exists(ready));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_TRUE(run.closePassedOn);
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(RunChannel, aLogIsAppendedToOnlyWhereItIsAFile) {
    test::TempFolder folder;
    const fs::path file = folder.path() / "log";
    test::writeFileBytes(file, "a\n");
    vornAppendToLog(file, "b\n");
    EXPECT_EQ(test::readFileBytes(file), "a\nb\n");
    fs::create_symlink(file, folder.path() / "link");
    vornAppendToLog(folder.path() / "link", "c\n");
    vornAppendToLog(folder.path() / "missing", "c\n");
    vornAppendToLog({}, "c\n");
    EXPECT_EQ(test::readFileBytes(file), "a\nb\n");
    EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

}  // namespace
}  // namespace kestrin
