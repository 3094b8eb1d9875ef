// The host system interface's default behaviour, exercised through the test
// host: mode names, rotation, overlay area, clipboard, autorun start
// settings and the essential-manager check.
#include <gtest/gtest.h>

#include "common/archive.h"
#include "common/fatal.h"
#include "common/rect.h"
#include "common/str-enc.h"
#include "common/system.h"
#include "support/common/memory_archive.h"
#include "support/common/test_system.h"
#include "support/common/warning_capture.h"

#include <string>
#include <vector>

namespace {

using kestrin::test::MemoryArchive;
using kestrin::test::TestSystem;
using kestrin::test::WarningCapture;

// Overriding one overload of setRotationMode hides the others, so the using declaration brings
// back the integer form that the test calls. That form ends up in the override, which records the
// value.
class RecordingSystem : public TestSystem {
public:
	// -1 is not a rotation the test expects, so it would show that the override was never reached.
	int lastRotation = -1;
	Common::RotationMode setRotationMode(Common::RotationMode r) override {
		lastRotation = r;
		return r;
	}
	using OSystem::setRotationMode;
};

// Prints the message without level or prefix, because the death test matches the whole of stderr
// from ^ to $.
void printErrors(LogMessageType::Type, int, uint32, const char *message) {
	fprintf(stderr, "%s", message);
}

TEST(SystemTest, modeNamesRotationAndOverlay) {
	RecordingSystem sys;
	EXPECT_TRUE(sys.setGraphicsMode("NORMAL"));
	EXPECT_TRUE(sys.setGraphicsMode("none"));
	// Unknown names and a null name are refused by the return value.
	EXPECT_FALSE(sys.setGraphicsMode("hq3x"));
	EXPECT_FALSE(sys.setGraphicsMode((const char *)nullptr));
	EXPECT_FALSE(sys.setStretchMode("default"));
	EXPECT_FALSE(sys.setStretchMode("none"));

	// 45 is no quarter turn and falls back to 0, while 270 is passed on unchanged.
	sys.setRotationMode(45);
	EXPECT_EQ(sys.lastRotation, 0);
	sys.setRotationMode(270);
	EXPECT_EQ(sys.lastRotation, 270);

	int16 h = 0;
	// Either output pointer may be null; here just the height is asked for, and the rectangle
	// still has the full size.
	const Common::Rect r = sys.getSafeOverlayArea(nullptr, &h);
	EXPECT_EQ(h, 400);
	EXPECT_EQ(r.width(), 640);
	EXPECT_EQ(r.height(), 400);
}

TEST(SystemTest, clipboardAndDefaults) {
	TestSystem sys;
	EXPECT_FALSE(sys.hasTextInClipboard());
	EXPECT_TRUE(sys.setTextInClipboard(Common::U32String("copied", Common::kUtf8)));
	EXPECT_TRUE(sys.hasTextInClipboard());
	EXPECT_TRUE(sys.getTextFromClipboard() == Common::U32String("copied", Common::kUtf8));
	EXPECT_STREQ(sys.getSystemLanguage().c_str(), "en_US");
	EXPECT_STREQ(sys.getDefaultConfigFileName().toString('/').c_str(), "veltra.ini");
	EXPECT_FALSE(sys.backendInitialized());
	EXPECT_NE(sys.getFilesystemFactory(), nullptr);

	// Capturing starts this late so that the list holds nothing but the warning of the connection
	// check.
	WarningCapture capture;
	EXPECT_FALSE(sys.isConnectionLimited());
	EXPECT_EQ(capture.warnings(), (std::vector<std::string>{"OSystem::isConnectionLimited(): not limited by default"}));
}

// Destroying the system object releases the shared double-byte tables, so the
// next double-byte conversion looks for its data file again.
TEST(SystemTest, destroyReleasesTheDoubleByteTables) {
	// The tables are shared by the whole process, so an earlier test may have left its state
	// behind. Releasing them first makes the lookup start afresh.
	Common::releaseCJKTables();
	WarningCapture capture;
	const char *const notFound = "encoding.dat is not found. Support for CJK is disabled";
	// Two conversions give one warning: the failed search for the file is remembered until the
	// tables are released.
	Common::U32String("\x82\xA0", Common::kWindows932);
	Common::U32String("\x82\xA0", Common::kWindows932);
	EXPECT_EQ(capture.warnings(), (std::vector<std::string>{notFound}));

	// Allocated with new and ended through destroy(); the test itself does not delete it. The
	// second warning after that proves that the remembered failure was cleared.
	TestSystem *sys = new TestSystem();
	sys->destroy();
	Common::U32String("\x82\xA0", Common::kWindows932);
	EXPECT_EQ(capture.warnings(), (std::vector<std::string>{notFound, notFound}));
	Common::releaseCJKTables();
}

class StartSettingsTest : public ::testing::Test {
protected:
	// SearchMan is global, so an autorun archive left in it would be found by the next test.
	void TearDown() override { SearchMan.clear(); }
	// Puts a file with the given text where updateStartSettings looks for it. The archive is not
	// deleted here; it stays registered until TearDown.
	void autorun(const std::string &text) {
		MemoryArchive *arc = new MemoryArchive();
		arc->add("veltra-autorun", text);
		SearchMan.add("autorun", arc);
	}

