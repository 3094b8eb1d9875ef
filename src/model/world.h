// The live game world of one play session: the maps and object files loaded
// from the game data (cached per map, replaced only by an announced store),
// the saveable world state with every per-map change, the pending treasure,
// the scene presentation and the coordination members through which flows,
// restore guards and saved games agree on who owns the world and whether it
// changed.
//
// A world is an identity object: never copied or moved, held by reference.
// Besides the live world there are detached candidate worlds, built with the
// same loaders, prepared, and exchanged into the live world when committed
// (publishTransition, or swapPreparedState for a restored journey). All
// operations run on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "formats/map_loader.h"
#include "model/borrow_owner.h"
#include "model/journey_random_state.h"
#include "model/journey_restoration.h"
#include "model/shared_resources.h"
#include "model/transition_target.h"
#include "model/watched_values.h"
#include "model/world_identity.h"
#include "model/world_sampling.h"
#include "model/world_scene.h"
#include "model/world_state.h"
#include "rules/actor_approach.h"
#include "rules/damage_type.h"
#include "rules/monster_catalog.h"
#include "rules/regional_actor.h"
#include "rules/terrain_arrival.h"
#include "rules/treasure_staging.h"
#include "view/scene_presentation.h"

namespace kestrin {

struct VornEventFile;
struct VornEventRecord;
class VornGameFlags;
class VornJourneyCapture;
class VornPartyState;
class VornRegionalActionCandidate;
class VornRemovePublication;
class VornTypedDamageCandidate;
class VornConditionTimeCandidate;
struct VornCharacter;
struct VornCombatInputs;
struct VornGameplayContext;
template <typename T>
struct VornPartyLanes;

class VornWorld {
public:
    using MapLoader = std::function<VornMap(VornMapIdentity)>;
    using ObjectLoader = std::function<VornObjectFile(VornMapIdentity)>;
    // Where the scene presentation's seed comes from; empty: the operating
    // system's random device.
    using SeedSource = std::function<std::uint32_t()>;

    // Marks that a flow borrows the gameplay owners: while it lives, each
    // owner's lend token counts one more active borrow; making it raises each
    // token's borrow generation.
    class GameplayBorrow {
    public:
        GameplayBorrow(VornWorld& world, VornPartyState& party, VornCamera& camera, VornGameFlags& flags);
        ~GameplayBorrow();
        GameplayBorrow(const GameplayBorrow&) = delete;
        GameplayBorrow& operator=(const GameplayBorrow&) = delete;

        // World, party state, roster, camera, game flags.
        std::array<std::shared_ptr<VornGameplayBorrowOwner::State>, 5> tokens;
    };

    // An empty world. std::overflow_error "world incarnation exhausted";
    // std::invalid_argument "VornWorld requires a map loader". An empty
    // object loader is allowed.
    VornWorld(MapLoader mapLoader, ObjectLoader objectLoader, SeedSource presentationSeed = {});
    ~VornWorld();
    VornWorld(const VornWorld&) = delete;
    VornWorld& operator=(const VornWorld&) = delete;

    // The cached map, loaded and admitted on a miss; the reference stays valid
    // until the entry leaves the cache. std::invalid_argument "ID zero does not
    // represent a Vorn map"; std::logic_error "immutable resource changed
    // during cache admission"; std::runtime_error "resource identity differs
    // from requested map". The loader's failures pass through.
    const VornMap& map(VornMapIdentity identity);
    // The same for object files (std::invalid_argument "invalid object map
    // identity"); without an object loader, an empty object file of the
    // requested identity.
    const VornObjectFile& objectFile(VornMapIdentity identity);
    // Empties the map, object-file and scene-actor caches. Never fails.
    void discardMapCache() noexcept;
    // The cached maps and object files, read only (see maps_).
    const std::map<VornMapIdentity, VornMap>& maps() const noexcept { return maps_; }
    const std::map<VornMapIdentity, VornObjectFile>& objectFiles() const noexcept { return objectFiles_; }
    // Replaces the content of a cached map or object file in place (a
    // reference to it stays valid): an announced store, which ends the
    // currency of every guard over this world and which a guard made later
    // admits as it now is. A replaced object file's scene actors are built
    // again when next asked for.
    // std::invalid_argument "replaced resource is not cached";
    // std::runtime_error "resource identity differs from requested map";
    // both before any change.
    void replaceCachedMap(VornMapIdentity identity, VornMap content);
    void replaceCachedObjects(VornMapIdentity identity, VornObjectFile content);

