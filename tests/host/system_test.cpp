// Host services: error texts, the out-of-space test, the version line and
// the hangup and quit signals passed on as SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <stdexcept>

#include "host/system.h"
#include "support/host/scoped_signal.h"

namespace kestrin {
namespace {

TEST(HostErrorMessage, namesOperationCodeAndText) {
    EXPECT_EQ(hostErrorMessage("Open save", ENOENT),
              "Open save failed (system error 2: No such file or directory)");
}

// The cause travels as the failure's value: its message, which may name any
// folder, is never read.
TEST(HostSystemFailure, carriesItsErrorAsAValueWhateverTheMessageSays) {
    const HostSystemFailure full("Write save /srv/a", ENOSPC);
    EXPECT_STREQ(full.what(), "Write save /srv/a failed (system error 28: No space left on device)");
    EXPECT_EQ(hostSystemError(full), ENOSPC);
    EXPECT_TRUE(vornIsOutOfSpace(full));
    EXPECT_TRUE(vornIsOutOfSpace(HostSystemFailure("Flush save", EDQUOT)));
    EXPECT_FALSE(vornIsOutOfSpace(HostSystemFailure("Write save", EACCES)));
    // A folder named like a full disk changes nothing.
    const HostSystemFailure named("Open /srv/saves (system error 28: No space left on device)", EACCES);
    EXPECT_EQ(hostSystemError(named), EACCES);
    EXPECT_FALSE(vornIsOutOfSpace(named));
    // Messages alone carry no cause, however they read.
    EXPECT_FALSE(vornIsOutOfSpace(std::runtime_error(hostErrorMessage("Write save", ENOSPC))));
    EXPECT_EQ(hostSystemError(std::runtime_error(hostErrorMessage("Write save", EROFS))), std::nullopt);
    EXPECT_EQ(hostErrorText(EACCES), "Permission denied");
}

TEST(OsVersion, readsKernelRelease) {
    const struct {
        const char* release;
        const char* text;
    } cases[] = {
        {"6.1.0-18-amd64", "6.1 (build 0)"},
        {"5.10.123-generic", "5.10 (build 123)"},
        {"10.0", "10.0 (build 0)"},
        {"4.19-rc1", "4.19 (build 0)"},
        {"6", "unknown"},
        {"", "unknown"},
        {"abc", "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(osVersionFromRelease(c.release), c.text) << c.release;
    }
    EXPECT_NE(windowsVersion(), "");
}

TEST(VornLocalTime, convertsSecondsPast2038) {
    // 2100-03-01 12:00:00 UTC: every zone (UTC-12 to UTC+14) keeps it in March.
    std::tm out{};
    vornLocalTime(out, 4107585600LL);
    EXPECT_EQ(out.tm_year, 200);
    EXPECT_EQ(out.tm_mon, 2);
    std::tm epoch{};
    vornLocalTime(epoch, 0);
    EXPECT_TRUE(epoch.tm_year == 69 || epoch.tm_year == 70) << epoch.tm_year;
}

TEST(HostLocalTime, fieldsAreInRange) {
    const HostLocalTime now = hostLocalTime();
    EXPECT_GE(now.year, 1970);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
}

volatile sig_atomic_t terminateTaken = 0;

// The three signals as the test found them afterwards; SIGTERM meanwhile
// counted by a handler standing for the event loop's.
class HostCloseSignals : public ::testing::Test {
protected:
    HostCloseSignals() {
        struct sigaction counting {};
        counting.sa_handler = [](int) { terminateTaken = terminateTaken + 1; };
        sigemptyset(&counting.sa_mask);
        sigaction(SIGTERM, &counting, nullptr);
    }

    const test::ScopedSignalDisposition hangup{SIGHUP};
    const test::ScopedSignalDisposition quit{SIGQUIT};
    const test::ScopedSignalDisposition terminate{SIGTERM};
};

// A hangup or a quit reaches whatever SIGTERM does then, and is remembered
// until forgotten.
TEST_F(HostCloseSignals, hangupAndQuitArePassedOnAsTerminate) {
    // As a terminal starts the program, whatever the test run was started with.
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    hostTakeHangupAsTerminate();
    hostCloseSignal(true);
    for (const int signal : {SIGHUP, SIGQUIT}) {
        terminateTaken = 0;
        ::raise(signal);
        EXPECT_EQ(terminateTaken, 1) << signal;
        EXPECT_EQ(hostCloseSignal(), signal);
        EXPECT_EQ(hostCloseSignal(true), signal);
        EXPECT_EQ(hostCloseSignal(), 0);
    }
    EXPECT_EQ(hostCloseSignalLine(SIGHUP),
              "Kestrin closes on SIGHUP (the terminal it was started from closed), as when its window is closed.");
    EXPECT_EQ(hostCloseSignalLine(SIGQUIT), "Kestrin closes on SIGQUIT, as when its window is closed.");
}

// Started under nohup, the program keeps ignoring the hangup: closing the
// terminal does not close the game. A signal left at its default is taken.
TEST_F(HostCloseSignals, aSignalTheProcessWasStartedIgnoringStaysIgnored) {
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGQUIT, SIG_DFL);
    hostTakeHangupAsTerminate();
    hostCloseSignal(true);
    EXPECT_EQ(test::signalDisposition(SIGHUP).sa_handler, SIG_IGN);
    terminateTaken = 0;
    ::raise(SIGHUP);
    EXPECT_EQ(terminateTaken, 0);
    EXPECT_EQ(hostCloseSignal(), 0);
    EXPECT_NE(test::signalDisposition(SIGQUIT).sa_handler, SIG_DFL);
    ::raise(SIGQUIT);
    EXPECT_EQ(terminateTaken, 1);
    EXPECT_EQ(hostCloseSignal(true), SIGQUIT);
}

}  // namespace
}  // namespace kestrin
