// The FM effects that tell the player how a travel spell and a spell's
// result went; the casting and item-use steps play them through the
// journey's sound seam.
#pragma once

#include <cstdint>
#include <optional>

#include "model/spell_rules.h"

namespace kestrin {

// The sound of a travel spell (`choice` is the Beacon answer: 1 set, 2
// return); nothing when it failed.
std::optional<std::uint32_t> vornTravelFmEffect(VornLearnedSpell spell, bool failed, bool hasDestination,
                                                std::uint32_t choice);
// The sound of a spell's result; spell 55 always sounds.
std::optional<std::uint32_t> vornSpellResultFmEffect(VornLearnedSpell spell, bool failed, bool cancelled);

}  // namespace kestrin
