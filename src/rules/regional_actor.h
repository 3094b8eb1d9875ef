// A map's monsters as regional actors: one actor per monster placement of the
// map's object file, in placement order, each with its own copy of its
// species' record, its position, hit points, lifecycle and status. The world
// keeps each map's actors in that map's state; every store into an actor
// there is a watched store.
#pragma once

#include <compare>
#include <cstdint>

#include "model/watched_values.h"
#include "model/world_identity.h"
#include "rules/monster_catalog.h"

namespace kestrin {

// One monster across copies of the world: its map and its position in the
// map's placement list. Ordered by side, map number, then index.
struct VornMonsterIdentity {
    VornMapIdentity map;
    std::uint64_t index = 0;

    bool operator==(const VornMonsterIdentity&) const = default;
    auto operator<=>(const VornMonsterIdentity&) const = default;
};

// The condition a monster is held in: 0 unaffected, 2 to 5 the four held
// conditions combat puts on a monster. Other values are invalid wherever a
// rule meets them.
enum class VornActorStatus : std::uint32_t {
    Unaffected = 0,
};

struct VornActor {
    // The actor's lifecycle: only live actors are counted, sensed and moved.
    static constexpr std::uint32_t kLive = 0;
    static constexpr std::uint32_t kRemoved = 1;      // the placement is off the map (-128)
    static constexpr std::uint32_t kNoRecord = 2;     // the placement names no species
    static constexpr std::uint32_t kDefeated = 3;
    static constexpr std::int32_t kOffMap = -128;

    VornMonsterIdentity identity;
    VornMutable<std::int32_t> homeX;  // the placement's cell as stored
    VornMutable<std::int32_t> homeY;
    VornMutable<std::uint8_t> slot;           // the placement's monster-table slot
    VornMutable<std::uint8_t> placementByte;  // the placement's fourth byte
    VornMutable<std::int32_t> monsterId;      // catalogue index; negative: none
    VornMutable<std::int32_t> x;              // current cell
    VornMutable<std::int32_t> y;
    VornMutableOptional<VornMonsterRecord> record;
    VornMutable<std::uint32_t> hp;
    VornMutable<std::uint8_t> alerted;  // seen by the party; only these approach
    VornMutable<std::uint32_t> life;
    VornMutable<VornActorStatus> condition;

    bool operator==(const VornActor&) const = default;
};

}  // namespace kestrin
