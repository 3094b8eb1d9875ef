// The translation manager: the data file and its checks, choosing a language,
// lookups with and without context, PO catalogues, the theme folder search
// and the core library's translated error texts.
#include "framework/translation.h"

#include "common/archive.h"
#include "common/error.h"
#include "framework/config_manager.h"
#include "framework_test_support.h"
#include "support/common/memory_archive.h"
#include "support/common/test_system.h"
#include "support/common/warning_capture.h"
#include "support/framework/translations_dat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Common::TranslationManager;
using kestrin::test::MemoryArchive;
using kestrin::test::posixPath;
using kestrin::test::ScopedTestSystem;
using kestrin::test::ScopedWorkingDirectory;
using kestrin::test::TempDir;
using kestrin::test::TranslationsDat;
using kestrin::test::TranslationsDatWriter;
using kestrin::test::WarningCapture;

// Expected when no candidate passes the header and table checks, whether the file is absent or its
// tables are broken. The tests compare whole messages, so any change of wording in the manager has
// to be repeated here.
const char *const kMissing = "You are missing a valid 'translations.dat' file. GUI translation will not be available";
// Expected in two situations: a candidate whose magic is wrong or cut short, and a language block
// that fails its checks after the tables were accepted.
const char *const kInvalid = "File 'translations.dat' is not a valid translations data file. Skipping this file";

std::string text(const Common::U32String &s) {
	// encode() gives a temporary string. Its characters are copied into the std::string before the
	// temporary ends, so the result can be kept and compared with UTF-8 literals.
	return s.encode().c_str();
}

// English of Britain and German, with a message translated without context,
// in two contexts, and only in German.
TranslationsDatWriter standardWriter() {
	TranslationsDatWriter writer;
	// The order fixes the block numbers the damage tests use: en_GB owns block[0] and
	// blockSize[2], de owns block[1] and blockSize[3]. Sizes 0 and 1 belong to the language and
	// message tables.
	writer.language("en_GB", "English").language("de", "Deutsch");
	// "Save" has to be declared here because no translation mentions it. It gives the lookups a
	// message that is in the table but has no record in either language.
	writer.message("Open").message("Close").message("Save");
	writer.translation("en_GB", "Open", "Open (GB)");
	writer.translation("de", "Open", "\xC3\x96" "ffnen");
	// Context C is added before A on purpose: the file must still hold the records sorted, which
	// the lookup test checks through getContexts().
	writer.translation("de", "Open", "Auf (C)", "C");
	writer.translation("de", "Open", "Auf (A)", "A");
	writer.translation("de", "Close", "Schlie\xC3\x9F" "en");
	return writer;
}

// The data file reaches the manager through the search set.
class TranslationTest : public ::testing::Test {
protected:
	// With a host system, clearing adds the working folder back; it goes too.
	void TearDown() override {
		// The search set outlives a single test, so a data file left in it would be found by the
		// next test's manager.
		SearchMan.clear();
		SearchMan.remove(".");
	}

	// Registers a data file as "translations.dat" in an archive of its own. Candidates are tried
	// from the highest priority down. Several files served at once need different names, and tests
	// that reuse the default name clear the set in between. Use the returned archive only until
	// the next SearchMan.clear().
	MemoryArchive &serve(const TranslationsDat &dat, const char *name = "dat", int priority = 0) {
		MemoryArchive *archive = new MemoryArchive();
		archive->add("translations.dat", dat.bytes);
		SearchMan.add(name, archive, priority);
		return *archive;
	}

	// The constructor reads the tables and already loads the starting language, so files, host
	// language and theme path must be in place before this call. Each call builds a fresh manager
	// that sees the search set as it is then.
	std::unique_ptr<TranslationManager> manager() {
		return std::make_unique<TranslationManager>("translations.dat");
	}
};

