// The engine's own save file (format version 26): a 20-byte header and a
// CRC-32-checked payload that holds a whole save snapshot. A static codec;
// encoding and decoding both run the snapshot validator, so every file the
// program writes reads back and every file it reads keeps the same rules.
// The slot files and the save writer store its bytes without looking inside.
//
// Failures: std::runtime_error "Kestrin save: <message>", VornUnsupportedSave
// for another format version or journey schema, and the merchant economy's
// own std::invalid_argument, which passes through unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/character.h"
#include "saves/save_snapshot.h"

namespace kestrin {

class VornSaveFormat {
public:
    static constexpr std::uint16_t kVersion = 26;
    static constexpr std::size_t kHeaderSize = 20;
    static constexpr std::size_t kMaximumSize = 4194304;
    static constexpr std::array<std::uint8_t, 8> kMagic{'K', 'V', 'K', 'S', 'A', 'V', 'E', 0};
    static constexpr std::size_t kMaximumNameLength = 20;

    // The complete file for a snapshot that `validate` accepts.
    static std::vector<std::uint8_t> encode(const VornSaveSnapshot& snapshot);
    // A new snapshot from file bytes; the input is not changed and nothing
    // partial survives a failure.
    static VornSaveSnapshot decode(const std::vector<std::uint8_t>& bytes);

    // Returns when the snapshot is a save the engine accepts; the first
    // broken rule throws.
    static void validate(const VornSaveSnapshot& snapshot);
    // The rules for one character that is to sit in roster slot `slot`.
    static void validateCharacter(const VornCharacter& character, std::uint64_t slot);
    // 1 to 20 bytes, not starting with a space, no control byte nor 0x7F.
    // Never throws.
    static bool validName(std::string_view name);
};

}  // namespace kestrin
