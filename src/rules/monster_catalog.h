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

#include "model/watched_values.h"

namespace kestrin {

class VornMonsterRecord {
public:
    static constexpr std::size_t kSize = 60;
    static constexpr std::size_t kBaseHpOffset = 20;
    static constexpr std::size_t kImageOffset = 47;
    static constexpr std::size_t kAnimationOffset = 48;
    static constexpr std::size_t kEffectOffset = 49;
    static constexpr std::uint8_t kNoImage = 255;

    VornMonsterRecord() = default;
    // The record's bytes in file order (construction announces nothing).
    explicit VornMonsterRecord(const std::array<std::uint8_t, kSize>& values) : bytes(values) {}

    std::uint16_t baseHp() const;
    std::uint8_t imageNumber() const { return bytes[kImageOffset]; }
    std::uint8_t animationByte() const { return bytes[kAnimationOffset]; }
    std::uint8_t effectNumber() const { return bytes[kEffectOffset]; }

    // A picture exists and its drawing effect is one the view knows.
    bool supportsRendering() const;
    // std::invalid_argument "Invalid monster image/effect metadata" unless the
    // record can be drawn.
    void validatePresentation() const;

    // Byte by byte over all 60 bytes.
    bool operator==(const VornMonsterRecord&) const = default;

    VornMutableArray<std::uint8_t, kSize> bytes;
};

static_assert(sizeof(VornMonsterRecord) == VornMonsterRecord::kSize);

}  // namespace kestrin