// Pins the writer itself, since the other tests damage its output by field. Integers are
// big-endian and lengths count the closing zero. The sizes follow from that: the language table is
// 2+3+2+2 = 9 bytes, the message table 2+2+2 = 6, and the block of de 2+2+2+2+2 = 10, ending in a
// context length of 0.
TEST_F(TranslationTest, writerLaysOutTheFileAsPinnedBytes) {
	TranslationsDatWriter writer;
	// No message() call is needed for "a": translation() enters the message in the table as well.
	writer.language("de", "D").translation("de", "a", "b");
	const std::vector<uint8_t> expected = {
	    'T', 'R', 'A', 'N', 'S', 'L', 'A', 'T', 'I', 'O', 'N', 'S', 4, // magic, version
	    0, 1,                                                          // one language
	    0, 0, 0, 9, 0, 0, 0, 6, 0, 0, 0, 10,                           // block sizes
	    0, 3, 'd', 'e', 0, 0, 2, 'D', 0,                               // language table
	    0, 1, 0, 2, 'a', 0,                                            // message table
	    0, 1, 0, 0, 0, 2, 'b', 0, 0, 0};                               // translations of de
	EXPECT_EQ(writer.build().bytes, expected);
}

TEST_F(TranslationTest, theHostLanguageFallsBackToItsLanguagePart) {
	serve(standardWriter().build());
	// Without a host system the language is en_US: "en" matches en_GB.
	auto translations = manager();
	EXPECT_EQ(translations->getCurrentLanguage(), "en_GB");
	EXPECT_FALSE(translations->currentIsBuiltinLanguage());
	EXPECT_EQ(text(translations->getTranslation("Open")), "Open (GB)");

	// Without this the first file would stay in the search set and could still supply en_GB.
	SearchMan.clear();
	TranslationsDatWriter onlyGerman;
	onlyGerman.language("de", "Deutsch").translation("de", "Open", "Auf");
	serve(onlyGerman.build());
	translations = manager();
	// No code in the file shares the "en" part, so the manager falls back to the built-in
	// language, which answers each message with itself.
	EXPECT_EQ(translations->getCurrentLanguage(), "en");
	EXPECT_TRUE(translations->currentIsBuiltinLanguage());
	EXPECT_EQ(text(translations->getTranslation("Open")), "Open");

	// The host's own answer is asked for when there is a host.
	ScopedTestSystem host;
	// Set before the next manager is built, because the language is chosen during construction.
	// The German file is still served, and "de_AT" reaches its "de" through the language part.
	host.system().language = "de_AT";
	EXPECT_EQ(manager()->getCurrentLanguage(), "de");
}

TEST_F(TranslationTest, languagesMatchByPrefixBeforeAnUnderscoreIgnoringCase) {
	TranslationsDatWriter writer;
	// pt_BR stands before pt so that order and exactness disagree: "pt" equals the third code
	// exactly, yet the second one already matches and is chosen.
	writer.language("de_DE", "Deutsch").language("pt_BR", "Brasil").language("pt", "Portugal");
	serve(writer.build());
	auto translations = manager();
	const struct {
		const char *wanted;
		const char *chosen;
	} cases[] = {
	    {"de", "de_DE"}, {"DE_de", "de_DE"}, {"de_CH", "de_DE"}, {"pt_BR_x", "pt_BR"},
	    {"pt", "pt_BR"}, {"Pt", "pt_BR"},    {"fr", "en"},       {"", "en"}, // the first code that matches wins
	};
	for (const auto &c : cases) {
		translations->setLanguage(c.wanted);
		EXPECT_EQ(translations->getCurrentLanguage(), c.chosen) << c.wanted;
	}
}

TEST_F(TranslationTest, settingTheSameLanguageTwiceLoadsItOnce) {
	MemoryArchive &archive = serve(standardWriter().build());
	auto translations = manager();
	// Construction has opened the file already, so the count is taken as a baseline and only the
	// streams opened by setLanguage() are measured.
	const int opened = archive.streamsOpened();
	translations->setLanguage("de");
	EXPECT_EQ(archive.streamsOpened(), opened + 1);
	translations->setLanguage("de");
	// The comparison has to be made on the resolved code: "DE" resolves to "de", which is already
	// loaded, so no further stream is opened.
	translations->setLanguage("DE");
	EXPECT_EQ(archive.streamsOpened(), opened + 1);
	EXPECT_EQ(translations->getCurrentLanguage(), "de");
}

