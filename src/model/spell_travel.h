// What a travel spell does to the party's position and what the two
// information spells show: plain values the travel and information rules of
// the spell rules return and the casting flows publish or draw.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "model/world_identity.h"

namespace kestrin {

// Where a travel spell takes the party, or why it takes it nowhere.
struct VornSpellTravel {
    // The location Beacon stores into its caster.
    struct Beacon {
        std::uint8_t map = 0;
        std::uint8_t x = 0;
        std::uint8_t y = 0;
        std::uint8_t side = 0;

        bool operator==(const Beacon&) const = default;
    };

    // The map forbids the spell or the destination is blocked.
    bool refused = false;
    // The destination cannot be reached here; the callers report "Spell not
    // supported yet".
    bool unsupported = false;
    // The caller resets the party's temporary effects.
    bool resetsPartyEffects = false;
    // The destination lies on another side or map than the party.
    bool changesMap = false;
    // The side of a prepared portal or Beacon destination; another side than
    // the world's makes the caller load the other half.
    std::optional<std::uint8_t> pendingSide;
    std::optional<Beacon> beacon;
    std::optional<VornCamera> destination;

    bool operator==(const VornSpellTravel&) const = default;
};

// One monster of an attack slot as Identify Monster describes it.
struct VornIdentifiedMonster {
    std::string name;
    std::int32_t hitPoints = 0;  // current hit points
    std::uint32_t byte22 = 0;    // byte 22 of the monster record
    std::uint32_t attacks = 0;   // record byte 24
    std::uint32_t special = 0;   // record byte 30, the special attack

    bool operator==(const VornIdentifiedMonster&) const = default;
};

// The Detect Monsters and Identify Monster screens' contents.
struct VornSpellInformation {
    static constexpr std::size_t kGrid = 7;  // cells on each side of the grid
    static constexpr std::uint32_t kMostCounted = 3;

    bool detect = false;  // Detect Monsters; clear for Identify Monster
    bool failed = false;  // nothing to show: no attack slot held a monster
    std::uint8_t side = 0;
    std::uint8_t facing = 0;
    // 7 by 7 cells around the party, row-major: row r holds y = party y + 3 -
    // r, column c holds x = party x - 3 + c; each count at most 3.
    std::array<std::uint32_t, kGrid * kGrid> counts{};
    std::array<std::optional<VornIdentifiedMonster>, 3> monsters;

    bool operator==(const VornSpellInformation&) const = default;
};

}  // namespace kestrin
