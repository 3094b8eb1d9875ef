// The wall clock: the one source of DOS date and time in the program. A
// player launch samples the host's local time; developer modes use a fixed
// DOS time so that runs replay exactly. Copies share nothing mutable and may
// be sampled from any thread.
#pragma once

#include <cstdint>
#include <functional>

#include "formats/dos_clock.h"
#include "host/system.h"

namespace kestrin {

class VornWallClock {
public:
    struct Sample {
        std::uint32_t dosSeconds = 0;
        std::uint32_t hundredths = 0;  // 0..99
        VornCivilTime civil;

        bool operator==(const Sample&) const = default;
    };

    // Samples (seconds(), 0, vornDosLocalTime(seconds())); an empty source
    // throws std::bad_function_call when sampled.
    explicit VornWallClock(std::function<std::uint32_t()> seconds);

    static VornWallClock fixed(std::uint32_t value);
    static VornWallClock fromSamples(std::function<Sample()> sample);

    Sample operator()() const { return sample(); }

    std::function<Sample()> sample;

private:
    VornWallClock() = default;
};

// The host clock: local time now; throws "Host wall clock error: " and the
// DOS clock's message when that time lies outside 1980 through 2107.
VornWallClock vornSystemWallClock();

// One host sample from a local time reading (hundredths = milliseconds / 10).
VornWallClock::Sample vornHostSample(const HostLocalTime& local);

}  // namespace kestrin
