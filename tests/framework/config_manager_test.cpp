// The configuration manager: reading and writing the INI-style file, the
// lookup order across the temporary, active, application and default
// domains, typed values, domain management and the process-wide instance.
#include "framework/config_manager.h"

#include "common/random.h"
#include "common/stream.h"
#include "framework_test_support.h"
#include "support/common/test_system.h"
#include "support/common/warning_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Common::ConfigManager;
using kestrin::test::posixPath;
using kestrin::test::printErrorsToStderr;
using kestrin::test::ScopedTestSystem;
using kestrin::test::TempDir;
using kestrin::test::WarningCapture;

// The stream reads the bytes of text in place, so text has to live until the load returns. The
// result is false when the parser stops at a bad line; domains handed over before that line stay
// in the manager.
bool loadText(ConfigManager &config, const std::string &text) {
	Common::MemoryReadStream stream((const byte *)text.data(), (uint32)text.size());
	return config.loadFromStream(stream);
}

// A manager whose file is the test host's configuration stream, so that a
// flush can be read back as text.
class ConfigTest : public ::testing::Test {
protected:
	// Loading without a host file writes the configuration straight back to the host. Writing is
	// switched off during this first load so that the host text stays unset, and then on again so
	// that flushed() has somewhere to write.
	void SetUp() override {
		system.system().configWritable = false;
		config.loadDefaultConfigFile(Common::Path());
		system.system().configWritable = true;
	}

	// The marker text shows up when the host has not been given any configuration yet. A text left
	// by an earlier flush would be returned as it is, so tests that check for a missing write
	// reset the host text first.
	std::string flushed() {
		config.flushToDisk();
		return system.system().config.value_or("(nothing written)");
	}

	ScopedTestSystem system;
	ConfigManager config;
};

// The domains are filled in a different order from the one they are written in: application,
// keymapper, cloud, then misc, then game domains. zeta is added before alpha and stays first,
// which shows that game domains follow the order of adding and not the alphabet.
TEST_F(ConfigTest, writesDomainsInTheirFixedOrder) {
	config.addGameDomain("zeta");
	config.set("gameid", "z", "zeta");
	config.addGameDomain("alpha");
	config.set("gameid", "a", "alpha");
	// Made by activating it, so it is not in the save order: written last.
	config.setActiveDomain("orphan");
	// With no domain named, the value goes to the active domain, here orphan. The later calls for
	// veltra and the others have to name their domain for the same reason.
	config.set("gameid", "o");
	config.addMiscDomain("misc");
	config.set("k", "m", "misc");
	config.set("k", "c", "cloud");
	config.set("k", "km", "keymapper");
	config.set("k", "app", "veltra");
	// Never written: temporary domains, defaults, empty domains and values.
	config.set("t", "x", "__TRANSIENT");
	config.set("s", "y", "__SESSION");
	config.registerDefault("d", "z");
	config.addMiscDomain("empty");
	config.set("blank", "", "misc");

	EXPECT_EQ(flushed(), "[veltra]\nk=app\n\n"
	                     "[keymapper]\nk=km\n\n"
	                     "[cloud]\nk=c\n\n"
	                     "[misc]\nk=m\n\n"
	                     "[zeta]\ngameid=z\n\n"
	                     "[alpha]\ngameid=a\n\n"
	                     "[orphan]\ngameid=o\n\n");
}

// Blanks around a key and around its value are dropped, while the two blanks inside the value
// stay. Comment lines belong to the header or key that follows them; the empty line between two of
// them is lost on writing.
TEST_F(ConfigTest, commentsAndTrimmedEntriesComeBackVerbatim) {
	ASSERT_TRUE(loadText(config, "# about the program\n"
	                             "[veltra]\n"
	                             "# about the key\n"
	                             "\n"
	                             "# still about the key\n"
	                             "   Key   =   value with  blank  \n"
	                             "empty=\n"
	                             "[my-game_2] anything after the bracket\n"
	                             "gameid=g\n"));
	// Lookups ignore case, so "key" finds the entry spelled Key and "EMPTY" the one spelled empty.
	// An empty value still counts as a present key even though the flush below leaves it out.
	EXPECT_EQ(config.get("key"), "value with  blank");
	EXPECT_TRUE(config.hasKey("EMPTY"));
	ASSERT_TRUE(config.hasGameDomain("my-game_2"));
	EXPECT_EQ(config.get("gameid", "my-game_2"), "g");
	// Keys keep their case; an empty value is not written.
	EXPECT_EQ(flushed(), "# about the program\n[veltra]\n# about the key\n# still about the key\nKey=value with  blank\n\n"
	                     "[my-game_2]\ngameid=g\n\n");
}