	const std::vector<std::string> &warnings() const { return capture.warnings(); }

	// Declared before sys, so it is already capturing when sys is built and outlives it.
	WarningCapture capture;
	TestSystem sys;
	Common::HashMap<Common::String, Common::String, Common::IgnoreCase_Hash, Common::IgnoreCase_EqualTo> settings;
	Common::Array<Common::String> args;
};

// Both triggers are present, an autorun file and the autodetect program name, yet a given command
// wins and neither is even reported.
TEST_F(StartSettingsTest, commandGivenChangesNothing) {
	autorun("--fullscreen\n");
	Common::String command("play");
	sys.updateStartSettings("veltra-auto", command, settings, args);
	EXPECT_STREQ(command.c_str(), "play");
	EXPECT_TRUE(args.empty());
	EXPECT_TRUE(warnings().empty());
}

// Lines starting with '#' and blank lines yield no arguments. With none left the start falls back
// to autodetection, and a missing path becomes the current directory.
TEST_F(StartSettingsTest, commentOnlyAutorunRunsAutodetection) {
	autorun("# nothing\n\n#more\r\n");
	Common::String command;
	sys.updateStartSettings("kestrin", command, settings, args);
	EXPECT_EQ(warnings(), (std::vector<std::string>{"Autorun file is detected", "Empty autorun file",
	                                                "Running autodetection"}));
	EXPECT_STREQ(command.c_str(), "auto-detect");
	EXPECT_STREQ(settings["path"].c_str(), ".");
}

// Each line is one argument, so "--two x" stays whole in spite of its space, and the last line
// needs no line feed. The quotes appear in the warning but not in args.
TEST_F(StartSettingsTest, autorunArgumentsAreQuoted) {
	autorun("--one\r\n# skip\n--two x");
	Common::String command;
	sys.updateStartSettings("kestrin", command, settings, args);
	EXPECT_EQ(warnings(), (std::vector<std::string>{"Autorun file is detected",
	                                                "Autorun command: \"--one\" \"--two x\" "}));
	ASSERT_EQ(args.size(), 2u);
	EXPECT_STREQ(args[1].c_str(), "--two x");
	EXPECT_TRUE(command.empty());
}

// The program name is compared without regard to case. A path that is already set must survive
// instead of being replaced by ".".
TEST_F(StartSettingsTest, autodetectExecutableWithoutAutorun) {
	Common::String command;
	settings["path"] = "/games";
	sys.updateStartSettings("VELTRA-AUTO", command, settings, args);
	EXPECT_EQ(warnings(), (std::vector<std::string>{"Will run in autodetection mode", "Running autodetection"}));
	EXPECT_STREQ(command.c_str(), "auto-detect");
	EXPECT_STREQ(settings["path"].c_str(), "/games");
}

TEST(SystemDeathTest, initBackendRequiresTheEssentialManagers) {
	// The block runs in a child process, so the log watcher set there does not affect other tests.
	// The exit code and the complete output must both match.
	EXPECT_EXIT(
	    {
		    Common::setLogWatcher(printErrors);
		    TestSystem sys;
		    sys.initBackend();
	    },
	    ::testing::ExitedWithCode(1), "^Backend failed to instantiate audio CD manager!\n$");
}

} // namespace