TEST_F(TranslationTest, contextsPickTheirRecordOrFallBackToTheContextFreeOne) {
	serve(standardWriter().build());
	auto translations = manager();
	translations->setLanguage("de");
	const struct {
		const char *message;
		const char *context;
		const char *answer;
	} cases[] = {
	    {"Open", nullptr, "\xC3\x96" "ffnen"},
	    {"Open", "", "\xC3\x96" "ffnen"},
	    {"Open", "A", "Auf (A)"},
	    {"Open", "C", "Auf (C)"},
	    {"Open", "B", "\xC3\x96" "ffnen"}, // between A and C
	    {"Open", "D", "\xC3\x96" "ffnen"}, // after the last
	    {"Open", "0", "\xC3\x96" "ffnen"}, // before the first
	    {"Close", "A", "Schlie\xC3\x9F" "en"},
	    {"Save", nullptr, "Save"},         // no record
	    {"Unknown", nullptr, "Unknown"},   // not in the file
	    {"", nullptr, ""},
	};
	for (const auto &c : cases)
		EXPECT_EQ(text(translations->getTranslation(c.message, c.context)), c.answer)
		    << c.message << " / " << (c.context ? c.context : "(none)");
	// The overload taking String objects must give the same answer as the one taking character
	// pointers.
	EXPECT_EQ(translations->getTranslation(Common::String("Open"), Common::String("A")).encode(), "Auf (A)");
	// Decoded from UTF-8.
	EXPECT_EQ(translations->getTranslation("Open")[0], (char32_t)0xD6);

	// Records in file order: Close, Open, Open/A, Open/C. A record without
	// context stores an empty one.
	EXPECT_EQ(translations->getContexts(), (Common::Array<Common::String>{"", "", "A", "C"}));
	// The numeric overload indexes the loaded records, not the message table: 2 is Open/A in the
	// order 0 Close, 1 Open, 2 Open/A, 3 Open/C.
	EXPECT_EQ(text(translations->getTranslation(2u)), "Auf (A)");
	// German has four records, 0 to 3, so 5 lies past the end and gives an empty text instead of a
	// message.
	EXPECT_EQ(text(translations->getTranslation(5u)), "");
}

TEST_F(TranslationTest, languageIdsAndNames) {
	TranslationsDatWriter writer;
	// The file order is unsorted by name, to keep ids and list order apart. An id is the one-based
	// position in the file, so fr is 1 and en_GB is 4.
	writer.language("fr", "Fran\xC3\xA7" "ais").language("cs", "\xC4\x8C" "e\xC5\xA1tina");
	writer.language("de", "Deutsch").language("en_GB", "English");
	serve(writer.build());
	auto translations = manager();

	// The list comes sorted by name while the ids keep their file positions. The Czech name goes
	// last because its first letter, U+010C, is greater than any of D, E and F.
	const Common::TLangArray names = translations->getSupportedLanguageNames();
	std::vector<std::pair<std::string, int>> got;
	for (const Common::TLanguage &l : names)
		got.emplace_back(text(l.name), l.id);
	EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
	                   {"Deutsch", 3}, {"English", 4}, {"Fran\xC3\xA7" "ais", 1}, {"\xC4\x8C" "e\xC5\xA1tina", 2}}));

	EXPECT_EQ(translations->parseLanguage("de"), 3);
	// Unlike setLanguage(), parseLanguage() compares case exactly. A code it does not find gives
	// 1000, the id of the built-in language.
	EXPECT_EQ(translations->parseLanguage("DE"), 1000);
	EXPECT_EQ(translations->parseLanguage("xx"), 1000);

	WarningCapture warnings;
	const struct {
		int id;
		const char *code;
	} cases[] = {{0, ""}, {1000, "en"}, {1, "fr"}, {4, "en_GB"}, {-3, ""}, {5, ""}};
	// 0 and 1000 are valid special ids, giving the empty code and "en", and cause no warning. With
	// four languages, 5 is the first id past the end; it and the negative id give an empty code
	// with a warning each.
	for (const auto &c : cases)
		EXPECT_EQ(translations->getLangById(c.id), c.code) << c.id;
	EXPECT_THAT(warnings.warnings(),
	            testing::ElementsAre("Invalid language id -3 passed to TranslationManager::getLangById",
	                                 "Invalid language id 5 passed to TranslationManager::getLangById"));
}

