// The utilities: calendar arithmetic, byte counts, boolean words, rotation
// values, wide fills, the hex dump (captured through the log watcher, which
// receives all debug output) and the basic templates and byte-order helpers.
#include <gtest/gtest.h>

#include <string>

#include "common/fatal.h"
#include "common/str.h"
#include "common/system.h"
#include "common/types.h"
#include "common/util.h"

namespace {

using Common::DateTime;

// Checks the shared helpers against literal expected values, so a failure shows a change in
// behaviour and not two routines agreeing with each other. Dates run from broken-down fields to
// seconds and back, starting from a zeroed TimeDate whose year counts from 1900 and month from 0.
// The hex dump returns nothing to compare, so its fixture installs a log watcher that appends
// debug messages to a shared string, which each fixture test starts empty. Checks that end the
// process run as death tests, in a child process.
TimeDate makeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
	TimeDate td = {};
	td.tm_year = year - 1900;
	td.tm_mon = month - 1;
	td.tm_mday = day;
	td.tm_hour = hour;
	td.tm_min = minute;
	td.tm_sec = second;
	return td;
}

TEST(DateTimeTest, knownDatesConvertBothWays) {
	// The seconds are worked out independently of the code: 1972-12-31 23:59:59 is 365 + 365 + 366
	// = 1096 days after the epoch, less one second, so 1096 * 86400 - 1 = 94694399.
	const struct {
		int year, month, day, hour, minute, second;
		int64 seconds;
	} cases[] = {
		{1970, 1, 1, 0, 0, 0, 0},
		{2000, 3, 1, 0, 0, 0, 951868800},   // after a leap day of a 400 year
		{1972, 12, 31, 23, 59, 59, 94694399}, // end of the first leap year
		{2100, 3, 1, 12, 30, 15, 4107587415}, // 2100 has no leap day
		{2024, 2, 29, 6, 7, 8, 1709186828},
	};
	for (const auto &c : cases) {
		const TimeDate td = makeDate(c.year, c.month, c.day, c.hour, c.minute, c.second);
		EXPECT_EQ(DateTime::dateTimeToInt64(td), c.seconds) << c.year << "-" << c.month << "-" << c.day;
		TimeDate back = {};
		DateTime::int64ToTimeDate(c.seconds, back);
		// Fields are compared one by one because makeDate leaves the others, such as the weekday,
		// at zero, and the conversion may fill them.
		EXPECT_EQ(back.tm_year, td.tm_year);
		EXPECT_EQ(back.tm_mon, td.tm_mon);
		EXPECT_EQ(back.tm_mday, td.tm_mday);
		EXPECT_EQ(back.tm_hour, td.tm_hour);
		EXPECT_EQ(back.tm_min, td.tm_min);
		EXPECT_EQ(back.tm_sec, td.tm_sec);
	}
}

TEST(DateTimeTest, leapYearsAndFormatting) {
	EXPECT_TRUE(DateTime::isLeapYear(2000));
	EXPECT_TRUE(DateTime::isLeapYear(2024));
	// 1900 divides by 100 but not by 400, so it is a common year, while 2000 divides by both.
	EXPECT_FALSE(DateTime::isLeapYear(1900));
	EXPECT_FALSE(DateTime::isLeapYear(2023));
	EXPECT_EQ(DateTime::formatTime(0), "Jan 1 at 00:00");
	EXPECT_EQ(DateTime::formatTime(1709186828), "Feb 29 at 06:07");
}

TEST(DateTimeDeathTest, currentTimeNeedsAHost) {
	// The death below depends on no host being installed; if one were, getTime could return
	// normally, so the test stops here first.
	ASSERT_EQ(g_system, nullptr);
	EXPECT_DEATH(DateTime::getTime(), "g_system");
}