    // Shared copies of the cached maps and object files, from which restore
    // guards take their admitted resources without copying them, and the
    // number of stores announced into cached resources seen so far.
    struct CacheCopies {
        VornSharedResources<VornMap> maps;
        VornSharedResources<VornObjectFile> objects;
        std::uint64_t stores = 0;
    };
    // The copies, first brought level with the caches: a store announced
    // into a cached resource is counted, and caches whose copies may differ
    // (after such a store, or caches that arrived without level copies; seen
    // also in their sizes, their first and last entries or the cache
    // revision) are copied again, an entry still equal to its copy keeping
    // it. May throw std::bad_alloc.
    const CacheCopies& cacheCopies() const;
    // The count of stores of the copies, a store just announced included;
    // the copies are levelled at the next cacheCopies. Never fails.
    std::uint64_t cacheStores() const noexcept;

    // std::logic_error "Pending side requires a detached world".
    void stageLoadSide(VornSide side);
    // std::logic_error "Event RNG requires retained detached Journey state".
    void retainEventRandom(const VornJourneyRandomState& state);
    // Makes a session owner's pending treasure this world's. std::logic_error
    // "World already borrows another pending treasure owner", "World pending
    // treasure changed before the session borrowed it".
    void borrowTreasureStaging(VornTreasureStagingState& staging);

    // Fills a fresh party state (unlent, unmarked, no active members, no
    // combat inputs) with a copy of the source; the destination keeps its
    // lend tokens and identities. std::logic_error "Event party preparation
    // requires fresh detached storage" (before any store) unless this world
    // is detached and the storage fresh; "Event party supplements already
    // exist" part-way at a slot that already holds combat inputs.
    void copyEventParty(const VornPartyState& source, VornPartyState& destination) const;
    // Writes the event-owned parts of a prepared party into the live one:
    // characters' event fields, inputs of slots that have them, context,
    // world flags, food, play time, quest items, and economy and purse when
    // both carry them. Never fails.
    void publishEventParty(VornPartyState& live, const VornPartyState& prepared) const noexcept;

    // Whether a save may capture the journey now: never in the Event
    // developer session; otherwise the journey capture the world reaches
    // must be current for this party and camera and not busy outside a save
    // site. Defined with the saved games (saves/), which own capture.
    bool journeyCaptureEligible(const VornPartyState& party, const VornCamera& camera) const;

    // Exchanges the prepared state of two worlds. Never fails.
    void swapPreparedState(VornWorld& other) noexcept;
    // Moves a committed candidate's state into this live world. Never fails.
    void publishTransition(VornWorld& candidate) noexcept;

    // Cell sampling and the effective view of objects, events and wall items (world_sampling.cpp).

    // The cell at x, y (each -16 to 31) of the map, continued into the
    // neighbouring maps (the vertical neighbour first, then its horizontal
    // one) with every override and map rule applied; empty off every map.
    // Loads maps; allocates only when a change applies. std::logic_error
    // "Barrier original resource preimage changed".
    std::optional<VornCellSample> sampleCell(VornMapIdentity identity, std::int32_t x, std::int32_t y);
    // Whether an event's camera stands on a physical cell of its map: 16 by
    // 16 cells, 32 by 32 for an indoor map with staged monsters while in a
    // journey or detached.
    bool eventCameraAdmitted(const VornCamera& camera) const;
    // The camera's map. std::invalid_argument "event mutation requires the
    // physical map/cell" unless admitted and the file is the camera's map's.
    const VornMap& validateEventCell(const VornCamera& camera, const VornEventFile& events);
    // The record with its override applied; opcode 0 when disabled.
    VornEventRecord effectiveEvent(VornEventIdentity identity, const VornEventRecord& record) const;
    // The effective record's opcode alone, for callers that keep their own
    // copy of the record.
    std::uint8_t effectiveEventOpcode(VornEventIdentity identity, std::uint8_t storedOpcode) const;
    // The number of objects of the map. std::invalid_argument "selected
    // original object index does not exist".
    std::uint64_t validateObject(VornObjectIdentity identity);
    // The object with its override and the first half's scripted rules.
    VornMapEntity effectiveObject(VornObjectIdentity identity);
    bool effectiveObjectFlip(VornObjectIdentity identity) const;
    bool isObjectDisabled(VornObjectIdentity identity);
    void disableObject(VornObjectIdentity identity);
    // The lowest enabled object on the camera's cell. std::invalid_argument
    // "invalid physical object-selection cell".
    std::optional<VornObjectIdentity> selectObject(const VornCamera& camera);
    // std::invalid_argument "Original wall-item identity does not exist".
    VornMapEntity effectiveWallItem(VornWallItemIdentity identity);
    // The map's objects as loaded. std::logic_error "Object state has no MOB
    // resource".
    VornObjectFile originalObjects(VornMapIdentity identity) const;

