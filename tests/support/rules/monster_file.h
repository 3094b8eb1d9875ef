// Writer of synthetic monster catalogues ("vorn.mon"): 60-byte records set
// field by field at their file offsets, little-endian, independent of the
// reader. The default record is 60 zero bytes; the two statistic profiles the
// combat accepts are presets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::fixtures {

struct MonRecord {
    static constexpr std::size_t kSize = 60;

    std::string name;  // written as is and cut to 16 bytes; NUL-padded
    std::uint32_t experience = 0;
    std::uint16_t baseHp = 0;
    std::uint8_t armorClass = 0;
    std::uint8_t speed = 0;
    std::uint8_t attacks = 0;
    std::uint8_t targetPreference = 0;
    std::uint16_t strikes = 0;
    std::uint8_t damage = 0;
    std::uint8_t damageType = 0;
    std::uint8_t specialAttack = 0;
    std::uint8_t hitChance = 0;
    std::uint8_t ranged = 0;
    std::uint8_t monsterKind = 0;
    std::array<std::uint8_t, 7> resistances{};  // the last is the physical one
    std::uint8_t spare = 0;
    std::uint16_t gold = 0;
    std::uint8_t gems = 0;
    std::uint8_t dropLevel = 0;
    std::uint8_t flying = 0;
    std::uint8_t image = 0;
    std::uint8_t animation = 0;
    std::uint8_t effect = 0;
    std::array<std::uint8_t, 10> trailing{};

    // The two profiles the combat accepts: A, the walking fighter with 30 hit
    // points and a special attack; B, the plain one with 20.
    static MonRecord combatProfileA();
    static MonRecord combatProfileB();

    std::vector<std::uint8_t> bytes() const;
};

// The records joined into a catalogue file.
std::vector<std::uint8_t> monFile(const std::vector<MonRecord>& records);

}  // namespace kestrin::fixtures
