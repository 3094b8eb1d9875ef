// The scene's light and exploration: whether the view is black, the light
// count after a recorded step, the explored tile the step adds, and the
// recording and restoring of explored tiles in the map states.
#include <algorithm>
#include <stdexcept>

#include "model/party_state.h"
#include "model/world.h"

namespace kestrin {

namespace {

constexpr std::uint16_t kSceneUnlitBit = 1u << 14;  // of the map header's second flag word
constexpr std::uint8_t kSceneDimmingFlag = 0x20;    // a cell that costs one light count
constexpr std::size_t kSceneExplorationSkill = 4;
// Counts tile records, one for each map, not single explored cells.
constexpr std::size_t kSceneMaxTiles = 512;

// A party without a gameplay context has a light count of 0, so an unlit map is black for it.
std::uint16_t sceneLightCount(const VornPartyState& party) {
    return party.gameplayContext.has_value() ? party.gameplayContext->lightResistances[0].get() : std::uint16_t{0};
}

bool sceneTileIdentityValid(VornMapIdentity identity) {
    return identity.number != 0 && static_cast<std::uint8_t>(identity.side) <= 1;
}

// Whether a restore may install exploration: no approach is under way and no
// map holds staged monsters.
bool sceneRestoreOwnerClear(const VornSessionWorldState& session) {
    if (session.approachReady[0].get() || session.approachReady[1].get()) {
        return false;
    }
    return std::none_of(session.maps.begin(), session.maps.end(), [](const auto& entry) {
        return entry.second.actors.has_value() && !entry.second.actors->empty();
    });
}

// Gives every tile's map a state, refusing before the first new state when
// the table could not hold them all, so a refusal leaves no empty states.
void sceneReserveTiles(VornSessionWorldState& session, const std::vector<VornExploredTile>& tiles) {
    // The count equals the number of new states only if each map appears once in the list, which
    // the sorted tile lists ensure.
    const auto missing = static_cast<std::size_t>(std::count_if(
        tiles.begin(), tiles.end(), [&session](const VornExploredTile& tile) { return !session.maps.find(tile.map); }));
    if (session.maps.size() + missing > VornMapTable::kMaxStates) {
        throw std::length_error("Too many map states");
    }
    session.reserveTiles(tiles);
}

}  // namespace

bool VornWorld::sceneIsBlack(const VornPartyState& party, const VornCamera& camera) {
    const VornMap& loaded = map(camera.map);
    return (loaded.geometry.flags2 & kSceneUnlitBit) != 0 && sceneLightCount(party) == 0;
}

std::optional<VornCellSample> VornWorld::sceneCell(VornMapIdentity identity, std::int32_t x, std::int32_t y) {
    return sampleCell(identity, x, y);
}

// Works out the values for the caller and leaves the party's own light count as it is.
VornSceneLight VornWorld::lightAfterScenePreparation(const VornPartyState& party, const VornCamera& camera) {
    const std::optional<VornCellSample> occupied = sampleCell(camera.map, camera.x, camera.y);
    if (!occupied) {
        throw std::invalid_argument("Lighting has no occupied physical cell");
    }
    VornSceneLight result;
    result.light = sceneLightCount(party);
    // A step costs light and adds exploration only when a refresh is requested and not already
    // running. Otherwise the count and the recorded tiles come back unchanged.
    if (presentation.refreshRequested.get() && !presentation.refreshing.get()) {
        // The flag is read from the sampled cell, so barrier changes to it count. The test for
        // more than 0 keeps the unsigned count from wrapping.
        if (party.gameplayContext.has_value() && (occupied->cell->rawFlags & kSceneDimmingFlag) && result.light > 0) {
            --result.light;
        }
        result.exploredTiles = explorationForOccupiedCell(party, camera);
    } else {
        result.exploredTiles = session.exploredTiles();
    }
    return result;
}

// Returns the whole recorded list with the occupied cell added, without publishing it;
// recordExploration does that. The call can still create a map state for the new tile.
std::vector<VornExploredTile> VornWorld::explorationForOccupiedCell(const VornPartyState& party,
                                                                    const VornCamera& camera) {
    std::vector<VornExploredTile> tiles = session.exploredTiles();
    std::size_t explorers = 0;
    for (std::size_t i = 0; i < party.party.members.size(); ++i) {
        // Adds one for each party member whose skill is not zero. A member index outside the
        // roster throws from at().
        explorers += party.roster.characters.at(party.party.members[i].get()).skills[kSceneExplorationSkill].get() != 0;
    }
    if (explorers == 0) {
        return tiles;
    }
    const std::optional<VornCellSample> occupied = sampleCell(camera.map, camera.x, camera.y);
    if (!occupied) {
        throw std::invalid_argument("Exploration has no physical occupied cell");
    }
    // sampleCell has already merged recorded exploration into this bit, so a cell explored earlier
    // returns the list as it stands.
    if (occupied->cell->exploredBit != 0) {
        return tiles;
    }
    // The binary search relies on the tiles being sorted by map. Inserting at the position found
    // keeps them so, as restoreExploredTiles requires of a saved list.
    auto tile = std::lower_bound(tiles.begin(), tiles.end(), occupied->identity,
                                 [](const VornExploredTile& t, VornMapIdentity identity) { return t.map < identity; });
    if (tile == tiles.end() || tile->map != occupied->identity) {
        tile = tiles.insert(tile, VornExploredTile{occupied->identity, {}});
    }
    // Uses the layout that sampleCell reads back: x 3, y 1 is cell 19, which sets bit 3 of byte 2,
    // the value 0x08.
    const auto bit = static_cast<std::size_t>(occupied->y * 16 + occupied->x);
    tile->bits[bit / 8] = static_cast<std::uint8_t>(tile->bits[bit / 8] | (1u << (bit % 8)));
    // Tested before states are reserved, so an oversized list adds none.
    if (tiles.size() > kSceneMaxTiles) {
        throw std::invalid_argument("Too many explored tiles");
    }
    sceneReserveTiles(session, tiles);
    return tiles;
}

void VornWorld::recordExploration(const std::vector<VornExploredTile>& tiles) {
    // An unchanged list returns before the hook and the watch are called, so standing on known
    // ground does not register as a change.
    if (tiles == session.exploredTiles()) {
        return;
    }
    if (changeHook) {
        // The hook runs while the old exploration is still in place.
        changeHook();
    }
    VornMutationWatch::write(this);
    session.publishExploration(tiles);
}

void VornWorld::restoreExploredTiles(const std::vector<VornExploredTile>& tiles) {
    if (!sceneRestoreOwnerClear(session) || tiles.size() > kSceneMaxTiles) {
        throw std::invalid_argument("Invalid exploration restoration owner/count");
    }
    const auto invalidTile = [] { return std::invalid_argument("Invalid explored tile identity/order/bitset"); };
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const VornMapIdentity identity = tiles[i].map;
        if (!sceneTileIdentityValid(identity)) {
            throw invalidTile();
        }
        // Loading the map can bring in staged actors, so the owner test is repeated with the
        // resource check.
        const VornMap& loaded = map(identity);
        if (loaded.side != identity.side || loaded.geometry.mapId != identity.number ||
            !sceneRestoreOwnerClear(session)) {
            throw std::invalid_argument("Explored tile original resource mismatch");
        }
        // Looks one tile ahead, so a malformed or misplaced successor is refused before its map is
        // loaded. Identities must rise strictly, which also rules out repeats.
        if (i + 1 < tiles.size() && (!sceneTileIdentityValid(tiles[i + 1].map) || !(identity < tiles[i + 1].map))) {
            throw invalidTile();
        }
    }
    // Reserving can throw when there are too many states, so it comes before the write and the
    // publication, and the old exploration survives a refusal.
    sceneReserveTiles(session, tiles);
    VornMutationWatch::write(this);
    session.publishExploration(tiles);
}

}  // namespace kestrin