    // Scene queries, light and exploration (world_scene.cpp).

    // An unlit map and a party without light. Loads the camera's map.
    bool sceneIsBlack(const VornPartyState& party, const VornCamera& camera);
    // The same as sampleCell.
    std::optional<VornCellSample> sceneCell(VornMapIdentity identity, std::int32_t x, std::int32_t y);
    // The light and the explored tiles after the pending step, if one was
    // recorded and not yet prepared; otherwise the party's light and the
    // current tiles. Creates map states only. std::invalid_argument
    // "Lighting has no occupied physical cell".
    VornSceneLight lightAfterScenePreparation(const VornPartyState& party, const VornCamera& camera);
    // The current tiles with the camera's cell marked when a member holds the
    // exploration skill; gives every tile's map a state, records nothing.
    // std::invalid_argument "Exploration has no physical occupied cell",
    // "Too many explored tiles"; an active index of 30 or more fails with the
    // bounded array's out-of-range error.
    std::vector<VornExploredTile> explorationForOccupiedCell(const VornPartyState& party, const VornCamera& camera);
    // Publishes the tiles (sorted, each map with a state) when they differ
    // from the current ones, after the change hook and an announced store.
    void recordExploration(const std::vector<VornExploredTile>& tiles);
    // A saved game's exploration, checked whole before any map state
    // changes. std::invalid_argument "Invalid exploration restoration
    // owner/count", "Invalid explored tile identity/order/bitset", "Explored
    // tile original resource mismatch".
    void restoreExploredTiles(const std::vector<VornExploredTile>& tiles);

    // Event-driven world edits (world_edits.cpp). Each records its change in
    // the map states (never in a loaded map); a failure changes no override,
    // set or head cache. All but applyRemove and setTavernTipIndex require a
    // world detached for an Event (detached, journeyMode 0).
    //
    // Objects. std::invalid_argument "MoveObj requires a detached Event and
    // signed-byte coordinates", "ExchObj requires a detached Event", "ExchObj
    // index outside the live object count is not supported yet", "The chest
    // rule requires a detached Event", and "Too many object overrides" past
    // 65536 overrides in all maps.
    void applyMoveObject(VornObjectIdentity identity, int x, int y);
    void applyExchangeObjects(VornMapIdentity map, std::uint32_t first, std::uint32_t second);
    // Whether the object was a closed chest and is now open.
    bool applyOpenChest(VornObjectIdentity identity);
    // std::invalid_argument "MoveWallObj requires a detached Event and
    // signed-byte coordinates", "MoveWallObj index is outside the allocated
    // wall slots". An index past the map's wall items does nothing.
    void applyMoveWallObject(VornWallItemIdentity identity, int x, int y);
    // Wall index 0 to 3, or 4 for all four; value 0 to 15.
    // std::invalid_argument "Invalid AlterMap owner or operands", "AlterMap
    // has no physical DAT cell".
    void applyAlterMap(VornMapIdentity map, int x, int y, std::uint32_t wallIndex, std::uint32_t value);
    // std::logic_error "AlterCellFlag requires a detached Event";
    // std::invalid_argument "Outdoor AlterCellFlag neighbour operand is
    // unverified", "AlterCellFlag surface is outside its cell encoding",
    // "AlterCellFlag has no physical DAT cell".
    void applyAlterCellFlag(VornMapIdentity map, int x, int y, std::uint32_t value);
    // std::invalid_argument "AlterEvent replacement is unsupported"; opcode 0
    // switches the records off.
    void applyAlterEvent(const VornCamera& camera, std::uint8_t line, std::uint8_t opcode, const VornEventFile& file);
    // std::logic_error "MakeNothingHere requires a detached Event".
    void applyMakeNothingHere(const VornCamera& camera, const VornEventFile& file);
    void disableEventsAtCell(const VornCamera& camera, const VornEventFile& file);
    // Disables the object and every event of the camera's cell. In a journey
    // only under a publication: std::logic_error "Journey Remove requires live
    // event authority", "preparation owner preimage changed";
    // std::invalid_argument "selected object belongs to another physical
    // map/side".
    void applyRemove(const VornCamera& camera, std::optional<VornObjectIdentity> object, const VornEventFile& file,
                     const VornRemovePublication* publication);
    // Sets the facing wall of the camera's cell and the opposite wall of the
    // cell ahead. std::logic_error "Barrier changes require detached
    // capability"; std::invalid_argument "Barrier has no two indoor faces".
    void setBarrier(const VornCamera& camera, std::uint8_t value, bool mark);
    // std::logic_error "Head changes require a detached Event".
    void alterHeads(const VornCamera& camera, const VornHeadIndicators& indicators);
    // std::invalid_argument "Negative head coordinate"; std::runtime_error
    // "Primary map has no HED resource".
    VornHeadIndicators headIndicators(const VornCamera& camera);
    // Drops the changed heads and returns the map. std::logic_error "Head
    // reload requires a detached map transition".
    const VornMap& reloadHeads(VornMapIdentity identity);
    std::uint8_t tavernTipIndex(VornMapIdentity identity);
    void setTavernTipIndex(VornMapIdentity identity, std::uint8_t value);