TEST_F(ConfigTest, byteOrderMarkAndCarriageReturnsReadLikePlainText) {
	ASSERT_TRUE(loadText(config, "[veltra]\nk=v\n[g]\ngameid=x\nother=y\n"));
	const std::string plain = flushed();
	// The same entries with a byte order mark, CR LF line ends and, after gameid=x, a lone CR.
	// Each of these has to end a line just as LF does; otherwise "other=y" would become part of
	// the gameid value.
	ASSERT_TRUE(loadText(config, "\xEF\xBB\xBF[veltra]\r\nk=v\r\n[g]\r\ngameid=x\rother=y\r\n"));
	EXPECT_EQ(flushed(), plain);
	EXPECT_EQ(config.get("other", "g"), "y");
}

// A section is handed to the manager when the next header is accepted. [veltra] is complete once
// [g] is read, so k survives in each case, but [g] is lost if the bad line comes before another
// valid header.
TEST_F(ConfigTest, buggyFilesStopWithAWarningAndKeepWhatWasHandedOver) {
	const struct {
		const char *text;
		const char *warning;
		bool sectionHandedOver; // [g] was complete before the bad line
	} cases[] = {
	    {"[veltra]\nk=v\n[g]\na=1\n[bad name]\n",
	     "Config file buggy: Invalid character ' ' occurred in section name in line 5", false},
	    {"[veltra]\nk=v\n[g]\na=1\n[open\n", "Config file buggy: missing ] in line 5", false},
	    // An empty header is accepted and hands [g] over, but names no domain.
	    {"[veltra]\nk=v\n[g]\na=1\n[]\nx=1\n",
	     "Config file buggy: Key/value pair found outside a domain in line 6", true},
	    {"[veltra]\nk=v\n[g]\na=1\n  # indented\n", "Config file buggy: Junk found in line 5: '# indented'", false},
	};
	for (const auto &c : cases) {
		// A new capture for each case, so that ElementsAre sees the single warning of this load
		// and none from the case before.
		WarningCapture warnings;
		EXPECT_FALSE(loadText(config, c.text)) << c.text;
		EXPECT_THAT(warnings.warnings(), testing::ElementsAre(c.warning));
		EXPECT_EQ(config.get("k"), "v");
		// The manager is shared by all cases, so this also relies on a load replacing the earlier
		// domains: the third case leaves g behind, and the fourth must no longer find it.
		EXPECT_EQ(config.hasMiscDomain("g"), c.sectionHandedOver) << c.text;
	}
	WarningCapture warnings;
	EXPECT_FALSE(loadText(config, "k=v\n"));
	EXPECT_THAT(warnings.warnings(),
	            testing::ElementsAre("Config file buggy: Key/value pair found outside a domain in line 1"));
}

// The first [x] has no gameid and is a misc domain until the second [x] turns the name into a game
// domain, without a warning. Repeats within one kind, m and y, do warn, and the later section
// supplies the value.
TEST_F(ConfigTest, gameIdMakesAGameDomainAndLaterSectionsWin) {
	WarningCapture warnings;
	ASSERT_TRUE(loadText(config, "[x]\na=1\n[x]\ngameid=g\n[m]\na=1\n[m]\na=2\n[y]\ngameid=1\n[y]\ngameid=2\n"));
	EXPECT_TRUE(config.hasGameDomain("x"));
	EXPECT_FALSE(config.hasMiscDomain("x"));
	EXPECT_EQ(config.get("a", "m"), "2");
	EXPECT_EQ(config.get("gameid", "y"), "2");
	EXPECT_THAT(warnings.warnings(), testing::ElementsAre("Misc domain m already exists in ConfigManager",
	                                                      "Game domain y already exists in ConfigManager"));
}

