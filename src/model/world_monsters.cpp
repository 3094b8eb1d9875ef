// A map's monsters in the world: staged once from the map's placements and
// the archive's records under a strict check of the built table, reset at
// every later visit, spawned by events, and kept in step with the scene
// presentation's animation entries.
#include <stdexcept>
#include <string>
#include <utility>

#include "formats/map_resources.h"
#include "model/world.h"
#include "rules/actor_approach.h"
#include "rules/monster_terrain.h"

namespace kestrin {

namespace {

// This map's monsters are generated by an event instead of placed, so staging, reloading and the
// table check each treat it apart.
constexpr VornMapIdentity kArenaMap{VornSide::Hollin, 85};
constexpr std::size_t kArenaMaxActors = 20;
constexpr std::uint8_t kArenaMaxSlot = 4;
// Inclusive: slots 0 to 106 are accepted by applySpawn, and 107 throws.
constexpr std::uint8_t kMaxSpawnSlot = 106;
constexpr std::int32_t kWanderX = 100;  // where a live monster waits while off its home cell
constexpr std::int32_t kWanderY = 100;
// Bounds a coordinate before a cell is sampled. The outdoor check uses the smaller kMapSize, which
// is also the row width of the terrain closure.
constexpr std::int32_t kGridSize = 32;
constexpr std::int32_t kMapSize = 16;

bool monstersValidIdentity(VornMapIdentity identity) {
    return identity.number != 0 && static_cast<std::uint8_t>(identity.side) < 2;
}

// A table may be checked on a detached world in any journey mode, but on one that is not detached
// only in mode 3.
bool monstersAdmitsEventDestinations(const VornWorld& world) {
    return world.detached || world.session.journeyMode == 3;
}

bool monstersOnGrid(std::int32_t x, std::int32_t y) { return x >= 0 && x < kGridSize && y >= 0 && y < kGridSize; }

bool monstersAtHome(const VornActor& actor) { return actor.x == actor.homeX && actor.y == actor.homeY; }

// One off-map coordinate is enough. The callers pair this with monstersAtHome, which then forces
// the current position to match that home.
bool monstersHomeOffMap(const VornActor& actor) {
    return actor.homeX == VornActor::kOffMap || actor.homeY == VornActor::kOffMap;
}

// The indices the arena's generated monsters may take: 1 to 67 without the
// two species that never fight there.
bool monstersArenaSpecies(std::int32_t id) { return id >= 1 && id <= 67 && id != 28 && id != 59; }

// The checks of one actor table against the map's resources.
class MonstersTableCheck {
public:
    // Keeps references to the world and the table, so both must outlive the check.
    // vornValidateIndoorActors runs it within a single expression.
    MonstersTableCheck(VornWorld& world, VornMapIdentity map, const std::vector<VornActor>& actors)
        : world_(world), map_(map), actors_(actors) {}

    // Binds the placements, records and arena flag first, because the checks of each actor read
    // them. Then it walks the actors, and last the accounted monsters.
    void run() {
        const VornObjectFile& objects = world_.objectFile(map_);
        const std::vector<VornMonsterRecord>& records = world_.archiveMonsterRecords(map_);
        const VornMapState* state = world_.session.maps.find(map_);
        // The generated rules apply only once the arena's state holds actors. Before that, as
        // during its first staging, the arena's table is compared with its placements like that of
        // any other map.
        arena_ = map_ == kArenaMap && state != nullptr && state->actors.has_value();
        placements_ = &objects.entities.monsters;
        records_ = &records;
        // Actor i is compared with placement i, so outside the generated arena the two lists must
        // have equal length.
        if (!monstersAdmitsEventDestinations(world_) || objects.identity != map_ ||
            (!arena_ && actors_.size() != placements_->size()) || actors_.size() > VornActorApproach::kMaxActors ||
            records.empty()) {
            throw std::invalid_argument("Invalid resource-bound city actor collection");
        }
        for (std::size_t i = 0; i < actors_.size(); ++i) {
            actor(i, actors_[i]);
        }
        // The actor checks demand that a defeated monster is accounted for; this is the other
        // direction. It also catches an accounted index beyond the table, such as 12 in a table of
        // 10, which no actor check would meet.
        for (const VornMonsterIdentity& accounted : world_.session.accountedMonsters) {
            if (accounted.map == map_ &&
                (accounted.index >= actors_.size() || actors_[accounted.index].life != VornActor::kDefeated)) {
                throw std::invalid_argument("Zizezur accounting source changed");
            }
        }
    }

private:
    bool accounted(const VornActor& actor) const { return world_.session.accountedMonsters.contains(actor.identity); }