    // Restoring a saved game's world changes (world_restore.cpp). Each checks
    // every entry against the installed game data (loading what it names)
    // and only then replaces the corresponding state of every map; a refused
    // list installs nothing. The saved-game restore calls them in the order
    // below. Messages as listed at each definition.
    using EventFileLoader = std::function<VornEventFile(VornMapIdentity)>;
    void restoreSessionState(const std::vector<VornObjectIdentity>& disabledObjects,
                             const std::vector<VornEventIdentity>& disabledEvents, const EventFileLoader& loader);
    void restoreWallItemOverrides(const std::vector<VornWallItemOverride>& overrides);
    void restoreEventOverrides(const std::vector<VornEventOverride>& overrides, const EventFileLoader& loader);
    void restoreObjectOverrides(const std::vector<VornObjectOverride>& overrides);
    void restoreBarriers(const std::vector<VornBarrierOverride>& overrides);
    void restoreHeads(const std::optional<VornHeadCache>& saved, const VornCamera& camera);

    // Map transitions and arrivals (world_transitions.cpp).

    // A detached candidate or a world in a journey: the worlds on which
    // events may change the map.
    bool admitsEventDestinations() const noexcept;
    // A detached copy of this world's state, built with the base loaders.
    // std::logic_error "Zizezur candidate requires admitted city content"
    // unless this world admits event destinations.
    std::unique_ptr<VornWorld> transitionCandidate() const;
    // Whether this program can put the party at the destination (an x and y
    // of the map's run destination when asked). A refusal is a result; only
    // a map load failure outside event worlds passes through. May load the
    // map and its object file.
    VornTransitionTarget prepareEventTransition(const VornCamera& destination, bool toRunDestination);
    // Loads the destination into this candidate: stages its monsters once,
    // leaves the old map, resets the monsters, applies the main-map rules,
    // reloads the heads and draws the music. Returns the flags after leaving
    // and entering. std::logic_error "Event map load requires a detached
    // candidate"; std::overflow_error "Map input generation exhausted". A
    // later failure leaves the candidate partly loaded, to be dropped.
    VornGameFlags loadEventDestination(VornMapIdentity leaving, VornMapIdentity destination, bool countInput,
                                       const VornGameFlags& flags);
    // What leaving a map undoes: its object frames, the visit-only walls it
    // made on other maps, and the whole state of the arena. Null flags are
    // left alone. std::logic_error "Map exit requires a detached transition".
    void leaveMap(VornMapIdentity leaving, VornGameFlags* flags);
    // Stores the map-rule view of the flags (the rule bit kept from the
    // current view unless given) and clears the lake's flag once its dragons
    // are gone.
    void applyMainMapRules(VornMapIdentity map, VornGameFlags& flags, std::optional<bool> ruleBit = std::nullopt);
    // Draws the map's music, or makes it absent on a map without drawn music.
    // std::logic_error "Umbrane arrival requires gameplay RNG";
    // std::invalid_argument "Invalid map music wall kind".
    void selectMapMusic(VornMapIdentity map);
    // The arrival effects of the camera's own cell; a fall carries the
    // prepared landing place. std::invalid_argument "Arrival cell is absent".
    VornTerrainArrival prepareTerrainArrival(const VornCamera& camera, const VornPartyLanes<VornCharacter>& lanes,
                                             const VornGameplayContext& context, bool secondSideExemption);
    // Where a fall from the camera ends, on the pending side except from the
    // two maps whose falls cross to the other side. Never fails.
    VornCamera terrainFallDestination(const VornCamera& camera) const;
    // Writes a completed arrival candidate into this detached world's party:
    // each lane's character and combat inputs into the roster entry of its
    // identity, the context and the economy; marks a step for the scene and
    // keeps the random continuation. std::logic_error "Terrain arrival
    // requires detached publication"; std::out_of_range "Inactive party lane"
    // for a lane without inputs, checked before anything is stored.
    void publishTerrainArrival(VornPartyState& party, const VornTerrainArrivalCandidate& candidate,
                               const VornJourneyRandomState& random);
    // Marks every monster in view of the arrival camera alerted and returns
    // the classification (world_arrival.cpp). std::logic_error "Arrival
    // requires a detached transition"; std::out_of_range "Regional actor
    // collection is absent" when the camera's map has no staged actors; the
    // classification's failures pass through.
    VornActorView prepareTransitionArrival(const VornCamera& camera);