// A load replaces the domains, so the active one has to be looked up again by its name. Holding on
// to the old domain would still give "old" here.
TEST_F(ConfigTest, aLoadKeepsTheActiveDomainByName) {
	config.setActiveDomain("g");
	config.set("gameid", "old");
	ASSERT_TRUE(loadText(config, "[g]\ngameid=new\n"));
	EXPECT_EQ(config.get("gameid"), "new");

	// Absent from the file: the active domain comes back empty.
	ASSERT_TRUE(loadText(config, "[veltra]\na=1\n"));
	EXPECT_EQ(config.getActiveDomainName(), "g");
	// The active domain g exists again but has no entries, so gameid is gone. A set without a
	// domain still lands in g and not in veltra, and reading "a" falls through to the application
	// domain.
	EXPECT_FALSE(config.hasKey("gameid"));
	config.set("x", "1");
	EXPECT_TRUE(config.hasKey("x", "g"));
	EXPECT_FALSE(config.hasKey("x", "veltra"));
	EXPECT_EQ(config.get("a"), "1");
}

TEST_F(ConfigTest, lookupsGoFromTemporaryToActiveToApplicationToDefault) {
	config.registerDefault("k", "default");
	EXPECT_EQ(config.get("k"), "default");
	// A default answers get but does not make the key count as present; hasDefault is the separate
	// question for it.
	EXPECT_FALSE(config.hasKey("k"));
	EXPECT_TRUE(config.hasDefault("k"));

	// Each step adds the value one level further up, and get must switch to it at once: default,
	// application, active game, session, transient.
	config.set("k", "app", "veltra");
	EXPECT_EQ(config.get("k"), "app");
	config.addGameDomain("g");
	config.setActiveDomain("g");
	config.set("k", "game", "g");
	EXPECT_EQ(config.get("k"), "game");
	config.set("k", "session", "__SESSION");
	EXPECT_EQ(config.get("k"), "session");
	EXPECT_TRUE(config.isKeyTemporary("k"));
	config.set("k", "transient", "__TRANSIENT");
	EXPECT_EQ(config.get("k"), "transient");

	// With a domain named, the session comes first and the transient domain
	// does not count.
	EXPECT_EQ(config.get("k", "veltra"), "session");
	// cloud has no k of its own. The session value alone makes the key present, whichever domain
	// is named.
	EXPECT_TRUE(config.hasKey("k", "cloud"));

	// Without a domain, set drops both temporary values.
	config.set("k", "fresh");
	EXPECT_EQ(config.get("k"), "fresh");
	EXPECT_FALSE(config.isKeyTemporary("k"));
	// The unnamed set wrote "fresh" to the active domain g, so the application value is unchanged
	// and can be seen again now that the session value is gone.
	EXPECT_EQ(config.get("k", "veltra"), "app");

	// A named domain falls back to the application domain, then the default.
	config.set("only_app", "a", "veltra");
	config.registerDefault("only_default", "d");
	EXPECT_EQ(config.get("only_app", "g"), "a");
	EXPECT_EQ(config.get("only_default", "g"), "d");
	EXPECT_EQ(config.get("absent", "g"), "");
}

// Writing to the transient domain leaves the session value alone, but writing to an ordinary named
// domain drops it, since it would otherwise hide the new value. The transient value survives a
// named set; a set without a domain clears both.
TEST_F(ConfigTest, settingIntoATemporaryDomainKeepsTheSessionValue) {
	config.addGameDomain("g");
	config.set("k", "s", "__SESSION");
	config.set("k", "t", "__TRANSIENT");
	EXPECT_TRUE(config.hasKey("k", "__SESSION"));
	EXPECT_EQ(config.get("k", "__SESSION"), "s");
	config.set("k", "g", "g");
	EXPECT_FALSE(config.hasKey("k", "__SESSION"));
	EXPECT_EQ(config.get("k", "g"), "g");
	EXPECT_TRUE(config.isKeyTemporary("k")); // the transient value stays
	config.removeKey("k", "__TRANSIENT");
	// g was named but not made active, so an unnamed lookup does not reach it and ends with the
	// empty string.
	EXPECT_EQ(config.get("k"), "");
	EXPECT_EQ(config.get("k", "g"), "g");
}