TEST_F(TranslationTest, aMissingFileLeavesOnlyTheBuiltinLanguage) {
	WarningCapture warnings;
	auto translations = manager();
	EXPECT_THAT(warnings.warnings(), testing::ElementsAre(kMissing));
	EXPECT_TRUE(translations->getSupportedLanguageNames().empty());
	// Asking for a language that is not available is no error: the manager stays with the built-in
	// one.
	translations->setLanguage("de");
	EXPECT_EQ(translations->getCurrentLanguage(), "en");
	EXPECT_EQ(text(translations->getTranslation("Open")), "Open");
}

TEST_F(TranslationTest, candidatesWithAWrongHeaderAreSkipped) {
	TranslationsDat wrongMagic = standardWriter().build();
	wrongMagic.bytes[0] = 'X';
	TranslationsDat wrongVersion = standardWriter().build();
	// Byte 12 is the version, right after the twelve letters of the magic.
	wrongVersion.bytes[12] = 3;
	TranslationsDat shortHeader = standardWriter().build();
	// Keeps the whole magic but drops the version byte, so this candidate is reported as invalid
	// and not as a version mismatch.
	shortHeader.truncate(12);
	serve(wrongMagic, "magic", 30);
	serve(wrongVersion, "version", 20);
	serve(shortHeader, "short", 10);
	// The good file has the lowest priority, so the manager must pass all three bad ones to reach
	// it. The warnings below therefore come in priority order: magic, version, short.
	serve(standardWriter().build(), "good", 0);

	WarningCapture warnings;
	auto translations = manager();
	// Once while reading the tables and once while loading the language.
	const char *const version =
	    "File 'translations.dat' has a mismatching version, expected was 4 but you got 3. Skipping this file";
	EXPECT_THAT(warnings.warnings(), testing::ElementsAre(kInvalid, version, kInvalid, kInvalid, version, kInvalid));
	EXPECT_EQ(translations->getCurrentLanguage(), "en_GB");
	EXPECT_EQ(text(translations->getTranslation("Open")), "Open (GB)");
}

// Breaks the standard file; the check is the one of the table that uses it.
struct Breakage {
	// Printed when an expectation fails, to tell which row of the table it was.
	const char *what;
	// Changes a fresh copy of the standard file in place, so the damage of one row never reaches
	// the next.
	std::function<void(TranslationsDat &)> apply;
};

