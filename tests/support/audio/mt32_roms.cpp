// Synthetic MT-32 ROM images and their catalogue.
#include "support/audio/mt32_roms.h"

#include <sha1.h>

#include <fstream>

namespace kestrin::test {

namespace {

// Produces repeatable synthetic ROM images, cuts them into halves, and describes them in a
// catalogue by size and SHA-1. Files and catalogue entries both come from Mt32RomFixture::bytes,
// which regenerates its data on each call, so they agree as long as the two sizes are not changed
// in between. The generator's arithmetic wraps at 32 bits and only the top byte is kept, since the
// low bits of such a sequence repeat quickly.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 0x9E3779B9u ^ seed;
    for (std::uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

std::string sha1(const std::vector<std::uint8_t>& bytes) {
    // The constant covers 40 hex digits and the terminating null, which lets the buffer convert
    // straight to a string.
    char digest[SHA1_DIGEST_STRING_LENGTH];
    SHA1Data(bytes.data(), bytes.size(), digest);
    return digest;
}

}  // namespace

std::vector<std::uint8_t> Mt32RomFixture::bytes(Mt32Part part) const {
    // Separate seeds keep the control and PCM images different even when their sizes are set
    // equal.
    const std::vector<std::uint8_t> control = pattern(controlSize, 1);
    const std::vector<std::uint8_t> pcm = pattern(pcmSize, 2);
    std::vector<std::uint8_t> out;
    switch (part) {
        case Mt32Part::Control:
            return control;
        case Mt32Part::Pcm:
            return pcm;
        case Mt32Part::ControlEven:
        case Mt32Part::ControlOdd:
            // Even and odd parts differ only in the starting index: 64 control bytes split into 0,
            // 2, ... 62 and 1, 3, ... 63, 32 bytes apiece.
            for (std::size_t i = part == Mt32Part::ControlEven ? 0 : 1; i < control.size(); i += 2) {
                out.push_back(control[i]);
            }
            return out;
        case Mt32Part::PcmLow:
            // With 96 bytes the low half is 0 to 47 and the high half 48 to 95; both cut at the
            // same point, so joining them restores the image.
            return {pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(pcm.size() / 2)};
        case Mt32Part::PcmHigh:
            return {pcm.begin() + static_cast<std::ptrdiff_t>(pcm.size() / 2), pcm.end()};
    }
    return out;
}

VornMt32Catalogue Mt32RomFixture::catalogue() const {
    const auto entry = [this](const char* name, Mt32Part part, VornMt32RomRole role) {
        const std::vector<std::uint8_t> image = bytes(part);
        return VornMt32Rom{name, image.size(), sha1(image), role};
    };
    return {
        entry("ctrl_mt32_1_07", Mt32Part::Control, VornMt32RomRole::Whole),
        entry("ctrl_mt32_1_07_a", Mt32Part::ControlEven, VornMt32RomRole::EvenBytes),
        entry("ctrl_mt32_1_07_b", Mt32Part::ControlOdd, VornMt32RomRole::OddBytes),
        entry("pcm_mt32", Mt32Part::Pcm, VornMt32RomRole::Whole),
        entry("pcm_mt32_l", Mt32Part::PcmLow, VornMt32RomRole::LowHalf),
        entry("pcm_mt32_h", Mt32Part::PcmHigh, VornMt32RomRole::HighHalf),
    };
}

void Mt32RomFixture::write(const std::filesystem::path& file, Mt32Part part) const {
    // A bare file name has an empty parent, and there is then no directory to create.
    if (!file.parent_path().empty()) {
        std::filesystem::create_directories(file.parent_path());
    }
    const std::vector<std::uint8_t> image = bytes(part);
    // Binary mode matters because the pattern may contain newline bytes, which text mode would
    // expand on Windows.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

}  // namespace kestrin::test
