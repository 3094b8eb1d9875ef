/*
 * Lays monster records out as fixed-size blocks and joins them into one catalogue image. A record
 * starts from zeros or from one of two presets built by a shared helper, and a test may change its
 * fields until bytes() writes each at its own offset. monFile() appends the blocks in list order
 * with no header or separator, so record n begins at byte 60 * n.
 */
#include "support/rules/monster_file.h"

#include <algorithm>

namespace kestrin::fixtures {
namespace {

// Overwrites in place, so `out` must already reach at + 1. 300 (0x012C) is stored as 2C 01.
void monPut16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void monPut32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    monPut16(out, at, static_cast<std::uint16_t>(value & 0xFFFF));
    monPut16(out, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// The values set here without a parameter are common to both profiles. The name is a filler that
// callers may replace.
MonRecord monProfile(std::uint16_t baseHp, std::uint32_t experience, std::uint8_t armorClass, std::uint8_t speed,
                     std::uint8_t attacks, std::uint8_t damage, std::uint8_t specialAttack, std::uint8_t hitChance,
                     std::uint8_t image) {
    MonRecord record;
    record.name = "Profile";
    record.baseHp = baseHp;
    record.experience = experience;
    record.armorClass = armorClass;
    record.speed = speed;
    record.attacks = attacks;
    record.targetPreference = 3;
    record.strikes = 2;
    record.damage = damage;
    record.specialAttack = specialAttack;
    record.hitChance = hitChance;
    record.monsterKind = 4;
    record.resistances[6] = 50;
    record.image = image;
    return record;
}

}  // namespace

MonRecord MonRecord::combatProfileA() {
    return monProfile(30, 300, 2, 4, 2, 4, 7, 5, 9);
}

MonRecord MonRecord::combatProfileB() {
    return monProfile(20, 250, 5, 10, 1, 6, 0, 4, 8);
}

std::vector<std::uint8_t> MonRecord::bytes() const {
    std::vector<std::uint8_t> out(kSize, 0);
    // A name of 16 bytes or more fills the field and leaves no NUL after it.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 16), out.begin());
    monPut32(out, 16, experience);
    monPut16(out, 20, baseHp);
    out[22] = armorClass;
    out[23] = speed;
    out[24] = attacks;
    out[25] = targetPreference;
    monPut16(out, 26, strikes);
    out[28] = damage;
    out[29] = damageType;
    out[30] = specialAttack;
    out[31] = hitChance;
    out[32] = ranged;
    out[33] = monsterKind;
    // Seven bytes, 34 to 40, which puts the physical resistance at 40.
    std::copy(resistances.begin(), resistances.end(), out.begin() + 34);
    out[41] = spare;
    monPut16(out, 42, gold);
    out[44] = gems;
    out[45] = dropLevel;
    out[46] = flying;
    out[47] = image;
    out[48] = animation;
    out[49] = effect;
    // Ten bytes, 50 to 59, which end exactly at kSize.
    std::copy(trailing.begin(), trailing.end(), out.begin() + 50);
    return out;
}

std::vector<std::uint8_t> monFile(const std::vector<MonRecord>& records) {
    std::vector<std::uint8_t> out;
    for (const MonRecord& record : records) {
        const std::vector<std::uint8_t> bytes = record.bytes();
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace kestrin::fixtures