    // Map monsters, spawning and their presentation (world_monsters.cpp).

    // The monster records of one data archive, fetched when a scene first
    // needs them; may return an empty list.
    using MonsterStatistics = std::function<std::vector<VornMonsterRecord>()>;

    // Builds the map's actors from its object file and the records of the
    // map's archive, checks them (vornValidateIndoorActors) and installs them;
    // the arena's table stays empty. std::logic_error "Indoor monster staging
    // is unavailable" in a journey, for an invalid identity or a map that has
    // actors already. A refused staging changes nothing, the archive's
    // record list included.
    void stageMapMonsters(const VornObjectFile& objects, const std::vector<VornMonsterRecord>& records);
    // The same for an indoor map; an outdoor one is refused with the same
    // error.
    void stageIndoorMonsters(const VornObjectFile& objects, const std::vector<VornMonsterRecord>& records);
    // Resets the map's actors for a new visit: statuses cleared, live actors
    // healed and calmed; the arena's actors are dropped. std::logic_error
    // "Map load requires a detached transition"; std::out_of_range "Regional
    // actor collection is absent".
    void reloadMapMonsters(VornMapIdentity map);
    // Puts the monster of a placement slot live on (x, y); slots at or above
    // the map's placement count are ignored. std::invalid_argument "Invalid
    // Spawn operands or owner", "Spawn monster type is absent"; the vector
    // index error for a slot beyond the actors. The last operand is unused.
    void applySpawn(VornMapIdentity map, std::uint8_t slot, std::int32_t x, std::int32_t y, std::uint8_t unused);
    // The presentation this live world shows once the prepared world is
    // published: its object animation and step flags, and the animation of
    // every monster it spawned. std::out_of_range "Regional actor collection
    // is absent" (or the vector index error) for a spawned monster without
    // an actor; std::logic_error "Spawn animation is absent".
    VornScenePresentation prepareSpawnPresentation(const VornWorld& prepared) const;
    // The actors the view draws on a map: the staged ones, else the ones
    // built once from the map's object file and the archive's statistics
    // (fetched once per archive); empty without statistics. Every drawable
    // actor gets an animation entry. std::invalid_argument "Missing monster
    // statistics in <name> record <i>", "Invalid monster image/effect
    // metadata"; std::out_of_range for an archive index above 1.
    std::vector<VornActor> sceneActors(VornMapIdentity map, const MonsterStatistics& statistics);
    // The records of the archive that holds the map's files.
    // std::out_of_range (an array's) for an archive index above 1.
    std::vector<VornMonsterRecord>& archiveMonsterRecords(VornMapIdentity map);

    // The arena (world_arena.cpp).

    // Generates `count` arena monsters of the pool's species into the
    // Duzevar's empty actor collection (with their animation entries and as
    // spawned), sets its MOB count and retains the random continuation.
    // std::logic_error "Arena generation requires an empty detached
    // Duzevar", "Arena random conversion rejected"; the generation's
    // std::invalid_argument errors pass through.
    void generateArena(const std::array<std::uint32_t, 5>& pool, std::uint32_t count);