    void actor(std::size_t i, const VornActor& actor) {
        // The accepted conditions are 0 and 2 to 5. The identity must equal the actor's position
        // in the table, so actors cannot be reordered or removed from the middle.
        const auto condition = static_cast<std::uint32_t>(actor.condition.get());
        if (actor.identity != VornMonsterIdentity{map_, i} || condition == 1 || condition > 5) {
            throw std::invalid_argument("Zizezur actor identity/status changed");
        }
        // A generated monster has no placement to compare with, so it is held to ranges instead:
        // slots 0 to 4, home x from 3 to 11 and home y from 2 to 10.
        if (arena_) {
            if (actors_.size() > kArenaMaxActors || actor.slot > kArenaMaxSlot ||
                !monstersArenaSpecies(actor.monsterId) || actor.homeX < 3 || actor.homeX > 11 || actor.homeY < 2 ||
                actor.homeY > 10) {
                throw std::invalid_argument("Invalid generated Arena monster binding");
            }
        } else {
            // These fields come from the placement and must stay as placed. Movement changes x and
            // y, never the home cell.
            const VornMapEntity& placement = (*placements_)[i];
            if (actor.homeX != placement.x || actor.homeY != placement.y ||
                actor.placementByte != placement.direction || actor.slot != placement.slot ||
                actor.monsterId != placement.spriteId) {
                throw std::invalid_argument("Original Zizezur actor identity changed");
            }
        }
        // A gap keeps its place in the table so that later actors still line up with their
        // placements. It has no record, so it must leave before the statistics are required below.
        if (actor.life == VornActor::kNoRecord) {
            if (actor.record.has_value() || !monstersAtHome(actor) || actor.hp != 0 || actor.alerted != 0 ||
                actor.monsterId >= 0 || accounted(actor)) {
                throw std::invalid_argument("Zizezur gap slot is materialized");
            }
            return;
        }
        // A removed actor without a monster type carries no record and 0 hp. One with a type goes
        // on to canonical, where it must have its full base hp.
        if (actor.life == VornActor::kRemoved && actor.monsterId < 0) {
            if (!monstersHomeOffMap(actor) || !monstersAtHome(actor) || actor.record.has_value() || actor.hp != 0 ||
                actor.alerted != 0 || accounted(actor)) {
                throw std::invalid_argument("Disabled original placeholder changed");
            }
            return;
        }
        if (!actor.record.has_value()) {
            throw std::invalid_argument("Zizezur actor statistics are absent");
        }
        const VornMonsterRecord& record = *actor.record;
        // Only a live actor must be able to move and be drawn. A removed or defeated one passes
        // with a record that supports neither.
        if (actor.life == VornActor::kLive &&
            (!vornMonsterMovementSupported(record, actor.monsterId) || !record.supportsRendering())) {
            throw std::invalid_argument("Map actor mechanics are unavailable");
        }
        // The actor carries its own record, which must equal the archive's entry for its type as a
        // whole, so the two cannot drift apart unnoticed.
        if (actor.monsterId < 0 || static_cast<std::size_t>(actor.monsterId) >= records_->size() ||
            record != (*records_)[static_cast<std::size_t>(actor.monsterId)]) {
            throw std::invalid_argument("City actor MON resource binding changed");
        }
        canonical(actor, record.baseHp());
    }

    // Checks that position, hp, alert and accounting agree with the life value. The record has
    // been matched by now, so baseHp is the archive's figure.
    void canonical(const VornActor& actor, std::uint32_t baseHp) {
        switch (actor.life) {
            case VornActor::kLive:
                return live(actor, baseHp);
            case VornActor::kRemoved:
                if (!monstersHomeOffMap(actor) || !monstersAtHome(actor) || actor.hp != baseHp || actor.alerted != 0 ||
                    accounted(actor)) {
                    throw std::invalid_argument("Disabled city actor is noncanonical");
                }
                return;
            // A defeated actor needs both coordinates off the map, while a removed one needs only
            // one off-map home coordinate.
            case VornActor::kDefeated:
                if (actor.x != VornActor::kOffMap || actor.y != VornActor::kOffMap || actor.hp != 0 ||
                    actor.alerted != 0 || !accounted(actor)) {
                    throw std::invalid_argument("Defeated city actor is noncanonical");
                }
                return;
            default:
                throw std::invalid_argument("Invalid live city actor value");
        }
    }

