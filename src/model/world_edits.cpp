// The edits that map events make to the world: objects moved, exchanged,
// opened or removed, wall items moved, walls, surfaces and flag bits of cells
// changed, event records replaced or switched off, head indicators changed;
// beside them the barrier change of the bash-and-unlock flow, the head reload
// of a map transition and the tavern's next tip. Every change is an override
// or a set entry in a map state; the loaded maps stay as they were, and the
// effective view (world_sampling.cpp) reads the changes back.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "events/event_script.h"
#include "model/remove_publication.h"
#include "model/restore_guard.h"
#include "model/world.h"

namespace kestrin {

namespace {

// Event edits resolve their target through the effective view or a cell sample, announce the write
// to VornMutationWatch and then change the state of the map that owns the target. Object edits are
// built on a copy and swapped in, while wall and surface edits share one barrier entry per cell,
// made on first use. Object and barrier lists stay sorted because later edits find their place by
// binary search. An event that is edited here ends up either disabled or overridden, not both.
// Head changes live in a cache for a single map.
constexpr std::uint64_t kEditsMaxObjectOverrides = 0x10000;
// This is also the lowest value editsSignedByte admits, so it passes through moves and exchanges
// like an ordinary coordinate.
constexpr std::int32_t kEditsRemoved = -128;  // x or y of an object moved out of the world
constexpr std::uint8_t kEditsPlayCd = 0x3C;
constexpr std::uint64_t kEditsWallSlots = 91;   // wall items 0 to 90 have allocated slots
constexpr std::uint8_t kEditsLastLine = 127;    // lines above can name no record an event reaches
// One past the wall indices 0 to 3; as an operand it selects all four walls of the cell.
constexpr std::uint32_t kEditsAllWalls = 4;

// applyRemove does not use this test, because it also serves journey mode 3 when it is given a
// publication.
bool editsDetachedForEvent(const VornWorld& world) {
    return world.detached && world.session.journeyMode == 0u;
}

bool editsSignedByte(int value) {
    return value >= -128 && value <= 127;
}

// Cells are numbered row by row, so x 3, y 2 gives 35. Both coordinates must lie in 0 to 15: x 16,
// y 0 would give 16, which is the cell x 0, y 1.
std::uint8_t editsCellIndex(int x, int y) {
    return static_cast<std::uint8_t>(y * 16 + x);
}

// Head cache entries: the four quarters of a 32 by 32 map share one entry.
std::size_t editsHeadEntry(const VornCamera& camera) {
    // Example: x 18, y 5 gives 5 * 16 + 2 = 82, the same entry as x 2, y 21. A negative coordinate
    // would leave a negative remainder, so both callers refuse it first.
    return static_cast<std::size_t>(camera.y % 16) * 16 + static_cast<std::size_t>(camera.x % 16);
}

bool editsAtCell(const VornEventRecord& record, const VornCamera& camera) {
    return record.x == camera.x && record.y == camera.y;
}

// The first entry of a sorted override list for the identity, or the end.
template <typename List, typename Identity, typename Key>
auto editsFind(List& list, const Identity& identity, Key key) {
    return std::find_if(list.begin(), list.end(), [&](const auto& entry) { return key(entry) == identity; });
}

auto editsObjectKey = [](const VornObjectOverride& entry) { return entry.object; };

// Replaces the entry with the same identity, or inserts at the sorted place.
void editsWriteObject(std::vector<VornObjectOverride>& list, const VornObjectOverride& entry) {
    // The list must already be sorted by object. On an unsorted list the search could miss the
    // entry and insert a second one for the same object.
    const auto place = std::lower_bound(list.begin(), list.end(), entry.object,
                                        [](const VornObjectOverride& e, const VornObjectIdentity& i) {
                                            return e.object < i;
                                        });
    if (place != list.end() && place->object == entry.object) {
        *place = entry;
    } else {
        list.insert(place, entry);
    }
}

// An override that changes nothing yet, with the sampled map's loaded cell as
// its preimage.
VornBarrierOverride editsNewBarrier(const VornCellSample& sample) {
    const std::uint8_t cell = editsCellIndex(sample.x, sample.y);
    // The preimage takes the raw loaded values, not the effective ones, so changes made earlier do
    // not enter it.
    const VornMapCell& loaded = sample.geometry->cells[cell];
    VornBarrierOverride made;
    made.map = sample.identity;
    made.cell = cell;
    made.loadedWalls = loaded.rawWalls;
    made.loadedFlags = loaded.rawFlags;
    return made;
}

// The barrier override of a sampled cell in one map's sorted list, made from
// the loaded cell (its preimage) when the cell has none yet.
VornBarrierOverride& eventCell(std::vector<VornBarrierOverride>& list, const VornCellSample& sample) {
    const std::uint8_t cell = editsCellIndex(sample.x, sample.y);
    // Comparing the cell alone is enough, because the list belongs to one map.
    const auto place = std::lower_bound(list.begin(), list.end(), cell,
                                        [](const VornBarrierOverride& e, std::uint8_t c) { return e.cell < c; });
    if (place != list.end() && place->cell == cell) {
        return *place;
    }
    // The reference points into the vector and is valid only until the list next grows, so callers
    // fill in the entry at once.
    return *list.insert(place, editsNewBarrier(sample));
}

// Object edits change a copy of the map's list, so a refused edit leaves the
// world as it was; `beforeSwap` runs once the limit check passed.
template <typename Change, typename BeforeSwap>
void editsObjectOverrides(VornWorld& world, VornMapIdentity map, const Change& change,
                             const BeforeSwap& beforeSwap) {
    VornMapState& state = world.session.maps.state(map);
    std::vector<VornObjectOverride> copy = state.objectOverrides;
    change(copy);
    std::uint64_t total = 0;
    for (const auto& [identity, other] : world.session.maps) {
        // The edited map counts with its changed copy, which is not in place yet, and the other
        // maps with their present lists. The limit therefore applies to the whole world: 65536
        // overrides pass, 65537 are refused.
        total += &other == &state ? copy.size() : other.objectOverrides.size();
    }
    if (total > kEditsMaxObjectOverrides) {
        throw std::invalid_argument("Too many object overrides");
    }
    // The hook comes before the swap, so if it throws, the map still has its old list.
    beforeSwap();
    VornMutationWatch::write(&world);
    // Swapping vectors allocates nothing and cannot fail; the old list is freed together with the
    // copy.
    state.objectOverrides.swap(copy);
}

}  // namespace

void vornRemoveObjectOverride(std::vector<VornObjectOverride>& overrides, VornObjectIdentity identity) {
    const auto found = editsFind(overrides, identity, editsObjectKey);
    if (found == overrides.end()) {
        return;
    }
    // An entry with slotSet also holds a changed sprite slot, which would be lost if it were
    // erased. It stays in the list and only its place moves out of the world. Without a slot the
    // whole entry can go.
    if (found->slotSet) {
        found->x = kEditsRemoved;
        found->y = kEditsRemoved;
        found->flip = false;
    } else {
        overrides.erase(found);
    }
}

void VornWorld::applyMoveObject(VornObjectIdentity identity, int x, int y) {
    if (!editsDetachedForEvent(*this) || !editsSignedByte(x) || !editsSignedByte(y)) {
        throw std::invalid_argument("MoveObj requires a detached Event and signed-byte coordinates");
    }
    const VornMapState* known = session.maps.find(identity.map);
    // A disabled object is brought back by the move, so its old place must not count as a turn:
    // put back on the cell where it stood, it keeps its flip.
    const bool disabled = known != nullptr && known->disabledObjects.contains(identity);
    const VornMapEntity effective = effectiveObject(identity);
    bool flip = effectiveObjectFlip(identity);
    // Moving an object onto its own cell turns it round.
    if (!disabled && x == effective.x && y == effective.y) {
        // Example: an enabled object at 5, 7 that is moved to 5, 7 twice is turned twice and ends
        // with the flip it began with.
        flip = !flip;
    }
    editsObjectOverrides(
        *this, identity.map,
        [&](std::vector<VornObjectOverride>& copy) {
            const auto found = editsFind(copy, identity, editsObjectKey);
            if (found != copy.end()) {
                // Only place and flip are written, so slot and slotSet survive and an opened chest
                // stays open when it is moved.
                found->x = x;
                found->y = y;
                found->flip = flip;
            } else {
                editsWriteObject(copy, VornObjectOverride{identity, x, y, flip, 0, false});
            }
        },
        [&] { presentation.objectMirrors[identity] = flip; });
    // Enabling comes after the edit, so an object whose move was refused by the override limit
    // remains disabled.
    if (disabled) {
        session.maps.state(identity.map).disabledObjects.erase(identity);
    }
}

void VornWorld::applyExchangeObjects(VornMapIdentity map, std::uint32_t first, std::uint32_t second) {
    if (!editsDetachedForEvent(*this)) {
        throw std::invalid_argument("ExchObj requires a detached Event");
    }
    const VornObjectFile& objects = objectFile(map);
    if (!objects.present || first >= objects.entities.objects.size() || second >= objects.entities.objects.size()) {
        throw std::invalid_argument("ExchObj index outside the live object count is not supported yet");
    }
    // Going on with a single object would write an override for it and enable it if it was
    // disabled, although nothing was exchanged.
    if (first == second) {
        return;
    }
    const VornObjectIdentity a{map, first};
    const VornObjectIdentity b{map, second};
    const VornMapState* known = session.maps.find(map);
    // The current override, or one that pins the object where it stands now.
    const auto current = [&](const std::vector<VornObjectOverride>& copy, const VornObjectIdentity& identity) {
        const auto found = std::find_if(copy.begin(), copy.end(),
                                        [&](const VornObjectOverride& e) { return e.object == identity; });
        if (found != copy.end()) {
            return *found;
        }
        const VornMapEntity& loaded = objects.entities.objects[identity.index];
        // A disabled object without an override counts as standing at -128, -128, and the exchange
        // passes that place to its partner. If the first is disabled and the second stands at 4,
        // 9, the first ends at 4, 9 and the second at -128, -128. Where vornRemoveObjectOverride
        // kept an entry, that entry already holds -128.
        const bool disabled = known != nullptr && known->disabledObjects.contains(identity);
        return VornObjectOverride{identity,
                                  disabled ? kEditsRemoved : loaded.x,
                                  disabled ? kEditsRemoved : loaded.y,
                                  effectiveObjectFlip(identity),
                                  0,
                                  false};
    };
    editsObjectOverrides(
        *this, map,
        [&](std::vector<VornObjectOverride>& copy) {
            VornObjectOverride left = current(copy, a);
            VornObjectOverride right = current(copy, b);
            // Only the coordinates change hands. Flip, slot and slotSet stay with their own
            // object, so an opened chest is still open at its new place.
            std::swap(left.x, right.x);
            std::swap(left.y, right.y);
            editsWriteObject(copy, left);
            editsWriteObject(copy, right);
        },
        [] {});
    VornMapState& state = session.maps.state(map);
    // Both objects are enabled afterwards. One that received the place -128, -128 is kept out of
    // the world by its coordinates alone.
    state.disabledObjects.erase(a);
    state.disabledObjects.erase(b);
}

// Gives the sprite id of the opened chest, or -1 when the id is no closed chest on that side: 15
// gives 57 for Umbrane but -1 for Hollin. The opened ids 57, 62 and 119 themselves give -1.
int vornOpenChestId(VornSide side, std::int32_t id) {
    constexpr std::int32_t kBoundChest = 73;  // the same on both sides
    if (id == kBoundChest) {
        return 119;
    }
    if (side == VornSide::Umbrane) {
        return id == 15 ? 57 : -1;
    }
    if (side == VornSide::Hollin) {
        return id == 16 ? 62 : -1;
    }
    return -1;
}

bool VornWorld::applyOpenChest(VornObjectIdentity identity) {
    if (!editsDetachedForEvent(*this)) {
        throw std::invalid_argument("The chest rule requires a detached Event");
    }
    const VornMapEntity effective = effectiveObject(identity);
    // The effective sprite is used, so a chest that is already open finds no further opened form
    // and the method returns false without an edit.
    const int openId = vornOpenChestId(identity.map.side, effective.spriteId);
    if (openId < 0) {
        return false;
    }
    const VornObjectFile& objects = objectFile(identity.map);
    const auto& sprites = objects.entities.objectSprites;
    // The override stores a position in the map's own sprite list, not a sprite id. If 119 is the
    // fifth entry, the slot is 4. A map that does not list the opened sprite cannot show it, so
    // the chest is left alone.
    const auto slot = std::find(sprites.begin(), sprites.end(), openId);
    if (slot == sprites.end()) {
        return false;
    }
    const auto openSlot = static_cast<std::uint8_t>(slot - sprites.begin());
    const bool flip = effectiveObjectFlip(identity);
    editsObjectOverrides(
        *this, identity.map,
        [&](std::vector<VornObjectOverride>& copy) {
            const auto found = editsFind(copy, identity, editsObjectKey);
            if (found != copy.end()) {
                found->flip = flip;
                found->slot = openSlot;
                found->slotSet = true;
            } else {
                // Without an override the object still stands where it was loaded, so the new
                // entry can take the loaded place.
                const VornMapEntity& loaded = objects.entities.objects[identity.index];
                editsWriteObject(copy, VornObjectOverride{identity, loaded.x, loaded.y, flip, openSlot, true});
            }
        },
        [] {});
    if (presentation.objectFrames.contains(identity)) {
        presentation.objectStepDue = true;
    }
    return true;
}

void VornWorld::applyMoveWallObject(VornWallItemIdentity identity, int x, int y) {
    if (!editsDetachedForEvent(*this) || !editsSignedByte(x) || !editsSignedByte(y)) {
        throw std::invalid_argument("MoveWallObj requires a detached Event and signed-byte coordinates");
    }
    const VornObjectFile& objects = objectFile(identity.map);
    if (!objects.present || identity.index >= kEditsWallSlots) {
        throw std::invalid_argument("MoveWallObj index is outside the allocated wall slots");
    }
    // An index below 91 but past the map's own list is accepted without effect. On a map with 12
    // wall items, index 40 returns here, while index 91 was refused above.
    if (identity.index >= objects.entities.wallItems.size()) {
        return;
    }
    effectiveWallItem(identity);
    VornMapState& state = session.maps.state(identity.map);
    VornMutationWatch::write(this);
    auto& list = state.wallItemOverrides;
    const auto found = editsFind(list, identity, [](const VornWallItemOverride& e) { return e.item; });
    if (found != list.end()) {
        vornWatchedStore(found->x, x);
        vornWatchedStore(found->y, y);
        return;
    }
    list.push_back(VornWallItemOverride{identity, x, y});
    // The new entry was added at the end, so the order by item is restored here.
    std::stable_sort(list.begin(), list.end(),
                     [](const VornWallItemOverride& l, const VornWallItemOverride& r) { return l.item < r.item; });
}

void VornWorld::applyAlterMap(VornMapIdentity requested, int x, int y, std::uint32_t wallIndex, std::uint32_t value) {
    if (!editsDetachedForEvent(*this) || wallIndex > kEditsAllWalls || value > 15) {
        throw std::invalid_argument("Invalid AlterMap owner or operands");
    }
    std::optional<VornCellSample> sample = sampleCell(requested, x, y);
    if (!sample) {
        // The fallback reaches at most one map away on each axis, hence the range from -16 to 31.
        if (x < -16 || x > 31 || y < -16 || y > 31) {
            throw std::invalid_argument("AlterMap has no physical DAT cell");
        }
        // The physical cell: across the neighbours that exist, falling back
        // onto the map reached so far where one is missing.
        VornMapIdentity physical = requested;
        bool crossHorizontally = true;
        if (y < 0 || y > 15) {
            // Neighbours are numbered like the facings in setBarrier: 0 towards higher y, 1
            // towards higher x, 2 towards lower y, 3 towards lower x. A zero means that there is
            // no neighbour.
            const std::uint16_t next = map(requested).geometry.neighbours[y > 15 ? 0 : 2];
            if (next != 0) {
                physical = VornMapIdentity(requested.side, next);
            } else {
                // When the vertical neighbour is missing, the horizontal step is skipped too and
                // the cell falls back onto the requested map. With x 17, y 18 and no neighbour 0,
                // that is cell 1, 2 of the requested map.
                crossHorizontally = false;
            }
        }
        if (crossHorizontally && (x < 0 || x > 15)) {
            // The horizontal neighbour is looked up from the map reached vertically, so a diagonal
            // target goes through two maps in this order.
            const std::uint16_t next = map(physical).geometry.neighbours[x > 15 ? 1 : 3];
            if (next != 0) {
                physical = VornMapIdentity(requested.side, next);
            }
        }
        // The mask folds a coordinate into its map, negative ones included: x 17 becomes 1 and y
        // -3 becomes 13.
        sample = sampleCell(physical, x & 15, y & 15);
        if (!sample) {
            throw std::invalid_argument("AlterMap has no physical DAT cell");
        }
    }
    // An outdoor event that reaches into a neighbour changes that cell only
    // for this visit; a saved game never keeps such walls.
    const bool visitOnly = map(requested).geometry.outdoor() && sample->identity != requested;
    VornMutationWatch::write(this);
    VornMapState& state = session.maps.state(sample->identity);
    VornBarrierOverride& entry = eventCell(state.barriers, *sample);
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (wallIndex != kEditsAllWalls && wallIndex != i) {
            continue;
        }
        // Wall 2 sets bit value 4; with kEditsAllWalls the four passes together set 15.
        const auto bit = static_cast<std::uint8_t>(1u << i);
        if (visitOnly) {
            // Visit values have their own mask and array, so a lasting change to the same wall
            // stays untouched in wallMask and walls.
            entry.visitSource = requested;
            entry.visitMask |= bit;
            entry.visitWalls[i] = static_cast<std::uint8_t>(value);
        } else {
            entry.wallMask |= bit;
            entry.walls[i] = static_cast<std::uint8_t>(value);
        }
    }
}