// Damage found while the tables are read costs the whole file: no language is listed and "en"
// remains. The warning is the one for a missing file, given once, since no language block is
// loaded afterwards.
TEST_F(TranslationTest, aBrokenLanguageOrMessageTableLoadsNothing) {
	std::string longCode(256, 'c'); // 257 bytes with its zero
	// The numbers sit just past what the standard file holds. It has two languages, so a count of
	// 3 is one too many. "Save" takes 5 bytes with its zero, so a length of 4 cuts the zero off.
	// The language count fills bytes 13 and 14, so a cut to 14 bytes halves it; the sizes start at
	// byte 15, so a cut to 20 ends inside the second.
	const Breakage cases[] = {
	    {"more languages than written", [](TranslationsDat &d) { d.setU16("languageCount", 3); }},
	    {"the largest language count", [](TranslationsDat &d) { d.setU16("languageCount", 0xFFFF); }},
	    {"language table past its block", [](TranslationsDat &d) { d.setU32("blockSize[0]", 4); }},
	    {"message block past the file", [](TranslationsDat &d) { d.setU32("blockSize[1]", 0xFFFFFFFF); }},
	    {"language block past the file", [](TranslationsDat &d) { d.setU32("blockSize[3]", 1000); }},
	    {"code of length 0", [](TranslationsDat &d) { d.setU16("language[0].codeLength", 0); }},
	    {"name over 256 bytes", [](TranslationsDat &d) { d.setU16("language[1].nameLength", 257); }},
	    {"name running past the block", [](TranslationsDat &d) { d.setU16("language[1].nameLength", 200); }},
	    {"more messages than written", [](TranslationsDat &d) { d.setU16("messageCount", 50); }},
	    {"message of length 0", [](TranslationsDat &d) { d.setU16("message[0].length", 0); }},
	    {"message past the file", [](TranslationsDat &d) { d.setU16("message[2].length", 0xFFFF); }},
	    {"text without its zero", [](TranslationsDat &d) { d.setU16("message[2].length", 4); }},
	    {"cut inside the header", [](TranslationsDat &d) { d.truncate(14); }},
	    {"cut inside the size table", [](TranslationsDat &d) { d.truncate(20); }},
	    {"cut before the last block ends", [](TranslationsDat &d) { d.truncate(d.bytes.size() - 1); }},
	};
	for (const Breakage &c : cases) {
		TranslationsDat dat = standardWriter().build();
		c.apply(dat);
		serve(dat);
		WarningCapture warnings;
		auto translations = manager();
		EXPECT_THAT(warnings.warnings(), testing::ElementsAre(kMissing)) << c.what;
		EXPECT_TRUE(translations->getSupportedLanguageNames().empty()) << c.what;
		EXPECT_EQ(translations->getCurrentLanguage(), "en") << c.what;
		// The next row reuses the archive name "dat", and its manager must find only its own file.
		SearchMan.clear();
	}

	// The limits themselves: a code of 256 bytes passes, 257 bytes do not.
	TranslationsDatWriter atLimit;
	// substr(1) drops one of the 256 characters, leaving 255, which with the closing zero makes
	// exactly 256 bytes.
	atLimit.language(longCode.substr(1), "Long");
	serve(atLimit.build());
	EXPECT_EQ(manager()->getLangById(1), longCode.substr(1).c_str());
	SearchMan.clear();
	TranslationsDatWriter overLimit;
	overLimit.language(longCode, "Long");
	serve(overLimit.build());
	WarningCapture warnings;
	EXPECT_TRUE(manager()->getSupportedLanguageNames().empty());
	EXPECT_THAT(warnings.warnings(), testing::ElementsAre(kMissing));
}

