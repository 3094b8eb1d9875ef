// The read side of the world's changes: cells sampled across map edges with
// barrier overrides, the map rules and recorded exploration applied, and the
// effective objects, wall items and event records. Loaded maps are never
// written; a change is applied to a copy the sample owns.
#include <stdexcept>
#include <variant>

#include "events/event_script.h"
#include "model/world.h"
#include "rules/scripted_rules.h"

namespace kestrin {

namespace {

// The window is the 16 by 16 map plus one map's width on each side, so a sample crosses at most
// one edge on each axis.
constexpr std::int32_t kSamplingLow = -16;
constexpr std::int32_t kSamplingHigh = 31;
// This lies outside the 0 to 15 cell range, so an object put here matches no cell.
// isObjectDisabled checks for it on either axis.
constexpr std::int32_t kSamplingRemoved = -128;
// Compared with sprite ids, not object indexes. It is also the sprite that the swap rule gives in
// place of 118.
constexpr std::uint32_t kSamplingHideObjectId = 85;
constexpr std::uint32_t kSamplingSwappedObjectId = 118;

// The values index the neighbours array of the map geometry, so their order must stay in step with
// it.
enum SamplingNeighbour : std::size_t { kSamplingNorth = 0, kSamplingEast = 1, kSamplingSouth = 2, kSamplingWest = 3 };

// Replaces the sample's effective cell by a copy it owns; a previous copy is
// released.
VornMapCell& samplingOwn(VornCellSample& sample) {
    // The copy is made from the current effective cell before the old owner is replaced. That cell
    // may itself be an owned copy, so successive changes add up instead of starting again from the
    // loaded map.
    sample.ownedCell = std::make_shared<VornMapCell>(*sample.cell);
    sample.cell = sample.ownedCell.get();
    return *sample.ownedCell;
}

// Both parameters deduce T, so the value must have exactly the target's type. That is why callers
// cast or write std::uint8_t{0} instead of a plain 0.
template <typename T>
void samplingStore(T& target, T value) {
    VornMutationWatch::write(&target);
    target = value;
}

// Wall value i of a wall word: value 0 is the top nibble.
std::uint8_t samplingWallValue(std::uint16_t word, std::size_t i) {
    // For the word 0x1234, value 0 is 1 and value 3 is 4.
    return static_cast<std::uint8_t>((word >> (12 - 4 * i)) & 0xF);
}

// Clears the nibble, then puts the low four bits of the value in its place. Setting value 1 of
// 0x1234 to 9 shifts by 8 and gives 0x1934.
std::uint16_t samplingWithWallValue(std::uint16_t word, std::size_t i, std::uint8_t value) {
    const unsigned shift = static_cast<unsigned>(12 - 4 * i);
    return static_cast<std::uint16_t>((word & ~(0xFu << shift)) | ((value & 0xFu) << shift));
}

void samplingApplyBarrier(VornCellSample& sample, const VornBarrierOverride& barrier) {
    VornMapCell& cell = samplingOwn(sample);
    // The barrier was recorded against particular loaded walls and flags. This works only while
    // the sample still shows the raw loaded cell, so the barrier has to be applied before the
    // other changes.
    if (cell.rawWalls != barrier.loadedWalls || cell.rawFlags != barrier.loadedFlags) {
        throw std::logic_error("Barrier original resource preimage changed");
    }
    std::uint16_t walls = cell.rawWalls;
    for (std::size_t i = 0; i < 4; ++i) {
        if (barrier.wallMask & (1u << i)) {
            walls = samplingWithWallValue(walls, i, barrier.walls[i]);
        }
        // Visit walls are written after the lasting ones, so where both masks name a face the
        // visit value wins.
        if (barrier.visitMask & (1u << i)) {
            walls = samplingWithWallValue(walls, i, barrier.visitWalls[i]);
        }
    }
    std::uint8_t flags = barrier.loadedFlags;
    if (barrier.markFlag7) {
        flags = static_cast<std::uint8_t>(flags | 0x80);
    }
    // Only the low three bits hold the surface, and the upper five are kept: flags 0x45 with
    // surface 2 become 0x42.
    if (barrier.surfaceSet) {
        flags = static_cast<std::uint8_t>((flags & 0xF8) | (barrier.surface & 7));
    }
    // The cell keeps raw words and decoded fields side by side, so all of them are rewritten from
    // here on. Changing one alone would let readers of the two forms disagree.
    samplingStore(cell.rawWalls, walls);
    samplingStore(cell.rawFlags, flags);
    samplingStore(cell.flags, static_cast<std::uint8_t>(flags & 0xF8));
    VornMutationWatch::write(&cell.walls);
    if (sample.geometry->outdoor()) {
        VornOutdoorLayers layers;
        for (std::size_t k = 0; k < 4; ++k) {
            // Layers count from the low nibble, opposite to the wall values: 0x1234 gives layers
            // 4, 3, 2, 1. The outdoor surface is the lowest nibble too, here 4.
            layers.layers[k] = static_cast<std::uint8_t>((walls >> (4 * k)) & 0xF);
        }
        cell.walls = layers;
        samplingStore(cell.surface, static_cast<std::uint8_t>(walls & 0xF));
    } else {
        // An indoor map's cell must hold the indoor alternative, as std::get throws for any other.
        // The surface comes from the flags, not from the walls.
        VornIndoorWalls& indoor = std::get<VornIndoorWalls>(cell.walls);
        for (std::size_t i = 0; i < 4; ++i) {
            indoor.walls[i] = samplingWallValue(walls, i);
        }
        samplingStore(cell.surface, static_cast<std::uint8_t>(flags & 7));
    }
}

// Side-0 maps whose surfaces read as 0 while the rule bit is set.
bool samplingClearedSurfaceMap(std::uint16_t number) {
    return number >= 42 && number <= 44;
}

bool samplingExploredBit(const VornExploredBits& bits, std::size_t cell) {
    // Eight cells share a byte, lowest bit first: cell 37 is bit 5 of byte 4.
    return (bits[cell / 8] >> (cell % 8)) & 1;
}

bool samplingValidIdentity(VornMapIdentity identity) {
    return identity.number != 0 && static_cast<std::uint8_t>(identity.side) < 2;
}

// Returns a pointer into the list itself, or null when no entry matches, so it must not be kept
// across a change to that list. The key is a pointer to the member that holds the identity.
template <typename List, typename Identity, typename Key>
auto samplingFirstMatch(const List& list, const Identity& identity, Key key) -> decltype(&list.front()) {
    for (const auto& entry : list) {
        if (entry.*key == identity) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// Coordinates outside the window and edges without a neighbour give no sample. Otherwise the
// changes go on in a fixed order: barrier, surface rule, exploration.
std::optional<VornCellSample> VornWorld::sampleCell(VornMapIdentity identity, std::int32_t x, std::int32_t y) {
    if (x < kSamplingLow || x > kSamplingHigh || y < kSamplingLow || y > kSamplingHigh) {
        return std::nullopt;
    }
    const VornMap* m = &map(identity);
    // The vertical edge is crossed first, and the horizontal neighbour is then looked up from the
    // map reached. From (20, -3) the path goes south to y 13, then to that map's eastern neighbour
    // at x 4. A missing link on either leg ends the search.
    if (y > 15 || y < 0) {
        const std::uint16_t next = m->geometry.neighbours[y > 15 ? kSamplingNorth : kSamplingSouth];
        if (next == 0) {
            return std::nullopt;
        }
        m = &map({identity.side, next});
        y += y > 15 ? -16 : 16;
    }
    if (x > 15 || x < 0) {
        const std::uint16_t next = m->geometry.neighbours[x > 15 ? kSamplingEast : kSamplingWest];
        if (next == 0) {
            return std::nullopt;
        }
        m = &map({identity.side, next});
        x += x > 15 ? -16 : 16;
    }
    // Both coordinates are now 0 to 15, so the index runs from 0 to 255, row by row.
    const auto c = static_cast<std::size_t>(x + 16 * y);
    std::optional<VornCellSample> result(
        VornCellSample{VornMapIdentity{m->side, m->geometry.mapId}, x, y, &m->geometry, &m->geometry.cells[c], {}});
    VornCellSample& sample = *result;

    // Changes are looked up under the identity of the map reached, not the one asked for.
    const VornMapState* state = session.maps.find(sample.identity);
    if (state) {
        for (const VornBarrierOverride& barrier : state->barriers) {
            if (barrier.cell == c) {
                samplingApplyBarrier(sample, barrier);
                break;
            }
        }
    }
    // Comes after the barrier, so the rule also clears a surface that a barrier had set. The raw
    // bits and the decoded surface are zeroed together.
    if (sample.identity.side == VornSide::Hollin && (mapRuleView.get() & kVornRuleClearSurfaces) &&
        samplingClearedSurfaceMap(sample.identity.number)) {
        VornMapCell& cell = samplingOwn(sample);
        samplingStore(cell.rawFlags, static_cast<std::uint8_t>(cell.rawFlags & 0xF8));
        samplingStore(cell.surface, std::uint8_t{0});
    }
    // Recorded exploration can only add the bit. A cell already marked needs no copy for it.
    if (state && sample.cell->exploredBit == 0 && state->hasExplored && samplingExploredBit(state->explored, c)) {
        samplingStore(samplingOwn(sample).exploredBit, std::uint8_t{1});
    }
    return result;
}

bool VornWorld::eventCameraAdmitted(const VornCamera& camera) const {
    if (camera.map.number == 0 || static_cast<std::uint8_t>(camera.map.side) > 1 || camera.x < 0 || camera.y < 0 ||
        static_cast<std::uint8_t>(camera.facing) > 3) {
        return false;
    }
    // Cells normally run from 0 to 15 on each axis. The range doubles only when the map has an
    // actor list, even an empty one, outdoorMonsters is false, and the journey mode is 3 or the
    // world is detached.
    std::int32_t extent = 16;
    const VornMapState* state = session.maps.find(camera.map);
    if (state && (session.journeyMode.get() == 3 || detached) && state->actors.has_value() &&
        !state->outdoorMonsters.get()) {
        extent = 32;
    }
    return camera.x < extent && camera.y < extent;
}

// Both tests come before the map is loaded, so a refused camera or a file of another map loads
// nothing.
const VornMap& VornWorld::validateEventCell(const VornCamera& camera, const VornEventFile& events) {
    if (!eventCameraAdmitted(camera) || events.identity != camera.map) {
        throw std::invalid_argument("event mutation requires the physical map/cell");
    }
    return map(camera.map);
}

VornEventRecord VornWorld::effectiveEvent(VornEventIdentity identity, const VornEventRecord& record) const {
    VornEventRecord effective = record;
    effective.opcode = effectiveEventOpcode(identity, record.opcode);
    return effective;
}

// Disabling is applied last and beats an override: a stored 12 overridden by 7 reads as 7, and as
// 0 once the event is disabled.
std::uint8_t VornWorld::effectiveEventOpcode(VornEventIdentity identity, std::uint8_t storedOpcode) const {
    std::uint8_t opcode = storedOpcode;
    if (const VornMapState* state = session.maps.find(identity.map)) {
        if (const auto* replaced = samplingFirstMatch(state->eventOverrides, identity, &VornEventOverride::event)) {
            opcode = replaced->opcode;
        }
        if (state->disabledEvents.contains(identity)) {
            opcode = 0;
        }
    }
    return opcode;
}

// Returns the number of objects in the file, though several callers use it only for its exception.
// The map identity is tested first, so a malformed one never reaches the file lookup.
std::uint64_t VornWorld::validateObject(VornObjectIdentity identity) {
    if (!samplingValidIdentity(identity.map)) {
        throw std::invalid_argument("selected original object index does not exist");
    }
    const VornObjectFile& objects = objectFile(identity.map);
    if (!objects.present || identity.index >= objects.entities.objects.size()) {
        throw std::invalid_argument("selected original object index does not exist");
    }
    return objects.entities.objects.size();
}

// Builds the object from the loaded copy, then the saved override, then the map rules, so a rule
// has the last word on position and sprite.
VornMapEntity VornWorld::effectiveObject(VornObjectIdentity identity) {
    validateObject(identity);
    const VornObjectFile& objects = objectFile(identity.map);
    VornMapEntity e = objects.entities.objects[identity.index];
    if (const VornMapState* state = session.maps.find(identity.map)) {
        if (const auto* moved = samplingFirstMatch(state->objectOverrides, identity, &VornObjectOverride::object)) {
            e.x = moved->x;
            e.y = moved->y;
            if (moved->slotSet) {
                e.slot = moved->slot;
                // The low four bits of the slot choose the sprite, so slot 0x12 reads entry 2. An
                // empty entry becomes sprite -1.
                const std::uint8_t id = objects.entities.objectSprites[moved->slot & 0xF];
                e.spriteId = id == VornMapEntities::kEmptySlot ? -1 : id;
            }
        }
    }
    const std::uint32_t view = mapRuleView.get();
    // Read after the override, so the rules see the overridden sprite. A sprite of -1 wraps to a
    // huge value that matches neither rule's id.
    const auto id = static_cast<std::uint32_t>(e.spriteId);
    if (id == kSamplingHideObjectId && (view & kVornRuleHideObject85) && identity.map.number == 27) {
        e.x = e.y = kSamplingRemoved;
    }
    if (identity.map.side == VornSide::Hollin) {
        const auto& rows = vorn_scripted_rules_detail::objects;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            // Row n is governed by bit n of the view, so row 3 needs bit 8. The search stops at
            // the first active row for this map, whether or not it names this object.
            if ((view & (1u << row)) && rows[row].map == identity.map.number) {
                if (rows[row].object == identity.index) {
                    e.x = e.y = kSamplingRemoved;
                }
                break;
            }
        }
        if (id == kSamplingSwappedObjectId && identity.map.number == 12 && (view & kVornRuleSwapObject)) {
            e.spriteId = static_cast<std::int32_t>(kSamplingHideObjectId);
        }
    }
    return e;
}

// A mirror held by the presentation takes precedence over the saved override, and an object with
// neither is not flipped.
bool VornWorld::effectiveObjectFlip(VornObjectIdentity identity) const {
    if (const auto mirrored = presentation.objectMirrors.find(identity); mirrored != presentation.objectMirrors.end()) {
        return mirrored->second;
    }
    if (const VornMapState* state = session.maps.find(identity.map)) {
        if (const auto* moved = samplingFirstMatch(state->objectOverrides, identity, &VornObjectOverride::object)) {
            return moved->flip;
        }
    }
    return false;
}

// An object counts as disabled when a rule or override has put it at the removed position, or when
// its identity is in the map's set.
bool VornWorld::isObjectDisabled(VornObjectIdentity identity) {
    const VornMapEntity e = effectiveObject(identity);
    if (e.x == kSamplingRemoved || e.y == kSamplingRemoved) {
        return true;
    }
    const VornMapState* state = session.maps.find(identity.map);
    return state && state->disabledObjects.contains(identity);
}

// Validation comes first, so a bad identity creates no map state. Disabling the same object twice
// leaves the set unchanged.
void VornWorld::disableObject(VornObjectIdentity identity) {
    validateObject(identity);
    VornMapState& state = session.maps.state(identity.map);
    VornMutationWatch::write(this);
    state.disabledObjects.insert(identity);
}

std::optional<VornObjectIdentity> VornWorld::selectObject(const VornCamera& camera) {
    if (!eventCameraAdmitted(camera)) {
        throw std::invalid_argument("invalid physical object-selection cell");
    }
    const VornObjectFile& objects = objectFile(camera.map);
    if (!objects.present) {
        return std::nullopt;
    }
    const std::size_t count = objects.entities.objects.size();
    for (std::uint64_t index = 0; index < count; ++index) {
        const VornObjectIdentity identity{camera.map, index};
        // The effective position is compared, so a moved object is found where it stands now.
        // Removed ones cannot match, because an admitted camera has no negative coordinate.
        const VornMapEntity e = effectiveObject(identity);
        if (e.x != camera.x || e.y != camera.y) {
            continue;
        }
        const VornMapState* state = session.maps.find(camera.map);
        // A disabled object does not end the search. The next object on the same cell can still be
        // chosen, so the result is the lowest enabled index.
        if (!state || !state->disabledObjects.contains(identity)) {
            return identity;
        }
    }
    return std::nullopt;
}

// Only the position can be overridden here; the map rules are not consulted for wall items.
VornMapEntity VornWorld::effectiveWallItem(VornWallItemIdentity identity) {
    const VornObjectFile* objects = samplingValidIdentity(identity.map) ? &objectFile(identity.map) : nullptr;
    if (!objects || !objects->present || identity.index >= objects->entities.wallItems.size()) {
        throw std::invalid_argument("Original wall-item identity does not exist");
    }
    VornMapEntity e = objects->entities.wallItems[identity.index];
    if (const VornMapState* state = session.maps.find(identity.map)) {
        if (const auto* moved = samplingFirstMatch(state->wallItemOverrides, identity, &VornWallItemOverride::item)) {
            e.x = moved->x;
            e.y = moved->y;
        }
    }
    return e;
}

// Being const, this leaves the cache alone: a file obtained from the base loader is returned
// without being stored. It is accepted only if it is present and names the requested map.
VornObjectFile VornWorld::originalObjects(VornMapIdentity identity) const {
    if (const auto cached = objectFiles_.find(identity); cached != objectFiles_.end()) {
        return cached->second;
    }
    if (baseObjectLoader) {
        VornObjectFile loaded = baseObjectLoader(identity);
        if (loaded.identity == identity && loaded.present) {
            return loaded;
        }
    }
    throw std::logic_error("Object state has no MOB resource");
}

}  // namespace kestrin
