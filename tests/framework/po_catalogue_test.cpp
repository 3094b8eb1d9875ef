// PO catalogues: line unescaping, header fields, the sorted entry and message
// lists, and whole catalogues read from files.
#include "framework/po_catalogue.h"

#include "support/common/test_system.h"
#include "support/common/warning_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Common::PlainPoMessageEntry;
using Common::PlainPoMessageEntryList;
using Common::PlainPoMessageList;
using kestrin::test::ScopedTestSystem;
using kestrin::test::TempDir;
using kestrin::test::WarningCapture;

std::string orNull(const char *text) {
	return text ? text : "(null)";
}

// "message|context=translation" for each entry, in list order.
std::vector<std::string> describe(const PlainPoMessageEntryList &list) {
	std::vector<std::string> out;
	for (int i = 0; i < list.size(); ++i) {
		const PlainPoMessageEntry *e = list.entry(i);
		out.push_back(orNull(e->msgid) + "|" + orNull(e->msgctxt) + "=" + orNull(e->msgstr));
	}
	return out;
}

TEST(PoStripLine, unescapesTheTextBetweenTheFirstPairOfQuotes) {
	const struct {
		const char *line;
		const char *text;
	} cases[] = {
	    {"msgid \"Hello\"\n", "Hello"},
	    {"\"a\\nb\\tc\"", "a\nb\tc"},
	    {"\"say \\\"hi\\\" it\\'s \\\\\"", "say \"hi\" it's \\"},
	    {"\"x\\xy\"", "xy"},             // an unknown escape drops both characters
	    {"\"abc\" trailing \"more\"", "abc"}, // after the closing quote nothing counts
	    {"no quotes at all", ""},
	    {"\"open to the end", "open to the end"},
	    {"\"ends in a backslash\\", "ends in a backslash"},
	};
	for (const auto &c : cases) {
		char buffer[64];
		strcpy(buffer, c.line);
		EXPECT_EQ(Common::stripLine(buffer), buffer);
		EXPECT_STREQ(buffer, c.text) << c.line;
	}
}

TEST(PoParseLine, findsAFieldValueUpToTheLineEnd) {
	const char *header = "Language: fr\nX-Language-name:   Fran\xC3\xA7" "ais\nEmpty:\nContent-Type: text/plain; charset=UTF-8";
	const struct {
		const char *field;
		const char *value; // null for none
	} cases[] = {
	    {"Language:", "fr"},
	    {"X-Language-name:", "Fran\xC3\xA7" "ais"},
	    {"charset=", "UTF-8"},
	    {"Missing:", nullptr},
	    {"language:", nullptr}, // case-sensitive
	};
	for (const auto &c : cases) {
		std::unique_ptr<char[]> value(Common::parseLine(header, c.field));
		if (c.value)
			EXPECT_STREQ(value.get(), c.value) << c.field;
		else
			EXPECT_EQ(value, nullptr) << c.field;
	}
	// White space after the field runs on over the line end; only the end of
	// the text leaves the value empty.
	EXPECT_EQ(std::unique_ptr<char[]>(Common::parseLine("Empty:  ", "Empty:")), nullptr);
}

TEST(PoEntryList, keepsEntriesSortedWithTheContextFreeOneFirst) {
	PlainPoMessageEntryList list("de");
	list.addMessageEntry("Zwei", "two", nullptr);
	list.addMessageEntry("Eins (b)", "one", "b");
	list.addMessageEntry("Eins", "one", nullptr);
	list.addMessageEntry("Eins (a)", "one", "a");
	list.addMessageEntry("Drei", "three", "");
	EXPECT_EQ(describe(list), (std::vector<std::string>{"one|(null)=Eins", "one|a=Eins (a)", "one|b=Eins (b)",
	                                                    "three|(null)=Drei", "two|(null)=Zwei"}));
	EXPECT_EQ(list.entry(-1), nullptr);
	EXPECT_EQ(list.entry(list.size()), nullptr);
	EXPECT_STREQ(list.language(), "de");
}

