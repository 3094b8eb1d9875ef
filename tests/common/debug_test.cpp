// Debug output gates and the debug channel registry. The level stays -1 in
// the program; tests raise it temporarily and restore it.
#include <gtest/gtest.h>

#include "common/debug.h"
#include "common/fatal.h"

#include <string>
#include <vector>

namespace {

// One call of the log watcher. The text is copied into a string, so the checks do not depend on
// the message buffer after the call returns.
struct Delivery {
	LogMessageType::Type type;
	int level;
	uint32 channel;
	std::string text;
};
std::vector<Delivery> g_got;

void record(LogMessageType::Type type, int level, uint32 channel, const char *message) {
	g_got.push_back({type, level, channel, message});
}

// Used in the exit test, where the pattern is matched against what the child process writes to
// stderr; the recorder would leave nothing there.
void printWarning(LogMessageType::Type, int, uint32, const char *message) {
	fprintf(stderr, "%s\n", message);
}

class DebugTest : public ::testing::Test {
protected:
	void SetUp() override {
		g_got.clear();
		Common::setLogWatcher(record);
		// Both calls are needed, since removing the channels does not switch off the global ones:
		// the last part of addingChannelsAndReset finds one still enabled.
		DebugMan.removeAllDebugChannels();
		DebugMan.disableAllDebugChannels();
	}
	void TearDown() override {
		// The level and both switches are globals, so a test that failed halfway must not leave
		// them raised for the next one.
		gDebugLevel = -1;
		gDebugChannelsOnly = false;
		Common::setLogWatcher(nullptr);
	}
};

TEST_F(DebugTest, levelGateAtTheProgramsLevel) {
	ASSERT_EQ(gDebugLevel, -1);
	// A message with a level passes when its level is not above gDebugLevel, so at -1 even level 0
	// is held back. The forms without a level skip that comparison, and only gDebugChannelsOnly
	// silences them.
	debug(8, "Opening hashed: %s", "x");
	debugN(0, "n");
	debugC(0, 100006, "c");
	EXPECT_TRUE(g_got.empty());
	EXPECT_FALSE(debugLevelSet(0));

	debug("plain %d", 1);
	debugN("no newline");
	ASSERT_EQ(g_got.size(), 2u);
	EXPECT_EQ(g_got[0].type, LogMessageType::kDebug);
	// debug adds the line break itself; debugN passes its text on as given.
	EXPECT_EQ(g_got[0].text, "plain 1\n");
	EXPECT_EQ(g_got[1].text, "no newline");

	gDebugChannelsOnly = true;
	debug("silent");
	EXPECT_EQ(g_got.size(), 2u);
}

TEST_F(DebugTest, levelElevenPassesEveryChannelButNotHigherPlainLevels) {
	gDebugLevel = 11;
	// No channel has been enabled, and 20 is above 11: at this level both channel conditions are
	// waived. The plain debug call with the same level still has to pass the comparison.
	debugC(20, 100006, "chan %d", 20);
	debug(20, "too high");
	debug(11, "ok");
	debugCN(100007, "cn");
	ASSERT_EQ(g_got.size(), 3u);
	EXPECT_EQ(g_got[0].text, "chan 20\n");
	EXPECT_EQ(g_got[0].level, 20);
	EXPECT_EQ(g_got[0].channel, 100006u);
	EXPECT_EQ(g_got[1].text, "ok\n");
	EXPECT_EQ(g_got[2].text, "cn");
	EXPECT_EQ(g_got[2].level, 0);

	// Level -1 is not covered by that exception, so the answer depends on the channel alone and
	// changes once it is enabled.
	EXPECT_FALSE(debugChannelSet(-1, 100006));
	EXPECT_TRUE(debugChannelSet(20, 100006));
	DebugMan.enableDebugChannel(100006);
	EXPECT_TRUE(debugChannelSet(-1, 100006));
}

TEST_F(DebugTest, channelsEnabledByNameOrId) {
	gDebugLevel = 5;
	EXPECT_TRUE(DebugMan.enableDebugChannel("GVIDEO"));
	EXPECT_TRUE(DebugMan.isDebugChannelEnabled(100006));
	EXPECT_FALSE(DebugMan.enableDebugChannel("nosuch"));
	// Names must be registered and are matched without regard to case, but an id is accepted even
	// if no channel has it.
	EXPECT_TRUE(DebugMan.enableDebugChannel(12345));
	EXPECT_TRUE(DebugMan.isDebugChannelEnabled(12345));

	// Below level 11 both conditions count: the channel must be enabled and the level at most 5.
	// Without a level, only the channel is asked.
	debugC(5, 100006, "shown");
	debugC(6, 100006, "level too high");
	debugC(1, 100007, "channel off");
	debugC(100006, "no level");
	ASSERT_EQ(g_got.size(), 2u);
	EXPECT_EQ(g_got[0].text, "shown\n");
	EXPECT_EQ(g_got[1].text, "no level\n");
	EXPECT_TRUE(DebugMan.disableDebugChannel("gvideo"));
	EXPECT_FALSE(DebugMan.isDebugChannelEnabled(100006));
}

TEST_F(DebugTest, freshRegistryListsGlobalChannelsByName) {
	std::vector<std::string> names;
	Common::List<Common::DebugManager::DebugChannel> list = DebugMan.getDebugChannels();
	for (Common::List<Common::DebugManager::DebugChannel>::const_iterator it = list.begin(); it != list.end(); ++it)
		names.push_back(it->name.c_str());
	// The order matters too: channels come sorted by name, and after the reset in SetUp only the
	// global ones are left.
	EXPECT_EQ(names, (std::vector<std::string>{"debugui", "detection", "eventrec", "gaudio", "ggraphics", "gvideo",
	                                           "macgui", "mactoolbox", "maingui"}));
}

TEST_F(DebugTest, addingChannelsAndReset) {
	// The entry with the null name ends the list, so it must come last; addDebugChannels is given
	// no length.
	const DebugChannelDef mine[] = {{7, "Mine", "my channel"}, {0, nullptr, nullptr}};
	DebugMan.addDebugChannels(mine);
	EXPECT_TRUE(DebugMan.enableDebugChannel("mine"));
	EXPECT_TRUE(DebugMan.enableDebugChannel("gaudio"));

	// "all" can't be used as a channel name in any case; the warning shows it in lower case.
	EXPECT_FALSE(DebugMan.addDebugChannel(8, "All", "reserved"));
	// A known name with a new id is replaced after a warning.
	EXPECT_TRUE(DebugMan.addDebugChannel(9, "mine", "again"));
	std::vector<std::string> warnings;
	for (const Delivery &d : g_got)
		if (d.type == LogMessageType::kWarning)
			warnings.push_back(d.text);
	EXPECT_EQ(warnings, (std::vector<std::string>{"Debug channel 'all' is reserved for internal use",
	                                              "Duplicate declaration of engine debug channel 'mine'"}));

	const DebugChannelDef empty[] = {{0, nullptr, nullptr}};
	// Cleared so that the message about the empty list is the first one recorded.
	g_got.clear();
	DebugMan.addDebugChannels(empty);
	ASSERT_EQ(g_got.size(), 1u);
	EXPECT_EQ(g_got[0].text, "DebugManager::addDebugChannels(): No debug channels were added, list is empty");

	DebugMan.removeAllDebugChannels();
	// The reset keeps the enabled state of global channels, here the one switched on above as
	// "gaudio", but forgets the added ones together with their names.
	EXPECT_TRUE(DebugMan.isDebugChannelEnabled(100007));
	EXPECT_FALSE(DebugMan.isDebugChannelEnabled(7));
	EXPECT_FALSE(DebugMan.enableDebugChannel("mine"));
}

TEST_F(DebugTest, duplicateChannelIdEndsTheProgram) {
	EXPECT_EXIT(
	    {
		    Common::setLogWatcher(printWarning);
		    DebugMan.addDebugChannel(100006, "gvideo", "same id");
	    },
	    ::testing::ExitedWithCode(1), "Duplicate engine debug channel id '100006' for flag 'gvideo'!");
}

} // namespace
