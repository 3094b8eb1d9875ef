// Loading a saved game rebuilds the world's record of changes: disabled
// objects and events, object, wall-item and event overrides, barriers and the
// head cache. Every entry is checked against the game data installed now (the
// maps, object files and event files it names are loaded for that), lists
// out of order, repeated or out of range are refused, and only a list that
// passed whole replaces what every map held. A refused list installs nothing;
// only the resources the checks loaded and empty map states stay behind.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "events/event_script.h"
#include "model/world.h"

namespace kestrin {

namespace {

// The wall-item, event and object lists are measured against this before their first entry is
// looked at. The tests use a plain greater-than, so a list of exactly 65536 entries still passes.
constexpr std::size_t kRestoreMaxEntries = 0x10000;

// Overrides carry positions as wider integers, but only signed-byte values are accepted. The
// lowest, -128, passes as well, and isObjectDisabled reads an object at that coordinate as
// removed.
bool restoreSignedByte(std::int32_t value) {
    return value >= -128 && value <= 127;
}

// An encounter holds the world: an approach is ready or some map has staged
// actors. Loading a map or file can bring one in, so the checks ask again.
bool restoreEncounterPresent(const VornWorld& world) {
    if (world.session.approachReady[0] || world.session.approachReady[1]) {
        return true;
    }
    for (const auto& [identity, state] : world.session.maps) {
        // A map whose actor list exists but is empty does not count as an encounter.
        if (state.actors && !state.actors->empty()) {
            return true;
        }
    }
    return false;
}

// These overloads let restoreInstall find the map of whichever entry type it is given. A new kind
// of override list needs its own overload before it can be installed there.
const VornMapIdentity& restoreMapOf(const VornObjectOverride& entry) {
    return entry.object.map;
}

const VornMapIdentity& restoreMapOf(const VornWallItemOverride& entry) {
    return entry.item.map;
}

const VornMapIdentity& restoreMapOf(const VornEventOverride& entry) {
    return entry.event.map;
}

// The checked list replaces the list of every map: grouped by map in list
// order, each map's group (or nothing) becomes its list.
template <typename Entry>
void restoreInstall(VornWorld& world, const std::vector<Entry>& entries,
                    std::vector<Entry> VornMapState::*member) {
    // With entries for maps A, A and B in a world that has states for A, B and C, A ends with two
    // entries in list order, B with one and C with none.
    std::map<VornMapIdentity, std::vector<Entry>> groups;
    for (const Entry& entry : entries) {
        groups[restoreMapOf(entry)].push_back(entry);
    }
    // Every named map gets a state before the loop below runs. That loop walks only existing
    // states, so a group whose map had none would be dropped without a word.
    for (const auto& [identity, group] : groups) {
        world.session.maps.state(identity);
    }
    VornMutationWatch::write(&world);
    for (auto& [identity, state] : world.session.maps) {
        // Swapping hands the group's vector over without copying its entries; the old list goes
        // away with the local groups.
        const auto group = groups.find(identity);
        if (group != groups.end()) {
            (state.*member).swap(group->second);
        } else {
            (state.*member).clear();
        }
    }
}

// The event files of one call, each map's loaded once.
class RestoreEventFiles {
public:
    // The loader is held by reference, so it must outlive this object. An empty loader may be
    // passed here because it is not called until of() runs, and the callers test it before that.
    explicit RestoreEventFiles(const VornWorld::EventFileLoader& loader) : loader_(loader) {}

    // References into a std::map survive later insertions, so a returned file stays valid as long
    // as this object does. If the loader throws, nothing is stored for that map.
    const VornEventFile& of(VornMapIdentity identity) {
        auto found = files_.find(identity);
        if (found == files_.end()) {
            found = files_.emplace(identity, loader_(identity)).first;
        }
        return found->second;
    }

