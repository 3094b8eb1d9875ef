// Where a fight's party goes when it runs: the map's run position, reached by
// the world's own transition check and required to stay on the camera's map.
// The fight's movement beats and its disengagement build on this.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "model/character.h"
#include "model/world.h"

namespace kestrin {

// The cell the party runs to from `camera`: the world's event transition to
// the map's run position, when it is accepted, stays on the camera's side and
// map and has a cell there; the camera's facing is kept. Passes on the
// world's exceptions.
std::optional<VornCamera> vornRunDestination(VornWorld& world, const VornCamera& camera);

// The members a moving party leaves behind: every lane of `participants`
// (bit p for lane p) whose worst condition keeps it from moving (Asleep,
// Paralyzed, Unconscious, Stone or Eradicated) gets its Dead condition set in
// `characters`; the result has their bits. Members already Dead are not
// among them.
std::uint8_t vornLeaveBehind(std::span<VornCharacter> characters, std::uint8_t participants);

}  // namespace kestrin
