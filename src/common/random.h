// A seeded pseudo-random source: an xorshift step on a 32-bit seed followed
// by a multiplication. Its sequence depends only on the seed, so two sources
// with the same seed produce the same numbers.
#ifndef COMMON_RANDOM_H
#define COMMON_RANDOM_H

#include "common/types.h"

namespace Common {

class String;

// Answers the "random_seed" setting: returns true and sets seed when the
// setting exists. The configuration service above the core library installs
// it; without one the seed always comes from the host clock.
typedef bool (*SeedSettingLookup)(uint32 &seed);
void setSeedSettingLookup(SeedSettingLookup lookup);

class RandomSource {
	uint32 _randSeed;

public:
	// Requires the host system object; the name is not used.
	explicit RandomSource(const String &name);

	// The "random_seed" setting when there is one, else a value from the
	// host's local time and millisecond counter.
	static uint32 generateNewSeed();

	uint32 getSeed() const { return _randSeed; }
	// A seed of 0 would stay 0 under the xorshift step, so it becomes 1.
	void setSeed(uint32 seed);

	// A value from 0 to max inclusive.
	uint32 getRandomNumber(uint32 max);
	uint32 getRandomBit();
	// min must not exceed max.
	uint32 getRandomNumberRng(uint32 min, uint32 max);
	int32 getRandomNumberRngSigned(int32 min, int32 max);

private:
	void scrambleSeed();
};

} // namespace Common

#endif