    // Whether the file of the event's own map holds its record.
    static bool holds(const VornEventFile& file, const VornEventIdentity& event) {
        // The file must also name the event's map, so a loader that answers with another map's
        // file is refused. With 10 records, indexes 0 to 9 pass and 10 fails.
        return file.identity == event.map && file.present && event.index < file.records.size();
    }

private:
    const VornWorld::EventFileLoader& loader_;
    std::map<VornMapIdentity, VornEventFile> files_;
};

// restoreSessionState calls this after each loading step with a message that tells which step
// brought the encounter in.
void restoreRequireNoEncounter(const VornWorld& world, const char* message) {
    if (restoreEncounterPresent(world)) {
        throw std::logic_error(message);
    }
}

}  // namespace

// Entries are checked one by one into a staging table, and the world's own sets change only in the
// last loop. Run this before restoreEventOverrides: that method tests its entries against the
// disabled sets then in place, and would judge them by the old sets otherwise.
void VornWorld::restoreSessionState(const std::vector<VornObjectIdentity>& disabledObjects,
                                    const std::vector<VornEventIdentity>& disabledEvents,
                                    const EventFileLoader& loader) {
    restoreRequireNoEncounter(*this, "cannot restore an encounter world");
    // Being local, this table vanishes when a check throws, and the world's disabled sets stay as
    // they were.
    VornMapTable staging;
    RestoreEventFiles files(loader);
    for (const VornObjectIdentity& object : disabledObjects) {
        map(object.map);
        restoreRequireNoEncounter(*this, "encounter appeared during overlay map loading");
        validateObject(object);
        restoreRequireNoEncounter(*this, "encounter appeared during overlay resource loading");
        // A failed set insertion is how a repeated identity shows itself. Unlike the override
        // lists, this one may come in any order.
        if (!staging.state(object.map).disabledObjects.insert(object).second) {
            throw std::invalid_argument("duplicate restored object identity");
        }
    }
    for (const VornEventIdentity& event : disabledEvents) {
        map(event.map);
        restoreRequireNoEncounter(*this, "encounter appeared during overlay map loading");
        // The test sits inside the loop, so a save without disabled events can be restored with no
        // loader at all.
        if (!loader) {
            throw std::invalid_argument("restoration requires an event loader");
        }
        const VornEventFile& file = files.of(event.map);
        restoreRequireNoEncounter(*this, "encounter appeared during overlay event loading");
        if (!RestoreEventFiles::holds(file, event)) {
            throw std::invalid_argument("restored original event identity does not exist");
        }
        if (!staging.state(event.map).disabledEvents.insert(event).second) {
            throw std::invalid_argument("duplicate restored event identity");
        }
    }
    // Both tables hold the same maps, so every map of the world ends with the
    // saved sets, empty where the lists name nothing.
    for (const auto& [identity, state] : session.maps) {
        staging.state(identity);
    }
    // This is the other half of the matching: maps known only to the staging table get a state in
    // the world. States are created here, ahead of the swaps, so the last loop has no more to add.
    for (const auto& [identity, state] : staging) {
        session.maps.state(identity);
    }
    restoreRequireNoEncounter(*this, "encounter appeared before overlay publication");
    VornMutationWatch::write(this);
    for (auto& [identity, saved] : staging) {
        // The result of find is used without a null test because the loop above gave every staged
        // map a state.
        VornMapState& state = *session.maps.find(identity);
        state.disabledObjects.swap(saved.disabledObjects);
        state.disabledEvents.swap(saved.disabledEvents);
        // An event that is now disabled loses any override it still had. This keeps the same rule
        // restoreEventOverrides enforces: no event is both disabled and overridden.
        std::erase_if(state.eventOverrides,
                      [&](const VornEventOverride& e) { return state.disabledEvents.contains(e.event); });
    }
    // Raised once after all maps were swapped. A refused list throws earlier and leaves the number
    // untouched.
    ++stateRevision;
}

void VornWorld::restoreWallItemOverrides(const std::vector<VornWallItemOverride>& overrides) {
    if (restoreEncounterPresent(*this) || overrides.size() > kRestoreMaxEntries) {
        throw std::invalid_argument("Invalid wall-item restoration owner/count");
    }
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        const VornWallItemOverride& entry = overrides[i];
        map(entry.item.map);
        const VornObjectFile& objects = objectFile(entry.item.map);
        // The encounter test is repeated because the two calls above may have loaded something.
        // The index is compared with the wall items of the installed file, so an absent file
        // refuses every entry.
        if (restoreEncounterPresent(*this) || !objects.present ||
            entry.item.index >= objects.entities.wallItems.size()) {
            throw std::invalid_argument("Restored original wall-item identity does not exist");
        }
        // Each item must be strictly greater than the one before it, which catches repeats and
        // wrong order in one comparison: for A, B, B the third entry fails.
        if (!restoreSignedByte(entry.x) || !restoreSignedByte(entry.y) ||
            (i > 0 && !(overrides[i - 1].item < entry.item))) {
            throw std::invalid_argument("Invalid or duplicate wall-item override");
        }
    }
    restoreInstall(*this, overrides, &VornMapState::wallItemOverrides);
}

