// The seeded random source (pinned to exact values: saved fixtures and
// replays depend on the sequence) and the mutex wrapper; both need a host
// system object, which these tests supply with a fake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/debug.h"
#include "common/fatal.h"
#include "common/mutex.h"
#include "common/random.h"
#include "common/str.h"
#include "common/system.h"

namespace {

using Common::RandomSource;

// Exercises the random source and the mutex wrapper on a fake host. WithHost points g_system at
// its FakeSystem before each test body, because building a RandomSource or a Mutex without a host
// ends the program, and the two death tests rely on it being null again afterwards. The fake
// supplies a settable clock for new seeds and hands out FakeLock objects. Each lock writes into
// the host's lockLog, so the host has to outlive the mutexes made from it.
class FakeLock : public Common::MutexInternal {
public:
	explicit FakeLock(std::vector<std::string> *log) : _log(log) {}
	bool lock() override {
		_log->push_back("lock");
		return true;
	}
	bool unlock() override {
		_log->push_back("unlock");
		return true;
	}

private:
	std::vector<std::string> *_log;
};

class FakeSystem : public OSystem {
public:
	// All zero until a test fills it in, so the default clock contributes nothing to a seed.
	TimeDate now = {};
	uint32 millis = 0;
	std::vector<std::string> lockLog;

	void logMessage(LogMessageType::Type, const char *) override {}
	void getTimeAndDate(TimeDate &td, bool) const override { td = now; }
	uint32 getMillis(bool) override { return millis; }
	Common::MutexInternal *createMutex() override { return new FakeLock(&lockLog); }
	void quit() override {}
};

// Installs the fake for one test and removes it again.
class WithHost : public ::testing::Test {
protected:
	FakeSystem host;
	void SetUp() override { g_system = &host; }
	void TearDown() override {
		// The host is a member of the fixture and dies with it, so the global must not keep
		// pointing there.
		g_system = nullptr;
		// Without this reset, a lookup installed by one test would override the clock in the next.
		Common::setSeedSettingLookup(nullptr);
	}
};

// The constructor already takes a seed from the host, which setSeed then replaces, so a host is
// needed even for a fixed seed.
RandomSource seeded(uint32 seed) {
	RandomSource rnd("test");
	rnd.setSeed(seed);
	return rnd;
}

TEST_F(WithHost, sequenceFromSeedOneIsPinned) {
	RandomSource rnd = seeded(1);
	// The bound is inclusive, so 0xFFFFFFFF asks for the full 32-bit range, where max + 1 would
	// wrap to 0.
	EXPECT_EQ(rnd.getRandomNumber(0xFFFFFFFF), 0x7609CB03u);
	EXPECT_EQ(rnd.getSeed(), 0x00200401u);
	// The same first draw reduced to 0..5: 0x7609CB03 is 1980353283, and its remainder by 6 is 3.
	EXPECT_EQ(seeded(1).getRandomNumber(5), 3u);

	// The bit is the lowest bit of the advanced seed.
	RandomSource one = seeded(1);
	EXPECT_EQ(one.getRandomBit(), 1u); // seed becomes 0x00200401
	RandomSource two = seeded(2);
	EXPECT_EQ(two.getRandomBit(), 0u); // seed becomes 0x00400802
	EXPECT_EQ(two.getSeed(), 0x00400802u);
}

TEST_F(WithHost, seedZeroActsAsOne) {
	RandomSource a = seeded(0);
	RandomSource b = seeded(1);
	// Zero is replaced as soon as it is set, before any number is drawn.
	EXPECT_EQ(a.getSeed(), 1u);
	for (int i = 0; i < 10; ++i)
		EXPECT_EQ(a.getRandomNumber(1000), b.getRandomNumber(1000));
}

TEST_F(WithHost, rangesStayInsideTheirBounds) {
	RandomSource rnd = seeded(12345);
	const uint32 before = rnd.getSeed();
	// A range with one value still uses up a step, so the sequence does not depend on the bounds
	// asked for.
	EXPECT_EQ(rnd.getRandomNumber(0), 0u);
	EXPECT_NE(rnd.getSeed(), before); // still advanced
	EXPECT_EQ(rnd.getRandomNumberRng(5, 5), 5u);
	for (int i = 0; i < 1000; ++i) {
		const uint32 u = rnd.getRandomNumberRng(10, 20);
		EXPECT_GE(u, 10u);
		EXPECT_LE(u, 20u);
		const int32 s = rnd.getRandomNumberRngSigned(-3, 3);
		EXPECT_GE(s, -3);
		EXPECT_LE(s, 3);
		EXPECT_LE(rnd.getRandomBit(), 1u);
	}
	// The span from INT32_MIN to INT32_MAX is 0xFFFFFFFF, which fits an unsigned 32-bit value but
	// not a signed one.
	const int32 wide = rnd.getRandomNumberRngSigned(INT32_MIN, INT32_MAX);
	(void)wide; // the full signed range must not overflow (UBSan checks)
}

TEST_F(WithHost, newSeedComesFromTheHostClock) {
	host.now.tm_sec = 5;
	host.now.tm_min = 4;
	host.now.tm_hour = 3;
	host.now.tm_mday = 2;
	host.now.tm_mon = 1;
	host.now.tm_year = 124;
	host.millis = 789;
	// Every month counts as 31 days (2678400 seconds) and every year as 366 (31622400). The
	// product with 1000 exceeds 32 bits and wraps, which is why the sum is unsigned.
	const uint32 expected = (uint32)((5u + 4u * 60 + 3u * 3600 + 2u * 86400 + 1u * 2678400 + 124u * 31622400) * 1000u + 789u);
	EXPECT_EQ(RandomSource::generateNewSeed(), expected);
	RandomSource rnd("clock");
	EXPECT_EQ(rnd.getSeed(), expected);
}

bool fixedSeedSetting(uint32 &seed) {
	seed = 4242;
	return true;
}

TEST_F(WithHost, seedSettingWinsOverTheClock) {
	Common::setSeedSettingLookup(fixedSeedSetting);
	// The clock is all zero here and would give 0, so 4242 can only come from the lookup.
	EXPECT_EQ(RandomSource::generateNewSeed(), 4242u);
}

TEST(RandomDeathTest, constructionNeedsAHost) {
	// Fails early if a fixture left its host installed, since the constructor would then succeed.
	ASSERT_EQ(g_system, nullptr);
	EXPECT_DEATH(RandomSource("none"), "g_system");
}

TEST_F(WithHost, stackLockBracketsTheScope) {
	{
		Common::Mutex mutex;
		{
			// Locks on construction and unlocks at the closing brace, which puts "inside" between
			// the two entries.
			Common::StackLock lock(mutex, "pool");
			host.lockLog.push_back("inside");
		}
		EXPECT_TRUE(mutex.lock());
		EXPECT_TRUE(mutex.unlock());
	}
	EXPECT_EQ(host.lockLog, (std::vector<std::string>{"lock", "inside", "unlock", "lock", "unlock"}));
}

TEST(MutexDeathTest, constructionNeedsAHost) {
	ASSERT_EQ(g_system, nullptr);
	EXPECT_DEATH(Common::Mutex(), "g_system");
}

} // namespace