// Damage inside one language's block leaves the tables usable, so the manager starts normally and
// only loading that language fails.
TEST_F(TranslationTest, aBrokenLanguageBlockLoadsNothingForThatLanguage) {
	const std::string longContext(1024, 'x'); // 1025 bytes with its zero
	// German has four records and the message table three entries, so a count of 5 and an index of
	// 3 are the first bad values. Shrinking blockSize[3] to 3 or 0 still fits the file and passes
	// the check at construction, unlike the 1000 of the table test; it is noticed only when the
	// block is read.
	const Breakage cases[] = {
	    {"more records than written", [](TranslationsDat &d) { d.setU16("block[1].count", 5); }},
	    {"message index past the table", [](TranslationsDat &d) { d.setU16("block[1].record[0].index", 3); }},
	    {"translation of length 0", [](TranslationsDat &d) { d.setU16("block[1].record[0].translationLength", 0); }},
	    {"translation past the block", [](TranslationsDat &d) { d.setU16("block[1].record[3].translationLength", 90); }},
	    {"context over 1024 bytes", [](TranslationsDat &d) { d.setU16("block[1].record[2].contextLength", 1025); }},
	    {"context past the file", [](TranslationsDat &d) { d.setU16("block[1].record[3].contextLength", 0xFFFF); }},
	    {"block shorter than its records", [](TranslationsDat &d) { d.setU32("blockSize[3]", 3); }},
	    {"an empty block", [](TranslationsDat &d) { d.setU32("blockSize[3]", 0); }},
	};
	for (const Breakage &c : cases) {
		TranslationsDat dat = standardWriter().build();
		c.apply(dat);
		serve(dat);
		// Built before the capture starts: the manager begins with en_GB, whose block is intact,
		// so the one warning expected below comes from setLanguage().
		auto translations = manager();
		WarningCapture warnings;
		translations->setLanguage("de");
		EXPECT_THAT(warnings.warnings(), testing::ElementsAre(kInvalid)) << c.what;
		// The language is taken, its texts are not.
		EXPECT_EQ(translations->getCurrentLanguage(), "de") << c.what;
		// With no records loaded, the lookup answers with the message itself; the English texts
		// loaded before must not remain either.
		EXPECT_EQ(text(translations->getTranslation("Open")), "Open") << c.what;
		EXPECT_TRUE(translations->getContexts().empty()) << c.what;
		SearchMan.clear();
	}

	// A context of 1024 bytes passes, 1025 bytes do not.
	for (size_t length : {longContext.size() - 1, longContext.size()}) {
		// Contexts of 1023 and 1024 characters take 1024 and 1025 bytes with their zero, one on
		// each side of the limit.
		TranslationsDatWriter writer;
		writer.language("de", "Deutsch").translation("de", "Open", "Auf", longContext.substr(0, length));
		serve(writer.build());
		auto translations = manager();
		WarningCapture warnings;
		translations->setLanguage("de");
		// One expectation serves both lengths: there must be no warning for the shorter context
		// and there must be one for the longer.
		EXPECT_EQ(warnings.warnings().empty(), length < longContext.size()) << length;
		SearchMan.clear();
	}
}

TEST_F(TranslationTest, damagedFilesNeverReadOutOfBounds) {
	// Every truncation fails the block check; every byte replaced by a few
	// values loads or is refused, and whatever loads keeps within the limits.
	const TranslationsDat good = standardWriter().build();
	// Stops one short of the full size, because the uncut file is valid and would list its
	// languages.
	for (size_t size = 0; size < good.bytes.size(); ++size) {
		TranslationsDat dat = good;
		dat.truncate(size);
		serve(dat);
		WarningCapture warnings;
		EXPECT_TRUE(manager()->getSupportedLanguageNames().empty()) << size;
		SearchMan.clear();
	}
	std::mt19937 random(2024); // fixed, so a failure names the same bytes again
	// Starts behind the twelve letters and the version byte, whose damage the header test covers.
	for (size_t at = 13; at < good.bytes.size(); ++at) {
		// Zero and 0xFF push counts and lengths to their extremes, and the third value is drawn
		// anew for each position. A value may equal the byte already there, which is why loading
		// is as acceptable as refusal.
		for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(random() & 0xFF)}) {
			TranslationsDat dat = good;
			dat.bytes[at] = value;
			serve(dat);
			WarningCapture warnings;
			auto translations = manager();
			// Listing the languages reads only the tables. Setting each one forces its block to be
			// read as well, and the lookup then searches whatever records survived.
			for (const Common::TLanguage &l : translations->getSupportedLanguageNames()) {
				// The limit of 256 bytes includes the closing zero, so a loaded code has at most
				// 255 characters; likewise a context has at most 1023.
				EXPECT_LT(translations->getLangById(l.id).size(), 256u);
				translations->setLanguage(translations->getLangById(l.id));
				translations->getTranslation("Open", "A");
				for (const Common::String &context : translations->getContexts())
					EXPECT_LT(context.size(), 1024u);
			}
			SearchMan.clear();
		}
	}
}