void VornWorld::restoreEventOverrides(const std::vector<VornEventOverride>& overrides,
                                      const EventFileLoader& loader) {
    if (restoreEncounterPresent(*this) || overrides.size() > kRestoreMaxEntries) {
        throw std::invalid_argument("Invalid Event restoration owner/count");
    }
    // The cache lives for this call only, so several overrides on one map call the loader once.
    RestoreEventFiles files(loader);
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        const VornEventOverride& entry = overrides[i];
        map(entry.event.map);
        if (!loader) {
            throw std::invalid_argument("Event restoration requires an event loader");
        }
        const VornEventFile& file = files.of(entry.event.map);
        if (restoreEncounterPresent(*this) || !RestoreEventFiles::holds(file, entry.event)) {
            throw std::invalid_argument("Restored original Event identity does not exist");
        }
        // Switching an event off is a disabled event, never an override.
        const VornMapState* state = session.maps.find(entry.event.map);
        // A map without a state has nothing disabled, so a null pointer passes this part. Opcode 0
        // is refused because effectiveEventOpcode already reports 0 for a disabled event.
        if (entry.opcode == 0 || (state != nullptr && state->disabledEvents.contains(entry.event)) ||
            (i > 0 && !(overrides[i - 1].event < entry.event))) {
            throw std::invalid_argument("Invalid or duplicate Event replacement");
        }
    }
    restoreInstall(*this, overrides, &VornMapState::eventOverrides);
}

void VornWorld::restoreObjectOverrides(const std::vector<VornObjectOverride>& overrides) {
    if (restoreEncounterPresent(*this) || overrides.size() > kRestoreMaxEntries) {
        throw std::invalid_argument("Invalid object restoration owner/count");
    }
    // The loop may clear slotSet on an entry, so it works on a copy. The order test can still read
    // the caller's list because the identities are not changed.
    std::vector<VornObjectOverride> checked = overrides;
    for (std::size_t i = 0; i < checked.size(); ++i) {
        VornObjectOverride& entry = checked[i];
        // Throws for an unknown map, an absent file or an index past the end, which is why the
        // object can be indexed further down without another range test.
        validateObject(entry.object);
        if (restoreEncounterPresent(*this) || !restoreSignedByte(entry.x) || !restoreSignedByte(entry.y) ||
            (i > 0 && !(overrides[i - 1].object < entry.object))) {
            throw std::invalid_argument("Invalid or duplicate object override");
        }
        if (!entry.slotSet) {
            continue;
        }
        const VornMapEntities& entities = objectFile(entry.object.map).entities;
        const VornMapEntity& loaded = entities.objects[entry.object.index];
        // An override naming the slot the object already has in the installed file is reduced to
        // an override without a slot. effectiveObject then leaves the loaded slot and sprite
        // alone.
        if (entry.slot == loaded.slot) {
            entry.slotSet = false;  // the override keeps only its position and flip
            continue;
        }
        // Any other slot must be the one the chest rule opens the object to.
        if (entry.slot != vornOpenChestSlot(entry.object.map.side, loaded.spriteId, entities.objectSprites)) {
            throw std::invalid_argument("Invalid object picture-table index");
        }
    }
    // Installs the normalised copy, not the list passed in.
    restoreInstall(*this, checked, &VornMapState::objectOverrides);
}

