// The map table and the saveable world state.
#include "model/world_state.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kestrin {

namespace {

// Keeps one state per map in an ordered table and builds the world-wide lists from it. Lookups
// through find never create anything; state() creates on demand, and staging, reserveTiles and
// assignCells go through it. Since the table iterates in ascending map order, the gathered lists
// come out in that order, and publishExploration depends on it to walk tiles and states side by
// side once reserveTiles has made the states. Swapping two tables exchanges members in place or
// relinks nodes, so pointers to states keep their targets.
bool worldStateValidIdentity(VornMapIdentity identity) {
    return identity.number != 0 && static_cast<std::uint8_t>(identity.side) < 2;
}

// A plain vector tells the watch nothing when its contents are exchanged, so both sides are
// announced first, while they still hold their old values.
template <typename Member>
void worldStateSwapAnnounced(Member& a, Member& b) {
    VornMutationWatch::write(&a);
    VornMutationWatch::write(&b);
    a.swap(b);
}

// The staged actors of a map, const or not.
template <typename Table>
auto& worldStateStagedActors(Table& table, VornMapIdentity map) {
    // A state can exist without actors, for example one that reserveTiles made, so a found state
    // is not enough and the optional is tested too.
    auto* state = table.find(map);
    if (state == nullptr || !state->actors) {
        throw std::out_of_range("Regional actor collection is absent");
    }
    return *state->actors;
}

}  // namespace

// VornMapTable::swap relies on this for maps present in both tables. A member added to
// VornMapState has to be added here as well, or it would stay behind with the wrong table.
void VornMapState::swap(VornMapState& other) {
    actors.swap(other.actors);
    disabledObjects.swap(other.disabledObjects);
    disabledEvents.swap(other.disabledEvents);
    objectOverrides.swap(other.objectOverrides);
    barriers.swap(other.barriers);
    explored.swap(other.explored);
    // The flag travels with the bits because publishExploration clears only the flag; bits without
    // it may be left over from earlier.
    std::swap(hasExplored, other.hasExplored);
    tavernTip.swap(other.tavernTip);
    mobMonsterCount.swap(other.mobMonsterCount);
    outdoorMonsters.swap(other.outdoorMonsters);
    monstersRestored.swap(other.monstersRestored);
    worldStateSwapAnnounced(wallItemOverrides, other.wallItemOverrides);
    worldStateSwapAnnounced(eventOverrides, other.eventOverrides);
}

// The returned reference outlives the creation of other map states, because std::map does not move
// its nodes; erasing this map ends it.
VornMapState& VornMapTable::state(VornMapIdentity identity) {
    if (!worldStateValidIdentity(identity)) {
        throw std::invalid_argument("Map state requires a map identity");
    }
    if (const auto found = states.find(identity); found != states.end()) {
        return found->second;
    }
    // Checked only after the lookup, so with 512 states held the known maps are still reachable
    // and only a new one is refused.
    if (states.size() >= kMaxStates) {
        throw std::length_error("Too many map states");
    }
    return states.try_emplace(identity).first->second;
}

const VornMapState* VornMapTable::find(VornMapIdentity identity) const {
    const auto found = states.find(identity);
    return found == states.end() ? nullptr : &found->second;
}

VornMapState* VornMapTable::find(VornMapIdentity identity) {
    const auto found = states.find(identity);
    return found == states.end() ? nullptr : &found->second;
}

void VornMapTable::erase(VornMapIdentity identity) noexcept {
    states.erase(identity);
}

void VornMapTable::swap(VornMapTable& other) noexcept {
    if (this == &other) {
        return;
    }
    // Nodes are unlinked and relinked, never copied: a state keeps its address.
    Container parked;
    // Example: this table holds A and B, the other B and C. B exchanges members in place and A is
    // parked; then C moves over, and A goes to the other table last. Moving A there at once would
    // let the second loop take it for a state to fetch and bring it back.
    for (auto it = states.begin(); it != states.end();) {
        const auto mate = other.states.find(it->first);
        if (mate != other.states.end()) {
            it->second.swap(mate->second);
            ++it;
        } else {
            // The successor is taken first, since an extracted node has left the table and its
            // iterator can no longer be advanced.
            auto next = std::next(it);
            parked.insert(states.extract(it));
            it = next;
        }
    }
    for (auto it = other.states.begin(); it != other.states.end();) {
        if (!states.contains(it->first)) {
            auto next = std::next(it);
            states.insert(other.states.extract(it));
            it = next;
        } else {
            ++it;
        }
    }
    // No insertion can meet an existing key: only maps that the other table lacked were parked.
    while (!parked.empty()) {
        other.states.insert(parked.extract(parked.begin()));
    }
}

std::uint64_t VornSessionWorldState::disabledObjectCount() const {
    std::uint64_t count = 0;
    for (const auto& [identity, state] : maps) {
        count += state.disabledObjects.size();
    }
    return count;
}

std::uint64_t VornSessionWorldState::disabledEventCount() const {
    std::uint64_t count = 0;
    for (const auto& [identity, state] : maps) {
        count += state.disabledEvents.size();
    }
    return count;
}

