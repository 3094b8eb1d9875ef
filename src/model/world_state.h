// The mutable state the world keeps beside the maps it loaded: one map state
// per map the game touched (overrides, disabled objects and events,
// exploration, monsters, tavern tip), gathered in the map table, and the
// saveable world state that holds the table with the journey's coordination
// members, the gameplay random state and the head cache. Loaded maps are
// never changed; every change to a map lives here. A saved game captures and
// restores exactly the saveable world state.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "model/journey_random_state.h"
#include "model/watched_values.h"
#include "model/world_identity.h"
#include "rules/regional_actor.h"

namespace kestrin {

class VornEncounterFlow;
class VornEncounterState;

// A map identity and an index into one of the map's lists; ordered by side,
// map number, then index. The tag keeps objects, events and wall items apart.
template <typename Tag>
struct VornIndexedIdentity {
    VornMapIdentity map;
    std::uint64_t index = 0;

    bool operator==(const VornIndexedIdentity&) const = default;
    auto operator<=>(const VornIndexedIdentity&) const = default;
};

using VornObjectIdentity = VornIndexedIdentity<struct VornObjectIdentityTag>;      // the map's object list
using VornEventIdentity = VornIndexedIdentity<struct VornEventIdentityTag>;        // the map's event records
using VornWallItemIdentity = VornIndexedIdentity<struct VornWallItemIdentityTag>;  // the map's wall items

// 256 bits, one per cell of a 16 by 16 map: cell (x, y) is bit x mod 8 of
// byte (y × 16 + x) / 8, bit 0 the least significant.
using VornExploredBits = std::array<std::uint8_t, 32>;

struct VornExploredTile {
    VornMapIdentity map;
    VornExploredBits bits{};

    bool operator==(const VornExploredTile&) const = default;
};

// A changed cell: walls, flag bit 7 or the surface bits.
struct VornBarrierOverride {
    VornMapIdentity map;
    std::uint8_t cell = 0;      // x + 16 × y
    std::uint8_t wallMask = 0;  // bit i: wall value i comes from `walls`
    std::uint16_t loadedWalls = 0;
    std::uint8_t loadedFlags = 0;
    std::array<std::uint8_t, 4> walls{};
    bool markFlag7 = false;
    bool surfaceSet = false;
    std::uint8_t surface = 0;
    VornMapIdentity visitSource;  // the outdoor map whose event changed this neighbour cell
    std::uint8_t visitMask = 0;
    std::array<std::uint8_t, 4> visitWalls{};

    bool operator==(const VornBarrierOverride&) const = default;
};

struct VornObjectOverride {
    VornObjectIdentity object;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool flip = false;
    std::uint8_t slot = 0;  // 0 to 15, replaces the object's slot when `slotSet`
    bool slotSet = false;

    bool operator==(const VornObjectOverride&) const = default;
};

struct VornWallItemOverride {
    VornWallItemIdentity item;
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const VornWallItemOverride&) const = default;
};

struct VornEventOverride {
    VornEventIdentity event;
    std::uint8_t opcode = 0;

    bool operator==(const VornEventOverride&) const = default;
};

// The two head indicators drawn on the interface border while the party
// stands on a cell: left head, then right head.
struct VornHeadIndicators {
    VornMutable<std::uint8_t> left;
    VornMutable<std::uint8_t> right;

    bool operator==(const VornHeadIndicators&) const = default;
};

// The changed head indicators of one map. Entry (y mod 16) × 16 + (x mod 16):
// the four quarters of a 32 by 32 indoor map share one set of entries.
struct VornHeadCache {
    static constexpr std::size_t kEntries = 256;

    VornMapIdentity map;
    std::array<VornMutableOptional<VornHeadIndicators>, kEntries> entries{};

    bool operator==(const VornHeadCache&) const = default;
};

// The mutable state of one map; created empty the first time anything needs it.
struct VornMapState {
    std::optional<std::vector<VornActor>> actors;  // absent until the monsters are staged
    VornMutable<std::uint16_t> mobMonsterCount;    // the MOB's monster placements
    VornMutable<bool> outdoorMonsters;
    VornMutable<bool> monstersRestored;  // the actors came from a saved game
    std::set<VornObjectIdentity> disabledObjects;
    std::set<VornEventIdentity> disabledEvents;
    std::vector<VornObjectOverride> objectOverrides;
    std::vector<VornWallItemOverride> wallItemOverrides;
    std::vector<VornEventOverride> eventOverrides;
    std::vector<VornBarrierOverride> barriers;
    VornExploredBits explored{};
    bool hasExplored = false;  // when false the map has no recorded exploration
    VornMutableOptional<std::uint8_t> tavernTip;

