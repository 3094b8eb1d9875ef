// The process-wide engine hook of the sprite code: the scatter and dither
// drawers of the sprite decoder take their random numbers from the engine
// object's random source. This program never installs one (`g_engine` stays
// null) and routes those drawers around the decoder; tests install one to
// exercise them.
#pragma once

#include "common/random.h"
#include "common/types.h"

namespace KV {

class KVEngine {
public:
    // The random source needs the host system object (see Common::RandomSource).
    KVEngine();
    virtual ~KVEngine();
    KVEngine(const KVEngine&) = delete;
    KVEngine& operator=(const KVEngine&) = delete;

    // The random source's next number in 0..max.
    uint32 getRandomNumber(uint32 max) { return _randomSource.getRandomNumber(max); }
    Common::RandomSource& getRandomSource() { return _randomSource; }

private:
    Common::RandomSource _randomSource;
};

extern KVEngine* g_engine;

}  // namespace KV