TEST_F(TranslationTest, aChangedLanguageCountIsRefused) {
	MemoryArchive &archive = serve(standardWriter().build());
	auto translations = manager();
	TranslationsDatWriter grown = standardWriter();
	grown.language("fr", "Fran\xC3\xA7" "ais");
	// Replaces the file under the same name while the manager lives. It read two languages at the
	// start and meets three when it opens the file again, so its stored tables no longer describe
	// the file.
	archive.add("translations.dat", grown.build().bytes);

	WarningCapture warnings;
	translations->setLanguage("de");
	EXPECT_THAT(warnings.warnings(), testing::ElementsAre("The 'translations.dat' file has changed since starting "
	                                                      "Veltra. GUI translation will not be available"));
	// As with a damaged block, the language is switched although no texts could be loaded for it.
	EXPECT_EQ(translations->getCurrentLanguage(), "de");
	EXPECT_EQ(text(translations->getTranslation("Open")), "Open");
}

// PO catalogues in the working folder's "po" folder replace the data file's
// translations of their language.
class PoModeTest : public TranslationTest {
protected:
	// Gives each source its own wording, so an answer shows where it came from. In the data file
	// fr has no translations and it has one, while only de and fr have a catalogue.
	void SetUp() override {
		folder.writeFile("po/de.po", "msgid \"\"\nmsgstr \"Language: de\\n\"\n"
		                             "msgid \"Open\"\nmsgstr \"Auf (po)\"\n"
		                             "msgctxt \"door\"\nmsgid \"Open\"\nmsgstr \"T\xC3\xBC" "r auf\"\n"
		                             "msgid \"Close\"\nmsgstr \"Zu (po)\"\n");
		folder.writeFile("po/fr.po", "msgid \"Open\"\nmsgstr \"Ouvrir\"\n");
		// Lies beside the "po" folder, exactly where "po/../evil.po" would lead. If the language
		// code were used as a path unchecked, the answer would be "outside".
		folder.writeFile("evil.po", "msgid \"Open\"\nmsgstr \"outside\"\n");
		TranslationsDatWriter writer = standardWriter();
		writer.language("fr", "Fran\xC3\xA7" "ais").language("it", "Italiano").language("../evil", "Evil");
		writer.translation("it", "Open", "Apri");
		writer.translation("../evil", "Open", "from the file");
		serve(writer.build());
	}

	ScopedTestSystem host;
	TempDir folder;
};

TEST_F(PoModeTest, catalogueTranslationsAndContexts) {
	// A local object, so the former working folder is restored before the fixture destroys the
	// temporary folder.
	ScopedWorkingDirectory inFolder(folder.path());
	auto translations = manager();
	translations->setLanguage("de");
	EXPECT_EQ(text(translations->getTranslation("Open")), "Auf (po)");
	EXPECT_EQ(text(translations->getTranslation("Open", "door")), "T\xC3\xBC" "r auf");
	// A context the catalogue lacks answers the message, not the plain text.
	EXPECT_EQ(text(translations->getTranslation("Open", "window")), "Open");
	EXPECT_EQ(text(translations->getTranslation("Close")), "Zu (po)");
	EXPECT_EQ(text(translations->getTranslation("Save")), "Save");
	EXPECT_EQ(translations->getContexts(), (Common::Array<Common::String>{"", "", "door"}));

	translations->setLanguage("fr");
	// This can only come from the catalogue, as the data file holds no French record.
	EXPECT_EQ(text(translations->getTranslation("Open")), "Ouvrir");
	// The catalogue has no "Close", and the German text loaded before must not show through.
	EXPECT_EQ(text(translations->getTranslation("Close")), "Close");

	// No catalogue: the data file's translations.
	translations->setLanguage("it");
	EXPECT_EQ(text(translations->getTranslation("Open")), "Apri");

	// A code that would lead out of the "po" folder names no catalogue.
	translations->setLanguage("../evil");
	EXPECT_EQ(text(translations->getTranslation("Open")), "from the file");
}

