// Error codes: the fixed texts, the description in parentheses and the translated form.
#include <gtest/gtest.h>

#include <string>

#include "common/error.h"
#include "common/translation.h"

namespace {

TEST(ErrorDescription, everyCodeHasItsText) {
	// Indexed by error code, so the order must follow the enum. Codes 13 and 14 share one text.
	const char *const texts[] = {
		"No error", "Game data not found", "Game id not supported", "Unsupported color mode",
		"Audio device initialization failed", "Read permission denied", "Write permission denied",
		"Path does not exist", "Path not a directory", "Path not a file", "Cannot create file",
		"Reading data failed", "Writing data failed", "Could not find suitable engine plugin",
		"Could not find suitable engine plugin", "Engine plugin does not support saved games", "User canceled",
	};
	// The bound must match the last index of the table, which has 17 entries for codes 0 to 16.
	for (int code = 0; code <= 16; code++) {
		Common::Error e((Common::ErrorCode)code);
		EXPECT_EQ(e.getCode(), code);
		EXPECT_EQ(e.getDesc(), texts[code]) << "code " << code;
	}
	// Values past either end of the known codes, including negative ones, get a fallback text.
	EXPECT_EQ(Common::Error((Common::ErrorCode)42).getDesc(), "Unknown error");
	EXPECT_EQ(Common::Error((Common::ErrorCode)-1).getDesc(), "Unknown error");
	EXPECT_EQ(Common::Error().getCode(), Common::kNoError);
}

TEST(ErrorDescription, extraDetailFollowsInParentheses) {
	Common::Error e(Common::kPathDoesNotExist, "C:/x");
	EXPECT_EQ(e.getDesc(), "Path does not exist (C:/x)");

	// The code and the detail both travel with the move. Only the new object is examined
	// afterwards.
	Common::Error moved(std::move(e));
	EXPECT_EQ(moved.getCode(), Common::kPathDoesNotExist);
	EXPECT_EQ(moved.getDesc(), "Path does not exist (C:/x)");
}

TEST(ErrorDescription, translatedFormFallsBackToTheTextDecodedFromUtf8) {
	Common::Error plain(Common::kWritingFailed);
	EXPECT_EQ(plain.getTranslatedDesc().encode(), "Writing data failed");

	Common::Error detailed(Common::kCreatingFileFailed, "Cannot open/create dump file caf\xC3\xA9");
	Common::U32String text = detailed.getTranslatedDesc();
	EXPECT_EQ(text.encode(), "Cannot create file (Cannot open/create dump file caf\xC3\xA9)");
	// The accented letter takes two bytes in UTF-8 but one character here. It stands just before
	// the closing parenthesis, hence size minus 2; undecoded bytes would leave 0xA9 there.
	EXPECT_EQ(text[text.size() - 2], (char32_t)0xE9);
}

// Upper-cases ASCII, so the test sees which parts went through the hook.
Common::U32String shout(const char *message) {
	// Works on a byte string and decodes the result, since a translator receives UTF-8 text and
	// returns Unicode.
	Common::String text(message);
	text.toUppercase();
	return text.decode(Common::kUtf8);
}

TEST(ErrorDescription, translatedFormGoesThroughAnInstalledTranslator) {
	Common::setMessageTranslator(shout);
	// The fixed text and the detail are both upper-cased, so both pass through the translator.
	EXPECT_EQ(Common::Error(Common::kReadingFailed, "disk").getTranslatedDesc().encode(), "READING DATA FAILED (DISK)");
	// The translator is process-wide state. Null removes it, which restores the plain text and
	// keeps later tests unaffected.
	Common::setMessageTranslator(nullptr);
	EXPECT_EQ(Common::Error(Common::kReadingFailed, "disk").getTranslatedDesc().encode(), "Reading data failed (disk)");
}

} // namespace