std::set<VornObjectIdentity> VornSessionWorldState::disabledObjects() const {
    std::set<VornObjectIdentity> all;
    for (const auto& [identity, state] : maps) {
        all.insert(state.disabledObjects.begin(), state.disabledObjects.end());
    }
    return all;
}

std::set<VornEventIdentity> VornSessionWorldState::disabledEvents() const {
    std::set<VornEventIdentity> all;
    for (const auto& [identity, state] : maps) {
        all.insert(state.disabledEvents.begin(), state.disabledEvents.end());
    }
    return all;
}

// The result is strictly ascending, which is the order publishExploration demands of its input.
std::vector<VornExploredTile> VornSessionWorldState::exploredTiles() const {
    std::vector<VornExploredTile> tiles;
    for (const auto& [identity, state] : maps) {
        if (state.hasExplored) {
            tiles.push_back({identity, state.explored});
        }
    }
    return tiles;
}

std::vector<VornObjectOverride> VornSessionWorldState::objectOverrides() const {
    std::vector<VornObjectOverride> all;
    for (const auto& [identity, state] : maps) {
        all.insert(all.end(), state.objectOverrides.begin(), state.objectOverrides.end());
    }
    return all;
}

std::vector<VornBarrierOverride> VornSessionWorldState::barriers() const {
    std::vector<VornBarrierOverride> all;
    for (const auto& [identity, state] : maps) {
        all.insert(all.end(), state.barriers.begin(), state.barriers.end());
    }
    return all;
}

// Failures over an invalid identity or the 512 limit surface here, before publishing starts.
// States made before such a failure remain, empty.
void VornSessionWorldState::reserveTiles(const std::vector<VornExploredTile>& tiles) {
    for (const VornExploredTile& tile : tiles) {
        maps.state(tile.map);
    }
}

void VornSessionWorldState::publishExploration(const std::vector<VornExploredTile>& tiles) {
    // A tile that the walk below would pass over would be lost without a
    // word, so an unordered list is refused as well as one naming a map
    // without a state.
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (maps.find(tiles[i].map) == nullptr) {
            throw std::logic_error("Explored tile map has no state");
        }
        // The comparison is strict, so a map named twice in a row is refused like one out of
        // order.
        if (i > 0 && !(tiles[i - 1].map < tiles[i].map)) {
            throw std::logic_error("Explored tiles are not in ascending map order");
        }
    }
    // Both sequences ascend and each tile has a state, so one pass meets every tile. With states
    // 1, 2, 3 and tiles 1 and 3, state 2 only loses its flag and keeps its old bits.
    auto tile = tiles.begin();
    for (auto& [identity, state] : maps) {
        if (tile != tiles.end() && tile->map == identity) {
            state.explored = tile->bits;
            state.hasExplored = true;
            ++tile;
        } else {
            state.hasExplored = false;
        }
    }
}

void VornSessionWorldState::stageMonsters(VornMapIdentity map, std::vector<VornActor> actors, std::uint64_t count,
                                          bool outdoor) {
    // Tested before state() is called, so a refused table creates no map state. The upper limit
    // keeps the narrowing to 16 bits below exact.
    if (count != actors.size() || count > 65535) {
        throw std::invalid_argument("Staged monster table differs from its MOB records");
    }
    VornMapState& state = maps.state(map);
    state.actors = std::move(actors);
    state.mobMonsterCount = static_cast<std::uint16_t>(count);
    state.outdoorMonsters = outdoor;
    state.monstersRestored = false;
}

// States are created while grouping, so the second loop reaches every map named; if that throws,
// no existing barrier has changed yet. Within a map the given order is kept.
void VornSessionWorldState::assignCells(const std::vector<VornBarrierOverride>& overrides) {
    std::map<VornMapIdentity, std::vector<VornBarrierOverride>> groups;
    for (const VornBarrierOverride& barrier : overrides) {
        groups[barrier.map].push_back(barrier);
        maps.state(barrier.map);
    }
    for (auto& [identity, state] : maps) {
        const auto group = groups.find(identity);
        if (group != groups.end()) {
            state.barriers.swap(group->second);
        } else {
            state.barriers.clear();
        }
    }
}

std::vector<VornActor>& VornSessionWorldState::mutableMonsters(VornMapIdentity map) {
    return worldStateStagedActors(maps, map);
}

const std::vector<VornActor>& VornSessionWorldState::regionalActors(VornMapIdentity map) const {
    return worldStateStagedActors(maps, map);
}

bool VornSessionWorldState::hasRegionalActors(VornMapIdentity map) const {
    const VornMapState* state = maps.find(map);
    return state != nullptr && state->actors.has_value();
}

// Unstaged maps share one static empty list, so an empty result does not tell whether actors were
// staged; hasRegionalActors does.
const std::vector<VornActor>& VornSessionWorldState::monsters(VornMapIdentity map) const {
    static const std::vector<VornActor> none;
    const VornMapState* state = maps.find(map);
    return state != nullptr && state->actors ? *state->actors : none;
}

}  // namespace kestrin
