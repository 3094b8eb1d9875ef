// Fixture writer for the game's sound configuration VORN.CFG. The defaults
// give a valid 30-byte image (Sound Blaster speech, Adlib music); a test
// changes only the field it is about. Bytes no field names carry a pattern
// (0xA0 + offset) so that tests see whether they were kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrin::test {

struct VornCfgFixture {
    std::uint16_t digital = 6;
    std::uint16_t digitalPort = 0x220;
    std::uint16_t music = 1;
    std::uint16_t musicPort = 0x388;
    std::uint16_t irq = 7;
    std::uint16_t automaticVolume = 1;
    std::uint16_t dma = 1;
    std::size_t size = 30;  // truncated or padded with the pattern

    std::vector<std::uint8_t> bytes() const;
};

}  // namespace kestrin::test
