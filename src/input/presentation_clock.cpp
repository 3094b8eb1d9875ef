// Exact tick arithmetic of the presentation clock without 128-bit integers:
// times are split into 10^13 ns blocks, in each of which exactly 182065 ticks
// begin, so every product stays below 2^64.
#include "input/presentation_clock.h"

#include <stdexcept>

namespace kestrin {
namespace {

constexpr const char* kExhausted = "Presentation clock exhausted";

[[noreturn]] void exhausted() { throw std::overflow_error(kExhausted); }

// floor(t × 182065 / 10^13).
std::uint64_t tickOf(std::uint64_t t) {
    const std::uint64_t q = t / PresentationClock::kTickBlock;
    const std::uint64_t r = t % PresentationClock::kTickBlock;
    // r × 182065 is below 1.83 × 10^18.
    return q * PresentationClock::kTicksPerBlock +
           (r * PresentationClock::kTicksPerBlock) / PresentationClock::kTickBlock;
}

// ceil(n × 10^13 / 182065) for n up to kLargestTick; the block part then
// still fits, only the final sum can wrap.
std::uint64_t tickStart(std::uint64_t n) {
    if (n > PresentationClock::kLargestTick) exhausted();
    const std::uint64_t block = (n / PresentationClock::kTicksPerBlock) * PresentationClock::kTickBlock;
    const std::uint64_t rest =
        ((n % PresentationClock::kTicksPerBlock) * PresentationClock::kTickBlock +
         (PresentationClock::kTicksPerBlock - 1)) / PresentationClock::kTicksPerBlock;
    return PresentationClock::checkedAdd(block, rest);
}

}  // namespace

std::uint64_t PresentationClock::checkedAdd(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t sum = a + b;
    if (sum < a) exhausted();
    return sum;
}

std::uint64_t PresentationClock::fromMilliseconds(std::uint64_t ms) {
    if (ms > kLargestMilliseconds) exhausted();
    return ms * kNanosecondsPerMillisecond;
}

std::uint64_t PresentationClock::after(std::uint64_t ns, std::uint32_t ticks) {
    // tickOf(ns) + ticks cannot wrap: tickOf is below 3.4 × 10^11.
    return tickStart(tickOf(ns) + ticks);
}

std::uint64_t PresentationClock::tickAt(std::uint64_t ns) { return tickOf(ns); }

std::uint64_t PresentationClock::startOfTick(std::uint64_t tick) { return tickStart(tick); }

std::uint64_t PresentationClock::afterMilliseconds(std::uint64_t ms, std::uint32_t ticks) {
    const std::uint64_t start = tickStart(tickOf(fromMilliseconds(ms)) + ticks);
    return start / kNanosecondsPerMillisecond + (start % kNanosecondsPerMillisecond != 0 ? 1 : 0);
}

std::uint64_t PresentationClock::counterNanoseconds(std::uint64_t counter, std::uint64_t frequency) {
    if (frequency == 0) throw std::runtime_error("SDL monotonic clock unavailable");
    constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
    return (counter / frequency) * kNanosecondsPerSecond +
           ((counter % frequency) * kNanosecondsPerSecond) / frequency;
}

}  // namespace kestrin