TEST(UtilTest, humanReadableBytes) {
	const struct {
		uint64 bytes;
		const char *text;
		const char *unit;
	} cases[] = {
		{0, "0", "B"},
		{1023, "1023", "B"},
		{1024, "1.0", "KB"},
		{1536, "1.5", "KB"},
		{1048576, "1.0", "MB"},
		{1073741824ull * 3, "3.0", "GB"},
		{1099511627776ull * 2048, "2048.0", "TB"}, // no unit above TB
	};
	for (const auto &c : cases) {
		// The call hands the unit back through this reference, so starting from null shows that it
		// was really set.
		const char *unit = nullptr;
		EXPECT_EQ(Common::getHumanReadableBytes(c.bytes, unit), c.text) << c.bytes;
		EXPECT_STREQ(unit, c.unit) << c.bytes;
	}
}

TEST(UtilTest, parseBoolWords) {
	const struct {
		const char *text;
		bool recognised;
		bool value;
	} cases[] = {
		{"true", true, true}, {"YES", true, true}, {"1", true, true},
		{"False", true, false}, {"no", true, false}, {"0", true, false}, {"", true, false},
		{"2", false, false}, {" true", false, false}, {"yess", false, false},
	};
	for (const auto &c : cases) {
		// Starting from the opposite of the expected value also proves that a recognised word
		// writes its result: "true" begins with out false and must end true.
		bool out = !c.value; // must stay untouched when not recognised
		const bool sentinel = out;
		EXPECT_EQ(Common::parseBool(Common::String(c.text), out), c.recognised) << "'" << c.text << "'";
		EXPECT_EQ(out, c.recognised ? c.value : sentinel) << "'" << c.text << "'";
	}
}

TEST(UtilTest, rotationModes) {
	for (int ok : {0, 90, 180, 270})
		EXPECT_EQ(Common::parseRotationMode(ok), ok);
	// Unsupported angles give 0 and are not normalised: -90 does not become 270.
	for (int bad : {45, 360, -90, 1})
		EXPECT_EQ(Common::parseRotationMode(bad), 0) << bad;
}

TEST(UtilTest, wideFillsWriteExactlyCountElements) {
	// The counts sit on both sides of multiples of 8, where a fill working in blocks would hand
	// over to its tail. The largest, 17, still leaves three elements to reveal an overrun.
	for (size_t count : {0, 1, 7, 8, 9, 17}) {
		uint16 a16[20];
		uint32 a32[20];
		uint64 a64[20];
		for (int i = 0; i < 20; ++i) {
			a16[i] = 0;
			a32[i] = 0;
			a64[i] = 0;
		}
		Common::memset16(a16, 0xBEEF, count);
		Common::memset32(a32, 0xDEADBEEF, count);
		Common::memset64(a64, 0x0123456789ABCDEFull, count);
		for (size_t i = 0; i < 20; ++i) {
			const bool inside = i < count;
			EXPECT_EQ(a16[i], inside ? 0xBEEF : 0) << count << "/" << i;
			EXPECT_EQ(a32[i], inside ? 0xDEADBEEFu : 0u) << count << "/" << i;
			EXPECT_EQ(a64[i], inside ? 0x0123456789ABCDEFull : 0ull) << count << "/" << i;
		}
	}
}

std::string g_dump;

void captureDebug(LogMessageType::Type type, int, uint32, const char *message) {
	// Other log levels are ignored, so only debug text reaches the comparison; appending joins a
	// dump that arrives in several messages.
	if (type == LogMessageType::kDebug)
		g_dump += message;
}

class HexdumpTest : public ::testing::Test {
protected:
	void SetUp() override {
		g_dump.clear();
		Common::setLogWatcher(captureDebug);
	}
	// Without this, debug output of later tests would still be captured.
	void TearDown() override { Common::setLogWatcher(nullptr); }
};

TEST_F(HexdumpTest, fullAndPartialLines) {
	const byte data[] = {'A', 'B', 0x00, 0x7F, 'z'};
	// The last argument is the starting offset, so the second line is labelled 0x10 + 4 = 0x14.
	// Bytes 0x00 and 0x7F are unprintable and show as dots.
	Common::hexdump(data, 5, 4, 0x10);
	EXPECT_EQ(g_dump,
		"000010: 41 42 00 7f   |AB..|\n"
		"000014: 7a            |z   |\n"); // columns line up with the full line
}