TEST(PoEntryList, dropsDuplicatesAndContextEntriesThatRepeatThePlainTranslation) {
	PlainPoMessageEntryList list("de");
	list.addMessageEntry("Datei", "file", nullptr);
	list.addMessageEntry("Akte", "file", nullptr);  // same message, no context: ignored
	list.addMessageEntry("Datei", "file", "menu");  // repeats the plain translation
	list.addMessageEntry("Feile", "file", "tool");
	list.addMessageEntry("Raspel", "file", "tool"); // same context: ignored
	EXPECT_EQ(describe(list), (std::vector<std::string>{"file|(null)=Datei", "file|tool=Feile"}));

	// A later context-free entry removes the context entries it makes redundant.
	PlainPoMessageEntryList later("de");
	later.addMessageEntry("Ende", "end", "game");
	later.addMessageEntry("Schluss", "end", "book");
	later.addMessageEntry("Ende", "end", nullptr);
	EXPECT_EQ(describe(later), (std::vector<std::string>{"end|(null)=Ende", "end|book=Schluss"}));

	// An empty but given context lands after the context-free entry.
	PlainPoMessageEntryList twice("de");
	twice.addMessageEntry("Erst", "same", "");
	twice.addMessageEntry("Dann", "same", "");
	EXPECT_EQ(describe(twice), (std::vector<std::string>{"same|(null)=Erst", "same|(null)=Dann"}));
}

TEST(PoMessageList, isASortedSetThatGrowsPastItsFirstHundred) {
	PlainPoMessageList list;
	for (int i = 249; i >= 0; --i) {
		char text[8];
		snprintf(text, sizeof(text), "m%03d", i);
		list.insert(text);
		list.insert(text);
	}
	list.insert("");
	list.insert(nullptr);
	ASSERT_EQ(list.size(), 250);
	for (int i = 0; i < 250; ++i) {
		char text[8];
		snprintf(text, sizeof(text), "m%03d", i);
		EXPECT_STREQ(list[i], text);
		EXPECT_EQ(list.findIndex(text), i);
	}
	EXPECT_EQ(list.findIndex(""), -1);
	EXPECT_EQ(list.findIndex(nullptr), -1);
	EXPECT_EQ(list.findIndex("absent"), -1);
	EXPECT_EQ(list[-1], nullptr);
	EXPECT_EQ(list[250], nullptr);
}

class PoFileTest : public ::testing::Test {
protected:
	// Writes the catalogue under the folder and parses it.
	PlainPoMessageEntryList *parse(const std::string &name, const std::string &text) {
		folder.writeFile(name, text);
		_parsed.reset(Common::parsePoFile((folder.path() + "/" + name).c_str(), messages));
		return _parsed.get();
	}

	ScopedTestSystem system;
	TempDir folder;
	PlainPoMessageList messages;

private:
	std::unique_ptr<PlainPoMessageEntryList> _parsed;
};

TEST_F(PoFileTest, readsHeaderEntriesContextsAndContinuationLines) {
	const PlainPoMessageEntryList *po = parse("po/de_DE.po",
	    "# A translator's comment\n"
	    "msgid \"\"\n"
	    "msgstr \"\"\n"
	    "\"Language: de\\n\"\n"
	    "\"X-Language-name: Deutsch\\n\"\n"
	    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
	    "\n"
	    "#: somewhere.cpp:10\n"
	    "msgid \"Open\"\n"
	    "msgstr \"\xC3\x96\"\n"
	    "\"ffnen\"\n"
	    "\n"
	    "msgctxt \"door\"\n"
	    "msgid \"Open\"\n"
	    "msgstr \"Auf\"\n"
	    "\n"
	    "msgid \"A long \"\n"
	    "\"message\"\n"
	    "msgstr \"Eine lange \"\n"
	    "\"Nachricht\"\n"
	    "\n"
	    "msgid \"Untranslated\"\n"
	    "msgstr \"\"\n");
	ASSERT_NE(po, nullptr);
	EXPECT_STREQ(po->language(), "de_DE");
	EXPECT_STREQ(po->languageName(), "Deutsch");
	EXPECT_TRUE(po->useUTF8());
	EXPECT_EQ(describe(*po), (std::vector<std::string>{"A long message|(null)=Eine lange Nachricht",
	                                                   "Open|(null)=\xC3\x96" "ffnen", "Open|door=Auf"}));
	// Every handed-on message is listed; untranslated ones and the header are not.
	ASSERT_EQ(messages.size(), 2);
	EXPECT_STREQ(messages[0], "A long message");
	EXPECT_STREQ(messages[1], "Open");
}