void VornWorld::applyAlterCellFlag(VornMapIdentity requested, int x, int y, std::uint32_t value) {
    if (!editsDetachedForEvent(*this)) {
        throw std::logic_error("AlterCellFlag requires a detached Event");
    }
    if (map(requested).geometry.outdoor()) {
        if (x < 0 || x > 15 || y < 0 || y > 15) {
            throw std::invalid_argument("Outdoor AlterCellFlag neighbour operand is unverified");
        }
        if (value > 15) {
            throw std::invalid_argument("AlterCellFlag surface is outside its cell encoding");
        }
        // Layer 0 of an outdoor cell is its surface id.
        applyAlterMap(requested, x, y, 3, value);
        return;
    }
    // Indoor surfaces end at 7, while the outdoor branch admits 15. They go into a field of their
    // own instead of a wall, so one cell entry can hold a changed surface beside changed walls.
    if (value > 7) {
        throw std::invalid_argument("AlterCellFlag surface is outside its cell encoding");
    }
    const std::optional<VornCellSample> sample = sampleCell(requested, x, y);
    // Indoors there is no fallback across neighbours as in applyAlterMap; a cell that cannot be
    // sampled is refused.
    if (!sample) {
        throw std::invalid_argument("AlterCellFlag has no physical DAT cell");
    }
    VornMutationWatch::write(this);
    VornMapState& state = session.maps.state(sample->identity);
    VornBarrierOverride& entry = eventCell(state.barriers, *sample);
    // The separate mark is what tells a surface set to 0 from a surface that was not changed.
    entry.surfaceSet = true;
    entry.surface = static_cast<std::uint8_t>(value);
}