    // Event damage, time and year (world_event_damage.cpp). All five act only
    // on a world detached for an Event: they are the last step of an event
    // whose result is later published as a whole.

    // A typed-damage candidate over copies of the active members, aimed at
    // every member or at the one position. std::invalid_argument "Event
    // damage has no selected owner or RNG", "Too many party lanes", "Event
    // damage inputs are absent"; the array bound error for an identity of 30
    // or more.
    VornTypedDamageCandidate prepareEventDamage(const VornPartyState& party, std::int32_t damage, VornDamageType type,
                                                std::optional<std::uint64_t> member, bool allMembers) const;
    // Publishes the hit points, conditions and armor of every lane as they
    // stand (a partly serviced candidate has final values for the members it
    // dealt with), keeps the random continuation and, when asked, marks the
    // hit members' portraits. std::logic_error "Event damage prefix requires
    // retained private owners"; std::out_of_range "Inactive party lane".
    void publishEventDamagePrefix(VornPartyState& party, const VornTypedDamageCandidate& candidate,
                                  const VornJourneyRandomState& continuation, bool markFeedback);
    // Prepares, services to the end with 64-draw budgets and publishes.
    void applyEventDamage(VornPartyState& party, std::uint32_t damage, VornDamageType type,
                          std::optional<std::uint64_t> member, bool allMembers, bool markFeedback);
    // Writes a serviced time candidate's lanes, context and (when both carry
    // one) economy into the party. std::logic_error "Event time requires a
    // detached Event"; std::out_of_range "Inactive party lane".
    void publishEventTime(VornPartyState& party, const VornConditionTimeCandidate& candidate);
    // Advances the calendar year and resets what a new year resets.
    // std::logic_error "Year advance requires a detached Event";
    // std::overflow_error "Event year overflow" (nothing changed);
    // std::invalid_argument "Year reset has no character inputs".
    void applyEventYear(VornPartyState& party, VornGameFlags& flags, std::uint32_t years);

    // Regional steps of events (world_event_step.cpp).

    // Writes a serviced regional step of an event's manual step into this
    // detached world and its party: the actors into the regional actor list
    // of the candidate camera's map, each lane's character and combat inputs
    // into the roster entry the candidate names for it, the context, the
    // economy the conditions carried, and the random continuation.
    // std::logic_error "Event step requires detached preparation" on a live
    // world or in a journey; std::out_of_range "Regional actor collection is
    // absent", "Inactive party lane"; all checked before the first store.
    void retainEventStep(VornPartyState& party, const VornRegionalActionCandidate& candidate,
                         const std::vector<VornActor>& actors);

    const std::uint64_t incarnation;
    std::uint64_t stateRevision = 0;
    std::uint64_t cacheRevision = 0;
    VornMutable<VornSide> pendingSide;
    VornMutable<std::uint16_t> mapRuleView;
    std::uint64_t mapInputGeneration = 0;
    mutable VornGameplayBorrowOwner borrowState;
    std::weak_ptr<VornJourneyCapture> journeyCapture;
    std::shared_ptr<VornJourneyRestoration> journeyRestoration;
    std::function<void()> changeHook;   // before admitting a resource or recording exploration
    std::function<bool()> ownerCheck;   // whether the world's owner is still in charge
    VornSessionWorldState session;
    VornTreasureStagingState ownStaging;
    VornTreasureStagingState* activeStaging = &ownStaging;
    std::uint64_t stagingSourceRevision = 0;
    std::uint64_t stagingBaselineRevision = 0;
    VornTreasureStaging stagingBaseline;
    std::array<std::vector<VornMonsterRecord>, 2> monsterRecords;  // by data archive
    bool detached = false;
    VornMutableOptional<VornMapIdentity> setupMap;
    std::set<VornMonsterIdentity> spawnedMonsters;
    MapLoader baseMapLoader;
    ObjectLoader baseObjectLoader;
    MapLoader mapLoader;
    ObjectLoader objectLoader;
    std::map<VornMapIdentity, std::vector<VornActor>> sceneActorCache;
    std::array<std::optional<std::vector<VornMonsterRecord>>, 2> sceneMonsterStatistics;
    VornScenePresentation presentation;
    // The exploration screen's ordinary animation: the phase (0 to 3), the
    // toggle that flips whenever the phase wraps to 0, and the redraw mark.
    std::uint32_t ordinaryPhase = 0;
    bool ordinaryToggle = false;
    bool animationRedraw = false;
    // The scene presentation as last drawn, shared with the frame's readers,
    // and whether it stands for the current presentation.
    std::shared_ptr<const VornScenePresentation> publishedPresentation;
    bool presentationPublished = false;
    bool textPromptOpen = false;  // a door or word prompt takes text
    // A detached world's scene marks: lighting was asked for, and done; the
    // byte the detached preparation sets after lighting and its neighbour,
    // both cleared before publication.
    bool lightRequested = false;
    bool lit = false;
    std::uint8_t scenePrepared = 0;
    std::uint8_t sceneNeighbour = 0;

private:
    // What the caches looked like when the copies were last levelled: the
    // cache revision, both sizes, and the first and last entries of each
    // (addresses and identities, the latter as side << 16 | number).
    struct CacheShape {
        std::uint64_t cacheRevision = 0;
        std::array<std::size_t, 2> counts{};
        std::array<const void*, 4> ends{};
        std::array<std::uint32_t, 4> endIdentities{};

