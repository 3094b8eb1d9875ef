// The mixing step reproduces a sequence of 16-bit register operations with a
// carry flag, so it is written as such: each operation updates the value and
// the carry exactly as the processor would.
#include "front/presentation_random.h"

#include <stdexcept>

namespace kestrin {

namespace {

// The carry acts as a seventeenth bit: each rotation shifts the old flag in and leaves the bit
// pushed out for the next one. Rotating 0x8000 left with the flag clear gives 0 and sets the flag.
struct Carry {
    bool flag = false;

    std::uint16_t rotateLeft(std::uint16_t x) {
        const bool top = (x & 0x8000) != 0;
        x = std::uint16_t((x << 1) | (flag ? 1 : 0));
        flag = top;
        return x;
    }

    std::uint16_t rotateRight(std::uint16_t x) {
        const bool low = (x & 1) != 0;
        x = std::uint16_t((flag ? 0x8000 : 0) | (x >> 1));
        flag = low;
        return x;
    }
};

}  // namespace

// Both ends are included. The seed advances before reduce checks the range, so a rejected range
// still changes later results.
std::uint32_t VornPresentationRandom::range(std::uint32_t low, std::uint32_t high) {
    const VornWallClock::Sample sample = clock();
    if (sample.hundredths > 99) throw std::invalid_argument("Invalid wall-clock hundredth");
    const Time time{std::uint32_t(sample.civil.hour), std::uint32_t(sample.civil.minute),
                    std::uint32_t(sample.civil.second), sample.hundredths, 0};
    return reduce(mix(time), low, high);
}

// Checks the time before touching the seed, so a throw leaves the sequence unchanged.
std::uint16_t VornPresentationRandom::mix(const Time& time) {
    if (time.hour > 23 || time.minute > 59 || time.second > 59 || time.hundredth > 99 || time.extra > 255) {
        throw std::invalid_argument("Invalid presentation random time");
    }
    std::uint16_t c = std::uint16_t(time.hour * 256 + time.minute);
    std::uint16_t d = std::uint16_t(time.second * 256 + time.hundredth);
    std::uint16_t a = std::uint16_t(0x2C00 + time.extra);
    Carry cf;

    d ^= seed[0];
    const std::uint32_t sum = std::uint32_t(c) + seed[1];
    c = std::uint16_t(sum);
    cf.flag = sum > 0xFFFF;
    // The carry from the addition becomes a borrow here; 32 bits keep 0xFFFF plus 1 from wrapping
    // to 0.
    const std::uint32_t subtrahend = std::uint32_t(seed[2]) + (cf.flag ? 1 : 0);
    cf.flag = a < subtrahend;
    a = std::uint16_t(a - subtrahend);

    // The rotations pass one carry along, so their order across c, a and d is part of the result.
    c = cf.rotateLeft(c);
    a = cf.rotateLeft(a);
    c = cf.rotateLeft(c);
    d = cf.rotateRight(d);
    c = cf.rotateLeft(c);
    d = cf.rotateRight(d);
    c = cf.rotateLeft(c);
    a = cf.rotateLeft(a);
    d = cf.rotateRight(d);
    c = cf.rotateLeft(c);

    seed[2] ^= a;
    const std::uint32_t total = std::uint32_t(seed[0]) + d + (cf.flag ? 1 : 0);
    seed[0] = std::uint16_t(total);
    cf.flag = total > 0xFFFF;
    seed[1] = std::uint16_t(seed[1] - c - (cf.flag ? 1 : 0));

    const std::uint32_t result = std::uint32_t(a) + c;
    return std::uint16_t(result - d - (result > 0xFFFF ? 1 : 0));
}

// Uses the low 15 bits: 40000 for the range 1 to 6 becomes 7232, whose remainder by 6 is 2, giving
// 3. Testing high < low first keeps the unsigned subtraction from wrapping.
std::uint32_t VornPresentationRandom::reduce(std::uint16_t value, std::uint32_t low, std::uint32_t high) {
    if (high < low || high - low > 32766) throw std::invalid_argument("Invalid presentation random range");
    return low + (value % 32768u) % (high - low + 1);
}

}  // namespace kestrin