// A wall between two cells is stored once in each of them, so the value is written to the face
// ahead and to the opposite face of the next cell. Changing only one would make the wall differ
// with the side it is seen from. When mark is set, both cells receive markFlag7.
void VornWorld::setBarrier(const VornCamera& camera, std::uint8_t value, bool mark) {
    const auto facing = static_cast<std::uint8_t>(camera.facing);
    if (!editsDetachedForEvent(*this) || facing > 3 || value > 15) {
        throw std::logic_error("Barrier changes require detached capability");
    }
    // The row is the facing: 0 raises y, 1 raises x, 2 lowers y and 3 lowers x.
    static constexpr std::array<std::array<int, 2>, 4> kStep{{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};
    const std::optional<VornCellSample> here = sampleCell(camera.map, camera.x, camera.y);
    const std::optional<VornCellSample> ahead =
        sampleCell(camera.map, camera.x + kStep[facing][0], camera.y + kStep[facing][1]);
    if (!here || !ahead || here->geometry->outdoor() || ahead->geometry->outdoor()) {
        throw std::invalid_argument("Barrier has no two indoor faces");
    }
    // The work is done on a copy of the session's barriers, so an exception before assignCells
    // leaves the stored ones as they were.
    std::vector<VornBarrierOverride> copy = session.barriers();
    const auto setFace = [&](const VornCellSample& sample, std::uint8_t face) {
        const std::uint8_t cell = editsCellIndex(sample.x, sample.y);
        auto found = std::find_if(copy.begin(), copy.end(), [&](const VornBarrierOverride& e) {
            // This list spans several maps, so a cell number alone would not identify an entry;
            // the two cells may also belong to different maps.
            return e.map == sample.identity && e.cell == cell;
        });
        if (found == copy.end()) {
            // New entries go to the end and break the order for a while, which is why the search
            // above is linear.
            found = copy.insert(copy.end(), editsNewBarrier(sample));
        }
        found->wallMask |= static_cast<std::uint8_t>(1u << face);
        found->walls[face] = value;
        // The mark is only ever added: a later call with mark false keeps one that was set before.
        found->markFlag7 = found->markFlag7 || mark;
    };
    setFace(*here, facing);
    // The exclusive or with 2 gives the opposite face, 0 with 2 and 1 with 3. From x 4, y 6 with
    // facing 1, the faces are 1 of cell 100 and 3 of cell 101.
    setFace(*ahead, static_cast<std::uint8_t>(facing ^ 2u));
    // Within each map the cells must be in ascending order again, since eventCell searches them by
    // halves.
    std::stable_sort(copy.begin(), copy.end(), [](const VornBarrierOverride& l, const VornBarrierOverride& r) {
        return std::pair(l.map, l.cell) < std::pair(r.map, r.cell);
    });
    VornMutationWatch::write(this);
    session.assignCells(copy);
}

void VornWorld::applyAlterEvent(const VornCamera& camera, std::uint8_t line, std::uint8_t opcode,
                                const VornEventFile& file) {
    VornMutationWatch::write(this);
    if (!editsDetachedForEvent(*this) || file.identity != camera.map) {
        throw std::invalid_argument("AlterEvent replacement is unsupported");
    }
    validateEventCell(camera, file);
    if (line > kEditsLastLine) {
        return;
    }
    VornMapState& state = session.maps.state(camera.map);
    const auto replace = [&](std::uint64_t index) {
        const VornEventIdentity identity{camera.map, index};
        // Both earlier forms of the edit are cleared first, so repeated alterations leave a single
        // one. Opcode 0 then disables the record, and any other opcode becomes its override.
        std::erase_if(state.eventOverrides, [&](const VornEventOverride& e) { return e.event == identity; });
        state.disabledEvents.erase(identity);
        if (opcode == 0) {
            state.disabledEvents.insert(identity);
        } else {
            state.eventOverrides.push_back(VornEventOverride{identity, opcode});
        }
    };
    const auto facing = static_cast<std::uint8_t>(camera.facing);
    // The loop does not stop at the first match: each record of the cell with this line and a
    // fitting direction is replaced. Direction 4 fits any facing.
    for (std::uint64_t i = 0; i < file.records.size(); ++i) {
        const VornEventRecord& record = file.records[i];
        if (!editsAtCell(record, camera) || record.line != line ||
            (record.direction != facing && record.direction != 4)) {
            continue;
        }
        // A CD speech line carries its cue in the record after it, whatever
        // that record's key: the replacement takes both.
        if (effectiveEvent({camera.map, i}, record).opcode == kEditsPlayCd && i + 1 < file.records.size()) {
            replace(i + 1);
        }
        replace(i);
    }
    // Replacements were appended in the order they were met, so the list is sorted once at the
    // end.
    std::stable_sort(state.eventOverrides.begin(), state.eventOverrides.end(),
                     [](const VornEventOverride& l, const VornEventOverride& r) { return l.event < r.event; });
}

void VornWorld::applyMakeNothingHere(const VornCamera& camera, const VornEventFile& file) {
    if (!editsDetachedForEvent(*this)) {
        throw std::logic_error("MakeNothingHere requires a detached Event");
    }
    disableEventsAtCell(camera, file);
}

// The detached test is left to the caller; applyMakeNothingHere makes it before calling. Records
// are taken by cell alone, whatever their line or direction.
void VornWorld::disableEventsAtCell(const VornCamera& camera, const VornEventFile& file) {
    validateEventCell(camera, file);
    VornMapState& state = session.maps.state(camera.map);
    VornMutationWatch::write(this);
    for (std::uint64_t i = 0; i < file.records.size(); ++i) {
        if (editsAtCell(file.records[i], camera)) {
            state.disabledEvents.insert({camera.map, i});
        }
    }
    // A disabled event must not keep a replacement opcode, so its override goes.
    std::erase_if(state.eventOverrides,
                  [&](const VornEventOverride& e) { return state.disabledEvents.contains(e.event); });
}

void VornWorld::applyRemove(const VornCamera& camera, std::optional<VornObjectIdentity> object,
                            const VornEventFile& file, const VornRemovePublication* publication) {
    // In journey mode 3 the restore guard has to follow the removal, which only a publication can
    // arrange.
    if (session.journeyMode == 3u && publication == nullptr) {
        throw std::logic_error("Journey Remove requires live event authority");
    }
    if (publication != nullptr) {
        publication->check();
        VornRestoreGuard& guard = publication->removeGuard();
        if (!guard.current()) {
            // The mark is set before the exception, so the guard stays poisoned after the caller
            // has caught it.
            guard.poisoned = true;
            throw std::logic_error("preparation owner preimage changed");
        }
    }
    validateEventCell(camera, file);
    if (object) {
        if (object->map != camera.map) {
            throw std::invalid_argument("selected object belongs to another physical map/side");
        }
        validateObject(*object);
        // The flip is read while the object's override still exists; further down that override
        // may be erased and its flip with it.
        presentation.objectMirrors[*object] = effectiveObjectFlip(*object);
    }
    VornMapState& state = session.maps.state(camera.map);
    // The three collections are changed as copies. Inserting may run out of memory and
    // prepareRemove may refuse, and in either case the map state is still whole.
    std::set<VornObjectIdentity> disabledObjects = state.disabledObjects;
    std::set<VornEventIdentity> disabledEvents = state.disabledEvents;
    std::vector<VornObjectOverride> objectOverrides = state.objectOverrides;
    if (object) {
        disabledObjects.insert(*object);
        vornRemoveObjectOverride(objectOverrides, *object);
    }
    for (std::uint64_t i = 0; i < file.records.size(); ++i) {
        if (editsAtCell(file.records[i], camera)) {
            disabledEvents.insert({camera.map, i});
        }
    }
    // The publication prepares its table while the map state still shows the time before the
    // removal.
    if (publication != nullptr) {
        publication->prepareRemove(camera, object, file);
    }
    VornMutationWatch::write(this);
    // The swaps allocate nothing, so the removal of the object and of its events takes effect
    // together.
    state.disabledObjects.swap(disabledObjects);
    state.disabledEvents.swap(disabledEvents);
    state.objectOverrides.swap(objectOverrides);
    // This must follow the swap, because it reads the new set of disabled events.
    std::erase_if(state.eventOverrides,
                  [&](const VornEventOverride& e) { return state.disabledEvents.contains(e.event); });
    if (publication != nullptr) {
        // The guard accepts the world's own change: its preimage becomes the
        // table the publication prepared, and its watch starts clean.
        VornRestoreGuard& guard = publication->removeGuard();
        // The guard's former table passes to the publication in exchange for the prepared one.
        guard.session.maps.swap(publication->preparedRemoval());
        guard.watch.renew();
        guard.refreshMutationRanges();
    }
}

void VornWorld::alterHeads(const VornCamera& camera, const VornHeadIndicators& indicators) {
    if (!editsDetachedForEvent(*this) || camera.x < 0 || camera.y < 0) {
        throw std::logic_error("Head changes require a detached Event");
    }
    VornMutationWatch::write(this);
    // The cache holds one map at a time. The first change on another map starts a new cache and
    // drops the changes kept for the former one.
    if (!session.heads || session.heads->map != camera.map) {
        VornHeadCache fresh;
        fresh.map = camera.map;
        session.heads = fresh;
    }
    session.heads->entries[editsHeadEntry(camera)] = indicators;
}

VornHeadIndicators VornWorld::headIndicators(const VornCamera& camera) {
    if (camera.x < 0 || camera.y < 0) {
        throw std::invalid_argument("Negative head coordinate");
    }
    const std::size_t entry = editsHeadEntry(camera);
    // An entry that was not changed is empty in the cache, and the answer then comes from the
    // loaded map.
    if (session.heads && session.heads->map == camera.map && session.heads->entries[entry]) {
        return *session.heads->entries[entry];
    }
    const VornMap& loaded = map(camera.map);
    if (!loaded.heads) {
        throw std::runtime_error("Primary map has no HED resource");
    }
    VornHeadIndicators indicators;
    // The resource holds two values per entry, left before right: entry 82 is read from positions
    // 164 and 165.
    indicators.left = (*loaded.heads)[2 * entry];
    indicators.right = (*loaded.heads)[2 * entry + 1];
    return indicators;
}

const VornMap& VornWorld::reloadHeads(VornMapIdentity identity) {
    if (!editsDetachedForEvent(*this)) {
        throw std::logic_error("Head reload requires a detached map transition");
    }
    VornMutationWatch::write(this);
    VornMutationWatch::write(&session.heads);
    // Without the cache, headIndicators reads the loaded values again, so head changes made by
    // events end with the transition.
    session.heads.reset();
    return map(identity);
}

std::uint8_t VornWorld::tavernTipIndex(VornMapIdentity identity) {
    const VornMapState* state = session.maps.find(identity);
    // The stored tip is optional, so a tip set to 0 still takes precedence over the one in the
    // map's geometry.
    if (state != nullptr && state->tavernTip) {
        return *state->tavernTip;
    }
    return map(identity).geometry.tavernTipIndex;
}

void VornWorld::setTavernTipIndex(VornMapIdentity identity, std::uint8_t value) {
    // The map is asked for first, so if loading it throws, no tip has been stored yet.
    map(identity);
    VornMutationWatch::write(this);
    session.maps.state(identity).tavernTip = value;
}

}  // namespace kestrin
