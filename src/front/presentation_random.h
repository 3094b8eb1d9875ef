// The random source of the cutscenes' hooks: three seed words from the game's
// executable mixed with the time of day in 16-bit carry arithmetic. Every draw
// changes the seed, so the order of draws matters; one instance is shared by
// the hooks of one script and never copied after that.
#pragma once

#include <array>
#include <cstdint>

#include "formats/wall_clock.h"

namespace kestrin {

struct VornPresentationRandom {
    // The input of one mixing step.
    struct Time {
        std::uint32_t hour = 0;       // 0..23
        std::uint32_t minute = 0;     // 0..59
        std::uint32_t second = 0;     // 0..59
        std::uint32_t hundredth = 0;  // 0..99
        std::uint32_t extra = 0;      // 0..255
    };

    VornPresentationRandom(VornWallClock clock, std::array<std::uint16_t, 3> seed)
        : clock(std::move(clock)), seed(seed) {}

    // A number from low to high inclusive; samples the clock once. Throws
    // std::invalid_argument "Invalid wall-clock hundredth" before the seed
    // changes, or reduce's error after it changed.
    std::uint32_t range(std::uint32_t low, std::uint32_t high);
    // One mixing step; throws "Invalid presentation random time" with the
    // seed unchanged.
    std::uint16_t mix(const Time& time);
    // Maps a mixed value onto low..high (at most 32,767 values); throws
    // "Invalid presentation random range".
    static std::uint32_t reduce(std::uint16_t value, std::uint32_t low, std::uint32_t high);

    VornWallClock clock;
    std::array<std::uint16_t, 3> seed;
};

}  // namespace kestrin
