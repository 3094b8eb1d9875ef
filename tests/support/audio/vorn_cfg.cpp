// Fixture writer for VORN.CFG images.
#include "support/audio/vorn_cfg.h"

#include <algorithm>

namespace kestrin::test {

// Fills an image with the pattern, writes the seven fields over it as little-endian words and cuts
// it to `size`.
std::vector<std::uint8_t> VornCfgFixture::bytes() const {
    // At least 26 bytes, so the word at 24 fits: size 10 is built at 26, then cut to the first
    // five words.
    std::vector<std::uint8_t> image(std::max<std::size_t>(size, 26));
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0xA0 + i);
    const auto put = [&](std::size_t offset, std::uint16_t value) {
        image[offset] = static_cast<std::uint8_t>(value & 0xFF);
        image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put(0, digital);
    put(2, digitalPort);
    put(4, music);
    put(6, musicPort);
    put(8, irq);
    put(20, automaticVolume);
    put(24, dma);
    image.resize(size);
    return image;
}

}  // namespace kestrin::test
