// error, warning, unknownKeyError and their hooks. `error` ends the process,
// so its cases run as death tests; a log watcher that prints what it receives
// makes the delivered text visible to the death-test matcher.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "common/system.h"

namespace {

struct LoggedMessage {
	LogMessageType::Type type;
	int level;
	uint32 channels;
	// Held as a std::string so that the text is copied and does not depend on the watcher's
	// pointer staying valid.
	std::string message;
};

// Global because a watcher is a plain function and has no object to record into. SetUp empties it
// for each test.
std::vector<LoggedMessage> g_deliveries;

void recordingWatcher(LogMessageType::Type type, int level, uint32 channels, const char *message) {
	g_deliveries.push_back({type, level, channels, message});
}

// Writes "[type]message" to stderr so the death-test regex can check it.
void printTypeAndMessage(LogMessageType::Type type, int, uint32, const char *message) {
	std::fprintf(stderr, "[%d]%s", (int)type, message);
}

class FatalTest : public ::testing::Test {
protected:
	// The hooks are process-wide, so they are cleared before each test as well as after it. A hook
	// left behind elsewhere cannot change the results here.
	void SetUp() override {
		g_deliveries.clear();
		Common::setLogWatcher(nullptr);
		Common::setErrorHandler(nullptr);
		Common::setErrorOutputFormatter(nullptr);
	}
	void TearDown() override {
		Common::setLogWatcher(nullptr);
		Common::setErrorHandler(nullptr);
		Common::setErrorOutputFormatter(nullptr);
	}
};

TEST_F(FatalTest, errorWithoutHooksEndsSilentlyWithStatusOne) {
	// A host would receive the message and could print it, so the silent case needs g_system to be
	// null.
	ASSERT_EQ(g_system, nullptr);
	EXPECT_EXIT(error("x=%d", 5), ::testing::ExitedWithCode(1), "^$");
}

TEST_F(FatalTest, errorDeliversFormattedTextToWatcherAsTypeOne) {
	EXPECT_EXIT(
		{
			Common::setLogWatcher(printTypeAndMessage);
			error("x=%d", 5);
		},
		::testing::ExitedWithCode(1), "^\\[1\\]x=5!\n$");
}

// The 1021 characters, the two of the mark "!\n" and a terminator make 1024 bytes in all.
TEST_F(FatalTest, longErrorIsCutTo1021CharactersBeforeTheMark) {
	EXPECT_EXIT(
		{
			Common::setLogWatcher(printTypeAndMessage);
			const std::string longText(2000, 'a');
			error("%s", longText.c_str());
		},
		::testing::ExitedWithCode(1), "^\\[1\\]a{1021}!\n$");
}

// Returning true reports the error as dealt with. It affects what the host shows, not whether the
// process ends.
bool handlingHandler(const char *) {
	std::fprintf(stderr, "handled;");
	return true;
}

TEST_F(FatalTest, handledErrorStillEndsTheProcess) {
	EXPECT_EXIT(
		{
			Common::setErrorHandler(handlingHandler);
			error("boom");
		},
		::testing::ExitedWithCode(1), "^handled;$");
}

// The formatter's output may fill its whole buffer; the text is still cut
// so that "!\n" fits.
void fillingFormatter(char *dst, const char *, size_t size) {
	// Fills every byte it is given and writes no terminator, so the caller has to limit the text
	// itself.
	for (size_t i = 0; i < size; ++i)
		dst[i] = 'z';
}

// The watcher receives the formatter's text in place of the original message, and the cut and the
// mark are applied after formatting.
TEST_F(FatalTest, formatterOutputIsBoundedAndMarked) {
	EXPECT_EXIT(
		{
			Common::setErrorOutputFormatter(fillingFormatter);
			Common::setLogWatcher(printTypeAndMessage);
			error("ignored");
		},
		::testing::ExitedWithCode(1), "^\\[1\\]z{1021}!\n$");
}

// The watcher gets the text without the "WARNING: " prefix and closing mark that a host receives.
TEST_F(FatalTest, warningDeliversTheBareMessageAndContinues) {
	Common::setLogWatcher(recordingWatcher);
	warning("low %s", "memory");
	ASSERT_EQ(g_deliveries.size(), 1u);
	EXPECT_EQ(g_deliveries[0].type, LogMessageType::kWarning);
	EXPECT_EQ(g_deliveries[0].level, 0);
	EXPECT_EQ(g_deliveries[0].channels, 0u);
	EXPECT_EQ(g_deliveries[0].message, "low memory");
}

// Unlike an error, which is cut at 1021 characters, a warning of 5000 arrives whole.
TEST_F(FatalTest, warningHasNoLengthLimit) {
	Common::setLogWatcher(recordingWatcher);
	const std::string longText(5000, 'w');
	warning("%s", longText.c_str());
	ASSERT_EQ(g_deliveries.size(), 1u);
	EXPECT_EQ(g_deliveries[0].message, longText);
}

TEST_F(FatalTest, getLogWatcherReturnsTheInstalledOne) {
	EXPECT_EQ(Common::getLogWatcher(), nullptr);
	Common::setLogWatcher(recordingWatcher);
	EXPECT_EQ(Common::getLogWatcher(), &recordingWatcher);
}

TEST_F(FatalTest, unknownKeyErrorQuotesTheKeyByItsType) {
	// The generic lambda keeps each key's own type, which decides how it is printed. An unsigned
	// char of 200 must appear as a number, and 4000000000u must not turn negative. The watcher is
	// set inside it, and so in the child process.
	auto run = [](auto key) {
		Common::setLogWatcher(printTypeAndMessage);
		Common::unknownKeyError(key);
	};
	EXPECT_EXIT(run(12), ::testing::ExitedWithCode(1), "^\\[1\\]Unknown key \"12\"!\n$");
	EXPECT_EXIT(run(-7LL), ::testing::ExitedWithCode(1), "^\\[1\\]Unknown key \"-7\"!\n$");
	EXPECT_EXIT(run(4000000000u), ::testing::ExitedWithCode(1), "^\\[1\\]Unknown key \"4000000000\"!\n$");
	EXPECT_EXIT(run((unsigned char)200), ::testing::ExitedWithCode(1), "^\\[1\\]Unknown key \"200\"!\n$");
	EXPECT_EXIT(run((const char *)"door"), ::testing::ExitedWithCode(1), "^\\[1\\]Unknown key \"door\"!\n$");
}

// A host that prints what reaches it, in order, to stderr.
class PrintingSystem : public OSystem {
public:
	// For tests that run in this process. Death tests cannot read it, because the child's memory
	// is lost, and check the printed text instead.
	std::vector<std::string> seen;
	void logMessage(LogMessageType::Type type, const char *message) override {
		std::fprintf(stderr, "log%d:%s", (int)type, message);
		seen.push_back(std::to_string((int)type) + ":" + message);
	}
	void messageBox(LogMessageType::Type type, const char *message) override {
		std::fprintf(stderr, "box%d:%s", (int)type, message);
	}
	void getTimeAndDate(TimeDate &, bool) const override {}
	uint32 getMillis(bool) override { return 0; }
	Common::MutexInternal *createMutex() override { return nullptr; }
	void quit() override { std::fprintf(stderr, "quit;"); }
};

TEST_F(FatalTest, warningReachesTheHostDecorated) {
	PrintingSystem host;
	g_system = &host;
	warning("low %s", "memory");
	// Cleared before the host goes out of scope, so the global does not dangle and other tests
	// still find no host.
	g_system = nullptr;
	EXPECT_EQ(host.seen, std::vector<std::string>{"2:WARNING: low memory!\n"});
}

TEST_F(FatalTest, errorWithAHostLogsShowsAndQuits) {
	// g_system is set within the statement, so the change stays in the child process. The pattern
	// fixes the order: log, message box, quit. This quit returns, yet the process still ends with
	// status 1.
	EXPECT_EXIT(
		{
			static PrintingSystem host;
			g_system = &host;
			error("disk %d", 2);
		},
		::testing::ExitedWithCode(1), "^log1:disk 2!\nbox1:disk 2!\nquit;$");
	// With a handler that returns true the message box is left out, but the message is still
	// logged and the host is still asked to quit.
	EXPECT_EXIT(
		{
			static PrintingSystem host;
			g_system = &host;
			Common::setErrorHandler(handlingHandler);
			error("disk %d", 3);
		},
		::testing::ExitedWithCode(1), "^log1:disk 3!\nhandled;quit;$");
}

} // namespace
