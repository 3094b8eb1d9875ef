// Wall clock: fixed and host sources of DOS time samples.
#include "formats/wall_clock.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace kestrin {

// Reduces every clock to one stored callable that returns a Sample. A seconds source is wrapped so
// that the civil time is derived from its value, while a ready sample source is stored as it
// comes. The host clock takes the second path and converts a new local time reading at each call.
VornWallClock::VornWallClock(std::function<std::uint32_t()> seconds)
    : sample([source = std::move(seconds)] {
          // Read once, so that dosSeconds and civil describe the same moment even if the source
          // moves on.
          const std::uint32_t value = source();
          return Sample{value, 0, vornDosLocalTime(value)};
      }) {}

VornWallClock VornWallClock::fixed(std::uint32_t value) {
    return VornWallClock([value] { return value; });
}

VornWallClock VornWallClock::fromSamples(std::function<Sample()> source) {
    VornWallClock clock;
    clock.sample = std::move(source);
    return clock;
}

VornWallClock::Sample vornHostSample(const HostLocalTime& local) {
    VornWallClock::Sample sample;
    sample.civil = VornCivilTime{local.year, local.month, local.day, local.hour, local.minute, local.second};
    // Integer division keeps the range: 999 ms gives 99.
    sample.hundredths = static_cast<std::uint32_t>(local.millisecond / 10);
    try {
        sample.dosSeconds = vornDosTime(sample.civil);
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("Host wall clock error: ") + error.what());
    }
    return sample;
}

VornWallClock vornSystemWallClock() {
    return VornWallClock::fromSamples([] { return vornHostSample(hostLocalTime()); });
}

}  // namespace kestrin