TEST_F(ConfigTest, removingTheActiveDomainFallsBackToTheApplicationDomain) {
	config.set("k", "app", "veltra");
	config.setActiveDomain("g");
	config.set("k", "game");
	EXPECT_EQ(config.get("k"), "game");
	// The domain was made as "g" and is removed as "G", because domain names ignore case. Removing
	// it must also clear the active name, after which lookups start at the application domain.
	config.removeGameDomain("G");
	EXPECT_EQ(config.getActiveDomainName(), "");
	EXPECT_EQ(config.get("k"), "app");
	EXPECT_FALSE(config.hasGameDomain("g"));
	// A name with a blank in it cannot be a domain; asking for it gives false and does not end the
	// program.
	EXPECT_FALSE(config.hasGameDomain("not valid"));
}

// Integers follow the C prefixes, so "0x10" is 16 and "010" is octal 8. Text after the leading
// number is ignored, as in "12abc" or "2.5x", and an empty value reads as zero or false.
TEST_F(ConfigTest, typedValuesParseAndFormat) {
	const struct {
		const char *text;
		int value;
	} ints[] = {{"0x10", 16}, {"12abc", 12}, {"", 0}, {"010", 8}, {"-5", -5}};
	for (const auto &c : ints) {
		config.set("n", c.text, "veltra");
		EXPECT_EQ(config.getInt("n"), c.value) << c.text;
	}
	const struct {
		const char *text;
		bool value;
	} bools[] = {{"yes", true}, {"TRUE", true}, {"1", true}, {"", false}, {"No", false}, {"0", false}};
	for (const auto &c : bools) {
		config.set("b", c.text, "veltra");
		EXPECT_EQ(config.getBool("b"), c.value) << c.text;
	}
	config.set("f", "", "veltra");
	EXPECT_EQ(config.getFloat("f"), 0.0f);
	config.set("f", "2.5x", "veltra");
	EXPECT_EQ(config.getFloat("f", "veltra"), 2.5f);

	config.setInt("n", -3);
	EXPECT_EQ(config.get("n"), "-3");
	config.setBool("b", true, "veltra");
	EXPECT_EQ(config.get("b"), "true");
	config.setFloat("f", 1.5f);
	// Floats are stored as text with six decimals, so 1.5 comes back as "1.500000".
	EXPECT_EQ(config.get("f"), "1.500000");
	config.setPath("p", posixPath("games/vorn"));
	EXPECT_EQ(config.getPath("p"), posixPath("games/vorn"));

	config.registerDefault("di", 7);
	config.registerDefault("db", false);
	// A string literal converts to bool more readily than to a string class, so without a matching
	// overload this default would be stored as "true".
	config.registerDefault("dc", "text");
	config.registerDefault("dp", posixPath("a/b"));
	EXPECT_EQ(config.get("di"), "7");
	EXPECT_EQ(config.get("db"), "false");
	EXPECT_EQ(config.get("dc"), "text");
	EXPECT_EQ(config.getPath("dp"), posixPath("a/b"));
}

