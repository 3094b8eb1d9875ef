// One emulated YMF262 (OPL3) FM chip at its native 49,716 Hz: reset once at
// construction, register writes through the emulator's write buffer, one
// stereo frame per call. The music source owns one and feeds it from the
// driver interpreter on the device thread.
#pragma once

#include <cstdint>
#include <memory>

struct _opl3_chip;

namespace kestrin {

class VornOpl3 {
public:
    static constexpr std::uint32_t kSampleRate = 49716;

    VornOpl3();
    ~VornOpl3();
    VornOpl3(const VornOpl3&) = delete;
    VornOpl3& operator=(const VornOpl3&) = delete;

    // reg 0x000-0x0FF first bank, 0x100-0x1FF second. The write takes effect
    // when the emulator's buffer lets it fall due, two samples after the one
    // before it, never earlier.
    void write(unsigned reg, unsigned char value);
    // One frame: out[0] left, out[1] right.
    void sample(std::int16_t* out);

private:
    struct Free {
        void operator()(_opl3_chip* chip) const;
    };
    std::unique_ptr<_opl3_chip, Free> chip_;
};

}  // namespace kestrin
