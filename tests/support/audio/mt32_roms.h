// Fixture writer for MT-32 ROM files: synthetic control and PCM images with
// their split halves, and a catalogue that recognises exactly these bytes, to
// be handed to the ROM identification in place of the real one. Defaults are
// small, so tests stay fast; the halves merge back into the wholes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "audio/mt32.h"

namespace kestrin::test {

enum class Mt32Part { Control, ControlEven, ControlOdd, Pcm, PcmLow, PcmHigh };

struct Mt32RomFixture {
    std::size_t controlSize = 64;  // even; each interleaved half is half of it
    std::size_t pcmSize = 96;      // even; each half is half of it

    std::vector<std::uint8_t> bytes(Mt32Part part) const;
    // Entries under the real short names, with these images' sizes and SHA-1s.
    VornMt32Catalogue catalogue() const;
    void write(const std::filesystem::path& file, Mt32Part part) const;
};

}  // namespace kestrin::test