TEST_F(PoModeTest, withoutAPoFolderTheDataFileServes) {
	// Removes the catalogues SetUp() wrote, so German has to come from the data file again.
	std::filesystem::remove_all(folder.path() + "/po");
	ScopedWorkingDirectory inFolder(folder.path());
	auto translations = manager();
	translations->setLanguage("de");
	EXPECT_EQ(text(translations->getTranslation("Open")), "\xC3\x96" "ffnen");
}

// The configured theme folder is searched, through its whole tree, before
// the search set.
class ThemePathTest : public TranslationTest {
protected:
	// The same language and message as in the theme's file, so only the text tells which file was
	// used.
	void SetUp() override {
		TranslationsDatWriter fromSearch;
		fromSearch.language("en_GB", "English").translation("en_GB", "Open", "from the search set");
		serve(fromSearch.build());
	}
	void TearDown() override {
		// The configuration is shared across tests. A path left in it would send later managers to
		// a folder that belonged to this test.
		ConfMan.removeKey("themepath", "veltra");
		TranslationTest::TearDown();
	}

	void writeTheme(const std::string &relative) {
		TranslationsDatWriter fromTheme;
		fromTheme.language("en_GB", "English").translation("en_GB", "Open", "from the theme");
		const std::vector<uint8_t> bytes = fromTheme.build().bytes;
		// Built from a byte range because the data contains zeros; taken as a C string it would
		// end at byte 13, the high byte of the language count.
		folder.writeFile(relative, std::string(bytes.begin(), bytes.end()));
	}

	ScopedTestSystem host;
	TempDir folder;
};

TEST_F(ThemePathTest, aDataFileDeepInTheThemeFolderWins) {
	writeTheme("theme/a/b/translations.dat");
	// The path must be set before manager() runs, since the constructor already looks for the data
	// file.
	ConfMan.setPath("themepath", posixPath(folder.path() + "/theme"), "veltra");
	EXPECT_EQ(text(manager()->getTranslation("Open")), "from the theme");
}

TEST_F(ThemePathTest, linkedFoldersAreNotEntered) {
	writeTheme("elsewhere/translations.dat");
	folder.makeDir("theme/sub");
	// This link points back to the theme folder, so a search that followed links would go round in
	// a circle.
	std::filesystem::create_directory_symlink(folder.path() + "/theme", folder.path() + "/theme/sub/loop");
	// This link leads to a valid data file, so following it would show as "from the theme" in the
	// answer.
	std::filesystem::create_directory_symlink(folder.path() + "/elsewhere", folder.path() + "/theme/link");
	ConfMan.setPath("themepath", posixPath(folder.path() + "/theme"), "veltra");
	EXPECT_EQ(text(manager()->getTranslation("Open")), "from the search set");
}

// The core library's translated error texts go through the main manager
// once it exists. The main manager lives to the end of the process.
TEST_F(TranslationTest, errorTextsGoThroughTheMainManager) {
	const Common::Error error(Common::kReadingFailed, "disk");
	// This must run before the first call to instance(): until the main manager exists, the error
	// gives its English text untranslated.
	EXPECT_EQ(text(error.getTranslatedDesc()), "Reading data failed (disk)");

	TranslationsDatWriter writer;
	writer.language("en_GB", "English");
	writer.translation("en_GB", "Reading data failed", "The data could not be read");
	writer.translation("en_GB", "disk", "disc");
	// Has to come before instance(), which builds the manager and loads its language from the
	// files served at that moment.
	serve(writer.build());
	Common::MainTranslationManager &main = Common::MainTranslationManager::instance();
	EXPECT_EQ(main.getCurrentLanguage(), "en_GB");
	// The description and the extra text are looked up separately and then joined with the
	// parentheses; the file has no entry for the combined text.
	EXPECT_EQ(text(error.getTranslatedDesc()), "The data could not be read (disc)");
	// No record exists for this text, so it comes back unchanged through the manager.
	EXPECT_EQ(text(Common::Error(Common::kUserCanceled).getTranslatedDesc()), "User canceled");
}

} // namespace