// Values with no usable start are fatal, unlike "12abc" above, and so is naming an unknown domain.
// The message repeats the domain argument as passed, so it is empty in "getInt(n,)" where none was
// given.
TEST(ConfigDeathTest, badValuesAndUnknownDomainsEndTheProgram) {
	const struct {
		std::function<void(ConfigManager &)> action;
		const char *message;
	} cases[] = {
	    {[](ConfigManager &c) { c.set("n", "abc", "veltra"); c.getInt("n"); },
	     "ConfigManager::getInt(n,): 'abc' is not a valid integer"},
	    {[](ConfigManager &c) { c.set("b", "maybe", "veltra"); c.getBool("b", "veltra"); },
	     "ConfigManager::getBool(b,veltra): 'maybe' is not a valid bool"},
	    {[](ConfigManager &c) { c.set("f", "x", "veltra"); c.getFloat("f"); },
	     "ConfigManager::getFloat(f,): 'x' is not a valid float"},
	    {[](ConfigManager &c) { c.get("k", "nowhere"); }, "ConfigManager::get(k,nowhere) called on non-existent domain"},
	    {[](ConfigManager &c) { c.set("k", "v", "nowhere"); },
	     "ConfigManager::set(k,v,nowhere) called on non-existent domain"},
	    {[](ConfigManager &c) { c.removeKey("k", "nowhere"); },
	     "ConfigManager::removeKey(k, nowhere) called on non-existent domain"},
	};
	for (const auto &c : cases) {
		// The block runs in a separate process, because the error ends the program with code 1.
		// Errors are sent to stderr first, where the message is matched, and the manager is built
		// inside so that it belongs to that process.
		EXPECT_EXIT(
		    {
			    printErrorsToStderr();
			    ConfigManager config;
			    c.action(config);
		    },
		    testing::ExitedWithCode(1), testing::HasSubstr(c.message));
	}
}

// Each of the six bad entries would change meaning in the file: a line break or CR splits the
// line, "a=b" comes back as key a, "[sec" looks like a header, "#c" like a comment, and " padded"
// loses its blank. Each is skipped with a warning, and the good entry is still written.
TEST_F(ConfigTest, entriesThatWouldReadBackAsOtherLinesAreLeftOut) {
	config.set("good", "1", "veltra");
	config.set("line\nbreak", "1", "veltra");
	config.set("cr", "a\rb", "veltra");
	config.set("a=b", "1", "veltra");
	config.set("[sec", "1", "veltra");
	config.set("#c", "1", "veltra");
	config.set(" padded", "1", "veltra");
	WarningCapture warnings;
	const std::string text = flushed();
	EXPECT_EQ(text, "[veltra]\ngood=1\n\n");
	EXPECT_EQ(warnings.warnings().size(), 6u);
	EXPECT_THAT(warnings.warnings(),
	            testing::Contains("Configuration key 'a=b' of domain 'veltra' cannot be written back as it is; "
	                              "leaving it out"));
	// Reading the text back confirms that no stray key or section came out of the skipped entries.
	ASSERT_TRUE(loadText(config, text));
	EXPECT_EQ(config.get("good"), "1");
	EXPECT_FALSE(config.hasKey("a"));
	EXPECT_FALSE(config.hasMiscDomain("sec"));
}

// The marker key keeps the whole domain out of the file, its gameid included, while other domains
// are written as usual.
TEST_F(ConfigTest, commandLineDomainsAreNotWritten) {
	config.addGameDomain("g");
	config.set("gameid", "x", "g");
	config.set("id_came_from_command_line", "1", "g");
	config.set("k", "v", "veltra");
	EXPECT_EQ(flushed(), "[veltra]\nk=v\n\n");
}

TEST_F(ConfigTest, renamingMovesEntriesAndTheActiveDomain) {
	config.addGameDomain("g1");
	config.set("gameid", "x", "g1");
	config.set("a", "1", "g1");
	config.addGameDomain("g2");
	config.set("b", "2", "g2");
	config.set("a", "old", "g2");
	config.setActiveDomain("g1");

	// g2 already exists, so the entries are merged: the moved a=1 replaces a=old, b=2 stays, and
	// gameid comes along. The active domain follows the rename.
	config.renameGameDomain("g1", "g2");
	EXPECT_FALSE(config.hasGameDomain("g1"));
	EXPECT_EQ(config.getActiveDomainName(), "g2");
	EXPECT_EQ(config.get("a"), "1");
	EXPECT_EQ(config.get("b"), "2");
	EXPECT_EQ(config.get("gameid"), "x");

	// A new name that differs only in case keeps the domain's entries.
	config.renameGameDomain("g2", "G2");
	EXPECT_EQ(config.getActiveDomainName(), "G2");
	EXPECT_EQ(config.get("a", "g2"), "1");
	EXPECT_EQ(config.get("a"), "1");

	config.addMiscDomain("m");
	config.set("k", "v", "m");
	config.renameMiscDomain("m", "n");
	EXPECT_FALSE(config.hasMiscDomain("m"));
	EXPECT_EQ(config.get("k", "n"), "v");
	config.removeMiscDomain("n");
	EXPECT_FALSE(config.hasMiscDomain("n"));
}