    // The grid test comes first, so sampleCell is asked only about coordinates from 0 to 31. A
    // cell inside the grid may still have no sample.
    bool sampled(std::int32_t x, std::int32_t y) {
        return monstersOnGrid(x, y) && world_.sampleCell(map_, x, y).has_value();
    }

    // A live monster waits unhurt at its home cell when that cell lies on no
    // map, or at the waiting cell; otherwise it stands, possibly hurt, on a
    // cell of the map (outdoors: within its terrain closure).
    void live(const VornActor& actor, std::uint32_t baseHp) {
        if (accounted(actor)) {
            throw std::invalid_argument("Invalid live city actor value");
        }
        // Full hp and an alert value other than 1 count as unhurt; only such a monster may be
        // somewhere other than on a sampled cell.
        const bool fresh = actor.hp == baseHp && actor.alerted != 1;
        if (fresh && monstersAtHome(actor) && !sampled(actor.homeX, actor.homeY)) {
            return;
        }
        // The waiting cell 100, 100 lies outside the 32 by 32 grid, so it must be accepted before
        // the sampling test below, which would refuse it.
        if (fresh && actor.x == kWanderX && actor.y == kWanderY) {
            return;
        }
        // With a base of 20, hp from 1 to 20 passes, while 0 and 21 are refused.
        if (actor.hp < 1 || actor.hp > baseHp || !sampled(actor.x, actor.y)) {
            throw std::invalid_argument("Invalid live city actor value");
        }
        const VornMap& map = world_.map(map_);
        if (map.geometry.outdoor()) {
            // The bounds must be tested before the index is formed. Cell 3, 2 gives 3 + 16 * 2 =
            // 35, but x = 16 in row 0 would give 16, the index of cell 0, 1.
            const bool inClosure =
                actor.x < kMapSize && actor.y < kMapSize &&
                vornActorClosure(map, actor).test(static_cast<std::size_t>(actor.x + kMapSize * actor.y));
            if (!inClosure) {
                throw std::invalid_argument("Outdoor actor outside its resource terrain closure");
            }
        }
    }