TEST_F(PoFileTest, fuzzyCommentsDropTheEntryThatFollowsThem) {
	const PlainPoMessageEntryList *po = parse("fr.po",
	    "#, fuzzy\n"
	    "msgid \"\"\n"
	    "msgstr \"X-Language-name: Fran\\n\"\n"
	    "\"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n"
	    "msgid \"kept\"\n"
	    "#, fuzzy\n" // after this entry's msgid: marks the next entry
	    "msgstr \"garde\"\n"
	    "msgid \"dropped\"\n"
	    "msgstr \"perdu\"\n"
	    "msgid \"last\"\n"
	    "msgstr \"dernier\"\n");
	ASSERT_NE(po, nullptr);
	// The fuzzy header is lost: name and character set keep their defaults.
	EXPECT_STREQ(po->languageName(), "fr");
	EXPECT_TRUE(po->useUTF8());
	EXPECT_EQ(describe(*po), (std::vector<std::string>{"kept|(null)=garde", "last|(null)=dernier"}));
	EXPECT_EQ(messages.findIndex("dropped"), -1);
}

TEST_F(PoFileTest, pluralFormsAndRepeatedMessageLines) {
	const PlainPoMessageEntryList *po = parse("pl.po",
	    "msgid \"one file\"\n"
	    "msgid_plural \"%d files\"\n"
	    "msgstr[0] \"plik\"\n"
	    "msgstr[1] \"pliki\"\n"
	    "msgstr[2] \"plikow\"\n"
	    "msgid \"first\"\n"
	    "msgid \"second\"\n"
	    "msgstr \"drugi\"\n"
	    "msgid \"twice\"\n"
	    "msgstr \"raz\"\n"
	    "msgid \"twice\"\n"
	    "msgstr \"dwa\"\n");
	ASSERT_NE(po, nullptr);
	// The plural message replaces the singular and the last form wins; the
	// second msgid line replaces the first; a repeated message is kept twice,
	// the later after the earlier.
	EXPECT_EQ(describe(*po), (std::vector<std::string>{"%d files|(null)=plikow", "second|(null)=drugi",
	                                                   "twice|(null)=raz", "twice|(null)=dwa"}));
}

TEST_F(PoFileTest, headerFieldsDecideNameAndCharacterSet) {
	const struct {
		const char *header;
		const char *name;
		bool utf8;
	} cases[] = {
	    {"Language: fr\\n", "fr", true},
	    {"Content-Type: text/plain; charset=utf-8\\n", "xx_YY", true},
	    {"Content-Type: text/plain; charset=UTF-8\\n", "xx_YY", true},
	    {"Content-Type: text/plain; charset=ISO-8859-1\\n", "xx_YY", false},
	    {"X-Language-name: Name\\nLanguage: fr\\n", "Name", true},
	};
	for (const auto &c : cases) {
		const PlainPoMessageEntryList *po =
		    parse("xx_YY.cp.po", std::string("msgid \"\"\nmsgstr \"") + c.header + "\"\nmsgid \"a\"\nmsgstr \"b\"\n");
		ASSERT_NE(po, nullptr);
		EXPECT_STREQ(po->language(), "xx_YY");
		EXPECT_STREQ(po->languageName(), c.name) << c.header;
		EXPECT_EQ(po->useUTF8(), c.utf8) << c.header;
	}
}

TEST_F(PoFileTest, carriageReturnLineEndsReadLikeNewlines) {
	const PlainPoMessageEntryList *po = parse("de.po", "msgid \"a\"\r\nmsgstr \"A\"\r\n\r\nmsgid \"b\"\rmsgstr \"B\"\r");
	ASSERT_NE(po, nullptr);
	EXPECT_EQ(describe(*po), (std::vector<std::string>{"a|(null)=A", "b|(null)=B"}));
}

TEST_F(PoFileTest, aLineLongerThanTheBufferArrivesInPieces) {
	const std::string longText(3000, 'x');
	const PlainPoMessageEntryList *po = parse("de.po", "msgid \"long\"\nmsgstr \"" + longText + "\"\n");
	ASSERT_NE(po, nullptr);
	ASSERT_EQ(po->size(), 1);
	// The first piece gives its text after the quote; the middle one has no
	// quote and gives nothing; the last one gives what follows its quote.
	EXPECT_EQ(std::string(po->entry(0)->msgstr), std::string(1023 - strlen("msgstr \""), 'x') + "\n");
}

TEST_F(PoFileTest, aMissingFileGivesNullWithoutAMessage) {
	WarningCapture warnings;
	EXPECT_EQ(Common::parsePoFile((folder.path() + "/absent.po").c_str(), messages), nullptr);
	EXPECT_EQ(Common::parsePoFile(folder.path().c_str(), messages), nullptr); // a folder
	EXPECT_TRUE(warnings.warnings().empty());
}

} // namespace