// The host's text is used when there is one. With none, the fallback is read and written to the
// host at once, in the manager's own form with an empty line after each domain.
TEST_F(ConfigTest, theHostStreamIsReadAndAFallbackFileSeedsIt) {
	system.system().config = "[veltra]\nk=host\n";
	EXPECT_TRUE(config.loadDefaultConfigFile(Common::Path()));
	EXPECT_EQ(config.get("k"), "host");

	// Without a host file the fallback file is read and written to the host.
	TempDir folder;
	folder.writeFile("initial.ini", "[veltra]\nk=initial\n");
	system.system().config.reset();
	EXPECT_TRUE(config.loadDefaultConfigFile(posixPath(folder.path() + "/initial.ini")));
	EXPECT_EQ(config.get("k"), "initial");
	EXPECT_EQ(system.system().config, "[veltra]\nk=initial\n\n");

	// A host that hands out no write stream gets nothing.
	system.system().config.reset();
	system.system().configWritable = false;
	// The load still succeeds with neither a host text nor a fallback; a failed write does not
	// change its result.
	EXPECT_TRUE(config.loadDefaultConfigFile(Common::Path()));
	EXPECT_FALSE(system.system().config.has_value());
}

class ConfigFileTest : public ::testing::Test {
protected:
	std::vector<std::string> folderContents() const {
		std::vector<std::string> names;
		for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
			names.push_back(entry.path().filename().string());
		// Directory iteration has no fixed order, so the names are sorted to make comparisons
		// repeatable.
		std::sort(names.begin(), names.end());
		return names;
	}

	// Members are built in this order and destroyed in reverse, so the test system and the folder
	// exist for the manager's whole life.
	ScopedTestSystem system;
	TempDir folder;
	ConfigManager config;
};

TEST_F(ConfigFileTest, aRoundTripThroughTheFileGivesTheSameDomains) {
	const std::string file = folder.path() + "/veltra.ini";
	folder.writeFile("veltra.ini", "[veltra]\nlanguage=de\n\n[misc]\nx=1\n\n[game]\ngameid=vorn\nsave_slot=3\n\n");
	ASSERT_TRUE(config.loadConfigFile(posixPath(file), Common::Path()));
	// No domain is active yet, so this goes to veltra. Once game is active, the same kind of call
	// changes save_slot there.
	config.set("music_volume", "192");
	config.setActiveDomain("game");
	config.set("save_slot", "4");
	config.flushToDisk();
	EXPECT_EQ(folderContents(), std::vector<std::string>{"veltra.ini"}); // no temporary left

	ConfigManager again;
	ASSERT_TRUE(again.loadConfigFile(posixPath(file), Common::Path()));
	EXPECT_EQ(again.get("language", "veltra"), "de");
	EXPECT_EQ(again.get("music_volume", "veltra"), "192");
	EXPECT_EQ(again.get("x", "misc"), "1");
	EXPECT_EQ(again.get("save_slot", "game"), "4");
	EXPECT_EQ(again.get("gameid", "game"), "vorn");
	ConfigManager::Domain *game = again.getDomain("game");
	ASSERT_NE(game, nullptr);
	int entries = 0;
	for (ConfigManager::Domain::const_iterator it = game->begin(); it != game->end(); ++it)
		++entries;
	// Iterating a domain covers its own entries, gameid and save_slot, without those it would fall
	// back to in veltra.
	EXPECT_EQ(entries, 2);
	// Written again, the file is unchanged.
	const std::string first = folder.readFile("veltra.ini");
	again.flushToDisk();
	EXPECT_EQ(folder.readFile("veltra.ini"), first);
}

