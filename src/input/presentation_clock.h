// The presentation time line (unsigned 64-bit nanoseconds of the host's
// monotonic counter) and its exact conversions to the PC timer's DOS ticks,
// 182065 ticks in every 10^13 ns (18.2065 Hz). Every conversion that would
// leave the 64-bit range throws "Presentation clock exhausted" instead of
// wrapping. Pure functions, safe on any thread.
#pragma once

#include <cstdint>

namespace kestrin {

struct PresentationClock {
    static constexpr std::uint64_t kNanosecondsPerMillisecond = 1'000'000;
    static constexpr std::uint64_t kTickBlock = 10'000'000'000'000;  // 10^13 ns
    static constexpr std::uint64_t kTicksPerBlock = 182'065;
    static constexpr std::uint64_t kLargestMilliseconds = 18'446'744'073'709;
    static constexpr std::uint64_t kLargestTick = 335'850'753'874;

    // a + b; throws std::overflow_error on wrap.
    static std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b);
    // ms × 1,000,000; throws std::overflow_error past kLargestMilliseconds.
    static std::uint64_t fromMilliseconds(std::uint64_t ms);
    // Start of the tick lying `ticks` ticks after the tick containing `ns`.
    static std::uint64_t after(std::uint64_t ns, std::uint32_t ticks);
    // The same on milliseconds, the resulting instant rounded up to whole ms.
    static std::uint64_t afterMilliseconds(std::uint64_t ms, std::uint32_t ticks);
    // The tick containing `ns`: floor(ns × 182065 ÷ 10^13).
    static std::uint64_t tickAt(std::uint64_t ns);
    // The first nanosecond of tick `tick`, rounded up; throws past kLargestTick
    // or when the instant leaves the 64-bit range.
    static std::uint64_t startOfTick(std::uint64_t tick);

    // Nanoseconds of a counter reading at the given frequency, as
    // (counter ÷ f) × 10^9 + ((counter mod f) × 10^9) ÷ f; a frequency of 0
    // throws std::runtime_error "SDL monotonic clock unavailable".
    static std::uint64_t counterNanoseconds(std::uint64_t counter, std::uint64_t frequency);
};

}  // namespace kestrin
