// Party-file prefix and event text readers.
#include "data/party_prefixes.h"

#include <stdexcept>

namespace kestrin {

// Decodes party-file bytes at fixed offsets into counters and flags, and cuts event text at its
// zero bytes. The two party readers check the length once, up front, which keeps their unchecked
// subscripts in range. The text reader needs no minimum length: an empty buffer gives no strings.
VornQuestItems VornQuestItemFormat::parseHollin(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kPrefixSize)
        throw std::runtime_error("maze.pty truncated before complete Hollin quest-item prefix (782 bytes required)");
    VornQuestItems items;
    for (std::size_t k = 0; k < items.counts.size(); ++k)
        items.counts[k] = k < kCounters ? std::uint32_t{bytes[kOffset + k]} : 0u;
    return items;
}

std::array<bool, VornGameFlagsFormat::kFlags> VornGameFlagsFormat::parseHollin(
    const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kMinimumSize)
        throw std::runtime_error("maze.pty has " + std::to_string(bytes.size()) + " bytes; at least " +
                                 std::to_string(kMinimumSize) + " are required");
    std::array<bool, kFlags> flags{};
    // Flag 10, for example, is bit 7 - 2 = 5 of byte 659 + 1 = 660.
    for (std::size_t i = 0; i < kFlags; ++i) flags[i] = ((bytes[kOffset + i / 8] >> (7 - i % 8)) & 1) != 0;
    return flags;
}

std::vector<std::string> VornEventTextFormat::parse(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> texts;
    std::string current;
    for (const std::uint8_t b : bytes) {
        if (b != 0) {
            current += static_cast<char>(b);
            continue;
        }
        texts.push_back(std::move(current));
        // A moved-from string has unspecified content, so it must be cleared before the next text
        // is appended.
        current.clear();
    }
    if (!current.empty()) texts.push_back(std::move(current));
    return texts;
}

}  // namespace kestrin