TEST_F(ConfigFileTest, aMissingFileStartsFromTheFallbackAndIsCreatedByTheFlush) {
	folder.writeFile("initial.ini", "[veltra]\nk=initial\n");
	const Common::Path file = posixPath(folder.path() + "/veltra.ini");
	EXPECT_TRUE(config.loadConfigFile(file, posixPath(folder.path() + "/initial.ini")));
	EXPECT_EQ(config.get("k"), "initial");
	config.flushToDisk();
	EXPECT_EQ(folder.readFile("veltra.ini"), "[veltra]\nk=initial\n\n");
	// The fallback is just a source: the flush goes to veltra.ini, and initial.ini keeps its
	// bytes, without the extra empty line.
	EXPECT_EQ(folder.readFile("initial.ini"), "[veltra]\nk=initial\n");
	EXPECT_FALSE(config.loadFallbackConfigFile(Common::Path()));
}

TEST_F(ConfigFileTest, setAndFlushWritesOnlyNewValues) {
	const Common::Path file = posixPath(folder.path() + "/veltra.ini");
	ASSERT_TRUE(config.loadConfigFile(file, Common::Path()));
	// An absent key already reads as the empty string, so this changes nothing and no file is
	// created.
	config.setAndFlush("k", "");
	EXPECT_TRUE(folderContents().empty());
	config.setAndFlush("k", "v");
	EXPECT_EQ(folder.readFile("veltra.ini"), "[veltra]\nk=v\n\n");
	// The file is altered behind the manager's back, so that writing the same value again would
	// show by overwriting this text.
	folder.writeFile("veltra.ini", "untouched");
	config.setAndFlush("k", "v");
	EXPECT_EQ(folder.readFile("veltra.ini"), "untouched");
}

TEST_F(ConfigFileTest, anUnwritableFileWarnsAndKeepsTheSettings) {
	const Common::Path file = posixPath(folder.path() + "/no-such-folder/veltra.ini");
	// A missing file, even in a missing folder, still loads as an empty configuration. The trouble
	// shows at the flush, which warns and leaves the values in memory.
	ASSERT_TRUE(config.loadConfigFile(file, Common::Path()));
	config.set("k", "v");
	WarningCapture warnings;
	config.flushToDisk();
	EXPECT_THAT(warnings.warnings(),
	            testing::ElementsAre("Unable to write configuration file: " + std::string(file.toString('\\').c_str())));
	EXPECT_EQ(config.get("k"), "v");
}

// The process-wide instance: the random source's seed setting and the rebuild.
class ConfigSingletonTest : public ::testing::Test {
protected:
	// The instance is shared by the whole process, so each test has to clear up. The active name
	// goes first, because a load would bring that domain back by name; loading an empty text then
	// drops the loaded domains.
	void TearDown() override {
		ConfMan.setActiveDomain("");
		loadText(ConfMan, "");
	}
};

TEST_F(ConfigSingletonTest, theRandomSeedSettingDecidesNewSeeds) {
	ConfMan.set("random_seed", "0x10", "veltra");
	EXPECT_EQ(Common::RandomSource::generateNewSeed(), 16u);
	// The session value is found before the application value, so it decides the seed. The first
	// seed was written as hexadecimal, 0x10, and came out as 16.
	ConfMan.set("random_seed", "12345", "__SESSION");
	EXPECT_EQ(Common::RandomSource::generateNewSeed(), 12345u);
}

TEST_F(ConfigSingletonTest, defragmentKeepsEverything) {
	ConfMan.setActiveDomain("g");
	ConfMan.set("gameid", "x");
	ConfMan.set("k", "t", "__TRANSIENT");
	ConfMan.registerDefault("d", "1");
	ConfigManager::defragment();
	EXPECT_EQ(ConfMan.getActiveDomainName(), "g");
	EXPECT_EQ(ConfMan.get("gameid"), "x");
	EXPECT_EQ(ConfMan.get("k"), "t");
	EXPECT_EQ(ConfMan.get("d"), "1");
	ConfMan.set("after", "1");
	// Looking up by name checks that the active domain is the one held in the rebuilt manager. If
	// it still pointed at an old copy, the new key would be missing from g.
	EXPECT_TRUE(ConfMan.hasKey("after", "g"));
}

} // namespace
