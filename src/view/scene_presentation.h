// How the first-person view looks in one frame, apart from the world it shows.
// For now the monster appearance: which sprite kind and frame the monsters
// are drawn with this frame, which the journey and combat flows hand to the
// frame composition.
#pragma once

#include <cstdint>

namespace kestrin {

struct VornMonsterAppearance {
    static constexpr std::uint32_t kNormal = 0;  // the walking sprite, frames 0 to 7
    static constexpr std::uint32_t kAttack = 1;  // the attack sprite, frames 0 to 3

    std::uint32_t kind = kNormal;
    std::uint8_t frame = 0;  // the sprite frame for that kind
};

}  // namespace kestrin