    VornWorld& world_;
    VornMapIdentity map_;
    const std::vector<VornActor>& actors_;
    const std::vector<VornMapEntity>* placements_ = nullptr;
    const std::vector<VornMonsterRecord>* records_ = nullptr;
    bool arena_ = false;
};

std::string monstersMissingStatistics(const VornObjectFile& objects, std::size_t index) {
    return "Missing monster statistics in " + objects.resourceName + " record " + std::to_string(index);
}

// The actor the view draws for one placement before the map's monsters are
// staged.
VornActor monstersSceneActor(const VornObjectFile& objects, std::size_t index,
                             const std::vector<VornMonsterRecord>& statistics) {
    const VornMapEntity& placement = objects.entities.monsters[index];
    const VornMonsterRecord* record = nullptr;
    // A negative sprite has no statistics and passes a null record on. Any other sprite must have
    // an entry that passes its presentation check.
    if (placement.spriteId >= 0) {
        if (static_cast<std::size_t>(placement.spriteId) >= statistics.size()) {
            throw std::invalid_argument(monstersMissingStatistics(objects, index));
        }
        record = &statistics[static_cast<std::size_t>(placement.spriteId)];
        record->validatePresentation();
    }
    return VornActorApproach::actorFromPlacement(objects.identity, index, placement, record);
}

}  // namespace

// Returns normally only if the whole table passes; the first mismatch throws, so no list of faults
// is gathered.
void vornValidateIndoorActors(VornWorld& world, VornMapIdentity map, const std::vector<VornActor>& actors) {
    MonstersTableCheck(world, map, actors).run();
}

// The list is chosen by the side of the map's files, not by identity.side, and is shared by all
// maps with that files side. Replacing it therefore affects the checks and spawns of those maps
// too.
std::vector<VornMonsterRecord>& VornWorld::archiveMonsterRecords(VornMapIdentity map) {
    return monsterRecords.at(static_cast<std::size_t>(vornMapResources(map).filesSide));
}

// Stages a map once: a second call is refused while the map has regional actors. Later visits go
// through reloadMapMonsters.
void VornWorld::stageMapMonsters(const VornObjectFile& objects, const std::vector<VornMonsterRecord>& records) {
    VornMutationWatch::write(this);
    const VornMapIdentity map = objects.identity;
    if (session.journeyMode != 0 || !monstersValidIdentity(map) || session.hasRegionalActors(map)) {
        throw std::logic_error("Indoor monster staging is unavailable");
    }
    // Built before the archive is touched, so a failure here needs no restoring.
    std::vector<VornActor> actors = VornActorApproach::actorsFromResources(objects, records);
    std::vector<VornMonsterRecord>& archive = archiveMonsterRecords(map);
    // The check reads the archive's records as they will be; a refusal puts
    // the previous list back so that nothing has changed.
    std::vector<VornMonsterRecord> previous = archive;
    archive = records;
    try {
        vornValidateIndoorActors(*this, map, actors);
        // Cleared only after the check, so the arena's placements are still validated although
        // none is staged.
        if (map == kArenaMap) {
            actors.clear();  // generated by the arena event, never staged
        }
        // Read before the move. Arguments of one call have no fixed order of evaluation, so taking
        // the size inside the call could read an emptied vector.
        const std::size_t count = actors.size();
        session.stageMonsters(map, std::move(actors), count, this->map(map).geometry.outdoor());
    } catch (...) {
        // Covers a failure of the staging call as well as of the check, and passes the same
        // exception on.
        archive.swap(previous);
        throw;
    }
}

void VornWorld::stageIndoorMonsters(const VornObjectFile& objects, const std::vector<VornMonsterRecord>& records) {
    // An invalid identity skips the map lookup and is refused by stageMapMonsters instead.
    if (monstersValidIdentity(objects.identity) && map(objects.identity).geometry.outdoor()) {
        throw std::logic_error("Indoor monster staging is unavailable");
    }
    stageMapMonsters(objects, records);
}

// Clears the condition of every actor but restores hp and alert only for live ones with a record.
// Defeated monsters stay defeated, and positions are kept.
void VornWorld::reloadMapMonsters(VornMapIdentity map) {
    if (!detached) {
        throw std::logic_error("Map load requires a detached transition");
    }
    std::vector<VornActor>& actors = session.mutableMonsters(map);
    if (map == kArenaMap) {
        // The count is reset together with the actors, so applySpawn ignores every slot of the
        // arena until the count is raised again.
        VornMapState& state = *session.maps.find(map);
        VornMutationWatch::write(&state.actors);
        actors.clear();
        state.mobMonsterCount = 0;
        return;
    }
    for (VornActor& actor : actors) {
        actor.condition = VornActorStatus::Unaffected;
        if (actor.life != VornActor::kLive || !actor.record.has_value()) {
            continue;
        }
        if (const std::uint32_t base = actor.record->baseHp(); actor.hp != base) {
            actor.hp = base;
        }
        if (actor.alerted != 0) {
            actor.alerted = 0;
        }
    }
}

// Puts the monster of an existing slot back into play at the given cell with full hp. Home cell
// and identity stay as they are, and the last operand is not used.
void VornWorld::applySpawn(VornMapIdentity map, std::uint8_t slot, std::int32_t x, std::int32_t y, std::uint8_t) {
    VornMutationWatch::write(this);
    // Coordinates need only fit a signed byte, -128 to 127; they may lie outside the map.
    const auto byte = [](std::int32_t value) { return value >= -128 && value <= 127; };
    if (!session.hasRegionalActors(map) || !detached || session.journeyMode != 0 || !byte(x) || !byte(y) ||
        slot > kMaxSpawnSlot || archiveMonsterRecords(map).empty()) {
        throw std::invalid_argument("Invalid Spawn operands or owner");
    }
    const std::vector<VornMonsterRecord>& records = archiveMonsterRecords(map);
    // An unfilled slot is no error. With a count of 10, slot 9 spawns, slot 10 does nothing and
    // slot 107 has already thrown.
    if (slot >= session.maps.find(map)->mobMonsterCount) {
        return;
    }
    VornActor& actor = session.mutableMonsters(map).at(slot);
    // A slot without a type spawns as type 0. The type is tested before it is stored, so a refusal
    // leaves the actor unchanged.
    const std::int32_t type = actor.monsterId < 0 ? 0 : actor.monsterId.get();
    if (static_cast<std::size_t>(type) >= records.size()) {
        throw std::invalid_argument("Spawn monster type is absent");
    }
    if (actor.monsterId < 0) {
        actor.monsterId = 0;
    }
    const VornMonsterRecord& record = records[static_cast<std::size_t>(type)];
    // Taken afresh from the archive, as the table check requires the two to be equal.
    actor.record = record;
    actor.x = x;
    actor.y = y;
    actor.hp = record.baseHp();
    actor.alerted = 0;
    actor.life = VornActor::kLive;
    actor.condition = VornActorStatus::Unaffected;
    // A live monster that is still accounted for fails the table check, so the entry must go when
    // the monster returns.
    session.accountedMonsters.erase(actor.identity);
    presentation.spawn(actor);
    // Remembered so that prepareSpawnPresentation knows which animation entries to carry over.
    spawnedMonsters.insert(actor.identity);
}

// Starts from this world's presentation and takes over the object and view state of the prepared
// one, plus the animation entries of its spawned monsters. It returns the result without storing
// it, so a throw changes neither world.
VornScenePresentation VornWorld::prepareSpawnPresentation(const VornWorld& prepared) const {
    const VornScenePresentation& source = prepared.presentation;
    VornScenePresentation result = presentation;
    result.objectMirrors = source.objectMirrors;
    result.objectFrames = source.objectFrames;
    result.animatedObject = source.animatedObject;
    result.objectStepDue = source.objectStepDue;
    result.dangerSensed = source.dangerSensed;
    result.thinWallInView = source.thinWallInView;
    result.refreshRequested = source.refreshRequested;
    result.refreshing = source.refreshing;
    for (const VornMonsterIdentity& identity : prepared.spawnedMonsters) {
        // Called only for its bounds check: a spawned identity without an actor throws here.
        prepared.session.regionalActors(identity.map).at(identity.index);
        const auto entry = source.monsters.find(identity);
        if (entry == source.monsters.end()) {
            throw std::logic_error("Spawn animation is absent");
        }
        if (const auto held = result.monsters.find(identity); held != result.monsters.end()) {
            held->second = entry->second;
        } else {
            result.monsters.emplace(identity, entry->second);
        }
    }
    // Without a spawn this world keeps its own random state.
    if (!prepared.spawnedMonsters.empty()) {
        result.random = source.random;
    }
    return result;
}

// Looks for actors in a fixed order: the staged table, then the cache, then a fresh build from the
// placements. Staged actors come first, so a cached list no longer shows once the map is staged.
std::vector<VornActor> VornWorld::sceneActors(VornMapIdentity map, const MonsterStatistics& statistics) {
    if (presentation.sceneMap != map) {
        // The scene's bookkeeping is the view's own, like the animation
        // entries beside it: plain stores. Assigning an identity would
        // announce a change of game state, and a guard held over the world
        // while a teleport's arrival is composed would refuse the event.
        std::erase_if(presentation.monsters, [map](const auto& entry) { return entry.first.map == map; });
        presentation.sceneMap.emplace(map);
        presentation.regionalMark.reset();
        presentation.sceneGeneration = presentation.drawCount;
    }
    if (session.hasRegionalActors(map)) {
        // A copy, so the caller cannot change the session's actors through the result.
        std::vector<VornActor> staged = session.regionalActors(map);
        presentation.include(staged);
        return staged;
    }
    if (const auto cached = sceneActorCache.find(map); cached != sceneActorCache.end()) {
        presentation.include(cached->second);
        return cached->second;
    }
    // Nothing is cached here, so a later call that does bring statistics can still build the list.
    if (!statistics) {
        return {};
    }
    const VornObjectFile& objects = objectFile(map);
    std::vector<VornActor> built;
    if (!objects.entities.monsters.empty()) {
        auto& slot = sceneMonsterStatistics.at(static_cast<std::size_t>(vornMapResources(map).filesSide));
        // The statistics are requested once for each files side and reused by its other maps. A
        // map without placed monsters never requests them.
        if (!slot.has_value()) {
            slot = statistics();
        }
        built.reserve(objects.entities.monsters.size());
        for (std::size_t i = 0; i < objects.entities.monsters.size(); ++i) {
            built.push_back(monstersSceneActor(objects, i, *slot));
        }
    }
    // Must come before the move into the cache, which leaves the local list without its actors.
    presentation.include(built);
    return sceneActorCache.try_emplace(map, std::move(built)).first->second;
}

}  // namespace kestrin
