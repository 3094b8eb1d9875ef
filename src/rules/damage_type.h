// The elements a hit can be of; a character's saving throw against each is
// chosen by this value.
#pragma once

#include <cstdint>

namespace kestrin {

enum class VornDamageType : std::uint8_t {
    Physical = 0,
    Magic = 1,
    Fire = 2,
    Electrical = 3,
    Cold = 4,
    Poison = 5,
    Energy = 6,
};

}  // namespace kestrin