TEST_F(HexdumpTest, groupsOfFourInWiderLines) {
	byte data[10];
	for (int i = 0; i < 10; ++i)
		data[i] = (byte)('a' + i);
	// With no offset given, labels start at 0. The extra space after four bytes is also padded in
	// the short line, which keeps the bars aligned.
	Common::hexdump(data, 10, 8);
	EXPECT_EQ(g_dump,
		"000000: 61 62 63 64  65 66 67 68   |abcdefgh|\n"
		"000008: 69 6a                      |ij      |\n");
}

TEST(HexdumpDeathTest, lineWidthIsChecked) {
	const byte data[1] = {0};
	EXPECT_DEATH(Common::hexdump(data, 1, 0), "bytesPerLine");
	EXPECT_DEATH(Common::hexdump(data, 1, 33), "bytesPerLine");
}

TEST(BasicsTest, minMaxAbsClip) {
	EXPECT_EQ(MIN(3, 5), 3);
	EXPECT_EQ(MAX(3, 5), 5);
	EXPECT_EQ(ABS(-4), 4);
	EXPECT_EQ(ABS(4.5f), 4.5f);
	EXPECT_EQ(CLIP(7, 0, 5), 5);
	EXPECT_EQ(CLIP(-1, 0, 5), 0);
	EXPECT_EQ(CLIP(3, 0, 5), 3);
	// The explicit type converts the int arguments, so the result is unsigned long long.
	EXPECT_EQ(CLIP<unsigned long long>(9, 1, 2), 2ull);
	EXPECT_DEATH(CLIP(1, 5, 0), "amin <= amax");
}

TEST(BasicsTest, byteOrderOnUnalignedBytes) {
	// The leading 0xAA appears in a result if a helper reads from before the pointer.
	byte buf[9] = {0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
	const byte *p = buf + 1; // deliberately unaligned
	EXPECT_EQ(READ_LE_UINT16(p), 0x0201);
	EXPECT_EQ(READ_BE_UINT16(p), 0x0102);
	EXPECT_EQ(READ_LE_UINT24(p), 0x030201u);
	EXPECT_EQ(READ_BE_UINT24(p), 0x010203u);
	EXPECT_EQ(READ_LE_UINT32(p), 0x04030201u);
	EXPECT_EQ(READ_BE_UINT32(p), 0x01020304u);
	EXPECT_EQ(READ_LE_UINT64(p), 0x0807060504030201ull);
	EXPECT_EQ(READ_BE_UINT64(p), 0x0102030405060708ull);

	byte out[8] = {};
	WRITE_LE_UINT24(out + 1, 0xFFABCDEF); // the top byte is dropped
	EXPECT_EQ(out[1], 0xEF);
	EXPECT_EQ(out[2], 0xCD);
	EXPECT_EQ(out[3], 0xAB);
	// A four-byte write would have left 0xFF here.
	EXPECT_EQ(out[4], 0x00);
	WRITE_BE_UINT16(out, 0x1234);
	EXPECT_EQ(out[0], 0x12);
	EXPECT_EQ(out[1], 0x34);
	WRITE_LE_UINT32(out + 3, 0xA1B2C3D4);
	EXPECT_EQ(READ_LE_UINT32(out + 3), 0xA1B2C3D4u);
	WRITE_BE_UINT32(out + 3, 0xA1B2C3D4);
	EXPECT_EQ(READ_BE_UINT32(out + 3), 0xA1B2C3D4u);
	// Relies on the big-endian write just before: bytes A1 B2 read low byte first give 0xB2A1,
	// which is negative as int16.
	EXPECT_EQ(READ_LE_INT16(out + 3), (int16)0xB2A1);

	EXPECT_EQ(MKTAG('R', 'I', 'F', 'F'), 0x52494646u);
}

} // namespace
