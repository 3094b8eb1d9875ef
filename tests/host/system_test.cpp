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

TEST(VornIsOutOfSpace, recognisesFullDiskAndQuotaOnly) {
    EXPECT_TRUE(vornIsOutOfSpace(std::runtime_error(hostErrorMessage("Write save", ENOSPC))));
    EXPECT_TRUE(vornIsOutOfSpace(std::runtime_error(hostErrorMessage("Flush save", EDQUOT))));
    EXPECT_FALSE(vornIsOutOfSpace(std::runtime_error(hostErrorMessage("Write save", EACCES))));
    // Another number that merely ends in the same digits is not a full disk.
    EXPECT_FALSE(vornIsOutOfSpace(std::runtime_error("Write failed (system error 128: x)")));
    EXPECT_FALSE(vornIsOutOfSpace(std::runtime_error("disk full")));
}

TEST(HostSystemError, readsTheFirstErrorGivenInTheSystemsOwnWords) {
    EXPECT_EQ(hostSystemError(hostErrorMessage("Write save", EROFS)), EROFS);
    EXPECT_EQ(hostSystemError(hostFolderRefusal("Save parent directory must already exist", "/a", ENOTDIR)), ENOTDIR);
    EXPECT_EQ(hostSystemError(hostErrorMessage("Write save", EIO) + "; " + hostErrorMessage("Close save", EACCES)), EIO);
    // The text after the number must be the system's own for it, so a
    // folder named like one is passed over.
    EXPECT_EQ(hostSystemError("Open /a (system error 13: mine) failed"), std::nullopt);
    EXPECT_EQ(hostSystemError(hostErrorMessage("Open /a (system error 13: mine)", EROFS)), EROFS);
    EXPECT_EQ(hostSystemError("(system error 0: Success)"), std::nullopt);
    EXPECT_EQ(hostSystemError("(system error 99999999999: x)"), std::nullopt);
    EXPECT_EQ(hostSystemError("no error here"), std::nullopt);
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

// A hangup or a quit reaches whatever SIGTERM does then (here a handler
// standing for the event loop's), and is remembered until forgotten.
TEST(HostCloseSignals, hangupAndQuitArePassedOnAsTerminate) {
    const test::ScopedSignalDisposition hangup(SIGHUP);
    const test::ScopedSignalDisposition quit(SIGQUIT);
    const test::ScopedSignalDisposition terminate(SIGTERM);
    struct sigaction counting {};
    counting.sa_handler = [](int) { terminateTaken = terminateTaken + 1; };
    sigemptyset(&counting.sa_mask);
    sigaction(SIGTERM, &counting, nullptr);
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

}  // namespace
}  // namespace kestrin
