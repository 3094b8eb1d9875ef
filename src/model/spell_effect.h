// A prepared, not yet published change that a spell makes to characters: one
// record per character (new hit points, conditions and, for revivals,
// Endurance and temporary age) and the preparation that collects them. The
// rules compute these on copies; publishing applies each record to the live
// character it names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/character.h"

namespace kestrin {

struct VornSpellEffect {
    std::uint8_t owner = 0;  // roster identity of the character
    std::int16_t hp = 0;     // new current hit points
    std::array<std::uint8_t, 16> conditions{};
    std::optional<std::int32_t> endurance;     // new permanent Endurance
    std::optional<std::int32_t> ageTemporary;  // new temporary age
    // The character's hit points were at most its maximum when it was healed.
    bool hpWithinMaximum = false;

    // Stores hit points, conditions and the present optional values into the
    // character (every store watched); the caller picks it by `owner`.
    void apply(VornCharacter& character) const;

    bool operator==(const VornSpellEffect&) const = default;
};

struct VornSpellPreparation {
    // The target was in no state the spell can change.
    bool noEffect = false;
    std::vector<VornSpellEffect> effects;  // in active-party order
    std::optional<std::uint16_t> food;      // the party's new food count
    bool sceneWasLit = false;

    bool operator==(const VornSpellPreparation&) const = default;
};

}  // namespace kestrin
