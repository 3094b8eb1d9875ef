// Palette, material names and party-file prefix writers.
#include "support/data/small_formats.h"

#include <algorithm>

namespace kestrin::test {

// Turns values a test supplies into the bytes of a palette, a names list and a party-file prefix,
// with no range checks on them.
Bytes sixBitPalette(const std::function<std::uint8_t(int index, int channel)>& component) {
    Bytes out;
    for (int index = 0; index < 256; ++index)
        for (int channel = 0; channel < 3; ++channel) out.push_back(component(index, channel));
    return out;
}

MaterialNamesFile::MaterialNamesFile() {
    names.push_back("");
    for (int n = 1; n <= 130; ++n) names.push_back("Material " + std::to_string(n));
}

Bytes MaterialNamesFile::build() const {
    Bytes out;
    for (const std::string& name : names) {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
    }
    return out;
}

Bytes MazePrefix::build() const {
    // Starts with at least 782 bytes so the writes below stay in bounds (747 + 35 = 782); the
    // final resize cuts to a smaller `size`.
    Bytes out(std::max(size, kQuestItemPrefix), 0);
    // Flag 10 lands in byte 660 with mask 0x20.
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) out[659 + i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
    for (std::size_t k = 0; k < questCounters.size(); ++k) out[747 + k] = questCounters[k];
    out.resize(size);
    return out;
}

}  // namespace kestrin::test