    // Exchanges every member with another state; each state keeps its place
    // in memory.
    void swap(VornMapState& other);
};

// Map states by map identity, at most 512, only valid identities as keys.
class VornMapTable {
public:
    using Container = std::map<VornMapIdentity, VornMapState>;
    static constexpr std::size_t kMaxStates = 512;

    // The map's state, created empty when missing. std::invalid_argument "Map
    // state requires a map identity" for an invalid identity; std::length_error
    // "Too many map states" when a new state would be the 513th.
    VornMapState& state(VornMapIdentity identity);
    const VornMapState* find(VornMapIdentity identity) const;
    VornMapState* find(VornMapIdentity identity);
    // Drops the map's state; nothing when it has none.
    void erase(VornMapIdentity identity) noexcept;

    // Exchanges the contents of the two tables: a state present in both stays
    // where it is and exchanges its members; the others move between the
    // tables without being copied. Allocates nothing.
    void swap(VornMapTable& other) noexcept;

    std::size_t size() const noexcept { return states.size(); }
    bool empty() const noexcept { return states.empty(); }
    Container::iterator begin() noexcept { return states.begin(); }
    Container::iterator end() noexcept { return states.end(); }
    Container::const_iterator begin() const noexcept { return states.begin(); }
    Container::const_iterator end() const noexcept { return states.end(); }

private:
    Container states;
};

// The saveable state of the world.
struct VornSessionWorldState {
    VornMutable<std::uint32_t> journeyPhase;  // 12 = closed
    VornMutable<const VornEncounterFlow*> owningFlow;
    VornMutable<std::uint64_t> worldGeneration;
    VornMutable<std::uint32_t> journeySeed;
    VornMutableOptional<VornJourneyRandomState> gameplayRandom;
    VornMutableOptional<std::uint8_t> mapMusic;
    std::set<VornMonsterIdentity> accountedMonsters;
    VornMutable<std::uint64_t> approachWork;  // 0 before a journey may start
    VornMutable<const VornEncounterState*> approachState;
    VornMutable<std::uint8_t> approachMark;
    VornMutable<std::uint32_t> journeyMode;  // 0 outside a journey, 3 in one
    VornMutableArray<bool, 2> approachReady;
    VornMutable<std::uint8_t> approachEngaged;
    VornMutable<std::uint64_t> approachRevision;
    VornMapTable maps;
    VornMutableOptional<VornHeadCache> heads;

    std::uint64_t disabledObjectCount() const;
    std::uint64_t disabledEventCount() const;
    std::set<VornObjectIdentity> disabledObjects() const;
    std::set<VornEventIdentity> disabledEvents() const;
    // One tile per map with recorded exploration, in map order.
    std::vector<VornExploredTile> exploredTiles() const;
    std::vector<VornObjectOverride> objectOverrides() const;
    std::vector<VornBarrierOverride> barriers() const;

    // Gives the map of every tile a state (before publishExploration).
    void reserveTiles(const std::vector<VornExploredTile>& tiles);
    // Makes the recorded exploration equal to the tiles, which are in
    // ascending map order, each map once, each with a state already:
    // std::logic_error "Explored tile map has no state" otherwise, before any
    // change. Plain stores; the caller announces the world's change first.
    void publishExploration(const std::vector<VornExploredTile>& tiles);
    // Installs a map's actors. std::invalid_argument "Staged monster table
    // differs from its MOB records" when the count differs from the actors
    // given or exceeds 65535.
    void stageMonsters(VornMapIdentity map, std::vector<VornActor> actors, std::uint64_t count, bool outdoor);
    // The overrides become the complete set of barriers of the world.
    void assignCells(const std::vector<VornBarrierOverride>& overrides);

    // std::out_of_range "Regional actor collection is absent" when the map
    // has no state or no staged actors.
    std::vector<VornActor>& mutableMonsters(VornMapIdentity map);
    const std::vector<VornActor>& regionalActors(VornMapIdentity map) const;
    bool hasRegionalActors(VornMapIdentity map) const;
    // The staged actors, or an empty list.
    const std::vector<VornActor>& monsters(VornMapIdentity map) const;
};

}  // namespace kestrin
