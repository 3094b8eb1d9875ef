// The saved world changes of a restored journey, put back into the prepared
// world: disabled objects and events, the overrides, barriers, explored
// tiles, tavern tips and head overrides first; then the saved monster actors
// of every map that kept a table, fresh actors for a camera map that kept
// none, the main-map rules and the proof that the party starts out of
// contact. Each step that writes the prepared world renews the prepared
// guard; every resource comes through a guarded load.
#include <stdexcept>
#include <utility>

#include "rules/actor_approach.h"
#include "saves/journey_restore_run.h"
#include "view/indoor_scene.h"

namespace kestrin {

namespace {

// Same value the save rules demand for both coordinates of a defeated monster.
constexpr std::int32_t kWorldRestoreOffMap = -128;
// Any occupant in the first three slots of the actor view counts as contact and refuses the
// restore.
constexpr std::size_t kWorldRestoreContactSlots = 3;

// Index 0 is the highest four bits: for walls 0x1234, index 0 gives 1 and index 3 gives 4. The
// index must stay within 0 to 3, or the shift goes negative.
std::uint8_t worldRestoreNibble(std::uint16_t walls, std::size_t index) {
    return static_cast<std::uint8_t>((walls >> (12 - 4 * index)) & 0xF);
}

// All three conditions are needed. An object at -128, -128 that is flipped goes back as an
// ordinary override instead.
bool worldRestoreDisabledObject(const VornSaveObjectOverride& entry) {
    return entry.x == kWorldRestoreOffMap && entry.y == kWorldRestoreOffMap && !entry.flipped;
}

// What stage one hands to the world, gathered in one walk over the states.
struct WorldRestoreLists {
    std::vector<VornObjectIdentity> disabledObjects;
    // Opcode 0 marks an event as disabled; events with another opcode go to the list below, so an
    // event lands in one of the two lists and not both.
    std::vector<VornEventIdentity> disabledEvents;
    std::vector<VornEventOverride> events;
    std::vector<VornWallItemOverride> wallItems;
    std::vector<VornBarrierOverride> barriers;
    std::vector<VornExploredTile> explored;

