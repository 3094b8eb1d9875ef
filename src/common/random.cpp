// The seeded pseudo-random source and its seed from the host clock.
#include "common/random.h"

#include "common/system.h"

namespace Common {

namespace {

SeedSettingLookup s_seedSettingLookup = nullptr;

} // namespace

void setSeedSettingLookup(SeedSettingLookup lookup) {
	s_seedSettingLookup = lookup;
}

RandomSource::RandomSource(const String &) {
	assert(g_system);
	setSeed(generateNewSeed());
}

uint32 RandomSource::generateNewSeed() {
	uint32 seed;
	if (s_seedSettingLookup && s_seedSettingLookup(seed))
		return seed;

	assert(g_system);
	TimeDate t;
	g_system->getTimeAndDate(t);
	// 2678400 is 31 days, 31622400 is 366 days; all of it modulo 2^32.
	seed = (uint32)t.tm_sec + (uint32)t.tm_min * 60u + (uint32)t.tm_hour * 3600u +
		(uint32)t.tm_mday * 86400u + (uint32)t.tm_mon * 2678400u + (uint32)t.tm_year * 31622400u;
	seed *= 1000u;
	seed += g_system->getMillis();
	return seed;
}

void RandomSource::setSeed(uint32 seed) {
	_randSeed = seed ? seed : 1;
}

void RandomSource::scrambleSeed() {
	_randSeed ^= _randSeed >> 13;
	_randSeed ^= _randSeed << 21;
	_randSeed ^= _randSeed >> 11;
}

uint32 RandomSource::getRandomNumber(uint32 max) {
	scrambleSeed();
	const uint32 r = _randSeed * 0xDEADBF03u;
	if (max == 0xFFFFFFFFu)
		return r;
	return r % (max + 1);
}

uint32 RandomSource::getRandomBit() {
	scrambleSeed();
	return _randSeed & 1;
}

uint32 RandomSource::getRandomNumberRng(uint32 min, uint32 max) {
	return getRandomNumber(max - min) + min;
}

int32 RandomSource::getRandomNumberRngSigned(int32 min, int32 max) {
	// In unsigned arithmetic so that wide ranges wrap instead of overflowing.
	return (int32)(getRandomNumber((uint32)max - (uint32)min) + (uint32)min);
}

} // namespace Common
