// One species of the monster catalogue: the 60-byte record exactly as the
// catalogue file holds it. Records are copied into actors, scene entries and
// candidates, all of which live in watched state, so each byte is a watched
// value and every store into a record is announced.
//
// Layout (little-endian):
//   0   16  name, NUL-padded (at most 15 characters)
//   16  u32 experience
//   20  u16 base hit points (0: the species cannot act)
//   22  u8  armor class        23 u8 speed        24 u8 attacks
//   25  u8  target preference  26 u16 strikes     28 u8 damage
//   29  u8  attack damage type 30 u8 special      31 u8 hit chance
//   32  u8  ranged             33 u8 monster kind 34 7×u8 resistances
//   41  u8  spare              42 u16 gold        44 u8 gems
//   45  u8  drop level         46 u8 flying       47 u8 image (255 none)
//   48  u8  animation byte     49 u8 effect number (drawing effect 0..15)
//   50  10  trailing bytes, carried unchanged
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/watched_values.h"

namespace kestrin {

class VornMonsterRecord {
public:
    static constexpr std::size_t kSize = 60;
    static constexpr std::size_t kNameLength = 15;
    static constexpr std::size_t kExperienceOffset = 16;
    static constexpr std::size_t kBaseHpOffset = 20;
    static constexpr std::size_t kArmorClassOffset = 22;
    static constexpr std::size_t kSpeedOffset = 23;
    static constexpr std::size_t kAttacksOffset = 24;
    static constexpr std::size_t kTargetPreferenceOffset = 25;
    static constexpr std::size_t kStrikesOffset = 26;
    static constexpr std::size_t kDamageOffset = 28;
    static constexpr std::size_t kDamageTypeOffset = 29;
    static constexpr std::size_t kSpecialAttackOffset = 30;
    static constexpr std::size_t kHitChanceOffset = 31;
    static constexpr std::size_t kRangedOffset = 32;
    static constexpr std::size_t kMonsterKindOffset = 33;
    static constexpr std::size_t kResistancesOffset = 34;  // seven, the last physical
    static constexpr std::size_t kResistanceCount = 7;
    static constexpr std::size_t kGoldOffset = 42;
    static constexpr std::size_t kGemsOffset = 44;
    static constexpr std::size_t kDropLevelOffset = 45;
    static constexpr std::size_t kFlyingOffset = 46;
    static constexpr std::size_t kImageOffset = 47;
    static constexpr std::size_t kAnimationOffset = 48;
    static constexpr std::size_t kEffectOffset = 49;
    static constexpr std::uint8_t kNoImage = 255;

    VornMonsterRecord() = default;
    // The record's bytes in file order (construction announces nothing).
    explicit VornMonsterRecord(const std::array<std::uint8_t, kSize>& values) : bytes(values) {}

    // The bytes before the first NUL among the first fifteen.
    std::string name() const;
    std::uint32_t experience() const;
    std::uint16_t baseHp() const;
    std::uint16_t strikes() const;
    std::uint16_t gold() const;
    // 0..7; throws std::invalid_argument "Monster drop field above 7 not
    // supported yet" for a larger byte.
    std::uint8_t dropLevel() const;
    std::uint8_t attacks() const { return bytes[kAttacksOffset]; }
    std::uint8_t ranged() const { return bytes[kRangedOffset]; }
    std::uint8_t flying() const { return bytes[kFlyingOffset]; }
    std::uint8_t imageNumber() const { return bytes[kImageOffset]; }
    std::uint8_t animationByte() const { return bytes[kAnimationOffset]; }
    std::uint8_t effectNumber() const { return bytes[kEffectOffset]; }

    // A picture exists and its drawing effect is one the view knows.
    bool supportsRendering() const;
    // A picture, plainly animated and without a drawing effect: what the
    // approach and the admitted scene mechanics draw.
    bool supportsAdmittedMechanicsRendering() const;
    // Hit points, neither shooting nor flying.
    bool supportsMovement() const;
    // Can act, has a picture, and no special attack, shot, flight, animation
    // or effect.
    bool supportsApproach() const;

    // std::invalid_argument "Invalid monster image/effect metadata" unless the
    // record can be drawn.
    void validatePresentation() const;
    // The attack fields the combat knows ("Monster attack capability not
    // supported yet"), then the drop level (dropLevel's message).
    void validateAttackCapabilities() const;
    // One of the two statistic profiles the combat supports ("monster
    // resource is outside the Diagnostic27 combat profile"), then every
    // resistance at most 100 ("monster resistance percentage out of bounds").
    void validateCombat() const;
    // The CRC-32 of the 60 bytes in file order.
    std::uint32_t fingerprint() const;

    // Byte by byte over all 60 bytes.
    bool operator==(const VornMonsterRecord&) const = default;

    VornMutableArray<std::uint8_t, kSize> bytes;

private:
    std::uint16_t word(std::size_t offset) const;
};

// The catalogue file: concatenated 60-byte records, no header.
class VornMonsterFormat {
public:
    static constexpr std::size_t kMaxFileSize = 65535;

    // One record per 60 bytes, in file order, each byte a watched store. No
    // field is checked. Throws std::invalid_argument "malformed
    // UMBR.CC/vorn.mon: expected complete 60-byte records" for an empty file,
    // one above 65,535 bytes or one that does not divide into records.
    static std::vector<VornMonsterRecord> parse(std::span<const std::uint8_t> bytes);
};

// The movement test of the actor rules and the terrain predicates: the
// species has hit points. The terrain kind is accepted and plays no part.
bool vornMonsterMovementSupported(const VornMonsterRecord& record, int terrainKind);

static_assert(sizeof(VornMonsterRecord) == VornMonsterRecord::kSize);

}  // namespace kestrin