    // Barriers are converted here, so a cell change that restoredBarrier refuses ends the restore
    // before restoreMapStates has written anything to the prepared world.
    explicit WorldRestoreLists(const std::vector<VornSaveMapState>& states) {
        for (const VornSaveMapState& state : states) {
            for (const VornSaveObjectOverride& entry : state.objectOverrides) {
                if (worldRestoreDisabledObject(entry)) {
                    disabledObjects.push_back(VornObjectIdentity{state.map, entry.index});
                }
            }
            for (const VornSaveEventOverride& entry : state.eventOverrides) {
                if (entry.opcode == 0) {
                    disabledEvents.push_back(VornEventIdentity{state.map, entry.index});
                } else {
                    events.push_back(VornEventOverride{VornEventIdentity{state.map, entry.index}, entry.opcode});
                }
            }
            for (const VornSaveWallItemOverride& entry : state.wallItemOverrides) {
                wallItems.push_back(
                    VornWallItemOverride{VornWallItemIdentity{state.map, entry.index}, entry.x, entry.y});
            }
            for (const VornSaveCellOverride& cell : state.cellOverrides) {
                barriers.push_back(VornSaveState::restoredBarrier(state.map, cell));
            }
            if (state.exploredTiles.has_value()) {
                explored.push_back(VornExploredTile{state.map, *state.exploredTiles});
            }
        }
    }
};

// One saved actor table with what its map needs for the actors.
struct WorldRestoreTable {
    // Points into the snapshot's map states, as records points at what sideRecords returned.
    // Neither is owned, so both sources must outlive the table.
    const VornSaveMapState* state = nullptr;
    VornObjectFile objects;
    bool outdoor = false;
    const std::vector<VornMonsterRecord>* records = nullptr;
};

}  // namespace

// Only differences are recorded. With original walls 0x1200 and saved walls 0x1500, index 1
// changes from 2 to 5: wallMask becomes 2, walls[1] becomes 5 and the other entries keep their
// defaults.
VornBarrierOverride VornSaveState::restoredBarrier(VornMapIdentity map, const VornSaveCellOverride& cell) {
    VornBarrierOverride barrier;
    barrier.map = map;
    barrier.cell = cell.cell;
    barrier.loadedWalls = cell.originalWalls;
    barrier.loadedFlags = cell.originalFlags;
    for (std::size_t i = 0; i < barrier.walls.size(); ++i) {
        const std::uint8_t saved = worldRestoreNibble(cell.walls, i);
        if (saved != worldRestoreNibble(cell.originalWalls, i)) {
            barrier.wallMask = static_cast<std::uint8_t>(barrier.wallMask | (1u << i));
            barrier.walls[i] = saved;
        }
    }
    if (cell.flags == cell.originalFlags) {
        return barrier;
    }
    constexpr std::uint8_t kUnchangeable = 0x78;
    constexpr std::uint8_t kFlag7 = 0x80;
    constexpr std::uint8_t kSurface = 0x07;
    const bool savedFlag7 = (cell.flags & kFlag7) != 0;
    const bool originalFlag7 = (cell.originalFlags & kFlag7) != 0;
    // XOR leaves the changed bits. Original 0x02 and saved 0x85 differ in 0x87, which misses bits
    // 3 to 6, so the change passes: bit 7 is newly set and the surface becomes 5. Original 0x80
    // with saved 0x00 is refused, since the barrier record can set bit 7 but not clear it.
    if (((cell.flags ^ cell.originalFlags) & kUnchangeable) != 0 || (originalFlag7 && !savedFlag7)) {
        throw std::invalid_argument("Saved cell flag change is not supported yet");
    }
    barrier.markFlag7 = !originalFlag7 && savedFlag7;
    // surfaceSet is what tells a changed surface from an unchanged one, because 0 is itself a
    // possible new surface value.
    if (((cell.flags ^ cell.originalFlags) & kSurface) != 0) {
        barrier.surfaceSet = true;
        barrier.surface = static_cast<std::uint8_t>(cell.flags & kSurface);
    }
    return barrier;
}

namespace save_restore {

// Disabled objects and events go in first; the later steps build on that state. Lists without
// entries are skipped along with their guard renewal.
void RestoreRun::restoreMapStates() {
    const WorldRestoreLists lists(snapshot.mapStates);
    world->restoreSessionState(lists.disabledObjects, lists.disabledEvents, eventLoader);
    renew();

    std::vector<VornObjectOverride> objects;
    for (const VornSaveMapState& state : snapshot.mapStates) {
        for (const VornSaveObjectOverride& entry : state.objectOverrides) {
            const VornObjectIdentity identity{state.map, entry.index};
            if (worldRestoreDisabledObject(entry)) {
                const VornObjectFile& file = world->objectFile(state.map);
                // A disabled object whose sprite slot still matches the object file needs nothing
                // further. When the slot differs, an override is added as well, since the disabled
                // list carries no slot. An index beyond the file's objects makes at() throw.
                if (file.entities.objects.at(entry.index).slot == entry.spriteSlot) {
                    continue;
                }
            }
            objects.push_back(VornObjectOverride{identity, entry.x, entry.y, entry.flipped, entry.spriteSlot, true});
        }
    }
    if (!lists.wallItems.empty()) {
        world->restoreWallItemOverrides(lists.wallItems);
        renew();
    }
    if (!lists.events.empty()) {
        world->restoreEventOverrides(lists.events, eventLoader);
        renew();
    }
    if (!objects.empty()) {
        world->restoreObjectOverrides(objects);
        renew();
    }
    if (!lists.barriers.empty()) {
        world->restoreBarriers(lists.barriers);
        renew();
    }
    if (!lists.explored.empty()) {
        world->restoreExploredTiles(lists.explored);
        renew();
    }
    for (const VornSaveMapState& state : snapshot.mapStates) {
        if (state.tavernTip.has_value()) {
            world->map(state.map);
            world->setTavernTipIndex(state.map, *state.tavernTip);
            renew();
        }
    }
    world->restoreHeads(snapshot.headOverrides, camera);
    renew();
}

// Works in passes: gather every saved table, stage the actors, check their environments, then
// finish the camera map. An unsupported map is therefore refused before any actor has been staged.
void RestoreRun::restoreActors() {
    std::vector<WorldRestoreTable> tables;
    for (const VornSaveMapState& state : snapshot.mapStates) {
        if (!state.monsters.has_value()) {
            continue;
        }
        // The cell and facing are placeholders: what matters is whether the map itself is a
        // supported transition target.
        const VornCamera probe(state.map, 0, 0, VornDirection::North);
        const VornTransitionTarget target = guarded([&] { return world->prepareEventTransition(probe, false); });
        if (target.status != VornTransitionTarget::kSupported) {
            throw std::invalid_argument("Saved actor table is not a primary gameplay map");
        }
        WorldRestoreTable table;
        table.state = &state;
        table.objects = world->objectFile(state.map);
        table.outdoor = world->map(state.map).geometry.outdoor();
        // Records are picked by the side the map's files belong to, as its resources give it, not
        // by the side in its identity.
        table.records = &sideRecords(vornMapResources(state.map).filesSide);
        tables.push_back(std::move(table));
    }

    for (const WorldRestoreTable& table : tables) {
        std::vector<VornActor> actors = VornActorApproach::actorsFromResources(table.objects, *table.records);
        const VornSaveMonsterTable& saved = *table.state->monsters;
        // This match also keeps entries[j] below in range, because the save rules hold
        // originalCount to at most the number of entries.
        if (actors.size() != saved.originalCount) {
            throw std::invalid_argument("Saved original monster count differs from MOB");
        }
        for (std::size_t j = 0; j < actors.size(); ++j) {
            VornActor& actor = actors[j];
            const VornSaveMonster& monster = saved.entries[j];
            actor.x = monster.x;
            actor.y = monster.y;
            actor.life = monster.lifecycle;
            actor.condition = static_cast<VornActorStatus>(monster.status ? 1u : 0u);
            actor.alerted = 0;
            // Hit points are not taken from the save. A live or removed actor gets its record's
            // base value; other lifecycles, and actors without a record, get 0.
            const bool keepsHp = monster.lifecycle == VornActor::kLive || monster.lifecycle == VornActor::kRemoved;
            actor.hp = keepsHp && actor.record.has_value() ? actor.record->baseHp() : 0u;
            if (monster.accounted) {
                // The watch is told of the write before the set changes, as the session data is
                // modified directly here.
                VornMutationWatch::write(&world->session.accountedMonsters);
                world->session.accountedMonsters.insert(actor.identity);
            }
        }
        world->session.stageMonsters(table.state->map, std::move(actors), saved.originalCount, table.outdoor);
    }
    renew();
    // A separate pass, so that every saved table is already staged when the first environment is
    // checked. The camera map reuses its loaded events instead of loading them again.
    for (const WorldRestoreTable& table : tables) {
        const VornMapIdentity map = table.state->map;
        const VornEventFile events = map == camera.map ? cameraEvents : loadEvents(map);
        VornActorApproach::validateEnvironment(*world, world->session.regionalActors(map), events, nullptr);
    }
    renew();

    const VornMapState* cameraState = world->session.maps.find(camera.map);
    // Without a saved table the camera map gets actors straight from its resources, all of them
    // counted as originals, and is marked as restored.
    if (cameraState == nullptr || !cameraState->actors.has_value()) {
        const VornObjectFile objects = world->objectFile(camera.map);
        std::vector<VornActor> actors = VornActorApproach::actorsFromResources(objects, cameraRecords);
        const bool outdoor = world->map(camera.map).geometry.outdoor();
        const std::size_t count = actors.size();
        world->session.stageMonsters(camera.map, std::move(actors), count, outdoor);
        world->session.maps.state(camera.map).monstersRestored = true;
        renew();
        VornActorApproach::validateEnvironment(*world, world->session.regionalActors(camera.map), cameraEvents,
                                               nullptr);
        renew();
    }

    world->applyMainMapRules(camera.map, *flags, party->hollinCompleted != 0);
    renew();

    // The result of find is used without a test because one of the two paths above has staged
    // actors for the camera map.
    const VornMapState& state = *world->session.maps.find(camera.map);
    std::vector<VornActor>& actors = world->session.mutableMonsters(camera.map);
    const VornActorView view = state.outdoorMonsters ? VornActorApproach::classify(actors, camera)
                                                     : VornIndoorScene{}.classifyActors(*world, camera, actors);
    for (std::size_t slot = 0; slot < kWorldRestoreContactSlots; ++slot) {
        if (view.slots[slot].has_value()) {
            throw std::invalid_argument("Quiet restore has active contact");
        }
    }
    // Staging cleared alerted for saved actors, so it is derived again from what the party sees
    // now. The double bound covers a view with fewer flags than there are actors.
    for (std::size_t index = 0; index < actors.size() && index < view.inView.size(); ++index) {
        if (view.inView[index]) {
            actors[index].alerted = 1;
        }
    }
    renew();
    for (std::size_t index = 0; index < actors.size() && index < view.inView.size(); ++index) {
        if (view.inView[index] && actors[index].alerted == 0) {
            throw std::invalid_argument("Quiet actor activation missing");
        }
    }
}

}  // namespace save_restore

}  // namespace kestrin