// The gate here differs from the other restores: it asks that no flow owns the session and that
// the journey mode is not 3. Checking takes two passes, identity and resource first, then the wall
// values, before anything is assigned.
void VornWorld::restoreBarriers(const std::vector<VornBarrierOverride>& overrides) {
    if (session.owningFlow != nullptr || session.journeyMode == 3u) {
        throw std::logic_error("Barrier restore requires unpublished World");
    }
    // Barriers are ordered by map, then by cell, and the pair must rise strictly, so a cell can
    // appear once at most.
    const auto key = [](const VornBarrierOverride& e) { return std::pair(e.map, e.cell); };
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        const VornBarrierOverride& entry = overrides[i];
        // A visit source counts as named when its side is 0 or 1 and its number is not zero. A
        // saved barrier may not name one.
        const bool namesVisitSource =
            static_cast<std::uint8_t>(entry.visitSource.side) <= 1 && entry.visitSource.number != 0;
        // An entry must change something: a wall face, flag 7 or the surface. The wall mask has
        // one bit for each of four faces, hence the limit of 15, and the visit mask must be empty.
        // A surface is 0 to 7 when set and must be 0 when not set.
        if (entry.map.number == 0 || static_cast<std::uint8_t>(entry.map.side) > 1 || entry.wallMask > 15 ||
            (entry.wallMask == 0 && !entry.markFlag7 && !entry.surfaceSet) || entry.visitMask != 0 ||
            namesVisitSource || (entry.surfaceSet ? entry.surface > 7 : entry.surface != 0) ||
            (i > 0 && !(key(overrides[i - 1]) < key(entry)))) {
            throw std::invalid_argument("Invalid barrier tile/cell/order");
        }
        const VornMap& loaded = map(entry.map);
        const VornMapCell& cell = loaded.geometry.cells[entry.cell];
        // The saved walls and flags must equal those of the installed map, since
        // samplingApplyBarrier makes the same comparison and throws when they differ. Outdoor maps
        // refuse a surface because sampling takes their surface from the wall word.
        if (VornMapIdentity(loaded.side, loaded.geometry.mapId) != entry.map ||
            (loaded.geometry.outdoor() && entry.surfaceSet) || cell.rawWalls != entry.loadedWalls ||
            cell.rawFlags != entry.loadedFlags) {
            throw std::invalid_argument("Saved barrier original resource mismatch");
        }
    }
    for (const VornBarrierOverride& entry : overrides) {
        for (std::size_t face = 0; face < 4; ++face) {
            if ((entry.wallMask & (1u << face)) == 0) {
                // A face outside the mask must hold 0, so equal barriers have one form. With wall
                // mask 5, faces 0 and 2 may carry values while faces 1 and 3 must be 0.
                if (entry.walls[face] != 0) {
                    throw std::invalid_argument("Noncanonical unused barrier face");
                }
                continue;
            }
            // A wall value fills four bits of the cell's wall word, so 15 is the largest that
            // fits.
            if (entry.walls[face] > 15) {
                throw std::invalid_argument("Invalid saved wall nibble");
            }
            if (entry.visitWalls[face] != 0) {
                throw std::invalid_argument("Saved visit-only wall");
            }
        }
    }
    VornMutationWatch::write(this);
    session.assignCells(overrides);
}

// A saved cache must belong to the camera's map. Passing none is valid and empties the current
// cache.
void VornWorld::restoreHeads(const std::optional<VornHeadCache>& saved, const VornCamera& camera) {
    if (restoreEncounterPresent(*this) || (saved && saved->map != camera.map)) {
        throw std::invalid_argument("Invalid restored head cache");
    }
    VornMutationWatch::write(this);
    VornMutationWatch::write(&session.heads);
    if (saved) {
        session.heads = *saved;
    } else {
        session.heads.reset();
    }
}

}  // namespace kestrin