        bool operator==(const CacheShape&) const = default;
    };

    // A cache hit, or load, admit, cache and register a resource.
    template <typename Resource, typename Cache, typename Load>
    const Resource& cached(Cache& cache, VornMapIdentity identity, const Load& load);
    template <typename Resource>
    void replaceCached(std::map<VornMapIdentity, Resource>& cache, VornMapIdentity identity, Resource content);
    void exchangePresentationObjects(VornWorld& other);
    // Exchanges the caches and their copies with another world's (the
    // exchanges' part). Never fails.
    void exchangeCaches(VornWorld& other) noexcept;
    // A transition candidate whose caches were just copied from this
    // world's takes this world's copies too.
    void shareCacheCopies(const VornWorld& source);
    CacheShape cacheShape() const noexcept;
    // Watches every cached resource afresh (cacheWatch_); what finds no room
    // makes the watch dirty, counted as a store. Never fails.
    void watchCaches() const noexcept;

    // The caches. Restore guards share the world's copies of them
    // (cacheCopies) and learn of a change only when it is announced, so they
    // are private: they change only through this world's loads, discards,
    // exchanges with a candidate, and replaceCachedMap and
    // replaceCachedObjects, never by a store a guard could miss.
    std::map<VornMapIdentity, VornMap> maps_;
    std::map<VornMapIdentity, VornObjectFile> objectFiles_;
    mutable CacheCopies cacheCopies_;
    // Unset when the copies must be levelled in full.
    mutable std::optional<CacheShape> copiedShape_;
    // The memory of every cached resource.
    mutable VornMutationWatch cacheWatch_;
};

// Event-driven world edits: drops an object's override, except that an opened
// chest's (one with `slotSet`) stays, moved out of sight (x = y = -128, no
// flip), so a removed chest stays open.
void vornRemoveObjectOverride(std::vector<VornObjectOverride>& overrides, VornObjectIdentity identity);
// The chest rule: the slot of a map's object id table that a closed chest
// with this id opens to, the first slot holding its open id (Umbrane 15 opens
// to 57, Hollin 16 to 62, either side's 73 to 119); none for any other id or
// when no slot holds the open id.
std::optional<std::uint8_t> vornOpenChestSlot(VornSide side, std::int32_t id,
                                              const std::array<std::uint8_t, 16>& objectIds);

// The active members as lanes of character and combat-input copies, in party
// order, for the rules that an event applies to the party. Returns the
// position of the first member without combat inputs (the lanes before it
// are filled), none when every member has them. std::invalid_argument "Too
// many party lanes" above six; the array bound error for an identity of 30
// or more.
std::optional<std::size_t> vornEventPartyLanes(const VornPartyState& party, VornPartyLanes<VornCharacter>& members,
                                               VornPartyLanes<VornCombatInputs>& inputs);

// Checks a map's actor table against the map's placements and the archive's
// monster records: the world must admit event destinations, and every actor
// must be in one of the forms a fresh, wandering, disabled or defeated
// monster takes. Throws std::invalid_argument with the first deviation found.
void vornValidateIndoorActors(VornWorld& world, VornMapIdentity map, const std::vector<VornActor>& actors);

}  // namespace kestrin
